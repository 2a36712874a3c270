// Drill analysis over the sample warehouse: the target definition, the constraint from
// selected and exception-coloured cells, the opening of the target with the drill values,
// and the target's run restricted to the chosen rows (compared with hand-written SQL).
#include <gtest/gtest.h>

#include "query/result_keys.h"
#include "tests/drill/drill_fixture.h"

using namespace vltest;
using vl::grid::Block;

namespace {

const QString kTarget = "detail.qry";

// The source: department x region, two data columns in 2023 that drill to detail.qry.
ReportDef sourceReport() {
    ReportDef r;
    r.headers = {{"PRODUCT", "DEPARTMENT"}, {"STORE", "SALES_REGION"}};
    DataColDef sum;
    sum.atoms = {"DOLLAR_SALES"};
    sum.base["PERIOD"] = "2023";
    DataColDef count;
    count.agg = "Count";
    count.atoms = {"UNIT_SALES"};
    count.base["PERIOD"] = "2023";
    r.data = {sum, count};
    // This report-level group is what the drill hands to the target; the column filters above
    // restrict the source's own sums.
    r.reportBase["PERIOD"] = "2023";
    return r;
}

// The target: one level deeper (category), every dimension at its default group.
ReportDef targetReport() {
    ReportDef r;
    // Three headers fill columns 4 to 6, so the target's data begins in column 7, where the
    // source's began in column 6.
    r.headers = {{"PRODUCT", "DEPARTMENT"}, {"PRODUCT", "CATEGORY"}, {"STORE", "SALES_REGION"}};
    DataColDef sum;
    sum.atoms = {"DOLLAR_SALES"};
    r.data = {sum};
    return r;
}

// Writes a text as an SQL literal: Kids' Corner becomes 'Kids'' Corner'. The copy is needed
// because replace changes its string in place.
QString q(const QString& t) { return "'" + QString(t).replace("'", "''") + "'"; }

const QString kJoins =
    " FROM SALES_FACT f JOIN PRODUCT p ON f.PRODUCT_KEY = p.PRODUCT_KEY"
    " JOIN STORE s ON f.STORE_KEY = s.STORE_KEY JOIN PERIOD t ON f.PERIOD_KEY = t.PERIOD_KEY";

// Holds the grid with the source report and later the target in the same place. prepare is not
// part of SetUp because one test first changes the warehouse and another defines its own reports.
struct DrillDown : ::testing::Test {
    // A department whose name holds an apostrophe, so the drill must double it.
    void SetUp() override {
        f = std::make_unique<DrillFixture>(
            QString("drill_down_") +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    // Links both data columns, 6 and 7, to the target and runs the source, since a drill is
    // refused while a column waits for its run. The message record is cleared at the end, so a
    // test sees its own messages alone.
    void prepare() {
        f->define(sourceReport());
        f->grid.SetDrillDownReport(6, kTarget);
        f->grid.SetDrillDownReport(7, kTarget);
        f->saveReportFile(kTarget, "Category detail", targetReport());
        ASSERT_TRUE(f->runReport());
        f->meta.ui.clearRecord();
        analysis = f->makeAnalysis();
    }
    // The target's result rows (department|category|region -> the fetched sum).
    std::map<QString, double> targetRows() {
        // Reads the sums one stride right of the first data column; asking the grid for that
        // column keeps this right for reports with two or three headers.
        std::map<QString, double> out;
        const int S = f->stride();
        for (int r = f->firstResult(); r <= f->lastResult(); ++r)
            out[f->rowKey(r)] = f->grid.model().value(f->grid.firstDataCol() + S, r).number;
        return out;
    }
    // where is pasted straight after the joins, so it must begin with a blank and use their
    // aliases p, s and t. The 3 makes the first three columns the key, in the form rowKey gives.
    std::map<QString, double> handRows(const QString& where) {
        std::map<QString, double> out;
        for (const auto& [k, v] : handQuery(f->hand(),
                                            "SELECT p.DEPARTMENT, p.CATEGORY, s.SALES_REGION, "
                                            "SUM(f.DOLLAR_SALES)" +
                                                kJoins + where + " GROUP BY 1, 2, 3",
                                            3))
            out[k] = v[0].toDouble();
        return out;
    }
    // Equal sizes plus finding each wanted key show that the two key sets are the same, so an
    // extra row fails too. The sums are compared with near because they are added up in separate
    // runs.
    void expectSameRows(const std::map<QString, double>& got,
                        const std::map<QString, double>& want) {
        ASSERT_EQ(got.size(), want.size());
        for (const auto& [k, v] : want) {
            auto it = got.find(k);
            ASSERT_NE(it, got.end()) << k.toStdString();
            EXPECT_TRUE(near(it->second, v))
                << k.toStdString() << ": " << it->second << " vs " << v;
        }
    }

    // analysis is declared after f and is therefore destroyed first, while the fixture that made
    // it still exists.
    std::unique_ptr<DrillFixture> f;
    std::unique_ptr<vl::drill::DrillAnalysis> analysis;
};

}  // namespace

// Takes one drill through its whole life: constraint from a selected block, opening of the target,
// restricted run, then removal of the constraint and a second run.
TEST_F(DrillDown, SelectedBlockRestrictsTheTargetRun) {
    // Must come before prepare, which runs the source; the new name has to be in its result cells.
    sqliteExec(f->meta.warehouse(),
               {"UPDATE PRODUCT SET DEPARTMENT = 'Kids'' Corner' WHERE DEPARTMENT = 'Frozen'"});
    prepare();
    // Two rows of the Sum column, the first being a department with an apostrophe.
    int first = 0;
    for (int r = f->firstResult(); r <= f->lastResult(); ++r)
        if (f->grid.cellText(4, r) == "Kids' Corner") {
            first = r;
            break;
        }
    ASSERT_GT(first, 0);
    ASSERT_LT(first, f->lastResult());
    f->grid.model().setSelection(Block::range(6, first, 6, first + 1));
    f->grid.model().setActiveCell(6, first);
    // Read now, because the click replaces the source in the grid with the target.
    const QString d1 = f->grid.cellText(4, first), r1 = f->grid.cellText(5, first);
    const QString d2 = f->grid.cellText(4, first + 1), r2 = f->grid.cellText(5, first + 1);

    ASSERT_TRUE(analysis->mnuDrillDown_Click());
    EXPECT_TRUE(f->meta.ui.messages().empty());
    const QString expected =
        "(([PRODUCT].[DEPARTMENT] = " + q(d1) + " AND [STORE].[SALES_REGION] = " + q(r1) +
        ") or ([PRODUCT].[DEPARTMENT] = " + q(d2) + " AND [STORE].[SALES_REGION] = " + q(r2) + "))";
    EXPECT_TRUE(expected.contains("'Kids'' Corner'"));
    EXPECT_EQ(analysis->lastDrill().constraint, expected);
    EXPECT_EQ(f->meta.errors.lastActions[0], "Drill Down");
    EXPECT_EQ(f->meta.app.currentOperation, "Drill Down");
    EXPECT_EQ(f->meta.app.drillDownReportName, kTarget);
    EXPECT_EQ(f->meta.app.reportName, kTarget);
    EXPECT_EQ(f->states.last(), vl::cmdstate::kSomeColumns);

    // The target is open, the constraint survived its setup, and the source's base group
    // of PERIOD replaced the target's default where the target used it.
    EXPECT_EQ(f->grid.attributeCount(), 3);
    EXPECT_EQ(f->grid.drillDownConstraint(), expected);
    const int period = f->meta.model.dimensionIndex("PERIOD");
    EXPECT_EQ(analysis->drillValue(period), "2023");
    EXPECT_EQ(f->grid.reportBaseGroup(period).group, "2023");
    // Column 7 is the target's data column. The cell holds table, group and key join, and ends in
    // three backslashes once the C++ escapes are resolved.
    EXPECT_EQ(f->grid.baseGroupCell(7, period), "PERIOD!!!2023***[PERIOD_KEY]=[PERIOD_KEY]\\\\\\");

    ASSERT_TRUE(f->runReport());
    EXPECT_TRUE(f->meta.errors.reportSQL.contains(expected))
        << f->meta.errors.reportSQL.toStdString();
    // The year comes from the group passed on by the drill. The outer parentheses are needed
    // because AND binds tighter than OR; without them the year would restrict the first pair
    // alone.
    const QString where = " WHERE t.YEAR = 2023 AND ((p.DEPARTMENT = " + q(d1) +
                          " AND s.SALES_REGION = " + q(r1) + ") OR (p.DEPARTMENT = " + q(d2) +
                          " AND s.SALES_REGION = " + q(r2) + "))";
    const auto want = handRows(where);
    EXPECT_GE(want.size(), 2u);
    expectSameRows(targetRows(), want);
    // Fewer rows than the unrestricted target would return.
    EXPECT_LT(want.size(), handRows(" WHERE t.YEAR = 2023").size());

    // Removing the constraint runs the report again over every row.
    f->meta.app.currentOperation.clear();
    analysis->mnuRemoveDDConstraints_Click();
    // The list runs from the newest action back, so the removal came first, then the deletion of
    // the rows, then the run.
    const QStringList actions(f->meta.errors.lastActions.begin(), f->meta.errors.lastActions.end());
    EXPECT_EQ(actions.mid(0, 3),
              QStringList({"Run Report", "Delete All Rows", "Remove Drill Down Constraints"}));
    EXPECT_EQ(f->grid.drillDownConstraint(), "");
    // The year filter stays: it is in the target's base group, not in the removed constraint.
    expectSameRows(targetRows(), handRows(" WHERE t.YEAR = 2023"));
}

TEST_F(DrillDown, ExceptionColouredCellsOfTheActiveColumn) {
    prepare();
    // Without a block only the non-black cells of the active column count; the one cell a
    // click selects is the active cell, not a block.
    const struct {
        const char* name;
        bool clickSelection;
    } ways[] = {{"no selection", false}, {"the clicked cell", true}};
    for (const auto& way : ways) {
        f->grid.model().clearSelection();
        f->grid.model().setActiveCell(7, f->firstResult());
        if (way.clickSelection) f->grid.model().setSelection(Block::cell(7, f->firstResult()));
        EXPECT_EQ(analysis->cellsToUse(), std::vector<vl::drill::DrillCell>{}) << way.name;
    }
    // A block of one cell other than the active one is a block.
    f->grid.model().setSelection(Block::cell(7, f->firstResult() + 2));
    EXPECT_EQ(analysis->cellsToUse(),
              std::vector<vl::drill::DrillCell>({{7, f->firstResult() + 2}}));
    // Goes back to the clicked cell, otherwise the one-cell block would win over the colours set
    // below.
    f->grid.model().setSelection(Block::cell(7, f->firstResult()));
    const int a = f->firstResult() + 1, b = f->firstResult() + 3;
    f->grid.model().setTextColor(Block::cell(7, a), 0xff0000);
    f->grid.model().setTextColor(Block::cell(7, b), 0x009600);
    f->grid.model().setTextColor(Block::cell(6, f->firstResult()), 0xff0000);  // other column
    const std::vector<vl::drill::DrillCell> want = {{7, a}, {7, b}};
    auto match = [&](int r) {
        return "(p.DEPARTMENT = " + q(f->grid.cellText(4, r)) +
               " AND s.SALES_REGION = " + q(f->grid.cellText(5, r)) + ")";
    };
    // Built before the click, while columns 4 and 5 still show the source's department and region.
    const QString where = " WHERE t.YEAR = 2023 AND (" + match(a) + " OR " + match(b) + ")";

    ASSERT_TRUE(analysis->mnuDrillDown_Click());
    EXPECT_EQ(analysis->lastDrill().cells, want);
    ASSERT_TRUE(f->runReport());
    expectSameRows(targetRows(), handRows(where));
}

// Having no coloured cells is no refusal: the target opens without a constraint and is limited
// just by the year taken from the source.
TEST_F(DrillDown, ColumnWithoutExceptionsOpensTheTargetUnrestricted) {
    prepare();
    f->grid.model().clearSelection();
    f->grid.model().setActiveCell(6, f->firstResult());
    ASSERT_TRUE(analysis->mnuDrillDown_Click());
    EXPECT_TRUE(analysis->lastDrill().cells.empty());
    EXPECT_EQ(f->grid.drillDownConstraint(), "");
    ASSERT_TRUE(f->runReport());
    expectSameRows(targetRows(), handRows(" WHERE t.YEAR = 2023"));
}

TEST_F(DrillDown, TwoColumnsWithTheSameTargetAskInTheChooseWindow) {
    prepare();
    // One row across both data columns brings two targets into play, which is what opens the
    // window.
    f->grid.model().setSelection(Block::range(6, f->firstResult(), 7, f->firstResult()));
    // Closing the window without a line chooses nothing and opens nothing.
    // The operation is given back, so the menus follow later runs again.
    f->meta.app.currentOperation = "Open Existing Report";
    f->meta.ui.onForm("Choose", [](vl::NamedForm&) { return 0; });
    EXPECT_FALSE(analysis->mnuDrillDown_Click());
    EXPECT_EQ(f->opens, 0);
    EXPECT_EQ(f->meta.app.currentOperation, "Open Existing Report");

    QStringList lines;
    // The cast to a reference throws if the window shown under this name is not a ChooseForm, so a
    // wrong form cannot pass unnoticed.
    f->meta.ui.onForm("Choose", [&](vl::NamedForm& form) {
        auto& list = dynamic_cast<vl::drill::ChooseForm&>(form).list();
        lines = list.lines();
        EXPECT_EQ(f->meta.app.currentOperation, "Choose Drill Down Report");
        list.select(1);
        return 1;
    });
    ASSERT_TRUE(analysis->mnuDrillDown_Click());
    // There is a line for each column, file name and description parted by a tab, and equal
    // targets are not merged.
    EXPECT_EQ(lines, QStringList({kTarget + "\tCategory detail", kTarget + "\tCategory detail"}));
    EXPECT_EQ(analysis->lastDrill().targets, QStringList({kTarget, kTarget}));
    EXPECT_EQ(f->opens, 1);
    // The one row's cells in both columns each add their match.
    EXPECT_EQ(analysis->lastDrill().cells.size(), 2u);
}

// The cases run in order on one grid and build on each other: the third clears the target of
// column 6, and the fourth sets it again before it marks the column as not run.
TEST_F(DrillDown, Refusals) {
    prepare();
    struct Case {
        const char* name;
        std::function<void()> arrange;
        QString message;
    };
    const int r0 = f->firstResult();
    const std::vector<Case> cases = {
        {"no column selected",
         [&] {
             f->grid.model().clearSelection();
             f->grid.model().setActiveCell(2, r0);
         },
         vl::drill::kSelectColumnFirst},
        {"block past the last report column",
         [&] { f->grid.model().setSelection(Block::range(6, r0, 9, r0)); },
         vl::drill::kSelectWithinReport},
        {"no target in the chosen columns",
         [&] {
             // Column 7 still has its target, so the block must cover column 6 alone.
             f->grid.SetDrillDownReport(6, "");
             f->grid.model().setSelection(Block::range(6, r0, 6, r0));
         },
         vl::drill::kNoDrillTargets},
        {"report not run",
         [&] {
             // As after a column was changed: the column and its atom wait for a run.
             f->grid.SetDrillDownReport(6, kTarget);
             f->grid.SetStatus(6, "empty");
             f->grid.SetStatus(6 + f->stride(), "empty");
         },
         vl::drill::kRunBeforeDrill},
    };
    for (const Case& c : cases) {
        f->meta.ui.clearRecord();
        c.arrange();
        const QString before = f->grid.drillDownConstraint();
        EXPECT_FALSE(analysis->mnuDrillDown_Click()) << c.name;
        ASSERT_EQ(f->meta.ui.messages().size(), 1u) << c.name;
        EXPECT_EQ(f->meta.ui.messages()[0], c.message) << c.name;
        EXPECT_EQ(f->opens, 0) << c.name;
        // Leaving early must not leave the grid with its repainting suspended.
        EXPECT_FALSE(f->grid.model().repaintSuspended()) << c.name;
        EXPECT_EQ(f->grid.drillDownConstraint(), "") << c.name;
        (void)before;
    }
    // Cancel in the save question stops before anything else.
    f->grid.SetStatus(6, "full");
    // Undoes the last case for the column and its atom, so that an unrun report is not what stops
    // this drill.
    f->grid.SetStatus(6 + f->stride(), "full");
    f->grid.model().setSelection(Block::range(6, r0, 6, r0));
    f->drill.saveAnswer = vl::Answer::Cancel;
    f->meta.ui.clearRecord();
    EXPECT_FALSE(analysis->mnuDrillDown_Click());
    EXPECT_TRUE(f->meta.ui.messages().empty());
    EXPECT_EQ(f->opens, 0);
}

TEST_F(DrillDown, DefineDrillAnalysisWritesTheTargetIntoTheSelectedColumns) {
    prepare();
    QStringList captions;
    // Captured by reference below: a value plays a chosen file, and resetting it later plays a
    // cancelled chooser.
    std::optional<QString> answer = QString("other.qry");
    f->drill.choose = [&](const QString& caption) -> std::optional<QString> {
        captions << caption;
        EXPECT_EQ(f->meta.app.currentOperation, "Define Drill Down");
        return answer;
    };
    // Starts from an unchanged report with results, so the changed flag and the request for a new
    // run must come from the definition.
    f->meta.app.resultsPresent = true;
    f->meta.app.reportChanged = false;
    f->grid.model().setSelection(Block::columns(6, 7));
    ASSERT_TRUE(analysis->mnuDefineDrillDown_Click());
    EXPECT_EQ(captions, QStringList({" Choose a target report for the selected column"}));
    EXPECT_EQ(f->grid.GetDrillDownReport(6), "other.qry");
    EXPECT_EQ(f->grid.GetDrillDownReport(7), "other.qry");
    EXPECT_TRUE(f->meta.app.reportChanged);
    EXPECT_EQ(f->statusTexts, QStringList({"Report Changed |Please re-run Report"}));
    EXPECT_EQ(f->meta.errors.lastActions[0], "Define Drill Down");

    // A cancelled chooser changes nothing; no selected column asks for one.
    answer.reset();
    f->grid.model().setSelection(Block::columns(6, 6));
    EXPECT_FALSE(analysis->mnuDefineDrillDown_Click());
    EXPECT_EQ(f->grid.GetDrillDownReport(6), "other.qry");
    f->grid.model().setSelection(Block::columns(1, 2));
    f->meta.ui.clearRecord();
    EXPECT_FALSE(analysis->mnuDefineDrillDown_Click());
    EXPECT_EQ(f->meta.ui.messages(), std::vector<QString>({vl::drill::kSelectColumnFirst}));
}

// Drills from region and day to store and day, so the constraint mixes text and date literals.
TEST_F(DrillDown, DateRowHeaderOnAccess) {
    ReportDef src;
    src.headers = {{"STORE", "SALES_REGION"}, {"PERIOD", "PERIOD_DATE"}};
    DataColDef sum;
    sum.atoms = {"DOLLAR_SALES"};
    src.data = {sum};
    f->define(src);
    // Type 8 is the date type for literals, so the header in column 5 is written between # signs.
    f->grid.SetColDataType(5, 8);
    f->grid.SetDrillDownReport(6, kTarget);
    ReportDef target;
    target.headers = {{"STORE", "STORE_NAME"}, {"PERIOD", "PERIOD_DATE"}};
    target.data = {sum};
    f->saveReportFile(kTarget, "Stores by day", target);
    ASSERT_TRUE(f->runReport());
    analysis = f->makeAnalysis();
    const int r0 = f->firstResult();
    f->grid.model().setSelection(Block::range(6, r0, 6, r0 + 1));
    const QString reg1 = f->grid.cellText(4, r0), reg2 = f->grid.cellText(4, r0 + 1);
    auto dayOf = [&](int r) {
        // A day serial counts from 30 December 1899, so 35069 is 5 January 1996. Unreadable text
        // is recorded as a failure, and 0 lets the test go on.
        const auto serial = vl::query::parseDateText(f->grid.cellText(5, r));
        EXPECT_TRUE(serial) << f->grid.cellText(5, r).toStdString();
        return QDate(1899, 12, 30).addDays(qint64(serial.value_or(0)));
    };
    const QDate day1 = dayOf(r0), day2 = dayOf(r0 + 1);

    ASSERT_TRUE(analysis->mnuDrillDown_Click());
    // No leading zeros: 5 January 1996 becomes #1/5/1996#.
    auto us = [](const QDate& d) {
        return QString("#%1/%2/%3#").arg(d.month()).arg(d.day()).arg(d.year());
    };
    EXPECT_EQ(analysis->lastDrill().constraint,
              "(([STORE].[SALES_REGION] = " + q(reg1) + " AND [PERIOD].[PERIOD_DATE] = " +
                  us(day1) + ") or ([STORE].[SALES_REGION] = " + q(reg2) +
                  " AND [PERIOD].[PERIOD_DATE] = " + us(day2) + "))");
    ASSERT_TRUE(f->runReport());
    // The hand-written SQL needs the day as ISO text, for that day '1996-01-05'.
    auto iso = [](const QDate& d) { return q(d.toString(Qt::ISODate)); };
    const auto want =
        handQuery(f->hand(),
                  "SELECT s.STORE_NAME, t.PERIOD_DATE, SUM(f.DOLLAR_SALES)" + kJoins +
                      " WHERE (s.SALES_REGION = " + q(reg1) + " AND t.PERIOD_DATE = " + iso(day1) +
                      ") OR (s.SALES_REGION = " + q(reg2) + " AND t.PERIOD_DATE = " + iso(day2) +
                      ") GROUP BY 1, 2",
                  2);
    ASSERT_FALSE(want.empty());
    // Compares the number of rows and the grand total, not row by row. Neither report sets a
    // PERIOD group, so no year filter appears in the SQL.
    EXPECT_EQ(f->resultRows(), int(want.size()));
    double gotTotal = 0, wantTotal = 0;
    for (int r = f->firstResult(); r <= f->lastResult(); ++r)
        gotTotal += f->grid.model().value(6 + f->stride(), r).number;
    for (const auto& [k, v] : want) wantTotal += v[0].toDouble();
    EXPECT_TRUE(near(gotTotal, wantTotal)) << gotTotal << " vs " << wantTotal;
}
