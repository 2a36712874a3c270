#include "query/result_keys.h"

#include <QDateTime>
#include <QLocale>
#include <QStringList>

#include <cmath>

namespace vl::query {

namespace {

const QStringList& weekdayTexts() {
    static const QStringList names = {
        "Monday,", "Tuesday,", "Wednesday,", "Thursday,", "Friday,", "Saturday,", "Sunday,",
        "Mon,",    "Tue,",     "Wed,",       "Thu,",      "Fri,",    "Sat,",      "Sun,",
        "Monday",  "Tuesday",  "Wednesday",  "Thursday",  "Friday",  "Saturday",  "Sunday",
        "Mon",     "Tue",      "Wed",        "Thu",       "Fri",     "Sat",       "Sun"};
    return names;
}

int sign(double d) { return d < 0 ? -1 : d > 0 ? 1 : 0; }

}  // namespace

KeyKind keyKindFor(int dataType, int resultType) {
    if (dataType == 8 || resultType == 8) return KeyKind::Date;
    if (resultType == 4 || resultType == 6 || resultType == 7) return KeyKind::Number;
    if (dataType == 6 && resultType != 10 && resultType != 12) return KeyKind::Number;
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
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (ok) return std::round(v);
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
        if (t == QMetaType::QDate) {
            k.kind = KeyValue::Kind::Number;
            k.number = daySerial(value.toDate());
            return k;
        }
        if (t == QMetaType::QDateTime) {
            const QDateTime dt = value.toDateTime();
            k.kind = KeyValue::Kind::Number;
            k.number =
                std::round(daySerial(dt.date()) + dt.time().msecsSinceStartOfDay() / 86400000.0);
            return k;
        }
        if (auto d = parseDateText(value.toString())) {
            k.kind = KeyValue::Kind::Number;
            k.number = *d;
            return k;
        }
    } else if (kind == KeyKind::Number) {
        bool ok = false;
        const double v = value.toDouble(&ok);
        if (ok && std::isfinite(v)) {
            k.kind = KeyValue::Kind::Number;
            k.number = v;
            return k;
        }
    }
    k.text = value.toString().trimmed();
    k.kind = k.text.isEmpty() ? KeyValue::Kind::Null : KeyValue::Kind::Text;
    return k;
}

KeyValue gridKey(const grid::GridModel& grid, int col, int row, KeyKind kind) {
    KeyValue k;
    const grid::CellValue v = grid.value(col, row);
    if (v.kind == grid::CellValue::Kind::Empty) return k;
    if (kind != KeyKind::Text && v.kind == grid::CellValue::Kind::Number) {
        k.kind = KeyValue::Kind::Number;
        k.number = v.number;
        return k;
    }
    const QString shown = grid.text(col, row);
    if (kind != KeyKind::Text) {
        const auto n = kind == KeyKind::Date ? parseDateText(shown) : parseNumberText(shown);
        if (n) {
            k.kind = KeyValue::Kind::Number;
            k.number = *n;
            return k;
        }
    }
    k.text = shown;
    k.kind = shown.isEmpty() ? KeyValue::Kind::Null : KeyValue::Kind::Text;
    return k;
}

int compareStrict(const KeyValue& a, const KeyValue& b) {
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

int compareResultToGrid(const KeyValue& result, const KeyValue& grid) {
    if (result.kind == KeyValue::Kind::Null && grid.kind == KeyValue::Kind::Number &&
        grid.number == 0)
        return 0;
    return compareStrict(result, grid);
}

}  // namespace vl::query
