#pragma once
// The report's life in the main window, first half: the report chooser (frmOpenRep) as
// logic, New Report (NewReport, DoOpenBlankReport, NewReportSub), Close Report
// (CloseReport) and the save question asked before unsaved work is dropped
// (SaveChangedReport). Module "Reports".
//
// The chooser is a tree of nodes and four buttons whose behaviour depends on its mode.
// A mode's listing comes from ChooserSources (an unset source lists nothing) and a mode's
// button runs its ChooserActions entry, so the open, delete and drill-across modes plug
// in without changing the tree logic.
//
// Everything that belongs to other subsystems (the restart, the reset of the window, the
// data connection, the saving of a report, the status bar, the command state) comes in
// through LifecycleHooks; an unset hook is skipped. Errors: DoOpenBlankReport and
// CloseReport run under the error protocol; an open abandoned by it closes the report
// again, so the window is never left with half a report.
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "ui/interaction.h"

namespace vl {
class ErrorHandler;
struct AppState;
class MetaHandler;
struct Settings;
}  // namespace vl

namespace vl::reports {

enum class ChooserMode { New, Open, Delete, DrillAcross, Unknown };
// The first three letters of the OpenMode text, upper-cased: "NEW", "OPE", "DEL", "DRI".
ChooserMode chooserModeFromText(const QString& openMode);

enum class ChooserButton { None, OpenReport, NewReport, DeleteReport, DrillAcross };

struct ChooserNode {
    QString text;
    QString picture;  // "", "Family", "MDBReport", "FileReport", "ErrorReport"
    QString tag;      // fields split at "|"; empty for the root
    int parent = -1;  // index of the parent node; -1 for the root
    bool expanded = false;
};

struct ChooserSources {
    // The family names of table Fam, one per row, in the database's order.
    std::function<QStringList()> families;
};

struct ChooserActions {
    // The pressed button's action with the selected node.
    std::function<void(const ChooserNode& node)> newReport;
    std::function<void(const ChooserNode& node)> openReport;
    std::function<void(const ChooserNode& node)> deleteReport;
    std::function<void(const ChooserNode& node)> drillAcross;
};

// The logic of frmOpenRep. The form shows `nodes` as a tree, the visible button, the
// caption and the status message, and calls the handlers below.
class ReportChooser {
  public:
    ReportChooser(ChooserMode mode, AppState& app, ChooserSources sources = {},
                  ChooserActions actions = {});

    // Form_Load: buttons hidden, the caption and frame for the mode, then the By Family
    // view with the root expanded.
    void load();
    // opFam_Click: the tree "Families" with one family node per family.
    void byFamily();
    // tv_NodeClick; `doubleClick` runs the visible button's action at once.
    void nodeClick(int node, bool doubleClick = false);
    // The buttons (cmdNewRep_Click, ...): run their action with the selected node.
    void pressButton(ChooserButton button);
    // Collapsing a node hides the buttons.
    void nodeCollapsed();

    ChooserMode mode() const { return mode_; }
    QString caption;
    bool viewingOrderVisible = true;  // the "Viewing Order" frame
    bool byFamilyView = true;
    std::vector<ChooserNode> nodes;
    ChooserButton visibleButton = ChooserButton::None;
    QString message;  // the status text of the last click
    QString status;   // "Please Choose a Family", ...
    int selected = -1;
    bool closed = false;  // the chooser was hidden after an action

    // The node of a family name; -1 when not listed.
    int familyNode(const QString& family) const;
    // The button text of each button.
    static QString buttonText(ChooserButton b);

  private:
    bool isReportNode(int node) const;

    ChooserMode mode_;
    AppState& app_;
    ChooserSources sources_;
    ChooserActions actions_;
};

// The chooser as the interaction seam sees it. This base has no window (exec() answers
// 0); the Qt dialog (reports/forms/chooser_form.h) shows one.
class ChooserForm : public NamedForm {
  public:
    explicit ChooserForm(ReportChooser& chooser) : chooser_(chooser) {}
    QString formName() const override { return QStringLiteral("frmOpenRep"); }
    int exec() override { return 0; }
    ReportChooser& chooser() { return chooser_; }

  private:
    ReportChooser& chooser_;
};

// The families of the metadata database (every row of Fam, in its order). Failures go
// through the error protocol ("opFam_Click", "frmOpenRep"); the list is then what was read.
QStringList listFamilies(MetaHandler& meta, const Settings& settings, ErrorHandler& handler);

struct LifecycleHooks {
    std::function<void(bool busy)> busyPointer;
    std::function<void(const QString& state)> setCommandState;
    std::function<void(const std::optional<QString>& prompt, const std::optional<QString>& variable,
                       const std::optional<QString>& family)>
        status;
    std::function<void()> expandReport;  // ExpandReport (collapses an expanded report)
    std::function<ChooserSources()> chooserSources;
    std::function<std::unique_ptr<ChooserForm>(ReportChooser&)> makeChooserForm;
    std::function<void()> closeConnection;  // CloseConnection of the data connection
    std::function<void()> clearandhide;
    std::function<void()> positionSpreadToZero;
    std::function<void()> doResizeSpread;
    std::function<void()> globalRestart;
    std::function<void(bool visible)> showReport;     // MakeRptSpreadVisible
    std::function<void()> resetDimensionListColours;  // every dimension list black
    std::function<void()> drillAcrossColumns;         // the drill-across column insertion
    std::function<void()> clearDrillDownConstraint;   // the row constraint of a drill down
    // Saving, provided by the report persistence: SaveReport and SaveAsReport.
    std::function<void()> saveReport;
    std::function<void()> saveAsReport;
};

inline const QString kOpenNewReport = QStringLiteral("Open New Report");

class ReportLifecycle {
  public:
    ReportLifecycle(AppState& app, ErrorHandler& handler, Interaction& ui,
                    LifecycleHooks hooks = {});
    LifecycleHooks& hooks() { return hooks_; }

    // "New Report" (mnuNewReport_Click): drill-across counts 0, an expanded report
    // collapses, then NewReport.
    void mnuNewReport_Click();
    // The save question, then the chooser in mode "New".
    void NewReport();
    // The chooser's New Report button on a family: starts the blank report.
    void cmdNewRep_Click(const QString& family);
    void DoOpenBlankReport();
    void NewReportSub();

    // "Close Report": the save question, then CloseReport unless it was cancelled.
    void mnuClose_Click();
    void CloseReport();
    // Yes, No or Cancel; No without asking when nothing changed.
    Answer SaveChangedReport();

    int drillAcrossColumnCount = 0;
    int drillAcrossAttributeCount = 0;

  private:
    void status(const std::optional<QString>& prompt, const std::optional<QString>& variable,
                const std::optional<QString>& family = std::nullopt);

    AppState& app_;
    ErrorHandler& handler_;
    Interaction& ui_;
    LifecycleHooks hooks_;
};

}  // namespace vl::reports
