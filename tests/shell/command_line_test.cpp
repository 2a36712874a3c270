// The program file run from a shell without a display: the command-line modes that open
// no window (--help, --sample DIR, a refused command line) work there as they do on a
// desktop, and none of them needs a display.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>

#include "tests/support/test_env.h"

namespace {

// Starts the built program as a child process and judges it from outside, by exit code, printed
// text and written files. SetUp() gives each test its own folder; run() sends the program's
// configuration and data there, waits for it to end and leaves its two streams in output and
// errors. Both are overwritten by the next run(), so a test checks them before it calls run()
// again.
class CommandLineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder = vltest::freshDir(QString::fromUtf8("commandline_") +
                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    // Runs the program with `args` as a shell without a display does.
    int run(const QStringList& args) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", folder + "/cfg");
        env.insert("XDG_DATA_HOME", folder + "/data");
        // A display or platform choice inherited from the test runner would hide a mode that needs
        // a display, so the child gets none of the three variables.
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.remove("QT_QPA_PLATFORM");
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(folder);
        p.start(QStringLiteral(VELMORA_PROGRAM), args);
        // ASSERT_TRUE cannot stand here, since it returns void and run() returns int. The limit is
        // two minutes, 120000 ms.
        EXPECT_TRUE(p.waitForFinished(120000));
        output = QString::fromUtf8(p.readAllStandardOutput());
        errors = QString::fromUtf8(p.readAllStandardError());
        // exitCode() means something only after a normal exit. A crash becomes -1, which matches
        // neither the 0 nor the 2 the tests expect.
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
    QString folder, output, errors;
};

TEST_F(CommandLineTest, HelpPrintsTheUsage) {
    for (const char* option : {"--help", "-h"}) {
        SCOPED_TRACE(option);
        EXPECT_EQ(run({QString::fromLatin1(option)}), 0) << errors.toStdString();
        EXPECT_TRUE(output.startsWith("Usage: velmora")) << output.toStdString();
        EXPECT_TRUE(output.contains("--sample DIR")) << output.toStdString();
        for (const char* own :
             {"--add-family NAME", "--db-type TYPE", "--connect TEXT", "--fact TABLE",
              "--time-dimension", "--database-name", "--replace", "--dimension", "--measure",
              "--exclude", "--calculated", "--check-family NAME"})
            EXPECT_TRUE(output.contains(QString::fromLatin1(own))) << own;
        EXPECT_FALSE(errors.contains("could not connect to display")) << errors.toStdString();
    }
}

TEST_F(CommandLineTest, ARefusedCommandLineSaysWhyWithTheUsage) {
    EXPECT_EQ(run({"--no-such-option"}), 2);
    EXPECT_TRUE(errors.startsWith("Unknown option: --no-such-option")) << errors.toStdString();
    EXPECT_TRUE(errors.contains("Usage: velmora")) << errors.toStdString();
}

TEST_F(CommandLineTest, SampleWritesTheWarehouseItsMetadataAndReports) {
    const QString sample = folder + "/sample";
    ASSERT_EQ(run({"--sample", sample, "--fact-rows", "200"}), 0) << errors.toStdString();
    for (const char* file : {"VLMETA.MDB", "NodalGrp.MDW", "RETAIL.MDB", "Query/rep00001.qry"})
        EXPECT_TRUE(QFile::exists(sample + "/" + file)) << file;
    // The warehouse holds the fact rows asked for.
    const QString name = QUuid::createUuid().toString();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(sample + "/RETAIL.MDB");
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        // SQLite creates a missing file on open, so it is this query that shows the warehouse was
        // written.
        ASSERT_TRUE(q.exec("SELECT COUNT(*) FROM SALES_FACT"));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toInt(), 200);
    }
    // The block above has already destroyed q and db. Removing a connection still in use makes Qt
    // warn and breaks its queries.
    QSqlDatabase::removeDatabase(name);
}

}  // namespace
