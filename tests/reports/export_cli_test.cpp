// Workbooks and web pages from the command line: the real program, started without a
// display, on a copy of the sample warehouse; the files read back by openpyxl and
// html.parser and compared with hand-written SQL on the warehouse.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>

#include <cmath>
#include <map>

#include "reports/text_codec.h"
#include "tests/reports/lifecycle_fixture.h"
#include "tests/reports/readers/readback.h"

namespace {

// Gives each test a folder of its own: a copy of the sample in `s`, and settings below `cfg` that
// name the copied metadata, workgroup file and report folder. run() points the program at those
// settings through XDG_CONFIG_HOME. Each run replaces `output` and `errors`, so read them before
// the next one.
struct Program {
    explicit Program(const QString& name) {
        folder = vltest::freshDir(name);
        vltest::copyFolder(vltest::sampleTemplate(), folder + "/s");
        query = folder + "/s/Query";
        QDir().mkpath(folder + "/cfg/Velmora");
        // The settings reach the disk when `conf` is destroyed at the end of the constructor, so
        // they are complete before a test can call run().
        QFile conf(folder + "/cfg/Velmora/Velmora.conf");
        conf.open(QIODevice::WriteOnly);
        // Qt's settings files write a space in a key as %20, so this is the key "Metadata Path".
        conf.write(("[General]\nMetadata%20Path=" + folder + "/s/VLMETA.MDB\nSystemDB=" + folder +
                    "/s/NodalGrp.MDW\nLocal%20Query%20Path=" + query + "\n")
                       .toUtf8());
    }
    // Runs the program in `workingDir` (default: the scratch folder).
    int run(const QStringList& args, const QString& workingDir = {}) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", folder + "/cfg");
        // Without these variables the program has to manage with no display by itself. A
        // QT_QPA_PLATFORM inherited from the test session, for example offscreen, could hide that
        // it does not.
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.remove("QT_QPA_PLATFORM");
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(workingDir.isEmpty() ? folder : workingDir);
        p.start(VELMORA_PROGRAM, args);
        // Waits two minutes at most. EXPECT notes a timeout or a failed start and goes on, so the
        // test has failed whatever is returned below.
        EXPECT_TRUE(p.waitForFinished(120000));
        output = QString::fromUtf8(p.readAllStandardOutput());
        errors = QString::fromUtf8(p.readAllStandardError());
        // A crash gives -1, so it cannot pass for the exit code 0 that the tests ask for.
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
    QString folder, query, output, errors;
};

// Region and department -> sales, units, by hand-written SQL.
std::map<QString, std::vector<double>> salesByRegionAndDepartment(const QString& file) {
    std::map<QString, std::vector<double>> out;
    // Qt keeps connections in one list for the whole process, and adding a name a second time
    // replaces the first, so each call takes a new name.
    const QString name = "export-cli-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        // The file is opened by the SQLite driver although its name ends in .MDB.
        db.setDatabaseName(file);
        EXPECT_TRUE(db.open());
        QSqlQuery q(db);
        EXPECT_TRUE(
            q.exec("SELECT s.SALES_REGION, p.DEPARTMENT, SUM(f.DOLLAR_SALES), SUM(f.UNIT_SALES) "
                   "FROM SALES_FACT f JOIN STORE s ON s.STORE_KEY = f.STORE_KEY "
                   "JOIN PRODUCT p ON p.PRODUCT_KEY = f.PRODUCT_KEY GROUP BY s.SALES_REGION, "
                   "p.DEPARTMENT"));
        // The key joins region and department with '|', just as the tests join the first two cells
        // of a row. The value holds sales at [0] and units at [1].
        while (q.next())
            out[q.value(0).toString() + "|" + q.value(1).toString()] = {q.value(2).toDouble(),
                                                                        q.value(3).toDouble()};
        q.finish();
        db.close();
    }
    // Comes after the block because `db` and `q` must be gone first; Qt warns that a connection is
    // still in use if a handle to it is alive.
    QSqlDatabase::removeDatabase(name);
    return out;
}

TEST(ExportCli, RunWritesAWorkbookWithTheWarehouseFigures) {
    Program p("export-cli-xlsx");
    // As the README has it, from a folder that holds no Query folder: the report is found
    // in the report folder, the workbook written where the command runs.
    ASSERT_FALSE(QFileInfo::exists(p.folder + "/Query"));
    ASSERT_EQ(p.run({"--run", "Query/rep00001.qry", "--out", "sales.xlsx"}), 0)
        << p.errors.toStdString();
    const QString file = p.folder + "/sales.xlsx";
    // The message gives the full path although --out was relative.
    EXPECT_TRUE(p.output.contains("Written: " + file)) << p.output.toStdString();

    const auto sql = salesByRegionAndDepartment(p.folder + "/s/RETAIL.MDB");
    const QJsonObject sheet = vltest::readXlsx(file).value("Report").toObject();
    const QJsonArray rows = sheet.value("rows").toArray();
    // Four sheet rows stand above the results, so 12 groups would make 16 rows.
    ASSERT_EQ(rows.size(), 4 + int(sql.size()));
    EXPECT_EQ(vltest::xlsxCell(sheet, 0, 0).value("v").toString(),
              "Sales by Region and Department");
    // Each row's key must be in `sql`, and there are as many rows as groups. If one group came
    // twice, another would be missing and `seen` would end up smaller than `sql`.
    std::map<QString, bool> seen;
    for (int r = 4; r < rows.size(); ++r) {
        const QString key = vltest::xlsxCell(sheet, r, 0).value("v").toString() + "|" +
                            vltest::xlsxCell(sheet, r, 1).value("v").toString();
        const auto it = sql.find(key);
        ASSERT_NE(it, sql.end()) << key.toStdString();
        seen[key] = true;
        const QJsonObject sales = vltest::xlsxCell(sheet, r, 2);
        const QJsonObject units = vltest::xlsxCell(sheet, r, 3);
        // The cell must be a stored number; text that merely looks like one fails here.
        ASSERT_EQ(sales.value("t").toString(), "n");
        ASSERT_EQ(units.value("t").toString(), "n");
        // The workbook keeps the number to the cent (the grid shows two decimals).
        EXPECT_NEAR(sales.value("v").toDouble(), it->second[0], 0.005) << key.toStdString();
        EXPECT_EQ(sales.value("fmt").toString(), "$#,##0.00");
        EXPECT_NEAR(units.value("v").toDouble(), it->second[1], 1e-6) << key.toStdString();
    }
    EXPECT_EQ(seen.size(), sql.size());
}

TEST(ExportCli, RunWritesAWebPageWithTheWarehouseFigures) {
    Program p("export-cli-html");
    ASSERT_EQ(p.run({"--run", p.query + "/rep00001.qry", "--out", p.folder + "/sales.html"}), 0)
        << p.errors.toStdString();
    const auto sql = salesByRegionAndDepartment(p.folder + "/s/RETAIL.MDB");
    const QJsonObject page = vltest::readHtml(p.folder + "/sales.html");
    EXPECT_EQ(page.value("external").toArray(), QJsonArray());
    const QJsonArray rows = page.value("rows").toArray();
    // The page's rows leave out the headings, so there is no offset of 4 as in the workbook.
    ASSERT_EQ(rows.size(), int(sql.size()));
    for (const QJsonValue& v : rows) {
        const QJsonArray cells = v.toObject().value("cells").toArray();
        ASSERT_EQ(cells.size(), 4);
        const QString key = cells[0].toObject().value("text").toString() + "|" +
                            cells[1].toObject().value("text").toString();
        const auto it = sql.find(key);
        ASSERT_NE(it, sql.end()) << key.toStdString();
        QString sales = cells[2].toObject().value("text").toString();
        EXPECT_TRUE(sales.startsWith('$')) << sales.toStdString();
        sales.remove('$').remove(',');
        EXPECT_NEAR(sales.toDouble(), it->second[0], 0.005);
        EXPECT_EQ(cells[2].toObject().value("class").toString(), "num");
        // Nothing is removed from the units text, so it must convert as it stands. Half a unit
        // allows for rounding to whole units.
        EXPECT_NEAR(cells[3].toObject().value("text").toString().toDouble(), it->second[1], 0.5);
    }
}

TEST(ExportCli, AReportWithAChartHasItInItsWebPage) {
    Program p("export-cli-chart");
    // The sample report with chart settings in its spare row 71, as the window saves them.
    const QString file = p.query + "/rep00001.qry";
    QStringList lines = vl::reports::decodeReportText(vltest::readAll(file)).split("\r\n");
    ASSERT_GT(lines.size(), 72);
    ASSERT_TRUE(lines[71].startsWith("\t\t\t"));  // line 1 is the file's first line
    // The row starts with empty cells. The new text brings one tab of its own, between label and
    // settings, so mid(1) drops one of the old tabs: "\t\t\t" becomes label, tab, settings,
    // "\t\t", and the cells to the right keep their columns.
    lines[71] = "Chart Settings:\ttype=bar;breaks=omit;place=right;pie=" + lines[71].mid(1);
    vltest::writeBytes(file, vl::reports::encodeReportText(lines.join("\r\n")));

    ASSERT_EQ(p.run({"--run", file, "--out", p.folder + "/chart.html"}), 0)
        << p.errors.toStdString();
    const QJsonObject page = vltest::readHtml(p.folder + "/chart.html");
    EXPECT_TRUE(page.value("svg").toBool());
    EXPECT_EQ(page.value("external").toArray(), QJsonArray());
    EXPECT_TRUE(page.value("svgTexts").toArray().contains("Sales by Region and Department"));
    // The chart comes in addition to the table, which still has one row per group.
    EXPECT_EQ(page.value("rows").toArray().size(),
              int(salesByRegionAndDepartment(p.folder + "/s/RETAIL.MDB").size()));

    // A report without a chart row has no picture.
    ASSERT_EQ(p.run({"--run", p.query + "/rep00002.qry", "--out", p.folder + "/plain.html"}), 0);
    EXPECT_FALSE(vltest::readHtml(p.folder + "/plain.html").value("svg").toBool());
}

TEST(ExportCli, BatchWithHtmlWritesAPageBesideEachResult) {
    Program p("export-cli-batch");
    ASSERT_EQ(p.run({"--batch", "Nightly", "--html"}), 0) << p.errors.toStdString();
    const QDir results(p.query + "/Results");
    // Both lists are sorted by name, so the same index should give the same result; the base names
    // are compared below to prove it.
    const QStringList texts = results.entryList({"Nightly0*.txt"}, QDir::Files, QDir::Name);
    const QStringList pages = results.entryList({"Nightly0*.html"}, QDir::Files, QDir::Name);
    ASSERT_FALSE(texts.isEmpty());
    ASSERT_EQ(pages.size(), texts.size());
    for (int i = 0; i < texts.size(); ++i) {
        ASSERT_EQ(QFileInfo(pages[i]).completeBaseName(), QFileInfo(texts[i]).completeBaseName());
        // The page's rows are the text result's data lines, field for field.
        const QStringList lines =
            vl::reports::decodeReportText(vltest::readAll(results.filePath(texts[i])))
                .split("\r\n", Qt::SkipEmptyParts);
        const QJsonObject page = vltest::readHtml(results.filePath(pages[i]));
        const QJsonArray rows = page.value("rows").toArray();
        const int headingLines = int(lines.size()) - rows.size();
        ASSERT_GE(headingLines, 1) << texts[i].toStdString();
        for (int r = 0; r < rows.size(); ++r) {
            const QStringList fields = lines[headingLines + r].split('\t');
            const QJsonArray cells = rows[r].toObject().value("cells").toArray();
            ASSERT_EQ(cells.size(), fields.size()) << texts[i].toStdString();
            for (int k = 0; k < fields.size(); ++k)
                EXPECT_EQ(cells[k].toObject().value("text").toString(), fields[k])
                    << texts[i].toStdString() << " row " << r;
        }
    }
}

}  // namespace
