// Golden table: SQL in the program's flavour -> the text each backend receives.
#include <gtest/gtest.h>

#include "engine/engine.h"

namespace vl::engine {
namespace {

// One row of the table: an input and the exact text expected from translateSql for each of the
// three backends. The comparison is character by character, so blanks and letter case count: a
// keyword typed as Like stays Like where it is not replaced by ILIKE.
struct Golden {
    // Printed through SCOPED_TRACE when a check fails, which is how a failing row is told from its
    // neighbours in the shared loop.
    const char* name;
    // Read as UTF-8. Bracketed names, the wildcards * and ? after LIKE, dates between # signs and
    // DISTINCTROW are among the parts that get rewritten; other literals are expected back
    // unchanged.
    const char* input;
    // Brackets stay on SQLite unless the name holds a closing bracket: [Fam] is kept, while [a]]b]
    // becomes "a]b" in double quotes. A LIKE pattern with a digit sign or a character class turns
    // into GLOB, and because GLOB is case-sensitive the class lists both cases: [a-c]# becomes
    // [a-cA-C][0-9].
    const char* sqlite;
    // Bracketed names get double quotes, and a double quote inside one is doubled; names written
    // without brackets, such as Fam.FamilyName, are left alone. In a row with a LIKE pattern this
    // is the PostgreSQL form, using ILIKE or ~* so that the match ignores case.
    const char* server;  // PostgreSQL, and ODBC unless `odbc` says otherwise
    // Left null when both servers get the same text. The rows that set it contain a LIKE pattern,
    // since ODBC keeps LIKE: '[a-c]#*' becomes '[a-c][0-9]%' there, but '^[a-c][0-9].*$' after ~*
    // on PostgreSQL.
    const char* odbc = nullptr;
};

// Some values to trace before changing a row: the two-digit year 29 gives 2029 and 30 gives 1930.
// 12:00 AM is midnight, so the time part is dropped, while 12:30 AM becomes 00:30:00 and 12:00 PM
// stays 12:00:00. #13/45/2003# has no month 13 and goes through untouched. A % or _ typed in a
// LIKE pattern is a plain character, so it gets a backslash and the pattern an ESCAPE clause;
// without them it would act as a wildcard.
const Golden kGolden[] = {
    {"select with brackets",
     "SELECT [Fam].[FamilyName], [DBName] FROM [Fam] WHERE [FamilyName] = 'Retail'",
     "SELECT [Fam].[FamilyName], [DBName] FROM [Fam] WHERE [FamilyName] = 'Retail'",
     R"(SELECT "Fam"."FamilyName", "DBName" FROM "Fam" WHERE "FamilyName" = 'Retail')"},
    {"metadata join",
     "SELECT Fam.FamilyName, Database.DBDesc, Database.DBConn, Database.DBType FROM [Database] "
     "INNER JOIN Fam ON Database.DBName = Fam.DBName WHERE (((Fam.FamilyName)= 'O''Brien'));",
     "SELECT Fam.FamilyName, Database.DBDesc, Database.DBConn, Database.DBType FROM [Database] "
     "INNER JOIN Fam ON Database.DBName = Fam.DBName WHERE (((Fam.FamilyName)= 'O''Brien'));",
     "SELECT Fam.FamilyName, Database.DBDesc, Database.DBConn, Database.DBType FROM \"Database\" "
     "INNER JOIN Fam ON Database.DBName = Fam.DBName WHERE (((Fam.FamilyName)= 'O''Brien'));"},
    {"select star and multiplication untouched",
     "SELECT *, [Qty]*[Price] AS Amt, 2 * 3 FROM [Sales Fact]",
     "SELECT *, [Qty]*[Price] AS Amt, 2 * 3 FROM [Sales Fact]",
     R"(SELECT *, "Qty"*"Price" AS Amt, 2 * 3 FROM "Sales Fact")"},
    {"star join group by order by",
     "SELECT [Product].[Brand], Sum([Sales].[Amount]) AS C1 FROM [Sales] INNER JOIN [Product] ON "
     "[Sales].[ProductKey]=[Product].[ProductKey] GROUP BY [Product].[Brand] ORDER BY "
     "[Product].[Brand]",
     "SELECT [Product].[Brand], Sum([Sales].[Amount]) AS C1 FROM [Sales] INNER JOIN [Product] ON "
     "[Sales].[ProductKey]=[Product].[ProductKey] GROUP BY [Product].[Brand] ORDER BY "
     "[Product].[Brand]",
     R"(SELECT "Product"."Brand", Sum("Sales"."Amount") AS C1 FROM "Sales" INNER JOIN "Product" ON )"
     R"("Sales"."ProductKey"="Product"."ProductKey" GROUP BY "Product"."Brand" ORDER BY "Product"."Brand")"},
    {"default group pattern",
     "SELECT [Product_GRP_NAME] AS COL1 FROM [Product_GP] WHERE [Product_TYPE] LIKE 'default*'",
     "SELECT [Product_GRP_NAME] AS COL1 FROM [Product_GP] WHERE [Product_TYPE] LIKE 'default%'",
     R"(SELECT "Product_GRP_NAME" AS COL1 FROM "Product_GP" WHERE "Product_TYPE" ILIKE 'default%')",
     R"(SELECT "Product_GRP_NAME" AS COL1 FROM "Product_GP" WHERE "Product_TYPE" LIKE 'default%')"},
    {"question mark and NOT LIKE; other literals keep their stars",
     "SELECT * FROM [T] WHERE [A] NOT like 'A?C*' AND [B] = 'x*y?' AND [C] Like \t'*'",
     "SELECT * FROM [T] WHERE [A] NOT like 'A_C%' AND [B] = 'x*y?' AND [C] Like \t'%'",
     R"(SELECT * FROM "T" WHERE "A" NOT ILIKE 'A_C%' AND "B" = 'x*y?' AND "C" ILIKE )"
     "\t'%'",
     R"(SELECT * FROM "T" WHERE "A" NOT like 'A_C%' AND "B" = 'x*y?' AND "C" Like )"
     "\t'%'"},
    {"literal percent and underscore in a Jet pattern are escaped",
     "SELECT * FROM [T] WHERE [A] LIKE '50%_off*'",
     "SELECT * FROM [T] WHERE [A] LIKE '50\\%\\_off%' ESCAPE '\\'",
     R"(SELECT * FROM "T" WHERE "A" ILIKE '50\%\_off%' ESCAPE '\')",
     R"(SELECT * FROM "T" WHERE "A" LIKE '50\%\_off%' ESCAPE '\')"},
    {"bracketed wildcard is literal", "SELECT * FROM [T] WHERE [A] LIKE 'a[*]b*'",
     "SELECT * FROM [T] WHERE [A] LIKE 'a*b%'", R"(SELECT * FROM "T" WHERE "A" ILIKE 'a*b%')",
     R"(SELECT * FROM "T" WHERE "A" LIKE 'a*b%')"},
    {"apostrophes in a LIKE pattern", "SELECT * FROM [T] WHERE [A] LIKE 'O''Br*'",
     "SELECT * FROM [T] WHERE [A] LIKE 'O''Br%'", R"(SELECT * FROM "T" WHERE "A" ILIKE 'O''Br%')",
     R"(SELECT * FROM "T" WHERE "A" LIKE 'O''Br%')"},
    {"date literals",
     "SELECT * FROM [Days] WHERE [Day] >= #1/5/2021# AND [Day] < #12/31/99# AND [T] = #2/3/05 "
     "1:30:00 PM#",
     "SELECT * FROM [Days] WHERE [Day] >= '2021-01-05' AND [Day] < '1999-12-31' AND [T] = "
     "'2005-02-03 13:30:00'",
     R"(SELECT * FROM "Days" WHERE "Day" >= '2021-01-05' AND "Day" < '1999-12-31' AND "T" = '2005-02-03 13:30:00')"},
    {"two-digit years 29 and 30; 12 AM and 12 PM",
     "SELECT * FROM [D] WHERE [A] = #1/2/29# OR [A] = #1/2/30# OR [T] IN (#1/2/23 12:00 AM#, "
     "#1/2/23 12:30 AM#, #1/2/23 12:00 PM#, #1/2/23 12:30:15 pm#)",
     "SELECT * FROM [D] WHERE [A] = '2029-01-02' OR [A] = '1930-01-02' OR [T] IN ('2023-01-02', "
     "'2023-01-02 00:30:00', '2023-01-02 12:00:00', '2023-01-02 12:30:15')",
     R"(SELECT * FROM "D" WHERE "A" = '2029-01-02' OR "A" = '1930-01-02' OR "T" IN ('2023-01-02', )"
     R"('2023-01-02 00:30:00', '2023-01-02 12:00:00', '2023-01-02 12:30:15'))"},
    {"digits and classes: GLOB on SQLite, a case-insensitive regular expression on PostgreSQL",
     "SELECT * FROM [T] WHERE [A] LIKE '[a-c]#*' AND [B] NOT LIKE '[!x]?.''*' AND [C] LIKE 'ab'",
     "SELECT * FROM [T] WHERE [A] GLOB '[a-cA-C][0-9]*' AND [B] NOT GLOB '[^xX]?.''*' AND [C] LIKE "
     "'ab'",
     R"(SELECT * FROM "T" WHERE "A" ~* '^[a-c][0-9].*$' AND "B" !~* '^[^x].\.''.*$' AND "C" ILIKE 'ab')",
     R"(SELECT * FROM "T" WHERE "A" LIKE '[a-c][0-9]%' AND "B" NOT LIKE '[^x]_.''%' AND "C" LIKE 'ab')"},
    {"a bracketed name holds every character up to the single closing bracket",
     "SELECT [a]]b], [c\"d]]] FROM [T]]; DELETE FROM X; --] WHERE [e] = ']]'",
     "SELECT \"a]b\", \"c\"\"d]\" FROM \"T]; DELETE FROM X; --\" WHERE [e] = ']]'",
     R"(SELECT "a]b", "c""d]" FROM "T]; DELETE FROM X; --" WHERE "e" = ']]')"},
    {"hash that is no date, and a date inside a literal",
     "SELECT [A] FROM [T] WHERE [F] = '#1/2/2003#' AND [N] = #13/45/2003#",
     "SELECT [A] FROM [T] WHERE [F] = '#1/2/2003#' AND [N] = #13/45/2003#",
     R"(SELECT "A" FROM "T" WHERE "F" = '#1/2/2003#' AND "N" = #13/45/2003#)"},
    {"distinctrow",
     "SELECT DISTINCTROW Reports.ReportName, Reports.FamilyName FROM Fam INNER JOIN Reports ON "
     "Fam.FamilyName = Reports.FamilyName;",
     "SELECT DISTINCT Reports.ReportName, Reports.FamilyName FROM Fam INNER JOIN Reports ON "
     "Fam.FamilyName = Reports.FamilyName;",
     "SELECT DISTINCT Reports.ReportName, Reports.FamilyName FROM Fam INNER JOIN Reports ON "
     "Fam.FamilyName = Reports.FamilyName;"},
    {"distinctrow inside a literal or a name is kept",
     "SELECT [DISTINCTROW] FROM T WHERE X = 'DISTINCTROW' AND DISTINCTROWS = 1",
     "SELECT [DISTINCTROW] FROM T WHERE X = 'DISTINCTROW' AND DISTINCTROWS = 1",
     R"(SELECT "DISTINCTROW" FROM T WHERE X = 'DISTINCTROW' AND DISTINCTROWS = 1)"},
    {"group table DDL",
     "CREATE TABLE [Store_GP] ([Store_KEY] INTEGER, [Store_GRP_NAME] CHAR(50), [Store_OWNER] "
     "CHAR(20), "
     "[Store_TYPE] CHAR(10), [Store_SQL] CHAR(51))",
     "CREATE TABLE [Store_GP] ([Store_KEY] INTEGER, [Store_GRP_NAME] CHAR(50), [Store_OWNER] "
     "CHAR(20), "
     "[Store_TYPE] CHAR(10), [Store_SQL] CHAR(51))",
     R"(CREATE TABLE "Store_GP" ("Store_KEY" INTEGER, "Store_GRP_NAME" CHAR(50), "Store_OWNER" CHAR(20), )"
     R"("Store_TYPE" CHAR(10), "Store_SQL" CHAR(51)))"},
    {"group insert with quotes and a constraint holding brackets and stars",
     "INSERT INTO [Store_GP] ([Store_KEY], [Store_GRP_NAME], [Store_OWNER], [Store_TYPE], "
     "[Store_SQL]) "
     "VALUES (1, 'Kid''s stores', 'Public', '', '[Region] LIKE ''N*'' AND [Opened] > #1/1/2020#')",
     "INSERT INTO [Store_GP] ([Store_KEY], [Store_GRP_NAME], [Store_OWNER], [Store_TYPE], "
     "[Store_SQL]) "
     "VALUES (1, 'Kid''s stores', 'Public', '', '[Region] LIKE ''N*'' AND [Opened] > #1/1/2020#')",
     R"(INSERT INTO "Store_GP" ("Store_KEY", "Store_GRP_NAME", "Store_OWNER", "Store_TYPE", "Store_SQL") )"
     R"(VALUES (1, 'Kid''s stores', 'Public', '', '[Region] LIKE ''N*'' AND [Opened] > #1/1/2020#'))"},
    {"group delete",
     "DELETE FROM [Store_GP] WHERE [Store_GRP_NAME] = 'Kid''s stores' AND [Store_OWNER] = 'Public'",
     "DELETE FROM [Store_GP] WHERE [Store_GRP_NAME] = 'Kid''s stores' AND [Store_OWNER] = 'Public'",
     R"(DELETE FROM "Store_GP" WHERE "Store_GRP_NAME" = 'Kid''s stores' AND "Store_OWNER" = 'Public')"},
    {"study dictionary and study table",
     "CREATE TABLE STUDY_DICT (STUDY_KEY INTEGER, STUDY_TABLE_NAME CHAR(50), STUDY_OWNER CHAR(20), "
     "STUDY_DIMENSION CHAR(30), STUDY_DESCRIP CHAR(255))",
     "CREATE TABLE STUDY_DICT (STUDY_KEY INTEGER, STUDY_TABLE_NAME CHAR(50), STUDY_OWNER CHAR(20), "
     "STUDY_DIMENSION CHAR(30), STUDY_DESCRIP CHAR(255))",
     "CREATE TABLE STUDY_DICT (STUDY_KEY INTEGER, STUDY_TABLE_NAME CHAR(50), STUDY_OWNER CHAR(20), "
     "STUDY_DIMENSION CHAR(30), STUDY_DESCRIP CHAR(255))"},
    {"study rows",
     "INSERT INTO [Top Stores] (StoreKey) SELECT DISTINCTROW [StoreKey] FROM [Store] WHERE [Name] "
     "LIKE '*mart'",
     "INSERT INTO [Top Stores] (StoreKey) SELECT DISTINCT [StoreKey] FROM [Store] WHERE [Name] "
     "LIKE '%mart'",
     R"(INSERT INTO "Top Stores" (StoreKey) SELECT DISTINCT "StoreKey" FROM "Store" WHERE "Name" ILIKE '%mart')",
     R"(INSERT INTO "Top Stores" (StoreKey) SELECT DISTINCT "StoreKey" FROM "Store" WHERE "Name" LIKE '%mart')"},
    {"double quotes in a bracketed name are doubled; double-quoted text passes",
     "SELECT [a\"b] FROM T WHERE X = \"[y]*\"", "SELECT [a\"b] FROM T WHERE X = \"[y]*\"",
     "SELECT \"a\"\"b\" FROM T WHERE X = \"[y]*\""},
    {"boolean column names with a question mark",
     "SELECT [SingleDimension?], [DrillAcrossOK?] FROM Fam",
     "SELECT [SingleDimension?], [DrillAcrossOK?] FROM Fam",
     R"(SELECT "SingleDimension?", "DrillAcrossOK?" FROM Fam)"},
};

// The checks are EXPECT_EQ, so a wrong text for one backend does not hide the results for the
// other two or for later rows.
TEST(TranslateSql, GoldenTable) {
    for (const Golden& g : kGolden) {
        SCOPED_TRACE(g.name);
        // The result is turned into a std::string so that it is compared with the char pointer by
        // content and printed readably on a mismatch.
        EXPECT_EQ(translateSql(QString::fromUtf8(g.input), Backend::SQLite).toStdString(),
                  g.sqlite);
        EXPECT_EQ(translateSql(QString::fromUtf8(g.input), Backend::PostgreSQL).toStdString(),
                  g.server);
        // With a null odbc the server text is used, so such a row still checks that ODBC and
        // PostgreSQL agree.
        EXPECT_EQ(translateSql(QString::fromUtf8(g.input), Backend::ODBC).toStdString(),
                  g.odbc ? g.odbc : g.server);
    }
}

// quoteName writes any name so that the translator reads it back as that one name.
TEST(TranslateSql, QuotedNamesReadBackWhole) {
    // The names are chosen to break careless quoting: one with a closing bracket inside, one that
    // would end the name and start new statements, one of nothing but closing brackets, and one
    // with a double quote.
    for (const QString name : {"Plain", "a]b", "x]) FROM T; DELETE FROM U; --", "]]", "q\"r"}) {
        SCOPED_TRACE(name.toStdString());
        // The name stands once alone and once behind a table, so that both fields of SqlName can
        // be checked. For Plain the text is SELECT [Plain] FROM [T].[Plain].
        const QString sql =
            "SELECT " + quoteName(name) + " FROM " + quoteName("T") + "." + quoteName(name);
        const std::vector<SqlName> names = sqlNames(sql);
        // Must be an ASSERT, because the lines below index up to names[2]. The qualifying T counts
        // as a name of its own between the two others; a name that was cut short or split at its
        // bracket would change the count.
        ASSERT_EQ(names.size(), 3u);
        EXPECT_EQ(names[0].name, name);
        // A name without a qualifier reports an empty table.
        EXPECT_TRUE(names[0].table.isEmpty());
        EXPECT_EQ(names[2].name, name);
        EXPECT_EQ(names[2].table, "T");
        // The expected PostgreSQL spelling is built here without quoteName: q"r becomes q""r, and
        // the other names hold no double quote and stay as they are.
        QString quoted = name;
        quoted.replace("\"", "\"\"");
        // Closes the circle from quoteName to the backend text. The closing brackets that were
        // escaped for the bracketed form must be single again here: the name ]] has to arrive as
        // "]]", not with four brackets.
        EXPECT_EQ(translateSql(sql, Backend::PostgreSQL),
                  "SELECT \"" + quoted + "\" FROM \"T\".\"" + quoted + "\"");
    }
    // An ordinary name gets brackets too, so callers can count on the bracketed form whether or
    // not the name needs it.
    EXPECT_EQ(quoteName("SALES_FACT"), "[SALES_FACT]");
}

// Text that is opened but not closed has no certain end, so the translator must neither guess one
// nor drop characters.
TEST(TranslateSql, UnterminatedTextIsPassedOnForTheBackendToReject) {
    // No closing apostrophe is added, as that would turn a broken statement into one that might
    // run.
    EXPECT_EQ(translateSql("SELECT 'abc", Backend::PostgreSQL), "SELECT 'abc");
    // The opening bracket stays a bracket. It would become a double quote only as part of a
    // complete name, as [abc] becomes "abc".
    EXPECT_EQ(translateSql("SELECT [abc", Backend::PostgreSQL), "SELECT [abc");
}

}  // namespace
}  // namespace vl::engine
