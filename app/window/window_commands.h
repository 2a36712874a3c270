#pragma once
// The commands the main window owns itself: Exit, the About box, Help, Books Online and
// "Report a Bug". Every other command is attached by the subsystem that owns it.
#include <QString>

#include <functional>
#include <optional>

#include "app/window/about_box.h"
#include "app/window/help_commands.h"
#include "ui/interaction.h"

namespace vl {
class ErrorHandler;
}

namespace vl::window {

class MainWindow;

// The About box as a named form, so that a scripted run can look at it.
class AboutForm : public NamedForm {
  public:
    explicit AboutForm(AboutBox& box) : box_(box) {}
    QString formName() const override { return QStringLiteral("frmAbout"); }
    int exec() override;
    AboutBox& box() { return box_; }

  private:
    AboutBox& box_;
};

struct WindowCommandContext {
    QString applicationTitle = QStringLiteral("Velmora");
    QString version;  // major.minor.revision
    DocumentOpener openDocument = desktopOpener();
    // The memory figures (tests may read another file); default /proc/meminfo.
    std::function<std::optional<MemoryFigures>()> memory = [] { return readMemoryFigures(); };
};

// Attaches mnuExit, mnuAbout, mnuHelpSearch, mnuBooksOnline and (with a handler)
// mnuReportBug to `window`.
void installWindowCommands(MainWindow& window, ErrorHandler* errors, WindowCommandContext context);

}  // namespace vl::window
