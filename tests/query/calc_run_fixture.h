#pragma once
// The report run with the real calculation pass behind it, wired as the workbench wires
// them (formulas, formats, CalcReport, the break totals read from the warehouse), and the
// checks of shown values against hand-written SQL that the aggregate tests share.
#include <gtest/gtest.h>

#include "calc/calc_report.h"
#include "layout/formats.h"
#include "layout/formula_columns.h"
#include "tests/layout/column_removal.h"
#include "tests/query/run_fixture.h"

namespace vltest {

struct CalcRunFixture : RunFixture {
    explicit CalcRunFixture(MetaFixture& m)
        : RunFixture(m),
          formats(rg, *m.handler),
          formulas(rg, *m.handler, formats, status, timer, removal),
          calcHost(run),
          calcEnv{m.app,  *m.handler, rg,    m.model,  formulas, formats,
                  status, bar,        timer, calcHost, busy},
          calc(calcEnv) {
        calcPass = [this] { calc.CalcReport(); };
        formatColumn = [this](int c, bool flag) { formats.SetFormat(c, flag); };
    }

    bool isBreak(int r) const { return grid.text(1, r) == "break"; }
    // The shown number of a cell; nothing for an empty cell.
    std::optional<double> shown(int col, int r) const {
        const auto v = grid.value(col, r);
        if (v.kind == vl::grid::CellValue::Kind::Empty) return std::nullopt;
        if (v.kind == vl::grid::CellValue::Kind::Number) return v.number;
        return parseShown(grid.text(col, r));
    }
    static std::optional<double> parseShown(QString t) {
        t.remove('$').remove(',');
        bool ok = false;
        const double d = t.trimmed().toDouble(&ok);
        return ok ? std::optional<double>(d) : std::nullopt;
    }

    vl::layout::Formats formats;
    RecordingColumnRemoval removal;
    vl::layout::FormulaColumns formulas;
    RunCalcHost calcHost;
    vl::calc::CalcEnv calcEnv;
    vl::calc::ReportCalc calc;
};

// Expects the shown value `got` to be `want` (nothing: an empty cell), to 1e-6 relative.
inline void expectShown(const std::optional<double>& got, const std::optional<double>& want,
                        const std::string& what) {
    if (!want) {
        EXPECT_FALSE(got) << what << ": " << *got << " where nothing is expected";
        return;
    }
    ASSERT_TRUE(got) << what << ": empty, expected " << *want;
    EXPECT_NEAR(*got, *want, 1e-6 * std::max(1.0, std::fabs(*want))) << what;
}

// A value of a hand-written query by key, nothing when the key is missing.
inline std::optional<double> handValue(const std::map<QString, std::vector<QVariant>>& q,
                                       const QString& key, int field = 0) {
    const auto it = q.find(key);
    if (it == q.end() || it->second[field].isNull()) return std::nullopt;
    return it->second[field].toDouble();
}

}  // namespace vltest
