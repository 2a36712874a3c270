/*
 * Turns the token list into postfix code by recursive descent, one method for each grammar level.
 * Operands are emitted when read and operators after their operands, so precedence and grouping
 * are settled here and the evaluator needs neither. The first fault ends the parse: each level
 * returns false to its caller, and position and message are kept in the compiled formula.
 */
#include "grid/formula_parser.h"

#include "grid/formula_lexer.h"

namespace vl::grid {
namespace {

// Recursive descent over the token list, emitting postfix code. Depth is bounded so that a
// pathological text ("((((...") gives a syntax error instead of exhausting the stack.
class Parser {
public:
    // Both arguments are held by reference and must outlive the parser.
    Parser(const std::vector<Token>& tokens, CompiledFormula& out) : t_(tokens), out_(out) {}

    bool parse() {
        if (peek().kind == Token::Kind::End) return fail(peek(), "Empty formula");
        if (!expr()) return false;
        if (peek().kind != Token::Kind::End) return fail(peek(), unexpected(peek()));
        return true;
    }

private:
    static constexpr int kMaxDepth = 200;

    const Token& peek() const { return t_[pos_]; }
    // Called only after peek has shown a token other than End, so pos_ never runs past the End
    // token.
    const Token& next() { return t_[pos_++]; }

    static QString unexpected(const Token& t) {
        if (t.kind == Token::Kind::End) return QStringLiteral("Unexpected end of formula");
        if (t.kind == Token::Kind::Invalid && !t.text.isEmpty() && t.text[0].isLetter())
            return QStringLiteral("\"%1\" is not a cell reference").arg(t.text);
        return QStringLiteral("Unexpected \"%1\"").arg(t.text);
    }
    bool fail(const Token& t, const QString& msg) {
        if (out_.errorPosition < 0) {
            out_.errorPosition = t.position;
            out_.errorMessage = msg;
        }
        return false;
    }
    void put(FormulaOp::Code c, uint32_t arg = 0) { out_.code.push_back({c, arg}); }

    // The loop makes operators of equal rank group to the left: 1-2-3 becomes 1 2 Sub 3 Sub, which
    // is -4.
    bool expr() {
        if (!term()) return false;
        for (;;) {
            const auto k = peek().kind;
            if (k != Token::Kind::Plus && k != Token::Kind::Minus) return true;
            next();
            if (!term()) return false;
            put(k == Token::Kind::Plus ? FormulaOp::Code::Add : FormulaOp::Code::Sub);
        }
    }
    // Products are emitted before the sum around them: 2+3*4 becomes 2 3 4 Mul Add, which is 14.
    bool term() {
        if (!unary()) return false;
        for (;;) {
            const auto k = peek().kind;
            if (k != Token::Kind::Star && k != Token::Kind::Slash) return true;
            next();
            if (!unary()) return false;
            put(k == Token::Kind::Star ? FormulaOp::Code::Mul : FormulaOp::Code::Div);
        }
    }
    bool unary() {
        // Signs and parentheses both recurse through here, so this one counter bounds them
        // together. It is not restored on failure, since the parse ends there.
        if (++depth_ > kMaxDepth) return fail(peek(), "Formula nested too deeply");
        bool ok;
        const auto k = peek().kind;
        if (k == Token::Kind::Minus || k == Token::Kind::Plus) {
            next();
            ok = unary();
            // A sign binds tighter than * and /: -2*3 becomes 2 Negate 3 Mul. A plus sign emits
            // nothing.
            if (ok && k == Token::Kind::Minus) put(FormulaOp::Code::Negate);
        } else {
            ok = primary();
        }
        --depth_;
        return ok;
    }
    bool primary() {
        // The reference stays valid after next(), which moves the index and leaves the token list
        // alone.
        const Token& t = peek();
        switch (t.kind) {
            case Token::Kind::Number:
                next();
                out_.numbers.push_back(t.number);
                put(FormulaOp::Code::Number, uint32_t(out_.numbers.size() - 1));
                return true;
            case Token::Kind::Ref:
                next();
                out_.refs.push_back({t.col, t.row});
                put(FormulaOp::Code::Ref, uint32_t(out_.refs.size() - 1));
                return true;
            case Token::Kind::LParen: {
                next();
                if (!expr()) return false;
                if (peek().kind != Token::Kind::RParen)
                    return fail(peek(), peek().kind == Token::Kind::End
                                            ? QStringLiteral("Missing \")\"")
                                            : unexpected(peek()));
                next();
                return true;
            }
            default:
                return fail(t, unexpected(t));
        }
    }

    const std::vector<Token>& t_;
    CompiledFormula& out_;
    size_t pos_ = 0;
    int depth_ = 0;
};

}  // namespace

std::shared_ptr<const CompiledFormula> compileFormula(const QString& formula) {
    auto out = std::make_shared<CompiledFormula>();
    out->text = formula;
    const std::vector<Token> tokens = lexFormula(formula);
    Parser p(tokens, *out);
    out->ok = p.parse();
    if (!out->ok) {
        // Half-built code must not remain; the evaluator answers #SYNTAX! from the ok flag alone.
        out->code.clear();
        out->numbers.clear();
        // Keep the references that were read: they still order recalculation harmlessly.
    }
    return out;
}

}  // namespace vl::grid
