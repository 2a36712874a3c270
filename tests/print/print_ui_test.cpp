// The real printer path: a small report printed to a PDF file through QPrinter on the
// offscreen platform, the PDF fallback of the system printer, the PrintSetup form and
// the attachment of the two commands to the main window.
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLineEdit>
#include <QListWidget>
#include <QPrinterInfo>
#include <QRegularExpression>

#include "app/window/main_window.h"
#include "print/print_module.h"
#include "print/qt_print_surface.h"
#include "tests/print/print_fixture.h"

namespace vl::print {
namespace {

struct PdfFacts {
    bool isPdf = false;
    int pages = 0;
    QString mediaBox;
};

PdfFacts readPdf(const QString& path) {
    QFile f(path);
    PdfFacts facts;
    if (!f.open(QIODevice::ReadOnly)) return facts;
    const QByteArray data = f.readAll();
    facts.isPdf = data.startsWith("%PDF-");
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?![a-zA-Z])"));
    const QString text = QString::fromLatin1(data);
    for (auto it = page.globalMatch(text); it.hasNext(); it.next()) ++facts.pages;
    static const QRegularExpression box(QStringLiteral("/MediaBox\\s*\\[([^\\]]*)\\]"));
    const auto m = box.match(text);
    if (m.hasMatch()) facts.mediaBox = m.captured(1).simplified();
    return facts;
}

// Rows on a page whose rule is at ruleY (default sizes, letter or European page height).
int rowsPerPage(double ruleY, double pageHeight) {
    const double footerY = pageHeight - 36 - 8 - 14;
    double y = ruleY + 7.5;
    int n = 0;
    for (;;) {
        ++n;
        y += 12.5;
        if (y > footerY - 20) return n;
    }
}

int expectedPages(int rows, double pageHeight) {
    const double rule1 = (36 + 8 + 8 - 14) + 21 + 36 + 10 - 14 + 15;
    const double ruleN = (36 + 10 - 14) + 10 - 14 + 15;
    int pages = 1;
    int left = rows - rowsPerPage(rule1, pageHeight);
    while (left > 0) {
        ++pages;
        left -= rowsPerPage(ruleN, pageHeight);
    }
    return pages;
}

class PrintUiTest : public PrintTest {
  protected:
    PrintUiTest() {
        const QStringList families = QFontDatabase::families();
        font = families.isEmpty() ? QStringLiteral("Sans Serif") : families.first();
        defaults.setAllFonts(font);
        defaults.printerFonts = families;
        makeReport({"Region", "Amount"}, 1);
        rg.setHeaderValue(layout::row::kReportTitle, "Sales by Region");
        rg.setHeaderValue(layout::row::kPrintingSpecs, "");  // the defaults, in `font`
    }
    void fillRows(int n) {
        for (int r = 0; r < n; ++r) setRow(r, {QStringLiteral("R%1").arg(r), "amount"});
    }
    QString font;
};

TEST_F(PrintUiTest, ASmallReportPrintsToAPdfFileWithTheExpectedPages) {
    const struct {
        int rows;
        bool euro;
    } cases[] = {{3, false}, {120, false}, {120, true}};
    for (const auto& c : cases) {
        PrintDefaults d = defaults;
        if (c.euro) d.useEuroPaper();
        rg.DeleteAllRows();
        fillRows(c.rows);
        const QString path = vltest::freshDir("pdf") + QStringLiteral("/report.pdf");
        PrintJob j = job();
        j.specs = defaultPrintSpecs(d);
        j.page = pageGeometry(d);
        PrintOutcome out;
        {
            auto surface = openPdfPrinter(path, j.page, "Sales by Region");
            ASSERT_TRUE(surface);
            out = printReportPages(rg, j, *surface);
        }
        EXPECT_EQ(out.columnHeadingSize, 10);  // narrow columns: no shrinking
        const int expected = expectedPages(c.rows, j.page.pageHeight);
        EXPECT_EQ(out.pages, expected) << c.rows << " rows";
        ASSERT_TRUE(QFileInfo::exists(path));
        const PdfFacts facts = readPdf(path);
        EXPECT_TRUE(facts.isPdf);
        EXPECT_EQ(facts.pages, expected) << c.rows << " rows";
        const QStringList box = facts.mediaBox.split(' ');
        ASSERT_EQ(box.size(), 4) << facts.mediaBox.toStdString();
        EXPECT_NEAR(box[2].toDouble(), j.page.pageWidth, 0.5);
        EXPECT_NEAR(box[3].toDouble(), j.page.pageHeight, 0.5);
    }
}

TEST_F(PrintUiTest, WithoutASystemPrinterPrintGoesToThePdfFileTheUserChooses) {
    if (!QPrinterInfo::availablePrinters().isEmpty())
        GTEST_SKIP() << "this machine has a printer; the PDF fallback is not used";
    fillRows(70);
    ScriptedKeyState keys;
    auto module =
        std::make_unique<PrintModule>(handler, rg, defaults, keys, PrintServices{}, nullptr);
    const QString base = vltest::freshDir("fallback") + QStringLiteral("/sales");
    ui.chooseFile(base);  // no suffix: ".pdf" is added
    const auto out = module->commands().mnuPrint_Click();
    ASSERT_TRUE(out) << (ui.messages().empty() ? QString() : ui.messages()[0]);
    ASSERT_EQ(ui.shown().size(), 1u);
    EXPECT_EQ(ui.shown()[0].kind, ShownDialog::Kind::SaveFile);
    EXPECT_EQ(ui.shown()[0].text, "Print to PDF File");
    const PdfFacts facts = readPdf(base + ".pdf");
    EXPECT_TRUE(facts.isPdf);
    EXPECT_EQ(facts.pages, expectedPages(70, 792));
    EXPECT_EQ(facts.pages, out->pages);
    EXPECT_EQ(defaults.printJobCounter, 1);

    // Cancelling the file choice prints nothing and counts no job.
    ui.chooseFile(std::nullopt);
    EXPECT_FALSE(module->commands().mnuPrint_Click());
    EXPECT_EQ(defaults.printJobCounter, 1);
}

TEST_F(PrintUiTest, TheSetupFormShowsAndCollectsTheFields) {
    ASSERT_GE(defaults.printerFonts.size(), 1);
    PrintSetupLogic logic(handler, defaults);
    PrintSetupForm form(logic);
    EXPECT_EQ(form.formName(), "PrintSetup");
    EXPECT_EQ(form.windowTitle(), "Print Setup");
    logic.load(font + ",9,7,16,11,9,0.75,6");
    form.push();
    ASSERT_TRUE(form.fontList()->currentItem());
    EXPECT_EQ(form.fontList()->currentItem()->text(), font);
    EXPECT_EQ(form.fontList()->count(), defaults.printerFonts.size());
    const struct {
        const char* box;
        const char* text;
    } boxes[] = {{"HeaderSizeBox", "9"},         {"FooterSizeBox", "7"}, {"TitleSizeBox", "16"},
                 {"ColumnHeadingSizeBox", "11"}, {"BodySizeBox", "9"},   {"PageMarginBox", "0.75"},
                 {"ExtraColGapBox", "6"}};
    for (const auto& b : boxes) {
        QLineEdit* e = form.box(b.box);
        ASSERT_TRUE(e) << b.box;
        EXPECT_EQ(e->text(), b.text) << b.box;
    }

    form.box("BodySizeBox")->setText("none");
    form.okClicked();
    EXPECT_FALSE(logic.accepted());
    EXPECT_EQ(ui.messages().back(), "The Body Size must be a number of points greater than 0.");
    form.box("BodySizeBox")->setText("12");
    form.okClicked();
    EXPECT_TRUE(logic.accepted());
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(logic.specText(), font + ",9,7,16,11,12,0.75,6");
    form.reject();
    EXPECT_EQ(state.lastActions[0], "Cancel Print Setup");
}

TEST_F(PrintUiTest, AttachedCommandsAnswerTheMenuEntries) {
    window::MainWindow w(app, ui, &handler);
    ScriptedKeyState keys;
    PrintServices s;
    Recording wrec;
    s.openPrinter = [&](const PageGeometry&, const QString&) {
        return std::make_unique<RecordingSurface>(wrec);
    };
    s.setBusy = [](bool) {};
    auto module = attachPrintCommands(w.actions(), handler, rg, defaults, keys, s, &w);
    EXPECT_TRUE(w.actions().isAttached("mnuPrint"));
    EXPECT_TRUE(w.actions().isAttached("mnuSetup"));

    fillRows(2);
    rg.setHeaderValue(layout::row::kPrintingSpecs, "");
    ui.onForm("PrintSetup", [&](NamedForm& f) {
        auto& form = dynamic_cast<PrintSetupForm&>(f);
        form.push();
        form.box("TitleSizeBox")->setText("20");
        form.okClicked();
        return form.result() == QDialog::Accepted ? 1 : 0;
    });
    w.actions().trigger("mnuSetup");
    EXPECT_EQ(rg.headerValue(layout::row::kPrintingSpecs), font + ",8,8,20,10,10,0.5,12");
    w.actions().trigger("mnuPrint");
    const DrawnText* title = nullptr;
    for (const auto& t : wrec.texts)
        if (t.text == "Sales by Region" && t.size == 20) title = &t;
    EXPECT_TRUE(title);
    EXPECT_EQ(defaults.printJobCounter, 1);
}

}  // namespace
}  // namespace vl::print
