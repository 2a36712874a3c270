#pragma once
// The geometry of the report area of the main window: the frame that holds the title
// panel, the group panel and the report grid, laid out for the "Full" mode (the report
// fills the window) or the "Half" mode (the family diagram takes the upper part). Plain
// functions over plain structs, all sizes in twips; the main window applies the result.
// Nothing here fails.
#include <QString>

#include <optional>

namespace vl::layout {

enum class SpreadMode { Full, Half };
// "Full" / "Half".
QString spreadModeText(SpreadMode mode);
// Reads "Full" or "Half" (case-insensitive); anything else is Half, the layout every new
// report starts in.
SpreadMode spreadModeFromText(const QString& text);

// What the main window tells about its inner area.
struct WindowSize {
    double innerWidth = 0;
    double innerHeight = 0;
    double toolbarHeight = 0;
    double statusBarHeight = 0;
};

// H: the height between toolbar and status bar (not below 0); m = H x 0.01, the layout
// margin; T = toolbar height + m.
struct WindowMetrics {
    double innerWidth = 0;
    double height = 0;  // H
    double margin = 0;  // m
    double offset = 0;  // T
    bool operator==(const WindowMetrics&) const = default;
};
WindowMetrics ComputeWindowMetrics(const WindowSize& size);

struct Rect {
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
    bool operator==(const Rect&) const = default;
};

// Frame in window coordinates; title panel, group panel and grid inside the frame.
struct SpreadGeometry {
    Rect frame;
    Rect titlePanel;
    Rect groupPanel;
    Rect grid;
    bool operator==(const SpreadGeometry&) const = default;
};

// The geometry of `mode` given the metrics, the current geometry (the panels keep their
// heights, the grid its top) and the screen's twips per pixel vertically. Nothing when the
// grid would have no width (frame width - 2m <= 0).
std::optional<SpreadGeometry> computeSpreadGeometry(const WindowMetrics& metrics, SpreadMode mode,
                                                    const SpreadGeometry& current,
                                                    double twipsPerPixel);

// The main window's side of the layout: it reports its sizes and applies the rectangles.
class ReportAreaHost {
  public:
    virtual ~ReportAreaHost() = default;
    virtual WindowSize windowSize() const = 0;
    virtual double twipsPerPixelY() const = 0;
    virtual SpreadGeometry geometry() const = 0;
    virtual void applyGeometry(const SpreadGeometry& geometry) = 0;
    // Hides and shows the report while it is moved.
    virtual void hideReport() = 0;
    virtual void showReport() = 0;
    virtual void repaintGrid() = 0;
};

}  // namespace vl::layout
