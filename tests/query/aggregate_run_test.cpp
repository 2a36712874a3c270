// Aggregates through the whole run (DoCreateReport and the real calculation pass) on the
// SQLite sample warehouse, every shown figure against hand-written SQL: distinct counts,
// break-row and grand totals of averages and distinct counts, averages over the days of
// each row's own period, and a column whose statement returns no rows.
#include <gtest/gtest.h>

#include <set>

#include "tests/query/aggregate_scenarios.h"

using vltest::CalcRunFixture;
using vltest::DataColDef;
using vltest::expectShown;
using vltest::handValue;
using vltest::MetaFixture;
using vltest::ReportDef;

namespace {

const QString& kJoins = vltest::kAggregateJoins;

class AggregateRunTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        meta_ = std::make_unique<MetaFixture>(QString("aggr_") + info->name(), true, 3000);
        ASSERT_TRUE(meta_->read(vl::sample::kSalesFamily));
        meta_->ui.clearRecord();
        hand_ = QSqlDatabase::addDatabase("QSQLITE", QString("hand_") + info->name());
        hand_.setDatabaseName(meta_->warehouse());
        ASSERT_TRUE(hand_.open());
    }
    void TearDown() override {
        f_.reset();
        const QString name = hand_.connectionName();
        hand_.close();
        hand_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
    }
    CalcRunFixture& fresh() {
        f_ = std::make_unique<CalcRunFixture>(*meta_);
        return *f_;
    }
    void noMessages() {
        for (const QString& m : meta_->ui.messages()) ADD_FAILURE() << m.toStdString();
        meta_->ui.clearRecord();
    }

    std::unique_ptr<MetaFixture> meta_;
    std::unique_ptr<CalcRunFixture> f_;
    QSqlDatabase hand_;
};

// The run shows the hourglass while it fetches and hands it to the calculation pass, which
// takes it back before its last warnings: one at a time, each taken back once (a pointer
// that stacks, as the window's wait cursor does, ends normal). A run with nothing to fetch
// shows none.
TEST_F(AggregateRunTest, TheRunAndItsCalculationShowTheHourglassOneAfterTheOther) {
    CalcRunFixture& f = fresh();
    ReportDef r;
    r.headers = {{"STORE", "SALES_REGION"}};
    DataColDef sum;
    sum.atoms = {"DOLLAR_SALES"};
    r.data = {sum};
    f.define(r);
    f.run->DoCreateReport();
    noMessages();
    ASSERT_TRUE(f.run->summary().completed);
    EXPECT_EQ(f.busy.states, (std::vector<bool>{true, false, true, false}));

    CalcRunFixture& empty = fresh();
    empty.run->DoCreateReport();
    EXPECT_FALSE(empty.run->summary().completed);
    EXPECT_TRUE(empty.busy.states.empty());
    meta_->ui.clearRecord();
}

// The break-totals report on the embedded type, on a server type (whose statements the
// file database runs as well) and with rows removed by a restriction.
TEST_F(AggregateRunTest, BreakAndGrandTotalsOfAvgAndCountDistinct) {
    vltest::runBreakTotalsScenario(*meta_, hand_, [this]() -> CalcRunFixture& { return fresh(); },
                                   {{"ACCESS", ""}, {"MSSQL", ""}, {"ACCESS", "1,3,0,,1,G,0,0"}});
}

// An average over periods with a row header of the time dimension: each row divides by
// the days of its own period within the time group (a quarter by its 90 to 92 days, a
// holiday month by its days in the holidays), also when the period is not the first row
// header; break rows and the grand total divide by the days of their group's periods.
TEST_F(AggregateRunTest, AvgPeriodSumDividesEachRowByTheDaysOfItsOwnPeriod) {
    struct Case {
        std::vector<vltest::HeaderDef> headers;
        QString group;
        QString handKeys;     // the row-header expressions of the hand-written query
        QString period;       // the period expression among them (the PERIOD header)
        QString where;        // the time group as hand-written SQL on t
        bool breaks = false;  // break rows on the first row header
    };
    const std::vector<Case> cases = {
        {{{"PERIOD", "QUARTER"}}, "2022", "t.\"QUARTER\"", "t.\"QUARTER\"", "t.\"YEAR\" = 2022"},
        {{{"PERIOD", "MONTH_NUMBER"}},
         "Holiday 2023",
         "t.\"MONTH_NUMBER\"",
         "t.\"MONTH_NUMBER\"",
         "t.\"PERIOD_DATE\" BETWEEN '2023-11-01' AND '2023-12-31'"},
        {{{"PRODUCT", "DEPARTMENT"}, {"PERIOD", "QUARTER"}},
         "2022",
         "p.\"DEPARTMENT\", t.\"QUARTER\"",
         "t.\"QUARTER\"",
         "t.\"YEAR\" = 2022",
         true},
        {{{"PERIOD", "QUARTER"}, {"PRODUCT", "DEPARTMENT"}},
         "2022",
         "t.\"QUARTER\", p.\"DEPARTMENT\"",
         "t.\"QUARTER\"",
         "t.\"YEAR\" = 2022",
         true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.handKeys.toStdString() + " under " + k.group.toStdString());
        CalcRunFixture& f = fresh();
        ReportDef r;
        r.headers = k.headers;
        DataColDef avg;
        avg.agg = "AvgPeriodSum";
        avg.atoms = {"UNIT_SALES"};
        avg.base["PERIOD"] = k.group;
        r.data = {avg};
        f.define(r);
        if (k.breaks) f.rg.SetBreakFiller(4, "Total *");
        f.run->DoCreateReport();
        noMessages();
        ASSERT_TRUE(f.run->summary().completed);

        const int nKeys = int(k.headers.size());
        const auto sums =
            vltest::handQuery(hand_,
                              "SELECT " + k.handKeys + ", SUM(f.\"UNIT_SALES\")" + kJoins +
                                  " WHERE " + k.where + " GROUP BY " + k.handKeys,
                              nKeys);
        const QString t = QString(k.period).replace("t.", "");
        const auto days = vltest::handQuery(
            hand_,
            "SELECT " + t + ", COUNT(*) FROM \"PERIOD\" t WHERE " + k.where + " GROUP BY " + t, 1);
        ASSERT_GT(days.size(), 1u);
        std::set<double> counts;
        for (const auto& [p, v] : days) counts.insert(v[0].toDouble());
        EXPECT_GT(counts.size(), 1u) << "the periods must differ in length";

        // A row divides by its period's days; a break row and the grand total divide the
        // group's sum by the days of the periods among its rows.
        const int col = 4 + nKeys;
        int periodField = 0;
        while (k.headers[periodField].table != "PERIOD") ++periodField;
        struct Acc {
            double sum = 0;
            std::set<QString> periods;
        } group, grand;
        int dataRows = 0, breakRows = 0;
        for (int row = 73; row <= f.grid.lastUsedRow(); ++row) {
            if (f.isBreak(row)) {
                const QString label = f.grid.text(4, row);
                const Acc& a = label == "Grand Break By" ? grand : group;
                double d = 0;
                for (const QString& p : a.periods) d += days.at(p)[0].toDouble();
                expectShown(f.shown(col, row), a.sum / d, "total " + label.toStdString());
                group = Acc{};
                ++breakRows;
                continue;
            }
            const QString key = f.rowKey(row);
            const QString period = key.section('|', periodField, periodField);
            ASSERT_TRUE(sums.count(key)) << key.toStdString();
            ASSERT_TRUE(days.count(period)) << period.toStdString();
            const double want = sums.at(key)[0].toDouble() / days.at(period)[0].toDouble();
            expectShown(f.shown(f.companion(col), row), want, key.toStdString() + " atom");
            expectShown(f.shown(col, row), want, key.toStdString());
            for (Acc* a : {&group, &grand}) {
                a->sum += sums.at(key)[0].toDouble();
                a->periods.insert(period);
            }
            ++dataRows;
        }
        EXPECT_EQ(dataRows, int(sums.size()));
        EXPECT_EQ(breakRows > 0, k.breaks);
    }
}

// A column whose statement returns no rows: the report shows the other columns' rows with
// that column empty, says so on the status bar and completes; whichever column it is
// (the first one too, whose rows then come from the later statements).
TEST_F(AggregateRunTest, ColumnWithoutRowsIsShownEmptyAndSaidSo) {
    vltest::sqliteExec(meta_->warehouse(),
                       {"INSERT INTO [PROMOTION_GP] ([PROMOTION_KEY], [PROMOTION_GRP_NAME], "
                        "[PROMOTION_OWNER], [PROMOTION_TYPE], [PROMOTION_SQL]) VALUES (1, "
                        "'Carrier Pigeon', 'Public', '', "
                        "'[PROMOTION].[MEDIA_TYPE] IN (''Carrier Pigeon'')')"});
    const auto sums = vltest::handQuery(
        hand_, "SELECT p.\"DEPARTMENT\", SUM(f.\"DOLLAR_SALES\")" + kJoins + " GROUP BY 1", 1);
    const auto west =
        vltest::handQuery(hand_,
                          "SELECT p.\"DEPARTMENT\", COUNT(f.\"UNIT_SALES\")" + kJoins +
                              " WHERE s.\"SALES_REGION\" = 'West' GROUP BY 1",
                          1);
    for (int empty : {0, 1}) {
        SCOPED_TRACE(empty);
        CalcRunFixture& f = fresh();
        ReportDef r;
        r.headers = {{"PRODUCT", "DEPARTMENT"}};
        DataColDef sum, none, count;
        sum.atoms = {"DOLLAR_SALES"};
        none.atoms = {"UNIT_SALES"};
        none.base["PROMOTION"] = "Carrier Pigeon";
        count.agg = "Count";
        count.atoms = {"UNIT_SALES"};
        count.base["STORE"] = "West Region";
        r.data = empty == 0 ? std::vector<DataColDef>{none, sum, count}
                            : std::vector<DataColDef>{sum, none, count};
        f.define(r);
        f.run->DoCreateReport();
        noMessages();
        ASSERT_TRUE(f.run->summary().completed);
        EXPECT_EQ(f.run->summary().statements, 3);
        EXPECT_EQ(meta_->app.commandState, vl::cmdstate::kRun);
        EXPECT_TRUE(meta_->app.resultsPresent);
        EXPECT_EQ(f.calcRuns, 1);
        const QString note =
            QString("No rows were returned for column %1.").arg(QChar('B' + empty));
        EXPECT_EQ(f.run->summary().note, note);
        EXPECT_EQ(f.bar.panelText("Prompt"), note);

        const int sumCol = empty == 0 ? 6 : 5, noneCol = 5 + empty, countCol = 7;
        ASSERT_EQ(f.resultRows(), int(sums.size()));
        for (int row = 73; row < 73 + f.resultRows(); ++row) {
            const QString key = f.rowKey(row);
            expectShown(f.shown(sumCol, row), handValue(sums, key), key.toStdString() + " Sum");
            expectShown(f.shown(countCol, row), handValue(west, key),
                        key.toStdString() + " West count");
            EXPECT_TRUE(f.grid.text(noneCol, row).trimmed().isEmpty()) << key.toStdString();
            EXPECT_TRUE(f.grid.isEmpty(f.companion(noneCol), row)) << key.toStdString();
        }
    }
}

}  // namespace
