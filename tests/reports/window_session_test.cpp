// A working session in the real main window on the sample warehouse and its sample
// reports: every edit of a report's definition is offered for saving before the report
// goes, headings are drawn with their lines, and the commands of the desktop (the
// browser's constraint boxes, Books Online, Copy Report to a file) do what they say.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QHeaderView>
#include <QListWidget>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QUrl>

#include "layout/fmt_finder.h"
#include "layout/fmt_finder_form.h"
#include "layout/forms/exceptn_form.h"
#include "layout/headings.h"
#include "layout/sort_break_exception.h"
#include "tests/reports/window_fixture.h"

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace vl::reports {
namespace {

using window::Session;

const QString kChangedQuestion =
    QStringLiteral("The current report has been changed. Do you wish to save it?");

class WindowSessionTest : public test::WindowFixture {
  public:
    // The moves the table of edits below makes.
    using WindowFixture::chooseReportFile;
    using WindowFixture::copyReportToFile;
    using WindowFixture::dimensionDrag;
    using WindowFixture::dimensionIndex;
    using WindowFixture::dropOnGrid;
    using WindowFixture::inColumn;
    using WindowFixture::star;
    using WindowFixture::trigger;
    using WindowFixture::ui;

  protected:
    void SetUp() override {
        makeSample(testDirName("windowsession_"), {.factRows = 400, .sampleReports = true});
        kept = start({.queryFolder = folder + "/Query",
                      .programFile = vltest::freshDir("windowsession_program") + "/velmora",
                      .size = QSize(1280, 800),
                      .show = true,
                      .settle = true});
        ASSERT_NE(session, nullptr);
        ASSERT_NE(work, nullptr);
    }

    QStringList messages() const {
        QStringList out;
        for (const QString& m : ui.messages()) out << m;
        return out;
    }

    void openReport(const QString& file) {
        chooseReportFile(file);
        trigger("mnuopen");
        ASSERT_EQ(session->app.reportName, file);
        ASSERT_EQ(session->app.commandState, "SOME COLUMNS REPORT");
    }

  public:
    grid::GridView* view() { return work->area->view(); }
    void clickHeader(int col) {
        QHeaderView* h = view()->horizontalHeader();
        const int section = view()->tableModel()->viewCol(col);
        view()->scrollTo(view()->tableModel()->index(0, section));
        const int x = h->sectionViewportPosition(section) + h->sectionSize(section) / 2;
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(x, h->height() / 2));
    }
    void doubleClickHeader(int col) {
        QHeaderView* h = view()->horizontalHeader();
        const int section = view()->tableModel()->viewCol(col);
        const int x = h->sectionViewportPosition(section) + h->sectionSize(section) / 2;
        QTest::mouseDClick(h->viewport(), Qt::LeftButton, {}, QPoint(x, h->height() / 2));
    }

    // Panel d shown on its tab `tab` (0 FIELDS, 1 GROUPS, 2 STUDIES), as the user chooses
    // them in the one-panel display.
    void showPanel(int d, int tab) {
        star().dimensionNames()->setCurrentRow(d);
        emit star().dimTabs(d)->tabBarClicked(tab);
    }

    // The double click on the entry `entry` of the GROUPS (or STUDIES) tab of `table`.
    void doubleClickEntry(const QString& table, const QString& entry, bool studies) {
        const int d = dimensionIndex(table);
        showPanel(d, studies ? 2 : 1);
        QListWidget* list = star().dimensionList(d);
        int row = -1;
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->text().startsWith(entry)) row = i;
        ASSERT_GE(row, 0) << entry.toStdString();
        list->setCurrentRow(row);
        ASSERT_TRUE(star().DimensionList_MouseDown(d, row, false));
        star().DimensionList_DblClick(d);
    }
};

// One edit of the definition: on the report `report`, after `prepare` (then saved), `edit`.
struct EditCase {
    const char* name;
    const char* report;
    std::function<void(WindowSessionTest&)> prepare;
    std::function<void(WindowSessionTest&)> edit;
};

void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }

// Selects report column `col` and runs the command `command`.
std::function<void(WindowSessionTest&)> onColumn(int col, const char* command) {
    return [col, command](WindowSessionTest& t) {
        t.clickHeader(col);
        t.trigger(command);
    };
}

class EveryEditAsksBeforeClose : public WindowSessionTest,
                                 public ::testing::WithParamInterface<EditCase> {};

TEST_P(EveryEditAsksBeforeClose, CloseAsksToSave) {
    const EditCase& c = GetParam();
    openReport(c.report);
    trigger("mnuCreateReport");
    ASSERT_EQ(session->app.commandState, "RUN REPORT");
    if (c.prepare) {
        c.prepare(*this);
        ui.typeInput(QStringLiteral("Saved before the edit"));  // a descriptor, if asked
        trigger("mnuSave");
        ui.clearScript();
    }
    ASSERT_FALSE(session->app.reportChanged);
    const QString before = grid().model().blockText(
        grid::Block::range(1, 1, grid().model().lastUsedCol(), layout::row::kLastLabelled));
    c.edit(*this);
    ui.clearScript();
    // The edit changed the definition (a refused command would prove nothing here).
    ASSERT_NE(grid().model().blockText(grid::Block::range(1, 1, grid().model().lastUsedCol(),
                                                          layout::row::kLastLabelled)),
              before);
    ui.clearRecord();
    ui.answer(Answer::Cancel);
    trigger("mnuClose");
    EXPECT_EQ(messages(), QStringList({kChangedQuestion}));
    // Cancel keeps the report open with the edit.
    EXPECT_EQ(session->app.reportName, QString::fromLatin1(c.report));
    EXPECT_NE(session->app.commandState, "CLOSE REPORT");
    EXPECT_TRUE(session->app.reportChanged);
}

const EditCase kEdits[] = {
    {"ReportTitle",
     "rep00001.qry",
     {},
     [](WindowSessionTest& t) {
         t.ui.typeInput(QStringLiteral("Regions"));
         t.trigger("mnuTitle");
     }},
    {"DeleteColumn",
     "rep00001.qry",
     {},
     [](WindowSessionTest& t) {
         t.ui.answer(Answer::Yes);
         onColumn(7, "mnuDelete")(t);
     }},
    {"HideColumn", "rep00001.qry", {}, onColumn(7, "mnuHideColumn")},
    {"FormatColumnData",
     "rep00001.qry",
     {},
     [](WindowSessionTest& t) {
         t.ui.onForm("FmtFinder", [](NamedForm& f) {
             layout::FmtFinderLogic& l = static_cast<layout::FmtFinderForm&>(f).logic();
             l.setResultBox("#,##0");
             l.ok();
             return 1;
         });
         onColumn(6, "mnuFormat")(t);
     }},
    {"EditColumnHeading",
     "rep00001.qry",
     {},
     [](WindowSessionTest& t) {
         t.ui.onForm("ColEdit", [](NamedForm& f) {
             layout::ColEditLogic& l = static_cast<layout::ColEditForm&>(f).logic();
             l.activate();
             l.text = "Sales\nin dollars";
             l.pressOK();
             return 1;
         });
         onColumn(6, "mnuColEdit")(t);
     }},
    {"SortDescending", "rep00001.qry", {}, onColumn(6, "mnuSortDesc")},
    {"SortAscending", "rep00001.qry", {}, onColumn(6, "mnuSortAsc")},
    {"RemoveSort", "rep00001.qry", onColumn(6, "mnuSortAsc"), onColumn(6, "mnuRemoveSort")},
    {"SetBreakRows",
     "rep00001.qry",
     {},
     [](WindowSessionTest& t) {
         t.ui.typeInput(QStringLiteral("Total *"));
         onColumn(4, "mnuBreak")(t);
     }},
    {"ClearBreakRows", "rep00001.qry",
     [](WindowSessionTest& t) {
         t.ui.typeInput(QStringLiteral("Total *"));
         onColumn(4, "mnuBreak")(t);
     },
     onColumn(4, "mnuClearBreak")},
    {"DefineExceptions",
     "rep00001.qry",
     {},
     [](WindowSessionTest& t) {
         t.ui.onForm("Exceptn", [](NamedForm& f) {
             layout::ExceptnLogic& l = static_cast<layout::ExceptnForm&>(f).logic();
             l.topOption = 1;  // Top M
             l.text1 = "3";
             EXPECT_TRUE(l.ok());
             return 1;
         });
         onColumn(6, "mnuException")(t);
     }},
    {"DefineDrillAnalysis",
     "rep00001.qry",
     {},
     [](WindowSessionTest& t) {
         t.clickHeader(6);
         t.chooseReportFile(QStringLiteral("rep00005.qry"));
         t.trigger("mnuDefineDrillDown");
     }},
    {"Aggregate", "rep00001.qry", {}, onColumn(6, "mnuCount")},
    {"AggregateAverage", "rep00001.qry", {}, onColumn(7, "mnuAvg")},
    {"SequenceRank", "rep00001.qry", {}, onColumn(6, "mnuRank")},
    {"SequenceCume", "rep00001.qry", {}, onColumn(6, "mnuCume")},
    {"SequenceMovingSum",
     "rep00001.qry",
     {},
     [](WindowSessionTest& t) {
         t.ui.typeInput(QStringLiteral("3"));
         onColumn(6, "mnuMovingSum")(t);
     }},
    {"ComparisonIndex", "rep00004.qry", {}, onColumn(5, "mnuIndex")},
    {"ComparisonReverse", "rep00004.qry", {}, onColumn(5, "mnuReverse")},
    {"NoComparison", "rep00004.qry", {}, onColumn(5, "mnuNoCompare")},
    {"ColumnCalculationFormula",
     "rep00005.qry",
     {},
     [](WindowSessionTest& t) {
         t.ui.typeInput(QStringLiteral("B+C"));
         t.doubleClickHeader(7);
     }},
    {"ComparisonGroupDropped",
     "rep00001.qry",
     {},
     [](WindowSessionTest& t) {
         t.dropOnGrid(t.dimensionDrag("PERIOD", "2022", true), t.inColumn(6));
     }},
    {"FieldDropped",
     "rep00001.qry",
     {},
     [](WindowSessionTest& t) {
         t.dropOnGrid(t.dimensionDrag("STORE", "CITY", false), QPoint(30, 10));
     }},
    {"BaseGroupDoubleClicked",
     "rep00001.qry",
     {},
     [](WindowSessionTest& t) { t.doubleClickEntry("STORE", "West Region", false); }},
    {"BaseStudyDoubleClicked",
     "rep00001.qry",
     {},
     [](WindowSessionTest& t) { t.doubleClickEntry("STORE", "WESTSTORES", true); }},
    {"RemoveStudyFromReport", "rep00001.qry",
     [](WindowSessionTest& t) {
         t.doubleClickEntry("STORE", "WESTSTORES", true);
         t.trigger("mnuCreateReport");
     },
     [](WindowSessionTest& t) {
         // The command works on the study list that has the focus.
         const int d = t.dimensionIndex("STORE");
         t.showPanel(d, 2);
         t.star().dimensionList(d)->setFocus();
         t.trigger("mnuRemoveStudy");
     }},
};

INSTANTIATE_TEST_SUITE_P(Edits, EveryEditAsksBeforeClose, ::testing::ValuesIn(kEdits),
                         [](const ::testing::TestParamInfo<EditCase>& i) {
                             return std::string(i.param.name);
                         });

// The heading row of the grid as drawn: each line of a heading on a line of its own, the
// row as high as the tallest heading's lines in the grid's font.
TEST_F(WindowSessionTest, HeadingsAreDrawnLineByLineAndNotCut) {
    // The shipped comparison report has the tallest headings; a rank and a heading typed
    // on two lines join it.
    openReport("rep00004.qry");
    clickHeader(5);
    trigger("mnuRank");
    clickHeader(4);
    ui.onForm("ColEdit", [](NamedForm& f) {
        layout::ColEditLogic& l = static_cast<layout::ColEditForm&>(f).logic();
        l.activate();
        l.text = "Region\nof the store";
        l.pressOK();
        return 1;
    });
    trigger("mnuColEdit");
    trigger("mnuCreateReport");
    ASSERT_EQ(session->app.commandState, "RUN REPORT");
    QCoreApplication::processEvents();

    grid::GridView* v = view();
    const QFontMetrics fm(v->font());
    int tallest = 0;
    for (int c = layout::kFirstReportCol; c <= grid().lastReportCol(); ++c) {
        SCOPED_TRACE(c);
        const QStringList lines = grid().cellText(c, layout::row::kHeading).split('\r');
        tallest = std::max(tallest, int(lines.size()));
        const QModelIndex cell = v->model()->index(v->tableModel()->viewRow(layout::row::kHeading),
                                                   v->tableModel()->viewCol(c));
        // What the view draws: the heading's lines, one below the other.
        EXPECT_EQ(cell.data(Qt::DisplayRole).toString(), lines.join('\n'));
        QStyleOptionViewItem option;
        option.initFrom(v->viewport());
        option.font = v->font();
        option.rect = v->visualRect(cell);
        option.features = QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::WrapText;
        const QSize drawn = v->itemDelegate()->sizeHint(option, cell);
        EXPECT_GE(drawn.height(), int(lines.size()) * fm.lineSpacing());
        // No line is cut: the row holds every line the delegate lays out.
        EXPECT_GE(v->rowHeight(cell.row()), drawn.height());
    }
    EXPECT_EQ(grid().cellText(4, layout::row::kHeading), "Region\rof the store");
    EXPECT_GE(tallest, 6);  // Rank of / Percent Difference of / Sum of / ... / vs. 2022
}

// The program started in a folder of the user's: a file name without a folder is taken in
// that folder, whatever the program's own folders are.
class WindowStartedInAFolderTest : public WindowSessionTest {
  protected:
    void SetUp() override {
        before = QDir::currentPath();
        started = vltest::freshDir(testDirName("windowcwd_"));
        QDir::setCurrent(started);
        WindowSessionTest::SetUp();
    }
    void TearDown() override {
        kept.reset();
        QDir::setCurrent(before);
    }
    QString before, started;
};

TEST_F(WindowStartedInAFolderTest, CopyReportToABareFileNameWritesIntoTheCurrentFolder) {
    openReport("rep00001.qry");
    trigger("mnuCreateReport");
    ASSERT_EQ(session->app.commandState, "RUN REPORT");
    ui.clearRecord();
    copyReportToFile(QStringLiteral("regions"));
    EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
    const QString written = started + "/regions.txt";
    EXPECT_TRUE(QFile::exists(written));
    EXPECT_FALSE(QFile::exists(session->app.applicationFolder + "/regions.txt"));
    EXPECT_FALSE(QFile::exists(folder + "/regions.txt"));
    // The status bar says where the file went.
    EXPECT_EQ(panel("Prompt"), "Report copied to ");
    EXPECT_EQ(panel("Variable"), QDir::toNativeSeparators(written));
    // A name with a folder is kept as typed.
    copyReportToFile(folder + "/Query/regions.prn");
    EXPECT_TRUE(QFile::exists(folder + "/Query/regions.prn"));
    EXPECT_EQ(panel("Variable"), QDir::toNativeSeparators(folder + "/Query/regions.prn"));
}

// Takes the documents the desktop is asked to open, as a desktop's opener does: it starts
// and answers success, whatever then becomes of the file.
class DesktopOpener : public QObject {
    Q_OBJECT
  public:
    DesktopOpener() { QDesktopServices::setUrlHandler("file", this, "open"); }
    ~DesktopOpener() override { QDesktopServices::unsetUrlHandler("file"); }
    QList<QUrl> opened;
  public slots:
    void open(const QUrl& url) { opened << url; }
};

// Books Online without its manual in the application folder tells the user what to check.
TEST_F(WindowSessionTest, BooksOnlineWithoutItsManualSaysSo) {
    DesktopOpener desktop;
    const QString appFolder = session->app.applicationFolder;
    ASSERT_FALSE(QFile::exists(appFolder + "/orlin.pdf"));
    ui.clearRecord();
    trigger("mnuBooksOnline");
    EXPECT_TRUE(desktop.opened.isEmpty());
    ASSERT_EQ(ui.shown().size(), 1u);
    const ShownDialog& d = ui.shown()[0];
    EXPECT_EQ(d.title, "Velmora Books Online");
    EXPECT_EQ(d.icon, Icon::Exclamation);
    EXPECT_EQ(d.text,
              "Books Online couldn't start the Acrobat reader.\n\nYou may need to:\n\n"
              "          Install the Acrobat reader\n"
              "          Make sure file Orlin.PDF is in directory " +
                  appFolder +
                  "\n\n"
                  "Please consult the printed documentation for more information.");

    // With the manual in place the desktop opens it, and nothing is said.
    QFile manual(appFolder + "/orlin.pdf");
    ASSERT_TRUE(manual.open(QIODevice::WriteOnly));
    manual.write("%PDF-1.4\n");
    manual.close();
    ui.clearRecord();
    trigger("mnuBooksOnline");
    EXPECT_TRUE(ui.shown().empty());
    ASSERT_EQ(desktop.opened.size(), 1);
    EXPECT_EQ(desktop.opened[0].toLocalFile(), appFolder + "/orlin.pdf");
}

}  // namespace
}  // namespace vl::reports

#include "window_session_test.moc"
