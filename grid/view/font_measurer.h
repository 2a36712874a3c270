#pragma once
// Measures texts in a window's font for the grid model (widest line, in twips).
#include <QFont>
#include <QFontMetricsF>
#include <QHash>

#include "grid/text_measurer.h"

namespace vl::grid {

class FontMeasurer : public TextMeasurer {
  public:
    // `dpi` is the logical dots per inch of the device the font is shown on.
    FontMeasurer(const QFont& font, double dpi);
    int textWidthTwips(const QString& text) const override;
    int lineHeightTwips() const override;

  private:
    int measure(const QString& text) const;
    // The width in pixels of a one-line text of printable ASCII characters whose every
    // neighbouring pair is plain, or -1 (the text is then shaped).
    qreal plainWidth(const QString& text) const;
    bool plainCharacter(char16_t c) const;
    bool plainPair(char16_t a, char16_t b) const;

    QFontMetricsF metrics_;
    double twipsPerPixel_;
    // Widths already measured: fitting a column measures each of its cells, and the run
    // fits the same columns more than once; shaping a text costs microseconds. Used on the
    // grid's (the window's) thread only; emptied when it grows large.
    mutable QHash<QString, int> widths_;
    // A text whose neighbouring characters this font neither kerns nor joins into a
    // ligature is as wide as its characters' own advances added up: the width that shaping
    // it gives, without shaping it (a full grid has tens of thousands of distinct cell
    // texts). Each character and each pair is shaped once, when first met, to find out.
    enum : uint8_t { kUnknown, kPlain, kShaped };
    static constexpr int kAscii = 128;
    mutable qreal advance_[kAscii] = {};
    mutable uint8_t character_[kAscii] = {};
    mutable uint8_t pair_[kAscii * kAscii] = {};
};

}  // namespace vl::grid
