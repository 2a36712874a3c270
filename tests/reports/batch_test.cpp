// Batch runs over real report files, the real family load, run and copy.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <unistd.h>

#include "reports/batch.h"
#include "reports/text_codec.h"
#include "tests/metadata/meta_fixture.h"
#include "tests/reports/lifecycle_fixture.h"

namespace {

using vltest::WorkbenchFixture;

// Checks that the log ends with a line break, then removes it before splitting, so that the last
// element is the last written line. Blank lines between reports stay in the list and count in the
// indexes used below.
QStringList logLines(const QString& path) {
    QString text = vl::reports::decodeReportText(vltest::readAll(path));
    EXPECT_TRUE(text.endsWith("\r\n"));
    text.chop(2);
    return text.split("\r\n");
}

// Three reports, the second of which cannot be opened (a truncated file).
struct ThreeReports : WorkbenchFixture {
    // The base constructor has set up the sample folder already; its path is kept in samples
    // because query is pointed at a new folder next. localQueryPath must follow, as the batch
    // takes its reports from there.
    ThreeReports() : WorkbenchFixture("batch-three") {
        const QString samples = query;
        query = folder + "/Three";
        settings.localQueryPath = query;
        QDir().mkpath(query);
        QFile::copy(samples + "/rep00001.qry", query + "/a.qry");
        const QByteArray whole = vltest::readAll(samples + "/rep00003.qry");
        vltest::writeBytes(query + "/b.qry", whole.left(whole.size() / 40));
        QFile::copy(samples + "/rep00003.qry", query + "/c.qry");
    }
};

// The log is checked as three blocks of six lines: a.qry at 0, the failed b.qry at 6 and c.qry at
// 12. The failed block has the same length, with the failure, the error file and the reason in
// place of the two times and the saved name.
TEST(Batch, ThreeReportsSecondFailsToOpen) {
    ThreeReports f;
    // The answer is queued before the click, because mnuBatch_Click asks for the name and returns
    // only when the batch has ended.
    f.ui.typeInput(QString("Monthly"));
    const vl::reports::BatchSummary s = f.bench->batch().mnuBatch_Click();
    ASSERT_TRUE(s.started);
    EXPECT_EQ(s.reports, 3);
    EXPECT_EQ(s.ran, 2);
    EXPECT_EQ(s.failed, 1);
    // No message box while the batch runs: the one dialog is the name question.
    EXPECT_TRUE(f.ui.messages().empty()) << f.ui.messages().front().toStdString();

    const QStringList lines = logLines(f.results() + "/Monthly.txt");
    // Two decimals are required: "Run Report : 0.42 secs" matches, "Run Report : 0.4 secs" does
    // not.
    const QRegularExpression secs("^(Open|Run) Report : \\d+\\.\\d\\d secs$");
    ASSERT_EQ(lines.size(), 18) << lines.join("|").toStdString();
    const auto ranBlock = [&](int at, const QString& file, const QString& result) {
        EXPECT_EQ(lines[at], "Report : " + file);
        EXPECT_TRUE(lines[at + 1].startsWith("Started at ")) << lines[at + 1].toStdString();
        EXPECT_TRUE(secs.match(lines[at + 2]).hasMatch()) << lines[at + 2].toStdString();
        EXPECT_TRUE(lines[at + 2].startsWith("Open Report : "));
        EXPECT_TRUE(secs.match(lines[at + 3]).hasMatch()) << lines[at + 3].toStdString();
        EXPECT_TRUE(lines[at + 3].startsWith("Run Report : "));
        EXPECT_EQ(lines[at + 4], "Saved as Report : " + result);
        EXPECT_EQ(lines[at + 5], "");
    };
    ranBlock(0, "a.qry", "Monthly0001.txt");
    EXPECT_EQ(lines[6], "Report : b.qry");
    EXPECT_TRUE(lines[7].startsWith("Started at "));
    EXPECT_EQ(lines[8], "Report failed to open. ");
    ASSERT_TRUE(lines[9].startsWith("Error file : ")) << lines[9].toStdString();
    const QString errorLog = lines[9].mid(QString("Error file : ").size());
    EXPECT_TRUE(QFile::exists(errorLog)) << errorLog.toStdString();
    EXPECT_EQ(QFileInfo(errorLog).absolutePath(), QFileInfo(f.results()).absoluteFilePath());
    EXPECT_TRUE(vltest::readAll(errorLog).contains("Error occured in Module:"));
    // Why it failed: the message the window would have shown, on one line.
    EXPECT_TRUE(lines[10].startsWith("Reason : ")) << lines[10].toStdString();
    EXPECT_TRUE(lines[10].contains("b.qry cannot be opened")) << lines[10].toStdString();
    EXPECT_EQ(lines[11], "");
    // Result files are numbered by saved copies, not by reports: c.qry is third in the batch and
    // gets 0002, since b.qry saved nothing.
    ranBlock(12, "c.qry", "Monthly0002.txt");

    // The results: tab-delimited copies with headings and row headers.
    const QStringList files = f.resultFiles();
    EXPECT_TRUE(files.contains("Monthly0001.txt"));
    EXPECT_TRUE(files.contains("Monthly0002.txt"));
    EXPECT_FALSE(files.contains("Monthly0003.txt"));
    const QString first =
        vl::reports::decodeReportText(vltest::readAll(f.results() + "/Monthly0001.txt"));
    const QStringList rows = first.split("\r\n", Qt::SkipEmptyParts);
    ASSERT_GE(rows.size(), 3);
    // Region x department rows of the sample: every data line has 4 fields.
    EXPECT_EQ(rows.last().split('\t').size(), 4) << rows.last().toStdString();
    EXPECT_TRUE(first.contains("East")) << first.left(300).toStdString();

    // The batch ends closed.
    EXPECT_EQ(f.app.commandState, vl::cmdstate::kClose);
    EXPECT_FALSE(f.app.flags.reportOpening);
    EXPECT_FALSE(f.app.flags.batchRunning);

    // A second batch of the same name is refused and asked again; nothing is replaced.
    const QByteArray before = vltest::readAll(f.results() + "/Monthly.txt");
    f.ui.clearRecord();
    f.ui.typeInput(QString("Monthly"));
    // The first answer is the name already taken; this one cancels the question when it comes
    // again, which ends the command without a batch.
    f.ui.typeInput(std::nullopt);
    const vl::reports::BatchSummary again = f.bench->batch().mnuBatch_Click();
    EXPECT_FALSE(again.started);
    ASSERT_EQ(f.ui.messages().size(), 1u);
    EXPECT_EQ(f.ui.messages()[0], "The Batch name must be unique in the Results directory!");
    EXPECT_EQ(vltest::readAll(f.results() + "/Monthly.txt"), before);
}

TEST(Batch, SampleReportsAllRun) {
    WorkbenchFixture f("batch-samples");
    f.ui.typeInput(QString("Nightly"));
    const vl::reports::BatchSummary s = f.bench->batch().mnuBatch_Click();
    ASSERT_TRUE(s.started);
    EXPECT_EQ(s.reports, 6);
    EXPECT_EQ(s.ran, 6) << logLines(f.results() + "/Nightly.txt").join("\n").toStdString();
    EXPECT_EQ(s.failed, 0);
    for (int i = 1; i <= 6; ++i) {
        const QString path =
            f.results() + "/" + vl::reports::BatchRunner::resultFileName("Nightly", i);
        const QStringList rows =
            vl::reports::decodeReportText(vltest::readAll(path)).split("\r\n", Qt::SkipEmptyParts);
        // Every report gives result rows whose data fields hold figures.
        ASSERT_GE(rows.size(), 2) << path.toStdString();
        EXPECT_TRUE(rows.last().split('\t').last().contains(QRegularExpression("\\d")))
            << path.toStdString() << ": " << rows.last().toStdString();
    }
}

TEST(Batch, BadInputsAreLoggedAndTheBatchGoesOn) {
    WorkbenchFixture f("batch-bad");
    // Empty, binary, refused header and a family that no longer exists, beside a good one.
    vltest::writeBytes(f.query + "/bad1.qry", QByteArray());
    // The size 5 is given because the bytes start with a zero: without it the literal would be
    // read as empty text and these five bytes would be lost.
    vltest::writeBytes(f.query + "/bad2.qry",
                       QByteArray("\x00\x01\x02\xff\xfe", 5) + QByteArray(300, '\x00'));
    QString def = vl::reports::decodeReportText(vltest::readAll(f.query + "/rep00001.qry"));
    QString gone = def;
    // If this text were not found, the file would stay a good report and ran would be 2 instead of
    // 1. The same holds for the version line below.
    gone.replace("Family:\tRetail Sales", "Family:\tRetired Family");
    vltest::writeBytes(f.query + "/bad3.qry", vl::reports::encodeReportText(gone));
    QString noVersion = def;
    noVersion.replace("Velmora Version:\t2.056", "Velmora Version:\tabc");
    vltest::writeBytes(f.query + "/bad4.qry", vl::reports::encodeReportText(noVersion));
    // Leaves rep00001.qry as the one good report beside the four bad ones, hence five reports in
    // all.
    for (const QString& name : QDir(f.query).entryList({"rep0000[2-6].qry"}, QDir::Files))
        QFile::remove(f.query + "/" + name);

    f.ui.typeInput(QString("Bad"));
    const vl::reports::BatchSummary s = f.bench->batch().mnuBatch_Click();
    ASSERT_TRUE(s.started);
    EXPECT_EQ(s.reports, 5);
    EXPECT_EQ(s.ran, 1);
    EXPECT_EQ(s.failed, 4);
    const QStringList lines = logLines(f.results() + "/Bad.txt");
    EXPECT_EQ(lines.filter("Report failed to open. ").size(), 4) << lines.join("\n").toStdString();
    for (const QString& l : lines.filter("Error file : ")) {
        const QString path = l.mid(QString("Error file : ").size());
        EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
    }
    // The failures used up no result number, so the one saved copy is 0001.
    EXPECT_EQ(s.resultFiles, QStringList{"Bad0001.txt"});
    // Every error log has its own file.
    QStringList logs = lines.filter("Error file : ");
    logs.removeDuplicates();
    EXPECT_EQ(logs.size(), 4);
}

// A report one of whose columns returns no rows runs, is saved with that column empty and
// the log says which column it was.
TEST(Batch, AColumnWithoutRowsIsALineOfTheLog) {
    WorkbenchFixture f("batch-empty-column");
    // The copy's own warehouse (the copied metadata names the shared template's).
    vltest::sqliteExec(f.settings.metadataPath,
                       {"UPDATE [Database] SET [DBConn] = '" + f.folder + "'"});
    // The doubled quotes are SQL escapes; the stored condition reads [PROMOTION].[MEDIA_TYPE] IN
    // ('Carrier Pigeon'). No sales match that medium, so a column under this group returns
    // nothing. The row goes into the copy in f.folder, which the metadata points to since the
    // statement above.
    vltest::sqliteExec(f.folder + "/RETAIL.MDB",
                       {"INSERT INTO [PROMOTION_GP] ([PROMOTION_KEY], [PROMOTION_GRP_NAME], "
                        "[PROMOTION_OWNER], [PROMOTION_TYPE], [PROMOTION_SQL]) VALUES (1, "
                        "'Carrier Pigeon', 'Public', '', "
                        "'[PROMOTION].[MEDIA_TYPE] IN (''Carrier Pigeon'')')"});
    // Sales (C) and units (D) by region and department; the units under that group.
    QStringList lines =
        vl::reports::decodeReportText(vltest::readAll(f.query + "/rep00001.qry")).split("\r\n");
    int changed = 0;
    for (QString& line : lines) {
        QStringList cells = line.split('\t');
        // cells[6] is read only after the size is checked, so a line with fewer than seven fields
        // is passed over.
        if (cells.size() < 7 || !cells[6].startsWith("PROMOTION!!!All Promotions***")) continue;
        cells[6].replace("All Promotions", "Carrier Pigeon");
        // line refers into lines, so this assignment changes the text that is encoded below.
        line = cells.join('\t');
        ++changed;
    }
    // Exactly one cell must change. With none the group would not be used at all; with more, the
    // sales column could come back empty too.
    ASSERT_EQ(changed, 1);
    vltest::writeBytes(f.query + "/pigeon.qry", vl::reports::encodeReportText(lines.join("\r\n")));
    // The pattern takes in the samples but not pigeon.qry, and rep00001.qry has been read by now.
    // One report is left to run.
    for (const QString& name : QDir(f.query).entryList({"rep0000*.qry"}, QDir::Files))
        QFile::remove(f.query + "/" + name);

    f.ui.typeInput(QString("Pigeon"));
    const vl::reports::BatchSummary s = f.bench->batch().mnuBatch_Click();
    ASSERT_TRUE(s.started);
    EXPECT_EQ(s.ran, 1);
    EXPECT_TRUE(f.ui.messages().empty()) << f.ui.messages().front().toStdString();
    const QStringList log = logLines(f.results() + "/Pigeon.txt");
    ASSERT_GE(log.size(), 5) << log.join("\n").toStdString();
    EXPECT_TRUE(log[3].startsWith("Run Report : ")) << log[3].toStdString();
    // The note stands between the run time and the saved name, so this block is one line longer
    // than the six of a plain run.
    EXPECT_EQ(log[4], "No rows were returned for column D.");
    EXPECT_EQ(log[5], "Saved as Report : Pigeon0001.txt");
    // The saved result has the sales figures and nothing under units.
    const QStringList rows =
        vl::reports::decodeReportText(vltest::readAll(f.results() + "/Pigeon0001.txt"))
            .split("\r\n", Qt::SkipEmptyParts);
    ASSERT_GE(rows.size(), 3);
    const QStringList last = rows.last().split('\t');
    // The four fields are two row headers, sales and units. The empty units column keeps its tab,
    // so last[3] exists and is blank.
    ASSERT_EQ(last.size(), 4) << rows.last().toStdString();
    EXPECT_TRUE(last[2].contains(QRegularExpression("\\d"))) << rows.last().toStdString();
    EXPECT_TRUE(last[3].trimmed().isEmpty()) << rows.last().toStdString();
}

TEST(Batch, TheLogIsOneTextWhateverLettersTheNamesHold) {
    WorkbenchFixture f("batch-letters");
    const QString samples = f.query;
    f.query = f.folder + "/Letters";
    f.settings.localQueryPath = f.query;
    QDir().mkpath(f.query);
    // Names sorted so that a Windows-1252 letter comes before letters it lacks, then a
    // name that is pure ASCII; and back again.
    const QStringList names{QString::fromUtf8("a Umsätze.qry"), QString::fromUtf8("b Отчёт.qry"),
                            "c plain.qry", QString::fromUtf8("d Ärger.qry")};
    // Empty files are enough: the test is about the names in the log, and a report that fails to
    // open is still listed by name.
    for (const QString& n : names) vltest::writeBytes(f.query + "/" + n, QByteArray());
    f.ui.typeInput(QString::fromUtf8("Öl"));
    const vl::reports::BatchSummary s = f.bench->batch().mnuBatch_Click();
    ASSERT_TRUE(s.started);
    EXPECT_EQ(s.reports, 4);
    const QStringList lines = logLines(f.results() + QString::fromUtf8("/Öl.txt"));
    // The anchor matters, since "Open Report : ", "Run Report : " and "Saved as Report : " contain
    // the same words.
    const QStringList reports = lines.filter(QRegularExpression("^Report : "));
    ASSERT_EQ(reports.size(), 4) << lines.join("\n").toStdString();
    // The whole log is decoded once, so a line written in another encoding than the rest would not
    // compare equal. The fixed order also requires the reports to be taken sorted by name.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(reports[i], "Report : " + names[i]);
    EXPECT_EQ(lines.filter("Report failed to open. ").size(), 4);
}

TEST(Batch, AnUnreadableReportFileIsLoggedAsFailed) {
    if (geteuid() == 0) GTEST_SKIP() << "every file is readable to root";
    WorkbenchFixture f("batch-unreadable");
    const QString locked = f.query + "/rep00002.qry";
    // An empty permission set takes read access from the owner too, so opening fails although the
    // file exists.
    ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::Permissions()));
    for (const QString& name : QDir(f.query).entryList({"rep0000[3-6].qry"}, QDir::Files))
        QFile::remove(f.query + "/" + name);
    f.ui.typeInput(QString("Locked"));
    const vl::reports::BatchSummary s = f.bench->batch().mnuBatch_Click();
    // Comes before the next ASSERT, which on failure would leave the test with the file still
    // locked.
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    ASSERT_TRUE(s.started);
    EXPECT_EQ(s.reports, 2);
    EXPECT_EQ(s.ran, 1);
    const QStringList lines = logLines(f.results() + "/Locked.txt");
    // indexOf gives -1 for a missing line, which the ASSERT below stops before it is used as an
    // index. The failure text is two lines on, after the start time.
    const int at = int(lines.indexOf("Report : rep00002.qry"));
    ASSERT_GE(at, 0) << lines.join("\n").toStdString();
    EXPECT_EQ(lines[at + 2], "Report failed to open. ");
}

TEST(Batch, UnsavedWorkIsOfferedForSavingBeforeTheBatchClosesIt) {
    WorkbenchFixture f("batch-unsaved");
    // Plays the user in the open dialog: double-clicks the report whose text starts with "Margin
    // by Category" and returns 1. It must be registered before mnuopen_Click, which shows the
    // form.
    f.ui.onForm("frmOpenRep", [](vl::NamedForm& form) {
        auto& c = static_cast<vl::reports::ChooserForm&>(form).chooser();
        for (int i = 0; i < c.tree().size(); ++i)
            if (c.tree().node(i).text.startsWith("Margin by Category")) c.nodeDoubleClick(i);
        return 1;
    });
    f.life().mnuopen_Click();
    ASSERT_EQ(f.app.commandState, vl::cmdstate::kSomeColumns);
    f.bench->grid().model().setText(2, 7, "Edited title");
    f.app.reportChanged = true;

    // Cancel: no batch, the report stays as it was.
    f.ui.answer(vl::Answer::Cancel);
    // No name is queued, so the offer to save has to come before the name question. Cancel must
    // leave no trace, down to the results folder not being created.
    EXPECT_FALSE(f.bench->batch().mnuBatch_Click().started);
    ASSERT_EQ(f.ui.messages().size(), 1u);
    EXPECT_EQ(f.ui.messages()[0], "The current report has been changed. Do you wish to save it?");
    EXPECT_EQ(f.app.commandState, vl::cmdstate::kSomeColumns);
    EXPECT_EQ(f.bench->grid().model().text(2, 7), "Edited title");
    EXPECT_TRUE(f.app.reportChanged);
    EXPECT_FALSE(QDir(f.results()).exists());

    // Yes saves the report, then the batch runs it with the others.
    f.ui.answer(vl::Answer::Yes);
    f.ui.typeInput(QString("After save"));
    const vl::reports::BatchSummary s = f.bench->batch().mnuBatch_Click();
    ASSERT_TRUE(s.started);
    EXPECT_EQ(s.ran, 6);
    // rep00002.qry is the file the open report came from; the new title in it shows that the save
    // was done, and not just that the batch ran.
    EXPECT_TRUE(vl::reports::decodeReportText(vltest::readAll(f.query + "/rep00002.qry"))
                    .contains("Report Title:\tEdited title\t"));
}

TEST(Batch, ResultsFolderThatCannotBeCreatedEndsWithAMessage) {
    WorkbenchFixture f("batch-readonly");
    // The report folder's parent is a regular file: nothing can be created below it.
    vltest::writeBytes(f.folder + "/blocker", "x");
    // Query would have to be created inside a regular file, which the file system refuses to root
    // as well, so the test does not depend on who runs it.
    f.settings.localQueryPath = f.folder + "/blocker/Query";
    f.ui.typeInput(QString("Weekly"));
    const vl::reports::BatchSummary s = f.bench->batch().mnuBatch_Click();
    EXPECT_FALSE(s.started);
    ASSERT_EQ(f.ui.messages().size(), 1u);
    EXPECT_TRUE(f.ui.messages()[0].contains("cannot be created"))
        << f.ui.messages()[0].toStdString();
    EXPECT_EQ(vltest::readAll(f.folder + "/blocker"), "x");
}

TEST(Batch, NamesThatLeaveTheResultsFolderAreRefused) {
    WorkbenchFixture f("batch-names");
    f.ui.typeInput(QString("../escape"));
    f.ui.typeInput(std::nullopt);
    const vl::reports::BatchSummary s = f.bench->batch().mnuBatch_Click();
    EXPECT_FALSE(s.started);
    EXPECT_FALSE(QFile::exists(f.query + "/escape.txt"));
    EXPECT_EQ(f.ui.messages().size(), 1u);
}

}  // namespace
