#include "connection/login.h"

#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTextStream>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vl {

void LoginLogic::load(const QString& familyName) {
    caption = familyName;
    userBox.clear();
    passwordBox.clear();
    accepted_ = false;
}

void LoginLogic::pressOK() {
    handler_.RecordAction("OK Database Login");
    userName_ = userBox;
    password_ = passwordBox;
    userBox.clear();
    passwordBox.clear();
    accepted_ = true;
}

void LoginLogic::pressCancel() {
    handler_.RecordAction("Cancel Database Login");
    app_.currentOperation = "Cancel Database Login";
    accepted_ = false;
}

// ---- batch logins ----

namespace {

QString escapeField(const QString& s) {
    QString out;
    for (QChar c : s) {
        if (c == ':' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

QStringList splitFields(const QString& line) {
    QStringList fields{QString()};
    for (int i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (c == '\\' && i + 1 < line.size()) {
            fields.back() += line[++i];
        } else if (c == ':') {
            fields.push_back(QString());
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

}  // namespace

QString BatchLoginStore::defaultPath() {
    // Beside the settings file (QSettings "Velmora"/"Velmora": <config>/Velmora/Velmora.conf),
    // whatever the application's own names are.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           "/Velmora/batch-logins";
}

namespace {

// The file's lines, or nothing when there is no file. Only a regular file is read, and
// opening never waits: a named pipe or a device at the path would block the batch for
// good (or feed it endless data). Throws VlError for a file that is not used; a file
// others can read is only used when `shared` (to rewrite it for its owner only).
std::optional<QStringList> readLoginLines(const QString& path, bool shared = false) {
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT) return std::nullopt;
        throw VlError(errnum::kPermissionDenied,
                      "Cannot read " + path + ": " + QString::fromLocal8Bit(std::strerror(errno)),
                      "Velmora");
    }
    QFile f;
    if (!f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw VlError(errnum::kPermissionDenied, "Cannot read " + path + ": " + f.errorString(),
                      "Velmora");
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        throw VlError(errnum::kPermissionDenied,
                      "The batch login file " + path + " is not a regular file; it is not used.",
                      "Velmora");
    if (!shared && (st.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        throw VlError(errnum::kPermissionDenied,
                      "The batch login file " + path +
                          " can be read by other users; it is not used. "
                          "Allow access to its owner only (chmod 600).",
                      "Velmora");
    // A few lines per database type; anything much larger is no login file.
    constexpr qint64 kMostBytes = 1024 * 1024;
    if (st.st_size > kMostBytes)
        throw VlError(errnum::kPermissionDenied,
                      "The batch login file " + path + " is too large; it is not used.", "Velmora");
    const QByteArray bytes = f.read(kMostBytes + 1);
    QStringList lines;
    QTextStream in(bytes);
    while (!in.atEnd()) lines << in.readLine();
    return lines;
}

}  // namespace

std::optional<Credentials> BatchLoginStore::read(const QString& key) const {
    const std::optional<QStringList> lines = readLoginLines(path_);
    if (!lines) return std::nullopt;
    for (const QString& line : *lines) {
        if (line.trimmed().isEmpty() || line.startsWith('#')) continue;
        const QStringList fields = splitFields(line);
        if (fields.size() >= 3 && fields[0].compare(key, Qt::CaseInsensitive) == 0)
            return Credentials{fields[1], fields[2]};
    }
    return std::nullopt;
}

void BatchLoginStore::write(const QString& key, const Credentials& credentials) {
    QStringList keep;
    if (const std::optional<QStringList> lines = readLoginLines(path_, true)) {
        for (const QString& line : *lines) {
            const QStringList fields = splitFields(line);
            if (!line.trimmed().isEmpty() && fields[0].compare(key, Qt::CaseInsensitive) != 0)
                keep << line;
        }
    }
    keep << escapeField(key) + ":" + escapeField(credentials.user) + ":" +
                escapeField(credentials.password);
    QDir().mkpath(QFileInfo(path_).absolutePath());
    QSaveFile out(path_);
    // The temporary file gets the owner-only mode before any secret is written to it.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Text) ||
        !out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw VlError(errnum::kPermissionDenied, "Cannot write " + path_ + ": " + out.errorString(),
                      "Velmora");
    QTextStream ts(&out);
    for (const QString& l : keep) ts << l << "\n";
    ts.flush();
    if (!out.commit())
        throw VlError(errnum::kFileIo, "Cannot write " + path_ + ": " + out.errorString(),
                      "Velmora");
    QFile::setPermissions(path_, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// ---- LoginConnect ----

namespace {

// The login of the current family's database: the Login dialog, or in a batch run the
// batch login settings of its type. False when the user cancelled.
bool askLogin(LoginServices& s, const Dialect& d, QString& user, QString& password) {
    if (s.app.currentOperation != "Run Batch") {
        std::unique_ptr<LoginForm> form = s.makeForm
                                              ? s.makeForm(s.handler, s.app)
                                              : std::make_unique<LoginForm>(s.handler, s.app);
        form->logic().load(s.app.familyName);
        s.ui.showForm(*form);
        user = form->logic().userName();
        password = form->logic().password();
        return form->logic().accepted();
    }
    if (s.batchLogins && !d.batchLoginKey.isEmpty()) {
        if (auto c = s.batchLogins->read(d.batchLoginKey)) {
            user = c->user;
            password = c->password;
        }
    }
    return true;
}

}  // namespace

void LoginConnect(LoginServices& s) {
    Procedure p(s.handler, "LoginConnect", "DATA");
    bool known = false;
    p.step([&] { known = s.meta.GetMeta_DBInfo(); });
    if (!known) return;
    if (s.app.currentOperation == "Drill Across") return;  // the open connection serves

    const Dialect d = dialectFor(s.app.databaseType);
    p.step([&] {
        if (!d.login) {
            s.connection.setLoginPrompt({});
            s.connection.OpenConnection(s.app.databaseType, s.app.connectionData,
                                        s.app.databaseDescription, QString(), QString());
            return;
        }
        QString user;
        QString password;
        const bool ok = askLogin(s, d, user, password);
        if (!ok) throw VlError(appError(kLoginFailure), "Login failure", "Velmora");
        if (!s.app.applicationFolder.isEmpty()) QDir::setCurrent(s.app.applicationFolder);
        // A connection the server drops later asks again in the same way.
        s.connection.setLoginPrompt(
            [s, d](QString& u, QString& pw) mutable { return askLogin(s, d, u, pw); });
        s.connection.OpenConnection(s.app.databaseType, s.app.connectionData,
                                    s.app.databaseDescription, user, password);
    });
}

}  // namespace vl
