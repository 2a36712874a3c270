/*
 * Computes the twip rectangles of the report area from the window's sizes and converts the layout
 * mode to and from text. ComputeWindowMetrics runs first, since computeSpreadGeometry takes its
 * margin, height and offset; neither keeps state between calls.
 */
#include "layout/window_metrics.h"

#include <algorithm>

namespace vl::layout {

QString spreadModeText(SpreadMode mode) {
    return mode == SpreadMode::Full ? QStringLiteral("Full") : QStringLiteral("Half");
}

SpreadMode spreadModeFromText(const QString& text) {
    return text.trimmed().compare(QLatin1String("Full"), Qt::CaseInsensitive) == 0
               ? SpreadMode::Full
               : SpreadMode::Half;
}

WindowMetrics ComputeWindowMetrics(const WindowSize& size) {
    WindowMetrics m;
    m.innerWidth = size.innerWidth;
    m.height = std::max(0.0, size.innerHeight - size.toolbarHeight - size.statusBarHeight);
    m.margin = m.height * 0.01;
    m.offset = size.toolbarHeight + m.margin;
    return m;
}

std::optional<SpreadGeometry> computeSpreadGeometry(const WindowMetrics& metrics, SpreadMode mode,
                                                    const SpreadGeometry& current, double p) {
    const double m = metrics.margin;
    const double H = metrics.height;
    const double frameWidth = metrics.innerWidth - 2 * m;
    const double gridWidth = frameWidth - 2 * m;
    if (gridWidth <= 0) return std::nullopt;

    // Starting from a copy keeps what is not recomputed, such as the panel heights.
    SpreadGeometry g = current;
    g.titlePanel.left = m;
    g.titlePanel.top = 2 * m + p;
    g.titlePanel.width = frameWidth - 2 * m;
    g.groupPanel.left = m;
    // The group panel starts one pixel (p) below the title panel: with m = 100, p = 15 and a title
    // height of 300, the title spans 215 to 515 and the group starts at 530.
    g.groupPanel.top = (2 * m + p) + p + current.titlePanel.height;
    g.groupPanel.width = frameWidth - 2 * m;

    g.frame.left = m;
    g.frame.width = frameWidth;
    if (mode == SpreadMode::Full) {
        g.frame.top = metrics.offset + m;
        g.frame.height = H - 2 * m;
    } else {
        g.frame.top = metrics.offset + 0.4 * H;
        // With H = 10000 and m = 100 the frame starts 4000 below the offset and is 5800 high.
        g.frame.height = H - 0.4 * H - 2 * m;
    }
    g.grid.left = m;
    g.grid.width = gridWidth;
    g.grid.top = current.grid.top;
    g.grid.height = g.frame.height - current.grid.top - m;
    return g;
}

}  // namespace vl::layout
