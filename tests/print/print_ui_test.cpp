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
#include "tests/support/panel_window_status.h"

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

// The real printer with a record of what went onto it: every call is passed on to the
// QPrinter surface, whose font metrics decide the layout.
class RecordingPdfSurface : public PrintSurface {
  public:
    RecordingPdfSurface(std::unique_ptr<PrintSurface> real, Recording& rec)
        : real_(std::move(real)), rec_(rec) {
        rec_.pages = 1;
    }
    void setFont(const QString& name, double size) override {
        real_->setFont(name, size);
        font_ = name;
        size_ = size;
    }
    double textWidth(const QString& text) const override { return real_->textWidth(text); }
    void drawText(const QString& text, double x, double y) override {
        real_->drawText(text, x, y);
        rec_.texts.push_back({rec_.pages, text, x, y, size_, font_});
        widths_.push_back(real_->textWidth(text));
    }
    void drawRule(double x1, double y, double x2, double w) override {
        real_->drawRule(x1, y, x2, w);
        rec_.rules.push_back({rec_.pages, x1, y, x2, w});
    }
    void newPage() override {
        real_->newPage();
        ++rec_.pages;
    }
    void endDocument() override {
        real_->endDocument();
        ++rec_.endCount;
    }
    // The drawn width of the i-th text, in its own font.
    double drawnWidth(size_t i) const { return widths_[i]; }

  private:
    std::unique_ptr<PrintSurface> real_;
    Recording& rec_;
    QString font_;
    double size_ = 0;
    std::vector<double> widths_;
};

TEST_F(PrintUiTest, WideColumnsShrinkTheFontsAndGoOnPagesBesideTheRowsInTheRealPdf) {
    // Two row headers and three data columns, each far wider than a third of the page:
    // the fonts shrink until the row headers and the widest data column fit, then every
    // data column takes a page beside the same rows, band after band.
    rg.DeleteAllRows();
    makeReport({"Region", "City", "Amount\r\nFirst", "Amount\r\nSecond", "Third"}, 2);
    const QString wide1(48, 'M'), wide2(40, 'W'), wide3(44, 'H');
    const int rows = 150;
    for (int r = 0; r < rows; ++r)
        setRow(r, {QStringLiteral("Region %1").arg(r), QStringLiteral("City %1").arg(r),
                   wide1 + QString::number(r), wide2 + QString::number(r),
                   wide3 + QString::number(r)});
    const QString path = vltest::freshDir("pdfwide") + QStringLiteral("/wide.pdf");
    PrintJob j = job();
    j.specs = defaultPrintSpecs(defaults);
    j.page = pageGeometry(defaults);
    const double left = 36 - 14, right = 612 - 36, room = 612 - 2 * 36;
    PrintOutcome out;
    {
        RecordingPdfSurface s(openPdfPrinter(path, j.page, "Wide"), rec);
        // Row headers + the widest data column + one gap per row header, measured in the
        // printer's own font metrics at a heading size and the same body size.
        auto total = [&](double size) {
            auto widest = [&](int col) {
                s.setFont(font, size);
                double w = s.textWidth(rg.cellText(col, layout::row::kHeading));
                for (int r = 0; r < rows; ++r)
                    w = std::max(w, s.textWidth(rg.cellText(col, layout::row::kFirstResult + r)));
                return w;
            };
            return widest(4) + widest(5) + std::max({widest(6), widest(7), widest(8)}) + 2 * 12;
        };
        ASSERT_GT(total(10), room) << "the columns must be too wide at the stored sizes";
        double expected = 10;
        while (total(expected) > room && expected > 4) expected -= 1;
        out = printReportPages(rg, j, s);
        EXPECT_EQ(out.bodySize, expected);
        EXPECT_EQ(out.columnHeadingSize, expected);

        // Nothing crosses the right edge; data texts end on their column's right edge.
        for (size_t i = 0; i < rec.texts.size(); ++i) {
            const DrawnText& t = rec.texts[i];
            if (t.text.startsWith("Printed: ") || t.text == "Wide" || t.text.startsWith("Page "))
                continue;
            EXPECT_LE(t.x + s.drawnWidth(i), right + 0.01) << t.text.toStdString();
            EXPECT_GE(t.x, left - 0.01) << t.text.toStdString();
        }
    }
    // Page order: per band of rows, one page per data column, the rows repeated.
    ASSERT_EQ(out.pages % 3, 0) << out.pages;
    for (int page = 1; page <= out.pages; ++page) {
        const int column = (page - 1) % 3;  // 0, 1, 2: which data column this page holds
        const QString firstHeading = column == 0 ? "First" : column == 1 ? "Second" : "Third";
        EXPECT_TRUE(rec.find(page, firstHeading)) << page;
        EXPECT_TRUE(rec.find(page, "Region")) << page;
        EXPECT_TRUE(rec.find(page, QStringLiteral("Page %1").arg(page))) << page;
        if (column > 0) {
            // The same rows as the band's first page.
            QStringList here, first;
            for (const DrawnText& t : rec.on(page))
                if (t.text.startsWith("Region ")) here << t.text;
            for (const DrawnText& t : rec.on(page - column))
                if (t.text.startsWith("Region ")) first << t.text;
            EXPECT_EQ(here, first) << page;
        }
    }
    // Every row printed once per data column, with each of its values.
    for (int r = 0; r < rows; ++r) {
        int seen = 0;
        for (const DrawnText& t : rec.texts)
            if (t.text == QStringLiteral("Region %1").arg(r)) ++seen;
        EXPECT_EQ(seen, 3) << r;
        for (const QString& v : {wide1, wide2, wide3})
            EXPECT_TRUE(rec.pageOf(v + QString::number(r))) << r;
    }
    // A two-line heading beside one-line ones: the one-line heading stands on the bottom
    // line of the block.
    const DrawnText* amount = rec.find(1, "Amount");
    const DrawnText* region = rec.find(1, "Region");
    const DrawnText* firstLine = rec.find(1, "First");
    ASSERT_TRUE(amount && region && firstLine);
    EXPECT_DOUBLE_EQ(region->y, firstLine->y);
    EXPECT_DOUBLE_EQ(firstLine->y - amount->y, out.columnHeadingSize);
    const PdfFacts facts = readPdf(path);
    EXPECT_TRUE(facts.isPdf);
    EXPECT_EQ(facts.pages, out.pages);
}

TEST_F(PrintUiTest, AnInterruptedJobLeavesThePagesGeneratedInTheRealPdf) {
    rg.DeleteAllRows();
    fillRows(300);
    const struct {
        int stopBefore;  // the page whose start sees the interrupt
        int pages;       // pages in the file
    } cases[] = {{2, 1}, {3, 2}};
    for (const auto& c : cases) {
        const QString path = vltest::freshDir("pdfstop") + QStringLiteral("/stop.pdf");
        PrintJob j = job();
        j.specs = defaultPrintSpecs(defaults);
        j.page = pageGeometry(defaults);
        int asked = 0;
        PrintOutcome out;
        {
            auto surface = openPdfPrinter(path, j.page, "Sales by Region");
            ASSERT_TRUE(surface);
            out = printReportPages(rg, j, *surface, [&] { return ++asked == c.stopBefore; });
        }
        EXPECT_TRUE(out.interrupted);
        EXPECT_EQ(out.pages, c.pages);
        EXPECT_EQ(readPdf(path).pages, c.pages) << c.stopBefore;
    }
}

// The desktop's printer and fonts for a report whose groups have no default names.
struct DesktopHost : DesktopPrintHost {
    using DesktopPrintHost::DesktopPrintHost;
    QString defaultGroupName(int) const override { return QString(); }
};

TEST_F(PrintUiTest, WithoutASystemPrinterPrintGoesToThePdfFileTheUserChooses) {
    if (!QPrinterInfo::availablePrinters().isEmpty())
        GTEST_SKIP() << "this machine has a printer; the PDF fallback is not used";
    fillRows(70);
    ScriptedKeyState keys;
    DesktopHost host(handler.ui());
    NoBusyPointer noBusy;
    auto module = std::make_unique<PrintModule>(handler, rg, defaults, keys, host, noBusy,
                                                PrintServices{}, nullptr);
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
    vltest::PanelWindowStatus status;
    window::MainWindow w(app, ui, status, &handler);
    ScriptedKeyState keys;
    PrintServices s;
    // Every document goes to the recording.
    struct RecordingHost : PrintHost {
        explicit RecordingHost(Recording& r) : rec(r) {}
        std::unique_ptr<PrintSurface> openPrinter(const PageGeometry&, const QString&) override {
            return std::make_unique<RecordingSurface>(rec);
        }
        QString defaultGroupName(int) const override { return QString(); }
        QString installedFont(const QString&) const override { return QString(); }
        Recording& rec;
    };
    Recording wrec;
    RecordingHost host(wrec);
    NoBusyPointer noBusy;
    auto module =
        attachPrintCommands(w.actions(), handler, rg, defaults, keys, host, noBusy, s, &w);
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
