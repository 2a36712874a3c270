#pragma once
// Printing attached to the main window: owns the print setup logic, its form and the two
// commands, and attaches "mnuPrint" and "mnuSetup" to the window's actions. The real
// printer is the desktop's default printer, or a PDF file chosen by the user when the
// desktop has none (print/qt_print_surface.h).
#include <QWidget>

#include <memory>

#include "print/forms/print_setup_form.h"
#include "print/print_commands.h"

namespace vl::window {
class ActionRegistry;
}

namespace vl::print {

// The desktop's side of printing: its default printer, or a PDF file the user chooses when
// it has none (over `ui`, which outlives the host), and its installed fonts. The report's
// side (the default group names) is the deriving host's.
class DesktopPrintHost : public PrintHost {
  public:
    explicit DesktopPrintHost(Interaction& ui) : ui_(ui) {}
    std::unique_ptr<PrintSurface> openPrinter(const PageGeometry& page,
                                              const QString& title) override;
    QString installedFont(const QString& family) const override;

  private:
    Interaction& ui_;
};

class PrintModule {
  public:
    // `host` outlives the module.
    PrintModule(ErrorHandler& errors, layout::ReportGrid& grid, PrintDefaults& defaults,
                const KeyState& keys, PrintHost& host, BusyPointer& busy, PrintServices services,
                QWidget* formParent);

    PrintCommands& commands() { return commands_; }
    PrintSetupLogic& setupLogic() { return logic_; }
    PrintSetupForm& setupForm() { return form_; }

  private:
    PrintSetupLogic logic_;
    PrintSetupForm form_;
    PrintCommands commands_;
};

// Builds the module and attaches its handlers to "mnuPrint" and "mnuSetup". The caller
// keeps the returned module as long as the window lives.
std::unique_ptr<PrintModule> attachPrintCommands(window::ActionRegistry& actions,
                                                 ErrorHandler& errors, layout::ReportGrid& grid,
                                                 PrintDefaults& defaults, const KeyState& keys,
                                                 PrintHost& host, BusyPointer& busy,
                                                 PrintServices services,
                                                 QWidget* formParent = nullptr);

}  // namespace vl::print
