#pragma once
// Pieces shared by the backends (not part of the public interface).
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "app/errors.h"
#include "engine/engine.h"
#include "engine/errors.h"

namespace vl::engine::detail {

// The engine's error list, shared by every object of one engine, and the secrets that
// must never reach a description.
// Shared by every database of an engine, which sessions on several threads open and fail
// at once (a report run's statements side by side): the mutex keeps their writes apart.
struct ErrorSink {
    std::vector<EngineErrorEntry> list;
    std::vector<QString> secrets;
    std::mutex mutex;
    void addSecret(const QString& s) {
        const std::lock_guard<std::mutex> lock(mutex);
        if (!s.isEmpty() && std::find(secrets.begin(), secrets.end(), s) == secrets.end())
            secrets.push_back(s);
    }
};
using SinkPtr = std::shared_ptr<ErrorSink>;

// Records the error as the engine's error list and throws it. The description is the
// backend's message with every password removed.
[[noreturn]] void fail(const SinkPtr& sink, ErrorKind kind, const QString& message,
                       const QString& source);

// Type code and defined size of a declared column type ("VARCHAR(50)", "INTEGER",
// "DATE", "double precision" ...).
struct DeclaredType {
    int typeCode = kText;
    int definedSize = 255;
    bool dateOnly = true;  // for dates: DATE (no time of day) vs DATETIME / TIMESTAMP
};
DeclaredType declaredType(const QString& decl);

// A date value from whatever a backend stores: QDate/QDateTime pass, text in ISO or
// m/d/yyyy form is parsed, a number is a Julian day number. Unreadable values are
// returned unchanged (nothing is lost).
QVariant toDateValue(const QVariant& v, bool dateOnly);

// The type code of a value whose column has no declared type.
int typeCodeOfValue(const QVariant& v);

// A backend's cursor over the rows of one statement, read once, front to back.
class Cursor {
  public:
    virtual ~Cursor() = default;
    virtual int columnCount() const = 0;
    virtual QString columnName(int i) const = 0;
    // The declared type code, or -1 when the column has none (an expression).
    virtual int columnType(int i) const = 0;
    // Advances to the next row; false at the end. Throws VlError on failure.
    virtual bool next() = 0;
    virtual QVariant value(int i) const = 0;  // of the current row, converted
};

// A result set over a cursor: materialised (snapshot) or forward only.
std::unique_ptr<ResultSet> makeResultSet(std::unique_ptr<Cursor> cursor, bool forwardOnly,
                                         SinkPtr sink, QString source);

// Whether a recordset source is an SQL text (else a table name).
bool looksLikeSql(const QString& source);
// "SELECT * FROM [name]" for a table name given with or without brackets.
QString tableSelect(const QString& name);

bool isSystemTableName(const QString& name);

}  // namespace vl::engine::detail
