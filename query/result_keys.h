#pragma once
// Row-header keys of result rows: how a fetched value and a grid cell are normalised and
// compared, so that merging a statement's rows into the rows already shown gives the
// same result on every backend.
//
// One rule, applied in the program (never left to the server's collation or to the
// statement's ORDER BY): keys compare field by field in row-header order; a field is
// Null, a number or a text; Null < number < text; numbers by value (dates as their day
// serial number, so "9" < "10"); texts by character code (as COLLATE "C" would). A Null
// result value is equal to a grid value of 0 or to an empty grid cell. Pure functions;
// none throws.
#include <QDate>
#include <QString>
#include <QVariant>

#include <optional>

#include "grid/grid_model.h"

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
// A date text as the grid shows it ("Jan 2, 2023", "1/2/2023", "2023-01-02", a serial
// number) read as a day serial; nothing when it is not a date.
std::optional<double> parseDateText(const QString& text);
// A number text as shown ("$1,234.50", "12") read as a number.
std::optional<double> parseNumberText(const QString& text);

KeyValue resultKey(const QVariant& value, KeyKind kind);
KeyValue gridKey(const grid::GridModel& grid, int col, int row, KeyKind kind);

// Strict order of two keys of the same kind of source (for sorting fetched rows).
int compareStrict(const KeyValue& a, const KeyValue& b);
// A fetched key against a grid key: as compareStrict, except that a Null result equals a
// grid value of 0.
int compareResultToGrid(const KeyValue& result, const KeyValue& grid);

}  // namespace vl::query
