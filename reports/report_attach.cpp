/*
 * Wires the report grid, its column, heading and lifecycle parts and the star display to the main
 * window of one session. attachReportWork builds a ReportWork that the session owns, then fills
 * hook tables with small callbacks that forward user events and commands to the part doing the
 * work. The callbacks hold raw pointers to the work, the session and the window, so they are valid
 * only while those live. Several tables take over entries of tables filled earlier, so the order
 * of the sections matters, and the star display is attached last.
 */
#include "reports/report_attach.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>

#include <algorithm>

#include "app/errors.h"
#include "app/window/startup.h"
#include "connection/login_dialog.h"
#include "display/star_display.h"
#include "layout/col_edit_form.h"
#include "metadata/readfamily.h"
#include "reports/forms/chooser_form.h"

namespace vl::reports {

namespace {

// Qt keeps override cursors on a stack, so each call with true needs its own call with false
// before the normal pointer returns. The check before restoring makes a surplus false do nothing.
// Without a QApplication, as in a run with no widgets, the whole call is a no-op.
void busyPointer(bool on) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    if (on)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    else if (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
}

// The control that has the focus, as the Delete command distinguishes them.
layout::DeleteFocus deleteFocus(const ReportWork& w) {
    // With no focus at all the command acts on the grid. The area is tested first because it may
    // still be null.
    const QWidget* f = QApplication::focusWidget();
    if (!f || (w.area && (f == w.area || w.area->isAncestorOf(f))))
        return layout::DeleteFocus::Grid;
    // Compared by prefix, so a control name may carry a suffix after the argument name and still
    // match.
    const QString name = f->objectName();
    if (name.startsWith(QLatin1String("FirstStudyArg"))) return layout::DeleteFocus::FirstStudyArg;
    if (name.startsWith(QLatin1String("SecondStudyArg")))
        return layout::DeleteFocus::SecondStudyArg;
    // Focus elsewhere in the main window, outside the family area, still means the grid. What
    // remains is another window, or a family area control that is no study argument, and both give
    // Other.
    if (f->window() == w.session.window.get() && !w.session.window->familyArea()->isAncestorOf(f))
        return layout::DeleteFocus::Grid;
    return layout::DeleteFocus::Other;
}

}  // namespace

void attachFamilyDisplay(ReportWork& work) {
    window::Session& s = work.session;
    // On this early return familyDisplay stays null and the three column hooks set at the end of
    // this function are left as they were.
    if (!s.connection) return;
    ReportWork* w = &work;
    window::MainWindow* mw = s.window.get();
    // The callbacks must exist before the widget is built, yet one of them needs the widget. They
    // share this slot, which is filled right after construction, so replaceGroupName must not run
    // before then.
    auto star = std::make_shared<display::StarDisplay*>(nullptr);
    display::DisplayServices ds{
        s.errors, s.app, s.settings, *s.connection, s.family, &work.grid, {}, {}, {}, {}};
    // The double click on a group applies it to every data column as their base group.
    ds.report.replaceGroupName = [w, star](int column, const QString& kind) {
        // Only a dragged group counts. With no drag values, or with values of another kind, the
        // call changes nothing.
        const auto& drag = (*star)->dragValues();
        if (drag && drag->kind == display::kKindGroup)
            w->columns.ReplaceGroupName(column, kind, drag->group, drag->dimension);
    };
    ds.report.fillInGroupPanel = [w] { w->headings.FillInGroupPanel(); };
    ds.report.buildColLabels = [w](bool suspend) {
        layout::BuildColLabels(w->grid, w->session.errors, suspend);
    };
    // The action is looked up on each call and skipped when the window has none of that name.
    ds.report.enableRemoveStudy = [mw](bool on) {
        if (QAction* a = mw->actions().action(QStringLiteral("mnuRemoveStudy"))) a->setEnabled(on);
    };
    auto* widget = new display::StarDisplay(std::move(ds));
    *star = widget;
    mw->setFamilyDisplay(widget);
    // attachReportWork has already assigned its own entries of these restart hooks. In the
    // opposite order its assignments would overwrite each entry that both sides set.
    widget->installRestartHooks(s.restartHooks);
    work.familyDisplay = widget;

    layout::ColumnHooks& ch = work.columns.hooks();
    ch.enableFamilyList = [widget](bool on) { widget->familyList()->setEnabled(on); };
    // 1 selects the first argument and every other value the second. The panel is read at the time
    // of the call, so the box cleared belongs to the panel that is current then. A control that is
    // missing or is not a line edit is left alone.
    ch.clearStudyArgument = [widget](int which) {
        const QString name =
            which == 1 ? QStringLiteral("FirstStudyArg") : QStringLiteral("SecondStudyArg");
        if (auto* box =
                qobject_cast<QLineEdit*>(widget->studyControl(widget->state().currentPanel, name)))
            box->clear();
    };
    ch.showOpenDimensionPanel = [widget](bool shown) {
        widget->MakeFamilyPanelVisible(widget->state().currentPanel, shown);
    };
}

// Members are initialised in the order the struct declares them, not in the order written here.
// grid and texts must stay declared before columns and headings, which receive them in their
// constructors.
ReportWork::ReportWork(window::Session& s)
    : session(s),
      grid(s.errors),
      columns(grid, s.family, &s.dateFields, s.errors, s.ui),
      headings(grid, s.family, s.errors, s.ui, texts),
      lifecycle(s.app, s.errors, s.ui) {}

// Starts from the defaults for the session's body font and then overwrites the sizes, margin and
// gap. The session is read on each call, so changed print defaults reach the next blank setup
// area.
layout::PrintingSpecs ReportWork::printingSpecs() const {
    const PrintDefaults& p = session.print;
    layout::PrintingSpecs specs = layout::PrintingSpecs::defaults(p.bodyFont);
    specs.headerSize = p.headerSize;
    specs.footerSize = p.footerSize;
    specs.titleSize = p.titleSize;
    specs.columnHeadingSize = p.columnHeadingSize;
    specs.bodySize = p.bodySize;
    specs.marginPoints = p.pageMargin;
    specs.columnGap = p.columnGap;
    return specs;
}

ReportWork& attachReportWork(window::Session& s) {
    auto owned = std::make_shared<ReportWork>(s);
    // The session's copy of the pointer keeps the work alive after this function returns. The
    // callbacks below capture the plain pointer instead of sharing ownership.
    s.parts.push_back(owned);
    ReportWork& work = *owned;
    ReportWork* w = &work;
    window::Session* session = &s;
    window::MainWindow& win = *s.window;
    window::MainWindow* mw = &win;
    layout::ReportGrid& grid = work.grid;

    // ---- The report area ----
    work.area = new layout::ReportArea(grid);
    win.setReportGrid(work.area);
    grid.ClearSetupArea(work.printingSpecs());
    // The inner lambda refers to the drop values and cell position by reference, so it must run
    // before runGuarded returns. The same holds for the double click below.
    work.area->onDrop = [w, mw](const layout::DropValues& drop, int x, int y) {
        mw->runGuarded(QStringLiteral("SS_DragDrop"), [&] { w->columns.SS_DragDrop(drop, x, y); });
    };
    work.area->onDoubleClick = [w, mw](int col, int row) {
        mw->runGuarded(QStringLiteral("SS_DblClick"), [&] { w->grid.onDoubleClick(col, row); });
    };
    work.area->onTitleDoubleClick = [w, mw] {
        mw->runGuarded(QStringLiteral("TitlePanel_DblClick"),
                       [&] { w->headings.TitlePanelDblClick(); });
    };
    s.status->setDeleteAllRows([w] { w->grid.DeleteAllRows(); });

    // Hooks with fewer fields go through this one and pass nullopt for the parts they do not
    // supply: the column hook gives no family, and readfamily gives the prompt alone.
    auto status = [session, mw](const std::optional<QString>& prompt,
                                const std::optional<QString>& variable,
                                const std::optional<QString>& family) {
        session->status->DisplayStatusBar(mw->panels(), prompt, variable, family);
    };
    // The window hook is looked up at each call, so a doResizeSpread installed later is still
    // used. Until then the window lays out its work area itself.
    auto resize = [mw] {
        if (mw->hooks().doResizeSpread)
            mw->hooks().doResizeSpread();
        else
            mw->layoutWorkArea();
    };

    // ---- Column building ----
    layout::ColumnHooks& ch = work.columns.hooks();
    ch.setCommandState = [mw](const QString& state) { mw->setCommandState(state); };
    ch.status = [status](const std::optional<QString>& p, const std::optional<QString>& v) {
        status(p, v, std::nullopt);
    };
    ch.busyPointer = busyPointer;
    ch.runReport = [mw] { mw->actions().trigger(QStringLiteral("mnuCreateReport")); };
    // The action is made checkable first, since a check mark shows only on a checkable action.
    ch.setHideChecked = [mw](bool checked) {
        if (QAction* a = mw->actions().action(QStringLiteral("mnuHideColumn"))) {
            a->setCheckable(true);
            a->setChecked(checked);
        }
    };
    // The mode is stored before the layout runs, so a layout that reads it finds the new mode.
    ch.setSpreadSize = [session, resize](layout::SpreadMode mode) {
        session->app.reportAreaMode = layout::spreadModeText(mode);
        resize();
    };

    // ---- Headings ----
    layout::HeadingHooks& hh = work.headings.hooks();
    hh.showTitle = [w](const QString& t) { w->area->setTitle(t); };
    hh.showGroupPanel = [w](const QString& c, uint32_t rgb) { w->area->setGroupCaption(c, rgb); };
    hh.status = ch.status;
    hh.makeColEditForm = [mw](layout::ReportGrid& g, ErrorHandler& h) {
        return std::make_unique<layout::QtColEditForm>(g, h, mw);
    };
    // Gives the window size in pixels times 15: a window of 800 by 600 is reported as 12000 by
    // 9000.
    hh.windowSize = [mw] {
        return std::pair<double, double>(mw->width() * 15.0, mw->height() * 15.0);
    };

    // ---- New and Close ----
    LifecycleHooks& lh = work.lifecycle.hooks();
    lh.busyPointer = busyPointer;
    lh.setCommandState = ch.setCommandState;
    lh.status = status;
    lh.expandReport = [w] { w->columns.ExpandReport(); };
    // The list is built when families is called, with the metadata open at that time. With no
    // metadata open it is empty.
    lh.chooserSources = [session] {
        ChooserSources src;
        src.families = [session] {
            return session->meta ? listFamilies(*session->meta, session->settings, session->errors)
                                 : QStringList();
        };
        return src;
    };
    lh.makeChooserForm = [mw, status](ReportChooser& c) {
        return std::make_unique<QtChooserForm>(
            c, mw, [status](const QString& m) { status(std::nullopt, m, std::nullopt); });
    };
    lh.closeConnection = [session] {
        if (session->connection) session->connection->CloseConnection();
    };
    lh.clearandhide = [session] { session->restart.clearandhide(); };
    lh.positionSpreadToZero = [w] { w->grid.PositionSpreadToZero(); };
    lh.doResizeSpread = resize;
    lh.globalRestart = [session] { session->restart.globalRestart(); };
    lh.showReport = [mw](bool v) { mw->makeRptSpreadVisible(v); };
    lh.clearDrillDownConstraint = [w] { w->grid.setDrillDownConstraint(QString()); };

    // ---- Commands ----
    window::ActionRegistry& a = win.actions();
    a.attach(QStringLiteral("mnuNewReport"), [w] { w->lifecycle.mnuNewReport_Click(); });
    a.attach(QStringLiteral("mnuClose"), [w] { w->lifecycle.mnuClose_Click(); });
    // The focus is examined when the command runs, because it decides what gets deleted.
    a.attach(QStringLiteral("mnuDelete"), [w] { w->columns.mnuDelete_Click(deleteFocus(*w)); });
    a.attach(QStringLiteral("mnuHideColumn"), [w] { w->columns.mnuHideColumn_Click(); });
    a.attach(QStringLiteral("mnuTitle"), [w] { w->headings.mnuTitle_Click(); });
    a.attach(QStringLiteral("mnuColEdit"), [w] { w->headings.mnuColEdit_Click(); });
    a.attach(QStringLiteral("mnuClearAndRun"), [w] { w->columns.mnuClearAndRun_Click(); });

    // ---- Window hooks ----
    window::WindowHooks& wh = win.hooks();
    wh.expandReport = lh.expandReport;
    wh.saveChangedReport = [w] { return w->lifecycle.SaveChangedReport(); };
    wh.positionSpreadToZero = lh.positionSpreadToZero;
    // Makes the sixth row from the end active and scrolls it to the top left. With 200 used rows
    // that is row 195. In a short grid the heading row is the limit, so the active cell does not
    // land above it.
    wh.jumpToResultEnd = [w] {
        grid::GridModel& m = w->grid.model();
        m.setActiveCell(layout::kFirstReportCol,
                        std::max(layout::row::kHeading, m.lastUsedRow() - 5));
        m.scrollActiveToTopLeft();
    };

    // ---- Restart hooks ----
    window::RestartHooks& rh = s.restartHooks;
    rh.resetCounts = [w] { w->grid.resetCounts(); };
    rh.clearFamilyModel = [session] { session->family.clear(); };
    rh.clearSetupArea = [w] { w->grid.ClearSetupArea(w->printingSpecs()); };
    // Clears the stored texts and the captions on screen together, so that neither keeps the
    // titles of the last report. The time dimension names of the family go with them.
    rh.clearTitles = [w, session] {
        w->texts = {};
        session->family.timeDimensionTableName.clear();
        session->family.timeDimensionGroupTable.clear();
        w->area->setTitle(QString());
        w->area->setGroupCaption(QString());
    };
    rh.setBusyPointer = busyPointer;
    rh.positionSpreadToZero = lh.positionSpreadToZero;
    rh.readfamily = [w, session, status] {
        if (!session->meta || !session->connection)
            throw VlError(appError(kAbortOpen), QStringLiteral("Abort Open or New Report"),
                          QStringLiteral("readfamily"));
        // Built anew on each call, so it takes the metadata and connection open now. It also picks
        // up the star display, which is attached only after this hook is set.
        FamilyServices fs{session->errors,
                          session->app,
                          session->ui,
                          *session->meta,
                          *session->connection,
                          session->family,
                          session->dateFields,
                          w->familyDisplay,
                          [status](const QString& t) { status(t, std::nullopt, std::nullopt); },
                          nullptr,
                          qtLoginFormFactory()};
        const bool complete = readfamily(fs);
        // The count and the family name go into the grid before completeness is judged, so they
        // are there even when the throw below abandons the open.
        w->grid.setDimensionCount(session->family.dimensionCount());
        w->grid.setHeaderValue(layout::row::kFamily, session->family.familyName);
        // A family that could not be read completely cannot carry a report.
        if (!complete)
            throw VlError(appError(kAbortOpen), QStringLiteral("Abort Open or New Report"),
                          QStringLiteral("readfamily"));
    };
    rh.dimensions = [session] {
        std::vector<window::DimensionInfo> out;
        for (const FamilyDimension& d : session->family.dimensions)
            out.push_back({d.name, d.groupTable, d.joinText});
        return out;
    };
    // Group tables are compared without regard to case and the first match wins. An unknown table
    // gives an empty string.
    rh.defaultGroupName = [session](const QString& groupTable) {
        for (const FamilyDimension& d : session->family.dimensions)
            if (d.groupTable.compare(groupTable, Qt::CaseInsensitive) == 0) return d.defaultGroup;
        return QString();
    };
    rh.reportBaseGroup = [w](int j) { return w->grid.reportBaseGroup(j).group; };
    rh.writeBaseGroupCells = [w](int j, const QString& reportLevel, const QString& columnText,
                                 const std::optional<QString>& onlyWhere) {
        w->grid.writeBaseGroupCells(j, reportLevel, columnText, onlyWhere);
    };
    // Empty reset and break cells are filled before the labels are built, and widths are set last,
    // once each column has its label. With no report columns the loop does not run.
    rh.fixUpColumns = [w, session] {
        layout::ReportGrid& g = w->grid;
        g.fillEmptyResetAndBreakBy();
        layout::BuildColLabels(g, session->errors, true);
        for (int c = layout::kFirstReportCol; c <= g.lastReportCol(); ++c) g.SetColWidth(c, false);
    };
    rh.singleDimensionDisplay = [session] { return session->family.singleDimension; };
    rh.fillInGroupPanel = [w] { w->headings.FillInGroupPanel(); };

    // Must stay last: it needs the restart hooks assigned above and adds to the column hooks.
    attachFamilyDisplay(work);
    return work;
}

}  // namespace vl::reports
