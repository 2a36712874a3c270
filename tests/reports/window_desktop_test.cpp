// The main window as a user of a desktop program meets it, on the sample warehouse and
// its sample reports: what the grid shows of a run report, the window's title and status
// texts, the fonts a print falls back to, and the small faults of a working session.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHeaderView>
#include <QMainWindow>
#include <QMimeData>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStatusBar>
#include <QTabBar>
#include "app/forms/options_form.h"
#include "app/window_store.h"
#include "groups/forms/browser_form.h"
#include "groups/studies.h"
#include "layout/forms/exceptn_form.h"
#include "query/setup_cells.h"
#include "reports/forms/chooser_form.h"
#include "reports/report_definition.h"
#include "tests/groups/groups_fixture.h"
#include "tests/reports/window_fixture.h"
#include "tests/support/panel_window_status.h"

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace vl::reports {
namespace {

class WindowDesktopTest : public test::WindowFixture {
  protected:
    void SetUp() override {
        makeSample(testDirName("windowdesktop_"), {.factRows = 300, .sampleReports = true});
        test::ProgramSpec spec{
            .queryFolder = folder + "/Query",
            .programFile = vltest::freshDir("windowdesktop_program") + "/velmora",
            .size = QSize(1280, 800),
            .show = true,
            .settle = true};
        adjust(spec);
        kept = start(spec);
        ASSERT_NE(session, nullptr);
        ASSERT_NE(work, nullptr);
    }

    // A fixture's own program start.
    virtual void adjust(test::ProgramSpec&) {}

    grid::GridView* view() { return work->area->view(); }

    void openReport(const QString& file) {
        chooseReportFile(file);
        trigger("mnuopen");
        ASSERT_EQ(session->app.reportName, file);
        ASSERT_EQ(session->app.commandState, "SOME COLUMNS REPORT");
    }
};

// The companion columns that hold a run's atoms, and every column past the report's
// last, are the model's: the view shows the report columns only, and follows their count.
TEST_F(WindowDesktopTest, GridShowsOnlyTheReportColumns) {
    openReport("rep00004.qry");
    trigger("mnuCreateReport");
    ASSERT_EQ(session->app.commandState, "RUN REPORT");
    layout::ReportGrid& g = grid();
    grid::GridTableModel* m = view()->tableModel();
    const int last = g.lastReportCol();
    const int companion = last + g.stride();
    // The run fetched the atoms into the companions, which the model keeps.
    ASSERT_FALSE(g.cellText(companion, 73).isEmpty());
    ASSERT_GT(g.model().lastUsedCol(), last);

    auto hiddenFrom = [&] {
        for (int c = layout::kFirstReportCol; c <= g.model().maxCols(); ++c)
            if (view()->isColumnHidden(m->viewCol(c))) return c;
        return g.model().maxCols() + 1;
    };
    auto allHiddenFrom = [&](int first) {
        for (int c = first; c <= g.model().maxCols(); ++c)
            if (!view()->isColumnHidden(m->viewCol(c))) return false;
        return true;
    };
    EXPECT_EQ(hiddenFrom(), last + 1);
    EXPECT_TRUE(allHiddenFrom(last + 1));

    // Scrolled right as far as it goes, the last column shown is the report's last.
    QScrollBar* bar = view()->horizontalScrollBar();
    bar->setValue(bar->maximum());
    QCoreApplication::processEvents();
    const int rightmost = view()->columnAt(view()->viewport()->width() - 1);
    EXPECT_TRUE(rightmost == -1 || m->gridCol(rightmost) <= last) << m->gridCol(rightmost);

    // A dropped column shows, a deleted one goes, and a blank report shows its first.
    dropOnGrid(factDrag("DOLLAR_COST"), rightOfLastColumn());
    ASSERT_EQ(g.lastReportCol(), last + 1);
    EXPECT_EQ(hiddenFrom(), last + 2);
    EXPECT_TRUE(allHiddenFrom(last + 2));
    view()->selectColumn(m->viewCol(last + 1));
    ui.answer(Answer::Yes);
    trigger("mnuDelete");
    ASSERT_EQ(g.lastReportCol(), last);
    EXPECT_EQ(hiddenFrom(), last + 1);
    ui.answer(Answer::No);
    trigger("mnuClose");
    ASSERT_EQ(session->app.commandState, "CLOSE REPORT");
    EXPECT_EQ(hiddenFrom(), layout::kFirstReportCol + 1);
    EXPECT_TRUE(allHiddenFrom(layout::kFirstReportCol + 1));
}

// The program with its settings store and the desktop's fonts for the printer.
class WindowSettingsTest : public WindowDesktopTest {
  protected:
    void adjust(test::ProgramSpec& spec) override {
        spec.shellSettings = true;
        spec.printerFonts = QFontDatabase::families();
    }
};

// Options closed with OK while no font is chosen (the stored one is not on this desktop)
// keeps the stored default font: an empty one would be no font at all.
TEST_F(WindowSettingsTest, OptionsWithoutAChosenFontKeepTheStoredFont) {
    QSettings store(QStringLiteral("Velmora"), QStringLiteral("Velmora"));
    const QString before = store.value("Default Font").toString();
    ASSERT_FALSE(before.isEmpty());
    bool activated = false;
    int selected = 0;
    ui.onForm("Options", [&](NamedForm& f) {
        auto& form = dynamic_cast<OptionsForm&>(f);
        form.activate();
        activated = true;
        form.logic().selectedFont = -1;
        selected = form.logic().selectedFont;
        return form.logic().ok() ? 1 : 0;
    });
    trigger("mnuOptions");
    ASSERT_TRUE(activated);
    EXPECT_EQ(selected, -1);
    store.sync();
    EXPECT_EQ(store.value("Default Font").toString(), before);
}

// The status bar's texts of the chooser and of the report's opening clear once a report
// is open: after New Report by a double click (whose mouse release the desktop delivers
// while the report is being opened), after a drill across and after a drill down.
TEST_F(WindowDesktopTest, StatusTextsClearOnceTheReportIsOpen) {
    auto statusClear = [this](const char* after) {
        EXPECT_EQ(panel("Prompt"), "") << after;
        EXPECT_EQ(panel("Variable"), "") << after;
    };
    ui.onForm("frmOpenRep", [](NamedForm& f) {
        auto& form = dynamic_cast<ChooserQtForm&>(f);
        form.show();
        QWidget* tree = form.tree()->viewport();
        const QPoint at =
            form.tree()
                ->visualRect(form.indexOf(form.chooser().tree().findKey(sample::kSalesFamily)))
                .center();
        // Press and release, then the second press: the double click.
        QTest::mouseClick(tree, Qt::LeftButton, {}, at);
        EXPECT_EQ(form.chooser().message(), "Press 'New Report' button");
        QTest::mousePress(tree, Qt::LeftButton, {}, at);
        QCoreApplication::postEvent(
            tree, new QMouseEvent(QEvent::MouseButtonRelease, at, tree->mapToGlobal(at),
                                  Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
        QMouseEvent dbl(QEvent::MouseButtonDblClick, at, tree->mapToGlobal(at), Qt::LeftButton,
                        Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(tree, &dbl);
        QCoreApplication::processEvents();
        return form.chooser().hidden() ? 1 : 0;
    });
    trigger("mnuNewReport");
    QCoreApplication::processEvents();
    ASSERT_EQ(session->app.commandState, "SOME COLUMNS REPORT");
    ASSERT_EQ(session->app.familyName, sample::kSalesFamily);
    statusClear("New Report by a double click");

    ui.answer(Answer::No);
    openReport("rep00001.qry");
    trigger("mnuCreateReport");
    ASSERT_EQ(session->app.commandState, "RUN REPORT");
    onChooser([&](ReportChooser& c) {
        c.nodeClick(c.tree().findKey(sample::kInventoryFamily));
        c.cmdDARep();
        return 1;
    });
    trigger("mnuDrillAcross");
    ASSERT_EQ(session->app.familyName, sample::kInventoryFamily);
    statusClear("Drill Across");

    ui.answer(Answer::No);
    openReport("rep00001.qry");
    trigger("mnuCreateReport");
    view()->selectColumn(view()->tableModel()->viewCol(6));
    chooseReportFile("rep00005.qry");
    trigger("mnuDefineDrillDown");
    ASSERT_EQ(grid().GetDrillDownReport(6), "rep00005.qry");
    grid().model().clearSelection();
    grid().model().setActiveCell(6, 74);
    ui.answer(Answer::No);
    trigger("mnuDrillDown");
    ASSERT_EQ(session->app.reportName, "rep00005.qry");
    statusClear("Drill Analysis");
}

// The window's activation and resize write through the session's status display: the
// activation keeps the panels' texts as its memory, the resize clears them.
TEST_F(WindowDesktopTest, ActivationAndResizeGoThroughTheSessionsStatusWriter) {
    window::MainWindow& w = *session->window;
    w.panels().setPanelText(panel::kPrompt, "Prompt text");
    w.panels().setPanelText(panel::kVariable, "Variable text");
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(&w, &activate);
    EXPECT_EQ(session->status->rememberedPrompt(), "Prompt text");
    EXPECT_EQ(session->status->rememberedVariable(), "Variable text");

    w.resize(w.width() - 40, w.height() - 30);
    QCoreApplication::processEvents();
    EXPECT_EQ(panel("Prompt"), "");
    EXPECT_EQ(panel("Variable"), "");
    EXPECT_EQ(session->status->rememberedPrompt(), "");
}

// The diagnostic log names the open report whatever the user did last (after an open the
// current operation is the star diagram's "Select Fields Tab"), and a drill target while
// one is being chosen.
TEST_F(WindowDesktopTest, DiagnosticLogNamesTheOpenReport) {
    auto logLine = [this] {
        ui.typeInput(QStringLiteral("what the log says"));
        trigger("mnuReportBug");
        QFile f(session->errors.state().lastLogFile);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
        const QStringList lines = QString::fromLocal8Bit(f.readAll()).split('\n');
        QStringList named;
        for (const QString& l : lines)
            if (l.startsWith("The report Name : ")) named << l;
        return named;
    };
    openReport("rep00002.qry");
    EXPECT_EQ(logLine(), QStringList({"The report Name : rep00002.qry"}));
    trigger("mnuCreateReport");
    EXPECT_EQ(logLine(), QStringList({"The report Name : rep00002.qry"}));
}

// The report chooser's texts end with the chooser, however it closes.
TEST_F(WindowDesktopTest, StatusTextsEndWithTheChooser) {
    struct Case {
        const char* command;
        bool reportOpen;
    } cases[] = {{"mnuNewReport", false},
                 {"mnuopen", false},
                 {"mnuSelDel", false},
                 {"mnuDrillAcross", true},
                 {"mnuNewReport", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        if (c.reportOpen && session->app.commandState == "CLOSE REPORT") {
            openReport("rep00001.qry");
            trigger("mnuCreateReport");
        }
        QString shown;
        onChooser([&](ReportChooser& chooser) {
            shown = chooser.message().isEmpty() ? panel("Variable") : chooser.message();
            return 0;  // closed with the window's button
        });
        trigger(c.command);
        EXPECT_FALSE(shown.isEmpty());
        EXPECT_EQ(panel("Prompt"), "");
        EXPECT_EQ(panel("Variable"), "");
    }
}

// The window title names the open report and marks unsaved changes; Ctrl+S saves.
TEST_F(WindowDesktopTest, TitleShowsTheReportAndItsChangeMark) {
    QMainWindow* w = session->window.get();
    const QString dash = QString(" ") + QChar(0x2014) + " Velmora";
    EXPECT_EQ(w->windowTitle(), "Velmora");
    openReport("rep00001.qry");
    EXPECT_EQ(w->windowTitle(), "Sales by Region and Department" + dash);

    // An edit through a command marks the title at once.
    ui.typeInput(QStringLiteral("Sales by Region"));
    trigger("mnuTitle");
    EXPECT_EQ(w->windowTitle(), "Sales by Region*" + dash);

    // Ctrl+S saves the report: the mark goes.
    ui.typeInput(QStringLiteral("Regional sales"));  // a descriptor, if asked
    w->activateWindow();
    QTest::keyClick(w, Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(session->app.reportChanged);
    EXPECT_EQ(w->windowTitle(), "Sales by Region" + dash);
    EXPECT_EQ(inspectReportFile(folder + "/Query/rep00001.qry").header.title, "Sales by Region");

    // An edit by the mouse in the star diagram marks it once the click is done.
    const int d = dimensionIndex("STORE");
    const int row = listRow("STORE", "West Region", true);
    ASSERT_GE(row, 0);
    star().dimensionNames()->setCurrentRow(d);
    QListWidget* list = star().dimensionList(d);
    list->setCurrentRow(row);
    ASSERT_TRUE(star().DimensionList_MouseDown(d, row, false));
    const QPoint at = list->visualItemRect(list->item(row)).center();
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at);
    QCoreApplication::processEvents();
    ASSERT_TRUE(session->app.reportChanged);
    EXPECT_EQ(w->windowTitle(), "Sales by Region*" + dash);

    ui.answer(Answer::No);
    trigger("mnuClose");
    EXPECT_EQ(w->windowTitle(), "Velmora");
    // A new report has no title yet.
    newReport(sample::kSalesFamily);
    EXPECT_EQ(w->windowTitle(), "Untitled Report" + dash);
}

// Scrolled down, the heading row stays above the data, drawn below the column letters;
// the rows keep their numbers, and the heading takes drops and double clicks as row 72.
TEST_F(WindowDesktopTest, HeadingRowStaysAboveTheScrolledRows) {
    openReport("rep00001.qry");
    trigger("mnuCreateReport");
    ASSERT_EQ(session->app.commandState, "RUN REPORT");
    QCoreApplication::processEvents();
    grid::GridView* v = view();
    QHeaderView* header = v->horizontalHeader();
    const int letters = header->height();
    ASSERT_EQ(v->frozenBandHeight(), 0);
    const int headingHeight = v->rowHeight(0);
    // The heading cell of the first data column, as the grid shows it unscrolled.
    const int dataCol = v->tableModel()->viewCol(grid().firstDataCol());
    const QRect cellRect(v->columnViewportPosition(dataCol), v->rowViewportPosition(0),
                         v->columnWidth(dataCol), headingHeight);
    const QImage unscrolled = v->viewport()->grab(cellRect).toImage();

    ASSERT_GT(v->verticalScrollBar()->maximum(), 5) << "too few rows to scroll";
    v->verticalScrollBar()->setValue(5);
    QCoreApplication::processEvents();
    EXPECT_EQ(grid().model().topRow(), layout::row::kHeading + 5);
    EXPECT_EQ(v->frozenBandHeight(), headingHeight);
    EXPECT_EQ(header->height(), letters + headingHeight);
    // The first row under the heading keeps its number (row 77 is row 6).
    EXPECT_EQ(v->model()->headerData(v->rowAt(1), Qt::Vertical).toString(), "6");
    // The band shows the heading as the grid showed it.
    const QRect band(header->sectionViewportPosition(dataCol), letters,
                     header->sectionSize(dataCol), headingHeight);
    const QImage banded = header->viewport()->grab(band).toImage();
    ASSERT_EQ(banded.size(), unscrolled.size());
    // The same text in the same place: the same ink, inside the cell's grid lines.
    auto ink = [](const QImage& img) {
        const QRgb background = img.pixel(img.width() / 2, 2);
        int n = 0;
        for (int y = 2; y < img.height() - 2; ++y)
            for (int x = 2; x < img.width() - 2; ++x)
                if (qGray(img.pixel(x, y)) < qGray(background) - 60) ++n;
        return n;
    };
    EXPECT_GT(ink(unscrolled), 20);
    EXPECT_NEAR(ink(banded), ink(unscrolled), ink(unscrolled) / 10);

    // A double click and a drop on the band are the heading row's.
    QSignalSpy clicked(v, &grid::GridView::cellDoubleClicked);
    const QPoint at(band.center());
    QTest::mouseDClick(header->viewport(), Qt::LeftButton, {}, at);
    ASSERT_EQ(clicked.size(), 1);
    EXPECT_EQ(clicked[0][0].toInt(), grid().firstDataCol());
    EXPECT_EQ(clicked[0][1].toInt(), layout::row::kHeading);
    ui.clearScript();
    const int columns = grid().columnCount();
    const QPoint right(
        header->sectionViewportPosition(v->tableModel()->viewCol(grid().lastReportCol())) +
            header->sectionSize(v->tableModel()->viewCol(grid().lastReportCol())) - 2,
        letters + headingHeight / 2);
    EXPECT_TRUE(
        dragAndDrop(header->viewport(), factDrag("DOLLAR_COST").toMimeText(), right, false));
    EXPECT_EQ(grid().columnCount(), columns + 1);

    // Back at the top the heading is the grid's first row again.
    v->verticalScrollBar()->setValue(0);
    QCoreApplication::processEvents();
    EXPECT_EQ(v->frozenBandHeight(), 0);
    EXPECT_EQ(header->height(), letters);
}

// Room to work: the splitter between the diagram and the report, View > Full Report, and
// a chooser that opens with its families expanded, its Open and Cancel buttons, at the
// size the user left it.
TEST_F(WindowDesktopTest, SplitterFullReportAndChooserGiveRoomToWork) {
    openReport("rep00001.qry");
    window::MainWindow& w = *session->window;
    QCoreApplication::processEvents();
    QWidget* handle = w.splitHandle();
    ASSERT_TRUE(handle->isVisible());
    const QRect frame = w.reportFrame()->geometry();
    const int diagram = star().factPanel()->height();
    // Dragged 120 pixels down: the report starts lower, the diagram grows with its band.
    const QPoint grip = handle->rect().center();
    QTest::mousePress(handle, Qt::LeftButton, {}, grip);
    QMouseEvent move(QEvent::MouseMove, QPointF(grip + QPoint(0, 120)),
                     QPointF(handle->mapToGlobal(grip + QPoint(0, 120))), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &move);
    // The handle moved with the pointer: the button comes up over its middle again.
    QTest::mouseRelease(handle, Qt::LeftButton, {}, grip);
    QCoreApplication::processEvents();
    EXPECT_NEAR(w.reportFrame()->geometry().top(), frame.top() + 120, 2);
    EXPECT_NEAR(w.reportFrame()->geometry().bottom(), frame.bottom(), 1);
    EXPECT_GT(star().factPanel()->height(), diagram + 80);
    EXPECT_GT(w.reportFrame()->geometry().top(), star().factPanel()->geometry().bottom());
    const double split = w.reportSplit();
    EXPECT_NEAR(windowSetting("Report Split").toDouble(), split, 1e-9);
    // Remembered: the next window starts with it.
    {
        AppState app;
        ScriptedInteraction quiet;
        vltest::PanelWindowStatus status;
        window::MainWindow next(app, quiet, status);
        EXPECT_NEAR(next.reportSplit(), split, 1e-9);
    }

    // View > Full Report gives the report the whole window, and back.
    QAction* full = session->window->actions().action("mnuFullReport");
    ASSERT_NE(full, nullptr);
    EXPECT_TRUE(full->isEnabled());
    EXPECT_FALSE(full->isChecked());
    trigger("mnuFullReport");
    EXPECT_EQ(session->app.reportAreaMode, "Full");
    EXPECT_TRUE(full->isChecked());
    EXPECT_LT(w.reportFrame()->geometry().top(), frame.top());
    EXPECT_FALSE(handle->isVisible());
    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_EQ(session->app.reportAreaMode, "Half");
    EXPECT_FALSE(full->isChecked());
    EXPECT_TRUE(handle->isVisible());
    w.setReportSplit(0.4, true);

    // The chooser, resized by the user, opens next time at that size.
    QSize openedAt;
    bool expanded = true, openShown = false, openWorks = true, cancelShown = false;
    auto chooser = [&](std::function<void(ChooserQtForm&)> look) {
        ui.onForm("frmOpenRep", [&, look](NamedForm& f) {
            auto& form = dynamic_cast<ChooserQtForm&>(f);
            QTimer::singleShot(0, [&form, look] {
                look(form);
                form.findChild<QPushButton*>("cmdCancel")->click();
            });
            return form.exec();
        });
        trigger("mnuopen");
    };
    chooser([&](ChooserQtForm& form) {
        const ChooserTree& t = form.chooser().tree();
        for (int family : t.children(0))
            expanded = expanded && form.tree()->isExpanded(form.indexOf(family));
        auto* open = form.findChild<QPushButton*>("cmdOpenRep");
        openShown = open->isVisible();
        openWorks = open->isEnabled();
        cancelShown = form.findChild<QPushButton*>("cmdCancel")->isVisible();
        form.resize(760, 610);
    });
    EXPECT_TRUE(expanded);
    EXPECT_TRUE(openShown);
    EXPECT_FALSE(openWorks);  // until a report is chosen
    EXPECT_TRUE(cancelShown);
    EXPECT_EQ(session->app.reportName, "rep00001.qry");  // Cancel opened nothing
    chooser([&](ChooserQtForm& form) { openedAt = form.size(); });
    EXPECT_EQ(openedAt, QSize(760, 610));
}

// Feedback: the empty window says how to start; a drag over the grid marks where its
// drop goes, a refused drop says why; Create Group and Run Batch say where their results
// went.
TEST_F(WindowDesktopTest, FeedbackOnStartDragsAndResults) {
    window::MainWindow& w = *session->window;
    QLabel* hint = w.startHint();
    ASSERT_TRUE(hint->isVisible());
    EXPECT_TRUE(hint->text().contains("New Report") && hint->text().contains("Ctrl+N"));
    EXPECT_TRUE(hint->text().contains("Open Report") && hint->text().contains("Ctrl+O"));
    EXPECT_TRUE(hint->text().contains(sample::kSalesFamily)) << hint->text().toStdString();

    openReport("rep00001.qry");
    EXPECT_FALSE(hint->isVisible());
    grid::GridView* v = view();
    grid::GridTableModel* m = v->tableModel();
    auto dragOver = [&](const display::DragValues& drag, int col) {
        QMimeData mime;
        mime.setText(drag.toMimeText());
        const int vc = m->viewCol(col);
        const QPoint at(v->columnViewportPosition(vc) + v->columnWidth(vc) / 2, 30);
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(v->viewport(), &enter);
        QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(v->viewport(), &move);
        return v->dropIndicator();
    };
    const int data = grid().firstDataCol();
    const int vd = m->viewCol(data);
    // A fact over a data column goes in before it: a bar on that column's left edge.
    const QRect bar = dragOver(factDrag("DOLLAR_COST"), data);
    EXPECT_LE(bar.width(), 4);
    EXPECT_NEAR(bar.center().x(), v->columnViewportPosition(vd), 2);
    // A group lands on the data column: the column is marked.
    const QRect onColumn = dragOver(dimensionDrag("STORE", "West Region", true), data);
    EXPECT_EQ(onColumn.left(), v->columnViewportPosition(vd));
    EXPECT_EQ(onColumn.width(), v->columnWidth(vd));
    // Over a row header a group has no place: nothing is marked; leaving clears the mark.
    EXPECT_TRUE(dragOver(dimensionDrag("STORE", "West Region", true), 4).isEmpty());
    dragOver(factDrag("DOLLAR_COST"), data);
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(v->viewport(), &leave);
    EXPECT_TRUE(v->dropIndicator().isEmpty());

    // A fact dropped on a row header is refused, and the status bar says why.
    const int columns = grid().columnCount();
    dropOnGrid(factDrag("DOLLAR_COST"), inColumn(4));
    EXPECT_EQ(grid().columnCount(), columns);
    EXPECT_EQ(panel("Prompt"), "Not dropped: ");
    EXPECT_EQ(panel("Variable"), "A fact goes among the data columns, right of the row headers");

    // Create Group in the browser says where the group went.
    QString saved;
    const int product = dimensionIndex("PRODUCT");
    star().dimensionNames()->setCurrentRow(product);
    ui.typeInput(QStringLiteral("Frozen Foods"));
    ui.onForm("Browser", [&](NamedForm& f) {
        auto& form = dynamic_cast<BrowserForm&>(f);
        QListWidget* list = form.dimensionList();
        list->setCurrentRow(static_cast<int>(form.logic().listEntries().indexOf("DEPARTMENT")));
        emit list->itemDoubleClicked(list->currentItem());
        auto* values = form.findChild<QListWidget*>("Attribute0");
        const auto found = values->findItems("Frozen", Qt::MatchExactly);
        if (found.size() != 1) return 0;
        emit values->itemClicked(found[0]);
        form.action("mnuCreateVariable")->trigger();
        saved = form.findChild<QStatusBar*>()->currentMessage();
        return 1;
    });
    star().browseButton(product)->click();
    EXPECT_EQ(saved,
              "Group Frozen Foods saved in PRODUCT_GP of " + folder + "/" + sample::kWarehouseFile);

    // Run Batch: the reports written, failed and cut, and the log's full path.
    ui.answer(Answer::No);  // the changed report is not saved
    ui.typeInput(QStringLiteral("Nightly"));
    trigger("mnuBatch");
    EXPECT_TRUE(panel("Prompt").startsWith("Batch Nightly: 6 written, 0 failed, 0 cut. Log: "))
        << panel("Prompt").toStdString();
    EXPECT_TRUE(QFileInfo(panel("Variable")).isAbsolute());
    EXPECT_TRUE(QFileInfo::exists(panel("Variable"))) << panel("Variable").toStdString();

    ui.answer(Answer::No);
    trigger("mnuClose");
    EXPECT_TRUE(hint->isVisible());
}

// The content streams of a PDF file, inflated.
QByteArray pdfContent(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray data = f.readAll();
    QByteArray out;
    for (qsizetype at = data.indexOf("stream"); at >= 0; at = data.indexOf("stream", at + 6)) {
        qsizetype begin = at + 6;
        if (data.mid(begin, 2) == "\r\n")
            begin += 2;
        else if (data[begin] == '\n')
            begin += 1;
        else
            continue;  // "endstream"
        const qsizetype end = data.indexOf("endstream", begin);
        if (end < 0) break;
        // qUncompress reads a zlib stream behind its 4-byte size guess.
        const qsizetype size = end - begin;
        QByteArray framed(4, '\0');
        const quint32 guess = quint32(size * 20 + 1024);
        for (int i = 0; i < 4; ++i) framed[i] = char((guess >> (24 - 8 * i)) & 0xff);
        framed += data.mid(begin, size);
        out += qUncompress(framed);
        out += "\n";
        at = end;
    }
    return out + data;  // the uncompressed parts (font names) too
}

// Break and total rows stand apart on screen and in print; exception colours print;
// month names as row headers come in calendar order.
TEST_F(WindowSettingsTest, BreakRowsExceptionsAndMonthsReadWell) {
    openReport("rep00001.qry");
    grid().model().setSelection(grid::Block::columns(4, 4));
    ui.typeInput(QStringLiteral("Total *"));
    trigger("mnuBreak");
    ui.onForm("Exceptn", [](NamedForm& f) {
        layout::ExceptnLogic& l = static_cast<layout::ExceptnForm&>(f).logic();
        l.topOption = 1;  // Top M, shown green
        l.text1 = "3";
        EXPECT_TRUE(l.ok());
        return 1;
    });
    grid().model().setSelection(grid::Block::columns(6, 6));
    trigger("mnuException");
    trigger("mnuCreateReport");
    ASSERT_EQ(session->app.commandState, "RUN REPORT");
    QCoreApplication::processEvents();

    grid::GridView* v = view();
    grid::GridTableModel* m = v->tableModel();
    int brk = 0, plain = 0;
    for (int r = 74; r < query::lastResultRow(grid()) && !brk; ++r)
        if (grid().cellText(1, r) == "break") brk = r;
    ASSERT_GT(brk, 0);
    plain = brk - 1;
    ASSERT_NE(grid().cellText(1, plain), "break");
    auto bold = [&](int r) {
        return qvariant_cast<QFont>(m->data(m->index(m->viewRow(r), 0), Qt::FontRole)).bold();
    };
    EXPECT_TRUE(bold(brk));
    EXPECT_FALSE(bold(plain));
    // A dark rule above the break row; a normal row has the grid's light line.
    v->scrollTo(m->index(m->viewRow(brk), 0));
    QCoreApplication::processEvents();
    const QImage shot = v->viewport()->grab().toImage();
    const int x = v->columnViewportPosition(0) + v->columnWidth(0) / 2;
    auto darkest = [&](int r) {
        const int y = v->rowViewportPosition(m->viewRow(r));
        int d = 255;
        for (int dy = -1; dy <= 1; ++dy)
            if (y + dy >= 0 && y + dy < shot.height())
                d = std::min(d, qGray(shot.pixel(x, y + dy)));
        return d;
    };
    EXPECT_LT(darkest(brk), 80);
    EXPECT_GT(darkest(plain), 150);

    // In print: bold text in the break rows, a rule above each, the exception's green.
    int breaks = 0;
    for (int r = 73; r <= query::lastResultRow(grid()); ++r)
        if (grid().cellText(1, r) == "break") ++breaks;
    bool green = false;
    for (int r = 73; r <= query::lastResultRow(grid()); ++r)
        if (grid().model().textColor(6, r) == 0x009600) green = true;
    ASSERT_TRUE(green);
    const QString pdf = vltest::freshDir("windowdesktop_pdf") + "/breaks.pdf";
    ui.chooseFile(pdf);
    ui.clearRecord();
    trigger("mnuPrint");
    const QByteArray content = pdfContent(pdf);
    ASSERT_FALSE(content.isEmpty());
    EXPECT_TRUE(content.contains("Bold")) << "no bold font in the PDF";
    // Green (0, 150, 0) as the PDF's fill colour of text.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("\\b0 0\\.58823\\d* 0 scn"))
                    .match(QString::fromLatin1(content))
                    .hasMatch());
    // The heading rule plus one above each break row (on a one-page report).
    EXPECT_EQ(content.count(" l\nS") + content.count(" l S"), 1 + breaks)
        << content.left(3000).toStdString();

    // Month names sort by the period table's month numbers.
    ui.answer(Answer::No);
    newReport(sample::kSalesFamily);
    dropOnGrid(dimensionDrag("PERIOD", "MONTH_NAME", false), QPoint(30, 10));
    dropOnGrid(factDrag("DOLLAR_SALES"), rightOfLastColumn());
    trigger("mnuCreateReport");
    ASSERT_EQ(session->app.commandState, "RUN REPORT");
    QStringList months;
    for (int r = 73; r <= query::lastResultRow(grid()); ++r) months << grid().cellText(4, r);
    const QStringList calendar = vltest::sqliteColumn(
        folder + "/" + sample::kWarehouseFile,
        "SELECT MONTH_NAME FROM PERIOD WHERE PERIOD_KEY IN (SELECT PERIOD_KEY FROM SALES_FACT) "
        "GROUP BY MONTH_NAME ORDER BY MIN(MONTH_NUMBER)");
    ASSERT_GT(calendar.size(), 2);
    EXPECT_EQ(months, calendar);
    QStringList alphabetical = calendar;
    alphabetical.sort();
    EXPECT_NE(months, alphabetical);
}

}  // namespace
}  // namespace vl::reports

namespace vl::reports {
namespace {

using test::ink;

// While a dialog of a column command is open over a run report (its caller's repaint
// switch off for Format Column Data), the title and group panels and the grid's cells
// still draw what they hold.
TEST_F(WindowDesktopTest, ReportAreaDrawsWhileAColumnDialogIsOpen) {
    openReport("rep00001.qry");
    trigger("mnuCreateReport");
    ASSERT_EQ(session->app.commandState, "RUN REPORT");
    grid().model().setSelection(grid::Block::columns(6, 6));
    QCoreApplication::processEvents();
    layout::ReportArea& area = *work->area;
    const int title = ink(area.titlePanel()), group = ink(area.groupPanel()),
              cells = ink(view()->viewport());
    ASSERT_GT(title, 0);
    ASSERT_GT(group, 0);
    ASSERT_GT(cells, 0);
    QStringList opened;
    for (const char* name : {"FmtFinder", "Exceptn"}) {
        ui.onForm(name, [&, name](NamedForm& f) {
            auto* dialog = dynamic_cast<QDialog*>(&f);
            if (!dialog) return 0;
            QTimer::singleShot(50, dialog, [&, dialog, name] {
                opened << name;
                SCOPED_TRACE(name);
                // Drawn on screen at all: grab() draws even what the screen would not.
                for (QWidget* part :
                     {static_cast<QWidget*>(area.titlePanel()),
                      static_cast<QWidget*>(area.groupPanel()), view()->viewport()}) {
                    EXPECT_TRUE(part->isVisible()) << part->objectName().toStdString();
                    EXPECT_TRUE(part->updatesEnabled()) << part->objectName().toStdString();
                }
                EXPECT_EQ(ink(area.titlePanel()), title);
                EXPECT_EQ(ink(area.groupPanel()), group);
                EXPECT_EQ(ink(view()->viewport()), cells);
                dialog->reject();
            });
            return f.exec();
        });
    }
    trigger("mnuFormat");
    trigger("mnuException");
    EXPECT_EQ(opened, QStringList({"FmtFinder", "Exceptn"}));
    EXPECT_EQ(ui.unanswered(), 0);
}

}  // namespace
}  // namespace vl::reports
