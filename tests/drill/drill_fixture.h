/*
 * Wires a report grid, a report run, the calculation pass, the restart procedures and a recording
 * drill window around one sample warehouse, so a test can define a report, run it and drill from
 * it. The constructor reads the family and builds the run; makeAnalysis then ties the drill
 * commands to the restart. An open goes from the drill's open step through globalRestart to the
 * nested report side, which loads the target file into the same grid the run reads. The nested
 * hosts keep a reference to the fixture and reach its members only when called back, so they may
 * name members declared after them.
 */
#pragma once
// The drill commands over the real parts: the sample warehouse, a family read from it,
// the report grid with the report run on it, report files in the local report folder and
// globalRestart for the opening of a target report.
#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QUuid>

#include <memory>

#include "app/status_display.h"
#include "calc/calc_report.h"
#include "drill/drill_across.h"
#include "drill/drill_analysis.h"
#include "layout/formats.h"
#include "layout/formula_columns.h"
#include "layout/report_grid.h"
#include "query/report_run.h"
#include "query/setup_cells.h"
#include "reports/report_definition.h"
#include "reports/restart.h"
#include "tests/drill/recording_drill.h"
#include "tests/layout/column_removal.h"
#include "tests/metadata/meta_fixture.h"
#include "tests/query/report_fixture.h"
#include "tests/query/run_fixture.h"
#include "tests/support/recording_status_host.h"
#include "ui/status_bar.h"

namespace vltest {

struct DrillFixture {
    // Members are built in the order they are declared below, whatever the order here. calcHost is
    // given run while that pointer is still empty; the last line of the body fills it.
    explicit DrillFixture(const QString& dir, const QString& family = vl::sample::kSalesFamily)
        : meta(dir),
          grid(*meta.handler),
          status(meta.app, meta.ui, keys, statusHost),
          runHost(*this),
          env{meta.app, *meta.handler, grid,    meta.model, status, bar,
              timer,    keys,          runHost, busy,       {}},
          report(*this),
          restart(meta.app, *meta.handler, meta.ui, busy, report),
          formats(grid, *meta.handler),
          formulas(grid, *meta.handler, formats, status, timer, removal),
          calcHost(run),
          calcEnv{meta.app, *meta.handler, grid,  meta.model, formulas, formats,
                  status,   bar,           timer, calcHost,   busy},
          calc(calcEnv) {
        // A failed read is recorded but construction goes on, because gtest's ASSERT macros return
        // and so cannot be used in a constructor.
        EXPECT_TRUE(meta.read(family));
        grid.ClearSetupArea(vl::layout::PrintingSpecs::defaults("Courier"));
        // The calculation pass fills the visible data columns from their atoms.
        env.tableColumns = vl::query::catalogueOf(*meta.connection);
        // The window and the column catalogue are put into env before the run is built from it.
        env.window = &runWindow;
        run = std::make_unique<vl::query::ReportRun>(env);
    }

    void define(const ReportDef& r) { writeReport(grid, meta.model, r); }
    // The dimension count is taken from the family model as it stands at the call, so the family
    // must have been read for it to fit the report.
    void setCounts(int n, int a) {
        grid.setColumnCount(n);
        grid.setAttributeCount(a);
        grid.setDimensionCount(meta.model.dimensionCount());
    }
    // Success is read from the run's summary, so the result tells whether the run completed, not
    // how many rows it gave.
    bool runReport() {
        run->DoCreateReport();
        return run->summary().completed;
    }

    // Saves `r` as a local report file of the family in use, titled `title`.
    void saveReportFile(const QString& file, const QString& title, const ReportDef& r) {
        // A second grid over the same handler, so that the report on the fixture's own grid
        // survives the saving of another one.
        vl::layout::ReportGrid other(*meta.handler);
        other.ClearSetupArea(vl::layout::PrintingSpecs::defaults("Courier"));
        writeReport(other, meta.model, r);
        using namespace vl::layout::row;
        other.setHeaderValue(kReportDescriptor, "    1: " + title);
        other.setHeaderValue(kVelmoraVersion, "2.056");
        other.setHeaderValue(kDictionaryVersion, "2.056");
        other.setHeaderValue(kDatabaseType, meta.app.databaseType);
        other.setHeaderValue(kDatabaseName, "RETAIL.MDB");
        other.setHeaderValue(kFamily, meta.model.familyName);
        other.setHeaderValue(kReportTitle, title);
        // The three counts are read back from the scratch grid, so these lines must stay after
        // writeReport.
        other.setHeaderValue(kNumberOfColumns, QString::number(other.columnCount()));
        other.setHeaderValue(kNumberOfDimensions, QString::number(other.dimensionCount()));
        other.setHeaderValue(kNumberOfAttributes, QString::number(other.attributeCount()));
        // ASSERT leaves only this function; the calling test continues unless it checks for the
        // failure itself. The folder is the one getReportToSpread reads, so the same file name can
        // be opened as a drill target.
        ASSERT_TRUE(vl::reports::SaveRepDefToFile(
            *meta.handler, vl::reports::GetRepDefFromSS(other.model(), other.columnCount()),
            meta.folder + "/" + file));
    }

    // Copies the names, the status and the group cells of each visible data column c to its
    // companion at c + stride. With a stride of 100, say, column 6 goes to 106. Each column gets
    // exactly one companion, which suits columns made of a single atom.
    void distributeSingleAtoms() {
        using namespace vl::layout::row;
        const int S = grid.stride();
        for (int c = grid.firstDataCol(); c <= grid.lastReportCol(); ++c) {
            const int j = c + S;
            for (int r : {kTableName, kFieldName, kStatus})
                grid.setCellText(j, r, grid.cellText(c, r));
            for (int s = 0; s < 20; ++s) {
                grid.setBaseGroupCell(j, s, grid.baseGroupCell(c, s));
                grid.setVersusGroupCell(j, s, grid.versusGroupCell(c, s));
            }
        }
    }

    // The drill analysis with the real opening of the target and the real run.
    std::unique_ptr<vl::drill::DrillAnalysis> makeAnalysis() {
        // The count goes up before the restart, so a test sees the attempt even if the restart
        // fails. The step reports success whatever globalRestart did.
        drill.open = [this] {
            ++opens;
            restart.globalRestart();
            return true;
        };
        drill.run = [this] { runReport(); };
        // The same recording object is passed twice, once as the report side and once as the
        // window, as it implements both interfaces.
        auto a = std::make_unique<vl::drill::DrillAnalysis>(
            vl::drill::DrillEnv{meta.app, *meta.handler, meta.ui, grid, meta.settings, busy}, drill,
            drill);
        // A plain pointer to an object the caller owns: the caller must keep the analysis alive
        // while a restart may ask for drill values. It is set before attachDrill, so the restart
        // does not meet a null analysis. A second call points drillSide at the newer one.
        drillSide.analysis = a.get();
        restart.attachDrill(drillSide);
        return a;
    }

    // Result row r's row-header texts joined by "|".
    QString rowKey(int r) const {
        // Stops before the first data column: row headers West and Beverages give
        // "West|Beverages", and a report without row headers gives an empty text.
        QStringList parts;
        for (int c = vl::layout::kFirstReportCol; c < grid.firstDataCol(); ++c)
            parts << grid.cellText(c, r);
        return parts.join('|');
    }
    int firstResult() const { return vl::layout::row::kFirstResult; }
    int lastResult() const { return vl::query::lastResultRow(grid); }
    int resultRows() const { return vl::query::resultRowCount(grid); }
    int stride() const { return grid.stride(); }

    // A connection of its own to the warehouse for hand-written queries.
    QSqlDatabase& hand() {
        // Opened on the first call and reused afterwards. The random name keeps fixtures apart,
        // since Qt replaces an existing connection when one is added under the same name.
        if (!handDb.isValid()) {
            handName = QUuid::createUuid().toString();
            handDb = QSqlDatabase::addDatabase("QSQLITE", handName);
            handDb.setDatabaseName(meta.warehouse());
            EXPECT_TRUE(handDb.open());
        }
        return handDb;
    }
    ~DrillFixture() {
        if (handDb.isValid()) {
            handDb.close();
            // The member's handle must be dropped before removeDatabase, as Qt warns when a
            // connection is removed while a handle to it is still in use. All of this is skipped
            // when hand() was not called.
            handDb = QSqlDatabase();
            QSqlDatabase::removeDatabase(handName);
        }
    }

    // Comes first because the grid, the status display, the environments and the restart are all
    // built from its parts; members are destroyed in reverse, so it also goes last.
    MetaFixture meta;
    vl::layout::ReportGrid grid;
    vl::ScriptedKeyState keys;
    vl::RecordingStatusBar bar;
    vl::TaskTimer timer;
    RecordingStatusHost statusHost;
    vl::StatusDisplay status;
    vl::NoBusyPointer busy;
    // The run's host: the fixture's connection and grid, its formats and calculation pass.
    struct FixtureRunHost final : vl::query::RunHost {
        explicit FixtureRunHost(DrillFixture& fixture) : f(fixture) {}
        void runStarted() override {}
        std::unique_ptr<vl::engine::ResultSet> openResults(const QString& sql) override {
            return f.meta.connection->openResults(sql);
        }
        // Read from the grid at each call, so a constraint written by a drill reaches the next run
        // without rebuilding it.
        QString drillConstraint() override { return f.grid.drillDownConstraint(); }
        void setFormat(int col, bool flag) override { f.formats.SetFormat(col, flag); }
        bool checkDimensionConflict() override { return false; }
        void calcReport() override { f.calc.CalcReport(); }
        void processEvents() override {}
        DrillFixture& f;
    } runHost;
    // The window's menus, as the run switches them: into the drill window's states.
    struct FixtureRunWindow final : vl::query::RunWindow {
        explicit FixtureRunWindow(DrillFixture& fixture) : f(fixture) {}
        void applyCommandState(const QString& state) override { f.drill.states << state; }
        DrillFixture& f;
    } runWindow{*this};
    vl::query::RunEnv env;
    std::unique_ptr<vl::query::ReportRun> run;
    // The report side of an open: the report file read and loaded into the grid, the
    // single-atom companions rebuilt from the visible columns (what the lifecycle's
    // DistributeColumnNames does after a load), the family read again. Nothing to clear.
    struct FixtureReport final : vl::reports::RestartReport {
        explicit FixtureReport(DrillFixture& fixture) : f(fixture) {}
        void resetCounts() override {}
        void clearFamilyModel() override {}
        void clearSetupArea() override {}
        void positionSpreadToZero() override { f.grid.PositionSpreadToZero(); }
        // Clears the grid, reads the file into current, then loads current into the grid; the
        // returned header comes from current, not from the cells. A failed step is recorded and
        // the header is still returned, because a function with a result cannot use ASSERT.
        vl::reports::ReportHeader getReportToSpread(const QString& name) override {
            vl::reports::ReportHeader h;
            f.grid.ClearSetupArea(vl::layout::PrintingSpecs::defaults("Courier"));
            EXPECT_TRUE(
                vl::reports::FileToSpread(*f.meta.handler, f.current, f.meta.folder + "/" + name));
            EXPECT_TRUE(vl::reports::LoadSSFromRepDef(*f.meta.handler, f.grid.model(), f.current,
                                                      f.meta.app.databaseType));
            h.family = f.current.header.family;
            h.title = f.current.header.title;
            h.descriptor = f.current.header.descriptor;
            h.columnCount = f.current.header.columns;
            h.attributeCount = f.current.header.attributes;
            return h;
        }
        // The counts are set before the companions are rebuilt, because that loop asks the grid
        // for its first and last data column.
        void applyHeader(const vl::reports::ReportHeader& h) override {
            f.setCounts(h.columnCount, h.attributeCount);
            f.distributeSingleAtoms();
        }
        void readfamily() override {
            auto s = f.meta.services();
            // The vl:: is needed: inside this class the bare name would find this method and not
            // the free function.
            vl::readfamily(s);
        }
        std::vector<vl::reports::DimensionInfo> dimensions() override {
            std::vector<vl::reports::DimensionInfo> out;
            for (const auto& d : f.meta.model.dimensions)
                out.push_back({d.name, d.groupTable, d.joinText});
            return out;
        }
        // Empty unless a test gives the family's default groups.
        QString defaultGroupName(const QString& groupTable) override {
            // The check is needed because calling an empty std::function throws
            // std::bad_function_call.
            return defaultGroup ? defaultGroup(groupTable) : QString();
        }
        QString reportBaseGroup(int j) override { return f.grid.reportBaseGroup(j).group; }
        void writeBaseGroupCells(int d, const QString& level, const QString& text,
                                 const std::optional<QString>& only) override {
            f.grid.writeBaseGroupCells(d, level, text, only);
        }
        void fixUpColumns() override { f.grid.fillEmptyResetAndBreakBy(); }
        bool singleDimensionDisplay() override { return false; }
        std::function<QString(const QString&)> defaultGroup;
        DrillFixture& f;
    } report;
    // globalRestart's drill values: the analysis's (drill across is not built here).
    struct AnalysisDrillSide final : vl::reports::DrillSide {
        QString drillValue(int j) override { return analysis->drillValue(j); }
        bool drillAcrossFromChooser(const QString&) override { return false; }
        void insertDrillAcrossColumns() override {}
        void cancelDrillAcross() override {}
        // Null until makeAnalysis sets it, and not owned. drillValue uses it unchecked.
        vl::drill::DrillAnalysis* analysis = nullptr;
    } drillSide;
    vl::reports::RestartProcedures restart;
    // Filled again by each open, so after a drill it holds the target's definition.
    vl::reports::CurrentReport current;
    vl::layout::Formats formats;
    RecordingColumnRemoval removal;
    vl::layout::FormulaColumns formulas;
    RunCalcHost calcHost;
    vl::calc::CalcEnv calcEnv;
    vl::calc::ReportCalc calc;
    // The drill commands' window and report side; the run's command states go there too.
    RecordingDrill drill;
    QStringList& states = drill.states;
    QStringList& statusTexts = drill.statusTexts;
    int opens = 0;
    QSqlDatabase handDb;
    QString handName;
};

}  // namespace vltest
