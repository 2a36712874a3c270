// The main window as a user of a desktop program meets it, on the sample warehouse and
// its sample reports: what the grid shows of a run report, the window's title and status
// texts, the fonts a print falls back to, and the small faults of a working session.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QTest>
#include <QTreeView>

#include "reports/forms/chooser_form.h"
#include "groups/forms/browser_form.h"
#include "groups/studies.h"
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStatusBar>
#include <QTabBar>
#include "tests/reports/window_fixture.h"

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace vl::reports {
namespace {

class WindowDesktopTest : public test::WindowFixture {
  protected:
    void SetUp() override {
        makeSample(testDirName("windowdesktop_"), {.factRows = 300, .sampleReports = true});
        kept = start({.queryFolder = folder + "/Query",
                      .programFile = vltest::freshDir("windowdesktop_program") + "/velmora",
                      .size = QSize(1280, 800),
                      .show = true,
                      .settle = true});
        ASSERT_NE(session, nullptr);
        ASSERT_NE(work, nullptr);
    }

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

    // A dropped column shows, a deleted one goes, and a closed report shows none.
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
    EXPECT_EQ(hiddenFrom(), layout::kFirstReportCol);
    EXPECT_TRUE(allHiddenFrom(layout::kFirstReportCol));
}

}  // namespace
}  // namespace vl::reports
