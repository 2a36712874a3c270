// Print and Print Setup from the real main window on a sample report: the font check
// against the printer's fonts, the setup form, and the pages written by QPrinter into the
// PDF file the user chooses when the desktop has no printer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTimer>

#include "print/forms/print_setup_form.h"
#include "print/print_commands.h"
#include "print/qt_print_surface.h"
#include "tests/reports/window_fixture.h"

namespace vl::reports {
namespace {

using window::Session;

int pdfPages(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QByteArray data = f.readAll();
    if (!data.startsWith("%PDF-")) return -1;
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?![a-zA-Z])"));
    int n = 0;
    for (auto it = page.globalMatch(QString::fromLatin1(data)); it.hasNext(); it.next()) ++n;
    return n;
}

class WindowPrintTest : public test::WindowFixture {
  protected:
    void SetUp() override {
        makeSample(QStringLiteral("windowprint"), {.factRows = 1000, .sampleReports = true});
        fonts = QFontDatabase::families();
        ASSERT_FALSE(fonts.isEmpty());

        // The printer offers the desktop's fonts.
        kept = start({.queryFolder = folder + "/Query",
                      .programFile = vltest::freshDir("windowprint_program") + "/velmora",
                      .printerFonts = fonts,
                      .show = true,
                      .settle = true});
        ASSERT_NE(session, nullptr);
        ASSERT_NE(work, nullptr);
    }

    void openReport(const QString& file) {
        chooseReportFile(file);
        trigger("mnuopen");
        ASSERT_EQ(session->app.reportName, file);
    }

    QStringList fonts;
};

TEST_F(WindowPrintTest, PrintChecksTheFontAndWritesThePagesOfTheRunReport) {
    if (!QPrinterInfo::availablePrinters().isEmpty())
        GTEST_SKIP() << "this machine has a printer; the PDF file is not used";
    openReport("rep00001.qry");
    trigger("mnuCreateReport");
    ASSERT_EQ(session->app.commandState, "RUN REPORT");
    ASSERT_TRUE(session->window->actions().action("mnuPrint")->isEnabled());

    // A font the printer does not offer: the message, then the setup form, whose choice
    // is stored with the report and printed with.
    const QString spec = grid().headerValue(layout::row::kPrintingSpecs);
    grid().setHeaderValue(layout::row::kPrintingSpecs,
                          "No Such Font Family" + spec.mid(spec.indexOf(',')));
    const QString font = fonts.first();
    ui.onForm("PrintSetup", [&](NamedForm& f) {
        auto& form = dynamic_cast<print::PrintSetupForm&>(f);
        form.push();
        const auto items = form.fontList()->findItems(font, Qt::MatchExactly);
        if (items.isEmpty()) return 0;
        form.fontList()->setCurrentItem(items.first());
        form.box("BodySizeBox")->setText("9");
        form.okClicked();
        return form.result() == QDialog::Accepted ? 1 : 0;
    });
    const QString pdf = vltest::freshDir("windowprint_pdf") + "/sales.pdf";
    ui.chooseFile(pdf);
    ui.clearRecord();
    const int jobs = session->print.printJobCounter;
    trigger("mnuPrint");
    ASSERT_GE(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0], print::fontMissingMessage("No Such Font Family"));
    EXPECT_TRUE(grid().headerValue(layout::row::kPrintingSpecs).startsWith(font + ",8,8,14,10,9,"))
        << grid().headerValue(layout::row::kPrintingSpecs).toStdString();
    EXPECT_EQ(session->print.printJobCounter, jobs + 1);
    const int pages = pdfPages(pdf);
    EXPECT_GE(pages, 1);

    // Printed again: no question about the font, the same pages.
    const QString again = vltest::freshDir("windowprint_pdf2") + "/sales.pdf";
    ui.chooseFile(again);
    ui.clearRecord();
    trigger("mnuPrint");
    EXPECT_TRUE(ui.messages().empty());
    EXPECT_EQ(session->print.printJobCounter, jobs + 2);
    EXPECT_EQ(pdfPages(again), pages);
}

// The printout's progress strip: its Cancel ends the document with the pages generated
// so far, and F10 pressed on the keyboard asks the interruption question (Yes ends it
// too); the strip goes when the printout ends.
TEST_F(WindowPrintTest, CancelAndF10EndThePrintoutWithThePagesSoFar) {
    if (!QPrinterInfo::availablePrinters().isEmpty())
        GTEST_SKIP() << "this machine has a printer; the PDF file is not used";
    openReport("rep00001.qry");
    trigger("mnuCreateReport");
    ASSERT_EQ(session->app.commandState, "RUN REPORT");
    const QString spec = grid().headerValue(layout::row::kPrintingSpecs);
    // Large type: many pages. The desktop's own font, not the first installed one: a
    // compact face (the URW fonts sort first) can fit the sample on one page.
    const QString desktop = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    const QString font = fonts.contains(desktop) ? desktop : fonts.first();
    grid().setHeaderValue(layout::row::kPrintingSpecs,
                          font + ",8,8,14,10,30," + spec.section(',', 6));
    const QString all = vltest::freshDir("windowprint_all") + "/all.pdf";
    ui.chooseFile(all);
    trigger("mnuPrint");
    const int pages = pdfPages(all);
    ASSERT_GE(pages, 2);

    QStatusBar* bar = session->window->statusWidget();
    auto* cancel = bar->findChild<QPushButton*>("ActivityCancel");
    auto* text = bar->findChild<QLabel*>("ActivityText");
    ASSERT_TRUE(cancel && text);
    // `act` runs at the start of page 2 (the strip says so), from the printout's events.
    const auto printStoppingAtPage2 = [&](const QString& pdf, const std::function<void()>& act) {
        QTimer t;
        t.setInterval(0);
        bool done = false;
        QObject::connect(&t, &QTimer::timeout, [&] {
            if (!done && cancel->isVisible() && text->text() == "Printing page 2") {
                done = true;
                act();
            }
        });
        t.start();
        ui.chooseFile(pdf);
        trigger("mnuPrint");
        t.stop();
        EXPECT_TRUE(done);
        EXPECT_FALSE(cancel->isVisible());
        return pdfPages(pdf);
    };
    ui.clearRecord();
    EXPECT_EQ(printStoppingAtPage2(vltest::freshDir("windowprint_c") + "/c.pdf",
                                   [&] { cancel->click(); }),
              1);
    EXPECT_TRUE(ui.messages().empty());
    // Esc ends the printout too, and does nothing else (the report area keeps its mode).
    const bool expanded = session->app.reportExpanded;
    EXPECT_EQ(printStoppingAtPage2(vltest::freshDir("windowprint_esc") + "/e.pdf",
                                   [&] {
                                       QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape,
                                                     Qt::NoModifier);
                                       QApplication::sendEvent(session->window.get(), &esc);
                                   }),
              1);
    EXPECT_EQ(session->app.reportExpanded, expanded);
    EXPECT_TRUE(ui.messages().empty());

    ui.answer(Answer::Yes);
    EXPECT_EQ(printStoppingAtPage2(vltest::freshDir("windowprint_f10") + "/f.pdf",
                                   [&] {
                                       QKeyEvent f10(QEvent::KeyPress, Qt::Key_F10, Qt::NoModifier);
                                       QApplication::sendEvent(session->window.get(), &f10);
                                   }),
              1);
    EXPECT_EQ(ui.messages(), std::vector<QString>{print::interruptQuestion()});
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_F10, Qt::NoModifier);
    QApplication::sendEvent(session->window.get(), &up);
}

// The font stored with the sample reports is not on this desktop: the print falls back to
// the installed font of the same kind without a question, and the report keeps its font.
TEST_F(WindowPrintTest, AMissingFontOfAKnownKindPrintsInTheDesktopsFontOfThatKind) {
    if (!QPrinterInfo::availablePrinters().isEmpty())
        GTEST_SKIP() << "this machine has a printer; the PDF file is not used";
    openReport("rep00001.qry");
    trigger("mnuCreateReport");
    ASSERT_EQ(session->app.commandState, "RUN REPORT");
    const QString spec = grid().headerValue(layout::row::kPrintingSpecs);
    ASSERT_TRUE(spec.startsWith("Times New Roman,")) << spec.toStdString();
    if (fonts.contains("Times New Roman")) GTEST_SKIP() << "this desktop has Times New Roman";
    const QString serif = print::installedFontLike("Times New Roman");
    ASSERT_TRUE(fonts.contains(serif)) << serif.toStdString();
    EXPECT_NE(serif, print::installedFontLike("Arial"));

    const QString pdf = vltest::freshDir("windowprint_fallback") + "/sales.pdf";
    ui.chooseFile(pdf);
    ui.clearRecord();
    session->app.reportChanged = false;
    trigger("mnuPrint");
    EXPECT_TRUE(ui.messages().empty()) << ui.messages()[0].toStdString();
    EXPECT_GE(pdfPages(pdf), 1);
    // The pages are set in the fallback font, which the PDF names.
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains(QString(serif).remove(' ').toLatin1())) << serif.toStdString();
    EXPECT_EQ(grid().headerValue(layout::row::kPrintingSpecs), spec);
    EXPECT_FALSE(session->app.reportChanged);
}

}  // namespace
}  // namespace vl::reports
