#pragma once
// The logic of the print setup dialog "PrintSetup" ("Print Setup"): the fields the form
// shows (the font and seven numbers as typed), their fill from the report's printing
// printing settings (or the defaults when the cell is empty; the margin in inches), the
// check on OK and the eight-item text OK produces.
//
// ok() records "OK New Print Setup" and returns true when every field is usable; with a
// bad field it shows one message through the interaction seam and returns false (the
// dialog stays open). cancel() records "Cancel Print Setup". Nothing throws.
#include <QString>
#include <QStringList>

#include "print/print_defaults.h"

namespace vl {
class ErrorHandler;
}

namespace vl::print {

struct PrintSetupFields {
    QString font;               // FontList's selected entry ("" when none)
    QString headerSize;         // HeaderSizeBox, points
    QString footerSize;         // FooterSizeBox
    QString titleSize;          // TitleSizeBox
    QString columnHeadingSize;  // ColumnHeadingSizeBox
    QString bodySize;           // BodySizeBox
    QString pageMargin;         // PageMarginBox, inches
    QString extraColGap;        // ExtraColGapBox, points
    bool operator==(const PrintSetupFields&) const = default;
};

class PrintSetupLogic {
  public:
    // `defaults` gives the default printing settings, the page size and the font list.
    PrintSetupLogic(ErrorHandler& errors, const PrintDefaults& defaults);

    // Fills the fields from a printing settings cell (defaults when it is empty;
    // a missing item takes its default).
    void load(const QString& cellText);

    PrintSetupFields& fields() { return fields_; }
    const PrintSetupFields& fields() const { return fields_; }
    // The printer's fonts in the printer's order (FontList).
    const QStringList& fontList() const { return defaults_.printerFonts; }

    bool ok();
    void cancel();
    // After a successful ok(): the eight items joined by "," in the cell's order.
    const QString& specText() const { return specText_; }
    bool accepted() const { return accepted_; }

  private:
    ErrorHandler& errors_;
    const PrintDefaults& defaults_;
    PrintSetupFields fields_;
    QString specText_;
    bool accepted_ = false;
};

}  // namespace vl::print
