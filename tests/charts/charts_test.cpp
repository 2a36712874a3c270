// The chart of a report: its settings in the report definition (read by the program's own
// definition reader, which knows nothing of charts), the values it takes from a report
// grid, the formats of its axis and tooltips, and the PNG and SVG files drawn offscreen.
#include <gtest/gtest.h>

#include "tests/app/qt_print.h"

#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QFileInfo>
#include <QImage>
#include <QSet>
#include <QSvgRenderer>

#include <memory>

#include "charts/chart_data.h"
#include "charts/chart_render.h"
#include "charts/chart_settings.h"
#include "layout/formats.h"
#include "layout/report_grid.h"
#include "reports/report_definition.h"
#include "tests/reports/report_fixture.h"
#include "tools/sample_reports.h"

namespace vl::charts {
namespace {

using layout::ReportGrid;
namespace row = layout::row;

TEST(ChartSettingsText, RoundTripsAndIgnoresWhatItDoesNotKnow) {
    ChartSettings pie;
    pie.type = ChartType::Pie;
    pie.pieColumn = "C";
    ChartSettings lineBelow;
    lineBelow.type = ChartType::Line;
    lineBelow.breakRows = ChartBreakRows::Series;
    lineBelow.placement = ChartPlacement::Below;
    for (const ChartSettings& s : {ChartSettings{}, pie, lineBelow}) {
        const QString text = s.toText();
        EXPECT_FALSE(text.contains('\t') || text.contains('\r') || text.contains('\n'));
        EXPECT_EQ(ChartSettings::fromText(text), s) << text.toStdString();
    }
    EXPECT_EQ(ChartSettings{}.toText(), "type=bar;breaks=omit;place=right;pie=");
    // Later keys are ignored; case does not matter; no known type is no chart.
    const auto later = ChartSettings::fromText("TYPE=Line;colour=blue;place=below;stack=1");
    ASSERT_TRUE(later);
    EXPECT_EQ(later->type, ChartType::Line);
    EXPECT_EQ(later->placement, ChartPlacement::Below);
    EXPECT_FALSE(ChartSettings::fromText(""));
    EXPECT_FALSE(ChartSettings::fromText("type=radar;place=below"));
}

class ChartsTest : public reports::test::ReportFixture {
  protected:
    // A grid holding the sample report `file` as the definition reader loads it.
    std::unique_ptr<ReportGrid> loaded(const QString& definition) {
        auto g = std::make_unique<ReportGrid>(eh);
        g->ClearSetupArea(layout::PrintingSpecs::defaults("Arial"));
        reports::CurrentReport cur;
        cur.header = reports::ExtractRepDefVars(definition);
        cur.definitionText = definition;
        cur.loaded = true;
        EXPECT_TRUE(reports::LoadSSFromRepDef(eh, g->model(), cur, "ACCESS"));
        g->setColumnCount(cur.header.columns);
        g->setAttributeCount(cur.header.attributes);
        g->setDimensionCount(cur.header.dimensions);
        return g;
    }
    static QString sampleDefinition(const QString& file) {
        for (const sample::SampleReport& r : sample::sampleReports())
            if (r.fileName == file) return r.definitionText;
        ADD_FAILURE() << file.toStdString();
        return {};
    }
};

// A report file with chart settings and one without are the same definition to the
// program's definition reader, which knows nothing of charts: same header, same setup
// rows, same layout of the text; only row 71 differs, and a program that saves the
// definition back keeps that row.
TEST_F(ChartsTest, ChartSettingsLiveInARowOlderReadersLeaveAlone) {
    const QString old = sampleDefinition("rep00001.qry");
    std::unique_ptr<ReportGrid> plain = loaded(old);
    // Both directions: a file without settings opens without a chart...
    EXPECT_FALSE(readChartSettings(*plain));

    ChartSettings s;
    s.type = ChartType::Line;
    s.placement = ChartPlacement::Below;
    writeChartSettings(*plain, s);
    const int n = plain->columnCount();
    const QString withChart = reports::GetRepDefFromSS(plain->model(), n);

    const QStringList before = old.split("\r\n");
    const QStringList after = withChart.split("\r\n");
    ASSERT_EQ(after.size(), before.size());
    ASSERT_EQ(after.size(), 72);  // 71 rows and the final CR LF
    for (int i = 0; i < 71; ++i) {
        EXPECT_EQ(after[i].count('\t'), n + 2) << i + 1;
        if (i != 70) {
            EXPECT_EQ(after[i], before[i]) << i + 1;
        }
    }
    EXPECT_EQ(after[70].section('\t', 0, 1), "Chart Settings:\t" + s.toText());

    const reports::DefinitionHeader h0 = reports::ExtractRepDefVars(old);
    const reports::DefinitionHeader h1 = reports::ExtractRepDefVars(withChart);
    EXPECT_EQ(h1.descriptor, h0.descriptor);
    EXPECT_EQ(h1.family, h0.family);
    EXPECT_EQ(h1.title, h0.title);
    EXPECT_EQ(h1.columns, h0.columns);
    EXPECT_EQ(h1.dimensions, h0.dimensions);
    EXPECT_EQ(h1.attributes, h0.attributes);
    EXPECT_EQ(h1.velmoraVersion, h0.velmoraVersion);
    EXPECT_TRUE(reports::headerRefusal(withChart, h1).isEmpty());

    // ...and a file with settings opens with every setup value of the file without them.
    std::unique_ptr<ReportGrid> reopened = loaded(withChart);
    std::unique_ptr<ReportGrid> original = loaded(old);
    for (int r = 1; r <= 70; ++r)
        for (int c = 1; c <= 3 + n; ++c)
            EXPECT_EQ(reopened->model().text(c, r), original->model().text(c, r)) << c << "," << r;
    EXPECT_EQ(readChartSettings(*reopened), s);
    // Saved back by a reader that only pastes and copies the block, the row stays.
    EXPECT_EQ(reports::GetRepDefFromSS(reopened->model(), n), withChart);

    // Removing the chart gives the old definition back exactly.
    writeChartSettings(*reopened, std::nullopt);
    EXPECT_EQ(reports::GetRepDefFromSS(reopened->model(), n), old);
}

TEST_F(ChartsTest, DefaultIsALineForDatesAndBarsOtherwise) {
    EXPECT_EQ(defaultChartSettings(*loaded(sampleDefinition("rep00006.qry")), "").type,
              ChartType::Line);
    EXPECT_EQ(defaultChartSettings(*loaded(sampleDefinition("rep00001.qry")), "").type,
              ChartType::Bar);
    // A field of the time dimension that is not a date.
    std::unique_ptr<ReportGrid> g = loaded(sampleDefinition("rep00001.qry"));
    EXPECT_EQ(defaultChartSettings(*g, "PERIOD").type, ChartType::Bar);
    EXPECT_EQ(defaultChartSettings(*g, g->GetColTable(4)).type, ChartType::Line);
}

// A run report as the calculation pass leaves it, written by hand: row headers region and
// store, sales in currency (number cells), a share in percent ("%" texts), a break row
// after every ten stores and the grand total.
class ChartDataTest : public ChartsTest {
  protected:
    void SetUp() override {
        g.ClearSetupArea(layout::PrintingSpecs::defaults("Arial"));
        g.setColumnCount(4);
        g.setAttributeCount(2);
        g.SetFormatSpec(6, "$#,##0.00");
        g.SetFormatSpec(7, "0.00%");
        g.model().setText(4, row::kHeading, "Region");
        g.model().setText(5, row::kHeading, "Store");
        g.model().setText(6, row::kHeading, "Sum of\rSales");
        g.model().setText(7, row::kHeading, "Share");
        g.model().setCellFormat(grid::Block::range(6, 73, 6, 300),
                                grid::CellFormat::number(2, true, true));
        int r = 73;
        for (int i = 0; i < kStores; ++i) {
            g.model().setText(4, r, QString("R%1").arg(i / 10));
            g.model().setText(5, r, QString("S%1").arg(i));
            g.model().setNumber(6, r, 1000.25 * (i + 1));
            g.model().setCellFormat(grid::Block::cell(7, r), grid::CellFormat::staticText());
            g.model().setText(7, r, QString::number(0.5 * i, 'f', 2) + "%");
            ++r;
            if (i % 10 == 9) {
                g.model().setText(1, r, "break");
                g.model().setNumber(2, r, r);
                g.model().setText(4, r, QString("Total R%1").arg(i / 10));
                g.model().setNumber(6, r, 99.5);
                ++r;
            }
        }
        g.model().setText(1, r, "break");
        g.model().setNumber(2, r, 999999);
        g.model().setText(4, r, "Grand Break By");
        g.model().setNumber(6, r, 123456);
    }
    static constexpr int kStores = 60;
    ReportGrid g{eh};
};

TEST_F(ChartDataTest, ValuesComeFromTheCellsAndTheLimitIsSaid) {
    const ChartData d = chartData(g, ChartSettings{});
    ASSERT_EQ(d.series.size(), 2u);
    EXPECT_EQ(d.series[0].name, "Sum of\nSales");
    EXPECT_EQ(d.series[1].name, "Share");
    EXPECT_EQ(d.rowsInReport, kStores);
    ASSERT_EQ(d.categories.size(), kChartCategoryLimit);
    EXPECT_EQ(d.note, "Showing the first 50 of 60 rows.");
    for (int i = 0; i < kChartCategoryLimit; ++i) {
        EXPECT_EQ(d.categories[i], QString("R%1 / S%2").arg(i / 10).arg(i));
        EXPECT_EQ(d.series[0].values[size_t(i)], 1000.25 * (i + 1));
        ASSERT_TRUE(d.series[1].values[size_t(i)]);
        EXPECT_NEAR(*d.series[1].values[size_t(i)], 0.5 * i, 1e-9);  // as shown, 4.5 for 4.50%
    }
    EXPECT_EQ(d.valueFormat(), "$#,##0.00");

    // Break rows as their own series: in their places, the grand total still left out.
    ChartSettings s;
    s.breakRows = ChartBreakRows::Series;
    const ChartData b = chartData(g, s);
    ASSERT_EQ(b.series.size(), 4u);
    EXPECT_TRUE(b.series[1].breakRows);
    EXPECT_EQ(b.rowsInReport, kStores + kStores / 10);
    EXPECT_EQ(b.categories[10], "Total R0");
    EXPECT_FALSE(b.series[0].values[10]);
    EXPECT_EQ(b.series[1].values[10], 99.5);
    EXPECT_EQ(b.series[0].values[9], 10002.5);
    EXPECT_FALSE(b.series[1].values[9]);
    EXPECT_FALSE(b.categories.contains("Grand Break By"));

    // A pie shows the chosen column; a hidden column is left out.
    s = ChartSettings{};
    s.type = ChartType::Pie;
    s.pieColumn = "D";
    const ChartData p = chartData(g, s);
    ASSERT_EQ(p.series.size(), 1u);
    EXPECT_EQ(p.series[0].name, "Share");
    g.SetHideFlag(6, "True");
    const ChartData h = chartData(g, ChartSettings{});
    ASSERT_EQ(h.series.size(), 1u);
    EXPECT_EQ(h.series[0].gridCol, 7);
}

TEST_F(ChartDataTest, BarsCarryTheValuesAndTheAxisTheFormat) {
    const ChartData d = chartData(g, ChartSettings{});
    std::unique_ptr<QChart> chart(buildChart(d, ChartSettings{}));
    ASSERT_EQ(chart->series().size(), 1);
    auto* bars = qobject_cast<QBarSeries*>(chart->series().first());
    ASSERT_NE(bars, nullptr);
    ASSERT_EQ(bars->barSets().size(), 2);
    EXPECT_EQ(bars->barSets()[0]->label(), "Sum of\nSales");
    ASSERT_EQ(bars->barSets()[0]->count(), kChartCategoryLimit);
    EXPECT_EQ(bars->barSets()[0]->at(3), 4001.0);
    EXPECT_NEAR(bars->barSets()[1]->at(3), 1.5, 1e-9);
}

TEST(ChartFormats, AxisAndTooltipsShowTheColumnsFormat) {
    struct Case {
        const char* spec;
        double value;
        const char* axis;
        const char* text;
    } cases[] = {
        {"$#,##0.00", 1234.5, "$%.2f", "$1,234.50"}, {"0.00%", 4.27, "%.2f%%", "4.27%"},
        {"0.0%", 12.34, "%.1f%%", "12.3%"},          {"#,##0", 12345.4, "%.0f", "12,345"},
        {"R0.00", 7.5, "R %.2f", "R 7.50"},          {"0", 3.6, "%.0f", "4"},
        {"mmm d, yyyy", 2.5, "%.2f", "2.50"},        {"weird", 2.5, "%.2f", "2.50"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(axisLabelFormat(c.spec), c.axis) << c.spec;
        EXPECT_EQ(valueText(c.value, c.spec), c.text) << c.spec;
    }
}

TEST_F(ChartDataTest, PngAndSvgFilesHaveTheSizeAskedFor) {
    const QSize size(640, 360);
    for (ChartType type : {ChartType::Bar, ChartType::Line, ChartType::Pie}) {
        ChartSettings s;
        s.type = type;
        const ChartData d = chartData(g, s);
        const QString png = dir + "/chart-" + chartTypeWord(type) + ".png";
        const QString svg = dir + "/chart-" + chartTypeWord(type) + ".svg";
        ASSERT_TRUE(saveChartPng(d, s, size, png));
        ASSERT_TRUE(saveChartSvg(d, s, size, svg));
        const QImage image(png);
        EXPECT_EQ(image.size(), size);
        // Something is drawn: far more than a background and a frame.
        QSet<QRgb> colours;
        for (int y = 0; y < image.height(); y += 3)
            for (int x = 0; x < image.width(); x += 3) colours.insert(image.pixel(x, y));
        EXPECT_GT(colours.size(), 20) << chartTypeWord(type).toStdString();
        QSvgRenderer renderer(svg);
        EXPECT_TRUE(renderer.isValid());
        EXPECT_EQ(renderer.viewBox(), QRect(QPoint(0, 0), size));
        const QByteArray text = reports::test::ReportFixture::readBytes(svg);
        EXPECT_GT(text.size(), 2000);
        EXPECT_TRUE(text.contains("<svg"));
    }
    // A place that cannot be written.
    EXPECT_FALSE(saveChartPng(chartData(g, {}), {}, size, dir + "/no/such/folder/c.png"));
    EXPECT_FALSE(saveChartSvg(chartData(g, {}), {}, size, dir + "/no/such/folder/c.svg"));
}

}  // namespace
}  // namespace vl::charts
