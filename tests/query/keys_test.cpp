// Key normalisation and order of result rows, and the group-cell readers.
#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>

#include "app/error_handler.h"
#include "app/settings.h"
#include "query/result_keys.h"
#include "query/setup_cells.h"
#include "ui/scripted_interaction.h"

namespace q = vl::query;

namespace {

// A report grid with n columns, a row headers and d dimensions, for a database type.
struct Grid {
    // The body runs after every member below is built, so the database type and the counts are set
    // on a grid and a reader that already exist. The stride depends on the layout, so tests ask
    // for it only after this constructor.
    Grid(int n, int a, int d, const QString& type) {
        app.databaseType = type;
        rg.setColumnCount(n);
        rg.setAttributeCount(a);
        rg.setDimensionCount(d);
    }
    // Members are built in the order they are declared, and each later one is given earlier ones:
    // the handler takes the five above it, the grid takes the handler, the cells take the grid and
    // the application state. Moving one up would pass on an object not yet constructed.
    vl::AppState app;
    vl::Settings settings;
    vl::InstallationSettings install;
    vl::ErrorState state;
    vl::ScriptedInteraction ui;
    vl::ErrorHandler handler{app, settings, install, state, ui};
    vl::layout::ReportGrid rg{handler};
    q::GroupCells cells{rg, app};
};

}  // namespace

// Each row builds two keys of the same kind and compares them, so what decides the order is the
// kind asked for, not the type of the variant: "9" against "10" gives -1 as numbers and 1 as
// texts.
TEST(ResultKeys, NumbersCompareByValueTextsByCharacterCode) {
    using K = q::KeyKind;
    struct Case {
        QVariant a, b;
        K kind;
        // Compared for equality, so the sign alone is not enough: the comparison has to return
        // exactly -1 or 1 here.
        int expected;
    } cases[] = {
        {9, 10, K::Number, -1},
        {QString("9"), QString("10"), K::Number, -1},
        {QString("9"), QString("10"), K::Text, 1},          // text keys stay text
        {QString("Zebra"), QString("apple"), K::Text, -1},  // by code, not by a locale
        {QString("Acme "), QString("Acme"), K::Text, 1},    // the database's value, blanks too
        {QString(""), QVariant(), K::Text, 1},              // '' is not Null
        {QDate(2023, 1, 2), QDate(2022, 12, 31), K::Date, 1},
        {QVariant(), 0, K::Number, -1},  // Null sorts first and is not 0
        // Two times of one day are two keys.
        {QDateTime(QDate(2019, 5, 7), QTime(18, 30)), QDateTime(QDate(2019, 5, 7), QTime(9, 0)),
         K::Date, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(q::compareStrict(q::resultKey(c.a, c.kind), q::resultKey(c.b, c.kind)),
                  c.expected)
            << c.a.toString().toStdString() << " vs " << c.b.toString().toStdString();
}

// Column 4 is the row header. The first half reads keys back from shown text alone; the second
// half stores keys beside the cells and checks that these take precedence.
TEST(ResultKeys, KeptKeysWinOverTheShownCellWhichIsReadOtherwise) {
    Grid f(2, 1, 0, "ACCESS");
    vl::layout::ReportGrid& rg = f.rg;
    vl::grid::GridModel& g = rg.model();
    g.setCellFormat(vl::grid::Block::columns(4, 4), vl::grid::CellFormat::text());
    g.setText(4, 1, "Monday, Jan 2, 2023");
    // The same day as a serial number: with 31 December 1899 as day 1, 2 January 2023 is day
    // 44928.
    g.setText(4, 2, "44928");
    g.setText(4, 3, "$1,234.50");
    g.setText(4, 4, "20230102");  // yyyymmdd
    const auto date = q::resultKey(QDate(2023, 1, 2), q::KeyKind::Date);
    // Three spellings of one date must give one key. Row 3 is left out because it holds an amount,
    // read as a number below.
    for (int r : {1, 2, 4})
        EXPECT_EQ(q::compareStrict(date, q::gridKey(rg, 4, r, q::KeyKind::Date)), 0) << r;
    EXPECT_EQ(q::compareStrict(q::resultKey(1234.5, q::KeyKind::Number),
                               q::gridKey(rg, 4, 3, q::KeyKind::Number)),
              0);
    // An empty cell is Null; a shown 0 is not.
    g.setNumber(4, 5, 0);
    const auto null = q::resultKey(QVariant(), q::KeyKind::Number);
    EXPECT_NE(q::compareStrict(null, q::gridKey(rg, 4, 5, q::KeyKind::Number)), 0);
    EXPECT_EQ(q::compareStrict(null, q::gridKey(rg, 4, 6, q::KeyKind::Number)), 0);

    // The kept key (its own column, S to the right) is the row's key, whatever is shown.
    EXPECT_EQ(q::keyColumn(rg, 4), 4 + rg.stride());
    const auto padded = q::resultKey(QString("Acme "), q::KeyKind::Text);
    // The shown text lacks the trailing blank that the stored key has, so the reader's answer
    // tells which of the two it used.
    g.setText(4, 7, "Acme");
    q::storeKey(rg, 4, 7, padded);
    EXPECT_EQ(q::gridKey(rg, 4, 7, q::KeyKind::Text).text, "Acme ");
    // Rows 8 and 9 show nothing, so only the stored key can tell an empty text from Null.
    q::storeKey(rg, 4, 8, q::resultKey(QString(""), q::KeyKind::Text));
    q::storeKey(rg, 4, 9, null);
    EXPECT_EQ(q::gridKey(rg, 4, 8, q::KeyKind::Text).kind, q::KeyValue::Kind::Text);
    EXPECT_EQ(q::gridKey(rg, 4, 9, q::KeyKind::Text).kind, q::KeyValue::Kind::Null);
    // A stored text keeps its characters even when the caller asks for a number.
    q::storeKey(rg, 4, 10, q::resultKey(QString("123"), q::KeyKind::Text));
    EXPECT_EQ(q::gridKey(rg, 4, 10, q::KeyKind::Number).text, "123");
    EXPECT_EQ(q::daySerial(QDate(1899, 12, 31)), 1.0);
}

// A full group cell reads table!!!group***constraint, then three backslashes and the study group;
// each pair of backslashes in the literals is one character. Slot 0 is row 51 for base groups and
// row 31 for versus groups, and slot 1 is the row after.
TEST(GroupCells, ReadersAndTheirMessages) {
    Grid f(2, 1, 5, "INFORMIX");
    vl::layout::ReportGrid& s = f.rg;
    const q::GroupCells& r = f.cells;
    const int c = 5;
    // The blank in the table name comes back as an underscore in the joined constraint, as it does
    // for the dimension table in the cell.
    s.SetColTable(c, "SALES FACT");
    s.setCellText(c, 51, "STORE DIM!!!West Region***[STORE_KEY]=[SKEY]\\\\\\WESTSTORES");
    s.setCellText(c, 31, "PERIOD!!!2023***[PERIOD_KEY]=[PERIOD_KEY]\\\\\\");
    EXPECT_EQ(r.explicitcolbasetable(c, 0), "STORE_DIM");
    EXPECT_EQ(r.explicitcolbasegroup(c, 0), "West Region");
    EXPECT_EQ(r.explicitcolconstr(c, 0), "[STORE_KEY]=[SKEY]");
    // The left key is qualified with the column's own table and the right key with the table named
    // in the cell.
    EXPECT_EQ(r.explicitcolbaseconstraint(c, 0), "[SALES_FACT].[STORE_KEY]=[STORE_DIM].[SKEY]");
    EXPECT_EQ(r.explicitcolstudyGroup(c, 0), "WESTSTORES");
    EXPECT_EQ(r.explicitcolstudyfield(c, 0), "[SKEY]");
    // The rest of the cell is returned from the asterisks on, marks included.
    EXPECT_EQ(r.explicitcolpastGroup(c, 0), "***[STORE_KEY]=[SKEY]\\\\\\WESTSTORES");
    EXPECT_EQ(r.versusdimgroup(c, 0), "2023");
    EXPECT_EQ(r.versusDimConstraint(c, 0), "[SALES_FACT].[PERIOD_KEY]=[PERIOD].[PERIOD_KEY]");
    EXPECT_EQ(q::CountVersusGroups(s, c), 1);
    EXPECT_EQ(r.explicitcolbasegroup(c, 1), "");  // empty slot

    using Reader = QString (q::GroupCells::*)(int, int) const;
    // Each case leaves out a mark its reader needs. The message depends on the reader as well as
    // the cell: the text without asterisks gives the constraint message from the base group reader
    // but the group message from the study field reader.
    struct Bad {
        QString cell;
        Reader reader;
        QString message;
        QString source;
    } bad[] = {
        {"STORE All***[A]=[B]\\\\\\", &q::GroupCells::explicitcolbasetable, q::cellmsg::kBaseTable,
         "explicitcolbasetable"},
        {"STORE!!!All [A]=[B]", &q::GroupCells::explicitcolbasegroup, q::cellmsg::kConstraint,
         "explicitcolbasegroup"},
        {"STORE!!!All***[A]=[B]", &q::GroupCells::explicitcolconstr, q::cellmsg::kConstraint,
         "explicitcolconstr"},
        {"STORE!!!All***[A]=[B]", &q::GroupCells::explicitcolbaseconstraint,
         q::cellmsg::kConstraintNoBlank, "explicitcolbaseconstraint"},
        {"STORE!!!All [A]=[B]", &q::GroupCells::explicitcolstudyfield, q::cellmsg::kGroup,
         "explicitcolstudyfield"},
        {"STORE!!!All [A]=[B]", &q::GroupCells::explicitcolpastGroup, q::cellmsg::kGroup,
         "explicitcolpastGroup"},
    };
    for (const Bad& b : bad) {
        // Row 52 is slot 1, hence the 1 passed to the reader; each pass overwrites the cell of the
        // pass before.
        s.setCellText(c, 52, b.cell);
        try {
            (r.*b.reader)(c, 1);
            ADD_FAILURE() << "no error for " << b.cell.toStdString();
        } catch (const q::MalformedCellError& e) {
            EXPECT_EQ(e.description(), b.message);
            EXPECT_EQ(e.source(), b.source);
            EXPECT_EQ(e.number(), vl::kAppErrorBase);
        }
    }
}

// Report-level groups sit in column 2 and hold only the base group, optionally followed by three
// backslashes and the study group. The second half checks which companion columns receive a copy
// of a data column's group cells.
TEST(GroupCells, ReportLevelGroupsAndDistribution) {
    Grid f(3, 1, 2, "ACCESS");
    vl::layout::ReportGrid& s = f.rg;
    s.setCellText(2, 51, "All Periods\\\\\\STUDY1");
    s.setCellText(2, 52, "All Stores");
    EXPECT_EQ(q::baseGroup(s, 0), "All Periods");
    EXPECT_EQ(q::studyGroup(s, 0), "STUDY1");
    EXPECT_EQ(q::baseGroup(s, 1), "All Stores");
    EXPECT_EQ(q::studyGroup(s, 1), "");

    // Column 5 plain (one atom), column 6 a comparison with one atom: S = 18.
    const int S = s.stride();
    s.setCellText(5, 51, "P!!!Base***[K]=[K]\\\\\\");
    s.setCellText(5, 31, "P!!!Vs***[K]=[K]\\\\\\");
    s.setCellText(6, 51, "P!!!Base6***[K]=[K]\\\\\\");
    s.setCellText(6, 31, "P!!!Vs6***[K]=[K]\\\\\\");
    // A comparison has two companions per atom, base first and then versus. With one atom and S =
    // 18, column 6 has its base atom in column 24 and its versus atom in column 42.
    s.SetCompareType(6, "Ratio");
    s.SetAtomCount(6, "1");
    // Columns 23, 24 and 42 get a Field Name. Column 41, the second companion position of column
    // 5, stays without one, which is where copying for that column ends.
    for (int col : {5 + S, 6 + S, 6 + 2 * S}) s.SetColField(col, "F");
    q::DistributeVersusGroups(s);
    EXPECT_EQ(s.cellText(5 + S, 51), s.cellText(5, 51));
    // A plain column has no separate versus atom, so its single companion carries both the base
    // and the versus cell.
    EXPECT_EQ(s.cellText(5 + S, 31), s.cellText(5, 31));
    EXPECT_EQ(s.cellText(5 + 2 * S, 51), "");  // stops at an empty Field Name
    EXPECT_EQ(s.cellText(6 + S, 51), s.cellText(6, 51));
    EXPECT_EQ(s.cellText(6 + S, 31), "");  // the base atom of a comparison
    EXPECT_EQ(s.cellText(6 + 2 * S, 31), s.cellText(6, 31));
}
