/*
 * Turns the report in the grid into an Excel workbook or a web page. exportReport derives one
 * group line from the grid and the family and gives it to both the table and the worded
 * definition, so the two agree, then hands both to the writer for the chosen kind. Everything runs
 * in a single protocol step.
 */
#include "reports/report_export.h"

#include "charts/chart_render.h"
#include "layout/headings.h"
#include "layout/report_grid.h"
#include "layout/shown_report.h"
#include "metadata/family_model.h"
#include "reports/definition_words.h"
#include "reports/html_export.h"
#include "reports/xlsx_export.h"

namespace vl::reports {

ExportKind exportKindOfPath(const QString& path) {
    if (path.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive)) return ExportKind::Xlsx;
    if (path.endsWith(QLatin1String(".html"), Qt::CaseInsensitive) ||
        path.endsWith(QLatin1String(".htm"), Qt::CaseInsensitive))
        return ExportKind::Html;
    return ExportKind::Text;
}

QString exportGroupLine(const layout::ReportGrid& grid, const FamilyModel* family) {
    // Without a family an empty model stands in, so the caption rests on the grid alone.
    const FamilyModel none;
    return layout::groupPanelCaption(grid, family ? *family : none);
}

QStringList exportDimensionNames(const FamilyModel* family) {
    QStringList names;
    if (family)
        for (const FamilyDimension& d : family->dimensions) names << d.name;
    return names;
}

bool exportReport(ErrorHandler& eh, const layout::ReportGrid& grid, const ExportSources& sources,
                  ExportKind kind, const QString& path) {
    Procedure p(eh, QStringLiteral("DoCopyReport"), QStringLiteral("Reports"));
    bool done = false;
    p.step([&] {
        const QString groupLine = exportGroupLine(grid, sources.family);
        const layout::ShownReport table = layout::shownReport(grid, groupLine);
        const std::vector<DefinitionLine> definition =
            definitionInWords(grid, groupLine, exportDimensionNames(sources.family));
        if (kind == ExportKind::Xlsx) {
            writeXlsx(table, definition, path);
        } else {
            // Every kind but Xlsx lands here, so the caller must settle Text beforehand.
            writeHtml(table, definition, path, charts::reportChartSvg(grid));
        }
        // Reached only when the writer returned without throwing.
        done = true;
    });
    return done;
}

}  // namespace vl::reports
