// The row, column and block operations against a plain reference sheet: long random runs of
// inserts, deletes, copies, clears, sorts, pastes and formulas (refused operations included)
// must leave the model holding exactly what the reference holds, so no operation corrupts
// cells it should not touch and a refused operation changes nothing.
#include <gtest/gtest.h>

#include <QStringList>
#include <algorithm>
#include <random>
#include <vector>

#include "app/errors.h"
#include "grid/grid_model.h"

namespace vl::grid {
namespace {

// With only 9 by 14 cells, random blocks soon overlap used cells and reach the edges, so a run
// meets overwrites and refusals as well as plain edits.
constexpr int kCols = 9;
constexpr int kRows = 14;

// What a cell holds: its shown text, and whether that is the value of the formula "1+1".
struct RefCell {
    QString t;
    // Tells a formula's "2" from the typed word "2": the first sorts as a number, the second as
    // text. Assigning `{text}` leaves it false, so typing or pasting over a formula drops the
    // flag, while copying and sorting move it along with the text.
    bool fx = false;
    bool isEmpty() const { return t.isEmpty(); }
};
// Every cell, [row][col], 1-based; row 0 and column 0 unused.
using Sheet = std::vector<std::vector<RefCell>>;

// One row and one column more than the grid has, so that grid coordinates index the vectors
// directly.
Sheet emptySheet() { return Sheet(kRows + 1, std::vector<RefCell>(kCols + 1)); }

bool rowUsed(const Sheet& s, int r) {
    for (int c = 1; c <= kCols; ++c)
        if (!s[r][c].isEmpty()) return true;
    return false;
}
bool colUsed(const Sheet& s, int c) {
    for (int r = 1; r <= kRows; ++r)
        if (!s[r][c].isEmpty()) return true;
    return false;
}

// Applies each random operation with the same arguments to the model and to the reference, then
// compares the two. Whether an insert or copy must be refused is worked out from the reference
// before the model is called; a refused one leaves the reference alone, so the comparison that
// follows shows whether the model kept its cells.
class RandomRun {
  public:
    // The model needs the same limits as the reference before the first step, because the expected
    // refusals are computed from kCols and kRows.
    explicit RandomRun(unsigned seed) : rnd_(seed), ref_(emptySheet()) {
        g_.setMaxCols(kCols);
        g_.setMaxRows(kRows);
    }

    void step() {
        // Eleven equally likely values: 0 and 1 both set a cell, so that runs twice as often as
        // any other operation, and 10 falls through to the paste in the default case.
        const int op = pick(0, 10);
        switch (op) {
            case 0:
            case 1:
                setCell();
                break;
            case 2:
                insertRows();
                break;
            case 3:
                deleteRows();
                break;
            case 4:
                insertCols();
                break;
            case 5:
                deleteCols();
                break;
            case 6:
                copy();
                break;
            case 7:
                clear();
                break;
            case 8:
                sort();
                break;
            case 9:
                formula();
                break;
            default:
                paste();
                break;
        }
        check();
    }

    // Each operation sets this before it calls the model, so that a failure inside the call is
    // reported under the right name too.
    std::string last;  // the operation just run, for the failure message

  private:
    // Both ends are included and lo must not exceed hi, which is why callers cap the upper end
    // with std::min at the grid's edge. The draws come from rnd_ alone, so a change in their
    // number or order changes the rest of the run for a given seed.
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rnd_); }
    QString word() {
        // "B" and "b" tie when case is ignored, which puts the sort's stability to the test; "10"
        // and "2" are texts here and sort as such; the empty word empties a cell.
        static const char* words[] = {"a", "B", "b", "c", "10", "2", "", "x y"};
        return QString::fromLatin1(words[pick(0, 7)]);
    }

    // Expects the model to refuse with the grid error.
    template <class F>
    void refused(F&& f) {
        // Only VlError is caught. Another exception type leaves the operation and fails the test.
        // The failures recorded here are not fatal, so the run goes on to check().
        try {
            f();
            ADD_FAILURE() << last << ": not refused";
        } catch (const VlError& e) {
            EXPECT_EQ(e.number(), errnum::kGridError) << last;
        }
    }

    void setCell() {
        const int c = pick(1, kCols), r = pick(1, kRows);
        const QString w = word();
        last = "setText " + std::to_string(c) + "," + std::to_string(r);
        g_.setText(c, r, w);
        ref_[r][c] = {w};
    }

    void formula() {
        const int c1 = pick(1, kCols), r1 = pick(1, kRows);
        const int c2 = pick(c1, std::min(kCols, c1 + 1)), r2 = pick(r1, std::min(kRows, r1 + 2));
        last = "setFormula";
        // The formula refers to no cell, so its value stays 2 wherever inserts, deletes, copies
        // and sorts move it, and the reference needs no model of adjusted references.
        g_.setFormula(Block::range(c1, r1, c2, r2), "1+1");
        for (int r = r1; r <= r2; ++r)
            for (int c = c1; c <= c2; ++c) ref_[r][c] = {QStringLiteral("2"), true};
    }

    void insertRows() {
        const int row = pick(1, kRows), count = pick(1, 3);
        last = "insertRows " + std::to_string(row) + " x" + std::to_string(count);
        // An insert is refused for either of two reasons: more rows than there are from `row` to
        // the end, even if all are empty (row 13, count 3: only 2 remain), or a used row among the
        // last `count`, which would be pushed off the sheet (count 2 looks at rows 13 and 14).
        bool lost = count > kRows - row + 1;
        for (int r = std::max(1, kRows - count + 1); r <= kRows && !lost; ++r)
            lost = rowUsed(ref_, r);
        if (lost) return refused([&] { g_.insertRows(row, count); });
        g_.insertRows(row, count);
        // The insert makes the sheet too long and the resize cuts it back; the rows cut off were
        // found empty above.
        ref_.insert(ref_.begin() + row, size_t(count), std::vector<RefCell>(kCols + 1));
        ref_.resize(kRows + 1);
    }

    void deleteRows() {
        // The ends are drawn in any order and passed on unsorted, so the model has to take a
        // reversed range; only the reference sorts them.
        const int a = pick(1, kRows), b = pick(1, kRows);
        last = "deleteRows " + std::to_string(a) + ".." + std::to_string(b);
        g_.deleteRows(a, b);
        const int r1 = std::min(a, b), r2 = std::max(a, b);
        ref_.erase(ref_.begin() + r1, ref_.begin() + r2 + 1);
        // The filler row is needed: a row made by default would have no cells, and the next access
        // to it would run out of bounds.
        ref_.resize(kRows + 1, std::vector<RefCell>(kCols + 1));
    }

    void insertCols() {
        const int col = pick(1, kCols), count = pick(1, 2);
        last = "insertCols " + std::to_string(col) + " x" + std::to_string(count);
        // The same two reasons as for rows: too few columns from `col` on, or a used column among
        // the last `count`.
        bool lost = count > kCols - col + 1;
        for (int c = std::max(1, kCols - count + 1); c <= kCols && !lost; ++c)
            lost = colUsed(ref_, c);
        if (lost) return refused([&] { g_.insertCols(col, count); });
        g_.insertCols(col, count);
        // The unused row 0 is widened and cut as well, so all rows keep the same length.
        for (auto& row : ref_) {
            row.insert(row.begin() + col, size_t(count), RefCell{});
            row.resize(kCols + 1);
        }
    }

    void deleteCols() {
        const int a = pick(1, kCols), b = pick(1, kCols);
        last = "deleteCols " + std::to_string(a) + ".." + std::to_string(b);
        g_.deleteCols(a, b);
        const int c1 = std::min(a, b), c2 = std::max(a, b);
        for (auto& row : ref_) {
            // The end of an erase is exclusive, hence c2 + 1; the resize then adds empty cells on
            // the right.
            row.erase(row.begin() + c1, row.begin() + c2 + 1);
            row.resize(kCols + 1);
        }
    }

    void copy() {
        const int c1 = pick(1, kCols), r1 = pick(1, kRows);
        const int c2 = pick(c1, std::min(kCols, c1 + 3)), r2 = pick(r1, std::min(kRows, r1 + 4));
        const int dc = pick(1, kCols), dr = pick(1, kRows);
        last = "copyBlock " + std::to_string(c1) + "," + std::to_string(r1) + ".." +
               std::to_string(c2) + "," + std::to_string(r2) + " to " + std::to_string(dc) + "," +
               std::to_string(dr);
        const Block b = Block::range(c1, r1, c2, r2);
        // A copy is refused as soon as its target would pass the edge. Columns 2..4 copied to
        // column 8 would end at 8 + 2 = 10, beyond 9.
        if (dc + (c2 - c1) > kCols || dr + (r2 - r1) > kRows)
            return refused([&] { g_.copyBlock(b, dc, dr); });
        g_.copyBlock(b, dc, dr);
        // Source and target may overlap, so the cells are read from a snapshot. Without it,
        // copying rows 1..3 to row 2 would read row 2 after it had been overwritten with row 1.
        const Sheet snap = ref_;
        for (int r = r1; r <= r2; ++r)
            for (int c = c1; c <= c2; ++c) ref_[dr + r - r1][dc + c - c1] = snap[r][c];
    }

    void clear() {
        const int c1 = pick(1, kCols), r1 = pick(1, kRows);
        const int c2 = pick(c1, kCols), r2 = pick(r1, kRows);
        last = "clearBlock";
        g_.clearBlock(Block::range(c1, r1, c2, r2));
        for (int r = r1; r <= r2; ++r)
            for (int c = c1; c <= c2; ++c) ref_[r][c] = {};
    }

    void sort() {
        const int c1 = pick(1, kCols), r1 = pick(1, kRows);
        const int c2 = pick(c1, kCols), r2 = pick(r1, kRows);
        std::vector<SortKey> keys;
        const int nk = pick(1, 3);
        // The same column can be drawn twice; the later key then decides nothing, as it ties
        // wherever the first one did.
        for (int k = 0; k < nk; ++k)
            keys.push_back(
                {pick(c1, c2), pick(0, 1) ? SortOrder::Descending : SortOrder::Ascending});
        last = "sortRows " + std::to_string(c1) + "," + std::to_string(r1) + ".." +
               std::to_string(c2) + "," + std::to_string(r2);
        // Whole-row blocks take the fast path; a range the cell-by-cell one.
        const bool whole = pick(0, 3) == 0;
        g_.sortRows(whole ? Block::rows(r1, r2) : Block::range(c1, r1, c2, r2), keys);
        // A whole-row sort moves all columns, though its keys still come from c1..c2.
        const int cc1 = whole ? 1 : c1, cc2 = whole ? kCols : c2;
        // perm[i] is the old row that ends up at row r1 + i.
        std::vector<int> perm(r2 - r1 + 1);
        for (size_t i = 0; i < perm.size(); ++i) perm[i] = r1 + int(i);
        // Formula values are numbers (all 2), before texts ascending and after them
        // descending; texts compare ignoring case; empty cells last in both orders.
        auto cls = [](const RefCell& x) { return x.isEmpty() ? 2 : x.fx ? 0 : 1; };
        // Stable, so rows equal in all keys keep their order, and the model is held to the same.
        std::stable_sort(perm.begin(), perm.end(), [&](int a, int b) {
            for (const SortKey& k : keys) {
                const RefCell& x = ref_[a][k.col];
                const RefCell& y = ref_[b][k.col];
                const bool desc = k.order == SortOrder::Descending;
                // Decided before the direction is looked at, which keeps empty cells last in a
                // descending sort too.
                if (x.isEmpty() != y.isEmpty()) return y.isEmpty();
                if (cls(x) != cls(y)) return desc ? cls(x) > cls(y) : cls(x) < cls(y);
                // Compared as texts, "10" comes before "2". "B" and "b" give 0, as do two empty
                // cells or two formulas, and the next key decides.
                const int cmp = x.t.toCaseFolded().compare(y.t.toCaseFolded());
                if (cmp != 0) return k.order == SortOrder::Descending ? cmp > 0 : cmp < 0;
            }
            return false;
        });
        const Sheet snap = ref_;
        for (size_t i = 0; i < perm.size(); ++i)
            for (int c = cc1; c <= cc2; ++c) ref_[r1 + int(i)][c] = snap[perm[i]][c];
    }

    void paste() {
        const int c1 = pick(1, kCols), r1 = pick(1, kRows);
        const int c2 = pick(c1, kCols), r2 = pick(r1, kRows);
        QStringList lines;
        const int rows = pick(1, 5);
        for (int i = 0; i < rows; ++i) {
            QStringList fields;
            const int n = pick(1, 5);
            for (int k = 0; k < n; ++k) fields << word();
            lines << fields.join(u'\t');
        }
        last = "paste";
        g_.pasteBlockText(Block::range(c1, r1, c2, r2), lines.join("\r\n"));
        // The text ends in CR LF when its last line is empty: that starts no row.
        if (lines.last().isEmpty()) lines.removeLast();
        // The text is cut off at the block's edges, and block cells it does not reach keep their
        // contents. An empty line before the last splits into one empty field and so clears the
        // first cell of its row.
        for (int i = 0; i < lines.size() && r1 + i <= r2; ++i) {
            const QStringList fields = lines[i].split(u'\t');
            for (int k = 0; k < fields.size() && c1 + k <= c2; ++k)
                ref_[r1 + i][c1 + k] = {fields[k]};
        }
    }

    // Compares each cell, then the model's totals with ones counted afresh from the reference; on
    // an empty sheet the last used row and column are 0. A failed ASSERT only leaves this method,
    // so the loop in the test has to look for it.
    void check() {
        int lastRow = 0, lastCol = 0, formulas = 0;
        for (int r = 1; r <= kRows; ++r)
            for (int c = 1; c <= kCols; ++c) {
                ASSERT_EQ(g_.text(c, r), ref_[r][c].t) << last << " at " << c << "," << r;
                ASSERT_EQ(g_.formula(c, r).isEmpty(), !ref_[r][c].fx)
                    << last << " at " << c << "," << r;
                formulas += ref_[r][c].fx;
                if (!ref_[r][c].isEmpty()) {
                    lastRow = std::max(lastRow, r);
                    lastCol = std::max(lastCol, c);
                }
            }
        ASSERT_EQ(g_.lastUsedRow(), lastRow) << last;
        ASSERT_EQ(g_.lastUsedCol(), lastCol) << last;
        ASSERT_EQ(g_.formulaCount(), formulas) << last;
    }

    std::mt19937 rnd_;
    GridModel g_;
    Sheet ref_;
};

TEST(GridReference, RandomOperationsMatchAPlainSheet) {
    // Fixed seeds make a failure repeatable. After a fatal failure the flag stays set for the
    // whole test, so the remaining seeds run no steps.
    for (unsigned seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(seed);
        RandomRun run(seed);
        for (int i = 0; i < 3000 && !::testing::Test::HasFatalFailure(); ++i) run.step();
    }
}

}  // namespace
}  // namespace vl::grid
