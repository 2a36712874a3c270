// The Aggregates, Comparisons and Sequences commands on a small report built through the
// column builder: what each records in the setup area, the comparison companions it makes
// or removes, the messages, and the attachment to the main window's entries.
#include "layout/column_functions.h"

#include <gtest/gtest.h>

#include <QStringList>

#include "app/status_display.h"
#include "app/utility.h"
#include "app/window/action_registry.h"
#include "app/window/command_table.h"
#include "layout/column_build.h"
#include "layout/formats.h"
#include "layout/formula_columns.h"
#include "metadata/family_model.h"
#include "tests/layout/column_removal.h"
#include "tests/layout/layout_fixture.h"
#include "tests/support/idle_column_host.h"
#include "tests/support/recording_status_host.h"

namespace vl::layout {
namespace {

using grid::Block;
using grid::kAll;

// Three backslashes once the escapes are resolved; they separate the key equality from the study
// name in a group cell.
const QString kBS = QStringLiteral("\\\\\\");

// Builds the text expected in a group cell. For Time, 1996 and TimeKey it is
// Time!!!1996***[TimeKey]=[TimeKey] followed by the three backslashes, which stay even when there
// is no study.
QString groupCell(const QString& table, const QString& group, const QString& key,
                  const QString& study = {}) {
    return table + "!!!" + group + "***[" + key + "]=[" + key + "]" + kBS + study;
}

// Shared ground for the command tests: a family of three dimensions and one fact table, a builder
// that lays out report columns as the program would, and the commands under test. A test appends
// columns, usually fills in results, selects and triggers, then reads the setup cells. Companion
// columns repeat a report column at multiples of rg.stride() to its right and hold its atoms.
class FunctionsTest : public LayoutTest {
  protected:
    FunctionsTest() {
        const QStringList dims{"Time", "Product", "Store"};
        const QStringList defaults{"All Years", "All Products", "All Stores"};
        for (int d = 0; d < dims.size(); ++d) {
            FamilyDimension dim;
            dim.name = dims[d];
            dim.key = dims[d] + "Key";
            dim.factKey = dims[d] + "Key";
            // Both keys have the same name here, which is why groupCell can use one key on both
            // sides of the equality.
            dim.joinText = "[" + dim.factKey + "]=[" + dim.key + "]";
            dim.defaultGroup = defaults[d];
            family.dimensions.push_back(dim);
        }
        family.factTableName = "SalesFact";
        family.additiveNames = {"Sales", "Units"};
        family.additiveFormats = {"#,##0", "0.0"};
        family.factList = {"Sales", "Units", "Margin*"};
        // Entries are numbered from 1 while factList is a plain list from 0, so entry 3 describes
        // "Margin*". Its two atoms, Sales and Cost, give a calculation two companions where a
        // plain sum has one.
        family.factEntries[1].format = "#,##0";
        family.factEntries[2].format = "0.0";
        family.factEntries[3] = FactListEntry{"0.00%", "Sales,Cost", "A/B", 2};
        rg.setDimensionCount(3);
        for (int d = 0; d < 3; ++d) rg.setReportBaseGroup(d, {defaults[d], {}});
        // Replaces the Store setting made by the loop, so that one dimension carries a study and
        // the tests can see it copied into new group cells.
        rg.setReportBaseGroup(2, {"All Stores", "Big Stores"});
        app.databaseType = "MSSQL";
    }

    int append(const QString& table, const QString& field, const QString& agg, int position = 0) {
        // The new column goes right behind the present ones, and its number has to be taken before
        // the count changes. With report columns starting at 4, the third appended column is 6. An
        // empty report has nothing to insert behind, so its first column comes from setting the
        // count.
        const int p = kFirstReportCol + rg.columnCount();
        if (rg.columnCount() == 0)
            rg.setColumnCount(1);
        else
            builder.InsertCol(p);
        DragValues v;
        v.kind = "Field";
        v.table = table;
        v.field = field;
        v.aggregation = agg;
        v.position = position;
        builder.SetUpCol(p, v);
        return p;
    }
    // Row headers come from a dimension table and carry no aggregation. They have to be appended
    // before the fact columns, because they occupy the leading report columns.
    int header(const QString& field) { return append("Store", field, ""); }
    int sum(const QString& field) { return append("SalesFact", field, "Sum", 1); }
    int calculation() { return append("SalesFact", "Margin", "Calculation", 3); }

    // Result rows 73..72+rows: row-header texts and numbers in every other used column.
    void fillResults(int rows) {
        // The last used column lies among the companions, so these get results too. Numbers are
        // row times ten plus column, 735 for row 73 of column 5, and columns without a field stay
        // empty.
        const int lastCol = m().lastUsedCol();
        for (int r = row::kFirstResult; r < row::kFirstResult + rows; ++r)
            for (int c = kFirstReportCol; c <= lastCol; ++c) {
                if (c < rg.firstDataCol())
                    m().setText(c, r, QStringLiteral("H%1").arg(r));
                else if (!rg.GetColField(c).isEmpty())
                    m().setNumber(c, r, r * 10 + c);
            }
        // Marks the filled columns as up to date. Without this the tests could not tell whether a
        // command reset the status or found it empty.
        for (int c = kFirstReportCol; c <= lastCol; ++c)
            if (!rg.GetColField(c).isEmpty()) rg.SetStatus(c, kStatusFull);
        app.resultsPresent = true;
    }

    void selectCols(int c1, int c2) { m().setSelection(Block::columns(c1, c2)); }
    void noSelection() {
        m().clearSelection();
        // The active cell is moved to a label column, so it does not point at a report column that
        // could stand in for the missing selection.
        m().setActiveCell(1, row::kHeading);
    }
    QString lastAction() const { return state.lastActions[0]; }
    // Whether any result cell of column c (rows 73..last) holds a value.
    bool hasResults(int c) const {
        // When the result rows have been deleted, the last used row lies above 73, the loop does
        // not run and the answer is false.
        for (int r = row::kFirstResult; r <= rg.model().lastUsedRow(); ++r)
            if (!rg.model().isEmpty(c, r)) return true;
        return false;
    }
    // The definition rows 1..70 of column c as one text, to compare a column before and after.
    std::string setupOf(int c) const {
        QStringList l;
        for (int r = 1; r <= row::kLastLabelled; ++r) l << rg.cellText(c, r);
        return l.join('|').toStdString();
    }

    // Members are initialised in the order written here. The builder and the commands take
    // references to the family, the pointer stub, the host and the view, so these have to stay
    // above their users.
    FamilyModel family;
    NoBusyPointer noBusy;
    vltest::IdleColumnHost columnHost;
    ColumnBuilder builder{rg, family, nullptr, handler, ui, noBusy, columnHost};
    std::vector<std::pair<std::optional<QString>, std::optional<QString>>> statuses;
    std::vector<int> recalcEdits;
    // The report around the commands records the status texts and the formula entries.
    struct RecordedView : FunctionView {
        // Keeps just a reference, because the test object is still under construction when the
        // view is made from it.
        explicit RecordedView(FunctionsTest& test) : t(test) {}
        void status(const std::optional<QString>& p, const std::optional<QString>& v) override {
            t.statuses.emplace_back(p, v);
        }
        void enterColumnCalculation(int c) override { t.recalcEdits.push_back(c); }
        FunctionsTest& t;
    } view{*this};
    ColumnFunctions fns{rg, family, handler, ui, noBusy, view};
};

// ---- Aggregates ----

struct AggCase {
    // The name serves three checks: the last action recorded, the aggregation type in the setup
    // area and the first words of the heading.
    const char* control;
    const char* name;
    const char* format;  // Format Spec afterwards
};

class AggregateEntry : public FunctionsTest, public ::testing::WithParamInterface<AggCase> {};

// The report is Region in column 4, Sales in 5 and Units in 6. Results and status must be reset on
// the Sales column and on its companion one stride away, since both hold values of the old
// aggregate, while Units keeps its numbers.
TEST_P(AggregateEntry, RecordsAggregateClearsResultsAndRebuildsHeading) {
    const AggCase& k = GetParam();
    header("Region");
    const int c = sum("Sales");
    const int other = sum("Units");
    fillResults(3);
    selectCols(c, c);
    ASSERT_TRUE(fns.trigger(k.control));
    EXPECT_EQ(lastAction(), k.name);
    EXPECT_EQ(rg.GetAggregationType(c), k.name);
    EXPECT_EQ(rg.GetFormatSpec(c), k.format);
    EXPECT_EQ(rg.attributeCount(), 1);
    EXPECT_FALSE(hasResults(c));
    EXPECT_FALSE(hasResults(c + rg.stride()));
    EXPECT_EQ(rg.GetStatus(c), kStatusEmpty);
    EXPECT_EQ(rg.GetStatus(c + rg.stride()), kStatusEmpty);
    EXPECT_TRUE(hasResults(other));  // only the selected column is cleared
    EXPECT_TRUE(rg.cellText(c, row::kHeading).startsWith(QString(k.name) + " of"))
        << rg.cellText(c, row::kHeading).toStdString();
    EXPECT_TRUE(ui.messages().empty());
}

// Count and Count Distinct set the format to "0", as a count does not share the format of the
// field. The others keep the "#,##0" of Sales, and that includes AvgPeriodCount despite its name.
INSTANTIATE_TEST_SUITE_P(
    AllEntries, AggregateEntry,
    ::testing::Values(AggCase{"mnuSum", "Sum", "#,##0"}, AggCase{"mnuCount", "Count", "0"},
                      AggCase{"mnuCountDistinct", "Count Distinct", "0"},
                      AggCase{"mnuAvg", "Avg", "#,##0"}, AggCase{"mnumin", "Min", "#,##0"},
                      AggCase{"mnuMax", "Max", "#,##0"},
                      AggCase{"mnuAvgPeriodSum", "AvgPeriodSum", "#,##0"},
                      AggCase{"mnuAvgPeriodCount", "AvgPeriodCount", "#,##0"}));

TEST_F(FunctionsTest, CountOnLastTwoOfFourRowHeadersMakesThemDataColumns) {
    for (const char* f : {"Region", "City", "Street", "Owner"}) header(f);
    const int data = sum("Sales");
    fillResults(4);
    ASSERT_EQ(rg.attributeCount(), 4);
    const int s = rg.stride();
    // Columns 4 to 7 are row headers and 8 is data. Choosing 6 and 7 leaves 4 and 5 as an unbroken
    // group of headers in front, which is what makes the change possible.
    selectCols(6, 7);
    ASSERT_TRUE(fns.EnterAggFn("Count"));
    EXPECT_EQ(rg.attributeCount(), 2);
    EXPECT_EQ(rg.firstDataCol(), 6);
    // The rows were grouped by four headers. With two of them turned into counts the old rows no
    // longer fit the report, so they go altogether instead of being emptied in one column.
    EXPECT_LT(m().lastUsedRow(), row::kFirstResult);  // every result row deleted
    for (int c : {6, 7}) {
        SCOPED_TRACE(c);
        EXPECT_EQ(rg.GetAggregationType(c), "Count");
        EXPECT_EQ(rg.GetFormatSpec(c), "0");
        EXPECT_EQ(rg.GetAtomCount(c), "1");
        EXPECT_EQ(rg.GetColTable(c + s), "Store");
        EXPECT_EQ(rg.GetColField(c + s), rg.GetColField(c));
        EXPECT_EQ(rg.GetStatus(c + s), kStatusEmpty);
        // Both the column and its new companion get base groups for the three dimensions, taken
        // from the report's settings. That is where the study Big Stores set in the constructor
        // appears.
        for (int col : {c, c + s}) {
            EXPECT_EQ(rg.baseGroupCell(col, 0), groupCell("Time", "All Years", "TimeKey"));
            EXPECT_EQ(rg.baseGroupCell(col, 1), groupCell("Product", "All Products", "ProductKey"));
            EXPECT_EQ(rg.baseGroupCell(col, 2),
                      groupCell("Store", "All Stores", "StoreKey", "Big Stores"));
        }
    }
    EXPECT_TRUE(rg.GetAggregationType(4).isEmpty());
    EXPECT_TRUE(rg.GetAggregationType(5).isEmpty());
    EXPECT_EQ(rg.GetStatus(data), kStatusEmpty);
}

TEST_F(FunctionsTest, SumOnRowHeadersKeepsThemRowHeaders) {
    header("Region");
    header("City");
    const int data = sum("Sales");
    fillResults(2);
    // The selection spans a row header and a data column. Unlike Count, Sum records its type on
    // the header without moving it among the data columns, so the grouping and the rows remain
    // valid.
    selectCols(5, data);
    ASSERT_TRUE(fns.EnterAggFn("Sum"));
    EXPECT_EQ(rg.attributeCount(), 2);
    EXPECT_EQ(rg.GetAggregationType(5), "Sum");
    EXPECT_EQ(rg.GetAggregationType(data), "Sum");
    EXPECT_TRUE(rg.GetColField(5 + rg.stride()).isEmpty());  // no atom companion made
    EXPECT_EQ(m().lastUsedRow(), row::kFirstResult + 1);     // rows stay
    EXPECT_TRUE(hasResults(4));
}

TEST_F(FunctionsTest, AggregateRefusals) {
    header("Region");
    header("City");
    const int a = sum("Sales");
    const int calc = calculation();
    const int b = sum("Units");
    const std::string before4 = setupOf(4);

    // Row headers left of other row headers.
    selectCols(4, 4);
    EXPECT_FALSE(fns.EnterAggFn("Count"));
    EXPECT_EQ(ui.messages().back(), fnmsg::kAggOnLeftHeaders);
    EXPECT_EQ(setupOf(4), before4);
    EXPECT_EQ(rg.attributeCount(), 2);

    // A calculation stops the walk: columns before it changed, after it not.
    selectCols(a, b);
    EXPECT_FALSE(fns.EnterAggFn("Max"));
    EXPECT_EQ(ui.messages().back(), "You cannot change a calculation column to a Max");
    EXPECT_EQ(rg.GetAggregationType(a), "Max");
    EXPECT_EQ(rg.GetAggregationType(calc), "Calculation");
    EXPECT_EQ(rg.GetAggregationType(b), "Sum");

    // Nothing selected.
    noSelection();
    const std::string beforeA = setupOf(a);
    EXPECT_FALSE(fns.EnterAggFn("Sum"));
    EXPECT_EQ(ui.messages().back(), fnmsg::kSelectHeader);
    EXPECT_EQ(setupOf(a), beforeA);
}

TEST_F(FunctionsTest, AggregateChangeRemovesBreakFillerAndBreakRows) {
    header("Region");
    const int c = sum("Sales");
    fillResults(5);
    // Two break rows next to each other and one further down.
    for (int r : {74, 75, 77}) m().setText(1, r, "break");
    rg.SetBreakFiller(c, "Total *");
    selectCols(c, c);
    ASSERT_TRUE(fns.EnterAggFn("Avg"));
    EXPECT_TRUE(rg.GetBreakFiller(c).isEmpty());
    EXPECT_TRUE(app.reportChanged);
    EXPECT_EQ(m().lastUsedRow(), 74);  // 5 rows, 3 of them break rows
    for (int r = 73; r <= 74; ++r) EXPECT_TRUE(m().text(1, r).isEmpty());
    EXPECT_EQ(m().text(4, 73), "H73");
    EXPECT_EQ(m().text(4, 74), "H76");
    ASSERT_FALSE(statuses.empty());
    EXPECT_EQ(statuses.back().first, "Report Changed ");
    EXPECT_EQ(statuses.back().second, "Please re-run Report");
}

// The embedded engine counts distinct values too: no type falls back to a plain count.
TEST_F(FunctionsTest, CountDistinctOnEveryDatabaseType) {
    const int c = sum("Sales");
    selectCols(c, c);
    for (const char* type : {"ACCESS", "INFORMIX"}) {
        SCOPED_TRACE(type);
        app.databaseType = type;
        // Set back to Sum so that the second database type cannot pass on the value left by the
        // first.
        rg.SetAggregationType(c, "Sum");
        fns.trigger("mnuCountDistinct");
        EXPECT_EQ(lastAction(), "Count Distinct");
        EXPECT_EQ(rg.GetAggregationType(c), "Count Distinct");
        EXPECT_EQ(rg.GetFormatSpec(c), "0");
        EXPECT_TRUE(ui.messages().empty()) << ui.messages().front().toStdString();
    }
}

// ---- Sequences ----

struct SeqCase {
    // The label is what the last action records, the display is what the setup area stores. They
    // can differ: Tertiles is stored as Tertile, and Sequence Value stores an empty text, which
    // means no sequence.
    const char* control;
    const char* label;
    const char* display;
};

class SequenceEntry : public FunctionsTest, public ::testing::WithParamInterface<SeqCase> {};

TEST_P(SequenceEntry, RecordsDisplayTypeAndEmptiesException) {
    const SeqCase& k = GetParam();
    const int h = header("Region");
    const int c = sum("Sales");
    fillResults(2);
    // A sequence and an exception are put in beforehand so there is something to replace. For
    // mnuValue this is what shows that Rank is really taken away.
    rg.SetDisplayType(c, "Rank");
    rg.SetException(c, "1,3,0,0,0,G");
    selectCols(h, c);
    const std::string headerBefore = setupOf(h);
    ASSERT_TRUE(fns.trigger(k.control));
    EXPECT_EQ(lastAction(), k.label);
    EXPECT_EQ(rg.GetDisplayType(c), k.display);
    EXPECT_TRUE(rg.GetException(c).isEmpty());
    EXPECT_FALSE(hasResults(c));
    EXPECT_EQ(setupOf(h), headerBefore);  // the row header is passed over
    EXPECT_TRUE(hasResults(h));
    // An empty display type has no word to put before "of", so the heading start is checked for
    // the named sequences alone.
    if (*k.display) {
        EXPECT_TRUE(rg.cellText(c, row::kHeading).startsWith(QString(k.display) + " of"));
    }
}

INSTANTIATE_TEST_SUITE_P(AllEntries, SequenceEntry,
                         ::testing::Values(SeqCase{"mnuRank", "Rank", "Rank"},
                                           SeqCase{"mnuCume", "Cume", "Cume"},
                                           SeqCase{"mnuTertile", "Tertiles", "Tertile"},
                                           SeqCase{"mnuQuartile", "Quartiles", "Quartile"},
                                           SeqCase{"mnuValue", "Sequence Value", ""}));

TEST_F(FunctionsTest, UserHeadingQuestion) {
    const int a = sum("Sales");
    const int b = sum("Units");
    rg.SetColumnHead(a, "My\nSales");
    rg.SetColumnHead(b, "Units!");
    selectCols(a, b);
    // The answers are used in column order, Yes for Sales and No for Units. Yes empties the user
    // heading, so the generated one appears; No keeps the text, and the heading row goes on
    // showing it.
    ui.answer(Answer::Yes);
    ui.answer(Answer::No);
    ASSERT_TRUE(fns.EnterDisplayFn("Cume"));
    ASSERT_EQ(ui.messages().size(), 2u);
    // Sales is grid column 4 and Units is 5, yet the question calls them A and B: the letters
    // count from the first report column.
    EXPECT_EQ(ui.messages()[0], fnmsg::userHeadingQuestion("A"));
    EXPECT_EQ(ui.messages()[1], fnmsg::userHeadingQuestion("B"));
    EXPECT_EQ(ui.messages()[0],
              "This column (A) has a user defined heading which will not change to reflect the "
              "edit you just made. Do you want the correct system supplied heading instead?");
    EXPECT_TRUE(rg.ColumnHead(a).isEmpty());
    EXPECT_EQ(rg.ColumnHead(b), "Units!");
    EXPECT_TRUE(rg.cellText(a, row::kHeading).startsWith("Cume of"));
    EXPECT_EQ(rg.cellText(b, row::kHeading), "Units!");
}

TEST_F(FunctionsTest, MovingWindowPrompt) {
    const int c = sum("Sales");
    selectCols(c, c);
    // "1" and a text without a number are refused and asked again; "3" is taken.
    ui.typeInput(QStringLiteral("1"));
    ui.typeInput(QStringLiteral("rows"));
    ui.typeInput(QStringLiteral("3"));
    ASSERT_TRUE(fns.trigger("mnuMovingAvg"));
    EXPECT_EQ(rg.GetDisplayType(c), "MovingAvg(3)");
    EXPECT_EQ(lastAction(), "MovingAvg(3)");
    int prompts = 0;
    for (const ShownDialog& d : ui.shown())
        if (d.kind == ShownDialog::Kind::Input) {
            ++prompts;
            EXPECT_EQ(d.text, fnmsg::kMovingAvgPrompt);
        }
    EXPECT_EQ(prompts, 3);
    EXPECT_EQ(ui.messages(),
              (std::vector<QString>{fnmsg::kMovingTooSmall, fnmsg::kMovingTooSmall}));

    // Clearing the record puts the next prompt at index 0. The answer 4.6 is rounded to 5, not cut
    // to 4, and the new sequence replaces MovingAvg(3).
    ui.clearRecord();
    ui.typeInput(QStringLiteral("4.6"));
    ASSERT_TRUE(fns.mnuMovingSum_Click());
    EXPECT_EQ(rg.GetDisplayType(c), "MovingSum(5)");
    ASSERT_FALSE(ui.shown().empty());
    EXPECT_EQ(ui.shown()[0].text, fnmsg::kMovingSumPrompt);

    // Empty answer and Cancel change nothing.
    ui.typeInput(QString());
    // An empty text and a cancelled dialog are different answers from the script, but both end the
    // command without another prompt, so the last action stays as it was.
    EXPECT_FALSE(fns.mnuMovingSum_Click());
    ui.typeInput(std::nullopt);
    EXPECT_FALSE(fns.mnuMovingAvg_Click());
    EXPECT_EQ(rg.GetDisplayType(c), "MovingSum(5)");
    EXPECT_EQ(lastAction(), "MovingSum(5)");
}

// An empty text gives no value, which is distinct from the 0 returned when no number leads the
// text. Halves go up, so 2.5 becomes 3, and text behind the number is ignored. A number too large
// for an int is held at the grid's row count instead of overflowing.
TEST(MovingWindowAnswer, LeadingNumberRounded) {
    EXPECT_EQ(movingWindowAnswer(""), std::nullopt);
    EXPECT_EQ(movingWindowAnswer("10"), 10);
    EXPECT_EQ(movingWindowAnswer(" 2.5"), 3);
    EXPECT_EQ(movingWindowAnswer("7 rows"), 7);
    EXPECT_EQ(movingWindowAnswer("x7"), 0);
    EXPECT_EQ(movingWindowAnswer("-4"), -4);
    EXPECT_EQ(movingWindowAnswer("99999999999999"), kGridRows);
}

// ---- Comparisons ----

TEST(CompareFormatSpec, ByType) {
    // No value for Difference means that the column keeps its format: a difference of two amounts
    // is still an amount, while the others turn into ratios or percentages.
    const std::vector<std::pair<QString, std::optional<QString>>> cases{
        {"Ratio", "0.00"},
        {"Index", "0"},
        {"Index Difference", "0.0"},
        {"Percent", "0.00%"},
        {"Percent Difference", "0.00%"},
        {"Share", "0.0"},
        {"Difference", std::nullopt}};
    for (const auto& [type, spec] : cases)
        EXPECT_EQ(compareFormatSpec(type), spec) << type.toStdString();
}

// Adds a Sales column with the versus group 1996 and a Units column without one, so a test can
// pick a column that allows a comparison or one that does not. The further members exist to build
// FormulaColumns, which turns the setup into the text of a cell formula.
class ComparisonTest : public FunctionsTest {
  protected:
    ComparisonTest() {
        header("Region");
        c = sum("Sales");
        other = sum("Units");
        // Has to come before fillResults, so that the results belong to a column which already has
        // its versus group, as in a finished report.
        builder.ReplaceGroupName(c, "Alt", "1996", 0);
        fillResults(3);
    }
    // Made anew at each call from the fixture's members, which have to outlive the returned
    // object.
    FormulaColumns formulaColumns() {
        return FormulaColumns(rg, handler, formats, status, timer, removal);
    }
    vltest::RecordingColumnRemoval removal;
    QString ref(int col) const { return grid::columnName(col) + "73"; }

    int c = 0, other = 0;
    ScriptedKeyState keys;
    vltest::RecordingStatusHost statusHost;
    StatusDisplay status{app, ui, keys, statusHost};
    TaskTimer timer;
    Formats formats{rg, handler};
};

TEST_F(ComparisonTest, IndexCreatesComparisonCompanionThenReverseThenNoComparison) {
    const int s = rg.stride();
    const QString versus = groupCell("Time", "1996", "TimeKey");
    // Without a comparison the versus group restricts the base companion itself. This is the
    // starting state that Index has to change and None has to restore.
    ASSERT_EQ(rg.versusGroupCell(c + s, 0), versus);
    rg.SetStatus(c + s, kStatusEmpty);  // as every change leaves it
    // Taken before Index and compared after None, to show that switching a comparison on and off
    // again leaves the base companion's setup as it was. The status is emptied first because
    // fillResults had marked it full.
    const std::string baseBefore = setupOf(c + s);

    selectCols(c, c);
    ASSERT_TRUE(fns.trigger("mnuIndex"));
    EXPECT_EQ(lastAction(), "Index");
    EXPECT_EQ(rg.GetCompareType(c), "Index");
    EXPECT_EQ(rg.GetFormatSpec(c), "0");
    // The comparison companion: atom, base groups and the versus group.
    EXPECT_EQ(rg.GetColTable(c + 2 * s), "SalesFact");
    EXPECT_EQ(rg.GetColField(c + 2 * s), "Sales");
    EXPECT_EQ(rg.GetStatus(c + 2 * s), kStatusEmpty);
    EXPECT_EQ(rg.versusGroupCell(c + 2 * s, 0), versus);
    EXPECT_EQ(rg.baseGroupCell(c + 2 * s, 0), groupCell("Time", "All Years", "TimeKey"));
    EXPECT_EQ(rg.baseGroupCell(c + 2 * s, 2),
              groupCell("Store", "All Stores", "StoreKey", "Big Stores"));
    EXPECT_TRUE(rg.versusGroupCell(c + 2 * s, 1).isEmpty());
    // The versus group left the base companion, stays on the column itself.
    EXPECT_TRUE(rg.versusGroupCell(c + s, 0).isEmpty());
    EXPECT_EQ(rg.versusGroupCell(c, 0), versus);
    EXPECT_FALSE(hasResults(c));
    EXPECT_FALSE(hasResults(c + s));
    EXPECT_TRUE(rg.cellText(c, row::kHeading).contains("vs. 1996"));

    // The visible value compares the two companions.
    m().setNumber(c + s, 73, 120);
    m().setNumber(c + 2 * s, 73, 100);
    EXPECT_EQ(formulaColumns().Formula(c, 73),
              "100*(" + ref(c + s) + ") / (" + ref(c + 2 * s) + ")");

    selectCols(c, c);
    ASSERT_TRUE(fns.mnuReverse_Click());
    EXPECT_EQ(rg.GetReverseFlag(c), kTrue);
    // The values are written again so that the formula does not depend on what Reverse left in the
    // result rows. The references now trade places: 100*100/120, about 83.3.
    m().setNumber(c + s, 73, 120);
    m().setNumber(c + 2 * s, 73, 100);
    EXPECT_EQ(formulaColumns().Formula(c, 73),
              "100*(" + ref(c + 2 * s) + ") / (" + ref(c + s) + ")");
    // The same command works as a switch, so a second call takes the flag back to false.
    ASSERT_TRUE(fns.mnuReverse_Click());
    EXPECT_EQ(rg.GetReverseFlag(c), kFalse);

    ASSERT_TRUE(fns.trigger("mnuNoCompare"));
    EXPECT_EQ(lastAction(), "None");
    EXPECT_TRUE(rg.GetCompareType(c).isEmpty());
    EXPECT_EQ(rg.GetFormatSpec(c), "#,##0");
    EXPECT_EQ(setupOf(c + s), baseBefore);  // versus group back, nothing else changed
    // None has to empty the comparison companion down to its heading row, or its leftover setup
    // would still describe a column of the report.
    for (int r = 1; r <= row::kHeading; ++r) EXPECT_TRUE(m().isEmpty(c + 2 * s, r)) << r;
    EXPECT_TRUE(ui.messages().empty());
}

TEST_F(ComparisonTest, FormatSpecPerEntry) {
    const std::vector<std::tuple<const char*, const char*, const char*>> cases{
        {"mnuDiff", "Difference", "#,##0"},  // leaves the format
        {"mnuRatio", "Ratio", "0.00"},
        {"mnuIndex", "Index", "0"},
        {"mnuIndexDiff", "Index Difference", "0.0"},
        {"mnuPercent", "Percent", "0.00%"},
        {"mnuPercentDiff", "Percent Difference", "0.00%"},
        {"mnuShare", "Share", "0.0"}};
    const int s = rg.stride();
    // The cases run on one column without a reset between them, so each comparison after the first
    // replaces an existing one. A command that added a companion every time would put a field into
    // the third block, which is checked to be empty.
    for (const auto& [control, type, format] : cases) {
        SCOPED_TRACE(control);
        // Puts the amount format back so that the next check does not see the format of the
        // previous comparison.
        rg.SetFormatSpec(c, "#,##0");
        selectCols(c, c);
        ASSERT_TRUE(fns.trigger(control));
        EXPECT_EQ(lastAction(), type);
        EXPECT_EQ(rg.GetCompareType(c), type);
        EXPECT_EQ(rg.GetFormatSpec(c), format);
        // Changing from one comparison to another keeps one comparison companion.
        EXPECT_EQ(rg.versusGroupCell(c + 2 * s, 0), groupCell("Time", "1996", "TimeKey"));
        EXPECT_TRUE(rg.versusGroupCell(c + s, 0).isEmpty());
        EXPECT_TRUE(rg.GetColField(c + 3 * s).isEmpty());
    }
}

TEST_F(ComparisonTest, ComparisonNeedsVersusGroup) {
    // The columns are handled one after the other. Sales gets its comparison before Units is
    // refused, and that change stays although the call returns false.
    selectCols(c, other);  // `other` has no versus group
    EXPECT_FALSE(fns.EnterCompareFn("Ratio"));
    EXPECT_EQ(ui.messages().back(),
              "You must first drag at least one group name to the\ntarget column before "
              "selecting a comparison function.");
    EXPECT_EQ(rg.GetCompareType(c), "Ratio");  // handled before the refusal
    EXPECT_TRUE(rg.GetCompareType(other).isEmpty());
    EXPECT_TRUE(rg.GetColField(other + 2 * rg.stride()).isEmpty());
}

TEST_F(ComparisonTest, CalculationGetsOneComparisonCompanionPerAtom) {
    const int calc = calculation();
    const int s = rg.stride();
    builder.ReplaceGroupName(calc, "Alt", "Q1", 0);
    // The first two blocks hold the base atoms of the margin, Sales and Cost. The comparison atoms
    // follow in the same order, so atom n is compared with the block n plus the atom count: block
    // 1 with 3 and block 2 with 4.
    ASSERT_EQ(rg.GetColField(calc + s), "Sales");
    ASSERT_EQ(rg.GetColField(calc + 2 * s), "Cost");
    selectCols(calc, calc);
    ASSERT_TRUE(fns.EnterCompareFn("Difference"));
    EXPECT_EQ(rg.GetColField(calc + 3 * s), "Sales");
    EXPECT_EQ(rg.GetColField(calc + 4 * s), "Cost");
    for (int b : {3, 4})
        EXPECT_EQ(rg.versusGroupCell(calc + b * s, 0), groupCell("Time", "Q1", "TimeKey"));
    // The versus group moves from the base atoms to the comparison atoms. If it stayed on both,
    // the two sides would select the same rows and the difference would lose its meaning.
    for (int b : {1, 2}) EXPECT_TRUE(rg.versusGroupCell(calc + b * s, 0).isEmpty());
    EXPECT_EQ(rg.GetFormatSpec(calc), "0.00%");  // Difference keeps the format

    ASSERT_TRUE(fns.EnterCompareFn("None"));
    for (int b : {1, 2})
        EXPECT_EQ(rg.versusGroupCell(calc + b * s, 0), groupCell("Time", "Q1", "TimeKey"));
    for (int b : {3, 4}) EXPECT_TRUE(rg.GetColField(calc + b * s).isEmpty());
    EXPECT_EQ(rg.GetFormatSpec(calc), "0.00%");  // from the fact list item "Margin*"
}

TEST_F(ComparisonTest, NoComparisonWithoutComparisonLeavesNoStrayCells) {
    // Writing even empty setup into a companion that does not exist could widen the used range, so
    // the last used column is compared before and after.
    const int lastBefore = m().lastUsedCol();
    selectCols(c, c);
    ASSERT_TRUE(fns.EnterCompareFn("None"));
    EXPECT_EQ(m().lastUsedCol(), lastBefore);
    EXPECT_EQ(rg.versusGroupCell(c + rg.stride(), 0), groupCell("Time", "1996", "TimeKey"));
}

TEST_F(ComparisonTest, MalformedVersusCellShowsConstraintMessage) {
    // The text lacks the !!! and *** separators, so no table or group can be read from it. The
    // command has to find this out before it sets the compare type, the format or a companion.
    rg.setVersusGroupCell(c, 0, "Time 1996");
    selectCols(c, c);
    fns.EnterCompareFn("Ratio");
    ASSERT_FALSE(ui.messages().empty());
    EXPECT_EQ(ui.messages().front(), kMalformedConstraintMessage);
    EXPECT_TRUE(rg.GetColField(c + 2 * rg.stride()).isEmpty());
    EXPECT_TRUE(rg.GetCompareType(c).isEmpty());
    EXPECT_EQ(rg.GetFormatSpec(c), "#,##0");
}

TEST_F(ComparisonTest, ReverseRefusals) {
    m().clearSelection();
    EXPECT_FALSE(fns.mnuReverse_Click());
    EXPECT_EQ(ui.messages().back(), fnmsg::kSelectColumn);
    // Units has no comparison, so there are no two sides to exchange and the flag stays false.
    selectCols(other, other);
    EXPECT_FALSE(fns.mnuReverse_Click());
    EXPECT_EQ(ui.messages().back(), fnmsg::kReverseNeedsComparison);
    EXPECT_EQ(rg.GetReverseFlag(other), kFalse);
    // Label columns are no report columns.
    selectCols(1, 3);
    EXPECT_FALSE(fns.mnuReverse_Click());
    EXPECT_EQ(ui.messages().back(), fnmsg::kSelectColumn);
    EXPECT_EQ(rg.cellText(1, row::kReverseFlag), "Reverse Flag:");
}

// ---- Double click ----

TEST_F(FunctionsTest, DoubleClickEditsColumnCalculationOnly) {
    sum("Sales");
    const int cc = append("SalesFact", "A*2", "Column Calculation");
    rg.SetAggregationType(cc, "Column Calculation");
    // The heading is aligned right beforehand, so the left alignment checked at the end can only
    // come from the double click.
    m().setAlignment(Block::cell(cc, row::kHeading), grid::HAlign::Right);
    // Column 4 is a plain sum, so the double click is ignored there.
    fns.SS_DblClick(4, 80);
    EXPECT_TRUE(recalcEdits.empty());
    rg.onDoubleClick(cc, 80);  // nothing routed yet
    EXPECT_TRUE(recalcEdits.empty());
    // The registry gets a runner that calls the handler at once, so a triggered entry has finished
    // by the time the next line checks its effect.
    window::ActionRegistry registry(
        nullptr, [](const QString&, const window::ActionRegistry::Handler& h) { h(); });
    attachColumnFunctionCommands(registry, fns, rg);
    rg.onDoubleClick(cc, 80);
    EXPECT_EQ(recalcEdits, std::vector<int>{cc});
    EXPECT_EQ(m().alignment(cc, row::kHeading), grid::HAlign::Left);
}

// ---- Attachment ----

TEST_F(FunctionsTest, EveryMenuEntryAttachesAndRuns) {
    window::ActionRegistry registry(
        nullptr, [](const QString&, const window::ActionRegistry::Handler& h) { h(); });
    EXPECT_TRUE(attachColumnFunctionCommands(registry, fns, rg).empty());
    // The expected names come from the main window's command table, leaving out hidden and
    // permanently disabled entries. The lists are compared in order, so a new entry in one of the
    // three menus fails this test until functionCommands has it in the same place.
    QStringList expected;
    for (const window::CommandSpec& spec : window::commandTable())
        if ((spec.menu == "mnuAgg" || spec.menu == "mnuSequences" || spec.menu == "mnuComp") &&
            spec.kind == window::CommandKind::Entry && !spec.alwaysDisabled && !spec.hidden)
            expected << spec.name;
    QStringList attached;
    for (const FunctionCommand& f : functionCommands()) attached << f.control;
    EXPECT_EQ(attached, expected);
    for (const QString& name : expected)
        EXPECT_TRUE(registry.isAttached(name)) << name.toStdString();

    const int c = sum("Sales");
    selectCols(c, c);
    // Goes through the registry and not through fns.trigger, which shows that the attached
    // handlers reach the commands.
    registry.trigger("mnuMax");
    EXPECT_EQ(rg.GetAggregationType(c), "Max");
    registry.trigger("mnuRank");
    EXPECT_EQ(rg.GetDisplayType(c), "Rank");
}

}  // namespace
}  // namespace vl::layout
