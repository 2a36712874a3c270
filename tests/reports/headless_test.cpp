// The command line's scheduled runs: the real program, started without a display.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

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
        p.start(VELMORA_PROGRAM, args);
        EXPECT_TRUE(p.waitForFinished(120000));
        output = QString::fromUtf8(p.readAllStandardOutput());
        errors = QString::fromUtf8(p.readAllStandardError());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
    QString folder, query, output, errors;
};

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
