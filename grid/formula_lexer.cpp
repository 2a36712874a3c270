/*
 * Splits a formula text into tokens in one pass from left to right, without judging their order;
 * that is left to the parser. Each token keeps the index of its first character for error
 * messages, and a final End token lets the parser look ahead without a bounds check.
 */
#include "grid/formula_lexer.h"

#include "grid/grid_model.h"

namespace vl::grid {
namespace {

bool isLetter(QChar c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}
bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

}  // namespace

std::vector<Token> lexFormula(const QString& f) {
    std::vector<Token> out;
    const int n = f.size();
    int i = 0;
    while (i < n) {
        const QChar c = f[i];
        if (c == u' ' || c == u'\t') {
            ++i;
            continue;
        }
        Token t;
        t.position = i;
        // A dot starts a number only when a digit follows. "1.2.3" gives the numbers 1.2 and .3,
        // which the parser then refuses at position 3.
        if (isDigit(c) || (c == u'.' && i + 1 < n && isDigit(f[i + 1]))) {
            int j = i;
            while (j < n && isDigit(f[j])) ++j;
            if (j < n && f[j] == u'.') {
                ++j;
                while (j < n && isDigit(f[j])) ++j;
            }
            t.kind = Token::Kind::Number;
            t.text = f.mid(i, j - i);
            t.number = t.text.toDouble();
            i = j;
        } else if (isLetter(c)) {
            // Letters, then digits: "A1B2" gives two references, A1 and B2, with no operator
            // between them.
            int j = i;
            while (j < n && isLetter(f[j])) ++j;
            const int lettersEnd = j;
            while (j < n && isDigit(f[j])) ++j;
            t.text = f.mid(i, j - i);
            if (j == lettersEnd) {
                t.kind = Token::Kind::Invalid;  // a name without a row number
            } else {
                t.kind = Token::Kind::Ref;
                // Column names longer than the largest column give 0: a reference past the
                // capacity, reported by the evaluator, never an overflow.
                t.col = columnNumber(f.mid(i, lettersEnd - i));
                bool okRow = false;
                const qlonglong row = f.mid(lettersEnd, j - lettersEnd).toLongLong(&okRow);
                t.row = (okRow && row <= 0x7fffffff) ? int(row) : 0;
                // A row number past the int range sets both parts to 0, so A99999999999 is a
                // reference outside any grid rather than a wrapped row number.
                if (!okRow || row > 0x7fffffff) t.col = 0;
            }
            i = j;
        } else {
            switch (c.unicode()) {
                case u'+': t.kind = Token::Kind::Plus; break;
                case u'-': t.kind = Token::Kind::Minus; break;
                case u'*': t.kind = Token::Kind::Star; break;
                case u'/': t.kind = Token::Kind::Slash; break;
                case u'(': t.kind = Token::Kind::LParen; break;
                case u')': t.kind = Token::Kind::RParen; break;
                default: t.kind = Token::Kind::Invalid; break;
            }
            t.text = QString(c);
            ++i;
        }
        out.push_back(std::move(t));
    }
    // Placed one past the last character, so a fault at the end of the text points behind it.
    Token end;
    end.kind = Token::Kind::End;
    end.position = n;
    out.push_back(end);
    return out;
}

}  // namespace vl::grid
