#include "calc/calc_report.h"

#include "calc/sequence_steps.h"

#include "app/app_state.h"
#include "app/error_handler.h"
#include "app/status_display.h"
#include "app/utility.h"
#include "calc/sort_break_steps.h"
#include "connection/dialect.h"
#include "engine/engine.h"
#include "grid/grid_scopes.h"
#include "layout/column_build.h"
#include "layout/formats.h"
#include "layout/formula_columns.h"
#include "layout/report_grid.h"
#include "layout/setup_area.h"
#include "metadata/family_model.h"
#include "ui/interaction.h"

namespace vl::calc {

using grid::Block;
using layout::ReportGrid;
namespace row = layout::row;

namespace {

using grid::RepaintOff;

using grid::RecalcRestore;

bool isLabelDisplay(const QString& d) {
    return d == QLatin1String("Rank") || d == QLatin1String("Tertile") ||
           d == QLatin1String("Quartile");
}

bool isSequenceDisplay(const QString& d) {
    return d == QLatin1String("Cume") || d.startsWith(QLatin1String("MovingSum")) ||
           d.startsWith(QLatin1String("MovingAvg"));
}

bool hasDateToken(const QString& spec) {
    for (QChar c : spec) {
        const QChar l = c.toLower();
        if (l == QLatin1Char('d') || l == QLatin1Char('m') || l == QLatin1Char('y')) return true;
    }
    return false;
}

bool allDigits(const QString& t) {
    if (t.isEmpty()) return false;
    for (QChar c : t)
        if (!c.isDigit()) return false;
    return true;
}

}  // namespace

void ReportCalc::status(const QString& prompt) {
    env_.status.DisplayStatusBar(env_.bar, prompt, QString());
}

void ReportCalc::log(const QString& text) { env_.timer.Tasktiming(text); }

void ReportCalc::pointerNormal() {
    if (!pointerShown_) return;
    pointerShown_ = false;
    env_.busy.setBusy(false);
}

bool ReportCalc::hasColumnCalculation() const {
    const ReportGrid& rg = env_.grid;
    for (int c = rg.firstDataCol(); c <= rg.lastReportCol(); ++c)
        if (rg.GetAggregationType(c) == layout::kAggColumnCalculation) return true;
    return false;
}

void ReportCalc::CalcReport() {
    summary_ = CalcSummary();
    ReportGrid& rg = env_.grid;
    grid::GridModel& m = rg.model();
    const double start = env_.host.runStart();
    Procedure p(env_.handler, QStringLiteral("CalcReport"), layout::kModule);
    RepaintOff repaint(m);
    RecalcRestore recalc(m);
    // The hourglass goes at step 12, before the last warnings; on every way out before it.
    env_.busy.setBusy(true);
    pointerShown_ = true;
    struct PointerBack {
        ReportCalc& calc;
        ~PointerBack() { calc.pointerNormal(); }
    } pointerBack{*this};

    bool another = true;
    for (cycle_ = 1; cycle_ <= 2 && another && !p.leaving(); ++cycle_) {
        summary_.cycles = cycle_;
        formulasPlacedThisCycle_ = false;
        p.step([&] { stepFormulas(); });
        p.step([&] { stepSequenceNumbers(); });
        p.step([&] { stepRanksAndExceptions(); });
        p.step([&] { stepRestrictRows(); });
        p.step([&] { stepFinalSort(); });
        p.step([&] { stepRowHeaderDates(); });
        p.step([&] { stepBreakRows(); });
        p.step([&] { stepSequentialFunctions(); });
        p.step([&] { stepColumnCalculations(); });
        p.step([&] { removeResultFormulas(); });
        another = cycle_ == 1 && hasColumnCalculation();
    }
    p.step([&] { stepDisplayForms(); });
    p.step([&] { stepPercentRecalc(); });
    p.step([&] {
        stepHeadings(start);
        repaint.resume();
    });
    p.step([&] { stepHiddenDimensions(); });
}

// 1. Formulas.
void ReportCalc::stepFormulas() {
    ReportGrid& rg = env_.grid;
    status(QStringLiteral("Placing Formulas"));
    bool filler = false;
    bool labels = false;
    for (int c = layout::kFirstReportCol; c <= rg.lastReportCol(); ++c) {
        if (!rg.GetBreakFiller(c).isEmpty()) filler = true;
        if (isLabelDisplay(rg.GetDisplayType(c))) labels = true;
    }
    // With break rows to come and no labels to compute, the break-row step evaluates.
    if (filler && !labels) return;
    env_.formulas.SetFormulasAndRecalc(env_.bar, 1);
    formulasPlacedThisCycle_ = summary_.formulasPlaced = true;
    log(QStringLiteral(" Main recalc."));
    for (int c = rg.firstDataCol(); c <= rg.lastReportCol(); ++c) rg.SetColWidth(c, false);
    log(QStringLiteral(" Reset column widths."));
}

// 2. Sequence numbers: the current row order, for restoring it later.
void ReportCalc::stepSequenceNumbers() {
    grid::GridModel& m = env_.grid.model();
    const int last = m.lastUsedRow();
    for (int r = row::kFirstResult; r <= last; ++r)
        m.setNumber(layout::kReportValueCol, r, 10.0 * (r - row::kFirstResult + 1));
}

// 3. Ranks, tertiles and quartiles (sequence_steps.h) and exception colours share one
// sort per column. Exceptions need the data columns' values even when step 1 left the
// evaluation to the break-row step.
void ReportCalc::stepRanksAndExceptions() {
    const ReportGrid& rg = env_.grid;
    bool exceptions = false;
    for (int c = layout::kFirstReportCol; c <= rg.lastReportCol(); ++c)
        if (!rg.GetException(c).isEmpty()) exceptions = true;
    if (exceptions && !formulasPlacedThisCycle_) {
        env_.formulas.SetFormulasAndRecalc(env_.bar, 1);
        formulasPlacedThisCycle_ = summary_.formulasPlaced = true;
    }
    restrictionFlags_ = RanksAndExceptionsStep(env_, [this](int j, int n0) {
        ReportGrid& g = env_.grid;
        if (labelsComputedHere(env_.app.databaseType, g.GetDisplayType(j), g.GetCompareType(j)))
            writeLabels(g, env_.handler, j, n0);
    });
}

// 4. Rows that the exception options exclude. With a column calculation the second cycle
// removes them, once, when every column holds its values: removing rows in the first cycle
// would have the second count its percents and Top M again over the rows left.
void ReportCalc::stepRestrictRows() {
    const bool secondCycleFollows = cycle_ == 1 && hasColumnCalculation();
    RestrictRowsStep(env_, secondCycleFollows ? ColumnFlags{} : restrictionFlags_);
}

// 5. Final sort by the first column with a Sort Priority, or by date row headers.
void ReportCalc::stepFinalSort() { FinalSortStep(env_); }

// 6. Row-header dates in their formats; then the order of step 2 comes back unless a
// column sort re-sorted the rows.
void ReportCalc::stepRowHeaderDates() {
    ReportGrid& rg = env_.grid;
    grid::GridModel& m = rg.model();
    const int last = m.lastUsedRow();
    if (last < row::kFirstResult) return;
    for (int c = layout::kFirstReportCol; c < rg.firstDataCol(); ++c) {
        if (rg.GetColDataType(c) != engine::kDate) continue;
        const QString spec = rg.GetFormatSpec(c);
        if (!hasDateToken(spec)) continue;
        for (int r = row::kFirstResult; r <= last; ++r) {
            // The run writes a date row header as its day serial in a text cell; a date
            // text of an earlier cycle ("yyyymmdd" is all digits too) reads as itself.
            const grid::CellValue v = m.value(c, r);
            std::optional<QDate> d = layout::dateOfCell(v);
            if (!d && v.kind == grid::CellValue::Kind::Text && allDigits(v.text.trimmed()))
                d = layout::dateFromSerial(v.text.trimmed().toDouble());
            if (d && !d->isValid()) continue;
            if (!d) continue;
            const QString text = layout::formatDate(*d, spec);
            const grid::CellType type = m.cellFormat(c, r).type;
            if ((type == grid::CellType::Number || type == grid::CellType::Integer) &&
                allDigits(text))
                m.setCellFormat(Block::cell(c, r), grid::CellFormat::text());
            m.setText(c, r, text);
        }
        rg.SetColWidth(c, false);
    }
    if (!env_.app.columnSortApplied) {
        const grid::SortKey key{layout::kReportValueCol, grid::SortOrder::Ascending};
        m.sortRows(Block::range(1, row::kFirstResult, m.lastUsedCol(), last), std::span(&key, 1));
    }
    log(QStringLiteral("Recalc."));
}

// 7. Break rows with group and grand totals; they evaluate the data columns themselves.
// When step 1 left the evaluation to this step and nothing else made it, it happens here.
void ReportCalc::stepBreakRows() {
    if (BreakRowsStep(env_).applied) formulasPlacedThisCycle_ = summary_.formulasPlaced = true;
    if (!formulasPlacedThisCycle_) {
        env_.formulas.SetFormulasAndRecalc(env_.bar, 2);
        formulasPlacedThisCycle_ = summary_.formulasPlaced = true;
    }
}

// 8. Cumulative and moving values and the special metric (sequence_steps.h).
void ReportCalc::stepSequentialFunctions() {
    status(QStringLiteral("Seq Functions."));
    SequentialFunctions(env_.grid, env_.handler, env_.app.databaseType);
}

// 9. Column calculations, row by row, then one recalculation. In the second cycle a
// column calculation shown as ranks, tertiles or quartiles keeps the labels that step 3
// gave its values, and one shown as running or moving values gets them here, from the
// values just computed (step 8 leaves column calculations alone).
void ReportCalc::stepColumnCalculations() {
    ReportGrid& rg = env_.grid;
    grid::GridModel& m = rg.model();
    status(QStringLiteral("Column calculations."));
    const int last = m.lastUsedRow();
    const bool secondCycle = cycle_ == 2;
    std::vector<int> cols;
    std::vector<int> sequences;
    for (int j = rg.firstDataCol(); j <= rg.lastReportCol(); ++j) {
        if (rg.GetAggregationType(j) != layout::kAggColumnCalculation) continue;
        const QString display = rg.GetDisplayType(j);
        if (secondCycle && isLabelDisplay(display)) continue;
        if (secondCycle && isSequenceDisplay(display)) sequences.push_back(j);
        cols.push_back(j);
        env_.formats.SetFormat(j, false);
        const QString spec = rg.GetFormatSpec(j);
        m.setAutoRecalc(false);
        for (int r = row::kFirstResult; r <= last; ++r) {
            const QString f = env_.formulas.Formula(j, r);
            if (f.isEmpty() || f == layout::kNoFormula) {
                if (!m.isEmpty(j, r)) m.clearBlock(Block::cell(j, r));
                continue;
            }
            // A percent column shows its value times 100, as the data columns do.
            m.setFormula(Block::cell(j, r), layout::FormulaColumns::percentWrapped(f, spec));
        }
        rg.SetStatus(j, layout::kStatusFull);
    }
    if (!cols.empty()) {
        m.setAutoRecalc(true);
        m.recalc();
        if (!sequences.empty() && last >= row::kFirstResult) {
            // Plain values first: the running values must not flow back into formulas.
            for (int j : cols) m.setFormula(Block::range(j, row::kFirstResult, j, last), QString());
            grid::RecalcOff recalcOff(m);
            for (int j : sequences) sequenceColumn(rg, j);
        }
        for (int j : cols) rg.SetColWidth(j, false);
        summary_.columnCalculations = int(cols.size());
    }
    log(QStringLiteral("Column calculations."));
}

// End of a cycle: the result rows keep plain values.
void ReportCalc::removeResultFormulas() {
    ReportGrid& rg = env_.grid;
    grid::GridModel& m = rg.model();
    const int last = m.lastUsedRow();
    if (last < row::kFirstResult || rg.columnCount() == 0) return;
    m.setFormula(Block::range(layout::kFirstReportCol, row::kFirstResult, rg.lastReportCol(), last),
                 QString());
}

// 10. The percent and "R" display forms.
void ReportCalc::stepDisplayForms() {
    ReportGrid& rg = env_.grid;
    status(QStringLiteral("# formatting."));
    log(QStringLiteral("Sequential functions."));
    for (int j = rg.firstDataCol(); j <= rg.lastReportCol(); ++j) env_.formats.applyDisplayForm(j);
}

// 11. One more recalculation after column calculations.
void ReportCalc::stepPercentRecalc() {
    if (!hasColumnCalculation()) return;
    grid::GridModel& m = env_.grid.model();
    log(QStringLiteral("Actually process percents."));
    m.setAutoRecalc(true);
    log(QStringLiteral(" Turn on Calc Dependencies."));
    m.recalc();
    log(QStringLiteral("Recalc - Percent formatting."));
}

// 12. Headings, pointer, total time, status bar.
void ReportCalc::stepHeadings(double runStart) {
    env_.host.buildColLabels(false);
    summary_.headingsRebuilt = true;
    pointerNormal();
    env_.timer.Tasktiming(QStringLiteral("TOTAL."), runStart);
    env_.status.DisplayStatusBar(env_.bar, QString(), QString());
}

// 13. A column from another fact table may be constrained on a dimension this family
// lacks; nothing in the report shows that constraint, so the user is reminded of it.
void ReportCalc::stepHiddenDimensions() {
    const ReportGrid& rg = env_.grid;
    const FamilyModel& fam = env_.family;
    Interaction& ui = env_.handler.ui();
    const Dialect dialect = dialectFor(env_.app.databaseType);
    const auto adapt = [&dialect](const QString& name) { return dialect.tableName(name); };
    const auto isFamilyDimension = [&](const QString& table) {
        for (const FamilyDimension& d : fam.dimensions)
            if (adapt(d.name).compare(table, Qt::CaseInsensitive) == 0) return true;
        return false;
    };
    const auto constraining = [](const QString& group) {
        return !group.isEmpty() && !group.startsWith(QLatin1String("All "));
    };
    for (int j = rg.firstDataCol(); j <= rg.lastReportCol(); ++j) {
        const QString table = rg.GetColTable(j);
        if (table.compare(adapt(fam.factTableName), Qt::CaseInsensitive) == 0) continue;
        const QString intro = "Don't forget that Column " + layout::columnLetter(j) +
                              " is from the table " + table + " and contains the ";
        for (int slot = 0; slot < layout::kMaxDimensions; ++slot) {
            const QString baseText = rg.baseGroupCell(j, slot);
            if (baseText.isEmpty()) continue;
            const layout::GroupCell base = layout::readGroupCellOrRaise(baseText, ui);
            if (isFamilyDimension(adapt(base.dimensionTable))) continue;
            QString group = base.groupText;
            if (group.startsWith(QLatin1String("All "))) {
                const QString versusText = rg.versusGroupCell(j, slot);
                group = versusText.isEmpty()
                            ? QString()
                            : layout::readGroupCellOrRaise(versusText, ui).groupText;
            }
            if (constraining(group))
                ui.msgBox(intro + "constraint '" + group + "' on a hidden dimension.");
            if (!base.studyText.isEmpty())
                ui.msgBox(intro + "restriction to the study group '" + base.studyText +
                          "' in the hidden dimension.");
        }
    }
}

}  // namespace vl::calc
