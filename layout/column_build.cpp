/*
 * Changes the column structure of a report: drops of fields and groups, insertion, deletion,
 * hiding, and the group cells that go with each column. A report column at c has companion columns
 * at c + k * stride holding its atoms, so structural edits repeat across those blocks and depend
 * on the current column count. A drop is first turned into a target column, then the column is
 * inserted and filled, or its group cells are rewritten, and the labels are rebuilt. Column
 * calculations name columns by letter, so their formulas are renumbered before columns move. Work
 * runs in steps of a Procedure, whose leaving() ends loops early.
 */
#include "layout/column_build.h"

#include <QStringList>

#include <algorithm>

#include "app/app_state.h"
#include "app/error_handler.h"
#include "engine/engine.h"
#include "grid/grid_model.h"
#include "grid/grid_scopes.h"
#include "layout/headings.h"
#include "metadata/family_model.h"
#include "ui/interaction.h"

namespace vl::layout {

namespace {

const QString kColumnCalculation = QStringLiteral("Column Calculation");
const QString kCalculation = QStringLiteral("Calculation");

// The grid column a capital letter names in a column formula.
int namedColumn(QChar letter) { return kFirstReportCol + (letter.unicode() - u'A'); }
bool isFormulaLetter(QChar ch) { return ch >= u'A' && ch <= u'Z'; }

// The group text written between "!!!" and "***" of a report column's base group cell;
// a cell without the markers is left as it is.
bool enterGroupInCell(ReportGrid& g, int col, int d, const QString& group) {
    const GroupCellParse p = parseGroupCell(g.baseGroupCell(col, d));
    if (!p.ok()) return false;
    GroupCell cell = *p.cell;
    cell.groupText = group;
    g.setBaseGroupCell(col, d, cell.compose());
    return true;
}

}  // namespace

// ---- Column letters and formulas ----

QString columnLetter(int gridCol) { return grid::columnName(gridCol - 3); }

// Each capital letter that names column p or one to its right moves up one; other characters pass
// through. Inserting at column B turns A+B*C into A+C*D. The letter at p moves too, because the
// column it names is pushed right by the new one.
QString renumberFormulaForInsert(const QString& formula, int p) {
    QString out;
    for (QChar ch : formula) {
        if (isFormulaLetter(ch) && namedColumn(ch) >= p)
            out += ch == u'Z' ? QStringLiteral("AA") : QString(QChar(ch.unicode() + 1));
        else
            out += ch;
    }
    return out;
}

// Letters right of p move down one: deleting column B turns A+C into A+B. A letter naming p itself
// is left as it is, so the caller must first make sure that no formula uses it, as DeleteCol does
// through letterNaming.
QString renumberFormulaForDelete(const QString& formula, int p) {
    QString out = formula;
    for (QChar& ch : out)
        if (isFormulaLetter(ch) && namedColumn(ch) > p) ch = QChar(ch.unicode() - 1);
    return out;
}

std::optional<QChar> letterNaming(const QString& formula, int p) {
    for (QChar ch : formula)
        if (isFormulaLetter(ch) && namedColumn(ch) == p) return ch;
    return std::nullopt;
}

// ---- ColumnBuilder ----

ColumnBuilder::ColumnBuilder(ReportGrid& grid, const FamilyModel& family,
                             const DateFieldTable* dateFields, ErrorHandler& handler,
                             Interaction& ui, BusyPointer& busy, ColumnHost& host)
    : grid_(grid),
      family_(family),
      dateFields_(dateFields),
      handler_(handler),
      app_(handler.app()),
      ui_(ui),
      busy_(busy),
      host_(host) {}

void ColumnBuilder::status(const QString& prompt, const QString& variable) {
    host_.status(prompt, variable);
}

void ColumnBuilder::busy(bool on) { busy_.setBusy(on); }

// Lists the columns from the first one in view with their left and right edges, in the units of
// colWidth. The fixed column 0 comes first, so with widths 40, 100 and 80 the entries are 40 to
// 140 and 140 to 220. Report columns scrolled off to the left have no entry and cannot be hit.
std::vector<ColumnBuilder::Walk> ColumnBuilder::walk() const {
    const grid::GridModel& m = grid_.model();
    std::vector<Walk> out;
    int x = m.colWidth(0);
    for (int c = std::max(m.leftCol(), kFirstReportCol); c <= grid_.lastReportCol(); ++c) {
        const int w = m.colWidth(c);
        out.push_back({c, x, x + w});
        x += w;
    }
    return out;
}

// Both comparisons are strict, so a point exactly on a border belongs to no column. The result 0
// means no hit and cannot be confused with a report column, since the walk starts at
// kFirstReportCol or later.
int ColumnBuilder::columnAt(int x) const {
    for (const Walk& w : walk())
        if (w.left < x && x < w.right) return w.col;
    return 0;
}

// An empty aggregation marks an attribute, which belongs left of the first data column; a fact
// belongs at or right of it. The result is the column the new one will push right, or 0 for no
// place, as when a fact is dropped on a row header.
int ColumnBuilder::insertionColumn(const DragValues& drop, int x) const {
    const bool attribute = drop.aggregation.isEmpty();
    const int firstData = grid_.firstDataCol();
    const std::vector<Walk> cols = walk();
    for (const Walk& w : cols) {
        const bool inside = w.left < x && x < w.right;
        const bool fits = attribute ? w.col < firstData : w.col >= firstData;
        if (inside && fits) return w.col;
        // An attribute dropped anywhere right of the row headers goes after the last one.
        if (attribute && w.col >= firstData) return firstData;
    }
    const int rightEdge = cols.empty() ? grid_.model().colWidth(0) : cols.back().right;
    // Past the last column the new one is appended. In a blank report the edge is that of column
    // 0, and the result is kFirstReportCol.
    if (x > rightEdge) return kFirstReportCol + grid_.columnCount();
    return 0;
}

// Applies the same placing rules as SS_DragDrop without changing the report. The second value is
// false for a group, which alters an existing column, and true for a field, which adds one. Column
// 0 means that the drop has no place.
ColumnBuilder::DropTarget ColumnBuilder::dropTarget(const DragValues& drop, int x) const {
    if (drop.kind == kKindGroup) {
        const int c = columnAt(x);
        return {c >= grid_.firstDataCol() ? c : 0, false};
    }
    if (drop.kind != kKindField) return {};
    return {insertionColumn(drop, x), true};
}

QString ColumnBuilder::refusedDropText(const DragValues& drop) {
    if (drop.kind == kKindGroup) return QStringLiteral("A group goes onto a data column");
    if (drop.kind == kKindStudy)
        return QStringLiteral("A study goes onto the boxes of its dimension panel");
    if (!drop.aggregation.isEmpty())
        return QStringLiteral("A fact goes among the data columns, right of the row headers");
    return QStringLiteral("A field goes onto the report's columns");
}

int ColumnBuilder::SS_DragDrop(const DragValues& drop, int x, int /*y*/) {
    const bool group = drop.kind == kKindGroup;
    const bool field = drop.kind == kKindField;
    handler_.RecordAction(QStringLiteral("Spreadsheet DragDrop"));
    // Read before the kind is checked, so the stored Shift state is also taken by a drop that is
    // then ignored. Either source of Shift selects the base group instead of the comparison group.
    const bool baseMode = grid_.takeShiftAtDragStart() || drop.shift;
    if (!group && !field) return 0;

    // Find the target first: a drop that finds no place must change nothing.
    int target = 0;
    Procedure p(handler_, QStringLiteral("SS_DragDrop"), kModule);
    p.step([&] {
        target = group ? columnAt(x) : insertionColumn(drop, x);
        // A row header has no groups; clearing its results would only blank the row labels.
        if (group && target < grid_.firstDataCol()) target = 0;
    });
    if (target == 0 || p.leaving()) return 0;

    // A column calculation is a formula over other columns and has no group cells of its own to
    // change. The test stands ahead of the first change, so a refusal leaves the report and its
    // changed flag as they were.
    if (group && grid_.GetAggregationType(target) == kColumnCalculation) {
        ui_.msgBox(QStringLiteral("You cannot drag a comparison group to a column computation."));
        return 0;
    }

    if (window_) window_->setCommandState(cmdstate::kSomeColumns);
    app_.reportChanged = true;
    if (app_.resultsPresent) status(QString(), QStringLiteral("Please re-run Report"));
    busy(true);

    if (group) {
        p.step([&] {
            ReplaceGroupName(target, baseMode ? QStringLiteral("Base") : QStringLiteral("Alt"),
                             drop.group, drop.dimension);
        });
        // The old results belong to the former group. Clearing them can leave rows with no values,
        // so the blank rows are removed after the labels have been rebuilt.
        p.step([&] { grid_.ClearDataCol(target); });
        p.step([&] { BuildColLabels(grid_, handler_, true); });
        p.step([&] { grid_.RemoveBlankRows(); });
    } else {
        if (drop.aggregation.isEmpty()) {
            // A new row header changes what a result row stands for, so the existing rows go
            // before the column is added. A fact keeps the rows.
            p.step([&] { grid_.DeleteAllRows(); });
            p.step([&] { CheckDimensionConflict(kCallerDragDrop); });
        }
        // InsertCol does nothing when the report has no columns, so the first column is made by
        // setting the count. Either way the count includes the new column before SetUpCol asks for
        // the stride and places companions by it.
        p.step([&] {
            if (grid_.columnCount() > 0)
                InsertCol(target);
            else
                grid_.setColumnCount(1);  // the first column of a blank report
        });
        p.step([&] { SetUpCol(target, drop); });
        p.step([&] { AlignHeaderLeft(grid_, handler_, target); });
        p.step([&] { BuildColLabels(grid_, handler_, true); });
    }
    p.step([&] { CheckDimensionConflict(kCallerDragDrop); });
    busy(false);
    return target;
}

// Opens a column at p and at the same place in each companion block. p may be one past the last
// report column, which appends; a p outside that range or an empty report changes nothing.
void ColumnBuilder::InsertCol(int p) {
    Procedure proc(handler_, QStringLiteral("InsertCol"), kModule);
    const int n = grid_.columnCount();
    if (n <= 0 || p < kFirstReportCol || p > kFirstReportCol + n) return;
    // Formulas are renumbered while the columns still stand at their old places and the old count
    // still bounds the loop. Afterwards the new column would be part of the range.
    proc.step([&] {
        for (int c = grid_.firstDataCol(); c <= grid_.lastReportCol(); ++c)
            if (grid_.GetAggregationType(c) == kColumnCalculation)
                grid_.SetColField(c, renumberFormulaForInsert(grid_.GetColField(c), p));
    });
    proc.step([&] {
        grid::GridModel& m = grid_.model();
        // Each insert pushes the later blocks right by one, so the k-th block has already moved k
        // places when its turn comes. With n = 3 and a gap of 2, say, the old places p, p + 5 and
        // p + 10 are reached at p, p + 6 and p + 12.
        const int stride = n + 1 + kCompanionGap;  // already counts the new column
        for (int k = 0;; ++k) {
            const int at = p + k * stride;
            if (at > m.lastUsedCol() + 1 || at > m.maxCols()) break;
            m.insertCols(at, 1);
        }
    });
    proc.step([&] { grid_.setColumnCount(n + 1); });
}

// Gives a column one base group cell for each dimension, taken from the report's current base
// groups, so that a new column starts out like the rest of the report. Both counts bound the loop
// because d indexes the family's dimensions as well as the grid's rows.
void ColumnBuilder::setUpBaseGroups(int col) {
    for (int d = 0; d < grid_.dimensionCount() && d < family_.dimensionCount(); ++d) {
        const FamilyDimension& dim = family_.dimensions[size_t(d)];
        const ReportBaseGroup base = grid_.reportBaseGroup(d);
        GroupCell cell{dim.name, base.group, dim.joinText, base.study};
        grid_.setBaseGroupCell(col, d, cell.compose());
    }
}

void ColumnBuilder::writeAtomCompanion(int col, const QString& table, const QString& field) {
    grid_.SetColTable(col, table);
    grid_.SetColField(col, field);
    grid_.SetStatus(col, kStatusEmpty);
}

// Writes defaults that suit any kind of column, then refines them by aggregation. Column p must
// already exist and be counted, since the stride used for the companions depends on it.
void ColumnBuilder::SetUpCol(int p, const DragValues& drop) {
    handler_.RecordAction(QStringLiteral("Set Up Col"));
    Procedure proc(handler_, QStringLiteral("SetUpCol"), kModule);
    proc.step([&] {
        grid_.SetColTable(p, drop.table);
        grid_.SetColField(p, drop.field);
        grid_.SetAggregationType(p, drop.aggregation);
        grid_.SetReverseFlag(p, kFalse);
        grid_.SetHideFlag(p, kFalse);
        grid_.SetSortPriority(p, QStringLiteral("None"));
        grid_.SetFormatSpec(p, QStringLiteral("0"));
        grid_.SetStatus(p, kStatusEmpty);
    });
    const int s = grid_.stride();
    // Positions count from 1. One outside the range gives no entry, and the branches below then
    // fall back to zero references, no atoms and the default format.
    const FactListEntry* entry = drop.position >= 1 && drop.position <= FamilyModel::kMaxFactEntries
                                     ? &family_.factEntries[size_t(drop.position)]
                                     : nullptr;
    proc.step([&] {
        if (drop.aggregation.isEmpty()) {
            grid_.SetAtomCount(p, QStringLiteral("1"));
            // The attribute count marks how many columns are row headers; DeleteCol lowers it
            // again when such a column goes.
            grid_.setAttributeCount(grid_.attributeCount() + 1);
            grid_.SetColDataType(p, engine::kText);
            // An attribute is text unless its table and field match a slot of the date table,
            // ignoring case. The slots are filled from 1 without gaps, so the first empty table
            // name ends the search.
            if (dateFields_) {
                for (int i = 1; i <= DateFieldTable::kSlots; ++i) {
                    const DateField& f = dateFields_->slot(i);
                    if (f.table.isEmpty()) break;
                    if (f.table.compare(drop.table, Qt::CaseInsensitive) == 0 &&
                        f.field.compare(drop.field, Qt::CaseInsensitive) == 0) {
                        grid_.SetColDataType(p, engine::kDate);
                        grid_.SetFormatSpec(p, f.format);
                        break;
                    }
                }
            }
        } else if (drop.aggregation == QLatin1String("Sum")) {
            // A sum has a single atom, the field itself, in the first companion. Its format comes
            // from the family's additive fields if the field is listed there, otherwise from the
            // fact entry; when both give nothing the default "0" stays.
            writeAtomCompanion(p + s, drop.table, drop.field);
            QString format;
            const int a = family_.additiveIndex(drop.field);
            if (a >= 0)
                format = family_.additiveFormats.value(a);
            else if (entry)
                format = entry->format;
            if (!format.isEmpty()) grid_.SetFormatSpec(p, format);
            grid_.SetAtomCount(p, QStringLiteral("1"));
            setUpBaseGroups(p);
            setUpBaseGroups(p + s);
            grid_.SetColDataType(p, engine::kNumber);
        } else if (drop.aggregation == kCalculation) {
            const int m = entry ? entry->references : 0;
            // The cell holds the number of references, a comma and the letter formula: two
            // references with the formula A/B give "2,A/B". atomCount reads the number back from
            // before the comma.
            grid_.SetAtomCount(p, QString::number(m) + "," + (entry ? entry->letterFormula : ""));
            setUpBaseGroups(p);
            const QStringList atoms =
                entry ? entry->fieldList.split(QLatin1Char(','), Qt::SkipEmptyParts)
                      : QStringList();
            // Atom b goes to the b-th companion, so two atoms use p + s and p + 2 * s. Each gets
            // base group cells of its own, because it is an atom that is fetched for a group.
            for (int b = 1; b <= atoms.size(); ++b) {
                writeAtomCompanion(p + b * s, drop.table, atoms[b - 1]);
                setUpBaseGroups(p + b * s);
            }
            if (entry && !entry->format.isEmpty()) grid_.SetFormatSpec(p, entry->format);
            grid_.SetColDataType(p, engine::kNumber);
        } else if (drop.aggregation == kColumnCalculation) {
            // The data type first: an entry that is cancelled deletes column p, and a write
            // after it would land in the column that took its place.
            grid_.SetColDataType(p, engine::kNumber);
            host_.enterColumnCalculation(p);
        }
    });
}

// Removes report column p with its companions. It returns false with nothing changed when p is out
// of range or when the formula of another column calculation uses it; the first such formula is
// named to the user.
bool ColumnBuilder::DeleteCol(int p) {
    Procedure proc(handler_, QStringLiteral("DeleteCol"), kModule);
    const int n = grid_.columnCount();
    if (p < kFirstReportCol || p > kFirstReportCol - 1 + n) return false;
    bool refused = false;
    proc.step([&] {
        for (int c = grid_.firstDataCol(); c <= grid_.lastReportCol() && !refused; ++c) {
            if (c == p || grid_.GetAggregationType(c) != kColumnCalculation) continue;
            if (const auto letter = letterNaming(grid_.GetColField(c), p)) {
                ui_.msgBox("You are trying to delete column " + QString(*letter) +
                           " which is pointed to by a formula in column " + columnLetter(c) +
                           ". Operation cancelled.");
                refused = true;
            }
        }
    });
    if (refused || proc.leaving()) return false;
    // Runs after the whole check, so a refusal cannot leave some formulas renumbered. Column p's
    // own formula is skipped, as it is about to go.
    proc.step([&] {
        for (int c = grid_.firstDataCol(); c <= grid_.lastReportCol(); ++c)
            if (c != p && grid_.GetAggregationType(c) == kColumnCalculation)
                grid_.SetColField(c, renumberFormulaForDelete(grid_.GetColField(c), p));
    });
    // The blocks are deleted from right to left so that the places still to be handled do not
    // shift. With p = 5, a stride of 6 and a last used column of 18, k reaches 2 and columns 17,
    // 11 and 5 go in that order. The stride is read before the column count falls.
    proc.step([&] {
        grid::GridModel& m = grid_.model();
        const int s = grid_.stride();
        const int last = m.lastUsedCol();
        int k = 0;
        while (p + (k + 1) * s <= last) ++k;
        for (; k >= 0; --k) m.deleteCols(p + k * s, p + k * s);
    });
    // Whether p was a row header is decided before either count changes. When no column is left
    // the window returns to the command state of an open, empty report.
    proc.step([&] {
        if (p < grid_.firstDataCol()) grid_.setAttributeCount(grid_.attributeCount() - 1);
        grid_.setColumnCount(n - 1);
        if (grid_.columnCount() == 0 && grid_.attributeCount() == 0 && window_)
            window_->setCommandState(cmdstate::kOpen);
    });
    return !proc.leaving();
}

void ColumnBuilder::mnuDelete_Click(DeleteFocus focus) {
    handler_.RecordAction(QStringLiteral("Delete Column"));
    busy(true);
    Procedure p(handler_, QStringLiteral("mnuDelete_Click"), kModule);
    switch (focus) {
        case DeleteFocus::FirstStudyArg:
        case DeleteFocus::SecondStudyArg:
            p.step([&] {
                if (window_)
                    window_->clearStudyArgument(focus == DeleteFocus::FirstStudyArg ? 1 : 2);
            });
            break;
        case DeleteFocus::Grid: {
            // Leaves by break rather than return, so that the busy pointer is switched off at the
            // end.
            if (!grid_.ColumnSelect()) {
                ui_.msgBox(QStringLiteral("Please select a Report column header first"));
                break;
            }
            grid::GridModel& m = grid_.model();
            grid::RepaintOff repaint(m);
            const int first = grid_.firstSelectedCol();
            const int last = grid_.lastSelectedCol();
            // Kept from before the deletions, so that the widths are also reset for the places
            // that the removed columns leave empty.
            const int oldLast = grid_.lastReportCol();
            bool resultsCleared = false;
            // Going from right to left keeps the remaining indexes valid. It also lets a formula
            // go before the columns to its left that it uses: with C to E selected and E computed
            // from C, E is gone by the time C is checked.
            for (int c = last; c >= first && !p.leaving(); --c) {
                p.step([&] {
                    if (c < grid_.firstDataCol()) {
                        // The result rows no longer match the row headers.
                        if (!resultsCleared) {
                            // Cleared once, ahead of the first row header's deletion and over the
                            // full set of report columns. Further row headers in the same
                            // selection need no second pass.
                            for (int col = kReportValueCol; col <= grid_.lastReportCol(); ++col)
                                grid_.ClearDataCol(col);
                            resultsCleared = true;
                        }
                        DeleteCol(c);
                    } else if (c <= grid_.lastReportCol()) {
                        // Rows that had values only in the deleted column are now blank. A refused
                        // deletion changes no values, so the rows are then left alone.
                        if (DeleteCol(c)) grid_.RemoveBlankRows();
                    }
                });
            }
            p.step([&] {
                // Headings get 70 percent of the window margin, rounded down: a margin of 25 adds
                // 17. A column without heading text gets a fixed width.
                const int margin = int(0.7 * grid_.windowMetrics().margin);
                for (int c = kFirstReportCol; c <= oldLast; ++c) {
                    const QString h = m.text(c, row::kHeading);
                    m.setColWidth(c, h.isEmpty() ? 960 : m.textWidth(h) + margin);
                }
            });
            p.step([&] { BuildColLabels(grid_, handler_, false); });
            repaint.resume();
            app_.reportChanged = true;
            status(QStringLiteral("Report Changed "), QStringLiteral("Please re-run Report"));
            break;
        }
        case DeleteFocus::Other:
            break;
    }
    busy(false);
}

void ColumnBuilder::mnuHideColumn_Click() {
    handler_.RecordAction(QStringLiteral("Hide Column"));
    Procedure p(handler_, QStringLiteral("mnuHideColumn_Click"), kModule);
    if (!grid_.ColumnSelect()) {
        ui_.msgBox(QStringLiteral("Please select a spreadsheet column header first"));
        return;
    }
    p.step([&] {
        // Each column is switched by its own flag, so a mixed selection swaps hidden and shown
        // columns. The menu's check mark ends up showing the state of the last column selected.
        for (int c = grid_.firstSelectedCol(); c <= grid_.lastSelectedCol(); ++c) {
            const bool hidden = grid_.GetHideFlag(c) == kTrue;
            grid_.SetHideFlag(c, hidden ? kFalse : kTrue);
            if (window_) window_->setHideChecked(!hidden);
        }
    });
    p.step([&] { BuildColLabels(grid_, handler_, true); });
    app_.reportChanged = true;
}

// Fills the companions again from the report columns' own table, field and aggregation, for
// instance after a report has been read. Base atoms come first and the comparison atoms follow;
// the latter are written only for a column with a compare type.
void ColumnBuilder::DistributeColumnNames() {
    Procedure p(handler_, QStringLiteral("DistributeColumnNames"), kModule);
    const int s = grid_.stride();
    for (int c = grid_.firstDataCol(); c <= grid_.lastReportCol() && !p.leaving(); ++c) {
        p.step([&] {
            const QString f = grid_.GetColField(c);
            const QString agg = grid_.GetAggregationType(c);
            const bool compared = !grid_.GetCompareType(c).isEmpty();
            const QString table = grid_.GetColTable(c);
            // A column calculation has no atoms: its formula is not a field to fetch.
            if (agg == kColumnCalculation) return;
            if (agg != kCalculation) {
                writeAtomCompanion(c + s, table, f);
                if (compared) writeAtomCompanion(c + 2 * s, table, f);
                return;
            }
            // Calculations stand in the fact list with a trailing asterisk. The list counts from 0
            // and the entries from 1, hence index + 1. An unknown calculation is reported and its
            // companions stay unwritten, while the loop goes on with the next column.
            const int index = int(family_.factList.indexOf(f + "*"));
            if (index < 0 || index + 1 > FamilyModel::kMaxFactEntries) {
                ui_.msgBox(
                    "Error in reading report.  Could not find definition for calculation = " + f +
                    ".");
                return;
            }
            const FactListEntry& e = family_.factEntries[size_t(index + 1)];
            const QStringList atoms = e.fieldList.split(QLatin1Char(','), Qt::SkipEmptyParts);
            const int m = e.references;
            for (int b = 1; b <= atoms.size(); ++b) {
                writeAtomCompanion(c + b * s, table, atoms[b - 1]);
                // The comparison atoms start after the m base atoms. With two atoms the base ones
                // are at c + s and c + 2 * s, the comparison ones at c + 3 * s and c + 4 * s. The
                // offset uses the entry's references, so that number must agree with the length of
                // its field list.
                if (compared) writeAtomCompanion(c + (b + m) * s, table, atoms[b - 1]);
            }
        });
    }
}

// Finds the grid's group row for a family dimension by the table name stored in the cells, since
// the two orders need not agree. Cells that do not parse are passed over; -1 means that the column
// has no row for it, as with a column that has no group cells.
int ColumnBuilder::groupRowOf(int c, int dimension) const {
    if (dimension < 0 || dimension >= family_.dimensionCount()) return -1;
    const QString table = family_.dimensions[size_t(dimension)].name;
    for (int d = 0; d < grid_.dimensionCount(); ++d) {
        const GroupCellParse p = parseGroupCell(grid_.baseGroupCell(c, d));
        if (p.ok() && p.cell->dimensionTable.compare(table, Qt::CaseInsensitive) == 0) return d;
    }
    return -1;
}

bool ColumnBuilder::anyVersusGroup(int c) const {
    for (int d = 0; d < grid_.dimensionCount(); ++d)
        if (!grid_.versusGroupCell(c, d).isEmpty()) return true;
    return false;
}

// Reads the number before the comma: "2,A/B" gives 2 and "1" gives 1. An empty, unreadable or zero
// entry counts as one atom, so the companion loops always cover at least one block.
int ColumnBuilder::atomCount(int c) const {
    const QString a = grid_.GetAtomCount(c);
    const int m = a.section(QLatin1Char(','), 0, 0).trimmed().toInt();
    return m > 0 ? m : 1;
}

// Empties the comparison cell of one dimension in the column and in its companions. The cell goes
// first, because the test that follows asks whether another dimension still holds a comparison.
void ColumnBuilder::clearVersus(int c, int d) {
    const int s = grid_.stride();
    const int last = grid_.model().lastUsedCol();
    for (int col = c; col <= last; col += s) grid_.setVersusGroupCell(col, d, QString());
    if (!grid_.GetCompareType(c).isEmpty() && !anyVersusGroup(c)) {
        // No comparison is left: the comparison companions go.
        const int m = atomCount(c);
        grid_.SetCompareType(c, QString());
        // Base atoms occupy companions 1 to m and comparison atoms m + 1 to 2 * m, so with two
        // atoms companions 3 and 4 are cleared and 1 and 2 stay.
        for (int k = m + 1; k <= 2 * m; ++k) grid_.ClearEntireCol(c + k * s);
    }
}

// Puts a group into a column as "Base", or as the comparison group for any other kind. `dimension`
// is the family's index while d is the row in the grid; the cells are reached through d and the
// names through `dimension`.
void ColumnBuilder::ReplaceGroupName(int c, const QString& kind, const QString& group,
                                     int dimension) {
    Procedure p(handler_, QStringLiteral("ReplaceGroupName"), kModule);
    const int d = groupRowOf(c, dimension);
    if (d < 0) return;  // the column has no group cells for that dimension
    const FamilyDimension& dim = family_.dimensions[size_t(dimension)];
    const bool base = kind == QLatin1String("Base");
    p.step([&] {
        if (!grid_.drillDownConstraint().isEmpty()) {
            ui_.msgBox(QStringLiteral(
                "Since you are changing a group definition for this report, the row constraints "
                "from the previous report are being removed."));
            grid_.setDrillDownConstraint(QString());
        }
    });
    p.step([&] {
        // A base change at the first data column offers to reset the user headings of the whole
        // report, while a comparison change asks about its own column alone. Answering No keeps
        // the headings, and the group is changed either way.
        if (base && c == grid_.firstDataCol()) {
            bool anyUser = false;
            for (int k = kFirstReportCol; k <= grid_.lastReportCol(); ++k)
                anyUser = anyUser || !grid_.ColumnHead(k).isEmpty();
            if (anyUser &&
                ui_.msgBox(
                    QStringLiteral("You have changed one of the base groups for this report and at "
                                   "least one of the column headings is user defined.  Do you want "
                                   "to change all of these headings to the correct system supplied "
                                   "headings?"),
                    Buttons::YesNo) == Answer::Yes) {
                for (int k = kFirstReportCol; k <= grid_.lastReportCol(); ++k)
                    grid_.SetColumnHead(k, QString());
            }
        } else if (!base && !grid_.ColumnHead(c).isEmpty()) {
            if (ui_.msgBox("This column (" + columnLetter(c) +
                               ") has a user defined heading which will not change to reflect "
                               "the edit you just made. Do you want the correct system supplied "
                               "heading instead?",
                           Buttons::YesNo) == Answer::Yes)
                grid_.SetColumnHead(c, QString());
        }
    });
    const int s = grid_.stride();
    // Read before the writes below: the comparison branch uses it to skip an unchanged group and
    // the base branch to detect a clash. It is empty when the cell has no readable group.
    const QString versusNow = [&] {
        const GroupCellParse v = parseGroupCell(grid_.versusGroupCell(c, d));
        return v.ok() ? v.cell->groupText : QString();
    }();
    if (!base) {
        p.step([&] {
            // Comparing with the report's own base group would compare a group with itself, so
            // this drop removes the comparison for the dimension instead.
            if (group == grid_.reportBaseGroup(dimension).group) {
                clearVersus(c, d);
                return;
            }
            if (!versusNow.isEmpty() && group == versusNow) return;
            const QString text = GroupCell{dim.name, group, dim.joinText, QString()}.compose();
            // Steps from the column through its companions until one has no field name, so the
            // companions must already have their fields for the text to reach them.
            for (int col = c; col <= grid_.model().maxCols() && !grid_.GetColField(col).isEmpty();
                 col += s)
                grid_.setVersusGroupCell(col, d, text);
        });
        return;
    }
    p.step([&] {
        // The base group cannot also be the comparison group of that dimension.
        if (!versusNow.isEmpty() && versusNow == group) clearVersus(c, d);
        const int m = atomCount(c);
        enterGroupInCell(grid_, c, d, group);
        // The column and its m base atoms take the new group; companions after those keep their
        // cells. A cell without the markers is skipped.
        for (int k = 1; k <= m; ++k) enterGroupInCell(grid_, c + k * s, d, group);
    });
}

// Looks for a dimension that is used both as a row header and in a comparison group. The return
// value can be true only for kCallerCreateReport with the time dimension; a drag and drop gets a
// warning and false.
bool ColumnBuilder::CheckDimensionConflict(const QString& caller) {
    handler_.RecordAction(QStringLiteral("Check Dimension Conflict"));
    conflict_ = false;
    Procedure p(handler_, QStringLiteral("CheckDimensionConflict"), kModule);
    p.step([&] {
        for (int k = kFirstReportCol; k < grid_.firstDataCol(); ++k) {
            // A row header whose table is not one of the family's dimensions cannot clash with a
            // comparison group, so it is skipped.
            const int j = family_.dimensionIndex(grid_.cellText(k, row::kTableName));
            if (j < 0) continue;
            const QString table = family_.dimensions[size_t(j)].name;
            for (int i = grid_.firstDataCol(); i <= grid_.lastReportCol(); ++i) {
                bool versus = false;
                for (int d = 0; d < grid_.dimensionCount() && !versus; ++d) {
                    const GroupCellParse v = parseGroupCell(grid_.versusGroupCell(i, d));
                    versus =
                        v.ok() && v.cell->dimensionTable.compare(table, Qt::CaseInsensitive) == 0;
                }
                if (!versus) continue;
                const QString first = "Warning. You have used the " + table + " dimension " +
                                      "in column " + columnLetter(k) +
                                      " and in the comparison group in column " + columnLetter(i) +
                                      ". ";
                if (caller == kCallerDragDrop) {
                    ui_.msgBox(first +
                               "Although your report will be correct, it may have many blank "
                               "cells.  Consider removing column " +
                               columnLetter(k) + ".");
                } else if (caller == kCallerCreateReport && j == family_.timeDimensionIndex) {
                    ui_.msgBox(first +
                               "AvgPeriodSum and AvgPeriodCount are being interpreted as Sum and "
                               "Count, respectively.");
                    conflict_ = true;
                }
                return;  // only the first conflict counts
            }
        }
    });
    return conflict_;
}

// Switches between the half-size grid beside the dimension panel and the full-size grid. The
// expanded flag is only read here. The panel is shown after the grid has shrunk and hidden before
// it grows, so the two do not compete for the same space.
void ColumnBuilder::ExpandReport() {
    Procedure p(handler_, QStringLiteral("ExpandReport"), kModule);
    p.step([&] {
        if (!window_) return;
        if (app_.reportExpanded) {
            window_->setSpreadSize(SpreadMode::Half);
            if (family_.dimensionCount() > 0) window_->enableFamilyList(true);
            window_->showOpenDimensionPanel(true);
            if (window_->openPanelShowsStudies()) window_->clearStudyChoice();
        } else {
            window_->showOpenDimensionPanel(false);
            window_->setSpreadSize(SpreadMode::Full);
        }
    });
}

}  // namespace vl::layout
