/*
 * Collects, after a run, the reasons its result is not the whole report. Cut rows come first, then
 * one pass over the data columns from left to right adds at most one reason for each calculation
 * that has no value to show. Grid and family are read as they stand now, so the call belongs right
 * after the run, before either changes.
 */
#include "reports/run_outcome.h"

#include "app/utility.h"
#include "layout/formula_columns.h"
#include "layout/report_grid.h"

namespace vl::reports {

QStringList incompleteResultReasons(const layout::ReportGrid& grid, const FamilyModel& family,
                                    int rowsCut, const QStringList& rowsHad) {
    QStringList out;
    if (rowsCut > 0)
        out << QStringLiteral(
                   "The report was cut: %1 result rows did not fit into the grid and were not "
                   "loaded")
                       .arg(rowsCut) +
                   (rowsHad.isEmpty()
                        ? QString()
                        : "; the database had " + rowsHad.join(QStringLiteral(", "))) +
                   ".";
    for (int c = grid.firstDataCol(); c <= grid.lastReportCol(); ++c) {
        const QString agg = grid.GetAggregationType(c);
        const QString field = grid.GetColField(c);
        // Letters count from the first report column, not from the first data column: the grid
        // column kFirstReportCol is number 1.
        const QString letter = ColumnLetters(c - layout::kFirstReportCol + 1);
        if (agg == layout::kAggCalculation) {
            // The same lookup the column building makes when it fetches the measure's atoms.
            if (family.factList.indexOf(field + "*") < 0)
                out << "Column " + letter +
                           ": Could not find definition for calculation = " + field + ".";
        } else if (agg == layout::kAggColumnCalculation) {
            // Tested before the general check so that a column gets one reason, not two: column C
            // with the formula "A/C" stops here. Columns with longer letters go straight to
            // checkColumnFormula.
            if (letter.size() == 1 && field.contains(letter.at(0))) {
                out << "Column " + letter + ": its column calculation " + field +
                           " refers to itself.";
                continue;
            }
            const layout::ColumnFormulaCheck check = layout::checkColumnFormula(field, grid);
            if (check.kind != layout::ColumnFormulaCheck::Kind::Ok)
                out << "Column " + letter + ": its column calculation " + field +
                           " cannot be computed. " + check.message;
        }
    }
    return out;
}

}  // namespace vl::reports
