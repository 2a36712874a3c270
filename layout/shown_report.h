#pragma once
// The report as shown: what the grid shows, column by column and row by row,
// with each data cell's number recovered from its display form, so that a spreadsheet
// keeps numbers as numbers and a web page shows the grid's texts. Shared by the workbook
// (reports/xlsx_export.h) and web page (reports/html_export.h) writers and the chart's
// values (charts/).
//
// Columns: the report columns 4 .. 3 + N whose Hide Flag is not "True", row headers first.
// Rows: the result rows 73 .. the last row holding data, break rows (grid column 1
// "break") and the grand total (column 2 999999) marked.
//
// Numbers. A data cell's number is what the cell stands for, not the text: a number cell
// gives its value; a percent column's "4.27%" gives 0.0427; an "R" column's "R 12.00"
// gives 12; a text that still reads as a number after its "$", thousands separators and
// minus sign gives that number. Dates (row headers of type 8, columns with a date format)
// give their day serial (days since 30 December 1899, the spreadsheet's own count).
// Nothing here fails: a cell that reads as nothing else is its text.
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

#include "grid/grid_model.h"

namespace vl::layout {

class ReportGrid;

struct ShownCell {
    enum class Kind : uint8_t { Empty, Text, Number, Date };
    Kind kind = Kind::Empty;
    QString shown;        // the grid's text (row headers trimmed)
    double number = 0;    // Number: the value (a percent as its fraction); Date: day serial
    uint32_t colour = 0;  // the grid's text colour, 0xRRGGBB (0 = black)
    bool isNumber() const { return kind == Kind::Number; }
};

struct ShownColumn {
    int gridCol = 0;
    bool rowHeader = false;
    QString heading;     // row 72, lines separated by '\n'
    QString formatSpec;  // row 24
    int dataType = 0;    // row 13
    int widthTwips = 0;  // the grid's column width
};

struct ShownRow {
    int gridRow = 0;
    bool breakRow = false;         // a break row or the grand total
    bool grandTotal = false;       // the grand-total row
    std::vector<ShownCell> cells;  // one per ShownReport::columns
};

struct ShownReport {
    QString title;      // setup row 7
    QString groupLine;  // "for ..." or "No Constraints"
    std::vector<ShownColumn> columns;
    std::vector<ShownRow> rows;
    int rowHeaderCount() const;
};

// The number a data cell stands for under its column's Format Spec (see Numbers above);
// nothing when it holds no number.
std::optional<double> cellNumber(const grid::CellValue& value, const QString& shown,
                                 const QString& formatSpec);

// The visible columns, in report order.
std::vector<ShownColumn> shownColumns(const layout::ReportGrid& grid);

// One result row over `columns`.
ShownRow shownRow(const layout::ReportGrid& grid, const std::vector<ShownColumn>& columns,
                  int gridRow);

// The whole report as shown. `groupLine` is the group panel's caption.
ShownReport shownReport(const layout::ReportGrid& grid, const QString& groupLine);

}  // namespace vl::layout
