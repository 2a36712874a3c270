/*
 * Keeps the program's settings as named text values in a QSettings store and converts them to and
 * from a Settings object. SetDefaultRegEntries() adds missing entries, GetGlobalRegEntries() reads
 * them and replaces certain unusable ones with defaults, and SetGlobalRegEntries() stores what the
 * dialog saved. Each ends its writes with sync(), which records a readable reason when the store
 * reports an access error. CheckRegValid() looks at the disk, not the store. Installation settings
 * come from a separate store and the environment.
 */
#include "app/registry.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryFile>

#include <cerrno>
#include <cstring>

namespace vl {

namespace {

QString boolText(bool b) { return b ? QStringLiteral("True") : QStringLiteral("False"); }

// Reads the text form of a Boolean; nullopt when it is none.
std::optional<bool> parseBool(const QString& text) {
    // Case and outer blanks do not matter, so " Yes " is true. An empty text is no Boolean and
    // yields nullopt.
    const QString t = text.trimmed().toLower();
    if (t == "true" || t == "-1" || t == "1" || t == "yes") return true;
    if (t == "false" || t == "0" || t == "no") return false;
    return std::nullopt;
}

QString joinPath(const QString& folder, const QString& name) {
    QString f = folder;
    while (f.endsWith('/') && f.size() > 1) f.chop(1);
    // Trailing slashes are gone by now, except for the root itself: "/opt/app//" gives
    // "/opt/app/name" and "/" gives "/name".
    return f == "/" ? f + name : f + "/" + name;
}

// Why the settings file cannot be written: the settings store does not tell, so the
// same folder is asked for a file of a settings file's size.
QString settingsWriteReason(const QString& file) {
    const QString folder = QFileInfo(file).absolutePath();
    if (!QDir().mkpath(folder))
        return "the folder " + QDir::toNativeSeparators(folder) + " cannot be created";
    // The probe file removes itself when this function returns.
    QTemporaryFile probe(folder + "/.settings-XXXXXX");
    // Cleared so that a number left by an earlier call is not reported as the reason.
    errno = 0;
    if (!probe.open())
        return errno ? QString::fromLocal8Bit(std::strerror(errno)) : probe.errorString();
    errno = 0;
    // The write may only fill a buffer. The flush brings out errors such as a full disk.
    if (probe.write(QByteArray(4096, '\n')) != 4096 || !probe.flush())
        return errno ? QString::fromLocal8Bit(std::strerror(errno)) : probe.errorString();
    return QStringLiteral("the file cannot be replaced");
}

}  // namespace

// 9 March 2024 becomes "03-09-2024", with month and day always two digits.
QString registryDate(const QDate& d) { return d.toString(QStringLiteral("MM-dd-yyyy")); }
QString registryTime(const QTime& t) {
    return QLocale::c().toString(t, QStringLiteral("hh:mm:ss"));
}

// The store is kept by reference and must outlive this object. The clock is passed in, so the
// caller decides what counts as now.
Registry::Registry(QSettings& store, QString applicationFolder, Clock clock)
    : store_(store), appFolder_(std::move(applicationFolder)), clock_(std::move(clock)) {}

std::unique_ptr<QSettings> Registry::openUserStore() {
    return std::make_unique<QSettings>(QStringLiteral("Velmora"), QStringLiteral("Velmora"));
}

// The entries that get a default when missing. kRunConnections is not among them: its absence is
// read as 0, which means the default.
QStringList Registry::valueNames() {
    using namespace regvalue;
    return {kDate,
            kTime,
            kDefaultFont,
            kEuroPaper,
            kSystemDB,
            kLocalQueryPath,
            kMetadataPath,
            kMetadataFileName,
            kPrivateGroupUserName,
            kDebugFlag,
            kSquareBraces,
            kDaoToRdo,
            kFieldSentinel};
}

// Date and time are taken from the clock at each call, and the paths lie in the application
// folder. An unknown name gives an empty text.
QString Registry::defaultValue(const QString& name) const {
    using namespace regvalue;
    if (name == kDate) return registryDate(clock_().date());
    if (name == kTime) return registryTime(clock_().time());
    if (name == kDefaultFont) return QStringLiteral("Times New Roman");
    if (name == kEuroPaper) return QStringLiteral("No");
    if (name == kSystemDB) return joinPath(appFolder_, "NodalGrp.MDW");
    if (name == kLocalQueryPath) return joinPath(appFolder_, "Query");
    if (name == kMetadataPath) return joinPath(appFolder_, "VLMETA.MDB");
    if (name == kMetadataFileName) return QStringLiteral("VLMETA.MDB");
    if (name == kPrivateGroupUserName) return QStringLiteral("Public");
    if (name == kDebugFlag || name == kSquareBraces || name == kDaoToRdo) return boolText(false);
    if (name == kFieldSentinel) return QStringLiteral("124");
    return {};
}

// A missing entry reads as an empty text, the same as one stored empty.
QString Registry::value(const QString& name) const { return store_.value(name).toString(); }

void Registry::write(const QString& name, const QString& text) { store_.setValue(name, text); }

void Registry::SetDefaultRegEntries() {
    // Only the presence of an entry counts, so a value that was stored empty is not overwritten
    // here.
    for (const QString& name : valueNames())
        if (!store_.contains(name)) write(name, defaultValue(name));
    sync();
}

void Registry::sync() {
    store_.sync();
    if (store_.status() != QSettings::AccessError) return;
    writeProblem_ = "The settings file " + QDir::toNativeSeparators(store_.fileName()) +
                    " could not be written: " + settingsWriteReason(store_.fileName()) + ".";
}

QStringList Registry::GetGlobalRegEntries(Settings& s) {
    using namespace regvalue;
    QStringList repaired;
    auto text = [&](const QString& name) { return value(name); };
    // Stores the default, notes the name for the caller and returns the text to use now.
    auto repair = [&](const QString& name) {
        write(name, defaultValue(name));
        repaired << name;
        return defaultValue(name);
    };
    auto boolean = [&](const QString& name) {
        if (auto b = parseBool(text(name))) return *b;
        // Dereferenced without a test, so this helper may only be used for names whose default
        // parses as a Boolean; the three below default to "False".
        return *parseBool(repair(name));
    };

    s.date = text(kDate);
    s.time = text(kTime);
    s.defaultFont = text(kDefaultFont);  // an empty font is a choice the dialog allows
    s.euroPaper = text(kEuroPaper).trimmed().toUpper() == "YES";
    s.systemDB = text(kSystemDB);
    s.localQueryPath = text(kLocalQueryPath);
    s.metadataPath = text(kMetadataPath);
    s.metadataFileName = text(kMetadataFileName);
    if (s.metadataFileName.trimmed().isEmpty()) s.metadataFileName = repair(kMetadataFileName);
    s.privateGroupUserName = text(kPrivateGroupUserName);
    if (s.privateGroupUserName.trimmed().isEmpty())
        s.privateGroupUserName = repair(kPrivateGroupUserName);
    s.debugFlag = boolean(kDebugFlag);
    s.squareBracesToQuote = boolean(kSquareBraces);
    s.daoToRdo = boolean(kDaoToRdo);
    s.fieldSentinel = text(kFieldSentinel).trimmed();
    bool ok = false;
    const int code = s.fieldSentinel.toInt(&ok);
    // The text must be a whole number from 1 to 255. "0", "300" and "abc" are all replaced by the
    // default "124".
    if (!ok || code < 1 || code > 255) s.fieldSentinel = repair(kFieldSentinel);
    // An unreadable or negative count means the default.
    const int connections = text(kRunConnections).trimmed().toInt(&ok);
    s.runConnections = ok && connections > 0 ? connections : 0;
    // Only a repair has changed the store, so a plain read does not write the file.
    if (!repaired.isEmpty()) sync();
    return repaired;
}

// Writes the dialog's values alone. The debug, brace, DAO and field sentinel entries keep what the
// store holds.
void Registry::SetGlobalRegEntries(const Settings& s, const QString& font, const QString& dateLabel,
                                   const QString& timeLabel, int euroCheckbox) {
    using namespace regvalue;
    write(kLocalQueryPath, s.localQueryPath);
    write(kSystemDB, s.systemDB);
    write(kMetadataPath, s.metadataPath);
    write(kMetadataFileName, s.metadataFileName);
    write(kPrivateGroupUserName, s.privateGroupUserName);
    write(kDefaultFont, font);
    write(kEuroPaper, euroCheckbox == 1 ? QStringLiteral("Yes") : QStringLiteral("No"));
    write(kDate, dateLabel);
    write(kTime, timeLabel);
    sync();
}

// Returns true when something is wrong, despite its name. It sets all three flags in `s` afresh on
// every call: two paths must be existing files, and the query path an existing folder.
bool Registry::CheckRegValid(Settings& s) {
    auto isFile = [](const QString& p) { return !p.isEmpty() && QFileInfo(p).isFile(); };
    s.metadataPathBad = !isFile(s.metadataPath);
    s.queryPathBad = s.localQueryPath.isEmpty() || !QFileInfo(s.localQueryPath).isDir();
    s.systemDBBad = !isFile(s.systemDB);
    return s.metadataPathBad || s.queryPathBad || s.systemDBBad;
}

std::unique_ptr<QSettings> openInstallationStore() {
    return std::make_unique<QSettings>(QStringLiteral("Velmora"), QStringLiteral("Installation"));
}

// A blank or missing entry leaves the default of InstallationSettings in place. The password is
// read from the environment, not from the store, and is not trimmed.
InstallationSettings loadInstallationSettings(QSettings& store, const QProcessEnvironment& env) {
    InstallationSettings out;
    const QString support = store.value(QStringLiteral("Support Address")).toString().trimmed();
    if (!support.isEmpty()) out.supportAddress = support;
    const QString user = store.value(QStringLiteral("Workgroup User")).toString().trimmed();
    if (!user.isEmpty()) out.workgroupUser = user;
    out.workgroupPassword = env.value(QStringLiteral("VELMORA_WORKGROUP_PASSWORD"));
    return out;
}

}  // namespace vl
