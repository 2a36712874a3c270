// The calculation pass as the program runs it: reports defined in the real main window on
// a copy of the sample warehouse, run with Run Report (DoCreateReport and the calculation
// pass as the window wires them), every shown value compared with hand-written SQL on
// the same warehouse file.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSqlDatabase>
#include <QTime>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <set>

#include "groups/studies.h"
#include "tests/query/report_fixture.h"
#include "tests/reports/window_fixture.h"

namespace vl::reports {
namespace {

using test::Rows;
using test::Shown;

constexpr int kA = layout::kFirstReportCol;  // report column A

class CalcWindowTest : public test::WindowFixture {
  protected:
    void SetUp() override {
        // A warehouse of its own: Create Study from Report writes into it.
        makeSample(testDirName("calcwindow_"), {.factRows = 3000});
        test::ProgramSpec spec;
        spec.queryFolder = folder;
        spec.programFile = folder + "/bin/velmora";
        kept = start(spec);
        ASSERT_NE(session, nullptr);
        newReport(sample::kSalesFamily);
        connection = "calcwindow-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", connection);
        db.setDatabaseName(folder + "/" + sample::kWarehouseFile);
        ASSERT_TRUE(db.open());
    }
    void TearDown() override {
        kept.reset();
        QSqlDatabase::database(connection).close();
        QSqlDatabase::removeDatabase(connection);
    }

    // A new report of the sales family holding `r` (the definition the layout code writes).
    void define(const vltest::ReportDef& r) {
        if (grid().columnCount() > 0) {
            trigger("mnuClose");
            newReport(sample::kSalesFamily);
        }
        vltest::writeReport(grid(), work->bench.family(), r);
        work->bench.setCounts(grid().columnCount(), grid().attributeCount());
        work->bench.setDimensionCount(grid().dimensionCount());
    }
    // Run Report from the menu; the messages it showed.
    std::vector<QString> run() {
        ui.clearRecord();
        trigger("mnuCreateReport");
        return ui.messages();
    }
    Rows sql(const QString& text, int keys) {
        return test::sqlRows(QSqlDatabase::database(connection), text, keys);
    }
    static std::string sorted(QStringList keys) {
        keys.sort();
        return keys.join(", ").toStdString();
    }

    QString connection;
};

vltest::DataColDef sumOf(const QString& fact) {
    vltest::DataColDef d;
    d.atoms = {fact};
    return d;
}
vltest::DataColDef columnCalculation(const QString& formula) {
    vltest::DataColDef d;
    d.agg = "Column Calculation";
    d.formula = formula;
    return d;
}

// Sales, cost and units of each store.
const char* kByStore =
    "SELECT s.STORE_NAME, SUM(f.DOLLAR_SALES), SUM(f.DOLLAR_COST), SUM(f.UNIT_SALES) "
    "FROM SALES_FACT f JOIN STORE s ON s.STORE_KEY = f.STORE_KEY GROUP BY s.STORE_NAME";

// The stores of `rows` with the `count` largest (or smallest) values of field `field`.
QStringList extremes(const Rows& rows, size_t field, size_t count, bool largest) {
    std::vector<std::pair<double, QString>> v;
    for (const auto& [key, values] : rows) v.emplace_back(values[field], key);
    std::sort(v.begin(), v.end());
    if (largest) std::reverse(v.begin(), v.end());
    QStringList out;
    for (size_t i = 0; i < count && i < v.size(); ++i) out << v[i].second;
    return out;
}

// Row restrictions keep the same rows whether or not the report holds a column
// calculation (which makes the pass run a second cycle), and with restrictions on two
// columns a row that one column keeps stays although the other votes it out.
TEST_F(CalcWindowTest, RestrictionsKeepTheSameRowsWithOrWithoutAColumnCalculation) {
    const Rows stores = sql(kByStore, 1);
    ASSERT_GT(stores.size(), 40u);
    const size_t quarter = stores.size() / 4;  // at most 25 % of the stores
    QStringList topAndCheap = extremes(stores, 0, 3, true);
    topAndCheap << extremes(stores, 1, 3, false);
    ASSERT_EQ(std::set<QString>(topAndCheap.begin(), topAndCheap.end()).size(), 6u);

    struct Case {
        const char* name;
        const char* salesException;  // column B
        const char* costException;   // column C
        QStringList expected;
    } cases[] = {
        {"top quarter of sales", "2,25,0,,1,G,0,0", "", extremes(stores, 0, quarter, true)},
        {"top 3 sales or bottom 3 cost", "1,3,0,,1,G,0,0", "0,,1,3,1,G,0,0", topAndCheap},
    };
    for (const Case& c : cases) {
        for (const bool withCalculation : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (withCalculation ? ", with B-C" : ""));
            vltest::ReportDef r;
            r.headers = {{"STORE", "STORE_NAME"}};
            r.data = {sumOf("DOLLAR_SALES"), sumOf("DOLLAR_COST")};
            if (withCalculation) r.data.push_back(columnCalculation("B-C"));
            define(r);
            grid().SetException(kA + 1, c.salesException);
            grid().SetException(kA + 2, c.costException);
            const auto messages = run();
            EXPECT_TRUE(messages.empty()) << messages[0].toStdString();
            const Shown shown = test::shownRows(grid());
            EXPECT_EQ(sorted(shown.keys), sorted(c.expected));
            Rows expected;
            for (const QString& store : c.expected) {
                const std::vector<double>& v = stores.at(store);
                expected[store] = {v[0], v[1]};
                if (withCalculation) expected[store].push_back(v[0] - v[1]);
            }
            test::expectMatches(shown, expected, withCalculation ? 3 : 2);
        }
    }
}

// Top and Bottom conditions count only the rows that hold a value in their column: on a
// column that only the West stores fill, Bottom 3 takes the three lowest West values and
// Top 50 Percent half of the West stores.
TEST_F(CalcWindowTest, TopAndBottomCountOnlyRowsWithAValue) {
    const Rows all = sql(kByStore, 1);
    const Rows west =
        sql("SELECT s.STORE_NAME, SUM(f.DOLLAR_SALES) FROM SALES_FACT f JOIN STORE s ON "
            "s.STORE_KEY = f.STORE_KEY WHERE s.SALES_REGION = 'West' GROUP BY s.STORE_NAME",
            1);
    ASSERT_GE(west.size(), 6u);
    ASSERT_LT(2 * west.size(), all.size()) << "the West column must be empty for most rows";

    struct Case {
        const char* exception;
        QStringList expected;
    } cases[] = {
        {"0,,1,3,1,G,0,0", extremes(west, 0, 3, false)},
        {"2,50,0,,1,G,0,0", extremes(west, 0, west.size() / 2, true)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exception);
        vltest::ReportDef r;
        r.headers = {{"STORE", "STORE_NAME"}};
        vltest::DataColDef westSales = sumOf("DOLLAR_SALES");
        westSales.base["STORE"] = "West Region";
        r.data = {sumOf("DOLLAR_SALES"), westSales};
        define(r);
        grid().SetException(kA + 2, c.exception);
        const auto messages = run();
        EXPECT_TRUE(messages.empty()) << messages[0].toStdString();
        const Shown shown = test::shownRows(grid());
        EXPECT_EQ(sorted(shown.keys), sorted(c.expected));
        Rows expected;
        for (const QString& store : c.expected)
            expected[store] = {all.at(store)[0], west.at(store)[0]};
        test::expectMatches(shown, expected, 2);
    }
}

// Rank and Cume of a column calculation show ranks and running totals of its values.
TEST_F(CalcWindowTest, RankAndCumeOfAColumnCalculation) {
    vltest::ReportDef r;
    r.headers = {{"PRODUCT", "DEPARTMENT"}};
    r.data = {sumOf("DOLLAR_SALES"), sumOf("DOLLAR_COST"), columnCalculation("B-C"),
              columnCalculation("B-C")};
    define(r);
    grid().model().setSelection(grid::Block::columns(kA + 3, kA + 3));
    trigger("mnuRank");
    grid().model().setSelection(grid::Block::columns(kA + 4, kA + 4));
    trigger("mnuCume");
    ASSERT_EQ(grid().GetDisplayType(kA + 3), "Rank");
    ASSERT_EQ(grid().GetDisplayType(kA + 4), "Cume");
    const auto messages = run();
    EXPECT_TRUE(messages.empty()) << messages[0].toStdString();

    const Rows departments =
        sql("SELECT p.DEPARTMENT, SUM(f.DOLLAR_SALES), SUM(f.DOLLAR_COST) FROM SALES_FACT f "
            "JOIN PRODUCT p ON p.PRODUCT_KEY = f.PRODUCT_KEY GROUP BY p.DEPARTMENT",
            1);
    ASSERT_GE(departments.size(), 4u);
    Rows expected;
    double cume = 0;
    QStringList inOrder;
    for (const auto& [department, v] : departments) {
        const double margin = v[0] - v[1];
        int rank = 1;
        for (const auto& other : departments)
            if (other.second[0] - other.second[1] > margin) ++rank;
        cume += margin;
        expected[department] = {v[0], v[1], double(rank), cume};
        inOrder << department;
    }
    const Shown shown = test::shownRows(grid());
    EXPECT_EQ(shown.keys, inOrder) << "the rows keep the department order";
    test::expectMatches(shown, expected, 4);
}

// The warning about a row header and a comparison group on the time dimension comes once
// per run, however many averaging columns read it; the averages are read as sums.
TEST_F(CalcWindowTest, AveragePeriodConflictIsShownOncePerRun) {
    vltest::ReportDef r;
    r.headers = {{"PERIOD", "YEAR"}};
    vltest::DataColDef units;
    units.agg = "AvgPeriodSum";
    units.atoms = {"UNIT_SALES"};
    units.versus["PERIOD"] = "2023";
    vltest::DataColDef sales;
    sales.agg = "AvgPeriodSum";
    sales.atoms = {"DOLLAR_SALES"};
    sales.versus["PERIOD"] = "2023";
    r.data = {units, sales};
    define(r);
    const auto messages = run();
    ASSERT_EQ(messages.size(), 1u)
        << QStringList(messages.begin(), messages.end()).join('\n').toStdString();
    EXPECT_TRUE(messages[0].endsWith(
        "AvgPeriodSum and AvgPeriodCount are being interpreted as Sum and Count, respectively."))
        << messages[0].toStdString();
    const Shown shown = test::shownRows(grid());
    test::expectMatches(shown,
                        sql("SELECT p.YEAR, SUM(f.UNIT_SALES), SUM(f.DOLLAR_SALES) FROM "
                            "SALES_FACT f JOIN PERIOD p ON p.PERIOD_KEY = f.PERIOD_KEY WHERE "
                            "p.YEAR = 2023 GROUP BY p.YEAR",
                            1),
                        2);
}

// A value that rounds to zero from below shows no minus sign, in every numeric display.
TEST_F(CalcWindowTest, ValuesThatRoundToZeroFromBelowShowNoMinusSign) {
    struct Case {
        const char* spec;
        const char* display;
        const char* shown;
    } cases[] = {
        {"0.00", "", "0.00"},    {"#,##0.0", "", "0.0"}, {"$#,##0.00", "", "$0.00"},
        {"R0.00", "", "R 0.00"}, {"0.0%", "", "0.0%"},   {"0.00", "MovingAvg(2)", "0.00"},
        {"0", "", "0"},
    };
    vltest::ReportDef r;
    r.headers = {{"PRODUCT", "DEPARTMENT"}};
    r.data = {sumOf("DOLLAR_SALES")};
    for (size_t i = 0; i < std::size(cases); ++i)
        r.data.push_back(columnCalculation("(0-B)/1000000000"));
    define(r);
    for (size_t i = 0; i < std::size(cases); ++i) {
        grid().SetFormatSpec(kA + 2 + int(i), cases[i].spec);
        grid().SetDisplayType(kA + 2 + int(i), cases[i].display);
    }
    const auto messages = run();
    EXPECT_TRUE(messages.empty()) << messages[0].toStdString();
    const Shown shown = test::shownRows(grid());
    ASSERT_GE(shown.keys.size(), 4);
    for (const QString& key : shown.keys) {
        const QStringList& row = shown.data.at(key);
        ASSERT_GT(test::shownNumber(row[0]).value_or(0), 0.0) << key.toStdString();
        for (size_t i = 0; i < std::size(cases); ++i)
            EXPECT_EQ(row[int(i) + 1], cases[i].shown)
                << key.toStdString() << " " << cases[i].spec << " " << cases[i].display;
    }
}

// The timing log of a run: every step shows the tenths it took, and "TOTAL." the time
// since the run started. The program's clock is replaced by one that moves a tenth of a
// second at each reading, so every step takes at least one tenth.
TEST_F(CalcWindowTest, TimingShowsTenthsAndTheWholeRun) {
    int readings = 0;
    session->timer = TaskTimer([&readings] { return QTime(9, 0).addMSecs(100 * ++readings); });
    vltest::ReportDef r;
    r.headers = {{"PRODUCT", "DEPARTMENT"}};
    vltest::DataColDef west = sumOf("DOLLAR_SALES");
    west.base["STORE"] = "West Region";
    r.data = {sumOf("DOLLAR_SALES"), west, columnCalculation("B-C")};
    define(r);
    const auto messages = run();
    EXPECT_TRUE(messages.empty()) << messages[0].toStdString();
    ASSERT_EQ(session->app.commandState, "RUN REPORT");

    QStringList lines = session->timer.text().split("\r\n", Qt::SkipEmptyParts);
    const qsizetype start = lines.lastIndexOf(QRegularExpression(".* seconds\\. Start report"));
    ASSERT_GE(start, 0) << session->timer.text().toStdString();
    lines = lines.mid(start);
    ASSERT_TRUE(lines.last().endsWith(" seconds. TOTAL.")) << lines.join('\n').toStdString();
    const auto seconds = [](const QString& line) {
        bool ok = false;
        const double s = line.section(' ', 0, 0).toDouble(&ok);
        EXPECT_TRUE(ok) << line.toStdString();
        return s;
    };
    double steps = 0;
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        EXPECT_GE(seconds(lines[i]), 0.1 - 1e-9) << lines[i].toStdString();
        steps += seconds(lines[i]);
    }
    ASSERT_GT(lines.size(), 8);
    // The steps from the start on, plus the reading of "TOTAL." itself.
    EXPECT_NEAR(seconds(lines.last()), steps + 0.1, 1e-6) << lines.join('\n').toStdString();
}

// Create Study from Report sorts the rows by the key column and runs the report again:
// every value stays with its row, the hidden atoms included.
TEST_F(CalcWindowTest, CreateStudyFromReportKeepsEveryValueWithItsRow) {
    vltest::ReportDef r;
    r.headers = {{"PRODUCT", "DEPARTMENT"}, {"STORE", "STORE_KEY"}};
    vltest::DataColDef margin;
    margin.agg = "Calculation";
    margin.atoms = {"DOLLAR_SALES", "DOLLAR_COST"};
    margin.formula = "A-B";
    vltest::DataColDef count;
    count.agg = "Count";
    count.atoms = {"UNIT_SALES"};
    r.data = {sumOf("DOLLAR_SALES"), margin, count};
    define(r);
    auto messages = run();
    EXPECT_TRUE(messages.empty()) << messages[0].toStdString();
    const Rows expected =
        sql("SELECT p.DEPARTMENT, s.STORE_KEY, SUM(f.DOLLAR_SALES), "
            "SUM(f.DOLLAR_SALES) - SUM(f.DOLLAR_COST), COUNT(f.UNIT_SALES) FROM SALES_FACT f "
            "JOIN PRODUCT p ON p.PRODUCT_KEY = f.PRODUCT_KEY "
            "JOIN STORE s ON s.STORE_KEY = f.STORE_KEY GROUP BY p.DEPARTMENT, s.STORE_KEY",
            2);
    ASSERT_GT(expected.size(), 100u);
    {
        SCOPED_TRACE("before the study");
        test::expectMatches(test::shownRows(grid()), expected, 3);
    }

    grid().model().setSelection(grid::Block::columns(kA + 1, kA + 1));
    ui.onForm("StudyDefn", [this](NamedForm& form) {
        StudyDefnLogic& l = dynamic_cast<StudyDefnForm&>(form).logic();
        l.tableName = "REPORTSTORES";
        l.description = "Stores of the report";
        return l.pressOK(ui) ? 1 : 0;
    });
    ui.clearRecord();
    trigger("mnuCreateStudyfromReport");
    messages = ui.messages();
    EXPECT_TRUE(messages.empty()) << messages[0].toStdString();
    ASSERT_EQ(session->app.commandState, "RUN REPORT");
    SCOPED_TRACE("after the study");
    test::expectMatches(test::shownRows(grid()), expected, 3);
    const Rows studied = sql("SELECT STORE_KEY, COUNT(*) FROM REPORTSTORES GROUP BY STORE_KEY", 1);
    const Rows stores = sql("SELECT DISTINCT f.STORE_KEY, 1 FROM SALES_FACT f", 1);
    EXPECT_EQ(studied.size(), stores.size());
}

}  // namespace
}  // namespace vl::reports
