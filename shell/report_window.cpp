#include "shell/report_window.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>

#include <algorithm>

#include "app/errors.h"
#include "display/star_display.h"
#include "layout/col_edit_form.h"
#include "layout/fmt_finder.h"
#include "layout/fmt_finder_form.h"
#include "layout/forms/exceptn_form.h"
#include "print/print_module.h"
#include "print/print_specs.h"
#include "reports/copy_report.h"
#include "reports/forms/copy_report_form.h"
#include "reports/run_window.h"
#include "shell/startup.h"
#include "shell/window_chart.h"
#include "shell/window_drill.h"
#include "shell/window_family.h"
#include "shell/window_groups.h"
#include "shell/window_sides.h"

namespace vl::reports {

namespace {

// Copy Report's dialog logic, form and the clipboard, alive as long as the window.
struct CopyReportParts {
    CopyReportParts(AppState& app, QWidget* parent) : logic(app), form(logic, parent) {}
    CopyReportLogic logic;
    CopyReportForm form;
    SystemClipboard clipboard;
};

// The control that has the focus, as the Delete command distinguishes them.
layout::DeleteFocus deleteFocus(const ReportWindow& w) {
    const QWidget* f = QApplication::focusWidget();
    if (!f || (w.area && (f == w.area || w.area->isAncestorOf(f))))
        return layout::DeleteFocus::Grid;
    const QString name = f->objectName();
    if (name.startsWith(QLatin1String("FirstStudyArg"))) return layout::DeleteFocus::FirstStudyArg;
    if (name.startsWith(QLatin1String("SecondStudyArg")))
        return layout::DeleteFocus::SecondStudyArg;
    if (f->window() == w.session.window.get() && !w.session.window->familyArea()->isAncestorOf(f))
        return layout::DeleteFocus::Grid;
    return layout::DeleteFocus::Other;
}

// The headings in the window: the report area's title and group panels, the window's
// status bar and the heading editor over the main window.
class WindowHeadingView final : public layout::HeadingView {
  public:
    explicit WindowHeadingView(ReportWindow& w) : w_(w) {}
    void showTitle(const QString& title) override {
        if (w_.area) w_.area->setTitle(title);
    }
    void showGroupPanel(const QString& caption, uint32_t rgb) override {
        if (w_.area) w_.area->setGroupCaption(caption, rgb);
    }
    void status(const std::optional<QString>& prompt,
                const std::optional<QString>& variable) override {
        w_.session.status->DisplayStatusBar(w_.session.window->panels(), prompt, variable,
                                            std::nullopt);
    }
    std::unique_ptr<layout::ColEditForm> makeColEditForm(layout::ReportGrid& grid,
                                                         ErrorHandler& handler) override {
        return std::make_unique<layout::QtColEditForm>(grid, handler, w_.session.window.get());
    }
    std::pair<double, double> windowSize() const override {
        const window::MainWindow& mw = *w_.session.window;
        return {mw.width() * 15.0, mw.height() * 15.0};
    }

  private:
    ReportWindow& w_;
};

// A group or study applied from the star diagram, in the window's report: the column
// builder replaces the data columns' group by the one dragged, the headings' group panel
// and labels follow, and the study command follows the study.
class WindowReportEdits final : public display::ReportEdits {
  public:
    explicit WindowReportEdits(ReportWindow& w) : w_(w) {}
    void replaceGroupName(int column, const QString& kind) override {
        const auto& drag = star->dragValues();
        if (drag && drag->kind == display::kKindGroup)
            w_.bench.columns().ReplaceGroupName(column, kind, drag->group, drag->dimension);
    }
    void fillInGroupPanel() override { w_.headings.FillInGroupPanel(); }
    void buildColLabels(bool suspend) override {
        layout::BuildColLabels(w_.bench.grid(), w_.session.errors, suspend);
    }
    void enableRemoveStudy(bool on) override {
        if (QAction* a = w_.session.window->actions().action(QStringLiteral("mnuRemoveStudy")))
            a->setEnabled(on);
    }
    display::StarDisplay* star = nullptr;  // the diagram whose drag is applied

  private:
    ReportWindow& w_;
};

// Column building in the window: the menus' command state and the Hide check mark, the
// report area's size and, once a star diagram is attached, its family list and open
// dimension panel. Detaches itself from the builder before it goes.
class WindowColumns final : public layout::ColumnWindow {
  public:
    explicit WindowColumns(ReportWindow& w) : w_(w) { w_.bench.columns().attachWindow(this); }
    ~WindowColumns() override { w_.bench.columns().attachWindow(nullptr); }
    void setCommandState(const QString& state) override {
        w_.session.window->setCommandState(state);
    }
    void setHideChecked(bool checked) override {
        if (QAction* a = w_.session.window->actions().action(QStringLiteral("mnuHideColumn"))) {
            a->setCheckable(true);
            a->setChecked(checked);
        }
    }
    void clearStudyArgument(int which) override {
        display::StarDisplay* widget = star();
        if (!widget) return;
        const QString name =
            which == 1 ? QStringLiteral("FirstStudyArg") : QStringLiteral("SecondStudyArg");
        if (auto* box =
                qobject_cast<QLineEdit*>(widget->studyControl(widget->state().currentPanel, name)))
            box->clear();
    }
    void setSpreadSize(layout::SpreadMode mode) override {
        w_.session.app.reportAreaMode = layout::spreadModeText(mode);
        w_.session.window->layoutWorkArea();
    }
    void enableFamilyList(bool on) override {
        if (display::StarDisplay* widget = star()) {
            widget->familyList()->setEnabled(on);
            widget->familyLegend()->setEnabled(on);
        }
    }
    void showOpenDimensionPanel(bool shown) override {
        if (display::StarDisplay* widget = star())
            widget->MakeFamilyPanelVisible(widget->state().currentPanel, shown);
    }
    bool openPanelShowsStudies() const override {
        const display::StarDisplay* widget = star();
        return widget && widget->currentPanelShowsStudies();
    }
    void clearStudyChoice() override {
        if (display::StarDisplay* widget = star()) widget->clearStudyChoice();
    }

  private:
    // The star diagram, when one is attached (there is none without a data connection).
    display::StarDisplay* star() const {
        return dynamic_cast<display::StarDisplay*>(w_.familyWidget.data());
    }
    ReportWindow& w_;
};

// Sorting, break rows, exceptions and Format Column Data in the window: the repaint of
// the main window and the Qt dialogs over it. Detaches itself from the workbench's
// sorting before it goes (the format command's environment goes before it).
class WindowSortAndFormat final : public layout::SortBreakWindow, public layout::FormatWindow {
  public:
    WindowSortAndFormat(layout::SortBreakEnv& sorting, window::MainWindow& window)
        : sorting_(sorting), w_(window) {
        sorting_.window = this;
    }
    ~WindowSortAndFormat() override { sorting_.window = nullptr; }
    void refreshWindow() override { w_.update(); }
    std::unique_ptr<layout::ExceptnForm> makeExceptnForm(ErrorHandler& handler,
                                                         AppState& app) override {
        return std::make_unique<layout::ExceptnDialog>(handler, app, &w_);
    }
    std::unique_ptr<layout::FmtFinderForm> makeForm(ErrorHandler& handler, AppState& app) override {
        return std::make_unique<layout::FmtFinderDialog>(handler, app, &w_);
    }

  private:
    layout::SortBreakEnv& sorting_;
    window::MainWindow& w_;
};

// Printing in the window: the desktop's printer and fonts, the default group names of the
// report's family. Owns the print commands, which call it.
class WindowPrint final : public print::DesktopPrintHost {
  public:
    explicit WindowPrint(ReportWindow& w) : DesktopPrintHost(w.session.errors.ui()), w_(w) {}
    QString defaultGroupName(int d) const override {
        const FamilyModel& family = w_.bench.family();
        return d < family.dimensionCount() ? family.dimensions[size_t(d)].defaultGroup : QString();
    }
    std::unique_ptr<print::PrintModule> module;

  private:
    ReportWindow& w_;
};

// The printout's part of Esc: its progress strip's state, shared by the print services'
// progress and cancel check and the window's report side.
struct PrintActivity {
    bool on = false;      // a printout's progress strip is shown
    bool cancel = false;  // Cancel or Esc asked it to end
};

// The printout's progress strip in the main window's status bar: Cancel there, or Esc
// (WindowReportSide), ends the document.
class WindowPrintProgress final : public print::PrintProgress {
  public:
    WindowPrintProgress(window::MainWindow& window, PrintActivity& activity)
        : w_(window), activity_(activity) {}
    void showPage(int page) override {
        ActivityProgress p;
        if (page > 0) {
            if (!activity_.on) activity_.cancel = false;
            p.shown = p.busy = p.cancellable = true;
            p.text = QStringLiteral("Printing page %1").arg(page);
            PrintActivity* activity = &activity_;
            w_.panels().setCancelAction([activity] { activity->cancel = true; });
        } else {
            w_.panels().setCancelAction({});
        }
        activity_.on = page > 0;
        w_.panels().showActivity(p);
    }
    bool cancelRequested() const override { return activity_.cancel; }

  private:
    window::MainWindow& w_;
    PrintActivity& activity_;
};

// The main window's report side: its keys, the save question of its close, the commands a
// run holds back and the title, over the report window. Esc stops what is on (the run,
// else the printout); the run's questions come before the save question. Attached to the
// window on construction and detached on destruction (the session's attachments go before
// the window).
class WindowReportSide final : public window::WindowReport {
  public:
    explicit WindowReportSide(ReportWindow& w)
        : w_(w), run_(*w.session.window, w.bench.run(), w.session.ui) {
        w_.session.window->attachReport(*this);
    }
    ~WindowReportSide() override { w_.session.window->detachReport(); }
    WindowReportSide(const WindowReportSide&) = delete;
    WindowReportSide& operator=(const WindowReportSide&) = delete;

    PrintActivity& printing() { return printing_; }

    void expandReport() override { w_.bench.columns().ExpandReport(); }
    void positionSpreadToZero() override { w_.bench.grid().PositionSpreadToZero(); }
    void jumpToResultEnd() override {
        grid::GridModel& m = w_.bench.grid().model();
        m.setActiveCell(layout::kFirstReportCol,
                        std::max(layout::row::kHeading, m.lastUsedRow() - 5));
        m.scrollActiveToTopLeft();
    }
    QString reportCaption() override {
        const QString title = w_.bench.grid().headerValue(layout::row::kReportTitle).trimmed();
        if (!title.isEmpty()) return title;
        if (!w_.session.app.reportName.isEmpty()) return w_.session.app.reportName;
        return QStringLiteral("Untitled Report");
    }
    Answer saveChangedReport() override {
        if (run_.holdClose()) return Answer::Cancel;
        return w_.bench.lifecycle().SaveChangedReport();
    }
    bool cancelActivity() override {
        if (run_.cancel()) return true;
        if (!printing_.on) return false;
        printing_.cancel = true;
        return true;
    }
    bool holdCommand(const QString& name) override { return run_.holdCommand(name); }

  private:
    ReportWindow& w_;
    RunInWindow run_;
    PrintActivity printing_;
};

}  // namespace

void attachFamilyDisplay(ReportWindow& work) {
    window::Session& s = work.session;
    if (!s.connection) return;
    window::MainWindow* mw = s.window.get();
    auto edits = std::make_shared<WindowReportEdits>(work);
    s.attachments.push_back(edits);
    display::DisplayServices ds{
        s.errors, s.app, s.settings, *s.connection, work.bench.family(), &work.bench.grid(), *edits,
        {},       {},    {}};
    // The diagram's band is the share of the work area above the report that the
    // splitter between them leaves (0.4 of it unless the user dragged the splitter).
    ds.workAreaHeight = [mw] { return mw->workArea()->height() * mw->reportSplit() / 0.4; };
    auto* widget = new display::StarDisplay(std::move(ds));
    edits->star = widget;
    mw->setFamilyDisplay(widget);
    work.familyDisplay = widget;
    work.familyWidget = widget;
    work.bench.setFamilyDisplay(widget);
}

ReportWindow::ReportWindow(window::Session& s, ReportWorkbench& b)
    : session(s),
      bench(b),
      headingView(std::make_unique<WindowHeadingView>(*this)),
      headings(b.grid(), b.family(), s.errors, s.ui, texts, *headingView) {}

ReportWindow::~ReportWindow() {
    bench.setFamilyDisplay(nullptr);
    delete familyWidget.data();
    delete area.data();
}

layout::PrintingSpecs blankPrintingSpecs(const window::Session& s) {
    return s.blankSpecs.blankPrintingSpecs();
}

ReportWindow& attachReportWindow(window::Session& s, ReportWorkbench& bench) {
    auto owned = std::make_shared<ReportWindow>(s, bench);
    s.attachments.push_back(owned);
    ReportWindow& work = *owned;
    ReportWindow* w = &work;
    ReportWorkbench* b = &bench;
    window::Session* session = &s;
    window::MainWindow& win = *s.window;
    window::MainWindow* mw = &win;
    layout::ReportGrid& grid = bench.grid();

    // ---- The report area ----
    work.area = new layout::ReportArea(grid, bench.columns());
    win.setReportGrid(work.area);
    grid.ClearSetupArea(blankPrintingSpecs(s));
    // While a report runs the grid only shows: drops and double clicks would change it.
    work.area->onDrop = [b, mw, session](const layout::DragValues& drop, int x, int y) {
        if (b->run().running()) return;
        mw->runGuarded(QStringLiteral("SS_DragDrop"), [&] {
            // A drop that finds no place says why instead of doing nothing unseen.
            if (b->columns().SS_DragDrop(drop, x, y) == 0)
                session->status->DisplayStatusBar(mw->panels(), QStringLiteral("Not dropped: "),
                                                  layout::ColumnBuilder::refusedDropText(drop));
        });
    };
    work.area->onDoubleClick = [b, mw](int col, int row) {
        if (b->run().running()) return;
        mw->runGuarded(QStringLiteral("SS_DblClick"), [&] { b->grid().onDoubleClick(col, row); });
    };
    work.area->onTitleDoubleClick = [w, mw] {
        if (w->bench.run().running()) return;
        mw->runGuarded(QStringLiteral("TitlePanel_DblClick"),
                       [&] { w->headings.TitlePanelDblClick(); });
    };

    auto status = [session, mw](const std::optional<QString>& prompt,
                                const std::optional<QString>& variable,
                                const std::optional<QString>& family) {
        session->status->DisplayStatusBar(mw->panels(), prompt, variable, family);
    };

    // ---- Column building ----
    auto columnWindow = std::make_shared<WindowColumns>(work);
    s.attachments.push_back(columnWindow);

    // ---- Commands ----
    window::ActionRegistry& a = win.actions();
    a.attach(QStringLiteral("mnuDelete"),
             [w, b] { b->columns().mnuDelete_Click(deleteFocus(*w)); });
    a.attach(QStringLiteral("mnuHideColumn"), [b] { b->columns().mnuHideColumn_Click(); });
    a.attach(QStringLiteral("mnuTitle"), [w] { w->headings.mnuTitle_Click(); });
    a.attach(QStringLiteral("mnuColEdit"), [w] { w->headings.mnuColEdit_Click(); });

    // ---- The window's report side (keys, save question, held commands, title) ----
    auto side = std::make_shared<WindowReportSide>(work);
    s.attachments.push_back(side);
    PrintActivity* printActivity = &side->printing();

    // ---- Column functions (Aggregates, Comparisons, Sequences) and the double click ----
    layout::attachColumnFunctionCommands(a, bench.functions(), grid);

    // ---- Sorting, break rows, exceptions ----
    layout::SortBreakEnv& sb = bench.sortBreak();
    auto sortAndFormat = std::make_shared<WindowSortAndFormat>(sb, win);
    s.attachments.push_back(sortAndFormat);
    layout::attachSortBreakExceptionCommands(
        [&a](const QString& n, std::function<void()> f) { return a.attach(n, std::move(f)); }, sb);

    // ---- Format Column Data ----
    auto formatEnv = std::make_shared<layout::FormatCommandEnv>(
        layout::FormatCommandEnv{grid, s.errors, bench.formats(), bench.formulas(), *s.status,
                                 win.panels(), sortAndFormat.get()});
    s.attachments.push_back(formatEnv);
    work.formatting = formatEnv.get();
    a.attach(QStringLiteral("mnuFormat"), [formatEnv] { layout::mnuFormat_Click(*formatEnv); });

    // ---- Copy Report ----
    auto copy = std::make_shared<CopyReportParts>(s.app, mw);
    copy->logic.folder = s.startDirectory;
    s.attachments.push_back(copy);
    a.attach(QStringLiteral("mnuCopyReport"), [session, b, copy, status] {
        const bool copied = mnuCopyReport_Click(
            session->errors, copy->logic, copy->form, b->grid().model(),
            ReportShape{b->grid().columnCount(), b->grid().attributeCount()}, copy->clipboard,
            [b](CopyFormat format, const QString& path) {
                return b->exportTo(format == CopyFormat::Xlsx ? ExportKind::Xlsx : ExportKind::Html,
                                   path);
            });
        // A file copy says where the file went.
        if (copied && copy->logic.options.destination == CopyDestination::File)
            status(QStringLiteral("Report copied to "),
                   QDir::toNativeSeparators(
                       QFileInfo(copy->logic.options.fileName).absoluteFilePath()),
                   std::nullopt);
    });

    // ---- Printing ----
    print::PrintServices ps;
    ps.processEvents = [] { QCoreApplication::processEvents(); };
    ps.extraPage.wanted = [w] {
        return w->afterPrintedTable.wanted && w->afterPrintedTable.wanted();
    };
    ps.extraPage.draw = [w](print::PrintSurface& surface, double left, double top, double width,
                            double height) {
        if (w->afterPrintedTable.draw) w->afterPrintedTable.draw(surface, left, top, width, height);
    };
    auto printProgress = std::make_shared<WindowPrintProgress>(win, *printActivity);
    s.attachments.push_back(printProgress);
    ps.progress = printProgress.get();
    auto printing = std::make_shared<WindowPrint>(work);
    s.attachments.push_back(printing);
    printing->module =
        print::attachPrintCommands(a, s.errors, grid, s.print, *s.keys, *printing, s.busy, ps, mw);
    work.printing = printing->module.get();

    // The empty window offers the families of the metadata database to start on.
    try {
        std::unique_ptr<engine::Database> meta = s.meta->OpenMetaDB(s.settings.metadataPath);
        QStringList families;
        auto rs = meta->openRecordset(QStringLiteral("SELECT Fam.FamilyName FROM Fam;"),
                                      engine::kSnapshot);
        for (; !rs->eof(); rs->moveNext()) {
            const QString f = rs->value(QStringLiteral("FamilyName")).toString().trimmed();
            if (!f.isEmpty() && !families.contains(f)) families << f;
        }
        rs->close();
        meta->close();
        win.setStartFamilies(families);
    } catch (const std::exception&) {
        // Without the list the hint still says how to start.
    }

    attachFamilyDisplay(work);
    attachWindowSides(work);
    attachGroupsAndStudies(work);
    attachDrill(work);
    attachChart(work);
    attachFamilyCommands(work);
    return work;
}

}  // namespace vl::reports
