#pragma once
// The post-query calculation pass (CalcReport): turns the atoms a run fetched into what the
// report shows. It runs in cycles: cycle 1 always; a second cycle when the report holds a
// column calculation, so that those columns take part in the later steps of the cycle.
// Each cycle runs steps 1 to 9, then steps 10 to 12 follow once:
//
//   1 formulas            place and evaluate the data columns' formulas, widen columns
//   2 sequence numbers    10, 20, 30, ... in grid column 2 (the row order to restore)
//   3 ranks, tertiles, quartiles, exception colours
//   4 restricting rows
//   5 final sort
//   6 row-header dates    date texts in the columns' formats; fetch order restored
//   7 break rows with group and grand totals
//   8 cumulative and moving values, the special metric
//   9 column calculations
//  10 display forms       percent and "R" forms
//  11 recalculation after column calculations
//  12 headings (BuildColLabels through the host), the normal pointer, repainting on,
//     "TOTAL." timing
//  13 hidden-dimension warnings: a column from another fact table constrained (group or
//     study) on a dimension the family lacks
//
// The slot of step 7 still evaluates the data columns when step 1 left that to it (a
// report with a Break Filler and no rank, tertile or quartile column), so such a report
// shows its values while break rows are not built.
//
// Seam. The run driver (DoCreateReport) calls CalcReport() with no arguments after the
// last statement of a complete run (RunHost::calcReport). What the pass needs of the report
// around it (the headings, the run's start, the warehouse's group totals and row-header
// orders) comes from its CalcHost; the hourglass is the session's BusyPointer, shown from
// the start of the pass to step 12 (the warnings of step 13 show the normal pointer).
//
// Errors. Each step runs under the error protocol as the procedure "CalcReport" (module
// "Orlin1"); a failing step goes to ErrorHandler::HandleError (retry, next or leave). An
// abort error raised there (F10 during a run) climbs to DoCreateReport; repainting and
// automatic recalculation are restored on every way out.
#include <QString>
#include <QStringList>

#include <map>
#include <optional>

#include "calc/exception_steps.h"
#include "ui/busy_pointer.h"

namespace vl {
class ErrorHandler;
class StatusBar;
class StatusDisplay;
class TaskTimer;
struct AppState;
struct FamilyModel;
}  // namespace vl

namespace vl::layout {
class Formats;
class FormulaColumns;
class ReportGrid;
}  // namespace vl::layout

namespace vl::calc {

// What the calculation pass needs of the report around it. Required: the report workbench
// implements it (tests a recording one); the pass keeps a reference, so the host outlives
// it.
class CalcHost {
  public:
    virtual ~CalcHost() = default;
    // BuildColLabels(flag) of the column headings code.
    virtual void buildColLabels(bool flag) = 0;
    // The timer's reading (seconds since midnight) when the run started, for the "TOTAL."
    // timing.
    virtual double runStart() = 0;
    // The break-row or grand total of an atom that its rows' values cannot give (an "Avg"
    // over the group's fact rows, a "Count Distinct", an "AvgPeriodSum" or "AvgPeriodCount"
    // whose rows divide by different day counts): companion column, the group's rows
    // first..last (break rows among them are passed over), the number of row headers that
    // define the group (0: the grand total). Nothing: not known, the cell stays empty.
    virtual std::optional<double> groupTotal(int companion, int first, int last, int headers) = 0;
    // The family's own order of the values of a row-header field (table, field): for a
    // field <X>_NAME whose table also has <X>_NUMBER, each name's number (month and day
    // names in calendar order). Nothing: the field sorts by its text.
    virtual std::optional<std::map<QString, double>> rowHeaderOrder(const QString& table,
                                                                    const QString& field) = 0;
};

struct CalcEnv {
    AppState& app;
    ErrorHandler& handler;
    layout::ReportGrid& grid;
    const FamilyModel& family;  // the family in use: its fact and dimension tables
    layout::FormulaColumns& formulas;
    layout::Formats& formats;
    StatusDisplay& status;
    StatusBar& bar;
    TaskTimer& timer;
    CalcHost& host;
    BusyPointer& busy;  // the hourglass while the pass runs
};

// What the last CalcReport did, for the run's caller and the tests.
struct CalcSummary {
    int cycles = 0;
    bool formulasPlaced = false;   // step 1 (or the step 7 slot) evaluated the columns
    int columnCalculations = 0;    // column-calculation columns computed per cycle
    bool headingsRebuilt = false;  // BuildColLabels was called
};

class ReportCalc {
  public:
    explicit ReportCalc(CalcEnv& env) : env_(env) {}

    void CalcReport();

    const CalcSummary& summary() const { return summary_; }

  private:
    void status(const QString& prompt);
    void log(const QString& text);
    bool hasColumnCalculation() const;

    // The steps, in order.
    void stepFormulas();                 // 1
    void stepSequenceNumbers();          // 2
    void stepRanksAndExceptions();       // 3
    void stepRestrictRows();             // 4
    void stepFinalSort();                // 5
    void stepRowHeaderDates();           // 6
    void stepBreakRows();                // 7
    void stepSequentialFunctions();      // 8
    void stepColumnCalculations();       // 9
    void stepDisplayForms();             // 10
    void stepPercentRecalc();            // 11
    void stepHeadings(double runStart);  // 12
    void stepHiddenDimensions();         // 13
    void removeResultFormulas();         // end of each cycle
    void pointerNormal();                // the hourglass taken back, once

    CalcEnv& env_;
    CalcSummary summary_;
    int cycle_ = 0;
    bool formulasPlacedThisCycle_ = false;
    bool pointerShown_ = false;
    ColumnFlags restrictionFlags_;  // per cycle, from the exception step
};

}  // namespace vl::calc
