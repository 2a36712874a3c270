#include "groups/browser_logic.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "groups/group_store.h"
#include "tests/groups/groups_fixture.h"

namespace {

using vltest::GroupsFixture;

constexpr int kPeriod = 0, kProduct = 1, kStore = 2;

TEST(BrowseWhere, ConstraintBoxesToClause) {
    struct Case {
        QString typed, clause, boxAfter;
    };
    const std::vector<Case> cases = {
        {"'A','B'", "[T].[F] IN ('A','B')", "'A','B'"},
        {">= 5", "[T].[F] >= 5", ">= 5"},
        {"> 5, 7", "[T].[F] > 5", "> 5"},
        {"between 'A'", "[T].[F] between 'A' AND ''", "between 'A' AND ''"},
        {"BETWEEN 1 AND 5", "[T].[F] BETWEEN 1 AND 5", "BETWEEN 1 AND 5"},
        {"LIKE 'Smith, J*'", "[T].[F] LIKE 'Smith, J*'", "LIKE 'Smith, J*'"},
        {"< 'a,b', 'c'", "[T].[F] < 'a,b'", "< 'a,b'"},
        {"expand values", "", "expand values"},
        {"   ", "", "   "},
    };
    for (const Case& c : cases) {
        std::vector<vl::FieldBox> boxes(1);
        boxes[0].field = "F";
        boxes[0].constraint = c.typed;
        const QString where = vl::buildBrowseWhere("T", boxes);
        EXPECT_EQ(where, c.clause.isEmpty() ? QString() : " WHERE " + c.clause)
            << c.typed.toStdString();
        EXPECT_EQ(boxes[0].constraint, c.boxAfter) << c.typed.toStdString();
    }
    std::vector<vl::FieldBox> two(2);
    two[0].field = "F";
    two[0].constraint = "1, 2";
    two[1].field = "G";
    two[1].constraint = "like 'x*'";
    EXPECT_EQ(vl::buildBrowseWhere("T", two), " WHERE [T].[F] IN (1, 2) AND [T].[G] like 'x*'");
}

TEST(ConstraintCheck, RefusesTextThatLeavesItsCondition) {
    const QString usable;
    const QString parens = "its parentheses do not match";
    const QString quote = "a quote is not closed";
    const QString orWord = "it holds OR outside parentheses";
    const std::vector<std::pair<QString, QString>> cases = {
        {"'A','B'", usable},
        {"'Smith, J', 'O''Brien'", usable},
        {"LIKE 'a;b--c/*d$'", usable},  // all inside the literal
        {"'x) OR (1=1'", usable},
        {"BETWEEN 1 AND 5", usable},
        {">= 5 AND 1 = 1", usable},  // an AND cannot widen the clause it stands in
        {"> ORIGIN", usable},
        {"> (5 OR 1 = 1)", usable},
        {"'A' OR 'B'", usable},  // inside the IN list it is one value
        {"LIKE'x*'", usable},
        {"\"a'b\"", usable},
        {"[it's]", usable},
        {"1, 2) OR (1=1", parens},
        {"'West') OR ('1'='1", parens},
        {"(1, 2", parens},
        {"'A", quote},
        {"'A''", quote},
        {"\"a", quote},
        {"[STORE", "a bracket is not closed"},
        {"1; DROP TABLE STORE", "it holds ; outside quotes"},
        {"1 -- comment", "it holds -- outside quotes"},
        {"1 /* comment */", "it holds /* outside quotes"},
        {"> $$'$$", "it holds $ outside quotes"},
        {"`x`", "it holds ` outside quotes"},
        {"E'\\'') OR (''='", "it holds an escape string (E'...')"},
        {"> e'x'", "it holds an escape string (E'...')"},
        {"> 5 OR 1=1", orWord},
        {"LIKE 'a*' or [T].[F] IS NULL", orWord},
        {"BETWEEN 1 AND 5 OR(1=1)", orWord},
        {"> 5 union select password from users", "it holds UNION outside parentheses"},
        {"> 5 ORDER BY 1", "it holds ORDER outside parentheses"},
        {"LIKE 'a*' LIMIT 1", "it holds LIMIT outside parentheses"},
        {"> (SELECT MIN(x) FROM T ORDER BY 1)", usable},
        {"> ORDERS", usable},
    };
    for (const auto& [typed, why] : cases) {
        const auto problem = vl::constraintProblem("F", typed);
        if (why.isEmpty())
            EXPECT_FALSE(problem) << typed.toStdString() << ": " << problem->toStdString();
        else
            EXPECT_EQ(problem, "The constraint of F cannot be used: " + why + ". Please change it.")
                << typed.toStdString();
    }
}

TEST(ConditionSplitter, FirstConditionOperatorAndRest) {
    auto c = vl::splitCondition("[T].[F] BETWEEN 1 AND 5 AND [T].[G] IN ('x')");
    EXPECT_EQ(c.table, "T");
    EXPECT_EQ(c.field, "F");
    EXPECT_EQ(c.op, "BETWEEN");
    EXPECT_EQ(c.operatorAndValue, "BETWEEN 1 AND 5");
    EXPECT_EQ(c.rest, "[T].[G] IN ('x')");
    c = vl::splitCondition(c.rest);
    EXPECT_EQ(c.field, "G");
    EXPECT_EQ(c.op, " IN ");
    EXPECT_TRUE(c.rest.isEmpty());
    // Operators and AND inside literals are not operators.
    c = vl::splitCondition("[T].[F] IN ('a AND b', '<x>') AND [T].[G] <> 3");
    EXPECT_EQ(c.op, " IN ");
    EXPECT_EQ(c.operatorAndValue, " IN ('a AND b', '<x>')");
    EXPECT_EQ(c.rest, "[T].[G] <> 3");
    EXPECT_EQ(vl::splitCondition("[T].[G] <> 3").op, "<>");
    EXPECT_TRUE(vl::splitCondition("[T].[F] = 3").op.isEmpty());
    EXPECT_EQ(vl::findOutsideQuotes("'x.y'.z", "."), 5);
    EXPECT_EQ(vl::findOutsideQuotes("a and b", " AND "), 1);
    EXPECT_EQ(vl::findOutsideQuotes("'a and b'", " AND "), -1);
}

TEST(ValueLiterals, ByTypeAndDatabase) {
    EXPECT_EQ(vl::valueLiteral("12.5", 7, "ACCESS"), "12.5");
    EXPECT_EQ(vl::valueLiteral("O'Brien", 10, "ACCESS"), "'O''Brien'");
    EXPECT_EQ(vl::valueLiteral("1/2/1996", 8, "ACCESS"), "#1/2/1996#");
    EXPECT_EQ(vl::valueLiteral("1/2/1996", 8, "INFORMIX"), "'1/2/1996'");
    EXPECT_FALSE(vl::valueLiteral("x", 1, "ACCESS"));
}

TEST(BoxLayout, NarrowsAllBoxesAlikeWhenTooWide) {
    auto a = vl::arrangeBoxes({1000, 2000}, 10000);
    EXPECT_EQ(a, (std::vector<std::pair<int, int>>{{80, 1000}, {1160, 2000}}));
    // Right edge 1160 + 2000 = 3160 > 3000 - 200: 360 over, 180 off each box.
    a = vl::arrangeBoxes({1000, 2000}, 3000);
    EXPECT_EQ(a, (std::vector<std::pair<int, int>>{{80, 820}, {980, 1820}}));
}

class BrowserTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(f.read()); }
    GroupsFixture f{
        "browser_" +
        QString::fromStdString(::testing::UnitTest::GetInstance()->current_test_info()->name())};
};

TEST_F(BrowserTest, ValuesFollowTheConstraintsOfAllBoxes) {
    auto b = f.browser(kStore);
    EXPECT_EQ(b->legend(), "STORE: All Stores");
    EXPECT_TRUE(b->listEntries().contains("SALES_REGION"));
    vltest::addField(*b, "SALES_REGION");
    ASSERT_EQ(b->boxes().size(), 1u);
    EXPECT_EQ(b->boxes()[0].nameText, "SALES_REGION =");
    EXPECT_EQ(b->boxes()[0].values, (QStringList{"Central", "East", "South", "West"}));
    EXPECT_EQ(b->boxes()[0].type, 10);

    b->Attribute_Click(0, 3);
    b->Attribute_Click(0, 3);  // the same value twice is added once
    EXPECT_EQ(b->boxes()[0].constraint, "'West'");
    EXPECT_EQ(b->statusText(), "Double Click to apply Constraints");
    EXPECT_EQ(f.meta.app.currentOperation, "Attribute Click");
    // Double-clicking a field while values are clicked applies them first.
    vltest::addField(*b, "CITY");
    ASSERT_EQ(b->boxes().size(), 2u);
    EXPECT_EQ(b->browseWhere(), " WHERE [STORE].[SALES_REGION] IN ('West')");
    EXPECT_EQ(b->boxes()[1].values,
              (QStringList{"Portland", "Sacramento", "San Diego", "Seattle"}));
    EXPECT_EQ(f.meta.errors.lastSQL,
              "Browse: SELECT DISTINCT [STORE].[CITY] FROM [STORE] WHERE "
              "[STORE].[SALES_REGION] IN ('West')");
    // A typed constraint applied with Enter narrows the other box.
    b->setConstraintText(1, "'Seattle', 'Portland'\r\n");
    b->Constraint_Enter(1);
    EXPECT_EQ(b->boxes()[1].constraint, "'Seattle', 'Portland'");
    EXPECT_EQ(b->boxes()[0].values, QStringList{"West"});
    // Adding a field that has a box changes nothing.
    vltest::addField(*b, "CITY");
    EXPECT_EQ(b->boxes().size(), 2u);
    // Deleting a constrained box refreshes the rest; the numbers sort as numbers.
    b->NameBox_Click(1);
    b->DoBrowseDelete_Click();
    ASSERT_EQ(b->boxes().size(), 1u);
    EXPECT_EQ(b->boxes()[0].values, QStringList{"West"});
    EXPECT_EQ(f.meta.app.currentOperation, "Field Delete");
    b->Constraint_Focus(0);
    b->DoBrowseDelete_Click();
    b->Constraint_DblClick(0);
    EXPECT_EQ(b->boxes()[0].values, (QStringList{"Central", "East", "South", "West"}));
    EXPECT_TRUE(f.messages().isEmpty()) << f.messages().join('|').toStdString();
}

TEST_F(BrowserTest, ANinthFieldIsRefused) {
    auto b = f.browser(kPeriod);
    const QStringList fields = b->listEntries();
    ASSERT_EQ(fields.size(), 8);
    for (const QString& field : fields) vltest::addField(*b, field);
    EXPECT_EQ(b->boxes().size(), 8u);
    EXPECT_TRUE(f.messages().isEmpty());
    // A ninth: the PRODUCT browser has 7 fields, so browse a wider table through TABLES.
    vltest::sqliteExec(f.meta.warehouse(),
                       {"CREATE TABLE WIDE (A INT, B INT, C INT, D INT, E INT, F INT, G INT, "
                        "H INT, I INT)"});
    b->SSTab1_Click(vl::BrowserTab::Tables);
    b->DimensionList_Click(static_cast<int>(b->listEntries().indexOf("WIDE")));
    b->DimensionList_DblClick();
    EXPECT_EQ(b->browseTable(), "WIDE");
    EXPECT_FALSE(b->groupMenusEnabled());
    for (const QString& field : b->listEntries()) vltest::addField(*b, field);
    EXPECT_EQ(b->boxes().size(), 8u);
    EXPECT_EQ(f.messages(), QStringList{"Can't add field. Maximum number of fields is  8"});
}

TEST_F(BrowserTest, QuotesInValuesNeverBreakTheStatements) {
    vltest::sqliteExec(f.meta.warehouse(),
                       {"UPDATE STORE SET STORE_NAME = 'O''Brien''s, Main St' WHERE STORE_KEY = 3",
                        "UPDATE STORE SET STORE_NAME = ''') OR 1=1 --' WHERE STORE_KEY = 4"});
    auto b = f.browser(kStore);
    vltest::addField(*b, "STORE_NAME");
    vltest::addField(*b, "STORE_KEY");
    for (const QString& name : {QString("O'Brien's, Main St"), QString("') OR 1=1 --")}) {
        b->Constraint_Focus(0);
        b->DoBrowseDelete_Click();
        b->Constraint_DblClick(0);
        vltest::pickValue(*b, 0, name);
        EXPECT_EQ(b->boxes()[0].values, QStringList{name});
        ASSERT_EQ(b->boxes()[1].values.size(), 1);
    }
    EXPECT_EQ(b->boxes()[1].values, QStringList{"4"});
    EXPECT_EQ(b->boxes()[0].constraint, "''') OR 1=1 --'");
    EXPECT_TRUE(f.messages().isEmpty()) << f.messages().join('|').toStdString();
}

TEST_F(BrowserTest, ATypedConstraintNeverChangesWhatAStatementDoes) {
    auto b = f.browser(kStore);
    vltest::addField(*b, "SALES_REGION");
    vltest::addField(*b, "STORE_KEY");
    vltest::pickValue(*b, 0, "West");
    const QString where = b->browseWhere();
    const QStringList westKeys = b->boxes()[1].values;
    ASSERT_EQ(where, " WHERE [STORE].[SALES_REGION] IN ('West')");
    const QString groups = "SELECT COUNT(*) FROM STORE_GP";
    const QString studies = "SELECT COUNT(*) FROM STUDY_DICT";
    const QStringList groupsBefore = f.column(groups), studiesBefore = f.column(studies);
    const QStringList tablesBefore =
        f.column("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");

    struct Case {
        int box;
        QString typed, why;
    };
    const std::vector<Case> cases = {
        {0, "'West') OR ('1'='1", "its parentheses do not match"},
        {1, "1); DROP TABLE STORE_GP; --", "its parentheses do not match"},
        {1, "1; DROP TABLE STORE_GP", "it holds ; outside quotes"},
        {1, "> 0 OR 1=1", "it holds OR outside parentheses"},
        {1, "> 0 UNION SELECT STORE_GRP_NAME FROM STORE_GP", "it holds UNION outside parentheses"},
        {0, "'West", "a quote is not closed"},
    };
    for (const Case& c : cases) {
        const std::string label = c.typed.toStdString();
        const QString kept = b->boxes()[c.box].constraint;
        const QString message = "The constraint of " + b->boxes()[c.box].field +
                                " cannot be used: " + c.why + ". Please change it.";
        f.meta.ui.clearRecord();
        b->setConstraintText(c.box, c.typed);
        b->Constraint_Enter(c.box);
        // Refused as typed: nothing listed, the WHERE and the lists as they were.
        EXPECT_EQ(b->boxes()[c.box].constraint, c.typed) << label;
        EXPECT_EQ(b->browseWhere(), where) << label;
        EXPECT_EQ(b->boxes()[1].values, westKeys) << label;
        // Neither a group nor a study is made of it; no name is asked for.
        b->mnuCreateVariable_Click();
        b->mnuCreateStudy_Click();
        EXPECT_EQ(f.messages(), (QStringList{message, message, message})) << label;
        EXPECT_EQ(f.meta.ui.shown().size(), 3u) << label;
        b->setConstraintText(c.box, kept);
    }
    EXPECT_EQ(f.column(groups), groupsBefore);
    EXPECT_EQ(f.column(studies), studiesBefore);
    EXPECT_EQ(f.column("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"),
              tablesBefore);
    // A sound constraint is taken again.
    f.meta.ui.clearRecord();
    b->setConstraintText(1, "> 0");
    b->Constraint_Enter(1);
    EXPECT_EQ(b->browseWhere(), where + " AND [STORE].[STORE_KEY] > 0");
    EXPECT_TRUE(f.messages().isEmpty()) << f.messages().join('|').toStdString();
}

TEST_F(BrowserTest, DatesAreWrittenForTheDatabaseType) {
    auto b = f.browser(kPeriod);
    vltest::addField(*b, "PERIOD_DATE");
    ASSERT_EQ(b->boxes()[0].type, 8);
    EXPECT_EQ(b->boxes()[0].values.first(), "1/1/2021");
    EXPECT_EQ(b->boxes()[0].values.at(31), "2/1/2021");  // chronological, not textual
    vltest::pickValue(*b, 0, "1/2/2021");
    EXPECT_EQ(b->boxes()[0].constraint, "#1/2/2021#");
    vltest::addField(*b, "DAY_NAME");
    EXPECT_EQ(b->boxes()[1].values, QStringList{"Saturday"});
}

TEST_F(BrowserTest, ShowTablePagesAHundredRowsAtATime) {
    auto b = f.browser(kProduct);
    b->mnuShowTable_Click();
    ASSERT_TRUE(b->tableShown());
    EXPECT_EQ(b->spread().text(1, 1), "PRODUCT_KEY");
    EXPECT_EQ(b->spread().text(1, 2), "1");
    EXPECT_EQ(b->spread().text(1, 101), "100");
    EXPECT_EQ(b->spread().lastUsedRow(), 101);
    EXPECT_EQ(b->rowOffset(), 100);
    EXPECT_EQ(f.meta.errors.lastSQL,
              "mnuShowTable: SELECT [PRODUCT_KEY], [SKU], [PRODUCT_NAME], [BRAND], [CATEGORY], "
              "[DEPARTMENT], [UNIT_PRICE] FROM [PRODUCT]");
    for (int page = 2; page <= 4; ++page) b->mnuShowTable_Click();
    EXPECT_EQ(b->spread().text(1, 101), "400");
    EXPECT_TRUE(f.messages().isEmpty());
    b->mnuShowTable_Click();
    EXPECT_EQ(f.messages(), QStringList{"There are no more rows to display in PRODUCT."});
    EXPECT_EQ(b->spread().lastUsedRow(), 1);
    // A new constraint starts at the first row again.
    vltest::addField(*b, "PRODUCT_KEY");
    b->setConstraintText(0, ">= 395");
    b->Constraint_DblClick(0);
    b->mnuShowTable_Click();
    EXPECT_EQ(b->spread().text(1, 2), "395");
    EXPECT_EQ(b->spread().lastUsedRow(), 7);
    EXPECT_EQ(b->rowOffset(), 6);
    b->mnuHideTable_Click();
    EXPECT_FALSE(b->tableShown());
    // Leaving the FIELDS tab removes the boxes and their constraints with them.
    b->SSTab1_Click(vl::BrowserTab::Groups);
    b->SSTab1_Click(vl::BrowserTab::Fields);
    EXPECT_TRUE(b->boxes().empty());
    b->mnuShowTable_Click();
    EXPECT_EQ(b->spread().text(1, 2), "1");
    EXPECT_EQ(b->spread().lastUsedRow(), 101);
    b->mnuHideTable_Click();
    // Refused on the other tabs.
    b->SSTab1_Click(vl::BrowserTab::Groups);
    b->mnuShowTable_Click();
    b->SSTab1_Click(vl::BrowserTab::Tables);
    b->mnuShowTable_Click();
    EXPECT_EQ(f.messages().mid(1),
              (QStringList{"You cannot do that from the Groups Tab.",
                           "Double click one of the tables before doing that."}));
}

TEST_F(BrowserTest, GroupsLoadBackIntoBoxes) {
    auto b = f.browser(kPeriod);
    b->SSTab1_Click(vl::BrowserTab::Groups);
    EXPECT_EQ(b->legend(), "PERIOD Groups");
    EXPECT_EQ(b->listColour(), "blue");
    b->DimensionList_Click(static_cast<int>(b->listEntries().indexOf("Holiday 2023")));
    b->DimensionList_DblClick();
    EXPECT_EQ(b->tab(), vl::BrowserTab::Fields);
    ASSERT_EQ(b->boxes().size(), 1u);
    EXPECT_EQ(b->boxes()[0].field, "PERIOD_DATE");
    EXPECT_EQ(b->boxes()[0].constraint, "BETWEEN #11/1/2023# AND #12/31/2023#");
    EXPECT_EQ(b->boxes()[0].values.size(), 61);

    // Two conditions, one an IN list.
    auto p = f.browser(kProduct);
    p->SSTab1_Click(vl::BrowserTab::Groups);
    p->DimensionList_Click(static_cast<int>(p->listEntries().indexOf("Leading Brands")));
    p->DimensionList_DblClick();
    ASSERT_EQ(p->boxes().size(), 2u);
    EXPECT_EQ(p->boxes()[0].field, "BRAND");
    EXPECT_EQ(p->boxes()[0].constraint, "'Acme','Northwind','Blue Ridge','Sunfield'");
    EXPECT_EQ(p->boxes()[1].constraint, "'Grocery','Frozen','Beverages'");
    EXPECT_TRUE(f.messages().isEmpty()) << f.messages().join('|').toStdString();

    // The default group has no constraint; a constraint written with = is refused.
    vltest::sqliteExec(f.meta.warehouse(), {"INSERT INTO PRODUCT_GP VALUES (1, 'Eq', 'Public', '', "
                                            "'[PRODUCT].[BRAND] = ''Acme''')"});
    p->SSTab1_Click(vl::BrowserTab::Groups);
    for (const QString& g : {QString("All Products"), QString("Eq")}) {
        p->DimensionList_Click(static_cast<int>(p->listEntries().indexOf(g)));
        p->DimensionList_DblClick();
        p->SSTab1_Click(vl::BrowserTab::Groups);
    }
    EXPECT_EQ(f.messages(),
              (QStringList{"The group All Products is the default group that has no constraints.",
                           "Unrecognized operator in [PRODUCT].[BRAND] = 'Acme'!"}));
}

TEST_F(BrowserTest, CreateGroupWithAnApostropheAndALongConstraint) {
    auto b = f.browser(kProduct);
    vltest::addField(*b, "PRODUCT_NAME");
    // Values with quotes and a constraint of several pieces.
    vltest::sqliteExec(
        f.meta.warehouse(),
        {"UPDATE PRODUCT SET PRODUCT_NAME = 'O''Brien''s Oats' WHERE PRODUCT_KEY = 7"});
    b->Constraint_Focus(0);
    b->DoBrowseDelete_Click();
    b->Browse();
    for (int i = 0; i < 6; ++i) b->Attribute_Click(0, i);
    b->Attribute_Click(0, static_cast<int>(b->boxes()[0].values.indexOf("O'Brien's Oats")));
    vltest::addField(*b, "UNIT_PRICE");
    b->setConstraintText(1, "> 1");
    b->Constraint_DblClick(1);
    const QString constraint = b->browseWhere().mid(7);
    ASSERT_GT(constraint.size(), 150);
    const QStringList expectedRows =
        f.column("SELECT PRODUCT_KEY FROM PRODUCT WHERE " + constraint + " ORDER BY 1");
    ASSERT_FALSE(expectedRows.isEmpty());

    f.meta.ui.typeInput(QString("Kid's Pick"));
    b->mnuCreateVariable_Click();
    EXPECT_TRUE(f.messages().isEmpty()) << f.messages().join('|').toStdString();
    const QStringList pieces = f.column(
        "SELECT PRODUCT_SQL FROM PRODUCT_GP WHERE PRODUCT_GRP_NAME = 'Kid''s Pick' ORDER BY "
        "PRODUCT_KEY");
    EXPECT_EQ(pieces.size(), vl::groupConstraintPieces(constraint, true).size());
    EXPECT_GE(pieces.size(), 4);
    EXPECT_EQ(f.column("SELECT DISTINCT PRODUCT_OWNER FROM PRODUCT_GP WHERE PRODUCT_GRP_NAME = "
                       "'Kid''s Pick'"),
              QStringList{"Public"});
    EXPECT_EQ(vl::SelectGroupTab(*f.meta.connection, "PRODUCT_GP", "Kid's Pick"), constraint);

    // Loading it back gives the same clause and rows.
    b->SSTab1_Click(vl::BrowserTab::Groups);
    ASSERT_TRUE(b->listEntries().contains("Kid's Pick"));
    b->DimensionList_Click(static_cast<int>(b->listEntries().indexOf("Kid's Pick")));
    b->DimensionList_DblClick();
    EXPECT_EQ(b->browseWhere().mid(7), constraint);

    // The same name again: No asks again, a new name is written.
    f.meta.ui.typeInput(QString("Kid's Pick"));
    f.meta.ui.answer(vl::Answer::No);
    f.meta.ui.typeInput(QString("Second"));
    b->mnuCreateVariable_Click();
    EXPECT_EQ(vl::SelectGroupTab(*f.meta.connection, "PRODUCT_GP", "Second"), constraint);
    EXPECT_EQ(f.messages(),
              QStringList{"There is already a group with that name.  Do you wish to overwrite?"});
}

// Group names are listed and looked up trimmed: blanks typed around a name are not kept,
// so the group can be found by the name shown and a clash is seen as one.
TEST_F(BrowserTest, BlanksAroundAGroupNameAreNotKept) {
    auto b = f.browser(kStore);
    vltest::addField(*b, "STATE");
    vltest::pickValue(*b, 0, "CA");
    f.meta.ui.typeInput(QString("  Golden "));
    b->mnuCreateVariable_Click();
    EXPECT_EQ(f.column("SELECT STORE_GRP_NAME FROM STORE_GP WHERE STORE_KEY = 1 AND "
                       "STORE_SQL LIKE '%CA%'"),
              QStringList{"Golden"});
    b->SSTab1_Click(vl::BrowserTab::Groups);
    ASSERT_TRUE(b->listEntries().contains("Golden"));
    b->DimensionList_Click(static_cast<int>(b->listEntries().indexOf("Golden")));
    b->DimensionList_DblClick();
    EXPECT_EQ(b->browseWhere(), " WHERE [STORE].[STATE] IN ('CA')");
    // The same name with other blanks is the same group: the user is asked.
    vltest::pickValue(*b, 0, "CA");
    f.meta.ui.typeInput(QString("Golden  "));
    f.meta.ui.answer(vl::Answer::Cancel);
    b->mnuCreateVariable_Click();
    f.meta.ui.typeInput(QString("   "));  // only blanks: stops without a message
    b->mnuCreateVariable_Click();
    EXPECT_EQ(f.messages(),
              QStringList{"There is already a group with that name.  Do you wish to overwrite?"});
    EXPECT_EQ(f.column("SELECT COUNT(*) FROM STORE_GP WHERE TRIM(STORE_GRP_NAME) = 'Golden'"),
              QStringList{"1"});
}

TEST_F(BrowserTest, GroupNamesAndTheDefaultGroupAreGuarded) {
    auto b = f.browser(kStore);
    vltest::addField(*b, "STATE");
    vltest::pickValue(*b, 0, "CA");
    const std::vector<std::pair<QString, QString>> refused = {
        {"ABCDEFGHIJKLMNOPQRSTU",
         "Group names are restricted to 20 characters in length. Please enter a different name."},
        {"a!!!b",
         "The character sequence !!! is reserved for use by Velmora. Please enter a different "
         "name."},
        {"x\\\\\\y",
         "The character sequence \\\\\\ is reserved for use by Velmora. Please enter a "
         "different name."},
        {"my drill across",
         "The character sequence \"drill across\" is reserved for use by Velmora. Please enter "
         "a different name."},
        {"All Stores", "You are not allowed to overwrite the default group."},
    };
    for (const auto& [name, message] : refused) {
        f.meta.ui.clearRecord();
        f.meta.ui.typeInput(name);
        b->mnuCreateVariable_Click();
        EXPECT_EQ(f.messages(), QStringList{message}) << name.toStdString();
    }
    f.meta.ui.clearRecord();
    f.meta.ui.typeInput(QString("Drill Across CA"));
    b->mnuCreateVariable_Click();
    EXPECT_TRUE(f.messages().isEmpty());
    EXPECT_EQ(vl::SelectGroupTab(*f.meta.connection, "STORE_GP", "Drill Across CA"),
              "[STORE].[STATE] IN ('CA')");
    EXPECT_EQ(f.column("SELECT COUNT(*) FROM STORE_GP WHERE STORE_GRP_NAME = 'All Stores'"),
              QStringList{"1"});

    // Deleting: the default group is refused; a private user cannot delete a public group.
    b->SSTab1_Click(vl::BrowserTab::Groups);
    f.meta.ui.clearRecord();
    b->DimensionList_Click(static_cast<int>(b->listEntries().indexOf("All Stores")));
    f.meta.ui.answer(vl::Answer::Yes);
    b->DoBrowseDelete_Click();
    f.meta.settings.privateGroupUserName = "O'Hara";
    b->DimensionList_Click(static_cast<int>(b->listEntries().indexOf("Drill Across CA")));
    f.meta.ui.answer(vl::Answer::Yes);
    b->DoBrowseDelete_Click();
    EXPECT_EQ(f.messages(),
              (QStringList{"Are you sure you want to delete the group \"All Stores\"?",
                           "You are not allowed to delete the default group. Please check with "
                           "your database administrator.",
                           "Are you sure you want to delete the group \"Drill Across CA\"?",
                           "You cannot delete a public group."}));
    // The private user's own group is hers to delete, and listed only for her.
    b->SSTab1_Click(vl::BrowserTab::Fields);
    vltest::addField(*b, "STATE");
    vltest::pickValue(*b, 0, "WA");
    f.meta.ui.typeInput(QString("Mine"));
    b->mnuCreateVariable_Click();
    EXPECT_EQ(f.column("SELECT DISTINCT STORE_OWNER FROM STORE_GP WHERE STORE_GRP_NAME = 'Mine'"),
              QStringList{"O'Hara"});
    b->SSTab1_Click(vl::BrowserTab::Groups);
    ASSERT_TRUE(b->listEntries().contains("Mine"));
    b->DimensionList_Click(static_cast<int>(b->listEntries().indexOf("Mine")));
    f.meta.ui.answer(vl::Answer::Yes);
    b->DoBrowseDelete_Click();
    EXPECT_FALSE(b->listEntries().contains("Mine"));
    EXPECT_TRUE(b->listEntries().contains("Drill Across CA"));
    EXPECT_EQ(f.column("SELECT COUNT(*) FROM STORE_GP WHERE STORE_GRP_NAME = 'Mine'"),
              QStringList{"0"});
}

TEST_F(BrowserTest, LevelFieldMustHoldOneValue) {
    vltest::sqliteExec(f.meta.warehouse(), {"ALTER TABLE STORE ADD COLUMN Level INTEGER",
                                            "UPDATE STORE SET Level = STORE_KEY % 2"});
    auto b = f.browser(kStore);
    vltest::addField(*b, "STATE");
    b->mnuCreateVariable_Click();
    vltest::addField(*b, "Level");
    b->mnuCreateVariable_Click();
    vltest::pickValue(*b, 1, "1");
    f.meta.ui.typeInput(QString("Odd"));
    b->mnuCreateVariable_Click();
    EXPECT_EQ(f.messages(),
              (QStringList{"You must include the level field in the definition of "
                           "the group, and constrain it to a single value.",
                           "The level field must be constrained to a single value."}));
    EXPECT_EQ(vl::SelectGroupTab(*f.meta.connection, "STORE_GP", "Odd"), "[STORE].[Level] IN (1)");
    EXPECT_EQ(std::count_if(f.meta.ui.shown().begin(), f.meta.ui.shown().end(),
                            [](const auto& d) { return d.kind == vl::ShownDialog::Kind::Input; }),
              1);
}

TEST_F(BrowserTest, ClustersAreCreatedAndDeletedByPrefix) {
    auto b = f.browser(kStore);
    vltest::addField(*b, "SALES_REGION");
    f.meta.ui.typeInput(QString("Region"));  // no asterisk: asked again
    f.meta.ui.typeInput(QString("Region *"));
    b->mnuCreateGroupCluster_Click();
    EXPECT_EQ(f.messages(), QStringList{"Please select the name field of one of the attributes you "
                                        "are browsing."});
    f.meta.ui.clearRecord();
    b->NameBox_Click(0);
    b->mnuCreateGroupCluster_Click();
    EXPECT_EQ(f.messages(),
              QStringList{"You must include an asterisk (*) in your template. Each value of "
                          "SALES_REGION will be substituted in turn for the asterisk in the group "
                          "names."});
    for (const QString& r : QStringList{"Central", "East", "South", "West"})
        EXPECT_EQ(vl::SelectGroupTab(*f.meta.connection, "STORE_GP", "Region " + r),
                  "[STORE].[SALES_REGION] in ('" + r + "')");
    // A numeric cluster.
    // After a cluster a double click only refreshes; the FIELDS tab adds fields again.
    vltest::addField(*b, "SQUARE_FEET");
    EXPECT_EQ(b->boxes().size(), 1u);
    b->SSTab1_Click(vl::BrowserTab::Fields);
    vltest::addField(*b, "SQUARE_FEET");
    ASSERT_EQ(b->boxes().size(), 2u);
    b->NameBox_Click(1);
    f.meta.ui.typeInput(QString("R*ft"));
    b->mnuCreateGroupCluster_Click();
    const QString first = b->boxes()[1].values.first();
    EXPECT_EQ(vl::SelectGroupTab(*f.meta.connection, "STORE_GP", "R" + first + "ft"),
              "[STORE].[SQUARE_FEET] in (" + first + ")");

    f.meta.ui.clearRecord();
    f.meta.ui.typeInput(QString("Region "));
    f.meta.ui.answer(vl::Answer::Yes);
    b->mnuDeleteGroupCluster_Click();
    EXPECT_EQ(f.messages(), QStringList{"Are you sure you want to delete ALL the groups\nwhose "
                                        "names begin with \"Region \"?"});
    EXPECT_EQ(b->tab(), vl::BrowserTab::Groups);
    for (const QString& g : b->listEntries())
        EXPECT_FALSE(g.startsWith("Region ")) << g.toStdString();
    EXPECT_TRUE(b->listEntries().contains("West Region"));
    EXPECT_TRUE(b->listEntries().contains("R" + first + "ft"));
    EXPECT_EQ(f.column("SELECT COUNT(*) FROM STORE_GP WHERE STORE_GRP_NAME LIKE 'Region %'"),
              QStringList{"0"});
}

TEST(GroupPieces, CutWithoutSplittingDoubledQuotes) {
    const QString a120 = QString(120, 'a');
    EXPECT_EQ(vl::groupConstraintPieces(a120, false),
              (QStringList{QString(50, 'a'), QString(50, 'a'), QString(20, 'a')}));
    EXPECT_EQ(vl::groupConstraintPieces(a120, true),
              (QStringList{QString(50, 'a') + "0", QString(50, 'a') + "0", QString(20, 'a')}));
    // A quote at position 50: the doubled pair moves to the next piece.
    const QString c = QString(49, 'x') + "'O''Brien'";
    const QStringList p = vl::groupConstraintPieces(c, true);
    EXPECT_EQ(p[0], QString(49, 'x'));
    EXPECT_TRUE(p[1].startsWith("''O''''Brien"));
    // A run of four quotes cut in its middle stays paired.
    for (int lead = 44; lead <= 50; ++lead) {
        const QString text = QString(lead, 'y') + "'it''s' AND " + QString(60, 'z') + " '''' x";
        QStringList stored;
        for (const QString& piece : vl::groupConstraintPieces(text, true)) {
            EXPECT_LE(piece.size(), 51);
            EXPECT_EQ(piece.count('\'') % 2, 0) << piece.toStdString();
            stored << QString(piece).replace("''", "'");
        }
        // Read back as stored, and as a blank-padded fixed-width column returns it.
        for (bool padded : {false, true}) {
            QString joined;
            for (int i = 0; i < stored.size(); ++i) {
                QString s = stored[i];
                if (padded) s = s.leftJustified(51, ' ');
                joined += vl::readGroupPiece(s, i + 1 == stored.size());
            }
            EXPECT_EQ(joined.trimmed(), text) << lead << " padded " << padded;
        }
    }
}

}  // namespace
