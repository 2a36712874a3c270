/*
 * Places text by its left edge, right edge or centre by shifting x by the measured width, so the
 * font must be set before the call.
 */
#include "print/print_surface.h"

namespace vl::print {

void PrintLeft(PrintSurface& s, const QString& text, double x, double y) { s.drawText(text, x, y); }

void PrintRight(PrintSurface& s, const QString& text, double x, double y) {
    s.drawText(text, x - s.textWidth(text), y);
}

void PrintCentred(PrintSurface& s, const QString& text, double x, double y) {
    s.drawText(text, x - s.textWidth(text) / 2.0, y);
}

void PrintRule(PrintSurface& s, double x1, double y, double x2, double lineWidth) {
    s.drawRule(x1, y, x2, lineWidth);
}

}  // namespace vl::print
