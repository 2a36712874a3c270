#pragma once
// The engine's error numbers: one table from a failure kind to the number the central
// error handler classifies, and the recognition of backend messages (SQLite, PostgreSQL,
// ODBC drivers) as failure kinds.
//
// | Kind              | Number | Handler category        | Typical cause                         |
// |-------------------|--------|-------------------------|---------------------------------------|
// | UnknownTable      | 3011   | JET & ISAM etc error    | no such table or view                 |
// | UnknownColumn     | 3265   | JET & ISAM etc error    | no such column / field name           |
// | TableExists       | 3010   | JET & ISAM etc error    | CREATE TABLE of an existing table     |
// | DuplicateKey      | 3022   | JET & ISAM etc error    | unique index or key violated          |
// | NullValue         | 3314   | JET & ISAM etc error    | NOT NULL column left empty            |
// | TypeMismatch      | 3464   | JET & ISAM etc error    | value of the wrong type               |
// | FileNotFound      | 3024   | JET & ISAM etc error    | database file missing                 |
// | NotADatabase      | 3343   | JET & ISAM etc error    | file is not a database or is damaged  |
// | FileAccess        | 3051   | JET & ISAM etc error    | file cannot be opened (permissions)   |
// | ReadOnly          | 3027   | JET & ISAM etc error    | write to a read-only database         |
// | Locked            | 3260   | JET & ISAM etc error    | database locked by another user       |
// | DiskFull          | 3026   | JET & ISAM etc error    | no space left                         |
// | Cancelled         | 3059   | JET & ISAM etc error    | statement interrupted                 |
// | BadAccount        | 3029   | JET & ISAM etc error    | workgroup account or password refused |
// | NotSupported      | 3251   | JET & ISAM etc error    | operation not valid for this object   |
// | ObjectClosed      | 3420   | JET & ISAM etc error    | object used after close               |
// | NoCurrentRecord   | 3021   | JET & ISAM etc error    | read at the end of a result set       |
// | SyntaxError       | 3075   | Query error             | SQL syntax error                      |
// | CriterionSyntax   | 3077   | Query error             | unreadable find criterion             |
// | UnknownConnect    | 3170   | JET & ISAM etc error    | connect text of no known kind         |
// | ConnectFailed     | 3151   | ODBC error              | server unreachable, login refused     |
// | ServerCallFailed  | 3146   | ODBC error              | any other server or ODBC failure      |
// | EngineFailure     | 3000   | JET & ISAM etc error    | any other embedded-engine failure     |
#include <QString>

#include <cstdint>

namespace vl::engine {

enum class ErrorKind {
    UnknownTable,
    UnknownColumn,
    TableExists,
    DuplicateKey,
    NullValue,
    TypeMismatch,
    FileNotFound,
    NotADatabase,
    FileAccess,
    ReadOnly,
    Locked,
    DiskFull,
    Cancelled,
    BadAccount,
    NotSupported,
    ObjectClosed,
    NoCurrentRecord,
    SyntaxError,
    CriterionSyntax,
    UnknownConnect,
    ConnectFailed,
    ServerCallFailed,
    EngineFailure,
};

// The engine number of a failure kind.
int32_t errorNumber(ErrorKind kind);

// Recognises a backend message (and, when known, a PostgreSQL SQLSTATE code) as a
// failure kind. `fallback` is returned when nothing in the message is recognised.
ErrorKind classifyMessage(const QString& message, const QString& sqlState, ErrorKind fallback);

// The message of the workgroup check.
inline constexpr const char* kBadAccountMessage = "Not a valid account name or password.";

}  // namespace vl::engine
