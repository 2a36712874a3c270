#pragma once
// Checking a family's metadata rows against its warehouse: the fact table and each
// dimension table exist, each key exists on both sides and joins, each measure is
// numeric, the time dimension has its date field, each group table is present or can be
// created. Every finding names the row and column of the metadata database to change.
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "engine/engine.h"
#include "metadata/family_catalog.h"

namespace vl::catalog {

struct Finding {
    enum class Kind { Fault, Warning, Info };
    Kind kind = Kind::Fault;
    QString row;   // "Tbl row FamilyName='Retail Sales', TableName='STORE'", may be empty
    QString text;  // what is wrong, and what to change
    // "<Fault|Warning|OK>: <metadata file> <row> - <text>", or without the row.
    QString line(const QString& metadataFile) const;
};

// The family's rows as the metadata database holds them.
struct FamilyRows {
    QString familyName, databaseName, factTable, timeDimension;
    QString dbDesc, dbConn, dbType;
    bool hasDatabaseRow = false;
    struct Dim {
        QString table, dimensionKey, factKey, groupTable;
    };
    std::vector<Dim> dimensions;
    struct Field {
        QString type, table, name, format, calcExpression;
    };
    std::vector<Field> fields;
};

// Reads the rows of a family; nothing when the metadata database has no such family.
std::optional<FamilyRows> readFamilyRows(engine::Database& meta, const QString& familyName);

// Checks the rows against an open warehouse. `canCreateTables`: whether the warehouse
// login may create the group tables that are missing.
std::vector<Finding> checkFamily(const FamilyRows& rows, engine::Database& warehouse,
                                 bool canCreateTables);

// True when no finding is a fault.
bool sound(const std::vector<Finding>& findings);

// The faults the check finds for the family `familyName` on an open warehouse, one line
// each as Finding::line writes it, for the message of an open that failed. Empty when
// the metadata database has no such family or nothing is wrong. Throws VlError when
// the metadata database or the warehouse cannot be read.
QStringList faultLines(engine::Database& meta, const QString& metadataFile,
                       const QString& familyName, engine::Database& warehouse,
                       bool canCreateTables);

}  // namespace vl::catalog
