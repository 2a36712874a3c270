/*
 * Checks the geometry of a star display, a fact panel surrounded by dimension panels with join
 * lines between them, against exact coordinates worked out for a 1000 by 1000 window. Window
 * metrics feed layoutFact and layoutDimensions, and layoutJoins then draws lines from their
 * results. Earlier positions are an input as well: layoutFact takes the previous layout as an
 * argument, while the panel and line vectors are updated in place. Order therefore matters, since
 * the expanded display and a window too small to lay out both build on what an earlier call left
 * behind.
 */
#include "display/star_layout.h"

#include <gtest/gtest.h>

namespace {

using namespace vl::display;
using vl::layout::ComputeWindowMetrics;
using vl::layout::WindowSize;

// W = 1000, H = 1000: m = 10, T = 10, D = 380; the default control sizes
// (Lh 18, Bv 2, p 1, bw 64, bt 52, bb 24, bh 24, set buttons 84, study buttons 96,
// tab header 24, inset 2, legend design left 8).
WindowMetrics window1000() { return ComputeWindowMetrics(WindowSize{1000, 1000, 0, 0}); }

TEST(StarLayout, MetricsOfTheTestWindow) {
    const WindowMetrics w = window1000();
    EXPECT_DOUBLE_EQ(w.margin, 10);
    EXPECT_DOUBLE_EQ(w.offset, 10);
    EXPECT_DOUBLE_EQ(diagramHeight(w), 380);
    // The toolbar moves everything down: T = toolbar + m.
    EXPECT_DOUBLE_EQ(ComputeWindowMetrics(WindowSize{1000, 1040, 30, 10}).offset, 40);
}

TEST(StarLayout, SingleDimensionWinsOverAnExpandedPanel) {
    EXPECT_EQ(displayMode(false, false), DisplayMode::Normal);
    EXPECT_EQ(displayMode(false, true), DisplayMode::Expanded);
    // With both flags set the first one decides, so an expanded panel has no effect on the mode
    // while a single dimension is shown.
    EXPECT_EQ(displayMode(true, true), DisplayMode::SingleDimension);
}

TEST(StarLayout, FactPanelInEachDisplay) {
    const WindowMetrics w = window1000();
    const ControlMetrics c;
    // An empty previous layout is enough here, because Normal works out each position from the
    // window: the panel starts at 0.4 * 1000 = 400.
    const FactLayout normal = layoutFact(w, c, DisplayMode::Normal, {});
    EXPECT_EQ(normal.panel, (Rect{400, 10, 200, 380}));
    EXPECT_EQ(normal.legend, (Rect{15, 10, 190, 18}));
    EXPECT_EQ(normal.list, (Rect{5, 38, 190, 332}));

    const FactLayout single = layoutFact(w, c, DisplayMode::SingleDimension, normal);
    EXPECT_EQ(single.panel, (Rect{10, 10, 290, 380}));
    EXPECT_EQ(single.legend, (Rect{20, 10, 270, 18}));
    EXPECT_EQ(single.list, (Rect{10, 38, 270, 332}));

    // Expanded keeps the lefts and tops it had and only widens.
    const FactLayout expanded = layoutFact(w, c, DisplayMode::Expanded, normal);
    // Only the legend and list keep their lefts, 15 and 5; the panel itself moves from 400 to 10.
    // Both widths now end at 280, which is 10 short of the panel's width of 290.
    EXPECT_EQ(expanded.panel, (Rect{10, 10, 290, 380}));
    EXPECT_EQ(expanded.legend, (Rect{15, 10, 265, 18}));
    EXPECT_EQ(expanded.list, (Rect{5, 38, 275, 332}));
}

TEST(StarLayout, FourCorners) {
    const WindowMetrics w = window1000();
    const ControlMetrics c;
    std::vector<PanelLayout> panels(4, designPanel(c));
    layoutDimensions(w, c, DisplayMode::Normal, 4, -1, panels);
    // Two rows share the height of 380 with one margin between them: (380 - 10) / 2 = 185, so the
    // lower row starts at 10 + 185 + 10 = 205.
    const Rect expected[4] = {
        {10, 10, 290, 185}, {700, 10, 290, 185}, {10, 205, 290, 185}, {700, 205, 290, 185}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(panels[i].panel, expected[i]);
        EXPECT_EQ(panels[i].legend, (Rect{10, 2, 270, 18}));
        EXPECT_EQ(panels[i].tabs, (Rect{84, 21, 196, 155}));
        // The list is the tab strip's client area: left 84 + 2, top 21 + 24, width 196 - 2 * 2 and
        // height 155 - 24 - 2 = 129.
        EXPECT_EQ(panels[i].list, (Rect{86, 45, 192, 129}));
    }
    // Panels do not overlap the fact panel (0.4W .. 0.6W).
    EXPECT_LE(panels[0].panel.left + panels[0].panel.width, 400);
    EXPECT_GE(panels[1].panel.left, 600);
}

TEST(StarLayout, SingleDimensionPanelWithTheDimensionList) {
    const WindowMetrics w = window1000();
    const ControlMetrics c;
    std::vector<PanelLayout> panels(5, designPanel(c));
    layoutDimensions(w, c, DisplayMode::SingleDimension, 5, -1, panels);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(panels[i].panel, (Rect{510, 10, 480, 380}));  // all at the same place
        EXPECT_EQ(panels[i].legend, (Rect{8, 2, 464, 18}));
        EXPECT_EQ(panels[i].dimensions, (Rect{10, 86, 120, 284}));  // SSList1 on the left
        // The tabs make room for the dimension list: 10 + 120 + 10 = 140, and 140 + 330 = 470
        // leaves a margin of 10 inside the panel's 480.
        EXPECT_DOUBLE_EQ(panels[i].tabs.left, 140);
        EXPECT_DOUBLE_EQ(panels[i].tabs.top, 21);
        EXPECT_DOUBLE_EQ(panels[i].tabs.width, 330);
    }
    const StudyControlsLayout& s = panels[0].study;
    // The study controls stack without gaps: the first list ends at 161 + 75.5 = 236.5, the set
    // buttons at 260.5, the second list at 336 and the study buttons at 360.
    EXPECT_EQ(s.firstStudy, (Rect{150, 161, 310, 75.5}));
    EXPECT_EQ(s.secondStudy, (Rect{150, 260.5, 310, 75.5}));
    // Each set button is centred in a third of the 330 wide tab strip: 140 + 55 - 84 / 2 = 153,
    // then steps of 110. The two study buttons are centred in its halves in the same way: 140 +
    // 82.5 - 96 / 2 = 174.5.
    EXPECT_EQ(s.unionButton, (Rect{153, 236.5, 84, 24}));
    EXPECT_EQ(s.intersection, (Rect{263, 236.5, 84, 24}));
    EXPECT_EQ(s.difference, (Rect{373, 236.5, 84, 24}));
    EXPECT_EQ(s.createStudy, (Rect{174.5, 336, 96, 24}));
    EXPECT_EQ(s.deleteStudy, (Rect{339.5, 336, 96, 24}));
}

TEST(StarLayout, ExpandedPanelOnlyMovesThatPanel) {
    const WindowMetrics w = window1000();
    const ControlMetrics c;
    std::vector<PanelLayout> panels(4, designPanel(c));
    layoutDimensions(w, c, DisplayMode::Normal, 4, -1, panels);
    const std::vector<PanelLayout> normal = panels;
    // Index 2 is the expanded panel, where -1 meant none. The vector still holds the Normal
    // layout, which is why the other three panels can be compared with it unchanged.
    layoutDimensions(w, c, DisplayMode::Expanded, 4, 2, panels);
    EXPECT_EQ(panels[0], normal[0]);
    EXPECT_EQ(panels[1], normal[1]);
    EXPECT_EQ(panels[3], normal[3]);
    EXPECT_EQ(panels[2].panel, (Rect{510, 10, 480, 380}));
    EXPECT_EQ(panels[2].legend, (Rect{10, 2, 460, 18}));
    EXPECT_DOUBLE_EQ(panels[2].tabs.left, 84);
    EXPECT_DOUBLE_EQ(panels[2].tabs.width, 376);
    EXPECT_EQ(panels[2].study.firstStudy, (Rect{84, 161, 376, 75.5}));
    // Reducing gives back the corner.
    layoutDimensions(w, c, DisplayMode::Normal, 4, -1, panels);
    EXPECT_EQ(panels[2].panel, normal[2].panel);
}

TEST(StarLayout, TabStripHeights) {
    const WindowMetrics w = window1000();
    const ControlMetrics c;
    struct Case {
        DisplayMode mode;
        Tab tab;
        double height;
    };
    // In Normal the chosen tab makes no difference. In Expanded the study tab gets 136 instead of
    // 340.
    const Case cases[] = {
        {DisplayMode::Normal, Tab::Fields, 155},   {DisplayMode::Normal, Tab::Groups, 155},
        {DisplayMode::Normal, Tab::Studies, 155},  {DisplayMode::SingleDimension, Tab::Fields, 340},
        {DisplayMode::Expanded, Tab::Groups, 340}, {DisplayMode::Expanded, Tab::Studies, 136},
    };
    for (const Case& k : cases) {
        auto h = tabStripHeight(w, c, k.mode, k.tab);
        ASSERT_TRUE(h.has_value());
        EXPECT_DOUBLE_EQ(*h, k.height) << int(k.mode) << " " << int(k.tab);
    }
    // The study tab leaves room for the study controls below the list.
    std::vector<PanelLayout> panels(1, designPanel(c));
    layoutDimensions(w, c, DisplayMode::Expanded, 1, 0, panels);
    layoutTab(w, c, DisplayMode::Expanded, Tab::Studies, panels[0]);
    // The strip ends at 21 + 136 = 157, just above the first study list at 161.
    EXPECT_LE(panels[0].tabs.top + panels[0].tabs.height, panels[0].study.firstStudy.top);
    EXPECT_EQ(panels[0].list, tabClientArea(panels[0].tabs, c));
}

TEST(StarLayout, JoinLines) {
    const WindowMetrics w = window1000();
    const ControlMetrics c;
    const FactLayout fact = layoutFact(w, c, DisplayMode::Normal, {});
    std::vector<PanelLayout> panels(4, designPanel(c));
    layoutDimensions(w, c, DisplayMode::Normal, 4, -1, panels);
    std::vector<JoinLine> lines(4);
    layoutJoins(w, c, DisplayMode::Normal, fact, panels, JoinInput{4, 0, 0, 0}, lines);
    // Lines run from left to right: panels 0 and 2 start at their right edge, 300, and end at the
    // fact panel's left, 400; panels 1 and 3 are reached from the fact panel's right edge, 600.
    EXPECT_EQ(lines[0], (JoinLine{300, 65, 400, 58}));
    EXPECT_EQ(lines[1], (JoinLine{600, 78, 700, 65}));
    EXPECT_EQ(lines[2], (JoinLine{300, 250, 400, 78}));
    EXPECT_EQ(lines[3], (JoinLine{600, 98, 700, 240}));

    // Expanded panel 2: only its line changes, from the fact panel to the wide panel.
    const std::vector<JoinLine> normal = lines;
    layoutDimensions(w, c, DisplayMode::Expanded, 4, 2, panels);
    layoutJoins(w, c, DisplayMode::Expanded, fact, panels, JoinInput{4, 2, 0, 0}, lines);
    // The line starts at 300, the right edge of the widened fact panel (10 + 290), even though the
    // fact layout passed in is still the Normal one, whose panel ends at 600.
    EXPECT_EQ(lines[2], (JoinLine{300, 58, 510, 65}));
    EXPECT_EQ(lines[0], normal[0]);

    // Single-dimension: the line points at the chosen entry of SSList1.
    std::vector<PanelLayout> five(5, designPanel(c));
    layoutDimensions(w, c, DisplayMode::SingleDimension, 5, -1, five);
    std::vector<JoinLine> fiveLines(5);
    layoutJoins(w, c, DisplayMode::SingleDimension, fact, five, JoinInput{5, 3, 1, 17}, fiveLines);
    EXPECT_EQ(fiveLines[3], (JoinLine{300, 58, 510, 140}));
    // Lines of dimensions that are not chosen keep their default value.
    EXPECT_EQ(fiveLines[0], JoinLine{});
}

TEST(StarLayout, AVerySmallWindowKeepsTheLastPositions) {
    const ControlMetrics c;
    const WindowMetrics big = window1000();
    const FactLayout fact = layoutFact(big, c, DisplayMode::Normal, {});
    std::vector<PanelLayout> panels(5, designPanel(c));
    // Real positions are needed first, so that keeping them can be told apart from falling back to
    // the design values.
    layoutDimensions(big, c, DisplayMode::Normal, 4, -1, panels);
    const std::vector<PanelLayout> before = panels;

    for (const WindowSize& tiny : {WindowSize{1000, 10, 0, 0}, WindowSize{20, 1000, 0, 0}}) {
        const WindowMetrics w = ComputeWindowMetrics(tiny);
        for (DisplayMode m :
             {DisplayMode::Normal, DisplayMode::SingleDimension, DisplayMode::Expanded}) {
            EXPECT_EQ(layoutFact(w, c, m, fact), fact) << int(m);
            std::vector<PanelLayout> p = before;
            layoutDimensions(w, c, m, 4, 1, p);
            EXPECT_EQ(p, before) << int(m);
        }
        // Only the window with a height of 10 is expected to give no strip height; the narrow one
        // is not checked for it.
        if (tiny.innerHeight < 100) {
            EXPECT_FALSE(tabStripHeight(w, c, DisplayMode::Normal, Tab::Fields).has_value());
        }
        PanelLayout p = before[0];
        layoutTab(w, c, DisplayMode::Normal, Tab::Groups, p);
        EXPECT_EQ(p, before[0]);
    }
}

}  // namespace
