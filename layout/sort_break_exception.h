#pragma once
// The "&Edit" commands that record how result rows are ordered and decorated: a sort on
// one column (Sort Ascending / Sort Descending / Remove Sort), break rows after each group
// of a row header (Set Break Rows / Clear Break Rows) and exception conditions
// (Define Exceptions with the dialog "Exceptn"). They only write the setup rows 19 (Sort
// Priority), 23 (Break Filler) and 20 (Exception); the calculation pass applies them.
//
// Errors. Every command records its action name, then runs under the error protocol with
// its handler's name ("mnuSortAsc_Click", ...) and the module "Orlin1"; a failing grid
// call goes to ErrorHandler::HandleError (retry, next or leave), an abort error raised
// there climbs out. Refusals are message boxes and change nothing.
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "ui/busy_pointer.h"
#include "ui/interaction.h"

namespace vl {
class ErrorHandler;
class StatusBar;
class StatusDisplay;
struct AppState;
}  // namespace vl

namespace vl::layout {

class ReportGrid;

inline const QString kSortNone = QStringLiteral("None");
inline const QString kSortAscending = QStringLiteral("Ascending");
inline const QString kSortDescending = QStringLiteral("Descending");
inline const QString kBreakMark = QStringLiteral("break");
inline const QString kDefaultBreakFiller = QStringLiteral("Break By *");
inline const QString kNoExceptionText = QStringLiteral("0,0,0,0,0,G,0,0");
inline const QString kSetExceptionOperation = QStringLiteral("Set Exception Handling");
inline const QString kCancelExceptionOperation = QStringLiteral("Cancel Exception Definition");

// True for a Sort Priority that asks for a sort ("Ascending", "Descending" or any other
// non-empty word but "None"). An empty cell counts as no sort.
bool isSorted(const QString& sortPriority);

// ---- The exception definition (setup row 20) ----
// Eight fields joined by ",": top type (0..4), M, bottom type (0..4), N, restrict to
// exception values (1/0), colour of high values ("G" green, else red), restrict to null
// values (1/0), omit null values (1/0).
struct ExceptionDef {
    int top = 0;     // 0 none, 1 Top M, 2 Top M Percent, 3 Top M Percent Contribution,
                     // 4 At or Above Value of M
    QString m;       // as typed; empty when top is 0
    int bottom = 0;  // the same for Bottom N / At or Below Value of N
    QString n;
    bool restrictToExceptions = false;
    bool highGreen = true;
    bool restrictToNulls = false;
    bool omitNulls = false;

    QString toText() const;
    // Reads a definition by character positions: the top type is the first character, M
    // runs from the third character to the next ","; then bottom type, N, the restriction
    // flag and the colour letter; the two null flags when present (a six-field text has
    // its colour as final character and both null flags off). A flag is on when its field
    // is "1". Nothing for an empty text.
    static std::optional<ExceptionDef> parse(const QString& text);
    bool operator==(const ExceptionDef&) const = default;
};

// The number a text stands for (blanks around it allowed); nothing when it is not one.
std::optional<double> numericValue(const QString& text);

// ---- The dialog "Exceptn" ("Exception Conditions"): its logic ----
class ExceptnLogic {
  public:
    ExceptnLogic(ErrorHandler& handler, AppState& app) : handler_(handler), app_(app) {}

    // Form load: both boxes emptied; the options and check boxes from `definition` (an
    // empty one selects "None" twice and clears the check boxes); the check box states
    // are remembered.
    void load(const QString& definition);

    // OK (records "OK Exception Definition"). Checks the choices in order; the first
    // failure shows its message and returns false, leaving the dialog open. Otherwise the
    // definition is made, the operation becomes "Set Exception Handling", the rerun flag
    // is set when a check box differs from its state at load, and the dialog closes.
    bool ok();
    // Cancel: the operation becomes "Cancel Exception Definition", no rerun; closes.
    void cancel();

    // Controls (Option3D1, Text1, Option3D2, Text2, Check3D2, Check3D1, Check3D3,
    // HighValueColorOption).
    int topOption = 0;
    QString text1;
    int bottomOption = 0;
    QString text2;
    bool restrictToExceptions = false;  // Check3D2
    bool restrictToNulls = false;       // Check3D1
    bool omitNulls = false;             // Check3D3
    bool highGreen = true;              // HighValueColorOption(0) "Green"

    bool closed() const { return closed_; }
    bool accepted() const { return accepted_; }
    const QString& definition() const { return definition_; }
    bool rerunReport() const { return rerun_; }

  private:
    bool refuse(const QString& message);

    ErrorHandler& handler_;
    AppState& app_;
    bool loadedRestrict_ = false, loadedNulls_ = false, loadedOmit_ = false;
    bool closed_ = false, accepted_ = false, rerun_ = false;
    QString definition_;
};

// The dialog as the interaction seam sees it. This base has no window (exec() answers 0);
// layout/forms/exceptn_form.h shows the Qt dialog.
class ExceptnForm : public NamedForm {
  public:
    ExceptnForm(ErrorHandler& handler, AppState& app) : logic_(handler, app) {}
    QString formName() const override { return QStringLiteral("Exceptn"); }
    int exec() override { return 0; }
    ExceptnLogic& logic() { return logic_; }
    // Shows the logic's state in the controls (the Qt dialog overrides it).
    virtual void showLogic() {}

  private:
    ExceptnLogic logic_;
};

// What the commands need of the report around them. Required: the report workbench
// implements it (tests a recording one); it outlives the commands' environment.
class SortBreakHost {
  public:
    virtual ~SortBreakHost() = default;
    // BuildColLabels(flag) of the headings code.
    virtual void buildColLabels(bool flag) = 0;
    // Runs the report (after Set Break Rows removed a sort, as its question said).
    virtual void runReport() = 0;
};

// The window's side of the commands. Optional: the window implements it (shell/) and
// attaches it (SortBreakEnv::window) once it is built, detaching it before it goes; the
// command line has none, and the commands then repaint nothing and define exceptions in
// the windowless form.
class SortBreakWindow {
  public:
    virtual ~SortBreakWindow() = default;
    // Repaints the main window.
    virtual void refreshWindow() = 0;
    // The Define Exceptions dialog (layout/forms/exceptn_form.h); the caller owns it.
    virtual std::unique_ptr<ExceptnForm> makeExceptnForm(ErrorHandler& handler, AppState& app) = 0;
};

// What the commands work with. The references are required; the window's side is
// optional (null on the command line).
struct SortBreakEnv {
    ReportGrid& grid;
    ErrorHandler& handler;
    StatusDisplay& status;
    StatusBar& bar;
    BusyPointer& busy;  // the hourglass while break rows go
    SortBreakHost& host;
    SortBreakWindow* window = nullptr;
};

// Deletes every result row whose grid column 1 reads "break" (rows 73 to the last row
// holding data).
void DeleteBreakRows(ReportGrid& grid);

void mnuSortAsc_Click(SortBreakEnv& env);
void mnuSortDesc_Click(SortBreakEnv& env);
void mnuRemoveSort_Click(SortBreakEnv& env);
void mnuBreak_Click(SortBreakEnv& env);
void mnuClearBreak_Click(SortBreakEnv& env);
void mnuException_Click(SortBreakEnv& env);

// Attaches the six commands by control name (mnuSortAsc, mnuSortDesc, mnuRemoveSort,
// mnuBreak, mnuClearBreak, mnuException) through `attach`, for example
//   attachSortBreakExceptionCommands(
//       [&](const QString& n, std::function<void()> f) { return w.actions().attach(n, f); },
//       env);
// `env` must outlive the handlers. Returns the number of commands `attach` accepted.
using AttachFn = std::function<bool(const QString& controlName, std::function<void()> handler)>;
int attachSortBreakExceptionCommands(const AttachFn& attach, SortBreakEnv& env);

}  // namespace vl::layout
