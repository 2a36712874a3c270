// A report with more result rows than the grid holds, run in the real window: the rows
// the grid cannot show are passed over while the result is read, and the grid, the values
// and the messages are those of reading every row; rows of a later statement still merge
// into the rows shown; the cut message says how many rows the database had.
#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>
#include <QUuid>

#include "query/report_run.h"
#include "query/setup_cells.h"
#include "reports/text_codec.h"
#include "tests/reports/window_fixture.h"

namespace vl::reports::test {
namespace {

// Every result cell as the grid holds it: text, and the number of a number cell.
QStringList resultCells(layout::ReportGrid& g) {
    const grid::GridModel& m = g.model();
    QStringList out;
    for (int r = layout::row::kFirstResult; r <= m.lastUsedRow(); ++r)
        for (int c = 1; c <= m.lastUsedCol(); ++c) {
            const grid::CellValue v = m.value(c, r);
            QString cell = m.text(c, r);
            if (v.kind == grid::CellValue::Kind::Number)
                cell += "#" + QString::number(v.number, 'g', 17);
            out << QString("%1,%2:%3").arg(c).arg(r).arg(cell);
        }
    return out;
}

QString withCell(const QString& fileText, int col, int row, const QString& value) {
    QStringList lines = fileText.split("\r\n");
    const int at = int(lines.indexOf(QRegularExpression("^Report Descriptor:.*"))) + row - 1;
    QStringList cells = lines[at].split('\t');
    cells[col - 1] = value;
    lines[at] = cells.join('\t');
    return lines.join("\r\n");
}

class WindowCut : public WindowFixture {
  protected:
    void SetUp() override {
        // Enough sales for more customer-by-product rows than the grid holds.
        makeSample(testDirName("wincut-"), SampleSpec{12000, true, true});
        kept = start({.queryFolder = folder + "/Query", .show = true, .settle = true});
        ASSERT_TRUE(kept);
        hand = QSqlDatabase::addDatabase("QSQLITE", QUuid::createUuid().toString());
        hand.setDatabaseName(folder + "/" + sample::kWarehouseFile);
        ASSERT_TRUE(hand.open());
    }
    void TearDown() override {
        const QString name = hand.connectionName();
        hand.close();
        hand = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
    }

    // The sample report `from` with its row headers replaced, written as `file`, opened.
    void openVariant(const QString& from, const QString& file,
                     const std::vector<std::pair<int, QString>>& headerCells) {
        QFile in(folder + "/Query/" + from);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        QString text = decodeReportText(in.readAll());
        for (const auto& [at, value] : headerCells)
            text = withCell(text, at / 100, at % 100, value);
        QFile out(folder + "/Query/" + file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(encodeReportText(text));
        out.close();
        chooseReportFile(file);
        trigger("mnuopen");
        ASSERT_EQ(session->app.commandState, "SOME COLUMNS REPORT");
    }

    struct Outcome {
        QStringList cells;
        std::vector<QString> messages;
        query::RunSummary summary;
    };
    // "Clear Rows and Run", reading every row or not.
    Outcome run(bool everyRow) {
        work->bench.run().setReadEveryRow(everyRow);
        ui.clearRecord();
        trigger("mnuClearAndRun");
        work->bench.run().setReadEveryRow(false);
        EXPECT_EQ(session->app.commandState, "RUN REPORT");
        return {resultCells(grid()), ui.messages(), work->bench.run().summary()};
    }
    int count(const QString& sql) {
        QSqlQuery q(hand);
        EXPECT_TRUE(q.exec(sql));
        EXPECT_TRUE(q.next());
        return q.value(0).toInt();
    }

    QSqlDatabase hand;
};

TEST_F(WindowCut, ALargeReportShowsWhatReadingEveryRowShowsAndCountsTheDatabasesRows) {
    // Sales and units by customer and product: one statement.
    openVariant("rep00001.qry", "cut.qry", {{411, "CUSTOMER"}, {412, "CUSTOMER_ID"}, {512, "SKU"}});
    const int had = count(
        "SELECT COUNT(*) FROM (SELECT DISTINCT c.CUSTOMER_ID, p.SKU FROM SALES_FACT f "
        "JOIN CUSTOMER c ON f.CUSTOMER_KEY = c.CUSTOMER_KEY "
        "JOIN PRODUCT p ON f.PRODUCT_KEY = p.PRODUCT_KEY)");
    const int room = query::maxResultRows(grid());
    ASSERT_EQ(room, 9928);
    ASSERT_GT(had, room);
    const QString message =
        "The report was cut: it has more result rows than the grid can hold (9928). " +
        QString::number(had - room) +
        " result rows of column C were not loaded; the database had " + QString::number(had) +
        " result rows.";

    const Outcome every = run(true);
    const Outcome passing = run(false);
    for (const Outcome* o : {&every, &passing}) {
        EXPECT_EQ(query::resultRowCount(grid()), room);
        EXPECT_EQ(o->summary.rowsFetched, had);
        EXPECT_EQ(o->summary.rowsCut, had - room);
        ASSERT_EQ(o->messages.size(), 1u);
        EXPECT_EQ(o->messages[0].toStdString(), message.toStdString());
    }
    EXPECT_EQ(every.summary.rowsPassed, 0);
    // Nearly every row past the grid's capacity was passed over, not read whole.
    EXPECT_GT(passing.summary.rowsPassed, (had - room) / 2);
    ASSERT_EQ(passing.cells.size(), every.cells.size());
    for (qsizetype i = 0; i < every.cells.size(); ++i)
        ASSERT_EQ(passing.cells[i], every.cells[i]) << "cell " << i;

    // The session goes on: the report runs again, now with rows that fit.
    ASSERT_TRUE(QSqlQuery(hand).exec("DELETE FROM SALES_FACT WHERE CUSTOMER_KEY > 100"));
    const Outcome after = run(false);
    const int now = count(
        "SELECT COUNT(*) FROM (SELECT DISTINCT c.CUSTOMER_ID, p.SKU FROM SALES_FACT f "
        "JOIN CUSTOMER c ON f.CUSTOMER_KEY = c.CUSTOMER_KEY "
        "JOIN PRODUCT p ON f.PRODUCT_KEY = p.PRODUCT_KEY)");
    EXPECT_EQ(query::resultRowCount(grid()), now);
    EXPECT_TRUE(after.messages.empty());
    EXPECT_EQ(after.summary.rowsCut, 0);
}

TEST_F(WindowCut, RowsOfALaterStatementStillMergeIntoTheShownRows) {
    // 2023 versus 2022 by customer: the 2023 statement fills the grid, the 2022 one
    // merges into its rows, its rows coming in wherever the database puts them.
    openVariant("rep00004.qry", "versus.qry", {{411, "CUSTOMER"}, {412, "CUSTOMER_ID"}});
    grid().model().setMaxRows(layout::row::kHeading + 300);
    const Outcome every = run(true);
    // One statement after another: the later statement's rows are chosen while read. Side
    // by side, the later statement starts before the earlier one's rows are known and is
    // read whole; the merge keeps, cuts and counts the same rows.
    qputenv("VELMORA_RUN_CONNECTIONS", "1");
    const Outcome passing = run(false);
    qunsetenv("VELMORA_RUN_CONNECTIONS");
    const Outcome sideBySide = run(false);
    EXPECT_EQ(passing.summary.statements, 2);
    EXPECT_GT(passing.summary.rowsPassed, 0);
    for (const Outcome* o : {&passing, &sideBySide}) {
        EXPECT_EQ(o->messages, every.messages);
        EXPECT_EQ(o->summary.rowsCut, every.summary.rowsCut);
        EXPECT_EQ(o->summary.rowsFetched, every.summary.rowsFetched);
        EXPECT_EQ(o->cells, every.cells);
    }
    EXPECT_EQ(work->bench.run().statementsTakenAhead(), QThread::idealThreadCount() > 1 ? 2 : 0);

    // The shown rows' growth agrees with hand-written SQL.
    const Rows sql =
        sqlRows(hand,
                "SELECT c.CUSTOMER_ID, (SUM(CASE WHEN t.YEAR = 2023 THEN f.DOLLAR_SALES END) - "
                "SUM(CASE WHEN t.YEAR = 2022 THEN f.DOLLAR_SALES END)) / "
                "SUM(CASE WHEN t.YEAR = 2022 THEN f.DOLLAR_SALES END) FROM SALES_FACT f "
                "JOIN CUSTOMER c ON f.CUSTOMER_KEY = c.CUSTOMER_KEY "
                "JOIN PERIOD t ON f.PERIOD_KEY = t.PERIOD_KEY GROUP BY c.CUSTOMER_ID",
                1);
    const Shown s = shown();
    ASSERT_EQ(s.keys.size(), 300);
    int compared = 0;
    for (const QString& key : s.keys) {
        const QString t = s.data.at(key)[0];
        const auto v = shownNumber(t);
        ASSERT_TRUE(sql.count(key)) << key.toStdString();
        if (!v) continue;  // no 2022 sales: nothing to compare with
        EXPECT_NEAR(*v, sql.at(key)[0], shownTolerance(t)) << key.toStdString();
        ++compared;
    }
    EXPECT_GT(compared, 150);
}

}  // namespace
}  // namespace vl::reports::test
