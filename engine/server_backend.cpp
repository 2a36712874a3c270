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
#include <QSqlResult>
#include <QStringList>
#include <QUuid>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>

#include <libpq-fe.h>
#include <sql.h>
#include <sqlext.h>

namespace vl::engine::detail {
namespace {

// Type code of a column from the driver's native type number: a PostgreSQL type OID
// (QPSQL) or an ODBC SQL data type (QODBC). -1 when unknown.
DeclaredType nativeType(Backend backend, int native, int length) {
    const int len = length > 0 && length < 65536 ? length : 255;
    if (backend == Backend::PostgreSQL) {
        switch (native) {
            case 16:
                return {kBoolean, 1, true};
            case 20:
            case 21:
            case 23:
            case 26:
                return {kLong, 4, true};
            case 700:
                return {kNumber, 4, true};
            case 701:
            case 790:
            case 1700:
                return {kDouble, 8, true};
            case 1082:
                return {kDate, 8, true};
            case 1083:
            case 1114:
            case 1184:
                return {kDate, 8, false};
            case 25:
                return {kMemo, 0, true};
            case 18:
            case 19:
            case 1042:
            case 1043:
                return {kText, len, true};
            default:
                return {-1, 0, true};
        }
    }
    switch (native) {
        case -7:
            return {kBoolean, 1, true};
        case -6:
        case 5:
        case 4:
        case -5:
            return {kLong, 4, true};
        case 7:
            return {kNumber, 4, true};
        case 6:
        case 8:
        case 2:
        case 3:
            return {kDouble, 8, true};
        case 9:
        case 91:
            return {kDate, 8, true};
        case 10:
        case 11:
        case 92:
        case 93:
            return {kDate, 8, false};
        case -1:
        case -10:
        case -4:
            return {kMemo, 0, true};
        case 1:
        case 12:
        case -8:
        case -9:
        case -11:
            return {kText, len, true};
        default:
            return {-1, 0, true};
    }
}

DeclaredType fieldType(Backend backend, const QSqlField& f) {
    DeclaredType t = nativeType(backend, f.typeID(), f.length());
    if (t.typeCode >= 0) return t;
    switch (f.metaType().id()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
            return {kLong, 4, true};
        case QMetaType::Double:
            return {kDouble, 8, true};
        case QMetaType::Float:
            return {kNumber, 4, true};
        case QMetaType::Bool:
            return {kBoolean, 1, true};
        case QMetaType::QDate:
            return {kDate, 8, true};
        case QMetaType::QDateTime:
        case QMetaType::QTime:
            return {kDate, 8, false};
        case QMetaType::QString:
            return {kText, f.length() > 0 ? f.length() : 255, true};
        default:
            return {-1, 0, true};
    }
}

struct Connection {
    QString qtName;
    Backend backend;
    // The dialect statements are written in: the backend's own, or PostgreSQL's for an
    // ODBC data source whose server is PostgreSQL.
    Backend dialect;
    QString source;  // "QPSQL" / "QODBC", the error source
    SinkPtr sink;
    bool readOnly = false;
    std::atomic<bool> cancel{false};
    // What stops the statement in flight from another thread: libpq's cancel request,
    // taken on the connection's own thread when it opened (QPSQL), or SQLCancel on the
    // ODBC statement being executed (guarded, as it comes and goes on the other thread).
    PGcancel* pgCancel = nullptr;
    std::mutex statementMutex;
    SQLHSTMT odbcStatement = nullptr;

    ~Connection() {
        if (pgCancel) PQfreeCancel(pgCancel);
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
            fail(conn_->sink, ErrorKind::Cancelled, QStringLiteral("Operation cancelled."),
                 conn_->source);
        if (q_.next()) return true;
        if (q_.lastError().isValid()) conn_->raise(q_.lastError());
        return false;
    }

    QVariant value(int i) const override {
        QVariant v = q_.value(i);
        if (v.isNull()) return {};
        const DeclaredType& t = cols_[static_cast<size_t>(i)].type;
        switch (t.typeCode) {
            case kDate:
                return toDateValue(v, t.dateOnly);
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
            case kBoolean:
                return v.toBool();
            default:
                return v;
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

// Whether a translated text is one statement, judged conservatively for an ODBC server,
// whose driver may run several: outside '...' literals and "..." identifiers there is no
// ; (but at the very end), no comment, and, for a PostgreSQL server, no E'...' literal
// and no dollar quoting, whose escapes a plain reading would take differently.
bool plainSingleStatement(const QString& sql, bool postgres) {
    const qsizetype n = sql.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = sql[i];
        if (c == u'\'' || c == u'"') {
            if (postgres && c == u'\'' && i > 0 && (sql[i - 1] == u'E' || sql[i - 1] == u'e') &&
                (i < 2 || !(sql[i - 2].isLetterOrNumber() || sql[i - 2] == u'_')))
                return false;
            qsizetype j = i + 1;
            while (j < n && !(sql[j] == c && !(j + 1 < n && sql[j + 1] == c)))
                j += sql[j] == c ? 2 : 1;
            if (j >= n) return false;  // unterminated
            i = j;
        } else if (c == u';') {
            for (qsizetype j = i + 1; j < n; ++j)
                if (!sql[j].isSpace()) return false;
        } else if ((c == u'-' || c == u'/') && i + 1 < n &&
                   sql[i + 1] == (c == u'-' ? u'-' : u'*')) {
            return false;
        } else if (postgres && c == u'$') {
            return false;
        }
    }
    return true;
}

// The libpq connection under a QPSQL connection, or nullptr.
PGconn* pgHandle(const ConnPtr& c) {
    QSqlDatabase db = c->db();
    const QVariant h = db.isValid() && db.driver() ? db.driver()->handle() : QVariant();
    if (!h.isValid() ||
        (qstrcmp(h.typeName(), "PGconn*") != 0 && qstrcmp(h.typeName(), "pg_conn*") != 0))
        return nullptr;
    return *static_cast<PGconn* const*>(h.constData());
}

using PgResult = std::unique_ptr<PGresult, decltype(&PQclear)>;

[[noreturn]] void pgRaise(const ConnPtr& c, PGconn* conn, const PGresult* res);

// Runs one statement through libpq's extended protocol (PQexecParams without
// parameters): the server parses it as a single command and refuses a text that holds
// several. Throws the server's error.
PgResult pgExec(const ConnPtr& c, const QString& sql) {
    PGconn* conn = pgHandle(c);
    if (!conn)
        fail(c->sink, ErrorKind::ObjectClosed, QStringLiteral("Object invalid or no longer set."),
             c->source);
    const QByteArray text = sql.toUtf8();
    PgResult res(PQexecParams(conn, text.constData(), 0, nullptr, nullptr, nullptr, nullptr, 0),
                 &PQclear);
    const ExecStatusType st = res ? PQresultStatus(res.get()) : PGRES_FATAL_ERROR;
    if (st == PGRES_TUPLES_OK || st == PGRES_COMMAND_OK) return res;
    pgRaise(c, conn, res.get());
}

// The error of a failed result (or of the connection when there is none).
[[noreturn]] void pgRaise(const ConnPtr& c, PGconn* conn, const PGresult* res) {
    QString msg =
        QString::fromUtf8(res ? PQresultErrorMessage(res) : PQerrorMessage(conn)).trimmed();
    if (msg.isEmpty()) msg = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
    const char* state = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
    fail(c->sink,
         classifyMessage(msg, state ? QString::fromLatin1(state) : QString(),
                         ErrorKind::ServerCallFailed),
         msg, c->source);
}

// Runs one statement of a read-only session inside a transaction block of its own that
// is read only from its start: BEGIN READ ONLY, the statement, COMMIT, sent together in
// libpq's pipeline mode (one round trip) through the extended protocol, which refuses a
// text holding several statements. Whatever an earlier statement did to the session's
// defaults (a set_config, a RESET, a BEGIN READ WRITE) this one cannot write, and inside
// the block a DO or CALL cannot COMMIT its way out of it. A block left aborted is rolled
// back. Throws the statement's error (or that of BEGIN or COMMIT).
PgResult pgExecReadOnly(const ConnPtr& c, const QString& sql) {
    PGconn* conn = pgHandle(c);
    if (!conn)
        fail(c->sink, ErrorKind::ObjectClosed, QStringLiteral("Object invalid or no longer set."),
             c->source);
    auto rollbackIfOpen = [conn] {
        if (PQtransactionStatus(conn) == PQTRANS_INTRANS ||
            PQtransactionStatus(conn) == PQTRANS_INERROR)
            PgResult(PQexec(conn, "ROLLBACK"), &PQclear);
    };
    rollbackIfOpen();
    const QByteArray text = sql.toUtf8();
    const char* texts[] = {"BEGIN READ ONLY", text.constData(), "COMMIT"};
    if (!PQenterPipelineMode(conn)) pgRaise(c, conn, nullptr);
    bool sent = true;
    for (const char* t : texts)
        sent = sent && PQsendQueryParams(conn, t, 0, nullptr, nullptr, nullptr, nullptr, 0) == 1;
    sent = sent && PQpipelineSync(conn) == 1;
    // Every result up to the Sync is read, also after a failure, before the pipeline ends.
    PgResult results[3] = {PgResult(nullptr, &PQclear), PgResult(nullptr, &PQclear),
                           PgResult(nullptr, &PQclear)};
    bool broken = !sent;
    for (int i = 0; i < 3 && !broken; ++i) {
        while (PGresult* r = PQgetResult(conn)) {
            if (!results[i])
                results[i].reset(r);
            else
                PQclear(r);
        }
        if (!results[i]) broken = true;
    }
    if (!broken) {
        PgResult sync(PQgetResult(conn), &PQclear);
        broken = !sync || PQresultStatus(sync.get()) != PGRES_PIPELINE_SYNC;
    }
    if (broken) {
        const QString msg = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
        // The connection is of no further use in this state; it is lost for the caller.
        PQexitPipelineMode(conn);
        fail(c->sink, classifyMessage(msg, QString(), ErrorKind::ServerCallFailed), msg, c->source);
    }
    PQexitPipelineMode(conn);
    // The first failure is the one to report: a later step was skipped because of it.
    for (PgResult& r : results) {
        const ExecStatusType st = PQresultStatus(r.get());
        if (st == PGRES_TUPLES_OK || st == PGRES_COMMAND_OK) continue;
        rollbackIfOpen();
        pgRaise(c, conn, r.get());
    }
    return std::move(results[1]);
}

// The rows of one PostgreSQL result, in the text form the server sends them.
class PgCursor final : public Cursor {
  public:
    PgCursor(ConnPtr conn, PgResult res) : conn_(std::move(conn)), res_(std::move(res)) {
        rows_ = PQntuples(res_.get());
        for (int i = 0; i < PQnfields(res_.get()); ++i) {
            const int mod = PQfmod(res_.get(), i);
            const Oid oid = PQftype(res_.get(), i);
            // varchar and char carry their length + 4 in the type modifier.
            const int length = (oid == 1042 || oid == 1043) && mod > 4 ? mod - 4 : 0;
            cols_.push_back({QString::fromUtf8(PQfname(res_.get(), i)), static_cast<int>(oid),
                             nativeType(Backend::PostgreSQL, static_cast<int>(oid), length)});
        }
    }
    int columnCount() const override { return static_cast<int>(cols_.size()); }
    QString columnName(int i) const override { return cols_[static_cast<size_t>(i)].name; }
    int columnType(int i) const override { return cols_[static_cast<size_t>(i)].type.typeCode; }

    bool next() override {
        if (conn_->cancel.load())
            fail(conn_->sink, ErrorKind::Cancelled, QStringLiteral("Operation cancelled."),
                 conn_->source);
        return ++row_ < rows_;
    }

    QVariant value(int i) const override {
        if (PQgetisnull(res_.get(), row_, i)) return {};
        const Col& col = cols_[static_cast<size_t>(i)];
        const char* raw = PQgetvalue(res_.get(), row_, i);
        const QString text = QString::fromUtf8(raw, PQgetlength(res_.get(), row_, i));
        bool ok = false;
        switch (col.type.typeCode) {
            case kBoolean:
                return text == u"t";
            case kLong: {
                const qlonglong n = text.toLongLong(&ok);
                return ok ? QVariant(n) : QVariant(text);
            }
            case kNumber:
            case kDouble: {
                const double d = text.toDouble(&ok);
                return ok ? QVariant(d) : QVariant(text);
            }
            case kDate: {
                QString t = text;
                if (col.oid == 1184) {  // timestamptz: the session's time, without the zone
                    static const QRegularExpression zone(
                        QStringLiteral(R"([+-]\d{2}(:\d{2}){0,2}$)"));
                    t.remove(zone);
                }
                if (col.oid == 1083) {
                    const QTime tm = QTime::fromString(t.left(8), QStringLiteral("HH:mm:ss"));
                    return tm.isValid() ? QVariant(tm) : QVariant(text);
                }
                return toDateValue(t, col.type.dateOnly);
            }
            default:
                return text;
        }
    }

  private:
    struct Col {
        QString name;
        int oid;
        DeclaredType type;
    };
    ConnPtr conn_;
    PgResult res_;
    std::vector<Col> cols_;
    int rows_ = 0;
    int row_ = -1;
};

class ServerDatabase final : public Database {
  public:
    ServerDatabase(QString name, ConnPtr conn)
        : name_(std::move(name)),
          conn_(std::move(conn)),
          sink_(conn_->sink),
          source_(conn_->source) {}

    QString name() const override { return name_; }
    Backend backend() const override { return conn_ ? conn_->backend : Backend::ODBC; }

    std::vector<TableDef> tableDefs() override {
        const ConnPtr c = live();
        return readNames(c);
    }

    std::unique_ptr<ResultSet> openRecordset(const QString& source, int type,
                                             int options) override {
        const ConnPtr c = live();
        const QString sql = looksLikeSql(source) ? source : tableSelect(source);
        const QString sent = translate(c, sql);
        const bool forward = (options & kForwardOnly) != 0 || type == kForwardOnlyType;
        if (c->backend == Backend::PostgreSQL)
            return makeResultSet(std::make_unique<PgCursor>(c, runPg(c, sent)), forward, sink_,
                                 source_);
        QSqlQuery q = runOne(c, sent);
        return makeResultSet(std::make_unique<QtCursor>(c, std::move(q)), forward, sink_, source_);
    }

    void execute(const QString& sql) override {
        const ConnPtr c = live();
        const QString sent = translate(c, sql);
        // A statement that creates, drops or alters a table changes the names: they are
        // read again for the next statement.
        static const QRegularExpression ddl(QStringLiteral(R"(^\s*(CREATE|DROP|ALTER)\b)"),
                                            QRegularExpression::CaseInsensitiveOption);
        const bool names = ddl.match(sql).hasMatch();
        if (names) spellings_.reset();
        // The other sessions learn of it once the statement ran, whether it failed or not:
        // one that read the names meanwhile may have read the old ones.
        struct Changed {
            SharedNames* shared;
            ~Changed() {
                if (shared) shared->changed();
            }
        } changed{names ? shared_.get() : nullptr};
        if (c->backend == Backend::PostgreSQL)
            runPg(c, sent);
        else
            runOne(c, sent);
    }

    void namesChanged() override {
        spellings_.reset();
        if (shared_) shared_->changed();
    }

    void shareNames(std::shared_ptr<SharedNames> names) override { shared_ = std::move(names); }

    void interrupt() override {
        if (!conn_) return;
        conn_->cancel = true;
        if (conn_->pgCancel) {
            char message[256];
            PQcancel(conn_->pgCancel, message, sizeof message);
            return;
        }
        const std::lock_guard<std::mutex> lock(conn_->statementMutex);
        if (conn_->odbcStatement) SQLCancel(conn_->odbcStatement);
    }

    void close() override { conn_.reset(); }
    QString translated(const QString& sql) override { return translate(live(), sql); }

  private:
    // The program's names are those of the metadata and of the re-cased lists, matched by
    // the desktop engine without regard to case; a server's delimited identifiers match
    // exactly. Each [name] is therefore sent in the spelling the database uses for it:
    // the name itself when it is exactly a name of its scope, otherwise the one name of
    // that scope that equals it without regard to case; with no such name, or several,
    // it goes as written. The scope of [table].[column]'s column is that table's columns;
    // the scope of a name on its own is the table names and the columns of the tables
    // the statement names (of every table when it names none that exists).
    QString translate(const ConnPtr& c, const QString& sql) {
        if (!spellings_) {
            // What another session of the database read, else the catalogue itself.
            if (const SharedNames::Defs known = shared_ ? shared_->get() : nullptr) {
                learnSpellings(*known);
            } else {
                try {
                    readNames(c);
                } catch (const VlError&) {
                    spellings_.emplace();  // the statement still goes, as written
                }
            }
        }
        const Spellings& sp = *spellings_;
        std::vector<const Names*> scope{&sp.tables};
        for (const SqlName& n : sqlNames(sql)) {
            for (const QString& t : {n.name, n.table}) {
                const QString table = t.isEmpty() ? QString() : sp.tables.find(t);
                const auto it = sp.columns.constFind(table);
                if (it != sp.columns.cend() &&
                    std::find(scope.begin(), scope.end(), &*it) == scope.end())
                    scope.push_back(&*it);
            }
        }
        if (scope.size() == 1) scope.push_back(&sp.allColumns);
        return translateSql(sql, c->dialect, [&](const QString& name, const QString& table) {
            if (!table.isEmpty()) {
                const auto it = sp.columns.constFind(sp.tables.find(table));
                if (it != sp.columns.cend()) {
                    const QString found = it->find(name);
                    return found.isEmpty() ? name : found;
                }
            }
            for (const Names* names : scope)
                if (names->exact.contains(name)) return name;
            QString found;
            for (const Names* names : scope) {
                const auto it = names->folded.constFind(name.toUpper());
                if (it == names->folded.cend()) continue;
                if (it->isEmpty() || (!found.isEmpty() && found != *it)) return name;
                found = *it;
            }
            return found.isEmpty() ? name : found;
        });
    }
    // Reads the catalogue, learns its spellings and offers it to the sessions sharing it.
    std::vector<TableDef> readNames(const ConnPtr& c) {
        const quint64 stamp = shared_ ? shared_->stamp() : 0;
        std::vector<TableDef> defs =
            c->backend == Backend::PostgreSQL ? pgTableDefs(c) : odbcTableDefs(c);
        learnSpellings(defs);
        if (shared_) shared_->put(std::make_shared<const std::vector<TableDef>>(defs), stamp);
        return defs;
    }
    void learnSpellings(const std::vector<TableDef>& defs) {
        Spellings sp;
        for (const TableDef& d : defs) {
            sp.tables.add(d.name);
            Names& cols = sp.columns[d.name];
            for (const ColumnDef& col : d.columns) {
                cols.add(col.name);
                sp.allColumns.add(col.name);
            }
        }
        spellings_ = std::move(sp);
    }

    ConnPtr live() const {
        if (!conn_)
            fail(sink_, ErrorKind::ObjectClosed, QStringLiteral("Object invalid or no longer set."),
                 source_);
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

    // Executes an ODBC statement. A query is prepared first, so that its statement handle
    // exists while it executes and interrupt() can cancel it. (Not other statements: a
    // driver may run those already to describe them.)
    static void execOdbc(const ConnPtr& c, QSqlQuery& q, const QString& sql) {
        static const QRegularExpression query(QStringLiteral(R"(^\s*(SELECT|WITH)\b)"),
                                              QRegularExpression::CaseInsensitiveOption);
        if (!query.match(sql).hasMatch()) {
            if (!q.exec(sql)) c->raise(q.lastError());
            return;
        }
        if (!q.prepare(sql)) c->raise(q.lastError());
        {
            const std::lock_guard<std::mutex> lock(c->statementMutex);
            c->odbcStatement = odbcHandle(q);
        }
        const bool ok = q.exec();
        {
            const std::lock_guard<std::mutex> lock(c->statementMutex);
            c->odbcStatement = nullptr;
        }
        if (!ok) c->raise(q.lastError());
    }

    // One statement of the program on PostgreSQL; on a read-only session in a read-only
    // transaction block of its own (pgExecReadOnly).
    static PgResult runPg(const ConnPtr& c, const QString& sql) {
        c->cancel = false;
        return c->readOnly ? pgExecReadOnly(c, sql) : pgExec(c, sql);
    }

    // One statement of the program through ODBC, once the text was found to be one
    // statement (a driver may split a text and run each part).
    static QSqlQuery runOne(const ConnPtr& c, const QString& sql) {
        if (!plainSingleStatement(sql, c->dialect == Backend::PostgreSQL))
            fail(c->sink, ErrorKind::SyntaxError,
                 QStringLiteral("Only one SQL statement may be run at a time."), c->source);
        c->cancel = false;
        QSqlQuery q(c->db());
        q.setForwardOnly(true);
        q.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
        execOdbc(c, q, sql);
        return q;
    }

    static SQLHSTMT odbcHandle(const QSqlQuery& q) {
        const QVariant h = q.result() ? q.result()->handle() : QVariant();
        if (!h.isValid() || h.metaType().sizeOf() != sizeof(SQLHSTMT)) return nullptr;
        return *static_cast<const SQLHSTMT*>(h.constData());
    }

    // The tables and views of the current schema with their columns, as the information
    // schema describes them (the same rows, names, privileges, data_type spellings and
    // lengths as information_schema.tables and .columns), read in one statement from
    // pg_catalog: the information schema's views cost a new server process about three
    // times as much to plan and run, and two statements two round trips.
    std::vector<TableDef> pgTableDefs(const ConnPtr& c) {
        static const QString kCatalogue = QStringLiteral(
            "SELECT c.relname, a.attname,"
            " CASE WHEN t.typtype = 'd' THEN"
            "  CASE WHEN bt.typelem <> 0 AND bt.typlen = -1 THEN 'ARRAY'"
            "   WHEN nbt.nspname = 'pg_catalog' THEN format_type(t.typbasetype, NULL)"
            "   ELSE 'USER-DEFINED' END"
            " ELSE"
            "  CASE WHEN t.typelem <> 0 AND t.typlen = -1 THEN 'ARRAY'"
            "   WHEN nt.nspname = 'pg_catalog' THEN format_type(a.atttypid, NULL)"
            "   ELSE 'USER-DEFINED' END"
            " END,"
            " information_schema._pg_char_max_length(information_schema._pg_truetypid(a.*, t.*),"
            " information_schema._pg_truetypmod(a.*, t.*))"
            " FROM pg_class c JOIN pg_namespace nc ON nc.oid = c.relnamespace"
            " LEFT JOIN (pg_attribute a"
            "  JOIN (pg_type t JOIN pg_namespace nt ON t.typnamespace = nt.oid)"
            "   ON a.atttypid = t.oid"
            "  LEFT JOIN (pg_type bt JOIN pg_namespace nbt ON bt.typnamespace = nbt.oid)"
            "   ON t.typtype = 'd' AND t.typbasetype = bt.oid)"
            " ON a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped"
            "  AND (pg_has_role(c.relowner, 'USAGE')"
            "   OR has_column_privilege(c.oid, a.attnum, 'SELECT, INSERT, UPDATE, REFERENCES'))"
            " WHERE nc.nspname = current_schema() AND c.relkind IN ('r', 'v', 'f', 'p')"
            " AND NOT pg_is_other_temp_schema(nc.oid)"
            " AND (pg_has_role(c.relowner, 'USAGE')"
            "  OR has_table_privilege(c.oid,"
            "   'SELECT, INSERT, UPDATE, DELETE, TRUNCATE, REFERENCES, TRIGGER')"
            "  OR has_any_column_privilege(c.oid, 'SELECT, INSERT, UPDATE, REFERENCES'))"
            " ORDER BY c.relname, a.attnum");
        std::vector<TableDef> out;
        QSqlQuery q = run(c, kCatalogue);
        while (q.next()) {
            const QString table = q.value(0).toString();
            if (out.empty() || out.back().name != table) {
                TableDef d;
                d.name = table;
                d.attributes = isSystemTableName(d.name) ? 0x80000002u : 0u;
                out.push_back(std::move(d));
            }
            if (q.value(1).isNull()) continue;  // a table without a column this login sees
            QString decl = q.value(2).toString();
            if (!q.value(3).isNull()) decl += QStringLiteral("(%1)").arg(q.value(3).toInt());
            DeclaredType dt = declaredType(decl);
            if (decl.compare(u"text", Qt::CaseInsensitive) == 0) dt = {kMemo, 0, true};
            out.back().columns.push_back({q.value(1).toString(), dt.definedSize, dt.typeCode});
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

    // The names of one scope.
    struct Names {
        QSet<QString> exact;
        QHash<QString, QString> folded;  // upper-cased name -> its one spelling ("" for several)
        void add(const QString& name) {
            if (exact.contains(name)) return;
            exact.insert(name);
            const QString key = name.toUpper();
            const auto it = folded.find(key);
            if (it == folded.end())
                folded.insert(key, name);
            else
                it->clear();  // two spellings: neither is chosen for the other's
        }
        // The spelling of `name` in this scope; empty when there is none or several.
        QString find(const QString& name) const {
            if (exact.contains(name)) return name;
            return folded.value(name.toUpper());
        }
    };
    struct Spellings {
        Names tables;
        QHash<QString, Names> columns;  // by the table's own spelling
        Names allColumns;
    };

    QString name_;
    ConnPtr conn_;
    SinkPtr sink_;
    QString source_;
    std::optional<Spellings> spellings_;
    std::shared_ptr<SharedNames> shared_;
};

ConnPtr newConnection(Backend backend, const QString& driver, SinkPtr sink) {
    auto conn = std::make_shared<Connection>();
    conn->backend = backend;
    conn->dialect = backend;
    conn->source = driver;
    conn->sink = std::move(sink);
    conn->qtName =
        QStringLiteral("vl-server-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QSqlDatabase db = QSqlDatabase::addDatabase(driver, conn->qtName);
    if (!db.isValid())
        fail(conn->sink, ErrorKind::ConnectFailed,
             QStringLiteral("The %1 driver is not available.").arg(driver), driver);
    return conn;
}

// The server product behind an ODBC connection (SQL_DBMS_NAME), empty when unknown.
QString dbmsName(const QSqlDatabase& db) {
    const QVariant h = db.driver() ? db.driver()->handle() : QVariant();
    if (!h.isValid() ||
        (qstrcmp(h.typeName(), "SQLHANDLE") != 0 && qstrcmp(h.typeName(), "void*") != 0))
        return {};
    SQLHANDLE hdbc = *static_cast<const SQLHANDLE*>(h.constData());
    SQLCHAR buf[256] = {};
    SQLSMALLINT len = 0;
    if (!SQL_SUCCEEDED(SQLGetInfo(hdbc, SQL_DBMS_NAME, buf, sizeof buf, &len))) return {};
    return QString::fromUtf8(reinterpret_cast<const char*>(buf));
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
            if (k == u"host" || k == u"hostaddr")
                db.setHostName(v);
            else if (k == u"port")
                db.setPort(v.toInt());
            else if (k == u"dbname" || k == u"database")
                dbname = v;
            else if (k == u"user")
                db.setUserName(v);
            else if (k == u"password")
                db.setPassword(v);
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
        const QVariant h = db.driver()->handle();
        if (h.isValid() && h.metaType().sizeOf() == sizeof(PGconn*))
            c->pgCancel = PQgetCancel(*static_cast<PGconn* const*>(h.constData()));
    }
    {
        // Literals are written with only their quotes doubled (and LIKE escapes with
        // ESCAPE '\'): a backslash must be an ordinary character whatever the server's
        // or the database's default, or a value ending in one would end its literal early.
        // Dates are read in ISO form (the driver parses nothing else); setting only the
        // output style keeps the server's day/month order, which the program never
        // relies on: its date literals are written in ISO form too.
        // A read-only session's transactions are read only from the start. The settings go
        // in one round trip: a fixed text of the program's own, sent as a simple query.
        QString sets = QStringLiteral("SET standard_conforming_strings = on; SET DateStyle = ISO");
        if (readOnly)
            sets += QStringLiteral("; SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY");
        QSqlQuery q(c->db());
        if (!q.exec(sets)) c->raise(q.lastError());
    }
    c->readOnly = readOnly;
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
        db.setDatabaseName(odbcText.contains(u'=') ? odbcText
                                                   : QStringLiteral("DSN=") + odbcText.trimmed());
        QString options = QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=10");
        if (readOnly) options += QStringLiteral(";SQL_ATTR_ACCESS_MODE=SQL_MODE_READ_ONLY");
        db.setConnectOptions(options);
        if (!db.open()) connectFailed(c, db.lastError());
        if (dbmsName(db).contains(QLatin1String("PostgreSQL"), Qt::CaseInsensitive))
            c->dialect = Backend::PostgreSQL;
    }
    c->readOnly = readOnly;
    return std::make_unique<ServerDatabase>(source.isEmpty() ? name : source, c);
}

}  // namespace vl::engine::detail
