/*
 * Binds action names of the main window to lambdas that run later, when the action is triggered.
 * They refer to the window and the error handler, so both must outlive the registered actions.
 */
#include "app/window/window_commands.h"

#include "app/error_handler.h"
#include "app/window/main_window.h"

namespace vl::window {

int AboutForm::exec() { return box_.exec(); }

void installWindowCommands(MainWindow& window, ErrorHandler* errors, WindowCommandContext ctx) {
    ActionRegistry& a = window.actions();
    a.attach("mnuExit", [&window] { window.close(); });
    // The context is captured by copy because the parameter is gone once installWindowCommands
    // returns. The memory figures are read anew for each box.
    a.attach("mnuAbout", [&window, ctx] {
        AboutBox box(ctx.applicationTitle, ctx.version, ctx.memory(), &window);
        AboutForm form(box);
        window.ui().showForm(form);
    });
    a.attach("mnuHelpSearch", [&window, ctx] {
        const QString folder = window.app().programFolder.isEmpty() ? window.app().applicationFolder
                                                                    : window.app().programFolder;
        mnuHelpSearch(folder, ctx.openDocument, window.ui());
    });
    a.attach("mnuBooksOnline", [&window, ctx] {
        mnuBooksOnline(window.app().applicationFolder, ctx.openDocument, window.ui());
    });
    if (errors) a.attach("mnuReportBug", [errors] { errors->ReportBug(); });
}

}  // namespace vl::window
