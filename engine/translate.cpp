// The one place where the program's SQL flavour becomes each backend's dialect.
//
// Rules (outside string literals unless said otherwise):
// - [name]: a doubled ]] inside stands for one ] of the name (quoteName writes it so), so
//   a name never ends at a bracket it holds. Kept on SQLite when the name holds no ]
//   (SQLite's brackets have no escape; such a name goes as "name" there); "name" on
//   PostgreSQL and ODBC (SQL-92 delimited identifiers keep the case; an embedded " is
//   doubled), in the spelling the caller's resolver gives.
// - #m/d/yy#, #m/d/yyyy#, with an optional time "h:mm[:ss] [AM|PM]", and #yyyy-mm-dd#:
//   'yyyy-mm-dd' or 'yyyy-mm-dd hh:mm:ss'. Two-digit years 00-29 are 2000-2029, 30-99
//   are 1930-1999. A # that does not start a valid date is left alone.
// - DISTINCTROW (a whole word): DISTINCT.
// - The string literal right after LIKE is a Jet pattern: text compares without regard to
//   case; * any text, ? one character, # one digit, [a-c] and [!a-c] classes, [*] [?] [#]
//   [[] the literal character. Each backend gets an operator and a pattern that select
//   the same rows:
//     SQLite: LIKE with % and _ while the pattern has no # or class and only ASCII letters
//       (SQLite's LIKE folds ASCII case only); otherwise GLOB, every letter written as the
//       class of both its cases.
//     PostgreSQL: ILIKE with % and _; with a # or a class, the case-insensitive regular
//       expression match ~* (!~* for NOT LIKE) over the whole value.
//     ODBC (a server of unknown dialect): LIKE with % and _, # as [0-9] and [!..] as
//       [^..], the class syntax of the servers that have classes.
//   A literal % or _ or \ in a LIKE or ILIKE pattern is escaped with \ and ESCAPE '\'
//   follows the literal.
// - Everything else, in particular every other string literal (with its doubled
//   apostrophes), double-quoted text, * in SELECT * and in arithmetic, passes unchanged.
#include <QDate>
#include <QRegularExpression>
#include <QTime>

#include "engine/engine.h"

namespace vl::engine {
namespace {

bool isWordChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$'; }

// ---- Jet patterns ----------------------------------------------------------------------

struct PatternItem {
    enum Kind { Literal, Any, One, Digit, Class } kind = Literal;
    QChar ch;                                     // Literal
    bool negated = false;                         // Class
    std::vector<std::pair<QChar, QChar>> ranges;  // Class: single characters are c-c
};

// Reads a Jet pattern (the literal's body with its apostrophes already undoubled).
std::vector<PatternItem> parsePattern(const QString& p) {
    std::vector<PatternItem> items;
    for (qsizetype i = 0; i < p.size(); ++i) {
        const QChar c = p[i];
        PatternItem it;
        if (c == u'*') {
            it.kind = PatternItem::Any;
        } else if (c == u'?') {
            it.kind = PatternItem::One;
        } else if (c == u'#') {
            it.kind = PatternItem::Digit;
        } else if (c == u'[') {
            const qsizetype close = p.indexOf(u']', i + 1);
            QString body = close < 0 ? QString() : p.mid(i + 1, close - i - 1);
            const bool negated = body.startsWith(u'!') && body.size() > 1;
            if (negated) body.remove(0, 1);
            if (close < 0 || body.isEmpty() || body == u"!") {
                // No class: an unclosed or empty bracket stands for itself.
                it.ch = c;
                items.push_back(it);
                continue;
            }
            if (!negated && body.size() == 1) {
                it.ch = body[0];  // [*] [?] [#] [[] and any one character
            } else {
                it.kind = PatternItem::Class;
                it.negated = negated;
                for (qsizetype k = 0; k < body.size(); ++k) {
                    QChar lo = body[k];
                    QChar hi = lo;
                    if (k + 2 < body.size() && body[k + 1] == u'-') {
                        hi = body[k + 2];
                        k += 2;
                        if (hi < lo) std::swap(lo, hi);
                    }
                    it.ranges.emplace_back(lo, hi);
                }
            }
            i = close;
        } else {
            it.ch = c;
        }
        items.push_back(it);
    }
    return items;
}

bool needsClasses(const std::vector<PatternItem>& items) {
    for (const PatternItem& it : items)
        if (it.kind == PatternItem::Digit || it.kind == PatternItem::Class) return true;
    return false;
}

bool hasNonAsciiLetter(const std::vector<PatternItem>& items) {
    for (const PatternItem& it : items) {
        if (it.kind == PatternItem::Literal && it.ch.unicode() > 127 && it.ch.isLetter())
            return true;
        for (const auto& [lo, hi] : it.ranges)
            if ((lo.unicode() > 127 && lo.isLetter()) || (hi.unicode() > 127 && hi.isLetter()))
                return true;
    }
    return false;
}

// LIKE / ILIKE pattern text; `escape` is set when a \ escape was written.
QString likePattern(const std::vector<PatternItem>& items, bool escapeBracket, bool& escape) {
    QString out;
    escape = false;
    for (const PatternItem& it : items) {
        switch (it.kind) {
            case PatternItem::Any:
                out += u'%';
                break;
            case PatternItem::One:
                out += u'_';
                break;
            case PatternItem::Digit:
                out += QStringLiteral("[0-9]");
                break;
            case PatternItem::Class:
                out += it.negated ? QStringLiteral("[^") : QStringLiteral("[");
                for (const auto& [lo, hi] : it.ranges) {
                    out += lo;
                    if (hi != lo) out += u'-' + QString(hi);
                }
                out += u']';
                break;
            case PatternItem::Literal:
                if (it.ch == u'%' || it.ch == u'_' || it.ch == u'\\' ||
                    (escapeBracket && it.ch == u'[')) {
                    out += u'\\';
                    escape = true;
                }
                out += it.ch;
                break;
        }
    }
    return out;
}

// Both cases of a character or range, for a case-sensitive class.
void addCases(QString& out, QChar lo, QChar hi) {
    auto put = [&out](QChar a, QChar b) {
        out += a;
        if (b != a) out += u'-' + QString(b);
    };
    put(lo, hi);
    const QChar ul = lo.toUpper(), uh = hi.toUpper(), ll = lo.toLower(), lh = hi.toLower();
    if ((ul != lo || uh != hi) && ul <= uh) put(ul, uh);
    if ((ll != lo || lh != hi) && ll <= lh) put(ll, lh);
}

// SQLite GLOB pattern: case-sensitive, so letters become classes of both cases.
QString globPattern(const std::vector<PatternItem>& items) {
    QString out;
    for (const PatternItem& it : items) {
        switch (it.kind) {
            case PatternItem::Any:
                out += u'*';
                break;
            case PatternItem::One:
                out += u'?';
                break;
            case PatternItem::Digit:
                out += QStringLiteral("[0-9]");
                break;
            case PatternItem::Class: {
                // A ] goes first (literal there), a - last, a ^ never first.
                QString body;
                bool bracket = false, dash = false, caret = false;
                for (const auto& [lo, hi] : it.ranges) {
                    if (lo == hi && lo == u']')
                        bracket = true;
                    else if (lo == hi && lo == u'-')
                        dash = true;
                    else if (lo == hi && lo == u'^')
                        caret = true;
                    else
                        addCases(body, lo, hi);
                }
                if (caret) body += u'^';
                if (dash) body += u'-';
                if (bracket) body.prepend(u']');
                if (body == u"^") body = QStringLiteral("^^");  // [^] would be no class
                out += (it.negated ? QStringLiteral("[^") : QStringLiteral("[")) + body + u']';
                break;
            }
            case PatternItem::Literal: {
                const QChar c = it.ch;
                if (c == u'*' || c == u'?' || c == u'[') {
                    out += u'[' + QString(c) + u']';
                } else if (c.toUpper() != c || c.toLower() != c) {
                    out += u'[';
                    addCases(out, c, c);
                    out += u']';
                } else {
                    out += c;
                }
                break;
            }
        }
    }
    return out;
}

// PostgreSQL regular expression (for ~*) of the whole value.
QString regexPattern(const std::vector<PatternItem>& items) {
    static const QString special = QStringLiteral("\\^$.|?*+()[]{}");
    QString out = QStringLiteral("^");
    for (const PatternItem& it : items) {
        switch (it.kind) {
            case PatternItem::Any:
                out += QStringLiteral(".*");
                break;
            case PatternItem::One:
                out += u'.';
                break;
            case PatternItem::Digit:
                out += QStringLiteral("[0-9]");
                break;
            case PatternItem::Class: {
                auto put = [&out](QChar c) {
                    if (c == u'\\' || c == u']' || c == u'-' || c == u'^' || c == u'[')
                        out += u'\\';
                    out += c;
                };
                out += it.negated ? QStringLiteral("[^") : QStringLiteral("[");
                for (const auto& [lo, hi] : it.ranges) {
                    put(lo);
                    if (hi != lo) {
                        out += u'-';
                        put(hi);
                    }
                }
                out += u']';
                break;
            }
            case PatternItem::Literal:
                if (special.contains(it.ch)) out += u'\\';
                out += it.ch;
                break;
        }
    }
    return out + u'$';
}

QString doubleQuotes(QString s) { return s.replace(u'\'', QStringLiteral("''")); }

// ---- date literals ---------------------------------------------------------------------

// A Jet date literal starting at `pos` (the opening #): its SQL text, or empty.
QString dateLiteral(const QString& sql, qsizetype pos, qsizetype& end) {
    static const QRegularExpression us(QStringLiteral(
        R"(\G#\s*(\d{1,2})/(\d{1,2})/(\d{4}|\d{2})(?:\s+(\d{1,2}):(\d{2})(?::(\d{2}))?\s*([AaPp][Mm])?)?\s*#)"));
    static const QRegularExpression iso(QStringLiteral(
        R"(\G#\s*(\d{4})-(\d{1,2})-(\d{1,2})(?:[\sT]+(\d{1,2}):(\d{2})(?::(\d{2}))?)?\s*#)"));
    int y = 0, m = 0, d = 0, hh = -1, mi = 0, ss = 0;
    QRegularExpressionMatch mt = us.match(sql, pos);
    if (mt.hasMatch()) {
        m = mt.captured(1).toInt();
        d = mt.captured(2).toInt();
        y = mt.captured(3).toInt();
        if (mt.captured(3).size() == 2) y += (y < 30) ? 2000 : 1900;
        if (!mt.captured(4).isEmpty()) {
            hh = mt.captured(4).toInt();
            mi = mt.captured(5).toInt();
            ss = mt.captured(6).toInt();
            const QString ampm = mt.captured(7).toUpper();
            if (ampm == u"PM" && hh < 12) hh += 12;
            if (ampm == u"AM" && hh == 12) hh = 0;
        }
    } else {
        mt = iso.match(sql, pos);
        if (!mt.hasMatch()) return {};
        y = mt.captured(1).toInt();
        m = mt.captured(2).toInt();
        d = mt.captured(3).toInt();
        if (!mt.captured(4).isEmpty()) {
            hh = mt.captured(4).toInt();
            mi = mt.captured(5).toInt();
            ss = mt.captured(6).toInt();
        }
    }
    const QDate date(y, m, d);
    if (!date.isValid()) return {};
    QString text = date.toString(QStringLiteral("yyyy-MM-dd"));
    if (hh >= 0) {
        const QTime time(hh, mi, ss);
        if (!time.isValid()) return {};
        if (time != QTime(0, 0)) text += u' ' + time.toString(QStringLiteral("HH:mm:ss"));
    }
    end = mt.capturedEnd(0);
    return u'\'' + text + u'\'';
}

// ---- bracketed names ---------------------------------------------------------------------

// The bracketed name starting at `open` (a [): its text with ]] read as ], and the index
// of its closing bracket in `close` (-1 when it is not closed).
QString bracketName(const QString& sql, qsizetype open, qsizetype& close) {
    QString name;
    for (qsizetype j = open + 1; j < sql.size(); ++j) {
        if (sql[j] == u']') {
            if (j + 1 < sql.size() && sql[j + 1] == u']') {
                name += u']';
                ++j;
                continue;
            }
            close = j;
            return name;
        }
        name += sql[j];
    }
    close = -1;
    return {};
}

// End of the string literal opened at `open` (the index of its closing quote, or n).
qsizetype literalEnd(const QString& sql, qsizetype open, QChar quote) {
    qsizetype j = open + 1;
    while (j < sql.size()) {
        if (sql[j] == quote) {
            if (j + 1 < sql.size() && sql[j + 1] == quote) {
                j += 2;
                continue;
            }
            return j;
        }
        ++j;
    }
    return sql.size();
}

}  // namespace

QString quoteName(const QString& name) {
    QString inner = name;
    inner.replace(u']', QStringLiteral("]]"));
    return u'[' + inner + u']';
}

std::vector<SqlName> sqlNames(const QString& sql) {
    std::vector<SqlName> names;
    const qsizetype n = sql.size();
    qsizetype i = 0;
    QString qualifier;            // the name before a "." just read
    qsizetype qualifierEnd = -1;  // index after that "."
    while (i < n) {
        const QChar c = sql[i];
        if (c == u'\'' || c == u'"') {
            i = literalEnd(sql, i, c) + 1;
        } else if (c == u'[') {
            qsizetype close = -1;
            const QString name = bracketName(sql, i, close);
            if (close < 0) break;
            names.push_back({name, qualifierEnd == i ? qualifier : QString()});
            i = close + 1;
            if (i < n && sql[i] == u'.') {
                qualifier = name;
                qualifierEnd = i + 1;
                ++i;
            }
        } else {
            ++i;
        }
    }
    return names;
}

QString translateSql(const QString& sql, Backend backend, const Spelling& spelling) {
    QString out;
    out.reserve(sql.size() + 16);
    QString lastWord;           // upper-cased previous word, reset by any other token
    qsizetype lastWordAt = -1;  // where the previous word starts in `out`
    qsizetype likeAt = -1;      // where the LIKE before a pattern starts in `out`
    qsizetype notAt = -1;       // where a NOT right before that LIKE starts, else -1
    QString qualifier;          // the bracketed name right before a "."
    qsizetype qualifierEnd = -1;
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql[i];
        if (c == u'\'') {
            const qsizetype close = literalEnd(sql, i, u'\'');  // unterminated: up to the end
            const QString body = sql.mid(i + 1, close - i - 1);
            if (lastWord == u"LIKE" && close < n) {
                QString pattern = body;
                pattern.replace(QStringLiteral("''"), QStringLiteral("'"));
                const std::vector<PatternItem> items = parsePattern(pattern);
                QString op;  // the operator replacing LIKE (NOT included), empty: LIKE stays
                QString text;
                bool escape = false;
                if (backend == Backend::SQLite) {
                    if (needsClasses(items) || hasNonAsciiLetter(items)) {
                        op = QStringLiteral("GLOB");
                        text = globPattern(items);
                    } else {
                        text = likePattern(items, false, escape);
                    }
                } else if (backend == Backend::PostgreSQL) {
                    if (needsClasses(items)) {
                        op = notAt >= 0 ? QStringLiteral("!~*") : QStringLiteral("~*");
                        text = regexPattern(items);
                    } else {
                        op = QStringLiteral("ILIKE");
                        text = likePattern(items, false, escape);
                    }
                } else {
                    text = likePattern(items, true, escape);
                }
                if (op.startsWith(u'!') || op.startsWith(u'~')) {
                    const qsizetype from = notAt >= 0 ? notAt : likeAt;
                    out.replace(from, likeAt + 4 - from, op);
                } else if (!op.isEmpty()) {
                    out.replace(likeAt, 4, op);
                }
                out += u'\'' + doubleQuotes(text) + u'\'';
                if (escape) out += QStringLiteral(" ESCAPE '\\'");
            } else {
                out += sql.mid(i, close - i + (close < n ? 1 : 0));
            }
            i = close + 1;
            lastWord.clear();
        } else if (c == u'"') {
            const qsizetype close = literalEnd(sql, i, u'"');
            const qsizetype end = close < n ? close + 1 : n;
            out += sql.mid(i, end - i);
            i = end;
            lastWord.clear();
        } else if (c == u'[') {
            qsizetype close = -1;
            const QString name = bracketName(sql, i, close);
            if (close < 0) {  // unbalanced: leave it to the backend to complain
                out += sql.mid(i);
                break;
            }
            const QString table = qualifierEnd == i ? qualifier : QString();
            if (backend == Backend::SQLite && !name.contains(u']')) {
                out += sql.mid(i, close - i + 1);
            } else {
                QString quoted = spelling ? spelling(name, table) : name;
                quoted.replace(u'"', QStringLiteral("\"\""));
                out += u'"' + quoted + u'"';
            }
            i = close + 1;
            if (i < n && sql[i] == u'.') {
                qualifier = name;
                qualifierEnd = i + 1;
            }
            lastWord.clear();
        } else if (c == u'#') {
            qsizetype end = i + 1;
            const QString lit = dateLiteral(sql, i, end);
            if (lit.isEmpty()) {
                out += c;
                ++i;
            } else {
                out += lit;
                i = end;
            }
            lastWord.clear();
        } else if (isWordChar(c)) {
            qsizetype j = i + 1;
            while (j < n && isWordChar(sql[j])) ++j;
            const QString word = sql.mid(i, j - i);
            const QString upper = word.toUpper();
            if (upper == u"LIKE") {
                notAt = lastWord == u"NOT" ? lastWordAt : -1;
                likeAt = out.size();
            }
            lastWordAt = out.size();
            if (upper == u"DISTINCTROW") {
                out += QStringLiteral("DISTINCT");
            } else {
                out += word;
            }
            lastWord = upper;
            i = j;
        } else {
            out += c;
            if (!c.isSpace()) lastWord.clear();
            ++i;
        }
    }
    return out;
}

}  // namespace vl::engine
