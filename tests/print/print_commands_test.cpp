// The Print and Print Setup commands: the printing settings round trip, the font
// check, the job counter, F10 and printer failures; and reading damaged printing settings.
#include "print/print_commands.h"

#include "app/errors.h"
#include "print/print_specs.h"
#include "tests/print/print_fixture.h"

namespace vl::print {
namespace {

// The PrintSetup form as the scripted interaction sees it; the script drives the logic.
class SetupFormStandIn : public NamedForm {
  public:
    // The scripts are registered with ui.onForm under this same name, so the two must stay equal
    // for the form to be answered.
    QString formName() const override { return QStringLiteral("PrintSetup"); }
    int exec() override { return 0; }
};

// The printer as the test sees it: each document it opens is recorded (or refused, or
// fails); default groups "All<d>"; no installed font to fall back to.
struct RecordingHost : PrintHost {
    explicit RecordingHost(Recording& r) : rec(r) {}
    std::unique_ptr<PrintSurface> openPrinter(const PageGeometry& page,
                                              const QString& title) override {
        // Counted before the failing and cancelled branches, so an attempt that yields no document
        // still counts: a refused printer leaves opened at 1.
        ++opened;
        openedPage = page;
        openedTitle = title;
        if (failing)
            throw VlError(errnum::kPrinterError, "The printer could not start the document.",
                          "Printer");
        return cancelPrinter ? nullptr : std::make_unique<RecordingSurface>(rec);
    }
    QString defaultGroupName(int d) const override { return QStringLiteral("All%1").arg(d); }
    QString installedFont(const QString&) const override { return QString(); }
    Recording& rec;
    int opened = 0;
    PageGeometry openedPage;
    QString openedTitle;
    bool cancelPrinter = false;
    bool failing = false;
};

// The base fixture supplies the grid, defaults and recording; this class adds what a command
// object needs. A test sets the specs cell, the defaults and the host flags, runs a command, then
// checks the cell, the job counter, the messages and the recorded drawing.
class PrintCommandsTest : public PrintTest {
  protected:
    PrintCommandsTest() {
        // Wingdings is absent from this list, which is what sends the font tests down the
        // missing-font path.
        defaults.printerFonts = {"Arial", "Courier", "Times New Roman"};
        makeReport({"Region", "Amount"}, 1);
        setRow(0, {"East", "a1"});
        setRow(1, {"West", "a2"});
        rg.setHeaderValue(layout::row::kReportTitle, "Sales");
    }

    PrintServices services() {
        PrintServices s;
        // A fixed date keeps the commands independent of the day the test runs.
        s.today = [] { return QDate(1996, 6, 3); };
        return s;
    }

    PrintCommands& commands() {
        // Built on first use and then kept, so two commands in one test run on the same object,
        // with the same host, form and setup logic.
        if (!cmds)
            cmds = std::make_unique<PrintCommands>(handler, rg, defaults, keys, setup, form, host,
                                                   busy, services());
        return *cmds;
    }
    QString specCell() const { return rg.headerValue(layout::row::kPrintingSpecs); }
    void setSpecCell(const QString& t) { rg.setHeaderValue(layout::row::kPrintingSpecs, t); }
    // The newest action comes first, so index 0 is the last thing done. n must not exceed the
    // number of recorded actions, or the range runs past the end.
    std::vector<QString> actions(int n) const {
        return {state.lastActions.begin(), state.lastActions.begin() + n};
    }

    ScriptedKeyState keys;
    PrintSetupLogic setup{handler, defaults};
    SetupFormStandIn form;
    std::unique_ptr<PrintCommands> cmds;
    RecordingHost host{rec};
    // These references are bound to fields of host during construction, so host must stay declared
    // above them. Setting cancelPrinter through its alias changes what openPrinter returns.
    int& opened = host.opened;
    PageGeometry& openedPage = host.openedPage;
    QString& openedTitle = host.openedTitle;
    bool& cancelPrinter = host.cancelPrinter;
    // The hourglass, recorded: true on, false off.
    struct RecordingBusy final : BusyPointer {
        void setBusy(bool on) override { calls.push_back(on); }
        std::vector<bool> calls;
    } busy;
};

TEST_F(PrintCommandsTest, PrintUsesTheStoredPrintSettingsAndCountsTheJob) {
    // The items are font, header, footer, title, heading and body sizes, then the margin in inches
    // and the column gap in points. Nearly all differ from the defaults, so a value taken from the
    // wrong place shows up below.
    setSpecCell("Courier,9,7,16,11,9,0.75,6");
    rg.setDimensionCount(2);
    // Dimension 0 holds its default group name, All0, and adds nothing to the constraints line;
    // dimension 1 alone gives "for East in Top Stores".
    rg.setReportBaseGroup(0, {"All0", ""});
    rg.setReportBaseGroup(1, {"East", "Top Stores"});
    defaults.printJobCounter = 4;
    const auto out = commands().mnuPrint_Click();
    ASSERT_TRUE(out);
    EXPECT_EQ(out->pages, 1);
    EXPECT_EQ(defaults.printJobCounter, 5);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(openedTitle, "Sales");
    EXPECT_EQ(openedPage.pageWidth, 612);
    EXPECT_EQ(state.lastActions[0], "Print");
    // The pointer must be switched on once and off once, in that order; a missing false would
    // leave the hourglass showing after the job.
    EXPECT_EQ(busy.calls, (std::vector<bool>{true, false}));
    EXPECT_TRUE(ui.shown().empty());

    // Margin 0.75 inch = 54 points; footer 7, title 16, headings 11, body 9, gap 6.
    ASSERT_EQ(rec.rules.size(), 1u);
    // The rule starts 14 points left of the margin, at 40, which is also where the first column
    // begins.
    EXPECT_DOUBLE_EQ(rec.rules[0].x1, 54 - 14);
    const DrawnText* page = rec.find(1, "Page 1");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->size, 7);
    EXPECT_EQ(page->font, "Courier");
    // Counted up from the page bottom: 792 less the margin 54, the footer size 7 and 14 more gives
    // 717.
    EXPECT_DOUBLE_EQ(page->y, 792 - 54 - 7 - 14);
    const DrawnText* line = rec.find(1, "for East in Top Stores");
    ASSERT_TRUE(line);
    EXPECT_EQ(line->size, 16);
    const DrawnText* a1 = rec.find(1, "a1");
    ASSERT_TRUE(a1);
    EXPECT_EQ(a1->size, 9);
    const double wRegion = std::max(fixedWidth("Region", 11), fixedWidth("West", 9));
    const double wAmount = std::max(fixedWidth("Amount", 11), fixedWidth("a1", 9));
    // Data is right-aligned, so the end of the text is checked, not its start. Both columns take
    // their heading's width, 6 * 11 * 0.5 = 33, giving a right edge of 40 + 33 + 6 + 33 = 112;
    // "a1" is 9 wide and so starts at 103.
    EXPECT_DOUBLE_EQ(a1->x + fixedWidth("a1", 9), 40 + wRegion + 6 + wAmount);
}

TEST_F(PrintCommandsTest, AnEmptyPrintSettingsCellPrintsWithTheDefaults) {
    setSpecCell("");
    defaults.setAllFonts("Times New Roman");
    const auto out = commands().mnuPrint_Click();
    ASSERT_TRUE(out);
    const DrawnText* page = rec.find(1, "Page 1");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->font, "Times New Roman");
    EXPECT_EQ(page->size, 8);
    // The default margin of half an inch is 36 points, so the rule starts at 22.
    EXPECT_DOUBLE_EQ(rec.rules.at(0).x1, 36 - 14);
}

TEST_F(PrintCommandsTest, AMissingFontOpensTheSetupAndPrintsWithTheChosenFont) {
    setSpecCell("Wingdings,8,8,14,10,10,0.5,12");
    int formsShown = 0;
    ui.onForm("PrintSetup", [&](NamedForm&) {
        ++formsShown;
        // The form opens with the missing font still in its field, so the user sees what was
        // stored before choosing another.
        EXPECT_EQ(setup.fields().font, "Wingdings");
        setup.fields().font = "Courier";
        // ok() checks the fields and tells whether they were accepted; the script turns that into
        // the form's result, where 1 lets the print go on.
        return setup.ok() ? 1 : 0;
    });
    const auto out = commands().mnuPrint_Click();
    ASSERT_TRUE(out);
    EXPECT_EQ(formsShown, 1);
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0],
              "The font Wingdings stored with this report is not available from your "
              "workstation.  Click OK to choose an available font.");
    // Only the font item changes; the other seven are written back as they were stored.
    EXPECT_EQ(specCell(), "Courier,8,8,14,10,10,0.5,12");
    EXPECT_EQ(rec.find(1, "Page 1")->font, "Courier");
    EXPECT_EQ(actions(3), (std::vector<QString>{"OK New Print Setup", "Print Setup", "Print"}));
    EXPECT_EQ(defaults.printJobCounter, 1);
}

TEST_F(PrintCommandsTest, CancellingTheFontChoiceOrThePrinterPrintsNothing) {
    setSpecCell("Wingdings,8,8,14,10,10,0.5,12");
    ui.onForm("PrintSetup", [&](NamedForm&) {
        setup.cancel();
        return 0;
    });
    EXPECT_FALSE(commands().mnuPrint_Click());
    // The font is settled before the printer is opened, so cancelling the form means openPrinter
    // is not reached.
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(defaults.printJobCounter, 0);
    EXPECT_EQ(specCell(), "Wingdings,8,8,14,10,10,0.5,12");
    EXPECT_EQ(state.lastActions[0], "Cancel Print Setup");

    // Arial is available, so this run passes the font check and gets as far as the printer. The
    // null surface then counts as a cancel: one opening, but no job counted and nothing drawn.
    setSpecCell("Arial,8,8,14,10,10,0.5,12");
    cancelPrinter = true;
    EXPECT_FALSE(commands().mnuPrint_Click());
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(defaults.printJobCounter, 0);
    EXPECT_TRUE(rec.texts.empty());
}

TEST_F(PrintCommandsTest, F10AsksBeforeEveryPageAndYesEndsTheDocument) {
    // Each 300-character column is 1500 points wide at size 10 and still 600 at size 4, more than
    // the 540 points between the margins. The three data columns therefore cannot share a page,
    // and the job needs more than one.
    makeReport({"Name", QString(300, 'H'), QString(300, 'J'), QString(300, 'K')}, 1);
    setRow(0, {"r", "1", "2", "3"});
    keys.hold(Key::F10, true);
    // The answers are used in order: No lets page 1 print, Yes stops the job before page 2. That
    // is why two questions are recorded but one page.
    ui.answer(Answer::No);
    ui.answer(Answer::Yes);
    const auto out = commands().mnuPrint_Click();
    ASSERT_TRUE(out);
    EXPECT_TRUE(out->interrupted);
    EXPECT_EQ(out->pages, 1);
    // An interrupted document is still ended properly, once, and the job still counts below.
    EXPECT_EQ(rec.endCount, 1);
    EXPECT_EQ(ui.messages(), (std::vector<QString>{interruptQuestion(), interruptQuestion()}));
    EXPECT_EQ(ui.shown()[0].buttons, Buttons::YesNo);
    EXPECT_EQ(defaults.printJobCounter, 1);
}

TEST_F(PrintCommandsTest, APrinterErrorGoesToTheErrorProtocol) {
    host.failing = true;
    PrintCommands c(handler, rg, defaults, keys, setup, form, host, busy, services());
    // The exception thrown by openPrinter does not leave the command: it becomes one message and
    // an empty result, with the procedure and module noted in the error state.
    EXPECT_FALSE(c.mnuPrint_Click());
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_TRUE(ui.messages()[0].startsWith("Type = Printer error\nNumber = 482\n"));
    EXPECT_EQ(state.failingProcedure, "mnuPrint_Click");
    EXPECT_EQ(state.failingModule, "Orlin1");
}

TEST_F(PrintCommandsTest, SetupFillsFromDefaultsOrTheCellAndWritesEightItemsOnOk) {
    // Empty cell: the defaults, the margin in inches.
    setSpecCell("");
    defaults.setAllFonts("Times New Roman");
    ui.onForm("PrintSetup", [&](NamedForm&) {
        EXPECT_EQ(setup.fields(),
                  (PrintSetupFields{"Times New Roman", "8", "8", "14", "10", "10", "0.5", "12"}));
        // Spaces around a number are accepted and dropped: " 9 " is stored as 9.
        setup.fields().headerSize = " 9 ";
        setup.fields().pageMargin = "0.75";
        setup.fields().extraColGap = "6";
        return setup.ok() ? 1 : 0;
    });
    EXPECT_TRUE(commands().mnuSetup_Click());
    EXPECT_EQ(specCell(), "Times New Roman,9,8,14,10,10,0.75,6");
    EXPECT_TRUE(app.reportChanged);
    EXPECT_EQ(actions(2), (std::vector<QString>{"OK New Print Setup", "Print Setup"}));
    const PrintSpecs read = readPrintSpecs(specCell(), defaults);
    // The margin goes back from inches to points when read: 0.75 * 72 = 54.
    EXPECT_EQ(read, (PrintSpecs{"Times New Roman", 9, 8, 14, 10, 10, 54, 6}));

    // A stored cell fills the fields item by item; Cancel leaves the cell alone.
    setSpecCell("Courier,7,6,18,12,11,1,3");
    // The OK above has set this flag, so it is cleared to show that Cancel does not set it again.
    app.reportChanged = false;
    ui.onForm("PrintSetup", [&](NamedForm&) {
        EXPECT_EQ(setup.fields(),
                  (PrintSetupFields{"Courier", "7", "6", "18", "12", "11", "1", "3"}));
        // Changed before the cancel so that a cell written by mistake would differ from the stored
        // one.
        setup.fields().bodySize = "99";
        setup.cancel();
        return 0;
    });
    EXPECT_FALSE(commands().mnuSetup_Click());
    EXPECT_EQ(specCell(), "Courier,7,6,18,12,11,1,3");
    EXPECT_FALSE(app.reportChanged);
    EXPECT_EQ(actions(2), (std::vector<QString>{"Cancel Print Setup", "Print Setup"}));
}

TEST_F(PrintCommandsTest, SetupRefusesUnusableFieldsWithAMessage) {
    // Each row has a single unusable field, so exactly one message is expected. The 4.5 inch
    // margin is a valid number but takes 324 points from each side, 648 in all, on a page 612
    // wide.
    const struct {
        PrintSetupFields fields;
        const char* message;
    } cases[] = {
        {{"", "8", "8", "14", "10", "10", "0.5", "12"}, "Please choose a font."},
        {{"Arial", "0", "8", "14", "10", "10", "0.5", "12"},
         "The Header Size must be a number of points greater than 0."},
        {{"Arial", "8", "x", "14", "10", "10", "0.5", "12"},
         "The Footer Size must be a number of points greater than 0."},
        {{"Arial", "8", "8", "14", "10", "-1", "0.5", "12"},
         "The Body Size must be a number of points greater than 0."},
        {{"Arial", "8", "8", "14", "10", "10", "half", "12"},
         "The Page Margin must be a number of inches of 0 or more."},
        {{"Arial", "8", "8", "14", "10", "10", "0.5", "-2"},
         "The Extra Column Gap must be a number of points of 0 or more."},
        {{"Arial", "8", "8", "14", "10", "10", "4.5", "12"},
         "The Page Margin leaves no room to print on the page."},
        {{"Ari,al", "8", "8", "14", "10", "10", "0.5", "12"},
         "The font name may not contain a comma."},
    };
    for (const auto& c : cases) {
        // Clears the messages of the previous case, so the count of one below belongs to this case
        // alone.
        ui.clearRecord();
        setup.load("");
        setup.fields() = c.fields;
        EXPECT_FALSE(setup.ok()) << c.message;
        EXPECT_FALSE(setup.accepted());
        ASSERT_EQ(ui.messages().size(), 1u) << c.message;
        EXPECT_EQ(ui.messages()[0], c.message);
    }
    // Zero margin and gap are allowed.
    setup.fields() = {"Arial", "8", "8", "14", "10", "10", "0", "0"};
    EXPECT_TRUE(setup.ok());
    EXPECT_EQ(setup.specText(), "Arial,8,8,14,10,10,0,0");
}

TEST(PrintSpecsTest, ReadingTakesDefaultsForMissingOrDamagedItems) {
    PrintDefaults d;
    d.setAllFonts("Times New Roman");
    // Each item is judged on its own, so a bad one does not spoil its neighbours: 0, abc and -3
    // fall back to the default sizes while Arial stays. Text after a number is tolerated, as "1
    // inch" gives 72 points and not the default 36. Font sizes keep fractions such as 8.5, but the
    // margin is rounded to whole points.
    const struct {
        const char* cell;
        PrintSpecs specs;
    } cases[] = {
        {"", {"Times New Roman", 8, 8, 14, 10, 10, 36, 12}},
        {"Arial,9,7,16,11,9,0.75,6", {"Arial", 9, 7, 16, 11, 9, 54, 6}},
        {"Arial,8,8,14,10,10,0.3,12", {"Arial", 8, 8, 14, 10, 10, 22, 12}},   // 21.6 rounds
        {"Arial,8.5,8,14,10,10,0.5", {"Arial", 8.5, 8, 14, 10, 10, 36, 12}},  // no gap item
        {"Arial,0,abc,14,-3,10pt,,", {"Arial", 8, 8, 14, 10, 10, 36, 12}},
        {",9", {"Times New Roman", 9, 8, 14, 10, 10, 36, 12}},
        {"Arial,8,8,14,10,10,1 inch,12", {"Arial", 8, 8, 14, 10, 10, 72, 12}},
    };
    for (const auto& c : cases) EXPECT_EQ(readPrintSpecs(c.cell, d), c.specs) << c.cell;
}

}  // namespace
}  // namespace vl::print
