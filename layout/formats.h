#pragma once
// Display formats of report columns: the Format Spec (setup row 24) turned into cell
// settings of a column's result cells (SetFormat), the percent and "R" display forms that
// turn shown numbers into static texts, and the text helpers that read shown numbers
// back (RemoveCurrency, RemovePercent).
//
// Numeric specs become number cells (decimals, thousands separator, currency sign); the
// ten date specs rewrite each result cell's text as the date written in the pattern
// (day serial numbers and the date texts the run writes are both read); any other spec
// gives number cells with two decimals.
//
// Errors. The pure helpers never throw. SetFormat and the display forms run under the
// error protocol (procedure names "SetFormat", "ApplyDisplayForm", module "Orlin1"): a grid
// failure goes to ErrorHandler::HandleError; an abort error it raises climbs out.
#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>

#include "grid/grid_model.h"

namespace vl {
class ErrorHandler;
}

namespace vl::layout {

class ReportGrid;

// Exactly "0%", "0.0%", "0.00%", "0.000%".
bool isPercentFormat(const QString& spec);
// Exactly "R0", "R0.00", "R#,##0", "R#,##0.00".
bool isRFormat(const QString& spec);
// One of the ten date patterns of the format table ("m/d/yy" ... "mmmm yy").
bool isDateFormat(const QString& spec);
// The ten date patterns, in table order.
const QStringList& dateFormats();

// The number-cell settings of a spec by the format table (a spec outside the table gets
// two decimals, no separator, no sign); nothing for a date spec.
std::optional<grid::CellFormat> numberCellFormat(const QString& spec);

// The text without its first "$" (only the first one).
QString RemoveCurrency(const QString& text);
// The text without a final "%" (unchanged when it does not end with "%").
QString RemovePercent(const QString& text);

// Days since 30 December 1899 and back (the day serial numbers the grid holds for dates).
double daySerial(const QDate& d);
QDate dateFromSerial(double serial);
// A date read from a cell: a number is a day serial; a text is read in the forms the run
// and the date formats write ("12/7/1958", "12/7/58", "1958-12-07", "Dec 7, 1958",
// "December 7, 1958", "Sunday, December 7, 1958", "7-December-58", "19581207",
// "581207"). Two-digit years 00-29 are 2000-2029, 30-99 are 1930-1999. Nothing when the
// value is empty or not a date (patterns without a day or a year are not read back).
std::optional<QDate> dateOfCell(const grid::CellValue& v);
// A date written in a pattern of the usual pattern language: d, dd, ddd, dddd, m, mm,
// mmm, mmmm, yy, yyyy (English names); every other character is copied.
QString formatDate(const QDate& d, const QString& pattern);
// A number written in a numeric spec: literal text before the first digit placeholder
// ("$", "R"), decimals = the "0"s after ".", a thousands separator when the format holds
// ",", and for a spec ending in "%" the number times 100 followed by "%". An empty spec
// writes the shortest decimal form.
QString formatNumber(double v, const QString& spec);
// A cell value written with a spec: dates for date specs, numbers for numeric specs;
// texts that are not numbers (or not dates, for date specs) come back unchanged.
QString formatCellValue(const grid::CellValue& v, const QString& spec);

// The report's display-format operations over the report grid.
class Formats {
  public:
    Formats(ReportGrid& grid, ErrorHandler& handler) : rg_(grid), handler_(handler) {}

    // Applies column `col`'s Format Spec to its result rows (73 to the last used row).
    // With `repaint` set, repainting is suspended while it works and resumed afterwards.
    // A date spec on a number cell whose date text would read as a number (yymmdd,
    // yyyymmdd) makes that cell a text cell so the date shows as written.
    void SetFormat(int col, bool repaint);

    // The percent form: every number cell of the column's result rows with non-empty text
    // becomes a right-aligned static text cell showing that text followed by "%".
    void applyPercentForm(int col);
    // The "R" form: the same with "R " put before the text.
    void applyRForm(int col);
    // The percent form for a percent spec, the "R" form for an "R" spec, nothing else.
    void applyDisplayForm(int col);

  private:
    void staticForm(int col, const QString& prefix, const QString& suffix);

    ReportGrid& rg_;
    ErrorHandler& handler_;
};

}  // namespace vl::layout
