#include "grid/view/font_measurer.h"

#include <QRegularExpression>
#include <cmath>
#include <iterator>

namespace vl::grid {

FontMeasurer::FontMeasurer(const QFont& font, double dpi)
    : metrics_(font), twipsPerPixel_(1440.0 / (dpi > 0 ? dpi : 96.0)) {}

int FontMeasurer::textWidthTwips(const QString& text) const {
    if (text.isEmpty()) return 0;
    if (const qreal w = plainWidth(text); w >= 0) return int(std::lround(w * twipsPerPixel_));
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

void FontMeasurer::findPlainCharacters() const {
    plainFound_ = true;
    const QStringView candidates(kPlainCandidates, std::size(kPlainCandidates) - 1);
    for (const QChar c : candidates) plainAdvance_[c.unicode()] = metrics_.horizontalAdvance(c);
    // A character is left out when a pair with it shapes otherwise (either order), or its
    // own shaped text is not its advance.
    for (const QChar a : candidates) {
        if (metrics_.horizontalAdvance(QString(a)) != plainAdvance_[a.unicode()])
            plainAdvance_[a.unicode()] = 0;
    }
    for (const QChar a : candidates)
        for (const QChar b : candidates) {
            const qreal sum = plainAdvance_[a.unicode()] + plainAdvance_[b.unicode()];
            if (plainAdvance_[a.unicode()] > 0 && plainAdvance_[b.unicode()] > 0 &&
                metrics_.horizontalAdvance(QString(a) + b) != sum)
                plainAdvance_[a.unicode()] = plainAdvance_[b.unicode()] = 0;
        }
}

qreal FontMeasurer::plainWidth(const QString& text) const {
    if (!plainFound_) findPlainCharacters();
    qreal w = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= kPlainRange || plainAdvance_[u] <= 0) return -1;
        w += plainAdvance_[u];
    }
    return w;
}

int FontMeasurer::lineHeightTwips() const {
    return int(std::ceil(metrics_.lineSpacing() * twipsPerPixel_));
}

}  // namespace vl::grid
