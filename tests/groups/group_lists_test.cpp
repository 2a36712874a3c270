/*
 * Checks how groups and studies are listed for a dimension, and how their names are edited inside
 * report grid cells. The listing tests share one warehouse, connection and error state, so the
 * last recorded SQL and a row inserted by one test are still there for the next. The cell tests
 * need no warehouse: each gets a fresh grid and walks a table of cell texts before and after the
 * edit.
 */
#include "groups/group_lists.h"

#include <gtest/gtest.h>

#include "layout/report_grid.h"
#include "tests/metadata/meta_fixture.h"

namespace {

using vltest::MetaFixture;

// One sample warehouse, read as the four-dimension family, for the listing tests.
class GroupListsTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        fx = new MetaFixture("groups_lists");
        ASSERT_TRUE(fx->read(vl::sample::kInventoryFamily));
    }
    static void TearDownTestSuite() {
        delete fx;
        fx = nullptr;
    }
    static MetaFixture* fx;
};
MetaFixture* GroupListsTest::fx = nullptr;

TEST_F(GroupListsTest, GroupsOfTheGroupTableIncludingAnApostropheName) {
    QStringList list{"kept"};
    ASSERT_TRUE(vl::GroupsTabClick1(*fx->connection, "PRODUCT_GP", "Public", list));
    // The query has no ORDER BY, so the names are sorted here before they are compared.
    QStringList sorted = list.mid(1);
    sorted.sort();
    EXPECT_EQ(list.first(), "kept");  // appended, not replaced
    EXPECT_EQ(sorted, (QStringList{"All Products", "Beverages", "Kids' Snacks", "Leading Brands",
                                   "Premium Items"}));
    EXPECT_EQ(fx->errors.lastSQL,
              "GroupsTabClick: SELECT DISTINCT [PRODUCT_GRP_NAME] FROM [PRODUCT_GP] WHERE "
              "[PRODUCT_OWNER] = 'Public' OR [PRODUCT_OWNER] = 'Public'");
}

TEST_F(GroupListsTest, PrivateGroupsAreListedForTheirOwnerOnly) {
    // The row goes straight to SQLite with doubled quotes, so the stored owner is O'Hara and the
    // stored constraint ends in IN ('Mall').
    vltest::sqliteExec(fx->warehouse(), {"INSERT INTO STORE_GP VALUES (1, 'Mine', 'O''Hara', '', "
                                         "'[STORE].[STORE_TYPE] IN (''Mall'')')"});
    QStringList owner, others;
    // The owner name is trimmed and its quote doubled inside the literal.
    ASSERT_TRUE(vl::GroupsTabClick1(*fx->connection, "STORE_GP", " O'Hara ", owner));
    ASSERT_TRUE(vl::GroupsTabClick1(*fx->connection, "STORE_GP", "Public", others));
    EXPECT_TRUE(owner.contains("Mine"));
    EXPECT_TRUE(owner.contains("All Stores"));
    EXPECT_FALSE(others.contains("Mine"));
    EXPECT_TRUE(fx->errors.lastSQL.endsWith("'Public'"));
}

TEST_F(GroupListsTest, ATableNotEndingInGpIsRefused) {
    QStringList list;
    // The shared error state still holds the SQL of an earlier call; emptied here, it shows below
    // that the refusal came before any query.
    fx->errors.lastSQL.clear();
    EXPECT_FALSE(vl::GroupsTabClick1(*fx->connection, "PRODUCT", "Public", list));
    EXPECT_TRUE(list.isEmpty());
    EXPECT_TRUE(fx->errors.lastSQL.isEmpty());  // nothing was sent
    // The ending is compared in upper case.
    EXPECT_TRUE(vl::GroupsTabClick1(*fx->connection, "product_gp", "Public", list));
    EXPECT_FALSE(list.isEmpty());
}

TEST_F(GroupListsTest, DefaultGroupName) {
    EXPECT_EQ(vl::GetdfltGroupName(*fx->connection, "PRODUCT_GP"), "All Products");
    EXPECT_EQ(fx->errors.lastSQL,
              "Get Default Group Name: SELECT [PRODUCT_GRP_NAME] FROM [PRODUCT_GP] WHERE "
              "[PRODUCT_TYPE] LIKE 'default*'");
    EXPECT_EQ(vl::GetdfltGroupName(*fx->connection, "SUPPLIER_GP"), "All Suppliers");
}

TEST_F(GroupListsTest, AMissingGroupTableGoesThroughTheErrorProtocol) {
    // Each call on the missing table is expected to bring up a message box, so one answer is
    // queued before each.
    fx->ui.answer(vl::Answer::OK);
    EXPECT_EQ(vl::GetdfltGroupName(*fx->connection, "NOSUCH_GP"), "");
    QStringList list;
    fx->ui.answer(vl::Answer::OK);
    EXPECT_FALSE(vl::GroupsTabClick1(*fx->connection, "NOSUCH_GP", "Public", list));
    EXPECT_TRUE(list.isEmpty());
}

TEST_F(GroupListsTest, StudiesOfADimension) {
    QStringList store, product, quoted;
    ASSERT_TRUE(vl::StudiesTabList(*fx->connection, "STORE", store));
    EXPECT_EQ(store, QStringList{"WESTSTORES: Stores of the West region"});
    EXPECT_EQ(fx->errors.lastSQL,
              "StudiesTab: SELECT STUDY_TABLE_NAME, STUDY_DESCRIP FROM STUDY_DICT WHERE "
              "STUDY_DIMENSION = 'STORE'");
    // A dimension without studies gives success and an empty list, not a failure.
    ASSERT_TRUE(vl::StudiesTabList(*fx->connection, "PRODUCT", product));
    EXPECT_TRUE(product.isEmpty());
    ASSERT_TRUE(vl::StudiesTabList(*fx->connection, "IT'S", quoted));
    EXPECT_TRUE(quoted.isEmpty());
    EXPECT_TRUE(fx->errors.lastSQL.endsWith("= 'IT''S'"));
}

TEST(GroupPrefix, StemByDatabaseType) {
    // The _GP ending goes, and the stem may then be cut by database type: CUSTOMER_ORDERS keeps 9
    // characters on INFORMIX, and the 26-character stem on MSSQL keeps 21.
    EXPECT_EQ(vl::groupTablePrefix("PRODUCT_GP", "ACCESS"), "PRODUCT");
    EXPECT_EQ(vl::groupTablePrefix("CUSTOMER_ORDERS_GP", "INFORMIX"), "CUSTOMER_");
    EXPECT_EQ(vl::groupTablePrefix("A_VERY_LONG_DIMENSION_NAME_GP", "MSSQL"),
              "A_VERY_LONG_DIMENSION");
    // The name ends at the first colon, so a description may hold more of them.
    EXPECT_EQ(vl::studyNameOfEntry("WESTSTORES: Stores: West"), "WESTSTORES");
    EXPECT_EQ(vl::studyNameOfEntry("NODESC"), "NODESC");
}

// The cell editors over a real report grid.
class CellEditTest : public ::testing::Test {
  protected:
    CellEditTest() : handler(app, settings, install, errors, ui), grid(handler) {}
    // Declaration order matters: the handler is built from the five members declared before it,
    // and the grid from the handler.
    vl::AppState app;
    vl::Settings settings;
    vl::InstallationSettings install;
    vl::ErrorState errors;
    vl::ScriptedInteraction ui;
    vl::ErrorHandler handler;
    vl::layout::ReportGrid grid;
};

TEST_F(CellEditTest, EnterGroupName) {
    const QString bs = "\\\\\\";
    struct Case {
        int column;
        QString before, group, after;
        bool written;
    };
    // Column 2 holds the group, then three backslashes and the study, if there is one. Column 5
    // holds the group between !!! and ***, so "STORE!!!All***[K]=[K]" becomes
    // "STORE!!!G***[K]=[K]" and the rest stays. If either marker is missing, the cell is left
    // alone and the result is false.
    const std::vector<Case> cases = {
        {2, "All Stores", "West Region", "West Region", true},
        {2, "All Stores" + bs + "WESTSTORES", "East", "East" + bs + "WESTSTORES", true},
        {2, "", "East", "East", true},
        {5, "STORE!!!All Stores***[STORE_KEY]=[STORE_KEY]" + bs, "Kids' Snacks",
         "STORE!!!Kids' Snacks***[STORE_KEY]=[STORE_KEY]" + bs, true},
        {5, "STORE!!!All***[K]=[K]" + bs + "S1", "G", "STORE!!!G***[K]=[K]" + bs + "S1", true},
        {5, "no markers", "G", "no markers", false},
        {5, "STORE!!!only open", "G", "STORE!!!only open", false},
    };
    for (const Case& c : cases) {
        grid.setBaseGroupCell(c.column, 3, c.before);
        EXPECT_EQ(vl::EnterGroupName(grid, c.column, 3, c.group), c.written)
            << c.before.toStdString();
        EXPECT_EQ(grid.baseGroupCell(c.column, 3), c.after) << c.before.toStdString();
        EXPECT_EQ(grid.cellText(c.column, 54), c.after);  // row 51 + dimension
    }
}

TEST_F(CellEditTest, EnterStudyName) {
    const QString bs = "\\\\\\";
    struct Case {
        int column;
        QString before, after;
        bool written;
    };
    // The study replaces whatever follows the three backslashes. Column 2 gets the separator added
    // when it is missing, but column 6 must already have it, or nothing is written.
    const std::vector<Case> cases = {
        {2, "All Stores", "All Stores" + bs + "WESTSTORES", true},
        {2, "All Stores" + bs + "OLD", "All Stores" + bs + "WESTSTORES", true},
        {6, "STORE!!!All***[K]=[K]" + bs, "STORE!!!All***[K]=[K]" + bs + "WESTSTORES", true},
        {6, "STORE!!!All***[K]=[K]" + bs + "OLD", "STORE!!!All***[K]=[K]" + bs + "WESTSTORES",
         true},
        {6, "STORE!!!All***[K]=[K]", "STORE!!!All***[K]=[K]", false},
    };
    for (const Case& c : cases) {
        grid.setBaseGroupCell(c.column, 0, c.before);
        EXPECT_EQ(vl::EnterStudyName(grid, c.column, 0, "WESTSTORES"), c.written);
        EXPECT_EQ(grid.baseGroupCell(c.column, 0), c.after) << c.before.toStdString();
    }
}

}  // namespace
