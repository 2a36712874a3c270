/*
 * Builds the table of database types on first use and answers lookups from it; the Dialect methods
 * then turn a row's switches into table names and date literals. Rows start from the header's
 * defaults, which describe a generic server, and override what differs. dialectFor() returns a
 * copy, so a caller can change its row without touching the table.
 */
#include "connection/dialect.h"

#include <QLocale>

#include "app/utility.h"

namespace vl {

namespace {

Dialect server(const QString& type) {
    Dialect d;
    d.type = type;
    return d;
}

std::vector<Dialect> buildTable() {
    std::vector<Dialect> t;

    Dialect access;
    access.type = QStringLiteral("ACCESS");
    access.fileDatabase = true;
    access.login = false;
    access.groupPrefixLength = 0;
    access.dateDelimiter = QLatin1Char('#');
    access.constraintDatesToQuotes = false;
    access.spacesToUnderscore = false;
    access.countDistinct = true;  // the embedded engine counts distinct values
    access.browserCountDistinct = false;
    access.backend = engine::Backend::SQLite;
    // The member's default is "ODBC;", so this row has to empty it explicitly.
    access.connectPrefix.clear();
    t.push_back(access);

    Dialect informix = server(QStringLiteral("INFORMIX"));
    informix.groupPrefixLength = 9;
    informix.batchLoginKey = QStringLiteral("INFORMIX");
    t.push_back(informix);

    Dialect mssql = server(QStringLiteral("MSSQL"));
    mssql.batchLoginKey = QStringLiteral("MSSQL");
    t.push_back(mssql);

    Dialect sybase = server(QStringLiteral("SYBASE"));
    sybase.batchLoginKey = QStringLiteral("MSSQL");  // one pair for both
    t.push_back(sybase);

    Dialect redbrick = server(QStringLiteral("REDBRICK"));
    redbrick.browserCountDistinct = false;
    redbrick.databaseDisplayFunctions = true;
    t.push_back(redbrick);

    Dialect oracle = server(QStringLiteral("ORACLE"));
    oracle.quoting = IdentifierQuoting::None;
    t.push_back(oracle);

    Dialect pg = server(QStringLiteral("POSTGRESQL"));
    pg.quoting = IdentifierQuoting::DoubleQuotes;
    // With this row 2 January 1996 is written '1996-01-02'.
    pg.dateFormat = QStringLiteral("yyyy-MM-dd");
    pg.constraintDatesToQuotes = false;
    pg.backend = engine::Backend::PostgreSQL;
    pg.connectPrefix = QStringLiteral("POSTGRESQL;");
    pg.batchLoginKey = QStringLiteral("POSTGRESQL");
    t.push_back(pg);
    return t;
}

}  // namespace

QString Dialect::tableName(const QString& name) const {
    if (!spacesToUnderscore) return name;
    QString out = name;
    out.replace(QLatin1Char(' '), QLatin1Char('_'));
    return out;
}

QString Dialect::dateLiteral(const QDate& date) const {
    // The C locale keeps the user's regional settings out of the SQL text.
    return dateLiteral(QLocale::c().toString(date, dateFormat));
}

QString Dialect::dateLiteral(const QString& dateText) const {
    // The vl:: is needed: unqualified, the name would find the member overloads and hide the free
    // function.
    return vl::dateLiteral(dateText, dateDelimiter);
}

const std::vector<Dialect>& dialectTable() {
    static const std::vector<Dialect> table = buildTable();
    return table;
}

Dialect dialectFor(const QString& databaseType) {
    // The rows hold upper-case words, so " oracle " has to become "ORACLE" before the exact
    // comparison below.
    const QString word = databaseType.trimmed().toUpper();
    for (const Dialect& d : dialectTable())
        if (d.type == word) return d;
    return server(word);  // unknown words behave like a generic server
}

}  // namespace vl
