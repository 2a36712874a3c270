#pragma once
// Copy Report's non-text destinations: the report in the grid as an Excel workbook or a
// web page (xlsx_export.h, html_export.h), chosen by the file name's extension on the
// command line and by the dialog's format choice in the window.
//
// exportReport runs under the error protocol (procedure "DoCopyReport", module
// "Reports"): a file that cannot be written is handed to the ErrorHandler and the call
// returns false; an earlier file of that name stays as it was.
#include <QString>
#include <QStringList>

#include "app/error_handler.h"

namespace vl {
struct FamilyModel;
}
namespace vl::layout {
class ReportGrid;
}

namespace vl::reports {

enum class ExportKind { Text, Xlsx, Html };

// ".xlsx" gives Xlsx, ".html" and ".htm" Html (either case); anything else Text.
ExportKind exportKindOfPath(const QString& path);

// What an export reads besides the grid: the family (for the group line's default
// groups and the dimension names). A web page shows the report's chart, drawn from the
// grid (none when the report has no chart).
struct ExportSources {
    const FamilyModel* family = nullptr;
};

// The group line of the report in the grid ("for ..." or "No Constraints").
QString exportGroupLine(const layout::ReportGrid& grid, const FamilyModel* family);
QStringList exportDimensionNames(const FamilyModel* family);

// Writes the report to `path` as `kind` (Xlsx or Html). True when written.
bool exportReport(ErrorHandler& eh, const layout::ReportGrid& grid, const ExportSources& sources,
                  ExportKind kind, const QString& path);

}  // namespace vl::reports
