/*
 * Joins the grid, the family model and the parts that open, build, run, calculate, sort, copy and
 * batch a report into one working report. Many calls between these parts go through small adapter
 * classes, which keep a reference to the workbench and look up the target member at the time of
 * the call. That lets a part reach one that is built after it, as long as no such call comes
 * during construction. A run starts in runReport, sends its statements through openTimed into the
 * statement log and leaves its outcome in the run's summary, which the batch and incompleteReasons
 * read afterwards.
 */
#include "reports/workbench.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>

#include "app/errors.h"
#include "connection/star_schema.h"
#include "layout/headings.h"
#include "layout/setup_area.h"
#include "metadata/family_check.h"
#include "metadata/readfamily.h"
#include "query/setup_cells.h"
#include "reports/report_grid_io.h"
#include "reports/run_outcome.h"

namespace vl::reports {

namespace {

// The family read writes the family name into the setup area; the star diagram is the
// family display's own.
class GridFamilyCell : public FamilyDisplay {
  public:
    explicit GridFamilyCell(grid::GridModel& g) : grid_(g) {}
    // Needed for a read with no family display attached: the name still reaches its setup cell,
    // while the caption and diagram calls below do nothing.
    void setReportFamily(const QString& familyName) override {
        grid_.setText(layout::kReportValueCol, layout::row::kFamily, familyName);
    }
    void setFactCaption(const QString&) override {}
    void drawschema(const FamilyModel&, int, bool, int) override {}

  private:
    grid::GridModel& grid_;
};

// Used by showChooser when no form factory is attached, so that the interaction still receives a
// form it can ask for the chooser. exec returns 0 at once and waits for nobody. The form does not
// own the chooser, which must outlive it.
class WindowlessChooserForm : public ChooserForm {
  public:
    explicit WindowlessChooserForm(ReportChooser& c) : chooser_(c) {}
    ReportChooser& chooser() override { return chooser_; }
    int exec() override { return 0; }

  private:
    ReportChooser& chooser_;
};

}  // namespace

// The column functions in the workbench: the status bar and the formula columns'
// calculation entry.
class ReportWorkbench::FunctionsInWorkbench final : public layout::FunctionView {
  public:
    explicit FunctionsInWorkbench(ReportWorkbench& b) : b_(b) {}
    void status(const std::optional<QString>& prompt,
                const std::optional<QString>& variable) override {
        b_.env_.status.DisplayStatusBar(b_.env_.bar, prompt, variable);
    }
    void enterColumnCalculation(int column) override {
        b_.formulas_->EnterColumnCalculation(column);
    }

  private:
    ReportWorkbench& b_;
};

// The lifecycle's report in the workbench: the grid's counts, the session's metadata
// database, connection and status bar, the restart procedures, column distribution and
// the chooser.
class ReportWorkbench::LifecycleInWorkbench final : public LifecycleHost {
  public:
    explicit LifecycleInWorkbench(ReportWorkbench& b) : b_(b) {}
    int columnCount() override { return b_.grid_->columnCount(); }
    int attributeCount() override { return b_.grid_->attributeCount(); }
    int dimensionCount() override { return b_.grid_->dimensionCount(); }
    // Goes through the workbench, not straight to the grid, because the counts are also kept in
    // state_ and both copies must change together.
    void setCounts(int columns, int attributes) override { b_.setCounts(columns, attributes); }
    std::unique_ptr<engine::Database> openMetaDB() override {
        return b_.env_.meta.OpenMetaDB(b_.env_.settings.metadataPath);
    }
    void globalRestart() override { b_.restart_->globalRestart(); }
    void clearandhide() override { b_.restart_->clearandhide(); }
    // run_ can be empty here: the constructor creates it late and the destructor resets it. Its
    // sessions are closed before the connection is.
    void closeDataConnection() override {
        // The run's own session on the worker goes with the data database.
        if (b_.run_) b_.run_->closeSessions();
        b_.env_.connection.CloseConnection();
    }
    void distributeColumnNames() override { b_.columns_->DistributeColumnNames(); }
    void distributeVersusGroups() override { query::DistributeVersusGroups(*b_.grid_); }
    void clearDrillDownConstraint() override { b_.grid_->setDrillDownConstraint(QString()); }
    void positionSpreadToZero() override { b_.grid_->PositionSpreadToZero(); }
    void showChooser(const QString& mode, const QString& caption) override {
        b_.showChooser(mode, caption);
    }
    void status(const QString& prompt, const QString& message) override {
        b_.env_.status.DisplayStatusBar(b_.env_.bar, prompt, message);
    }
    void showFamily(const QString& family) override {
        b_.env_.status.DisplayStatusBar(b_.env_.bar, std::nullopt, std::nullopt, family);
    }
    // j counts from 0. The grid's dimension count and the family model are set in separate steps,
    // so an index past the model gives an empty name instead of reading beyond the list: with 4
    // dimensions, j = 4 yields "".
    QString dimensionTable(int j) override {
        return j < b_.family_.dimensionCount() ? b_.family_.dimensions[j].name : QString();
    }

  private:
    ReportWorkbench& b_;
};

// Column building in the workbench: the status bar and the formula columns' calculation
// entry; for the formula columns, DeleteCol.
class ReportWorkbench::ColumnsInWorkbench final : public layout::ColumnHost,
                                                  public layout::ColumnRemoval {
  public:
    explicit ColumnsInWorkbench(ReportWorkbench& b) : b_(b) {}
    void status(const std::optional<QString>& prompt,
                const std::optional<QString>& variable) override {
        b_.env_.status.DisplayStatusBar(b_.env_.bar, prompt, variable);
    }
    void enterColumnCalculation(int column) override {
        b_.formulas_->EnterColumnCalculation(column);
    }
    // This object closes a loop between two parts: column building asks it for a calculation
    // entry, which goes to the formula columns, and the formula columns ask it to remove a column,
    // which comes back to column building.
    void deleteCol(int p) override { b_.columns_->DeleteCol(p); }

  private:
    ReportWorkbench& b_;
};

// New Report's steps in the workbench: the status bar, the session's restart procedures,
// the grid's top-left cell and its drill-down constraint, column building's layout switch.
class ReportWorkbench::NewReportInWorkbench final : public NewReportSteps {
  public:
    // Holds single steps without any order of its own; the order in which they run is decided by
    // NewReportCommand, which receives this object.
    explicit NewReportInWorkbench(ReportWorkbench& b) : b_(b) {}
    void status(const std::optional<QString>& prompt, const std::optional<QString>& variable,
                const std::optional<QString>& family) override {
        b_.env_.status.DisplayStatusBar(b_.env_.bar, prompt, variable, family);
    }
    void clearandhide() override { b_.restart_->clearandhide(); }
    void positionSpreadToZero() override { b_.grid_->PositionSpreadToZero(); }
    void globalRestart() override { b_.restart_->globalRestart(); }
    void clearDrillDownConstraint() override { b_.grid_->setDrillDownConstraint(QString()); }
    void expandReport() override { b_.columns_->ExpandReport(); }

  private:
    ReportWorkbench& b_;
};

// The batch's report in the workbench: the lifecycle opens, closes and offers to save it,
// the run runs it, Copy Report writes its result.
class ReportWorkbench::BatchInWorkbench final : public BatchHost {
  public:
    explicit BatchInWorkbench(ReportWorkbench& b) : b_(b) {}
    Answer saveChangedReport() override { return b_.lifecycle_->SaveChangedReport(); }
    void openReport() override { b_.lifecycle_->OpenReportSub(); }
    bool runReport() override { return b_.runReport(); }
    // The note, the cancelled flag and the incomplete reasons are taken from the run's summary, so
    // they describe a report once runReport has returned for it and must be read before the next
    // run replaces them.
    QString runNote() override { return b_.run_->summary().note; }
    QStringList incompleteReasons() override { return b_.incompleteReasons(); }
    bool copyToFile(const QString& path, bool comma) override { return b_.copyToFile(path, comma); }
    void clearandhide() override { b_.restart_->clearandhide(); }
    void closeReport() override { b_.lifecycle_->CloseReport(); }
    void processEvents() override { QCoreApplication::processEvents(); }
    void clearStatus() override {
        b_.env_.status.DisplayStatusBar(b_.env_.bar, QString(), QString());
    }
    bool runCancelled() override { return b_.run_->summary().cancelled; }
    bool stopRequested() override { return b_.run_->stopRequested(); }
    // The log is emptied when a run starts, so the script covers the statements logged since then
    // and has to be fetched before the next report runs.
    QString runStatements() override { return b_.statements().script(); }

  private:
    ReportWorkbench& b_;
};

// The chooser in the workbench: the session's metadata database and status bar.
class ReportWorkbench::ChooserInWorkbench final : public ChooserHost {
  public:
    explicit ChooserInWorkbench(ReportWorkbench& b) : b_(b) {}
    std::unique_ptr<engine::Database> openMetaDB() override {
        return b_.env_.meta.OpenMetaDB(b_.env_.settings.metadataPath);
    }
    QString currentDatabaseDescription() override { return b_.env_.app.databaseDescription; }
    void status(const QString& text) override {
        b_.env_.status.DisplayStatusBar(b_.env_.bar, std::nullopt, text);
    }
    void processEvents() override { QCoreApplication::processEvents(); }

  private:
    ReportWorkbench& b_;
};

// The chooser's buttons in the workbench: the lifecycle opens and deletes, New Report
// starts a blank report, and drill across is the drill subsystem's where it is attached.
class ReportWorkbench::ChooserButtonsInWorkbench final : public ChooserActions {
  public:
    explicit ChooserButtonsInWorkbench(ReportWorkbench& b) : b_(b) {}
    bool newReport(const QString& family) override {
        return b_.newReport_->cmdNewRep_Click(family);
    }
    bool openReport(const QString& tag) override { return b_.lifecycle_->cmdOpenRep(tag); }
    bool deleteReport(const QString& tag) override { return b_.lifecycle_->cmdDelRep(tag); }
    // The drill side is optional. With none attached the answer is false and nothing is started.
    bool drillAcross(const QString& family) override {
        return b_.drill_ && b_.drill_->drillAcrossFromChooser(family);
    }

  private:
    ReportWorkbench& b_;
};

// The restart procedures' report in the workbench: the grid, the family model and its
// load, the lifecycle's report reader.
class ReportWorkbench::RestartInWorkbench final : public RestartReport {
  public:
    explicit RestartInWorkbench(ReportWorkbench& b) : b_(b) {}
    // The dimension count is kept in the grid alone and therefore needs its own call beside
    // setCounts.
    void resetCounts() override {
        b_.setCounts(0, 0);
        b_.setDimensionCount(0);
    }
    void clearFamilyModel() override { b_.family_.clear(); }
    void clearSetupArea() override {
        b_.grid_->ClearSetupArea(b_.env_.blankSpecs.blankPrintingSpecs());
    }
    void positionSpreadToZero() override { b_.grid_->PositionSpreadToZero(); }
    ReportHeader getReportToSpread(const QString& name) override {
        return b_.lifecycle_->GetReportToSpread(name);
    }
    void applyHeader(const ReportHeader& header) override { b_.lifecycle_->applyHeader(header); }
    // Gathers the services anew for each read, so that a display or form factory attached since
    // the last one is used. The outcome goes to the grid first; a read that returns false, or a
    // family without a fact table, then ends in a VlError, which stops the open or new report that
    // asked for it.
    void readfamily() override {
        GridFamilyCell cell(b_.grid_->model());
        FamilyDisplay* display = b_.familyDisplay_ ? b_.familyDisplay_ : &cell;
        WorkbenchEnv& e = b_.env_;
        FamilyServices fs{e.errors,   e.app,          e.ui,    e.meta, e.connection,
                          b_.family_, b_.dateFields_, display, {},     nullptr,
                          {}};
        fs.status = [&e](const QString& text) {
            e.status.DisplayStatusBar(e.bar, std::nullopt, text);
        };
        // Lent, not handed over: the store stays with the workbench and serves later reads too.
        fs.batchLogins = b_.batchLogins_.get();
        // Without a form factory makeForm stays empty. The lambda keeps the factory pointer
        // itself, so the factory has to live for as long as fs may call it.
        if (WorkbenchForms* forms = b_.forms_)
            fs.makeForm = [forms](ErrorHandler& h, AppState& a) {
                return forms->makeLoginForm(h, a);
            };
        ReportWorkbench* bench = &b_;
        // Passed as a callback because the check opens the metadata database again; that cost
        // arises when the read asks for the faults, not on every open.
        fs.familyFaults = [bench] { return bench->openFaults(); };
        const bool read = vl::readfamily(fs);
        // Done before the failure test, so that the grid's dimension count and family name agree
        // with the model even when the throw below follows.
        b_.setDimensionCount(b_.family_.dimensionCount());
        b_.grid_->setHeaderValue(layout::row::kFamily, b_.family_.familyName);
        // A family that could not be read leaves no report to work on.
        if (!read || b_.family_.factTableName.isEmpty())
            throw VlError(appError(kAbortOpen), QStringLiteral("Abort Open or New Report"),
                          QStringLiteral("readfamily"));
    }
    std::vector<DimensionInfo> dimensions() override {
        std::vector<DimensionInfo> out;
        for (const FamilyDimension& d : b_.family_.dimensions)
            out.push_back({d.name, d.groupTable, d.joinText});
        return out;
    }
    // Letter case does not matter, and the first dimension with a matching group table wins. A
    // table no dimension uses gives an empty name.
    QString defaultGroupName(const QString& groupTable) override {
        for (const FamilyDimension& d : b_.family_.dimensions)
            if (d.groupTable.compare(groupTable, Qt::CaseInsensitive) == 0) return d.defaultGroup;
        return QString();
    }
    QString reportBaseGroup(int j) override { return b_.grid_->reportBaseGroup(j).group; }
    void writeBaseGroupCells(int d, const QString& reportLevel, const QString& columnText,
                             const std::optional<QString>& only) override {
        b_.grid_->writeBaseGroupCells(d, reportLevel, columnText, only);
    }
    void fixUpColumns() override {
        b_.grid_->fillEmptyResetAndBreakBy();
        layout::BuildColLabels(*b_.grid_, b_.env_.errors, true);
        for (int c = layout::kFirstReportCol; c <= b_.grid_->lastReportCol(); ++c)
            b_.grid_->SetColWidth(c, true);
    }
    bool singleDimensionDisplay() override { return b_.family_.singleDimension; }

  private:
    ReportWorkbench& b_;
};

// The run in the workbench: its statements are timed into the statement log, the
// constraint is the grid's, the formats, the dimension conflict and the calculation pass
// are the workbench's own.
class ReportWorkbench::RunInWorkbench final : public query::RunHost {
  public:
    explicit RunInWorkbench(ReportWorkbench& b) : b_(b) {}
    // Empties the statement log, so that it does not mix the statements of two runs.
    void runStarted() override { b_.statements().clear(); }
    // The lambda refers to sql by reference. That holds because openTimed calls it before
    // returning and does not keep it.
    std::unique_ptr<engine::ResultSet> openResults(const QString& sql) override {
        return b_.openTimed(sql, [&] { return b_.env_.connection.openResults(sql); });
    }
    QString drillConstraint() override { return b_.grid_->drillDownConstraint(); }
    void setFormat(int col, bool flag) override { b_.formats_->SetFormat(col, flag); }
    bool checkDimensionConflict() override {
        return b_.columns_->CheckDimensionConflict(layout::kCallerCreateReport);
    }
    void calcReport() override { b_.calc_->CalcReport(); }
    void processEvents() override { QCoreApplication::processEvents(); }

  private:
    ReportWorkbench& b_;
};

// The calculation pass in the workbench: the headings, the run's start and group totals,
// the family's orders of row-header values.
class ReportWorkbench::CalcInWorkbench final : public calc::CalcHost {
  public:
    explicit CalcInWorkbench(ReportWorkbench& b) : b_(b) {}
    void buildColLabels(bool flag) override {
        layout::BuildColLabels(*b_.grid_, b_.env_.errors, flag);
    }
    double runStart() override { return b_.run_->summary().startedAt; }
    std::optional<double> groupTotal(int companion, int first, int last, int headers) override {
        return b_.run_->groupTotals().total(companion, first, last, headers);
    }
    // Month and day names (<X>_NAME beside <X>_NUMBER in their dimension table) sort by
    // the family's own numbers.
    std::optional<std::map<QString, double>> rowHeaderOrder(const QString& table,
                                                            const QString& field) override {
        // Other fields have no order from the family. For MONTH_NAME the last 5 characters are cut
        // and MONTH_NUMBER is looked for in the same table. Wherever a step below finds nothing to
        // work with, the answer is nullopt, so the caller can tell "no order known" from an order.
        if (!field.endsWith(QLatin1String("_NAME"), Qt::CaseInsensitive)) return std::nullopt;
        const QString wanted = field.chopped(5) + QStringLiteral("_NUMBER");
        std::vector<engine::ColumnDef> fields;
        if (!b_.env_.connection.GetTableFields(table, fields)) return std::nullopt;
        QString number;
        // The comparison ignores case and surrounding blanks, but the statement needs the column's
        // name as the database lists it, so that spelling is kept and not the one built above.
        for (const engine::ColumnDef& f : fields)
            if (f.name.trimmed().compare(wanted, Qt::CaseInsensitive) == 0)
                number = f.name.trimmed();
        if (number.isEmpty()) return std::nullopt;
        const QString sql =
            "SELECT DISTINCT [" + field + "], [" + number + "] FROM [" + table + "]";
        // Recorded before the statement is sent, so that an error raised while opening it finds
        // this text as the last SQL. The statement goes straight to the connection and not through
        // openTimed, so it does not appear in the statement log.
        b_.env_.errors.state().lastSQL = QStringLiteral("Row Header Order: ") + sql;
        auto rs = b_.env_.connection.openResults(sql);
        if (!rs) return std::nullopt;
        std::map<QString, double> order;
        for (; !rs->eof(); rs->moveNext()) {
            const QVariant name = rs->value(0), key = rs->value(1);
            // A row without a name or a number cannot place anything in the order. It is skipped,
            // as is a number that does not convert below, and the remaining rows still count.
            if (name.isNull() || key.isNull()) continue;
            bool ok = false;
            const double v = key.toDouble(&ok);
            if (!ok) continue;
            // Trimming makes "May " and "May" one key. If they come with the numbers 17 and 5, the
            // entry ends as 5 in whichever order the rows arrive.
            const QString n = name.toString().trimmed();
            // A name numbered twice keeps its first (smallest) number.
            if (auto it = order.find(n); it == order.end() || v < it->second) order[n] = v;
        }
        rs->close();
        // An empty map would look like an order that knows none of the names, so it is turned into
        // nullopt.
        if (order.empty()) return std::nullopt;
        return order;
    }

  private:
    ReportWorkbench& b_;
};

// Sorting and break rows in the workbench: the headings and the run.
class ReportWorkbench::SortBreakInWorkbench final : public layout::SortBreakHost {
  public:
    explicit SortBreakInWorkbench(ReportWorkbench& b) : b_(b) {}
    void buildColLabels(bool flag) override {
        layout::BuildColLabels(*b_.grid_, b_.env_.errors, flag);
    }
    // The result of the run is dropped here; sorting and break rows have no return value through
    // which to learn whether it completed.
    void runReport() override { b_.runReport(); }

  private:
    ReportWorkbench& b_;
};

// The order matters: a part that is given a dereferenced member must come after the line that
// creates that member, as the calculation environment comes after the formulas and formats. The
// adapters take *this while many members are still empty, which works because their constructors
// just store the reference.
ReportWorkbench::ReportWorkbench(WorkbenchEnv env) : env_(std::move(env)) {
    grid_ = std::make_unique<layout::ReportGrid>(env_.errors);
    restartReport_ = std::make_unique<RestartInWorkbench>(*this);
    restart_ = std::make_unique<RestartProcedures>(env_.app, env_.errors, env_.ui, env_.busy,
                                                   *restartReport_);
    // A configured login file replaces the default place; an empty setting means the default.
    batchLogins_ = std::make_unique<BatchLoginStore>(
        env_.batchLoginFile.isEmpty() ? BatchLoginStore::defaultPath() : env_.batchLoginFile);

    lifecycleHost_ = std::make_unique<LifecycleInWorkbench>(*this);
    lifecycle_ = std::make_unique<ReportLifecycle>(
        LifecycleEnv{env_.errors, env_.app, env_.settings, env_.ui, grid_->model(), env_.busy,
                     *lifecycleHost_},
        state_);
    auto columnHost = std::make_unique<ColumnsInWorkbench>(*this);
    // Keeps the concrete type at hand, because the formula columns further down use the same
    // object for removing columns. Moving the unique_ptr on the next line moves the pointer, not
    // the object, so this reference stays valid.
    ColumnsInWorkbench& columnSide = *columnHost;
    columnHost_ = std::move(columnHost);
    columns_ = std::make_unique<layout::ColumnBuilder>(*grid_, family_, &dateFields_, env_.errors,
                                                       env_.ui, env_.busy, *columnHost_);

    newReportSteps_ = std::make_unique<NewReportInWorkbench>(*this);
    newReport_ =
        std::make_unique<NewReportCommand>(env_.app, env_.errors, *lifecycle_, *newReportSteps_);

    runHost_ = std::make_unique<RunInWorkbench>(*this);
    // The environment is made with references to the shared parts first. Its function members are
    // set in the lines below, before ReportRun is built on it.
    runEnv_ = std::make_unique<query::RunEnv>(query::RunEnv{env_.app,
                                                            env_.errors,
                                                            *grid_,
                                                            family_,
                                                            env_.status,
                                                            env_.bar,
                                                            env_.timer,
                                                            env_.keys,
                                                            *runHost_,
                                                            env_.busy,
                                                            {}});
    runEnv_->tableColumns = query::catalogueOf(env_.connection);
    // The window and the command line send the run's statements on its worker thread.
    runEnv_->openResultsOn = [this](const QString& sql, const StatementRunner& runner) {
        // Differs from RunInWorkbench::openResults in the runner that carries the statement. Both
        // pass through openTimed, so the log treats them alike.
        return openTimed(sql, [&] { return env_.connection.openResultsOn(runner, sql); });
    };
    // Hands back where to open a session and the converted text without opening a result, so
    // nothing is timed or logged at this point.
    runEnv_->prepare = [this](const QString& sql) {
        return query::PreparedStatement{env_.connection.sessionSource(),
                                        env_.connection.DoJetConvert(sql)};
    };
    // Read from the settings at each call, so a changed number of connections takes effect without
    // building a new workbench.
    runEnv_->runConnections = [this] { return env_.settings.runConnections; };
    formats_ = std::make_unique<layout::Formats>(*grid_, env_.errors);
    formulas_ = std::make_unique<layout::FormulaColumns>(*grid_, env_.errors, *formats_,
                                                         env_.status, env_.timer, columnSide);
    calcHost_ = std::make_unique<CalcInWorkbench>(*this);
    calcEnv_ = std::make_unique<calc::CalcEnv>(
        calc::CalcEnv{env_.app, env_.errors, *grid_, family_, *formulas_, *formats_, env_.status,
                      env_.bar, env_.timer, *calcHost_, env_.busy});
    calc_ = std::make_unique<calc::ReportCalc>(*calcEnv_);

    functionView_ = std::make_unique<FunctionsInWorkbench>(*this);
    functions_ = std::make_unique<layout::ColumnFunctions>(*grid_, family_, env_.errors, env_.ui,
                                                           env_.busy, *functionView_);
    sortBreakHost_ = std::make_unique<SortBreakInWorkbench>(*this);
    sortBreak_ = std::make_unique<layout::SortBreakEnv>(layout::SortBreakEnv{
        *grid_, env_.errors, env_.status, env_.bar, env_.busy, *sortBreakHost_});
    // The diagnostic log ends with the report grid.
    installReportDataWriter(env_.errors, *grid_);
    run_ = std::make_unique<query::ReportRun>(*runEnv_);
    // The run's session logs in on its worker while the family is read, so the run's
    // statement does not wait for a login.
    env_.connection.setOnOpened(
        [this] { run_->openSessionAhead(env_.connection.sessionSource()); });

    chooserHost_ = std::make_unique<ChooserInWorkbench>(*this);
    chooserActions_ = std::make_unique<ChooserButtonsInWorkbench>(*this);
    batchHost_ = std::make_unique<BatchInWorkbench>(*this);
    batch_ =
        std::make_unique<BatchRunner>(env_.errors, env_.app, env_.settings, env_.ui, *batchHost_);
}

// The run goes first: it holds its environment (declared after it) to the end.
ReportWorkbench::~ReportWorkbench() {
    // The callback set in the constructor captures this workbench and calls run_. It is taken off
    // first, so that a connection opened from here on does not reach a run that is gone.
    env_.connection.setOnOpened({});
    run_.reset();
}

// Three holders need the same drill side: the workbench for the chooser's drill across, the
// restart procedures and the lifecycle. The workbench keeps a plain pointer and owns nothing, so
// detachDrill has to be called before the drill side is destroyed.
void ReportWorkbench::attachDrill(DrillSide& drill) {
    drill_ = &drill;
    restart_->attachDrill(drill);
    lifecycle_->attachDrill(drill);
}

// Undoes all three attachments together; one left behind would still point to the drill side.
void ReportWorkbench::detachDrill() {
    drill_ = nullptr;
    restart_->detachDrill();
    lifecycle_->detachDrill();
}

// The column and attribute counts live both in the grid and in state_. Changing them in one place
// alone would let the two disagree, so changes belong here.
void ReportWorkbench::setCounts(int columns, int attributes) {
    grid_->setColumnCount(columns);
    grid_->setAttributeCount(attributes);
    state_.columns = columns;
    state_.attributes = attributes;
}

void ReportWorkbench::setDimensionCount(int dimensions) { grid_->setDimensionCount(dimensions); }

// Resets the same things as the counts, model and setup area steps of RestartInWorkbench, but
// takes the default printing specs in the settings' font where that class asks env_.blankSpecs.
void ReportWorkbench::clearReport() {
    setCounts(0, 0);
    setDimensionCount(0);
    family_.clear();
    grid_->ClearSetupArea(layout::PrintingSpecs::defaults(env_.settings.defaultFont));
}

// Runs `open` on the spot and logs the statement with its seconds and rows. A null result is
// logged too, with -1 rows. If `open` throws, the exception passes through and no entry is added.
std::unique_ptr<engine::ResultSet> ReportWorkbench::openTimed(
    const QString& sql, const std::function<std::unique_ptr<engine::ResultSet>()>& open) {
    QElapsedTimer timer;
    timer.start();
    // Throws away a worker time left from an earlier statement, so that the one taken after `open`
    // belongs to this statement.
    if (run_) run_->takeStatementSeconds();
    std::unique_ptr<engine::ResultSet> rs = open();
    SentStatement sent;
    // The wait as seen by the caller: 2,500,000,000 ns become 2.5. It stands unless the worker
    // reports a time of its own; a negative value from the worker means it has none.
    sent.seconds = double(timer.nsecsElapsed()) / 1e9;
    // A statement started ahead of the run is timed by its worker.
    if (const double own = run_ ? run_->takeStatementSeconds() : -1.0; own >= 0) sent.seconds = own;
    // A snapshot has read every row when it opens: its time is the statement's whole time.
    sent.rows = rs ? rs->recordCount() : -1;
    engine::Database* db = env_.connection.database();
    // Set before the translation is tried, so the entry has a text even with no open database or
    // when translating throws. Otherwise it is replaced by the statement in the database's own
    // form.
    sent.sql = sql;
    try {
        if (db) sent.sql = db->translated(env_.connection.DoJetConvert(sql));
    } catch (const VlError&) {
        // The text as the program wrote it, when the database cannot say.
    }
    statements().add(std::move(sent));
    return rs;
}

// DoCreateReport returns nothing usable here, so the outcome is read from two places: the summary
// must say completed and the command state must be kRun. Cut rows or blank calculation columns do
// not make this false; ask incompleteReasons for those.
bool ReportWorkbench::runReport() {
    run_->DoCreateReport();
    return run_->summary().completed && env_.app.commandState == cmdstate::kRun;
}

// Combines the last run's summary with the grid and family as they are now, so it must be asked
// before the report is closed, cleared or changed.
QStringList ReportWorkbench::incompleteReasons() const {
    return incompleteResultReasons(*grid_, family_, run_->summary().rowsCut,
                                   run_->summary().rowsHad);
}

bool ReportWorkbench::exportTo(ExportKind kind, const QString& path) {
    ExportSources sources;
    sources.family = &family_;
    return exportReport(env_.errors, *grid_, sources, kind, path);
}

bool ReportWorkbench::copyToFile(const QString& path, bool comma) {
    // The path decides the format. `comma` matters for text alone; for any other kind it is
    // ignored and the export writes the file.
    const ExportKind kind = exportKindOfPath(path);
    if (kind != ExportKind::Text) return exportTo(kind, path);
    CopyOptions o;
    o.headers = CopyHeaders::ColumnAndRow;
    o.scope = CopyScope::EntireReport;
    o.destination = CopyDestination::File;
    o.format = comma ? CopyFormat::Comma : CopyFormat::Tab;
    const bool copied =
        copyReportToFile(env_.errors, grid_->model(),
                         ReportShape{grid_->columnCount(), grid_->attributeCount()}, o, path);
    // A failed copy returns false before any web page is tried. With alsoWebPages_ on, the result
    // is that of the page, so false can also mean that the text file was written and the page was
    // not.
    if (!copied || !alsoWebPages_) return copied;
    // completeBaseName drops just the last extension: "out/sales.v2.txt" leads to
    // "out/sales.v2.html".
    const QFileInfo fi(path);
    return exportTo(ExportKind::Html,
                    fi.path() + QLatin1Char('/') + fi.completeBaseName() + QStringLiteral(".html"));
}

ChooserEnv ReportWorkbench::chooserEnv() {
    return ChooserEnv{env_.errors, env_.app, env_.settings, env_.busy, *chooserHost_};
}

void ReportWorkbench::showChooser(const QString& mode, const QString& caption) {
    // Declared before the form, which refers to it, so that on leaving the function the form is
    // destroyed first.
    ReportChooser chooser(chooserEnv(), *chooserActions_);
    chooser.setOpenMode(mode);
    std::unique_ptr<NamedForm> form = forms_ ? forms_->makeChooserForm(chooser)
                                             : std::make_unique<WindowlessChooserForm>(chooser);
    chooser.load(caption);
    env_.ui.showForm(*form);
    // The chooser's texts ("Please Choose a Family", ...) end with it, however it closed.
    env_.status.DisplayStatusBar(env_.bar, QString(), QString());
}

// Called back while a family is being read, to list what does not fit between the metadata and the
// data database. An empty list is no proof that they fit: it also comes back when either database
// is not open or when the check itself throws a VlError.
QStringList ReportWorkbench::openFaults() {
    engine::Database* warehouse = env_.connection.database();
    if (!warehouse) return {};
    try {
        std::unique_ptr<engine::Database> meta = env_.meta.OpenMetaDB(env_.settings.metadataPath);
        if (!meta) return {};
        // The last argument is true only with a write database that allows creating tables; the &&
        // keeps the pointer from being followed when there is none.
        QStringList lines = catalog::faultLines(
            *meta, QFileInfo(env_.settings.metadataPath).fileName(), env_.app.familyName,
            *warehouse,
            env_.connection.writeDatabase() && CanCreateTables(*env_.connection.writeDatabase()));
        meta->close();
        return lines;
    } catch (const VlError&) {
        // The failure being reported is the one the user sees.
        return {};
    }
}

}  // namespace vl::reports
