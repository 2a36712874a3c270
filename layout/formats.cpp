/*
 * Turns a Format Spec into what a column's result cells show. Free functions classify a spec by
 * its exact text, read dates and numbers out of cell values and write them back as text; they keep
 * no state beyond constant tables. The Formats methods apply this to the grid: SetFormat gives
 * cells their number settings or rewrites them as date texts, and the display forms then replace
 * what number cells show by fixed text with a sign added. The display forms skip cells that are
 * not number cells, so they build on the settings SetFormat has made.
 */
#include "layout/formats.h"

#include <QLocale>

#include <cmath>

#include "app/error_handler.h"
#include "grid/grid_scopes.h"
#include "layout/report_grid.h"

namespace vl::layout {

using grid::Block;
using grid::CellFormat;
using grid::CellType;
using grid::CellValue;

namespace {

// One spec and its cell settings. The percent and "R" rows carry the same settings as their plain
// counterparts ("0.0%" as "0.0"), because the sign is not a cell setting here; staticForm adds it
// as text.
struct NumberRow {
    const char* spec;
    int decimals;
    bool thousands;
    bool currency;
};

// The numeric rows of the format table.
constexpr NumberRow kNumberRows[] = {
    {"0", 0, false, false},        {"0%", 0, false, false},      {"R0", 0, false, false},
    {"0.0", 1, false, false},      {"0.0%", 1, false, false},    {"0.00", 2, false, false},
    {"0.00%", 2, false, false},    {"R0.00", 2, false, false},   {"0.000", 3, false, false},
    {"0.000%", 3, false, false},   {"#,##0", 0, true, false},    {"R#,##0", 0, true, false},
    {"#,##0.0", 1, true, false},   {"#,##0.00", 2, true, false}, {"R#,##0.00", 2, true, false},
    {"#,##0.000", 3, true, false}, {"$#,##0", 0, true, true},    {"$#,##0.00", 2, true, true},
};

using RepaintScope = grid::RepaintOff;

// Day 0 of the serials. 1 January 1900 is 2 and 1 March 1900 is 61; daySerial and dateFromSerial
// must share this origin to stay inverse.
const QDate kSerialOrigin(1899, 12, 30);

// Use this only on dates read with a two-digit year pattern: a genuine four-digit year before 1930
// would be moved by a century too. "29" is read as 1929 and becomes 2029, while "30" stays 1930.
QDate fixTwoDigitYear(QDate d) {
    // Qt reads "yy" as 1900-1999; the program's rule puts 00-29 into 2000-2029.
    if (d.isValid() && d.year() < 1930) d = d.addYears(100);
    return d;
}

bool allDigits(const QString& t) {
    if (t.isEmpty()) return false;
    for (QChar c : t)
        if (!c.isDigit()) return false;
    return true;
}

std::optional<QDate> parseDateText(QString t) {
    t = t.trimmed();
    if (t.isEmpty()) return std::nullopt;
    const QLocale c = QLocale::c();
    // A text of digits alone counts as a date only with 8 or 6 digits that form a real day.
    // "581207" gives 7 December 1958; "123456" would need month 34 and gives nothing, as does
    // "1958". The return below keeps such texts away from the patterns further down.
    if (allDigits(t)) {
        if (t.size() == 8) {
            QDate d = QDate::fromString(t, QStringLiteral("yyyyMMdd"));
            if (d.isValid()) return d;
        } else if (t.size() == 6) {
            QDate d = fixTwoDigitYear(QDate::fromString(t, QStringLiteral("yyMMdd")));
            if (d.isValid()) return d;
        }
        return std::nullopt;
    }
    static const char* const kFourDigit[] = {
        "M/d/yyyy",           "yyyy-MM-dd",         "MMM d, yyyy",
        "MMMM d, yyyy",       "dddd, MMMM d, yyyy", "ddd, MMM d, yyyy",
        "d-MMMM-yyyy",        "d MMMM yyyy",        "yyyy-MM-ddTHH:mm:ss",
        "yyyy-MM-dd HH:mm:ss"};
    for (const char* f : kFourDigit) {
        QDate d = c.toDate(t, QString::fromLatin1(f));
        if (d.isValid()) return d;
        // The second try reads the text as date and time, for the patterns that carry a time of
        // day; the time is then dropped.
        d = c.toDateTime(t, QString::fromLatin1(f)).date();
        if (d.isValid()) return d;
    }
    // Only these patterns go through the century rule; the years matched above are taken as
    // written.
    static const char* const kTwoDigit[] = {"M/d/yy", "d-MMMM-yy", "d-MMM-yy"};
    for (const char* f : kTwoDigit) {
        QDate d = fixTwoDigitYear(c.toDate(t, QString::fromLatin1(f)));
        if (d.isValid()) return d;
    }
    return std::nullopt;
}

// Counts how often `ch` repeats from position i.
int runLength(const QString& s, int i, QChar ch) {
    // `ch` must be lower case, since the text's characters are lowered before the comparison.
    // formatDate passes it that way, so "MMM" and "mmm" both count 3.
    int n = 0;
    while (i + n < s.size() && s[i + n].toLower() == ch) ++n;
    return n;
}

}  // namespace

bool isPercentFormat(const QString& spec) {
    return spec == QLatin1String("0%") || spec == QLatin1String("0.0%") ||
           spec == QLatin1String("0.00%") || spec == QLatin1String("0.000%");
}

bool isRFormat(const QString& spec) {
    return spec == QLatin1String("R0") || spec == QLatin1String("R0.00") ||
           spec == QLatin1String("R#,##0") || spec == QLatin1String("R#,##0.00");
}

const QStringList& dateFormats() {
    static const QStringList kList = {
        QStringLiteral("m/d/yy"),       QStringLiteral("m/d/yyyy"),
        QStringLiteral("yymmdd"),       QStringLiteral("yyyymmdd"),
        QStringLiteral("mmmm d, yyyy"), QStringLiteral("dddd, mmmm d, yyyy"),
        QStringLiteral("mmm d, yyyy"),  QStringLiteral("d-mmmm-yy"),
        QStringLiteral("d mmmm"),       QStringLiteral("mmmm yy")};
    return kList;
}

bool isDateFormat(const QString& spec) { return dateFormats().contains(spec); }

std::optional<CellFormat> numberCellFormat(const QString& spec) {
    if (isDateFormat(spec)) return std::nullopt;
    for (const NumberRow& r : kNumberRows)
        if (spec == QLatin1String(r.spec))
            return CellFormat::number(r.decimals, r.thousands, r.currency);
    // An unknown or empty spec ends here, so the result is empty for date specs only; SetFormat
    // relies on that when it dereferences it.
    return CellFormat::number(2, false, false);
}

QString RemoveCurrency(const QString& text) {
    const int i = text.indexOf(QLatin1Char('$'));
    if (i < 0) return text;
    QString t = text;
    t.remove(i, 1);
    return t;
}

QString RemovePercent(const QString& text) {
    return text.endsWith(QLatin1Char('%')) ? text.left(text.size() - 1) : text;
}

double daySerial(const QDate& d) { return double(kSerialOrigin.daysTo(d)); }

// The fraction of a serial is the time of day and is dropped: 21526.75 gives 7 December 1958.
// Rounding down rather than towards zero keeps this right before the origin, where -0.5 belongs to
// day -1, 29 December 1899.
QDate dateFromSerial(double serial) {
    return kSerialOrigin.addDays(static_cast<qint64>(std::floor(serial)));
}

std::optional<QDate> dateOfCell(const CellValue& v) {
    switch (v.kind) {
        case CellValue::Kind::Number: {
            // Infinity and NaN must be turned away first, because converting them to an integer
            // day count is undefined.
            if (!std::isfinite(v.number)) return std::nullopt;
            const QDate d = dateFromSerial(v.number);
            if (!d.isValid()) return std::nullopt;
            return d;
        }
        case CellValue::Kind::Text:
            return parseDateText(v.text);
        default:
            return std::nullopt;
    }
}

// Walks the pattern run by run: the length of a run of d, m or y picks the form, and the index
// then jumps past the whole run. "mmm d, yyyy" for 7 December 1958 gives "Dec", a space, "7", a
// comma and a space, then "1958". There is no quoting, so a d, m or y meant as literal text is
// read as a placeholder. The C locale keeps the names English on every system.
QString formatDate(const QDate& d, const QString& pattern) {
    const QLocale c = QLocale::c();
    QString out;
    for (int i = 0; i < pattern.size();) {
        const QChar ch = pattern[i].toLower();
        if (ch == QLatin1Char('d')) {
            const int n = runLength(pattern, i, ch);
            if (n == 1)
                out += QString::number(d.day());
            else if (n == 2)
                out += QStringLiteral("%1").arg(d.day(), 2, 10, QLatin1Char('0'));
            else if (n == 3)
                out += c.dayName(d.dayOfWeek(), QLocale::ShortFormat);
            else
                out += c.dayName(d.dayOfWeek(), QLocale::LongFormat);
            i += n;
        } else if (ch == QLatin1Char('m')) {
            const int n = runLength(pattern, i, ch);
            if (n == 1)
                out += QString::number(d.month());
            else if (n == 2)
                out += QStringLiteral("%1").arg(d.month(), 2, 10, QLatin1Char('0'));
            else if (n == 3)
                out += c.monthName(d.month(), QLocale::ShortFormat);
            else
                out += c.monthName(d.month(), QLocale::LongFormat);
            i += n;
        } else if (ch == QLatin1Char('y')) {
            const int n = runLength(pattern, i, ch);
            // Adding 100 before the second remainder keeps the result within 0 to 99 for negative
            // years as well.
            if (n <= 2)
                out += QStringLiteral("%1").arg(((d.year() % 100) + 100) % 100, 2, 10,
                                                QLatin1Char('0'));
            else
                out += QString::number(d.year());
            i += n;
        } else {
            out += pattern[i];
            ++i;
        }
    }
    return out;
}

// Reads the spec in pieces and puts the number together around them. -1234.5 with "$#,##0.00" has
// the prefix "$", a separator and two decimals, and gives "-$1,234.50": the minus goes before the
// prefix. 0.256 with "0.0%" is scaled to 25.6 and gives "25.6%".
QString formatNumber(double v, const QString& spec) {
    if (spec.isEmpty()) return QString::number(v, 'g', 15);
    const int firstPlaceholder = [&] {
        for (int i = 0; i < spec.size(); ++i)
            if (spec[i] == QLatin1Char('0') || spec[i] == QLatin1Char('#')) return i;
        return int(spec.size());
    }();
    const QString prefix = spec.left(firstPlaceholder);
    const bool percent = spec.endsWith(QLatin1Char('%'));
    const bool thousands = spec.contains(QLatin1Char(','));
    int decimals = 0;
    const int dot = spec.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        for (int i = dot + 1; i < spec.size() && spec[i] == QLatin1Char('0'); ++i) ++decimals;
    double x = percent ? v * 100 : v;
    QLocale loc = QLocale::c();
    // The options are set both ways so that the spec's comma alone decides on grouping, whatever
    // the C locale starts with.
    if (!thousands)
        loc.setNumberOptions(QLocale::OmitGroupSeparator);
    else
        loc.setNumberOptions(QLocale::DefaultNumberOptions);
    // The minus is kept only if some digit survives rounding: -0.004 with two decimals is 0.4
    // hundredths, rounds to 0 and shows "0.00", not "-0.00".
    const bool negative = x < 0 && std::round(std::fabs(x) * std::pow(10, decimals)) != 0;
    QString body = loc.toString(std::fabs(x), 'f', decimals);
    return (negative ? QStringLiteral("-") : QString()) + prefix + body +
           (percent ? QStringLiteral("%") : QString());
}

QString formatCellValue(const CellValue& v, const QString& spec) {
    if (isDateFormat(spec)) {
        if (auto d = dateOfCell(v)) return formatDate(*d, spec);
        // A number that gives no valid date is shown as a plain number instead of being lost.
        return v.kind == CellValue::Kind::Number ? QString::number(v.number, 'g', 15) : v.text;
    }
    if (v.kind == CellValue::Kind::Number) return formatNumber(v.number, spec);
    if (v.kind == CellValue::Kind::Text) {
        bool ok = false;
        // Shown numbers are read back by dropping the first "$" and the commas: "$1,234.5" with
        // "0.00" gives "1234.50". A percent sign is not removed, so "25%" fails to convert and
        // comes back unchanged.
        const double x = RemoveCurrency(v.text).remove(QLatin1Char(',')).toDouble(&ok);
        return ok ? formatNumber(x, spec) : v.text;
    }
    return QString();
}

// Numeric specs are settled by one call for the whole range and leave the values alone; date specs
// need a pass over the rows because the text itself is rewritten. The returns inside the step
// leave only the step.
void Formats::SetFormat(int col, bool repaint) {
    grid::GridModel& m = rg_.model();
    Procedure p(handler_, QStringLiteral("SetFormat"), kModule);
    RepaintScope scope(m, repaint);
    p.step([&] {
        const int last = m.lastUsedRow();
        // With no result rows the range would run backwards, so nothing is done.
        if (last < row::kFirstResult) return;
        const QString spec = rg_.GetFormatSpec(col);
        if (!isDateFormat(spec)) {
            m.setCellFormat(Block::range(col, row::kFirstResult, col, last),
                            *numberCellFormat(spec));
            return;
        }
        for (int r = row::kFirstResult; r <= last; ++r) {
            const CellValue v = m.value(col, r);
            const std::optional<QDate> d = dateOfCell(v);
            // Cells that do not read as a date keep their content. This includes texts written
            // earlier as "d mmmm" or "mmmm yy", which parseDateText has no pattern for.
            if (!d) continue;
            const QString text = formatDate(*d, spec);
            // The type is changed before the text is written, so that digits such as "581207"
            // arrive in a text cell and are not taken as a number.
            const CellType type = m.cellFormat(col, r).type;
            if ((type == CellType::Number || type == CellType::Integer) && allDigits(text))
                m.setCellFormat(Block::cell(col, r), CellFormat::text());
            m.setText(col, r, text);
        }
    });
}

// Shared by both display forms. Only the sign is added and nothing is scaled: a cell showing
// "25.60" becomes "25.60%", whereas formatNumber multiplies by 100 itself. A converted cell is no
// longer a number cell, so a second call passes over it and does not add the sign twice.
void Formats::staticForm(int col, const QString& prefix, const QString& suffix) {
    grid::GridModel& m = rg_.model();
    Procedure p(handler_, QStringLiteral("ApplyDisplayForm"), kModule);
    p.step([&] {
        const int last = m.lastUsedRow();
        for (int r = row::kFirstResult; r <= last; ++r) {
            if (m.cellFormat(col, r).type != CellType::Number) continue;
            // The text is read while the number settings still apply, so the decimals and
            // separators the user sees are the ones that get fixed.
            const QString shown = m.text(col, r);
            if (shown.isEmpty()) continue;
            const Block cell = Block::cell(col, r);
            m.setCellFormat(cell, CellFormat::staticText(false, false));
            m.setAlignment(cell, grid::HAlign::Right);
            m.setText(col, r, prefix + shown + suffix);
        }
    });
}

void Formats::applyPercentForm(int col) { staticForm(col, QString(), QStringLiteral("%")); }

// The "R" is followed by a space here, so a cell shows "R 5" where formatNumber writes "R5" for
// "R0".
void Formats::applyRForm(int col) { staticForm(col, QStringLiteral("R "), QString()); }

void Formats::applyDisplayForm(int col) {
    const QString spec = rg_.GetFormatSpec(col);
    if (isPercentFormat(spec))
        applyPercentForm(col);
    else if (isRFormat(spec))
        applyRForm(col);
}

}  // namespace vl::layout
