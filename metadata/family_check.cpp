/*
 * Tests the metadata rows of one family against the tables and columns that the warehouse's
 * catalogue reports, and turns each result into a finding that names the row concerned. The rows
 * are first loaded into a FamilyRows, then checked in one pass that reads the catalogue once.
 * Findings pile up instead of ending at the first fault, so a later step has to cope with a table
 * that an earlier step did not find. A caller that only needs the text of the faults gets both
 * steps joined together.
 */
#include "metadata/family_check.h"

#include <QRegularExpression>

#include "app/errors.h"

namespace vl::catalog {

namespace {

// The result includes the outer quotes, so callers append it straight to the SQL. An apostrophe
// inside is doubled: O'Brien becomes 'O''Brien'.
QString quoted(const QString& s) {
    QString t = s;
    t.replace('\'', "''");
    return "'" + t + "'";
}

// Only the closing bracket needs doubling, because it alone would end the name early: A]B becomes
// [A]]B]. The brackets also let names with spaces or reserved words through.
QString bracketed(const QString& name) {
    QString n = name;
    n.replace("]", "]]");
    return "[" + n + "]";
}

// The recordset must stand on a row. Trimming matters because these values are later looked up as
// table and column names, where a trailing blank would make the lookup fail.
QString str(const engine::ResultSet& r, const char* name) {
    return r.value(QString::fromLatin1(name)).toString().trimmed();
}

}  // namespace

QString Finding::line(const QString& metadataFile) const {
    const char* k = kind == Kind::Fault ? "Fault" : kind == Kind::Warning ? "Warning" : "OK";
    return QString::fromLatin1(k) + ": " +
           (row.isEmpty() ? QString() : metadataFile + " " + row + " - ") + text;
}

// An empty list counts as sound, and warnings do not spoil the result.
bool sound(const std::vector<Finding>& findings) {
    for (const Finding& f : findings)
        if (f.kind == Finding::Kind::Fault) return false;
    return true;
}

QStringList faultLines(engine::Database& meta, const QString& metadataFile,
                       const QString& familyName, engine::Database& warehouse,
                       bool canCreateTables) {
    // The metadata rows come first, so an unknown family returns here before the warehouse is
    // queried.
    const auto rows = readFamilyRows(meta, familyName);
    if (!rows) return {};
    QStringList out;
    for (const Finding& f : checkFamily(*rows, warehouse, canCreateTables))
        if (f.kind == Finding::Kind::Fault) out << f.line(metadataFile);
    return out;
}

// The Fam row has to be read first: it decides whether the family exists, and its DBName is the
// key for the Database row. Each recordset lives in its own block, so it is closed and released
// before the next one opens.
std::optional<FamilyRows> readFamilyRows(engine::Database& meta, const QString& familyName) {
    const QString fam = quoted(familyName);
    FamilyRows rows;
    {
        auto r = meta.openRecordset("SELECT * FROM Fam WHERE FamilyName = " + fam);
        if (r->eof()) return std::nullopt;
        rows.familyName = str(*r, "FamilyName");
        rows.databaseName = str(*r, "DBName");
        rows.factTable = str(*r, "FactTableName");
        rows.timeDimension = str(*r, "TimeDimensionTableName");
        r->close();
    }
    {
        auto r = meta.openRecordset("SELECT * FROM [Database] WHERE DBName = " +
                                    quoted(rows.databaseName));
        // A missing Database row is no failure here: hasDatabaseRow stays false and the three
        // texts stay empty.
        if (!r->eof()) {
            rows.hasDatabaseRow = true;
            rows.dbDesc = str(*r, "DBDesc");
            rows.dbConn = str(*r, "DBConn");
            rows.dbType = str(*r, "DBType");
        }
        r->close();
    }
    {
        auto r = meta.openRecordset("SELECT * FROM Tbl WHERE FamilyName = " + fam +
                                    " AND TableType = 'D'");
        for (; !r->eof(); r->moveNext())
            rows.dimensions.push_back({str(*r, "TableName"), str(*r, "DimensionKey"),
                                       str(*r, "FactKey"), str(*r, "GroupTableName")});
        r->close();
    }
    {
        // The query sets no order, so a calculated measure may arrive before the measures it uses;
        // checkFamily therefore goes over the fields twice. The type is upper-cased here because
        // the checks compare it with "A", "C" and "D" exactly.
        auto r = meta.openRecordset("SELECT * FROM Fld WHERE FamilyName = " + fam);
        for (; !r->eof(); r->moveNext())
            rows.fields.push_back({str(*r, "FieldType").toUpper(), str(*r, "TableName"),
                                   str(*r, "FieldName"), str(*r, "Format"),
                                   str(*r, "CalcExpression")});
        r->close();
    }
    return rows;
}

std::vector<Finding> checkFamily(const FamilyRows& rows, engine::Database& warehouse,
                                 bool canCreateTables) {
    using K = Finding::Kind;
    std::vector<Finding> out;
    const QString famRow = "Fam row FamilyName='" + rows.familyName + "'";
    // An error while reading the catalogue leaves this function as an exception, whereas a join
    // query that fails further down becomes a finding.
    const Catalog cat = readCatalog(warehouse);

    // Points into cat and may be null from here on. The steps that need the fact table test it, so
    // the other checks still run without it.
    const CatalogTable* fact = cat.table(rows.factTable);
    if (!fact) {
        out.push_back({K::Fault, famRow + " column FactTableName",
                       "the fact table " + rows.factTable + " is not in the database"});
    } else {
        out.push_back({K::Info, famRow, "fact table " + fact->name + " found"});
    }

    // A family without a time dimension passes at once; otherwise one of the dimension rows must
    // carry its name.
    bool timeFound = rows.timeDimension.isEmpty();
    for (const FamilyRows::Dim& d : rows.dimensions) {
        const QString row =
            "Tbl row FamilyName='" + rows.familyName + "', TableName='" + d.table + "'";
        if (rows.timeDimension.compare(d.table, Qt::CaseInsensitive) == 0) timeFound = true;
        const CatalogTable* dim = cat.table(d.table);
        if (!dim) {
            out.push_back({K::Fault, row + " column TableName",
                           "the dimension table " + d.table + " is not in the database"});
            // Without the table neither the keys nor the join can be tested, so the rest of this
            // row is skipped, its group table included.
            continue;
        }
        // Both keys are tested before the join, so two wrong names give two faults. The join is
        // tried only when both exist; otherwise it would fail and report the same mistake again.
        bool keysOk = true;
        if (!dim->column(d.dimensionKey)) {
            out.push_back({K::Fault, row + " column DimensionKey",
                           "the table " + dim->name + " has no column " + d.dimensionKey});
            keysOk = false;
        }
        if (fact && !fact->column(d.factKey)) {
            out.push_back({K::Fault, row + " column FactKey",
                           "the fact table " + fact->name + " has no column " + d.factKey});
            keysOk = false;
        }
        // The LEFT JOIN keeps fact rows without a partner, and their dimension key is then NULL,
        // which the CASE counts. With 1000 rows of which 25 find no partner, N is 1000 and M is
        // 25, giving a warning of 2.5 %. A fact row whose own key is NULL counts as missing too.
        if (fact && keysOk) {
            // The join the reports make, and how many fact rows find no dimension row.
            const QString sql = "SELECT COUNT(*) AS N, SUM(CASE WHEN d." +
                                bracketed(d.dimensionKey) +
                                " IS NULL THEN 1 ELSE 0 END) AS M FROM " + bracketed(fact->name) +
                                " f LEFT JOIN " + bracketed(dim->name) + " d ON f." +
                                bracketed(d.factKey) + " = d." + bracketed(d.dimensionKey);
            try {
                auto r = warehouse.openRecordset(sql);
                const qint64 total = r->eof() ? 0 : r->value(0).toLongLong();
                const qint64 missing = r->eof() ? 0 : r->value(1).toLongLong();
                r->close();
                // The test total > 0 is needed for an empty fact table: both counts are then 0,
                // and missing == total alone would report a fault.
                if (total > 0 && missing == total)
                    out.push_back({K::Fault, row + " columns FactKey, DimensionKey",
                                   "no fact row of " + fact->name + " joins " + dim->name + " on " +
                                       d.factKey + " = " + d.dimensionKey});
                else if (missing > 0)
                    out.push_back(
                        {K::Warning, row,
                         QString("%1 of %2 fact rows (%3 %) have no row in %4; reports leave "
                                 "them out")
                             .arg(missing)
                             .arg(total)
                             .arg(100.0 * double(missing) / double(total), 0, 'f', 1)
                             .arg(dim->name)});
                else
                    out.push_back({K::Info, row,
                                   "joins " + fact->name + "." + d.factKey + " = " + dim->name +
                                       "." + d.dimensionKey});
            } catch (const VlError& e) {
                // Columns that exist may still not be comparable, for example because of their
                // types; the database's own message goes into the finding and the next dimension
                // is still checked.
                out.push_back({K::Fault, row + " columns FactKey, DimensionKey",
                               "the join " + fact->name + "." + d.factKey + " = " + dim->name +
                                   "." + d.dimensionKey + " fails: " + e.description()});
            }
        }
        // Runs even when the keys are wrong. Whether a missing group table is a fault depends only
        // on the login's right to create it.
        if (!cat.table(d.groupTable)) {
            if (canCreateTables)
                out.push_back({K::Info, row + " column GroupTableName",
                               "the group table " + d.groupTable +
                                   " is missing; it is created at the family's first open"});
            else
                out.push_back({K::Fault, row + " column GroupTableName",
                               "the group table " + d.groupTable +
                                   " is missing and this login cannot create it: an "
                                   "administrator must create it (the family's first open "
                                   "prints the statements)"});
        }
    }
    if (rows.dimensions.empty())
        out.push_back({K::Fault, "Tbl rows FamilyName='" + rows.familyName + "'",
                       "the family has no dimension (TableType 'D')"});
    if (!timeFound)
        out.push_back(
            {K::Fault, famRow + " column TimeDimensionTableName",
             "the time dimension " + rows.timeDimension + " is not a dimension of the family"});

    // Names are upper-cased for a lookup without regard to case. They are collected before the
    // fact table is tested, so calculated measures can be checked even when that table is missing.
    QStringList additive;
    for (const FamilyRows::Field& f : rows.fields) {
        const QString row = "Fld row FamilyName='" + rows.familyName + "', FieldType='" + f.type +
                            "', FieldName='" + f.name + "'";
        if (f.type == "A") {
            additive << f.name.toUpper();
            if (!fact) continue;
            const CatalogColumn* c = fact->column(f.name);
            if (!c)
                out.push_back({K::Fault, row + " column FieldName",
                               "the fact table " + fact->name + " has no column " + f.name});
            else if (!isNumericType(c->typeCode))
                out.push_back(
                    {K::Fault, row + " column FieldName",
                     "the measure " + f.name + " is not numeric" +
                         (c->declaredType.isEmpty() ? QString() : " (" + c->declaredType + ")")});
        } else if (f.type == "D") {
            const CatalogTable* t = cat.table(f.table);
            // A missing table and a missing column both end as a null c and share one fault. A
            // date field outside the time dimension is only a warning.
            const CatalogColumn* c = t ? t->column(f.name) : nullptr;
            if (!c)
                out.push_back(
                    {K::Fault, row + " columns TableName, FieldName",
                     "the date field " + f.table + "." + f.name + " is not in the database"});
            else if (c->typeCode != engine::kDate)
                out.push_back(
                    {K::Fault, row + " column FieldName",
                     "the date field " + f.table + "." + f.name + " is not a date column"});
            else if (!rows.timeDimension.isEmpty() &&
                     f.table.compare(rows.timeDimension, Qt::CaseInsensitive) != 0)
                out.push_back({K::Warning, row + " column TableName",
                               "the date field is in " + f.table + ", not in the time dimension " +
                                   rows.timeDimension});
        }
    }
    // Second pass, now that the additive names are complete.
    for (const FamilyRows::Field& f : rows.fields) {
        if (f.type != "C") continue;
        const QString row = "Fld row FamilyName='" + rows.familyName +
                            "', FieldType='C', FieldName='" + f.name + "'";
        // The stored text has the form NAME=EXPRESSION and is split at the first equals sign:
        // "Margin={SALES}-{COST}" leaves "{SALES}-{COST}". Without an equals sign the expression
        // is empty and ends in the fault about missing braces.
        const int eq = f.calcExpression.indexOf('=');
        const QString expr = eq < 0 ? QString() : f.calcExpression.mid(eq + 1);
        static const QRegularExpression braces(QStringLiteral(R"(\{([^{}]*)\})"));
        auto it = braces.globalMatch(expr);
        if (!it.hasNext())
            out.push_back({K::Fault, row + " column CalcExpression",
                           "the expression names no fact field in braces"});
        while (it.hasNext()) {
            const QString name = it.next().captured(1).trimmed();
            if (!additive.contains(name.toUpper()))
                out.push_back({K::Fault, row + " column CalcExpression",
                               name + " is not an additive measure (FieldType 'A') of the family"});
        }
    }
    // Asks only whether a date row exists; its table, column and type were tested in the first
    // pass.
    if (!rows.timeDimension.isEmpty()) {
        bool hasDate = false;
        for (const FamilyRows::Field& f : rows.fields) hasDate = hasDate || f.type == "D";
        if (!hasDate)
            out.push_back({K::Fault, "Fld rows FamilyName='" + rows.familyName + "'",
                           "the time dimension " + rows.timeDimension +
                               " has no date field (a row with FieldType 'D')"});
    }
    return out;
}

}  // namespace vl::catalog
