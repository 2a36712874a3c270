/*
 * Runs the postfix code of one compiled formula on a value stack: operands are pushed, operators
 * fold the top two entries into one, and the single entry left is the result. Cell values come
 * only through the given source, and errors travel on the stack beside the numbers.
 */
#include "grid/formula_eval.h"

#include <cmath>

namespace vl::grid {

EvalResult evaluateFormula(const CompiledFormula& f, const EvalSource& source) {
    if (!f.ok) return {0, FormulaError::Syntax};
    // Small fixed stack for the usual shapes; grows only for long formulas.
    EvalResult small[32];
    std::vector<EvalResult> big;
    EvalResult* st = small;
    // An op pushes at most one entry, so the code length bounds the stack depth and the pushes
    // below need no check.
    if (f.code.size() > 32) {
        big.resize(f.code.size());
        st = big.data();
    }
    int sp = 0;
    for (const FormulaOp& op : f.code) {
        switch (op.code) {
            case FormulaOp::Code::Number:
                st[sp++] = {f.numbers[op.arg], FormulaError::None};
                break;
            case FormulaOp::Code::Ref: {
                const FormulaRef& r = f.refs[op.arg];
                st[sp++] = source.valueAt(r.col, r.row);
                break;
            }
            case FormulaOp::Code::Negate:
                // An error entry keeps its error here; its number is set to 0 at the end.
                st[sp - 1].number = -st[sp - 1].number;
                break;
            default: {
                // The right operand lies on top: for 7 2 Sub, b is 2, a is 7, and 5 replaces a.
                EvalResult b = st[--sp];
                EvalResult& a = st[sp - 1];
                if (a.error != FormulaError::None) break;
                if (b.error != FormulaError::None) {
                    a = b;
                    break;
                }
                switch (op.code) {
                    case FormulaOp::Code::Add: a.number += b.number; break;
                    case FormulaOp::Code::Sub: a.number -= b.number; break;
                    case FormulaOp::Code::Mul: a.number *= b.number; break;
                    case FormulaOp::Code::Div:
                        if (b.number == 0) {
                            a = {0, FormulaError::DivByZero};
                        } else {
                            a.number /= b.number;
                        }
                        break;
                    default: break;
                }
                // 1e308 * 10 overflows to infinity and becomes #NUM! here.
                if (a.error == FormulaError::None && !std::isfinite(a.number))
                    a = {0, FormulaError::Number};
            }
        }
    }
    EvalResult r = sp == 1 ? st[0] : EvalResult{0, FormulaError::Syntax};
    if (r.error != FormulaError::None) r.number = 0;
    return r;
}

}  // namespace vl::grid
