#pragma once
// Lays out and prints the open report's result rows as a paginated table on a
// PrintSurface: footer on every page ("Printed: " date, title, "Page " n), title and
// constraints line on the first page, column headings with a rule under them on every
// page, the body rows, and the data columns that do not fit on further pages beside the
// same rows. Hidden columns neither print nor take space. All measures are points.
//
// printReportPages() reads the grid and draws; it does not ask the user anything. It
// calls `interruptRequested` before every page; when that answers true the document is
// ended with the pages generated so far. A failing surface throws (VlError, printer
// error); the document is then left to the surface's owner.
#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

#include "print/print_specs.h"
#include "print/print_surface.h"

namespace vl::layout {
class ReportGrid;
}

namespace vl::print {

// The fixed page geometry of the application (points).
struct PageGeometry {
    double pageWidth = 612;   // 583 with European paper
    double pageHeight = 792;  // 835 with European paper
    double belowHeaderSpace = 8;
    double constraintsToHeadings = 36;
    double textOffset = 14;
    double ruleWidth = 16;    // the draw width of the rule under the headings
    double smallestSize = 4;  // fonts are never shrunk below this size
};
PageGeometry pageGeometry(const PrintDefaults& defaults);

// A page printed after the table (the report's chart), with the footer of every page:
// `wanted` says whether there is one, `draw` draws it into `area` (points: between the
// margins, from the top margin to above the footer).
struct ExtraPage {
    std::function<bool()> wanted;
    std::function<void(PrintSurface& surface, double left, double top, double width, double height)>
        draw;
};

struct PrintJob {
    PrintSpecs specs;
    PageGeometry page;
    QString title;            // the report title (setup row 7)
    QString constraintsLine;  // "for ..." or "No Constraints"
    QDate printedOn;
    ExtraPage extraPage;  // none when unset
};

struct PrintOutcome {
    int pages = 0;                 // pages generated
    bool interrupted = false;      // ended by the user before the last page
    double columnHeadingSize = 0;  // the sizes used after fitting the columns to the page
    double bodySize = 0;
    double constraintsSize = 0;  // the constraints line's size after fitting
};

// "for " + the constraints, or "No Constraints": for each dimension its base group,
// followed by " in " + its study when it has one; the texts that differ from the
// dimension's default group name are joined by ", ".
struct DimensionConstraint {
    QString baseGroup;
    QString study;
    QString defaultGroup;
};
QString constraintsLine(const std::vector<DimensionConstraint>& dims);

// The footer's date: "dddd, mmmm dd, yyyy" in English ("Monday, June 03, 1996").
QString printedDate(const QDate& d);

// A heading's lines: split at CR LF, CR or LF (a leading line feed after a CR is dropped).
QStringList headingLines(const QString& heading);

PrintOutcome printReportPages(layout::ReportGrid& grid, const PrintJob& job, PrintSurface& s,
                              const std::function<bool()>& interruptRequested = {});

}  // namespace vl::print
