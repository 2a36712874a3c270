/*
 * Carries a report through opening, saving and closing, over one grid and one shared application
 * state. A chooser tag is split into source, family and name, which are stored before the open
 * reads them; the open closes the old report, restarts, and then reads back the drill-across cells
 * of the new one. Saving goes the other way: the state is written into the grid's header cells and
 * the file is made from the grid. Steps run inside a Procedure, so results are carried out of them
 * in local flags. The save question comes before a close and is asked by the callers, as
 * CloseReport itself discards changes.
 */
#include "reports/lifecycle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>

#include "app/errors.h"
#include "app/utility.h"
#include "layout/setup_area.h"

namespace vl::reports {

using layout::baseGroupRow;
using layout::kOriginCountCol;
using layout::kReportValueCol;
namespace row = layout::row;

namespace {

const QString kOrlin1 = QStringLiteral("Orlin1");

// GetReportToSpread calls this outside its guarded steps, so the exception reaches its caller
// instead of being handled there.
[[noreturn]] void abortOpen() {
    throw VlError(appError(kAbortOpen), QStringLiteral("Abort Open or New Report"), kReportsModule);
}

// Exactly three blanks also count as no descriptor; SaveReport then asks for one.
bool isEmptyDescriptor(const QString& d) { return d.isEmpty() || d == QLatin1String("   "); }

}  // namespace

QStringList splitTag(const QString& tag) {
    QStringList f = tag.split(QLatin1Char('|'));
    // A report title or a central report name is free text and may hold "|" itself; the
    // fields before and after it keep their places (the file name is always the last).
    if (f.value(0) == QLatin1String("Q") && f.size() > 4) {
        // "Q|Fam|A|B|x.qry" has five fields: the file "x.qry" is taken off the end, and the rest
        // from the third on is joined again to the title "A|B".
        const QString file = f.takeLast();
        const QString title = f.mid(2).join(QLatin1Char('|'));
        f = QStringList{f[0], f[1], title, file};
    } else if (f.value(0) == QLatin1String("D") && f.size() > 3) {
        // A central tag has no file field, so everything from the third field on is the name:
        // "D|Fam|A|B" gives "A|B". Tags with too few fields come back as split, and the callers
        // check the count.
        f = QStringList{f[0], f[1], f.mid(2).join(QLatin1Char('|'))};
    }
    return f;
}

QString folderOrCurrent(const QString& folder) {
    // Trailing separators are cut off one by one below, so "reports//" becomes "reports"; the size
    // test keeps a lone "/" as the root.
    QString f = folder.isEmpty() ? QDir::currentPath() : folder;
    while (f.size() > 1 && (f.endsWith('/') || f.endsWith('\\'))) f.chop(1);
    return f;
}

QString resultsFolder(const Settings& settings) {
    return folderOrCurrent(settings.localQueryPath) + QStringLiteral("/Results");
}

QStringList reportFilesIn(const QString& folder) {
    // Unreadable files too: the chooser notes them and a batch logs them as failed,
    // rather than leaving them out without a word.
    QDir dir(folder);
    // QDir matches name filters without regard to case by default, so files saved with ".QRY" are
    // found too.
    return dir.entryList({QStringLiteral("*.qry")}, QDir::Files | QDir::Hidden, QDir::Name);
}

// The result is the reverse of what an existence test returns: a file of that name gives false
// just as a folder does.
bool checkDir(const QString& path) { return !QFileInfo::exists(path); }

QString composeDescriptor(const QString& number, const QString& text) {
    // "12" gives "   12: text". A number longer than five characters is kept whole, not cut.
    return number.rightJustified(5, QLatin1Char(' ')) + QStringLiteral(": ") + text;
}

QString reportNumberFromName(const QString& fileName) {
    // "REP00012.QRY" gives "00012" and so "12". When these characters are no number, as in
    // "NewRep.QRY", they are returned as they are ("Rep.Q").
    const QString digits = fileName.mid(3, 5);
    bool ok = false;
    const qlonglong n = digits.toLongLong(&ok);
    return ok && n >= 0 ? QString::number(n) : digits;
}

// The environment holds references only, so the objects behind it and the state have to outlive
// this object.
ReportLifecycle::ReportLifecycle(LifecycleEnv env, ReportState& state)
    : env_(std::move(env)), state_(state) {}

QString ReportLifecycle::localPath(const QString& name) const {
    // The command line opens reports by their full path.
    if (QDir::isAbsolutePath(name)) return name;
    return folderOrCurrent(env_.settings.localQueryPath) + QLatin1Char('/') + name;
}

void ReportLifecycle::setStatus(const QString& prompt, const QString& message) {
    env_.host.status(prompt, message);
}
void ReportLifecycle::clearStatus() { setStatus({}, {}); }
void ReportLifecycle::busy(bool on) { env_.busy.setBusy(on); }
void ReportLifecycle::commandState(const QString& s) {
    // Recorded before the window is told, and also without a window, so the state is right on the
    // command line too.
    env_.app.commandState = s;
    if (window_) window_->setCommandState(s);
}

// ---- Menu commands ----

void ReportLifecycle::mnuopen_Click() {
    env_.errors.RecordAction(QStringLiteral("Open_Click"));
    // These steps run before the save question in OpenReport, so they stay done when the user
    // answers it with Cancel.
    clearDrillAcrossCounts();
    if (env_.app.reportExpanded && window_) window_->collapseExpandedReport();
    env_.host.clearDrillDownConstraint();
    env_.app.currentOperation = QStringLiteral("Open Existing Report");
    OpenReport();
}

void ReportLifecycle::OpenReport(const QString& caption) {
    // Saving sets its own operation; the chooser must still see the caller's ("Open
    // Existing Report", "Define Drill Down"), or the chosen report would only be named,
    // not opened, and the next save would write the shown report over it.
    const QString operation = env_.app.currentOperation;
    if (SaveChangedReport() == Answer::Cancel) return;
    env_.app.currentOperation = operation;
    setStatus(QStringLiteral("Open Existing Report"), {});
    // The chooser is modal, so the prompt set above stays until it closes; a choice made in it
    // comes back through cmdOpenRep meanwhile.
    env_.host.showChooser(QStringLiteral("Open"), caption);
    setStatus({}, {});
}

void ReportLifecycle::SelectReportsToDelete() {
    env_.host.showChooser(QStringLiteral("Delete"), {});
}

bool ReportLifecycle::mnuClose_Click() {
    // Asked first because CloseReport drops the changed flag and the contents without a question.
    if (SaveChangedReport() == Answer::Cancel) return false;
    CloseReport();
    busy(false);
    clearStatus();
    return true;
}

// ---- Chooser buttons ----

bool ReportLifecycle::cmdOpenRep(const QString& tag) {
    AppState& app = env_.app;
    // Refused before the tag is read, so the family, name and source of the shown report stay as
    // they are.
    if (app.currentOperation == QLatin1String("Drill Across") && state_.drillAcrossColumns != 0) {
        env_.ui.msgBox(
            QStringLiteral("You can only drill across to a New report. Select Open New Report"));
        return false;
    }
    const QStringList f = splitTag(tag);
    if (f.size() < 3) return false;
    const QString source = f[0];
    // The name of a local report is its file name, not its title. A "Q" tag of only three fields
    // gives an empty name, with which the open returns false.
    const QString name = source == QLatin1String("Q") ? f.value(3) : f.value(2);
    app.familyName = f[1];
    // The caller's operation decides what the choice means: an open or save operation makes it the
    // current report, "Define Drill Down" only notes it as the drill target.
    const QString& op = app.currentOperation;
    if (op == QLatin1String("Open Existing Report") ||
        op == QLatin1String("Choose Drill Down Report") || op == QLatin1String("Save Query")) {
        app.reportName = name;
    } else if (op == QLatin1String("Define Drill Down")) {
        app.drillDownReportName = name;
    }
    // Set before the open, because GetReportToSpread picks the metadata database or a file by it.
    app.reportStorageKind = source;
    // Stays true for operations that only pick a report, since nothing is opened for them that
    // could fail.
    bool opened = true;
    if (op == QLatin1String("Open Existing Report")) opened = DoOpenExistingReport();
    clearStatus();
    env_.host.showFamily(app.familyName);
    return opened;
}

bool ReportLifecycle::cmdDelRep(const QString& tag) {
    const QStringList f = splitTag(tag);
    // Central reports end here, before the question, so only a local file can be removed.
    if (f.value(0) != QLatin1String("Q") || f.size() < 4) return false;
    const QString path = localPath(f[3]);
    const QString shown = QDir::toNativeSeparators(path);
    if (env_.ui.msgBox("Are you sure you want to delete '" + shown + "'", Buttons::YesNo,
                       Icon::Question) != Answer::Yes)
        return false;
    QFile file(path);
    if (!file.remove()) {
        env_.ui.msgBox(shown + " could not be deleted: " + file.errorString() + ".", Buttons::OK,
                       Icon::Exclamation, QStringLiteral("Report Delete"));
        return false;
    }
    env_.ui.msgBox(shown + " has been deleted.", Buttons::OK, Icon::None,
                   QStringLiteral("Report Delete OK"));
    clearStatus();
    return true;
}

// ---- The open ----

bool ReportLifecycle::DoOpenExistingReport() {
    AppState& app = env_.app;
    Procedure p(env_.errors, Operation::OpenExistingReport);
    // Raised for the whole open and lowered at the end, after a failure as well.
    app.flags.reportOpening = true;
    busy(true);
    bool failed = false;
    // A step hands an error to the error protocol, so it would not show here afterwards. The
    // wrapper notes it in `failed` before passing it on; the open then counts as failed even when
    // the procedure is not leaving.
    const auto guarded = [&](const std::function<void()>& fn) {
        return p.step([&] {
            try {
                fn();
            } catch (const VlError&) {
                failed = true;
                throw;
            }
        });
    };
    // With no name nothing is read or closed: the report shown before stays, and the result is
    // false.
    if (!app.reportName.isEmpty()) guarded([&] { OpenReportSub(); });
    guarded([&] {
        if (window_) window_->resetDimensionListColours();
    });
    // Has to follow the load: the close inside OpenReportSub sets the drill-across counts to 0,
    // and the cells read here have to be those of the new report.
    guarded([&] { readDrillAcrossState(); });
    // Worked out before the close below, so that the result tells how the open went.
    const bool opened = !failed && !p.leaving() && !app.reportName.isEmpty();
    if (failed || p.leaving()) {
        // Never leave half a report in the window.
        CloseReport();
    } else if (opened) {
        // Loading is no change by the user; with the flag left on, the next open or close would
        // ask to save.
        app.reportChanged = false;
    }
    app.flags.reportOpening = false;
    busy(false);
    return opened;
}

void ReportLifecycle::OpenReportSub() {
    CloseReport();
    // The close that starts an open is not the user's: the open's own errors are shown
    // (and logged) rather than swallowed as the first error after a close.
    env_.app.flags.suppressNextError = false;
    env_.host.globalRestart();
    // The close above hid the report area; the report just read must not stay hidden.
    if (window_) window_->showReport();
    if (window_) window_->resetDimensionListColours();
    env_.host.distributeColumnNames();
    env_.host.distributeVersusGroups();
    // Replaces the closed state that CloseReport set. It comes last, so an error thrown by an
    // earlier step leaves the commands as for a closed report.
    commandState(cmdstate::kSomeColumns);
}

reports::ReportHeader ReportLifecycle::GetReportToSpread(const QString& reportName) {
    Procedure p(env_.errors, QStringLiteral("GetReportToSpread"), kReportsModule);
    // Both flags stay false when their step fails, whatever the error protocol does with the
    // error; the test after the steps relies on that.
    bool read = false;
    bool loaded = false;
    p.step([&] {
        if (env_.app.reportStorageKind == QLatin1String("D")) {
            std::unique_ptr<engine::Database> meta;
            // Opens the database when MetaToSpread asks for it. The pointer lives outside the
            // function so that the connection outlasts the reading and can be closed after it; it
            // is still null when the opener was never called.
            const MetadataOpener opener = [&]() -> engine::Database& {
                meta = env_.host.openMetaDB();
                if (!meta)
                    throw VlError(errnum::kFileNotFound,
                                  QStringLiteral("The metadata database cannot be opened."),
                                  kReportsModule);
                return *meta;
            };
            read = MetaToSpread(env_.errors, state_.current, opener, reportName);
            if (meta) meta->close();
        } else {
            // Any source other than "D" is read as a local file.
            read = FileToSpread(env_.errors, state_.current, localPath(reportName));
        }
    });
    // Loads only a definition that was read, and looks up the database type by the family in that
    // definition, not by the current one.
    p.step([&] {
        if (read)
            loaded = LoadSSFromRepDef(env_.errors, env_.grid, state_.current,
                                      familyDatabaseType(state_.current.header.family));
    });
    // A report that could not be read or loaded ends the open; it never opens half-read.
    if (!read || !loaded) abortOpen();
    // Only these fields are handed back; the full definition stays in state_.current.
    const DefinitionHeader& h = state_.current.header;
    reports::ReportHeader out;
    out.family = h.family;
    out.title = h.title;
    out.descriptor = h.descriptor;
    out.columnCount = h.columns;
    out.attributeCount = h.attributes;
    return out;
}

QString ReportLifecycle::familyDatabaseType(const QString& family) {
    // The family is read only after the load, so the application state still holds the
    // database type of the report before; the table names must follow this report's own.
    QString type = env_.app.databaseType;
    // Without a metadata database the type from the application state is kept, so the load can
    // still go on.
    std::unique_ptr<engine::Database> meta = env_.host.openMetaDB();
    if (!meta) return type;
    // The type belongs to the database, not the family, so the query goes from the family name
    // over DBName to DBType.
    const QString sql =
        "SELECT Database.DBType FROM [Database] INNER JOIN Fam ON Database.DBName = "
        "Fam.DBName WHERE Fam.FamilyName = '" +
        enQuote(family) + "';";
    std::unique_ptr<engine::ResultSet> rs = meta->openRecordset(sql, engine::kSnapshot);
    // Only the first row counts, and an unknown family leaves the type from the application state.
    if (!rs->eof()) type = rs->value(QStringLiteral("DBType")).toString().trimmed();
    rs->close();
    meta->close();
    return type;
}

void ReportLifecycle::applyHeader(const reports::ReportHeader& header) {
    state_.title = header.title;
    state_.descriptor = header.descriptor;
    state_.columns = header.columnCount;
    state_.attributes = header.attributeCount;
    // The host gets the same counts as the state, because DoSaveReport later asks the host for
    // them.
    env_.host.setCounts(header.columnCount, header.attributeCount);
}

void ReportLifecycle::readDrillAcrossState() {
    grid::GridModel& g = env_.grid;
    // A blank count cell means no drill across: both counts are then left as they are, and the
    // attribute count is read only together with a column count.
    const QString columns = g.text(kOriginCountCol, row::kNumberOfColumns).trimmed();
    if (!columns.isEmpty()) {
        state_.drillAcrossColumns = static_cast<int>(leadingNumber(columns));
        state_.drillAcrossAttributes =
            static_cast<int>(leadingNumber(g.text(kOriginCountCol, row::kNumberOfAttributes)));
    }
    for (int j = 0; j < kMaxDimensions; ++j) {
        // Cleared for each dimension before the test, so no mark of an earlier report survives.
        state_.drillAcrossMarks[j] = {};
        // The text has to match exactly. The base group is then taken from the value column of the
        // same row, and the table name from the host.
        if (g.text(kOriginCountCol, baseGroupRow(j)) == QLatin1String("drill across")) {
            state_.drillAcrossMarks[j].table = env_.host.dimensionTable(j);
            state_.drillAcrossMarks[j].baseGroup = g.text(kReportValueCol, baseGroupRow(j));
        }
    }
}

// ---- Saving ----

QString ReportLifecycle::GetNewReportDescriptor(const QString& number) {
    // Cancel counts as an empty text: number 12 then gives "   12: ", and the save goes on.
    const std::optional<QString> typed =
        env_.ui.inputBox(QStringLiteral("Please supply a description (without a leading number):"));
    const QString descriptor = composeDescriptor(number, typed.value_or(QString()));
    // Written to the grid and to the state, since DoSaveReport copies the state's descriptor back
    // into this cell.
    env_.grid.setText(kReportValueCol, row::kReportDescriptor, descriptor);
    state_.descriptor = descriptor;
    return descriptor;
}

bool ReportLifecycle::DoSaveReport(const QString& path) {
    Procedure p(env_.errors, QStringLiteral("DoSaveReport"), kReportsModule);
    bool written = false;
    p.step([&] {
        grid::GridModel& g = env_.grid;
        // The counts come from the host, not from state_, so the file gets those of the report as
        // it is in the grid now.
        const int n = env_.host.columnCount();
        const int a = env_.host.attributeCount();
        const int d = env_.host.dimensionCount();
        const int v = kReportValueCol;
        g.setText(v, row::kReportDescriptor, state_.descriptor);
        g.setText(v, row::kVelmoraVersion, kVersionText);
        g.setText(v, row::kDictionaryVersion, kVersionText);
        g.setText(v, row::kDatabaseType, env_.app.databaseType);
        g.setText(v, row::kDatabaseName, env_.app.databaseDescription);
        // Filled in only when blank, so a report keeps the family it was loaded with even if
        // another one is current.
        if (g.text(v, row::kFamily).isEmpty()) g.setText(v, row::kFamily, env_.app.familyName);
        g.setText(v, row::kNumberOfColumns, QString::number(n));
        g.setText(v, row::kNumberOfDimensions, QString::number(d));
        g.setText(v, row::kNumberOfAttributes, QString::number(a));
        // Without a drill across the origin cells are left untouched; no 0 is written into them.
        if (state_.drillAcrossColumns != 0) {
            g.setText(kOriginCountCol, row::kNumberOfColumns,
                      QString::number(state_.drillAcrossColumns));
            g.setText(kOriginCountCol, row::kNumberOfAttributes,
                      QString::number(state_.drillAcrossAttributes));
        }
        // Comes after all the header cells, because the definition is built from the grid. An
        // error in a step before it leaves `written` false.
        written = SaveRepDefToFile(env_.errors, GetRepDefFromSS(g, n), path);
    });
    return written;
}

bool ReportLifecycle::SaveQuery(const QString& name, const QString& mode) {
    // Any mode but "Normal" writes nothing and counts as not saved.
    if (mode != QLatin1String("Normal")) return false;
    return DoSaveReport(localPath(name));
}

bool ReportLifecycle::SaveReport() {
    AppState& app = env_.app;
    env_.errors.RecordAction(QStringLiteral("Save Report"));
    const QString source = app.reportStorageKind;
    if (source == QLatin1String("D")) {
        const Answer a = env_.ui.msgBox(
            QStringLiteral("This is a centrally administered report.  Do you want to save your "
                           "report locally?"),
            Buttons::YesNo, Icon::Question);
        // A central report is never written back: either a local copy is made or the result is
        // false.
        return a == Answer::Yes && SaveAsReport();
    }
    if (source != QLatin1String("Q")) return false;
    app.currentOperation = QStringLiteral("Save Query");
    bool written = false;
    if (!app.reportName.isEmpty()) {
        // Asked before the write, since the descriptor goes into the file. The suggested number
        // comes from the file name.
        if (isEmptyDescriptor(state_.descriptor))
            GetNewReportDescriptor(reportNumberFromName(app.reportName));
        written = SaveQuery(app.reportName, QStringLiteral("Normal"));
    } else {
        written = SaveAsReport();
        // SaveAsReport sets the name only for a file below the local report folder; with no name
        // there is no second write.
        if (written && !app.reportName.isEmpty())
            written = SaveQuery(app.reportName, QStringLiteral("Normal"));
    }
    clearStatus();
    // Both flags stay as they are after a failed write, so the changes can still be offered for
    // saving.
    if (written) {
        app.reportChanged = false;
        app.reportIsNew = false;
    }
    return written;
}

bool ReportLifecycle::SaveAsReport() {
    AppState& app = env_.app;
    app.currentOperation = QStringLiteral("Save Query As");
    // Cleared before the dialog; SaveChangedReport keeps a copy and puts it back when nothing was
    // written.
    app.reportIsNew = false;
    FileDialogSpec spec;
    spec.title = QStringLiteral("Save Report As...");
    spec.directory = folderOrCurrent(env_.settings.localQueryPath);
    spec.filter = QStringLiteral("Velmora Report (.QRY) Files|*.QRY");
    spec.defaultExtension = QStringLiteral(".QRY");
    spec.mustExist = true;  // ask before replacing
    // A central report's name is no file name, so "NewRep" is proposed for it.
    spec.fileName =
        app.reportStorageKind == QLatin1String("Q") ? app.reportName : QStringLiteral("NewRep");
    std::optional<QString> chosen = env_.ui.saveFileDialog(spec);
    if (!chosen || chosen->isEmpty()) return false;  // cancelled: a quiet end
    QString path = *chosen;
    // "Sales" becomes "Sales.QRY", while a name that already has an extension keeps it.
    if (QFileInfo(path).suffix().isEmpty()) path += spec.defaultExtension;
    // Without a window nobody can be asked, and the report is saved with its blank title.
    // Cancelling the title dialog ends the save before any file is written.
    if (env_.grid.text(kReportValueCol, row::kReportTitle).trimmed().isEmpty() && window_) {
        if (!window_->askReportTitle()) return false;
    }
    if (!DoSaveReport(path)) return false;
    const QString folder = folderOrCurrent(env_.settings.localQueryPath);
    // The separator at the end keeps "/reports2/x.QRY" from counting as a file below "/reports".
    // Below the folder the rest becomes the name, so "/reports/a/x.QRY" gives "a/x.QRY", which
    // localPath turns back into the same path.
    const QString prefix = folder.endsWith('/') ? folder : folder + QLatin1Char('/');
    if (path.startsWith(prefix)) app.reportName = path.mid(prefix.size());
    app.reportChanged = false;
    return true;
}

// ---- Closing ----

void ReportLifecycle::clearandhide() {
    // The title and descriptor go with the report: a report started next must not save
    // the descriptor of the one before it.
    state_.title.clear();
    state_.descriptor.clear();
    env_.host.clearandhide();
}

Answer ReportLifecycle::SaveChangedReport() {
    AppState& app = env_.app;
    // No, because callers go on with anything but Cancel.
    if (!app.reportChanged) return Answer::No;
    Answer a;
    // Copied because SaveAsReport clears the flag even when the user then cancels the dialog.
    const bool isNew = app.reportIsNew;
    bool saved = true;
    if (isNew) {
        a = env_.ui.msgBox(QStringLiteral("Do you wish to save this report?"),
                           Buttons::YesNoCancel);
        if (a == Answer::Yes) saved = SaveAsReport();
    } else {
        a = env_.ui.msgBox(
            QStringLiteral("The current report has been changed. Do you wish to save it?"),
            Buttons::YesNoCancel);
        if (a == Answer::Yes) saved = SaveReport();
    }
    // Yes with nothing written (the file dialog cancelled, the write failed): the report
    // stays open rather than being lost.
    if (a == Answer::Yes && !saved) {
        // The report counts as new again, so the next question is the one for a new report and
        // leads to the file dialog.
        app.reportIsNew = isNew;
        return Answer::Cancel;
    }
    // After No the flag goes off as well, so the same changes are not asked about twice. After
    // Cancel it stays on.
    if (a == Answer::Yes || a == Answer::No) {
        app.reportChanged = false;
        clearStatus();
    }
    return a;
}

void ReportLifecycle::clearDrillAcrossCounts() {
    state_.drillAcrossColumns = 0;
    state_.drillAcrossAttributes = 0;
    // The drill is told as well, since it keeps its own waiting state beyond these counts.
    if (drill_) drill_->cancelDrillAcross();
}

void ReportLifecycle::CloseReport() {
    AppState& app = env_.app;
    // Raised before the first step and lowered after the last line of work, so it marks the whole
    // close.
    app.flags.reportClosing = true;
    Procedure p(env_.errors, Operation::CloseReport);
    p.step([&] {
        // The changes are given up here, so a caller that wants them kept has to call
        // SaveChangedReport first.
        app.reportChanged = false;
        app.reportIsNew = false;
        clearDrillAcrossCounts();
        clearStatus();
    });
    p.step([&] { env_.host.closeDataConnection(); });
    p.step([&] {
        clearandhide();
        env_.host.positionSpreadToZero();
        if (window_) window_->resizeReportArea();
    });
    // Set at the end of a close; OpenReportSub turns it off again when the close is only the start
    // of an open.
    app.flags.suppressNextError = true;
    app.resultsPresent = false;
    commandState(cmdstate::kClose);
    app.flags.reportClosing = false;
}

}  // namespace vl::reports
