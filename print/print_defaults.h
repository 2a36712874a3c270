#pragma once
// The print defaults that start-up sets before the settings are read. Printing owns and
// edits them afterwards; the settings replace the font name ("Default Font") and, for
// "Euro Paper?" = yes, the page size. The printing settings themselves are the setup
// area's one type (layout::PrintingSpecs); this adds the page and the printer.
#include <QString>
#include <QStringList>

#include "layout/setup_area.h"

namespace vl {

struct PrintDefaults {
    // The printing settings of a report whose cell is empty: one font for every printed
    // element, the sizes in points, the margin and the extra column gap in points.
    layout::PrintingSpecs specs{QStringLiteral("Courier"), 8, 8, 14, 10, 10, 36, 12};
    int pageWidth = 612;  // US letter in points
    int pageHeight = 792;
    int belowHeaderSpace = 8;  // below the page header
    int constraintsToHeadings = 36;
    int textOffset = 14;    // horizontal and vertical offset of printed text
    int halfRuleWidth = 8;  // half the line width of the rule under the headings
    int printJobCounter = 0;
    QStringList printerFonts;  // the print setup's font list, in the printer's order

    // Applies the settings' font name to every printed element.
    void setAllFonts(const QString& name) { specs.fontName = name; }
    // "Euro Paper?" = yes: an A4 page in points.
    void useEuroPaper() {
        pageWidth = 583;
        pageHeight = 835;
    }
};

}  // namespace vl
