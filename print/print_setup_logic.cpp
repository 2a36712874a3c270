/*
 * Carries the print settings from the comma-separated cell to eight editable texts and back.
 * load() splits the cell and fills gaps with defaults, the fields can then be changed through
 * fields(), and ok() checks them and joins them into specText(). That text counts only while
 * accepted() is true. The error handler and the defaults are held by reference and must outlive
 * the object.
 */
#include "print/print_setup_logic.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <optional>

#include "app/error_handler.h"
#include "print/print_specs.h"

namespace vl::print {

namespace {

// A whole field as a number: blanks around it allowed, nothing else.
std::optional<double> fieldNumber(const QString& text) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

}  // namespace

PrintSetupLogic::PrintSetupLogic(ErrorHandler& errors, const PrintDefaults& defaults)
    : errors_(errors), defaults_(defaults) {}

void PrintSetupLogic::load(const QString& cellText) {
    const PrintSpecs d = defaultPrintSpecs(defaults_);
    // Same order as the cell and as the members of PrintSetupFields, since only the index ties the
    // three together. The margin goes from points to inches: 36 becomes "0.5".
    QStringList def{d.fontName,
                    numberText(d.headerSize),
                    numberText(d.footerSize),
                    numberText(d.titleSize),
                    numberText(d.columnHeadingSize),
                    numberText(d.bodySize),
                    numberText(d.marginPoints / 72.0),
                    numberText(d.columnGap)};
    QStringList items = cellText.trimmed().isEmpty() ? QStringList{} : cellText.split(',');
    // Items are taken unchecked, so a bad number shows in its field and is caught by ok().
    // "Arial,,12" keeps the default header size and sets the footer size to 12.
    for (int i = 0; i < def.size(); ++i)
        if (i < items.size() && !items[i].trimmed().isEmpty()) def[i] = items[i].trimmed();
    fields_ = {def[0], def[1], def[2], def[3], def[4], def[5], def[6], def[7]};
    specText_.clear();
    accepted_ = false;
}

bool PrintSetupLogic::ok() {
    accepted_ = false;
    Interaction& ui = errors_.ui();
    if (fields_.font.trimmed().isEmpty()) {
        ui.msgBox(QStringLiteral("Please choose a font."), Buttons::OK, Icon::Exclamation,
                  QStringLiteral("Print Setup"));
        return false;
    }
    // A comma would split the name into two items when the cell is read back.
    if (fields_.font.contains(QLatin1Char(','))) {
        ui.msgBox(QStringLiteral("The font name may not contain a comma."), Buttons::OK,
                  Icon::Exclamation, QStringLiteral("Print Setup"));
        return false;
    }
    struct Check {
        const QString* text;
        const char* label;
        bool zeroAllowed;
        const char* unit;
    };
    // Listed in the cell's order after the font; out[6] below relies on the margin being sixth
    // here.
    const Check checks[] = {{&fields_.headerSize, "Header Size", false, "points"},
                            {&fields_.footerSize, "Footer Size", false, "points"},
                            {&fields_.titleSize, "Title Size", false, "points"},
                            {&fields_.columnHeadingSize, "Column Heading Size", false, "points"},
                            {&fields_.bodySize, "Body Size", false, "points"},
                            {&fields_.pageMargin, "Page Margin", true, "inches"},
                            {&fields_.extraColGap, "Extra Column Gap", true, "points"}};
    QStringList out{fields_.font.trimmed()};
    for (const Check& c : checks) {
        const auto v = fieldNumber(*c.text);
        const bool good = v && (c.zeroAllowed ? *v >= 0 : *v > 0);
        if (!good) {
            ui.msgBox(QStringLiteral("The %1 must be a number of %2 %3.")
                          .arg(QLatin1String(c.label), QLatin1String(c.unit),
                               QLatin1String(c.zeroAllowed ? "of 0 or more" : "greater than 0")),
                      Buttons::OK, Icon::Exclamation, QStringLiteral("Print Setup"));
            return false;
        }
        // Rewritten in normal form, so " 10.0 " is stored as "10".
        out << numberText(*v);
    }
    // Both margins together must leave part of the page to print on.
    const double marginPoints = out[6].toDouble() * 72.0;
    // On a 612 by 792 page a margin of 4.25 inches is 306 points; twice that is the whole width,
    // so it is refused.
    if (2 * marginPoints >= std::min(defaults_.pageWidth, defaults_.pageHeight)) {
        ui.msgBox(QStringLiteral("The Page Margin leaves no room to print on the page."),
                  Buttons::OK, Icon::Exclamation, QStringLiteral("Print Setup"));
        return false;
    }
    errors_.RecordAction(QStringLiteral("OK New Print Setup"));
    specText_ = out.join(QLatin1Char(','));
    accepted_ = true;
    return true;
}

void PrintSetupLogic::cancel() {
    accepted_ = false;
    errors_.RecordAction(QStringLiteral("Cancel Print Setup"));
}

}  // namespace vl::print
