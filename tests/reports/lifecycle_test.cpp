// The report chooser and the open / save / save as / delete flows over the sample
// warehouse and its sample reports, answering through the scripted interaction.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "reports/chooser.h"
#include "reports/lifecycle.h"
#include "reports/text_codec.h"
#include "tests/metadata/meta_fixture.h"
#include "tests/reports/lifecycle_fixture.h"
#include "tests/support/recording_chooser_actions.h"

namespace {

using vl::Answer;
using vl::NamedForm;
using vl::reports::ChooserForm;
using vl::reports::ReportChooser;
using vltest::WorkbenchFixture;

int findText(const ReportChooser& c, const QString& start) {
    for (int i = 0; i < c.tree().size(); ++i)
        if (c.tree().node(i).text.startsWith(start)) return i;
    return -1;
}

// The next chooser shown runs `fn` on its logic.
void onChooser(WorkbenchFixture& f, std::function<void(ReportChooser&)> fn) {
    f.ui.onForm("frmOpenRep", [fn](NamedForm& form) {
        fn(static_cast<ChooserForm&>(form).chooser());
        return 1;
    });
}

// Opens a local report through Open Report and a double click on its node.
void openLocal(WorkbenchFixture& f, const QString& title) {
    onChooser(f, [&](ReportChooser& c) {
        const int n = findText(c, title);
        ASSERT_GT(n, 0) << title.toStdString();
        c.nodeDoubleClick(n);
    });
    f.life().mnuopen_Click();
}

TEST(Chooser, ListsFamiliesCentralAndLocalReportsAndSkipsBadFiles) {
    WorkbenchFixture f("chooser-list");
    vltest::writeBytes(f.query + "/broken.qry", QByteArray("\x01\x02garbage", 9));
    vltest::writeBytes(f.query + "/empty.qry", QByteArray());
    QString def = vl::reports::decodeReportText(vltest::readAll(f.query + "/rep00001.qry"));
    def.replace("Family:\tRetail Sales", "Family:\tRetired Family");
    vltest::writeBytes(f.query + "/orphan.qry", vl::reports::encodeReportText(def));
    // A central report written for an older version of its family.
    vltest::sqliteExec(f.settings.metadataPath,
                       {"INSERT INTO Reports (ReportName, FamilyName, ReportDefinition, "
                        "FamilyVersion) SELECT 'Old Units', FamilyName, ReportDefinition, '1' "
                        "FROM Reports"});

    bool listed = false;
    onChooser(f, [&](ReportChooser& c) {
        listed = true;
        EXPECT_EQ(c.caption(), "Open Report");
        EXPECT_TRUE(c.frameVisible());
        EXPECT_EQ(c.view(), vl::reports::ChooserView::ByFamily);
        const auto& t = c.tree();
        EXPECT_EQ(t.node(0).text, "Families");
        EXPECT_EQ(t.childTexts(0), (QStringList{"Retail Sales", "Store Inventory"}));
        const int sales = t.findKey("Retail Sales");
        const QStringList under = t.childTexts(sales);
        ASSERT_EQ(under.size(), 8) << under.join("|").toStdString();
        const auto child = [&](const QString& text) {
            for (int n : t.children(sales))
                if (t.node(n).text == text) return n;
            return -1;
        };
        ASSERT_GT(child("Units by Brand"), 0);
        EXPECT_EQ(t.node(child("Units by Brand")).picture, "MDBReport");
        EXPECT_EQ(t.node(child("Units by Brand")).tag, "D|Retail Sales|Units by Brand");
        ASSERT_GT(child("Old Units"), 0);
        EXPECT_EQ(t.node(child("Old Units")).picture, "ErrorReport");
        // Local reports follow the central ones, in file name order.
        const int local = t.children(sales)[2];
        EXPECT_EQ(t.node(local).picture, "FileReport");
        EXPECT_EQ(t.node(local).text, "Sales by Region and Department (" +
                                          QDir::toNativeSeparators(f.query + "/rep00001.qry") +
                                          ")");
        EXPECT_EQ(t.node(local).tag, "Q|Retail Sales|Sales by Region and Department|rep00001.qry");
        // The three bad files are not listed; each is remembered with its reason.
        ASSERT_EQ(c.skippedFiles().size(), 3u);
        EXPECT_TRUE(c.skippedFiles()[2].reason.contains("Retired Family"));

        // Clicks: a family node in Open mode offers nothing, a report node the button.
        c.nodeClick(sales);
        EXPECT_FALSE(c.buttons().any());
        c.nodeClick(local);
        EXPECT_TRUE(c.buttons().open);
        EXPECT_EQ(c.message(), "Press 'Open Report' button");
        c.nodeCollapsed(sales);
        EXPECT_FALSE(c.buttons().any());

        c.showByReport();
        EXPECT_EQ(c.tree().node(0).text, "Reports");
        const QStringList all = c.tree().childTexts(0);
        ASSERT_EQ(all.size(), 8);
        EXPECT_TRUE(all.contains("Units by Brand (Retail Sales)"));
        EXPECT_TRUE(all.contains("Old Units (Retail Sales)"));
        // No version comparison in this view.
        EXPECT_EQ(c.tree().node(c.tree().children(0)[0]).picture, "MDBReport");
        EXPECT_EQ(c.tree().node(c.tree().children(0)[1]).picture, "MDBReport");
        c.nodeClick(c.tree().children(0)[0]);
        EXPECT_TRUE(c.buttons().open);
    });
    f.life().mnuopen_Click();
    EXPECT_TRUE(listed);
    EXPECT_EQ(f.app.commandState, vl::cmdstate::kClose);  // nothing was opened
}

// The chooser lists the reports under the workbench's hourglass (the window's), which is
// off again before the chooser shows.
TEST(Chooser, ListsUnderTheWorkbenchsHourglass) {
    WorkbenchFixture f("chooser-busy");
    QList<bool> whenShown;
    onChooser(f, [&](ReportChooser& c) {
        whenShown = f.busy.calls;
        EXPECT_GT(c.tree().size(), 1);
    });
    f.bench->showChooser("Open", "Open Report");
    EXPECT_EQ(whenShown, (QList<bool>{true, false}));
}

TEST(Chooser, ModesCaptionsAndDelete) {
    WorkbenchFixture f("chooser-modes");
    onChooser(f, [&](ReportChooser& c) {
        EXPECT_EQ(c.caption(), "Delete Reports");
        EXPECT_FALSE(c.frameVisible());
        const int sales = c.tree().findKey("Retail Sales");
        // Only local reports are offered.
        EXPECT_EQ(c.tree().childTexts(sales).size(), 6);
        const int first = c.tree().children(sales)[0];
        c.nodeClick(first);
        EXPECT_TRUE(c.buttons().del);
        EXPECT_EQ(c.message(), "Press 'Delete Report' button");
        f.ui.answer(Answer::No);
        EXPECT_FALSE(c.cmdDelRep());
        EXPECT_TRUE(QFile::exists(f.query + "/rep00001.qry"));
        f.ui.answer(Answer::Yes);
        c.nodeDoubleClick(first);
        EXPECT_EQ(c.tree().childTexts(sales).size(), 5);
    });
    f.life().SelectReportsToDelete();
    EXPECT_FALSE(QFile::exists(f.query + "/rep00001.qry"));
    const auto m = f.ui.messages();
    ASSERT_EQ(m.size(), 3u);
    const QString path = QDir::toNativeSeparators(f.query + "/rep00001.qry");
    EXPECT_EQ(m[0], "Are you sure you want to delete '" + path + "'");
    EXPECT_EQ(m[2], path + " has been deleted.");
    EXPECT_EQ(f.ui.shown().back().title, "Report Delete OK");

    // A central report cannot be deleted here.
    EXPECT_FALSE(f.life().cmdDelRep("D|Retail Sales|Units by Brand"));

    // New mode lists families only; a family node offers New Report.
    vl::reports::ChooserEnv env = f.bench->chooserEnv();
    vltest::RecordingChooserActions actions;
    ReportChooser c(env, actions);
    c.setOpenMode("New");
    c.load();
    EXPECT_EQ(c.caption(), "New Report");
    EXPECT_EQ(c.tree().childTexts(c.tree().findKey("Retail Sales")).size(), 0);
    c.nodeClick(c.tree().findKey("Store Inventory"));
    EXPECT_TRUE(c.buttons().newRep);
    EXPECT_EQ(c.message(), "Press 'New Report' button");
    c.nodeDoubleClick(c.tree().findKey("Store Inventory"));
    EXPECT_EQ(actions.pressed, QStringList{"new:Store Inventory"});
    EXPECT_TRUE(c.hidden());
}

TEST(Lifecycle, OpenLocalThenSaveAndReopen) {
    WorkbenchFixture f("life-open");
    openLocal(f, "Sales, Cost and Profit");
    EXPECT_EQ(f.app.commandState, vl::cmdstate::kSomeColumns);
    EXPECT_EQ(f.app.reportName, "rep00005.qry");
    EXPECT_EQ(f.app.reportStorageKind, "Q");
    EXPECT_EQ(f.app.familyName, "Retail Sales");
    EXPECT_EQ(f.bar.panelText(vl::panel::kFamily), "Retail Sales");  // the status bar says so
    EXPECT_FALSE(f.app.reportChanged);
    EXPECT_FALSE(f.app.reportIsNew);
    EXPECT_EQ(f.bench->grid().columnCount(), 4);
    EXPECT_EQ(f.bench->grid().attributeCount(), 1);
    EXPECT_EQ(f.life().state().title, "Sales, Cost and Profit");
    EXPECT_EQ(f.life().state().descriptor, "    5: Sales, cost and profit by department");

    // An edit, then Save: written to the same file, flags cleared.
    f.bench->grid().model().setText(5, 25, "Dollars{CR}Sold");
    f.app.reportChanged = true;
    EXPECT_TRUE(f.life().SaveReport());
    EXPECT_FALSE(f.app.reportChanged);
    EXPECT_TRUE(f.ui.messages().empty());
    EXPECT_EQ(f.ui.unanswered(), 0);

    // Close and reopen: the edit is there.
    EXPECT_TRUE(f.life().mnuClose_Click());
    EXPECT_EQ(f.app.commandState, vl::cmdstate::kClose);
    openLocal(f, "Sales, Cost and Profit");
    EXPECT_EQ(f.bench->grid().model().text(5, 25), "Dollars{CR}Sold");
}

TEST(Lifecycle, SaveAsneedsNameAndDescriptorQuestion) {
    WorkbenchFixture f("life-saveas");
    openLocal(f, "Margin by Category");
    // Save As into the report folder: the name becomes relative to it.
    f.ui.chooseFile(f.query + "/rep00012");
    EXPECT_TRUE(f.life().SaveAsReport());
    EXPECT_EQ(f.app.reportName, "rep00012.QRY");
    const auto& dialog = f.ui.shown().back();
    EXPECT_EQ(dialog.kind, vl::ShownDialog::Kind::SaveFile);
    EXPECT_EQ(dialog.text, "Save Report As...");

    // An empty descriptor: the next Save asks for a description and numbers it.
    f.life().state().descriptor.clear();
    f.ui.typeInput(QString("Category margins"));
    EXPECT_TRUE(f.life().SaveReport());
    EXPECT_EQ(f.life().state().descriptor, "   12: Category margins");
    EXPECT_TRUE(vl::reports::decodeReportText(vltest::readAll(f.query + "/rep00012.QRY"))
                    .contains("Report Descriptor:\t   12: Category margins\t"));

    // Saved outside the report folder: the report keeps its name.
    f.ui.chooseFile(f.folder + "/elsewhere.qry");
    EXPECT_TRUE(f.life().SaveAsReport());
    EXPECT_TRUE(QFile::exists(f.folder + "/elsewhere.qry"));
    EXPECT_EQ(f.app.reportName, "rep00012.QRY");

    // Cancelled dialog: quiet, nothing written.
    f.ui.clearRecord();
    f.ui.chooseFile(std::nullopt);
    EXPECT_FALSE(f.life().SaveAsReport());
    EXPECT_TRUE(f.ui.messages().empty());
}

TEST(Lifecycle, CentralReportOpensAndSavesOnlyLocally) {
    WorkbenchFixture f("life-central");
    onChooser(f, [&](ReportChooser& c) { c.nodeDoubleClick(findText(c, "Units by Brand")); });
    f.life().mnuopen_Click();
    ASSERT_EQ(f.app.commandState, vl::cmdstate::kSomeColumns);
    EXPECT_EQ(f.app.reportStorageKind, "D");
    EXPECT_EQ(f.app.reportName, "Units by Brand");
    const QString question =
        "This is a centrally administered report.  Do you want to save your report locally?";
    f.ui.answer(Answer::No);
    EXPECT_FALSE(f.life().SaveReport());
    EXPECT_EQ(f.ui.messages().back(), question);
    f.ui.answer(Answer::Yes);
    f.ui.chooseFile(f.query + "/brands.qry");
    EXPECT_TRUE(f.life().SaveReport());
    const auto& dialog = f.ui.shown().back();
    EXPECT_EQ(dialog.kind, vl::ShownDialog::Kind::SaveFile);
    EXPECT_TRUE(QFile::exists(f.query + "/brands.qry"));
    EXPECT_EQ(f.app.reportStorageKind, "D");  // a later Save asks again
    // The saved copy opens as a local report.
    EXPECT_TRUE(vl::reports::inspectReportFile(f.query + "/brands.qry").ok);
}

TEST(Lifecycle, SaveQuestionAndFlags) {
    WorkbenchFixture f("life-flags");
    openLocal(f, "Beverages in the West");
    EXPECT_EQ(f.life().SaveChangedReport(), Answer::No);  // nothing changed: not asked
    EXPECT_TRUE(f.ui.messages().empty());
    f.app.reportChanged = true;
    f.ui.answer(Answer::Cancel);
    EXPECT_FALSE(f.life().mnuClose_Click());
    EXPECT_EQ(f.app.commandState, vl::cmdstate::kSomeColumns);
    EXPECT_TRUE(f.app.reportChanged);
    EXPECT_EQ(f.ui.messages().back(),
              "The current report has been changed. Do you wish to save it?");
    f.ui.answer(Answer::No);
    EXPECT_TRUE(f.life().mnuClose_Click());
    EXPECT_FALSE(f.app.reportChanged);
    EXPECT_EQ(f.app.commandState, vl::cmdstate::kClose);
    // A new report that changed asks the other question; Yes goes to Save As.
    f.app.reportChanged = true;
    f.app.reportIsNew = true;
    f.ui.answer(Answer::Yes);
    f.ui.chooseFile(std::nullopt);
    // Nothing was written: the report stays open and changed rather than being lost.
    EXPECT_EQ(f.life().SaveChangedReport(), Answer::Cancel);
    EXPECT_EQ(f.ui.messages().back(), "Do you wish to save this report?");
    EXPECT_TRUE(f.app.reportChanged);
    EXPECT_TRUE(f.app.reportIsNew);
}

// Yes to the save question before Open Report saves the shown report and then opens the
// chosen one: the chosen file is opened, not taken as the name to save into.
TEST(Lifecycle, OpenAfterSavingTheChangedReportOpensTheChosenOne) {
    WorkbenchFixture f("life-open-after-save");
    openLocal(f, "Beverages in the West");
    f.bench->grid().model().setText(5, 25, "West{CR}Sales");
    f.app.reportChanged = true;
    f.ui.answer(Answer::Yes);
    openLocal(f, "Margin by Category");
    EXPECT_EQ(f.ui.messages().back(),
              "The current report has been changed. Do you wish to save it?");
    EXPECT_EQ(f.app.reportName, "rep00002.qry");
    EXPECT_EQ(f.life().state().title, "Margin by Category");
    EXPECT_FALSE(f.app.reportChanged);
    EXPECT_TRUE(vltest::readAll(f.query + "/rep00003.qry").contains("West{CR}Sales"));
    // A later save writes the report that is shown into its own file.
    f.app.reportChanged = true;
    EXPECT_TRUE(f.life().SaveReport());
    const QByteArray margin = vltest::readAll(f.query + "/rep00002.qry");
    EXPECT_FALSE(margin.contains("West{CR}Sales"));
    EXPECT_TRUE(margin.contains("Margin by Category"));
}

TEST(Lifecycle, BadInputNeverOverwritesAndNeverLeavesHalfAReport) {
    WorkbenchFixture f("life-bad");
    openLocal(f, "Sales by Region and Department");
    const QByteArray before = vltest::readAll(f.query + "/rep00001.qry");
    // A save into a folder whose parent is a regular file fails with a message; the
    // report stays changed so it is offered again.
    vltest::writeBytes(f.folder + "/blocker", "x");
    f.settings.localQueryPath = f.folder + "/blocker/Query";
    f.app.reportChanged = true;
    f.ui.clearRecord();
    f.ui.answer(Answer::OK);
    EXPECT_FALSE(f.life().SaveReport());
    EXPECT_TRUE(f.app.reportChanged);
    ASSERT_FALSE(f.ui.messages().empty());
    EXPECT_TRUE(f.ui.messages()[0].contains("could not be saved"))
        << f.ui.messages()[0].toStdString();
    f.settings.localQueryPath = f.query;
    EXPECT_EQ(vltest::readAll(f.query + "/rep00001.qry"), before);

    // A truncated file opened by name: a message, then no report at all.
    const QByteArray whole = vltest::readAll(f.query + "/rep00002.qry");
    vltest::writeBytes(f.query + "/cut.qry", whole.left(200));
    f.app.reportChanged = false;
    f.app.currentOperation = "Open Existing Report";
    f.ui.clearRecord();
    EXPECT_FALSE(f.life().cmdOpenRep("Q|Retail Sales|Cut|cut.qry"));
    EXPECT_FALSE(f.ui.messages().empty());
    EXPECT_EQ(f.app.commandState, vl::cmdstate::kClose);
    EXPECT_EQ(f.bench->grid().columnCount(), 0);
    EXPECT_FALSE(f.app.flags.reportOpening);
    EXPECT_EQ(vltest::readAll(f.query + "/cut.qry"), whole.left(200));
}

TEST(Lifecycle, ATitleHoldingABarOpensAndDeletesItsOwnFile) {
    WorkbenchFixture f("life-bar-title");
    QString def = vl::reports::decodeReportText(vltest::readAll(f.query + "/rep00001.qry"));
    ASSERT_TRUE(def.contains("Report Title:\tSales by Region and Department\t"));
    def.replace("Report Title:\tSales by Region and Department\t", "Report Title:\tNorth|South\t");
    vltest::writeBytes(f.query + "/pipe.qry", vl::reports::encodeReportText(def));
    // The text after the bar names a file too: nothing may mistake it for the report's.
    vltest::writeBytes(f.query + "/South", "not a report");

    openLocal(f, "North|South");
    EXPECT_EQ(f.app.commandState, vl::cmdstate::kSomeColumns);
    EXPECT_EQ(f.app.reportName, "pipe.qry");
    EXPECT_EQ(f.life().state().title, "North|South");
    EXPECT_TRUE(f.life().mnuClose_Click());

    onChooser(f, [&](ReportChooser& c) {
        const int n = findText(c, "North|South");
        ASSERT_GT(n, 0);
        f.ui.answer(Answer::Yes);
        c.nodeDoubleClick(n);
    });
    f.life().SelectReportsToDelete();
    const QString path = QDir::toNativeSeparators(f.query + "/pipe.qry");
    ASSERT_FALSE(f.ui.messages().empty());
    EXPECT_EQ(f.ui.messages().front(), "Are you sure you want to delete '" + path + "'");
    EXPECT_FALSE(QFile::exists(f.query + "/pipe.qry"));
    EXPECT_EQ(vltest::readAll(f.query + "/South"), "not a report");

    // Central report names keep their bars as well.
    EXPECT_EQ(vl::reports::splitTag("D|Retail Sales|Units | Brand"),
              (QStringList{"D", "Retail Sales", "Units | Brand"}));
    EXPECT_EQ(vl::reports::splitTag("Q|Retail Sales|a|b|c.qry"),
              (QStringList{"Q", "Retail Sales", "a|b", "c.qry"}));
}

TEST(Lifecycle, DrillAcrossCountsAndMarksAreSavedAndReadOnOpen) {
    WorkbenchFixture f("life-drill-counts");
    openLocal(f, "Sales, Cost and Profit");
    // A report opened without drill-across columns has no counts; its save writes none.
    EXPECT_EQ(f.life().state().drillAcrossColumns, 0);
    EXPECT_EQ(f.life().state().drillAcrossAttributes, 0);
    f.app.reportChanged = true;
    ASSERT_TRUE(f.life().SaveReport());
    openLocal(f, "Sales, Cost and Profit");
    EXPECT_EQ(f.bench->grid().model().text(3, 8), "");
    EXPECT_EQ(f.bench->grid().model().text(3, 10), "");

    // Counts from before a drill across and a marked dimension go into column 3.
    f.life().state().drillAcrossColumns = 7;
    f.life().state().drillAcrossAttributes = 2;
    const QString baseGroup = f.bench->grid().model().text(2, 52);
    f.bench->grid().model().setText(3, 52, "drill across");
    ASSERT_TRUE(f.life().SaveReport());
    EXPECT_TRUE(f.life().mnuClose_Click());
    EXPECT_EQ(f.life().state().drillAcrossColumns, 0);

    openLocal(f, "Sales, Cost and Profit");
    EXPECT_EQ(f.bench->grid().model().text(3, 8), "7");
    EXPECT_EQ(f.bench->grid().model().text(3, 10), "2");
    EXPECT_EQ(f.life().state().drillAcrossColumns, 7);
    EXPECT_EQ(f.life().state().drillAcrossAttributes, 2);
    const auto& marks = f.life().state().drillAcrossMarks;
    EXPECT_TRUE(marks[0].table.isEmpty());
    EXPECT_FALSE(marks[1].table.isEmpty());
    EXPECT_EQ(marks[1].baseGroup, baseGroup);
    // Open Report starts from no counts before it reads the next report's.
    f.app.reportChanged = false;
    onChooser(f, [](ReportChooser&) {});
    f.life().mnuopen_Click();
    EXPECT_EQ(f.life().state().drillAcrossColumns, 0);
}

TEST(Chooser, ADrillDownListsOnlyItsFamilyAndNotesNoFileAsFaulty) {
    WorkbenchFixture f("chooser-drill-down");
    f.app.familyName = "Store Inventory";
    f.app.currentOperation = "Define Drill Down";
    vl::reports::ChooserEnv env = f.bench->chooserEnv();
    vltest::RecordingChooserActions actions;
    ReportChooser c(env, actions);
    c.setOpenMode("Open");
    c.load(" Choose a target report for the selected column");
    EXPECT_EQ(c.caption(), " Choose a target report for the selected column");
    EXPECT_EQ(c.openButtonText(), "Define Drill Analysis");
    EXPECT_EQ(c.view(), vl::reports::ChooserView::ByReport);
    // The sample's local reports all belong to Retail Sales; no central report is listed.
    EXPECT_TRUE(c.tree().childTexts(0).isEmpty()) << c.tree().childTexts(0).join("|").toStdString();
    EXPECT_TRUE(c.skippedFiles().empty()) << c.skippedFiles().front().reason.toStdString();

    f.app.familyName = "Retail Sales";
    c.showByReport();
    EXPECT_EQ(c.tree().childTexts(0).size(), 6);
}

TEST(Lifecycle, ANewReportSavesNoDescriptorOfTheReportBefore) {
    WorkbenchFixture f("life-new-descriptor");
    openLocal(f, "Sales, Cost and Profit");
    ASSERT_FALSE(f.life().state().descriptor.isEmpty());
    onChooser(f, [](ReportChooser& c) { c.nodeDoubleClick(c.tree().findKey("Retail Sales")); });
    f.bench->newReport().mnuNewReport_Click();
    ASSERT_EQ(f.app.commandState, vl::cmdstate::kSomeColumns);
    EXPECT_TRUE(f.app.reportIsNew);
    EXPECT_TRUE(f.app.reportName.isEmpty());
    EXPECT_TRUE(f.life().state().descriptor.isEmpty());
    EXPECT_TRUE(f.life().state().title.isEmpty());

    // Save of a report never saved asks for the file; the descriptor stays empty.
    f.app.reportChanged = true;
    f.ui.chooseFile(f.query + "/rep00020.qry");
    ASSERT_TRUE(f.life().SaveReport());
    EXPECT_EQ(f.app.reportName, "rep00020.qry");
    EXPECT_FALSE(f.app.reportIsNew);
    EXPECT_FALSE(f.app.reportChanged);
    const vl::reports::ReportFileRead saved =
        vl::reports::inspectReportFile(f.query + "/rep00020.qry");
    ASSERT_TRUE(saved.ok) << saved.problem.toStdString();
    EXPECT_EQ(saved.header.descriptor, "");
    // The next Save of that file asks for the description and numbers it.
    f.ui.typeInput(QString("Fresh"));
    ASSERT_TRUE(f.life().SaveReport());
    EXPECT_EQ(vl::reports::inspectReportFile(f.query + "/rep00020.qry").header.descriptor,
              "   20: Fresh");
}

TEST(Lifecycle, TableNamesFollowTheDatabaseOfTheReportsOwnFamily) {
    WorkbenchFixture f("life-db-type");
    // A report whose first column names a table and a base group table with a blank.
    QStringList lines =
        vl::reports::decodeReportText(vltest::readAll(f.query + "/rep00001.qry")).split("\r\n");
    QStringList row11 = lines[11].split('\t');
    QStringList row51 = lines[51].split('\t');
    ASSERT_EQ(row11[0], "Table Name:");
    int k = 3;
    while (k < row51.size() && !row51[k].contains("!!!")) ++k;
    ASSERT_LT(k, row51.size()) << lines[51].toStdString();
    row11[k] += " X";
    row51[k].insert(row51[k].indexOf("!!!"), " X");
    lines[11] = row11.join('\t');
    lines[51] = row51.join('\t');
    vltest::writeBytes(f.query + "/blank.qry", vl::reports::encodeReportText(lines.join("\r\n")));
    const QString table = row11[k];
    const QString group = row51[k];
    auto underscored = [](QString t) {
        const qsizetype bang = t.indexOf("!!!");
        return t.left(bang < 0 ? t.size() : bang).replace(' ', '_') +
               (bang < 0 ? QString() : t.mid(bang));
    };

    struct Case {
        const char* familyType;  // the family's database in the metadata database
        const char* before;      // the type the report before left in the application state
        bool renamed;
    };
    const Case cases[] = {{"ACCESS", "MSSQL", false}, {"MSSQL", "ACCESS", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.familyType) + " after " + c.before);
        vltest::sqliteExec(f.settings.metadataPath,
                           {QString("UPDATE [Database] SET DBType = '%1'").arg(c.familyType)});
        f.app.databaseType = c.before;
        f.app.reportStorageKind = "Q";
        f.life().GetReportToSpread("blank.qry");
        const vl::grid::GridModel& g = f.bench->grid().model();
        EXPECT_EQ(g.text(k + 1, 11), c.renamed ? underscored(table) : table);
        EXPECT_EQ(g.text(k + 1, 51), c.renamed ? underscored(group) : group);
    }
}

TEST(Lifecycle, DescriptorNumbers) {
    EXPECT_EQ(vl::reports::reportNumberFromName("rep00012.qry"), "12");
    EXPECT_EQ(vl::reports::reportNumberFromName("NewRep.QRY"), "Rep.Q");
    EXPECT_EQ(vl::reports::composeDescriptor("12", "Sales"), "   12: Sales");
    EXPECT_EQ(vl::reports::composeDescriptor("12", ""), "   12: ");
}

}  // namespace

// A family that cannot be read says which family and what it lacks, and the open leaves
// no report behind.
TEST(Lifecycle, AFamilyThatCannotBeReadSaysWhatIsMissing) {
    struct Case {
        const char* name;
        const char* file;  // VLMETA.MDB or RETAIL.MDB
        const char* statement;
        const char* said;
    };
    const Case cases[] = {
        {"no Database row", "VLMETA.MDB", "DELETE FROM [Database]",
         "Family Retail Sales does not have a defined database!"},
        {"fact table missing", "RETAIL.MDB", "ALTER TABLE SALES_FACT RENAME TO OLD_SALES",
         "The fact table SALES_FACT of family Retail Sales is not in its database."},
        {"no fact table named", "VLMETA.MDB",
         "UPDATE [Fam] SET [FactTableName] = '' WHERE [FamilyName] = 'Retail Sales'",
         "Family Retail Sales names no fact table."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorkbenchFixture f("life-family-missing");
        // The copy's own warehouse, not the template's.
        vltest::sqliteExec(f.folder + "/VLMETA.MDB",
                           {"UPDATE [Database] SET [DBConn] = '" + f.folder + "'"});
        vltest::sqliteExec(f.folder + "/" + c.file, {c.statement});
        f.app.currentOperation = "Open Existing Report";
        f.ui.answer(Answer::OK);
        EXPECT_FALSE(f.life().cmdOpenRep("Q|Retail Sales|Sales|rep00001.qry"));
        const std::vector<QString> shown = f.ui.messages();
        ASSERT_FALSE(shown.empty());
        bool said = false;
        for (const QString& m : shown) {
            said = said || m.contains(c.said);
            EXPECT_FALSE(m.contains("Login failure")) << m.toStdString();
        }
        EXPECT_TRUE(said) << shown.front().toStdString();
        EXPECT_EQ(f.app.commandState, vl::cmdstate::kClose);
        EXPECT_EQ(f.bench->grid().columnCount(), 0);
    }
}
