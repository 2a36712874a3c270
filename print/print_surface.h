#pragma once
// What printing needs of a printer: a current font (name and size in points), the width
// of a text in that font, text at a position, horizontal rules and pages. Every
// coordinate and width is in points (1/72 inch), the origin at the page's upper left.
//
// The program's implementation draws on a QPrinter (print/qt_print_surface.h); tests use
// a recording surface with fixed metrics. Implementations report a failing device by
// throwing VlError with a printer error number (errnum::kPrinterError); the printing
// command hands it to the error protocol.
#include <QString>

class QPainter;

namespace vl::print {

class PrintSurface {
  public:
    virtual ~PrintSurface() = default;
    // Later texts and measures use this font.
    virtual void setFont(const QString& name, double sizePoints) = 0;
    // Later texts are bold (a break or total row) or not, until the next setFont.
    virtual void setBold(bool) {}
    // Later texts in this colour (0xRRGGBB; 0 is black), as the grid shows them.
    virtual void setTextColor(unsigned rgb) { (void)rgb; }
    // Width of the widest line of `text` in the current font (lines end at CR, LF or
    // CR LF); 0 for an empty text.
    virtual double textWidth(const QString& text) const = 0;
    // One line of text with its left edge at x and its top at y.
    virtual void drawText(const QString& text, double x, double yTop) = 0;
    // A black horizontal line from (x1, y) to (x2, y). `lineWidth` is in printer dots
    // as the printer's draw width counts them (see qt_print_surface.h for the scale).
    virtual void drawRule(double x1, double y, double x2, double lineWidth) = 0;
    // Ends the current page and starts the next one.
    virtual void newPage() = 0;
    // Ends the document: the pages generated so far are printed. Called once.
    virtual void endDocument() = 0;
    // A painter on the current page for pictures (the report's chart) and the device units
    // per point it draws in; nullptr for a surface that draws no pictures.
    virtual QPainter* picturePainter(double* unitsPerPoint) {
        *unitsPerPoint = 1;
        return nullptr;
    }
};

// The printing primitives of module "Utility": a text at top y with its left edge at x,
// its right edge at x, or centred on x, and a rule from x1 to x2 at y.
void PrintLeft(PrintSurface& s, const QString& text, double x, double y);
void PrintRight(PrintSurface& s, const QString& text, double x, double y);
void PrintCentred(PrintSurface& s, const QString& text, double x, double y);
void PrintRule(PrintSurface& s, double x1, double y, double x2, double lineWidth);

}  // namespace vl::print
