#pragma once
// The window side of the report workbench: the report area (title panel, group panel, the
// grid view, the heading editor) over the workbench's one report grid, the column
// building and heading commands, and the star diagram over the workbench's one family
// model. attachReportWindow creates it in the session (Session::attachments owns it),
// places the report area in the window's report frame and the star diagram in its family
// area, and attaches the commands mnuNewReport, mnuDelete, mnuHideColumn, mnuTitle,
// mnuColEdit and mnuClearAndRun, the window's report side (window::WindowReport: Esc,
// Ctrl+E, Backspace, the save question, the commands a run holds back, the title) and the
// window's sides of restart, lifecycle, New Report and batch (shell/window_sides.h).
//
// The workbench (reports/workbench.h) stays the owner of the grid, the family model, the
// lifecycle, New Report and the column builder; this only shows them and forwards events.
#include <QPointer>
#include <QWidget>

#include "layout/headings.h"
#include "layout/report_area.h"
#include "print/report_printer.h"
#include "reports/workbench.h"

namespace vl {
class FamilyDisplay;
}

namespace vl::window {
struct Session;
}

namespace vl::drill {
struct DrillParts;
}

namespace vl::charts {
class ReportChart;
}

namespace vl::print {
class PrintModule;
}

namespace vl::layout {
struct FormatCommandEnv;
}

namespace vl {
struct StudyServices;
struct BrowserServices;
}  // namespace vl

namespace vl::reports {

struct ReportWindow {
    ReportWindow(window::Session& s, ReportWorkbench& bench);
    // Deletes the report area and the star diagram: they show the workbench's grid and
    // family, which must not go before them.
    ~ReportWindow();

    window::Session& session;
    ReportWorkbench& bench;
    layout::ReportTexts texts;
    // The headings' window side (the report area's panels, the status bar, the editor).
    std::unique_ptr<layout::HeadingView> headingView;
    layout::HeadingCommands headings;
    QPointer<layout::ReportArea> area;       // in the main window
    FamilyDisplay* familyDisplay = nullptr;  // the star diagram, when one is attached
    QPointer<QWidget> familyWidget;          // the same, as the window's widget
    drill::DrillParts* drill = nullptr;      // the drill commands (shell/window_drill.h)
    charts::ReportChart* chart = nullptr;    // the report's chart (shell/window_chart.h)
    // The page printed after the table (the chart's, shell/window_chart.h).
    print::ExtraPage afterPrintedTable;
    // The print and format commands, the studies' and the browser's services (all owned by the
    // session), as attached; null until they are (the browser's without a connection).
    print::PrintModule* printing = nullptr;
    layout::FormatCommandEnv* formatting = nullptr;
    StudyServices* studies = nullptr;
    const BrowserServices* browser = nullptr;
};

// The printing settings of a blank report from the session's print defaults.
layout::PrintingSpecs blankPrintingSpecs(const window::Session& s);

// Creates the window side in `s` over `bench` and attaches it to `s.window`. Returns it
// (owned by the session).
ReportWindow& attachReportWindow(window::Session& s, ReportWorkbench& bench);

// The star diagram of the family display in the window's upper work area, with its
// calls into the report (the group double click, the group panel, the headings).
// attachReportWindow calls it; nothing happens without a data connection.
void attachFamilyDisplay(ReportWindow& work);

}  // namespace vl::reports
