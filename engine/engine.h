#pragma once
// The database engine interface: what the program asks of a database engine, over three
// real backends (SQLite files, PostgreSQL servers, ODBC data sources).
//
// The program writes its SQL in one flavour ([name] identifiers with ]] for a ] of the
// name, #m/d/yyyy# date literals, Jet LIKE patterns, DISTINCTROW); each backend
// translates it to its own dialect in one place (translateSql), so that a statement
// selects the same rows on every backend. Result fields report the program's
// type codes; a column declared as a date is a date whatever the backend stores.
//
// Every failing call throws vl::VlError with a number in the ranges the central error
// handler classifies (see engine/errors.h) and the backend's own message as
// description; the engine's error list (Engine::errors) holds the same entries.
#include <QString>
#include <QVariant>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "app/errors.h"
#include "app/type_codes.h"

namespace vl::engine {

// The program's field type codes (app/type_codes.h).
using typecode::TypeCode;
using enum typecode::TypeCode;
using typecode::isNumberCode;
using typecode::isTextCode;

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
// A snapshot is read completely when opened (record count known, move first, find
// first); a forward-only result (type kForwardOnlyType or option kForwardOnly) holds one
// row at a time. The pass-through option is accepted and changes nothing: every backend
// gets the translated text.
inline constexpr int kSnapshot = 4;
inline constexpr int kForwardOnlyType = 8;
inline constexpr int kForwardOnly = 256;
inline constexpr int kPassThrough = 64;

class ResultSet {
  public:
    virtual ~ResultSet() = default;
    virtual bool eof() const = 0;
    virtual void moveFirst() = 0;  // snapshot only
    virtual void moveNext() = 0;
    // Number of rows (a snapshot knows them all; forward-only: rows read so far, or 1 when
    // not at the end, 0 when there are none).
    virtual long recordCount() const = 0;
    // Moves to the first row matching a criterion such as "[FamilyName] = 'Retail'".
    virtual void findFirst(const QString& criterion) = 0;
    virtual bool noMatch() const = 0;

    virtual int fieldCount() const = 0;
    virtual QString fieldName(int i) const = 0;
    virtual int fieldType(int i) const = 0;   // TypeCode
    virtual QVariant value(int i) const = 0;  // null QVariant for Null
    // By name, case-insensitive; throws when there is no such field.
    virtual QVariant value(const QString& name) const = 0;
    virtual void close() = 0;
};

// While set, a snapshot opened on the calling thread stores in `rows` how many rows it
// has read so far, for a progress display on another thread; nullptr stops it. The
// counter must outlive the openRecordset call.
void countSnapshotRows(std::atomic<long>* rows);

// Decides, while a snapshot fills, which rows it keeps: a reader that will use only some
// rows (a grid that holds so many) says so before each row is read whole, so rows it
// cannot use cost neither their other fields nor memory. The snapshot still steps through
// every row, so the filter sees them all (and may count them); rows it keeps keep their
// order. Fields without a declared type still take their type from the first non-Null
// value of all rows, kept or not.
class SnapshotFilter {
  public:
    virtual ~SnapshotFilter() = default;
    // How many leading fields keep() looks at.
    virtual int keyFields() const = 0;
    // Once, before the first row, with the declared type codes of the leading fields (-1
    // where a field has none). False: keep every row without asking.
    virtual bool start(const std::vector<int>& types) = 0;
    // Whether the row whose leading fields are `key` is kept.
    virtual bool keep(const std::vector<QVariant>& key) = 0;
};

// While set, a snapshot opened on the calling thread asks `filter` about each row;
// nullptr stops it. The filter must outlive the openRecordset call. Forward-only results
// do not ask.
void filterSnapshotRows(SnapshotFilter* filter);

// The table definitions the sessions of one database share, so that the catalogue is read
// once for all of them: a server session given this (Database::shareNames) matches its
// statements' names against what any of them read last, and offers what it reads itself.
// Safe to use from the sessions' several threads.
class SharedNames {
  public:
    using Defs = std::shared_ptr<const std::vector<TableDef>>;
    // The definitions read since the names last changed; null when there are none.
    Defs get() const;
    // Taken before a read: a read whose names changed meanwhile is not offered.
    quint64 stamp() const;
    // What a read that began at `stamp` found; dropped when the names changed since.
    void put(Defs defs, quint64 stamp);
    // A table was created, dropped or altered: the next use reads the catalogue again.
    void changed();

  private:
    mutable std::mutex mutex_;
    Defs defs_;
    quint64 stamp_ = 0;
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
    // Both take one statement: a text holding a second statement (after a ;) is refused
    // with a syntax error (3075) and nothing of it runs.
    virtual void execute(const QString& sql) = 0;
    // Another connection may have created or dropped tables: a server backend reads the
    // names again before its next statement (and drops the shared ones, see shareNames).
    virtual void namesChanged() {}
    // Makes this database one of the sessions sharing `names` (a server backend; the
    // others ignore it): it uses and offers the shared table definitions instead of
    // reading the catalogue for each session, and tableDefs() still reads it afresh.
    virtual void shareNames(std::shared_ptr<SharedNames> names) { (void)names; }
    // Asks the statement in flight to stop; it then fails with a Cancelled error (engine
    // number of ErrorKind::Cancelled) and the database stays usable. May be called from
    // any thread while another thread runs the statement, but not while one closes or
    // destroys the database (the caller keeps the two apart). With no statement in flight
    // it may do nothing: a caller that must stop a statement about to start asks again.
    virtual void interrupt() = 0;
    // The text this database sends its engine for a statement of the program's flavour:
    // the statement in the backend's own dialect, as openRecordset and execute translate
    // it (so that the engine's own client can run it again).
    virtual QString translated(const QString& sql) { return sql; }
    virtual void close() = 0;
};

// An SQLite file opened read-only is a query session (the reports' connection): its large
// sorts (GROUP BY, ORDER BY) run on sqliteSessionThreads() worker threads
// (PRAGMA threads); the results are the same, only faster on a machine with several cores.
inline constexpr int kMaxSessionThreads = 8;
// The cores available, at least 1 and at most kMaxSessionThreads (SQLite's own limit).
int sqliteSessionThreads();

// A database opened read-only refuses every write: an SQLite file is opened with
// SQLITE_OPEN_READONLY; a PostgreSQL session runs each statement in a transaction block
// begun READ ONLY (sent with the statement, in one round trip); an ODBC connection asks
// the driver for SQL_MODE_READ_ONLY.
//
// Connect texts of Workspace::openDatabase:
// - empty: `source` is the path of an existing SQLite database file. A missing file is
//   error 3024, an empty file or one that is not a database 3343; nothing is created.
// - "ODBC;<odbc connection text>": everything after "ODBC;" goes to the ODBC driver
//   manager unchanged: "DSN=name;UID=user;PWD=secret" or a driver connection string
//   "DRIVER={PostgreSQL Unicode};SERVER=host;PORT=5432;DATABASE=db;UID=u;PWD={a;b}".
//   A value holding ';', '{' or '}' must be wrapped in {} (odbcConnectText does it).
//   `source` is only the database's display name.
// - "POSTGRESQL;<key=value ...>": libpq keywords separated by blanks, a value with blanks
//   or quotes written in single quotes with \' and \\ escapes (postgresConnectText):
//   "POSTGRESQL;host=127.0.0.1 port=5432 dbname=sales user=velmora password='a b'".
//   host, port, dbname (or database), user, password are recognised; other keywords
//   (sslmode, connect_timeout ...) go to libpq as they are; connect_timeout defaults to
//   10 seconds. `source` is only the display name (the dbname when empty).
// - anything else: error 3170 (no such connection kind).
// A server that cannot be reached or refuses the login is error 3151; descriptions never
// hold the password.
class Workspace {
  public:
    virtual ~Workspace() = default;
    virtual QString name() const = 0;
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
    // Opens a named workspace with a workgroup account (checked against the workgroup file
    // once: the same account on the same unchanged file is not checked again).
    virtual std::unique_ptr<Workspace> createWorkspace(const QString& name, const QString& user,
                                                       const QString& password) = 0;
    // How many times this engine checked an account against a workgroup file.
    virtual int accountChecks() const = 0;
    // The error list of the last failing call, lowest level first.
    virtual const std::vector<EngineErrorEntry>& errors() const = 0;
};

// The engine of this program (all three backends). version() is the embedded SQLite
// library's version (sqlite3_libversion). createWorkspace checks the account against the
// workgroup file set by setSystemDB (engine/workgroup.h); a missing or empty workgroup
// path, a file that is not a workgroup file, an unknown user or a wrong password throw
// VlError 3029 "Not a valid account name or password.".
std::unique_ptr<Engine> createEngine();

// The minimum embedded engine version the program needs ("3.31.0"), and the check of a
// version text ("3.40.1"): true when it is that version or later; false for lower or
// unreadable texts.
QString requiredEngineVersion();
bool engineVersionSupported(const QString& version);

// Builds the connect texts above from their parts, quoting values where needed.
// `base` is a DSN name or a driver connection string without UID/PWD.
QString odbcConnectText(const QString& base, const QString& user, const QString& password);
QString postgresConnectText(const QString& host, int port, const QString& dbname,
                            const QString& user, const QString& password);

// A bracketed name of an SQL text: the name (a ]] inside read as ]) and, for the column
// part of [table].[column], the table part as written.
struct SqlName {
    QString name;
    QString table;
};
// The bracketed names of an SQL text, outside its literals, in text order.
std::vector<SqlName> sqlNames(const QString& sql);

// [name] with every ] of the name doubled: the form translateSql reads back as one name,
// whatever the name holds.
QString quoteName(const QString& name);

// The database's own spelling of a name (see translateSql); `table` is the table part of
// [table].[column] (empty for a name on its own).
using Spelling = std::function<QString(const QString& name, const QString& table)>;

// Translates an SQL text of the program's flavour into a backend's dialect. On the server
// backends `spelling` (when given) names the database's own spelling of each [name]: the
// program's names match without regard to case (the lists show re-cased names), the
// delimited identifiers of a server do not.
QString translateSql(const QString& sql, Backend backend, const Spelling& spelling = {});

}  // namespace vl::engine
