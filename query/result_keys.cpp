/*
 * Turns fetched values and grid cells into one comparable form, KeyValue, so that rows of
 * different statements can be matched. resultKey reads a fetched value; storeKey writes a key into
 * the companion grid column of the same row, and gridKey reads it back through storedKey, or works
 * it out from the shown cell when no usable key was kept. Dates become numbers on the way, which
 * lets compareStrict treat them like other numbers. Both paths must normalise alike: a key that
 * came out as text on one side and as a number on the other would not match.
 */
#include "query/result_keys.h"

#include <QDateTime>
#include <QLocale>
#include <QStringList>

#include <cmath>

#include "engine/engine.h"
#include "layout/formats.h"

namespace vl::query {

namespace {

// The order matters, because removeWeekdays goes through the list from the top: forms with a comma
// come before those without, and long names before short ones. Were "Mon" tried first, "Monday,
// Jan 2, 2023" would be left as "day, Jan 2, 2023".
const QStringList& weekdayTexts() {
    static const QStringList names = {
        "Monday,", "Tuesday,", "Wednesday,", "Thursday,", "Friday,", "Saturday,", "Sunday,",
        "Mon,",    "Tue,",     "Wed,",       "Thu,",      "Fri,",    "Sat,",      "Sun,",
        "Monday",  "Tuesday",  "Wednesday",  "Thursday",  "Friday",  "Saturday",  "Sunday",
        "Mon",     "Tue",      "Wed",        "Thu",       "Fri",     "Sat",       "Sun"};
    return names;
}

// Works on the difference as a double: 45231.25 and 45231.75 differ by -0.5, which cast to int
// would be 0 and make the two look equal.
int sign(double d) { return d < 0 ? -1 : d > 0 ? 1 : 0; }

// Kept keys: a number cell for a number or a date, "N" for Null, "T" + the exact text.
const QChar kNullMark = QLatin1Char('N');
// The prefix keeps texts apart from the Null mark and from an empty cell: the text "N" is stored
// as "TN" and the empty text as "T".
const QChar kTextMark = QLatin1Char('T');

KeyValue numberKey(double v) {
    KeyValue k;
    k.kind = KeyValue::Kind::Number;
    k.number = v;
    return k;
}

// 1 November 2023 at 18:00 gives 45231 + 64800000 / 86400000 = 45231.75.
double dateTimeSerial(const QDateTime& dt) {
    return daySerial(dt.date()) + dt.time().msecsSinceStartOfDay() / 86400000.0;
}

}  // namespace

KeyKind keyKindFor(int dataType, int resultType) {
    if (dataType == engine::kDate || resultType == engine::kDate) return KeyKind::Date;
    if (resultType == engine::kLong || resultType == engine::kNumber ||
        resultType == engine::kDouble)
        return KeyKind::Number;
    // A numeric Data Type decides for result codes not listed above, unless the code is a text
    // one; such values stay texts and compare by character code.
    if (dataType == engine::kNumber && !engine::isTextCode(resultType)) return KeyKind::Number;
    return KeyKind::Text;
}

double daySerial(const QDate& d) { return double(QDate(1899, 12, 30).daysTo(d)); }

QString removeWeekdays(QString text) {
    for (const QString& n : weekdayTexts()) {
        const int p = text.indexOf(n);
        if (p >= 0) text.remove(p, n.size());
    }
    return text;
}

std::optional<double> parseNumberText(const QString& text) {
    QString t = text.trimmed();
    t.remove(QLatin1Char('$'));
    t.remove(QLatin1Char(','));
    if (t.isEmpty()) return std::nullopt;
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::optional<double> parseDateText(const QString& text) {
    const QString t = removeWeekdays(text).trimmed();
    if (t.isEmpty()) return std::nullopt;
    // The texts the date formats write ("20231101" is a date, not a day serial).
    grid::CellValue shown;
    shown.kind = grid::CellValue::Kind::Text;
    shown.text = text.trimmed();
    if (const auto d = layout::dateOfCell(shown)) return daySerial(*d);
    bool ok = false;
    const double v = t.toDouble(&ok);
    // A plain number counts as a serial and loses its time of day: "45231.75" gives 45231.
    if (ok) return std::floor(v);
    static const char* formats[] = {"MMM d, yyyy", "MMMM d, yyyy", "M/d/yyyy",
                                    "MM/dd/yyyy",  "yyyy-MM-dd",   "d-MMM-yy",
                                    "d-MMM-yyyy",  "MMM d yyyy",   "M/d/yy"};
    const QLocale c = QLocale::c();
    for (const char* f : formats) {
        const QDate d = c.toDate(t, QString::fromLatin1(f));
        if (d.isValid()) return daySerial(d);
    }
    const QDateTime dt = QDateTime::fromString(t, Qt::ISODate);
    if (dt.isValid()) return daySerial(dt.date());
    return std::nullopt;
}

KeyValue resultKey(const QVariant& value, KeyKind kind) {
    KeyValue k;
    if (value.isNull() || !value.isValid()) return k;
    if (kind == KeyKind::Date) {
        const int t = value.typeId();
        if (t == QMetaType::QDate) return numberKey(daySerial(value.toDate()));
        // The whole timestamp: rows of one day at different times are different rows.
        if (t == QMetaType::QDateTime) return numberKey(dateTimeSerial(value.toDateTime()));
        const QString s = value.toString();
        // Tried before parseDateText, which drops the time of day: "2023-11-01T06:00:00" must give
        // 45231.25, not 45231.
        const QDateTime dt = QDateTime::fromString(s.trimmed(), Qt::ISODate);
        if (dt.isValid()) return numberKey(dateTimeSerial(dt));
        if (auto d = parseDateText(s)) return numberKey(*d);
    } else if (kind == KeyKind::Number) {
        bool ok = false;
        const double v = value.toDouble(&ok);
        if (ok && std::isfinite(v)) return numberKey(v);
    }
    // Also reached by a date or number that could not be read: it is kept as text and so sorts
    // after the numbers.
    k.kind = KeyValue::Kind::Text;
    k.text = value.toString();
    return k;
}

int keyColumn(const layout::ReportGrid& grid, int col) { return col + grid.stride(); }

void storeKey(layout::ReportGrid& rg, int col, int row, const KeyValue& key) {
    grid::GridModel& g = rg.model();
    const int kc = keyColumn(rg, col);
    // A number cell keeps the number exactly; a text cell keeps a text as it is.
    g.setCellFormat(grid::Block::cell(kc, row), key.kind == KeyValue::Kind::Number
                                                    ? grid::CellFormat::number()
                                                    : grid::CellFormat::text());
    switch (key.kind) {
        case KeyValue::Kind::Null:
            g.setText(kc, row, QString(kNullMark));
            break;
        case KeyValue::Kind::Number:
            g.setNumber(kc, row, key.number);
            break;
        case KeyValue::Kind::Text:
            g.setText(kc, row, kTextMark + key.text);
            break;
    }
}

std::optional<KeyValue> storedKey(const layout::ReportGrid& rg, int col, int row) {
    const grid::CellValue v = rg.model().value(keyColumn(rg, col), row);
    if (v.kind == grid::CellValue::Kind::Number) return numberKey(v.number);
    // An empty cell, or a text that is neither "N" alone nor led by "T", means that no key was
    // kept. That differs from a kept Null: gridKey then falls back to the shown cell.
    if (v.kind != grid::CellValue::Kind::Text || v.text.isEmpty()) return std::nullopt;
    KeyValue k;
    if (v.text == QString(kNullMark)) return k;
    if (v.text[0] != kTextMark) return std::nullopt;
    k.kind = KeyValue::Kind::Text;
    k.text = v.text.mid(1);
    return k;
}

KeyValue gridKey(const layout::ReportGrid& rg, int col, int row, KeyKind kind) {
    if (auto kept = storedKey(rg, col, row)) return *kept;
    const grid::GridModel& grid = rg.model();
    KeyValue k;
    const grid::CellValue v = grid.value(col, row);
    if (v.kind == grid::CellValue::Kind::Empty) return k;
    if (kind != KeyKind::Text && v.kind == grid::CellValue::Kind::Number)
        return numberKey(v.number);
    const QString shown = grid.text(col, row);
    if (kind != KeyKind::Text) {
        const auto n = kind == KeyKind::Date ? parseDateText(shown) : parseNumberText(shown);
        if (n) return numberKey(*n);
    }
    k.text = shown;
    k.kind = shown.isEmpty() ? KeyValue::Kind::Null : KeyValue::Kind::Text;
    return k;
}

int compareStrict(const KeyValue& a, const KeyValue& b) {
    // The order of the enumerators is the sort order; rearranging Kind would change how rows sort.
    if (a.kind != b.kind) return int(a.kind) < int(b.kind) ? -1 : 1;
    switch (a.kind) {
        case KeyValue::Kind::Null:
            return 0;
        case KeyValue::Kind::Number:
            return sign(a.number - b.number);
        case KeyValue::Kind::Text: {
            const int c = QString::compare(a.text, b.text, Qt::CaseSensitive);
            return c < 0 ? -1 : c > 0 ? 1 : 0;
        }
    }
    return 0;
}

}  // namespace vl::query
