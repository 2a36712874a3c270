// The engine object, workspaces, the dispatch of openDatabase to the backends and the
// version check.
#include "engine/engine.h"

#include <QRegularExpression>
#include <QStringList>

#include <sqlite3.h>

#include "engine/internal.h"
#include "engine/server_backend.h"
#include "engine/sqlite_backend.h"
#include "engine/workgroup.h"

namespace vl::engine {
namespace {

using detail::SinkPtr;

// Opens databases for one workspace and turns the engine's inputs into checked, ready-to-use
// texts. An engine checks the account against the workgroup file, then hands each workspace its
// own error sink, so a failure in either ends up in the one list that errors() returns. The
// workspace picks the backend from the connect text, which the two builder functions at the end
// produce in the form it parses. setSystemDB has to come before createWorkspace, which reads the
// path at each call.
class WorkspaceImpl final : public Workspace {
  public:
    WorkspaceImpl(QString name, SinkPtr sink) : name_(std::move(name)), sink_(std::move(sink)) {}

    QString name() const override { return name_; }

    std::unique_ptr<Database> openDatabase(const QString& source, bool exclusive, bool readOnly,
                                           const QString& connect) override {
        if (closed_)
            detail::fail(sink_, ErrorKind::ObjectClosed,
                         QStringLiteral("Object invalid or no longer set."),
                         QStringLiteral("Workspace"));
        // Blanks around the text and the kind are ignored and case does not matter: " odbc ;DSN=x"
        // gives kind "ODBC" and rest "DSN=x". A text of blanks alone counts as empty and opens
        // SQLite.
        const QString c = connect.trimmed();
        if (c.isEmpty()) return detail::openSqliteDatabase(source, exclusive, readOnly, sink_);
        const qsizetype semi = c.indexOf(u';');
        const QString kind = (semi < 0 ? c : c.left(semi)).trimmed().toUpper();
        // Only the first ';' splits, so later ones, such as those inside a braced password, reach
        // the backend intact.
        const QString rest = semi < 0 ? QString() : c.mid(semi + 1);
        if (kind == u"ODBC")
            return detail::openOdbcDatabase(source, rest, exclusive, readOnly, sink_);
        if (kind == u"POSTGRESQL")
            return detail::openPostgresDatabase(source, rest, exclusive, readOnly, sink_);
        // The message quotes the kind alone, since the rest may hold a password. No return
        // follows, so fail() must throw.
        detail::fail(
            sink_, ErrorKind::UnknownConnect,
            QStringLiteral("Couldn't find installable ISAM for connect text '%1'.").arg(kind),
            QStringLiteral("Workspace"));
    }

    // Only stops further openDatabase calls: the workspace keeps no list of the databases it
    // handed out.
    void close() override { closed_ = true; }

  private:
    QString name_;
    SinkPtr sink_;
    bool closed_ = false;
};

class EngineImpl final : public Engine {
  public:
    EngineImpl() : sink_(std::make_shared<detail::ErrorSink>()) {}

    QString version() const override { return QString::fromLatin1(sqlite3_libversion()); }
    void setSystemDB(const QString& path) override { systemDB_ = path; }
    QString systemDB() const override { return systemDB_; }

    std::unique_ptr<Workspace> createWorkspace(const QString& name, const QString& user,
                                               const QString& password) override {
        qint64 rounds = 0;
        const AccountCheck check = accounts_.check(systemDB_, user, password, &rounds);
        // Tested before the general refusal below, which would otherwise hide the round count. The
        // single arg() call fills all four places in one pass, so a "%1" inside a user name or
        // path is not replaced again.
        if (check == AccountCheck::TooManyRounds)
            detail::fail(
                sink_, ErrorKind::BadAccount,
                QStringLiteral("The workgroup account %1 in %2 asks for %3 hashing rounds, "
                               "more than the %4 this program allows: the account is "
                               "refused.")
                    .arg(user, systemDB_, QString::number(rounds),
                         QString::number(kMaxWorkgroupIterations)),
                QStringLiteral("Workgroup"));
        if (check != AccountCheck::Valid)
            detail::fail(sink_, ErrorKind::BadAccount, QString::fromLatin1(kBadAccountMessage),
                         QStringLiteral("Workgroup"));
        return std::make_unique<WorkspaceImpl>(name, sink_);
    }

    // A reference to the live list, not a copy: take a copy to keep entries past the next failure.
    const std::vector<EngineErrorEntry>& errors() const override { return sink_->list; }
    int accountChecks() const override { return accounts_.checks(); }

  private:
    SinkPtr sink_;
    WorkgroupAccountChecker accounts_;
    QString systemDB_;
};

// Missing parts count as 0, so "3.31" gives {3, 31, 0}; text after the number is ignored, and no
// leading number gives an empty list.
std::vector<int> versionParts(const QString& v) {
    static const QRegularExpression re(QStringLiteral(R"(^\s*(\d+)(?:\.(\d+))?(?:\.(\d+))?)"));
    const QRegularExpressionMatch m = re.match(v);
    if (!m.hasMatch()) return {};
    return {m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt()};
}

// An ODBC attribute value: wrapped in {} when it could be misread ('}' doubled inside).
QString odbcValue(const QString& v) {
    // Outer blanks also force the braces. For example, "a;b}" becomes "{a;b}}}".
    if (!v.contains(u';') && !v.contains(u'{') && !v.contains(u'}') && !v.contains(u'=') &&
        v.trimmed() == v)
        return v;
    QString inner = v;
    inner.replace(u'}', QStringLiteral("}}"));
    return u'{' + inner + u'}';
}

// A libpq keyword value: quoted when it is empty or holds blanks, quotes or backslashes.
QString pgValue(const QString& v) {
    static const QRegularExpression needs(QStringLiteral(R"([\s'\\])"));
    if (!v.isEmpty() && !needs.match(v).hasMatch()) return v;
    QString inner = v;
    // Backslashes go first; otherwise those added before quotes would be doubled too. "it's"
    // becomes 'it\'s'.
    inner.replace(u'\\', QStringLiteral("\\\\"));
    inner.replace(u'\'', QStringLiteral("\\'"));
    return u'\'' + inner + u'\'';
}

}  // namespace

std::unique_ptr<Engine> createEngine() { return std::make_unique<EngineImpl>(); }

// 3.31 is the oldest SQLite still shipped by supported distributions; it has everything
// the engine relies on: table-valued pragma functions (column lists), TRUE/FALSE
// literals, window functions and the extended result codes used for error numbers.
QString requiredEngineVersion() { return QStringLiteral("3.31.0"); }

bool engineVersionSupported(const QString& version) {
    const std::vector<int> have = versionParts(version);
    const std::vector<int> need = versionParts(requiredEngineVersion());
    if (have.empty()) return false;
    // Compares number by number, so 3.9.0 is lower than 3.31.0, although as text it would sort
    // higher.
    return have >= need;
}

QString odbcConnectText(const QString& base, const QString& user, const QString& password) {
    // Trailing semicolons go because each part added below brings its own.
    QString text = base.trimmed();
    while (text.endsWith(u';')) text.chop(1);
    // A base without '=' is taken as a DSN name: "Sales" with user "u" and password "a;b" ends as
    // "ODBC;DSN=Sales;UID=u;PWD={a;b}".
    if (!text.isEmpty() && !text.contains(u'=')) text = QStringLiteral("DSN=") + odbcValue(text);
    if (!user.isEmpty()) text += QStringLiteral(";UID=") + odbcValue(user);
    if (!password.isEmpty()) text += QStringLiteral(";PWD=") + odbcValue(password);
    // With an empty base, the first part added leaves a leading ';'.
    if (text.startsWith(u';')) text.remove(0, 1);
    return QStringLiteral("ODBC;") + text;
}

QString postgresConnectText(const QString& host, int port, const QString& dbname,
                            const QString& user, const QString& password) {
    QStringList parts;
    // Empty parts and a port of 0 or less are left out rather than written as empty values.
    if (!host.isEmpty()) parts << QStringLiteral("host=") + pgValue(host);
    if (port > 0) parts << QStringLiteral("port=%1").arg(port);
    if (!dbname.isEmpty()) parts << QStringLiteral("dbname=") + pgValue(dbname);
    if (!user.isEmpty()) parts << QStringLiteral("user=") + pgValue(user);
    if (!password.isEmpty()) parts << QStringLiteral("password=") + pgValue(password);
    return QStringLiteral("POSTGRESQL;") + parts.join(u' ');
}

}  // namespace vl::engine
