#pragma once
// The geometry of the family display (the star diagram in the upper part of the main
// window): the fact panel, the dimension panels with their tab strips, dimension list and
// study controls, and the join lines, for the three displays:
//   Normal           up to four dimension panels in the corners around the fact panel;
//   SingleDimension  one panel at a time with the list of dimensions (SSList1) inside it;
//   Expanded         the fact panel and one enlarged panel beside it.
//
// Units: every length is in "window units", one unit system for the whole display; the
// main window uses pixels (so p, the window units per pixel, is 1). Panel rectangles and
// join lines are measured in the main window's client area (origin at its top-left
// corner, the toolbar included: T = toolbar height + m); the controls of a panel are
// measured inside their panel, as child widgets are.
//
// Plain functions over plain structs; nothing here fails. A step whose result would have
// a non-positive width or height leaves the elements where they were (the `current`
// values pass through unchanged).
#include <optional>
#include <vector>

#include "layout/window_metrics.h"

namespace vl::display {

using layout::Rect;
using layout::WindowMetrics;

enum class DisplayMode { Normal, SingleDimension, Expanded };

// Single-dimension display wins over an expanded panel.
DisplayMode displayMode(bool singleDimension, bool expanded);

// The fixed sizes of the controls (their design sizes), in window units.
struct ControlMetrics {
    double legendHeight = 18;  // Lh
    double bevel = 2;          // Bv: a panel's bevel width in pixels x p
    double unitsPerPixel = 1;  // p
    double browseWidth = 64;   // bw: the browse (and expand) button's width
    double expandTop = 24;     // the expand button's design top
    double expandHeight = 24;
    double browseTop = 52;         // bt
    double browseHeight = 24;      // bb
    double buttonHeight = 24;      // bh: the height of the Union button
    double setButtonWidth = 84;    // Union, Intersection, Difference
    double studyButtonWidth = 96;  // Create Study, Delete Study
    double legendDesignLeft = 8;   // a dimension legend's design left
    double tabHeaderHeight = 24;   // the tabs' row at the top of a tab strip
    double tabInset = 2;           // the client area's margin inside a tab strip
};

struct FactLayout {
    Rect panel;   // window
    Rect legend;  // in the panel; the height is the legend's own (Lh)
    Rect list;    // in the panel
    bool operator==(const FactLayout&) const = default;
};

struct StudyControlsLayout {
    Rect firstStudy, secondStudy;  // FirstStudyArg, SecondStudyArg
    Rect unionButton, intersection, difference;
    Rect createStudy, deleteStudy;
    bool operator==(const StudyControlsLayout&) const = default;
};

struct PanelLayout {
    Rect panel;       // window
    Rect legend;      // in the panel
    Rect expand;      // cmdExpand, in the panel (design place)
    Rect browse;      // BrowseButton, in the panel (design place)
    Rect tabs;        // DimTabs, in the panel
    Rect list;        // DimensionList: the tab strip's client area
    Rect dimensions;  // SSList1 (single-dimension display only)
    StudyControlsLayout study;
    bool operator==(const PanelLayout&) const = default;
};

struct JoinLine {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    bool operator==(const JoinLine&) const = default;
};

// A panel as AddDelFamPanel creates it: its controls at their design places.
PanelLayout designPanel(const ControlMetrics& c);

// D = 0.4 x H - 2m, the height of the diagram band.
double diagramHeight(const WindowMetrics& w);

// DrawSchemaFact. With g = D - Lh - 3m <= 0 the current layout is returned unchanged.
FactLayout layoutFact(const WindowMetrics& w, const ControlMetrics& c, DisplayMode mode,
                      const FactLayout& current);

// DrawSchemaDimension for `count` panels (panels.size() >= count): Normal places panels
// 0..3 in the corners; SingleDimension places every panel at the same place with SSList1;
// Expanded places panel `expanded` only. A panel whose tab strip would get a non-positive
// width or height keeps its layout.
void layoutDimensions(const WindowMetrics& w, const ControlMetrics& c, DisplayMode mode, int count,
                      int expanded, std::vector<PanelLayout>& panels);

// The tab strip's client area (where the list goes, showtabdimension / ShowTabStudy).
Rect tabClientArea(const Rect& tabs, const ControlMetrics& c);

// The tab strip heights the tab handlers set (FieldsTab, GroupsTab, StudiesTab); nothing
// when the height would not be positive (the strip keeps its height).
enum class Tab { Fields = 1, Groups = 2, Studies = 3 };
std::optional<double> tabStripHeight(const WindowMetrics& w, const ControlMetrics& c,
                                     DisplayMode mode, Tab tab);
// The tab handler's layout step: the strip's height for `tab` (when positive) and the
// list in the strip's client area.
void layoutTab(const WindowMetrics& w, const ControlMetrics& c, DisplayMode mode, Tab tab,
               PanelLayout& panel);

// What the join lines need besides the metrics.
struct JoinInput {
    int count = 0;                // dimension count
    int panel = 0;                // r: the panel shown (single-dimension, expanded)
    int firstVisible = 0;         // index of the first visible entry of SSList1
    double itemHeightPixels = 0;  // SSList1's item height
};

// DrawSchemaJoins: lines 0..min(count,4)-1 in the Normal display; the line of panel r
// otherwise (lines.size() >= count; the others keep their values).
void layoutJoins(const WindowMetrics& w, const ControlMetrics& c, DisplayMode mode,
                 const FactLayout& fact, const std::vector<PanelLayout>& panels,
                 const JoinInput& in, std::vector<JoinLine>& lines);

}  // namespace vl::display
