#pragma once
// Second stage of the formula language: checks the grammar and compiles the tokens into a
// small postfix program that the evaluator (grid/formula_eval.h) runs.
//
//   expr    := term (("+" | "-") term)*
//   term    := unary (("*" | "/") unary)*
//   unary   := ("-" | "+") unary | primary
//   primary := number | reference | "(" expr ")"
//
// There are no functions, ranges or comparison operators. A formula that does not parse
// compiles to a program whose result is #SYNTAX!, with the position and reason kept;
// parsing never throws.
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace vl::grid {

struct FormulaRef {
    int col = 0;
    int row = 0;
};

struct FormulaOp {
    enum class Code : uint8_t { Number, Ref, Negate, Add, Sub, Mul, Div };
    Code code = Code::Number;
    uint32_t arg = 0;  // index into numbers (Number) or refs (Ref)
};

class CompiledFormula {
public:
    QString text;                  // the formula as given
    bool ok = false;               // false: a syntax error
    int errorPosition = -1;        // 0-based character index of the fault
    QString errorMessage;          // e.g. "Unexpected \")\""
    std::vector<FormulaOp> code;   // postfix
    std::vector<double> numbers;
    std::vector<FormulaRef> refs;  // every reference, in order of appearance
};

// Compiles a formula text. Never null.
std::shared_ptr<const CompiledFormula> compileFormula(const QString& formula);

}  // namespace vl::grid
