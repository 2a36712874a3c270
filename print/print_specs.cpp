/*
 * Turns the settings cell into PrintSpecs and numbers into cell text. readPrintSpecs() starts from
 * the defaults and overwrites only what it can use, so a bad item leaves its default in place.
 */
#include "print/print_specs.h"

#include <QRegularExpression>
#include <QStringList>

#include <cmath>
#include <optional>

namespace vl::print {

PrintSpecs defaultPrintSpecs(const PrintDefaults& d) { return d.specs; }

std::optional<double> leadingNumber(const QString& text) {
    static const QRegularExpression re(
        QStringLiteral("^\\s*([+-]?(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][+-]?\\d+)?)"));
    const auto m = re.match(text);
    if (!m.hasMatch()) return std::nullopt;
    bool ok = false;
    const double v = m.captured(1).toDouble(&ok);
    // An overflow such as "1e999" counts as no number.
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

// Fifteen digits hide binary noise: 0.1 + 0.2 gives "0.3".
QString numberText(double v) { return QString::number(v, 'g', 15); }

PrintSpecs readPrintSpecs(const QString& cellText, const PrintDefaults& defaults) {
    PrintSpecs s = defaultPrintSpecs(defaults);
    if (cellText.trimmed().isEmpty()) return s;
    const QStringList items = cellText.split(QLatin1Char(','));
    auto item = [&](int i) { return i < items.size() ? items[i] : QString(); };
    if (!item(0).trimmed().isEmpty()) s.fontName = item(0);
    auto size = [&](int i, double& out) {
        // "12pt" gives 12; "0" or "abc" keeps the default.
        const auto v = leadingNumber(item(i));
        if (v && *v > 0) out = *v;
    };
    size(1, s.headerSize);
    size(2, s.footerSize);
    size(3, s.titleSize);
    size(4, s.columnHeadingSize);
    size(5, s.bodySize);
    // Rounded to whole points: 0.33 inches is 23.76, kept as 24.
    if (const auto inches = leadingNumber(item(6)); inches && *inches >= 0)
        s.marginPoints = static_cast<int>(std::lround(*inches * 72.0));
    if (const auto gap = leadingNumber(item(7)); gap && *gap >= 0) s.columnGap = *gap;
    return s;
}

}  // namespace vl::print
