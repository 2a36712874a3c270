#pragma once
// The one report grid: the spreadsheet model that holds a report's definition (the setup
// area, rows 1 to 72) and its results (rows 73 on), the counts N (report columns),
// A (row-header columns) and D (dimensions), the companion stride S = N + 15, the column
// range and selection that ColumnSelect leaves, and the row and column maintenance
// operations the rest of the report code calls. Owned by the main window's report code
// and passed by reference; it owns its GridModel.
//
// Errors. The readers and writers (GetColTable, SetColTable, ...) touch one cell and throw
// the grid's VlError for a column outside the grid; the caller's procedure handles it.
// The named operations (ClearSetupArea, ColumnSelect, DeleteRow, ...) run under the error
// protocol with their own name and the module "Orlin1": a failing step goes to
// ErrorHandler::HandleError (retry, next or leave); an abort error it raises climbs out
// of the call. Repainting and automatic recalculation that an operation suspends are
// restored on every way out.
#include <QString>

#include <functional>
#include <optional>

#include "grid/grid_model.h"
#include "layout/setup_area.h"
#include "layout/window_metrics.h"

namespace vl {
class ErrorHandler;
struct AppState;
}  // namespace vl

namespace vl::layout {

inline const QString kModule = QStringLiteral("Orlin1");

// The range constants: first report column 4, first data column 4 + A, last report
// column 3 + N.
struct ColumnRange {
    int firstReportCol = kFirstReportCol;
    int firstDataCol = kFirstReportCol;
    int lastReportCol = kFirstReportCol - 1;
    bool operator==(const ColumnRange&) const = default;
};

class ReportGrid : public grid::GridObserver {
  public:
    // `handler` supplies the error protocol, the action log and the application state
    // (database type, current operation, report-area mode); it must outlive the grid.
    explicit ReportGrid(ErrorHandler& handler);
    ~ReportGrid() override;
    ReportGrid(const ReportGrid&) = delete;
    ReportGrid& operator=(const ReportGrid&) = delete;

    grid::GridModel& model() { return model_; }
    const grid::GridModel& model() const { return model_; }

    // ---- Counts and ranges ----
    int columnCount() const { return n_; }     // N
    int attributeCount() const { return a_; }  // A
    int dimensionCount() const { return d_; }  // D
    void setColumnCount(int n) { setCounts(n, a_, d_); }
    void setAttributeCount(int a) { setCounts(n_, a, d_); }
    void setDimensionCount(int d) { setCounts(n_, a_, d); }
    // N = A = D = 0 (a closed report).
    void resetCounts() { setCounts(0, 0, 0); }
    // Called after N, A or D changed (the view shows the report's columns only).
    void setCountsListener(std::function<void()> fn) { countsChanged_ = std::move(fn); }
    // S = N + 15: report column c has its companions at c + S, c + 2S, ...
    int stride() const { return n_ + kCompanionGap; }
    int firstDataCol() const { return kFirstReportCol + a_; }
    int lastReportCol() const { return kFirstReportCol - 1 + n_; }
    bool isReportCol(int c) const { return c >= kFirstReportCol && c <= lastReportCol(); }
    bool isDataCol(int c) const { return c >= firstDataCol() && c <= lastReportCol(); }

    // The range constants as ColumnSelect (or refreshColumnRange) last set them.
    const ColumnRange& columnRange() const { return range_; }
    void refreshColumnRange();
    // ColumnSelect's result: the first and last selected report columns.
    int firstSelectedCol() const { return firstSelected_; }
    int lastSelectedCol() const { return lastSelected_; }

    // Whether Shift was held when the mouse went down on the grid (the start of a drag).
    bool shiftAtDragStart() const { return shiftAtDragStart_; }
    void setShiftAtDragStart(bool on) { shiftAtDragStart_ = on; }
    // Reads and clears the flag (the drop does this).
    bool takeShiftAtDragStart();

    // The row constraint a drill down carries from its source report ("" when none).
    const QString& drillDownConstraint() const { return drillDownConstraint_; }
    void setDrillDownConstraint(const QString& c) { drillDownConstraint_ = c; }

    // ---- Cells of the setup area ----
    QString cellText(int col, int row) const { return model_.text(col, row); }
    void setCellText(int col, int row, const QString& text) { model_.setText(col, row, text); }
    // Report-level value of a header row (column 2).
    QString headerValue(int row) const { return model_.text(kReportValueCol, row); }
    void setHeaderValue(int row, const QString& v) { model_.setText(kReportValueCol, row, v); }

    // ---- Readers (grid column c) ----
    // Row 11; blanks become "_" unless the database type is "ACCESS".
    QString GetColTable(int c) const;
    QString GetColField(int c) const;
    // Row 13 as the integer value of its leading digits (0 when it holds none).
    int GetColDataType(int c) const;
    QString GetAggregationType(int c) const;
    QString GetCompareType(int c) const;
    QString GetDisplayType(int c) const;
    QString GetReverseFlag(int c) const;
    QString GetHideFlag(int c) const;
    QString GetSortPriority(int c) const;
    QString GetException(int c) const;
    QString GetResetBy(int c) const;
    QString GetBreakBy(int c) const;
    QString GetBreakFiller(int c) const;
    QString GetFormatSpec(int c) const;
    // Row 25 with every "{CR}" turned into a carriage return.
    QString ColumnHead(int c) const;
    QString GetTimeType(int c) const;
    QString GetDrillDownReport(int c) const;
    QString GetStatus(int c) const;
    QString GetAtomCount(int c) const;
    // The raw cell texts of the group cells of dimension d (0..19).
    QString versusGroupCell(int c, int d) const;
    QString baseGroupCell(int c, int d) const;
    // Column 2's base group of dimension d, split into group part and study.
    ReportBaseGroup reportBaseGroup(int d) const;

    // ---- Writers (grid column c; the text is written as given) ----
    void SetColTable(int c, const QString& v);
    void SetColField(int c, const QString& v);
    void SetColDataType(int c, int code);
    void SetAggregationType(int c, const QString& v);
    void SetCompareType(int c, const QString& v);
    void SetDisplayType(int c, const QString& v);
    void SetReverseFlag(int c, const QString& v);
    void SetHideFlag(int c, const QString& v);
    void SetSortPriority(int c, const QString& v);
    void SetException(int c, const QString& v);
    void SetResetBy(int c, const QString& v);
    void SetBreakBy(int c, const QString& v);
    void SetBreakFiller(int c, const QString& v);
    void SetFormatSpec(int c, const QString& v);
    // Stores a heading typed with line breaks: CR LF, CR and LF each become "{CR}".
    void SetColumnHead(int c, const QString& heading);
    void SetTimeType(int c, const QString& v);
    void SetDrillDownReport(int c, const QString& v);
    void SetStatus(int c, const QString& v);
    void SetAtomCount(int c, const QString& v);
    void setVersusGroupCell(int c, int d, const QString& text);
    void setBaseGroupCell(int c, int d, const QString& text);
    void setReportBaseGroup(int d, const ReportBaseGroup& g);

    // ---- Bulk writes used when a report is opened or restarted ----
    // Writes `reportLevel` into (2, 51 + d) and `columnText` into row 51 + d of every data
    // column and each of its companions (stepping by S up to the last used column). With
    // `onlyWhereBaseGroup`, a column is written only when the group text of its own base
    // group cell for d equals it (a cell that does not read as a group cell is left as is).
    void writeBaseGroupCells(int d, const QString& reportLevel, const QString& columnText,
                             const std::optional<QString>& onlyWhereBaseGroup = std::nullopt);
    // Empty "Reset By:" and "Break By:" cells of the report columns become "-1".
    void fillEmptyResetAndBreakBy();

    // ---- Operations under the error protocol ----
    // The blank-report state: grid reset, cell settings, capacity, header numbering,
    // printing specs in (2, 28), the labels of rows 1 to 70; the drill-down constraint is
    // cleared unless the current operation is "Drill Down". N, A and D are not touched.
    void ClearSetupArea(const PrintingSpecs& specs);
    // Row 72, column 4 become the active cell and the upper-left visible cell.
    void PositionSpreadToZero();
    // The first and last selected report columns (see firstSelectedCol); false when the
    // selection does not start on a report column.
    bool ColumnSelect();
    // Deletes grid row `r` when 73 <= r <= the last row holding data; else nothing.
    void DeleteRow(int r);
    // Deletes every result row and marks every non-empty Status "empty".
    void DeleteAllRows();
    // Clears the result cells of c and of its companions c + kS (blank number cells) and
    // marks their non-empty Status "empty". Nothing when there are no result rows.
    void ClearDataCol(int c);
    // Rows 1 to 72 of c become empty text cells, result rows empty number cells.
    // Companions are not touched.
    void ClearEntireCol(int c);
    // Deletes, from the bottom up, the result rows where no data column shows any text.
    void RemoveBlankRows();
    // The most lines of any heading (row 72) of the report columns; 0 with no columns.
    int CountRowZeroPrintLines();
    // Widens c to fit its result texts + 200 twips; with `reset` it first takes its
    // heading's width + 200 (and may so shrink). Without reset it never narrows.
    void SetColWidth(int c, bool reset);
    // Widens c to fit the text of (c, r) + 60 twips; never narrows.
    void SetColWidthFromCell(int c, int r, bool suspend);

    // ---- Window layout ----
    // Recomputes the metrics from the host's window size and keeps them.
    void ComputeWindowMetrics(const ReportAreaHost& host);
    const WindowMetrics& windowMetrics() const { return metrics_; }
    // Lays out the report area for `mode` with the kept metrics and records the mode in
    // the application state. Nothing changes when the grid would have no width.
    void SetSpreadSize(SpreadMode mode, ReportAreaHost& host);
    // ComputeWindowMetrics, then SetSpreadSize with the recorded mode.
    void DoResizeSpread(ReportAreaHost& host);

    // ---- Grid events ----
    // Whether the grid is shown; the scroll guard acts only then.
    void setGridVisible(bool visible) { gridVisible_ = visible; }
    bool gridVisible() const { return gridVisible_; }
    // Scroll guard: a top-left cell above row 72 or left of column 4 snaps back.
    void onTopLeftChanged(int leftCol, int topRow);
    // Any shift-state bit sets the shift-at-drag-start flag.
    void onMouseDown(int button, int shiftState, int x, int y);
    // Routed to the handlers below (nothing happens while none is set).
    void onDoubleClick(int col, int row);
    void onDrop(int x, int y);
    void setDoubleClickHandler(std::function<void(int col, int row)> h) {
        dblClick_ = std::move(h);
    }
    void setDropHandler(std::function<void(int x, int y)> h) { drop_ = std::move(h); }

    // grid::GridObserver
    void gridChanged(const grid::GridChange&) override {}
    void topLeftChanged(int leftCol, int topRow) override { onTopLeftChanged(leftCol, topRow); }

  private:
    void setCounts(int n, int a, int d) {
        const bool changed = n != n_ || a != a_ || d != d_;
        n_ = n;
        a_ = a;
        d_ = d;
        if (changed && countsChanged_) countsChanged_();
    }
    QString attr(int c, int r) const { return model_.text(c, r); }
    void setAttr(int c, int r, const QString& v) { model_.setText(c, r, v); }
    void clearResultCells(int c, int lastRow);

    ErrorHandler& handler_;
    AppState& app_;
    grid::GridModel model_;
    int n_ = 0;
    int a_ = 0;
    int d_ = 0;
    ColumnRange range_;
    int firstSelected_ = 0;
    int lastSelected_ = 0;
    bool shiftAtDragStart_ = false;
    bool gridVisible_ = true;
    QString drillDownConstraint_;
    WindowMetrics metrics_;
    std::function<void(int, int)> dblClick_;
    std::function<void(int, int)> drop_;
    std::function<void()> countsChanged_;
};

}  // namespace vl::layout
