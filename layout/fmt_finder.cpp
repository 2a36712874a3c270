/*
 * Lets the user pick a number or date format and applies it to the selected report columns. The
 * dialog logic keeps the current spec in box_ and hands it over through result_, where an empty
 * string means that nothing was chosen. The menu command shows the dialog, then for each selected
 * column stores the spec, sets the format and has the result cells recomputed and frozen as plain
 * values. It relies on currentOperation being set before the dialog is shown.
 */
#include "layout/fmt_finder.h"

#include "app/app_state.h"
#include "app/error_handler.h"
#include "app/status_display.h"
#include "grid/grid_scopes.h"
#include "layout/formats.h"
#include "layout/formula_columns.h"
#include "layout/report_grid.h"

namespace vl::layout {

using grid::Block;

// Number samples show their own spec, while date samples show a written date: "7 December" stands
// for "d mmmm". The list is built on the first call, and its order is what chooseSample indexes.
const std::vector<FormatSample>& formatSamples() {
    static const std::vector<FormatSample> kSamples = [] {
        std::vector<FormatSample> v;
        for (const char* s :
             {"0", "0.0", "0.00", "0.000", "#,##0", "#,##0.0", "#,##0.00", "#,##0.000", "$#,##0",
              "$#,##0.00", "R0", "R0.00", "R#,##0", "R#,##0.00", "0%", "0.0%", "0.00%", "0.000%"})
            v.push_back({QString::fromLatin1(s), QString::fromLatin1(s)});
        const std::pair<const char*, const char*> dates[] = {{"12/7/58", "m/d/yy"},
                                                             {"12/7/1958", "m/d/yyyy"},
                                                             {"581207", "yymmdd"},
                                                             {"19581207", "yyyymmdd"},
                                                             {"December 7, 1958", "mmmm d, yyyy"},
                                                             {"Dec 7, 1958", "mmm d, yyyy"},
                                                             {"7-December-58", "d-mmmm-yy"},
                                                             {"7 December", "d mmmm"}};
        for (const auto& [shown, spec] : dates)
            v.push_back({QString::fromLatin1(shown), QString::fromLatin1(spec)});
        return v;
    }();
    return kSamples;
}

// Keeps the order of formatSamples(), so a position in this list can be passed to chooseSample as
// it is.
QStringList FmtFinderLogic::sampleTexts() const {
    QStringList out;
    for (const FormatSample& s : formatSamples()) out << s.shown;
    return out;
}

// An index outside the list, such as -1 for no selection, returns false and leaves box_ as it was.
bool FmtFinderLogic::chooseSample(int index) {
    const auto& samples = formatSamples();
    if (index < 0 || index >= int(samples.size())) return false;
    box_ = samples[size_t(index)].spec;
    return true;
}

void FmtFinderLogic::ok() {
    handler_.RecordAction(QStringLiteral("OK New Column Format"));
    // The spec is handed over only during the choose-format operation; under any other operation
    // the result is empty, which mnuFormat_Click takes as no choice.
    result_ = app_.currentOperation == kChooseFormatOperation ? box_ : QString();
}

void FmtFinderLogic::cancel() {
    handler_.RecordAction(QStringLiteral("Cancel New Column Format"));
    box_.clear();
    result_.clear();
}

namespace {

using grid::RecalcOff;
using grid::RepaintOff;

using grid::RecalcRestore;

// Gives the result cells of column i the formulas the new format needs and evaluates
// them: a column leaving a percent format, or the "R" texts a run left, gets its plain
// formulas back; a column entering a percent format gets them with the factor 100.
void reformulate(FormatCommandEnv& env, int i, const QString& oldSpec, const QString& newSpec) {
    ReportGrid& rg = env.grid;
    grid::GridModel& m = rg.model();
    const int last = m.lastUsedRow();
    if (last < row::kFirstResult) return;
    // Both flags can hold at once. Going from "0%" to "0.00%", the plain formula is put back first
    // and then wrapped, so the factor 100 is not applied on top of an earlier one.
    const bool leaving = isPercentFormat(oldSpec) || isRFormat(oldSpec);
    const bool entering = isPercentFormat(newSpec);
    const int s = rg.stride();
    {
        RecalcOff recalcOff(m);
        for (int r = row::kFirstResult; r <= last; ++r) {
            QString f = m.formula(i, r);
            if (leaving) {
                const Block cell = Block::cell(i, r);
                // A cell left as static text gets a number format again, or the general result
                // format when the new spec yields none.
                if (m.cellFormat(i, r).type == grid::CellType::StaticText) {
                    const std::optional<grid::CellFormat> nf = numberCellFormat(newSpec);
                    m.setCellFormat(cell, nf ? *nf : resultCellFormat());
                }
                const QString built = env.formulas.Formula(i, r);
                if (built != kNoFormula && !built.isEmpty()) {
                    f = built;
                    m.setFormula(cell, f);
                }
            }
            if (entering) {
                // Results hold plain values once a run has evaluated them: the formula to
                // multiply is then the one the column's definition gives.
                if (f.isEmpty()) f = env.formulas.Formula(i, r);
                if (f != kNoFormula && !f.isEmpty())
                    m.setFormula(Block::cell(i, r), FormulaColumns::percentWrapped(f, newSpec));
            }
            // The companion cell one stride to the right is written again with the value it
            // already holds, number or text; other kinds are passed over. With i = 5 and a stride
            // of 20 that is column 25, skipped if it lies beyond maxCols.
            if (rg.isDataCol(i) && i + s <= m.maxCols()) {
                const grid::CellValue v = m.value(i + s, r);
                if (v.kind == grid::CellValue::Kind::Number)
                    m.setNumber(i + s, r, v.number);
                else if (v.kind == grid::CellValue::Kind::Text)
                    m.setText(i + s, r, v.text);
            }
        }
    }
    // The formulas must be evaluated before they are cleared below, so calculation is turned on
    // here whatever its earlier setting.
    m.setAutoRecalc(true);
    m.recalc();
    // Plain values from here on, so later sorts and deletions move values, not formulas.
    m.setFormula(Block::range(i, row::kFirstResult, i, last), QString());
}

}  // namespace

void mnuFormat_Click(FormatCommandEnv& env) {
    ErrorHandler& h = env.handler;
    ReportGrid& rg = env.grid;
    grid::GridModel& m = rg.model();
    h.RecordAction(QStringLiteral("Format Data"));
    Procedure p(h, QStringLiteral("mnuFormat_Click"), QStringLiteral("frmMain"));
    // Both guards live until the function returns, so they also cover the early return after a
    // refusal.
    RepaintOff repaint(m);
    RecalcRestore recalc(m);
    QString chosen;
    p.step([&] {
        if (!rg.ColumnSelect()) {
            h.ui().msgBox(QStringLiteral("Please select a spreadsheet column header first"));
            p.leave();
            return;
        }
        // Must be set before the form is shown, because ok() reads it to decide whether to return
        // the spec.
        h.app().currentOperation = kChooseFormatOperation;
        std::unique_ptr<FmtFinderForm> form = env.window
                                                  ? env.window->makeForm(h, h.app())
                                                  : std::make_unique<FmtFinderForm>(h, h.app());
        h.ui().showForm(*form);
        chosen = form->logic().result();
        if (chosen.isEmpty()) {
            // Nothing chosen: nothing changes.
            if (env.window) env.window->refreshWindow();
            p.leave();
        }
    });
    // Once the procedure is leaving, no further column is started, so a missing selection or an
    // empty choice changes no column.
    for (int i = rg.firstSelectedCol(); !p.leaving() && i <= rg.lastSelectedCol(); ++i) {
        p.step([&] {
            // Read before SetFormatSpec overwrites it; reformulate needs the old spec to know
            // whether plain formulas must be restored.
            const QString oldSpec = rg.GetFormatSpec(i);
            rg.SetFormatSpec(i, chosen);
            env.formats.SetFormat(i, false);
            reformulate(env, i, oldSpec, chosen);
            // Only the percent form shows at once; the next run puts on the "R" form.
            if (isPercentFormat(chosen)) env.formats.applyPercentForm(i);
            rg.SetColWidth(i, true);
        });
    }
    if (p.leaving()) return;
    p.step([&] {
        if (env.window) env.window->refreshWindow();
        // The flag is set even when no results are present; only the request to run the report
        // again depends on them.
        h.app().reportChanged = true;
        if (h.app().resultsPresent)
            env.status.DisplayStatusBar(env.bar, QStringLiteral("Report Changed "),
                                        QStringLiteral("Please re-run Report"));
    });
}

}  // namespace vl::layout
