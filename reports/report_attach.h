#pragma once
// The report work of one program run, attached to the main window: the report grid and
// its widgets, column building, headings and titles, and New and Close. attachReportWork
// creates it in the session (Session::parts owns it), places the report area in the
// window's report frame and attaches the commands mnuNewReport, mnuClose, mnuDelete,
// mnuHideColumn, mnuTitle, mnuColEdit and mnuClearAndRun, the window's hooks (Esc,
// Ctrl+E, Backspace, the save question of Exit) and the restart hooks that touch the
// report grid and the family model (readfamily, the base group cells, the column
// fix-up, the group panel, the titles).
//
// Seams left to other subsystems (all on the returned object, unset = skipped):
// lifecycle.hooks().saveReport / saveAsReport (persistence), columns.hooks()
// .enterColumnCalculation (formula columns), familyDisplay (the star diagram, drawn by
// readfamily), the run (mnuCreateReport, triggered by Clear Rows and Run).
#include "layout/column_build.h"
#include "layout/headings.h"
#include "layout/report_area.h"
#include "layout/report_grid.h"
#include "reports/new_close.h"

namespace vl {
class FamilyDisplay;
}

namespace vl::window {
struct Session;
}

namespace vl::reports {

struct ReportWork {
    explicit ReportWork(window::Session& s);

    window::Session& session;
    layout::ReportGrid grid;
    layout::ReportTexts texts;
    layout::ColumnBuilder columns;
    layout::HeadingCommands headings;
    ReportLifecycle lifecycle;
    layout::ReportArea* area = nullptr;      // owned by the main window
    FamilyDisplay* familyDisplay = nullptr;  // the star diagram, when one is attached

    // The print settings string of a blank report.
    layout::PrintingSpecs printingSpecs() const;
};

// Creates the report work in `s` and attaches it to `s.window`. Returns it (owned by the
// session).
ReportWork& attachReportWork(window::Session& s);

// The star diagram of the family display in the window's upper work area, with its
// restart hooks and its calls into the report (the group double click, the group panel,
// the headings). attachReportWork calls it; nothing happens without a data connection.
void attachFamilyDisplay(ReportWork& work);

}  // namespace vl::reports
