// The report area's layout for the "Full" and "Half" modes.
#include <string>
#include <vector>

#include "tests/layout/layout_fixture.h"

namespace vl::layout {
namespace {

// The main window's side, recording what the layout asks of it.
class RecordingHost : public ReportAreaHost {
  public:
    // The usable height is the second number less the third and fourth: 9000 - 600 - 400 = 8000.
    WindowSize size{12000, 9000, 600, 400};
    SpreadGeometry current;
    double p = 15;
    std::vector<std::string> calls;

    // The layout takes these three values as given and works out the rest around them: the panel
    // heights come back unchanged, and the grid's top decides how much height is left for the
    // grid.
    RecordingHost() {
        current.titlePanel.height = 300;
        current.groupPanel.height = 250;
        current.grid.top = 900;
    }
    WindowSize windowSize() const override { return size; }
    double twipsPerPixelY() const override { return p; }
    SpreadGeometry geometry() const override { return current; }
    void applyGeometry(const SpreadGeometry& g) override {
        calls.push_back("apply");
        // Keeping the applied geometry lets a later geometry() call return it, so a repeated
        // request can be recognised as already laid out.
        current = g;
    }
    void hideReport() override { calls.push_back("hide"); }
    void showReport() override { calls.push_back("show"); }
    void repaintGrid() override { calls.push_back("repaint"); }
};

TEST(WindowMetrics, DerivedFromTheInnerSize) {
    const WindowMetrics w = ComputeWindowMetrics({12000, 9000, 600, 400});
    EXPECT_DOUBLE_EQ(w.innerWidth, 12000);
    EXPECT_DOUBLE_EQ(w.height, 8000);
    // The margin is a hundredth of the height, and the offset adds it to the third number: 600 +
    // 80 = 680.
    EXPECT_DOUBLE_EQ(w.margin, 80);
    EXPECT_DOUBLE_EQ(w.offset, 680);

    // 700 - 600 - 400 would be -300, so the height stops at 0. The margin follows it to 0 and the
    // offset is left at 600.
    const WindowMetrics tiny = ComputeWindowMetrics({3000, 700, 600, 400});
    EXPECT_DOUBLE_EQ(tiny.height, 0);
    EXPECT_DOUBLE_EQ(tiny.margin, 0);
    EXPECT_DOUBLE_EQ(tiny.offset, 600);
}

TEST(WindowMetrics, FullAndHalfGeometry) {
    // H = 8000, m = 80, T = 680, p = 15; frame width 11840, grid width 11680.
    const WindowMetrics w = ComputeWindowMetrics({12000, 9000, 600, 400});
    SpreadGeometry cur;
    cur.titlePanel.height = 300;
    cur.groupPanel.height = 250;
    cur.grid.top = 900;

    // The frame keeps one margin on both sides: 12000 - 160 = 11840 wide, with its top at 680 +
    // 80. Panels and grid are placed relative to the frame and lose another 160 in width.
    const auto full = computeSpreadGeometry(w, SpreadMode::Full, cur, 15);
    ASSERT_TRUE(full.has_value());
    EXPECT_EQ(full->frame, (Rect{80, 760, 11840, 7840}));
    EXPECT_EQ(full->titlePanel, (Rect{80, 175, 11680, 300}));
    EXPECT_EQ(full->groupPanel, (Rect{80, 490, 11680, 250}));  // 175 + 15 + 300
    EXPECT_EQ(full->grid, (Rect{80, 900, 11680, 6860}));       // 7840 - 900 - 80

    // Half starts the frame 0.4 of the height below the offset. The panels and the grid's top stay
    // put, so the grid alone absorbs the lost height.
    const auto half = computeSpreadGeometry(w, SpreadMode::Half, cur, 15);
    ASSERT_TRUE(half.has_value());
    EXPECT_EQ(half->frame, (Rect{80, 3880, 11840, 4640}));  // 680 + 3200; 8000 - 3200 - 160
    EXPECT_EQ(half->titlePanel, full->titlePanel);
    EXPECT_EQ(half->groupPanel, full->groupPanel);
    EXPECT_EQ(half->grid, (Rect{80, 900, 11680, 3660}));

    // No room for the grid: nothing.
    const WindowMetrics narrow = ComputeWindowMetrics({320, 9000, 600, 400});
    // 320 less two margins for the frame and two for the grid leaves a width of exactly 0, which
    // is already refused.
    EXPECT_FALSE(computeSpreadGeometry(narrow, SpreadMode::Full, cur, 15).has_value());
}

TEST_F(LayoutTest, SetSpreadSizeMovesTheReportAndRecordsTheMode) {
    RecordingHost host;
    m().setTopLeft(9, 200);
    rg.ComputeWindowMetrics(host);
    EXPECT_DOUBLE_EQ(rg.windowMetrics().margin, 80);

    rg.SetSpreadSize(SpreadMode::Full, host);
    // The order matters: the report is moved while hidden, and the grid is repainted once it is
    // visible again.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"hide", "apply", "show", "repaint"}));
    EXPECT_EQ(host.current.frame, (Rect{80, 760, 11840, 7840}));
    EXPECT_EQ(app.reportAreaMode, "Full");
    EXPECT_EQ(m().leftCol(), 4);
    EXPECT_EQ(m().topRow(), 72);

    // Already laid out so: only the mode is recorded.
    host.calls.clear();
    rg.SetSpreadSize(SpreadMode::Full, host);
    EXPECT_TRUE(host.calls.empty());

    rg.SetSpreadSize(SpreadMode::Half, host);
    EXPECT_EQ(host.current.frame, (Rect{80, 3880, 11840, 4640}));
    EXPECT_EQ(app.reportAreaMode, "Half");
}

TEST_F(LayoutTest, DoResizeSpreadFollowsTheWindowInTheRecordedMode) {
    RecordingHost host;
    app.reportAreaMode = "Full";
    // No ComputeWindowMetrics call is needed first, because this method reads the window size
    // itself.
    rg.DoResizeSpread(host);
    EXPECT_EQ(host.current.frame, (Rect{80, 760, 11840, 7840}));

    // A wider window at the same height widens the report.
    host.size.innerWidth = 15000;
    host.calls.clear();
    rg.DoResizeSpread(host);
    EXPECT_EQ(host.current.frame, (Rect{80, 760, 14840, 7840}));
    EXPECT_EQ(host.current.grid.width, 14680);
    EXPECT_EQ(app.reportAreaMode, "Full");

    // A window too narrow for the grid changes nothing.
    host.size.innerWidth = 300;
    host.calls.clear();
    app.reportAreaMode = "Half";
    rg.DoResizeSpread(host);
    EXPECT_TRUE(host.calls.empty());
    EXPECT_EQ(host.current.frame.width, 14840);
}

TEST_F(LayoutTest, GridWithoutHeightIsNotMovedButTheModeIsRecorded) {
    RecordingHost host;
    host.current.grid.top = 5000;  // Half gives the frame 4640: no height left for the grid
    rg.ComputeWindowMetrics(host);
    rg.SetSpreadSize(SpreadMode::Half, host);
    // The grid would get 4640 - 5000 - 80 = -440, so hide, apply and show are skipped, but the
    // repaint still happens.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"repaint"}));
    EXPECT_EQ(app.reportAreaMode, "Half");
}

TEST(SpreadModeText, ReadsAndWrites) {
    EXPECT_EQ(spreadModeText(SpreadMode::Full), "Full");
    EXPECT_EQ(spreadModeText(SpreadMode::Half), "Half");
    EXPECT_EQ(spreadModeFromText("Full"), SpreadMode::Full);
    EXPECT_EQ(spreadModeFromText("half"), SpreadMode::Half);
    EXPECT_EQ(spreadModeFromText(""), SpreadMode::Half);
}

}  // namespace
}  // namespace vl::layout
