/*
 * Turns failures into the numbers a central error handler works with, in two separate steps.
 * Backend code first hands the server's message, and a SQLSTATE where it has one, to
 * classifyMessage, which tries the code table, then the message table, then settles for the
 * caller's fallback. The resulting kind is looked up by errorNumber. Nothing is kept between
 * calls: the tables are constant, and their row order decides which kind wins when several rows
 * fit.
 */
#include "engine/errors.h"

#include <QRegularExpression>

#include <array>
#include <utility>

namespace vl::engine {

// A linear search, so row order does not matter here as long as each kind has one row. A new
// ErrorKind needs its own row and a larger array size; without the row it still compiles and is
// reported as 3000.
int32_t errorNumber(ErrorKind kind) {
    // The one table of engine numbers; see errors.h for the handler category of each.
    static constexpr std::array<std::pair<ErrorKind, int32_t>, 23> kNumbers{{
        {ErrorKind::UnknownTable, 3011},     {ErrorKind::UnknownColumn, 3265},
        {ErrorKind::TableExists, 3010},      {ErrorKind::DuplicateKey, 3022},
        {ErrorKind::NullValue, 3314},        {ErrorKind::TypeMismatch, 3464},
        {ErrorKind::FileNotFound, 3024},     {ErrorKind::NotADatabase, 3343},
        {ErrorKind::FileAccess, 3051},       {ErrorKind::ReadOnly, 3027},
        {ErrorKind::Locked, 3260},           {ErrorKind::DiskFull, 3026},
        {ErrorKind::Cancelled, 3059},        {ErrorKind::BadAccount, 3029},
        {ErrorKind::NotSupported, 3251},     {ErrorKind::ObjectClosed, 3420},
        {ErrorKind::NoCurrentRecord, 3021},  {ErrorKind::SyntaxError, 3075},
        {ErrorKind::CriterionSyntax, 3077},  {ErrorKind::ConnectFailed, 3151},
        {ErrorKind::ServerCallFailed, 3146}, {ErrorKind::UnknownConnect, 3170},
        {ErrorKind::EngineFailure, 3000},
    }};
    for (const auto& [k, n] : kNumbers)
        if (k == kind) return n;
    // Reached only by a kind without a row; it gives the same number as EngineFailure.
    return 3000;
}

namespace {

struct StatePattern {
    // Compared as a leading part, so "28" covers a whole class: 28P01 gives ConnectFailed.
    const char* prefix;  // SQLSTATE or its class
    ErrorKind kind;
};

// PostgreSQL SQLSTATE codes, exact codes before classes.
constexpr std::array<StatePattern, 16> kStates{{
    {"42P01", ErrorKind::UnknownTable},
    {"42703", ErrorKind::UnknownColumn},
    {"42P07", ErrorKind::TableExists},
    {"42601", ErrorKind::SyntaxError},
    {"23505", ErrorKind::DuplicateKey},
    {"23502", ErrorKind::NullValue},
    {"22P02", ErrorKind::TypeMismatch},
    {"42804", ErrorKind::TypeMismatch},
    {"42883", ErrorKind::TypeMismatch},
    {"22007", ErrorKind::TypeMismatch},
    {"22008", ErrorKind::TypeMismatch},
    {"57014", ErrorKind::Cancelled},
    {"25006", ErrorKind::ReadOnly},
    {"28", ErrorKind::ConnectFailed},     // invalid authorization
    {"08", ErrorKind::ConnectFailed},     // connection exception
    {"3D000", ErrorKind::ConnectFailed},  // database does not exist
}};

struct MessagePattern {
    // Searched for anywhere in the message, regardless of case. A dot does not match a newline, so
    // both ends of a ".*" must stand on one line.
    const char* regex;
    ErrorKind kind;
};

// Messages of SQLite, PostgreSQL (directly or through psqlODBC), and the usual
// wording of the legacy servers' ODBC drivers. First match wins: column before
// table, because "column x of relation y does not exist" names both.
constexpr std::array<MessagePattern, 14> kMessages{{
    {R"(could not connect|connection refused|connection to server|password authentication failed|no password supplied|could not translate host|data source name not found|login failed|login timeout|timeout expired|can't open lib|server closed the connection|FATAL:\s+database .* does not exist|role .* does not exist|no pg_hba\.conf entry)",
     ErrorKind::ConnectFailed},
    {R"(no such column|has no column named|column .*does not exist|invalid column name|ORA-00904|column .* not found|-217)",
     ErrorKind::UnknownColumn},
    {R"(no such table|relation .* does not exist|invalid object name|ORA-00942|table or view does not exist|is not in the database|-206)",
     ErrorKind::UnknownTable},
    {R"(already exists|there is already an object named|ORA-00955)", ErrorKind::TableExists},
    {R"(UNIQUE constraint failed|duplicate key|violation of (PRIMARY|UNIQUE) KEY|cannot insert duplicate|ORA-00001)",
     ErrorKind::DuplicateKey},
    {R"(NOT NULL constraint failed|null value in column|cannot insert the value NULL|ORA-01400)",
     ErrorKind::NullValue},
    {R"(syntax error|incomplete input|incorrect syntax|unrecognized token|ORA-00933|ORA-00936|ORA-00923|-201\b)",
     ErrorKind::SyntaxError},
    {R"(datatype mismatch|invalid input syntax for|operator does not exist|conversion failed|ORA-01722)",
     ErrorKind::TypeMismatch},
    {R"(file is not a database|disk image is malformed)", ErrorKind::NotADatabase},
    {R"(unable to open database file)", ErrorKind::FileAccess},
    {R"(readonly database|read-only transaction)", ErrorKind::ReadOnly},
    {R"(database is locked|database table is locked)", ErrorKind::Locked},
    {R"(database or disk is full|no space left)", ErrorKind::DiskFull},
    {R"(\binterrupted\b|canceling statement)", ErrorKind::Cancelled},
}};

}  // namespace

// "UNIQUE constraint failed: t.a" with no state passes the first four message rows and returns
// DuplicateKey, which errorNumber turns into 3022.
ErrorKind classifyMessage(const QString& message, const QString& sqlState, ErrorKind fallback) {
    // ODBC callers pass an empty state, even when the server is PostgreSQL, so their errors are
    // judged by wording alone.
    if (!sqlState.isEmpty()) {
        // A state without a row, such as 23503, is no failure here: the message patterns get their
        // turn.
        for (const auto& s : kStates)
            if (sqlState.startsWith(QLatin1String(s.prefix))) return s.kind;
    }
    for (const auto& m : kMessages) {
        const QRegularExpression re(QString::fromLatin1(m.regex),
                                    QRegularExpression::CaseInsensitiveOption);
        if (re.match(message).hasMatch()) return m.kind;
    }
    // The server backend passes ServerCallFailed here, so its unrecognised errors become 3146.
    return fallback;
}

}  // namespace vl::engine
