#pragma once
// How the grid learns the width of a text in the window's font. The model asks an injected
// measurer, so it runs in tests without a window; the view installs one built on the
// window's font (grid/view/font_measurer.h).
#include <QString>

namespace vl::grid {

class TextMeasurer {
  public:
    virtual ~TextMeasurer() = default;
    // Width in twips of the widest line of `text` (lines split at CR, LF or CR LF);
    // 0 for an empty text. Never fails.
    virtual int textWidthTwips(const QString& text) const = 0;
    // Height in twips from one line of text to the next (the font's line spacing). The
    // default is the classic grid's 190 twips a line.
    virtual int lineHeightTwips() const { return 190; }
};

// A window-free estimate: every character of the widest line counts `twipsPerChar`.
class FixedWidthMeasurer : public TextMeasurer {
  public:
    explicit FixedWidthMeasurer(int twipsPerChar = 100) : perChar_(twipsPerChar) {}
    int textWidthTwips(const QString& text) const override;

  private:
    int perChar_;
};

// The lengths of the lines of a text (CR LF, CR and LF each end a line); used by measurers.
int widestLineLength(const QString& text);

}  // namespace vl::grid
