/*
 * Holds the dialog's contents apart from the stored settings and moves them across only at certain
 * points. activate() fills the fields from the settings and the registry, the leave and browse
 * methods change just the fields, and ok() copies the paths into the settings, checks them and
 * writes everything to the registry. cancel() reads the settings back from the registry instead.
 * Both refuse to close while a path is bad, and then offer to end the program.
 */
#include "app/options_logic.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

#include "app/errors.h"
#include "app/utility.h"

namespace vl {

QColor OptionsLogic::red() { return ColorFromName(QStringLiteral("Red")); }
QColor OptionsLogic::black() { return ColorFromName(QStringLiteral("Black")); }

// Uses the flags left by the last CheckRegValid() on settings_, so that check has to come first
// for the colours to match the paths.
void OptionsLogic::colourFromFlags() {
    metadataPath.colour = settings_.metadataPathBad ? red() : black();
    queryPath.colour = settings_.queryPathBad ? red() : black();
    systemDB.colour = settings_.systemDBBad ? red() : black();
}

void OptionsLogic::activate(const QStringList& printerFonts) {
    try {
        colourFromFlags();
        systemDB.text = settings_.systemDB;
        queryPath.text = settings_.localQueryPath;
        metadataPath.text = settings_.metadataPath;
        privateGroup = settings_.privateGroupUserName;
        fonts.clear();
        selectedFont = -1;
        if (app_.printerAvailable) fonts = printerFonts;
        // Sorted before the lookup below, because selectedFont is an index into the sorted list.
        std::sort(fonts.begin(), fonts.end());
        // Writes entries that are missing, so the reads that follow find a date, time, font and
        // paper choice even on a first start.
        registry_.SetDefaultRegEntries();
        dateLabel = registry_.value(regvalue::kDate);
        timeLabel = registry_.value(regvalue::kTime);
        // Becomes -1 when the stored font is not in the list, for instance when no printer is
        // available.
        selectedFont = static_cast<int>(fonts.indexOf(registry_.value(regvalue::kDefaultFont)));
        euro = registry_.value(regvalue::kEuroPaper).trimmed().toUpper() == "YES";
    } catch (const std::exception&) {
        // Activation is best effort: the dialog still opens with what was filled.
    }
}

QString OptionsLogic::selectedFontName() const {
    return selectedFont >= 0 && selectedFont < fonts.size() ? fonts[selectedFont] : QString();
}

void OptionsLogic::leaveQueryPath() {
    QString path = queryPath.text;
    // Drops one leading backslash; the shortened text also goes back into the box.
    if (path.startsWith('\\')) path.remove(0, 1);
    queryPath.text = path;
    if (path.trimmed().isEmpty()) {
        // Nothing to look in or create.
        queryPath.colour = red();
        return;
    }
    const QDir dir(path);
    // Name filters match regardless of case, so report.qry counts as well.
    const bool hasReports =
        dir.exists() && !dir.entryList({QStringLiteral("*.QRY")}, QDir::Files).isEmpty();
    if (hasReports) return;
    // Asked as well when the folder exists but holds no report file. Yes then creates nothing and
    // only turns the text black.
    const Answer a = ui_.msgBox(QStringLiteral("Do you want to add the Path?"), Buttons::YesNo,
                                Icon::Question, QStringLiteral("Local Report Path"));
    if (a != Answer::Yes) {
        queryPath.colour = red();
        return;
    }
    // Create the folders one by one from the left.
    const QStringList parts = path.split('/');
    // For "/data/q" the prefix grows from "/" to "/data/" to "/data/q". The empty first part
    // stands for the root and is skipped, and folders that exist are left alone.
    QString prefix;
    for (int i = 0; i < parts.size(); ++i) {
        prefix += parts[i];
        if (i + 1 < parts.size()) prefix += '/';
        if (parts[i].isEmpty()) continue;
        if (QFileInfo(prefix).isDir()) continue;
        if (!QDir().mkdir(prefix)) {
            ui_.msgBox("The folder " + prefix + " could not be created.", Buttons::OK,
                       Icon::Exclamation, QStringLiteral("Local Report Path"));
            queryPath.colour = red();
            return;
        }
    }
    queryPath.colour = black();
}

void OptionsLogic::leaveMetadataPath() {
    // Checked with what the boxes show, so the colour matches the text the user sees.
    Settings probe = settings_;
    // The probe is a copy, so neither the unsaved paths nor the flags from the check reach
    // settings_ before OK.
    probe.metadataPath = metadataPath.text;
    probe.systemDB = systemDB.text;
    probe.localQueryPath = queryPath.text;
    if (Registry::CheckRegValid(probe))
        metadataPath.colour = probe.metadataPathBad ? red() : black();
}

void OptionsLogic::leaveSystemDB() {
    Settings probe = settings_;
    probe.metadataPath = metadataPath.text;
    probe.systemDB = systemDB.text;
    probe.localQueryPath = queryPath.text;
    if (Registry::CheckRegValid(probe)) systemDB.colour = probe.systemDBBad ? red() : black();
}

// Opens the file dialog at the stored path. A dot in the last part marks a file name:
// "/data/VLMETA.MDB" gives folder "/data" and that name, whereas "/data/db" is taken as a folder
// whole.
void OptionsLogic::browse(Box& box, const QString& storedPath, const FileDialogSpec& base) {
    FileDialogSpec spec = base;
    const qsizetype slash = storedPath.lastIndexOf('/');
    const QString last = slash < 0 ? storedPath : storedPath.mid(slash + 1);
    if (last.contains('.')) {
        // At least one character is kept, so a file directly under the root gives "/" and not an
        // empty folder.
        spec.directory = slash < 0 ? QString() : storedPath.left(std::max<qsizetype>(slash, 1));
        spec.fileName = last;
    } else {
        spec.directory = storedPath;
    }
    spec.mustExist = true;
    const auto chosen = ui_.openFileDialog(spec);
    if (!chosen) return;  // cancelled: no change, no message
    box.text = *chosen;
    box.colour = black();
}

void OptionsLogic::browseMetadata() {
    browse(metadataPath, settings_.metadataPath,
           {QStringLiteral("Choose a Jet Database V3.0 file."),
            {},
            {},
            QStringLiteral("Jet Databases V3.0 File(*.MDB)|*.MDB"),
            QStringLiteral(".MDB"),
            true});
}

void OptionsLogic::browseSystemDB() {
    browse(systemDB, settings_.systemDB,
           {QStringLiteral("Choose a System.MDW workgroup Security File."),
            {},
            {},
            QStringLiteral("Workgroup Databases (*.MDW)|*.MDW"),
            QStringLiteral(".MDW"),
            true});
}

// Returns only when the user answers No; Yes leaves by exception. What follows a call to it
// therefore runs just for a dialog that stays open.
bool OptionsLogic::exitQuestionOrStay() {
    const Answer a = ui_.msgBox(
        QStringLiteral("Registry information is not complete. Do you want to exit application?"),
        Buttons::YesNo, Icon::Question, {});
    if (a == Answer::Yes) throw ProgramEnd(0);
    return false;
}

bool OptionsLogic::ok() {
    // The settings take the new paths before the check, even if it fails. cancel() undoes this by
    // reading them back from the registry.
    settings_.localQueryPath = queryPath.text;
    settings_.systemDB = systemDB.text;
    settings_.metadataPath = metadataPath.text;
    // True means that at least one path is bad.
    if (Registry::CheckRegValid(settings_)) {
        exitQuestionOrStay();
        colourFromFlags();
        return false;
    }
    // With no slash the index is -1, so mid(0) takes the whole text as the file name.
    const qsizetype slash = settings_.metadataPath.lastIndexOf('/');
    settings_.metadataFileName = settings_.metadataPath.mid(slash + 1);
    settings_.privateGroupUserName = privateGroup;
    const QDateTime now = registry_.now();
    dateLabel = registryDate(now.date());
    timeLabel = registryTime(now.time());
    // No font chosen keeps the stored one: an empty font would name no font at all.
    QString font = selectedFontName();
    if (font.isEmpty()) font = registry_.value(regvalue::kDefaultFont);
    if (font.isEmpty()) font = settings_.defaultFont;
    if (font.isEmpty()) font = registry_.defaultValue(regvalue::kDefaultFont);
    // Reached only with valid paths, so a refused OK writes nothing to the registry.
    registry_.SetGlobalRegEntries(settings_, font, dateLabel, timeLabel, euro ? 1 : 0);
    registry_.SetDefaultRegEntries();
    return true;
}

bool OptionsLogic::cancel() {
    // Discards edits by reloading the stored values. These are checked too, so Cancel can also
    // keep the dialog open.
    registry_.GetGlobalRegEntries(settings_);
    if (Registry::CheckRegValid(settings_)) {
        exitQuestionOrStay();
        colourFromFlags();
        return false;
    }
    return true;
}

}  // namespace vl
