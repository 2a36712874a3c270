/*
 * Gathers small helpers for text, SQL constraints, column names, colours and step timing. The
 * functions keep no state between calls; only TaskTimer does, through its last mark and its
 * growing text. Literals are built in one place: FoundIn searches for text and dates in the same
 * quoted form that enQuote and dateLiteral produce, so a list has to be written in that form to be
 * matched.
 */
#include "app/utility.h"

#include <cmath>

#include "app/type_codes.h"

namespace vl {

// An empty list gives the item alone, so a list built up in a loop gets no leading separator.
QString AddStr(const QString& list, const QString& item, const QString& separator) {
    return list.isEmpty() ? item : list + separator + item;
}

QString RemoveCR(const QString& text) {
    QString out = text;
    out.remove(QLatin1Char('\r'));
    return out;
}

QString ReplaceCR(const QString& text, const QString& replacement) {
    QString out = text;
    // Each kind gets its own pass over the whole text. An LF with neither a CR nor a space before
    // it matches none of them and stays.
    static const QString kinds[] = {QStringLiteral("\r\n"), QStringLiteral(" \n"),
                                    QStringLiteral("\r")};
    for (const QString& kind : kinds) {
        // Searching on after each replacement keeps a replacement that itself holds a
        // line break from being replaced again.
        qsizetype from = 0;
        for (;;) {
            qsizetype at = out.indexOf(kind, from);
            // A lone CR is one not followed by LF (those are CR LF pairs of a replacement).
            while (at >= 0 && kind.size() == 1 && at + 1 < out.size() && out[at + 1] == '\n')
                at = out.indexOf(kind, at + 1);
            if (at < 0) break;
            // A break at the very start is dropped, not replaced: with ", " as replacement,
            // "\r\nA\r\nB" becomes "A, B".
            if (at == 0) {
                out.remove(0, kind.size());
                from = 0;
            } else {
                out.replace(at, kind.size(), replacement);
                from = at + replacement.size();
            }
        }
    }
    return out;
}

// Doubles the quotes inside a literal, so O'Brien becomes O''Brien; the caller adds the outer
// quotes.
QString enQuote(const QString& text) {
    QString out = text;
    out.replace(QLatin1Char('\''), QStringLiteral("''"));
    return out;
}

// Only a # outside a text literal is changed: d = #1/2/2000# AND n = 'A#1' becomes d = '1/2/2000'
// AND n = 'A#1'.
QString dateDelimitersToQuotes(const QString& constraint) {
    QString out = constraint;
    // A doubled quote inside a literal closes and reopens it, so a plain toggle keeps
    // track of literals; quotes between date delimiters are not literal bounds.
    bool quoted = false, date = false;
    for (qsizetype i = 0; i < out.size(); ++i) {
        if (!quoted && out[i] == QLatin1Char('#')) {
            out[i] = QLatin1Char('\'');
            date = !date;
        } else if (!date && out[i] == QLatin1Char('\'')) {
            quoted = !quoted;
        }
    }
    return out;
}

QString removedelimiters(const QString& text, const QString& open, const QString& close,
                         int* count) {
    QString out = text;
    int removed = 0;
    for (const QString& d : {open, close}) {
        if (d.isEmpty()) continue;
        removed += static_cast<int>(out.count(d));
        out.remove(d);
    }
    // The result is one more than the number of delimiters removed: "[a],[b]" loses four and gives
    // 5. If open and close are the same, the second pass finds nothing left to count.
    if (count) *count = 1 + removed;
    return out;
}

QString dateLiteral(const QString& dateText, QChar delimiter) {
    return delimiter + enQuote(dateText) + delimiter;
}

bool FoundIn(const QString& value, const QString& list, int dataType, QChar dateDelimiter) {
    if (dataType == typecode::kText) return list.contains("'" + enQuote(value) + "'");
    if (dataType == typecode::kDate) return list.contains(dateLiteral(value, dateDelimiter));
    // A number must stand as a whole entry, after a space or the start and before a comma or the
    // end. Looking for 2 in "12, 2", the hit at index 1 fails because a 1 precedes it, and the one
    // at index 4 matches. The list therefore needs ", " between its entries; in "1,2" the 2 is not
    // found.
    if (typecode::isNumberCode(dataType)) {
        if (value.isEmpty()) return false;
        qsizetype from = 0;
        for (;;) {
            const qsizetype at = list.indexOf(value, from);
            if (at < 0) return false;
            const qsizetype end = at + value.size();
            const bool startOk = at == 0 || list[at - 1] == QLatin1Char(' ');
            const bool endOk = end == list.size() || list[end] == QLatin1Char(',');
            if (startOk && endOk) return true;
            from = at + 1;
        }
    }
    // Boolean, memo and unknown codes are not searched at all.
    return false;
}

// Counts separators plus one, so empty text is one line. Those before the first other character
// count only with countLeading: "\n\nA\nB" split at LF gives 2 without it and 4 with it.
int CountLines(const QString& text, QChar separator, bool countLeading) {
    int count = 1;
    bool leading = true;
    for (QChar c : text) {
        if (c == separator) {
            if (!leading || countLeading) ++count;
        } else {
            leading = false;
        }
    }
    return count;
}

// Removes one occurrence of the first listed name that is found, going by list order and not by
// position in the text. Full names must precede their short forms: with "Mon" first, "Monday"
// would leave "day".
QString RemoveDay(const QString& text, const QStringList& dayNames) {
    for (const QString& day : dayNames) {
        if (day.isEmpty()) continue;
        const qsizetype at = text.indexOf(day);
        if (at >= 0) return text.left(at) + text.mid(at + day.size());
    }
    return text;
}

QString PrettyCase(const QString& name, const QStringList& capitalWords) {
    QStringList words;
    for (const QString& w : capitalWords) {
        // The first empty entry ends the list; entries after it are ignored.
        if (w.isEmpty()) break;
        words << w;
    }
    auto recase = [&](const QString& word) {
        const QString upper = word.toUpper();
        // Only the word is upper-cased for this comparison, so the capital words must be given in
        // upper case. With "ID" listed, "customer_id" becomes "Customer_ID".
        if (words.contains(upper)) return upper;
        return word.left(1).toUpper() + word.mid(1).toLower();
    };
    QString out;
    QString word;
    for (QChar c : name) {
        if (c == '_' || c == ' ' || c == '/' || c == '-') {
            out += recase(word) + c;
            word.clear();
        } else {
            word += c;
        }
    }
    return out + recase(word);
}

int CountQuotes(const QString& text) { return static_cast<int>(text.count(QLatin1Char('\''))); }

QString ColumnLetters(int n) {
    // Bijective base 26; the same letters as the two-letter rule up to ZZ (702), and it
    // goes on to AAA instead of running past Z.
    QString out;
    // For 28, the first pass gives r = 1, "B", and leaves n = 1; the second puts "A" in front,
    // making "AB". Zero or a negative number gives empty text.
    while (n > 0) {
        const int r = (n - 1) % 26;
        out.prepend(QChar('A' + r));
        n = (n - 1) / 26;
    }
    return out;
}

QColor ColorFromName(const QString& name) {
    // Case does not matter, but only these exact names are known; hex or decimal text is not
    // parsed, and everything else is black.
    const QString n = name.toUpper();
    if (n == "BLUE") return QColor(0, 0, 128);
    if (n == "GREEN") return QColor(0, 150, 0);
    if (n == "RED") return QColor(255, 0, 0);
    if (n == "ANOTHER BLUE") return QColor(0, 0, 150);
    if (n == "C0C0C0") return QColor(192, 192, 192);
    if (n == "10732256") return QColor(224, 194, 163);
    return QColor(0, 0, 0);
}

QString prepareSqlWindowText(QString& reportSQL, int maxChars) {
    // Changes the caller's string too: the brackets are gone from reportSQL after the call, while
    // the line break changes and the cut affect only the result.
    reportSQL = removedelimiters(reportSQL, QStringLiteral("["), QStringLiteral("]"));
    QString out;
    out.reserve(reportSQL.size() + reportSQL.size() / 8);
    for (qsizetype i = 0; i < reportSQL.size(); ++i) {
        const QChar c = reportSQL[i];
        if (c == '\r') {
            out += QStringLiteral("\r\n");
            if (i + 1 < reportSQL.size() && reportSQL[i + 1] == '\n') ++i;
        } else if (c != '\n') {
            out += c;
        }
    }
    // Keeps the end of the text, counting each CR LF as two characters; a negative maxChars means
    // no limit.
    if (maxChars >= 0 && out.size() > maxChars) out = out.right(maxChars);
    return out;
}

// Seconds since midnight, so the value starts again from 0 each day.
double TaskTimer::now() const { return clock_().msecsSinceStartOfDay() / 1000.0; }

void TaskTimer::Tasktiming(const QString& text, std::optional<double> start) {
    const double n = now();
    double elapsed = n - (start ? *start : lastMark_);
    // A step that runs past midnight would otherwise show a negative time.
    if (elapsed < 0) elapsed += 86400;
    text_ += QString::number(elapsed, 'f', 1) + " seconds. " + text + QStringLiteral("\r\n");
    // Moves on even when start was given, so the next call without a start measures from here.
    lastMark_ = n;
}

}  // namespace vl
