#pragma once
// The user's settings as the program holds them while it runs (read from and written
// to the settings store by module Registry, app/registry.h), and the installation
// settings that are not the user's to edit in the settings dialog.
#include <QString>

namespace vl {

struct Settings {
    // Values of the user's settings key, in the program's own form.
    QString date;  // "Date", mm-dd-yyyy of the last save
    QString time;  // "Time"
    QString defaultFont = QStringLiteral("Times New Roman");
    bool euroPaper = false;  // "Euro Paper?" trimmed, upper-cased == "YES"
    QString systemDB;        // workgroup file
    QString localQueryPath;  // local report folder
    QString metadataPath;    // full path of the metadata database
    QString metadataFileName = QStringLiteral("VLMETA.MDB");
    QString privateGroupUserName = QStringLiteral("Public");
    bool debugFlag = false;
    bool squareBracesToQuote = false;
    bool daoToRdo = false;
    QString fieldSentinel = QStringLiteral("124");
    // "Run Connections": how many statements of one report run may be sent at once, each
    // on a read-only session of its own; 0 (or absent) = one per core, 1 = one after
    // another (a busy server). Never more than the cores.
    int runConnections = 0;

    // Results of the last path check.
    bool metadataPathBad = false;
    bool queryPathBad = false;
    bool systemDBBad = false;
};

// Installation settings: read from the installation settings file, never edited by the
// settings dialog. Secrets never live here in clear (see connection/ for logins).
struct InstallationSettings {
    QString supportAddress = QStringLiteral("support@velmora.example");
    QString workgroupUser = QStringLiteral("admin");
    QString workgroupPassword;  // the engine's default account has none
};

}  // namespace vl
