#pragma once
// The spreadsheet model behind the report grid and the browser's table: cells holding text
// or numbers, cell types and number formats, alignment, text colour, formulas with
// recalculation, row and column maintenance, sorting, block text, widths, selection,
// scrolling state and header numbering. Plain QtCore; no widget. A view (grid/view/) draws
// it and reports the user's actions back into it.
//
// Numbering. Columns 1..maxCols() and rows 1..maxRows(), 1-based; column 0 and row 0 are
// the header column and header row (their widths/heights can be set, and a text set in a
// header cell replaces the generated header label). Defaults: 500 columns x 10,000 rows.
//
// Errors. Every operation that names a cell, a row, a column or a block outside
// 0/1..capacity, or asks for something impossible (a NaN number, a capacity beyond the hard
// limits, an insert that would push data past the last row or column) throws
// vl::VlError(vl::errnum::kGridError, "Grid Control error: ...", "Grid") BEFORE it changes
// anything: a failed call leaves the grid as it was. Expected outcomes are return values:
// a formula that does not parse (FormulaStatus), a paste that did not fit (PasteResult),
// a user entry the cell type refuses (acceptsInput).
//
// Values.
// - Every cell is empty, holds a text or holds a number. setText() on a number or integer
//   cell parses the text ("1234.5", "-3.402823e35", "1,234.50", "$12"); a text that is not
//   a number is kept as text so nothing typed or pasted is lost.
// - text() returns what the cell shows: a number through its cell type (decimals 0-3,
//   thousands separator, currency sign; integer cells round to whole numbers; text cells
//   show the shortest exact decimal form); "" for an empty cell and for a formula error.
// - Limits of number cells (minimum/maximum) and the maximum length of text cells govern
//   what the user may type (acceptsInput); setText() truncates a text cell's text to its
//   maximum length; numbers set by code are kept as given.
//
// Formulas (grid/formula_parser.h describes the language).
// - Empty referenced cell = 0. A referenced text that reads as a number is that number,
//   other text gives #VALUE!. Division by zero gives the error value #DIV/0!; a reference
//   outside the capacity #REF!; a text the parser cannot read #SYNTAX!; a formula in (or
//   depending on) a reference cycle #CYCLE!. Errors propagate to formulas that use them.
// - A formula error is a value of the cell, never an exception: the cell shows ""
//   (showErrorTexts(true) shows the error's text instead) and formulaError() names it.
// - recalc() evaluates every formula once, in dependency order. With automatic
//   recalculation on (the default) every change of cells recalculates at once, at the cost
//   of one full recalculation per change while formulas exist; bulk work switches it off
//   and calls recalc() at the end.
// - setFormula(block, "") removes the formula and the cell keeps its last computed value as
//   a plain value. setText()/setNumber()/clear on a formula cell remove the formula.
// - A block formula puts the same text into every cell of the block; references are
//   absolute and are NOT rewritten when rows or columns are inserted, deleted, sorted or
//   copied (the report code renumbers its own formulas); a copied formula keeps its text.
//
// Settings (cell type, horizontal alignment, text colour) apply to a block: a single
// cell, a range, whole columns (rows kAll), whole rows (columns kAll) or the whole grid.
// The most recent setting that covers a cell wins. Inserted rows and columns take the
// column's / row's / grid's settings, never those of a neighbour.
//
// Sorting is STABLE: rows with equal keys keep their order. Per key, empty cells come last
// in both orders; ascending puts numbers (by value) before texts (case-insensitive);
// descending reverses numbers and texts but still puts empty cells last.
//
// Block text: the cells of a row joined by TAB, and every row ended by CR LF (so the text
// of a block of n rows holds n CR LF). A block of whole rows or columns stops at the last
// used row / column. Cell texts are written as shown, unquoted: a text
// that itself holds a TAB or a CR LF splits into several cells when pasted back (a lone LF
// or CR inside a cell survives).
//
// Storage: row-major, each row a vector of 48-byte cells up to its last touched column;
// settings of whole rows, columns and the grid are kept once, not per cell. The full
// 500 x 10,000 capacity filled with numbers takes about 240 MB.
//
// Ownership: the model owns every cell; observers and the text measurer are shared or
// registered by the caller, who keeps an observer alive until it is removed.
#include <QString>
#include <QVariant>

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "grid/text_measurer.h"

namespace vl::grid {

class CompiledFormula;

// "All rows" / "all columns" in a block, a current cell or a selection.
inline constexpr int kAll = -1;

inline constexpr int kDefaultMaxCols = 500;
inline constexpr int kDefaultMaxRows = 10000;
// The largest capacity setMaxCols/setMaxRows accept (column XFD, about a million rows).
inline constexpr int kHardMaxCols = 16384;
inline constexpr int kHardMaxRows = 1048576;

inline constexpr int kDefaultColWidth = 1200;  // twips
inline constexpr int kDefaultHeaderColWidth = 600;
inline constexpr int kDefaultRowHeight = 300;  // twips
inline constexpr int kDefaultMaxTextLength = 32767;
inline constexpr double kDefaultNumberMin = -3.402823e35;
inline constexpr double kDefaultNumberMax = 3.402823e35;

// Column name of a column number: 1 = A, 26 = Z, 27 = AA. "" for n < 1.
QString columnName(int n);
// Column number of a column name ("AA" = 27, case-insensitive); 0 when not letters only or
// too long to be a column.
int columnNumber(const QString& name);

// A rectangle of cells. col1/col2 == kAll: all columns; row1/row2 == kAll: all rows.
struct Block {
    int col1 = kAll;
    int row1 = kAll;
    int col2 = kAll;
    int row2 = kAll;

    static Block cell(int c, int r) { return {c, r, c, r}; }
    static Block range(int c1, int r1, int c2, int r2) { return {c1, r1, c2, r2}; }
    static Block columns(int c1, int c2) { return {c1, kAll, c2, kAll}; }
    static Block rows(int r1, int r2) { return {kAll, r1, kAll, r2}; }
    static Block all() { return {}; }
    bool allCols() const { return col1 == kAll; }
    bool allRows() const { return row1 == kAll; }
    bool operator==(const Block&) const = default;
};

enum class CellType : uint8_t { Text, Number, StaticText, Integer };
enum class HAlign : uint8_t { Left, Right, Center };

// The cell type with its parameters. Only the fields of the type matter; the others are
// ignored (and kept equal so that equal types compare equal).
struct CellFormat {
    CellType type = CellType::Text;
    // Text
    int maxLength = kDefaultMaxTextLength;
    bool multiLine = false;
    // Number and Integer
    double minimum = kDefaultNumberMin;
    double maximum = kDefaultNumberMax;
    // Number
    int decimals = 2;  // 0..3
    bool currency = false;
    bool thousands = false;
    // StaticText
    bool topAlign = false;
    bool wordWrap = false;

    static CellFormat text(int maxLength = kDefaultMaxTextLength, bool multiLine = false);
    static CellFormat number(int decimals = 2, bool thousands = false, bool currency = false,
                             double minimum = kDefaultNumberMin,
                             double maximum = kDefaultNumberMax);
    static CellFormat staticText(bool topAlign = true, bool wordWrap = true);
    static CellFormat integer(double minimum = kDefaultNumberMin,
                              double maximum = kDefaultNumberMax);
    bool operator==(const CellFormat&) const = default;
};

enum class FormulaError : uint8_t { None, Syntax, Reference, DivByZero, Value, Number, Cycle };
// "#SYNTAX!", "#REF!", "#DIV/0!", "#VALUE!", "#NUM!", "#CYCLE!"; "" for None.
QString formulaErrorText(FormulaError e);

// Outcome of setFormula: ok, or where and why the text does not parse.
struct FormulaStatus {
    bool ok = true;
    int position = -1;  // 0-based character index of the fault
    QString message;
};

// What a cell holds, for code that needs the number rather than the shown text.
struct CellValue {
    enum class Kind : uint8_t { Empty, Text, Number, Error };
    Kind kind = Kind::Empty;
    double number = 0;
    QString text;
    FormulaError error = FormulaError::None;
};

enum class SortOrder : uint8_t { Ascending, Descending };
struct SortKey {
    int col = 0;
    SortOrder order = SortOrder::Ascending;
};

// Outcome of a paste. The text is pasted from the block's upper-left cell; rows and
// fields beyond the block (or the capacity) are not pasted and `clipped` says so.
struct PasteResult {
    int textRows = 0;  // rows in the text
    int textCols = 0;  // most fields in one row of the text
    int pastedRows = 0;
    int pastedCols = 0;
    bool clipped = false;
};

// Switches the view reads; the model only keeps them.
struct InteractionSettings {
    bool arrowsExitEditing = true;
    bool autoClipboard = false;
    bool userResizeRows = true;
    bool userResizeCols = true;
    bool editable = true;
};

// One change, as the model tells its observers. Blocks are in grid numbers and may hold
// kAll (a whole-column or whole-row setting). While repainting is suspended, changes
// collect into one Kind::All sent when it resumes.
struct GridChange {
    enum class Kind : uint8_t {
        Cells,      // values or settings of `block` changed
        RowsMoved,  // rows from block.row1 to the end changed place (insert/delete/sort)
        ColsMoved,  // columns from block.col1 to the end changed place
        Sizes,      // widths of the columns of `block` (all rows) or heights of its rows
                    // (all columns) changed; an all-block: any width or height
        Headers,    // header numbering or header texts changed
        All         // anything may have changed (reset, capacity, resume repaint)
    };
    Kind kind = Kind::All;
    Block block;
};

class GridObserver {
  public:
    virtual ~GridObserver() = default;
    virtual void gridChanged(const GridChange& change) = 0;
    // The upper-left visible cell changed (setTopLeft, scrollActiveToTopLeft).
    virtual void topLeftChanged(int /*leftCol*/, int /*topRow*/) {}
    // The active cell or the selection changed by code.
    virtual void selectionChanged() {}
};

class GridModel {
  public:
    GridModel();
    ~GridModel();
    GridModel(const GridModel&) = delete;
    GridModel& operator=(const GridModel&) = delete;

    // ---- Capacity and reset ----
    int maxCols() const { return maxCols_; }
    int maxRows() const { return maxRows_; }
    // Cells beyond a smaller capacity are discarded. Throws for n < 1 or beyond the hard
    // limit.
    void setMaxCols(int n);
    void setMaxRows(int n);
    // Every cell and setting back to the defaults: empty cells of type text (default
    // CellFormat), left-aligned, black; default widths and heights; capacity 500 x 10,000;
    // automatic recalculation on; repaint on; no selection; active and upper-left cell (1,1);
    // header origin (1,1); default interaction settings. Observers stay registered.
    void reset();

    // ---- Cell values ----
    // What the cell shows (see Values above). Header cells give the header label.
    QString text(int col, int row) const;
    CellValue value(int col, int row) const;
    bool isEmpty(int col, int row) const;
    // Sets a text (see Values); removes a formula of the cell.
    void setText(int col, int row, const QString& text);
    // Sets a number; a text cell keeps it as its shortest exact decimal text. Throws for NaN
    // or infinity.
    void setNumber(int col, int row, double number);
    // Sets a text or a number by the variant's type (numbers: int, double, ...; anything
    // else through its text); a null or invalid variant clears the value.
    void setValue(int col, int row, const QVariant& v);
    // True when the user may type `text` into the cell: not a static cell, within a text
    // cell's maximum length, a number within the limits for number and integer cells
    // (empty text is always accepted).
    bool acceptsInput(int col, int row, const QString& text) const;

    // ---- Last used row and column ----
    // The last row / column where any cell holds a value or a formula; 0 when none.
    int lastUsedRow() const;
    int lastUsedCol() const;

    // ---- Current cell and block mode (the component's cursor) ----
    // The block that block-mode operations act on: the current cell (col, row; either may
    // be kAll) or, in block mode, from the current cell to the block end.
    void setCurrentCell(int col, int row);
    void setBlockEnd(int col2, int row2);
    void setBlockMode(bool on);
    bool blockMode() const { return blockMode_; }
    Block currentBlock() const;

    // ---- Settings ----
    void setCellFormat(const Block& block, const CellFormat& format);
    CellFormat cellFormat(int col, int row) const;
    void setAlignment(const Block& block, HAlign align);
    HAlign alignment(int col, int row) const;
    // Colours are 0xRRGGBB; the default is black (0).
    void setTextColor(const Block& block, uint32_t rgb);
    uint32_t textColor(int col, int row) const;
    // The symbol a currency number format shows (default "$").
    void setCurrencySymbol(const QString& symbol);
    // Error cells show formulaErrorText() instead of "" when on (default off).
    void setShowErrorTexts(bool on);

    // ---- Formulas ----
    // Parses `formula` once and places it in every cell of the block; "" removes the
    // formulas (cells keep their values). A text that does not parse is still placed (its
    // cells give #SYNTAX!) and the status says why.
    FormulaStatus setFormula(const Block& block, const QString& formula);
    QString formula(int col, int row) const;  // "" when none
    FormulaError formulaError(int col, int row) const;
    int formulaCount() const { return formulaCount_; }
    void recalc();
    void setAutoRecalc(bool on);
    bool autoRecalc() const { return autoRecalc_; }

    // ---- Rows and columns ----
    // Deletes rows row1..row2 (later rows move up; empty rows come in at the end).
    void deleteRows(int row1, int row2);
    // Inserts `count` empty rows before `row`; the last rows fall off the end. Throws when
    // a row that would fall off holds data (nothing changes then).
    void insertRows(int row, int count = 1);
    void deleteCols(int col1, int col2);
    void insertCols(int col, int count = 1);
    // Copies values, formulas (as text) and settings of `source` to the block of the same
    // size whose upper-left cell is (destCol, destRow). Overlapping blocks copy as if from
    // a snapshot. A block with kAll rows copies whole columns (with column settings).
    // Throws when the destination passes the capacity.
    void copyBlock(const Block& source, int destCol, int destRow);
    // Removes values and formulas of the block; settings stay.
    void clearBlock(const Block& block);
    // Sorts the rows of the block by up to three keys (STABLE, see above). Only the cells in
    // the block's columns move, with their values, formulas and cell settings. Throws for
    // zero or more than three keys or a key column outside the capacity.
    void sortRows(const Block& block, std::span<const SortKey> keys);

    // ---- Block as text ----
    QString blockText(const Block& block) const;
    // Pastes TAB / CR LF text into the block from its upper-left cell (see PasteResult).
    // Empty fields clear their cells. A final CR LF does not start a row.
    PasteResult pasteBlockText(const Block& block, const QString& text);

    // ---- Widths and heights (twips) ----
    int colWidth(int col) const;  // col 0 is the header column
    void setColWidth(int col, int twips);
    int rowHeight(int row) const;  // row 0 is the header row
    void setRowHeight(int row, int twips);
    // Width in twips of the widest shown text (widest line) in column `col` over rows
    // row1..row2 (kAll: rows 1..lastUsedRow(); column 0: the row header labels).
    int maxTextWidth(int col, int row1 = kAll, int row2 = kAll) const;
    // Width in twips of a text in the window's font (widest line), from the measurer.
    int textWidth(const QString& text) const;
    // Twips from one line of a multi-line text to the next, from the measurer.
    int lineHeight() const;
    // The view installs a font-based measurer; the default estimates from the length.
    void setTextMeasurer(std::shared_ptr<const TextMeasurer> measurer);

    // ---- Selection and active cell ----
    // row1/row2 kAll: whole columns selected; col kAll: whole rows.
    void setSelection(const Block& block);
    // Several blocks selected together (cells added with Ctrl+click): selection() is the
    // block enclosing them, selectionRanges() the blocks themselves.
    void setSelection(const Block& enclosing, std::vector<Block> ranges);
    void clearSelection();
    bool hasSelection() const { return hasSelection_; }
    Block selection() const { return selection_; }  // meaningful when hasSelection()
    // The selected blocks: selection() alone unless several were selected together.
    std::vector<Block> selectionRanges() const;
    void setActiveCell(int col, int row);
    int activeCol() const { return activeCol_; }
    int activeRow() const { return activeRow_; }

    // ---- Scrolling ----
    int leftCol() const { return leftCol_; }  // the first visible column
    int topRow() const { return topRow_; }
    // Records a new upper-left visible cell and notifies observers when it changed.
    void setTopLeft(int col, int row);
    // Scrolls so that the active cell is the upper-left visible cell.
    void scrollActiveToTopLeft() { setTopLeft(activeCol_, activeRow_); }

    // ---- Repaint ----
    // Not nested: one resume ends any number of suspends (as the component's switch).
    void suspendRepaint();
    void resumeRepaint();
    bool repaintSuspended() const { return repaintSuspended_; }

    // ---- Header numbering ----
    // Column `firstCol` shows as "A" and row `firstRow` as 1; earlier ones show "".
    void setHeaderOrigin(int firstCol, int firstRow);
    int headerOriginCol() const { return originCol_; }
    int headerOriginRow() const { return originRow_; }
    QString colHeaderText(int col) const;
    QString rowHeaderText(int row) const;

    // ---- Interaction switches (read by the view) ----
    const InteractionSettings& interaction() const { return interaction_; }
    void setInteraction(const InteractionSettings& s);

    // ---- Observers ----
    void addObserver(GridObserver* observer);
    void removeObserver(GridObserver* observer);

  private:
    struct Cell;
    struct Row;
    struct Rect;
    class Source;
    enum class Layer : uint8_t { Format, Align, Color };

    Rect resolve(const Block& b, const char* op) const;
    void checkCell(int col, int row, bool allowHeader, const char* op) const;
    void checkColArg(int col, bool allowHeader, const char* op) const;
    void checkRowArg(int row, bool allowHeader, const char* op) const;
    const Cell* cellAt(int col, int row) const;
    Cell& cellRef(int col, int row);
    int32_t internFormat(const CellFormat& f);
    int32_t layered(Layer layer, int col, int row) const;  // ignoring the cell's own value
    int32_t effective(Layer layer, int col, int row) const;
    const CellFormat& formatAt(int col, int row) const;
    QString shownText(const Cell* cell, const CellFormat& fmt) const;
    QString formatNumber(double v, const CellFormat& fmt) const;
    bool parseNumber(const QString& text, double& out) const;
    void storeText(Cell& cell, const CellFormat& fmt, const QString& text);
    void dropFormula(Cell& cell);
    int32_t newSlot(std::shared_ptr<const CompiledFormula> f);
    void releaseCell(Cell& cell);
    void applySetting(const Block& block, Layer layer, int32_t value, const char* op);
    void changed(GridChange::Kind kind, const Block& block);
    void afterDataChange(GridChange::Kind kind, const Block& block);
    void resizeStorage();
    void notifySelection();

    int maxCols_ = kDefaultMaxCols;
    int maxRows_ = kDefaultMaxRows;
    std::vector<Row> rows_;                                      // index = row number, 0..maxRows_
    std::vector<std::shared_ptr<const CompiledFormula>> slots_;  // formula per slot
    std::vector<int32_t> freeSlots_;
    int formulaCount_ = 0;

    std::vector<CellFormat> formats_;  // interned; layers hold indexes
    // Settings layers by Layer: the grid's value, then per column and per row (-1 = unset).
    int32_t sheet_[3] = {0, 0, 0};
    std::vector<int32_t> colLayer_[3];
    std::vector<int32_t> rowLayer_[3];
    std::vector<int> colWidths_, rowHeights_;

    QString currencySymbol_ = QStringLiteral("$");
    bool showErrorTexts_ = false;
    bool autoRecalc_ = true;

    int curCol_ = 1, curRow_ = 1, curCol2_ = 1, curRow2_ = 1;
    bool blockMode_ = false;
    bool hasSelection_ = false;
    Block selection_;
    std::vector<Block> selectionRanges_;  // empty: selection_ alone
    int activeCol_ = 1, activeRow_ = 1;
    int leftCol_ = 1, topRow_ = 1;
    bool repaintSuspended_ = false;
    bool pendingAll_ = false;
    int originCol_ = 1, originRow_ = 1;
    InteractionSettings interaction_;

    mutable bool lastRowDirty_ = true, lastColDirty_ = true;
    mutable int lastRow_ = 0, lastCol_ = 0;

    std::shared_ptr<const TextMeasurer> measurer_;
    std::vector<GridObserver*> observers_;
};

}  // namespace vl::grid
