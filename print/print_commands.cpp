/*
 * Carries out the Print and Print Setup commands, with the grid's printing settings cell as the
 * link between them. Setup loads that cell into the logic, shows the form and writes accepted
 * settings back. Print reads the cell, settles on a usable font, going through setup if needed,
 * and only then opens a printer and generates pages.
 */
#include "print/print_commands.h"

#include "app/error_handler.h"
#include "layout/report_grid.h"

namespace vl::print {

namespace {}  // namespace

QString fontMissingMessage(const QString& font) {
    return QStringLiteral("The font ") + font +
           QStringLiteral(
               " stored with this report is not available from your workstation.  Click OK "
               "to choose an available font.");
}

QString interruptQuestion() {
    return QStringLiteral(
        "Do you wish to interrupt the printing job? (Pages generated thus far will print.)");
}

PrintCommands::PrintCommands(ErrorHandler& errors, layout::ReportGrid& grid,
                             PrintDefaults& defaults, const KeyState& keys, PrintSetupLogic& setup,
                             NamedForm& setupForm, PrintHost& host, BusyPointer& busy,
                             PrintServices services)
    : errors_(errors),
      grid_(grid),
      defaults_(defaults),
      keys_(keys),
      setup_(setup),
      setupForm_(setupForm),
      host_(host),
      busy_(busy),
      services_(std::move(services)) {}

// Has no Procedure of its own, so errors are handled by the step of the command that called it.
// Returns true for accepted settings even when they are unchanged.
bool PrintCommands::runSetup() {
    errors_.RecordAction(QStringLiteral("Print Setup"));
    setup_.load(grid_.headerValue(layout::row::kPrintingSpecs));
    const int result = errors_.ui().showForm(setupForm_);
    // Needs both the form's OK result and the logic's own acceptance before the cell may be
    // touched.
    if (result != 1 || !setup_.accepted()) return false;
    const QString text = setup_.specText();
    // Comparing first keeps an OK without edits from marking the report as changed.
    if (text != grid_.headerValue(layout::row::kPrintingSpecs)) {
        grid_.setHeaderValue(layout::row::kPrintingSpecs, text);
        errors_.app().reportChanged = true;
    }
    return true;
}

bool PrintCommands::mnuSetup_Click() {
    bool accepted = false;
    Procedure p(errors_, QStringLiteral("mnuSetup_Click"), kModule);
    p.step([&] { accepted = runSetup(); });
    return accepted;
}

std::vector<DimensionConstraint> PrintCommands::dimensionConstraints() const {
    std::vector<DimensionConstraint> dims;
    // Stops at whichever is smaller, the grid's dimension count or kMaxDimensions.
    for (int d = 0; d < grid_.dimensionCount() && d < layout::kMaxDimensions; ++d) {
        const layout::ReportBaseGroup g = grid_.reportBaseGroup(d);
        dims.push_back({g.group, g.study, host_.defaultGroupName(d)});
    }
    return dims;
}

std::optional<PrintOutcome> PrintCommands::mnuPrint_Click() {
    errors_.RecordAction(QStringLiteral("Print"));
    BusyScope busy(busy_);
    std::optional<PrintOutcome> outcome;
    Procedure p(errors_, QStringLiteral("mnuPrint_Click"), kModule);
    // Declared outside the steps because the first one settles the settings and the second prints
    // with them.
    PrintSpecs specs;
    p.step([&] {
        // Each round reads the cell again, so a font just chosen in setup is tested like a stored
        // one. The loop ends with a usable font or a cancelled setup.
        for (;;) {
            specs = readPrintSpecs(grid_.headerValue(layout::row::kPrintingSpecs), defaults_);
            // Without a font list there is nothing to choose from: print as stored.
            if (defaults_.printerFonts.isEmpty() || defaults_.printerFonts.contains(specs.fontName))
                return;
            // A font of a kind the desktop has prints in the desktop's font of that kind.
            const QString installed = host_.installedFont(specs.fontName);
            for (const QString& f : defaults_.printerFonts) {
                // The comparison ignores case but the list's spelling is used: an installed
                // "courier new" prints as a listed "Courier New". Only the local settings change.
                if (!installed.isEmpty() && f.compare(installed, Qt::CaseInsensitive) == 0) {
                    specs.fontName = f;
                    return;
                }
            }
            errors_.ui().msgBox(fontMissingMessage(specs.fontName), Buttons::OK, Icon::Exclamation);
            if (!runSetup()) {
                // The return ends only this step; leaving the procedure keeps the printing step
                // from running.
                p.leave();
                return;
            }
        }
    });
    p.step([&] {
        PrintJob job;
        job.specs = specs;
        job.page = pageGeometry(defaults_);
        job.title = grid_.headerValue(layout::row::kReportTitle);
        job.constraintsLine = constraintsLine(dimensionConstraints());
        job.printedOn = services_.today ? services_.today() : QDate::currentDate();
        job.extraPage = services_.extraPage;
        std::unique_ptr<PrintSurface> surface = host_.openPrinter(job.page, job.title);
        if (!surface) return;
        // Counted once a printer is open, so a cancelled choice leaves the counter and the empty
        // outcome as they are.
        ++defaults_.printJobCounter;
        int page = 0;
        // The destructor takes the strip away on every exit from the step, including an exception
        // during printing.
        struct StripGuard {
            PrintProgress* progress;
            ~StripGuard() {
                if (progress) progress->showPage(0);
            }
        } strip{services_.progress};
        // Returning true ends the printout. Pending events run before the tests so that a click on
        // the strip's Cancel or a key press made meanwhile is noticed for this page.
        outcome = printReportPages(grid_, job, *surface, [&] {
            if (services_.progress) services_.progress->showPage(++page);
            if (services_.processEvents) services_.processEvents();
            if (services_.progress && services_.progress->cancelRequested()) return true;
            if (!keys_.isDown(Key::F10)) return false;
            return errors_.ui().msgBox(interruptQuestion(), Buttons::YesNo, Icon::Question) ==
                   Answer::Yes;
        });
    });
    return outcome;
}

}  // namespace vl::print
