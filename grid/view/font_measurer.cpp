#include "grid/view/font_measurer.h"

#include <QRegularExpression>
#include <cmath>

namespace vl::grid {

FontMeasurer::FontMeasurer(const QFont& font, double dpi)
    : metrics_(font), twipsPerPixel_(1440.0 / (dpi > 0 ? dpi : 96.0)) {}

int FontMeasurer::textWidthTwips(const QString& text) const {
    if (text.isEmpty()) return 0;
    if (const auto it = widths_.constFind(text); it != widths_.constEnd()) return *it;
    constexpr qsizetype kMostKept = 1 << 16;
    if (widths_.size() >= kMostKept) widths_.clear();
    const int w = measure(text);
    widths_.insert(text, w);
    return w;
}

int FontMeasurer::measure(const QString& text) const {
    const bool oneLine = !text.contains(QLatin1Char('\r')) && !text.contains(QLatin1Char('\n'));
    if (oneLine) return int(std::lround(metrics_.horizontalAdvance(text) * twipsPerPixel_));
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    double best = 0;
    for (const QString& line : text.split(lineBreak))
        best = std::max(best, metrics_.horizontalAdvance(line));
    return int(std::lround(best * twipsPerPixel_));
}

int FontMeasurer::lineHeightTwips() const {
    return int(std::ceil(metrics_.lineSpacing() * twipsPerPixel_));
}

}  // namespace vl::grid
