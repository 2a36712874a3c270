// The one place where the program's SQL flavour becomes each backend's dialect.
//
// Rules (outside string literals unless said otherwise):
// - [name]: kept on SQLite (an identifier there, never a string); "name" on PostgreSQL
//   and ODBC (SQL-92 delimited identifiers keep the case; an embedded " is doubled), in
//   the spelling the caller's resolver gives.
// - #m/d/yy#, #m/d/yyyy#, with an optional time "h:mm[:ss] [AM|PM]", and #yyyy-mm-dd#:
//   'yyyy-mm-dd' or 'yyyy-mm-dd hh:mm:ss'. Two-digit years 00-29 are 2000-2029, 30-99
//   are 1930-1999. A # that does not start a valid date is left alone.
// - DISTINCTROW (a whole word): DISTINCT.
// - The string literal right after LIKE (Jet wildcards): * -> %, ? -> _, [*] [?] [#] [[]
//   -> the literal character; a % or _ or \ meant literally is escaped with \ and
//   ESCAPE '\' follows the literal. Other Jet pattern classes ([a-z], # for a digit) have
//   no LIKE equivalent and pass unchanged.
// - Everything else, in particular every other string literal (with its doubled
//   apostrophes), double-quoted text, * in SELECT * and in arithmetic, passes unchanged.
#include <QDate>
#include <QRegularExpression>
#include <QTime>

#include "engine/engine.h"

namespace vl::engine {
namespace {

bool isWordChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$'; }

// Translates the body of a Jet LIKE pattern (between the quotes, apostrophes still
// doubled). Sets `needsEscape` when a literal %, _ or \ had to be escaped.
QString translateLikePattern(const QString& body, bool& needsEscape) {
    QString out;
    out.reserve(body.size() + 4);
    needsEscape = false;
    auto literal = [&](QChar c) {
        if (c == u'%' || c == u'_' || c == u'\\') {
            out += u'\\';
            needsEscape = true;
        }
        out += c;
    };
    for (qsizetype i = 0; i < body.size(); ++i) {
        const QChar c = body[i];
        if (c == u'*') {
            out += u'%';
        } else if (c == u'?') {
            out += u'_';
        } else if (c == u'[' && i + 2 < body.size() && body[i + 2] == u']' &&
                   (body[i + 1] == u'*' || body[i + 1] == u'?' || body[i + 1] == u'#' ||
                    body[i + 1] == u'[')) {
            literal(body[i + 1]);
            i += 2;
        } else if (c == u'%' || c == u'_' || c == u'\\') {
            literal(c);
        } else {
            out += c;
        }
    }
    return out;
}

// A Jet date literal starting at `pos` (the opening #): its SQL text, or empty.
QString dateLiteral(const QString& sql, qsizetype pos, qsizetype& end) {
    static const QRegularExpression us(
        QStringLiteral(R"(\G#\s*(\d{1,2})/(\d{1,2})/(\d{4}|\d{2})(?:\s+(\d{1,2}):(\d{2})(?::(\d{2}))?\s*([AaPp][Mm])?)?\s*#)"));
    static const QRegularExpression iso(
        QStringLiteral(R"(\G#\s*(\d{4})-(\d{1,2})-(\d{1,2})(?:[\sT]+(\d{1,2}):(\d{2})(?::(\d{2}))?)?\s*#)"));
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

}  // namespace

QString translateSql(const QString& sql, Backend backend,
                     const std::function<QString(const QString&)>& spelling) {
    QString out;
    out.reserve(sql.size() + 16);
    QString lastWord;  // upper-cased previous word, reset by any other token
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql[i];
        if (c == u'\'') {
            qsizetype j = i + 1;
            while (j < n) {
                if (sql[j] == u'\'') {
                    if (j + 1 < n && sql[j + 1] == u'\'') {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            const qsizetype close = j < n ? j : n;  // unterminated: up to the end
            const QString body = sql.mid(i + 1, close - i - 1);
            if (lastWord == u"LIKE") {
                bool escape = false;
                out += u'\'' + translateLikePattern(body, escape);
                if (close < n) out += u'\'';
                if (escape) out += QStringLiteral(" ESCAPE '\\'");
            } else {
                out += sql.mid(i, close - i + (close < n ? 1 : 0));
            }
            i = close + 1;
            lastWord.clear();
        } else if (c == u'"') {
            qsizetype j = i + 1;
            while (j < n) {
                if (sql[j] == u'"') {
                    if (j + 1 < n && sql[j + 1] == u'"') {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            const qsizetype end = j < n ? j + 1 : n;
            out += sql.mid(i, end - i);
            i = end;
            lastWord.clear();
        } else if (c == u'[') {
            const qsizetype close = sql.indexOf(u']', i + 1);
            if (close < 0) {  // unbalanced: leave it to the backend to complain
                out += sql.mid(i);
                break;
            }
            const QString name = sql.mid(i + 1, close - i - 1);
            if (backend == Backend::SQLite) {
                out += sql.mid(i, close - i + 1);
            } else {
                QString quoted = spelling ? spelling(name) : name;
                quoted.replace(u'"', QStringLiteral("\"\""));
                out += u'"' + quoted + u'"';
            }
            i = close + 1;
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
