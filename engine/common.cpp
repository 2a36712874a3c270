// Shared pieces of the backends: errors, declared types, dates, result sets and the
// find-first criterion.
#include <QRegularExpression>

#include <cmath>
#include <functional>

#include "app/redact.h"
#include "engine/internal.h"

namespace vl::engine::detail {

// Reports an error in one step: it masks secrets in the message, stores the entry in the sink if
// there is one, and throws it as a VlError. It never returns normally, and callers such as
// value(name) depend on that, as they have no code for going on after it.
void fail(const SinkPtr& sink, ErrorKind kind, const QString& message, const QString& source) {
    QString text = redactSecrets(message);
    std::unique_lock<std::mutex> lock;
    // The mutex covers both the reading of the secrets and the writing of the list. With a null
    // sink neither happens, but the exception still carries the entry.
    if (sink) {
        lock = std::unique_lock<std::mutex>(sink->mutex);
        for (const QString& s : sink->secrets) text.replace(s, QStringLiteral("****"));
    }
    EngineErrorEntry entry{errorNumber(kind), text, source};
    std::vector<EngineErrorEntry> list{entry};
    if (sink) sink->list = list;
    // The shared data is finished with here, so the exception is built without holding the mutex.
    if (lock.owns_lock()) lock.unlock();
    throw VlError(entry.number, entry.description, entry.source, std::move(list));
}

// Maps a declared column type to a type code and size by its base name, ignoring case. VARCHAR(50)
// gives the base VARCHAR and size 50, while DECIMAL(10,2) gives the base DECIMAL and the fixed
// size 8. The first test that fits decides, so their order matters, and a name that fits none
// becomes text.
DeclaredType declaredType(const QString& declIn) {
    const QString decl = declIn.trimmed().toUpper();
    static const QRegularExpression lenRe(QStringLiteral(R"(\(\s*(\d+)\s*(?:,\s*\d+\s*)?\))"));
    const QRegularExpressionMatch lm = lenRe.match(decl);
    const int declaredLen = lm.hasMatch() ? lm.captured(1).toInt() : 0;
    QString base = decl;
    // Cuts at the opening parenthesis, which also drops words after the length: TIMESTAMP(6) WITH
    // TIME ZONE is tested as TIMESTAMP.
    if (lm.hasMatch()) base = decl.left(lm.capturedStart(0)).trimmed();
    DeclaredType t;
    auto is = [&](std::initializer_list<const char*> names) {
        for (const char* n : names)
            if (base == QLatin1String(n)) return true;
        return false;
    };
    if (is({"BOOL", "BOOLEAN", "BIT", "YESNO", "LOGICAL"})) {
        t = {kBoolean, 1, true};
    } else if (base.contains(u"DATE") || base.startsWith(u"TIMESTAMP") || base == u"TIME") {
        t = {kDate, 8, base == u"DATE"};
    } else if (base.contains(u"INT") || is({"COUNTER", "AUTOINCREMENT", "LONG"})) {
        // The partial match takes in INTEGER, SMALLINT, BIGINT and INT8 without listing them.
        t = {kLong, 4, true};
    } else if (is({"MEMO", "LONGTEXT", "LONGCHAR", "CLOB", "NOTE", "NTEXT", "LONG VARCHAR", "BLOB",
                   "BYTEA", "LONGBINARY"})) {
        t = {kMemo, 0, true};
    } else if (is({"REAL", "SINGLE", "FLOAT4", "IEEESINGLE"})) {
        t = {kNumber, 4, true};
    } else if (is({"DOUBLE", "DOUBLE PRECISION", "FLOAT", "FLOAT8", "NUMERIC", "DECIMAL", "NUMBER",
                   "CURRENCY", "MONEY", "IEEEDOUBLE"})) {
        t = {kDouble, 8, true};
    } else {
        // CHAR, VARCHAR, TEXT, CHARACTER VARYING, NVARCHAR ... and no type at all.
        t = {kText, declaredLen > 0 ? declaredLen : 255, true};
    }
    return t;
}

// Converts a database value to a QDateTime, or to a QDate with dateOnly. Null gives an invalid
// variant, and a value that can't be read as a date comes back unchanged, so a caller that needs a
// date must check the type of the result, as literal() does below.
QVariant toDateValue(const QVariant& v, bool dateOnly) {
    if (v.isNull()) return {};
    const int id = v.metaType().id();
    if (id == QMetaType::QDate) return dateOnly ? v : QVariant(QDateTime(v.toDate(), QTime(0, 0)));
    if (id == QMetaType::QDateTime) return dateOnly ? QVariant(v.toDateTime().date()) : v;
    QDateTime dt;
    if (id == QMetaType::Double || id == QMetaType::LongLong || id == QMetaType::Int ||
        id == QMetaType::Float) {
        const double jd = v.toDouble();
        // Julian day numbers start at noon; day + fraction past midnight.
        const double shifted = jd + 0.5;
        // For 2460310.75 the shifted value is 2460311.25: day 2460311 is 2024-01-01, and the
        // fraction 0.25 is 06:00.
        const qint64 day = static_cast<qint64>(std::floor(shifted));
        const double frac = shifted - static_cast<double>(day);
        const QDate date = QDate::fromJulianDay(day);
        if (!date.isValid()) return v;
        // Rounding to the nearest millisecond keeps a fraction that falls a hair short of a full
        // second from losing a millisecond.
        dt = QDateTime(date, QTime(0, 0)).addMSecs(std::llround(frac * 86400000.0));
    } else {
        const QString s = v.toString().trimmed();
        // Fast path for the form the engine itself writes: yyyy-mm-dd[ hh:mm:ss].
        auto digits = [&](int from, int n) {
            int r = 0;
            for (int k = from; k < from + n; ++k) {
                const char16_t ch = s[k].unicode();
                if (ch < u'0' || ch > u'9') return -1;
                r = r * 10 + (ch - u'0');
            }
            return r;
        };
        // The length is tested first, so the fixed positions read here and below exist.
        if ((s.size() == 10 || s.size() == 19) && s[4] == u'-' && s[7] == u'-') {
            const QDate date(digits(0, 4), digits(5, 2), digits(8, 2));
            QTime time(0, 0);
            if (s.size() == 19 && (s[10] == u' ' || s[10] == u'T') && s[13] == u':' &&
                s[16] == u':')
                time = QTime(digits(11, 2), digits(14, 2), digits(17, 2));
            if (date.isValid() && time.isValid() && (s.size() == 10 || s[13] == u':')) {
                if (dateOnly) return date;
                return QDateTime(date, time);
            }
        }
        // These patterns also take one-digit months and days and a time without seconds, and the
        // first one a fraction of a second. Being static, they are compiled once and not for every
        // value.
        static const QRegularExpression iso(QStringLiteral(
            R"(^(\d{4})-(\d{1,2})-(\d{1,2})(?:[ T](\d{1,2}):(\d{2})(?::(\d{2})(?:\.(\d{1,3})\d*)?)?)?$)"));
        static const QRegularExpression us(
            QStringLiteral(R"(^(\d{1,2})/(\d{1,2})/(\d{4})(?: (\d{1,2}):(\d{2})(?::(\d{2}))?)?$)"));
        int y, m, d, hh = 0, mi = 0, ss = 0, ms = 0;
        QRegularExpressionMatch mt = iso.match(s);
        if (mt.hasMatch()) {
            y = mt.captured(1).toInt();
            m = mt.captured(2).toInt();
            d = mt.captured(3).toInt();
            hh = mt.captured(4).toInt();
            mi = mt.captured(5).toInt();
            ss = mt.captured(6).toInt();
            // The digits are a fraction, so they are padded on the right: .5 is 500 ms and .05 is
            // 50 ms. The pattern drops digits after the third, and a missing fraction gives 0.
            ms = mt.captured(7).leftJustified(3, u'0').toInt();
        } else if ((mt = us.match(s)).hasMatch()) {
            // The month comes first in this form: 3/4/2024 is 4 March.
            m = mt.captured(1).toInt();
            d = mt.captured(2).toInt();
            y = mt.captured(3).toInt();
            hh = mt.captured(4).toInt();
            mi = mt.captured(5).toInt();
            ss = mt.captured(6).toInt();
        } else {
            return v;
        }
        const QDate date(y, m, d);
        const QTime time(hh, mi, ss, ms);
        // The patterns check only the shape, so 2024-02-30 gets this far and is handed back as it
        // came.
        if (!date.isValid() || !time.isValid()) return v;
        dt = QDateTime(date, time);
    }
    if (dateOnly) return dt.date();
    return dt;
}

// Derives a type code from the type the variant holds, for columns whose declaration gives none. A
// type not listed here, such as a byte array, counts as text.
int typeCodeOfValue(const QVariant& v) {
    switch (v.metaType().id()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
            return kLong;
        case QMetaType::Float:
            return kNumber;
        case QMetaType::Double:
            return kDouble;
        case QMetaType::Bool:
            return kBoolean;
        case QMetaType::QDate:
        case QMetaType::QDateTime:
        case QMetaType::QTime:
            return kDate;
        default:
            return kText;
    }
}

// Tells a statement from a table name. "Sales Fact" and "[Sales Fact]" are names, while "SELEC *
// FROM t" holds a character no plain name has and so counts as a statement.
bool looksLikeSql(const QString& source) {
    // A table name is one bracketed name or plain name characters (blanks allowed, as in
    // "Sales Fact"); anything else is a statement, so a misspelt keyword is reported as
    // the syntax error it is.
    static const QRegularExpression name(QStringLiteral(R"(^\s*(\[[^\]]*\]|[\w $#-]+)\s*$)"));
    // The keyword wins over the name test, so a table called Show Rooms has to be given in
    // brackets. The word boundary keeps Selections a table name.
    static const QRegularExpression sql(
        QStringLiteral(R"(^\s*\(*\s*(SELECT|WITH|VALUES|TRANSFORM|PARAMETERS|PRAGMA|SHOW)\b)"),
        QRegularExpression::CaseInsensitiveOption);
    return sql.match(source).hasMatch() || !name.match(source).hasMatch();
}

// Takes off one pair of brackets before adding its own, so Sales Fact and [Sales Fact] both give
// SELECT * FROM [Sales Fact].
QString tableSelect(const QString& nameIn) {
    QString name = nameIn.trimmed();
    if (name.startsWith(u'[') && name.endsWith(u']')) name = name.mid(1, name.size() - 2);
    return QStringLiteral("SELECT * FROM [") + name + u']';
}

// Recognises the tables that SQLite and Access keep for themselves by their name prefix, in upper
// or lower case.
bool isSystemTableName(const QString& name) {
    return name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive) ||
           name.startsWith(QLatin1String("MSys"), Qt::CaseInsensitive);
}

namespace {

// ---- find-first criterion -------------------------------------------------------------
// Grammar: expr := term (OR term)*; term := factor (AND factor)*;
// factor := NOT factor | '(' expr ')' | field op value | field IS [NOT] NULL
// field := [name] | name | table.name (the table part is ignored); op := = <> < > <= >= LIKE
// value := 'text' (apostrophes doubled) | "text" | number | #date# | True | False.
// Text compares ignoring case, as the program's engine always did.

using Row = std::function<QVariant(int)>;
using Pred = std::function<bool(const Row&)>;

// Recursive-descent parser that turns a criterion into a predicate over one row: expr() calls
// term(), term() calls factor(), and factor() reads a comparison or goes back to expr() for a
// parenthesis. Field names become column indexes while parsing, so running the predicate does no
// name lookup. The parser keeps references to the text and the names, which must outlive it.
class CriterionParser {
  public:
    CriterionParser(const QString& text, const std::vector<QString>& names)
        : s_(text), names_(names) {}

    Pred parse() {
        Pred p = expr();
        skipWs();
        // Text left over after a complete expression is an error; otherwise "a = 1 b" would pass
        // as "a = 1".
        if (pos_ < s_.size()) throw Bad{};
        return p;
    }

    // Thrown for text that doesn't fit the grammar. findFirst() catches it and raises the engine
    // error in its place.
    struct Bad {};

  private:
    void skipWs() {
        while (pos_ < s_.size() && s_[pos_].isSpace()) ++pos_;
    }
    // Moves past the word only when it matches as a whole, so a caller can try one keyword after
    // another. The check of the next character keeps ORDER from being read as OR and NOTE as NOT.
    bool keyword(const char* kw) {
        skipWs();
        const QLatin1String k(kw);
        if (s_.mid(pos_, k.size()).compare(k, Qt::CaseInsensitive) != 0) return false;
        const qsizetype after = pos_ + k.size();
        if (after < s_.size() && (s_[after].isLetterOrNumber() || s_[after] == u'_')) return false;
        pos_ = after;
        return true;
    }
    // Each further OR wraps the predicate built so far. The closures copy what they need, so the
    // result stays usable after the parser is gone.
    Pred expr() {
        Pred left = term();
        while (keyword("OR")) {
            Pred right = term();
            left = [left, right](const Row& r) { return left(r) || right(r); };
        }
        return left;
    }
    // All factors joined by AND are gathered before expr() looks for the next OR, so a OR b AND c
    // means a OR (b AND c).
    Pred term() {
        Pred left = factor();
        while (keyword("AND")) {
            Pred right = factor();
            left = [left, right](const Row& r) { return left(r) && right(r); };
        }
        return left;
    }
    // NOT covers only the next factor: NOT a = 1 AND b = 2 negates just the first comparison. A
    // comparison with a Null field is false, so NOT in front of it gives true.
    Pred factor() {
        if (keyword("NOT")) {
            Pred inner = factor();
            return [inner](const Row& r) { return !inner(r); };
        }
        skipWs();
        if (pos_ < s_.size() && s_[pos_] == u'(') {
            ++pos_;
            Pred inner = expr();
            skipWs();
            if (pos_ >= s_.size() || s_[pos_] != u')') throw Bad{};
            ++pos_;
            return inner;
        }
        // NOT and "(" are ruled out by now, so a field must follow. A field whose name is itself
        // NOT can be reached only in brackets.
        const int field = fieldIndex();
        if (keyword("IS")) {
            const bool negate = keyword("NOT");
            if (!keyword("NULL")) throw Bad{};
            return [field, negate](const Row& r) { return r(field).isNull() != negate; };
        }
        skipWs();
        QString op;
        if (keyword("LIKE")) {
            op = QStringLiteral("LIKE");
        } else {
            // The two-character operators come first; otherwise "<=" would be taken as "<" and
            // literal() would stumble over the "=".
            for (const char* o : {"<>", "<=", ">=", "=", "<", ">"}) {
                const QLatin1String ol(o);
                if (s_.mid(pos_, ol.size()) == ol) {
                    op = ol;
                    pos_ += ol.size();
                    break;
                }
            }
        }
        if (op.isEmpty()) throw Bad{};
        const QVariant value = literal();
        if (op == u"LIKE") {
            // Compiled once here and not for each row, so a pattern with an unclosed bracket fails
            // while parsing, before a row is looked at.
            const QRegularExpression re = likeRegex(value.toString());
            return [field, re](const Row& r) {
                const QVariant v = r(field);
                return !v.isNull() && re.match(v.toString()).hasMatch();
            };
        }
        return [field, op, value](const Row& r) {
            const QVariant v = r(field);
            // Null on either side fails every operator, even "<>". Only IS NULL finds Null fields.
            if (v.isNull() || value.isNull()) return false;
            const int c = compare(v, value);
            if (op == u"=") return c == 0;
            if (op == u"<>") return c != 0;
            if (op == u"<") return c < 0;
            if (op == u">") return c > 0;
            if (op == u"<=") return c <= 0;
            return c >= 0;
        };
    }
    // Reads a field name and returns its column index. In [Sales].[Region] the second part
    // overwrites the first, so only Region is looked up. A name without brackets ends at a blank,
    // so one with blanks needs them.
    int fieldIndex() {
        skipWs();
        QString name;
        auto part = [&]() {
            if (pos_ < s_.size() && s_[pos_] == u'[') {
                const qsizetype close = s_.indexOf(u']', pos_);
                if (close < 0) throw Bad{};
                name = s_.mid(pos_ + 1, close - pos_ - 1);
                pos_ = close + 1;
            } else {
                const qsizetype start = pos_;
                while (pos_ < s_.size() &&
                       (s_[pos_].isLetterOrNumber() || s_[pos_] == u'_' || s_[pos_] == u'?'))
                    ++pos_;
                if (pos_ == start) throw Bad{};
                name = s_.mid(start, pos_ - start);
            }
        };
        part();
        if (pos_ < s_.size() && s_[pos_] == u'.') {
            ++pos_;
            part();
        }
        // names_ is in column order, so the position found is the index a Row expects. With
        // duplicate names the first column wins.
        for (size_t i = 0; i < names_.size(); ++i)
            if (names_[i].compare(name, Qt::CaseInsensitive) == 0) return static_cast<int>(i);
        // Recorded before the throw, as Bad itself doesn't say what went wrong.
        unknownField = name;
        throw Bad{};
    }
    // Reads one value and gives it the type that compare() goes by: a string, a QDateTime, a bool,
    // a double, or an invalid variant for NULL.
    QVariant literal() {
        skipWs();
        if (pos_ >= s_.size()) throw Bad{};
        const QChar q = s_[pos_];
        if (q == u'\'' || q == u'"') {
            QString out;
            ++pos_;
            while (true) {
                if (pos_ >= s_.size()) throw Bad{};
                if (s_[pos_] == q) {
                    // Two quotes in a row stand for one character of the text, so 'O''Brien' gives
                    // O'Brien; a single one ends the literal. The other kind of quote is ordinary
                    // text.
                    if (pos_ + 1 < s_.size() && s_[pos_ + 1] == q) {
                        out += q;
                        pos_ += 2;
                        continue;
                    }
                    ++pos_;
                    return out;
                }
                out += s_[pos_++];
            }
        }
        if (q == u'#') {
            const qsizetype close = s_.indexOf(u'#', pos_ + 1);
            if (close < 0) throw Bad{};
            const QString text = s_.mid(pos_ + 1, close - pos_ - 1).trimmed();
            pos_ = close + 1;
            const QVariant d = toDateValue(text, false);
            // toDateValue() returns text it can't read unchanged, so any type other than QDateTime
            // means the date is wrong.
            if (d.metaType().id() != QMetaType::QDateTime) throw Bad{};
            return d;
        }
        if (keyword("TRUE")) return true;
        if (keyword("FALSE")) return false;
        if (keyword("NULL")) return QVariant();
        const qsizetype start = pos_;
        if (pos_ < s_.size() && (s_[pos_] == u'-' || s_[pos_] == u'+')) ++pos_;
        while (pos_ < s_.size() && (s_[pos_].isDigit() || s_[pos_] == u'.')) ++pos_;
        bool ok = false;
        const double d = s_.mid(start, pos_ - start).toDouble(&ok);
        if (!ok) throw Bad{};
        return d;
    }
    // Translates a LIKE pattern into a regular expression for the whole text: A*# becomes
    // ^A.*[0-9]$ and [!a-c]? becomes ^[^a-c].$. The dot option lets * and ? match line breaks too.
    static QRegularExpression likeRegex(const QString& pattern) {
        QString re = QStringLiteral("^");
        for (qsizetype i = 0; i < pattern.size(); ++i) {
            const QChar c = pattern[i];
            if (c == u'*')
                re += QStringLiteral(".*");
            else if (c == u'?')
                re += u'.';
            else if (c == u'#')
                re += QStringLiteral("[0-9]");
            else if (c == u'[') {
                const qsizetype close = pattern.indexOf(u']', i + 1);
                if (close < 0) throw Bad{};
                QString cls = pattern.mid(i + 1, close - i - 1);
                if (cls.startsWith(u'!')) cls[0] = u'^';
                // A backslash is an ordinary character in a LIKE list but an escape in a regular
                // expression, so it is doubled.
                re += u'[' + cls.replace(QStringLiteral("\\"), QStringLiteral("\\\\")) + u']';
                // Stands on the closing bracket now, and the loop's ++i steps past it.
                i = close;
            } else
                re += QRegularExpression::escape(QString(c));
        }
        re += u'$';
        return QRegularExpression(re, QRegularExpression::CaseInsensitiveOption |
                                          QRegularExpression::DotMatchesEverythingOption);
    }
    // Orders a row's value a against the literal b and returns -1, 0 or 1, or the sign of a text
    // comparison. Dates are tried first, then numbers, then text.
    static int compare(const QVariant& a, const QVariant& b) {
        const int ta = a.metaType().id();
        const int tb = b.metaType().id();
        const bool dateA = ta == QMetaType::QDate || ta == QMetaType::QDateTime;
        const bool dateB = tb == QMetaType::QDate || tb == QMetaType::QDateTime;
        if (dateA || dateB) {
            // A plain date counts as its midnight, so it equals #2024-01-01# on that day, while a
            // value of 06:00 on the same day is greater.
            const QDateTime x =
                ta == QMetaType::QDate ? QDateTime(a.toDate(), QTime(0, 0)) : a.toDateTime();
            const QDateTime y =
                tb == QMetaType::QDate ? QDateTime(b.toDate(), QTime(0, 0)) : b.toDateTime();
            return x < y ? -1 : (y < x ? 1 : 0);
        }
        // The literal's type decides. Against the number 7 the text 07 is equal, and a text that
        // isn't a number falls through to the text comparison. Against the quoted '9' a field of
        // 10 is compared as text and comes out smaller.
        if (tb == QMetaType::Double || tb == QMetaType::Bool) {
            bool ok = false;
            const double x = a.toDouble(&ok);
            const double y = b.toDouble();
            if (ok) return x < y ? -1 : (x > y ? 1 : 0);
        }
        return a.toString().compare(b.toString(), Qt::CaseInsensitive);
    }

    const QString& s_;
    const std::vector<QString>& names_;
    qsizetype pos_ = 0;

  public:
    // Filled only when a name was read but isn't among the columns. findFirst() uses it to tell an
    // unknown field from a syntax error.
    QString unknownField;
};

// ---- result sets ----------------------------------------------------------------------

thread_local std::atomic<long>* tlSnapshotRows = nullptr;
// Like the row counter above, this belongs to one thread: a snapshot built on that thread uses the
// filter set there, and other threads don't see it. The pointer isn't owned and stays set until it
// is replaced.
thread_local SnapshotFilter* tlSnapshotFilter = nullptr;

// A result set in one of two modes. A forward-only set keeps the cursor and reads a row at each
// moveNext(); a snapshot reads all its rows in the constructor, drops the cursor and then moves
// only pos_. In a snapshot, field i of row r is rows_[r * cols_ + i]. After construction no entry
// of types_ is negative.
class ResultSetImpl final : public ResultSet {
  public:
    ResultSetImpl(std::unique_ptr<Cursor> cursor, bool forwardOnly, SinkPtr sink, QString source)
        : cursor_(std::move(cursor)),
          forward_(forwardOnly),
          sink_(std::move(sink)),
          source_(std::move(source)) {
        cols_ = cursor_->columnCount();
        for (int i = 0; i < cols_; ++i) {
            names_.push_back(cursor_->columnName(i));
            types_.push_back(cursor_->columnType(i));
        }
        if (forward_) {
            // Reads the first row at once, so eof() and value() are right before any move and the
            // types below have a row to look at.
            atEnd_ = !cursor_->next();
            read_ = atEnd_ ? 0 : 1;
        } else {
            std::atomic<long>* const progress = tlSnapshotRows;
            SnapshotFilter* const filter = tlSnapshotFilter;
            // The filter needs its key in the first keyFields() columns, so a result with fewer
            // columns is read whole. The same happens when start() turns down the key types, which
            // may still be negative for expressions.
            if (filter && filter->keyFields() <= cols_ &&
                filter->start(
                    std::vector<int>(types_.begin(), types_.begin() + filter->keyFields())))
                readFiltered(*filter, progress);
            else
                while (cursor_->next()) {
                    for (int i = 0; i < cols_; ++i) rows_.push_back(cursor_->value(i));
                    ++count_;
                    if (progress) progress->store(count_, std::memory_order_relaxed);
                }
            cursor_.reset();  // everything is in memory: release the statement now
            pos_ = 0;
        }
        for (int i = 0; i < cols_; ++i) {
            if (types_[i] >= 0) continue;
            if (i < int(seenTypes_.size())) {
                // Decided while a filter chose the rows: the first value of all rows.
                types_[i] = seenTypes_[size_t(i)] >= 0 ? seenTypes_[size_t(i)] : int(kText);
                continue;
            }
            // No declared type (an expression): the first value that is not Null decides.
            types_[i] = kText;
            if (forward_) {
                if (!atEnd_) {
                    // Looking beyond the first row would use up rows the caller hasn't seen, so a
                    // Null here leaves the field as text.
                    const QVariant v = cursor_->value(i);
                    if (!v.isNull()) types_[i] = typeCodeOfValue(v);
                }
            } else {
                // Stops at the first value that isn't Null; a column of Nulls only, or a snapshot
                // without rows, stays text.
                for (long r = 0; r < count_; ++r) {
                    const QVariant& v = rows_[static_cast<size_t>(r * cols_ + i)];
                    if (!v.isNull()) {
                        types_[i] = typeCodeOfValue(v);
                        break;
                    }
                }
            }
        }
    }

    bool eof() const override { return forward_ ? atEnd_ : pos_ >= count_; }

    // A forward-only set can't go back, but the call is accepted while nothing beyond the first
    // row has been read, and also when the set is empty.
    void moveFirst() override {
        checkOpen();
        if (forward_) {
            if (read_ <= 1) return;  // still on the first row
            fail(sink_, ErrorKind::NotSupported,
                 QStringLiteral("Operation is not supported on a forward-only result set."),
                 source_);
        }
        pos_ = 0;
    }

    // Moving from the last row to the end is allowed; a further move from there is an error.
    void moveNext() override {
        checkOpen();
        if (eof())
            fail(sink_, ErrorKind::NoCurrentRecord, QStringLiteral("No current record."), source_);
        if (forward_) {
            atEnd_ = !cursor_->next();
            // Counts only rows really reached, so the step to the end doesn't add one.
            if (!atEnd_) ++read_;
        } else {
            ++pos_;
        }
    }

    // A snapshot knows its total. A forward-only set reports the rows reached so far: after three
    // moves in a set of ten it says 4.
    long recordCount() const override {
        if (!forward_) return count_;
        if (read_ == 0) return 0;
        return read_;
    }

    // Searches from the first row, whatever the current one is, and makes the first match current.
    // Finding nothing is not an error: the caller has to ask noMatch(). A criterion that can't be
    // parsed throws before the position or noMatch_ changes.
    void findFirst(const QString& criterion) override {
        checkOpen();
        if (forward_)
            fail(sink_, ErrorKind::NotSupported,
                 QStringLiteral("Operation is not supported on a forward-only result set."),
                 source_);
        Pred pred;
        CriterionParser parser(criterion, names_);
        try {
            pred = parser.parse();
        } catch (const CriterionParser::Bad&) {
            if (!parser.unknownField.isEmpty())
                fail(sink_, ErrorKind::UnknownColumn,
                     QStringLiteral("Item not found in this collection: ") + parser.unknownField,
                     source_);
            fail(sink_, ErrorKind::CriterionSyntax,
                 QStringLiteral("Syntax error in criterion: ") + criterion, source_);
        }
        for (long r = 0; r < count_; ++r) {
            // Gives the predicate access to row r without moving pos_, so a failed search has no
            // position to restore.
            const Row row = [this, r](int i) { return rows_[static_cast<size_t>(r * cols_ + i)]; };
            if (pred(row)) {
                pos_ = r;
                noMatch_ = false;
                return;
            }
        }
        noMatch_ = true;  // the current row stays where it was
    }

    bool noMatch() const override { return noMatch_; }
    int fieldCount() const override { return cols_; }
    QString fieldName(int i) const override {
        checkField(i);
        return names_[static_cast<size_t>(i)];
    }
    int fieldType(int i) const override {
        checkField(i);
        return types_[static_cast<size_t>(i)];
    }

    // A field of the current row. A closed set, a bad index and a missing row are tested in that
    // order, each with its own error.
    QVariant value(int i) const override {
        checkOpen();
        checkField(i);
        if (eof())
            fail(sink_, ErrorKind::NoCurrentRecord, QStringLiteral("No current record."), source_);
        if (forward_) return cursor_->value(i);
        return rows_[static_cast<size_t>(pos_ * cols_ + i)];
    }

    // Names are compared without case, and of two equal names the first is taken. No return
    // follows fail(), as it throws.
    QVariant value(const QString& name) const override {
        for (int i = 0; i < cols_; ++i)
            if (names_[static_cast<size_t>(i)].compare(name, Qt::CaseInsensitive) == 0)
                return value(i);
        fail(sink_, ErrorKind::UnknownColumn,
             QStringLiteral("Item not found in this collection: ") + name, source_);
    }

    // Releases the cursor and the rows. From then on eof() is true and moves or reads of values
    // fail, but field names and types can still be asked for.
    void close() override {
        closed_ = true;
        cursor_.reset();
        rows_.clear();
        rows_.shrink_to_fit();
        count_ = 0;
        atEnd_ = true;
    }

  private:
    // The snapshot's rows as `filter` chooses them. The type of a field without a declared
    // one is taken from the first non-Null value in the database's order, as when every
    // row is kept, so rows that are passed over are looked at for that too.
    void readFiltered(SnapshotFilter& filter, std::atomic<long>* progress) {
        const int k = filter.keyFields();
        // With three columns of which only the first has a declared type, seenTypes_ starts as
        // that type, -1, -1 and undecided ends up as 2.
        seenTypes_.assign(size_t(cols_), -1);
        int undecided = 0;
        for (int i = 0; i < cols_; ++i) {
            if (types_[size_t(i)] < 0)
                ++undecided;
            else
                seenTypes_[size_t(i)] = types_[size_t(i)];
        }
        // The first value that isn't Null fixes a column's type; later ones change nothing, so
        // undecided drops at most once for each column.
        const auto see = [this, &undecided](int i, const QVariant& v) {
            if (seenTypes_[size_t(i)] >= 0 || v.isNull()) return;
            seenTypes_[size_t(i)] = typeCodeOfValue(v);
            --undecided;
        };
        std::vector<QVariant> key(static_cast<size_t>(k));
        while (cursor_->next()) {
            for (int i = 0; i < k; ++i) {
                key[size_t(i)] = cursor_->value(i);
                see(i, key[size_t(i)]);
            }
            // The filter sees the key fields alone, so a rejected row costs no reading of its
            // other columns once every type is decided.
            if (!filter.keep(key)) {
                for (int i = k; i < cols_ && undecided > 0; ++i)
                    if (seenTypes_[size_t(i)] < 0) see(i, cursor_->value(i));
                continue;
            }
            // The key values are moved out because they were already shown to see() and the next
            // row overwrites them. Pushing them before the other columns keeps the row-major
            // order.
            for (int i = 0; i < k; ++i) rows_.push_back(std::move(key[size_t(i)]));
            for (int i = k; i < cols_; ++i) {
                rows_.push_back(cursor_->value(i));
                see(i, rows_.back());
            }
            ++count_;
            if (progress) progress->store(count_, std::memory_order_relaxed);
        }
    }

    void checkOpen() const {
        if (closed_)
            fail(sink_, ErrorKind::ObjectClosed, QStringLiteral("Object invalid or no longer set."),
                 source_);
    }
    void checkField(int i) const {
        if (i < 0 || i >= cols_)
            fail(sink_, ErrorKind::UnknownColumn,
                 QStringLiteral("Item not found in this collection: field %1").arg(i), source_);
    }

    std::unique_ptr<Cursor> cursor_;
    bool forward_;
    SinkPtr sink_;
    QString source_;
    int cols_ = 0;
    std::vector<QString> names_;
    // Negative while a column has no declared type; the constructor replaces such entries.
    std::vector<int> types_;
    std::vector<int> seenTypes_;  // with a filter: each field's type as the rows showed it
    std::vector<QVariant> rows_;  // snapshot rows, row-major
    long count_ = 0;
    // Current snapshot row; equal to count_ once the set is past its last row.
    long pos_ = 0;
    bool atEnd_ = false;
    // Rows reached in forward-only mode, the current one included; a snapshot leaves it at 0.
    long read_ = 0;
    // Stays true until a search succeeds.
    bool noMatch_ = true;
    bool closed_ = false;
};

}  // namespace

// Takes over the cursor. Unless forwardOnly is set, all rows are read inside this call, so the
// thread's row counter and filter have to be in place before it.
std::unique_ptr<ResultSet> makeResultSet(std::unique_ptr<Cursor> cursor, bool forwardOnly,
                                         SinkPtr sink, QString source) {
    return std::make_unique<ResultSetImpl>(std::move(cursor), forwardOnly, std::move(sink),
                                           std::move(source));
}

}  // namespace vl::engine::detail

namespace vl::engine {

// Sets the counter that snapshots on the calling thread update after each row they keep, so
// another thread can watch the progress. It must stay alive until null or another counter is set.
void countSnapshotRows(std::atomic<long>* rows) { detail::tlSnapshotRows = rows; }

// Sets the row filter for snapshots built later on the calling thread; null turns filtering off.
// Forward-only sets ignore it.
void filterSnapshotRows(SnapshotFilter* filter) { detail::tlSnapshotFilter = filter; }

SharedNames::Defs SharedNames::get() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return defs_;
}

// To be read before the definitions are collected and then handed to put(), which can so tell
// whether they went out of date meanwhile.
quint64 SharedNames::stamp() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return stamp_;
}

// Stores the definitions only if nothing changed since the stamp was taken. If it was 4 and
// changed() has made it 5, the late result is dropped and defs_ stays as it is.
void SharedNames::put(Defs defs, quint64 stamp) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (stamp == stamp_) defs_ = std::move(defs);
}

// Raising the stamp and clearing the definitions under one lock means that no put() with an older
// stamp can bring the old ones back.
void SharedNames::changed() {
    const std::lock_guard<std::mutex> lock(mutex_);
    ++stamp_;
    defs_.reset();
}

}  // namespace vl::engine
