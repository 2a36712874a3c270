/*
 * Builds a catalogue of a database's tables with their columns, keys and decimal scales.
 * readCatalog first lists the tables and columns, then picks a reader by backend; the readers only
 * fill in tables already listed and skip rows for others. Foreign keys of more than one column are
 * dropped on every path. keysKnown is set last, once the key queries have succeeded, so it tells a
 * database without keys from one whose keys could not be read.
 */
#include "metadata/family_catalog.h"

#include <QRegularExpression>

#include <map>

namespace vl::catalog {

namespace {

// Quotes a name for splicing into SQL text; inner quotes are doubled so they cannot end the
// literal: it's becomes 'it''s'.
QString literal(const QString& s) {
    QString t = s;
    t.replace('\'', "''");
    return "'" + t + "'";
}

// A NULL value comes back as an empty string, which the foreign key reader for SQLite relies on to
// notice an omitted column.
QString text(const engine::ResultSet& r, int i) { return r.value(i).toString().trimmed(); }

// Returns a pointer into the catalogue itself, so changes made through it stay; null when no table
// has the name.
CatalogTable* findTable(Catalog& cat, const QString& name) {
    for (CatalogTable& t : cat.tables)
        if (t.name.compare(name, Qt::CaseInsensitive) == 0) return &t;
    return nullptr;
}

// SQLite: the table pragmas, as table-valued functions so that they run as SELECTs.
void readSqliteKeys(engine::Database& db, Catalog& cat) {
    // This pass must finish for all tables before the foreign keys are read, because a reference
    // without a column is resolved through the other table's primary key.
    for (CatalogTable& t : cat.tables) {
        std::vector<std::pair<int, QString>> pk;
        auto info = db.openRecordset("SELECT name, type, pk FROM pragma_table_info(" +
                                     literal(t.name) + ")");
        for (; !info->eof(); info->moveNext()) {
            const QString name = text(*info, 0);
            for (CatalogColumn& c : t.columns)
                if (c.name.compare(name, Qt::CaseInsensitive) == 0) {
                    c.declaredType = text(*info, 1);
                    c.scale = declaredScale(c.declaredType);
                }
            // SQLite gives 0 for a column outside the primary key, otherwise its place in the key
            // counted from 1. Sorting by it restores key order: for columns a, b with PRIMARY KEY
            // (b, a) the pairs (2, a), (1, b) become b, a.
            const int pos = info->value(2).toInt();
            if (pos > 0) pk.emplace_back(pos, name);
        }
        info->close();
        std::sort(pk.begin(), pk.end());
        for (const auto& p : pk) t.primaryKey << p.second;
    }
    for (CatalogTable& t : cat.tables) {
        // Columns: id, seq, table, from, to, on_update, on_delete, match.
        auto fks =
            db.openRecordset("SELECT * FROM pragma_foreign_key_list(" + literal(t.name) + ")");
        // Rows with the same id are the columns of one constraint, so the size of each group tells
        // whether the key is composite.
        std::map<int, std::vector<ForeignKey>> byId;
        for (; !fks->eof(); fks->moveNext())
            byId[fks->value(0).toInt()].push_back({text(*fks, 3), text(*fks, 2), text(*fks, 4)});
        fks->close();
        for (auto& [id, parts] : byId) {
            if (parts.size() != 1) continue;  // a family joins on one column
            ForeignKey fk = parts.front();
            if (fk.refColumn.isEmpty()) {  // REFERENCES t without a column: its primary key
                const CatalogTable* ref = cat.table(fk.refTable);
                // An unlisted table, or one whose primary key is not exactly one column, gives no
                // column to join on, so the reference is left out.
                if (!ref || ref->primaryKey.size() != 1) continue;
                fk.refColumn = ref->primaryKey.front();
            }
            t.foreignKeys.push_back(fk);
        }
    }
    cat.keysKnown = true;
}

void readColumnScales(engine::Database& db, Catalog& cat, bool postgres);

// Expects pk rows as table, column in key order, and fk rows as table, column, referenced table,
// referenced column, constraint name. Reads both sets to the end and closes them; key columns are
// appended as they arrive, so the query's ORDER BY decides their order.
void addKeys(Catalog& cat, engine::ResultSet& pk, engine::ResultSet& fk) {
    for (; !pk.eof(); pk.moveNext()) {
        CatalogTable* t = findTable(cat, text(pk, 0));
        if (t) t->primaryKey << text(pk, 1);
    }
    pk.close();
    // The table is part of the key because PostgreSQL lets two tables use the same constraint
    // name; grouping by name alone would merge two single-column keys into one that looks
    // composite and is dropped.
    std::map<std::pair<QString, QString>, std::vector<ForeignKey>> byConstraint;
    for (; !fk.eof(); fk.moveNext())
        byConstraint[{text(fk, 0), text(fk, 4)}].push_back({text(fk, 1), text(fk, 2), text(fk, 3)});
    fk.close();
    for (auto& [key, parts] : byConstraint) {
        if (parts.size() != 1) continue;
        CatalogTable* t = findTable(cat, key.first);
        if (t) t->foreignKeys.push_back(parts.front());
    }
}

// PostgreSQL: its own catalogue, which shows every constraint to a login that may only
// read (information_schema hides foreign keys from it).
void readPostgresKeys(engine::Database& db, Catalog& cat) {
    // WITH ORDINALITY numbers the entries of conkey, so that the primary key can be sorted in its
    // declared order rather than by column position.
    const QString keyColumns =
        "FROM pg_constraint con JOIN pg_class c ON c.oid = con.conrelid "
        "JOIN pg_namespace n ON n.oid = c.relnamespace "
        "CROSS JOIN LATERAL unnest(con.conkey) WITH ORDINALITY AS k(attnum, ord) "
        "JOIN pg_attribute a ON a.attrelid = con.conrelid AND a.attnum = k.attnum ";
    auto pk = db.openRecordset("SELECT c.relname, a.attname, k.ord " + keyColumns +
                               "WHERE con.contype = 'p' AND n.nspname = current_schema() "
                               "ORDER BY c.relname, k.ord");
    // Unnesting both arrays together pairs each column with the one it references by position.
    auto fk = db.openRecordset(
        "SELECT c.relname, a.attname, rc.relname, ra.attname, con.conname "
        "FROM pg_constraint con JOIN pg_class c ON c.oid = con.conrelid "
        "JOIN pg_namespace n ON n.oid = c.relnamespace "
        "JOIN pg_class rc ON rc.oid = con.confrelid "
        "CROSS JOIN LATERAL unnest(con.conkey, con.confkey) AS k(attnum, refnum) "
        "JOIN pg_attribute a ON a.attrelid = con.conrelid AND a.attnum = k.attnum "
        "JOIN pg_attribute ra ON ra.attrelid = con.confrelid AND ra.attnum = k.refnum "
        "WHERE con.contype = 'f' AND n.nspname = current_schema() ORDER BY c.relname, con.conname");
    addKeys(cat, *pk, *fk);
}

// Servers: information_schema, the standard's catalogue (PostgreSQL, SQL Server, ...).
void readServerKeys(engine::Database& db, Catalog& cat, bool postgres) {
    if (postgres) {
        readPostgresKeys(db, cat);
        readColumnScales(db, cat, true);
        cat.keysKnown = true;
        return;
    }
    auto pk = db.openRecordset(
        "SELECT kcu.table_name, kcu.column_name, kcu.ordinal_position "
        "FROM information_schema.table_constraints tc "
        "JOIN information_schema.key_column_usage kcu ON kcu.constraint_schema = "
        "tc.constraint_schema AND kcu.constraint_name = tc.constraint_name "
        "WHERE tc.constraint_type = 'PRIMARY KEY' ORDER BY kcu.table_name, kcu.ordinal_position");
    // The position_in_unique_constraint condition matches each column to its own counterpart;
    // without it a two-column key would yield four rows instead of two.
    auto fk = db.openRecordset(
        "SELECT kcu.table_name, kcu.column_name, ukcu.table_name, ukcu.column_name, "
        "kcu.constraint_name FROM information_schema.referential_constraints rc "
        "JOIN information_schema.key_column_usage kcu ON kcu.constraint_schema = "
        "rc.constraint_schema AND kcu.constraint_name = rc.constraint_name "
        "JOIN information_schema.key_column_usage ukcu ON ukcu.constraint_schema = "
        "rc.unique_constraint_schema AND ukcu.constraint_name = rc.unique_constraint_name "
        "AND ukcu.ordinal_position = kcu.position_in_unique_constraint"
        " ORDER BY kcu.table_name, kcu.constraint_name, kcu.ordinal_position");
    addKeys(cat, *pk, *fk);
    readColumnScales(db, cat, false);
    cat.keysKnown = true;
}

void readColumnScales(engine::Database& db, Catalog& cat, bool postgres) {
    auto cols = db.openRecordset(
        "SELECT table_name, column_name, data_type, numeric_scale FROM information_schema.columns" +
        QString(postgres ? " WHERE table_schema = current_schema()" : ""));
    for (; !cols->eof(); cols->moveNext()) {
        CatalogTable* t = findTable(cat, text(*cols, 0));
        if (!t) continue;
        for (CatalogColumn& c : t->columns)
            if (c.name == text(*cols, 1)) {
                c.declaredType = text(*cols, 2);
                const QVariant s = cols->value(3);
                // Integer types may report a scale of 0 as well, so only numeric and decimal take
                // it over; a NULL scale leaves the earlier value in place.
                const QString type = c.declaredType.toLower();
                if (!s.isNull() && (type.startsWith("numeric") || type.startsWith("decimal")))
                    c.scale = s.toInt();
            }
    }
    cols->close();
}

}  // namespace

const CatalogColumn* CatalogTable::column(const QString& n) const {
    for (const CatalogColumn& c : columns)
        if (c.name.compare(n, Qt::CaseInsensitive) == 0) return &c;
    return nullptr;
}

const CatalogTable* Catalog::table(const QString& n) const {
    for (const CatalogTable& t : tables)
        if (t.name.compare(n, Qt::CaseInsensitive) == 0) return &t;
    return nullptr;
}

bool isNumericType(int typeCode) {
    return typeCode == engine::kLong || typeCode == engine::kNumber || typeCode == engine::kDouble;
}

// Returns the digits after the decimal point, or -1 when the type does not state them.
// DECIMAL(10,2) gives 2 from group 4; NUMERIC(8) has parentheses but no scale and gives 0; plain
// DECIMAL and INTEGER give -1. MONEY is tested first and is 2 whatever follows it.
int declaredScale(const QString& declaredType) {
    static const QRegularExpression re(
        QStringLiteral(R"(^\s*(DECIMAL|NUMERIC|MONEY)\s*(\(\s*\d+\s*(,\s*(\d+)\s*)?\))?)"),
        QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(declaredType);
    if (!m.hasMatch()) return -1;
    if (m.captured(1).compare("MONEY", Qt::CaseInsensitive) == 0) return 2;
    if (!m.captured(4).isEmpty()) return m.captured(4).toInt();
    return m.captured(2).isEmpty() ? -1 : 0;
}

Catalog readCatalog(engine::Database& db) {
    Catalog cat;
    for (const engine::TableDef& d : db.tableDefs()) {
        // Any bit of the system mask keeps a table out of the catalogue, and thereby its keys too.
        if (d.attributes & engine::kSystemObjectMask) continue;
        CatalogTable t;
        t.name = d.name;
        for (const engine::ColumnDef& c : d.columns)
            t.columns.push_back({c.name, {}, c.typeCode, -1});
        cat.tables.push_back(std::move(t));
    }
    switch (db.backend()) {
        case engine::Backend::SQLite:
            readSqliteKeys(db, cat);
            break;
        case engine::Backend::PostgreSQL:
            readServerKeys(db, cat, true);
            break;
        case engine::Backend::ODBC:
            // Not every server has information_schema: without it, keys come from names.
            try {
                readServerKeys(db, cat, false);
            } catch (const VlError&) {
                // The failure can come after keys were added, for instance while the scales are
                // read, so both lists are emptied rather than left half filled. Only this backend
                // catches the error; from the other two it reaches the caller.
                for (CatalogTable& t : cat.tables) {
                    t.primaryKey.clear();
                    t.foreignKeys.clear();
                }
                cat.keysKnown = false;
            }
            break;
    }
    return cat;
}

}  // namespace vl::catalog
