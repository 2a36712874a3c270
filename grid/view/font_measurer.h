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
    // The width of a text made only of plain characters, in pixels, or -1.
    qreal plainWidth(const QString& text) const;
    void findPlainCharacters() const;

    QFontMetricsF metrics_;
    double twipsPerPixel_;
    // Widths already measured: fitting a column measures each of its cells, and the run
    // fits the same columns more than once; shaping a text costs microseconds. Used on the
    // grid's (the window's) thread only; emptied when it grows large.
    mutable QHash<QString, int> widths_;
    // A number's characters (digits, separators, sign, currency, space) whose every pair
    // shapes to the sum of the two characters' own advances in this font: no kerning, no
    // ligature among them. A text of only these is as wide as its characters' advances
    // added up, the same width that shaping it gives, without shaping it. Found on first
    // use; 0 marks a character that is not plain.
    static constexpr char16_t kPlainCandidates[] = u"0123456789.,-+$%()/: ";
    static constexpr int kPlainRange = 128;
    mutable bool plainFound_ = false;
    mutable qreal plainAdvance_[kPlainRange] = {};
};

}  // namespace vl::grid
