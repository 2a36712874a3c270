#pragma once
// What a double click on a GROUPS or STUDIES entry of a dimension panel does to the
// report grid: the group (or study) becomes the report's base group (or study) for that
// dimension, in grid column 2 and in the report's data columns, and the report's results
// are cleared. Plain logic over the report grid; the calls into the column and heading
// code go through ReportEdits. Nothing here fails on bad cells: a cell that cannot be
// read is left as it is.
#include <QString>

namespace vl {
struct FamilyModel;
namespace layout {
class ReportGrid;
}
}  // namespace vl

namespace vl::display {

// What a group or study applied from the star diagram asks of the report around the
// grid. Required: the report window implements it (tests a fake); the display keeps a
// reference, so the implementation outlives the display.
class ReportEdits {
  public:
    virtual ~ReportEdits() = default;
    // ReplaceGroupName(column, kind): applies the group being dragged to a data column.
    virtual void replaceGroupName(int column, const QString& kind) = 0;
    // FillInGroupPanel: the group panel's caption again.
    virtual void fillInGroupPanel() = 0;
    // BuildColLabels(suspend): the column headings again.
    virtual void buildColLabels(bool suspend) = 0;
    // The "Remove Study from Report" command on or off.
    virtual void enableRemoveStudy(bool enabled) = 0;
};

// The Groups branch of DimensionList_DblClick for dimension `dimension`:
// 1. the report's current base group of the dimension (column 2) is remembered;
// 2. EnterGroupName writes `group` into column 2;
// 3. in every grid column from the first data column to the last used column, each base
//    group cell (rows 51..70) that names the dimension's table and holds the remembered
//    group gets `group` (nothing when no group was remembered);
// 4. ReplaceGroupName "Base" for the first data column (a data column with a base group of
//    its own other than the remembered one keeps it); FillInGroupPanel; DeleteAllRows;
//    BuildColLabels(False).
// Returns the number of report-column cells changed in step 3.
int applyBaseGroup(layout::ReportGrid& grid, const FamilyModel& model, int dimension,
                   const QString& group, ReportEdits& edits);

// The Studies branch: EnterStudyName in column 2, then in every data column and each of its
// companion columns (stride N + 15, up to the last used column) that has a field name;
// "Remove Study from Report" enabled; FillInGroupPanel; DeleteAllRows. Returns the number
// of report-column cells changed.
int applyBaseStudy(layout::ReportGrid& grid, int dimension, const QString& study,
                   ReportEdits& edits);

}  // namespace vl::display
