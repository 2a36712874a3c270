/*
 * Opens an SQLite file through Qt's QSQLITE driver, then runs statements directly on the driver's
 * sqlite3 handle with the SQLite C API. The opening function checks the file, sets up the
 * connection, reads the schema and returns a database object. That object translates the caller's
 * SQL, compiles it to a single statement and hands it to a cursor, which steps it, converts values
 * by declared column type and finalizes it. The database and its cursors share ownership of the
 * connection, so the file closes when the last of them lets go. Failures are reported through the
 * connection's sink with an error kind taken from the SQLite code or message.
 */
#include "engine/sqlite_backend.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QThread>
#include <QUuid>

#include <sqlite3.h>

#include <algorithm>

namespace vl::engine::detail {
namespace {

const QString kSource = QStringLiteral("SQLite");

// The low byte holds the primary result code, so extended codes fall into the same cases:
// SQLITE_BUSY_SNAPSHOT is 517, and 517 & 0xff is 5, SQLITE_BUSY. Codes without a case, such as the
// general SQLITE_ERROR, are sorted by their message text.
ErrorKind kindOf(int rc, const QString& message) {
    switch (rc & 0xff) {
        case SQLITE_NOTADB:
        case SQLITE_CORRUPT:
            return ErrorKind::NotADatabase;
        case SQLITE_CANTOPEN:
        case SQLITE_PERM:
        case SQLITE_AUTH:
            return ErrorKind::FileAccess;
        case SQLITE_READONLY:
            return ErrorKind::ReadOnly;
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return ErrorKind::Locked;
        case SQLITE_FULL:
            return ErrorKind::DiskFull;
        case SQLITE_INTERRUPT:
            return ErrorKind::Cancelled;
        case SQLITE_MISMATCH:
            return ErrorKind::TypeMismatch;
        default:
            return classifyMessage(message, {}, ErrorKind::EngineFailure);
    }
}

// One open file: the Qt connection that owns the sqlite3 handle. Shared by the database
// object and its result sets, so a statement never outlives its connection.
struct Connection {
    QString qtName;
    sqlite3* handle = nullptr;
    SinkPtr sink;

    ~Connection() {
        {
            // The inner scope destroys this QSqlDatabase copy before removeDatabase, which warns
            // about a connection still in use if a copy is alive. Passing false keeps Qt from
            // opening the connection just to close it.
            QSqlDatabase db = QSqlDatabase::database(qtName, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(qtName);
    }

    // Reads the handle's most recent error, so call it straight after the failing SQLite call,
    // before another call on the same handle replaces the message. The handle must already be set.
    [[noreturn]] void raise(int rc, const QString& context = {}) const {
        const QString msg = QString::fromUtf8(sqlite3_errmsg(handle));
        fail(sink, kindOf(rc, msg), context.isEmpty() ? msg : context + QStringLiteral(": ") + msg,
             kSource);
    }
};
using ConnPtr = std::shared_ptr<Connection>;

// Owns one prepared statement and a share of its connection. Column names and types are read once
// from the compiled statement, before the first step.
class SqliteCursor final : public Cursor {
  public:
    SqliteCursor(ConnPtr conn, sqlite3_stmt* stmt) : conn_(std::move(conn)), stmt_(stmt) {
        const int n = sqlite3_column_count(stmt_);
        for (int i = 0; i < n; ++i) {
            Col c;
            c.name = QString::fromUtf8(sqlite3_column_name(stmt_, i));
            // Null for a column that is an expression, such as count(*). The type then stays -1
            // and value() returns whatever SQLite stored.
            const char* decl = sqlite3_column_decltype(stmt_, i);
            if (decl) {
                const DeclaredType t = declaredType(QString::fromUtf8(decl));
                c.type = t.typeCode;
                c.dateOnly = t.dateOnly;
            }
            cols_.push_back(c);
        }
    }
    // The destructor body runs before conn_ is released, so the statement is finalized while its
    // connection is still open.
    ~SqliteCursor() override { sqlite3_finalize(stmt_); }

    int columnCount() const override { return static_cast<int>(cols_.size()); }
    QString columnName(int i) const override { return cols_[static_cast<size_t>(i)].name; }
    int columnType(int i) const override { return cols_[static_cast<size_t>(i)].type; }

    // Stop at the first false: stepping a finished statement again makes SQLite reset it and run
    // it from the start. An interrupted or failed step raises instead of looking like the end of
    // the rows.
    bool next() override {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        conn_->raise(rc);
    }

    // SQLite lets a column hold values of other types than the declared one, so each conversion
    // also checks the storage class. A mismatch, such as the text 'abc' in a kLong column, falls
    // through to raw() and comes back as stored. The storage class is read first because
    // sqlite3_column_type is no longer reliable once a value has been converted.
    QVariant value(int i) const override {
        const int storage = sqlite3_column_type(stmt_, i);
        if (storage == SQLITE_NULL) return {};
        const Col& c = cols_[static_cast<size_t>(i)];
        switch (c.type) {
            case kLong:
                if (storage == SQLITE_INTEGER)
                    return QVariant::fromValue<qlonglong>(sqlite3_column_int64(stmt_, i));
                break;
            case kNumber:
            case kDouble:
                if (storage == SQLITE_INTEGER || storage == SQLITE_FLOAT)
                    return sqlite3_column_double(stmt_, i);
                break;
            case kBoolean:
                if (storage == SQLITE_INTEGER) return sqlite3_column_int64(stmt_, i) != 0;
                break;
            case kDate:
                // The length test comes first, so the fixed offsets 0 to 9 below lie inside the
                // text.
                if (storage == SQLITE_TEXT && c.dateOnly && sqlite3_column_bytes(stmt_, i) == 10) {
                    // The usual yyyy-mm-dd text, read without building a string first.
                    const auto* p = sqlite3_column_text(stmt_, i);
                    auto num = [p](int from, int n) {
                        int r = 0;
                        for (int k = from; k < from + n; ++k) {
                            if (p[k] < '0' || p[k] > '9') return -1;
                            r = r * 10 + (p[k] - '0');
                        }
                        return r;
                    };
                    if (p[4] == '-' && p[7] == '-') {
                        const QDate d(num(0, 4), num(5, 2), num(8, 2));
                        // A date that does not exist takes the slower path: '2024-02-30' parses to
                        // 2024, 2 and 30, QDate rejects it, and toDateValue gets the stored text.
                        if (d.isValid()) return d;
                    }
                }
                return toDateValue(raw(i, storage), c.dateOnly);
            case kText:
            case kMemo:
                // Numbers in a text column are returned as text, so a stored 5 becomes "5". A blob
                // stays a byte array.
                if (storage != SQLITE_BLOB) return text(i);
                break;
            default:
                break;
        }
        return raw(i, storage);
    }

  private:
    struct Col {
        QString name;
        int type = -1;
        bool dateOnly = true;
    };

    QString text(int i) const {
        // The text pointer is fetched before the length, because this call may convert the value
        // to UTF-8 and sqlite3_column_bytes then counts the converted bytes.
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
        return QString::fromUtf8(p, sqlite3_column_bytes(stmt_, i));
    }
    QVariant raw(int i, int storage) const {
        switch (storage) {
            case SQLITE_INTEGER:
                return QVariant::fromValue<qlonglong>(sqlite3_column_int64(stmt_, i));
            case SQLITE_FLOAT:
                return sqlite3_column_double(stmt_, i);
            case SQLITE_BLOB:
                return QByteArray(static_cast<const char*>(sqlite3_column_blob(stmt_, i)),
                                  sqlite3_column_bytes(stmt_, i));
            default:
                return text(i);
        }
    }

    ConnPtr conn_;
    sqlite3_stmt* stmt_;
    std::vector<Col> cols_;
};

class SqliteDatabase final : public Database {
  public:
    // sink_ is filled from the member conn_, since the parameter has been moved from by then. This
    // needs conn_ to be declared before sink_.
    SqliteDatabase(QString path, ConnPtr conn)
        : path_(std::move(path)), conn_(std::move(conn)), sink_(conn_->sink) {}

    QString name() const override { return path_; }
    Backend backend() const override { return Backend::SQLite; }

    std::vector<TableDef> tableDefs() override {
        const ConnPtr c = live();
        std::vector<TableDef> out;
        {
            // The names are copied out and this cursor is finalized at the end of the block,
            // before the column queries start.
            SqliteCursor names(
                c, prepare(c, QStringLiteral("SELECT name FROM sqlite_master WHERE type IN "
                                             "('table','view') ORDER BY name")));
            while (names.next()) {
                TableDef t;
                t.name = names.value(0).toString();
                t.attributes = isSystemTableName(t.name) ? 0x80000002u : 0u;
                out.push_back(std::move(t));
            }
        }
        for (TableDef& t : out) {
            sqlite3_stmt* st =
                prepare(c, QStringLiteral("SELECT name, type FROM pragma_table_info(?1)"));
            const QByteArray name = t.name.toUtf8();
            // Binding the name means quotes in a table name need no escaping. SQLITE_TRANSIENT
            // makes SQLite take its own copy of the bytes.
            sqlite3_bind_text(st, 1, name.constData(), static_cast<int>(name.size()),
                              SQLITE_TRANSIENT);
            SqliteCursor cols(c, st);
            while (cols.next()) {
                const DeclaredType dt = declaredType(cols.value(1).toString());
                t.columns.push_back({cols.value(0).toString(), dt.definedSize, dt.typeCode});
            }
        }
        return out;
    }

    // A source that does not look like SQL is taken as a table name and turned into a select.
    // Either the option bit or the type is enough to request a forward-only result.
    std::unique_ptr<ResultSet> openRecordset(const QString& source, int type,
                                             int options) override {
        const ConnPtr c = live();
        const QString sql = looksLikeSql(source) ? source : tableSelect(source);
        sqlite3_stmt* st = prepare(c, translateSql(sql, Backend::SQLite));
        const bool forward = (options & kForwardOnly) != 0 || type == kForwardOnlyType;
        return makeResultSet(std::make_unique<SqliteCursor>(c, st), forward, c->sink, kSource);
    }

    void execute(const QString& sqlIn) override {
        const ConnPtr c = live();
        SqliteCursor run(c, prepare(c, translateSql(sqlIn, Backend::SQLite)));
        // Rows are discarded, but the loop must reach the end: a statement that returns rows, such
        // as INSERT ... RETURNING, is complete only when stepping reports SQLITE_DONE.
        while (run.next()) {
        }
    }

    // A running sqlite3_step on this connection then returns SQLITE_INTERRUPT, which kindOf maps
    // to Cancelled. After close() this does nothing.
    void interrupt() override {
        if (conn_) sqlite3_interrupt(conn_->handle);
    }

    // Gives up only this object's share. An open result set keeps the connection, and so the file,
    // open until it is destroyed; later calls that go through live() fail with ObjectClosed.
    void close() override { conn_.reset(); }
    QString translated(const QString& sql) override { return translateSql(sql, Backend::SQLite); }

  private:
    ConnPtr live() const {
        if (!conn_)
            fail(sink_, ErrorKind::ObjectClosed, QStringLiteral("Object invalid or no longer set."),
                 kSource);
        return conn_;
    }
    // One statement: a second one in the text (anything but blanks and comments after
    // the first) is refused before anything runs.
    static sqlite3_stmt* prepare(const ConnPtr& c, const QString& sql) {
        const QByteArray text = sql.toUtf8();
        const char* end = text.constData() + text.size();
        sqlite3_stmt* st = nullptr;
        const char* tail = nullptr;
        int rc = sqlite3_prepare_v2(c->handle, text.constData(), static_cast<int>(text.size()), &st,
                                    &tail);
        if (rc != SQLITE_OK) {
            sqlite3_finalize(st);
            c->raise(rc);
        }
        // Blank text or a lone comment compiles without error but yields no statement.
        if (!st)
            fail(c->sink, ErrorKind::SyntaxError, QStringLiteral("Empty SQL statement."), kSource);
        // Compiles the rest piece by piece without stepping it. For "SELECT 1; -- done" the rest
        // gives no statement and the first is accepted; for "DELETE FROM a; DELETE FROM b" it
        // gives one and both are dropped.
        while (tail && tail < end) {
            sqlite3_stmt* next = nullptr;
            const char* after = nullptr;
            rc = sqlite3_prepare_v2(c->handle, tail, static_cast<int>(end - tail), &next, &after);
            const bool another = next != nullptr;
            sqlite3_finalize(next);
            // A rest that fails to compile is refused too. In "CREATE TABLE t(x); SELECT x FROM t"
            // the second part fails because t does not exist yet, and the caller still gets the
            // one-statement error.
            if (rc != SQLITE_OK || another) {
                sqlite3_finalize(st);
                fail(c->sink, ErrorKind::SyntaxError,
                     QStringLiteral("Only one SQL statement may be run at a time."), kSource);
            }
            // Guards against an endless loop when SQLite consumes no more text.
            if (after == tail) break;
            tail = after;
        }
        return st;
    }

    QString path_;
    ConnPtr conn_;
    // A separate copy, so live() can still report an error after close() has dropped the
    // connection.
    SinkPtr sink_;
};

}  // namespace

std::unique_ptr<Database> openSqliteDatabase(const QString& path, bool exclusive, bool readOnly,
                                             SinkPtr sink) {
    const QFileInfo fi(path);
    // SQLite would create a missing file and treat a zero-length one as a new, empty database, so
    // both are refused before the driver sees the path.
    if (path.isEmpty() || !fi.exists())
        fail(sink, ErrorKind::FileNotFound, QStringLiteral("Could not find file '%1'.").arg(path),
             kSource);
    if (fi.isDir() || fi.size() == 0)
        fail(sink, ErrorKind::NotADatabase,
             QStringLiteral("'%1' is not a database file.").arg(path), kSource);

    auto conn = std::make_shared<Connection>();
    conn->sink = sink;
    // Qt finds connections by name, and adding a name already in use replaces the earlier
    // connection. A fresh UUID keeps simultaneous opens apart, even of the same file.
    conn->qtName =
        QStringLiteral("vl-sqlite-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), conn->qtName);
        if (!db.isValid())
            fail(sink, ErrorKind::EngineFailure,
                 QStringLiteral("The QSQLITE driver is not available."), kSource);
        db.setDatabaseName(path);
        QString opts = QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000");
        if (readOnly) opts += QStringLiteral(";QSQLITE_OPEN_READONLY");
        db.setConnectOptions(opts);
        // There is no handle yet, so the error kind comes from Qt's message, with FileAccess as
        // the fallback.
        if (!db.open()) {
            const QString msg = db.lastError().text();
            fail(sink, classifyMessage(msg, {}, ErrorKind::FileAccess), msg, kSource);
        }
        const QVariant h = db.driver()->handle();
        // The variant holds a sqlite3* by value, so constData() points to that pointer. The type
        // name is checked before the cast, which has no check of its own.
        if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3*") != 0)
            fail(sink, ErrorKind::EngineFailure, QStringLiteral("No SQLite handle."), kSource);
        // The handle outlives this block: Qt's registry keeps the connection open until
        // ~Connection removes it.
        conn->handle = *static_cast<sqlite3* const*>(h.constData());
    }
    auto database = std::make_unique<SqliteDatabase>(fi.absoluteFilePath(), conn);
    // SQLite reads the header lazily: read the schema now so that a file that is not a
    // database fails here and not at the first query.
    const char* check = exclusive
                            ? "PRAGMA locking_mode=EXCLUSIVE; SELECT count(*) FROM sqlite_master"
                            : "SELECT count(*) FROM sqlite_master";
    char* err = nullptr;
    const int rc = sqlite3_exec(conn->handle, check, nullptr, nullptr, &err);
    sqlite3_free(err);
    if (rc != SQLITE_OK) conn->raise(rc, QStringLiteral("Cannot open '%1'").arg(path));
    if (readOnly) {
        // A query session: large GROUP BY and ORDER BY sorts use worker threads. A
        // library built without them keeps sorting on one thread; nothing else changes.
        const QByteArray pragma = "PRAGMA threads=" + QByteArray::number(sqliteSessionThreads());
        sqlite3_exec(conn->handle, pragma.constData(), nullptr, nullptr, nullptr);
    }
    return database;
}

}  // namespace vl::engine::detail

namespace vl::engine {

// At least 1, whatever Qt reports, and at most kMaxSessionThreads. std::clamp needs that upper
// limit to be 1 or more.
int sqliteSessionThreads() {
    return std::clamp(QThread::idealThreadCount(), 1, kMaxSessionThreads);
}

}  // namespace vl::engine
