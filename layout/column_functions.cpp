/*
 * Turns a choice from the function menu, such as Sum, Rank, Ratio or reverse, into edits of the
 * selected report columns' setup rows in the ReportGrid. functionCommands pairs each menu control
 * with an action, and both trigger and attachColumnFunctionCommands run the actions from that one
 * table. The Enter functions check the selection, write the new type column by column under the
 * error protocol, set the report's changed flag, clear the values that no longer match and have
 * the headings rebuilt. Comparisons also maintain companion columns, which lie whole strides to
 * the right of their report column and carry its atoms under the base and versus groups. The order
 * read, write, clear, relabel matters throughout, because group cells are parsed before the first
 * write and a heading is reset before the labels are built.
 */
#include "layout/column_functions.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <cmath>

#include "app/app_state.h"
#include "app/error_handler.h"
#include "grid/grid_model.h"
#include "grid/grid_scopes.h"
#include "layout/column_build.h"
#include "layout/headings.h"
#include "metadata/family_model.h"
#include "ui/interaction.h"

namespace vl::layout {

namespace {

// EnterAggFn refuses both calculation types through isCalculationType, while EnterCompareFn and
// SS_DblClick single out only the column calculation.
const QString kCalculation = QStringLiteral("Calculation");
const QString kColumnCalculation = QStringLiteral("Column Calculation");
// Must stay equal to the name given to mnuNoCompare in functionCommands: EnterCompareFn picks its
// removal branch by this text, and with any other spelling the entry would run as a comparison.
const QString kNone = QStringLiteral("None");
const QString kBreak = QStringLiteral("break");

using grid::RepaintOff;

bool isCalculationType(const QString& agg) {
    return agg == kCalculation || agg == kColumnCalculation;
}

// Aggregates that apply to a row header in place: it stays a row header.
bool keepsRowHeaders(const QString& name) {
    return name == QLatin1String("Sum") || name == QLatin1String("Avg") ||
           name == QLatin1String("AvgPeriodSum");
}

// The largest window worth keeping: no report has more result rows than this.
constexpr int kMaxMovingWindow = kGridRows;

}  // namespace

QString fnmsg::userHeadingQuestion(const QString& letter) {
    return "This column (" + letter +
           ") has a user defined heading which will not change to reflect the edit you just "
           "made. Do you want the correct system supplied heading instead?";
}

// The match is exact and case-sensitive. "Difference" gets no format here, so applyComparison
// leaves the column's format alone, which suits a difference of two values in the same unit.
std::optional<QString> compareFormatSpec(const QString& compareType) {
    if (compareType == QLatin1String("Ratio")) return QStringLiteral("0.00");
    if (compareType == QLatin1String("Index")) return QStringLiteral("0");
    if (compareType == QLatin1String("Index Difference")) return QStringLiteral("0.0");
    if (compareType == QLatin1String("Percent")) return QStringLiteral("0.00%");
    if (compareType == QLatin1String("Percent Difference")) return QStringLiteral("0.00%");
    if (compareType == QLatin1String("Share")) return QStringLiteral("0.0");
    return std::nullopt;
}

// Nothing comes back only for an empty answer; text without a leading number gives 0, which
// movingCommand rejects as too small. Halves round away from zero: "2.5 rows" gives 3, "1.4" gives
// 1, "abc" gives 0.
std::optional<int> movingWindowAnswer(const QString& text) {
    if (text.isEmpty()) return std::nullopt;
    // The leading number of the text, as a typed answer reads ("3 rows" is 3).
    int i = 0;
    const int n = int(text.size());
    while (i < n && text[i].isSpace()) ++i;
    const int start = i;
    // One sign is accepted, so "-5" is read as -5 and refused later by its size. A sign with no
    // digits after it fails the conversion below and becomes 0.
    if (i < n && (text[i] == u'+' || text[i] == u'-')) ++i;
    while (i < n && text[i].isDigit()) ++i;
    if (i < n && text[i] == u'.') {
        ++i;
        while (i < n && text[i].isDigit()) ++i;
    }
    bool ok = false;
    const double v = text.mid(start, i - start).toDouble(&ok);
    if (!ok) return 0;
    const double r = std::round(v);
    // The limits are applied while the value is still a double, because converting a double beyond
    // the range of int is undefined behaviour. A very long row of digits therefore ends as
    // kMaxMovingWindow.
    if (r > kMaxMovingWindow) return kMaxMovingWindow;
    if (r < -kMaxMovingWindow) return -kMaxMovingWindow;
    return int(r);
}

// ---- The menu entries ----

const std::vector<FunctionCommand>& functionCommands() {
    // Built once, on the first call, and kept for the life of the program. The actions capture
    // their texts by value, since the helper lambdas and their arguments are gone by the time a
    // command runs.
    static const std::vector<FunctionCommand> commands = [] {
        std::vector<FunctionCommand> t;
        auto agg = [&t](const char* control, const char* name) {
            const QString n = QString::fromLatin1(name);
            t.push_back({QString::fromLatin1(control), [n](ColumnFunctions& f) {
                             f.recordAction(n);
                             f.EnterAggFn(n);
                         }});
        };
        // The label is what goes into the action record, the name is the display type written to
        // the column; they can differ, as in "Tertiles" and "Tertile".
        auto seq = [&t](const char* control, const char* label, const char* name) {
            const QString l = QString::fromLatin1(label);
            const QString n = QString::fromLatin1(name);
            t.push_back({QString::fromLatin1(control), [l, n](ColumnFunctions& f) {
                             f.recordAction(l);
                             f.EnterDisplayFn(n);
                         }});
        };
        auto cmp = [&t](const char* control, const char* name) {
            const QString n = QString::fromLatin1(name);
            t.push_back({QString::fromLatin1(control), [n](ColumnFunctions& f) {
                             f.recordAction(n);
                             f.EnterCompareFn(n);
                         }});
        };
        agg("mnuSum", "Sum");
        agg("mnuCount", "Count");
        t.push_back({QStringLiteral("mnuCountDistinct"), [](ColumnFunctions& f) {
                         f.recordAction(QStringLiteral("Count Distinct"));
                         f.countDistinctCommand();
                     }});
        agg("mnuAvg", "Avg");
        agg("mnumin", "Min");
        agg("mnuMax", "Max");
        agg("mnuAvgPeriodSum", "AvgPeriodSum");
        agg("mnuAvgPeriodCount", "AvgPeriodCount");
        seq("mnuRank", "Rank", "Rank");
        seq("mnuCume", "Cume", "Cume");
        // The two moving entries record no action here, because the recorded text includes the
        // window size and that is known only after the user has answered; movingCommand records
        // it.
        t.push_back(
            {QStringLiteral("mnuMovingAvg"), [](ColumnFunctions& f) { f.mnuMovingAvg_Click(); }});
        t.push_back(
            {QStringLiteral("mnuMovingSum"), [](ColumnFunctions& f) { f.mnuMovingSum_Click(); }});
        seq("mnuTertile", "Tertiles", "Tertile");
        seq("mnuQuartile", "Quartiles", "Quartile");
        seq("mnuValue", "Sequence Value", "");
        cmp("mnuDiff", "Difference");
        cmp("mnuRatio", "Ratio");
        cmp("mnuIndex", "Index");
        cmp("mnuIndexDiff", "Index Difference");
        cmp("mnuPercent", "Percent");
        cmp("mnuPercentDiff", "Percent Difference");
        cmp("mnuShare", "Share");
        cmp("mnuNoCompare", "None");
        t.push_back(
            {QStringLiteral("mnuReverse"), [](ColumnFunctions& f) { f.mnuReverse_Click(); }});
        return t;
    }();
    return commands;
}

// Hands every table entry to `attach` and returns the controls it turned down, so an empty result
// means that all were accepted. The callbacks hold `functions` by reference, so it must outlive
// them; the action itself is copied into each callback.
std::vector<QString> attachColumnFunctionCommands(
    const std::function<bool(const QString&, std::function<void()>)>& attach,
    ColumnFunctions& functions) {
    std::vector<QString> refused;
    for (const FunctionCommand& c : functionCommands()) {
        const auto run = c.run;
        if (!attach(c.control, [run, &functions] { run(functions); })) refused.push_back(c.control);
    }
    return refused;
}

// ---- ColumnFunctions ----

ColumnFunctions::ColumnFunctions(ReportGrid& grid, const FamilyModel& family, ErrorHandler& handler,
                                 Interaction& ui, BusyPointer& busy, FunctionView& view)
    : grid_(grid),
      family_(family),
      handler_(handler),
      app_(handler.app()),
      ui_(ui),
      busy_(busy),
      view_(view) {}

// Runs the entry of `control` as the menu would. The result tells only whether the control is in
// the table, not whether the command succeeded: a refused command still gives true.
bool ColumnFunctions::trigger(const QString& control) {
    for (const FunctionCommand& c : functionCommands()) {
        if (c.control == control) {
            c.run(*this);
            return true;
        }
    }
    return false;
}

void ColumnFunctions::recordAction(const QString& label) { handler_.RecordAction(label); }

void ColumnFunctions::status(const std::optional<QString>& prompt,
                             const std::optional<QString>& variable) {
    view_.status(prompt, variable);
}

void ColumnFunctions::busy(bool on) { busy_.setBusy(on); }

// A column's definition was edited: the save question must come before the report goes.
void ColumnFunctions::markChanged() { app_.reportChanged = true; }

// The shared gate of the Enter functions. The message is shown here, so on false a caller just
// returns, with nothing changed yet.
bool ColumnFunctions::select() {
    if (grid_.ColumnSelect()) return true;
    ui_.msgBox(fnmsg::kSelectHeader);
    return false;
}

// A stored heading is one the user typed; without one there is nothing to ask. Yes empties it, No
// keeps it. Callers ask before BuildColLabels, so that the labels are built from the user's
// decision.
void ColumnFunctions::askUserHeading(int c) {
    if (grid_.ColumnHead(c).isEmpty()) return;
    if (ui_.msgBox(fnmsg::userHeadingQuestion(columnLetter(c)), Buttons::YesNo) == Answer::Yes)
        grid_.SetColumnHead(c, QString());
}

// Only the part before the first comma counts, so "3,1" gives 3. Empty, unreadable or non-positive
// text gives 1, so the companion loops always cover at least one base companion.
int ColumnFunctions::atomCount(int c) const {
    const int m = grid_.GetAtomCount(c).section(QLatin1Char(','), 0, 0).trimmed().toInt();
    return m > 0 ? m : 1;
}

// The family's name for the dimension wins over the one stored in the cell; the cell's own is used
// only when the index lies outside the family's dimensions.
QString ColumnFunctions::dimensionTable(int d, const GroupCell& cell) const {
    if (d >= 0 && d < family_.dimensionCount()) return family_.dimensions[size_t(d)].name;
    return cell.dimensionTable;
}

// Deletes every break row: a row whose column 1 reads "break" goes, and the row that
// moves up into its place is looked at next.
void ColumnFunctions::deleteBreakRows() {
    const grid::GridModel& m = grid_.model();
    // The last used row is asked for again on each pass, since deleting rows can move it. The
    // index stays put after a deletion, otherwise the second of two adjacent break rows would be
    // skipped.
    for (int r = row::kFirstResult; r <= m.lastUsedRow();) {
        if (m.text(1, r) == kBreak)
            grid_.DeleteRow(r);
        else
            ++r;
    }
}

// The selected row headers from `first` to the last one become data columns with one
// atom each, under the report's base groups.
void ColumnFunctions::convertRowHeaders(int first) {
    // Read before the attribute count changes, because that count decides where the row headers
    // end. With headers in columns 4 to 6 and `first` 5, the count becomes 1: column 4 stays a
    // header, and 5 and 6 become data columns.
    const int lastHeader = grid_.firstDataCol() - 1;
    grid_.setAttributeCount(first - kFirstReportCol);
    grid_.DeleteAllRows();
    const int s = grid_.stride();
    for (int c = first; c <= lastHeader; ++c) {
        // The column one stride to the right is the companion of the single atom, which is why the
        // atom count is set to 1. It takes the same table and field as the report column.
        grid_.SetColTable(c + s, grid_.GetColTable(c));
        grid_.SetColField(c + s, grid_.GetColField(c));
        grid_.SetStatus(c + s, kStatusEmpty);
        grid_.SetFormatSpec(c, QStringLiteral("0"));
        grid_.SetAtomCount(c, QStringLiteral("1"));
        // Bounded by both counts, because the grid's base groups and the family's dimensions are
        // read with the same index. The composed cell goes into the report column and its
        // companion alike, so the two agree on the base group.
        for (int d = 0; d < grid_.dimensionCount() && d < family_.dimensionCount(); ++d) {
            const FamilyDimension& dim = family_.dimensions[size_t(d)];
            const ReportBaseGroup base = grid_.reportBaseGroup(d);
            const QString cell =
                GroupCell{dim.name, base.group, dim.joinText, base.study}.compose();
            grid_.setBaseGroupCell(c, d, cell);
            grid_.setBaseGroupCell(c + s, d, cell);
        }
    }
}

// Sets aggregate `name` on the selected columns. False means a refusal or a leave chosen after an
// error; columns handled before that point keep their new aggregate, as nothing is rolled back.
bool ColumnFunctions::EnterAggFn(const QString& name) {
    Procedure p(handler_, QStringLiteral("EnterAggFn"), kModule);
    if (!select()) return false;
    const int first = grid_.firstSelectedCol();
    const int last = grid_.lastSelectedCol();
    const int lastHeader = grid_.firstDataCol() - 1;
    // A selection that ends among the row headers must include the last one, because converted
    // headers have to join up with the data columns. With headers 4 to 6, selecting 4 to 5 is
    // refused, while 5 to 6 goes on.
    if (last < lastHeader) {
        ui_.msgBox(fnmsg::kAggOnLeftHeaders);
        return false;
    }
    if (first <= lastHeader && !keepsRowHeaders(name)) p.step([&] { convertRowHeaders(first); });

    {
        RepaintOff repaint(grid_.model());
        for (int k = first; k <= last && !p.leaving(); ++k) {
            p.step([&] {
                // A calculation in the selection stops the whole command, not just this column:
                // p.leave() ends the loop and makes the result false.
                if (isCalculationType(grid_.GetAggregationType(k))) {
                    ui_.msgBox(fnmsg::kCalculationPrefix + name);
                    p.leave();
                    return;
                }
                // Changing the aggregate drops the column's break filler, and the break rows in
                // the results go with it. The request to run again is shown only when there are
                // results on screen.
                if (!grid_.GetBreakFiller(k).isEmpty()) {
                    grid_.SetBreakFiller(k, QString());
                    app_.reportChanged = true;
                    status(QStringLiteral("Report Changed "),
                           app_.resultsPresent
                               ? std::optional<QString>(QStringLiteral("Please re-run Report"))
                               : std::nullopt);
                    busy(true);
                    deleteBreakRows();
                }
                // Counts are whole numbers, so they get a format without decimals. Other
                // aggregates keep the format the column already has.
                if (name == QLatin1String("Count") || name == QLatin1String("Count Distinct"))
                    grid_.SetFormatSpec(k, QStringLiteral("0"));
                grid_.SetAggregationType(k, name);
                markChanged();
                grid_.ClearDataCol(k);
                BuildColLabels(grid_, handler_, false);
            });
        }
    }
    // Reached after the loop whether or not a column switched the hourglass on, so the busy state
    // set while removing break rows does not outlast the command.
    busy(false);
    return !p.leaving();
}

// Every engine the program runs on counts distinct values, the embedded one ("ACCESS")
// too, so no type falls back to a plain count.
bool ColumnFunctions::countDistinctCommand() {
    return EnterAggFn(QStringLiteral("Count Distinct"));
}

// Sets display function `name` on the selected data columns and clears their shown values. Row
// headers in the selection are passed over silently, so a selection of headers alone changes
// nothing and still returns true.
bool ColumnFunctions::EnterDisplayFn(const QString& name) {
    Procedure p(handler_, QStringLiteral("EnterDisplayFn"), kModule);
    if (!select()) return false;
    RepaintOff repaint(grid_.model());
    for (int i = grid_.firstSelectedCol(); i <= grid_.lastSelectedCol() && !p.leaving(); ++i) {
        // A display function replaces the shown values; on a row header that would lose
        // which row is which.
        if (i < grid_.firstDataCol()) continue;
        p.step([&] {
            askUserHeading(i);
            grid_.SetDisplayType(i, name);
            markChanged();
            grid_.SetException(i, QString());
            grid_.ClearDataCol(i);
            BuildColLabels(grid_, handler_, false);
        });
    }
    return !p.leaving();
}

// Asks for the window size until it is at least 2, then enters the display type as `kind` with the
// size in brackets: "MovingSum" and the answer "12 rows" give "MovingSum(12)". A cancelled or
// empty answer returns false before anything is recorded or changed.
bool ColumnFunctions::movingCommand(const QString& kind, const QString& prompt,
                                    const QString& procedure) {
    Procedure p(handler_, procedure, kMainWindowModule);
    int n = 0;
    for (;;) {
        const std::optional<QString> answer = ui_.inputBox(prompt, QString(), QStringLiteral("10"));
        if (!answer || answer->isEmpty()) return false;
        n = movingWindowAnswer(*answer).value_or(0);
        if (n > 1) break;
        ui_.msgBox(fnmsg::kMovingTooSmall);
    }
    const QString name = kind + "(" + QString::number(n) + ")";
    handler_.RecordAction(name);
    // Stays false when the step fails before EnterDisplayFn returns, so an error is not reported
    // as success.
    bool ok = false;
    p.step([&] { ok = EnterDisplayFn(name); });
    return ok;
}

bool ColumnFunctions::mnuMovingSum_Click() {
    return movingCommand(QStringLiteral("MovingSum"), fnmsg::kMovingSumPrompt,
                         QStringLiteral("mnuMovingSum_Click"));
}

bool ColumnFunctions::mnuMovingAvg_Click() {
    return movingCommand(QStringLiteral("MovingAvg"), fnmsg::kMovingAvgPrompt,
                         QStringLiteral("mnuMovingAvg_Click"));
}

// Compare Type `name` on column c and its comparison companions m + 1 .. 2m: the atoms of
// the base companions under the base groups and the versus groups; the versus groups leave
// the base companions. Every group cell is read before anything is written, so a malformed
// one leaves the column as it was.
void ColumnFunctions::applyComparison(int c, const QString& name) {
    std::array<QString, kMaxDimensions> baseCells, versusCells;
    for (int j = 0; j < kMaxDimensions; ++j) {
        const QString baseText = grid_.baseGroupCell(c, j);
        if (!baseText.isEmpty()) {
            const GroupCell cell = readGroupCellOrRaise(baseText, ui_);
            // The rebuilt text carries only the table, the marker, the group and the past part. A
            // cell without a group leaves its entry empty, and empty entries are skipped when the
            // companions are written.
            if (!cell.groupText.isEmpty())
                baseCells[size_t(j)] =
                    dimensionTable(j, cell) + kGroupMarker + cell.groupText + cell.pastPart();
        }
        // Read from the report column, whose versus cells are not cleared here. That lets a second
        // comparison, say Index after Ratio, find its groups again, and lets removeComparison
        // restore them.
        const QString versusText = grid_.versusGroupCell(c, j);
        if (!versusText.isEmpty()) {
            const GroupCell cell = readGroupCellOrRaise(versusText, ui_);
            if (!cell.groupText.isEmpty())
                versusCells[size_t(j)] =
                    dimensionTable(j, cell) + kGroupMarker + cell.groupText + cell.pastPart();
        }
    }
    grid_.SetCompareType(c, name);
    if (const auto spec = compareFormatSpec(name)) grid_.SetFormatSpec(c, *spec);
    const int m = atomCount(c);
    const int s = grid_.stride();
    const QString table = grid_.GetColTable(c);
    // Each base companion is paired with the comparison companion m strides further on. With c =
    // 7, m = 2 and a stride of 10, the base companions are 17 and 27, and their partners are 37
    // and 47.
    for (int b = 1; b <= m; ++b) {
        const int base = c + b * s;
        const int o = c + (m + b) * s;
        grid_.SetColTable(o, table);
        grid_.SetColField(o, grid_.GetColField(base));
        grid_.SetStatus(o, kStatusEmpty);
        for (int j = 0; j < kMaxDimensions; ++j) {
            if (!baseCells[size_t(j)].isEmpty()) grid_.setBaseGroupCell(o, j, baseCells[size_t(j)]);
            if (!versusCells[size_t(j)].isEmpty()) {
                grid_.setVersusGroupCell(o, j, versusCells[size_t(j)]);
                // The versus group moves from the base companion to its partner. Left in both, it
                // would restrict the two sides of the comparison alike.
                grid_.setVersusGroupCell(base, j, QString());
            }
        }
    }
}

// The field's own format from the fact list (the item named like the field, or like
// the field with the calculated marker "*"); "0" when it has none.
QString ColumnFunctions::familyFormat(const QString& field) const {
    // The list counts from 0 and the entries from 1, so the item at position 0 has its format in
    // entry 1. The bound is checked on the shifted index, and a field not found falls through to
    // "0".
    qsizetype idx = family_.factList.indexOf(field);
    if (idx < 0) idx = family_.factList.indexOf(field + "*");
    QString format;
    if (idx >= 0 && idx + 1 <= FamilyModel::kMaxFactEntries)
        format = family_.factEntries[size_t(idx + 1)].format;
    return format.isEmpty() ? QStringLiteral("0") : format;
}

// "&No Comparison" on column c: the versus groups go back to the base companions, the
// comparison companions are cleared and the field's format comes back.
void ColumnFunctions::removeComparison(int c) {
    const int m = atomCount(c);
    const int s = grid_.stride();
    std::array<QString, kMaxDimensions> versusCells;  // read all before writing any
    for (int j = 0; j < kMaxDimensions; ++j) {
        const QString versusText = grid_.versusGroupCell(c, j);
        if (versusText.isEmpty()) continue;
        const GroupCell cell = readGroupCellOrRaise(versusText, ui_);
        if (!cell.groupText.isEmpty())
            versusCells[size_t(j)] =
                dimensionTable(j, cell) + kGroupMarker + cell.groupText + cell.pastPart();
    }
    // Only the base companions: the comparison companions are cleared below, and writing
    // into panels that do not exist would leave stray cells behind.
    for (int j = 0; j < kMaxDimensions; ++j)
        if (!versusCells[size_t(j)].isEmpty())
            for (int b = 1; b <= m; ++b)
                grid_.setVersusGroupCell(c + b * s, j, versusCells[size_t(j)]);
    const int lastCol = grid_.model().lastUsedCol();
    // Stops at the first companion that lies beyond the used columns or has no field, so a column
    // that never had a comparison passes through without clearing anything.
    for (int b = m + 1; b <= 2 * m; ++b) {
        const int o = c + b * s;
        if (o > lastCol || grid_.GetColField(o).isEmpty()) break;
        grid_.ClearEntireCol(o);
    }
    grid_.SetCompareType(c, QString());
    grid_.SetFormatSpec(c, familyFormat(grid_.GetColField(c)));
}

// Enters comparison `name`, or takes the comparison away for "None". As with the aggregates, a
// refusal part of the way through leaves the columns already handled changed.
bool ColumnFunctions::EnterCompareFn(const QString& name) {
    Procedure p(handler_, QStringLiteral("EnterCompareFn"), kModule);
    if (!select()) return false;
    const int first = grid_.firstSelectedCol();
    const int last = grid_.lastSelectedCol();
    // Each action is a step of its own, so an error in one can be answered separately from the
    // rest. Rows are removed after the column is cleared, since clearing can leave a row with no
    // values at all.
    auto finish = [&](int i) {
        p.step([&] {
            grid_.SetException(i, QString());
            askUserHeading(i);
        });
        p.step([&] { BuildColLabels(grid_, handler_, true); });
        p.step([&] { grid_.ClearDataCol(i); });
        p.step([&] { grid_.RemoveBlankRows(); });
        p.step([&] { grid_.SetColWidth(i, true); });
    };

    if (name == kNone) {
        for (int i = first; i <= last && !p.leaving(); ++i) {
            const QString agg = grid_.GetAggregationType(i);
            // Row headers have no comparison; a column calculation never takes one and
            // keeps the format it copied from the column it refers to.
            if (agg.isEmpty() || agg == kColumnCalculation) continue;
            p.step([&] {
                removeComparison(i);
                markChanged();
            });
            finish(i);
        }
        return !p.leaving();
    }

    for (int i = first; i <= last && !p.leaving(); ++i) {
        // One versus group in any dimension is enough. Without one there is nothing to compare
        // with, so the command ends with a message.
        bool hasVersus = false;
        for (int d = 0; d < grid_.dimensionCount() && !hasVersus; ++d)
            hasVersus = !grid_.versusGroupCell(i, d).isEmpty();
        if (!hasVersus) {
            ui_.msgBox(fnmsg::kNeedVersusGroup);
            return false;
        }
        if (i < grid_.firstDataCol()) continue;
        // Set only once applyComparison has returned. If the user answers an error by going on to
        // the next step, the column is not cleared or relabelled for a comparison it did not get.
        bool applied = false;
        p.step([&] {
            applyComparison(i, name);
            applied = true;
            markChanged();
        });
        if (applied) finish(i);
    }
    return !p.leaving();
}

// Flips the reverse flag of each selected comparison column. Works from the raw grid selection
// instead of select(), so it does its own range check and shows its own message.
bool ColumnFunctions::mnuReverse_Click() {
    Procedure p(handler_, QStringLiteral("mnuReverse_Click"), kMainWindowModule);
    const grid::GridModel& m = grid_.model();
    int c1 = 0, c2 = 0;
    if (m.hasSelection() && !m.selection().allCols()) {
        // The selection can be dragged either way, hence the minimum and maximum of its ends. A
        // selection of columns 2 to 6 is cut to 4 to 6; one of 1 to 3 gives the range 4 to 3,
        // which the test below rejects as empty.
        const grid::Block s = m.selection();
        // Only report columns carry a definition (columns 1 to 3 hold labels).
        c1 = std::max(std::min(s.col1, s.col2), kFirstReportCol);
        c2 = std::min(std::max(s.col1, s.col2), grid_.lastReportCol());
    }
    if (c1 == 0 || c1 > c2) {
        ui_.msgBox(fnmsg::kSelectColumn);
        return false;
    }
    for (int c = c1; c <= c2 && !p.leaving(); ++c) {
        if (grid_.GetCompareType(c).isEmpty()) {
            ui_.msgBox(fnmsg::kReverseNeedsComparison);
            return false;
        }
        p.step([&] {
            // Anything but the true value, an empty flag included, counts as not reversed, so the
            // first use switches the flag on.
            grid_.SetReverseFlag(c, grid_.GetReverseFlag(c) == kTrue ? kFalse : kTrue);
            markChanged();
        });
        p.step([&] { BuildColLabels(grid_, handler_, true); });
        p.step([&] { grid_.ClearDataCol(c); });
        p.step([&] { grid_.RemoveBlankRows(); });
        p.step([&] { grid_.SetColWidth(c, true); });
    }
    return !p.leaving();
}

// Opens the formula entry when a column calculation is double-clicked; other columns are ignored,
// and the row plays no part.
void ColumnFunctions::SS_DblClick(int col, int /*row*/) {
    Procedure p(handler_, QStringLiteral("SS_DblClick"), kMainWindowModule);
    bool calc = false;
    p.step([&] {
        calc = grid_.isReportCol(col) && grid_.GetAggregationType(col) == kColumnCalculation;
    });
    if (!calc) return;
    // Copies taken before the entry opens, because the entry can rewrite the column or delete it.
    // Comparing them afterwards keeps a cancelled or unchanged entry from marking the report as
    // changed.
    const QString formula = grid_.GetColField(col), format = grid_.GetFormatSpec(col);
    const int columns = grid_.columnCount();
    p.step([&] { view_.enterColumnCalculation(col); });
    // A new formula, or the column gone with an emptied one, edits the definition.
    if (grid_.columnCount() != columns || grid_.GetColField(col) != formula ||
        grid_.GetFormatSpec(col) != format)
        markChanged();
    p.step([&] {
        // Asked again because the entry may have removed the column, which can put `col` past the
        // last report column.
        if (grid_.isReportCol(col)) AlignHeaderLeft(grid_, handler_, col);
    });
    p.step([&] { BuildColLabels(grid_, handler_, true); });
}

}  // namespace vl::layout
