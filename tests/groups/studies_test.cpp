/*
 * Follows a study, a table of one dimension's keys with a row in STUDY_DICT, from naming through
 * creation and set operations to deletion. The dialog rules and the key arithmetic are tested on
 * plain values, while the fixture tests call the menu and button handlers and read the SQLite
 * tables back with SQL. Dialogs are scripted, so a name or an answer has to be queued before the
 * handler that uses it runs, and messages pile up until clearRecord. Where a study is built from
 * stores, the expected keys come from a separate query on STORE.
 */
#include "groups/studies.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "groups/group_lists.h"
#include "tests/groups/groups_fixture.h"

namespace {

using vltest::GroupsFixture;
using Keys = std::vector<qint64>;

// Position of the STORE dimension in the handlers' dimension arguments and in the report's group
// cells; PRODUCT is 1 there.
constexpr int kStore = 2;

TEST(StudyNames, DialogChecks) {
    struct Case {
        QString name, description, message;
    };
    // An empty message marks an accepted entry. The lengths sit on both sides of the limit: A to S
    // makes 19 characters and is refused, A to P plus "12" makes 18 and passes. Positions in the
    // messages count from 1, so the underscore at index 2 of MY_STUDY is reported as position 3.
    const std::vector<Case> cases = {
        {"", "d", "You must provide a table name for the study."},
        {"ABC", "", "You must provide a non-blank description for the study."},
        {"1ABC", "d", "You cannot begin a table name with a number."},
        {"MY_STUDY", "d",
         "You have an illegal character in your DBMS table name. Please change the character in "
         "position 3."},
        {"MY STUDY", "d",
         "You have an illegal character in your DBMS table name. Please change the character in "
         "position 3."},
        {"ABCDEFGHIJKLMNOPQRS", "d",
         "Your DBMS table name is 19 characters long. Please restrict it to 18 characters or "
         "less."},
        {"ABCDEFGHIJKLMNOP12", "d", ""},
        {"Ab1", "a description", ""},
    };
    for (const Case& c : cases) {
        // problem gives no value for a good entry. value_or turns that into an empty string, so
        // one comparison covers both outcomes.
        const auto p = vl::StudyDefnLogic::problem(c.name, c.description);
        EXPECT_EQ(p.value_or(QString()), c.message) << c.name.toStdString();
        // Pressing OK has to agree with problem: it returns true and marks the dialog accepted
        // exactly for the cases without a message.
        vl::ScriptedInteraction ui;
        vl::StudyDefnLogic l;
        l.tableName = c.name;
        l.description = c.description;
        EXPECT_EQ(l.pressOK(ui), c.message.isEmpty());
        EXPECT_EQ(l.accepted(), c.message.isEmpty());
    }
    // Cancel also empties the typed name, so a caller that reads tableName afterwards finds
    // nothing to create.
    vl::StudyDefnLogic l;
    l.tableName = "X";
    l.pressCancel();
    EXPECT_TRUE(l.tableName.isEmpty());
    EXPECT_FALSE(l.accepted());
}

TEST(StudyMerge, SetOperations) {
    // Both lists are ascending and share only 9, which tells the operations apart. Difference
    // depends on the order of its operands: a without b leaves 3 and 10, b without a leaves 12.
    const Keys a{3, 9, 10}, b{9, 12};
    EXPECT_EQ(vl::mergeStudyKeys(a, b, vl::SetOperation::Union), (Keys{3, 9, 10, 12}));
    EXPECT_EQ(vl::mergeStudyKeys(a, b, vl::SetOperation::Intersection), (Keys{9}));
    EXPECT_EQ(vl::mergeStudyKeys(a, b, vl::SetOperation::Difference), (Keys{3, 10}));
    EXPECT_EQ(vl::mergeStudyKeys(b, a, vl::SetOperation::Difference), (Keys{12}));
    EXPECT_EQ(vl::mergeStudyKeys({}, b, vl::SetOperation::Union), b);
    EXPECT_EQ(vl::mergeStudyKeys(a, {}, vl::SetOperation::Intersection), Keys{});
    // Keys of different digit counts compare as numbers.
    EXPECT_EQ(vl::mergeStudyKeys({2, 100}, {11, 100, 1000}, vl::SetOperation::Union),
              (Keys{2, 11, 100, 1000}));
    EXPECT_EQ(vl::setOperationFromWord("Union"), vl::SetOperation::Union);
    // No chosen operation gives an empty optional, not a default one. CreateStudy_Click is tested
    // with the same empty word further down.
    EXPECT_FALSE(vl::setOperationFromWord(""));
}

class StudiesTest : public ::testing::Test {
  protected:
    // A fatal failure in SetUp keeps the test body from running, so no test works on a fixture
    // that could not be read.
    void SetUp() override { ASSERT_TRUE(f.read()); }
    // Sorting by the first column gives a fixed order, so the result can be compared with another
    // key vector directly.
    Keys keysOf(const QString& study) {
        return vltest::toKeys(f.column("SELECT STORE_KEY FROM [" + study + "] ORDER BY 1"));
    }
    // Asks STORE itself for the keys a study should hold. The ascending order also meets the
    // precondition of the std::set_ algorithms used below.
    Keys storeKeys(const QString& where) {
        return vltest::toKeys(
            f.column("SELECT STORE_KEY FROM STORE WHERE " + where + " ORDER BY 1"));
    }
    // A study made in the browser from the stores of `region`.
    void browserStudy(const QString& name, const QString& region) {
        // The steps follow a user's path: open the browser, add the field, click the region in its
        // value list, then create the study. The name has to be queued before the last click
        // because that click opens the name dialog. The apostrophe in the description must survive
        // being written to STUDY_DICT.
        auto b = f.browser(kStore);
        vltest::addField(*b, "SALES_REGION");
        b->Attribute_Click(0, static_cast<int>(b->boxes()[0].values.indexOf(region)));
        f.nameStudy(name, "Stores of " + region + "'s region");
        b->mnuCreateStudy_Click();  // applies the clicked value first
    }
    // The running test's name becomes part of the fixture's name, so two tests do not share one.
    GroupsFixture f{
        "studies_" +
        QString::fromStdString(::testing::UnitTest::GetInstance()->current_test_info()->name())};
};

TEST_F(StudiesTest, CreatedFromTheBrowser) {
    browserStudy("EASTSTORES", "East");
    EXPECT_TRUE(f.messages().isEmpty()) << f.messages().join('|').toStdString();
    EXPECT_EQ(keysOf("EASTSTORES"), storeKeys("SALES_REGION = 'East'"));
    // The fixture already holds the study WESTSTORES, so the new row gets key 2. The doubled pipes
    // join the columns into one string, which lets a single comparison check the whole row.
    EXPECT_EQ(f.column("SELECT STUDY_KEY || '|' || STUDY_OWNER || '|' || STUDY_DIMENSION || '|' || "
                       "STUDY_DESCRIP FROM STUDY_DICT WHERE STUDY_TABLE_NAME = 'EASTSTORES'"),
              QStringList{"2|YOURNAME|STORE|Stores of East's region"});
    QStringList list;
    ASSERT_TRUE(vl::StudiesTabList(*f.meta.connection, "STORE", list));
    EXPECT_EQ(list, (QStringList{"WESTSTORES: Stores of the West region",
                                 "EASTSTORES: Stores of East's region"}));
    // The same name in another case is the same study: No asks again, Cancel gives up.
    f.meta.ui.clearRecord();
    // Two names and two answers are queued for one call. The first name meets the existing study
    // and No brings the name dialog back; the second name meets it again and Cancel ends the call
    // with false.
    f.nameStudy("eastStores", "again");
    f.meta.ui.answer(vl::Answer::No);
    f.nameStudy("EastStores", "again");
    f.meta.ui.answer(vl::Answer::Cancel);
    auto ss = f.studyServices();
    EXPECT_FALSE(vl::BuildStudyTable(ss));
    EXPECT_EQ(f.messages(),
              (QStringList{"There is already a study with that name.  Do you wish to overwrite?",
                           "There is already a study with that name.  Do you wish to overwrite?"}));
    // Yes replaces it.
    f.meta.ui.clearRecord();
    f.meta.ui.answer(vl::Answer::Yes);
    browserStudy("EastStores", "South");
    EXPECT_EQ(keysOf("EastStores"), storeKeys("SALES_REGION = 'South'"));
    // SQLite's LIKE ignores the case of ASCII letters, so this pattern without wildcards counts
    // both spellings. A result of 1 shows that the old row was replaced and not joined by a
    // second.
    EXPECT_EQ(f.column("SELECT COUNT(*) FROM STUDY_DICT WHERE STUDY_TABLE_NAME LIKE 'EASTSTORES'"),
              QStringList{"1"});
}

TEST_F(StudiesTest, SetOperationsGiveTheComputedKeySets) {
    browserStudy("EAST", "East");
    // BIG is made by plain SQL, without the name dialog. Its dictionary key 9 leaves a gap after
    // EAST's key 2, which shows below how new keys are chosen.
    vltest::sqliteExec(f.meta.warehouse(),
                       {"CREATE TABLE [BIG] ([STORE_KEY] INTEGER)",
                        "INSERT INTO BIG SELECT STORE_KEY FROM STORE WHERE SQUARE_FEET >= 40000",
                        "INSERT INTO STUDY_DICT VALUES (9, 'BIG', 'YOURNAME', 'STORE', 'big')"});
    const Keys east = storeKeys("SALES_REGION = 'East'");
    const Keys big = storeKeys("SQUARE_FEET >= 40000");
    // With an empty operand some of the three results would be trivial, so the test stops here if
    // the store data no longer fits.
    ASSERT_FALSE(east.empty());
    ASSERT_FALSE(big.empty());
    Keys uni, inter, diff;
    std::set_union(east.begin(), east.end(), big.begin(), big.end(), std::back_inserter(uni));
    std::set_intersection(east.begin(), east.end(), big.begin(), big.end(),
                          std::back_inserter(inter));
    std::set_difference(east.begin(), east.end(), big.begin(), big.end(), std::back_inserter(diff));

    auto s = f.studyServices();
    for (const auto& [word, name, expected] :
         {std::tuple{QString("Union"), QString("EUB"), uni},
          std::tuple{QString("Intersection"), QString("EIB"), inter},
          std::tuple{QString("Difference"), QString("EMB"), diff}}) {
        f.nameStudy(name, word);
        EXPECT_TRUE(vl::CreateStudy_Click(s, kStore, "EAST", "BIG", word));
        EXPECT_EQ(keysOf(name), expected) << word.toStdString();
    }
    EXPECT_EQ(f.studyView.refreshed, std::vector<int>(3, kStore));
    // New keys continue from the highest one present: after 9 the three results get 10, 11 and 12,
    // and the gap from 3 to 8 stays unused.
    EXPECT_EQ(f.column("SELECT MAX(STUDY_KEY) FROM STUDY_DICT"), QStringList{"12"});
    EXPECT_TRUE(f.messages().isEmpty()) << f.messages().join('|').toStdString();

    // The refusals.
    vltest::sqliteExec(f.meta.warehouse(),
                       {"CREATE TABLE [ODD] ([SHOP_ID] INTEGER)", "INSERT INTO ODD VALUES (1)",
                        "CREATE TABLE [NONE] ([STORE_KEY] INTEGER)"});
    EXPECT_FALSE(vl::CreateStudy_Click(s, kStore, "EAST", "", "Union"));
    EXPECT_FALSE(vl::CreateStudy_Click(s, kStore, "EAST", "EAST", "Union"));
    EXPECT_FALSE(vl::CreateStudy_Click(s, kStore, "EAST", "BIG", ""));
    EXPECT_FALSE(vl::CreateStudy_Click(s, kStore, "EAST", "ODD", "Union"));
    EXPECT_FALSE(vl::CreateStudy_Click(s, kStore, "NONE", "EAST", "Union"));
    const QString drag =
        "Please drag study names from the study list into the two text boxes "
        "above the Create Study button.";
    EXPECT_EQ(f.messages(),
              (QStringList{drag, drag, "Please select one of the set operation buttons.",
                           "The fieldname in study ODD is named SHOP_ID. It is supposed to be "
                           "named STORE_KEY. Operation cancelled.",
                           "Study NONE is empty. Operation cancelled."}));
    // A refused call must end before the name dialog opens, so the number of forms stays at one
    // plus three.
    EXPECT_EQ(std::count_if(f.meta.ui.shown().begin(), f.meta.ui.shown().end(),
                            [](const auto& d) { return d.kind == vl::ShownDialog::Kind::Form; }),
              4);  // the browser study and the three operations: none for the refusals
}

TEST_F(StudiesTest, OverwritingAnOperandWithTheResultKeepsItsKeys) {
    browserStudy("EAST", "East");
    auto s = f.studyServices();
    // The result takes the name of its first operand. If the old EAST table were dropped before
    // its keys had been read, the union would hold the western stores alone.
    f.nameStudy("EAST", "east and west");
    f.meta.ui.answer(vl::Answer::Yes);
    EXPECT_TRUE(vl::CreateStudy_Click(s, kStore, "EAST", "WESTSTORES", "Union"));
    EXPECT_EQ(keysOf("EAST"), storeKeys("SALES_REGION IN ('East', 'West')"));
}

TEST_F(StudiesTest, CreatedFromAReportKeyColumn) {
    vl::layout::ReportGrid& g = f.grid;
    g.setColumnCount(2);
    g.setAttributeCount(1);
    g.SetColTable(4, "STORE");
    g.SetColField(4, "STORE_KEY");
    g.SetColTable(5, "SALES_FACT");
    g.SetColField(5, "Dollar_Sales");
    // The seven values fill rows 73 to 79 of the key column and include a blank, a repeated 5 and
    // a text that is no number. Row 80 is marked as a break row, so its 3 is no key. What remains
    // is 5, 7, 9 and 12, in ascending order.
    const QStringList values = {"7", "5", "", "5", "12", "x'); DROP TABLE STORE; --", "9"};
    for (int i = 0; i < values.size(); ++i) g.setCellText(4, 73 + i, values[i]);
    g.setCellText(1, 80, "break");
    g.setCellText(4, 80, "3");
    auto s = f.studyServices();

    // The refusals come in the order of the checks: no selection, then column 5, which lies beyond
    // the single attribute column, then column 4 while its field is not the dimension key.
    EXPECT_FALSE(vl::mnuCreateStudyfromReport_Click(s));  // nothing selected
    g.model().setSelection(vl::grid::Block::columns(5, 5));
    EXPECT_FALSE(vl::mnuCreateStudyfromReport_Click(s));
    g.SetColField(4, "STORE_NAME");
    g.model().setSelection(vl::grid::Block::columns(4, 4));
    EXPECT_FALSE(vl::mnuCreateStudyfromReport_Click(s));
    EXPECT_EQ(f.messages(),
              (QStringList{"Please select a spreadsheet column header first",
                           "Please select an attribute column to do that.",
                           "Please select a column containing a dimension key (dragged from the "
                           "dimension table) to do that."}));
    // The field name is matched without regard to case, so store_key counts as STORE_KEY.
    g.SetColField(4, "store_key");
    f.nameStudy("FROMRPT", "from the report");
    EXPECT_TRUE(vl::mnuCreateStudyfromReport_Click(s));
    EXPECT_EQ(keysOf("FROMRPT"), (Keys{5, 7, 9, 12}));
    // The refused calls left no trace in these records: one run and one tab entry belong to the
    // successful call.
    EXPECT_EQ(f.studyView.runs, 1);
    EXPECT_EQ(f.studyView.tabs, std::vector<int>({kStore}));
    EXPECT_TRUE(f.meta.app.columnSortApplied);
    EXPECT_EQ(f.column("SELECT COUNT(*) FROM STORE"), QStringList{"48"});
}

TEST_F(StudiesTest, RemovedFromTheReportAndDeletedFromTheSystem) {
    vl::layout::ReportGrid& g = f.grid;
    g.setColumnCount(2);
    g.setAttributeCount(1);
    const QString bs = "\\\\\\";
    // A group cell reads table, group, key equality and study, separated by !!!, *** and three
    // backslashes. Removing a study cuts the text after the backslashes and keeps the backslashes,
    // so the cell must end up equal to this string.
    const QString cell = "STORE!!!All Stores***[STORE_KEY]=[STORE_KEY]" + bs;
    ASSERT_TRUE(vl::EnterStudyName(g, 2, kStore, "WESTSTORES"));
    // The study stands in the report column and again in its companion one stride to the right.
    // Both have to lose it, or the two would describe different stores.
    for (int c : {5, 5 + g.stride()}) {
        g.setBaseGroupCell(c, kStore, cell + "WESTSTORES");
        g.SetColField(c, "Dollar_Sales");
    }
    // A study of another dimension in the same column, there to show that removal touches the
    // chosen dimension alone.
    g.setBaseGroupCell(5, 1, "PRODUCT!!!All Products***[PRODUCT_KEY]=[PRODUCT_KEY]" + bs + "OTHER");
    g.setCellText(5, 73, "100");
    auto s = f.studyServices();

    EXPECT_FALSE(vl::mnuRemoveStudy_Click(s, std::nullopt));
    EXPECT_FALSE(vl::mnuRemoveStudy_Click(s, 1));  // column 2 has no study for PRODUCT
    EXPECT_TRUE(vl::mnuRemoveStudy_Click(s, kStore));
    EXPECT_EQ(g.baseGroupCell(2, kStore), "All Stores");
    EXPECT_EQ(g.baseGroupCell(5, kStore), cell);
    EXPECT_EQ(g.baseGroupCell(5 + g.stride(), kStore), cell);
    EXPECT_EQ(g.baseGroupCell(5, 1).right(5), "OTHER");
    EXPECT_EQ(f.studyView.groupPanels, 1);
    EXPECT_TRUE(g.cellText(5, 73).isEmpty());
    // Column 2 names a study again, so the check for an active list passes, but the report columns
    // lost theirs above and nothing is left to remove.
    ASSERT_TRUE(vl::EnterStudyName(g, 2, kStore, "ZZZ"));
    EXPECT_FALSE(vl::mnuRemoveStudy_Click(s, kStore));
    EXPECT_EQ(f.messages(), (QStringList{"first select one of the dimension study lists",
                                         "this study list is not active",
                                         "There are no study groups to remove."}));

    // Delete from the system: dictionary row, table and the report's cells.
    f.meta.ui.clearRecord();
    ASSERT_TRUE(vl::EnterStudyName(g, 2, kStore, "WESTSTORES"));
    g.setBaseGroupCell(5, kStore, cell + "WESTSTORES");
    EXPECT_FALSE(vl::DeleteStudy_Click(s, kStore, std::nullopt));
    f.meta.ui.answer(vl::Answer::No);
    // The argument is the whole list entry; the study name is the part before the colon, as the
    // question shows. Answering No leaves the table in place.
    EXPECT_FALSE(
        vl::DeleteStudy_Click(s, kStore, QString("WESTSTORES: Stores of the West region")));
    EXPECT_TRUE(vltest::sqliteTables(f.meta.warehouse()).contains("WESTSTORES"));
    f.meta.ui.answer(vl::Answer::Yes);
    EXPECT_TRUE(vl::DeleteStudy_Click(s, kStore, QString("WESTSTORES: Stores of the West region")));
    EXPECT_EQ(
        f.messages(),
        (QStringList{"Please select a study name from the above list before doing that.",
                     "Are you sure you want to permanently delete the study named WESTSTORES?",
                     "Are you sure you want to permanently delete the study named "
                     "WESTSTORES?"}));
    EXPECT_FALSE(vltest::sqliteTables(f.meta.warehouse()).contains("WESTSTORES"));
    EXPECT_EQ(f.column("SELECT COUNT(*) FROM STUDY_DICT"), QStringList{"0"});
    EXPECT_EQ(g.baseGroupCell(2, kStore), "All Stores");
    EXPECT_EQ(g.baseGroupCell(5, kStore), cell);
    // A dictionary row whose table is gone is removed alone.
    vltest::sqliteExec(f.meta.warehouse(),
                       {"INSERT INTO STUDY_DICT VALUES (3, 'GONE', 'YOURNAME', 'STORE', 'x')"});
    // This calls the deletion beneath the button handler, with just a connection and a name. No
    // table GONE was ever created, so the missing table must not stop the dictionary row from
    // going.
    EXPECT_TRUE(vl::DeleteStudy(*f.meta.connection, "GONE"));
    EXPECT_EQ(f.column("SELECT COUNT(*) FROM STUDY_DICT"), QStringList{"0"});
}

}  // namespace
