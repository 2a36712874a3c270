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

    QFontMetricsF metrics_;
    double twipsPerPixel_;
    // Widths already measured: fitting a column measures each of its cells, and the run
    // fits the same columns more than once; shaping a text costs microseconds. Used on the
    // grid's (the window's) thread only; emptied when it grows large.
    mutable QHash<QString, int> widths_;
};

}  // namespace vl::grid
