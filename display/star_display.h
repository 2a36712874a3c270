#pragma once
// The family display of the main window: the fact panel with the fact list, one
// dimension panel per dimension (legend, expand and browse buttons, the tab strip FIELDS /
// GROUPS / STUDIES over the list, the study controls), the join lines, and SSList1, the
// list of dimensions of the single-dimension display. It is the drag source of every
// field, group and study the report grid receives (the values: display/drag_values.h),
// and a double click on a group or study sets the report's base group or study.
//
// Geometry comes from display/star_layout.h in pixels, measured from the display's own
// top-left corner (the work area below the toolbar, so T = m here). W is the display's
// width and H the height of the main window's work area (windowSize hook).
//
// Ownership: the widget owns its panels; it reads and writes the family model, the report
// grid and the settings passed in DisplayServices, which must outlive it. Failures of the
// listings go through the error protocol (their lists stay as far as they were filled);
// creating and destroying panels ignores errors; a layout step that would give a
// non-positive size leaves the elements where they were.
#include <QFrame>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "display/base_group_apply.h"
#include "display/drag_values.h"
#include "display/star_layout.h"
#include "metadata/meta_handler.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabBar;

namespace vl {
class Connection;
class ErrorHandler;
struct AppState;
struct Settings;
namespace layout {
class ReportGrid;
}
}  // namespace vl

namespace vl::display {

struct DisplayServices {
    ErrorHandler& handler;
    AppState& app;
    const Settings& settings;  // "Private Group User Name"
    Connection& connection;
    FamilyModel& model;
    layout::ReportGrid* grid = nullptr;  // none: no base group cells to write
    // The report around the grid, for an applied group or study (outlives the display).
    ReportEdits& report;
    // BrowseButton_Click: opens the dimension browser for a dimension (none yet: nothing).
    std::function<void(int dimension)> browse{};
    // Starts the drag of `values` from `source`. Default: a QDrag whose text mime data is
    // values.toMimeText(), run with the copy action.
    std::function<void(const DragValues& values, QWidget* source)> startDrag{};
    // The work area's size (H) for the layout. Default: the central widget of the main
    // window holding the display, or, for a display on its own, its height / 0.4.
    std::function<double()> workAreaHeight{};
};

// The display state: which panel is current, the expanded panel and the flags.
struct DisplayState {
    int currentPanel = 0;
    bool expanded = false;
    int expandedIndex = -1;
    bool programmaticSelection = false;  // set while the program selects in SSList1
    QString pendingSetOperation;         // "Union", "Intersection" or "Difference"
};

class StarDisplay : public QWidget, public FamilyDisplay {
  public:
    explicit StarDisplay(DisplayServices services, QWidget* parent = nullptr);
    ~StarDisplay() override;

    // ---- FamilyDisplay (called by readfamily) ----
    void setReportFamily(const QString& familyName) override;  // grid (2, 6)
    void setFactCaption(const QString& caption) override;      // FamilyLegend
    void drawschema(const FamilyModel& model, int dimensionCount, bool create, int panel) override;

    // ---- The display procedures ----
    void drawschema(int dimensionCount, bool create, int panel);
    void AddDelFamPanel(int index, bool add);
    void MakeFamilyPanelVisible(int panel, bool visible);
    void DrawSchemaFact();
    void DrawSchemaDimension(bool create, int dimensionCount, int panel);
    void DrawSchemaJoins(bool create, int dimensionCount, int panel);
    void StarDimTabs(int i);
    void FieldsTab(int i);
    void GroupsTab(int i);
    void StudiesTab(int i);
    void showtabdimension(int i);
    void ShowTabStudy(int i);
    // Re-applies the geometry (a window resize): no list is refilled.
    void relayout();

    // ---- Events ----
    void DimTabs_Click(int i);  // reads the tab selected in panel i's strip
    void cmdExpand_Click(int i);
    void SSList1_Click(int entry);
    void BrowseButton_Click(int i);
    // The drops on panel i's study boxes: a study fills the box with its name; any other
    // drag is refused (false) and the box keeps its text.
    bool FirstStudyArg_DragDrop(int i, const DragValues& values);
    bool SecondStudyArg_DragDrop(int i, const DragValues& values);
    // The drag sources: the drag values of the entry at `entry`, left for the drop and
    // handed to startDrag. Nothing for no entry, or (fact list) with Shift held.
    std::optional<DragValues> FamilyList_MouseDown(int entry, bool shift);
    std::optional<DragValues> DimensionList_MouseDown(int i, int entry, bool shift);
    // The double click on the current entry of panel i's list.
    void DimensionList_DblClick(int i);

    // ---- The report's half layout coming back (ExpandReport) ----
    // Whether the current dimension panel shows its STUDIES tab.
    bool currentPanelShowsStudies() const;
    // The current panel's set operation (union, intersection, difference) and both study
    // arguments cleared.
    void clearStudyChoice();

    // ---- clearandhide ----
    // Panels 1 and up removed; the fact list, its legend and panel 0's controls hidden.
    void removeFamilyPanels();
    // The fact list, dimension list 0 and SSList1 emptied.
    void clearFamilyLists();
    void resetDisplayState();
    // No expanded dimension panel (the drill across clears it before it opens a report).
    void clearExpandedDimension();
    // The text of every dimension list back to black (a report opened or made new).
    void resetDimensionListColours();
    // The whole display hidden (MakeFamilyPanelVisible(False)).
    void hideFamilyDisplay();
    // {"Dimensions"} sets panel 0's legend; otherwise one legend per panel.
    void setLegendLabels(const QStringList& legends);

    // ---- Hooks the window sets once the display exists ----
    // Replaces DisplayServices::browse.
    void setBrowse(std::function<void(int dimension)> browse) { s_.browse = std::move(browse); }
    // Called at the end of each drawschema that created the panels (their buttons are new).
    void setPanelsCreated(std::function<void()> hook) { panelsCreated_ = std::move(hook); }

    // ---- What the display shows (for the window and tests) ----
    const DisplayState& state() const { return state_; }
    // What the display was given.
    const DisplayServices& services() const { return s_; }
    int panelCount() const { return static_cast<int>(panels_.size()); }
    QWidget* factPanel() const { return factPanel_; }
    QLabel* familyLegend() const { return familyLegend_; }
    QListWidget* familyList() const { return familyList_; }
    QListWidget* dimensionNames() const { return ssList1_; }  // SSList1
    QWidget* dimensionPanel(int i) const;
    QLabel* legendLabel(int i) const;
    QPushButton* expandButton(int i) const;
    QPushButton* browseButton(int i) const;
    QTabBar* dimTabs(int i) const;
    QListWidget* dimensionList(int i) const;
    QWidget* studyControl(int i, const QString& name) const;  // FirstStudyArg, Union, ...
    const FactLayout& factLayout() const { return fact_; }
    const PanelLayout& panelLayout(int i) const { return layouts_[i]; }
    const JoinLine& joinLine(int i) const { return lines_[i]; }
    bool joinLineVisible(int i) const { return lineVisible_[i]; }
    const WindowMetrics& metrics() const { return metrics_; }
    ControlMetrics& controls() { return controls_; }
    const std::optional<DragValues>& dragValues() const { return drag_; }

  protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

  private:
    struct Panel;
    Panel& panel(int i) { return *panels_[i]; }
    void createPanel(int index);
    void placeFact();
    void placePanel(int i);
    void setTabIndex(int i, int tabIndex);
    DisplayMode mode() const;
    void computeMetrics();
    QString baseGroup(int i) const;
    void setNormalLegend(int i);
    void fillList(int i, const QStringList& entries, const QColor& colour);
    void applyTab(int i, Tab tab);
    bool dropStudy(int i, bool first, const DragValues& values);

    DisplayServices s_;
    DisplayState state_;
    ControlMetrics controls_;
    WindowMetrics metrics_;
    FactLayout fact_;
    std::vector<PanelLayout> layouts_;
    std::vector<JoinLine> lines_;
    std::vector<bool> lineVisible_;
    std::vector<Panel*> panels_;
    std::optional<DragValues> drag_;
    int dimensionCount_ = 0;
    std::function<void()> panelsCreated_;

    QFrame* factPanel_;
    QLabel* familyLegend_;
    QListWidget* familyList_;
    QListWidget* ssList1_;
};

}  // namespace vl::display
