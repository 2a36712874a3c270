#pragma once
// Module Utility: the small text helpers used to build SQL and display texts, the step
// timer behind "Execution Timing", and the text preparation of the "Most Recent SQL"
// window. All functions are pure (no I/O); none throws.
#include <QColor>
#include <QString>
#include <QStringList>
#include <QTime>

#include <functional>
#include <optional>

namespace vl {

// item when list is empty, otherwise list + separator + item.
QString AddStr(const QString& list, const QString& item, const QString& separator);
// The text without any carriage return.
QString RemoveCR(const QString& text);
// Every line break replaced by `replacement`. Breaks are taken by kind: first every CR LF,
// then every blank followed by LF, then every lone CR; a break found at the very start of
// the text is dropped instead of replaced.
QString ReplaceCR(const QString& text, const QString& replacement);
// Every apostrophe doubled (the body of an SQL string literal).
QString enQuote(const QString& text);
// The "#" date delimiters of a constraint written for ACCESS turned into single quotes; a
// "#" inside a quoted literal (a value such as 'Store #20', doubled quotes included) is
// left alone.
QString dateDelimitersToQuotes(const QString& constraint);
// Every occurrence of `open` and of `close` removed. `count` (when given) receives
// 1 + the number of delimiters removed. An empty delimiter removes nothing.
QString removedelimiters(const QString& text, const QString& open, const QString& close,
                         int* count = nullptr);
// A date literal: `dateText` between two `delimiter`s, apostrophes doubled. The database
// type's delimiter and date format come from its dialect row (Dialect::dateLiteral).
QString dateLiteral(const QString& dateText, QChar delimiter);
// True when `value` occurs in `list` as a whole item: text (type 10) as a quoted literal
// with apostrophes doubled; dates (type 8) as the date literal with `dateDelimiter` (the
// dialect's: "#" for "ACCESS", an apostrophe otherwise); numbers (types 2 to 7) as an item
// of a ", " separated list. Any other type: false.
bool FoundIn(const QString& value, const QString& list, int dataType,
             QChar dateDelimiter = QLatin1Char('#'));
// 1 + the number of `separator` characters; separators before the first other character
// count only when `countLeading` is set.
int CountLines(const QString& text, QChar separator, bool countLeading);
// The text with the first day name removed: the names are tried in order and the first
// one found is cut out once (see standardDayNames() in app/app_state.h).
QString RemoveDay(const QString& text, const QStringList& dayNames);
// Field-name re-casing: words separated by "_", " ", "/" and "-" (kept) become capitals
// when their upper-cased form is one of `capitalWords` (up to the first empty entry),
// otherwise first letter upper case and the rest lower case.
QString PrettyCase(const QString& name, const QStringList& capitalWords);
// The number of apostrophes.
int CountQuotes(const QString& text);
// Spreadsheet column letters: 1 -> A, 26 -> Z, 27 -> AA, 703 -> AAA. Empty for n < 1.
QString ColumnLetters(int n);
// The colour of a name (case-insensitive): BLUE, BLACK, GREEN, RED, ANOTHER BLUE, C0C0C0,
// 10732256; any other name is black.
QColor ColorFromName(const QString& name);

// The text the "Most Recent SQL" window shows. `reportSQL` is replaced in place by itself
// without "[" and "]"; the result turns each CR (alone or in CR LF) into CR LF, drops
// line feeds of their own, and keeps only the last `maxChars` characters.
QString prepareSqlWindowText(QString& reportSQL, int maxChars = 32767);

// The step timer: each Tasktiming call appends "<elapsed> seconds. <text>" + CR LF to the
// timing text, which is kept for the whole program run.
class TaskTimer {
  public:
    using Clock = std::function<QTime()>;
    explicit TaskTimer(Clock clock = [] { return QTime::currentTime(); })
        : clock_(std::move(clock)) {}

    // Seconds since midnight, to the millisecond: a step shows the tenths it took.
    double now() const;
    // Elapsed from `start` when given, otherwise from the last mark; the mark becomes now.
    void Tasktiming(const QString& text, std::optional<double> start = std::nullopt);

    const QString& text() const { return text_; }
    double lastMark() const { return lastMark_; }

  private:
    Clock clock_;
    QString text_;
    double lastMark_ = 0;
};

}  // namespace vl
