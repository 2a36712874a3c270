#include "drill/drill_analysis.h"

#include <algorithm>
#include <set>

#include "grid/grid_scopes.h"
#include "layout/sort_break_exception.h"
#include "reports/report_definition.h"

namespace vl::drill {

namespace {

const QString kDefineDrillDown = QStringLiteral("Define Drill Down");
const QString kDrillDown = QStringLiteral("Drill Down");
const QString kChooseDrillDownReport = QStringLiteral("Choose Drill Down Report");
const QString kRemoveConstraints = QStringLiteral("Remove Drill Down Constraints");

using grid::RepaintOff;

int lastResultRow(const grid::GridModel& g) {
    const int last = g.lastUsedRow();
    return last >= layout::row::kFirstResult ? last : layout::row::kHeading;
}

// A report column holds its results: its own Status is "full", or, for a data column
// whose atoms live in companion columns, every companion in use is "full" (the run marks
// the companions it fetches, not the visible column).
bool columnFetched(const layout::ReportGrid& g, int c) {
    if (g.GetStatus(c) == layout::kStatusFull) return true;
    if (!g.isDataCol(c)) return false;
    const int lastUsed = g.model().lastUsedCol();
    bool any = false;
    for (int j = c + g.stride(); j <= lastUsed; j += g.stride()) {
        const QString st = g.GetStatus(j);
        if (st.isEmpty()) continue;
        if (st != layout::kStatusFull) return false;
        any = true;
    }
    return any;
}

// A block of cells is selected. The one cell a click selects is the active cell, not a
// block: a click on a column and F4 drill from its exception-coloured cells.
bool blockSelected(const grid::GridModel& m) {
    if (!m.hasSelection() || m.selection().allCols()) return false;
    const grid::Block s = m.selection();
    return !(s.col1 == s.col2 && s.row1 == s.row2 && s.col1 == m.activeCol() &&
             s.row1 == m.activeRow());
}

}  // namespace

ChooseList::ChooseList(const QStringList& targets,
                       const std::function<QString(const QString&)>& title) {
    for (const QString& t : targets)
        lines_ << t + QLatin1Char('\t') + (title ? title(t) : QString());
    lines_.sort();
}

std::optional<QString> ChooseList::chosenTarget() const {
    if (selected_ < 0 || selected_ >= lines_.size()) return std::nullopt;
    return lines_[selected_].section(QLatin1Char('\t'), 0, 0);
}

DrillAnalysis::DrillAnalysis(DrillEnv env, DrillReport& report, DrillWindow& window)
    : env_(env), report_(report), window_(window) {}

QString DrillAnalysis::drillValue(int j) const {
    if (j < 0 || j >= static_cast<int>(drillValues_.size())) return {};
    return drillValues_[j];
}

void DrillAnalysis::setStatus(const QString& prompt, const QString& variable) {
    window_.status(prompt, variable);
}

QString DrillAnalysis::titleOf(const QString& name) const {
    const reports::ReportFileRead r =
        reports::inspectReportFile(env_.settings.localQueryPath + QLatin1Char('/') + name);
    return r.ok ? r.header.title : QString();
}

std::vector<RowHeader> DrillAnalysis::rowHeaders() const {
    const layout::ReportGrid& g = env_.grid;
    std::vector<RowHeader> out;
    for (int c = layout::kFirstReportCol; c < g.firstDataCol(); ++c)
        out.push_back(
            {c, g.cellText(c, layout::row::kTableName), g.GetColField(c), g.GetColDataType(c)});
    return out;
}

std::vector<int> DrillAnalysis::chosenColumns() const {
    const layout::ReportGrid& g = env_.grid;
    const grid::GridModel& m = g.model();
    std::set<int> cols;
    if (blockSelected(m)) {
        // Every selected block counts, not the columns between blocks picked apart.
        for (const grid::Block& s : m.selectionRanges()) {
            if (s.allCols()) continue;
            const int first = std::max(std::min(s.col1, s.col2), g.firstDataCol());
            const int last = std::min(std::max(s.col1, s.col2), g.lastReportCol());
            for (int c = first; c <= last; ++c) cols.insert(c);
        }
    } else if (g.isReportCol(m.activeCol())) {
        cols.insert(m.activeCol());
    }
    return {cols.begin(), cols.end()};
}

std::vector<DrillCell> DrillAnalysis::cellsToUse() const {
    const grid::GridModel& m = env_.grid.model();
    const int lastRow = lastResultRow(m);
    // Break and total rows hold no combination of row-header values to drill on.
    auto detail = [&m](int r) { return m.text(1, r) != layout::kBreakMark; };
    std::set<std::pair<int, int>> picked;  // (column, row): column then row order
    const std::vector<int> cols = chosenColumns();
    if (blockSelected(m)) {
        for (const grid::Block& s : m.selectionRanges()) {
            if (s.allCols()) continue;
            const int c1 = std::min(s.col1, s.col2), c2 = std::max(s.col1, s.col2);
            int r1 = std::min(s.row1, s.row2), r2 = std::max(s.row1, s.row2);
            if (s.allRows() || r1 < layout::row::kFirstResult) r1 = layout::row::kFirstResult;
            if (s.allRows() || r2 > lastRow) r2 = lastRow;
            for (int c : cols) {
                if (c < c1 || c > c2) continue;
                for (int r = r1; r <= r2; ++r)
                    if (!m.isEmpty(c, r) && detail(r)) picked.insert({c, r});
            }
        }
    } else {
        for (int c : cols)
            for (int r = layout::row::kFirstResult; r <= lastRow; ++r)
                if (!m.isEmpty(c, r) && m.textColor(c, r) != 0 && detail(r)) picked.insert({c, r});
    }
    std::vector<DrillCell> cells;
    for (const auto& [c, r] : picked) cells.push_back({c, r});
    return cells;
}

bool DrillAnalysis::mnuDefineDrillDown_Click() {
    env_.errors.RecordAction(kDefineDrillDown);
    Procedure p(env_.errors, QStringLiteral("mnuDefineDrillDown_Click"), kModule);
    bool written = false;
    p.step([&] {
        layout::ReportGrid& g = env_.grid;
        if (!g.ColumnSelect()) {
            env_.ui.msgBox(kSelectColumnFirst);
            return;
        }
        const int first = g.firstSelectedCol(), last = g.lastSelectedCol();
        const QString before = env_.app.currentOperation;
        env_.app.currentOperation = kDefineDrillDown;
        const std::optional<QString> chosen = report_.chooseReport(kChooseTargetCaption);
        // The operation only steers the chooser; left in place it would hold the menus
        // (a drill keeps its menus) through every later run of this report.
        env_.app.currentOperation = before;
        if (!chosen) return;
        for (int c = first; c <= last; ++c) g.SetDrillDownReport(c, *chosen);
        written = true;
        window_.refresh();
        env_.app.reportChanged = true;
        if (env_.app.resultsPresent)
            setStatus(QStringLiteral("Report Changed "), QStringLiteral("Please re-run Report"));
    });
    return written;
}

std::optional<QString> DrillAnalysis::pickTarget(const QStringList& targets) {
    if (targets.size() == 1) return targets.front();
    ChooseList list(targets, [this](const QString& t) { return titleOf(t); });
    std::unique_ptr<ChooseForm> form = window_.makeChooseForm(list);
    const QString before = env_.app.currentOperation;
    env_.app.currentOperation = kChooseDrillDownReport;
    env_.ui.showForm(*form);
    const std::optional<QString> chosen = list.chosenTarget();
    // Left in place after a window closed without a choice, the operation would hold the
    // menus as a drill does through every later run of this report.
    if (!chosen || chosen->isEmpty()) env_.app.currentOperation = before;
    return chosen;
}

bool DrillAnalysis::mnuDrillDown_Click() {
    env_.errors.RecordAction(kDrillDown);
    layout::ReportGrid& g = env_.grid;
    last_ = {};
    Procedure p(env_.errors, QStringLiteral("mnuDrillDown_Click"), kModule);
    bool go = false;
    p.step([&] {
        g.setDrillDownConstraint(QString());
        report_.cancelDrillAcross();
        if (report_.saveChangedReport() == Answer::Cancel) return;
        for (int c = layout::kFirstReportCol; c <= g.lastReportCol(); ++c) {
            if (!columnFetched(g, c)) {
                env_.ui.msgBox(kRunBeforeDrill);
                return;
            }
        }
        go = true;
    });
    if (!go || p.leaving()) return false;

    go = false;
    std::optional<QString> target;
    p.step([&] {
        RepaintOff off(g.model());
        if (!g.ColumnSelect()) {
            env_.ui.msgBox(kSelectColumnFirst);
            return;
        }
        const grid::GridModel& m = g.model();
        if (blockSelected(m) &&
            (std::min(m.selection().col1, m.selection().col2) < layout::kFirstReportCol ||
             std::max(m.selection().col1, m.selection().col2) > g.lastReportCol())) {
            env_.ui.msgBox(kSelectWithinReport);
            return;
        }
        last_.cells = cellsToUse();
        for (int c : chosenColumns()) {
            const QString t = g.GetDrillDownReport(c);
            if (!t.isEmpty()) last_.targets << t;
        }
        if (last_.targets.isEmpty()) {
            env_.ui.msgBox(kNoDrillTargets);
            return;
        }
        target = pickTarget(last_.targets);
        if (!target || target->isEmpty()) return;

        for (int j = 0; j < layout::kMaxDimensions; ++j)
            drillValues_[j] = g.reportBaseGroup(j).group;
        last_.constraint =
            buildDrillConstraint(m, rowHeaders(), last_.cells, env_.app.databaseType);
        g.setDrillDownConstraint(last_.constraint);
        go = true;
    });
    if (!go || p.leaving()) return false;

    p.step([&] {
        last_.target = *target;
        env_.app.currentOperation = kDrillDown;
        env_.app.drillDownReportName = *target;
        // The open report is the target from now on: a later Save must not write the
        // target's definition over the source report.
        env_.app.reportName = *target;
        last_.opened = report_.openDrillTarget();
        if (last_.opened) window_.applyCommandState(cmdstate::kSomeColumns);
        // The opening's texts are done with once the target is open.
        if (last_.opened) window_.status(QString(), QString());
    });
    return last_.opened;
}

void DrillAnalysis::mnuRemoveDDConstraints_Click() {
    env_.errors.RecordAction(kRemoveConstraints);
    Procedure p(env_.errors, QStringLiteral("mnuRemoveDDConstraints_Click"), kModule);
    BusyScope busy(env_.busy);
    p.step([&] { env_.grid.setDrillDownConstraint(QString()); });
    p.step([&] { env_.grid.DeleteAllRows(); });
    p.step([&] { report_.runReport(); });
}

}  // namespace vl::drill
