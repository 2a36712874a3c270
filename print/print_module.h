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

class PrintModule {
  public:
    // `services.openPrinter` unset: openSystemPrinter over the error handler's interaction.
    PrintModule(ErrorHandler& errors, layout::ReportGrid& grid, PrintDefaults& defaults,
                const KeyState& keys, PrintServices services, QWidget* formParent);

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
                                                 PrintServices services,
                                                 QWidget* formParent = nullptr);

}  // namespace vl::print
