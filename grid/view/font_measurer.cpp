/*
 * Turns texts into widths in twips by the cheapest route that gives the shaped width. A text is
 * first tried as a sum of stored advances, which works when none of its characters or neighbouring
 * pairs needs shaping. Otherwise the width comes from a map of measured texts, and a text not yet
 * there is shaped and added. Tables and map are filled by const calls and belong to the one font
 * and resolution given at construction.
 */
#include "grid/view/font_measurer.h"

#include <QRegularExpression>
#include <cmath>
#include <iterator>

namespace vl::grid {

FontMeasurer::FontMeasurer(const QFont& font, double dpi)
    : metrics_(font), twipsPerPixel_(1440.0 / (dpi > 0 ? dpi : 96.0)) {}

int FontMeasurer::textWidthTwips(const QString& text) const {
    if (text.isEmpty()) return 0;
    // -1 means the text needs shaping; 0 or more is final. At 96 dpi a pixel is 15 twips, so 40.5
    // pixels give 607.5, rounded to 608.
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

bool FontMeasurer::plainCharacter(char16_t c) const {
    if (character_[c] == kUnknown) {
        advance_[c] = metrics_.horizontalAdvance(QChar(c));
        character_[c] =
            metrics_.horizontalAdvance(QString(QChar(c))) == advance_[c] ? kPlain : kShaped;
    }
    return character_[c] == kPlain;
}

bool FontMeasurer::plainPair(char16_t a, char16_t b) const {
    uint8_t& state = pair_[a * kAscii + b];
    if (state == kUnknown) {
        const QChar two[] = {QChar(a), QChar(b)};
        state = metrics_.horizontalAdvance(QString(two, 2)) == advance_[a] + advance_[b] ? kPlain
                                                                                         : kShaped;
    }
    return state == kPlain;
}

qreal FontMeasurer::plainWidth(const QString& text) const {
    qreal w = 0;
    char16_t before = 0;
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        // The range test comes first because it keeps the index inside the 128-entry tables.
        if (c < 0x20 || c >= 0x7f || !plainCharacter(c)) return -1;
        // plainCharacter has by now filled both advances that plainPair adds up.
        if (before != 0 && !plainPair(before, c)) return -1;
        w += advance_[c];
        before = c;
    }
    return w;
}

int FontMeasurer::lineHeightTwips() const {
    return int(std::ceil(metrics_.lineSpacing() * twipsPerPixel_));
}

}  // namespace vl::grid
