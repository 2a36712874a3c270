#pragma once
// Module Registry: the user's settings store. On Linux it is the QSettings file of
// organisation "Velmora", application "Velmora" (~/.config/Velmora/Velmora.conf, or
// $XDG_CONFIG_HOME/Velmora/Velmora.conf), holding thirteen text values under their
// established names. Missing values are written with their defaults; garbage values are
// repaired to their defaults on reading; bad paths are reported by CheckRegValid.
// Nothing here throws.
#include <QDateTime>
#include <QProcessEnvironment>
#include <QSettings>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

#include "app/settings.h"

namespace vl {

namespace regvalue {
inline const QString kDate = QStringLiteral("Date");
inline const QString kTime = QStringLiteral("Time");
inline const QString kDefaultFont = QStringLiteral("Default Font");
inline const QString kEuroPaper = QStringLiteral("Euro Paper?");
inline const QString kSystemDB = QStringLiteral("SystemDB");
inline const QString kLocalQueryPath = QStringLiteral("Local Query Path");
inline const QString kMetadataPath = QStringLiteral("Metadata Path");
inline const QString kMetadataFileName = QStringLiteral("Metadata FileName");
inline const QString kPrivateGroupUserName = QStringLiteral("Private Group User Name");
inline const QString kDebugFlag = QStringLiteral("Debug Flag");
inline const QString kSquareBraces = QStringLiteral("Square Braces to quote convert");
inline const QString kDaoToRdo = QStringLiteral("DAO to RDO convert");
inline const QString kFieldSentinel = QStringLiteral("Field Sentinel Character");
// Read when present; not written by default (absent = one statement per core at once).
inline const QString kRunConnections = QStringLiteral("Run Connections");
}  // namespace regvalue

// "mm-dd-yyyy" and the long time form the "Date" and "Time" values hold.
QString registryDate(const QDate& d);
QString registryTime(const QTime& t);

class Registry {
  public:
    using Clock = std::function<QDateTime()>;

    // Uses `store` (not owned). Defaults are made from `applicationFolder`.
    Registry(
        QSettings& store, QString applicationFolder,
        Clock clock = [] { return QDateTime::currentDateTime(); });
    // Opens the user's store: QSettings("Velmora", "Velmora").
    static std::unique_ptr<QSettings> openUserStore();

    // The thirteen value names in store order.
    static QStringList valueNames();
    // The text written for `name` when it is missing (Date and Time: the clock's moment).
    QString defaultValue(const QString& name) const;
    // The stored text of a value (empty when missing).
    QString value(const QString& name) const;

    // Writes every missing value with its default; existing values are left alone.
    void SetDefaultRegEntries();
    // Reads every value into `s`. A value that holds garbage (a Boolean that is not one,
    // an empty user name or file name, a sentinel that is not a character code) is
    // replaced by its default in `s` and in the store; the names repaired are returned.
    QStringList GetGlobalRegEntries(Settings& s);
    // Writes the paths, file name and user name from `s`, "Default Font" = font,
    // "Euro Paper?" = "Yes" when euroCheckbox is 1 else "No", "Date" and "Time".
    void SetGlobalRegEntries(const Settings& s, const QString& font, const QString& dateLabel,
                             const QString& timeLabel, int euroCheckbox);

    // Sets the three path flags of `s`; true when at least one path is bad: the metadata
    // or workgroup path is not an existing file, the query path not an existing folder.
    // An empty path is bad.
    static bool CheckRegValid(Settings& s);

    // Why the settings file could not be written, when a write of this registry failed
    // (the values then hold only for this run); empty otherwise.
    const QString& writeProblem() const { return writeProblem_; }

    QSettings& store() { return store_; }
    const QString& applicationFolder() const { return appFolder_; }
    QDateTime now() const { return clock_(); }

  private:
    void write(const QString& name, const QString& text);
    // Writes the store to its file; a failure is kept in writeProblem_.
    void sync();

    QSettings& store_;
    QString appFolder_;
    Clock clock_;
    QString writeProblem_;
};

// The installation settings file: QSettings("Velmora", "Installation")
// (~/.config/Velmora/Installation.conf), values "Support Address" and "Workgroup User".
// The workgroup password is never read from that file; it comes from the environment
// variable VELMORA_WORKGROUP_PASSWORD when set, and is empty otherwise.
std::unique_ptr<QSettings> openInstallationStore();
InstallationSettings loadInstallationSettings(
    QSettings& store, const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment());

}  // namespace vl
