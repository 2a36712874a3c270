/*
 * Lets report functions that work on a bare grid model be called with the program's ReportGrid.
 * Apart from shapeOf, each overload unpacks the model and the counts or setting its namesake needs
 * and passes the result through.
 */
#include "reports/report_grid_io.h"

namespace vl::reports {

ReportShape shapeOf(const layout::ReportGrid& grid) {
    return {grid.columnCount(), grid.attributeCount()};
}

QString GetRepDefFromSS(const layout::ReportGrid& grid) {
    // The GridModel argument selects the two-argument overload, so this does not call itself.
    return GetRepDefFromSS(grid.model(), grid.columnCount());
}

bool LoadSSFromRepDef(ErrorHandler& eh, layout::ReportGrid& grid, const CurrentReport& current) {
    return LoadSSFromRepDef(eh, grid.model(), current, eh.app().databaseType);
}

void installReportDataWriter(ErrorHandler& eh, const layout::ReportGrid& grid) {
    // The count is fetched when the callback runs, so later column changes are seen.
    installReportDataWriter(eh, grid.model(), [&grid] { return grid.columnCount(); });
}

bool DoCopyReport(ErrorHandler& eh, const layout::ReportGrid& grid, const CopyOptions& options,
                  ClipboardSink& clipboard) {
    return DoCopyReport(eh, grid.model(), shapeOf(grid), options, clipboard);
}

bool copyReportToFile(ErrorHandler& eh, const layout::ReportGrid& grid, const CopyOptions& options,
                      const QString& path) {
    return copyReportToFile(eh, grid.model(), shapeOf(grid), options, path);
}

bool mnuCopyReport_Click(ErrorHandler& eh, CopyReportLogic& logic, NamedForm& form,
                         const layout::ReportGrid& grid, ClipboardSink& clipboard) {
    return mnuCopyReport_Click(eh, logic, form, grid.model(), shapeOf(grid), clipboard);
}

}  // namespace vl::reports
