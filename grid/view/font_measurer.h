#pragma once
// Measures texts in a window's font for the grid model (widest line, in twips).
#include <QFont>
#include <QFontMetricsF>

#include "grid/text_measurer.h"

namespace vl::grid {

class FontMeasurer : public TextMeasurer {
  public:
    // `dpi` is the logical dots per inch of the device the font is shown on.
    FontMeasurer(const QFont& font, double dpi);
    int textWidthTwips(const QString& text) const override;
    int lineHeightTwips() const override;

  private:
    QFontMetricsF metrics_;
    double twipsPerPixel_;
};

}  // namespace vl::grid
