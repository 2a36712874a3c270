#pragma once
// Describing a family from a warehouse's catalogue: which tables are the dimensions of a
// fact table and how they join, which fact columns are additive measures and with which
// display format, which dimension is the time dimension; and writing the family's rows
// (Fam, Database, Tbl, Fld) into the metadata database.
//
// describeFamily() decides from the catalogue and the user's choices alone; it writes
// nothing. When anything is missing or ambiguous it returns no family and one problem
// per question, each naming the table or column and the option that decides it.
// writeFamily() then writes the rows in one transaction.
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

#include "engine/engine.h"
#include "metadata/family_catalog.h"

namespace vl::catalog {

// --dimension TABLE:FACTKEY=DIMKEY
struct DimensionChoice {
    QString table, factKey, dimensionKey;
};
// --measure COLUMN[:FORMAT]
struct MeasureChoice {
    QString column, format;
};
// --calculated NAME=EXPRESSION[:FORMAT]; fact fields of the expression are in braces.
struct CalculatedChoice {
    QString name, expression, format;
};

std::optional<DimensionChoice> parseDimensionChoice(const QString& text, QString* error);
std::optional<MeasureChoice> parseMeasureChoice(const QString& text, QString* error);
std::optional<CalculatedChoice> parseCalculatedChoice(const QString& text, QString* error);

struct FamilyRequest {
    QString familyName;
    QString databaseType;  // "ACCESS" (a SQLite file), "POSTGRESQL", the ODBC server types
    QString connect;       // "ACCESS": the file's path; otherwise the connection data
    QString factTable;
    QString timeDimension;  // empty: found from the date columns
    QString databaseName;   // empty: from the file or database name
    bool replace = false;
    std::vector<DimensionChoice> dimensions;
    std::vector<MeasureChoice> measures;
    QStringList excluded;
    std::vector<CalculatedChoice> calculated;
};

struct DescribedDimension {
    QString table, dimensionKey, factKey, groupTable;
    QString foundBy;  // "foreign key", "primary key name", "key name", "--dimension"
};

struct DescribedMeasure {
    QString name, format;
};

struct FamilyDescription {
    QString familyName;
    QString databaseName, databaseType, dbDesc, dbConn;
    QString factTable, factCaption;
    QString timeDimension, dateTable, dateField, dateFormat;
    bool singleDimension = false;
    bool drillAcrossOK = true;
    QString familyVersion = QStringLiteral("1");
    std::vector<DescribedDimension> dimensions;
    std::vector<DescribedMeasure> measures;
    std::vector<CalculatedChoice> calculated;
    QStringList notes;  // what was left out and why (not problems)
};

struct DescribeOutcome {
    std::optional<FamilyDescription> family;
    QStringList problems;
    // What was found even when there are problems (for a preview the user completes);
    // nothing when the fact table itself was not found.
    std::optional<FamilyDescription> draft;
};

// The Database row's values of a request: for "ACCESS" the file name and its folder,
// otherwise the connection data (refused when it holds a password).
struct DatabaseRow {
    QString name, desc, conn, type;
};
std::optional<DatabaseRow> databaseRowFor(const FamilyRequest& request, QString* problem);

DescribeOutcome describeFamily(const Catalog& catalog, const FamilyRequest& request);

// True for the tables the program keeps in a warehouse beside the star (STUDY_DICT, a
// dimension's group table): never a fact or dimension table.
bool isSideTable(const Catalog& catalog, const CatalogTable& table);

// The display format a measure column gets when the user names none.
QString defaultMeasureFormat(const CatalogColumn& column);

// What was found, for the user: dimensions with their keys, measures with their formats,
// calculated measures, the time dimension.
QStringList describeLines(const FamilyDescription& family);

// Writes the family into the metadata database. Refuses (problem text, nothing written)
// a family name that exists unless `replace` (then the family's Fam, Tbl and Fld rows are
// replaced, its stored reports and its version kept), and a database name whose row
// holds other connection data. Throws VlError when a statement fails (rolled back).
std::optional<QString> writeFamily(engine::Database& meta, FamilyDescription family, bool replace);

}  // namespace vl::catalog
