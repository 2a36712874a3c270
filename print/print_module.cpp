/*
 * Puts the print setup logic, its form and the print commands together as one module and connects
 * them to the window's menu actions. The desktop host passes printer and font requests on to the
 * system functions.
 */
#include "print/print_module.h"

#include <QApplication>

#include "app/error_handler.h"
#include "app/window/action_registry.h"
#include "print/qt_print_surface.h"

namespace vl::print {

namespace {

// Fills in only the event pump, and only if the caller gave none; an unset date function is dealt
// with when printing.
PrintServices withDefaults(PrintServices s) {
    if (!s.processEvents) s.processEvents = [] { QCoreApplication::processEvents(); };
    return s;
}

}  // namespace

std::unique_ptr<PrintSurface> DesktopPrintHost::openPrinter(const PageGeometry& page,
                                                            const QString& title) {
    return openSystemPrinter(ui_, page, title);
}

QString DesktopPrintHost::installedFont(const QString& family) const {
    return installedFontLike(family);
}

// The form refers to the logic and the commands refer to both, so the logic must be initialised
// first and all three live together.
PrintModule::PrintModule(ErrorHandler& errors, layout::ReportGrid& grid, PrintDefaults& defaults,
                         const KeyState& keys, PrintHost& host, BusyPointer& busy,
                         PrintServices services, QWidget* formParent)
    : logic_(errors, defaults),
      form_(logic_, formParent),
      commands_(errors, grid, defaults, keys, logic_, form_, host, busy,
                withDefaults(std::move(services))) {}

std::unique_ptr<PrintModule> attachPrintCommands(window::ActionRegistry& actions,
                                                 ErrorHandler& errors, layout::ReportGrid& grid,
                                                 PrintDefaults& defaults, const KeyState& keys,
                                                 PrintHost& host, BusyPointer& busy,
                                                 PrintServices services, QWidget* formParent) {
    auto module = std::make_unique<PrintModule>(errors, grid, defaults, keys, host, busy,
                                                std::move(services), formParent);
    // The actions hold this raw pointer, so the caller must keep the returned module for as long
    // as they can fire. Moving the unique_ptr does not move the module.
    PrintCommands* commands = &module->commands();
    actions.attach(QStringLiteral("mnuPrint"), [commands] { commands->mnuPrint_Click(); });
    actions.attach(QStringLiteral("mnuSetup"), [commands] { commands->mnuSetup_Click(); });
    return module;
}

}  // namespace vl::print
