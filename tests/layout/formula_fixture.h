#pragma once
// A blank report grid with the formula and format code over it, a scripted error protocol
// and a recording status bar; helpers that define columns and fill atoms as a run would.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/app_state.h"
#include "app/error_handler.h"
#include "app/settings.h"
#include "app/status_display.h"
#include "app/utility.h"
#include "grid/text_measurer.h"
#include "layout/formats.h"
#include "layout/formula_columns.h"
#include "layout/report_grid.h"
#include "tests/layout/column_removal.h"
#include "tests/support/recording_status_host.h"
#include "tests/support/test_env.h"
#include "ui/scripted_interaction.h"
#include "ui/status_bar.h"

#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace vl::layout {

class FormulaTest : public ::testing::Test {
  protected:
    FormulaTest() {
        app.applicationFolder = vltest::freshDir(QStringLiteral("app"));
        rg.model().setTextMeasurer(std::make_shared<grid::FixedWidthMeasurer>(100));
        rg.ClearSetupArea(PrintingSpecs::defaults(QStringLiteral("Arial")));
    }

    grid::GridModel& m() { return rg.model(); }
    int S() const { return rg.stride(); }

    // n report columns, a of them row headers with the texts "R1", "R2", ... in rows
    // 73 .. 72 + rows.
    void report(int n, int a, int rows) {
        rg.setColumnCount(n);
        rg.setAttributeCount(a);
        rg.setDimensionCount(1);
        for (int c = kFirstReportCol; c < kFirstReportCol + a; ++c) {
            rg.SetColTable(c, QStringLiteral("Dim"));
            rg.SetColField(c, QStringLiteral("Name%1").arg(c));
            rg.SetColDataType(c, 10);
            rg.SetAggregationType(c, QString());
            for (int r = 0; r < rows; ++r)
                m().setText(c, row::kFirstResult + r, QStringLiteral("R%1").arg(r + 1));
        }
    }

    // A data column with m atoms (fields F1..Fm of the fact table) and, with a comparison,
    // its comparison companions.
    void dataColumn(int c, const QString& agg, const QString& compare = {}, bool reverse = false,
                    const QString& format = QStringLiteral("0"), const QString& atomCount = {}) {
        rg.SetColTable(c, QStringLiteral("Fact"));
        rg.SetColField(c,
                       agg == kAggCalculation ? QStringLiteral("Margin") : QStringLiteral("Sales"));
        rg.SetColDataType(c, 6);
        rg.SetAggregationType(c, agg);
        rg.SetCompareType(c, compare);
        rg.SetReverseFlag(c, reverse ? kTrue : kFalse);
        rg.SetFormatSpec(c, format);
        rg.SetStatus(c, kStatusEmpty);
        rg.SetAtomCount(c, atomCount.isEmpty() ? QStringLiteral("1") : atomCount);
        const int atoms = atomCount.isEmpty() ? 1 : parseCalculationAtomCount(atomCount)->atoms;
        for (int k = 1; k <= (compare.isEmpty() ? atoms : 2 * atoms); ++k) {
            rg.SetColTable(c + k * S(), QStringLiteral("Fact"));
            rg.SetColField(c + k * S(), QStringLiteral("F%1").arg((k - 1) % atoms + 1));
            rg.SetStatus(c + k * S(), kStatusFull);
        }
    }

    void columnCalculation(int c, const QString& formula,
                           const QString& format = QStringLiteral("0")) {
        rg.SetColTable(c, QStringLiteral("Fact"));
        rg.SetColField(c, formula);
        rg.SetColDataType(c, 6);
        rg.SetAggregationType(c, kAggColumnCalculation);
        rg.SetFormatSpec(c, format);
        rg.SetAtomCount(c, QStringLiteral("1"));
    }

    // Atom k of column c in result row r (as a run writes it).
    void atom(int c, int k, int r, double v) { m().setNumber(c + k * S(), r, v); }
    double atomValue(int c, int k, int r) { return m().value(c + k * S(), r).number; }

    AppState app;
    Settings settings;
    InstallationSettings install;
    ErrorState state;
    ScriptedInteraction ui;
    ScriptedKeyState keys;
    ErrorHandler handler{app, settings, install, state, ui};
    ReportGrid rg{handler};
    RecordingStatusBar bar;
    vltest::RecordingStatusHost statusHost;
    StatusDisplay status{app, ui, keys, statusHost};
    TaskTimer timer;
    Formats formats{rg, handler};
    vltest::RecordingColumnRemoval removal;
    std::vector<int>& deleted = removal.deleted;  // columns DeleteCol was asked to remove
    FormulaColumns formulas{rg, handler, formats, status, timer, removal};
};

}  // namespace vl::layout
