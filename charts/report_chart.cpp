/*
 * Keeps the chart pane in step with the report grid and carries out what the pane's buttons and
 * options ask for. The options live in the grid, not in this object, so they are read afresh
 * through settings(). Changes to the grid go through a timer to refresh; the menu command and
 * setSettings write the options, tell the host and refresh at once. Saving, copying and printing
 * build their data anew from the grid and do not use the chart on screen.
 */
#include "charts/report_chart.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <QRegularExpression>

#include "app/error_handler.h"
#include "charts/chart_render.h"
#include "layout/report_grid.h"
#include "layout/shown_report.h"

namespace vl::charts {

namespace {

const QString kNoResults = QStringLiteral("Run the report to see its chart.");

}  // namespace

ReportChart::ReportChart(layout::ReportGrid& grid, ErrorHandler& errors, ChartHost& host,
                         QWidget* paneParent)
    : grid_(grid), errors_(errors), host_(host), pane_(new ChartPane(paneParent)) {
    pane_->hide();
    pane_->onSettingsChanged = [this](const ChartSettings& s) { setSettings(s); };
    pane_->onSavePng = [this] { savePicture(false); };
    pane_->onSaveSvg = [this] { savePicture(true); };
    pane_->onCopy = [this] { copyToClipboard(); };
    timer_.setSingleShot(true);
    timer_.setInterval(0);
    connect(&timer_, &QTimer::timeout, this, [this] {
        if (host_.running()) {
            timer_.start(100);  // a report is running: look again shortly
            return;
        }
        refresh();
    });
    grid_.model().addObserver(this);
    schedule();
}

ReportChart::~ReportChart() { grid_.model().removeObserver(this); }

void ReportChart::gridChanged(const grid::GridChange&) { schedule(); }

// A timer already waiting is left alone, which gathers a burst of changes into one refresh and
// keeps the 100 ms wait during a run. start(0) also sets the interval back to 0 after such a wait.
void ReportChart::schedule() {
    if (!timer_.isActive()) timer_.start(0);
}

std::optional<ChartSettings> ReportChart::settings() const { return readChartSettings(grid_); }

bool ReportChart::hasChart() const { return settings().has_value(); }

// Works as a switch. Switching off empties the settings row, so the old options are gone and the
// next chart starts from the defaults.
void ReportChart::mnuChart_Click() {
    errors_.RecordAction(QStringLiteral("Chart"));
    if (hasChart()) {
        writeChartSettings(grid_, std::nullopt);
    } else {
        writeChartSettings(grid_, defaultChartSettings(grid_, host_.timeDimensionTable()));
    }
    host_.reportChanged();
    refresh();
}

void ReportChart::setSettings(const ChartSettings& s) {
    // Equal options end here, before an action is recorded or the host is told of a change.
    if (settings() == s) return;
    errors_.RecordAction(QStringLiteral("Chart Options"));
    writeChartSettings(grid_, s);
    host_.reportChanged();
    refresh();
}

ChartData ReportChart::data() const {
    const std::optional<ChartSettings> s = settings();
    return s ? chartData(grid_, *s) : ChartData{};
}

std::vector<std::pair<QString, QString>> ReportChart::dataColumns() const {
    std::vector<std::pair<QString, QString>> out;
    // The letter becomes the pie box's item data and from there ChartSettings::pieColumn.
    for (const layout::ShownColumn& c : layout::shownColumns(grid_))
        if (!c.rowHeader) out.emplace_back(grid::columnName(c.gridCol - 3), c.heading);
    return out;
}

void ReportChart::refresh() {
    // This pass covers the changes so far, including a write to the settings row just before the
    // call, so a waiting one is dropped.
    timer_.stop();
    if (!pane_) return;
    const std::optional<ChartSettings> s = settings();
    if (!s) {
        pane_->hide();
        // Forgetting the place makes the next chart call placePane again, even with the same
        // placement.
        placedAt_.reset();
        if (shown_) host_.chartShown(false);
        shown_ = false;
        return;
    }
    if (!placedAt_ || *placedAt_ != s->placement) {
        host_.placePane(pane_, s->placement == ChartPlacement::Below);
        placedAt_ = s->placement;
    }
    pane_->show();
    if (!shown_) host_.chartShown(true);
    shown_ = true;
    const ChartData d = chartData(grid_, *s);
    if (d.empty())
        pane_->showMessage(kNoResults, *s);
    else
        pane_->showChart(d, *s, dataColumns());
}

// Gives false without a chart. Empty data is not refused: the picture then shows just the title.
bool ReportChart::savePng(const QString& path, QSize size) const {
    const std::optional<ChartSettings> s = settings();
    return s && saveChartPng(chartData(grid_, *s), *s, size, path);
}

bool ReportChart::saveSvg(const QString& path, QSize size) const {
    const std::optional<ChartSettings> s = settings();
    return s && saveChartSvg(chartData(grid_, *s), *s, size, path);
}

bool ReportChart::savePicture(bool svg) {
    errors_.RecordAction(svg ? QStringLiteral("Save Chart as SVG")
                             : QStringLiteral("Save Chart as PNG"));
    if (!hasChart()) return false;
    FileDialogSpec spec;
    spec.title = svg ? QStringLiteral("Save Chart as SVG") : QStringLiteral("Save Chart as PNG");
    QString name = grid_.headerValue(layout::row::kReportTitle).trimmed();
    // These characters are not allowed in Windows file names: "Sales: Q1/Q2" becomes "Sales_
    // Q1_Q2".
    name.replace(QRegularExpression(QStringLiteral("[/\\\\:*?\"<>|]")), QStringLiteral("_"));
    spec.fileName = (name.isEmpty() ? QStringLiteral("chart") : name) +
                    (svg ? QStringLiteral(".svg") : QStringLiteral(".png"));
    spec.filter =
        svg ? QStringLiteral("SVG image (*.svg)|*.svg") : QStringLiteral("PNG image (*.png)|*.png");
    spec.defaultExtension = svg ? QStringLiteral(".svg") : QStringLiteral(".png");
    spec.mustExist = true;
    const std::optional<QString> path = errors_.ui().saveFileDialog(spec);
    // A cancelled dialog gives false without a message; the message box is for a failed save.
    if (!path || path->isEmpty()) return false;
    const bool ok = svg ? saveSvg(*path) : savePng(*path);
    if (!ok)
        errors_.ui().msgBox(
            "The chart could not be saved to " + QDir::toNativeSeparators(*path) + ".", Buttons::OK,
            Icon::Exclamation);
    return ok;
}

bool ReportChart::copyToClipboard() {
    errors_.RecordAction(QStringLiteral("Copy Chart"));
    const std::optional<ChartSettings> s = settings();
    if (!s) return false;
    const ChartData d = chartData(grid_, *s);
    if (d.empty()) return false;
    const QImage image = chartImage(d, *s, kChartPictureSize);
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
    QGuiApplication::clipboard()->setImage(image);
    return true;
}

// Without a chart data() gives an empty ChartData, so this one test covers both cases.
bool ReportChart::wantsPrintedPage() const { return !data().empty(); }

void ReportChart::paintPrintedPage(QPainter& painter, double left, double top, double width,
                                   double height, double unitsPerPoint) const {
    const std::optional<ChartSettings> s = settings();
    if (!s) return;
    const ChartData d = chartData(grid_, *s);
    // The chart is laid out at screen size and scaled onto the page, so that its fonts
    // keep their proportion to the chart.
    const QSizeF page(width * unitsPerPoint, height * unitsPerPoint);
    // The chart takes the full width and the height that keeps the picture's proportions, limited
    // to the page: a picture twice as wide as high on a page of 500 by 700 units gets 500 by 250.
    const QRectF target(left * unitsPerPoint, top * unitsPerPoint, page.width(),
                        std::min(page.height(), page.width() * kChartPictureSize.height() /
                                                    double(kChartPictureSize.width())));
    painter.save();
    // Moving before scaling keeps the offset in page units; the other way round it would be scaled
    // too.
    painter.translate(target.topLeft());
    painter.scale(target.width() / kChartPictureSize.width(),
                  target.height() / kChartPictureSize.height());
    paintChart(painter, QRectF(QPointF(0, 0), QSizeF(kChartPictureSize)), d, *s);
    painter.restore();
}

}  // namespace vl::charts
