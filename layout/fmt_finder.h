#pragma once
// The Format Finder ("FmtFinder", title "Format Finder") and the "Format Column Data"
// command (mnuFormat_Click).
//
// FmtFinderLogic is the dialog's logic: the sample list, the result box, OK and Cancel.
// FmtFinderForm is the dialog as the interaction seam sees it; this base class has no
// window (exec() answers 0 and chooses nothing); layout/fmt_finder_form.h shows the Qt
// dialog.
//
// mnuFormat_Click asks for a format and applies it to the selected report columns: cell
// settings, the formulas of percent columns (the factor 100 on and off), the percent
// display form and the widths. The "R" form is the run's (a column leaving an "R" format
// gets its numbers back at once). Errors go through the error protocol under
// "mnuFormat_Click" (module "frmMain"); an abort error raised there climbs out, and
// repainting and automatic recalculation are restored on every way out.
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

#include "ui/interaction.h"

namespace vl {
class ErrorHandler;
class StatusBar;
class StatusDisplay;
struct AppState;
}  // namespace vl

namespace vl::layout {

class Formats;
class FormulaColumns;
class ReportGrid;

inline const QString kChooseFormatOperation = QStringLiteral("Choose Format");

// One entry of the sample list: what the list shows and the Format Spec it stands for.
struct FormatSample {
    QString shown;
    QString spec;
};
// The samples in list order.
const std::vector<FormatSample>& formatSamples();

class FmtFinderLogic {
  public:
    FmtFinderLogic(ErrorHandler& handler, AppState& app) : handler_(handler), app_(app) {}

    // The list texts, in order.
    QStringList sampleTexts() const;
    // A double click on list entry `index` (0-based) puts its Format Spec into the result
    // box; false (nothing changes) for an index outside the list.
    bool chooseSample(int index);
    const QString& resultBox() const { return box_; }
    void setResultBox(const QString& text) { box_ = text; }

    // OK: records "OK New Column Format"; the result is the box's text when the current
    // operation is "Choose Format", else empty.
    void ok();
    // Cancel (or closing the window): records "Cancel New Column Format", empties the box;
    // the result is empty.
    void cancel();
    // The chosen Format Spec; empty until OK with a non-empty box.
    const QString& result() const { return result_; }

  private:
    ErrorHandler& handler_;
    AppState& app_;
    QString box_;
    QString result_;
};

class FmtFinderForm : public NamedForm {
  public:
    FmtFinderForm(ErrorHandler& handler, AppState& app) : logic_(handler, app) {}
    QString formName() const override { return QStringLiteral("FmtFinder"); }
    int exec() override { return 0; }
    FmtFinderLogic& logic() { return logic_; }

  private:
    FmtFinderLogic logic_;
};

// The window's side of the command. Optional: the window implements it (shell/) and
// owns it beside the command's environment; without one (tests) the command repaints
// nothing and asks in the windowless form.
class FormatWindow {
  public:
    virtual ~FormatWindow() = default;
    // The Format Finder dialog (layout/fmt_finder_form.h); the caller owns it.
    virtual std::unique_ptr<FmtFinderForm> makeForm(ErrorHandler& handler, AppState& app) = 0;
    // Repaints the main window.
    virtual void refreshWindow() = 0;
};

// What "Format Column Data" works with.
struct FormatCommandEnv {
    ReportGrid& grid;
    ErrorHandler& handler;
    Formats& formats;
    FormulaColumns& formulas;
    StatusDisplay& status;
    StatusBar& bar;
    FormatWindow* window = nullptr;  // the window's side (null: none)
};

// The "&Format Column Data" command. Without a selected report column it shows "Please
// select a spreadsheet column header first"; an empty choice changes nothing.
void mnuFormat_Click(FormatCommandEnv& env);

}  // namespace vl::layout
