#include "connection/connection.h"

namespace vl {

namespace {

// "Object invalid or no longer set.": the engine's answer when no database is open.
constexpr int32_t kNoDatabase = 3420;

QString odbcValue(const QString& v) {
    // A value holding ; { } or leading/trailing blanks is wrapped in braces, with } doubled.
    if (v.contains(';') || v.contains('{') || v.contains('}') || v != v.trimmed()) {
        QString e = v;
        e.replace("}", "}}");
        return "{" + e + "}";
    }
    return v;
}

QString libpqValue(const QString& v) {
    QString e = v;
    e.replace("\\", "\\\\");
    e.replace("'", "\\'");
    return "'" + e + "'";
}

}  // namespace

QString serverConnectText(const Dialect& d, const QString& connectionData, const QString& user,
                          const QString& password) {
    QString text = connectionData.trimmed();
    if (d.backend == engine::Backend::PostgreSQL) {
        if (!user.isEmpty()) text += " user=" + libpqValue(user);
        if (!password.isEmpty()) text += " password=" + libpqValue(password);
        return d.connectPrefix + text.trimmed();
    }
    while (text.endsWith(';')) text.chop(1);
    if (!user.isEmpty()) text += ";UID=" + odbcValue(user);
    if (!password.isEmpty()) text += ";PWD=" + odbcValue(password);
    if (text.startsWith(';')) text.remove(0, 1);
    return d.connectPrefix + text;
}

QString accessDatabasePath(const QString& folder, const QString& fileName) {
    QString path = folder;
    if (!path.isEmpty() && !path.endsWith('/') && !path.endsWith('\\')) path += '/';
    return path + fileName;
}

QString GroupColumnPrefix(const QString& dimensionName, const QString& databaseType) {
    const int n = dialectFor(databaseType).groupPrefixLength;
    return n == 0 ? dimensionName : dimensionName.left(n);
}

Connection::Connection(engine::Engine& engine, ErrorHandler& handler, AppState& app,
                       const InstallationSettings& install)
    : engine_(engine), handler_(handler), app_(app), install_(install) {}

Connection::~Connection() = default;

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

bool Connection::OpenConnection(const QString& databaseType, const QString& connectionData,
                                const QString& description, const QString& user,
                                const QString& password) {
    Procedure p(handler_, "OpenConnection", "Connection");
    return p.step([&] {
        if (!workspace_)
            throw VlError(kNoDatabase, "Object invalid or no longer set.", "DAO.Workspace");
        db_.reset();
        const Dialect d = dialectFor(databaseType);
        if (d.fileDatabase) {
            db_ = workspace_->openDatabase(accessDatabasePath(connectionData, description), false,
                                           false, QString());
        } else {
            db_ = workspace_->openDatabase(description, false, false,
                                           serverConnectText(d, connectionData, user, password));
        }
    });
}

bool Connection::CloseConnection() {
    Procedure p(handler_, "CloseConnection", "Connection");
    p.step([&] {
        if (db_) db_->close();
    });
    db_.reset();
    return true;
}

bool Connection::ExecuteStatement(const QString& sql) {
    Procedure p(handler_, "ExecuteStatement", "Connection");
    return p.step([&] { requireDb().execute(DoJetConvert(sql)); });
}

std::unique_ptr<engine::ResultSet> Connection::openResults(const QString& sql, int type,
                                                           int options) {
    std::unique_ptr<engine::ResultSet> rs;
    Procedure p(handler_, "openResults", "Connection");
    if (!p.step([&] { rs = requireDb().openRecordset(DoJetConvert(sql), type, options); }))
        return nullptr;
    return rs;
}

std::vector<engine::TableDef> Connection::OpenDBTables() {
    std::vector<engine::TableDef> defs;
    Procedure p(handler_, "OpenDBTables", "Connection");
    p.step([&] { defs = requireDb().tableDefs(); });
    return defs;
}

bool Connection::IsOrdinaryTable(const engine::TableDef& table) {
    return (table.attributes & engine::kSystemObjectMask) == 0 &&
           !table.name.startsWith("MSys", Qt::CaseInsensitive);
}

engine::TableDef* Connection::findTable(std::vector<engine::TableDef>& defs, const QString& table) {
    for (auto& t : defs)
        if (t.name.compare(table, Qt::CaseInsensitive) == 0) return &t;
    return nullptr;
}

QString Connection::GetTableColumn(const QString& table, int index) {
    QString name;
    Procedure p(handler_, "GetTableColumn", "Connection");
    p.step([&] {
        auto defs = requireDb().tableDefs();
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
        auto defs = requireDb().tableDefs();
        const engine::TableDef* t = findTable(defs, table);
        if (t && index >= 0 && index < static_cast<int>(t->columns.size()))
            width = t->columns[index].definedSize;
    });
    return width;
}

bool Connection::GetTableFields(const QString& table, std::vector<engine::ColumnDef>& fields) {
    fields.clear();
    if (!db_) return false;
    std::vector<engine::TableDef> defs;
    try {
        defs = db_->tableDefs();
    } catch (const VlError&) {
        return false;  // the caller decides; no message here
    }
    const engine::TableDef* t = findTable(defs, table);
    if (!t) return false;
    fields = t->columns;
    return true;
}

const std::vector<EngineErrorEntry>& Connection::GetErrors() const { return engine_.errors(); }

QString Connection::DoJetConvert(const QString& sql) const {
    if (dialectFor(app_.databaseType).quoting != IdentifierQuoting::None) return sql;
    // Brackets are name delimiters only outside string literals: a value such as 'a[b]'
    // keeps them, or the statement would compare with another value. A doubled
    // apostrophe closes and reopens the literal, which leaves the state as it was.
    QString out;
    out.reserve(sql.size());
    bool inLiteral = false;
    for (const QChar c : sql) {
        if (c == QLatin1Char('\'')) inLiteral = !inLiteral;
        if (!inLiteral && (c == QLatin1Char('[') || c == QLatin1Char(']'))) continue;
        out += c;
    }
    return out;
}

}  // namespace vl
