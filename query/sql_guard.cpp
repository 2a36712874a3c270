/*
 * Checks the texts of setup cells and constraints before they become SQL, returning a message or
 * reason at the first thing refused and nothing when all checks pass. reportCellProblem() builds a
 * CellCheck for one pass; run() walks the row-header columns, then the companion columns in use,
 * and hands their cells to the helpers for tables, fields, aggregation, display type and group
 * cells. The helpers share the family's names and a per-pass cache of catalogue lookups, so a
 * table has to be accepted before its fields are looked up. conditionProblem() is separate: a
 * single left-to-right scan of a condition that uses neither the grid nor the catalogue.
 */
#include "query/sql_guard.h"

#include <QRegularExpression>

#include <map>

#include "connection/connection.h"
#include "connection/dialect.h"
#include "layout/setup_area.h"

namespace vl::query {

namespace {

// Shared by plainName() and the word search in conditionProblem(), so a change here alters both
// which names are accepted and where a word starts and ends. Digits and non-ASCII letters count as
// name characters.
bool isNameChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

const QString kNotRun = QStringLiteral(" The report was not run.");

// A name that cannot end a bracketed name, a quoted text or the statement, for where
// there is no catalogue to look it up in.
bool plainName(const QString& name) {
    // A name of blanks alone would pass the loop below, since a space is accepted there.
    if (name.trimmed().isEmpty()) return false;
    // "Net Sales #1" passes; "a]b", "a'b" and "a;b" do not.
    for (QChar c : name)
        if (!isNameChar(c) && c != QLatin1Char(' ') && c != QLatin1Char('$') &&
            c != QLatin1Char('#'))
            return false;
    return true;
}

bool sameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// The checks of one run: the family's names, the catalogue (each table looked up once).
class CellCheck {
  public:
    // The grid, the family and the catalogue function are kept as references, so they must outlive
    // the object; the dialect is held by value.
    CellCheck(const ReportGrid& g, const FamilyModel& fam, const QString& type,
              const TableColumnsFn& catalogue)
        : g_(g), fam_(fam), dialect_(dialectFor(type)), catalogue_(catalogue) {
        // Drill-across columns keep the tables of the family they came from.
        carried_ =
            !g.cellText(layout::kOriginCountCol, layout::row::kNumberOfColumns).trimmed().isEmpty();
    }

    std::optional<QString> run();

  private:
    // Table names read from cells as the statement names them.
    QString adapt(const QString& name) const { return dialect_.tableName(name); }
    // Family names are compared exactly, case included, after the dialect has adapted them;
    // ignoring case applies to column names (sameName).
    bool isFact(const QString& table) const { return table == adapt(fam_.factTableName); }
    // The family's dimension of a table named in a cell, or -1.
    int dimensionOf(const QString& table) const {
        // The first match wins. Callers must test for -1 before they index fam_.dimensions with
        // the result.
        for (int d = 0; d < fam_.dimensionCount(); ++d)
            if (table == adapt(fam_.dimensions[d].name)) return d;
        return -1;
    }
    // Precondition: catalogue_ is not empty, because calling an empty std::function throws;
    // inCatalogue() and fieldOf() test it first. The returned reference stays valid while later
    // tables are added, since a std::map does not move its elements.
    const std::optional<QStringList>& columns(const QString& table) {
        auto it = cache_.find(table.toUpper());
        // The upper-case key lets "Sales" and "SALES" share one entry, filled from whichever
        // spelling came first. A table that was not found is cached too, so it is not asked for
        // again.
        if (it == cache_.end()) it = cache_.emplace(table.toUpper(), catalogue_(table)).first;
        return it->second;
    }
    bool inCatalogue(const QString& table) {
        // The order matters: the catalogue is tested before it is called, and the name is tested
        // before it is passed on.
        return catalogue_ && plainName(table) && columns(table).has_value();
    }
    bool tableAllowed(const QString& table) {
        // Refused first, so that an empty cell cannot match a family whose own fact table name is
        // empty.
        if (table.isEmpty()) return false;
        if (isFact(table) || dimensionOf(table) >= 0) return true;
        return carried_ && inCatalogue(table);
    }
    bool dimensionAllowed(const QString& table) {
        if (dimensionOf(table) >= 0) return true;
        return carried_ && inCatalogue(table);
    }
    // Precondition: the table has already been accepted, because columns() passes its name to the
    // catalogue without testing it. There are three cases: no catalogue, a catalogue that does not
    // know the table, and a column list in which the field must appear.
    bool fieldOf(const QString& table, const QString& field) {
        if (!catalogue_) return plainName(field);
        const std::optional<QStringList>& cols = columns(table);
        // A table of the family that the catalogue cannot list now (a connection the run
        // is about to restore): its fields must at least be plain names.
        if (!cols) return (isFact(table) || dimensionOf(table) >= 0) && plainName(field);
        for (const QString& c : *cols)
            if (sameName(c, field)) return true;
        return false;
    }

    // A companion column holds copies of its report column's cells: the user knows the
    // cell by the report column's letter.
    QString cellName(int row, int col) const {
        return "The cell \"" + layout::setupRowLabel(row) + "\" of column " +
               columnLetter(ownerOf(g_, col));
    }
    std::optional<QString> table(int row, int col, const QString& name) {
        if (tableAllowed(name)) return std::nullopt;
        return cellName(row, col) + " names the table \"" + name +
               "\", which is not a table of the family " + fam_.familyName + "." + kNotRun;
    }
    // The table is a parameter and is not read from `col`, because run() checks a companion's
    // field against the table of its report column.
    std::optional<QString> field(int col, const QString& table, const QString& name) {
        if (fieldOf(table, name)) return std::nullopt;
        return cellName(layout::row::kFieldName, col) + " names the field \"" + name +
               "\", which is not a field of the table " + table + "." + kNotRun;
    }
    std::optional<QString> groupCell(int row, int col, const QString& text, bool base);
    std::optional<QString> aggregation(int P);
    std::optional<QString> display(int P);

    const ReportGrid& g_;
    const FamilyModel& fam_;
    const Dialect dialect_;
    const TableColumnsFn& catalogue_;
    bool carried_ = false;
    std::map<QString, std::optional<QStringList>> cache_;
};

// Checks one group cell in the order dimension table, join, study; an empty cell passes. `base` is
// true for base cells, and only those have their study checked. The caller must have accepted the
// column's table already, since the join check may look up its fields.
std::optional<QString> CellCheck::groupCell(int row, int col, const QString& text, bool base) {
    if (text.isEmpty()) return std::nullopt;
    const layout::GroupCellParse p = layout::parseGroupCell(text);
    // A cell without its separators is the readers' to report.
    if (!p.ok()) return std::nullopt;
    const layout::GroupCell& c = *p.cell;
    // The adapted name is used for the checks, while the message quotes the cell's own spelling so
    // that the user can find it.
    const QString dim = adapt(c.dimensionTable);
    if (!dimensionAllowed(dim))
        return cellName(row, col) + " names the dimension table \"" + c.dimensionTable +
               "\", which is not a dimension table of the family " + fam_.familyName + "." +
               kNotRun;
    const QString colTable = g_.GetColTable(col);
    const int d = dimensionOf(dim);
    // When both tables belong to the family, the join is known and the cell must repeat it
    // exactly; even a difference in case or spacing is refused.
    if (isFact(colTable) && d >= 0) {
        const QString& join = fam_.dimensions[d].joinText;
        if (c.joinText != join)
            return cellName(row, col) + " holds the join \"" + c.joinText +
                   "\", which is not the join of the dimension " + fam_.dimensions[d].name + " (" +
                   join + ")." + kNotRun;
    } else {
        // A carried column joins its own fact table: a field of it to a field of the
        // dimension table.
        static const QRegularExpression form(QStringLiteral(R"(^\[([^\[\]]+)\]=\[([^\[\]]+)\]$)"));
        // For "[store_id]=[id]" the captures are store_id, looked up in the column's table, and
        // id, looked up in the dimension table. "[store_id] = [id]" does not match, because the
        // form has no blanks around the equals sign.
        const QRegularExpressionMatch m = form.match(c.joinText);
        if (!m.hasMatch() || !fieldOf(colTable, m.captured(1)) || !fieldOf(dim, m.captured(2)))
            return cellName(row, col) + " holds the join \"" + c.joinText +
                   "\", which is not a join of a field of " + colTable + " to a field of " + dim +
                   "." + kNotRun;
    }
    // A study name that could end its bracketed name is refused by the SQL generation's
    // own study check, with its own message.
    const bool closesName = c.studyText.contains(QLatin1Char('[')) ||
                            c.studyText.contains(QLatin1Char(']')) ||
                            c.studyText.contains(QLatin1Char(';'));
    if (base && !c.studyText.isEmpty() && !closesName) {
        // A study is a table of its own and need not belong to the family, so carried_ plays no
        // part here. Without a catalogue, a plain name is the most that can be asked for.
        const bool known = catalogue_ ? inCatalogue(c.studyText) : plainName(c.studyText);
        if (!known)
            return cellName(row, col) + " names the study \"" + c.studyText +
                   "\", which is not a table of the database." + kNotRun;
    }
    return std::nullopt;
}

std::optional<QString> CellCheck::aggregation(int P) {
    // The comparison is case-sensitive: "Sum" is accepted, "sum" is refused.
    static const QStringList kAggregations = {QStringLiteral("Sum"),
                                              QStringLiteral("Count"),
                                              QStringLiteral("Count Distinct"),
                                              QStringLiteral("Avg"),
                                              QStringLiteral("Min"),
                                              QStringLiteral("Max"),
                                              QStringLiteral("AvgPeriodSum"),
                                              QStringLiteral("AvgPeriodCount"),
                                              QStringLiteral("Calculation")};
    const QString agg = g_.GetAggregationType(P);
    if (kAggregations.contains(agg)) return std::nullopt;
    return cellName(layout::row::kAggregationType, P) + " holds \"" + agg +
           "\", which is not an aggregation of a data column." + kNotRun;
}

// Only where the database computes the display function does its name reach SQL.
std::optional<QString> CellCheck::display(int P) {
    // Elsewhere the cell is left unchecked, whatever it holds.
    if (!dialect_.databaseDisplayFunctions) return std::nullopt;
    // The empty alternative accepts a column without a display function. "MovingSum" and
    // "MovingAvg(12)" match; "MovingSum(x)" does not, since the parentheses take digits only.
    static const QRegularExpression form(
        QStringLiteral(R"(^(|Rank|Cume|Tertile|Quartile|Moving(Sum|Avg)(\([0-9]+\))?)$)"));
    const QString shown = g_.GetDisplayType(P);
    if (form.match(shown).hasMatch()) return std::nullopt;
    return cellName(layout::row::kDisplayType, P) + " holds \"" + shown +
           "\", which is not a display type." + kNotRun;
}

// Each `if (auto why = ...)` ends the pass at the first refusal, so the user sees one message at a
// time, in column order.
std::optional<QString> CellCheck::run() {
    for (int i = layout::kFirstReportCol; i < g_.firstDataCol(); ++i) {
        const QString T = g_.GetColTable(i);
        // table() has to come before field(), which relies on an accepted table name.
        if (auto why = table(layout::row::kTableName, i, T)) return why;
        if (auto why = field(i, T, g_.GetColField(i))) return why;
    }
    // This exit stands after the row-header loop, so a report with row headers only still has
    // those columns checked.
    if (attributesOnly(g_)) return std::nullopt;
    const int last = g_.model().lastUsedCol();
    // The smaller of the two limits keeps the slot loop inside both the family's dimensions and
    // the slots of the layout.
    const int slotCount = std::min(fam_.dimensionCount(), int(layout::kMaxDimensions));
    for (int j = g_.firstDataCol() + g_.stride(); j <= last; ++j) {
        // Every companion column in use: the batch being built has marked its own "full".
        if (g_.GetStatus(j).isEmpty()) continue;
        const int P = ownerOf(g_, j);
        if (g_.GetAggregationType(P) == kColumnCalculation) continue;
        const QString operandTable = g_.GetColTable(P);
        if (auto why = table(layout::row::kTableName, P, operandTable)) return why;
        // The companion's own table is checked as well as its report column's, because groupCell()
        // takes the column's table from j when it tests a join.
        if (auto why = table(layout::row::kTableName, j, g_.GetColTable(j))) return why;
        // The field comes from the companion, but it must belong to the table of the report
        // column.
        if (auto why = field(j, operandTable, g_.GetColField(j))) return why;
        if (auto why = aggregation(P)) return why;
        if (auto why = display(P)) return why;
        for (int s = 0; s < slotCount; ++s) {
            if (auto why = groupCell(layout::baseGroupRow(s), j, g_.baseGroupCell(j, s), true))
                return why;
            if (auto why = groupCell(layout::versusGroupRow(s), j, g_.versusGroupCell(j, s), false))
                return why;
        }
    }
    return std::nullopt;
}

}  // namespace

// The returned function holds the connection by reference and must not be called after the
// connection is gone. It caches nothing itself; CellCheck does that.
TableColumnsFn catalogueOf(Connection& connection) {
    return [&connection](const QString& table) -> std::optional<QStringList> {
        std::vector<engine::ColumnDef> fields;
        // A failed lookup gives no list at all, which fieldOf() treats differently from a list
        // without the field: a family table may then still pass with a plain field name.
        if (!connection.GetTableFields(table, fields)) return std::nullopt;
        QStringList names;
        // Trimmed so that names padded with blanks still equal the field names in the cells.
        for (const engine::ColumnDef& f : fields) names << f.name.trimmed();
        return names;
    };
}

// Quoted texts and bracketed names are skipped whole, so their contents are not tested for
// separators, comments, parentheses or clause words. An empty or blank condition has no problem.
std::optional<QString> conditionProblem(const QString& condition, bool clauseWords) {
    const QString c = condition.trimmed();
    int depth = 0;
    const qsizetype n = c.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar ch = c[i];
        // At the last character this is a null QChar, so the two-character tests below fail
        // without reading past the end.
        const QChar next = i + 1 < n ? c[i + 1] : QChar();
        if (ch == QLatin1Char('\'') || ch == QLatin1Char('"')) {
            // E'...' is PostgreSQL's escape string, in which a backslash quotes a quote.
            if (ch == QLatin1Char('\'') && i > 0 && c[i - 1].toUpper() == QLatin1Char('E') &&
                (i < 2 || !isNameChar(c[i - 2])))
                return QStringLiteral("it holds an escape string (E'...')");
            qsizetype j = i + 1;
            // In 'it''s' the quote at position 3 is followed by another, so j steps over both; the
            // quote at position 6 has no twin and ends the text. Only the quote character that
            // opened the text can close it.
            for (; j < n; ++j) {
                if (c[j] != ch) continue;
                if (j + 1 < n && c[j + 1] == ch) {
                    ++j;  // a doubled quote stays inside
                    continue;
                }
                break;
            }
            // The loop reaches n only when no closing quote was found. The text 'abc'' fails here
            // too, because its last two quotes count as a doubled one.
            if (j >= n) return QStringLiteral("a quote is not closed");
            // The scan goes on after the closing quote, which would otherwise be taken as opening
            // a new text.
            i = j;
        } else if (ch == QLatin1Char('[')) {
            // The first closing bracket ends the name, so [Order Date] is not mistaken for the
            // word ORDER.
            const qsizetype close = c.indexOf(QLatin1Char(']'), i + 1);
            if (close < 0) return QStringLiteral("a bracket is not closed");
            i = close;
        } else if (ch == QLatin1Char('(')) {
            ++depth;
        } else if (ch == QLatin1Char(')')) {
            // Tested at every closing parenthesis, not just at the end: "a) OR (b" balances in
            // total, yet its first parenthesis would close one opened around the condition.
            if (--depth < 0) return QStringLiteral("its parentheses do not match");
        } else if (ch == QLatin1Char(';') || ch == QLatin1Char('$') || ch == QLatin1Char('`')) {
            return "it holds " + QString(ch) + " outside quotes";
        } else if ((ch == QLatin1Char('-') && next == QLatin1Char('-')) ||
                   (ch == QLatin1Char('/') && next == QLatin1Char('*'))) {
            return "it holds " + QString(ch) + next + " outside quotes";
        } else if (clauseWords && depth == 0 && isNameChar(ch) &&
                   (i == 0 || !isNameChar(c[i - 1]))) {
            // A word that widens the clause or ends it (and starts another part of the
            // statement); inside parentheses it is a sub-expression of its own.
            static const QStringList kClauseWords = {
                QStringLiteral("OR"),     QStringLiteral("UNION"),  QStringLiteral("INTERSECT"),
                QStringLiteral("EXCEPT"), QStringLiteral("MINUS"),  QStringLiteral("GROUP"),
                QStringLiteral("ORDER"),  QStringLiteral("HAVING"), QStringLiteral("LIMIT"),
                QStringLiteral("OFFSET"), QStringLiteral("FETCH"),  QStringLiteral("WINDOW"),
                QStringLiteral("SELECT"), QStringLiteral("FROM"),   QStringLiteral("WHERE"),
                QStringLiteral("INTO")};
            // The whole word is taken before it is compared: ORDER_DATE passes, while "order" is
            // refused in either case of letters. "a = 1 or b = 2" is refused, but "(a = 1 or b =
            // 2)" passes because the word then stands at depth 1.
            qsizetype end = i;
            while (end < n && isNameChar(c[end])) ++end;
            const QString word = c.mid(i, end - i).toUpper();
            if (kClauseWords.contains(word)) return "it holds " + word + " outside parentheses";
            // The loop's own increment then lands on the first character after the word, which may
            // itself be a quote or a parenthesis.
            i = end - 1;
        }
    }
    // Only unclosed parentheses are left to find here; a surplus closing one has already returned
    // from the loop.
    if (depth != 0) return QStringLiteral("its parentheses do not match");
    return std::nullopt;
}

std::optional<QString> reportCellProblem(const ReportGrid& grid, const FamilyModel& family,
                                         const QString& databaseType,
                                         const TableColumnsFn& catalogue) {
    // A new object for each call means an empty cache, so tables created or dropped between two
    // runs are seen.
    return CellCheck(grid, family, databaseType, catalogue).run();
}

}  // namespace vl::query
