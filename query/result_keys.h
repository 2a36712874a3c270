#pragma once
// Row-header keys of result rows: how a fetched value and a grid row are normalised and
// compared, so that merging a statement's rows into the rows already shown gives the
// same result on every backend.
//
// One rule, applied in the program (never left to the server's collation or to the
// statement's ORDER BY): keys compare field by field in row-header order; a field is
// Null, a number or a text; Null < number < text; numbers by value (dates as their day
// serial number with the time of day as a fraction, so "9" < "10" and two timestamps of
// one day stay apart); texts exactly as the database returned them, by character code
// (as COLLATE "C" would), blanks included, the empty text before any other. Keys the
// database groups apart stay apart: 'Acme ' is not 'Acme', '' is not Null, Null is not 0.
//
// The shown cell of a row header cannot always say which key it stands for (texts are
// shown trimmed, a date format may leave out the year or the day), so the run keeps each
// row's exact key beside it: the key of row-header column c lives in the same result row
// in grid column c + S (S the companion stride), a column that row headers have no other
// use for and that moves with its report column and with its row. A row without a kept
// key (written by an older program) is read from its shown cell. Pure functions; none
// throws.
#include <QDate>
#include <QString>
#include <QVariant>

#include <optional>

#include "grid/grid_model.h"
#include "layout/report_grid.h"

namespace vl::query {

enum class KeyKind { Text, Number, Date };

struct KeyValue {
    enum class Kind { Null, Number, Text };
    Kind kind = Kind::Null;
    double number = 0;
    QString text;
};

// The key kind of a row-header column from its Data Type and the result field's type code.
KeyKind keyKindFor(int dataType, int resultType);

// Days since 30 December 1899 (the day serial a date is written as).
double daySerial(const QDate& d);
// The 28 day names removed from a date text before it is read, each once, in order.
QString removeWeekdays(QString text);
// A date text as the grid shows it ("Jan 2, 2023", "1/2/2023", "2023-01-02", "20230102",
// "2-January-23", a serial number) read as a day serial; nothing when it is not a date.
std::optional<double> parseDateText(const QString& text);
// A number text as shown ("$1,234.50", "12") read as a number.
std::optional<double> parseNumberText(const QString& text);

KeyValue resultKey(const QVariant& value, KeyKind kind);
// The key of grid row `row` in row-header column `col`: the kept key, else the shown cell.
KeyValue gridKey(const layout::ReportGrid& grid, int col, int row, KeyKind kind);

// The grid column that keeps the keys of row-header column `col`.
int keyColumn(const layout::ReportGrid& grid, int col);
// Keeps `key` for row-header column `col` in grid row `row`.
void storeKey(layout::ReportGrid& grid, int col, int row, const KeyValue& key);
// The kept key; nothing when the row has none.
std::optional<KeyValue> storedKey(const layout::ReportGrid& grid, int col, int row);

// Strict order of two keys (-1, 0, 1).
int compareStrict(const KeyValue& a, const KeyValue& b);

}  // namespace vl::query
