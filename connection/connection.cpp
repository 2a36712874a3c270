/*
 * Opens a family's database through a workspace and runs the program's statements on it.
 * OpenEnvironment must come first, since openDb refuses to work without a workspace;
 * OpenConnection then records the login in opened_, which the later write connection, the
 * reconnections and the sessions of other threads reuse. Queries and ExecuteStatement pass through
 * withReconnect, which probes a server after a failure and, if the connection is gone, makes it
 * again and repeats the call. The generation counters tell holders of a SessionSource when their
 * session or its table names are out of date.
 */
#include "connection/connection.h"

#include <QRegularExpression>
#include "engine/errors.h"

namespace vl {

namespace {

// "Object invalid or no longer set.": the engine's answer when no database is open.
constexpr int32_t kNoDatabase = 3420;

// For example, the value a;b} has its brace doubled to a;b}} and is then wrapped, giving {a;b}}}.
// Without the doubling the value's own brace would end it early.
QString odbcValue(const QString& v) {
    // A value holding ; { } or leading/trailing blanks is wrapped in braces, with } doubled.
    if (v.contains(';') || v.contains('{') || v.contains('}') || v != v.trimmed()) {
        QString e = v;
        e.replace("}", "}}");
        return "{" + e + "}";
    }
    return v;
}

// Backslashes are doubled before apostrophes are escaped; in the other order the backslash put
// before an apostrophe would itself be doubled and the apostrophe would end the value. The value
// it's becomes 'it\'s'.
QString libpqValue(const QString& v) {
    QString e = v;
    e.replace("\\", "\\\\");
    e.replace("'", "\\'");
    return "'" + e + "'";
}

}  // namespace

// PostgreSQL takes blank-separated pairs, the other backends pairs separated by semicolons. An
// empty user or password adds no pair, so whatever the connection data says about it stands.
QString serverConnectText(const Dialect& d, const QString& connectionData, const QString& user,
                          const QString& password) {
    QString text = connectionData.trimmed();
    if (d.backend == engine::Backend::PostgreSQL) {
        if (!user.isEmpty()) text += " user=" + libpqValue(user);
        if (!password.isEmpty()) text += " password=" + libpqValue(password);
        return d.connectPrefix + text.trimmed();
    }
    while (text.endsWith(';')) text.chop(1);
    // The trailing semicolons are gone by now, so each pair can bring its own in front: DSN=x;;
    // with the user u gives DSN=x;UID=u.
    if (!user.isEmpty()) text += ";UID=" + odbcValue(user);
    if (!password.isEmpty()) text += ";PWD=" + odbcValue(password);
    // With empty connection data the first added pair leaves a semicolon at the start, which is
    // removed.
    if (text.startsWith(';')) text.remove(0, 1);
    return d.connectPrefix + text;
}

// An empty folder gets no separator, so the file name stays relative instead of pointing at the
// root.
QString accessDatabasePath(const QString& folder, const QString& fileName) {
    QString path = folder;
    if (!path.isEmpty() && !path.endsWith('/') && !path.endsWith('\\')) path += '/';
    return path + fileName;
}

// A prefix length of 0 means no limit. With a length of 3, Region gives Reg, and a name shorter
// than the length is returned whole.
QString GroupColumnPrefix(const QString& dimensionName, const QString& databaseType) {
    const int n = dialectFor(databaseType).groupPrefixLength;
    return n == 0 ? dimensionName : dimensionName.left(n);
}

// The four arguments are kept as references, so they must outlive this object; the workgroup
// account is read from install_ only when OpenEnvironment runs.
Connection::Connection(engine::Engine& engine, ErrorHandler& handler, AppState& app,
                       const InstallationSettings& install)
    : engine_(engine), handler_(handler), app_(app), install_(install) {}

// Members are destroyed in reverse order of declaration, so both database sessions go before the
// workspace they were opened from.
Connection::~Connection() = default;

// Inside withReconnect this error is passed on without a reconnection, because connectionLost
// answers false when there is no database.
engine::Database& Connection::requireDb() {
    if (!db_) throw VlError(kNoDatabase, "Object invalid or no longer set.", "DAO.Database");
    return *db_;
}

bool Connection::OpenEnvironment() {
    Procedure p(handler_, "OpenEnvironment", "Connection");
    return p.step([&] {
        workspace_ =
            engine_.createWorkspace("DATA", install_.workgroupUser, install_.workgroupPassword);
    });
}

// For a file database the connection data is the folder and the description the file name, and the
// login is not used; for a server the description is passed as the name beside the connect text.
// The function is static and takes all it needs as arguments, so the closure of sessionSource can
// call it without reading this object's members.
std::unique_ptr<engine::Database> Connection::openSession(
    engine::Workspace& ws, const OpenedWith& o, bool readOnly,
    std::shared_ptr<engine::SharedNames> names) {
    const Dialect d = dialectFor(o.type);
    std::unique_ptr<engine::Database> db =
        d.fileDatabase
            ? ws.openDatabase(accessDatabasePath(o.connectionData, o.description), false, readOnly,
                              QString())
            : ws.openDatabase(o.description, false, readOnly,
                              serverConnectText(d, o.connectionData, o.user, o.password));
    db->shareNames(std::move(names));
    return db;
}

void Connection::openDb(const QString& user, const QString& password) {
    if (!workspace_)
        throw VlError(kNoDatabase, "Object invalid or no longer set.", "DAO.Workspace");
    db_.reset();
    writeDb_.reset();
    // Counted before the open, so an attempt that fails also marks the earlier sessions as stale.
    ++generation_;
    // A new login's sessions share the names they read (the old ones may be stale).
    names_ = std::make_shared<engine::SharedNames>();
    // The login goes into a copy: opened_ keeps its old user and password if the open throws, and
    // reconnect stores a prompted login only after it worked.
    OpenedWith o = opened_;
    o.user = user;
    o.password = password;
    // Only the read-only session: the write connection is opened by the first write.
    db_ = openSession(*workspace_, o, true, names_);
}

// The write connection uses the login in opened_ and shares the names of the read-only session.
// The reference holds only until the next openDb, reconnect or CloseConnection, each of which
// destroys the object.
engine::Database& Connection::requireWriteDb() {
    requireDb();
    if (!writeDb_) {
        if (!workspace_)
            throw VlError(kNoDatabase, "Object invalid or no longer set.", "DAO.Workspace");
        writeDb_ = openSession(*workspace_, opened_, false, names_);
        ++writeOpens_;
    }
    return *writeDb_;
}

engine::Database* Connection::writeDatabase() {
    if (!db_) return nullptr;
    return &requireWriteDb();
}

bool Connection::OpenConnection(const QString& databaseType, const QString& connectionData,
                                const QString& description, const QString& user,
                                const QString& password) {
    Procedure p(handler_, "OpenConnection", "Connection");
    return p.step([&] {
        // The record starts as not valid and becomes valid only after openDb returns, so a failed
        // open leaves nothing that withReconnect would try to make again.
        opened_ = OpenedWith{false, databaseType, connectionData, description, user, password};
        lost_ = false;
        writeOpens_ = 0;
        openDb(user, password);
        opened_.valid = true;
        // The hook comes after valid is set, because sessionSource gives no open function before
        // that.
        if (onOpened_) onOpened_();
    });
}

bool Connection::CloseConnection() {
    Procedure p(handler_, "CloseConnection", "Connection");
    p.step([&] {
        if (db_) db_->close();
        if (writeDb_) writeDb_->close();
    });
    // Released outside the step, so a close that failed and was left by the handler still ends
    // with nothing open. Clearing opened_ also stops withReconnect from opening the database
    // again.
    db_.reset();
    opened_ = OpenedWith{};
    lost_ = false;
    writeDb_.reset();
    names_.reset();
    ++generation_;
    return true;
}

// A failed statement on a server whose connection still answers is an ordinary failure;
// one whose probe fails too has lost its connection.
bool Connection::connectionLost() {
    if (!db_ || !opened_.valid || dialectFor(opened_.type).fileDatabase) return false;
    try {
        // The write connection only when it was opened: it is opened again when needed.
        for (engine::Database* db : {db_.get(), writeDb_.get()}) {
            if (!db) continue;
            // Both open sessions must answer: a write connection that was dropped alone also
            // counts as lost, and reconnect then replaces the two together.
            auto rs = db->openRecordset(QStringLiteral("SELECT 1"), engine::kSnapshot, 0);
            rs->close();
        }
        return false;
    } catch (const VlError&) {
        return true;
    }
}

// Tries the stored login first, then one from the prompt, and throws when neither opens. It
// returns only with a read-only session open; the write connection stays closed until
// requireWriteDb is called.
void Connection::reconnect(const QString& failure) {
    handler_.RecordAction(QStringLiteral("Reconnect to the database"));
    for (auto* db : {&db_, &writeDb_}) {
        if (!*db) continue;
        try {
            (*db)->close();
        } catch (const VlError&) {
            // the old connection is gone already
        }
        db->reset();
    }
    // Stays true if every attempt fails. Together with the missing db_ and the still valid opened_
    // it makes the next withReconnect start with another attempt.
    lost_ = true;
    ++generation_;
    QString reason;
    try {
        openDb(opened_.user, opened_.password);
        lost_ = false;
        return;
    } catch (const VlError& e) {
        reason = e.description();
    }
    if (dialectFor(opened_.type).login && loginPrompt_) {
        QString user, password;
        if (!loginPrompt_(user, password)) {
            reason = QStringLiteral("the login was cancelled");
        } else {
            try {
                openDb(user, password);
                // Stored only once the open has succeeded, so a mistyped login does not replace
                // the one used by the next attempt.
                opened_.user = user;
                opened_.password = password;
                lost_ = false;
                return;
            } catch (const VlError& e) {
                reason = e.description();
            }
        }
    }
    db_.reset();
    writeDb_.reset();
    QString text = "The connection to the database " + opened_.description + " was lost";
    // The failure is empty when the connection was already lost before this statement; the
    // parentheses are then left out.
    if (!failure.trimmed().isEmpty()) text += " (" + failure.trimmed() + ")";
    text += " and could not be made again: " + reason.trimmed() +
            ". Check that the server is running, then run again.";
    throw VlError(engine::errorNumber(engine::ErrorKind::ConnectFailed), text, "Connection");
}

// The call can run twice, so it must fetch its sessions anew on each run and keep no reference
// from the first: reconnect destroys both database objects.
template <typename Call>
auto Connection::withReconnect(Call call) -> decltype(call(std::declval<engine::Database&>())) {
    // A connection lost before and not made again yet: make it first.
    if (!db_ && lost_ && opened_.valid) reconnect(QString());
    try {
        return call(requireDb());
    } catch (const VlError& e) {
        // The program's own errors (a run's abort) say nothing about the connection.
        if (e.number() < 0 || !connectionLost()) throw;
        reconnect(e.description());
    }
    // Outside the try block, so a failure of the repeated call goes to the caller and there is no
    // second reconnection.
    return call(requireDb());
}

bool Connection::ExecuteStatement(const QString& sql) {
    Procedure p(handler_, "ExecuteStatement", "Connection");
    return p.step([&] {
        withReconnect([&](engine::Database& session) {
            // Asked for inside the call, so a repeat after a reconnection opens a new write
            // connection. If execute throws, the names below are not marked as changed.
            requireWriteDb().execute(DoJetConvert(sql));
            session.namesChanged();
            if (names_) names_->changed();
            ++namesGeneration_;
        });
    });
}

std::unique_ptr<engine::ResultSet> Connection::openResults(const QString& sql, int type,
                                                           int options) {
    std::unique_ptr<engine::ResultSet> rs;
    Procedure p(handler_, "openResults", "Connection");
    if (!p.step([&] {
            rs = withReconnect([&](engine::Database& db) {
                return db.openRecordset(DoJetConvert(sql), type, options);
            });
        }))
        return nullptr;
    return rs;
}

// The session passed by withReconnect is not used for the query, but it must be open, and it is
// the one probed when the runner fails: an error on the runner's session while this object's
// sessions still answer is passed on as it is.
std::unique_ptr<engine::ResultSet> Connection::openResultsOn(const StatementRunner& runner,
                                                             const QString& sql, int type,
                                                             int options) {
    std::unique_ptr<engine::ResultSet> rs;
    Procedure p(handler_, "openResults", "Connection");
    if (!p.step([&] {
            rs = withReconnect([&](engine::Database&) {
                // Asked again after a reconnection: the source then names the new login.
                return runner(sessionSource(), DoJetConvert(sql), type, options);
            });
        }))
        return nullptr;
    return rs;
}

SessionSource Connection::sessionSource() const {
    SessionSource src;
    src.generation = generation_;
    src.names = namesGeneration_;
    if (!db_ || !workspace_ || !opened_.valid) return src;
    engine::Workspace* ws = workspace_.get();
    // The login and the names are copied into the closure, so it keeps opening with this login
    // after opened_ changes. The workspace is a plain pointer, so the closure must not be called
    // once OpenEnvironment has replaced the workspace or this object is gone.
    const OpenedWith o = opened_;
    // The sessions share the names this one read: a report's session does not read the
    // catalogue again.
    const std::shared_ptr<engine::SharedNames> names = names_;
    src.open = [ws, o, names]() { return openSession(*ws, o, true, names); };
    return src;
}

std::vector<engine::TableDef> Connection::OpenDBTables() {
    std::vector<engine::TableDef> defs;
    Procedure p(handler_, "OpenDBTables", "Connection");
    p.step([&] { defs = tableDefs(); });
    return defs;
}

// Both tests must pass: a table named msysobjects is left out by its name even when no system bit
// is set.
bool Connection::IsOrdinaryTable(const engine::TableDef& table) {
    return (table.attributes & engine::kSystemObjectMask) == 0 &&
           !table.name.startsWith("MSys", Qt::CaseInsensitive);
}

std::vector<engine::TableDef> Connection::tableDefs() {
    // Checked before the shared names are looked at, because a failed open leaves names_ set with
    // no database behind it.
    engine::Database& db = requireDb();
    // A server's catalogue: read once for the sessions of a login, and again after each of
    // the program's own changes (ExecuteStatement); a file's is read on every call.
    if (names_ && !dialectFor(opened_.type).fileDatabase)
        if (const engine::SharedNames::Defs known = names_->get()) return *known;
    return db.tableDefs();
}

// The pointer leads into the caller's vector and is valid only as long as that vector lives
// unchanged. Names are compared without regard to case, and the first match wins.
engine::TableDef* Connection::findTable(std::vector<engine::TableDef>& defs, const QString& table) {
    for (auto& t : defs)
        if (t.name.compare(table, Qt::CaseInsensitive) == 0) return &t;
    return nullptr;
}

// In a table of three columns the indexes 0 to 2 give a name; -1 and 3 give an empty text without
// an error.
QString Connection::GetTableColumn(const QString& table, int index) {
    QString name;
    Procedure p(handler_, "GetTableColumn", "Connection");
    p.step([&] {
        auto defs = tableDefs();
        const engine::TableDef* t = findTable(defs, table);
        if (t && index >= 0 && index < static_cast<int>(t->columns.size()))
            name = t->columns[index].name;
    });
    return name;
}

int Connection::GetTableColumnwidth(const QString& table, int index) {
    int width = 0;
    Procedure p(handler_, "GetTableColumnwidth", "Connection");
    p.step([&] {
        auto defs = tableDefs();
        const engine::TableDef* t = findTable(defs, table);
        if (t && index >= 0 && index < static_cast<int>(t->columns.size()))
            width = t->columns[index].definedSize;
    });
    return width;
}

bool Connection::GetTableFields(const QString& table, std::vector<engine::ColumnDef>& fields) {
    // Cleared first, so the caller finds no columns of an earlier table when the answer is false.
    fields.clear();
    if (!db_) return false;
    std::vector<engine::TableDef> defs;
    try {
        defs = tableDefs();
    } catch (const VlError&) {
        return false;  // the caller decides; no message here
    }
    const engine::TableDef* t = findTable(defs, table);
    if (!t) return false;
    fields = t->columns;
    return true;
}

const std::vector<EngineErrorEntry>& Connection::GetErrors() const { return engine_.errors(); }

// The type comes from app_, not from opened_, so it must already be that of the open database when
// a statement is sent. For a type without quoting, SELECT [Qty], [a"b] becomes SELECT Qty, "a""b".
QString Connection::DoJetConvert(const QString& sql) const {
    if (dialectFor(app_.databaseType).quoting != IdentifierQuoting::None) return sql;
    // Brackets are name delimiters only outside string literals: a value such as 'a[b]'
    // keeps them, or the statement would compare with another value. A doubled
    // apostrophe closes and reopens the literal, which leaves the state as it was.
    static const QRegularExpression plain(QStringLiteral(R"(^[A-Za-z0-9_$# ]*$)"));
    QString out;
    out.reserve(sql.size());
    bool inLiteral = false;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql[i];
        if (c == QLatin1Char('\'')) inLiteral = !inLiteral;
        if (inLiteral || c != QLatin1Char('[')) {
            // The state was switched before this test, yet both apostrophes of a literal are
            // copied, being no brackets. A closing bracket with no opening one is dropped outside
            // literals.
            if (inLiteral || c != QLatin1Char(']')) out += c;
            continue;
        }
        // A bracketed name; ]] inside stands for one ] of the name.
        QString name;
        qsizetype j = i + 1;
        bool closed = false;
        // This loop reads the name without touching inLiteral, so an apostrophe within brackets,
        // as in [O'Brien], does not start a literal.
        for (; j < sql.size(); ++j) {
            if (sql[j] == QLatin1Char(']')) {
                // For [a]]b] the pair adds one bracket and the reading goes on, so the name is
                // a]b; it is not plain and is sent as "a]b".
                if (j + 1 < sql.size() && sql[j + 1] == QLatin1Char(']')) {
                    name += QLatin1Char(']');
                    ++j;
                    continue;
                }
                closed = true;
                break;
            }
            name += sql[j];
        }
        if (!closed) {  // an unbalanced bracket: the rest as it is, for the server to refuse
            out += sql.mid(i);
            break;
        }
        if (plain.match(name).hasMatch()) {
            out += name;
        } else {
            name.replace(QLatin1Char('"'), QStringLiteral("\"\""));
            out += QLatin1Char('"') + name + QLatin1Char('"');
        }
        // Leaves i on the closing bracket; the loop's own step then moves past it.
        i = j;
    }
    return out;
}

}  // namespace vl
