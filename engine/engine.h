#pragma once
// The database engine interface: what the program asks of a database engine, over three
// real backends (SQLite files, PostgreSQL servers, ODBC data sources).
//
// The program writes its SQL in one flavour ([name] identifiers, #m/d/yyyy# date
// literals, * and ? wildcards in LIKE patterns, DISTINCTROW); each backend translates
// it to its own dialect in one place (translateSql). Result fields report the program's
// type codes; a column declared as a date is a date whatever the backend stores.
//
// Every failing call throws vl::VlError with a number in the ranges the central error
// handler classifies (see engine/errors.h) and the backend's own message as
// description; the engine's error list (Engine::errors) holds the same entries.
#include <QString>
#include <QVariant>

#include <cstdint>
#include <memory>
#include <vector>

#include "app/errors.h"

namespace vl::engine {

// The program's field type codes.
enum TypeCode : int { kBoolean = 1, kLong = 4, kNumber = 6, kDouble = 7, kDate = 8, kText = 10, kMemo = 12 };

enum class Backend { SQLite, PostgreSQL, ODBC };

// Attribute bits of a table definition: system object and hidden object.
inline constexpr uint32_t kSystemObjectMask = 0x80000003u;

struct ColumnDef {
    QString name;
    int definedSize = 0;  // declared length for text columns, byte size otherwise
    int typeCode = kText;
};

struct TableDef {
    QString name;
    uint32_t attributes = 0;
    std::vector<ColumnDef> columns;  // in table order
};

// Result set types and options as the program passes them.
inline constexpr int kSnapshot = 4;
inline constexpr int kForwardOnly = 256;
inline constexpr int kPassThrough = 64;

class ResultSet {
public:
    virtual ~ResultSet() = default;
    virtual bool eof() const = 0;
    virtual void moveFirst() = 0;   // snapshot only
    virtual void moveNext() = 0;
    // Number of rows (a snapshot knows them all; forward-only: rows read so far, or 1 when
    // not at the end, 0 when there are none).
    virtual long recordCount() const = 0;
    // Moves to the first row matching a criterion such as "[FamilyName] = 'Retail'".
    virtual void findFirst(const QString& criterion) = 0;
    virtual bool noMatch() const = 0;

    virtual int fieldCount() const = 0;
    virtual QString fieldName(int i) const = 0;
    virtual int fieldType(int i) const = 0;  // TypeCode
    virtual QVariant value(int i) const = 0;  // null QVariant for Null
    // By name, case-insensitive; throws when there is no such field.
    virtual QVariant value(const QString& name) const = 0;
    virtual void close() = 0;
};

class Database {
public:
    virtual ~Database() = default;
    virtual QString name() const = 0;
    virtual Backend backend() const = 0;
    // Table definitions (refreshed on every call).
    virtual std::vector<TableDef> tableDefs() = 0;
    // A table name or an SQL text in the program's flavour.
    virtual std::unique_ptr<ResultSet> openRecordset(const QString& source, int type = kSnapshot,
                                                     int options = 0) = 0;
    // Runs a statement that returns no rows.
    virtual void execute(const QString& sql) = 0;
    // Asks a running statement to stop (from the UI thread between rows).
    virtual void interrupt() = 0;
    virtual void close() = 0;
};

class Workspace {
public:
    virtual ~Workspace() = default;
    virtual QString name() const = 0;
    // `source` is a file path when `connect` is empty; otherwise `connect` selects the
    // backend: "ODBC;<odbc connection text>" or "POSTGRESQL;<key=value ...>".
    virtual std::unique_ptr<Database> openDatabase(const QString& source, bool exclusive,
                                                   bool readOnly, const QString& connect) = 0;
    virtual void close() = 0;
};

class Engine {
public:
    virtual ~Engine() = default;
    virtual QString version() const = 0;
    virtual void setSystemDB(const QString& path) = 0;
    virtual QString systemDB() const = 0;
    // Opens a named workspace with a workgroup account (checked against the workgroup file).
    virtual std::unique_ptr<Workspace> createWorkspace(const QString& name, const QString& user,
                                                       const QString& password) = 0;
    // The error list of the last failing call, lowest level first.
    virtual const std::vector<EngineErrorEntry>& errors() const = 0;
};

// The engine of this program (all three backends).
std::unique_ptr<Engine> createEngine();

// The minimum embedded engine version the program needs, and the check of a version text.
QString requiredEngineVersion();
bool engineVersionSupported(const QString& version);

// Translates an SQL text of the program's flavour into a backend's dialect.
QString translateSql(const QString& sql, Backend backend);

}  // namespace vl::engine
