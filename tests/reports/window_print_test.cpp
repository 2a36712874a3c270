// Print and Print Setup from the real main window on a sample report: the font check
// against the printer's fonts, the setup form, and the pages written by QPrinter into the
// PDF file the user chooses when the desktop has no printer.
#include <gtest/gtest.h>

#include <QFile>
#include <QFontDatabase>
#include <QLineEdit>
#include <QListWidget>
#include <QPrinterInfo>
#include <QRegularExpression>

#include "print/forms/print_setup_form.h"
#include "print/print_commands.h"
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

}  // namespace
}  // namespace vl::reports
