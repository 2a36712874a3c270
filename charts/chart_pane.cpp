/*
 * Builds the pane's widgets once, then swaps in a newly built chart whenever showChart or
 * showMessage is called. Both first copy the settings into the option boxes with filling_ set, so
 * that these changes are not taken for the user's. A real change runs through optionChanged, which
 * works out new settings from the boxes, keeps them in settings_ and hands them to
 * onSettingsChanged. The hover handlers rely on buildChart adding its series in the order of
 * ChartData::series.
 */
#include "charts/chart_pane.h"

#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCursor>
#include <QHBoxLayout>
#include <QLineSeries>
#include <QPieSeries>
#include <QPieSlice>
#include <QToolTip>
#include <QVBoxLayout>

#include "charts/chart_render.h"

namespace vl::charts {

namespace {

QComboBox* box(QWidget* parent, const char* name, const QStringList& items) {
    auto* b = new QComboBox(parent);
    b->setObjectName(QLatin1String(name));
    b->addItems(items);
    return b;
}

QPushButton* button(QWidget* parent, const char* name, const QString& caption) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

void tip(const QString& category, const QString& series, double value, const QString& spec) {
    QString name = series;
    name.replace(QLatin1Char('\n'), QLatin1Char(' '));
    QToolTip::showText(QCursor::pos(), category + "\n" + name + ": " + valueText(value, spec));
}

}  // namespace

ChartPane::ChartPane(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ChartPane"));
    // The entries of the type, break row and place boxes stand in the order of their enums, since
    // showSettings and optionChanged cast between index and enum value: Line is entry 1, Pie entry
    // 2.
    type_ = box(this, "ChartType",
                {QStringLiteral("Bar"), QStringLiteral("Line"), QStringLiteral("Pie")});
    breaks_ = box(
        this, "ChartBreakRows",
        {QStringLiteral("Leave out break rows"), QStringLiteral("Break rows as their own series")});
    place_ = box(this, "ChartPlace",
                 {QStringLiteral("Beside the report"), QStringLiteral("Below the report")});
    pie_ = new QComboBox(this);
    pie_->setObjectName(QStringLiteral("ChartPieColumn"));
    note_ = new QLabel(this);
    note_->setObjectName(QStringLiteral("ChartNote"));
    png_ = button(this, "ChartSavePng", QStringLiteral("Save as PNG..."));
    svg_ = button(this, "ChartSaveSvg", QStringLiteral("Save as SVG..."));
    copy_ = button(this, "ChartCopy", QStringLiteral("Copy"));
    view_ = new QChartView(new QChart, this);
    view_->setObjectName(QStringLiteral("ChartView"));
    view_->setRenderHint(QPainter::Antialiasing);

    auto* options = new QHBoxLayout;
    options->addWidget(type_);
    options->addWidget(pie_);
    options->addWidget(breaks_);
    options->addWidget(place_);
    options->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(note_, 1);
    buttons->addWidget(png_);
    buttons->addWidget(svg_);
    buttons->addWidget(copy_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addLayout(options);
    layout->addWidget(view_, 1);
    layout->addLayout(buttons);

    // Connected after the boxes have their entries, as filling an empty combo box changes its
    // index and would already call optionChanged.
    for (QComboBox* b : {type_, breaks_, place_, pie_})
        connect(b, &QComboBox::currentIndexChanged, this, [this] { optionChanged(); });
    connect(png_, &QPushButton::clicked, this, [this] {
        if (onSavePng) onSavePng();
    });
    connect(svg_, &QPushButton::clicked, this, [this] {
        if (onSaveSvg) onSaveSvg();
    });
    connect(copy_, &QPushButton::clicked, this, [this] {
        if (onCopy) onCopy();
    });
}

QChart* ChartPane::chart() const { return view_->chart(); }

void ChartPane::setChart(QChart* chart) {
    QChart* old = view_->chart();
    view_->setChart(chart);  // the view takes the new chart, the old one is ours to delete
    delete old;
}

// Combo boxes emit currentIndexChanged when set from code too, so filling_ must stay true from the
// first setter to the last; otherwise half-set boxes would be read back as the user's choice.
void ChartPane::showSettings(const ChartSettings& s,
                             const std::vector<std::pair<QString, QString>>& dataColumns) {
    filling_ = true;
    settings_ = s;
    type_->setCurrentIndex(int(s.type));
    breaks_->setCurrentIndex(int(s.breakRows));
    place_->setCurrentIndex(int(s.placement));
    pie_->clear();
    for (const auto& [letter, heading] : dataColumns) {
        QString h = heading;
        h.replace(QLatin1Char('\n'), QLatin1Char(' '));
        pie_->addItem(letter + ": " + h, letter);
    }
    // The letter is the item's data. A letter that is not in the list, or none, selects the first
    // entry; with no columns the box stays empty at index -1.
    const int chosen = pie_->findData(s.pieColumn);
    pie_->setCurrentIndex(chosen >= 0 ? chosen : 0);
    pie_->setVisible(s.type == ChartType::Pie);
    breaks_->setEnabled(s.type != ChartType::Pie);
    filling_ = false;
}

void ChartPane::optionChanged() {
    if (filling_) return;
    ChartSettings s = settings_;
    s.type = ChartType(std::max(type_->currentIndex(), 0));
    s.breakRows = ChartBreakRows(std::max(breaks_->currentIndex(), 0));
    s.placement = ChartPlacement(std::max(place_->currentIndex(), 0));
    // Entry 0 is stored as an empty letter, meaning the first shown column. A later entry counts
    // only while the type is Pie, and index -1 (no columns, as after showMessage) leaves the
    // stored letter alone. With the entries B, C, D, choosing D stores "D" and going back to B
    // stores an empty letter.
    if (s.type == ChartType::Pie && pie_->currentIndex() > 0)
        s.pieColumn = pie_->currentData().toString();
    else if (pie_->currentIndex() == 0)
        s.pieColumn.clear();
    if (s == settings_) return;
    settings_ = s;
    if (onSettingsChanged) onSettingsChanged(s);
}

void ChartPane::showMessage(const QString& text, const ChartSettings& settings) {
    showSettings(settings, {});
    auto* chart = new QChart;
    chart->setTitle(text);
    setChart(chart);
    note_->clear();
}

void ChartPane::showChart(const ChartData& chartData, const ChartSettings& settings,
                          const std::vector<std::pair<QString, QString>>& dataColumns) {
    showSettings(settings, dataColumns);
    QChart* chart = buildChart(chartData, settings);
    setChart(chart);
    note_->setText(chartData.note);
    const QStringList categories = chartData.categories;

    // Tooltips in the column's own display format.
    const QList<QAbstractSeries*> all = chart->series();
    for (QAbstractSeries* series : all) {
        if (auto* bars = qobject_cast<QBarSeries*>(series)) {
            // One spec per bar set, in the order in which buildChart appends the sets, so a set's
            // position finds its spec.
            std::vector<QString> specs;
            for (const ChartSeriesData& s : chartData.series) specs.push_back(s.formatSpec);
            // The handlers keep plain pointers to their series. The series is also the sender, so
            // when setChart deletes the old chart, its series and their connections go with it.
            connect(bars, &QBarSeries::hovered, view_,
                    [bars, specs, categories](bool on, int index, QBarSet* set) {
                        const int k = int(bars->barSets().indexOf(set));
                        if (!on || k < 0 || index < 0 || index >= categories.size()) return;
                        tip(categories[index], set->label(), set->at(index), specs[size_t(k)]);
                    });
        } else if (auto* line = qobject_cast<QLineSeries*>(series)) {
            // buildChart adds one line per data series in the same order, so the position among
            // the chart's series is also the position in chartData.series.
            const int k = int(all.indexOf(series));
            const QString spec = chartData.series[size_t(k)].formatSpec;
            connect(line, &QLineSeries::hovered, view_,
                    [line, spec, categories](const QPointF& p, bool on) {
                        // A line's x values are category indexes and the cursor may be between two
                        // points: 2.4 gives category 2, 2.6 category 3.
                        const int index = int(std::lround(p.x()));
                        if (!on || index < 0 || index >= categories.size()) return;
                        tip(categories[index], line->name(), p.y(), spec);
                    });
        } else if (auto* pie = qobject_cast<QPieSeries*>(series)) {
            // A pie series exists only when the data was not empty, so front() is valid here.
            const QString spec = chartData.series.front().formatSpec;
            connect(pie, &QPieSeries::hovered, view_, [pie, spec](QPieSlice* slice, bool on) {
                slice->setExploded(on);
                if (on)
                    tip(slice->label().section(QStringLiteral(": "), 0, 0), pie->name(),
                        slice->value(), spec);
            });
        }
    }
}

}  // namespace vl::charts
