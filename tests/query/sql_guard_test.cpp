// The report SQL generation over report definitions whose cells would change the statement:
// refused with a message naming the cell before any statement is sent, while the reports
// the program writes (drill-across columns of another family included) are built as before.
#include <gtest/gtest.h>

#include "query/report_sql.h"
#include "query/sql_guard.h"
#include "tests/metadata/meta_fixture.h"
#include "tests/query/report_fixture.h"

namespace {

using Outcome = vl::query::ReportSqlBuilder::Outcome;

// One report definition to build and what must come of it. It is made in two passes: edit changes
// the column before the report is written into the grid, cells changes the grid afterwards and so
// can replace what the writer put there.
struct GuardCase {
    const char* name;
    QString databaseType;
    bool catalogue;    // the warehouse's catalogue is at hand
    // When set, the origin count column gets "2" and "1" before cells runs. This alone turns the
    // refused INVENTORY_FACT case into the accepted one.
    bool drillAcross;  // the report holds drill-across columns (an origin count)
    std::function<void(vltest::DataColDef&)> edit;       // of data column B (grid column 5)
    std::function<void(vl::layout::ReportGrid&)> cells;  // after writing the report
    QString refusal;                                     // empty: a statement is built
};

class SqlGuard : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        meta_ = new vltest::MetaFixture("sql_guard", true, 300);
        ASSERT_TRUE(meta_->read(vl::sample::kSalesFamily));
    }
    static void TearDownTestSuite() { delete meta_; }
    static vltest::MetaFixture* meta_;
};
vltest::MetaFixture* SqlGuard::meta_ = nullptr;

TEST_F(SqlGuard, CellsAreCheckedBeforeAnythingIsSent) {
    // Messages call this column B, and they do so too for text placed in grid column B + stride(),
    // so both grid columns belong to one report column.
    const int B = 5;  // report column B: the data column after the row header
    // An inventory column carried into this family: the dimensions the inventory family
    // lacks (PROMOTION, CUSTOMER) have no cells.
    auto inventory = [](vltest::DataColDef& d) {
        d.table = "INVENTORY_FACT";
        d.atoms = {"QUANTITY_ON_HAND"};
    };
    // Slot numbers are those of the messages: slot 2 is reported as "Base Group2:". Slots 3 and 4
    // are emptied in both grid columns of B.
    auto withoutSalesOnlyDimensions = [](vl::layout::ReportGrid& g) {
        for (int col : {B, B + g.stride()})
            for (int slot : {3, 4}) g.setBaseGroupCell(col, slot, QString());
    };
    // An empty function leaves its step out, and an empty refusal means a statement must come out.
    // The Rank cases show how pairs work: under REDBRICK the database computes the display and the
    // text is refused, under ACCESS the program computes it and the same text passes.
    const std::vector<GuardCase> cases = {
        {"the sample's own columns", "ACCESS", true, false, {}, {}, {}},
        {"display functions the database computes",
         "REDBRICK",
         false,
         false,
         [](vltest::DataColDef& d) { d.display = "MovingAvg(5)"; },
         {},
         {}},
        {"a display type that changes the figure where the database computes it",
         "REDBRICK",
         false,
         false,
         [](vltest::DataColDef& d) { d.display = "Rank(Sum(1))*0+Rank"; },
         {},
         "The cell \"Display Type:\" of column B holds \"Rank(Sum(1))*0+Rank\", which is not a "
         "display type. The report was not run."},
        {"the same display type where the program computes it",
         "ACCESS",
         true,
         false,
         [](vltest::DataColDef& d) { d.display = "Rank(Sum(1))*0+Rank"; },
         {},
         {}},
        {"a field that is no plain name, without a catalogue",
         "POSTGRESQL",
         false,
         false,
         [](vltest::DataColDef& d) { d.atoms = {"DOLLAR_SALES])*2+Sum([SALES_FACT].[X"}; },
         {},
         "The cell \"Field Name:\" of column B names the field \"DOLLAR_SALES])*2+Sum("
         "[SALES_FACT].[X\", which is not a field of the table SALES_FACT. The report was not "
         "run."},
        {"a field the fact table lacks",
         "ACCESS",
         true,
         false,
         [](vltest::DataColDef& d) { d.atoms = {"QUANTITY_ON_HAND"}; },
         {},
         "The cell \"Field Name:\" of column B names the field \"QUANTITY_ON_HAND\", which is "
         "not a field of the table SALES_FACT. The report was not run."},
        {"another family's fact table in a report without drill-across columns", "ACCESS", true,
         false, inventory, withoutSalesOnlyDimensions,
         "The cell \"Table Name:\" of column B names the table \"INVENTORY_FACT\", which is not "
         "a table of the family Retail Sales. The report was not run."},
        {"another family's fact table carried across",
         "ACCESS",
         true,
         true,
         inventory,
         withoutSalesOnlyDimensions,
         {}},
        {"a carried column's dimension that this family lacks, joined field to field",
         "ACCESS",
         true,
         true,
         inventory,
         [=](vl::layout::ReportGrid& g) {
             // Must come first: it empties slot 3, which the next line fills with SUPPLIER.
             withoutSalesOnlyDimensions(g);
             // The cell holds a dimension, "!!!", a group, "***", a join and three closing
             // backslashes, which are doubled in C++. The join equates one field with one field,
             // and with it a dimension this family lacks is accepted.
             g.setBaseGroupCell(B + g.stride(), 3,
                                "SUPPLIER!!!All Suppliers***[SUPPLIER_KEY]=[SUPPLIER_KEY]\\\\\\");
         },
         {}},
        {"a carried column's join that is no field-to-field join", "ACCESS", true, true, inventory,
         [=](vl::layout::ReportGrid& g) {
             withoutSalesOnlyDimensions(g);
             // The text between "***" and the backslashes is taken as the join, so the refusal
             // quotes "[STORE_KEY]=[STORE_KEY] OR 1=1" whole. The valid join at its start does not
             // save it: the added OR would make the condition true for all rows.
             g.setBaseGroupCell(B + g.stride(), 2,
                                "STORE!!!All Stores***[STORE_KEY]=[STORE_KEY] OR 1=1\\\\\\");
         },
         "The cell \"Base Group2:\" of column B holds the join \"[STORE_KEY]=[STORE_KEY] OR "
         "1=1\", which is not a join of a field of INVENTORY_FACT to a field of STORE. The report "
         "was not run."},
        {"a carried dimension the warehouse does not have",
         "ACCESS",
         true,
         true,
         {},
         [](vl::layout::ReportGrid& g) {
             g.setBaseGroupCell(B + g.stride(), 4,
                                "WAREHOUSE!!!All***[WAREHOUSE_KEY]=[WAREHOUSE_KEY]\\\\\\");
         },
         "The cell \"Base Group4:\" of column B names the dimension table \"WAREHOUSE\", which is "
         "not a dimension table of the family Retail Sales. The report was not run."},
    };
    for (const GuardCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The app object is shared, so the type is set anew for each case; otherwise a case would
        // run under the type of the one before.
        meta_->app.databaseType = c.databaseType;
        // Messages of the previous case would otherwise turn up in shown below.
        meta_->ui.clearRecord();
        vl::layout::ReportGrid grid(*meta_->handler);
        grid.ClearSetupArea(vl::layout::PrintingSpecs::defaults("Arial"));
        vltest::ReportDef r;
        r.headers = {{"STORE", "SALES_REGION"}};
        vltest::DataColDef d;
        d.atoms = {"DOLLAR_SALES"};
        if (c.edit) c.edit(d);
        r.data = {d};
        vltest::writeReport(grid, meta_->model, r);
        if (c.drillAcross) {
            grid.setCellText(vl::layout::kOriginCountCol, vl::layout::row::kNumberOfColumns, "2");
            grid.setCellText(vl::layout::kOriginCountCol, vl::layout::row::kNumberOfAttributes,
                             "1");
        }
        if (c.cells) c.cells(grid);
        int sent = 0;
        // The callback stands between the builder and the warehouse. It counts before it opens the
        // results, so a statement that then fails is counted as well.
        vl::query::SqlEnv env{grid,
                              meta_->model,
                              *meta_->handler,
                              [&](const QString& sql) {
                                  ++sent;
                                  return meta_->connection->openResults(sql);
                              },
                              {},
                              nullptr,
                              {}};
        // Without this the builder gets no column list, and the POSTGRESQL case must be refused on
        // the spelling of the field alone.
        if (c.catalogue) env.tableColumns = vl::query::catalogueOf(*meta_->connection);
        vl::query::ReportSqlBuilder builder(env);
        vl::query::QueryBatch batch;
        const Outcome outcome = builder.buildNext(batch, true);
        std::vector<QString> shown = meta_->ui.messages();
        // The streamed shown[0] is evaluated only if the check before it fails, that is with at
        // least one message, so an empty list is not indexed.
        if (c.refusal.isEmpty()) {
            EXPECT_EQ(outcome, Outcome::Statement);
            EXPECT_TRUE(shown.empty()) << shown[0].toStdString();
            continue;
        }
        EXPECT_EQ(outcome, Outcome::Failed);
        EXPECT_EQ(sent, 0);
        // Compares the whole list, so a second message for the same cell would fail the case as
        // well.
        EXPECT_EQ(shown, std::vector<QString>{c.refusal});
        EXPECT_EQ(grid.GetStatus(B + grid.stride()), "empty");
    }
}

// The condition check accepts the constraints the program writes and refuses any text that
// could end or widen the clause around it.
TEST(ConditionCheck, OneConditionOrTheReason) {
    // The second text is the expected reason, empty for an accepted condition. OR passes inside
    // parentheses and fails outside them; the semicolon in 'O''Brien; *' passes as quoted text,
    // since the doubled quote does not end it. In "('A')) OR ((1=1" the second closing parenthesis
    // has no partner, and the expected reason is the parentheses, not the OR.
    const std::vector<std::pair<QString, QString>> cases = {
        {"[PRODUCT].[CATEGORY] IN ('Snacks','Cereal','Ice Cream')", {}},
        {"[PRODUCT].[BRAND] IN ('Acme') AND [PRODUCT].[DEPARTMENT] IN ('Grocery')", {}},
        {"[PERIOD].[PERIOD_DATE] BETWEEN #11/1/2023# AND #12/31/2023#", {}},
        {"[PRODUCT].[UNIT_PRICE] >= 10 AND [STORE].[NAME] LIKE 'O''Brien; *'", {}},
        {"([STORE].[CITY] IN ('A') OR [STORE].[CITY] IN ('B'))", {}},
        {"[STORE].[STORE_KEY] IN (SELECT [STORE_KEY] FROM [WESTSTORES])", {}},
        {"[STORE].[CITY] IN ('A') OR [STORE].[CITY] IN ('B')", "it holds OR outside parentheses"},
        {"[STORE].[CITY] IN ('A') UNION SELECT 1", "it holds UNION outside parentheses"},
        {"[STORE].[CITY] IN ('A') GROUP BY 1", "it holds GROUP outside parentheses"},
        {"[STORE].[CITY] IN ('A'); DROP TABLE [STORE]", "it holds ; outside quotes"},
        {"[STORE].[CITY] IN ('A') /* x */", "it holds /* outside quotes"},
        {"[STORE].[CITY] IN ('A')) OR ((1=1", "its parentheses do not match"},
        {"[STORE].[CITY] IN (('A')", "its parentheses do not match"},
        {"[STORE].[CITY] IN ('A)", "a quote is not closed"},
        {"[STORE].[CITY IN ('A')", "a bracket is not closed"},
        {"[STORE].[CITY] IN ($q$A$q$)", "it holds $ outside quotes"},
    };
    for (const auto& [text, why] : cases) {
        const auto problem = vl::query::conditionProblem(text, true);
        // problem is an optional reason. If a text is wrongly accepted, the comparison with why
        // fails on the empty optional without reading a value from it.
        if (why.isEmpty())
            EXPECT_FALSE(problem) << text.toStdString() << ": " << problem->toStdString();
        else
            EXPECT_EQ(problem, why) << text.toStdString();
    }
}

}  // namespace
