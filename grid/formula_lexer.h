#pragma once
// First stage of the formula language: turns a formula text into tokens. Never throws; a
// character the language does not know becomes a Token::Kind::Invalid token that the
// parser reports.
//
// Tokens: numbers (digits with an optional decimal fraction: 2, 100, 0.5), cell
// references (column letters followed by a row number: W73, aa80; letters are
// case-insensitive), + - * / ( ), blanks and tabs between tokens (skipped).
#include <QString>

#include <vector>

namespace vl::grid {

struct Token {
    enum class Kind { Number, Ref, Plus, Minus, Star, Slash, LParen, RParen, End, Invalid };
    Kind kind = Kind::End;
    int position = 0;  // index of the token's first character
    double number = 0;  // Number
    int col = 0;        // Ref: column number (1 = A); 0 when the name is too long
    int row = 0;        // Ref: row number; 0 when it overflows
    QString text;       // the token's characters
};

// The tokens of `formula`, always ending with one End token.
std::vector<Token> lexFormula(const QString& formula);

}  // namespace vl::grid
