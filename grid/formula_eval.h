#pragma once
// Third stage of the formula language: runs a compiled formula against the cells it
// references. Errors are values (FormulaError), never exceptions; an operand error
// propagates to the result, the first one (left to right) winning.
//
// Operand rules: the source decides what a referenced cell gives (the grid: empty = 0,
// numeric text = its number, other text = #VALUE!, outside the capacity = #REF!).
// x / 0 = #DIV/0!; a non-finite result (overflow) = #NUM!.
#include "grid/formula_parser.h"
#include "grid/grid_model.h"

namespace vl::grid {

struct EvalResult {
    double number = 0;
    FormulaError error = FormulaError::None;
};

// Where referenced values come from.
class EvalSource {
public:
    virtual ~EvalSource() = default;
    virtual EvalResult valueAt(int col, int row) const = 0;
};

EvalResult evaluateFormula(const CompiledFormula& formula, const EvalSource& source);

}  // namespace vl::grid
