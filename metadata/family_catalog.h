#pragma once
// What a warehouse's own catalogue says about its tables: columns with their declared
// types, single-column primary keys and foreign keys. The family description
// (metadata/family_describe.h) builds a family's metadata rows from it.
//
// readCatalog() asks the database the way its backend knows: SQLite through its table
// pragmas, PostgreSQL through information_schema (in the current schema), ODBC data
// sources through information_schema where the server has one; where a server answers
// none of these, columns and types still come from the table definitions and keys are
// left to name matching. Throws VlError when the table definitions cannot be read.
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

#include "engine/engine.h"

namespace vl::catalog {

struct CatalogColumn {
    QString name;
    QString declaredType;  // as the database names it ("DECIMAL(12,2)", "integer"), may be empty
    int typeCode = engine::kText;  // the program's type code
    int scale = -1;                // decimals of a DECIMAL/NUMERIC column, -1 when not known
};

struct ForeignKey {
    QString column;     // in the referencing table
    QString refTable;   // the referenced table
    QString refColumn;  // the referenced column
};

struct CatalogTable {
    QString name;
    std::vector<CatalogColumn> columns;   // in table order
    QStringList primaryKey;               // its columns, in key order; empty when none is declared
    std::vector<ForeignKey> foreignKeys;  // single-column foreign keys only
    const CatalogColumn* column(const QString& name) const;  // case-insensitive; nullptr
};

struct Catalog {
    std::vector<CatalogTable> tables;  // ordinary tables (no system tables), in catalogue order
    bool keysKnown = false;            // the catalogue answered the key questions
    const CatalogTable* table(const QString& name) const;  // case-insensitive; nullptr
};

Catalog readCatalog(engine::Database& db);

// True for the numeric type codes (long integer, number, double).
bool isNumericType(int typeCode);
// The decimals of a declared type text: "DECIMAL(12,2)" -> 2, "NUMERIC(10)" -> 0; -1 when
// the text names no scale.
int declaredScale(const QString& declaredType);

}  // namespace vl::catalog
