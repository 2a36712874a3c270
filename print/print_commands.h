#pragma once
// The File menu's "Print" (mnuPrint_Click) and "Print Setup" (mnuSetup_Click) over the
// open report grid. Both are procedures of module "Orlin1" under the error protocol: a
// printer or grid error goes to HandleError (printer errors 482 to 484 are its "Printer
// error" category); an abort error it raises climbs out of the call.
//
// mnuSetup_Click shows the PrintSetup form over a PrintSetupLogic and, after OK, writes
// the new printing settings into cell (2, 28); it returns whether OK was pressed.
//
// mnuPrint_Click checks the stored font against the printer's fonts: a missing font of a
// kind the desktop has (PrintServices::installedFont) prints in that font without a
// question, and the stored printing settings stay as they are; any other missing font offers
// the setup until an available font is chosen (Cancel there ends the command). It then
// opens the printer through PrintServices::openPrinter (nothing printed when that
// returns nullptr, for example a cancelled PDF file choice), counts the print job and
// prints. Before every
// page, F10 held down asks whether to interrupt; Yes ends the document with the pages
// generated so far, as the progress strip's Cancel (or Esc) does without asking. It
// returns the outcome, or nothing when nothing was printed.
#include <QDate>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "print/print_defaults.h"
#include "print/print_setup_logic.h"
#include "print/report_printer.h"
#include "ui/busy_pointer.h"
#include "ui/interaction.h"

namespace vl {
class ErrorHandler;
}
namespace vl::layout {
class ReportGrid;
}

namespace vl::print {

inline const QString kModule = QStringLiteral("Orlin1");

QString fontMissingMessage(const QString& font);
QString interruptQuestion();

// What printing needs from the report it prints and the machine it prints on. Required:
// the report window implements it (tests a recording one); the commands keep a reference,
// so the host outlives them.
class PrintHost {
  public:
    virtual ~PrintHost() = default;
    // A printer for pages of the given size, titled with the report title, owned by the
    // caller; nullptr when the user cancelled (e.g. the choice of a PDF file). Throws
    // VlError on a printer error.
    virtual std::unique_ptr<PrintSurface> openPrinter(const PageGeometry& page,
                                                      const QString& title) = 0;
    // The default group name of dimension d (the constraints line leaves those out).
    virtual QString defaultGroupName(int d) const = 0;
    // The installed font a font missing from the printer's fonts falls back to without a
    // question ("" when it has none; the user is then asked to choose one).
    virtual QString installedFont(const QString& family) const = 0;
};

// The window's progress strip while the pages are generated. Optional: the window
// implements it (shell/) and owns it beside the print commands, which it outlives; without
// one (tests) no strip is shown and only F10 stops a printout.
class PrintProgress {
  public:
    virtual ~PrintProgress() = default;
    // Shows page n with the strip's Cancel (n > 0), or takes the strip away (n = 0).
    virtual void showPage(int page) = 0;
    // Whether the strip's Cancel or Esc asked the printout to stop since it began; the
    // document then ends as F10 + Yes ends it.
    virtual bool cancelRequested() const = 0;
};

// The printout's optional parts: the window's progress strip, seams and the page after
// the table.
struct PrintServices {
    // Lets pending window events run before the F10 test (optional).
    std::function<void()> processEvents;
    PrintProgress* progress = nullptr;  // the window's progress strip (null: none)
    // Today (default: the system date).
    std::function<QDate()> today;
    // The page after the table (the report's chart), when there is one.
    ExtraPage extraPage;
};

class PrintCommands {
  public:
    // Everything passed by reference must outlive the commands. `setupForm` is the
    // PrintSetup form that shows `setup` (its exec() drives setup.ok() / setup.cancel());
    // `busy` shows the hourglass while a printout is made.
    PrintCommands(ErrorHandler& errors, layout::ReportGrid& grid, PrintDefaults& defaults,
                  const KeyState& keys, PrintSetupLogic& setup, NamedForm& setupForm,
                  PrintHost& host, BusyPointer& busy, PrintServices services);

    bool mnuSetup_Click();
    std::optional<PrintOutcome> mnuPrint_Click();

    // What the commands were given (with the module's defaults filled in).
    const PrintServices& services() const { return services_; }

    // The dimensions' constraints as the first page's constraints line reads them.
    std::vector<DimensionConstraint> dimensionConstraints() const;

  private:
    bool runSetup();

    ErrorHandler& errors_;
    layout::ReportGrid& grid_;
    PrintDefaults& defaults_;
    const KeyState& keys_;
    PrintSetupLogic& setup_;
    NamedForm& setupForm_;
    PrintHost& host_;
    BusyPointer& busy_;
    PrintServices services_;
};

}  // namespace vl::print
