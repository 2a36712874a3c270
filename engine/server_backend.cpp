#include "engine/server_backend.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QUuid>

#include <atomic>
#include <optional>

namespace vl::engine::detail {
namespace {

// Type code of a column from the driver's native type number: a PostgreSQL type OID
// (QPSQL) or an ODBC SQL data type (QODBC). -1 when unknown.
DeclaredType nativeType(Backend backend, int native, int length) {
    const int len = length > 0 && length < 65536 ? length : 255;
    if (backend == Backend::PostgreSQL) {
        switch (native) {
            case 16: return {kBoolean, 1, true};
            case 20: case 21: case 23: case 26: return {kLong, 4, true};
            case 700: return {kNumber, 4, true};
            case 701: case 790: case 1700: return {kDouble, 8, true};
            case 1082: return {kDate, 8, true};
            case 1083: case 1114: case 1184: return {kDate, 8, false};
            case 25: return {kMemo, 0, true};
            case 18: case 19: case 1042: case 1043: return {kText, len, true};
            default: return {-1, 0, true};
        }
    }
    switch (native) {
        case -7: return {kBoolean, 1, true};
        case -6: case 5: case 4: case -5: return {kLong, 4, true};
        case 7: return {kNumber, 4, true};
        case 6: case 8: case 2: case 3: return {kDouble, 8, true};
        case 9: case 91: return {kDate, 8, true};
        case 10: case 11: case 92: case 93: return {kDate, 8, false};
        case -1: case -10: case -4: return {kMemo, 0, true};
        case 1: case 12: case -8: case -9: case -11: return {kText, len, true};
        default: return {-1, 0, true};
    }
}

DeclaredType fieldType(Backend backend, const QSqlField& f) {
    DeclaredType t = nativeType(backend, f.typeID(), f.length());
    if (t.typeCode >= 0) return t;
    switch (f.metaType().id()) {
        case QMetaType::Int: case QMetaType::LongLong: case QMetaType::Short:
        case QMetaType::UInt: case QMetaType::ULongLong:
            return {kLong, 4, true};
        case QMetaType::Double: return {kDouble, 8, true};
        case QMetaType::Float: return {kNumber, 4, true};
        case QMetaType::Bool: return {kBoolean, 1, true};
        case QMetaType::QDate: return {kDate, 8, true};
        case QMetaType::QDateTime: case QMetaType::QTime: return {kDate, 8, false};
        case QMetaType::QString: return {kText, f.length() > 0 ? f.length() : 255, true};
        default: return {-1, 0, true};
    }
}

struct Connection {
    QString qtName;
    Backend backend;
    QString source;  // "QPSQL" / "QODBC", the error source
    SinkPtr sink;
    std::atomic<bool> cancel{false};

    ~Connection() {
        {
            QSqlDatabase db = QSqlDatabase::database(qtName, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(qtName);
    }
    QSqlDatabase db() const { return QSqlDatabase::database(qtName, false); }

    [[noreturn]] void raise(const QSqlError& e) const {
        QString msg = e.databaseText().trimmed();
        if (msg.isEmpty()) msg = e.text().trimmed();
        const QString state = backend == Backend::PostgreSQL ? e.nativeErrorCode() : QString();
        fail(sink, classifyMessage(msg, state, ErrorKind::ServerCallFailed), msg, source);
    }
};
using ConnPtr = std::shared_ptr<Connection>;

class QtCursor final : public Cursor {
public:
    QtCursor(ConnPtr conn, QSqlQuery&& q) : conn_(std::move(conn)), q_(std::move(q)) {
        const QSqlRecord rec = q_.record();
        for (int i = 0; i < rec.count(); ++i) {
            const QSqlField f = rec.field(i);
            cols_.push_back({f.name(), fieldType(conn_->backend, f)});
        }
    }
    int columnCount() const override { return static_cast<int>(cols_.size()); }
    QString columnName(int i) const override { return cols_[static_cast<size_t>(i)].name; }
    int columnType(int i) const override { return cols_[static_cast<size_t>(i)].type.typeCode; }

    bool next() override {
        if (conn_->cancel.load())
            fail(conn_->sink, ErrorKind::Cancelled, QStringLiteral("Operation cancelled."), conn_->source);
        if (q_.next()) return true;
        if (q_.lastError().isValid()) conn_->raise(q_.lastError());
        return false;
    }

    QVariant value(int i) const override {
        QVariant v = q_.value(i);
        if (v.isNull()) return {};
        const DeclaredType& t = cols_[static_cast<size_t>(i)].type;
        switch (t.typeCode) {
            case kDate: return toDateValue(v, t.dateOnly);
            case kNumber:
            case kDouble:
                if (v.metaType().id() != QMetaType::Double) {
                    bool ok = false;
                    const double d = v.toDouble(&ok);
                    if (ok) return d;
                }
                return v;
            case kLong:
                if (v.metaType().id() == QMetaType::QString) {
                    bool ok = false;
                    const qlonglong n = v.toLongLong(&ok);
                    if (ok) return n;
                }
                return v;
            case kBoolean: return v.toBool();
            default: return v;
        }
    }

private:
    struct Col {
        QString name;
        DeclaredType type;
    };
    ConnPtr conn_;
    QSqlQuery q_;
    std::vector<Col> cols_;
};

class ServerDatabase final : public Database {
public:
    ServerDatabase(QString name, ConnPtr conn)
        : name_(std::move(name)), conn_(std::move(conn)), sink_(conn_->sink), source_(conn_->source) {}

    QString name() const override { return name_; }
    Backend backend() const override { return conn_ ? conn_->backend : Backend::ODBC; }

    std::vector<TableDef> tableDefs() override {
        const ConnPtr c = live();
        std::vector<TableDef> defs =
            c->backend == Backend::PostgreSQL ? pgTableDefs(c) : odbcTableDefs(c);
        learnSpellings(defs);
        return defs;
    }

    std::unique_ptr<ResultSet> openRecordset(const QString& source, int type, int options) override {
        const ConnPtr c = live();
        const QString sql = looksLikeSql(source) ? source : tableSelect(source);
        QSqlQuery q = run(c, translate(c, sql));
        const bool forward = (options & kForwardOnly) != 0 || type == kForwardOnlyType;
        return makeResultSet(std::make_unique<QtCursor>(c, std::move(q)), forward, sink_, source_);
    }

    void execute(const QString& sql) override {
        const ConnPtr c = live();
        const QString sent = translate(c, sql);
        // A statement that creates, drops or alters a table changes the names: they are
        // read again for the next statement.
        static const QRegularExpression ddl(QStringLiteral(R"(^\s*(CREATE|DROP|ALTER)\b)"),
                                            QRegularExpression::CaseInsensitiveOption);
        if (ddl.match(sql).hasMatch()) spellings_.reset();
        run(c, sent);
    }

    void interrupt() override {
        if (!conn_) return;
        conn_->cancel = true;
        QSqlDatabase db = conn_->db();
        if (db.isValid() && db.driver()) db.driver()->cancelQuery();
    }

    void close() override { conn_.reset(); }

private:
    // The program's names are those of the metadata and of the re-cased lists, matched by
    // the desktop engine without regard to case; a server's delimited identifiers match
    // exactly. Each [name] is therefore sent in the spelling the database uses for it:
    // the name itself when a table or column has exactly that name, otherwise the one
    // table or column name that equals it without regard to case. A name with no such
    // match, or with several, goes as written.
    QString translate(const ConnPtr& c, const QString& sql) {
        if (!spellings_) {
            try {
                learnSpellings(c->backend == Backend::PostgreSQL ? pgTableDefs(c)
                                                                 : odbcTableDefs(c));
            } catch (const VlError&) {
                spellings_.emplace();  // the statement still goes, as written
            }
        }
        const Spellings& sp = *spellings_;
        return translateSql(sql, c->backend, [&sp](const QString& name) {
            if (sp.exact.contains(name)) return name;
            const auto it = sp.folded.constFind(name.toUpper());
            return it == sp.folded.cend() || it->isEmpty() ? name : *it;
        });
    }
    void learnSpellings(const std::vector<TableDef>& defs) {
        Spellings sp;
        auto add = [&sp](const QString& name) {
            if (sp.exact.contains(name)) return;
            sp.exact.insert(name);
            const QString key = name.toUpper();
            const auto it = sp.folded.find(key);
            if (it == sp.folded.end())
                sp.folded.insert(key, name);
            else
                it->clear();  // two spellings: neither is chosen for the other's
        };
        for (const TableDef& d : defs) {
            add(d.name);
            for (const ColumnDef& col : d.columns) add(col.name);
        }
        spellings_ = std::move(sp);
    }

    ConnPtr live() const {
        if (!conn_) fail(sink_, ErrorKind::ObjectClosed, QStringLiteral("Object invalid or no longer set."), source_);
        return conn_;
    }

    static QSqlQuery run(const ConnPtr& c, const QString& sql) {
        c->cancel = false;
        QSqlQuery q(c->db());
        q.setForwardOnly(true);
        q.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
        if (!q.exec(sql)) c->raise(q.lastError());
        return q;
    }

    std::vector<TableDef> pgTableDefs(const ConnPtr& c) {
        std::vector<TableDef> out;
        QSqlQuery t = run(c, QStringLiteral(
            "SELECT table_name FROM information_schema.tables"
            " WHERE table_schema = current_schema() ORDER BY table_name"));
        while (t.next()) {
            TableDef d;
            d.name = t.value(0).toString();
            d.attributes = isSystemTableName(d.name) ? 0x80000002u : 0u;
            out.push_back(std::move(d));
        }
        QSqlQuery col = run(c, QStringLiteral(
            "SELECT table_name, column_name, data_type, character_maximum_length"
            " FROM information_schema.columns WHERE table_schema = current_schema()"
            " ORDER BY table_name, ordinal_position"));
        while (col.next()) {
            const QString table = col.value(0).toString();
            QString decl = col.value(2).toString();
            if (!col.value(3).isNull()) decl += QStringLiteral("(%1)").arg(col.value(3).toInt());
            DeclaredType dt = declaredType(decl);
            if (decl.compare(u"text", Qt::CaseInsensitive) == 0) dt = {kMemo, 0, true};
            for (TableDef& d : out) {
                if (d.name == table) {
                    d.columns.push_back({col.value(1).toString(), dt.definedSize, dt.typeCode});
                    break;
                }
            }
        }
        return out;
    }

    std::vector<TableDef> odbcTableDefs(const ConnPtr& c) {
        std::vector<TableDef> out;
        QSqlDatabase db = c->db();
        auto add = [&](QSql::TableType type, uint32_t attributes) {
            for (const QString& name : db.tables(type)) {
                TableDef d;
                d.name = name;
                d.attributes = attributes | (isSystemTableName(name) ? 0x80000002u : 0u);
                QSqlRecord rec = db.record(name);
                if (rec.isEmpty()) {
                    // Some drivers cannot describe names with blanks through their catalog
                    // functions; an empty query over the table describes it everywhere.
                    QString quoted = name;
                    quoted.replace(u'"', QStringLiteral("\"\""));
                    QSqlQuery q(db);
                    if (q.exec(QStringLiteral("SELECT * FROM \"%1\" WHERE 1 = 0").arg(quoted)))
                        rec = q.record();
                }
                for (int i = 0; i < rec.count(); ++i) {
                    const QSqlField f = rec.field(i);
                    DeclaredType dt = fieldType(Backend::ODBC, f);
                    if (dt.typeCode < 0) dt = {kText, 255, true};
                    d.columns.push_back({f.name(), dt.definedSize, dt.typeCode});
                }
                out.push_back(std::move(d));
            }
        };
        add(QSql::Tables, 0);
        add(QSql::Views, 0);
        add(QSql::SystemTables, 0x80000002u);
        if (db.lastError().isValid() && out.empty()) c->raise(db.lastError());
        return out;
    }

    struct Spellings {
        QSet<QString> exact;
        QHash<QString, QString> folded;  // upper-cased name -> its one spelling ("" for several)
    };

    QString name_;
    ConnPtr conn_;
    SinkPtr sink_;
    QString source_;
    std::optional<Spellings> spellings_;
};

ConnPtr newConnection(Backend backend, const QString& driver, SinkPtr sink) {
    auto conn = std::make_shared<Connection>();
    conn->backend = backend;
    conn->source = driver;
    conn->sink = std::move(sink);
    conn->qtName = QStringLiteral("vl-server-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QSqlDatabase db = QSqlDatabase::addDatabase(driver, conn->qtName);
    if (!db.isValid())
        fail(conn->sink, ErrorKind::ConnectFailed,
             QStringLiteral("The %1 driver is not available.").arg(driver), driver);
    return conn;
}

[[noreturn]] void connectFailed(const ConnPtr& c, const QSqlError& e) {
    QString msg = e.databaseText().trimmed();
    if (msg.isEmpty()) msg = e.text().trimmed();
    fail(c->sink, ErrorKind::ConnectFailed, msg, c->source);
}

}  // namespace

bool parsePgParams(const QString& text, std::vector<std::pair<QString, QString>>& out) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (true) {
        while (i < n && text[i].isSpace()) ++i;
        if (i >= n) return true;
        const qsizetype eq = text.indexOf(u'=', i);
        if (eq < 0) return false;
        const QString key = text.mid(i, eq - i).trimmed();
        if (key.isEmpty() || key.contains(u' ')) return false;
        i = eq + 1;
        while (i < n && text[i].isSpace()) ++i;
        QString value;
        if (i < n && text[i] == u'\'') {
            ++i;
            bool closed = false;
            while (i < n) {
                if (text[i] == u'\\' && i + 1 < n) {
                    value += text[i + 1];
                    i += 2;
                } else if (text[i] == u'\'') {
                    ++i;
                    closed = true;
                    break;
                } else {
                    value += text[i++];
                }
            }
            if (!closed) return false;
        } else {
            while (i < n && !text[i].isSpace()) value += text[i++];
        }
        out.emplace_back(key.toLower(), value);
    }
}

std::vector<std::pair<QString, QString>> parseOdbcText(const QString& text) {
    std::vector<std::pair<QString, QString>> out;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        const qsizetype eq = text.indexOf(u'=', i);
        if (eq < 0) break;
        const QString key = text.mid(i, eq - i).trimmed();
        i = eq + 1;
        QString value;
        if (i < n && text[i] == u'{') {
            ++i;
            while (i < n) {
                if (text[i] == u'}') {
                    if (i + 1 < n && text[i + 1] == u'}') {
                        value += u'}';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                value += text[i++];
            }
            while (i < n && text[i] != u';') ++i;
        } else {
            const qsizetype semi = text.indexOf(u';', i);
            const qsizetype end = semi < 0 ? n : semi;
            value = text.mid(i, end - i).trimmed();
            i = end;
        }
        if (i < n && text[i] == u';') ++i;
        out.emplace_back(key.toUpper(), value);
    }
    return out;
}

std::unique_ptr<Database> openPostgresDatabase(const QString& source, const QString& params,
                                               bool /*exclusive*/, bool readOnly, SinkPtr sink) {
    std::vector<std::pair<QString, QString>> kv;
    if (!parsePgParams(params, kv))
        fail(sink, ErrorKind::ConnectFailed,
             QStringLiteral("The PostgreSQL connect text is not a list of keyword=value pairs."),
             QStringLiteral("QPSQL"));
    for (const auto& [k, v] : kv)
        if (k == u"password") sink->addSecret(v);
    ConnPtr c = newConnection(Backend::PostgreSQL, QStringLiteral("QPSQL"), sink);
    QString dbname;
    {
        QSqlDatabase db = c->db();
        QStringList options;
        bool timeout = false;
        for (const auto& [k, v] : kv) {
            if (k == u"host" || k == u"hostaddr") db.setHostName(v);
            else if (k == u"port") db.setPort(v.toInt());
            else if (k == u"dbname" || k == u"database") dbname = v;
            else if (k == u"user") db.setUserName(v);
            else if (k == u"password") db.setPassword(v);
            else {
                if (k == u"connect_timeout") timeout = true;
                QString quoted = v;
                quoted.replace(u'\\', QStringLiteral("\\\\")).replace(u'\'', QStringLiteral("\\'"));
                options << k + QStringLiteral("='") + quoted + u'\'';
            }
        }
        if (!timeout) options << QStringLiteral("connect_timeout=10");
        db.setDatabaseName(dbname);
        db.setConnectOptions(options.join(u';'));
        if (!db.open()) connectFailed(c, db.lastError());
    }
    {
        // Literals are written with only their quotes doubled (and LIKE escapes with
        // ESCAPE '\'): a backslash must be an ordinary character whatever the server's
        // or the database's default, or a value ending in one would end its literal early.
        QSqlQuery q(c->db());
        if (!q.exec(QStringLiteral("SET standard_conforming_strings = on")))
            c->raise(q.lastError());
    }
    if (readOnly) {
        QSqlQuery q(c->db());
        if (!q.exec(QStringLiteral("SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY")))
            c->raise(q.lastError());
    }
    return std::make_unique<ServerDatabase>(source.isEmpty() ? dbname : source, c);
}

std::unique_ptr<Database> openOdbcDatabase(const QString& source, const QString& odbcText,
                                           bool /*exclusive*/, bool readOnly, SinkPtr sink) {
    QString name;
    for (const auto& [k, v] : parseOdbcText(odbcText)) {
        if (k == u"PWD" || k == u"PASSWORD") sink->addSecret(v);
        if (k == u"DSN" || k == u"DATABASE") name = v;
    }
    if (name.isEmpty() && !odbcText.contains(u'=')) name = odbcText.trimmed();
    ConnPtr c = newConnection(Backend::ODBC, QStringLiteral("QODBC"), sink);
    {
        QSqlDatabase db = c->db();
        db.setDatabaseName(odbcText.contains(u'=') ? odbcText : QStringLiteral("DSN=") + odbcText.trimmed());
        QString options = QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=10");
        if (readOnly) options += QStringLiteral(";SQL_ATTR_ACCESS_MODE=SQL_MODE_READ_ONLY");
        db.setConnectOptions(options);
        if (!db.open()) connectFailed(c, db.lastError());
    }
    return std::make_unique<ServerDatabase>(source.isEmpty() ? name : source, c);
}

}  // namespace vl::engine::detail
