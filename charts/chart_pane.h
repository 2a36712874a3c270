#pragma once
// The chart pane beside or below the report grid: the chart (a QChartView), the chart's
// options (type, break rows, place, the column of a pie), the note when rows were left
// out, and the buttons that save the chart as PNG or SVG and copy it to the clipboard.
// The pane only shows and reports: a change of an option and a button go to the
// callbacks; ReportChart (report_chart.h) decides what happens.
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

#include "charts/chart_data.h"
#include "charts/chart_settings.h"

class QChart;
class QChartView;

namespace vl::charts {

class ChartPane : public QWidget {
  public:
    explicit ChartPane(QWidget* parent = nullptr);

    // Shows a new chart of `chartData`; the option boxes show `settings`. `dataColumns` are
    // the letters and headings a pie may show.
    void showChart(const ChartData& chartData, const ChartSettings& settings,
                   const std::vector<std::pair<QString, QString>>& dataColumns);
    // Shows `text` instead of a chart (a report without results).
    void showMessage(const QString& text, const ChartSettings& settings);

    QChart* chart() const;
    QChartView* view() const { return view_; }
    QComboBox* typeBox() const { return type_; }
    QComboBox* breakRowsBox() const { return breaks_; }
    QComboBox* placeBox() const { return place_; }
    QComboBox* pieColumnBox() const { return pie_; }
    QLabel* noteLabel() const { return note_; }
    QPushButton* pngButton() const { return png_; }
    QPushButton* svgButton() const { return svg_; }
    QPushButton* copyButton() const { return copy_; }

    std::function<void(const ChartSettings&)> onSettingsChanged;
    std::function<void()> onSavePng;
    std::function<void()> onSaveSvg;
    std::function<void()> onCopy;

  private:
    void showSettings(const ChartSettings& settings,
                      const std::vector<std::pair<QString, QString>>& dataColumns);
    void optionChanged();
    void setChart(QChart* chart);

    QComboBox* type_;
    QComboBox* breaks_;
    QComboBox* place_;
    QComboBox* pie_;
    QLabel* note_;
    QPushButton* png_;
    QPushButton* svg_;
    QPushButton* copy_;
    QChartView* view_;
    ChartSettings settings_;
    bool filling_ = false;  // the boxes are being set from the settings
};

}  // namespace vl::charts
