// Print and Print Setup from the real main window on a sample report: the font check
// against the printer's fonts, the setup form, and the pages written by QPrinter into the
// PDF file the user chooses when the desktop has no printer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QLineEdit>
#include <QListWidget>
#include <QPrinterInfo>
#include <QRegularExpression>

#include "app/window/startup.h"
#include "print/forms/print_setup_form.h"
#include "print/print_commands.h"
#include "reports/chooser.h"
#include "reports/headless.h"
#include "reports/report_window.h"
#include "tests/support/test_env.h"
#include "tools/sample.h"
#include "tools/sample_reports.h"
#include "ui/scripted_interaction.h"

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

class WindowPrintTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder = vltest::freshDir(QStringLiteral("windowprint"));
        sample::SampleOptions o;
        o.folder = folder;
        o.factRows = 1000;
        sample::generate(o);
        sample::writeSampleReports(folder + "/Query", folder + "/VLMETA.MDB");
        fonts = QFontDatabase::families();
        ASSERT_FALSE(fonts.isEmpty());

        window::StartupServices sv;
        sv.probePrinter = [] { return true; };
        sv.printerFonts = [this] { return fonts; };
        sv.createEngine = [] { return engine::createEngine(); };
        sv.createMetadataStore = window::createMetaStore;
        sv.setupRegistryInfo = [this](Session& s) {
            s.settings.metadataPath = folder + "/VLMETA.MDB";
            s.settings.systemDB = folder + "/NodalGrp.MDW";
            s.settings.localQueryPath = folder + "/Query";
            s.engine->setSystemDB(s.settings.systemDB);
            s.meta->OpenMetaWkSpc();
        };
        sv.openEnvironment = window::openDataEnvironment;
        sv.attachSubsystems = [this](Session& s) { work = &attachInteractiveReports(s); };
        window::StartupOptions opts;
        opts.splash = false;
        int code = 0;
        session = window::startVelmora(ui, sv, opts, &code,
                                       vltest::freshDir("windowprint_program") + "/velmora");
        ASSERT_NE(session, nullptr) << code;
        ASSERT_NE(work, nullptr);
        session->window->show();
        QApplication::processEvents();
    }

    layout::ReportGrid& grid() { return work->bench.grid(); }
    void trigger(const char* name) {
        session->window->actions().trigger(QString::fromLatin1(name));
    }
    void openReport(const QString& file) {
        ui.onForm("frmOpenRep", [file](NamedForm& f) {
            ReportChooser& c = static_cast<ChooserForm&>(f).chooser();
            for (int i = 0; i < c.tree().size(); ++i) {
                if (c.tree().node(i).tag.endsWith("|" + file)) {
                    c.nodeClick(i);
                    c.cmdOpenRep();
                    return 1;
                }
            }
            ADD_FAILURE() << "the chooser does not list " << file.toStdString();
            return 0;
        });
        trigger("mnuopen");
        ASSERT_EQ(session->app.reportName, file);
    }

    QString folder;
    QStringList fonts;
    ScriptedInteraction ui;
    std::unique_ptr<Session> session;
    ReportWindow* work = nullptr;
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
