/*
 * Computes the family display's geometry as pure arithmetic on window metrics and control sizes,
 * writing only to the layout structs it is given or returns. A panel starts from its design
 * places, then the dimension layout positions it, the tab step sets the strip height and refits
 * the list, and the joins come last because they read the finished list tops. Lengths are checked
 * before the rectangles they guard are written, so a window that is too small keeps earlier
 * values. Some modes reuse fields from the previous layout, so the structs must persist between
 * calls.
 */
#include "display/star_layout.h"

#include <cmath>

namespace vl::display {

namespace {

bool positive(double width, double height) { return width > 0 && height > 0; }

}  // namespace

DisplayMode displayMode(bool singleDimension, bool expanded) {
    if (singleDimension) return DisplayMode::SingleDimension;
    return expanded ? DisplayMode::Expanded : DisplayMode::Normal;
}

// Only legend, expand and browse get a place here. No later step writes expand or browse, and the
// single-dimension layout keeps this legend's left, top and height, so a panel needs these values
// first.
PanelLayout designPanel(const ControlMetrics& c) {
    PanelLayout p;
    p.legend = {c.legendDesignLeft, c.bevel, 160, c.legendHeight};
    p.expand = {c.legendDesignLeft, c.expandTop, c.browseWidth, c.expandHeight};
    p.browse = {c.legendDesignLeft, c.browseTop, c.browseWidth, c.browseHeight};
    return p;
}

// With a work area 800 high and a margin of 5 this gives 320 - 10 = 310.
double diagramHeight(const WindowMetrics& w) { return 0.4 * w.height - 2 * w.margin; }

FactLayout layoutFact(const WindowMetrics& w, const ControlMetrics& c, DisplayMode mode,
                      const FactLayout& current) {
    const double W = w.innerWidth, m = w.margin, T = w.offset, Lh = c.legendHeight;
    const double D = diagramHeight(w);
    const double g = D - Lh - 3 * m;
    if (g <= 0) return current;
    FactLayout f = current;
    switch (mode) {
        case DisplayMode::Normal:
            // Legend and list share this width, so one test covers both; the panel is wider by m.
            if (0.2 * W - m <= 0) return current;
            f.panel = {0.4 * W, T, 0.2 * W, D};
            f.legend = {1.5 * m, m, 0.2 * W - m, Lh};
            f.list = {0.5 * m, Lh + 2 * m, 0.2 * W - m, g};
            break;
        case DisplayMode::SingleDimension:
            if (0.3 * W - 3 * m <= 0) return current;
            f.panel = {m, T, 0.3 * W - m, D};
            f.legend = {2 * m, m, 0.3 * W - 3 * m, Lh};
            f.list = {m, Lh + 2 * m, 0.3 * W - 3 * m, g};
            break;
        case DisplayMode::Expanded: {
            // Expanded keeps the left edges, tops and list height of the previous layout and
            // recomputes only widths. With W = 1000 and m = 5, a list left at 2.5 by the Normal
            // layout becomes 295 - 2.5 - 5 = 287.5 wide.
            const double legendWidth = 0.3 * W - m - current.legend.left - m;
            const double listWidth = 0.3 * W - m - current.list.left - m;
            if (legendWidth <= 0 || listWidth <= 0) return current;
            f.panel = {m, T, 0.3 * W - m, D};
            f.legend.width = legendWidth;
            f.list.width = listWidth;
            break;
        }
    }
    return f;
}

// The inset is taken off the left, right and bottom, the header row off the top. Nothing is
// clamped, so a strip lower than header plus inset yields a negative height, which layoutTab tests
// for.
Rect tabClientArea(const Rect& tabs, const ControlMetrics& c) {
    return {tabs.left + c.tabInset, tabs.top + c.tabHeaderHeight, tabs.width - 2 * c.tabInset,
            tabs.height - c.tabHeaderHeight - c.tabInset};
}

namespace {

void layoutNormalPanel(const WindowMetrics& w, const ControlMetrics& c, int i, PanelLayout& p) {
    const double W = w.innerWidth, m = w.margin, T = w.offset;
    const double D = diagramHeight(w);
    const double pw = 0.3 * W - m;
    // Two rows with a gap of m between them fill the band exactly: 2 * ph + m = D.
    const double ph = (D - m) / 2;
    const double tabWidth = pw - c.browseWidth - 3 * m;
    const double tabHeight = ph - c.legendHeight - c.bevel - m;
    if (!positive(tabWidth, tabHeight) || pw - 2 * m <= 0) return;
    // Even indexes go left and odd ones right; 0 and 1 form the top row, 2 and 3 the bottom row.
    const double left = (i % 2 == 0) ? m : 0.7 * W;
    const double top = (i < 2) ? T : T + ph + m;
    p.panel = {left, top, pw, ph};
    p.legend = {m, c.bevel, pw - 2 * m, c.legendHeight};
    p.tabs = {c.browseWidth + 2 * m, c.bevel + c.legendHeight + c.unitsPerPixel, tabWidth,
              tabHeight};
    p.list = tabClientArea(p.tabs, c);
}

void layoutWidePanel(const WindowMetrics& w, const ControlMetrics& c, bool single, PanelLayout& p) {
    const double W = w.innerWidth, m = w.margin, T = w.offset;
    const double D = diagramHeight(w);
    const double P = 0.5 * W - 2 * m;
    const double Lh = c.legendHeight, Bv = c.bevel, bh = c.buttonHeight;
    // S is where the study controls start: 40% of the usable height below the strip's top. It
    // falls 0.4 * m below the strip's end at its Studies height. With D = 310, m = 5 and the
    // default sizes, S = 114 + 21 = 135 while the strip ends at 133.
    const double S = (D - Lh - Bv - m) * 0.4 + (Bv + Lh + c.unitsPerPixel);
    // Two study boxes share what remains after two button rows and 2 * m: (310 - (135 + 48 + 10))
    // / 2 = 58.5 each.
    const double d = (D - (S + 2 * bh + 2 * m)) / 2;
    const double cTop = S + d + bh;
    // The left column holds the list of dimensions in the single display, but only the browse and
    // expand buttons in the expanded one.
    const double x0 = single ? 0.25 * P + 2 * m : c.browseWidth + 2 * m;
    const double a = single ? P - x0 - m : P - x0 - 2 * m;
    const double legendWidth = single ? P - 2 * p.legend.left : P - 2 * m;
    // The tab strip needs room below the legend; otherwise the panel stays as it was.
    if (!positive(P, D - Lh - Bv - m) || a <= 0 || legendWidth <= 0) return;
    const double listTop = c.browseTop + c.browseHeight + m;
    const double listHeight = D - listTop - m;
    if (single && listHeight <= 0) return;

    p.panel = {0.5 * W + m, T, P, D};
    if (single) {
        p.legend.width = legendWidth;
        p.dimensions = {m, listTop, 0.25 * P, listHeight};
    } else {
        p.legend = {m, Bv, legendWidth, Lh};
    }
    p.tabs.left = x0;
    p.tabs.top = Bv + Lh + c.unitsPerPixel;
    p.tabs.width = a;
    // The strip's height is not set here, so this list still reflects the earlier height until
    // layoutTab sets the height for the chosen tab.
    p.list = tabClientArea(p.tabs, c);

    if (d <= 0) return;  // no room for the study controls: they stay where they were
    StudyControlsLayout& s = p.study;
    const double boxLeft = single ? x0 + m : x0;
    const double boxWidth = single ? a - 2 * m : a;
    s.firstStudy = {boxLeft, S, boxWidth, d};
    s.secondStudy = {boxLeft, cTop, boxWidth, d};
    const double third = a / 3, half = a / 2;
    // Centres a button in its share of the strip's width: 84 wide in a third of 100 starts 8 in.
    auto centred = [](double from, double span, double width) { return from + (span - width) / 2; };
    s.unionButton = {centred(x0, third, c.setButtonWidth), S + d, c.setButtonWidth, bh};
    s.intersection = {centred(x0 + third, third, c.setButtonWidth), S + d, c.setButtonWidth, bh};
    s.difference = {centred(x0 + 2 * third, third, c.setButtonWidth), S + d, c.setButtonWidth, bh};
    s.createStudy = {centred(x0, half, c.studyButtonWidth), cTop + d, c.studyButtonWidth, bh};
    s.deleteStudy = {centred(x0 + half, half, c.studyButtonWidth), cTop + d, c.studyButtonWidth,
                     bh};
}

}  // namespace

void layoutDimensions(const WindowMetrics& w, const ControlMetrics& c, DisplayMode mode, int count,
                      int expanded, std::vector<PanelLayout>& panels) {
    switch (mode) {
        case DisplayMode::Normal:
            for (int i = 0; i < count && i < 4; ++i) layoutNormalPanel(w, c, i, panels[i]);
            break;
        case DisplayMode::SingleDimension:
            // All panels get the same rectangle, so the caller must show just one at a time.
            for (int i = 0; i < count; ++i) layoutWidePanel(w, c, true, panels[i]);
            break;
        case DisplayMode::Expanded:
            if (expanded >= 0 && expanded < count) layoutWidePanel(w, c, false, panels[expanded]);
            break;
    }
}

std::optional<double> tabStripHeight(const WindowMetrics& w, const ControlMetrics& c,
                                     DisplayMode mode, Tab tab) {
    const double H = w.height, m = w.margin;
    const double rest = c.legendHeight + c.bevel + m;
    const bool wide = mode != DisplayMode::Normal;
    double h = 0;
    if (tab == Tab::Studies) {
        // In the wide displays Studies takes 40% of the full strip height, leaving room for the
        // study controls below; in Normal it equals the other tabs. For H = 800, m = 5 and default
        // sizes, wide gives 280 or, for Studies, 112, and Normal gives 127.5.
        h = wide ? (0.4 * H - 3 * m - rest) * 0.4 : (0.4 * H - 3 * m) / 2 - rest;
    } else {
        const double avail = wide ? 0.4 * H - 3 * m : (0.4 * H - 3 * m) / 2;
        h = avail - rest;
    }
    if (h <= 0) return std::nullopt;
    return h;
}

void layoutTab(const WindowMetrics& w, const ControlMetrics& c, DisplayMode mode, Tab tab,
               PanelLayout& panel) {
    // The two tests are independent: without a valid height the list is still refitted to the old
    // strip, and a strip too small for a list keeps the new height but the old list.
    if (auto h = tabStripHeight(w, c, mode, tab)) panel.tabs.height = *h;
    const Rect client = tabClientArea(panel.tabs, c);
    if (positive(client.width, client.height)) panel.list = client;
}

void layoutJoins(const WindowMetrics& w, const ControlMetrics& c, DisplayMode mode,
                 const FactLayout& fact, const std::vector<PanelLayout>& panels,
                 const JoinInput& in, std::vector<JoinLine>& lines) {
    const double W = w.innerWidth, H = w.height, m = w.margin, T = w.offset;
    const double factTop = fact.list.top;
    // Height of one Normal panel row, used to bring the lines of panels 2 and 3 down to the lower
    // row.
    const double lower = (0.4 * H - 3 * m) / 2;
    if (mode == DisplayMode::Normal) {
        for (int i = 0; i < in.count && i < 4; ++i) {
            const double listTop = panels[i].list.top;
            JoinLine& l = lines[i];
            // List tops are relative to their panels, so T is added to reach window coordinates.
            // Lines run between the facing edges, 0.3W to 0.4W on the left and 0.6W to 0.7W on the
            // right, and the fact ends on each side are 2 * m apart so that they do not coincide.
            switch (i) {
                case 0:
                    l = {0.3 * W, T + m + listTop, 0.4 * W, T + factTop + m};
                    break;
                case 1:
                    l = {0.6 * W, T + m + factTop + 2 * m, 0.7 * W, T + listTop + m};
                    break;
                case 2:
                    l = {0.3 * W, T + m + listTop + lower, 0.4 * W, T + factTop + 3 * m};
                    break;
                case 3:
                    l = {0.6 * W, T + m + factTop + 4 * m, 0.7 * W, T + listTop + lower};
                    break;
            }
        }
        return;
    }
    const int r = in.panel;
    if (r < 0 || r >= in.count) return;
    JoinLine& l = lines[r];
    l.x1 = 0.3 * W;
    l.x2 = 0.5 * W + m;
    l.y1 = T + factTop + m;
    if (mode == DisplayMode::Expanded) {
        l.y2 = T + panels[r].list.top + m;
    } else {
        // The end follows the panel's entry as the list scrolls: entry 5 with entry 2 first
        // visible and items 16 pixels high lies 3 * 16 = 48 below the first row. The line must
        // therefore be recomputed after scrolling.
        l.y2 = T + panels[r].dimensions.top + m +
               std::round((r - in.firstVisible) * in.itemHeightPixels * c.unitsPerPixel);
    }
}

}  // namespace vl::display
