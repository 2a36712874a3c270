#pragma once
// The report definition and Copy Report operations on the program's report grid: the same
// functions as reports/report_definition.h and reports/copy_report.h, taking N and A from
// the grid's counts and the database type from the application state. Errors as there.
#include "layout/report_grid.h"
#include "reports/copy_report.h"
#include "reports/report_definition.h"

namespace vl::reports {

// N and A of the report in the grid.
ReportShape shapeOf(const layout::ReportGrid& grid);

// The definition text of the report in the grid (its current N columns).
QString GetRepDefFromSS(const layout::ReportGrid& grid);
// Pastes and normalises the published definition; the database type is the family's
// (AppState::databaseType).
bool LoadSSFromRepDef(ErrorHandler& eh, layout::ReportGrid& grid, const CurrentReport& current);
// The diagnostic log ends with the snapshot of this grid (see installReportDataWriter).
void installReportDataWriter(ErrorHandler& eh, const layout::ReportGrid& grid);

bool DoCopyReport(ErrorHandler& eh, const layout::ReportGrid& grid, const CopyOptions& options,
                  ClipboardSink& clipboard);
bool copyReportToFile(ErrorHandler& eh, const layout::ReportGrid& grid, const CopyOptions& options,
                      const QString& path);
bool mnuCopyReport_Click(ErrorHandler& eh, CopyReportLogic& logic, NamedForm& form,
                         const layout::ReportGrid& grid, ClipboardSink& clipboard);

}  // namespace vl::reports
