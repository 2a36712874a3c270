#pragma once
// The switches that depend on the database type of a family, as one table of data.
// Every place that behaves differently by database type reads its row here instead of
// comparing type words itself.
//
// dialectFor() never fails: an unknown type word gets the row of a generic server
// (the switches of the non-"ACCESS" types) with its own word kept.
#include <QDate>
#include <QString>

#include <vector>

#include "engine/engine.h"

namespace vl {

enum class IdentifierQuoting {
    Brackets,      // [name]: kept as the program writes it
    None,          // brackets removed before a query is opened ("ORACLE")
    DoubleQuotes,  // "name": the engine's translation turns [name] into "name"
};

struct Dialect {
    QString type;               // "ACCESS", "INFORMIX", ...
    bool fileDatabase = false;  // a database file of the embedded engine
    bool login = true;          // the login dialog (batch defaults in batch runs)
    // Key of the batch login pair (types sharing a key share the pair); empty: a batch
    // run logs in with an empty user name and password.
    QString batchLoginKey;
    int groupPrefixLength = 21;  // 0: the whole dimension name
    IdentifierQuoting quoting = IdentifierQuoting::Brackets;
    // Wildcard the program writes in LIKE patterns. The program always writes Jet's "*";
    // the engine's SQL translation turns it into the backend's own ("%") for every
    // backend other than Jet itself, so a default-group pattern matches on servers too.
    QChar likeWildcard = QLatin1Char('*');
    QChar dateDelimiter = QLatin1Char('\'');  // around date literals in constraints
    // Whether the #m/d/yyyy# literals of a stored group's constraint become 'm/d/yyyy'
    // before they are sent (dateDelimitersToQuotes). False keeps them for the engine,
    // which writes them as ISO dates: "ACCESS", and "POSTGRESQL", whose reading of
    // 'm/d/yyyy' would follow the server's DateStyle.
    bool constraintDatesToQuotes = true;
    QString dateFormat = QStringLiteral("M/d/yyyy");  // text of a date literal
    bool spacesToUnderscore = true;                   // blanks in table names of report columns
    bool countDistinct = true;                        // COUNT(DISTINCT ...) in report SQL
    bool browserCountDistinct = true;                 // COUNT(DISTINCT ...) in the browser's counts
    // The database computes the display functions (Rank, Cume, Tertile, Quartile, moving
    // values) itself in the report's statement ("REDBRICK"); elsewhere the calculation
    // pass computes them after the run.
    bool databaseDisplayFunctions = false;
    engine::Backend backend = engine::Backend::ODBC;
    // Prefix of the engine's connect text for server types ("ODBC;", "POSTGRESQL;").
    QString connectPrefix = QStringLiteral("ODBC;");

    // A table name as the report's SQL names it: blanks become "_" where the type has
    // spacesToUnderscore.
    QString tableName(const QString& name) const;
    // The literal of a date in a constraint, the one way every part of the program writes
    // it: the date in dateFormat between dateDelimiters ("#1/2/1996#", "'1/2/1996'",
    // "'1996-01-02'"). The text form takes a date already shown in dateFormat.
    QString dateLiteral(const QDate& date) const;
    QString dateLiteral(const QString& dateText) const;
};

// The rows of the table, in the order of the type words.
const std::vector<Dialect>& dialectTable();

// The row of a database type word (compared after trimming, without regard to case).
Dialect dialectFor(const QString& databaseType);

}  // namespace vl
