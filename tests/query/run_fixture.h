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
#include <map>
#include <memory>

#include "app/status_display.h"
#include "layout/report_grid.h"
#include "query/report_run.h"
#include "tests/metadata/meta_fixture.h"
#include "tests/query/report_fixture.h"
#include "ui/status_bar.h"

namespace vltest {

struct RunFixture {
    explicit RunFixture(MetaFixture& m)
        : meta(m),
          rg(*m.handler),
          grid(rg.model()),
          status(m.app, m.ui, keys),
          env{m.app,
              *m.handler,
              rg,
              m.model,
              status,
              bar,
              timer,
              keys,
              [this](const QString& sql) { return meta.connection->openResults(sql); },
              [this] { return drill; },
              {}} {
        env.tableColumns = vl::query::catalogueOf(*m.connection);
        env.hooks.calcReport = [this] { ++calcRuns; };
        env.hooks.applyCommandState = [this](const QString& s) { states << s; };
        status.setDeleteAllRows([this] { rg.DeleteAllRows(); });
        status.setCommandStateApplier([this](const QString& s) { states << s; });
        rg.ClearSetupArea(vl::layout::PrintingSpecs::defaults("Arial"));
        run = std::make_unique<vl::query::ReportRun>(env);
    }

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
    vl::StatusDisplay status;
    vl::query::RunEnv env;
    std::unique_ptr<vl::query::ReportRun> run;
    QString drill;
    QStringList states;
    int calcRuns = 0;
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
