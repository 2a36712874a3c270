#pragma once
// A blank report grid (layout's ReportGrid), the run driver and its seams over a family
// read from the sample warehouse, plus an independent connection for hand-written
// checking queries.
#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "app/status_display.h"
#include "calc/calc_report.h"
#include "layout/report_grid.h"
#include "query/report_run.h"
#include "tests/metadata/meta_fixture.h"
#include "tests/query/report_fixture.h"
#include "tests/support/recording_calc_host.h"
#include "tests/support/recording_status_host.h"
#include "ui/status_bar.h"

namespace vltest {

// The fixture is the run's host: the statements go to the fixture's connection (listed in
// `opened`), the
// drill-down constraint is `drill`, nothing conflicts; the calculation pass is counted and
// does what `calcPass` says, the formats what `formatColumn` says (nothing when empty).
struct RunFixture : vl::query::RunHost {
    QStringList states;  // the command states the window was given
    explicit RunFixture(MetaFixture& m)
        : meta(m),
          rg(*m.handler),
          grid(rg.model()),
          status(m.app, m.ui, keys, statusHost),
          env{m.app, *m.handler, rg, m.model, status, bar, timer, keys, *this, busy, {}} {
        env.tableColumns = vl::query::catalogueOf(*m.connection);
        env.window = &window;
        status.attachWindow(&window);
        rg.ClearSetupArea(vl::layout::PrintingSpecs::defaults("Arial"));
        run = std::make_unique<vl::query::ReportRun>(env);
    }

    void runStarted() override {}
    std::unique_ptr<vl::engine::ResultSet> openResults(const QString& sql) override {
        opened << sql;
        return meta.connection->openResults(sql);
    }
    QString drillConstraint() override { return drill; }
    void setFormat(int col, bool flag) override {
        if (formatColumn) formatColumn(col, flag);
    }
    bool checkDimensionConflict() override { return false; }
    void calcReport() override {
        ++calcRuns;
        if (calcPass) calcPass();
    }
    void processEvents() override {}

    void define(const ReportDef& r) { writeReport(rg, meta.model, r); }

    // The row-header texts of result row r, joined by "|".
    QString rowKey(int r) const {
        QStringList parts;
        for (int c = vl::layout::kFirstReportCol; c < rg.firstDataCol(); ++c)
            parts << grid.text(c, r);
        return parts.join('|');
    }
    // Companion column of report column c in panel k.
    int companion(int c, int k = 1) const { return c + k * rg.stride(); }
    int resultRows() const { return vl::query::resultRowCount(rg); }

    MetaFixture& meta;
    vl::layout::ReportGrid rg;
    vl::grid::GridModel& grid;  // rg's model
    vl::ScriptedKeyState keys;
    vl::RecordingStatusBar bar;
    vl::TaskTimer timer;
    RecordingStatusHost statusHost;
    vl::StatusDisplay status;
    RecordingBusyPointer busy;  // the run's and, with a calculation pass, the pass's
    // The window's menus, as the run and the status display switch them: into `states`.
    struct RecordingWindow final : vl::query::RunWindow, vl::StatusWindow {
        explicit RecordingWindow(QStringList& out) : s(out) {}
        void applyCommandState(const QString& state) override { s << state; }
        void refreshWindow() override {}
        QStringList& s;
    } window{states};
    vl::query::RunEnv env;
    std::unique_ptr<vl::query::ReportRun> run;
    QString drill;
    QStringList opened;  // the statements opened on the calling thread
    int calcRuns = 0;
    std::function<void()> calcPass;
    std::function<void(int col, bool flag)> formatColumn;
};

// The calculation pass's host beside a run: the run's start and its break totals from
// the warehouse; no headings are built and no field has an order of its own (the tests
// read the result rows).
struct RunCalcHost : vl::calc::CalcHost {
    explicit RunCalcHost(std::unique_ptr<vl::query::ReportRun>& r) : run(r) {}
    void buildColLabels(bool) override {}
    double runStart() override { return run->summary().startedAt; }
    std::optional<double> groupTotal(int companion, int first, int last, int headers) override {
        return run->groupTotals().total(companion, first, last, headers);
    }
    std::optional<std::map<QString, double>> rowHeaderOrder(const QString&,
                                                            const QString&) override {
        return std::nullopt;
    }
    std::unique_ptr<vl::query::ReportRun>& run;
};

// Rows of a hand-written query: key (fields 0..keys-1 joined by "|") -> the other fields.
inline std::map<QString, std::vector<QVariant>> handQuery(QSqlDatabase& db, const QString& sql,
                                                          int keys) {
    std::map<QString, std::vector<QVariant>> out;
    QSqlQuery q(db);
    if (!q.exec(sql)) {
        ADD_FAILURE() << "hand query failed: " << q.lastError().text().toStdString() << "\n"
                      << sql.toStdString();
        return out;
    }
    while (q.next()) {
        QStringList k;
        for (int i = 0; i < keys; ++i) k << q.value(i).toString().trimmed();
        std::vector<QVariant> v;
        for (int i = keys; i < q.record().count(); ++i) v.push_back(q.value(i));
        out[k.join('|')] = v;
    }
    return out;
}

inline bool near(double a, double b) {
    return std::fabs(a - b) <= 1e-9 * std::max(1.0, std::fabs(b));
}

}  // namespace vltest
