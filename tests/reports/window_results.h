#pragma once
// The result rows a report grid shows, read back as numbers and compared with rows that
// hand-written SQL gives on the same warehouse (a SQLite file or a server database).
#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QStringList>

#include <cmath>
#include <map>
#include <optional>
#include <vector>

#include "layout/report_grid.h"
#include "layout/setup_area.h"

namespace vl::reports::test {

// Rows of a result, keyed by the row-header texts joined with "|".
using Rows = std::map<QString, std::vector<double>>;

// A shown number back to its value: currency, thousands separators, percent and
// parentheses for negatives are what the display formats add.
inline std::optional<double> shownNumber(QString t) {
    t = t.trimmed();
    bool negative = false;
    if (t.startsWith('(') && t.endsWith(')')) {
        negative = true;
        t = t.mid(1, t.size() - 2);
    }
    const bool percent = t.endsWith('%');
    if (percent) t.chop(1);
    t.remove('$');
    t.remove(',');
    bool ok = false;
    double v = t.toDouble(&ok);
    if (!ok) return std::nullopt;
    if (percent) v /= 100;
    return negative ? -v : v;
}

// Half a unit of the last shown decimal: the precision of a shown number.
inline double shownTolerance(const QString& t) {
    const int dot = t.indexOf('.');
    int decimals = 0;
    for (int i = dot + 1; dot >= 0 && i < t.size() && t[i].isDigit(); ++i) ++decimals;
    return 0.5 * std::pow(10.0, -decimals - (t.endsWith('%') ? 2 : 0)) + 1e-9;
}

// Runs hand-written SQL on an open connection: the first `keys` columns form the key.
inline Rows sqlRows(const QSqlDatabase& db, const QString& sql, int keys) {
    Rows out;
    QSqlQuery q(db);
    EXPECT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
    while (q.next()) {
        QStringList key;
        for (int k = 0; k < keys; ++k) key << q.value(k).toString();
        std::vector<double> values;
        for (int c = keys; c < q.record().count(); ++c) values.push_back(q.value(c).toDouble());
        out[key.join('|')] = values;
    }
    return out;
}

// The result rows a grid shows: row headers and data column texts from the first result
// row on; rows with no text at all are left out.
struct Shown {
    QStringList keys;                     // in the shown order
    std::map<QString, QStringList> data;  // key -> texts of the data columns
};
inline Shown shownRows(layout::ReportGrid& g) {
    Shown out;
    const int a = g.attributeCount(), n = g.columnCount();
    for (int r = layout::row::kFirstResult; r <= g.model().lastUsedRow(); ++r) {
        QStringList key, data;
        bool any = false;
        for (int c = 0; c < n; ++c) {
            const QString t = g.cellText(layout::kFirstReportCol + c, r);
            any = any || !t.isEmpty();
            (c < a ? key : data) << t;
        }
        if (!any) continue;
        out.keys << key.join('|');
        out.data[key.join('|')] = data;
    }
    return out;
}

// The same keys as the SQL, each shown number equal to its SQL value to the shown
// precision. An empty SQL result fails: it would match an empty report and prove nothing.
inline void expectMatches(const Shown& s, const Rows& sql, int columns) {
    ASSERT_FALSE(sql.empty());
    EXPECT_EQ(s.keys.size(), int(sql.size())) << s.keys.join(',').toStdString();
    for (const auto& [key, values] : sql) {
        auto it = s.data.find(key);
        if (it == s.data.end()) {
            ADD_FAILURE() << "row missing: " << key.toStdString();
            continue;
        }
        ASSERT_EQ(it->second.size(), columns);
        for (int c = 0; c < columns; ++c) {
            const QString t = it->second[c];
            const auto v = shownNumber(t);
            ASSERT_TRUE(v) << key.toStdString() << " " << t.toStdString();
            EXPECT_NEAR(*v, values[size_t(c)], shownTolerance(t))
                << key.toStdString() << " col " << c;
        }
    }
}

// Copied or written report text ends with the shown rows, one line each: the row header
// texts and the first data column's text, tab-separated (headings come before them).
inline void expectEndsWithShown(const QStringList& lines, const Shown& s) {
    ASSERT_GT(lines.size(), s.keys.size()) << lines.join('\n').toStdString();
    for (int i = 0; i < s.keys.size(); ++i)
        EXPECT_EQ(lines[lines.size() - s.keys.size() + i],
                  s.keys[i] + "\t" + s.data.at(s.keys[i])[0]);
}

}  // namespace vl::reports::test
