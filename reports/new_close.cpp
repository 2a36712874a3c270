/*
 * Takes the window from one report to the next: it asks about unsaved changes, lets the user pick
 * a family from a tree, opens a blank report and closes the current one. NewReport fills a
 * ReportChooser and shows it; pressing its button calls back into cmdNewRep_Click, which runs
 * DoOpenBlankReport and, through it, NewReportSub and CloseReport. These steps share AppState,
 * whose currentOperation must be set before the blank report opens because NewReportSub branches
 * on it. The save question belongs to NewReport and mnuClose_Click; CloseReport itself discards
 * without asking.
 */
#include "reports/new_close.h"

#include "app/app_state.h"
#include "app/error_handler.h"
#include "app/settings.h"
#include "metadata/meta_handler.h"

namespace vl::reports {

namespace {

const QString kModule = QStringLiteral("Reports");

// Invoking an empty std::function throws std::bad_function_call, so the test is what makes a hook
// optional.
template <typename F, typename... A>
void call(const F& fn, A&&... args) {
    if (fn) fn(std::forward<A>(args)...);
}

}  // namespace

ChooserMode chooserModeFromText(const QString& openMode) {
    // Only the prefix counts, in either letter case: "Open Report" becomes "OPE" and selects Open,
    // while "Drill Down" becomes "DRI" and selects DrillAcross too. A text shorter than three
    // letters is compared whole, so "ne" ends as Unknown.
    const QString m = openMode.left(3).toUpper();
    if (m == QLatin1String("NEW")) return ChooserMode::New;
    if (m == QLatin1String("OPE")) return ChooserMode::Open;
    if (m == QLatin1String("DEL")) return ChooserMode::Delete;
    if (m == QLatin1String("DRI")) return ChooserMode::DrillAcross;
    return ChooserMode::Unknown;
}

// ---- The chooser ----

ReportChooser::ReportChooser(ChooserMode mode, AppState& app, ChooserSources sources,
                             ChooserActions actions)
    : mode_(mode), app_(app), sources_(std::move(sources)), actions_(std::move(actions)) {}

QString ReportChooser::buttonText(ChooserButton b) {
    switch (b) {
        case ChooserButton::OpenReport:
            return QStringLiteral("Open Report");
        case ChooserButton::NewReport:
            return QStringLiteral("New Report");
        case ChooserButton::DeleteReport:
            return QStringLiteral("Delete Report");
        case ChooserButton::DrillAcross:
            return QStringLiteral("Drill Across");
        case ChooserButton::None:
            break;
    }
    return {};
}

void ReportChooser::load() {
    visibleButton = ChooserButton::None;
    // NewReport has already asked its save question by now, which matters because
    // SaveChangedReport reads this flag to choose the wording and the save hook.
    app_.reportIsNew = false;
    closed = false;
    switch (mode_) {
        case ChooserMode::New:
            caption = QStringLiteral("New Report");
            viewingOrderVisible = false;
            break;
        case ChooserMode::Delete:
            caption = QStringLiteral("Delete Reports");
            viewingOrderVisible = false;
            break;
        case ChooserMode::Open:
            caption = QStringLiteral("Open Report");
            break;
        case ChooserMode::DrillAcross:
            caption = QStringLiteral("Drill Across");
            viewingOrderVisible = false;
            break;
        case ChooserMode::Unknown:
            break;
    }
    // The report listings of the By Report view belong to the open and delete modes.
    byFamily();
    if (!nodes.empty()) nodes[0].expanded = true;
}

void ReportChooser::byFamily() {
    byFamilyView = true;
    status = QStringLiteral("Populating Families");
    nodes.clear();
    // Indexes into the cleared tree mean nothing any more; -1 makes pressButton return until a
    // node is clicked.
    selected = -1;
    nodes.push_back({QStringLiteral("Families"), QString(), QString(), -1, true});
    QStringList families = sources_.families ? sources_.families() : QStringList();
    // A drill down stays within the current family, and duplicates collapse: with familyName
    // "Sales", the list Sales, Costs, Sales leaves one Sales node, and a family that is not listed
    // leaves the root alone. NewReport sets another operation before load, so it gets the full
    // list.
    if (app_.currentOperation.contains(QLatin1String("Drill Down"))) {
        QStringList only;
        for (const QString& f : families)
            if (f == app_.familyName && !only.contains(f)) only << f;
        families = only;
    }
    for (const QString& f : families) nodes.push_back({f, QStringLiteral("Family"), f, 0, false});
    if (mode_ == ChooserMode::New) status = QStringLiteral("Please Choose a Family");
    nodes[0].expanded = true;
}

int ReportChooser::familyNode(const QString& family) const {
    for (size_t i = 1; i < nodes.size(); ++i)
        if (nodes[i].parent == 0 && nodes[i].picture == QLatin1String("Family") &&
            nodes[i].text == family)
            return int(i);
    return -1;
}

// In the family view a child of the root is a family and anything deeper is a report; outside it
// every node counts as a report. The root's parent is -1, so it would pass as a report, and the
// index is not checked: callers must rule out both, as nodeClick does.
bool ReportChooser::isReportNode(int node) const {
    return !byFamilyView || nodes[size_t(node)].parent != 0;
}

void ReportChooser::nodeClick(int node, bool doubleClick) {
    visibleButton = ChooserButton::None;
    message.clear();
    if (node <= 0 || node >= int(nodes.size())) return;
    // Stored before the button is chosen because pressButton takes its node from here, not from an
    // argument.
    selected = node;
    const bool report = isReportNode(node);
    ChooserButton b = ChooserButton::None;
    QString text;
    if (report && mode_ == ChooserMode::Open) {
        b = ChooserButton::OpenReport;
        text = QStringLiteral("Press 'Open Report' button");
    } else if (report && mode_ == ChooserMode::Delete) {
        b = ChooserButton::DeleteReport;
        text = QStringLiteral("Press 'Delete Report' button");
    } else if (!report && mode_ == ChooserMode::New) {
        b = ChooserButton::NewReport;
        text = QStringLiteral("Press 'New Report' button");
    } else if (!report && mode_ == ChooserMode::DrillAcross) {
        b = ChooserButton::DrillAcross;
        text = QStringLiteral("Press 'Drill Across Report' button");
    }
    if (b == ChooserButton::None) return;
    if (doubleClick) {
        pressButton(b);
        return;
    }
    visibleButton = b;
    message = text;
}

void ReportChooser::nodeCollapsed() { visibleButton = ChooserButton::None; }

void ReportChooser::pressButton(ChooserButton button) {
    if (selected <= 0 || selected >= int(nodes.size())) return;
    // A copy, because an action that rebuilt the tree through byFamily would leave a reference
    // into nodes dangling.
    const ChooserNode node = nodes[size_t(selected)];
    const std::function<void(const ChooserNode&)>* action = nullptr;
    switch (button) {
        case ChooserButton::NewReport:
            action = &actions_.newReport;
            break;
        case ChooserButton::OpenReport:
            action = &actions_.openReport;
            break;
        case ChooserButton::DeleteReport:
            action = &actions_.deleteReport;
            break;
        case ChooserButton::DrillAcross:
            action = &actions_.drillAcross;
            break;
        case ChooserButton::None:
            return;
    }
    // The None case has returned, so the pointer is set here, though the function it points to may
    // be empty. The chooser closes even then; if the action throws, closed stays false.
    if (*action) (*action)(node);
    closed = true;
}

// The result lives outside the steps, so rows read before a failure are still returned; a database
// that did not open gives an empty list.
QStringList listFamilies(MetaHandler& meta, const Settings& settings, ErrorHandler& handler) {
    QStringList out;
    Procedure p(handler, QStringLiteral("opFam_Click"), QStringLiteral("frmOpenRep"));
    std::unique_ptr<engine::Database> db;
    p.step([&] { db = meta.OpenMetaDB(settings.metadataPath); });
    if (!db) return out;
    p.step([&] {
        auto rs =
            db->openRecordset(QStringLiteral("SELECT Fam.FamilyName FROM Fam"), engine::kSnapshot);
        for (; rs && !rs->eof(); rs->moveNext()) out << rs->value(0).toString();
        if (rs) rs->close();
    });
    p.step([&] { db->close(); });
    return out;
}

// ---- The lifecycle ----

ReportLifecycle::ReportLifecycle(AppState& app, ErrorHandler& handler, Interaction& ui,
                                 LifecycleHooks hooks)
    : app_(app), handler_(handler), ui_(ui), hooks_(std::move(hooks)) {}

void ReportLifecycle::status(const std::optional<QString>& prompt,
                             const std::optional<QString>& variable,
                             const std::optional<QString>& family) {
    call(hooks_.status, prompt, variable, family);
}

void ReportLifecycle::mnuNewReport_Click() {
    handler_.RecordAction(QStringLiteral("NewReport_Click"));
    drillAcrossColumnCount = 0;
    drillAcrossAttributeCount = 0;
    // The collapse and the zeroed counts come before the save question, so answering Cancel does
    // not undo them.
    if (app_.reportExpanded) {
        call(hooks_.expandReport);
        app_.reportExpanded = false;
    }
    NewReport();
}

void ReportLifecycle::NewReport() {
    if (SaveChangedReport() == Answer::Cancel) return;
    call(hooks_.clearDrillDownConstraint);
    app_.currentOperation = kOpenNewReport;
    status(kOpenNewReport, std::nullopt);
    ChooserActions actions;
    // The tag holds the family name, as byFamily stored it. The chooser and its form are locals of
    // this call, so nothing may keep them after showForm returns; the form refers to the chooser
    // and is destroyed first.
    actions.newReport = [this](const ChooserNode& node) { cmdNewRep_Click(node.tag); };
    ReportChooser chooser(ChooserMode::New, app_,
                          hooks_.chooserSources ? hooks_.chooserSources() : ChooserSources{},
                          std::move(actions));
    chooser.load();
    std::unique_ptr<ChooserForm> form = hooks_.makeChooserForm
                                            ? hooks_.makeChooserForm(chooser)
                                            : std::make_unique<ChooserForm>(chooser);
    ui_.showForm(*form);
    status(QString(), std::nullopt);
}

void ReportLifecycle::cmdNewRep_Click(const QString& family) {
    app_.currentOperation = kOpenNewReport;
    app_.reportName.clear();
    app_.reportStorageKind = QStringLiteral("Q");
    app_.familyName = family;
    // nullopt passes no value for prompt and variable, whereas QString() below passes an empty
    // text for them.
    status(std::nullopt, std::nullopt, family);
    DoOpenBlankReport();
    status(QString(), QString(), app_.familyName);
}

void ReportLifecycle::DoOpenBlankReport() {
    app_.flags.reportOpening = true;
    app_.reportChanged = false;
    call(hooks_.clearDrillDownConstraint);
    call(hooks_.busyPointer, true);
    {
        Procedure p(handler_, QStringLiteral("DoOpenBlankReport"), kModule);
        p.step([&] { NewReportSub(); });
        // Runs after the reset. In a drill across the counts are not zeroed on the way here,
        // because NewReportSub then skips CloseReport.
        p.step([&] { call(hooks_.drillAcrossColumns); });
        // An abandoned open leaves no half report behind.
        if (p.leaving()) CloseReport();
    }
    app_.flags.reportOpening = false;
    call(hooks_.busyPointer, false);
}

void ReportLifecycle::NewReportSub() {
    if (app_.currentOperation != QLatin1String("Drill Across")) {
        CloseReport();
    } else {
        call(hooks_.clearandhide);
        call(hooks_.positionSpreadToZero);
        call(hooks_.showReport, true);
    }
    call(hooks_.globalRestart);
    call(hooks_.showReport, true);
    call(hooks_.resetDimensionListColours);
    // Must come after CloseReport, which sets kClose; the other way round the new blank report
    // would be left in the closed state.
    call(hooks_.setCommandState, cmdstate::kSomeColumns);
}

void ReportLifecycle::CloseReport() {
    app_.flags.reportClosing = true;
    {
        Procedure p(handler_, QStringLiteral("CloseReport"), kModule);
        p.step([&] {
            app_.reportChanged = false;
            app_.reportIsNew = false;
            drillAcrossColumnCount = 0;
            drillAcrossAttributeCount = 0;
            status(QString(), QString());
        });
        p.step([&] { call(hooks_.closeConnection); });
        p.step([&] { call(hooks_.clearandhide); });
        p.step([&] { call(hooks_.positionSpreadToZero); });
        p.step([&] { call(hooks_.doResizeSpread); });
    }
    app_.resultsPresent = false;
    try {
        // This runs outside the Procedure, so an exception from the hook reaches the caller; the
        // flag is lowered first, or the state would go on saying that a close is running.
        call(hooks_.setCommandState, cmdstate::kClose);
    } catch (...) {
        app_.flags.reportClosing = false;
        throw;
    }
    app_.flags.reportClosing = false;
}

void ReportLifecycle::mnuClose_Click() {
    if (SaveChangedReport() == Answer::Cancel) return;
    CloseReport();
    call(hooks_.busyPointer, false);
    status(QString(), QString());
}

Answer ReportLifecycle::SaveChangedReport() {
    if (!app_.reportChanged) return Answer::No;
    const bool isNew = app_.reportIsNew;
    const Answer a = ui_.msgBox(isNew ? QStringLiteral("Do you wish to save this report?")
                                      : QStringLiteral("The current report has been changed. Do "
                                                       "you wish to save it?"),
                                Buttons::YesNoCancel);
    if (a == Answer::Cancel) return a;
    if (a == Answer::Yes) {
        const std::function<void()>& save = isNew ? hooks_.saveAsReport : hooks_.saveReport;
        if (!save) {
            // Nothing could be written: keep the report open rather than lose it.
            ui_.msgBox(
                QStringLiteral("This report cannot be saved: saving reports is not "
                               "available."));
            // Cancel makes NewReport and mnuClose_Click return before anything is closed.
            return Answer::Cancel;
        }
        // If saving throws, the lines below are not reached and reportChanged stays true, so the
        // next call asks again.
        save();
    }
    // Also reached on No: the changes count as given up, and a second call returns No without
    // asking.
    app_.reportChanged = false;
    status(QString(), QString());
    return a;
}

}  // namespace vl::reports
