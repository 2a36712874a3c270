#pragma once
// The report's printing settings as printing reads it, and the text the print setup
// writes back. The cell (2, 28) holds eight comma-separated items: font name, header,
// footer, title, column heading and body sizes in points, page margin in inches, extra
// column gap in points.
//
// Reading never fails: an empty cell gives the defaults; an item that is missing, not a
// number, or not a usable size (sizes must be > 0, margin and gap >= 0) takes its default,
// so a damaged cell still prints.
#include <QString>

#include <optional>

#include "layout/setup_area.h"
#include "print/print_defaults.h"

namespace vl::print {

// The setup area's own type for the cell; the reader keeps the margin in whole points.
using PrintSpecs = layout::PrintingSpecs;

// The application's print settings (fonts from the "Default Font" setting).
PrintSpecs defaultPrintSpecs(const PrintDefaults& defaults);

// Reads the cell text (see the header comment).
PrintSpecs readPrintSpecs(const QString& cellText, const PrintDefaults& defaults);

// The leading decimal number of a text (blanks before it skipped), as a classic Val
// reads it; nothing when the text does not start with a number.
std::optional<double> leadingNumber(const QString& text);

// A number in its shortest decimal form ("0.5", "10").
QString numberText(double v);

}  // namespace vl::print
