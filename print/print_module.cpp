#include "print/print_module.h"

#include <QApplication>
#include <QCursor>

#include "app/error_handler.h"
#include "app/window/action_registry.h"
#include "print/qt_print_surface.h"

namespace vl::print {

namespace {

PrintServices withDefaults(PrintServices s) {
    if (!s.processEvents) s.processEvents = [] { QCoreApplication::processEvents(); };
    if (!s.setBusy) {
        s.setBusy = [](bool busy) {
            if (busy)
                QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
            else
                QApplication::restoreOverrideCursor();
        };
    }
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

PrintModule::PrintModule(ErrorHandler& errors, layout::ReportGrid& grid, PrintDefaults& defaults,
                         const KeyState& keys, PrintHost& host, PrintServices services,
                         QWidget* formParent)
    : logic_(errors, defaults),
      form_(logic_, formParent),
      commands_(errors, grid, defaults, keys, logic_, form_, host,
                withDefaults(std::move(services))) {}

std::unique_ptr<PrintModule> attachPrintCommands(window::ActionRegistry& actions,
                                                 ErrorHandler& errors, layout::ReportGrid& grid,
                                                 PrintDefaults& defaults, const KeyState& keys,
                                                 PrintHost& host, PrintServices services,
                                                 QWidget* formParent) {
    auto module = std::make_unique<PrintModule>(errors, grid, defaults, keys, host,
                                                std::move(services), formParent);
    PrintCommands* commands = &module->commands();
    actions.attach(QStringLiteral("mnuPrint"), [commands] { commands->mnuPrint_Click(); });
    actions.attach(QStringLiteral("mnuSetup"), [commands] { commands->mnuSetup_Click(); });
    return module;
}

}  // namespace vl::print
