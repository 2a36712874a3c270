#pragma once
// The print defaults that start-up sets before the settings are read. Printing owns and
// edits them afterwards; the settings replace the font names ("Default Font") and, for
// "Euro Paper?" = yes, the page size.
#include <QString>
#include <QStringList>

namespace vl {

struct PrintDefaults {
    QString titleFont = QStringLiteral("Courier");
    QString headerFont = QStringLiteral("Courier");
    QString footerFont = QStringLiteral("Courier");
    QString bodyFont = QStringLiteral("Courier");
    QString columnHeadingFont = QStringLiteral("Courier");
    QString extraFont = QStringLiteral("Courier");
    int headerSize = 8;
    int footerSize = 8;
    int titleSize = 14;
    int columnHeadingSize = 10;
    int bodySize = 10;
    int pageMargin = 36;      // points
    int pageWidth = 612;      // US letter in points
    int pageHeight = 792;
    int columnGap = 12;
    int belowHeaderSpace = 8;      // below the page header
    int constraintsToHeadings = 36;
    int textOffset = 14;           // horizontal and vertical offset of printed text
    int halfRuleWidth = 8;         // half the line width of the rule under the headings
    int printJobCounter = 0;
    QStringList printerFonts;      // the print setup's font list, in the printer's order

    // Applies the settings' font name to every printed element.
    void setAllFonts(const QString& name) {
        titleFont = headerFont = footerFont = bodyFont = columnHeadingFont = extraFont = name;
    }
    // "Euro Paper?" = yes: an A4 page in points.
    void useEuroPaper() {
        pageWidth = 583;
        pageHeight = 835;
    }
};

}  // namespace vl
