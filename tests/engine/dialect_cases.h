#pragma once
// Cases run on every backend through the engine (SQLite files and the PostgreSQL server):
// Jet LIKE patterns must select the same rows everywhere, date literals must mean the
// same day and time everywhere, and a statement is one statement.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QSet>
#include <QString>

#include "engine/engine.h"

namespace vltest {

// Creates [Pat] ([K] INTEGER, [V] <textType>) with one row per value below and checks each
// Jet pattern against the keys it must select (Jet: no regard to case, * ? # [a-c] [!a-c],
// % _ \ are ordinary characters).
inline void checkLikePatterns(vl::engine::Database& db, const QString& textType) {
    db.execute("CREATE TABLE [Pat] ([K] INTEGER, [V] " + textType + ")");
    const char* values[] = {
        nullptr,        "San Jose", "santa fe", "SANDY", "Boise",   "A1",  "B2x", "c3", "d",
        "50% off",      "500 off",  "a_b",      "axb",   "C:\\dir", "[x]", "Zoe",
        "\xc3\x89mile",  // Émile
        "2*3",          nullptr,
    };
    const int count = int(std::size(values)) - 1;  // key 0 is unused
    for (int k = 1; k < count + 1; ++k) {
        const QString v = values[k] ? "'" + QString::fromUtf8(values[k]).replace("'", "''") + "'"
                                    : QStringLiteral("NULL");
        db.execute(QString("INSERT INTO [Pat] ([K], [V]) VALUES (%1, %2)").arg(k).arg(v));
    }
    QSet<int> all;
    for (int k = 1; k <= count; ++k)
        if (values[k]) all.insert(k);
    auto minus = [&all](QSet<int> out) { return all - out; };
    const struct {
        const char* condition;  // after "WHERE [V] "
        QSet<int> keys;
    } cases[] = {
        {"LIKE 'san*'", {1, 2, 3}},
        {"LIKE 'SAN JOSE'", {1}},
        {"LIKE '?oise'", {4}},
        {"LIKE 'a?b'", {11, 12}},
        {"LIKE 'a_b'", {11}},
        {"LIKE '50%*'", {9}},
        {"LIKE '[a-c]#*'", {5, 6, 7}},
        {"LIKE '[!a-c]*'", minus({4, 5, 6, 7, 11, 12, 13})},
        {"LIKE '*#'", {5, 7, 17}},
        {"LIKE '#*'", {9, 10, 17}},
        {"LIKE '[abz]*'", {4, 5, 6, 11, 12, 15}},
        {"LIKE '*\\*'", {13}},
        {"LIKE 'c:\\dir'", {13}},
        {"LIKE '[[]x]'", {14}},
        {"LIKE '*[*]*'", {17}},
        {"LIKE '\xc3\xa9*'", {16}},  // é*
        {"NOT LIKE 'san*'", minus({1, 2, 3})},
        {"NOT LIKE '[a-c]*'", minus({4, 5, 6, 7, 11, 12, 13})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.condition);
        auto rs =
            db.openRecordset("SELECT [K] FROM [Pat] WHERE [V] " + QString::fromUtf8(c.condition));
        QSet<int> got;
        for (; !rs->eof(); rs->moveNext()) got.insert(rs->value(0).toInt());
        EXPECT_EQ(got, c.keys);
    }
}

// Two-digit years 29 and 30, and 12 AM / 12 PM, as the server stores and compares them.
inline void checkDateLiterals(vl::engine::Database& db) {
    db.execute("CREATE TABLE [Stamps] ([K] INTEGER, [D] DATE, [T] TIMESTAMP)");
    db.execute(
        "INSERT INTO [Stamps] ([K], [D], [T]) VALUES (1, #1/2/29#, #1/2/2023 12:00 AM#), "
        "(2, #1/2/30#, #1/2/2023 12:30 AM#), (3, #1/2/2029#, #1/2/2023 12:15 PM#)");
    auto rs = db.openRecordset("SELECT [K], [D], [T] FROM [Stamps] ORDER BY [K]");
    const QDate days[] = {QDate(2029, 1, 2), QDate(1930, 1, 2), QDate(2029, 1, 2)};
    const QDateTime times[] = {QDateTime(QDate(2023, 1, 2), QTime(0, 0)),
                               QDateTime(QDate(2023, 1, 2), QTime(0, 30)),
                               QDateTime(QDate(2023, 1, 2), QTime(12, 15))};
    for (int i = 0; i < 3; ++i, rs->moveNext()) {
        ASSERT_FALSE(rs->eof());
        EXPECT_EQ(rs->value(1).toDate(), days[i]) << i;
        EXPECT_EQ(rs->value(2).toDateTime(), times[i]) << i;
    }
    auto keys = [&db](const QString& where) {
        QSet<int> got;
        auto r = db.openRecordset("SELECT [K] FROM [Stamps] WHERE " + where);
        for (; !r->eof(); r->moveNext()) got.insert(r->value(0).toInt());
        return got;
    };
    EXPECT_EQ(keys("[D] = #1/2/29#"), (QSet<int>{1, 3}));
    EXPECT_EQ(keys("[D] < #1/1/1931#"), (QSet<int>{2}));
    EXPECT_EQ(keys("[T] < #1/2/2023 12:01 AM#"), (QSet<int>{1}));
    EXPECT_EQ(keys("[T] >= #1/2/2023 12:00 PM#"), (QSet<int>{3}));
}

}  // namespace vltest
