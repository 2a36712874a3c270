#pragma once
// A blank report on the sample's "Retail Sales" family (read once from a generated
// warehouse), a column builder with a recording host and window and helpers to drop items by
// column.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "layout/column_build.h"
#include "layout/headings.h"
#include "tests/layout/layout_fixture.h"
#include "tests/metadata/meta_fixture.h"

namespace vl::layout {

class ColumnsTest : public LayoutTest {
  protected:
    static void SetUpTestSuite() {
        if (family_) return;
        vltest::MetaFixture f(QStringLiteral("columns_sales"));
        ASSERT_TRUE(f.read(sample::kSalesFamily));
        family_ = new FamilyModel(f.model);
        dates_ = new DateFieldTable(f.dateFields);
    }
    static inline FamilyModel* family_ = nullptr;
    static inline DateFieldTable* dates_ = nullptr;

    ColumnsTest() : family(*family_), builder(rg, family, dates_, handler, ui, noBusy, host) {
        rg.setDimensionCount(family.dimensionCount());
        for (int d = 0; d < family.dimensionCount(); ++d)
            rg.setReportBaseGroup(d, {family.dimensions[size_t(d)].defaultGroup, QString()});
        builder.attachWindow(&window);
    }

    static DragValues attribute(const QString& table, const QString& field) {
        return {QStringLiteral("Field"), table, field, QString(), 0, QString(), -1, false};
    }
    // A fact list entry by its text, as the fact list drags it.
    DragValues fact(const QString& entry) const {
        const int pos = int(family.factList.indexOf(entry)) + 1;
        DragValues v{QStringLiteral("Field"),
                     family.factTableName,
                     entry,
                     QStringLiteral("Sum"),
                     pos,
                     QString(),
                     -1,
                     false};
        if (entry == QLatin1String("Report Columns*")) {
            v.field = QStringLiteral("Report Columns");
            v.aggregation = QStringLiteral("Column Calculation");
        } else if (entry.endsWith(QLatin1Char('*'))) {
            v.field = entry.chopped(1);
            v.aggregation = QStringLiteral("Calculation");
        }
        return v;
    }
    static DragValues group(const QString& name, int dimension, bool shift = false) {
        return {
            QStringLiteral("Group"), QString(), QString(), QString(), 0, name, dimension, shift};
    }

    // x positions of the column walk (twips, header column included).
    int leftEdge(int col) const {
        int x = rg.model().colWidth(0);
        for (int c = kFirstReportCol; c < col; ++c) x += rg.model().colWidth(c);
        return x;
    }
    int inside(int col) const { return leftEdge(col) + rg.model().colWidth(col) / 2; }
    int rightOfEnd() const { return leftEdge(rg.lastReportCol() + 1) + 50; }

    int drop(const DragValues& v, int x) { return builder.SS_DragDrop(v, x, 100); }
    int append(const DragValues& v) { return drop(v, rightOfEnd()); }

    // Everything the setup area and the results hold, to show that nothing changed.
    QString snapshot() const {
        const grid::GridModel& m = rg.model();
        return m.blockText(grid::Block::range(1, 1, std::max(1, m.lastUsedCol()),
                                              std::max(1, m.lastUsedRow()))) +
               QStringLiteral("|%1|%2").arg(rg.columnCount()).arg(rg.attributeCount());
    }

    QString baseCell(int col, int d) const { return rg.baseGroupCell(col, d); }
    QString cellFor(int d, const QString& group) const {
        const FamilyDimension& dim = family.dimensions[size_t(d)];
        return GroupCell{dim.name, group, dim.joinText, QString()}.compose();
    }

    // The report around the builder: records the status texts; the formula entry stores
    // nextFormula, or is cancelled (and deletes the column, as the real entry does).
    struct RecordingHost final : ColumnHost {
        explicit RecordingHost(ColumnsTest& test) : t(test) {}
        void status(const std::optional<QString>& p, const std::optional<QString>& v) override {
            t.builderStatuses << p.value_or("-") + "|" + v.value_or("-");
        }
        void enterColumnCalculation(int c) override {
            if (t.cancelFormula)
                t.builder.DeleteCol(c);
            else
                t.rg.SetColField(c, t.nextFormula);
        }
        ColumnsTest& t;
    };

    // The window around the builder: records the command states, the report area's
    // sizes and the Hide check marks; it has no star diagram.
    struct RecordingWindow final : ColumnWindow {
        explicit RecordingWindow(ColumnsTest& test) : t(test) {}
        void setCommandState(const QString& s) override { t.states << s; }
        void setHideChecked(bool on) override { t.checks.push_back(on); }
        void clearStudyArgument(int) override {}
        void setSpreadSize(SpreadMode m) override { t.modes << spreadModeText(m); }
        void enableFamilyList(bool) override {}
        void showOpenDimensionPanel(bool) override {}
        bool openPanelShowsStudies() const override { return false; }
        void clearStudyChoice() override {}
        ColumnsTest& t;
    };

    FamilyModel family;
    NoBusyPointer noBusy;
    RecordingHost host{*this};
    RecordingWindow window{*this};
    ColumnBuilder builder;
    QStringList states;
    QStringList modes;
    std::vector<bool> checks;
    QStringList builderStatuses;
    QString nextFormula;
    bool cancelFormula = false;
};

}  // namespace vl::layout
