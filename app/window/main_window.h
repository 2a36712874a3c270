#pragma once
// The main window: a host for the subsystems' widgets and commands, not their owner.
//
// Attachment points:
// - commands: actions() is the one registry of menus, entries and the toolbar button,
//   built from the command table; a subsystem attaches its handlers by control name
//   (actions().attach("mnuSave", ...)). setCommandState() switches them by state.
// - widgets: setFamilyDisplay() places the star diagram and dimension panels in the upper
//   work area, setReportGrid() the report grid inside the report frame. The window splits
//   the work area itself by AppState::reportAreaMode (layoutWorkArea) on every resize and
//   whenever the report is shown or hidden: that is the report frame's resize.
// - the report: attachReport() gives the window the open report's side (WindowReport),
//   which its keys, its save question, its title and its commands call. The window is
//   built before the report side; until one is attached Esc only switches the report
//   area's mode, Ctrl+E and Backspace do nothing, the save question answers No (nothing to
//   save) and the title is the program's name alone.
// - the status bar: its panels are written through the WindowStatus given at
//   construction; hooks() holds the optional notification of the program's end.
// Every handler runs through runGuarded(), so no exception crosses the event loop.
#include <QMainWindow>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include "app/app_state.h"
#include "app/window/action_registry.h"
#include "ui/interaction.h"
#include "ui/qt_status_bar.h"

#include <memory>

class QFrame;
class QLabel;
class QToolBar;

namespace vl {
class ErrorHandler;
}

namespace vl::window {

// The open report's side of the main window: what the window's keys, its save question,
// its commands and its title need from the report. The report window implements it and
// attaches it once (MainWindow::attachReport) after the window is built; it stays the
// owner and must outlive the attachment (or detach first). The calls come from the
// window's own events: the keys, the save question and holdCommand inside runGuarded (they
// may throw VlError); cancelActivity and reportCaption outside it (they must not throw).
class WindowReport {
  public:
    virtual ~WindowReport() = default;
    virtual void expandReport() = 0;          // Esc: toggles the report area
    virtual void jumpToResultEnd() = 0;       // Ctrl+E: column 4, last data row - 5
    virtual void positionSpreadToZero() = 0;  // Backspace: first result row and column
    // Exit and the close button: Yes / No / Cancel (Cancel keeps the window).
    virtual Answer saveChangedReport() = 0;
    // Esc while a long operation is on (a report run, a printout): true when it was asked
    // to stop, so that Esc does nothing else.
    virtual bool cancelActivity() = 0;
    // Before a command's handler runs: true holds the command back (a report run asks
    // first whether to cancel itself).
    virtual bool holdCommand(const QString& name) = 0;
    // The open report's name for the window title (its title, else its file).
    virtual QString reportCaption() = 0;
};

// The status-bar writer the window's activation and resize go through (the session's
// DisplayStatusBar with its memory of the last texts). Given at construction; the caller
// owns it, and it outlives the window.
class WindowStatus {
  public:
    virtual ~WindowStatus() = default;
    // Form_Activate: the panels' prompt and variable become the writer's memory.
    virtual void rememberPanels(const StatusBar& panels) = 0;
    // Form_Resize: the prompt and variable panels written empty, at once (forced).
    virtual void clearPanels(StatusBar& panels) = 0;
};

// The window's optional notification of the program's end.
struct WindowHooks {
    std::function<void(int code)> endProgram;  // default: leave the event loop
};

// The window title: the report's caption, "*" when it has unsaved changes, " — Velmora";
// "Velmora" alone when no report is open (an empty caption).
QString windowTitleFor(const QString& reportCaption, bool changed);

// Where the separator line above the status bar goes (client coordinates below the
// menu bar): inner height - status bar height - 0.3 x (1 % of the usable height), the
// usable height being the inner height less toolbar and status bar, never below 0.
double separatorLineY(int innerHeight, int toolbarHeight, int statusBarHeight);

// The report frame in the work area (the space between toolbar and status bar, height H,
// width W), with the margin m = 1 % of H: "Half" starts `split` x H down (0.4 unless the
// user dragged the splitter), below the family diagram's band (which ends at
// split x H - m), "Full" fills the area from 2m; both are m from the sides. Nothing when
// the frame would have no width or height.
std::optional<QRect> reportFrameRect(QSize workArea, bool full, double split = 0.4);

// Where the user's splitter may put the report frame's top, as a share of H.
inline constexpr double kMinReportSplit = 0.15;
inline constexpr double kMaxReportSplit = 0.85;

// Form_Load's part that belongs to no window: the application state a loaded main window
// starts from (the command line, which has no window, starts from it too).
void loadFormState(AppState& app);

class MainWindow : public QMainWindow {
  public:
    MainWindow(AppState& app, Interaction& ui, WindowStatus& status, ErrorHandler* errors = nullptr,
               QWidget* parent = nullptr);
    ~MainWindow() override;

    ActionRegistry& actions() { return *registry_; }
    WindowHooks& hooks() { return hooks_; }
    // The open report's side, set once (a second attachment is a programming error and
    // throws std::logic_error); detachReport() is for the side's own end.
    void attachReport(WindowReport& report);
    void detachReport() { report_ = nullptr; }
    bool reportAttached() const { return report_ != nullptr; }
    // The status bar's keyed panels ("Prompt", "Variable", "Family", date, time).
    StatusBar& panels() { return *panels_; }
    QStatusBar* statusWidget() const { return status_; }
    QToolBar* toolbar() const { return toolbar_; }
    QFrame* separatorLine() const { return line_; }
    AppState& app() { return app_; }
    Interaction& ui() { return ui_; }

    // Attachment points for the subsystems' widgets (the window takes ownership).
    void setFamilyDisplay(QWidget* display);
    void setReportGrid(QWidget* grid);
    QWidget* familyArea() const { return familyArea_; }
    QWidget* reportFrame() const { return reportFrame_; }
    QWidget* workArea() const { return workArea_; }

    // Form_Load (see the class comment); the window is not shown yet.
    void formLoad();
    // Shows the window maximised (the first resize shows toolbar and status bar).
    void showMain();
    void setCommandState(const QString& stateWord);
    // A non-zero flag shows the report frame and then the grid; zero hides both.
    void makeRptSpreadVisible(bool visible);

    // Form_KeyPress with a typed character code (27 Esc, 5 Ctrl+E, 8 Backspace); true when
    // the key was the window's.
    bool formKeyPress(int charCode);
    // Toolbar1_ButtonClick: "Run Report" runs the report; other keys do nothing.
    void toolbarButtonClick(const QString& key);
    // Form_Unload / mnuExit_Click: the save question; true when the program ends.
    bool unloadRequested();

    // Runs one command's handler, turning whatever it throws into the error protocol:
    // VlError -> HandleError, ProgramEnd -> endProgram, anything else -> a message.
    void runGuarded(const QString& name, const std::function<void()>& fn);
    // How many command handlers are under way (a handler that waits, such as a report
    // run serving the window, lets others run inside it).
    int commandDepth() const { return commandDepth_; }
    // Runs `fn` from the event loop once no command handler is under way (at once from
    // the loop when none is).
    void whenIdle(std::function<void()> fn);

    // The work area's layout by AppState::reportAreaMode (reportFrameRect).
    void layoutWorkArea();

    // The share of the work area's height above the report frame in "Half" (the family
    // diagram's band), which the splitter between them sets. The user's last choice is
    // remembered in the window settings store ("Velmora Window", "Report Split").
    double reportSplit() const { return split_; }
    // Clamped to kMinReportSplit..kMaxReportSplit; lays the work area out again; with
    // `remember` it is stored for the next start.
    void setReportSplit(double split, bool remember = false);
    // The handle the user drags (shown between diagram and report in "Half").
    QWidget* splitHandle() const { return splitHandle_; }

    // What the empty window shows while no report is open ("CLOSE REPORT"): how to start
    // (New Report, Open Report and their keys). `families` names the families to start
    // on; the first is offered as the one for a first look.
    QLabel* startHint() const { return startHint_; }
    void setStartFamilies(const QStringList& families);

    // Shows the open report and its change mark in the title (windowTitleFor), and the
    // report area's layout as the check of View > Full Report. Runs after
    // every command and, soon after, after every click, key and drop of the program's
    // windows (the dialogs' too), so an edit shows its mark when it is done.
    void refreshTitle();

  protected:
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    void whenIdleAfter(int ms, std::function<void()> fn);
    void formActivate();
    void formResize();
    void endProgram(int code);

    AppState& app_;
    Interaction& ui_;
    WindowStatus& statusWriter_;
    ErrorHandler* errors_;
    WindowHooks hooks_;
    WindowReport* report_ = nullptr;
    ActionRegistry* registry_;
    QToolBar* toolbar_;
    QStatusBar* status_;
    std::unique_ptr<QtStatusBar> panels_;
    QFrame* line_;
    QWidget* splitHandle_;
    QLabel* startHint_;
    double split_ = 0.4;
    QWidget* workArea_;
    QWidget* familyArea_;
    QWidget* reportFrame_;
    QPointer<QWidget> familyDisplay_;
    QPointer<QWidget> reportGrid_;
    bool ending_ = false;  // the program end was decided: close without asking
    int commandDepth_ = 0;
    bool titlePending_ = false;
    bool firstResize_ = true;
};

}  // namespace vl::window
