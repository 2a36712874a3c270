// The whole window program on a family whose warehouse is a database of the test run's
// PostgreSQL server (database type "POSTGRESQL"): New Report with the Login dialog, a row
// header and a measure dragged onto the report area, a comparison and a stored group,
// Save As, Close, Open, Copy Report to a file and batch runs with the batch login
// settings file, from the window and from the command line. The shown cells are checked
// against SQL written by hand on the server, and the password against every text the
// program shows or writes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStatusBar>
#include <QThread>
#include <QUuid>

#include <map>

#include "app/forms/shell_windows.h"
#include "connection/login.h"
#include "display/star_display.h"
#include "engine/workgroup.h"
#include "reports/forms/chooser_form.h"
#include "reports/forms/copy_report_form.h"
#include "reports/text_codec.h"
#include "shell/headless.h"
#include "shell/report_window.h"
#include "shell/startup.h"
#include "tests/reports/window_fixture.h"
#include "tests/support/pg_test_env.h"
#include "tests/support/test_env.h"
#include "tools/sample.h"
#include "tools/sample_reports.h"
#include "ui/scripted_interaction.h"

namespace vl::reports {
namespace {

using window::Session;
// The shown-rows comparison and the window fixture.
using namespace test;

// Sales by region; 2023 against 2022 in percent by region; West sales by city.
const char* kSalesByRegion =
    "SELECT s.\"SALES_REGION\", SUM(f.\"DOLLAR_SALES\") FROM \"SALES_FACT\" f "
    "JOIN \"STORE\" s ON s.\"STORE_KEY\" = f.\"STORE_KEY\" GROUP BY 1";
const char* kGrowthByRegion =
    "SELECT s.\"SALES_REGION\", (SUM(CASE WHEN p.\"YEAR\" = 2023 THEN f.\"DOLLAR_SALES\" END) - "
    "SUM(CASE WHEN p.\"YEAR\" = 2022 THEN f.\"DOLLAR_SALES\" END)) / "
    "SUM(CASE WHEN p.\"YEAR\" = 2022 THEN f.\"DOLLAR_SALES\" END) FROM \"SALES_FACT\" f "
    "JOIN \"STORE\" s ON s.\"STORE_KEY\" = f.\"STORE_KEY\" "
    "JOIN \"PERIOD\" p ON p.\"PERIOD_KEY\" = f.\"PERIOD_KEY\" GROUP BY 1";
const char* kWestGrowthByRegion =
    "SELECT s.\"SALES_REGION\", (SUM(CASE WHEN p.\"YEAR\" = 2023 THEN f.\"DOLLAR_SALES\" END) - "
    "SUM(CASE WHEN p.\"YEAR\" = 2022 THEN f.\"DOLLAR_SALES\" END)) / "
    "SUM(CASE WHEN p.\"YEAR\" = 2022 THEN f.\"DOLLAR_SALES\" END) FROM \"SALES_FACT\" f "
    "JOIN \"STORE\" s ON s.\"STORE_KEY\" = f.\"STORE_KEY\" "
    "JOIN \"PERIOD\" p ON p.\"PERIOD_KEY\" = f.\"PERIOD_KEY\" "
    "WHERE s.\"SALES_REGION\" = 'West' GROUP BY 1";
const char* kSalesUnitsByRegionAndDepartment =
    "SELECT s.\"SALES_REGION\", p.\"DEPARTMENT\", SUM(f.\"DOLLAR_SALES\"), SUM(f.\"UNIT_SALES\") "
    "FROM \"SALES_FACT\" f JOIN \"STORE\" s ON s.\"STORE_KEY\" = f.\"STORE_KEY\" "
    "JOIN \"PRODUCT\" p ON p.\"PRODUCT_KEY\" = f.\"PRODUCT_KEY\" GROUP BY 1, 2";

class WindowPgTest : public test::WindowFixture {
  protected:
    void SetUp() override {
        chooserMustSucceed = true;
        pg = vltest::pgServer();
        ASSERT_TRUE(pg);
        database = vltest::pgFreshDatabase(*pg, testDirName("vl_window_pg_").toLower());
        ASSERT_FALSE(database.isEmpty());
        hand = QSqlDatabase::addDatabase("QPSQL", "hand-" + QUuid::createUuid().toString());
        hand.setHostName(pg->host);
        hand.setPort(pg->port);
        hand.setUserName(pg->user);
        hand.setPassword(pg->password);
        hand.setDatabaseName(database);
        ASSERT_TRUE(hand.open()) << hand.lastError().text().toStdString();
        sample::SampleOptions o;
        o.factRows = 3000;
        sample::fillWarehouse(hand, o);

        // The metadata and workgroup file in a scratch folder; no warehouse file there.
        folder = vltest::freshDir(testDirName("window_pg_"));
        query = folder + "/Query";
        QDir().mkpath(query);
        engine::createWorkgroupFile(folder + "/" + sample::kWorkgroupFile, "admin", QString());
        sample::WarehouseLocation where;
        where.dbType = "POSTGRESQL";
        where.dbDesc = database;
        where.dbConn =
            QString("host=%1 port=%2 dbname=%3").arg(pg->host).arg(pg->port).arg(database);
        sample::writeMetadata(folder + "/" + sample::kMetadataFile, where);
    }
    // The program's settings file in `config` (its XDG_CONFIG_HOME), pointing at the
    // scratch folder's metadata, workgroup file and reports.
    void writeProgramSettings(const QString& config) {
        QDir().mkpath(config + "/Velmora");
        QFile conf(config + "/Velmora/Velmora.conf");
        ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
        conf.write(("[General]\nMetadata%20Path=" + folder + "/" + sample::kMetadataFile +
                    "\nSystemDB=" + folder + "/" + sample::kWorkgroupFile +
                    "\nLocal%20Query%20Path=" + query + "\n")
                       .toUtf8());
    }

    void TearDown() override {
        const QString name = hand.connectionName();
        hand.close();
        hand = QSqlDatabase();
        if (!name.isEmpty()) QSqlDatabase::removeDatabase(name);
    }

    std::unique_ptr<Session> start() {
        test::ProgramSpec spec;
        spec.queryFolder = query;
        spec.programFile = folder + "/bin/velmora";
        spec.size = QSize(1600, 1000);
        spec.show = spec.settle = true;
        return test::WindowFixture::start(spec);
    }

    // Hand-written SQL on the server: the first `keys` columns form the key.
    Rows sqlRows(const QString& sql, int keys) { return test::sqlRows(hand, sql, keys); }

    // The Login dialog answered with a user and a password.
    void answerLogin(const QString& user, const QString& password) {
        ui.onForm("Login", [this, user, password](NamedForm& f) {
            LoginLogic& l = dynamic_cast<LoginForm&>(f).logic();
            loginCaption = l.caption;
            l.userBox = user;
            l.passwordBox = password;
            l.pressOK();
            return 1;
        });
    }
    QStringList messages() const {
        QStringList out;
        for (const QString& m : ui.messages()) out << m;
        return out;
    }

    // Every text of the window's status bar, and the panels the program keeps.
    QString statusTexts() {
        QStringList out;
        for (const QString& key : {panel::kPrompt, panel::kVariable, panel::kFamily})
            out << session->window->panels().panelText(key);
        for (QStatusBar* bar : session->window->findChildren<QStatusBar*>())
            for (QLabel* l : bar->findChildren<QLabel*>()) out << l->text();
        return out.join('\n');
    }
    // The files of this test program's scratch folder (settings, error logs, reports,
    // results) that hold `secret`, other than the batch login settings file.
    static QStringList filesHolding(const QString& secret, const QString& loginFile = {}) {
        QStringList out;
        QDirIterator it(vltest::scratchDir(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (QFileInfo(path) == QFileInfo(BatchLoginStore::defaultPath()) ||
                (!loginFile.isEmpty() && QFileInfo(path) == QFileInfo(loginFile)))
                continue;
            QFile f(path);
            if (f.open(QIODevice::ReadOnly) && f.readAll().contains(secret.toUtf8())) out << path;
        }
        return out;
    }

    std::optional<vltest::PgServer> pg;
    QString database, query, loginCaption;
    QSqlDatabase hand;
};

TEST_F(WindowPgTest, LoginBuildRunCompareGroupSaveReopenCopyAndRunBatch) {
    auto s = start();
    ASSERT_TRUE(s);

    // A wrong password: the login fails with a message, no report is opened, and
    // neither the message, the status bar nor any file written holds the password.
    const QString wrong = "wrong-" + QUuid::createUuid().toString(QUuid::Id128);
    chooseFamily(sample::kSalesFamily);
    answerLogin(pg->user, wrong);
    ui.answer(Answer::OK);
    trigger("mnuNewReport");
    EXPECT_EQ(loginCaption, sample::kSalesFamily);
    EXPECT_FALSE(messages().isEmpty());
    EXPECT_FALSE(messages().join('\n').contains(wrong)) << messages().join('|').toStdString();
    EXPECT_FALSE(statusTexts().contains(wrong));
    EXPECT_EQ(s->app.commandState, "CLOSE REPORT");
    EXPECT_FALSE(s->connection->isOpen());
    EXPECT_EQ(ui.unanswered(), 0);
    EXPECT_EQ(ui.shown().size(), 3u);  // the chooser, the Login dialog, the message
    // The error log of the failure was written, and it holds no password either.
    EXPECT_TRUE(QFileInfo::exists(s->errors.state().lastLogFile));
    EXPECT_THAT(filesHolding(wrong), ::testing::IsEmpty());

    // The right one: New Report on the server family.
    ui.clearRecord();
    chooseFamily(sample::kSalesFamily);
    answerLogin(pg->user, pg->password);
    trigger("mnuNewReport");
    EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
    ASSERT_EQ(s->app.commandState, "SOME COLUMNS REPORT");
    EXPECT_EQ(s->app.databaseType, "POSTGRESQL");
    EXPECT_TRUE(s->connection->isOpen());

    // A row header and a measure dragged from the star diagram, then Run Report.
    dropOnGrid(dimensionDrag("STORE", "SALES_REGION", false), QPoint(30, 10));
    ASSERT_EQ(grid().attributeCount(), 1);
    dropOnGrid(factDrag("DOLLAR_SALES"), rightOfLastColumn());
    ASSERT_EQ(grid().columnCount(), 2);
    trigger("mnuCreateReport");
    EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
    ASSERT_EQ(s->app.commandState, "RUN REPORT");
    expectMatches(shown(), sqlRows(kSalesByRegion, 1), 1);
    const QString sql = sqlWindowText();
    EXPECT_TRUE(sql.contains("SALES_FACT")) << sql.toStdString();
    EXPECT_FALSE(sql.contains(pg->password));

    // A comparison: 2023 as the column's base group, 2022 as its versus group, in percent.
    dropOnGrid(dimensionDrag("PERIOD", "2023", true, true), inColumn(5));
    dropOnGrid(dimensionDrag("PERIOD", "2022", true, false), inColumn(5));
    grid().model().setSelection(grid::Block::columns(5, 5));
    trigger("mnuPercentDiff");
    EXPECT_EQ(grid().cellText(5, layout::row::kCompareType), "Percent Difference");
    trigger("mnuCreateReport");
    EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
    ASSERT_EQ(s->app.commandState, "RUN REPORT");
    expectMatches(shown(), sqlRows(kGrowthByRegion, 1), 1);

    // A stored group of the STORE dimension double-clicked: the report's base group.
    const int store = dimensionIndex("STORE");
    const int west = listRow("STORE", "West Region", true);
    ASSERT_GE(west, 0);
    star().DimensionList_MouseDown(store, west, false);
    QListWidget* list = star().dimensionList(store);
    list->setCurrentRow(west);
    star().DimensionList_DblClick(store);
    EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
    EXPECT_EQ(grid().cellText(2, layout::baseGroupRow(store)), "West Region");
    trigger("mnuCreateReport");
    EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
    ASSERT_EQ(s->app.commandState, "RUN REPORT");
    const Rows westGrowth = sqlRows(kWestGrowthByRegion, 1);
    expectMatches(shown(), westGrowth, 1);
    EXPECT_FALSE(sqlWindowText().contains(pg->password));

    // Save As, Close, Open (logging in again), run again: the same numbers.
    const QString saved = query + "/pgwest.qry";
    ui.chooseFile(saved);
    ui.typeInput(QStringLiteral("West growth on the server"));
    trigger("mnuSaveAs");
    EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
    ASSERT_TRUE(QFileInfo::exists(saved));
    trigger("mnuClose");
    EXPECT_EQ(s->app.commandState, "CLOSE REPORT");
    EXPECT_FALSE(s->connection->isOpen());
    chooseReport("pgwest.qry");
    answerLogin(pg->user, pg->password);
    loginCaption.clear();
    trigger("mnuopen");
    EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
    EXPECT_EQ(loginCaption, sample::kSalesFamily);
    ASSERT_EQ(s->app.commandState, "SOME COLUMNS REPORT");
    EXPECT_EQ(grid().cellText(2, layout::baseGroupRow(store)), "West Region");
    EXPECT_EQ(grid().cellText(5, layout::row::kCompareType), "Percent Difference");
    trigger("mnuCreateReport");
    EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
    ASSERT_EQ(s->app.commandState, "RUN REPORT");
    const Shown again = shown();
    expectMatches(again, westGrowth, 1);

    // Copy Report to a file: headings, then the result line.
    const QString copied = folder + "/copy.txt";
    copyReportToFile(copied);
    EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
    const QStringList lines = [&] {
        QFile f(copied);
        return f.open(QIODevice::ReadOnly)
                   ? decodeReportText(f.readAll()).split("\r\n", Qt::SkipEmptyParts)
                   : QStringList();
    }();
    expectEndsWithShown(lines, again);

    // A bug report writes the diagnostic log with the session's state: no password in it.
    ui.typeInput(QStringLiteral("checking the log"));
    trigger("mnuReportBug");
    ASSERT_FALSE(s->errors.state().lastLogFile.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(s->errors.state().lastLogFile));
    EXPECT_FALSE(statusTexts().contains(pg->password));

    // Run Batch from the window with the batch login settings file: the saved report runs
    // on the server with the user and password kept for POSTGRESQL.
    BatchLoginStore(BatchLoginStore::defaultPath())
        .write(QStringLiteral("POSTGRESQL"), Credentials{pg->user, pg->password});
    ui.clearRecord();
    ui.typeInput(QStringLiteral("OnServer"));
    trigger("mnuBatch");
    EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
    EXPECT_EQ(ui.unanswered(), 0);
    const QString log = [&] {
        QFile f(query + "/Results/OnServer.txt");
        return f.open(QIODevice::ReadOnly) ? decodeReportText(f.readAll()) : QString();
    }();
    EXPECT_FALSE(log.isEmpty());
    EXPECT_FALSE(log.contains("failed")) << log.toStdString();
    QFile result(query + "/Results/OnServer0001.txt");
    ASSERT_TRUE(result.open(QIODevice::ReadOnly)) << log.toStdString();
    const QStringList written =
        decodeReportText(result.readAll()).split("\r\n", Qt::SkipEmptyParts);
    expectEndsWithShown(written, again);
    EXPECT_EQ(s->app.commandState, "CLOSE REPORT");

    // Nothing the program wrote holds the password (the batch login file lives elsewhere).
    EXPECT_THAT(filesHolding(pg->password), ::testing::IsEmpty());
    EXPECT_FALSE(statusTexts().contains(pg->password));
}

// A study of the STORE dimension double-clicked on its Studies tab restricts the report
// to the study's stores on the server.
TEST_F(WindowPgTest, DoubleClickedStudyRestrictsTheReport) {
    auto s = start();
    ASSERT_TRUE(s);
    chooseFamily(sample::kSalesFamily);
    answerLogin(pg->user, pg->password);
    trigger("mnuNewReport");
    ASSERT_EQ(s->app.commandState, "SOME COLUMNS REPORT");
    dropOnGrid(dimensionDrag("STORE", "CITY", false), QPoint(30, 10));
    dropOnGrid(factDrag("UNIT_SALES"), rightOfLastColumn());
    ASSERT_EQ(grid().columnCount(), 2);

    const int store = dimensionIndex("STORE");
    star().dimensionNames()->setCurrentRow(store);
    emit star().dimTabs(store)->tabBarClicked(2);
    QListWidget* list = star().dimensionList(store);
    const auto found = list->findItems("WESTSTORES", Qt::MatchStartsWith);
    ASSERT_EQ(found.size(), 1);
    list->setCurrentItem(found[0]);
    star().DimensionList_DblClick(store);
    EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
    EXPECT_TRUE(grid().baseGroupCell(layout::kFirstReportCol + 1, store).endsWith("WESTSTORES"));
    trigger("mnuCreateReport");
    EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
    ASSERT_EQ(s->app.commandState, "RUN REPORT");
    expectMatches(shown(),
                  sqlRows("SELECT s.\"CITY\", SUM(f.\"UNIT_SALES\") FROM \"SALES_FACT\" f "
                          "JOIN \"STORE\" s ON s.\"STORE_KEY\" = f.\"STORE_KEY\" "
                          "WHERE s.\"STORE_KEY\" IN (SELECT \"STORE_KEY\" FROM \"WESTSTORES\") "
                          "GROUP BY 1",
                          1),
                  1);
}

// The command line's batch run of the shipped sample reports on the server family, with
// the batch login settings file of the program's configuration folder.
TEST_F(WindowPgTest, CommandLineBatchLogsInFromTheBatchLoginFile) {
    sample::writeSampleReports(query, folder + "/" + sample::kMetadataFile);
    const QString config = folder + "/cfg";
    ASSERT_NO_FATAL_FAILURE(writeProgramSettings(config));
    auto run = [&](const QString& name, QString* out, QString* err) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", config);
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.remove("QT_QPA_PLATFORM");
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(folder);
        p.start(QStringLiteral(VELMORA_PROGRAM), {"--batch", name});
        EXPECT_TRUE(p.waitForFinished(300000));
        *out = QString::fromUtf8(p.readAllStandardOutput());
        *err = QString::fromUtf8(p.readAllStandardError());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    };
    const int reports = int(QDir(query).entryList({"*.qry"}, QDir::Files).size());
    ASSERT_GT(reports, 0);

    // Without the file the batch logs in with nothing and every report fails.
    QString out, err;
    EXPECT_EQ(run("NoLogin", &out, &err), 1) << err.toStdString();
    EXPECT_TRUE(out.contains(QString("%1 failed").arg(reports))) << out.toStdString();

    // With it, every report runs and is written.
    const QString loginFile = config + "/Velmora/batch-logins";
    BatchLoginStore(loginFile).write(QStringLiteral("POSTGRESQL"),
                                     Credentials{pg->user, pg->password});
    EXPECT_EQ(run("Nightly", &out, &err), 0) << out.toStdString() << err.toStdString();
    EXPECT_TRUE(out.contains(QString("%1 reports, %1 written, 0 failed").arg(reports)))
        << out.toStdString();
    EXPECT_FALSE(out.contains(pg->password));
    EXPECT_FALSE(err.contains(pg->password));

    // rep00001.qry: sales and units by region and department, as the server sums them.
    const Rows sql = sqlRows(kSalesUnitsByRegionAndDepartment, 2);
    QStringList resultFiles = QDir(query + "/Results").entryList({"Nightly0*.txt"}, QDir::Files);
    ASSERT_EQ(resultFiles.size(), reports);
    QFile first(query + "/Results/" + resultFiles.value(0));
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    QStringList lines = decodeReportText(first.readAll()).split("\r\n", Qt::SkipEmptyParts);
    ASSERT_GT(lines.size(), int(sql.size()));
    lines = lines.mid(lines.size() - int(sql.size()));
    std::map<QString, bool> seen;
    for (const QString& line : lines) {
        const QStringList f = line.split('\t');
        ASSERT_EQ(f.size(), 4) << line.toStdString();
        const auto it = sql.find(f[0] + "|" + f[1]);
        ASSERT_NE(it, sql.end()) << line.toStdString();
        seen[it->first] = true;
        for (int c = 0; c < 2; ++c) {
            const auto v = shownNumber(f[2 + c]);
            ASSERT_TRUE(v) << line.toStdString();
            EXPECT_NEAR(*v, it->second[size_t(c)], shownTolerance(f[2 + c])) << line.toStdString();
        }
    }
    EXPECT_EQ(seen.size(), sql.size());
    EXPECT_THAT(filesHolding(pg->password, loginFile), ::testing::IsEmpty());
}

// `velmora --run` of a report logs in twice, both for reading: the family's read-only
// session (the catalogue, the group names) and the run's own; no write connection.
TEST_F(WindowPgTest, CommandLineRunOpensNoWriteConnection) {
    sample::writeSampleReports(query, folder + "/" + sample::kMetadataFile);
    const QString config = folder + "/cfg";
    ASSERT_NO_FATAL_FAILURE(writeProgramSettings(config));
    BatchLoginStore(config + "/Velmora/batch-logins")
        .write(QStringLiteral("POSTGRESQL"), Credentials{pg->user, pg->password});
    // The run's first report once creates the group tables it lacks (a write): a run
    // before the counted one leaves nothing to repair.
    auto run = [&] {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", config);
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.remove("QT_QPA_PLATFORM");
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(folder);
        p.start(QStringLiteral(VELMORA_PROGRAM),
                {"--run", query + "/rep00001.qry", "--out", folder + "/out.txt"});
        EXPECT_TRUE(p.waitForFinished(120000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    };
    auto sessionsBegun = [&] { return vltest::pgSessionsBegun(hand, database); };
    run();
    const qint64 before = sessionsBegun();
    run();
    EXPECT_EQ(sessionsBegun() - before, 2);
    EXPECT_TRUE(QFileInfo(folder + "/out.txt").size() > 0);
}

}  // namespace
}  // namespace vl::reports
