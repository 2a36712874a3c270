/*
 * Stores a report's attributes and results as cells of one grid model and runs the maintenance
 * operations on them. Readers and writers turn a column and a fixed setup row into a single cell
 * access, so the model is the only copy of these values. Column bounds come from the counts N, A
 * and D, and companion columns are reached by stepping S from a report column. Operations split
 * their work into steps of a Procedure, where later steps often build on what earlier ones wrote.
 * Window layout works from metrics that must be computed before SetSpreadSize uses them.
 */
#include "layout/report_grid.h"

#include <algorithm>
#include <cmath>

#include "app/app_state.h"
#include "app/error_handler.h"
#include "app/errors.h"
#include "connection/dialect.h"
#include "grid/grid_scopes.h"

namespace vl::layout {

namespace {

using grid::Block;
using grid::GridModel;

using RepaintGuard = grid::RepaintOff;

using RecalcGuard = grid::RecalcOff;

// Integer value of the leading digits of a text ("6" -> 6, " 10" -> 10, "" -> 0).
int leadingInt(const QString& text) {
    // Reads an optional sign and then digits up to the first other character, so "-12abc" gives
    // -12 and a text that starts with a letter gives 0.
    const QString t = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == u'-' || t[i] == u'+')) negative = t[i++] == u'-';
    long long v = 0;
    for (; i < t.size() && t[i].isDigit() && v < 1000000000LL; ++i) v = v * 10 + t[i].digitValue();
    return int(negative ? -v : v);
}

// 1 + the line breaks of a text (CR LF, CR and LF each count once).
int lineCount(const QString& text) {
    // An empty text counts as one line, and "a\r\nb" as two.
    int n = 1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r') {
            ++n;
            // Steps over the LF of a CR LF pair, which would otherwise be counted a second time.
            if (i + 1 < text.size() && text[i + 1] == u'\n') ++i;
        } else if (text[i] == u'\n') {
            ++n;
        }
    }
    return n;
}

// Values less than half a unit apart count as equal, so rounding does not look like a layout
// change: 100 and 100.4 match, 100 and 100.5 do not.
bool near(double a, double b) { return std::fabs(a - b) < 0.5; }
bool near(const Rect& a, const Rect& b) {
    return near(a.left, b.left) && near(a.top, b.top) && near(a.width, b.width) &&
           near(a.height, b.height);
}
bool near(const SpreadGeometry& a, const SpreadGeometry& b) {
    return near(a.frame, b.frame) && near(a.titlePanel, b.titlePanel) &&
           near(a.groupPanel, b.groupPanel) && near(a.grid, b.grid);
}

}  // namespace

// Observing the model is what brings its scroll events to onTopLeftChanged.
ReportGrid::ReportGrid(ErrorHandler& handler) : handler_(handler), app_(handler.app()) {
    model_.addObserver(this);
}

// Runs before the members are destroyed, so the model cannot notify an object that is already
// partly gone.
ReportGrid::~ReportGrid() { model_.removeObserver(this); }

// range_ is a snapshot and does not follow later count changes, so it has to be refreshed after
// them. With N = 5 and A = 2 it holds 4, 6 and 8.
void ReportGrid::refreshColumnRange() {
    range_.firstReportCol = kFirstReportCol;
    range_.firstDataCol = firstDataCol();
    range_.lastReportCol = lastReportCol();
}

// Clearing on read keeps the Shift of one drag from affecting the next drop.
bool ReportGrid::takeShiftAtDragStart() {
    const bool was = shiftAtDragStart_;
    shiftAtDragStart_ = false;
    return was;
}

// ---- Readers ----

QString ReportGrid::GetColTable(int c) const {
    // The cell keeps the name as SetColTable wrote it. The dialect is applied at each read, so a
    // change of database type takes effect without rewriting cells.
    return dialectFor(app_.databaseType).tableName(attr(c, row::kTableName));
}
QString ReportGrid::GetColField(int c) const { return attr(c, row::kFieldName); }
int ReportGrid::GetColDataType(int c) const { return leadingInt(attr(c, row::kDataType)); }
QString ReportGrid::GetAggregationType(int c) const { return attr(c, row::kAggregationType); }
QString ReportGrid::GetCompareType(int c) const { return attr(c, row::kCompareType); }
QString ReportGrid::GetDisplayType(int c) const { return attr(c, row::kDisplayType); }
QString ReportGrid::GetReverseFlag(int c) const { return attr(c, row::kReverseFlag); }
QString ReportGrid::GetHideFlag(int c) const { return attr(c, row::kHideFlag); }
QString ReportGrid::GetSortPriority(int c) const { return attr(c, row::kSortPriority); }
QString ReportGrid::GetException(int c) const { return attr(c, row::kException); }
QString ReportGrid::GetResetBy(int c) const { return attr(c, row::kResetBy); }
QString ReportGrid::GetBreakBy(int c) const { return attr(c, row::kBreakBy); }
QString ReportGrid::GetBreakFiller(int c) const { return attr(c, row::kBreakFiller); }
QString ReportGrid::GetFormatSpec(int c) const { return attr(c, row::kFormatSpec); }
QString ReportGrid::ColumnHead(int c) const {
    QString h = attr(c, row::kColumnHead);
    // The reverse of SetColumnHead, except that the kind of line break is not kept: a heading
    // typed with CR LF comes back with a single CR.
    h.replace(QLatin1String("{CR}"), QLatin1String("\r"));
    return h;
}
QString ReportGrid::GetTimeType(int c) const { return attr(c, row::kTimeType); }
QString ReportGrid::GetDrillDownReport(int c) const { return attr(c, row::kDrillDownReport); }
QString ReportGrid::GetStatus(int c) const { return attr(c, row::kStatus); }
QString ReportGrid::GetAtomCount(int c) const { return attr(c, row::kAtomCount); }
QString ReportGrid::versusGroupCell(int c, int d) const { return attr(c, versusGroupRow(d)); }
QString ReportGrid::baseGroupCell(int c, int d) const { return attr(c, baseGroupRow(d)); }
// The report-level group sits in the report value column, not in a report column. It is parsed
// from the cell at each call, and setReportBaseGroup writes the composed text back to the same
// cell.
ReportBaseGroup ReportGrid::reportBaseGroup(int d) const {
    return parseReportBaseGroup(attr(kReportValueCol, baseGroupRow(d)));
}

// ---- Writers ----

void ReportGrid::SetColTable(int c, const QString& v) { setAttr(c, row::kTableName, v); }
void ReportGrid::SetColField(int c, const QString& v) { setAttr(c, row::kFieldName, v); }
void ReportGrid::SetColDataType(int c, int code) {
    setAttr(c, row::kDataType, QString::number(code));
}
void ReportGrid::SetAggregationType(int c, const QString& v) {
    setAttr(c, row::kAggregationType, v);
}
void ReportGrid::SetCompareType(int c, const QString& v) { setAttr(c, row::kCompareType, v); }
void ReportGrid::SetDisplayType(int c, const QString& v) { setAttr(c, row::kDisplayType, v); }
void ReportGrid::SetReverseFlag(int c, const QString& v) { setAttr(c, row::kReverseFlag, v); }
void ReportGrid::SetHideFlag(int c, const QString& v) { setAttr(c, row::kHideFlag, v); }
void ReportGrid::SetSortPriority(int c, const QString& v) { setAttr(c, row::kSortPriority, v); }
void ReportGrid::SetException(int c, const QString& v) { setAttr(c, row::kException, v); }
void ReportGrid::SetResetBy(int c, const QString& v) { setAttr(c, row::kResetBy, v); }
void ReportGrid::SetBreakBy(int c, const QString& v) { setAttr(c, row::kBreakBy, v); }
void ReportGrid::SetBreakFiller(int c, const QString& v) { setAttr(c, row::kBreakFiller, v); }
void ReportGrid::SetFormatSpec(int c, const QString& v) { setAttr(c, row::kFormatSpec, v); }
void ReportGrid::SetColumnHead(int c, const QString& heading) {
    QString h = heading;
    // The pair must be replaced before the single characters, or CR LF would turn into two "{CR}"
    // marks.
    h.replace(QLatin1String("\r\n"), QLatin1String("{CR}"));
    h.replace(QLatin1Char('\r'), QLatin1String("{CR}"));
    h.replace(QLatin1Char('\n'), QLatin1String("{CR}"));
    setAttr(c, row::kColumnHead, h);
}
void ReportGrid::SetTimeType(int c, const QString& v) { setAttr(c, row::kTimeType, v); }
void ReportGrid::SetDrillDownReport(int c, const QString& v) {
    setAttr(c, row::kDrillDownReport, v);
}
void ReportGrid::SetStatus(int c, const QString& v) { setAttr(c, row::kStatus, v); }
void ReportGrid::SetAtomCount(int c, const QString& v) { setAttr(c, row::kAtomCount, v); }
void ReportGrid::setVersusGroupCell(int c, int d, const QString& text) {
    setAttr(c, versusGroupRow(d), text);
}
void ReportGrid::setBaseGroupCell(int c, int d, const QString& text) {
    setAttr(c, baseGroupRow(d), text);
}
void ReportGrid::setReportBaseGroup(int d, const ReportBaseGroup& g) {
    setAttr(kReportValueCol, baseGroupRow(d), g.compose());
}

void ReportGrid::writeBaseGroupCells(int d, const QString& reportLevel, const QString& columnText,
                                     const std::optional<QString>& onlyWhereBaseGroup) {
    // The report-level cell is written in every case; onlyWhereBaseGroup filters just the column
    // cells below.
    setAttr(kReportValueCol, baseGroupRow(d), reportLevel);
    const int lastCol = model_.lastUsedCol();
    const int s = stride();
    for (int c = firstDataCol(); c <= lastReportCol(); ++c) {
        // Visits a data column and then its companions. With N = 5, S is 20, so column 6 leads to
        // 26, 46 and so on up to the last used column. The std::max lets the data column itself be
        // written even when the used area ends to its left.
        for (int col = c; col <= std::max(c, lastCol); col += s) {
            if (onlyWhereBaseGroup) {
                const GroupCellParse own = parseGroupCell(baseGroupCell(col, d));
                // ok() has to be tested first, because the parsed cell is dereferenced right after
                // it.
                if (!own.ok() || own.cell->groupText != *onlyWhereBaseGroup) continue;
            }
            setBaseGroupCell(col, d, columnText);
        }
    }
}

// Cells that already hold a value are kept, so calling this again changes nothing. Companion
// columns are not visited.
void ReportGrid::fillEmptyResetAndBreakBy() {
    for (int c = kFirstReportCol; c <= lastReportCol(); ++c) {
        if (GetResetBy(c).isEmpty()) SetResetBy(c, QStringLiteral("-1"));
        if (GetBreakBy(c).isEmpty()) SetBreakBy(c, QStringLiteral("-1"));
    }
}

// ---- Operations ----

void ReportGrid::ClearSetupArea(const PrintingSpecs& specs) {
    Procedure p(handler_, QStringLiteral("ClearSetupArea"), kModule);
    // The reset has to come first, since the steps below write their settings, formats and labels
    // into the emptied model.
    p.step([&] { model_.reset(); });
    p.step([&] {
        // Reads the current settings, changes two of them and writes them back, so the others stay
        // as they were.
        grid::InteractionSettings s = model_.interaction();
        s.arrowsExitEditing = true;
        s.autoClipboard = false;
        model_.setInteraction(s);
    });
    p.step([&] {
        // Formats go from wide to narrow: the whole grid as result cells, then rows 1 to 72 as
        // setup cells, then row 72 as headings. Each later block overrides part of an earlier one,
        // so the order matters.
        model_.setCellFormat(Block::all(), resultCellFormat());
        model_.setAlignment(Block::all(), grid::HAlign::Right);
    });
    p.step([&] {
        model_.setMaxRows(kGridRows);
        model_.setMaxCols(kGridCols);
        model_.setCellFormat(Block::rows(1, row::kHeading), setupCellFormat());
        model_.setHeaderOrigin(kFirstReportCol, row::kHeading);
    });
    p.step([&] {
        model_.setCellFormat(Block::rows(row::kHeading, row::kHeading), headingCellFormat());
        grid::InteractionSettings s = model_.interaction();
        s.userResizeRows = true;
        s.userResizeCols = true;
        model_.setInteraction(s);
    });
    p.step([&] {
        // Makes column 0 half as wide again as its widest text, for instance 600 for 400. A
        // measured width of 0 leaves the column as it is.
        const int w = int(std::lround(1.5 * model_.maxTextWidth(0)));
        if (w > 0) model_.setColWidth(0, w);
    });
    p.step([&] { model_.setText(kReportValueCol, row::kPrintingSpecs, specs.toText()); });
    p.step([&] {
        for (int r = 1; r <= row::kLastLabelled; ++r) {
            // Rows without a label come back empty and are skipped.
            const QString label = setupRowLabel(r);
            if (!label.isEmpty()) model_.setText(kLabelCol, r, label);
        }
    });
    p.step([&] {
        if (app_.currentOperation != QLatin1String("Drill Down")) drillDownConstraint_.clear();
    });
    // A blank report opens on its heading row and first report column.
    p.step([&] { PositionSpreadToZero(); });
}

void ReportGrid::PositionSpreadToZero() {
    Procedure p(handler_, QStringLiteral("PositionSpreadToZero"), kModule);
    p.step([&] {
        // The scroll works on the active cell, so the cell has to be set first.
        model_.setActiveCell(kFirstReportCol, row::kHeading);
        model_.scrollActiveToTopLeft();
    });
}

bool ReportGrid::ColumnSelect() {
    Procedure p(handler_, QStringLiteral("ColumnSelect"), kModule);
    bool result = false;
    p.step([&] {
        // Without a selection the active column stands for a selection of one column.
        int first = model_.activeCol();
        int last = first;
        if (model_.hasSelection()) {
            const Block s = model_.selection();
            // The return leaves only this step, and result stays false. firstSelected_ and
            // lastSelected_ then keep their earlier values, so callers must check the result
            // before using them.
            if (s.allCols()) return;  // whole rows are not a column selection
            // The two corners are ordered here, so a selection made from right to left gives the
            // same columns.
            first = std::min(s.col1, s.col2);
            last = std::max(s.col1, s.col2);
        }
        // Only the start decides. With N = 5 the report columns are 4 to 8: a selection of 7 to 12
        // is cut to 7 to 8, while 3 to 5 is refused because it starts at 3.
        if (first < kFirstReportCol || first > lastReportCol()) return;
        refreshColumnRange();
        first = std::max(first, kFirstReportCol);
        last = std::max(last, first);
        last = std::min(last, lastReportCol());
        first = std::min(first, last);
        firstSelected_ = first;
        lastSelected_ = last;
        result = true;
    });
    return result;
}

void ReportGrid::DeleteRow(int r) {
    Procedure p(handler_, QStringLiteral("DeleteRow"), kModule);
    p.step([&] {
        if (r >= row::kFirstResult && r <= model_.lastUsedRow()) model_.deleteRows(r, r);
    });
}

void ReportGrid::DeleteAllRows() {
    handler_.RecordAction(QStringLiteral("Delete All Rows"));
    Procedure p(handler_, QStringLiteral("DeleteAllRows"), kModule);
    RepaintGuard repaint(model_);
    RecalcGuard recalc(model_);
    p.step([&] {
        const int last = model_.lastUsedRow();
        // The rows go in one block; with nothing below the heading row there is nothing to delete.
        if (last > row::kHeading) model_.deleteRows(row::kFirstResult, last);
    });
    p.step([&] {
        // Walks every used column from the first report column on, not just the N report columns,
        // so companions are marked too. This happens even when there were no rows to delete.
        const int lastCol = model_.lastUsedCol();
        for (int c = kFirstReportCol; c <= lastCol; ++c)
            if (!GetStatus(c).isEmpty()) SetStatus(c, kStatusEmpty);
    });
}

// Restores format, alignment and colour as well as removing text, so new results do not inherit
// the look of old ones. Callers first make sure that lastRow lies below the heading row.
void ReportGrid::clearResultCells(int c, int lastRow) {
    const Block b = Block::range(c, row::kFirstResult, c, lastRow);
    model_.setCellFormat(b, resultCellFormat());
    model_.setAlignment(b, grid::HAlign::Right);
    model_.setTextColor(b, 0);
    model_.clearBlock(b);
}

void ReportGrid::ClearDataCol(int c) {
    Procedure p(handler_, QStringLiteral("ClearDataCol"), kModule);
    RepaintGuard repaint(model_);
    p.step([&] {
        const int lastRow = model_.lastUsedRow();
        // Without result rows the step ends here, so the Status cells keep their values too.
        if (lastRow <= row::kHeading) return;
        const int lastCol = model_.lastUsedCol();
        const int s = stride();
        // With N = 8, S is 23, so column 5 is followed by 28, 51 and so on while they are within
        // the used area.
        for (int col = c; col <= lastCol; col += s) {
            if (!GetStatus(col).isEmpty()) SetStatus(col, kStatusEmpty);
            clearResultCells(col, lastRow);
        }
    });
}

void ReportGrid::ClearEntireCol(int c) {
    Procedure p(handler_, QStringLiteral("ClearEntireCol"), kModule);
    RepaintGuard repaint(model_);
    p.step([&] {
        // A block column of kAll means every column to the grid: a bad column number must
        // fail here, not wipe the whole setup area.
        if (c < 1 || c > model_.maxCols())
            throw VlError(errnum::kGridError,
                          QStringLiteral("Grid Control error: ClearEntireCol: column %1 is "
                                         "outside 1 to %2")
                              .arg(c)
                              .arg(model_.maxCols()),
                          QStringLiteral("Grid"));
        // Setup and result rows are cleared separately because they return to different cell
        // formats.
        const Block setup = Block::range(c, 1, c, row::kHeading);
        model_.clearBlock(setup);
        model_.setCellFormat(setup, setupCellFormat());
    });
    p.step([&] {
        const int lastRow = model_.lastUsedRow();
        if (lastRow > row::kHeading) clearResultCells(c, lastRow);
    });
}

void ReportGrid::RemoveBlankRows() {
    Procedure p(handler_, QStringLiteral("RemoveBlankRows"), kModule);
    RepaintGuard repaint(model_);
    RecalcGuard recalc(model_);
    p.step([&] {
        const int first = firstDataCol();
        const int last = lastReportCol();
        // Going upward, a deletion moves only rows that were already checked, so none is skipped.
        // Text in the row-header columns does not save a row. With no data columns the inner loop
        // never runs, and each result row is deleted.
        for (int r = model_.lastUsedRow(); r >= row::kFirstResult; --r) {
            bool keep = false;
            for (int c = first; c <= last && !keep; ++c) keep = !model_.text(c, r).isEmpty();
            if (!keep) DeleteRow(r);
        }
    });
}

int ReportGrid::CountRowZeroPrintLines() {
    Procedure p(handler_, QStringLiteral("CountRowZeroPrintLines"), kModule);
    int most = 0;
    // A column with an empty heading still counts as one line, so the result is at least 1 once
    // there is a report column. A heading "Net\rSales" makes it 2.
    p.step([&] {
        for (int c = kFirstReportCol; c <= lastReportCol(); ++c)
            most = std::max(most, lineCount(model_.text(c, row::kHeading)));
    });
    return most;
}

void ReportGrid::SetColWidth(int c, bool reset) {
    Procedure p(handler_, QStringLiteral("SetColWidth"), kModule);
    RepaintGuard repaint(model_, reset);
    p.step([&] {
        // Setting the heading's width first is what allows a reset to shrink a column. With a
        // heading of 700, a widest result of 1100 and a current width of 2000, the column goes to
        // 900 here and to 1300 in the next step; without reset it stays at 2000.
        if (reset) model_.setColWidth(c, model_.textWidth(model_.text(c, row::kHeading)) + 200);
    });
    p.step([&] {
        // Read after the reset step, so the comparison starts from the new width.
        const int width = model_.colWidth(c);
        // The heading counts too, so a column never shows its heading cut off.
        int widest = std::max(width, model_.textWidth(model_.text(c, row::kHeading)) + 200);
        const int last = model_.lastUsedRow();
        for (int r = row::kFirstResult; r <= last; ++r)
            widest = std::max(widest, model_.textWidth(model_.text(c, r)) + 200);
        // The width is written only if some text needs more room, which is why this step never
        // narrows.
        if (widest > width) model_.setColWidth(c, widest);
    });
}

void ReportGrid::SetColWidthFromCell(int c, int r, bool suspend) {
    Procedure p(handler_, QStringLiteral("SetColWidthFromCell"), kModule);
    RepaintGuard repaint(model_, suspend);
    p.step([&] {
        const QString t = model_.text(c, r);
        // An empty cell asks for no room, so the margin of 60 is not applied to it.
        if (t.isEmpty()) return;
        const int w = model_.textWidth(t) + 60;
        // A text 940 wide asks for 1000, so a column of 900 is widened and one of 1200 is left
        // alone.
        if (w > model_.colWidth(c)) model_.setColWidth(c, w);
    });
}

// ---- Window layout ----

void ReportGrid::ComputeWindowMetrics(const ReportAreaHost& host) {
    // The namespace is needed because this method has the same name as the free function and would
    // hide it.
    metrics_ = layout::ComputeWindowMetrics(host.windowSize());
}

void ReportGrid::SetSpreadSize(SpreadMode mode, ReportAreaHost& host) {
    Procedure p(handler_, QStringLiteral("SetSpreadSize"), kModule);
    p.step([&] {
        const SpreadGeometry current = host.geometry();
        const auto next = computeSpreadGeometry(metrics_, mode, current, host.twipsPerPixelY());
        // No geometry means that nothing happens at all, and the mode is not recorded either.
        if (!next) return;
        // Only a layout that is already in place is skipped. Testing the frame's top alone
        // would leave the report its old width when the window grows or shrinks sideways
        // (the top depends on the height only).
        if (near(*next, current)) {
            // The mode is recorded even when nothing moves, because DoResizeSpread later reads it
            // back.
            app_.reportAreaMode = spreadModeText(mode);
            return;
        }
        // With no height left for the grid the old geometry stays, but the mode is still recorded
        // and the grid repainted.
        if (next->grid.height > 0) {
            // The report is hidden while its parts move and shown again once the grid is back at
            // its starting cell, so the steps in between are not seen.
            host.hideReport();
            host.applyGeometry(*next);
            PositionSpreadToZero();
            host.showReport();
        }
        app_.reportAreaMode = spreadModeText(mode);
        host.repaintGrid();
    });
}

void ReportGrid::DoResizeSpread(ReportAreaHost& host) {
    Procedure p(handler_, QStringLiteral("DoResizeSpread"), kModule);
    // Must run first, because SetSpreadSize works from the kept metrics and would otherwise lay
    // out for the previous window size.
    p.step([&] { ComputeWindowMetrics(host); });
    p.step([&] { SetSpreadSize(spreadModeFromText(app_.reportAreaMode), host); });
}

// ---- Grid events ----

void ReportGrid::onTopLeftChanged(int leftCol, int topRow) {
    // The call scrolls to exactly row 72 and column 4, which this test lets through, so the
    // resulting scroll event does not start another round.
    if (gridVisible_ && (topRow < row::kHeading || leftCol < kFirstReportCol))
        PositionSpreadToZero();
}

void ReportGrid::onMouseDown(int /*button*/, int shiftState, int /*x*/, int /*y*/) {
    // Each press overwrites the flag, so a plain press also clears a Shift left over from a drag
    // that never ended in a drop.
    shiftAtDragStart_ = shiftState != 0;
}

void ReportGrid::onDoubleClick(int col, int row) {
    if (dblClick_) dblClick_(col, row);
}

// ReportArea passes its drops to its own callback, not to this method; the handler here gets the
// coordinates unchanged from whoever calls onDrop on the grid.
void ReportGrid::onDrop(int x, int y) {
    if (drop_) drop_(x, y);
}

}  // namespace vl::layout
