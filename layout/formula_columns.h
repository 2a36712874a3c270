#pragma once
// Formula columns and the visible values of data columns.
//
// - The visible value of an ordinary data column is a grid formula over its atoms (the
//   companion columns at the stride S = N + 15): the base term, or for a comparison the
//   comparison of the base term with the versus term ("(a) - (b)", "100*(a) / (b)", ...).
//   A "Calculation" column's terms are its letter formula (row 30, "m,A/B") with each
//   letter replaced by the reference of its atom cell in parentheses ("(P73)/(Q73)").
// - A column calculation ("Column Calculation") holds, in row 12, a formula over report
//   column letters (A = grid column 4), digits, + - * / ( ) and blanks; each letter
//   becomes the reference of that column's cell in the same row, divided by 100 when the
//   referenced column shows a percent format.
// - SetFormulasAndRecalc places those formulas in every data column other than column
//   calculations, recalculates column by column and removes the formulas, so the cells
//   keep plain values.
//
// Errors. Formula, EnterColumnCalculation and SetFormulasAndRecalc run under the error
// protocol with their own names and the module "Orlin1": a failure (a grid error, a
// "Calculation" column whose Atom Count has no ",") goes to ErrorHandler::HandleError;
// Formula then answers " " (no formula). An abort error raised there (F10 during a run)
// climbs out; automatic recalculation is restored on the way.
#include <QString>

#include <functional>
#include <optional>

namespace vl {
class ErrorHandler;
class StatusDisplay;
class StatusBar;
class TaskTimer;
}  // namespace vl

namespace vl::layout {

class Formats;
class ReportGrid;

inline const QString kAggColumnCalculation = QStringLiteral("Column Calculation");
inline const QString kAggCalculation = QStringLiteral("Calculation");
// The field name of a newly dropped column calculation.
inline const QString kReportColumnsField = QStringLiteral("Report Columns");

// The formula text a cell gets when it cannot be computed: one blank.
inline const QString kNoFormula = QStringLiteral(" ");

inline const QString kColumnCalculationPrompt = QStringLiteral(
    "Enter a simple formula using report column letters, +,-,*,/, and parentheses. Enclose "
    "multiplications in parens, e.g. (2*B)+(3*C).");

// ---- Pure text builders ----

// Spreadsheet reference of a grid cell: column name + row ("W73" for column 23, row 73).
QString cellReference(int col, int row);
// The comparison formula of the base term a and the versus term b for a Compare Type;
// an empty (or unknown) type gives a itself.
QString compareFormula(const QString& compareType, const QString& a, const QString& b);

// Row 30 of a "Calculation": the atom count and the letter formula after the first ",".
struct AtomCount {
    int atoms = 1;
    QString letterFormula;
};
// Nothing when the text holds no "," (or the count is not a number of at least 1).
std::optional<AtomCount> parseCalculationAtomCount(const QString& text);
// For b = 1..m, the first occurrence of letter number b (A, B, ...) at or after the end of
// the previous replacement is replaced by ref(b). Letters not found are left as they are.
QString substituteAtomLetters(const QString& letterFormula, int m,
                              const std::function<QString(int b)>& ref);

// The aggregation types a column calculation may refer to.
bool isReferenceableAggregation(const QString& aggregationType);

// Outcome of checking a column formula (already in capitals) against the report.
struct ColumnFormulaCheck {
    enum class Kind { Ok, BadCharacter, OutOfRange, Unsupported, NotWellFormed };
    Kind kind = Kind::Ok;
    QString message;         // the text to show; empty for Ok
    int firstLetterCol = 0;  // grid column of the first accepted letter; 0 when none
};
// Checks characters left to right: the allowed characters, every letter naming a data
// column, every such column of a referenceable type; a formula that passes and still is
// not a complete expression (such as "B+" or "(B") is NotWellFormed.
ColumnFormulaCheck checkColumnFormula(const QString& formula, const ReportGrid& grid);

// What the formula code needs from the column-building code. Required: the workbench
// implements it over its column building (a test a recording class); it must outlive the
// FormulaColumns it is given to.
class ColumnRemoval {
  public:
    virtual ~ColumnRemoval() = default;
    // DeleteCol: removes report column p (with its companions) and renumbers the column
    // formulas (a refused or empty calculation entry).
    virtual void deleteCol(int p) = 0;
};

class FormulaColumns {
  public:
    FormulaColumns(ReportGrid& grid, ErrorHandler& handler, Formats& formats, StatusDisplay& status,
                   TaskTimer& timer, ColumnRemoval& columns);

    // The grid formula that computes cell (c, r): a column calculation's formula, or the
    // base-and-comparison formula of any other data column; " " when an atom cell is empty
    // (or, with a comparison, a versus atom cell), for row headers and on error.
    QString Formula(int c, int r);

    // Asks for the formula of column p until it is valid, cancelled or refused (messages
    // below), stores it in capitals in row 12 and copies the first referenced column's
    // Format Spec. A refused answer is offered again in capitals. An empty answer removes
    // p, and so does Cancel on a new column; Cancel while editing an existing formula
    // leaves the column as it was. A reference to a column that cannot be used removes p.
    void EnterColumnCalculation(int p);

    // Computes the visible values of every data column except column calculations (pass 2
    // passes over "Rank", "Tertile" and "Quartile" columns), marking each "full". The
    // status bar shows "Formula " and a running count, then "Recalculating column ".
    void SetFormulasAndRecalc(StatusBar& bar, int pass);

    // The formula placed in a cell of a column with Format Spec `spec`: a percent format
    // wraps a formula that does not begin with "100*" or "(100*" in "100*(" ... ")".
    static QString percentWrapped(const QString& formula, const QString& spec);

  private:
    QString formulaOrThrow(int c, int r) const;
    QString dataColumnFormula(int c, int r) const;
    QString columnCalculationFormula(int c, int r) const;

    ReportGrid& rg_;
    ErrorHandler& handler_;
    Formats& formats_;
    StatusDisplay& status_;
    TaskTimer& timer_;
    ColumnRemoval& columns_;
};

}  // namespace vl::layout
