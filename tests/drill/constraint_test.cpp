// The drill-down constraint built from result cells: literals by data type and database
// type, the row matches and the enclosing parentheses.
#include <gtest/gtest.h>

#include "drill/drill_constraint.h"
#include "grid/grid_model.h"

using namespace vl::drill;
using vl::grid::GridModel;

namespace {

struct LiteralCase {
    const char* name;
    QString text;     // set as text (number cells parse numbers)
    bool numberCell;  // the cell is a number cell
    int dataType;
    QString dbType;
    QString expected;
};

}  // namespace

TEST(DrillLiteral, ByDataTypeAndDatabase) {
    const std::vector<LiteralCase> cases = {
        {"text", "East", false, 10, "ACCESS", "'East'"},
        {"text with apostrophes", "Kids' O'Brien", false, 10, "ACCESS", "'Kids'' O''Brien'"},
        {"text that looks like SQL", "x' OR '1'='1", false, 10, "MSSQL", "'x'' OR ''1''=''1'"},
        {"number text kept", "2023", false, 4, "ACCESS", "2023"},
        {"number cell", "2023", true, 4, "ACCESS", "2023"},
        {"decimal number cell", "12.5", true, 6, "ORACLE", "12.5"},
        {"decimal without a binary form", "3.3", true, 6, "POSTGRESQL", "3.3"},
        {"large number cell", "1e20", true, 7, "MSSQL", "1e+20"},
        {"non-number in a numeric column is quoted", "1 OR 1=1", false, 4, "ACCESS", "'1 OR 1=1'"},
        {"date on ACCESS", "Jan 5, 1996", false, 8, "ACCESS", "#1/5/1996#"},
        {"date in slashes on ACCESS", "12/31/2023", false, 8, "ACCESS", "#12/31/2023#"},
        {"date on a server", "Jan 5, 1996", false, 8, "INFORMIX", "'1/5/1996'"},
        {"date on PostgreSQL", "Jan 5, 1996", false, 8, "POSTGRESQL", "'1996-01-05'"},
        {"not a date is quoted", "soon#", false, 8, "ACCESS", "'soon#'"},
    };
    for (const LiteralCase& c : cases) {
        GridModel g;
        if (c.numberCell)
            g.setCellFormat(vl::grid::Block::cell(4, 73), vl::grid::CellFormat::number());
        g.setText(4, 73, c.text);
        EXPECT_EQ(drillLiteral(g, 4, 73, c.dataType, c.dbType), c.expected) << c.name;
    }
}

TEST(DrillLiteral, DateHeldAsDaySerial) {
    GridModel g;
    g.setCellFormat(vl::grid::Block::cell(4, 73), vl::grid::CellFormat::number());
    g.setNumber(4, 73, 35069);  // 5 January 1996
    EXPECT_EQ(drillLiteral(g, 4, 73, 8, "ACCESS"), "#1/5/1996#");
    EXPECT_EQ(drillLiteral(g, 4, 73, 8, "SYBASE"), "'1/5/1996'");
}

TEST(DrillConstraint, TwoRowsTwoHeadersOnAccess) {
    GridModel g;
    const std::vector<RowHeader> h = {{4, "Sales Region", "Region", 10}, {5, "T", "Month", 8}};
    g.setText(4, 73, "East");
    g.setText(5, 73, "Jan 5, 1996");
    g.setText(4, 74, "West");
    g.setText(5, 74, "Jan 5, 1996");
    const std::vector<DrillCell> cells = {{6, 73}, {6, 74}};
    EXPECT_EQ(buildDrillConstraint(g, h, cells, "ACCESS"),
              "(([Sales Region].[Region] = 'East' AND [T].[Month] = #1/5/1996#) or "
              "([Sales Region].[Region] = 'West' AND [T].[Month] = #1/5/1996#))");
    // Other database types: blanks of table names become "_", dates go in apostrophes.
    EXPECT_EQ(buildDrillConstraint(g, h, {{6, 74}}, "MSSQL"),
              "(([Sales_Region].[Region] = 'West' AND [T].[Month] = '1/5/1996'))");
}

TEST(DrillConstraint, EmptyCasesAndNulls) {
    GridModel g;
    g.setText(4, 73, "East");
    const std::vector<RowHeader> h = {{4, "S", "Region", 10}, {5, "S", "City", 10}};
    EXPECT_EQ(buildDrillConstraint(g, h, {}, "ACCESS"), "");
    // No row headers: nothing to restrict (a bare "(()())" would break the statement).
    EXPECT_EQ(buildDrillConstraint(g, {}, {{6, 73}, {6, 74}}, "ACCESS"), "");
    // A row header without a value matches the Null it came from, or for a text an empty
    // text (shown alike).
    EXPECT_EQ(buildDrillConstraint(g, h, {{6, 73}}, "ACCESS"),
              "(([S].[Region] = 'East' AND ([S].[City] Is Null Or [S].[City] = '')))");
    const std::vector<RowHeader> typed = {{5, "S", "Opened", 8}, {7, "S", "Code", 4}};
    EXPECT_EQ(buildDrillConstraint(g, typed, {{6, 73}}, "MSSQL"),
              "(([S].[Opened] Is Null AND [S].[Code] Is Null))");
    EXPECT_FALSE(constraintActive(""));
    EXPECT_FALSE(constraintActive("()"));
    EXPECT_TRUE(constraintActive("(([S].[Region] = 'East'))"));
}
