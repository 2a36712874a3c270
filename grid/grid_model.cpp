/*
 * Holds the cells of a sheet with their formulas, settings, sizes and selection, and keeps them
 * consistent through edits, sorting, pasting and resizing. Rows own cell vectors that grow on
 * demand, and a cell with a formula keeps an index into a shared slot table. Methods that change
 * data check their arguments, change the storage and end in afterDataChange, which marks the
 * used-range caches stale, recalculates if that is automatic, and tells the observers. Index 0 of
 * rows and columns holds headers, so the per-row and per-column vectors have capacity + 1 entries.
 */
#include "grid/grid_model.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <QLocale>
#include <QStringList>

#include "app/errors.h"
#include "grid/formula_eval.h"
#include "grid/formula_parser.h"

namespace vl::grid {

// ---------------------------------------------------------------------------------------
// Storage

namespace {
// A formula cell uses the same kinds for its last result: kNumber after a success, kEmpty with the
// error set after a failure.
enum : uint8_t { kEmpty = 0, kText = 1, kNumber = 2 };
}

// The number counts only while kind is kNumber; other kinds may leave an old one behind. A setting
// of -1 means the cell inherits it, so real values must not be negative.
struct GridModel::Cell {  // 48 bytes: the grid holds up to 5 million
    QString text;
    double number = 0;
    int32_t slot = -1;   // formula slot, -1 none
    int32_t color = -1;  // settings of the cell itself, -1 = taken from row/column/grid
    // Index into the table of formats.
    int16_t fmt = -1;
    int8_t align = -1;
    uint8_t kind = kEmpty;
    uint8_t error = 0;  // FormulaError of the last evaluation

    // A formula counts as data even when it has no value, so a failed or not yet calculated
    // formula keeps its row and column in the used range and is not pushed off the grid by an
    // insert.
    bool hasData() const { return kind != kEmpty || slot >= 0; }
};

struct GridModel::Row {
    static_assert(sizeof(Cell) <= 48, "cell grew: the grid holds millions of them");
    // Entry 0 is the row's header cell. An index past the end means a cell that was never stored,
    // so test the size or use cellAt before reading.
    std::vector<Cell> cells;  // index = column number; may be shorter than the capacity
};

// A resolved block: 1-based inclusive ranges, kAll expanded, plus whether it was kAll.
struct GridModel::Rect {
    int c1, r1, c2, r2;
    // Kept beside the ranges because kAll has its own meaning: applySetting stores it as a sheet,
    // row or column setting, and blockText cuts it to the used part. The same range written in
    // numbers gets neither.
    bool allCols, allRows;
    int width() const { return c2 - c1 + 1; }
    int height() const { return r2 - r1 + 1; }
};

namespace {

// Throws, so the methods call it before they change anything and a refused call leaves the cells
// as they were.
[[noreturn]] void gridError(const QString& what) {
    throw VlError(errnum::kGridError, QStringLiteral("Grid Control error: ") + what,
                  QStringLiteral("Grid"));
}

// Reads [+-]digits[.digits][e[+-]digits] and nothing else (no blanks, no "inf"/"nan").
bool plainNumber(QStringView s, double& out) {
    char buf[80];
    const qsizetype n = s.size();
    // Longer texts are refused rather than cut, which would change the number.
    if (n == 0 || n >= qsizetype(sizeof buf)) return false;
    int k = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = s[i].unicode();
        if (!((c >= u'0' && c <= u'9') || c == u'.' || c == u'-' || c == u'+' || c == u'e' ||
              c == u'E'))
            return false;
        if (c == u'+' && k == 0) continue;  // from_chars takes no leading plus
        buf[k++] = char(c);
    }
    if (k == 0 || buf[0] == '+') return false;
    const auto [end, ec] = std::from_chars(buf, buf + k, out);
    // The whole text must be consumed: "1-2" has only allowed characters, but reading stops after
    // the 1. A value out of range, such as 1e999, fails through ec.
    return ec == std::errc() && end == buf + k;
}

// The shortest text that reads back as the same double ("0.1", "1e+21").
QString shortest(double v) {
    // The shortest form of a double needs at most 24 characters, so the buffer cannot run out.
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return QString::fromLatin1(buf, r.ptr - buf);
}

}  // namespace

// Letters count from 1 and there is no zero digit, hence the n - 1. For 28: 27 % 26 = 1 gives B,
// 27 / 26 = 1 gives A, so the name is AB. Zero or less gives an empty name.
QString columnName(int n) {
    QString s;
    while (n > 0) {
        const int d = (n - 1) % 26;
        s.prepend(QChar(u'A' + d));
        n = (n - 1) / 26;
    }
    return s;
}

// The reverse of columnName: AB is 1 * 26 + 2 = 28, in either case of letters. Four letters reach
// at most 475254, so n cannot overflow; longer names and other characters give 0, which is no
// column.
int columnNumber(const QString& name) {
    if (name.isEmpty() || name.size() > 4) return 0;
    int n = 0;
    for (QChar ch : name) {
        const char16_t c = ch.toUpper().unicode();
        if (c < u'A' || c > u'Z') return 0;
        n = n * 26 + (c - u'A' + 1);
    }
    return n;
}

QString formulaErrorText(FormulaError e) {
    switch (e) {
        case FormulaError::None:
            return {};
        case FormulaError::Syntax:
            return QStringLiteral("#SYNTAX!");
        case FormulaError::Reference:
            return QStringLiteral("#REF!");
        case FormulaError::DivByZero:
            return QStringLiteral("#DIV/0!");
        case FormulaError::Value:
            return QStringLiteral("#VALUE!");
        case FormulaError::Number:
            return QStringLiteral("#NUM!");
        case FormulaError::Cycle:
            return QStringLiteral("#CYCLE!");
    }
    return {};
}

// For "ab\r\nabcd" the CR ends a line of 2 and the LF an empty one, so the result is 4; a CRLF
// needs no special case.
int widestLineLength(const QString& text) {
    int best = 0, cur = 0;
    for (QChar c : text) {
        if (c == u'\r' || c == u'\n') {
            best = std::max(best, cur);
            cur = 0;
        } else {
            ++cur;
        }
    }
    return std::max(best, cur);
}

int FixedWidthMeasurer::textWidthTwips(const QString& text) const {
    return widestLineLength(text) * perChar_;
}

// A negative maxLength means no limit, both in storeText and in acceptsInput.
CellFormat CellFormat::text(int maxLength, bool multiLine) {
    CellFormat f;
    f.type = CellType::Text;
    f.maxLength = maxLength;
    f.multiLine = multiLine;
    return f;
}
CellFormat CellFormat::number(int decimals, bool thousands, bool currency, double minimum,
                              double maximum) {
    CellFormat f;
    f.type = CellType::Number;
    f.decimals = std::clamp(decimals, 0, 3);
    f.thousands = thousands;
    f.currency = currency;
    f.minimum = minimum;
    f.maximum = maximum;
    return f;
}
// Static text closes the cell to user input through acceptsInput; setText still writes it.
CellFormat CellFormat::staticText(bool topAlign, bool wordWrap) {
    CellFormat f;
    f.type = CellType::StaticText;
    f.topAlign = topAlign;
    f.wordWrap = wordWrap;
    return f;
}
// The limits are tested by acceptsInput only. storeText and setNumber round to a whole number but
// store values outside the limits.
CellFormat CellFormat::integer(double minimum, double maximum) {
    CellFormat f;
    f.type = CellType::Integer;
    f.minimum = minimum;
    f.maximum = maximum;
    return f;
}

// ---------------------------------------------------------------------------------------
// Construction, capacity, reset

GridModel::GridModel() { reset(); }
// Defined here because Cell and Row are complete types only in this source, and destroying the
// rows needs them.
GridModel::~GridModel() = default;

// Brings the per-column and per-row vectors to capacity + 1 entries. Existing entries keep their
// values and only new ones get the defaults, where -1 means no setting at that level.
void GridModel::resizeStorage() {
    for (int l = 0; l < 3; ++l) {
        colLayer_[l].resize(maxCols_ + 1, -1);
        rowLayer_[l].resize(maxRows_ + 1, -1);
    }
    colWidths_.resize(maxCols_ + 1, kDefaultColWidth);
    rowHeights_.resize(maxRows_ + 1, kDefaultRowHeight);
}

void GridModel::reset() {
    maxCols_ = kDefaultMaxCols;
    maxRows_ = kDefaultMaxRows;
    rows_.clear();
    rows_.resize(maxRows_ + 1);
    slots_.clear();
    freeSlots_.clear();
    formulaCount_ = 0;
    // Entry 0 is the default format, and the sheet's format index below points to it. The sheet
    // level must hold a real value at all times, since layered has nothing further to fall back
    // on.
    formats_.assign(1, CellFormat{});
    for (int l = 0; l < 3; ++l) {
        sheet_[l] = 0;
        colLayer_[l].clear();
        rowLayer_[l].clear();
    }
    sheet_[int(Layer::Align)] = int32_t(HAlign::Left);
    sheet_[int(Layer::Color)] = 0;
    colWidths_.clear();
    rowHeights_.clear();
    // The vectors were emptied first because resizing alone would keep the old widths, heights and
    // settings.
    resizeStorage();
    colWidths_[0] = kDefaultHeaderColWidth;
    currencySymbol_ = QStringLiteral("$");
    showErrorTexts_ = false;
    autoRecalc_ = true;
    curCol_ = curRow_ = curCol2_ = curRow2_ = 1;
    blockMode_ = false;
    hasSelection_ = false;
    selection_ = Block{};
    activeCol_ = activeRow_ = 1;
    leftCol_ = topRow_ = 1;
    // Lifted before the closing changed(), so observers hear of the reset even when it comes
    // between suspendRepaint and resumeRepaint. Observers and a measurer already set are kept.
    repaintSuspended_ = false;
    pendingAll_ = false;
    originCol_ = originRow_ = 1;
    interaction_ = InteractionSettings{};
    lastRowDirty_ = lastColDirty_ = true;
    if (!measurer_) measurer_ = std::make_shared<FixedWidthMeasurer>();
    changed(GridChange::Kind::All, {});
}

void GridModel::setMaxCols(int n) {
    if (n < 1 || n > kHardMaxCols)
        gridError(QStringLiteral("%1 columns is outside 1 to %2").arg(n).arg(kHardMaxCols));
    if (n < maxCols_) {
        for (Row& row : rows_) {
            // Formulas must give back their slots before their cells are cut off; otherwise
            // formulaCount_ would stay too high and recalc would meet slots that no cell owns.
            for (int c = n + 1; c < int(row.cells.size()); ++c) releaseCell(row.cells[c]);
            if (int(row.cells.size()) > n + 1) row.cells.resize(n + 1);
        }
        for (int l = 0; l < 3; ++l) colLayer_[l].resize(n + 1);
        colWidths_.resize(n + 1);
    }
    maxCols_ = n;
    resizeStorage();
    activeCol_ = std::min(activeCol_, n);
    leftCol_ = std::min(leftCol_, n);
    curCol_ = std::min(curCol_, n);
    curCol2_ = std::min(curCol2_, n);
    // The selection may reach into columns that are gone, so it is dropped rather than clipped.
    hasSelection_ = false;
    lastRowDirty_ = lastColDirty_ = true;
    changed(GridChange::Kind::All, {});
}

void GridModel::setMaxRows(int n) {
    if (n < 1 || n > kHardMaxRows)
        gridError(QStringLiteral("%1 rows is outside 1 to %2").arg(n).arg(kHardMaxRows));
    if (n < maxRows_) {
        // As for columns, the slots are released while the cells still exist. When the grid grows
        // instead, the new rows start without stored cells.
        for (int r = n + 1; r < int(rows_.size()); ++r)
            for (Cell& c : rows_[r].cells) releaseCell(c);
        rows_.resize(n + 1);
        for (int l = 0; l < 3; ++l) rowLayer_[l].resize(n + 1);
        rowHeights_.resize(n + 1);
    } else {
        rows_.resize(n + 1);
    }
    maxRows_ = n;
    resizeStorage();
    activeRow_ = std::min(activeRow_, n);
    topRow_ = std::min(topRow_, n);
    curRow_ = std::min(curRow_, n);
    curRow2_ = std::min(curRow2_, n);
    hasSelection_ = false;
    lastRowDirty_ = lastColDirty_ = true;
    changed(GridChange::Kind::All, {});
}

// ---------------------------------------------------------------------------------------
// Checks and access

void GridModel::checkColArg(int col, bool allowHeader, const char* op) const {
    // Index 0 is the header and passes only with allowHeader. The op name goes into the message so
    // that the user sees which call failed.
    if (col < (allowHeader ? 0 : 1) || col > maxCols_)
        gridError(
            QStringLiteral("%1: column %2 is outside 1 to %3").arg(op).arg(col).arg(maxCols_));
}
void GridModel::checkRowArg(int row, bool allowHeader, const char* op) const {
    if (row < (allowHeader ? 0 : 1) || row > maxRows_)
        gridError(QStringLiteral("%1: row %2 is outside 1 to %3").arg(op).arg(row).arg(maxRows_));
}
void GridModel::checkCell(int col, int row, bool allowHeader, const char* op) const {
    checkColArg(col, allowHeader, op);
    checkRowArg(row, allowHeader, op);
}

// Turns a block into checked ranges within the capacity. Corners may come in any order: (5,2) and
// (3,7) give columns 3 to 5 and rows 2 to 7. kAll at either end takes the whole axis from 1, so
// headers are never part of a block.
GridModel::Rect GridModel::resolve(const Block& b, const char* op) const {
    Rect r{};
    r.allCols = b.col1 == kAll || b.col2 == kAll;
    r.allRows = b.row1 == kAll || b.row2 == kAll;
    if (r.allCols) {
        r.c1 = 1;
        r.c2 = maxCols_;
    } else {
        checkColArg(b.col1, false, op);
        checkColArg(b.col2, false, op);
        r.c1 = std::min(b.col1, b.col2);
        r.c2 = std::max(b.col1, b.col2);
    }
    if (r.allRows) {
        r.r1 = 1;
        r.r2 = maxRows_;
    } else {
        checkRowArg(b.row1, false, op);
        checkRowArg(b.row2, false, op);
        r.r1 = std::min(b.row1, b.row2);
        r.r2 = std::max(b.row1, b.row2);
    }
    return r;
}

// Null means the cell was never stored and counts as empty with inherited settings. The row is not
// checked here; callers must keep it within 0 to maxRows_.
const GridModel::Cell* GridModel::cellAt(int col, int row) const {
    const auto& cells = rows_[row].cells;
    return col < int(cells.size()) ? &cells[col] : nullptr;
}

// Creates the cell when it is missing: column 5 in a row of 3 cells makes the row 6 cells long.
// Growing may move the row's cells, so references and pointers into the same row end here. Readers
// use cellAt, which costs no memory.
GridModel::Cell& GridModel::cellRef(int col, int row) {
    auto& cells = rows_[row].cells;
    if (col >= int(cells.size())) cells.resize(col + 1);
    return cells[col];
}

// Equal formats share one entry, so a cell needs only a small index. Entries stay until reset,
// because cells and layers may still hold their index.
int32_t GridModel::internFormat(const CellFormat& f) {
    for (size_t i = 0; i < formats_.size(); ++i)
        if (formats_[i] == f) return int32_t(i);
    if (formats_.size() >= 32767)  // cells keep the index in 16 bits
        gridError(QStringLiteral("too many different cell types"));
    formats_.push_back(f);
    return int32_t(formats_.size() - 1);
}

// The setting a cell inherits: the row's before the column's before the sheet's. applySetting
// relies on this order when it decides which cells need a value of their own.
int32_t GridModel::layered(Layer layer, int col, int row) const {
    const int l = int(layer);
    if (row >= 1 && row <= maxRows_ && rowLayer_[l][row] >= 0) return rowLayer_[l][row];
    if (col >= 1 && col <= maxCols_ && colLayer_[l][col] >= 0) return colLayer_[l][col];
    return sheet_[l];
}

// The cell's own setting comes before the inherited ones. Header cells can be asked as well, since
// layered tests its ranges.
int32_t GridModel::effective(Layer layer, int col, int row) const {
    if (const Cell* c = cellAt(col, row)) {
        const int32_t v = layer == Layer::Format  ? c->fmt
                          : layer == Layer::Align ? c->align
                                                  : c->color;
        if (v >= 0) return v;
    }
    return layered(layer, col, row);
}

const CellFormat& GridModel::formatAt(int col, int row) const {
    // The reference points into formats_, which internFormat may move when it adds an entry, so do
    // not hold it across a change of format.
    return formats_[effective(Layer::Format, col, row)];
}

// To be called before a cell is erased or cut off. recalc finds the cell of a slot by scanning the
// rows, so a slot left without a cell would have no valid position.
void GridModel::releaseCell(Cell& cell) {
    if (cell.slot >= 0) dropFormula(cell);
}

// Removes the formula only; kind, text, number and error stay as they are, and callers that write
// a new value set them afterwards. Calling it for a cell without a formula does nothing.
void GridModel::dropFormula(Cell& cell) {
    if (cell.slot < 0) return;
    // Drops this cell's share of the compiled formula, which lives on while other cells use it.
    // The slot becomes null instead of being erased, since the other cells' indexes must not
    // shift.
    slots_[cell.slot].reset();
    freeSlots_.push_back(cell.slot);
    cell.slot = -1;
    --formulaCount_;
}

// Reuses the slot freed last before it lengthens the table. The caller must store the returned
// index in a cell, because the formula is already counted.
int32_t GridModel::newSlot(std::shared_ptr<const CompiledFormula> f) {
    ++formulaCount_;
    if (!freeSlots_.empty()) {
        const int32_t s = freeSlots_.back();
        freeSlots_.pop_back();
        slots_[s] = std::move(f);
        return s;
    }
    slots_.push_back(std::move(f));
    return int32_t(slots_.size() - 1);
}

// ---------------------------------------------------------------------------------------
// Notification

void GridModel::changed(GridChange::Kind kind, const Block& block) {
    // While repaint is suspended the details are dropped; resumeRepaint sends one change for the
    // whole grid instead.
    if (repaintSuspended_) {
        pendingAll_ = true;
        return;
    }
    const GridChange ch{kind, block};
    const auto obs = observers_;  // an observer may remove itself
    for (GridObserver* o : obs) o->gridChanged(ch);
}

// The common end of changes to cell contents. The used-range caches are marked first, because
// observers called from here may ask for the last used row or column.
void GridModel::afterDataChange(GridChange::Kind kind, const Block& block) {
    lastRowDirty_ = lastColDirty_ = true;
    if (autoRecalc_ && formulaCount_ > 0) {
        recalc();  // recalc announces the whole grid
        // The recalculation has already announced the whole grid, which covers changed cells.
        // Moved rows or columns are still announced below, since an observer could not learn of
        // the move from that.
        if (kind == GridChange::Kind::Cells) return;
    }
    changed(kind, block);
}

void GridModel::notifySelection() {
    if (repaintSuspended_) return;
    const auto obs = observers_;
    for (GridObserver* o : obs) o->selectionChanged();
}

void GridModel::addObserver(GridObserver* o) {
    // Null and repeated observers are ignored, so an observer added twice is told once and needs
    // one removal. The pointer is not owned.
    if (o && std::find(observers_.begin(), observers_.end(), o) == observers_.end())
        observers_.push_back(o);
}
void GridModel::removeObserver(GridObserver* o) {
    observers_.erase(std::remove(observers_.begin(), observers_.end(), o), observers_.end());
}

// ---------------------------------------------------------------------------------------
// Values

QString GridModel::formatNumber(double v, const CellFormat& fmt) const {
    // Text cells show the number without the format's decimals, separators or currency.
    if (fmt.type == CellType::Text || fmt.type == CellType::StaticText) return shortest(v);
    int dec = fmt.decimals;
    bool thousands = fmt.thousands, currency = fmt.currency;
    if (fmt.type == CellType::Integer) {
        dec = 0;
        thousands = currency = false;
    }
    // Halves round away from zero (2.5 shows as 3), as spreadsheet users expect.
    QString s = QString::number(std::fabs(v), 'f', std::clamp(dec, 0, 3));
    if (thousands) {
        // Works from the right, so each insertion leaves the positions still to come unchanged:
        // 1234567.50 gets a comma at 4, then at 1, and becomes 1,234,567.50.
        int intEnd = s.indexOf(u'.');
        if (intEnd < 0) intEnd = s.size();
        for (int i = intEnd - 3; i > 0; i -= 3) s.insert(i, u',');
    }
    // The sign depends on the digits shown, not on the value: -0.004 with 2 decimals shows as
    // 0.00, without a minus.
    bool nonZero = false;
    for (QChar c : s)
        if (c >= u'1' && c <= u'9') nonZero = true;
    QString out;
    if (v < 0 && nonZero) out += u'-';
    if (currency) out += currencySymbol_;
    out += s;
    return out;
}

bool GridModel::parseNumber(const QString& input, double& out) const {
    if (input.isEmpty()) return false;
    // Fast path: a plain decimal number (what block text of number cells mostly holds).
    if (plainNumber(input, out)) return std::isfinite(out);
    // Slow path for typed forms: " -$1,234.50 " loses its blanks, the sign, the currency symbol
    // and the comma, and 1234.50 is read and negated.
    QString s = input.trimmed();
    if (s.isEmpty()) return false;
    bool neg = false;
    if (s.startsWith(u'-') || s.startsWith(u'+')) {
        neg = s[0] == u'-';
        s.remove(0, 1);
    }
    if (!currencySymbol_.isEmpty() && s.startsWith(currencySymbol_)) {
        s.remove(0, currencySymbol_.size());
        // The sign may stand on either side of the currency symbol but not on both: -$5 and $-5
        // are read, -$-5 is refused by the digit test below.
        if (!neg && (s.startsWith(u'-') || s.startsWith(u'+'))) {
            neg = s[0] == u'-';
            s.remove(0, 1);
        }
    }
    // Thousands separators only between digits.
    for (int i = s.size() - 2; i > 0; --i)
        if (s[i] == u',' && s[i - 1].isDigit() && s[i + 1].isDigit()) s.remove(i, 1);
    // Needed because plainNumber takes a sign itself: from "--5" the first minus is gone by now,
    // and the remaining -5 would pass.
    if (s.isEmpty() || !(s[0].isDigit() || s[0] == u'.')) return false;
    double v;
    if (!plainNumber(s, v) || !std::isfinite(v)) return false;
    out = neg ? -v : v;
    return true;
}

QString GridModel::shownText(const Cell* cell, const CellFormat& fmt) const {
    if (!cell) return {};
    // The error is tested before the kind, since an error cell has kind kEmpty and would otherwise
    // look like a blank one.
    if (cell->error)
        return showErrorTexts_ ? formulaErrorText(FormulaError(cell->error)) : QString();
    switch (cell->kind) {
        case kText: {
            // Changing a format does not convert stored values, so text stored earlier can sit in
            // a cell that is now numeric. It is shown as a number when it reads as one, and as it
            // stands otherwise.
            if (fmt.type == CellType::Number || fmt.type == CellType::Integer) {
                double v;
                if (parseNumber(cell->text, v)) return formatNumber(v, fmt);
            }
            return cell->text;
        }
        case kNumber:
            return formatNumber(cell->number, fmt);
        default:
            return {};
    }
}

QString GridModel::text(int col, int row) const {
    checkCell(col, row, true, "text");
    // A header shows its own text when it has one, and otherwise the automatic letter or number;
    // the corner has no automatic text.
    if (col == 0 || row == 0) {
        const Cell* c = cellAt(col, row);
        if (c && c->kind == kText && !c->text.isEmpty()) return c->text;
        if (col == 0 && row == 0) return {};
        return col == 0 ? rowHeaderText(row) : colHeaderText(col);
    }
    return shownText(cellAt(col, row), formatAt(col, row));
}

CellValue GridModel::value(int col, int row) const {
    checkCell(col, row, true, "value");
    CellValue v;
    const Cell* c = cellAt(col, row);
    if (!c) return v;
    // A failed formula gives its error whether or not error texts are shown.
    if (c->error) {
        v.kind = CellValue::Kind::Error;
        v.error = FormulaError(c->error);
        return v;
    }
    if (c->kind == kNumber) {
        v.kind = CellValue::Kind::Number;
        v.number = c->number;
    } else if (c->kind == kText) {
        const CellFormat& f = formatAt(col, row);
        double d;
        if ((f.type == CellType::Number || f.type == CellType::Integer) &&
            parseNumber(c->text, d)) {
            v.kind = CellValue::Kind::Number;
            // Rounds as storeText does, so "2.6" stored before the cell became an integer cell
            // gives 3, just as if it were entered now.
            v.number = f.type == CellType::Integer ? std::round(d) : d;
        } else {
            v.kind = CellValue::Kind::Text;
            v.text = c->text;
        }
    }
    return v;
}

bool GridModel::isEmpty(int col, int row) const {
    checkCell(col, row, true, "isEmpty");
    const Cell* c = cellAt(col, row);
    // Looks at the value only: a formula cell with an error or without a result counts as empty
    // here, although hasData counts it as used.
    return !c || c->kind == kEmpty;
}

// Stores a text as the format asks and clears the old error. It does not touch a formula, so the
// caller must drop that first, or the next recalculation would overwrite the text.
void GridModel::storeText(Cell& cell, const CellFormat& fmt, const QString& text) {
    cell.error = 0;
    if (text.isEmpty()) {
        cell.kind = kEmpty;
        cell.text.clear();
        return;
    }
    if (fmt.type == CellType::Number || fmt.type == CellType::Integer) {
        double v;
        if (parseNumber(text, v)) {
            cell.kind = kNumber;
            // Halves go away from zero: 2.5 is stored as 3 and -2.5 as -3.
            cell.number = fmt.type == CellType::Integer ? std::round(v) : v;
            cell.text.clear();
            return;
        }
    }
    cell.kind = kText;
    // Text that is no number stays text even in a number cell. Only Text cells cut to maxLength;
    // static text is kept whole.
    cell.text = (fmt.type == CellType::Text && text.size() > fmt.maxLength && fmt.maxLength >= 0)
                    ? text.left(fmt.maxLength)
                    : text;
}

void GridModel::setText(int col, int row, const QString& text) {
    checkCell(col, row, true, "setText");
    Cell& c = cellRef(col, row);
    dropFormula(c);
    // Headers are stored as given, without a format. No recalculation follows, since a formula
    // cannot refer to row or column 0.
    if (col == 0 || row == 0) {
        c.kind = text.isEmpty() ? kEmpty : kText;
        c.text = text;
        c.error = 0;
        changed(GridChange::Kind::Headers, {});
        return;
    }
    storeText(c, formatAt(col, row), text);
    afterDataChange(GridChange::Kind::Cells, Block::cell(col, row));
}

void GridModel::setNumber(int col, int row, double number) {
    checkCell(col, row, false, "setNumber");
    // Infinity and NaN are refused before the cell is created or its formula dropped.
    if (!std::isfinite(number)) gridError(QStringLiteral("setNumber: the value is not a number"));
    Cell& c = cellRef(col, row);
    dropFormula(c);
    c.error = 0;
    const CellFormat& f = formatAt(col, row);
    if (f.type == CellType::Text || f.type == CellType::StaticText) {
        c.kind = kText;
        c.text = shortest(number);
    } else {
        c.kind = kNumber;
        c.number = f.type == CellType::Integer ? std::round(number) : number;
        c.text.clear();
    }
    afterDataChange(GridChange::Kind::Cells, Block::cell(col, row));
}

void GridModel::setValue(int col, int row, const QVariant& v) {
    // Null and invalid variants clear the cell.
    if (!v.isValid() || v.isNull()) {
        setText(col, row, QString());
        return;
    }
    switch (v.typeId()) {
        case QMetaType::Double:
        case QMetaType::Float:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Long:
        case QMetaType::ULong:
            // Numeric types all go through double, so whole numbers beyond 2^53 may lose their
            // last digits.
            setNumber(col, row, v.toDouble());
            return;
        // A bool comes here and is stored as "true" or "false".
        default:
            setText(col, row, v.toString());
    }
}

// Judges an input without storing it. Empty input clears a cell and passes whatever the limits,
// unless the grid is not editable or the cell is static text.
bool GridModel::acceptsInput(int col, int row, const QString& text) const {
    checkCell(col, row, false, "acceptsInput");
    if (!interaction_.editable) return false;
    const CellFormat& f = formatAt(col, row);
    if (f.type == CellType::StaticText) return false;
    if (text.isEmpty()) return true;
    if (f.type == CellType::Text) return f.maxLength < 0 || text.size() <= f.maxLength;
    double v;
    if (!parseNumber(text, v)) return false;
    // Rounded before the limits are tested, as storing would round it: with a maximum of 10, 10.4
    // passes as 10 and 10.5 is refused as 11.
    if (f.type == CellType::Integer) v = std::round(v);
    return v >= f.minimum && v <= f.maximum;
}

int GridModel::lastUsedRow() const {
    // Searched only after a change and then remembered. The search runs up from the last row and
    // skips column 0, so header texts do not make a row used; 0 means no row holds data.
    if (lastRowDirty_) {
        lastRow_ = 0;
        for (int r = maxRows_; r >= 1; --r) {
            const auto& cells = rows_[r].cells;
            bool used = false;
            for (size_t c = 1; c < cells.size() && !used; ++c) used = cells[c].hasData();
            if (used) {
                lastRow_ = r;
                break;
            }
        }
        lastRowDirty_ = false;
    }
    return lastRow_;
}

int GridModel::lastUsedCol() const {
    if (lastColDirty_) {
        lastCol_ = 0;
        for (int r = 1; r <= maxRows_; ++r) {
            const auto& cells = rows_[r].cells;
            // Each row is searched from its right end and only down to the best column so far. If
            // column 7 is known to be used, a row of 6 cells is not looked at.
            for (int c = int(cells.size()) - 1; c > lastCol_; --c)
                if (cells[c].hasData()) {
                    lastCol_ = c;
                    break;
                }
        }
        lastColDirty_ = false;
    }
    return lastCol_;
}

// ---------------------------------------------------------------------------------------
// Current cell and block mode

void GridModel::setCurrentCell(int col, int row) {
    // kAll is stored as it is and later lets currentBlock name whole columns or rows; it is turned
    // into a range only when a method resolves the block.
    if (col != kAll) checkColArg(col, true, "setCurrentCell");
    if (row != kAll) checkRowArg(row, true, "setCurrentCell");
    curCol_ = col;
    curRow_ = row;
}
void GridModel::setBlockEnd(int col2, int row2) {
    if (col2 != kAll) checkColArg(col2, true, "setBlockEnd");
    if (row2 != kAll) checkRowArg(row2, true, "setBlockEnd");
    curCol2_ = col2;
    curRow2_ = row2;
}
void GridModel::setBlockMode(bool on) { blockMode_ = on; }

Block GridModel::currentBlock() const {
    // Outside block mode the second corner is ignored but kept, so it is there again when the mode
    // is switched on.
    if (!blockMode_) return {curCol_, curRow_, curCol_, curRow_};
    return {curCol_, curRow_, curCol2_, curRow2_};
}

// ---------------------------------------------------------------------------------------
// Settings

void GridModel::applySetting(const Block& block, Layer layer, int32_t v, const char* op) {
    // Stores a setting at the coarsest level that fits the block, so that whole rows, columns or
    // the grid need no cells. The latest setting must win although rows rank before columns, so
    // finer values in its way are reset to -1 or overwritten.
    const Rect b = resolve(block, op);
    const int l = int(layer);
    // A proxy so that the three differently sized fields share one loop.
    struct Field {
        Layer layer;
        Cell& c;
        // The narrowing to 16 bits keeps the value, since internFormat stops below 32767 entries.
        void operator=(int32_t v) {
            if (layer == Layer::Format)
                c.fmt = int16_t(v);
            else if (layer == Layer::Align)
                c.align = int8_t(v);
            else
                c.color = v;
        }
    };
    auto field = [layer](Cell& c) { return Field{layer, c}; };
    if (b.allCols && b.allRows) {
        // For the whole grid the sheet value is enough once no row, column or cell setting is left
        // to hide it.
        sheet_[l] = v;
        std::fill(colLayer_[l].begin(), colLayer_[l].end(), -1);
        std::fill(rowLayer_[l].begin(), rowLayer_[l].end(), -1);
        for (Row& row : rows_)
            for (Cell& c : row.cells) field(c) = -1;
    } else if (b.allRows) {
        // With row 2 red and column 3 then set to blue, the cell in column 3 of row 2 gets blue as
        // its own colour, and the other cells of column 3 inherit blue from the column.
        for (int c = b.c1; c <= b.c2; ++c) colLayer_[l][c] = v;
        for (int r = 1; r <= maxRows_; ++r) {
            auto& cells = rows_[r].cells;
            if (rowLayer_[l][r] >= 0) {
                // The row's own setting is older: the new column setting wins here.
                for (int c = b.c1; c <= b.c2; ++c) field(cellRef(c, r)) = v;
            } else {
                for (int c = b.c1; c <= b.c2 && c < int(cells.size()); ++c) field(cells[c]) = -1;
            }
        }
    } else if (b.allCols) {
        for (int r = b.r1; r <= b.r2; ++r) {
            // A row outranks its columns, so only the cells' own settings need resetting; no cell
            // is created.
            rowLayer_[l][r] = v;
            for (Cell& c : rows_[r].cells) field(c) = -1;
        }
    } else {
        // An ordinary block has no level of its own, so each of its cells is created and holds the
        // setting.
        for (int r = b.r1; r <= b.r2; ++r)
            for (int c = b.c1; c <= b.c2; ++c) field(cellRef(c, r)) = v;
    }
    // Values are untouched, so neither a recalculation nor a new search for the used range is
    // needed.
    changed(GridChange::Kind::Cells, block);
}

void GridModel::setCellFormat(const Block& block, const CellFormat& format) {
    CellFormat f = format;
    // Clamped before interning, so a format that asks for 5 decimals shares the entry of an equal
    // one with 3.
    f.decimals = std::clamp(f.decimals, 0, 3);
    resolve(block, "setCellFormat");  // check before interning
    applySetting(block, Layer::Format, internFormat(f), "setCellFormat");
}

CellFormat GridModel::cellFormat(int col, int row) const {
    checkCell(col, row, false, "cellFormat");
    return formatAt(col, row);
}

void GridModel::setAlignment(const Block& block, HAlign align) {
    applySetting(block, Layer::Align, int32_t(align), "setAlignment");
}
HAlign GridModel::alignment(int col, int row) const {
    checkCell(col, row, false, "alignment");
    return HAlign(effective(Layer::Align, col, row));
}

void GridModel::setTextColor(const Block& block, uint32_t rgb) {
    // The mask keeps the colour non-negative, which -1 as the mark for "inherited" depends on.
    applySetting(block, Layer::Color, int32_t(rgb & 0xffffff), "setTextColor");
}
uint32_t GridModel::textColor(int col, int row) const {
    checkCell(col, row, false, "textColor");
    return uint32_t(effective(Layer::Color, col, row));
}

void GridModel::setCurrencySymbol(const QString& s) {
    // parseNumber accepts this symbol in later input too. Stored numbers contain no symbol, so
    // they only need to be shown again.
    currencySymbol_ = s;
    changed(GridChange::Kind::All, {});
}
void GridModel::setShowErrorTexts(bool on) {
    showErrorTexts_ = on;
    changed(GridChange::Kind::All, {});
}

// ---------------------------------------------------------------------------------------
// Formulas

FormulaStatus GridModel::setFormula(const Block& block, const QString& formula) {
    const Rect b = resolve(block, "setFormula");
    FormulaStatus st;
    // A blank text removes the formulas but leaves the values last calculated in the cells as
    // plain values.
    if (formula.trimmed().isEmpty()) {
        for (int r = b.r1; r <= b.r2; ++r) {
            auto& cells = rows_[r].cells;
            for (int c = b.c1; c <= b.c2 && c < int(cells.size()); ++c) dropFormula(cells[c]);
        }
        // A formula without a value counted as data, so the used range may have shrunk.
        lastRowDirty_ = lastColDirty_ = true;
        changed(GridChange::Kind::Cells, block);
        return st;
    }
    // Compiled once for the whole block. References are not shifted from cell to cell: the same
    // formula set on E1 to E3 reads the same cells in all three.
    std::shared_ptr<const CompiledFormula> f = compileFormula(formula);
    st.ok = f->ok;
    st.position = f->errorPosition;
    st.message = f->errorMessage;
    for (int r = b.r1; r <= b.r2; ++r)
        for (int c = b.c1; c <= b.c2; ++c) {
            Cell& cell = cellRef(c, r);
            dropFormula(cell);
            cell.slot = newSlot(f);
            cell.kind = kEmpty;  // no value until evaluated
            cell.text.clear();
            // A syntax error shows at once, even with automatic recalculation off; a good formula
            // stays empty until recalc runs.
            cell.error = f->ok ? 0 : uint8_t(FormulaError::Syntax);
        }
    afterDataChange(GridChange::Kind::Cells, block);
    return st;
}

QString GridModel::formula(int col, int row) const {
    checkCell(col, row, false, "formula");
    const Cell* c = cellAt(col, row);
    return (c && c->slot >= 0) ? slots_[c->slot]->text : QString();
}

FormulaError GridModel::formulaError(int col, int row) const {
    checkCell(col, row, false, "formulaError");
    const Cell* c = cellAt(col, row);
    return c ? FormulaError(c->error) : FormulaError::None;
}

void GridModel::setAutoRecalc(bool on) {
    const bool was = autoRecalc_;
    autoRecalc_ = on;
    // Changes made while this was off have left results out of date, so switching it on catches up
    // once.
    if (on && !was && formulaCount_ > 0) recalc();
}

// Reads referenced values for the evaluator: empty = 0, numeric text = its number, other
// text = #VALUE!, outside the capacity = #REF!, an error cell passes its error on.
class GridModel::Source : public EvalSource {
  public:
    explicit Source(const GridModel& g) : g_(g) {}
    EvalResult valueAt(int col, int row) const override {
        // Must come before cellAt, which does not check the row. The column or row 0 that the
        // lexer gives for oversized names ends here too.
        if (col < 1 || col > g_.maxCols_ || row < 1 || row > g_.maxRows_)
            return {0, FormulaError::Reference};
        const Cell* c = g_.cellAt(col, row);
        if (!c) return {};
        if (c->error) return {0, FormulaError(c->error)};
        if (c->kind == kNumber) return {c->number, FormulaError::None};
        if (c->kind == kText) {
            // Text of blanks alone counts as an empty cell, hence 0 and not #VALUE!.
            if (c->text.trimmed().isEmpty()) return {};
            double v;
            if (g_.parseNumber(c->text, v)) return {v, FormulaError::None};
            return {0, FormulaError::Value};
        }
        return {};
    }

  private:
    const GridModel& g_;
};

// Evaluates the formulas in order of dependency: each waits until the formulas it refers to are
// done. With B1 = A1*2 and C1 = B1+1, B1 is queued first and its completion releases C1. The work
// is done over slots, and free slots stay null and are skipped.
void GridModel::recalc() {
    if (formulaCount_ == 0) return;
    const size_t n = slots_.size();
    // A slot does not know its cell, and inserting or sorting moves cells freely, so the positions
    // are collected anew each time.
    std::vector<int32_t> posCol(n, 0), posRow(n, 0);
    for (int r = 1; r <= maxRows_; ++r) {
        const auto& cells = rows_[r].cells;
        for (int c = 1; c < int(cells.size()); ++c)
            if (cells[c].slot >= 0) {
                posCol[cells[c].slot] = c;
                posRow[cells[c].slot] = r;
            }
    }
    // Edges j -> i when formula i references the cell of formula j (CSR layout).
    std::vector<int32_t> indeg(n, 0), outStart(n + 1, 0);
    auto refSlot = [&](const FormulaRef& ref) -> int32_t {
        // References outside the grid make no edge; the evaluator reports them as #REF!.
        if (ref.col < 1 || ref.col > maxCols_ || ref.row < 1 || ref.row > maxRows_) return -1;
        const Cell* c = cellAt(ref.col, ref.row);
        return c ? c->slot : -1;
    };
    for (size_t i = 0; i < n; ++i) {
        if (!slots_[i]) continue;
        for (const FormulaRef& ref : slots_[i]->refs) {
            const int32_t j = refSlot(ref);
            if (j >= 0) {
                // A reference used twice, as in A1+A1, counts twice here and twice in adj, so the
                // countdown still ends at 0.
                ++outStart[j + 1];
                ++indeg[i];
            }
        }
    }
    // Turns the counts into start positions: with 2, 0 and 1 dependents, outStart becomes 0, 2, 2,
    // 3, and the dependents of formula 2 occupy adj[2] alone.
    for (size_t i = 0; i < n; ++i) outStart[i + 1] += outStart[i];
    std::vector<int32_t> adj(outStart[n]);
    // A separate write position for each formula, since outStart is still needed for reading
    // below.
    std::vector<int32_t> fill(outStart.begin(), outStart.end() - 1);
    for (size_t i = 0; i < n; ++i) {
        if (!slots_[i]) continue;
        for (const FormulaRef& ref : slots_[i]->refs) {
            const int32_t j = refSlot(ref);
            if (j >= 0) adj[fill[j]++] = int32_t(i);
        }
    }
    std::vector<int32_t> queue;
    queue.reserve(formulaCount_);
    for (size_t i = 0; i < n; ++i)
        if (slots_[i] && indeg[i] == 0) queue.push_back(int32_t(i));
    const Source source(*this);
    for (size_t q = 0; q < queue.size(); ++q) {
        const int32_t i = queue[q];
        Cell& cell = rows_[posRow[i]].cells[posCol[i]];
        // The formulas it refers to have left the queue earlier, so the source reads their new
        // results and errors.
        const EvalResult res = evaluateFormula(*slots_[i], source);
        cell.text.clear();
        if (res.error != FormulaError::None) {
            cell.kind = kEmpty;
            cell.error = uint8_t(res.error);
        } else {
            cell.kind = kNumber;
            cell.number = res.number;
            cell.error = 0;
        }
        // A formula joins the queue when the last formula it waits for is done.
        for (int32_t k = outStart[i]; k < outStart[i + 1]; ++k)
            if (--indeg[adj[k]] == 0) queue.push_back(adj[k]);
    }
    // What was never reached lies on, or behind, a cycle.
    if (queue.size() < size_t(formulaCount_)) {
        // A formula that refers to itself waits for itself and ends here, as does any formula that
        // reads it, directly or through others. Their old values are removed so that no outdated
        // number stays visible.
        for (size_t i = 0; i < n; ++i)
            if (slots_[i] && indeg[i] > 0) {
                Cell& cell = rows_[posRow[i]].cells[posCol[i]];
                cell.kind = kEmpty;
                cell.text.clear();
                cell.error = uint8_t(FormulaError::Cycle);
            }
    }
    lastRowDirty_ = lastColDirty_ = true;
    changed(GridChange::Kind::All, {});
}

// ---------------------------------------------------------------------------------------
// Rows and columns

void GridModel::deleteRows(int row1, int row2) {
    checkRowArg(row1, false, "deleteRows");
    checkRowArg(row2, false, "deleteRows");
    if (row1 > row2) std::swap(row1, row2);
    for (int r = row1; r <= row2; ++r)
        for (Cell& c : rows_[r].cells) releaseCell(c);
    const int count = row2 - row1 + 1;
    // Rows below move up with their headers, settings and heights, and blank rows fill the end so
    // that the capacity stays the same. References in formulas keep their numbers and read
    // whatever now lies there.
    rows_.erase(rows_.begin() + row1, rows_.begin() + row2 + 1);
    rows_.resize(maxRows_ + 1);
    for (int l = 0; l < 3; ++l) {
        auto& v = rowLayer_[l];
        v.erase(v.begin() + row1, v.begin() + row2 + 1);
        v.resize(maxRows_ + 1, -1);
    }
    rowHeights_.erase(rowHeights_.begin() + row1, rowHeights_.begin() + row2 + 1);
    rowHeights_.resize(maxRows_ + 1, kDefaultRowHeight);
    (void)count;
    afterDataChange(GridChange::Kind::RowsMoved, Block::range(1, row1, maxCols_, maxRows_));
}

void GridModel::insertRows(int row, int count) {
    checkRowArg(row, false, "insertRows");
    // At most the rows from here to the end can be inserted: with 100 rows, 3 before row 98 and 1
    // before row 100.
    if (count < 1 || count > maxRows_ - row + 1)
        gridError(
            QStringLiteral("insertRows: cannot insert %1 rows before row %2").arg(count).arg(row));
    // All rows that would fall off are checked before anything moves: with 100 rows and a count of
    // 2, rows 99 and 100. Formulas count as data, so the resize below cuts off no slot in use.
    for (int r = maxRows_ - count + 1; r <= maxRows_; ++r)
        for (const Cell& c : rows_[r].cells)
            if (c.hasData())
                gridError(QStringLiteral("insertRows: row %1 holds data and would fall off the "
                                         "end of the grid (%2 rows)")
                              .arg(r)
                              .arg(maxRows_));
    rows_.insert(rows_.begin() + row, size_t(count), Row{});
    rows_.resize(maxRows_ + 1);
    for (int l = 0; l < 3; ++l) {
        auto& v = rowLayer_[l];
        v.insert(v.begin() + row, size_t(count), -1);
        // Cuts the vector back to the capacity; the entries lost belong to the rows checked above.
        v.resize(maxRows_ + 1);
    }
    rowHeights_.insert(rowHeights_.begin() + row, size_t(count), kDefaultRowHeight);
    rowHeights_.resize(maxRows_ + 1);
    afterDataChange(GridChange::Kind::RowsMoved, Block::range(1, row, maxCols_, maxRows_));
}

void GridModel::deleteCols(int col1, int col2) {
    checkColArg(col1, false, "deleteCols");
    checkColArg(col2, false, "deleteCols");
    if (col1 > col2) std::swap(col1, col2);
    for (Row& row : rows_) {
        auto& cells = row.cells;
        if (int(cells.size()) <= col1) continue;
        // A row may end inside the deleted range: with cells 0 to 5 and columns 3 to 8 deleted,
        // end is 6 and cells 3 to 5 go. Row 0 takes part, so column header texts move along.
        const int end = std::min(col2 + 1, int(cells.size()));
        for (int c = col1; c < end; ++c) releaseCell(cells[c]);
        cells.erase(cells.begin() + col1, cells.begin() + end);
    }
    for (int l = 0; l < 3; ++l) {
        auto& v = colLayer_[l];
        v.erase(v.begin() + col1, v.begin() + col2 + 1);
        v.resize(maxCols_ + 1, -1);
    }
    colWidths_.erase(colWidths_.begin() + col1, colWidths_.begin() + col2 + 1);
    colWidths_.resize(maxCols_ + 1, kDefaultColWidth);
    afterDataChange(GridChange::Kind::ColsMoved, Block::range(col1, 1, maxCols_, maxRows_));
}

void GridModel::insertCols(int col, int count) {
    checkColArg(col, false, "insertCols");
    if (count < 1 || count > maxCols_ - col + 1)
        gridError(QStringLiteral("insertCols: cannot insert %1 columns before column %2")
                      .arg(count)
                      .arg(col));
    // The first column that would be pushed off. Row 0 is searched as well, so a column header
    // text also stops the insertion.
    const int firstLost = maxCols_ - count + 1;
    for (int r = 0; r <= maxRows_; ++r) {
        const auto& cells = rows_[r].cells;
        for (int c = firstLost; c < int(cells.size()); ++c)
            if (cells[c].hasData())
                gridError(QStringLiteral("insertCols: column %1 holds data and would fall off "
                                         "the end of the grid (%2 columns)")
                              .arg(c)
                              .arg(maxCols_));
    }
    for (Row& row : rows_) {
        auto& cells = row.cells;
        // Such a row has no cell at or right of the insertion point, so nothing in it has to move.
        if (int(cells.size()) <= col) continue;
        cells.insert(cells.begin() + col, size_t(count), Cell{});
        // The cells cut off here were checked to hold no data; settings of their own go with them.
        if (int(cells.size()) > maxCols_ + 1) cells.resize(maxCols_ + 1);
    }
    for (int l = 0; l < 3; ++l) {
        auto& v = colLayer_[l];
        v.insert(v.begin() + col, size_t(count), -1);
        v.resize(maxCols_ + 1);
    }
    colWidths_.insert(colWidths_.begin() + col, size_t(count), kDefaultColWidth);
    colWidths_.resize(maxCols_ + 1);
    afterDataChange(GridChange::Kind::ColsMoved, Block::range(col, 1, maxCols_, maxRows_));
}

void GridModel::copyBlock(const Block& source, int destCol, int destRow) {
    const Rect s = resolve(source, "copyBlock");
    // Whole columns or rows can only land at the start of that axis; any other destination would
    // pass the end of the grid.
    if (s.allRows) destRow = 1;
    if (s.allCols) destCol = 1;
    checkCell(destCol, destRow, false, "copyBlock");
    if (destCol + s.width() - 1 > maxCols_ || destRow + s.height() - 1 > maxRows_)
        gridError(QStringLiteral("copyBlock: the destination at column %1, row %2 passes the "
                                 "end of the grid")
                      .arg(destCol)
                      .arg(destRow));
    // The source is copied in full before the first write, because the destination may overlap it.
    // The formula is held by pointer and not by slot, since dropping an overwritten formula may
    // free that slot for reuse.
    struct Snap {
        QString text;
        double number;
        std::shared_ptr<const CompiledFormula> formula;
        int32_t fmt, align, color;
        uint8_t kind, error;
    };
    const int w = s.width(), h = s.height();
    std::vector<Snap> snap;
    snap.reserve(size_t(w) * h);
    for (int r = s.r1; r <= s.r2; ++r)
        for (int c = s.c1; c <= s.c2; ++c) {
            const Cell* cell = cellAt(c, r);
            Snap sn{};
            if (cell) {
                sn.text = cell->text;
                sn.number = cell->number;
                if (cell->slot >= 0) sn.formula = slots_[cell->slot];
                sn.kind = cell->kind;
                sn.error = cell->error;
            }
            // The settings in effect are taken, not only the cell's own, because the destination
            // may inherit others from its row, column or sheet.
            sn.fmt = effective(Layer::Format, c, r);
            sn.align = effective(Layer::Align, c, r);
            sn.color = effective(Layer::Color, c, r);
            snap.push_back(std::move(sn));
        }
    if (s.allRows && !s.allCols) {
        // Whole columns carry their column settings; snapshot first for overlaps.
        std::vector<int32_t> layers[3];
        for (int l = 0; l < 3; ++l)
            layers[l].assign(colLayer_[l].begin() + s.c1, colLayer_[l].begin() + s.c2 + 1);
        // Written before the cells, so the comparison with the inherited settings below already
        // sees the new column settings.
        for (int l = 0; l < 3; ++l)
            for (int k = 0; k < w; ++k) colLayer_[l][destCol + k] = layers[l][k];
    }
    for (int i = 0; i < h; ++i)
        for (int k = 0; k < w; ++k) {
            const Snap& sn = snap[size_t(i) * w + k];
            const int c = destCol + k, r = destRow + i;
            const int32_t lf = layered(Layer::Format, c, r), la = layered(Layer::Align, c, r),
                          lc = layered(Layer::Color, c, r);
            // Skipping these keeps a copied block of mostly blank cells from filling the
            // destination with stored ones.
            const Cell* existing = cellAt(c, r);
            if (!existing && sn.kind == kEmpty && !sn.formula && sn.fmt == lf && sn.align == la &&
                sn.color == lc)
                continue;  // nothing to write: stays an untouched empty cell
            Cell& cell = cellRef(c, r);
            dropFormula(cell);
            cell.text = sn.text;
            cell.number = sn.number;
            cell.kind = sn.kind;
            cell.error = sn.error;
            // The copy gets its own slot but shares the compiled formula. References are not
            // shifted, so the copy reads the same cells as the original.
            if (sn.formula) cell.slot = newSlot(sn.formula);
            // A setting equal to the inherited one is stored as -1, so the cell goes on
            // inheriting.
            cell.fmt = int16_t(sn.fmt == lf ? -1 : sn.fmt);
            cell.align = int8_t(sn.align == la ? -1 : sn.align);
            cell.color = sn.color == lc ? -1 : sn.color;
        }
    afterDataChange(GridChange::Kind::Cells,
                    Block::range(destCol, destRow, destCol + w - 1, destRow + h - 1));
}

// Removes values, errors and formulas but leaves settings alone. Cells that were never stored are
// already empty and are not created.
void GridModel::clearBlock(const Block& block) {
    const Rect b = resolve(block, "clearBlock");
    for (int r = b.r1; r <= b.r2; ++r) {
        auto& cells = rows_[r].cells;
        for (int c = b.c1; c <= b.c2 && c < int(cells.size()); ++c) {
            Cell& cell = cells[c];
            dropFormula(cell);
            cell.kind = kEmpty;
            cell.text.clear();
            cell.error = 0;
        }
    }
    afterDataChange(GridChange::Kind::Cells, block);
}

void GridModel::sortRows(const Block& block, std::span<const SortKey> keys) {
    const Rect b = resolve(block, "sortRows");
    if (keys.empty() || keys.size() > 3)
        gridError(QStringLiteral("sortRows: %1 sort keys (1 to 3 allowed)").arg(keys.size()));
    // A key column need not lie within the block; rows can be ordered by a column that itself
    // stays in place.
    for (const SortKey& k : keys) checkColArg(k.col, false, "sortRows");
    const int r1 = b.r1;
    // Whole columns are sorted down to the last used row only. In an empty grid r2 becomes r1, the
    // height is 1 and nothing happens.
    const int r2 = b.allRows ? std::max(lastUsedRow(), r1) : b.r2;
    const int h = r2 - r1 + 1;
    if (h < 2) return;

    // Keys extracted once: class 0 number, 1 text, 2 empty.
    struct Key {
        uint8_t cls;
        double num;
        QString text;
    };
    const size_t nk = keys.size();
    std::vector<Key> kv(size_t(h) * nk);
    for (int i = 0; i < h; ++i)
        for (size_t k = 0; k < nk; ++k) {
            const CellValue v = value(keys[k].col, r1 + i);
            Key& key = kv[size_t(i) * nk + k];
            if (v.kind == CellValue::Kind::Number) {
                key = {0, v.number, {}};
            } else if (v.kind == CellValue::Kind::Text) {
                // Folded once here, so that comparing ignores case without folding again at every
                // step.
                key = {1, 0, v.text.toCaseFolded()};
            } else {
                // Error cells come here too and sort like empty ones.
                key = {2, 0, {}};
            }
        }
    // perm[i] is the old offset of the row that ends up at i: keys 30, 10, 20 in ascending order
    // give 1, 2, 0.
    std::vector<int> perm(h);
    for (int i = 0; i < h; ++i) perm[i] = i;
    std::stable_sort(perm.begin(), perm.end(), [&](int a, int c) {
        for (size_t k = 0; k < nk; ++k) {
            const Key& x = kv[size_t(a) * nk + k];
            const Key& y = kv[size_t(c) * nk + k];
            if (x.cls == 2 || y.cls == 2) {
                if (x.cls == y.cls) continue;
                return y.cls == 2;  // empty last in both orders
            }
            const bool desc = keys[k].order == SortOrder::Descending;
            // Ascending puts numbers before text, descending the reverse.
            if (x.cls != y.cls) return desc ? x.cls > y.cls : x.cls < y.cls;
            int cmp;
            if (x.cls == 0) {
                cmp = x.num < y.num ? -1 : (x.num > y.num ? 1 : 0);
            } else {
                cmp = x.text.compare(y.text);
            }
            if (cmp != 0) return desc ? cmp > 0 : cmp < 0;
        }
        // Rows equal in all keys keep their order, in descending sorts too.
        return false;
    });

    const int c1 = b.c1;
    int c2 = b.c2;
    if (b.allCols) {
        c2 = 0;
        // For whole rows the block ends at the longest stored row; the maximum with c1 covers the
        // case where no cell is stored.
        for (int r = r1; r <= r2; ++r) c2 = std::max(c2, int(rows_[r].cells.size()) - 1);
        c2 = std::max(c2, c1);
    }
    // Whole rows can move as they are unless a row holds cells right of the block or a
    // header text (column 0), which must stay with its row number.
    const bool wholeRows = c1 == 1 && [&] {
        for (int r = r1; r <= r2; ++r) {
            const auto& cells = rows_[r].cells;
            if (int(cells.size()) - 1 > c2 || (!cells.empty() && cells[0].hasData())) return false;
        }
        return true;
    }();
    if (wholeRows) {
        // Row settings stay with their row number: only the cells move.
        std::vector<Row> moved(h);
        // Moving the row vectors costs the same however long the rows are. The cells keep their
        // slot indexes, so the formulas travel with them.
        for (int i = 0; i < h; ++i) moved[i] = std::move(rows_[r1 + perm[i]]);
        for (int i = 0; i < h; ++i) rows_[r1 + i] = std::move(moved[i]);
    } else {
        const int w = c2 - c1 + 1;
        // Cells past the end of a short row stay default cells in the slice, and writing them back
        // clears what the target row held there.
        std::vector<Cell> slice(size_t(h) * w);
        for (int i = 0; i < h; ++i) {
            auto& cells = rows_[r1 + perm[i]].cells;
            for (int k = 0; k < w && c1 + k < int(cells.size()); ++k)
                slice[size_t(i) * w + k] = std::move(cells[c1 + k]);
        }
        for (int i = 0; i < h; ++i) {
            auto& cells = rows_[r1 + i].cells;
            for (int k = 0; k < w; ++k) {
                Cell& src = slice[size_t(i) * w + k];
                const int c = c1 + k;
                if (c < int(cells.size())) {
                    // Overwrites each stored position, blank ones too: a moved-from cell still
                    // carries its old slot index, and two cells must never share a slot.
                    cells[c] = std::move(src);
                } else if (src.hasData() || src.fmt >= 0 || src.align >= 0 || src.color >= 0) {
                    // A row is lengthened only for a cell that has data or a setting of its own.
                    cellRef(c, r1 + i) = std::move(src);
                }
            }
        }
    }
    afterDataChange(GridChange::Kind::RowsMoved, Block::range(c1, r1, c2, r2));
}

// ---------------------------------------------------------------------------------------
// Block as text

QString GridModel::blockText(const Block& block) const {
    Rect b = resolve(block, "blockText");
    // Whole rows or columns stop at the used part; an empty grid gives "".
    if (b.allRows) b.r2 = lastUsedRow();
    // The used range is 0 when nothing is stored, so the test below ends with an empty text.
    if (b.allCols) b.c2 = lastUsedCol();
    if (b.r2 < b.r1 || b.c2 < b.c1) return {};
    QString out;
    out.reserve(b.height() * (b.width() * 4 + 2));
    for (int r = b.r1; r <= b.r2; ++r) {
        for (int c = b.c1; c <= b.c2; ++c) {
            if (c > b.c1) out += u'\t';
            const Cell* cell = cellAt(c, r);
            if (cell && (cell->kind != kEmpty || cell->error))
                out += shownText(cell, formatAt(c, r));
        }
        // Every row ends with CRLF, the last one too; pasteBlockText does not take that for
        // another row.
        out += QLatin1String("\r\n");
    }
    return out;
}

PasteResult GridModel::pasteBlockText(const Block& block, const QString& text) {
    const Rect b = resolve(block, "pasteBlockText");
    PasteResult res;
    // Walk the text as views: no list of lines or fields is built.
    const QStringView all(text);
    const int h = b.height(), w = b.width();
    qsizetype pos = 0;
    // Ends as soon as the text is used up, so "a\tb\r\nc\r\n" gives 2 rows, of 2 fields and 1.
    while (pos < all.size()) {
        qsizetype eol = all.indexOf(u"\r\n", pos);
        const bool last = eol < 0;
        if (last) eol = all.size();
        const QStringView line = all.mid(pos, eol - pos);
        pos = last ? all.size() : eol + 2;
        // Rows and fields beyond the block are counted but not stored, so that the result can
        // report the full size of the text.
        const int i = res.textRows++;
        int fieldCount = 0;
        qsizetype fpos = 0;
        for (;;) {
            qsizetype tab = line.indexOf(u'\t', fpos);
            const bool lastField = tab < 0;
            if (lastField) tab = line.size();
            const int k = fieldCount++;
            if (i < h && k < w) {
                const int c = b.c1 + k, r = b.r1 + i;
                const QStringView f = line.mid(fpos, tab - fpos);
                // An empty field clears a stored cell but does not create a missing one. Cells to
                // the right of a short line's last field keep their contents.
                if (!(f.isEmpty() && !cellAt(c, r))) {
                    Cell& cell = cellRef(c, r);
                    dropFormula(cell);
                    storeText(cell, formatAt(c, r), f.toString());
                }
            }
            if (lastField) break;
            fpos = tab + 1;
        }
        res.textCols = std::max(res.textCols, fieldCount);
        if (i < h) res.pastedCols = std::max(res.pastedCols, std::min(fieldCount, w));
    }
    res.pastedRows = std::min(res.textRows, h);
    res.clipped = res.textRows > h || res.textCols > w;
    // Announces the part that was reached, and at least one cell, since a block needs a first and
    // a last cell even when the text was empty.
    afterDataChange(GridChange::Kind::Cells,
                    Block::range(b.c1, b.r1, b.c1 + std::max(res.pastedCols, 1) - 1,
                                 b.r1 + std::max(res.pastedRows, 1) - 1));
    return res;
}

// ---------------------------------------------------------------------------------------
// Widths and heights

int GridModel::colWidth(int col) const {
    checkColArg(col, true, "colWidth");
    return colWidths_[col];
}
void GridModel::setColWidth(int col, int twips) {
    if (twips < 0) gridError(QStringLiteral("setColWidth: negative width %1").arg(twips));
    if (col == kAll) {
        // kAll leaves entry 0 alone: the header column keeps its own width.
        std::fill(colWidths_.begin() + 1, colWidths_.end(), twips);
    } else {
        checkColArg(col, true, "setColWidth");
        colWidths_[col] = twips;
    }
    changed(GridChange::Kind::Sizes,
            col == kAll ? Block::columns(1, maxCols_) : Block::columns(col, col));
}
int GridModel::rowHeight(int row) const {
    checkRowArg(row, true, "rowHeight");
    return rowHeights_[row];
}
void GridModel::setRowHeight(int row, int twips) {
    if (twips < 0) gridError(QStringLiteral("setRowHeight: negative height %1").arg(twips));
    if (row == kAll) {
        // Likewise, the height of the header row is set only by naming row 0.
        std::fill(rowHeights_.begin() + 1, rowHeights_.end(), twips);
    } else {
        checkRowArg(row, true, "setRowHeight");
        rowHeights_[row] = twips;
    }
    changed(GridChange::Kind::Sizes,
            row == kAll ? Block::rows(1, maxRows_) : Block::rows(row, row));
}

int GridModel::maxTextWidth(int col, int row1, int row2) const {
    checkColArg(col, true, "maxTextWidth");
    if (row1 == kAll) row1 = 1;
    // The header column has automatic numbers in unused rows too, so all rows count there.
    if (row2 == kAll) row2 = col == 0 ? maxRows_ : lastUsedRow();
    // Returns before the checks below, which would refuse row 0 in a grid without data.
    if (row2 < row1) return 0;
    checkRowArg(row1, false, "maxTextWidth");
    checkRowArg(row2, false, "maxTextWidth");
    int best = 0;
    for (int r = row1; r <= row2; ++r) {
        if (col == 0) {
            best = std::max(best, measurer_->textWidthTwips(text(0, r)));
            continue;
        }
        const Cell* cell = cellAt(col, r);
        // Cells without a value have no width; an error counts because its text may be shown.
        if (!cell || (cell->kind == kEmpty && !cell->error)) continue;
        best = std::max(best, measurer_->textWidthTwips(shownText(cell, formatAt(col, r))));
    }
    return best;
}

int GridModel::textWidth(const QString& text) const { return measurer_->textWidthTwips(text); }

int GridModel::lineHeight() const { return measurer_->lineHeightTwips(); }

void GridModel::setTextMeasurer(std::shared_ptr<const TextMeasurer> measurer) {
    // Null restores the built-in measurer, so the pointer can be used elsewhere without a test.
    measurer_ = measurer ? std::move(measurer) : std::make_shared<FixedWidthMeasurer>();
}

// ---------------------------------------------------------------------------------------
// Selection, scrolling, repaint, headers

void GridModel::setSelection(const Block& block) {
    resolve(block, "setSelection");
    selection_ = block;
    selectionRanges_.clear();
    hasSelection_ = true;
    notifySelection();
}
void GridModel::setSelection(const Block& enclosing, std::vector<Block> ranges) {
    resolve(enclosing, "setSelection");
    for (const Block& b : ranges) resolve(b, "setSelection");
    selection_ = enclosing;
    // A single range adds nothing to the enclosing block and is not stored; selectionRanges then
    // answers with the enclosing block.
    selectionRanges_ = ranges.size() > 1 ? std::move(ranges) : std::vector<Block>{};
    hasSelection_ = true;
    notifySelection();
}
std::vector<Block> GridModel::selectionRanges() const {
    if (!hasSelection_) return {};
    if (selectionRanges_.empty()) return {selection_};
    return selectionRanges_;
}
void GridModel::clearSelection() {
    hasSelection_ = false;
    selectionRanges_.clear();
    notifySelection();
}
void GridModel::setActiveCell(int col, int row) {
    checkCell(col, row, false, "setActiveCell");
    activeCol_ = col;
    activeRow_ = row;
    notifySelection();
}

void GridModel::setTopLeft(int col, int row) {
    checkCell(col, row, false, "setTopLeft");
    // Reporting only real moves lets an observer set the same position in reply without starting a
    // loop.
    if (col == leftCol_ && row == topRow_) return;
    leftCol_ = col;
    topRow_ = row;
    const auto obs = observers_;
    for (GridObserver* o : obs) o->topLeftChanged(col, row);
}

// A flag and not a counter: after two calls, the first resumeRepaint already ends the suspension.
void GridModel::suspendRepaint() { repaintSuspended_ = true; }
void GridModel::resumeRepaint() {
    if (!repaintSuspended_) return;
    repaintSuspended_ = false;
    if (pendingAll_) {
        // Cleared before the notice goes out, because an observer may suspend repaint again while
        // it is being told.
        pendingAll_ = false;
        changed(GridChange::Kind::All, {});
    }
}

void GridModel::setHeaderOrigin(int firstCol, int firstRow) {
    checkCell(firstCol, firstRow, false, "setHeaderOrigin");
    originCol_ = firstCol;
    originRow_ = firstRow;
    changed(GridChange::Kind::Headers, {});
}
QString GridModel::colHeaderText(int col) const {
    checkColArg(col, true, "colHeaderText");
    if (const Cell* c = cellAt(col, 0); c && c->kind == kText && !c->text.isEmpty()) return c->text;
    // Automatic letters count from the origin: with origin 3, column 3 shows A, column 5 shows C,
    // and columns 1 and 2 show nothing. Formulas keep using the real column numbers.
    const int n = col - originCol_ + 1;
    return col >= 1 && n >= 1 ? columnName(n) : QString();
}
QString GridModel::rowHeaderText(int row) const {
    checkRowArg(row, true, "rowHeaderText");
    if (const Cell* c = cellAt(0, row); c && c->kind == kText && !c->text.isEmpty()) return c->text;
    // With origin 5, row 7 shows 3 and rows above 5 stay blank.
    const int n = row - originRow_ + 1;
    return row >= 1 && n >= 1 ? QString::number(n) : QString();
}

void GridModel::setInteraction(const InteractionSettings& s) {
    interaction_ = s;
    changed(GridChange::Kind::All, {});
}

}  // namespace vl::grid
