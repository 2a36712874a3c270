/*
 * Turns the grid rows behind the chosen cells into an SQL condition on the row-header columns.
 * buildDrillConstraint() asks rowMatch() for each cell's row, and rowMatch() sets the column name
 * from drillColumnRef() against the literal from drillLiteral(), which picks the spelling by data
 * type. Nothing is kept between calls.
 */
#include "drill/drill_constraint.h"

#include <QDate>
#include <QLocale>
#include <QRegularExpression>

#include <cmath>

#include "connection/dialect.h"
#include "engine/engine.h"
#include "query/result_keys.h"

namespace vl::drill {

namespace {

// Doubling keeps an inner apostrophe from ending the literal: O'Brien becomes 'O''Brien'.
QString quoted(const QString& text) {
    QString t = text;
    t.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + t + QLatin1Char('\'');
}

// Takes -5, .5 and 1e3, but not 1,234 or an empty text, which drillLiteral() then quotes.
bool plainNumber(const QString& text) {
    static const QRegularExpression re(
        QStringLiteral(R"(^[-+]?(\d+(\.\d*)?|\.\d+)([eE][-+]?\d+)?$)"));
    return re.match(text).hasMatch();
}

QString numberText(double v) {
    // Whole numbers go through an integer, so no exponent appears; the 1e15 limit keeps the cast
    // within qint64.
    if (v == std::floor(v) && std::fabs(v) < 1e15) return QString::number(static_cast<qint64>(v));
    // The shortest text that reads back as the same number: a decimal column compares
    // 3.3 with 3.3, never with the 3.2999999999999998 of its binary neighbour.
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

}  // namespace

QString drillLiteral(const grid::GridModel& grid, int col, int row, int dataType,
                     const QString& databaseType) {
    const QString text = grid.text(col, row);
    const grid::CellValue value = grid.value(col, row);
    if (dataType == engine::kText) return quoted(text);
    if (dataType == engine::kDate) {
        std::optional<double> serial;
        if (value.kind == grid::CellValue::Kind::Number)
            serial = value.number;
        else
            serial = query::parseDateText(text);
        if (!serial) return quoted(text);
        // Day 0 is 30 December 1899, so serial 45292.75 gives 2024-01-01; floor() drops the time
        // of day.
        const QDate d = QDate(1899, 12, 30).addDays(static_cast<qint64>(std::floor(*serial)));
        if (!d.isValid()) return quoted(text);
        // The database type's own date literal, as the group constraints write theirs.
        return dialectFor(databaseType).dateLiteral(d);
    }
    // The stored number comes before the cell's text, which may carry display formatting.
    if (value.kind == grid::CellValue::Kind::Number && std::isfinite(value.number))
        return numberText(value.number);
    const QString t = text.trimmed();
    if (plainNumber(t)) return t;
    return quoted(text);
}

QString drillColumnRef(const RowHeader& h, const QString& databaseType) {
    const QString table = dialectFor(databaseType).tableName(h.table);
    return QLatin1Char('[') + table + QLatin1String("].[") + h.field + QLatin1Char(']');
}

QString rowMatch(const grid::GridModel& grid, const std::vector<RowHeader>& headers, int row,
                 const QString& databaseType) {
    QStringList parts;
    for (const RowHeader& h : headers) {
        const QString ref = drillColumnRef(h, databaseType);
        // A row header without a value came from a Null, or for a text from an empty text,
        // which the report shows alike: "=" would match neither.
        if (grid.isEmpty(h.col, row) && engine::isTextCode(h.dataType))
            parts << QLatin1Char('(') + ref + QLatin1String(" Is Null Or ") + ref +
                         QLatin1String(" = '')");
        else if (grid.isEmpty(h.col, row))
            parts << ref + QLatin1String(" Is Null");
        else
            parts << ref + QLatin1String(" = ") +
                         drillLiteral(grid, h.col, row, h.dataType, databaseType);
    }
    return parts.join(QLatin1String(" AND "));
}

QString buildDrillConstraint(const grid::GridModel& grid, const std::vector<RowHeader>& headers,
                             const std::vector<DrillCell>& cells, const QString& databaseType) {
    // Without row headers each match would be empty and the result "(())", which
    // constraintActive() would take for a real restriction.
    if (headers.empty() || cells.empty()) return {};
    QString out;
    // Only the row of a cell counts, so rows 2 and 5 give ((match2) or (match5)). The outer pair
    // keeps the "or" together when the term is joined to other conditions.
    for (const DrillCell& c : cells) {
        if (!out.isEmpty()) out += QLatin1String(" or ");
        out += QLatin1Char('(') + rowMatch(grid, headers, c.row, databaseType) + QLatin1Char(')');
    }
    return QLatin1Char('(') + out + QLatin1Char(')');
}

bool constraintActive(const QString& constraint) {
    return !constraint.isEmpty() && constraint != QLatin1String("()");
}

}  // namespace vl::drill
