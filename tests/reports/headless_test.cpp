// The command line's scheduled runs: the real program, started without a display.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>

#include <QElapsedTimer>
#include <QThread>

#include <cmath>
#include <csignal>
#include <map>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <unistd.h>

#include "groups/group_store.h"

#include "reports/text_codec.h"
#include "tests/reports/lifecycle_fixture.h"

namespace {

constexpr int kNotStarted = 4;  // the exit code of a start that ended the program

struct Program {
    explicit Program(const QString& name) {
        folder = vltest::freshDir(name);
        vltest::copyFolder(vltest::sampleTemplate(), folder + "/s");
        query = folder + "/s/Query";
        QDir().mkpath(folder + "/cfg/Velmora");
        QFile conf(folder + "/cfg/Velmora/Velmora.conf");
        conf.open(QIODevice::WriteOnly);
        conf.write(("[General]\nMetadata%20Path=" + folder + "/s/VLMETA.MDB\nSystemDB=" + folder +
                    "/s/NodalGrp.MDW\nLocal%20Query%20Path=" + query + "\n")
                       .toUtf8());
    }
    // The copy's metadata points at the template's warehouse: a test that changes the
    // warehouse points it at its own copy first.
    void ownWarehouse();
    // The program's exit code; -1 when it crashed, -2 when it did not end within
    // `timeoutMs` (it is killed then).
    int run(const QStringList& args, int timeoutMs = 120000) {
        QProcess p;
        prepare(p);
        const int limit = fileSizeLimit;
        if (limit >= 0) {
            // A disk that takes no more bytes: every write past `limit` bytes of a file
            // fails (EFBIG) as on a full disk; the signal that would end the program is
            // ignored, as the program runs.
            p.setChildProcessModifier([limit] {
                ::signal(SIGXFSZ, SIG_IGN);
                struct rlimit r {
                    rlim_t(limit), rlim_t(limit)
                };
                ::setrlimit(RLIMIT_FSIZE, &r);
            });
        }
        p.start(program, args);
        const bool ended = p.waitForFinished(timeoutMs);
        EXPECT_TRUE(ended) << "still running after " << timeoutMs
                           << " ms: " << args.join(' ').toStdString();
        if (!ended) {
            p.kill();
            p.waitForFinished(10000);
        }
        output = QString::fromUtf8(p.readAllStandardOutput());
        errors = QString::fromUtf8(p.readAllStandardError());
        if (!ended) return -2;
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
    // The program's surroundings in `p`: this test's settings, no display, the test's
    // variables, the test folder current.
    void prepare(QProcess& p) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", folder + "/cfg");
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.remove("QT_QPA_PLATFORM");  // the program chooses offscreen itself
        for (const auto& [name, value] : environment) env.insert(name, value);
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(folder);
    }
    // Runs a copy of the program in a folder of its own: a start that ends writes its
    // error log into the program's folder.
    void useOwnProgramCopy() {
        QDir().mkpath(folder + "/bin");
        ASSERT_TRUE(QFile::copy(VELMORA_PROGRAM, folder + "/bin/velmora"));
        QFile(folder + "/bin/velmora").setPermissions(QFile::ReadOwner | QFile::ExeOwner);
        program = folder + "/bin/velmora";
    }
    // Every settings value written, so that a run writes no settings.
    void completeSettings() {
        ASSERT_EQ(run({"--run", query + "/rep00001.qry", "--out", folder + "/warm.txt"}), 0);
    }
    QString folder, query, output, errors;
    // The program under test (scripts/tsan.sh names its ThreadSanitizer build).
    QString program = qEnvironmentVariable("VELMORA_PROGRAM", QStringLiteral(VELMORA_PROGRAM));
    int fileSizeLimit = -1;                  // bytes a file of the program may hold; -1: no limit
    std::map<QString, QString> environment;  // variables set for the program's runs
};

// Runs SQL statements on a SQLite file of the copied sample.
void sqlExec(const QString& file, const QStringList& statements) {
    const QString name = "headless-exec-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(file);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        for (const QString& sql : statements) EXPECT_TRUE(q.exec(sql)) << sql.toStdString();
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// The fields of one CSV line: quoted fields with doubled quotes, or bare ones.
QStringList csvFields(const QString& line) {
    QStringList out{QString()};
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar ch = line[i];
        if (quoted && ch == '"' && i + 1 < line.size() && line[i + 1] == '"') {
            out.back() += '"';
            ++i;
        } else if (ch == '"') {
            quoted = !quoted;
        } else if (ch == ',' && !quoted) {
            out << QString();
        } else {
            out.back() += ch;
        }
    }
    return out;
}

unsigned modeOf(const QString& path) {
    struct stat st {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st.st_mode & 0777;
}

// Hand-written SQL on the warehouse file: each row's first `keys` values joined by TAB
// as the key, the rest as numbers.
std::map<QString, std::vector<double>> sqlRows(const QString& file, const QString& sql, int keys) {
    std::map<QString, std::vector<double>> out;
    const QString name = "headless-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(file);
        EXPECT_TRUE(db.open());
        QSqlQuery q(db);
        EXPECT_TRUE(q.exec(sql));
        while (q.next()) {
            QStringList key;
            for (int k = 0; k < keys; ++k) key << q.value(k).toString();
            std::vector<double>& v = out[key.join('\t')];
            for (int c = keys; c < q.record().count(); ++c) v.push_back(q.value(c).toDouble());
        }
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return out;
}

void Program::ownWarehouse() {
    sqlExec(folder + "/s/VLMETA.MDB", {"UPDATE [Database] SET [DBConn] = '" + folder + "/s'"});
}

// A report file's definition with cell (col, row) replaced.
QString withCell(const QString& fileText, int col, int row, const QString& value) {
    QStringList lines = fileText.split("\r\n");
    const int at = int(lines.indexOf(QRegularExpression("^Report Descriptor:.*"))) + row - 1;
    QStringList cells = lines[at].split('\t');
    cells[col - 1] = value;
    lines[at] = cells.join('\t');
    return lines.join("\r\n");
}

QString reportText(const QString& path) {
    return vl::reports::decodeReportText(vltest::readAll(path));
}

// A written number back to its value ("$1,234.50", "1234.5", "12.50%").
double writtenNumber(QString t, int* decimals) {
    t = t.trimmed();
    const bool percent = t.endsWith('%');
    if (percent) t.chop(1);
    t.remove('$');
    t.remove(',');
    const int dot = t.indexOf('.');
    *decimals = (dot < 0 ? 0 : int(t.size()) - dot - 1) + (percent ? 2 : 0);
    bool ok = false;
    const double v = t.toDouble(&ok);
    EXPECT_TRUE(ok) << t.toStdString();
    return percent ? v / 100 : v;
}

// The data lines of a written result (after the heading lines) equal the SQL rows: the
// same keys, each number to the precision written.
void expectWrittenRows(const QString& text, QChar separator, int keys,
                       const std::map<QString, std::vector<double>>& sql) {
    QStringList lines = text.split("\r\n", Qt::SkipEmptyParts);
    ASSERT_GT(lines.size(), int(sql.size()));
    lines = lines.mid(lines.size() - int(sql.size()));
    std::map<QString, bool> seen;
    for (const QString& line : lines) {
        QStringList f = line.split(separator);
        for (QString& x : f)
            if (x.startsWith('"') && x.endsWith('"')) x = x.mid(1, x.size() - 2);
        ASSERT_EQ(f.size(), keys + int(sql.begin()->second.size())) << line.toStdString();
        const QString key = QStringList(f.mid(0, keys)).join('\t');
        auto it = sql.find(key);
        ASSERT_NE(it, sql.end()) << line.toStdString();
        seen[key] = true;
        for (size_t c = 0; c < it->second.size(); ++c) {
            int decimals = 0;
            const double v = writtenNumber(f[keys + int(c)], &decimals);
            EXPECT_NEAR(v, it->second[c], 0.5 * std::pow(10.0, -decimals) + 1e-9)
                << line.toStdString();
        }
    }
    EXPECT_EQ(seen.size(), sql.size());
}

const char* kSalesUnitsByRegionAndDepartment =
    "SELECT s.SALES_REGION, p.DEPARTMENT, SUM(f.DOLLAR_SALES), SUM(f.UNIT_SALES) "
    "FROM SALES_FACT f JOIN STORE s ON s.STORE_KEY = f.STORE_KEY "
    "JOIN PRODUCT p ON p.PRODUCT_KEY = f.PRODUCT_KEY GROUP BY s.SALES_REGION, p.DEPARTMENT";

TEST(Headless, RunWritesTheWarehouseFigures) {
    Program p("headless-figures");
    const QString warehouse = p.folder + "/s/RETAIL.MDB";
    ASSERT_EQ(p.run({"--run", p.query + "/rep00001.qry", "--out", p.folder + "/out.txt"}), 0)
        << p.errors.toStdString();
    EXPECT_TRUE(p.output.contains("Written: " + p.folder + "/out.txt")) << p.output.toStdString();
    expectWrittenRows(vl::reports::decodeReportText(vltest::readAll(p.folder + "/out.txt")), '\t',
                      2, sqlRows(warehouse, kSalesUnitsByRegionAndDepartment, 2));

    // Comma-delimited, with a column calculation (sales less cost).
    ASSERT_EQ(
        p.run({"--run", p.query + "/rep00005.qry", "--out", p.folder + "/out.csv", "--comma"}), 0)
        << p.errors.toStdString();
    expectWrittenRows(vl::reports::decodeReportText(vltest::readAll(p.folder + "/out.csv")), ',', 1,
                      sqlRows(warehouse,
                              "SELECT p.DEPARTMENT, SUM(f.DOLLAR_SALES), SUM(f.DOLLAR_COST), "
                              "SUM(f.DOLLAR_SALES) - SUM(f.DOLLAR_COST) FROM SALES_FACT f "
                              "JOIN PRODUCT p ON p.PRODUCT_KEY = f.PRODUCT_KEY "
                              "GROUP BY p.DEPARTMENT",
                              1));

    // Paths relative to the working directory, as run.sh passes them on.
    ASSERT_EQ(p.run({"--run", "s/Query/rep00001.qry", "--out", "relative.txt"}), 0)
        << p.errors.toStdString();
    EXPECT_EQ(vltest::readAll(p.folder + "/relative.txt"), vltest::readAll(p.folder + "/out.txt"));
    EXPECT_TRUE(p.output.contains("Written: " + p.folder + "/relative.txt"))
        << p.output.toStdString();
    EXPECT_FALSE(QFile::exists(QFileInfo(VELMORA_PROGRAM).absolutePath() + "/relative.txt"));

    // A date row header is written as the date it shows.
    ASSERT_EQ(p.run({"--run", p.query + "/rep00006.qry", "--out", p.folder + "/days.txt"}), 0)
        << p.errors.toStdString();
    const QStringList days = vl::reports::decodeReportText(vltest::readAll(p.folder + "/days.txt"))
                                 .split("\r\n", Qt::SkipEmptyParts);
    ASSERT_GE(days.size(), 3);
    EXPECT_TRUE(days[2].startsWith("Nov 1, 2023\t")) << days[2].toStdString();

    // A report that opens but whose SQL the warehouse refuses: non-zero, the error on
    // stderr and in an error log, no output file.
    QString def = vl::reports::decodeReportText(vltest::readAll(p.query + "/rep00003.qry"));
    ASSERT_TRUE(def.contains("DOLLAR_SALES"));
    def.replace("DOLLAR_SALES", "NO_SUCH_FIELD");
    vltest::writeBytes(p.query + "/badfield.qry", vl::reports::encodeReportText(def));
    EXPECT_EQ(p.run({"--run", p.query + "/badfield.qry", "--out", p.folder + "/bad.txt"}), 1);
    EXPECT_TRUE(p.errors.contains("failed to run")) << p.errors.toStdString();
    EXPECT_FALSE(QFile::exists(p.folder + "/bad.txt"));
    const int at = p.errors.indexOf("(error log ");
    ASSERT_GE(at, 0) << p.errors.toStdString();
    const QString logFile = p.errors.mid(at + 11, p.errors.indexOf(')', at) - at - 11);
    EXPECT_TRUE(logFile.startsWith(p.query + "/Results/")) << logFile.toStdString();
    EXPECT_TRUE(vltest::readAll(logFile).contains("NO_SUCH_FIELD")) << logFile.toStdString();
}

// A scheduled run writes nothing on the standard error but its outcome: no window is
// created, so no window system warns about one (cron mails every line). The results are
// those of the window's run.
TEST(Headless, ASucceedingRunLeavesTheStandardErrorEmpty) {
    Program p("headless-quiet");
    // A runtime folder as a login session has one (a run without one: the next test).
    const QString runtime = p.folder + "/runtime";
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    p.environment["XDG_RUNTIME_DIR"] = runtime;
    p.completeSettings();
    const QString warehouse = p.folder + "/s/RETAIL.MDB";
    // A text result, its web page with the report's chart, and a workbook.
    ASSERT_EQ(p.run({"--run", p.query + "/rep00001.qry", "--out", p.folder + "/out.txt", "--html"}),
              0)
        << p.errors.toStdString();
    EXPECT_TRUE(p.errors.isEmpty()) << p.errors.toStdString();
    expectWrittenRows(vl::reports::decodeReportText(vltest::readAll(p.folder + "/out.txt")), '\t',
                      2, sqlRows(warehouse, kSalesUnitsByRegionAndDepartment, 2));
    EXPECT_TRUE(QFileInfo(p.folder + "/out.html").size() > 0);
    ASSERT_EQ(p.run({"--run", p.query + "/rep00001.qry", "--out", p.folder + "/out.xlsx"}), 0)
        << p.errors.toStdString();
    EXPECT_TRUE(p.errors.isEmpty()) << p.errors.toStdString();
    EXPECT_TRUE(QFileInfo(p.folder + "/out.xlsx").size() > 0);
}

TEST(Headless, AScheduledRunWithoutARuntimeFolderSaysNothingAboutIt) {
    // As cron starts it: no XDG_RUNTIME_DIR. The run takes the folder Qt would default to
    // (under the temporary folder, owner-only) without a word on the standard error.
    Program p("headless-cron");
    const QString temp = p.folder + "/tmp";
    QDir().mkpath(temp);
    p.environment["TMPDIR"] = temp;
    p.environment["XDG_RUNTIME_DIR"] = "";
    p.completeSettings();
    ASSERT_EQ(p.run({"--run", p.query + "/rep00001.qry", "--out", p.folder + "/out.txt"}), 0)
        << p.errors.toStdString();
    EXPECT_TRUE(p.errors.isEmpty()) << p.errors.toStdString();
    const QStringList made = QDir(temp).entryList({"runtime-*"}, QDir::Dirs);
    ASSERT_EQ(made.size(), 1) << made.join(' ').toStdString();
    EXPECT_EQ(QFileInfo(temp + "/" + made[0]).permissions() &
                  (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                   QFile::WriteOther | QFile::ExeOther),
              QFileDevice::Permissions{});
    EXPECT_TRUE(QFileInfo(p.folder + "/out.txt").size() > 0);
}

TEST(Headless, BatchOverAScratchFolderWritesEachResult) {
    Program p("headless-scratch-batch");
    const QString warehouse = p.folder + "/s/RETAIL.MDB";
    // A report folder of its own: two reports and one whose SQL fails.
    const QString scratch = p.folder + "/reports";
    QDir().mkpath(scratch);
    QFile::copy(p.query + "/rep00001.qry", scratch + "/a.qry");
    QFile::copy(p.query + "/rep00005.qry", scratch + "/b.qry");
    QString def = vl::reports::decodeReportText(vltest::readAll(p.query + "/rep00003.qry"));
    def.replace("DOLLAR_SALES", "NO_SUCH_FIELD");
    vltest::writeBytes(scratch + "/c.qry", vl::reports::encodeReportText(def));
    QFile conf(p.folder + "/cfg/Velmora/Velmora.conf");
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly | QIODevice::Truncate));
    conf.write(("[General]\nMetadata%20Path=" + p.folder + "/s/VLMETA.MDB\nSystemDB=" + p.folder +
                "/s/NodalGrp.MDW\nLocal%20Query%20Path=" + scratch + "\n")
                   .toUtf8());
    conf.close();

    EXPECT_EQ(p.run({"--batch", "Scratch"}), 1) << p.errors.toStdString();
    EXPECT_TRUE(p.output.contains("3 reports, 2 written, 1 failed")) << p.output.toStdString();
    const QString results = scratch + "/Results/";
    expectWrittenRows(vl::reports::decodeReportText(vltest::readAll(results + "Scratch0001.txt")),
                      '\t', 2, sqlRows(warehouse, kSalesUnitsByRegionAndDepartment, 2));
    EXPECT_FALSE(QFile::exists(results + "Scratch0003.txt"));
    // The log names the failed report and its error log, which holds the error.
    const QString log = vl::reports::decodeReportText(vltest::readAll(results + "Scratch.txt"));
    EXPECT_TRUE(log.contains("c.qry")) << log.toStdString();
    QStringList errorLogs = QDir(results).entryList({"*_*.txt"}, QDir::Files);
    ASSERT_EQ(errorLogs.size(), 1) << log.toStdString();
    EXPECT_TRUE(log.contains(errorLogs[0])) << log.toStdString();
    EXPECT_TRUE(vltest::readAll(results + errorLogs[0]).contains("NO_SUCH_FIELD"));
    // Nothing was written into the sample's own report folder.
    EXPECT_FALSE(QDir(p.query + "/Results").exists());
}

TEST(Headless, AStartThatEndsTheProgramHasItsOwnExitCode) {
    Program p("headless-no-start");
    QFile conf(p.folder + "/cfg/Velmora/Velmora.conf");
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly | QIODevice::Truncate));
    conf.write(("[General]\nMetadata%20Path=" + p.folder + "/missing/VLMETA.MDB\nSystemDB=" +
                p.folder + "/s/NodalGrp.MDW\nLocal%20Query%20Path=" + p.query + "\n")
                   .toUtf8());
    conf.close();
    // The start-up's error log goes to the application folder: a copy of the program.
    QDir().mkpath(p.folder + "/bin");
    ASSERT_TRUE(QFile::copy(VELMORA_PROGRAM, p.folder + "/bin/velmora"));
    QFile(p.folder + "/bin/velmora").setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    p.program = p.folder + "/bin/velmora";
    EXPECT_EQ(p.run({"--run", p.query + "/rep00001.qry", "--out", p.folder + "/out.txt"}), 4);
    EXPECT_TRUE(p.errors.contains("missing/VLMETA.MDB")) << p.errors.toStdString();
    EXPECT_FALSE(QFile::exists(p.folder + "/out.txt"));
    EXPECT_EQ(p.run({"--batch", "Nightly"}), 4);
    EXPECT_FALSE(QFile::exists(p.query + "/Results/Nightly.txt"));
    EXPECT_TRUE(p.errors.contains("(Error log will be filed in " + p.folder + "/bin/"))
        << p.errors.toStdString();
}

TEST(Headless, RunWritesTheResultAndFailsOnABadReport) {
    Program p("headless-run");
    EXPECT_EQ(p.run({"--run", p.query + "/rep00001.qry", "--out", p.folder + "/out.txt"}), 0)
        << p.errors.toStdString();
    const QString text = vl::reports::decodeReportText(vltest::readAll(p.folder + "/out.txt"));
    const QStringList rows = text.split("\r\n", Qt::SkipEmptyParts);
    ASSERT_GE(rows.size(), 5) << text.toStdString();
    EXPECT_EQ(rows.last().split('\t').size(), 4);
    EXPECT_TRUE(text.contains("West\tBeverages\t$")) << text.left(400).toStdString();

    EXPECT_EQ(
        p.run({"--run", p.query + "/rep00005.qry", "--out", p.folder + "/out.csv", "--comma"}), 0);
    EXPECT_TRUE(vltest::readAll(p.folder + "/out.csv").contains("\"Beverages\","));

    // A report that cannot be opened: non-zero, said on stderr, the old output kept.
    vltest::writeBytes(p.query + "/cut.qry", vltest::readAll(p.query + "/rep00002.qry").left(150));
    const QByteArray before = vltest::readAll(p.folder + "/out.txt");
    EXPECT_EQ(p.run({"--run", p.query + "/cut.qry", "--out", p.folder + "/out.txt"}), 1);
    EXPECT_TRUE(p.errors.contains("failed to open")) << p.errors.toStdString();
    EXPECT_EQ(vltest::readAll(p.folder + "/out.txt"), before);

    EXPECT_EQ(p.run({"--run", p.query + "/rep00001.qry"}), 2);  // --out missing
}

TEST(Headless, BatchRunsTheFolderAndRefusesAUsedName) {
    Program p("headless-batch");
    EXPECT_EQ(p.run({"--batch", "Nightly"}), 0) << p.errors.toStdString();
    EXPECT_TRUE(p.output.contains("6 reports, 6 written, 0 failed")) << p.output.toStdString();
    for (const char* f : {"Nightly.txt", "Nightly0001.txt", "Nightly0006.txt"})
        EXPECT_TRUE(QFile::exists(p.query + "/Results/" + f)) << f;
    // The same name again: refused, nothing replaced.
    const QByteArray log = vltest::readAll(p.query + "/Results/Nightly.txt");
    EXPECT_EQ(p.run({"--batch", "Nightly"}), 3);
    EXPECT_TRUE(p.errors.contains("The Batch name must be unique in the Results directory!"));
    EXPECT_EQ(vltest::readAll(p.query + "/Results/Nightly.txt"), log);
    // A failing report makes the exit code non-zero; the others still run.
    vltest::writeBytes(p.query + "/zz-broken.qry", "not a report");
    EXPECT_EQ(p.run({"--batch", "Second"}), 1);
    EXPECT_TRUE(p.output.contains("7 reports, 6 written, 1 failed")) << p.output.toStdString();
}

// The files that hold data are their owner's only, whatever the umask: the batch log,
// the results and the error logs, and a new --out file. A file the user shared on
// purpose keeps its mode when a result replaces it.
TEST(Headless, FilesThatHoldDataAreTheOwnersOnly) {
    Program p("headless-private");
    const mode_t before = ::umask(022);
    vltest::writeBytes(p.query + "/zz-broken.qry", "not a report");
    EXPECT_EQ(p.run({"--batch", "Private"}), 1) << p.errors.toStdString();
    const QString results = p.query + "/Results/";
    const QStringList written = QDir(results).entryList(QDir::Files);
    ASSERT_TRUE(written.contains("Private.txt") && written.contains("Private0001.txt"))
        << written.join(' ').toStdString();
    ASSERT_FALSE(QDir(results).entryList({"*_*.txt"}, QDir::Files).isEmpty());  // an error log
    for (const QString& f : written) EXPECT_EQ(modeOf(results + f), 0600u) << f.toStdString();

    EXPECT_EQ(p.run({"--run", p.query + "/rep00001.qry", "--out", p.folder + "/new.txt"}), 0);
    EXPECT_EQ(modeOf(p.folder + "/new.txt"), 0600u);
    vltest::writeBytes(p.folder + "/shared.txt", "old");
    ::chmod(QFile::encodeName(p.folder + "/shared.txt").constData(), 0644);
    EXPECT_EQ(p.run({"--run", p.query + "/rep00001.qry", "--out", p.folder + "/shared.txt"}), 0);
    EXPECT_NE(vltest::readAll(p.folder + "/shared.txt"), "old");
    EXPECT_EQ(modeOf(p.folder + "/shared.txt"), 0644u);
    ::umask(before);
}

// Warehouse texts that a spreadsheet would run as formulas are written as text, in the
// tab and the comma format; numbers, negative ones too, stay numbers.
TEST(Headless, ResultsHoldNoFormulaASpreadsheetWouldRun) {
    Program p("headless-formulas");
    const QString warehouse = p.folder + "/s/RETAIL.MDB";
    // The copied metadata points at the copied warehouse, which is changed below.
    sqlExec(p.folder + "/s/VLMETA.MDB", {"UPDATE [Database] SET DBConn = '" + p.folder + "/s'"});
    sqlExec(warehouse, {"UPDATE PRODUCT SET DEPARTMENT = '=HYPERLINK(\"http://x\",\"y\")' "
                        "WHERE DEPARTMENT = 'Beverages'",
                        "UPDATE PRODUCT SET DEPARTMENT = '+1+cmd' WHERE DEPARTMENT = 'Frozen'",
                        "UPDATE PRODUCT SET DEPARTMENT = '-2+3' WHERE DEPARTMENT = 'Household'",
                        "UPDATE PRODUCT SET DEPARTMENT = '@SUM(A1)' WHERE DEPARTMENT = 'Grocery'",
                        // A negative figure: every sale of one department turned into a return.
                        "UPDATE SALES_FACT SET DOLLAR_SALES = -DOLLAR_SALES WHERE PRODUCT_KEY IN "
                        "(SELECT PRODUCT_KEY FROM PRODUCT WHERE DEPARTMENT = 'Personal Care')"});
    const std::map<QString, QString> written = {{"=HYPERLINK(\"http://x\",\"y\")", "Beverages"},
                                                {"+1+cmd", "Frozen"},
                                                {"-2+3", "Household"},
                                                {"@SUM(A1)", "Grocery"}};
    ASSERT_EQ(p.run({"--run", p.query + "/rep00001.qry", "--out", p.folder + "/out.txt"}), 0)
        << p.errors.toStdString();
    ASSERT_EQ(
        p.run({"--run", p.query + "/rep00005.qry", "--out", p.folder + "/out.csv", "--comma"}), 0)
        << p.errors.toStdString();
    struct Case {
        QString file;
        QChar separator;
        int departmentField;
    } cases[] = {{"out.txt", '\t', 1}, {"out.csv", ',', 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        const QStringList lines =
            vl::reports::decodeReportText(vltest::readAll(p.folder + "/" + c.file))
                .split("\r\n", Qt::SkipEmptyParts);
        std::map<QString, int> seen;
        bool negative = false;
        for (const QString& line : lines) {
            QStringList f = c.separator == ',' ? csvFields(line) : line.split('\t');
            const QString dept = f.value(c.departmentField);
            f = f.mid(c.departmentField + 1);
            if (dept == "Personal Care")
                for (const QString& x : f)
                    if (x.startsWith("-")) negative = true;  // written as the number it is
            for (const auto& [text, was] : written) {
                EXPECT_NE(dept, text) << "written as a formula: " << line.toStdString();
                if (dept == "'" + text) ++seen[text];
            }
            for (const QString& x : f)
                EXPECT_FALSE(x.startsWith("'-") || x.startsWith("\"'-")) << line.toStdString();
        }
        for (const auto& [text, was] : written) EXPECT_GT(seen[text], 0) << text.toStdString();
        EXPECT_TRUE(negative) << lines.join('|').toStdString();
    }
}

// A result never replaces the report being run nor any report file: such an --out is
// refused as a bad argument before anything runs.
TEST(Headless, AnOutputThatIsAReportFileIsRefused) {
    Program p("headless-out-report");
    const QString report = p.query + "/rep00001.qry";
    const QByteArray definition = vltest::readAll(report);
    ASSERT_FALSE(definition.isEmpty());
    QFile::link(report, p.folder + "/link.txt");
    const QStringList outs = {report, "s/Query/rep00001.qry", p.query + "/rep00002.qry",
                              p.folder + "/NEW.QRY", p.folder + "/link.txt"};
    for (const QString& out : outs) {
        SCOPED_TRACE(out.toStdString());
        EXPECT_EQ(p.run({"--run", report, "--out", out}), 2);
        EXPECT_TRUE(p.errors.contains("--out ")) << p.errors.toStdString();
        EXPECT_TRUE(p.output.isEmpty()) << p.output.toStdString();
    }
    EXPECT_EQ(vltest::readAll(report), definition);
    EXPECT_FALSE(QFile::exists(p.folder + "/NEW.QRY"));
    EXPECT_FALSE(QDir(p.query + "/Results").exists());  // nothing ran
}

// A result to a device is written to it, and the device stays what it is: on a device
// that is always full (as /dev/full) the run fails with the reason.
TEST(Headless, AnOutputThatIsADeviceIsWrittenNotReplaced) {
    Program p("headless-device");
    // A device node of its own where one can be made; /dev/full itself otherwise (the
    // program cannot replace it without the right to make device nodes).
    QString device = p.folder + "/full";
    if (::mknod(QFile::encodeName(device).constData(), S_IFCHR | 0666, makedev(1, 7)) != 0)
        device = "/dev/full";
    EXPECT_EQ(p.run({"--run", p.query + "/rep00001.qry", "--out", device}), 1);
    EXPECT_TRUE(p.errors.contains(device + ": No space left on device")) << p.errors.toStdString();
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(device).constData(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

// A batch whose numbered results would replace another batch's log is refused, the log
// kept.
TEST(Headless, ABatchNameWhoseResultsWouldReplaceAFileIsRefused) {
    Program p("headless-result-names");
    ASSERT_EQ(p.run({"--batch", "Night0001"}), 0) << p.errors.toStdString();
    const QString log = p.query + "/Results/Night0001.txt";
    const QByteArray before = vltest::readAll(log);
    ASSERT_TRUE(before.startsWith("Report : ")) << before.left(80).toStdString();
    EXPECT_EQ(p.run({"--batch", "Night"}), 3);
    EXPECT_TRUE(p.errors.contains("Night0001.txt")) << p.errors.toStdString();
    EXPECT_EQ(vltest::readAll(log), before);
    EXPECT_FALSE(QFile::exists(p.query + "/Results/Night.txt"));
    // A name clear of every file runs.
    EXPECT_EQ(p.run({"--batch", "Noon"}), 0) << p.errors.toStdString();
}

// On a disk that takes no more bytes, what was not written is named with the reason,
// and nothing points at a log that was not written.
TEST(Headless, WritesThatFailAreNamedAndNeverPointedAt) {
    Program p("headless-full");
    p.completeSettings();
    p.fileSizeLimit = 0;
    // Every error log a text points at exists and holds the log.
    const auto pointedLogsWritten = [&](const QString& text) {
        static const QRegularExpression kLog(QStringLiteral(R"((/[^\s()]*/\d+_\d+\.txt))"));
        for (auto it = kLog.globalMatch(text); it.hasNext();) {
            const QString path = it.next().captured(1);
            if (text.contains("The error log " + path + " could not be written")) continue;
            EXPECT_TRUE(vltest::readAll(path).startsWith("Debug Log as of"))
                << "points at " << path.toStdString() << ": " << text.toStdString();
        }
    };

    EXPECT_EQ(p.run({"--batch", "Full"}), 1) << p.errors.toStdString();
    const QString log = p.query + "/Results/Full.txt";
    EXPECT_FALSE(p.output.contains("Log: ")) << p.output.toStdString();
    EXPECT_TRUE(p.output.contains("The batch log " + log + " could not be written: File too large"))
        << p.output.toStdString();
    EXPECT_TRUE(p.output.contains("6 reports, 0 written, 6 failed")) << p.output.toStdString();
    EXPECT_FALSE(QFile::exists(log));  // an empty log would only hold the name
    pointedLogsWritten(p.output + p.errors);

    EXPECT_EQ(p.run({"--run", p.query + "/rep00001.qry", "--out", p.folder + "/full.txt"}), 1);
    EXPECT_TRUE(p.errors.contains(p.folder + "/full.txt")) << p.errors.toStdString();
    EXPECT_TRUE(p.errors.contains("could not be written: File too large"))
        << p.errors.toStdString();
    EXPECT_FALSE(QFile::exists(p.folder + "/full.txt"));
    pointedLogsWritten(p.output + p.errors);
}

// Missing settings that cannot be written end the start with the settings file and the
// reason, not with a message about something else.
TEST(Headless, SettingsThatCannotBeWrittenEndTheStartWithTheirName) {
    Program p("headless-settings-full");
    p.useOwnProgramCopy();
    p.fileSizeLimit = 0;
    const QString conf = p.folder + "/cfg/Velmora/Velmora.conf";
    const QByteArray before = vltest::readAll(conf);
    EXPECT_EQ(p.run({"--batch", "Nightly"}), kNotStarted) << p.output.toStdString();
    EXPECT_TRUE(
        p.errors.contains("The settings file " + conf + " could not be written: File too large"))
        << p.errors.toStdString();
    EXPECT_FALSE(p.errors.contains("Error log will be filed")) << p.errors.toStdString();
    EXPECT_FALSE(p.errors.contains("Not a valid account")) << p.errors.toStdString();
    EXPECT_EQ(vltest::readAll(conf), before);
    EXPECT_FALSE(QFile::exists(p.query + "/Results/Nightly.txt"));
}

// A workgroup account that asks for an absurd number of hashing rounds is refused at
// once with the reason, instead of holding the start for hours.
TEST(Headless, AnAccountWithAbsurdHashingRoundsIsRefusedAtOnce) {
    Program p("headless-rounds");
    p.useOwnProgramCopy();
    sqlExec(p.folder + "/s/NodalGrp.MDW", {"UPDATE WorkgroupAccounts SET Iterations = 2000000000"});
    EXPECT_EQ(p.run({"--run", p.query + "/rep00001.qry", "--out", p.folder + "/out.txt"}, 60000),
              kNotStarted);
    EXPECT_TRUE(p.errors.contains("2000000000 hashing rounds")) << p.errors.toStdString();
    EXPECT_FALSE(QFile::exists(p.folder + "/out.txt"));
}

// A named pipe at the batch login file's path is not waited for: the report that needs
// a login fails with the reason in its error log.
TEST(Headless, ABatchLoginFileThatIsNoRegularFileIsNotWaitedFor) {
    Program p("headless-login-fifo");
    // The families' database becomes a server, which the batch logs in to.
    sqlExec(p.folder + "/s/VLMETA.MDB", {"UPDATE [Database] SET DBType = 'POSTGRESQL', "
                                         "DBConn = 'host=/nonexistent dbname=none'"});
    const QString logins = p.folder + "/cfg/Velmora/batch-logins";
    ASSERT_EQ(::mkfifo(QFile::encodeName(logins).constData(), 0600), 0);
    EXPECT_EQ(p.run({"--run", p.query + "/rep00001.qry", "--out", p.folder + "/out.txt"}, 60000),
              1);
    const int at = p.errors.indexOf("(error log ");
    ASSERT_GE(at, 0) << p.errors.toStdString();
    const QString logFile = p.errors.mid(at + 11, p.errors.indexOf(')', at) - at - 11);
    const QString logText = QString::fromUtf8(vltest::readAll(logFile));
    EXPECT_TRUE(logText.contains(logins + " is not a regular file")) << logText.toStdString();
    EXPECT_FALSE(QFile::exists(p.folder + "/out.txt"));
}

// The West Region group of the sample made endless: a triple cross join of the fact
// table, which no engine finishes in a test's lifetime.
void makeWestRegionEndless(const QString& sampleFolder) {
    // The families read this copy of the warehouse, not the shared template.
    vl::sample::WarehouseLocation where;
    where.dbConn = sampleFolder;
    vl::sample::writeMetadata(sampleFolder + "/VLMETA.MDB", where);
    const QString warehouse = sampleFolder + "/RETAIL.MDB";
    const QString name = "endless-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(warehouse);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec("DELETE FROM STORE_GP WHERE STORE_GRP_NAME = 'West Region'"));
        const QStringList pieces = vl::groupConstraintPieces(
            "(SELECT COUNT(*) FROM [SALES_FACT] [a], [SALES_FACT] [b], [SALES_FACT] [c]) > 0",
            true);
        for (int k = 0; k < pieces.size(); ++k) {
            q.prepare(
                "INSERT INTO STORE_GP (STORE_KEY, STORE_GRP_NAME, STORE_OWNER, STORE_TYPE, "
                "STORE_SQL) VALUES (?, 'West Region', 'Public', '', ?)");
            q.addBindValue(k + 1);
            q.addBindValue(pieces[k]);
            ASSERT_TRUE(q.exec());
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// Starts the program in `p`'s folder with `args`, waits until its report run has started
// (the run's worker thread exists) and a little more, then sends `signo`. The exit code,
// or -1 when the program did not end by itself within a minute.
int runAndSignal(Program& p, const QStringList& args, int signo) {
    QProcess proc;
    p.prepare(proc);
    proc.start(p.program, args);
    EXPECT_TRUE(proc.waitForStarted());
    const auto workerStarted = [&] {
        QDir tasks(QString("/proc/%1/task").arg(proc.processId()));
        for (const QString& t : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile comm(tasks.filePath(t + "/comm"));
            if (comm.open(QIODevice::ReadOnly) && comm.readAll().startsWith("Velmora report"))
                return true;
        }
        return false;
    };
    QElapsedTimer t;
    t.start();
    while (!workerStarted() && t.elapsed() < 60000 && proc.state() == QProcess::Running)
        QThread::msleep(20);
    EXPECT_TRUE(workerStarted()) << "the run did not start";
    QThread::msleep(400);
    ::kill(pid_t(proc.processId()), signo);
    const bool ended = proc.waitForFinished(60000);
    EXPECT_TRUE(ended) << "the program did not end after the signal";
    if (!ended) {
        proc.kill();
        proc.waitForFinished();
    }
    p.output = QString::fromUtf8(proc.readAllStandardOutput());
    p.errors = QString::fromUtf8(proc.readAllStandardError());
    return ended && proc.exitStatus() == QProcess::NormalExit ? proc.exitCode() : -1;
}

// SIGINT during --run: the statement in flight stops, nothing is written, the standard
// error says what was running, the exit code is 130.
TEST(Headless, SigintCancelsTheRunAndWritesNothing) {
    Program p("headless-sigint");
    makeWestRegionEndless(p.folder + "/s");
    const QString out = p.folder + "/out.txt";
    EXPECT_EQ(runAndSignal(p, {"--run", p.query + "/rep00003.qry", "--out", out}, SIGINT), 130)
        << p.errors.toStdString();
    EXPECT_FALSE(QFile::exists(out));
    EXPECT_TRUE(p.errors.contains("Cancelled by SIGINT")) << p.errors.toStdString();
    EXPECT_TRUE(p.errors.contains("rep00003.qry")) << p.errors.toStdString();
    EXPECT_TRUE(p.errors.contains("Fetching facts.")) << p.errors.toStdString();
    EXPECT_TRUE(QDir(p.folder + "/s").entryList({"*_*.txt"}, QDir::Files).isEmpty())
        << "an error log was written";
}

// SIGTERM during --batch: the report that ran before is written, the one running is
// marked cancelled in the log (which is still written), nothing after it runs; 143.
TEST(Headless, SigtermCancelsTheBatchAndKeepsItsLog) {
    Program p("headless-sigterm");
    makeWestRegionEndless(p.folder + "/s");
    for (const QString& f : QDir(p.query).entryList({"*.qry"}, QDir::Files))
        if (f != "rep00001.qry" && f != "rep00003.qry") QFile::remove(p.query + "/" + f);
    vltest::writeBytes(p.query + "/rep00004.qry", vltest::readAll(p.query + "/rep00001.qry"));
    EXPECT_EQ(runAndSignal(p, {"--batch", "Night"}, SIGTERM), 143) << p.errors.toStdString();
    EXPECT_TRUE(p.errors.contains("Cancelled by SIGTERM")) << p.errors.toStdString();
    EXPECT_TRUE(p.errors.contains("rep00003.qry")) << p.errors.toStdString();
    const QString log = QString::fromUtf8(vltest::readAll(p.query + "/Results/Night.txt"));
    EXPECT_TRUE(log.contains("Report : rep00003.qry")) << log.toStdString();
    EXPECT_TRUE(log.contains("Report cancelled.")) << log.toStdString();
    EXPECT_FALSE(log.contains("rep00004.qry")) << log.toStdString();
    EXPECT_EQ(QDir(p.query + "/Results").entryList({"Night0*.txt"}, QDir::Files),
              QStringList{"Night0001.txt"});
}

// The processes of a parallel batch started by `parent` (their command lines).
QStringList batchSteps(qint64 parent) {
    QStringList out;
    for (const QString& pid : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile cmd("/proc/" + pid + "/cmdline");
        if (!cmd.open(QIODevice::ReadOnly)) continue;
        const QByteArray line = cmd.readAll().replace('\0', ' ');
        QFile st("/proc/" + pid + "/stat");
        if (!st.open(QIODevice::ReadOnly)) continue;
        const QList<QByteArray> f = st.readAll().split(' ');
        if (line.contains("--batch-step") &&
            (parent == 0 || (f.size() > 3 && f[3].toLongLong() == parent)))
            out << QString::fromUtf8(line);
    }
    return out;
}

// After a stopped parallel batch: no hidden work folder among the results, and no process
// of one of its reports left.
void expectNoWorkFolderNorStep(const Program& p) {
    EXPECT_EQ(QDir(p.query + "/Results/")
                  .entryList(QDir::Hidden | QDir::AllEntries | QDir::NoDotAndDotDot)
                  .filter(QRegularExpression("^\\.")),
              QStringList());
    for (const QString& left : batchSteps(0))
        EXPECT_FALSE(left.contains(p.folder)) << left.toStdString();
}

// SIGTERM to a parallel batch: its reports' processes end, the report that was running
// in report order is "Report cancelled.", the one before it is written, nothing after it
// is (although its process had finished), no work folder and no process stays; 143.
TEST(Headless, SigtermStopsAParallelBatchInReportOrder) {
    Program p("headless-jobs-sigterm");
    makeWestRegionEndless(p.folder + "/s");
    for (const QString& f : QDir(p.query).entryList({"*.qry"}, QDir::Files))
        if (f != "rep00001.qry" && f != "rep00003.qry") QFile::remove(p.query + "/" + f);
    vltest::writeBytes(p.query + "/rep00004.qry", vltest::readAll(p.query + "/rep00001.qry"));
    QProcess proc;
    p.prepare(proc);
    proc.start(p.program, {"--batch", "Night", "--jobs", "3"});
    ASSERT_TRUE(proc.waitForStarted());
    const QString results = p.query + "/Results/";
    // Until the endless report's process is the only one left (the others wrote theirs).
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 60000 && proc.state() == QProcess::Running &&
           !(batchSteps(proc.processId()).size() == 1 &&
             batchSteps(proc.processId())[0].contains("rep00003.qry")))
        QThread::msleep(20);
    QThread::msleep(300);
    ::kill(pid_t(proc.processId()), SIGTERM);
    ASSERT_TRUE(proc.waitForFinished(60000));
    EXPECT_EQ(proc.exitCode(), 143) << proc.readAllStandardError().toStdString();
    const QString log = QString::fromUtf8(vltest::readAll(results + "Night.txt"));
    EXPECT_TRUE(log.contains("Saved as Report : Night0001.txt")) << log.toStdString();
    EXPECT_TRUE(log.contains("Report : rep00003.qry")) << log.toStdString();
    EXPECT_TRUE(log.contains("Report cancelled.")) << log.toStdString();
    EXPECT_FALSE(log.contains("rep00004.qry")) << log.toStdString();
    EXPECT_EQ(QDir(results).entryList({"Night0*"}, QDir::Files), QStringList{"Night0001.txt"});
    expectNoWorkFolderNorStep(p);
}

// Results that are not the whole report are written but never count as complete: each
// reason goes to the standard error and into the batch log, and the exit code is its own.
TEST(Headless, IncompleteResultsHaveTheirOwnOutcome) {
    Program p("headless-incomplete");
    p.ownWarehouse();
    // The family no longer defines the calculated measure Margin of rep00002.
    sqlExec(p.folder + "/s/VLMETA.MDB", {"DELETE FROM [Fld] WHERE [FieldName] = 'Margin'"});
    // Four times the sales rows, spread over other customers: customer by product then has
    // more rows than the grid holds.
    for (int k = 1; k <= 2; ++k)
        sqlExec(p.folder + "/s/RETAIL.MDB",
                {QString("INSERT INTO SALES_FACT SELECT PERIOD_KEY, PRODUCT_KEY, STORE_KEY, "
                         "PROMOTION_KEY, ((CUSTOMER_KEY + %1) % 3000) + 1, DOLLAR_SALES, "
                         "UNIT_SALES, DOLLAR_COST, DISCOUNT_AMOUNT FROM SALES_FACT")
                     .arg(701 * k)});
    const QString reports = p.folder + "/reports";
    QDir().mkpath(reports);
    QString cut = reportText(p.query + "/rep00001.qry");
    cut = withCell(withCell(withCell(cut, 4, 11, "CUSTOMER"), 4, 12, "CUSTOMER_ID"), 5, 12, "SKU");
    const QString profit = reportText(p.query + "/rep00005.qry");  // D is B-C
    struct Case {
        const char* file;
        QString text;
        const char* reason;  // empty: the report is complete
    };
    const Case cases[] = {
        {"a-whole.qry", reportText(p.query + "/rep00001.qry"), ""},
        {"b-cut.qry", cut, "The report was cut"},
        {"c-margin.qry", reportText(p.query + "/rep00002.qry"),
         "Could not find definition for calculation = Margin"},
        {"d-unfinished.qry", withCell(profit, 7, 12, "B-"), "B-"},
        {"e-itself.qry", withCell(profit, 7, 12, "D-C"), "refers to itself"},
        {"f-lower.qry", withCell(profit, 7, 12, "b-c"), "b-c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        vltest::writeBytes(reports + "/" + c.file, vl::reports::encodeReportText(c.text));
        const QString out = p.folder + "/" + c.file + ".txt";
        const int code = p.run({"--run", reports + "/" + c.file, "--out", out});
        EXPECT_TRUE(QFile::exists(out));  // what there is, is written
        if (*c.reason == 0) {
            EXPECT_EQ(code, 0) << p.errors.toStdString();
            continue;
        }
        EXPECT_EQ(code, 5) << p.errors.toStdString();
        EXPECT_TRUE(p.errors.contains("is incomplete")) << p.errors.toStdString();
        EXPECT_TRUE(p.errors.contains(c.reason)) << p.errors.toStdString();
        if (QString(c.file) == "b-cut.qry") {
            // The rows cut and the rows the database had differ by the grid's capacity.
            const auto m = QRegularExpression(
                               "The report was cut: (\\d+) result rows did not fit into the grid "
                               "and were not loaded; the database had (\\d+) result rows for "
                               "column C\\.")
                               .match(p.errors);
            ASSERT_TRUE(m.hasMatch()) << p.errors.toStdString();
            EXPECT_EQ(m.captured(2).toInt() - m.captured(1).toInt(), 9928);
        }
        EXPECT_FALSE(p.output.contains("Written: ")) << p.output.toStdString();
    }

    QFile conf(p.folder + "/cfg/Velmora/Velmora.conf");
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly | QIODevice::Truncate));
    conf.write(("[General]\nMetadata%20Path=" + p.folder + "/s/VLMETA.MDB\nSystemDB=" + p.folder +
                "/s/NodalGrp.MDW\nLocal%20Query%20Path=" + reports + "\n")
                   .toUtf8());
    conf.close();
    EXPECT_EQ(p.run({"--batch", "Night"}), 5) << p.errors.toStdString();
    EXPECT_TRUE(p.output.contains("6 reports, 1 written, 0 failed, 5 incomplete"))
        << p.output.toStdString();
    const QStringList log = reportText(reports + "/Results/Night.txt").split("\r\n");
    for (int i = 0; i < 6; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.file);
        const QString result = QString("Night%1.txt").arg(i + 1, 4, 10, QChar('0'));
        EXPECT_TRUE(QFile::exists(reports + "/Results/" + result));
        const int at = int(log.indexOf("Report : " + QString(c.file)));
        ASSERT_GE(at, 0) << log.join("|").toStdString();
        EXPECT_EQ(log[at + 4], "Saved as Report : " + result);
        if (*c.reason == 0) {
            EXPECT_EQ(log[at + 5], "");
            continue;
        }
        EXPECT_TRUE(log[at + 5].startsWith("Report incomplete : ")) << log[at + 5].toStdString();
        EXPECT_TRUE(log[at + 5].contains(c.reason)) << log[at + 5].toStdString();
        EXPECT_TRUE(p.errors.contains(c.file)) << p.errors.toStdString();
    }
}

// A report that fails says why on the standard error, as the window's message would, and
// a family that cannot be read names itself and what it lacks.
TEST(Headless, AFailedReportSaysWhy) {
    struct Case {
        const char* name;
        std::function<QString(Program&)> damage;  // the report to run
        QStringList said;
    };
    const Case cases[] = {
        {"a field the family does not have",
         [](Program& p) {
             QString def = reportText(p.query + "/rep00003.qry");
             def.replace("DOLLAR_SALES", "NO_SUCH_FIELD");
             vltest::writeBytes(p.query + "/badfield.qry", vl::reports::encodeReportText(def));
             return p.query + "/badfield.qry";
         },
         {"failed to run", "\"NO_SUCH_FIELD\", which is not a field of the table SALES_FACT"}},
        {"a stored group the warehouse refuses",
         [](Program& p) {
             sqlExec(p.folder + "/s/RETAIL.MDB",
                     {"UPDATE STORE_GP SET STORE_SQL = '[STORE].[NO_SUCH_COLUMN] = 1' "
                      "WHERE STORE_GRP_NAME = 'West Region'"});
             return p.query + "/rep00003.qry";
         },
         {"failed to run", "Description = no such column: STORE.NO_SUCH_COLUMN"}},
        {"a definition that lost its Base Group1 line",
         [](Program& p) {
             QStringList lines = reportText(p.query + "/rep00003.qry").split("\r\n");
             lines.removeAt(int(lines.indexOf(QRegularExpression("^Base Group1:.*"))));
             vltest::writeBytes(p.query + "/shifted.qry",
                                vl::reports::encodeReportText(lines.join("\r\n")));
             return p.query + "/shifted.qry";
         },
         {"failed to open", "row 52"}},
        {"a family without its Database row",
         [](Program& p) {
             sqlExec(p.folder + "/s/VLMETA.MDB", {"DELETE FROM [Database]"});
             return p.query + "/rep00001.qry";
         },
         {"failed to open", "Family Retail Sales does not have a defined database!"}},
        {"a family whose fact table is missing",
         [](Program& p) {
             sqlExec(p.folder + "/s/RETAIL.MDB", {"ALTER TABLE SALES_FACT RENAME TO OLD_SALES"});
             return p.query + "/rep00001.qry";
         },
         {"failed to open", "fact table SALES_FACT of family Retail Sales"}},
        {"a family that names no fact table",
         [](Program& p) {
             sqlExec(p.folder + "/s/VLMETA.MDB",
                     {"UPDATE [Fam] SET [FactTableName] = '' WHERE [FamilyName] = 'Retail Sales'"});
             return p.query + "/rep00001.qry";
         },
         {"failed to open", "Family Retail Sales names no fact table"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Program p("headless-why");
        p.ownWarehouse();
        const QString report = c.damage(p);
        EXPECT_EQ(p.run({"--run", report, "--out", p.folder + "/out.txt"}), 1);
        for (const QString& t : c.said) EXPECT_TRUE(p.errors.contains(t)) << p.errors.toStdString();
        EXPECT_FALSE(p.errors.contains("Login failure")) << p.errors.toStdString();
        EXPECT_FALSE(QFile::exists(p.folder + "/out.txt"));

        // A batch over that report alone.
        const QString one = p.folder + "/one";
        QDir().mkpath(one);
        ASSERT_TRUE(QFile::copy(report, one + "/" + QFileInfo(report).fileName()));
        QFile conf(p.folder + "/cfg/Velmora/Velmora.conf");
        ASSERT_TRUE(conf.open(QIODevice::WriteOnly | QIODevice::Truncate));
        conf.write(("[General]\nMetadata%20Path=" + p.folder + "/s/VLMETA.MDB\nSystemDB=" +
                    p.folder + "/s/NodalGrp.MDW\nLocal%20Query%20Path=" + one + "\n")
                       .toUtf8());
        conf.close();
        EXPECT_EQ(p.run({"--batch", "Night"}), 1);
        for (const QString& t : c.said) EXPECT_TRUE(p.errors.contains(t)) << p.errors.toStdString();
        const QString log = reportText(one + "/Results/Night.txt");
        EXPECT_TRUE(log.contains("Reason : ")) << log.toStdString();
        EXPECT_TRUE(log.contains(c.said.last())) << log.toStdString();
    }
}

// The rows a statement of the warehouse returns (for the statements a run wrote).
long statementRows(const QString& file, const QString& sql) {
    const QString name = "headless-rows-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
    long rows = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(file);
        db.setConnectOptions("QSQLITE_OPEN_READONLY");
        EXPECT_TRUE(db.open());
        QSqlQuery q(db);
        if (q.exec(sql))
            for (rows = 0; q.next();) ++rows;
        else
            ADD_FAILURE() << q.lastError().text().toStdString() << ": " << sql.toStdString();
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return rows;
}

// The statements of a --sql file: "-- Statement i of n: <seconds> s, <rows> row(s)", the
// statement and ";". Each is run again on the warehouse and gives the rows it says.
struct WrittenStatement {
    QString sql;
    double seconds = -1;
    long rows = -1;
};
std::vector<WrittenStatement> writtenStatements(const QString& script, double* total = nullptr) {
    static const QRegularExpression head(
        R"(^-- Statement (\d+) of (\d+): (\d+\.\d{4}) s, (\d+) rows?$)");
    static const QRegularExpression sum(R"(^-- Total: (\d+\.\d{4}) s in (\d+) statements?$)");
    std::vector<WrittenStatement> out;
    const QStringList lines = script.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const auto m = head.match(lines[i]);
        if (m.hasMatch()) {
            EXPECT_EQ(m.captured(1).toInt(), int(out.size()) + 1) << lines[i].toStdString();
            WrittenStatement w;
            w.seconds = m.captured(3).toDouble();
            w.rows = m.captured(4).toLong();
            EXPECT_LT(i + 1, lines.size());
            if (i + 1 < lines.size()) w.sql = lines[i + 1];
            EXPECT_TRUE(w.sql.endsWith(';')) << w.sql.toStdString();
            out.push_back(w);
        }
        const auto t = sum.match(lines[i]);
        if (t.hasMatch() && total) *total = t.captured(1).toDouble();
    }
    return out;
}

// --sql FILE: every statement the run sent, as the warehouse's engine received it, with
// its time and rows; a script the engine's own client runs as it is.
TEST(Headless, TheStatementsARunSentAreWrittenWithTheirTimes) {
    Program p("headless-sql");
    const QString warehouse = p.folder + "/s/RETAIL.MDB";
    // A report with two group look-ups and its report statement.
    ASSERT_EQ(p.run({"--run", p.query + "/rep00003.qry", "--out", p.folder + "/out.txt", "--sql",
                     p.folder + "/run.sql"}),
              0)
        << p.errors.toStdString();
    double total = -1;
    const QString script = QString::fromUtf8(vltest::readAll(p.folder + "/run.sql"));
    const std::vector<WrittenStatement> sent = writtenStatements(script, &total);
    ASSERT_EQ(sent.size(), 3u) << script.toStdString();
    double sum = 0;
    for (const WrittenStatement& w : sent) {
        SCOPED_TRACE(w.sql.toStdString());
        EXPECT_GE(w.seconds, 0);
        sum += w.seconds;
        EXPECT_EQ(statementRows(warehouse, w.sql), w.rows);
    }
    EXPECT_NEAR(total, sum, 0.0003);
    EXPECT_TRUE(sent[0].sql.contains("_GP")) << sent[0].sql.toStdString();
    EXPECT_TRUE(sent[2].sql.contains("SALES_FACT")) << sent[2].sql.toStdString();
    // The report statement's rows are the result's rows (two heading lines).
    const QStringList result = vl::reports::decodeReportText(vltest::readAll(p.folder + "/out.txt"))
                                   .split("\r\n", Qt::SkipEmptyParts);
    EXPECT_EQ(result.size(), 2 + sent[2].rows);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(p.folder + "/run.sql").constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A batch writes each report's statements under its name.
    ASSERT_EQ(p.run({"--batch", "Timed", "--sql", p.folder + "/batch.sql"}), 0)
        << p.errors.toStdString();
    const QString all = QString::fromUtf8(vltest::readAll(p.folder + "/batch.sql"));
    const QStringList blocks = all.split("-- Report : ", Qt::SkipEmptyParts);
    ASSERT_EQ(blocks.size(), 6) << all.toStdString();
    for (int i = 0; i < 6; ++i) {
        const QString file = QString("rep%1.qry").arg(i + 1, 5, 10, QChar('0'));
        EXPECT_TRUE(blocks[i].startsWith(file + "\n")) << blocks[i].toStdString();
        const std::vector<WrittenStatement> ofReport = writtenStatements(blocks[i]);
        EXPECT_FALSE(ofReport.empty()) << blocks[i].toStdString();
        for (const WrittenStatement& w : ofReport)
            EXPECT_EQ(statementRows(warehouse, w.sql), w.rows) << w.sql.toStdString();
    }
    // A report file is never written over.
    EXPECT_EQ(p.run({"--run", p.query + "/rep00001.qry", "--out", p.folder + "/o.txt", "--sql",
                     p.query + "/rep00002.qry"}),
              2);
    EXPECT_TRUE(p.errors.contains("is a report file")) << p.errors.toStdString();
}

// The batch log with what differs from one run to the next made equal: the times, the
// batch's name in the result names and the error logs' names (the second each was written).
QString comparableLog(const QString& path, const QString& batch) {
    QString text = vl::reports::decodeReportText(vltest::readAll(path));
    text.replace(QRegularExpression(R"(Started at [^\r\n]*)"), "Started at <time>");
    text.replace(QRegularExpression(R"(\d+\.\d\d secs)"), "<n> secs");
    text.replace(QRegularExpression(R"([^\s]*/Results/\d+_\d+\.txt)"), "<error log>");
    text.replace("Saved as Report : " + batch, "Saved as Report : <batch>");
    return text;
}

// --jobs N runs the reports side by side and gives the files of a sequential batch: the
// same result names and bytes, the log in report order (times aside), the same numbering
// around reports that fail, each failure's error log in the Results folder.
TEST(Headless, AParallelBatchWritesWhatASequentialOneWrites) {
    Program p("headless-jobs");
    // A report that cannot be opened and one whose SQL fails, among the sample's.
    vltest::writeBytes(p.query + "/rep00002b.qry", "not a report");
    QString def = vl::reports::decodeReportText(vltest::readAll(p.query + "/rep00003.qry"));
    def.replace("DOLLAR_SALES", "NO_SUCH_FIELD");
    vltest::writeBytes(p.query + "/rep00004b.qry", vl::reports::encodeReportText(def));
    ASSERT_EQ(p.run({"--batch", "One", "--jobs", "1"}), 1) << p.errors.toStdString();
    EXPECT_TRUE(p.output.contains("8 reports, 6 written, 2 failed")) << p.output.toStdString();
    ASSERT_EQ(p.run({"--batch", "Four", "--jobs", "4", "--sql", p.folder + "/four.sql"}), 1)
        << p.errors.toStdString();
    EXPECT_TRUE(p.output.contains("8 reports, 6 written, 2 failed")) << p.output.toStdString();
    const QString results = p.query + "/Results/";
    for (int n = 1; n <= 6; ++n) {
        const QString suffix = QString("%1.txt").arg(n, 4, 10, QChar('0'));
        SCOPED_TRACE(suffix.toStdString());
        ASSERT_TRUE(QFile::exists(results + "Four" + suffix));
        EXPECT_EQ(vltest::readAll(results + "Four" + suffix),
                  vltest::readAll(results + "One" + suffix));
    }
    EXPECT_FALSE(QFile::exists(results + "Four0007.txt"));
    EXPECT_EQ(comparableLog(results + "Four.txt", "Four").toStdString(),
              comparableLog(results + "One.txt", "One").toStdString());
    // Both failures of the parallel batch name error logs that are in the Results folder.
    const QString log = vl::reports::decodeReportText(vltest::readAll(results + "Four.txt"));
    const auto named = QRegularExpression(R"(([^\s]*/Results/\d+_\d+\.txt))").globalMatch(log);
    QStringList logs;
    for (auto it = named; it.hasNext();) logs << it.next().captured(1);
    ASSERT_EQ(logs.size(), 2) << log.toStdString();
    EXPECT_NE(logs[0], logs[1]);
    for (const QString& l : logs) EXPECT_TRUE(QFile::exists(l)) << l.toStdString();
    EXPECT_TRUE(vltest::readAll(logs[1]).contains("NO_SUCH_FIELD"));
    // Nothing of the processes' work folders is left; the statements are in report order.
    EXPECT_EQ(QDir(results)
                  .entryList(QDir::Hidden | QDir::AllEntries | QDir::NoDotAndDotDot)
                  .filter(QRegularExpression("^\\.")),
              QStringList());
    const QString sql = QString::fromUtf8(vltest::readAll(p.folder + "/four.sql"));
    EXPECT_LT(sql.indexOf("-- Report : rep00002b.qry\n-- No statement was sent."),
              sql.indexOf("-- Report : rep00003.qry"));
    // --jobs 0 is one process per core.
    ASSERT_EQ(p.run({"--batch", "Cores", "--jobs", "0"}), 1) << p.errors.toStdString();
    EXPECT_EQ(vltest::readAll(results + "Cores0006.txt"), vltest::readAll(results + "One0006.txt"));
}

// The first report of a parallel batch runs in the batch's own process: its failure is
// logged, numbered and its error log placed as a sequential batch does, beside the
// failure of a report in another process (both error logs written in the same second
// keep apart), and the statements keep report order.
TEST(Headless, TheParallelBatchsOwnReportFailsAsInASequentialOne) {
    Program p("headless-jobs-own");
    QString def = vl::reports::decodeReportText(vltest::readAll(p.query + "/rep00003.qry"));
    def.replace("DOLLAR_SALES", "NO_SUCH_FIELD");
    vltest::writeBytes(p.query + "/rep00000.qry", vl::reports::encodeReportText(def));
    vltest::writeBytes(p.query + "/rep00001b.qry", vl::reports::encodeReportText(def));
    for (const char* f : {"rep00004.qry", "rep00005.qry", "rep00006.qry"})
        QFile::remove(p.query + "/" + f);
    ASSERT_EQ(p.run({"--batch", "One", "--jobs", "1", "--sql", p.folder + "/one.sql"}), 1)
        << p.errors.toStdString();
    EXPECT_TRUE(p.output.contains("5 reports, 3 written, 2 failed")) << p.output.toStdString();
    ASSERT_EQ(p.run({"--batch", "Two", "--jobs", "3", "--sql", p.folder + "/two.sql"}), 1)
        << p.errors.toStdString();
    EXPECT_TRUE(p.output.contains("5 reports, 3 written, 2 failed")) << p.output.toStdString();
    const QString results = p.query + "/Results/";
    for (int n = 1; n <= 3; ++n) {
        const QString suffix = QString("%1.txt").arg(n, 4, 10, QChar('0'));
        SCOPED_TRACE(suffix.toStdString());
        EXPECT_EQ(vltest::readAll(results + "Two" + suffix),
                  vltest::readAll(results + "One" + suffix));
    }
    EXPECT_FALSE(QFile::exists(results + "Two0004.txt"));
    EXPECT_EQ(comparableLog(results + "Two.txt", "Two").toStdString(),
              comparableLog(results + "One.txt", "One").toStdString());
    const QString log = vl::reports::decodeReportText(vltest::readAll(results + "Two.txt"));
    const auto named = QRegularExpression(R"(([^\s]*/Results/\d+_\d+\.txt))").globalMatch(log);
    QStringList logs;
    for (auto it = named; it.hasNext();) logs << it.next().captured(1);
    ASSERT_EQ(logs.size(), 2) << log.toStdString();
    EXPECT_NE(logs[0], logs[1]);
    for (const QString& l : logs)
        EXPECT_TRUE(vltest::readAll(l).contains("NO_SUCH_FIELD")) << l.toStdString();
    EXPECT_EQ(QDir(results)
                  .entryList(QDir::Hidden | QDir::AllEntries | QDir::NoDotAndDotDot)
                  .filter(QRegularExpression("^\\.")),
              QStringList());
    // The statements of both batches, times aside, are the same script in the same order.
    const auto withoutTimes = [](const QString& path) {
        QString sql = QString::fromUtf8(vltest::readAll(path));
        sql.replace(QRegularExpression(R"(\d+\.\d+ s)"), "<t> s");
        return sql;
    };
    EXPECT_EQ(withoutTimes(p.folder + "/two.sql").toStdString(),
              withoutTimes(p.folder + "/one.sql").toStdString());
}

// SIGTERM while the batch's own process runs the first report: the report is cancelled,
// nothing after it is written (although the other processes finished theirs), no work
// folder and no process stays; 143.
TEST(Headless, SigtermStopsTheParallelBatchsOwnReport) {
    Program p("headless-jobs-own-sigterm");
    makeWestRegionEndless(p.folder + "/s");
    vltest::writeBytes(p.query + "/rep00000.qry", vltest::readAll(p.query + "/rep00003.qry"));
    for (const char* f : {"rep00003.qry", "rep00004.qry", "rep00005.qry", "rep00006.qry"})
        QFile::remove(p.query + "/" + f);
    QProcess proc;
    p.prepare(proc);
    proc.start(p.program, {"--batch", "Night", "--jobs", "3"});
    ASSERT_TRUE(proc.waitForStarted());
    const QString results = p.query + "/Results/";
    // Until the other reports' processes have come and gone.
    QElapsedTimer t;
    t.start();
    bool seen = false;
    while (t.elapsed() < 60000 && proc.state() == QProcess::Running) {
        const bool running = !batchSteps(proc.processId()).isEmpty();
        if (seen && !running) break;
        seen = seen || running;
        QThread::msleep(10);
    }
    EXPECT_TRUE(seen) << "the other reports ran in no process of their own";
    QThread::msleep(300);
    ::kill(pid_t(proc.processId()), SIGTERM);
    ASSERT_TRUE(proc.waitForFinished(60000));
    EXPECT_EQ(proc.exitCode(), 143) << proc.readAllStandardError().toStdString();
    const QString log = QString::fromUtf8(vltest::readAll(results + "Night.txt"));
    EXPECT_TRUE(log.startsWith("Report : rep00000.qry")) << log.toStdString();
    EXPECT_TRUE(log.contains("Report cancelled.")) << log.toStdString();
    EXPECT_FALSE(log.contains("rep00001.qry")) << log.toStdString();
    EXPECT_EQ(QDir(results).entryList({"Night0*"}, QDir::Files), QStringList());
    expectNoWorkFolderNorStep(p);
}

// The processes a parallel batch starts beside its own start-up end with it when the batch
// does not start (its name is taken): nothing is written, no process stays.
TEST(Headless, AParallelBatchThatDoesNotStartLeavesNoProcess) {
    Program p("headless-jobs-refused");
    ASSERT_EQ(p.run({"--batch", "Night", "--jobs", "3", "--html"}), 0) << p.errors.toStdString();
    const QString results = p.query + "/Results/";
    const QStringList written = QDir(results).entryList(QDir::Files | QDir::Hidden);
    ASSERT_EQ(p.run({"--batch", "Night", "--jobs", "1", "--html"}), 3) << p.errors.toStdString();
    const QString sequential = p.errors;
    EXPECT_EQ(p.run({"--batch", "Night", "--jobs", "3", "--html"}), 3) << p.errors.toStdString();
    EXPECT_EQ(QDir(results).entryList(QDir::Files | QDir::Hidden), written);
    // It says what the sequential batch says, and nothing about processes it started.
    EXPECT_EQ(p.errors.toStdString(), sequential.toStdString());
    // The program's processes are told apart by the settings folder of this test.
    const QByteArray mine = ("XDG_CONFIG_HOME=" + p.folder + "/cfg").toUtf8() + '\0';
    QStringList left;
    for (const QString& pid : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile env("/proc/" + pid + "/environ");
        if (env.open(QIODevice::ReadOnly) && ('\0' + env.readAll()).contains('\0' + mine))
            left << pid;
    }
    EXPECT_EQ(left, QStringList());
}

}  // namespace
