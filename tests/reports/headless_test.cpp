// The command line's scheduled runs: the real program, started without a display.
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

namespace {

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
    int run(const QStringList& args) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", folder + "/cfg");
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.remove("QT_QPA_PLATFORM");  // the program chooses offscreen itself
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(folder);
        p.start(program, args);
        EXPECT_TRUE(p.waitForFinished(120000));
        output = QString::fromUtf8(p.readAllStandardOutput());
        errors = QString::fromUtf8(p.readAllStandardError());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
    QString folder, query, output, errors;
    QString program = VELMORA_PROGRAM;
};

// Hand-written SQL on the warehouse file: each row's first `keys` values joined by TAB
// as the key, the rest as numbers.
std::map<QString, std::vector<double>> sqlRows(const QString& file, const QString& sql,
                                               int keys) {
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
    expectWrittenRows(vl::reports::decodeReportText(vltest::readAll(p.folder + "/out.txt")),
                      '\t', 2, sqlRows(warehouse, kSalesUnitsByRegionAndDepartment, 2));

    // Comma-delimited, with a column calculation (sales less cost).
    ASSERT_EQ(p.run({"--run", p.query + "/rep00005.qry", "--out", p.folder + "/out.csv",
                     "--comma"}),
              0)
        << p.errors.toStdString();
    expectWrittenRows(vl::reports::decodeReportText(vltest::readAll(p.folder + "/out.csv")), ',',
                      1,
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
    EXPECT_TRUE(p.output.contains("Written: " + p.folder + "/relative.txt")) << p.output.toStdString();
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
    conf.write(("[General]\nMetadata%20Path=" + p.folder + "/s/VLMETA.MDB\nSystemDB=" +
                p.folder + "/s/NodalGrp.MDW\nLocal%20Query%20Path=" + scratch + "\n")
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

    EXPECT_EQ(p.run({"--run", p.query + "/rep00005.qry", "--out", p.folder + "/out.csv",
                     "--comma"}),
              0);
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

}  // namespace
