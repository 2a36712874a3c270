/*
 * Gives print tests a report grid, default settings and a drawing target whose output can be
 * computed by hand. A test fills the grid with makeReport and setRow, adjusts the job from job(),
 * and calls print, which runs the page printer on a RecordingSurface. The surface writes each text
 * and rule, with its page number, into the shared Recording, and the test then searches that.
 * Because widths depend only on character count and font size, expected positions are exact.
 */
#pragma once
// A report grid under a scripted error protocol, and a print surface that records what
// is drawn with fixed font metrics: every character is half the font size wide.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/app_state.h"
#include "app/error_handler.h"
#include "app/settings.h"
#include "grid/text_measurer.h"
#include "layout/report_grid.h"
#include "print/print_defaults.h"
#include "print/print_surface.h"
#include "print/report_printer.h"
#include "tests/app/qt_print.h"
#include "tests/support/test_env.h"
#include "ui/scripted_interaction.h"

namespace vl::print {

inline constexpr double kCharWidth = 0.5;  // of the font size

// A text of several lines is as wide as its longest line: "Amount" over "First" at size 10 gives 6
// * 10 * 0.5 = 30. Empty text gives 0.
inline double fixedWidth(const QString& text, double size) {
    double widest = 0;
    for (const QString& line : headingLines(text))
        widest = std::max(widest, line.size() * size * kCharWidth);
    return widest;
}

struct DrawnText {
    int page;
    QString text;
    double x, y, size;
    QString font;
};
struct DrawnRule {
    int page;
    double x1, y, x2, width;
};

// What a document put on its pages.
struct Recording {
    std::vector<DrawnText> texts;
    std::vector<DrawnRule> rules;
    int pages = 0;
    int endCount = 0;

    std::vector<DrawnText> on(int page) const {
        std::vector<DrawnText> out;
        for (const auto& t : texts)
            if (t.page == page) out.push_back(t);
        return out;
    }
    // Matches the whole text and returns the first one drawn on that page, or null. The pointer
    // refers into texts, so further drawing may invalidate it.
    const DrawnText* find(int page, const QString& text) const {
        for (const auto& t : texts)
            if (t.page == page && t.text == text) return &t;
        return nullptr;
    }
    int pageOf(const QString& text) const {
        for (const auto& t : texts)
            if (t.text == text) return t.page;
        // Pages are numbered from 1, so 0 means the text was not drawn and the result can be
        // tested as a boolean.
        return 0;
    }
};

class RecordingSurface : public PrintSurface {
  public:
    // Only the page number starts again; texts, rules and endCount carry on, so a second document
    // on the same Recording adds to the first.
    explicit RecordingSurface(Recording& rec) : rec_(rec) { rec_.pages = 1; }
    void setFont(const QString& name, double size) override {
        font_ = name;
        size_ = size;
    }
    // Measures at the size last set, so setFont must come first; before it the size is 0 and so is
    // every width.
    double textWidth(const QString& text) const override { return fixedWidth(text, size_); }
    void drawText(const QString& text, double x, double y) override {
        rec_.texts.push_back({rec_.pages, text, x, y, size_, font_});
    }
    void drawRule(double x1, double y, double x2, double w) override {
        rec_.rules.push_back({rec_.pages, x1, y, x2, w});
    }
    void newPage() override { ++rec_.pages; }
    void endDocument() override { ++rec_.endCount; }

  private:
    Recording& rec_;
    QString font_;
    double size_ = 0;
};

class PrintTest : public ::testing::Test {
  protected:
    PrintTest() {
        app.applicationFolder = vltest::freshDir(QStringLiteral("app"));
        rg.model().setTextMeasurer(std::make_shared<grid::FixedWidthMeasurer>(100));
        rg.ClearSetupArea(layout::PrintingSpecs::defaults(QStringLiteral("Arial")));
        defaults.setAllFonts(QStringLiteral("Arial"));
    }

    // A report with the given headings (row 72); the first `a` columns are row headers.
    void makeReport(const QStringList& headings, int a) {
        // The column count is set before the cells are filled, and each column is unhidden so that
        // it takes part in the report.
        rg.setColumnCount(static_cast<int>(headings.size()));
        rg.setAttributeCount(a);
        for (int i = 0; i < headings.size(); ++i) {
            rg.setCellText(layout::kFirstReportCol + i, layout::row::kHeading, headings[i]);
            rg.SetHideFlag(layout::kFirstReportCol + i, layout::kFalse);
        }
    }
    // Result row `r` (0-based) with one text per report column.
    void setRow(int r, const QStringList& texts) {
        for (int i = 0; i < texts.size(); ++i)
            rg.model().setText(layout::kFirstReportCol + i, layout::row::kFirstResult + r,
                               texts[i]);
    }

    PrintJob job() {
        PrintJob j;
        // Specs and page are taken from defaults at the time of the call, so a test changes
        // defaults first or overwrites these fields afterwards.
        j.specs = defaultPrintSpecs(defaults);
        j.page = pageGeometry(defaults);
        j.title = QStringLiteral("Sales");
        j.constraintsLine = QStringLiteral("No Constraints");
        j.printedOn = QDate(1996, 6, 3);
        return j;
    }

    PrintOutcome print(const PrintJob& j, const std::function<bool()>& interrupt = {}) {
        // Each call prints on a new surface but into the same rec. An empty interrupt means that
        // the job is not asked to stop.
        RecordingSurface s(rec);
        return printReportPages(rg, j, s, interrupt);
    }

    // Members are built in this order and the later ones use the earlier: handler takes the five
    // above it, and rg takes handler. Keep the order when adding fields.
    AppState app;
    Settings settings;
    InstallationSettings install;
    ErrorState state;
    ScriptedInteraction ui;
    ErrorHandler handler{app, settings, install, state, ui};
    layout::ReportGrid rg{handler};
    PrintDefaults defaults;
    Recording rec;
};

}  // namespace vl::print
