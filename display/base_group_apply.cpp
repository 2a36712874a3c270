#include "display/base_group_apply.h"

#include "groups/group_lists.h"
#include "layout/report_grid.h"
#include "metadata/family_model.h"

namespace vl::display {

int applyBaseGroup(layout::ReportGrid& grid, const FamilyModel& model, int dimension,
                   const QString& group, ReportEdits& edits) {
    const QString remembered = grid.reportBaseGroup(dimension).group.trimmed();
    EnterGroupName(grid, layout::kReportValueCol, dimension, group);

    int changed = 0;
    const QString table = dimension >= 0 && dimension < model.dimensionCount()
                              ? model.dimensions[dimension].name
                              : QString();
    if (!remembered.isEmpty() && !table.isEmpty()) {
        const int last = grid.model().lastUsedCol();
        for (int c = grid.firstDataCol(); c <= last; ++c) {
            for (int d = 0; d < layout::kMaxDimensions; ++d) {
                const layout::GroupCellParse cell =
                    layout::parseGroupCell(grid.baseGroupCell(c, d));
                if (!cell.ok()) continue;
                if (cell.cell->dimensionTable.compare(table, Qt::CaseInsensitive) != 0) continue;
                if (cell.cell->groupText.trimmed() != remembered) continue;
                if (EnterGroupName(grid, c, d, group)) ++changed;
            }
        }
    }
    // The first data column takes the group through ReplaceGroupName, which also asks about
    // user headings and drops a drill-down row constraint. The other data columns were
    // brought along above when they followed the report's base group; one with a base
    // group of its own keeps it.
    if (grid.firstDataCol() <= grid.lastReportCol())
        edits.replaceGroupName(grid.firstDataCol(), QStringLiteral("Base"));
    edits.fillInGroupPanel();
    grid.DeleteAllRows();
    edits.buildColLabels(false);
    return changed;
}

int applyBaseStudy(layout::ReportGrid& grid, int dimension, const QString& study,
                   ReportEdits& edits) {
    EnterStudyName(grid, layout::kReportValueCol, dimension, study);
    int changed = 0;
    const int last = grid.model().lastUsedCol();
    const int stride = grid.stride();
    for (int c = grid.firstDataCol(); c <= grid.lastReportCol(); ++c) {
        for (int k = c; k <= last; k += stride) {
            if (grid.GetColField(k).isEmpty()) continue;
            if (EnterStudyName(grid, k, dimension, study)) ++changed;
        }
    }
    edits.enableRemoveStudy(true);
    edits.fillInGroupPanel();
    grid.DeleteAllRows();
    return changed;
}

}  // namespace vl::display
