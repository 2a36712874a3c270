/*
 * Works out the metadata rows of a new family from the warehouse's catalogue and the user's
 * choices, and stores them in the metadata database. The option texts are parsed into choices
 * first; describeFamily then settles dimensions, measures, calculated measures and the time
 * dimension in that order, since each stage relies on the ones before it. Explicit choices go
 * before declared foreign keys, and those before matching by name. Problems are gathered so that
 * the user sees them together, and a family is handed over only when there are none. Writing is a
 * separate step that runs in one transaction.
 */
#include "metadata/family_describe.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <set>

#include "app/errors.h"
#include "connection/dialect.h"

namespace vl::catalog {

namespace {

// Builds the text literals for the statements of writeFamily, with apostrophes doubled: Men's
// becomes 'Men''s'.
QString quoted(const QString& s) {
    QString t = s;
    t.replace('\'', "''");
    return "'" + t + "'";
}

bool same(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

bool contains(const QStringList& list, const QString& s) {
    return list.contains(s, Qt::CaseInsensitive);
}

// The underscore is part of the test, so STORE_ID looks like a key but PAID does not. This only
// keeps numeric columns from becoming measures by default; dimensions are found by other rules.
bool keyLikeName(const QString& column) {
    const QString n = column.toUpper();
    return n.endsWith("_KEY") || n.endsWith("_ID") || n == "ID" || n == "KEY";
}

// The word must be bounded by underscores or the ends of the name: UNIT_COST matches, TAXABLE_QTY
// does not.
bool moneyLikeName(const QString& column) {
    static const QRegularExpression money(
        QStringLiteral(
            R"((^|_)(DOLLARS?|AMOUNT|AMT|PRICE|COST|COSTS|REVENUE|MONEY|PROFIT|TAX|FEE|FEES|VALUE|USD|EUR)(_|$))"),
        QRegularExpression::CaseInsensitiveOption);
    return money.match(column).hasMatch();
}

// Matches anywhere in the name, without word bounds, so HOLIDAYS counts as well. That is loose,
// but the result is only used to choose between dimensions that already have a date column.
bool timeLikeName(const QString& table) {
    static const QRegularExpression re(QStringLiteral("DATE|TIME|PERIOD|CALENDAR|DAY"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re.match(table).hasMatch();
}

// Gives -1 for an unknown column, which puts such a foreign key first when the keys are sorted by
// position.
int columnPosition(const CatalogTable& t, const QString& column) {
    for (size_t i = 0; i < t.columns.size(); ++i)
        if (same(t.columns[i].name, column)) return static_cast<int>(i);
    return -1;
}

// Runs of underscores and blanks count as one break: DAILY__SALES becomes "Daily Sales".
QString caption(const QString& table) {
    QStringList words = table.split(QRegularExpression("[_ ]+"), Qt::SkipEmptyParts);
    for (QString& w : words) w = w.left(1).toUpper() + w.mid(1).toLower();
    return words.join(' ');
}

// The key must open the text or follow a blank or semicolon, so asking for "name" does not hit
// "dbname". A value in single quotes may hold blanks, as in dbname='my sales'; otherwise it ends
// at the next blank or semicolon. The key goes into the pattern unescaped, so it must hold no
// special characters of regular expressions.
QString connValue(const QString& conn, const QString& key) {
    const QRegularExpression re("(^|[\\s;])" + key + R"(\s*=\s*('([^']*)'|[^\s;]+))",
                                QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(conn);
    if (!m.hasMatch()) return {};
    return m.captured(3).isEmpty() ? m.captured(2) : m.captured(3);
}

// Fact fields named in braces in a calculated measure's expression.
QStringList bracedFields(const QString& expression, bool* balanced) {
    QStringList out;
    *balanced = true;
    // Position of the brace now open, or -1 outside braces. A nested or stray brace clears the
    // flag but the scan goes on, so callers must look at balanced before they use the names.
    // "{A}/{B}" gives A and B.
    int open = -1;
    for (int i = 0; i < expression.size(); ++i) {
        if (expression[i] == '{') {
            if (open >= 0) *balanced = false;
            open = i;
        } else if (expression[i] == '}') {
            if (open < 0)
                *balanced = false;
            else
                out << expression.mid(open + 1, i - open - 1).trimmed();
            open = -1;
        }
    }
    if (open >= 0) *balanced = false;
    return out;
}

}  // namespace

// A name ending in _GP counts only if the table without the ending exists: STORE_GP is a side
// table next to STORE, while a lone LOG_GP stays an ordinary table. Side tables are neither
// matched as dimensions by name nor offered in the list of tables.
bool isSideTable(const Catalog& cat, const CatalogTable& t) {
    if (same(t.name, "STUDY_DICT")) return true;
    const QString n = t.name.toUpper();
    return n.endsWith("_GP") && cat.table(t.name.left(t.name.size() - 3)) != nullptr;
}

// No part may hold a colon or an equals sign, so the text splits in one way only. Blanks around
// the parts are dropped: "STORE : STORE_KEY = ID" gives STORE, STORE_KEY and ID.
std::optional<DimensionChoice> parseDimensionChoice(const QString& text, QString* error) {
    static const QRegularExpression re(
        QStringLiteral(R"(^\s*([^:=]+?)\s*:\s*([^:=]+?)\s*=\s*([^:=]+?)\s*$)"));
    const auto m = re.match(text);
    if (!m.hasMatch()) {
        if (error) *error = "--dimension needs TABLE:FACTKEY=DIMKEY, not \"" + text + "\"";
        return std::nullopt;
    }
    return DimensionChoice{m.captured(1), m.captured(2), m.captured(3)};
}

std::optional<MeasureChoice> parseMeasureChoice(const QString& text, QString* error) {
    // Only the first colon separates, so a format may contain more of them. An empty format is
    // accepted and means that describeFamily picks the default.
    const int colon = text.indexOf(':');
    MeasureChoice c{(colon < 0 ? text : text.left(colon)).trimmed(),
                    colon < 0 ? QString() : text.mid(colon + 1).trimmed()};
    if (c.column.isEmpty()) {
        if (error) *error = "--measure needs COLUMN[:FORMAT], not \"" + text + "\"";
        return std::nullopt;
    }
    return c;
}

std::optional<CalculatedChoice> parseCalculatedChoice(const QString& text, QString* error) {
    const int eq = text.indexOf('=');
    CalculatedChoice c;
    // A text without an equals sign, or with one at the very start, leaves the name empty and
    // falls through to the error below.
    if (eq > 0) {
        c.name = text.left(eq).trimmed();
        c.expression = text.mid(eq + 1).trimmed();
        // A format follows the expression's last brace after a colon.
        const int colon = c.expression.lastIndexOf(':');
        // Only a colon behind the last closing brace starts a format: "Share={A}/{B}:0.0%" splits
        // into {A}/{B} and 0.0%. Without a colon the left side is -1, which is never greater, so
        // the expression stays whole.
        if (colon > c.expression.lastIndexOf('}')) {
            c.format = c.expression.mid(colon + 1).trimmed();
            c.expression = c.expression.left(colon).trimmed();
        }
    }
    if (c.name.isEmpty() || c.expression.isEmpty()) {
        if (error) *error = "--calculated needs NAME=EXPRESSION[:FORMAT], not \"" + text + "\"";
        return std::nullopt;
    }
    return c;
}

// Two decimals count as money even when the name does not say so: a DECIMAL(12,2) column QTY gets
// "$#,##0.00". A long integer PRICE gets "$#,##0", without decimals. For the other types a scale
// of 0 is tested before money, so such a column gets no currency sign whatever its name. An
// unknown scale of -1 leaves the decision to the name.
QString defaultMeasureFormat(const CatalogColumn& c) {
    const bool money = moneyLikeName(c.name) || c.scale == 2;
    if (c.typeCode == engine::kLong) return money ? "$#,##0" : "#,##0";
    if (c.scale == 0) return "#,##0";
    return money ? "$#,##0.00" : "#,##0.00";
}

// The pointer problem must not be null; it is filled whenever nothing is returned. A file database
// is split into its folder and file name, other databases keep their connection text.
std::optional<DatabaseRow> databaseRowFor(const FamilyRequest& r, QString* problem) {
    DatabaseRow row;
    row.type = r.databaseType.trimmed().toUpper();
    if (dialectFor(row.type).fileDatabase) {
        const QFileInfo file(r.connect);
        if (!file.isFile()) {
            *problem = "The database file " + r.connect + " does not exist.";
            return std::nullopt;
        }
        // For /data/retail.db the description is retail.db, the connection is /data and the name
        // is RETAIL. A name given by the user is taken as written, without upper-casing.
        row.desc = file.fileName();
        row.conn = QDir::cleanPath(file.absolutePath());
        row.name = r.databaseName.isEmpty() ? file.completeBaseName().toUpper() : r.databaseName;
        return row;
    }
    // The connection text is copied into the metadata row as it stands, so one with a password key
    // is refused before anything is taken from it.
    static const QRegularExpression secret(QStringLiteral(R"((^|[\s;])(password|pwd|passwd)\s*=)"),
                                           QRegularExpression::CaseInsensitiveOption);
    if (secret.match(r.connect).hasMatch()) {
        *problem =
            "The connection text holds a password: leave it out (the login asks for it; "
            "command-line runs take it from the batch login file). Nothing was written.";
        return std::nullopt;
    }
    row.conn = r.connect.trimmed();
    // The first key with a value wins, in the order dbname, database, DSN. "host=h dbname=sales"
    // gives the description sales and the name SALES; when none is present the family name stands
    // in for both.
    QString db = connValue(row.conn, "dbname");
    if (db.isEmpty()) db = connValue(row.conn, "database");
    if (db.isEmpty()) db = connValue(row.conn, "DSN");
    row.desc = db.isEmpty() ? r.familyName : db;
    row.name = !r.databaseName.isEmpty() ? r.databaseName
               : db.isEmpty()            ? r.familyName.toUpper()
                                         : db.toUpper();
    return row;
}

DescribeOutcome describeFamily(const Catalog& cat, const FamilyRequest& r) {
    DescribeOutcome out;
    // A reference, so each problem added below is already in the outcome.
    QStringList& problems = out.problems;
    FamilyDescription f;
    f.familyName = r.familyName.trimmed();
    if (f.familyName.isEmpty()) problems << "The family needs a name (--add-family NAME).";

    QString dbProblem;
    if (const auto row = databaseRowFor(r, &dbProblem)) {
        f.databaseName = row->name;
        f.databaseType = row->type;
        f.dbDesc = row->desc;
        f.dbConn = row->conn;
    } else {
        problems << dbProblem;
    }

    const CatalogTable* fact = cat.table(r.factTable);
    // The one problem that ends the work at once: everything below dereferences fact. The draft is
    // left unset in this case.
    if (!fact) {
        QStringList names;
        for (const CatalogTable& t : cat.tables)
            if (!isSideTable(cat, t)) names << t.name;
        problems << "The warehouse has no table " + r.factTable +
                        " (--fact). Its tables: " + names.join(", ") + ".";
        out.problems = problems;
        return out;
    }
    f.factTable = fact->name;
    f.factCaption = caption(fact->name);

    // An unknown name is reported because it would otherwise have no effect, and the column the
    // user meant to leave out would stay in.
    for (const QString& x : r.excluded)
        if (!fact->column(x))
            problems << "--exclude " + x + ": the fact table " + fact->name +
                            " has no such column.";

    // Fact columns that are already spoken for, and so can become neither another key nor a
    // measure.
    std::set<QString> usedFactColumns;  // upper-cased
    // Both column lookups are dereferenced without a test, so callers must have made sure that the
    // two columns exist. The names stored are those of the catalogue, not the user's spelling. A
    // table can be a dimension only once.
    auto addDimension = [&](const CatalogTable& dim, const QString& dimKey, const QString& factKey,
                            const QString& how) {
        for (const DescribedDimension& d : f.dimensions)
            if (same(d.table, dim.name)) {
                problems << "The dimension " + dim.name + " is joined twice (fact columns " +
                                d.factKey + " and " + factKey +
                                "): leave one out with --exclude COLUMN, or choose with "
                                "--dimension " +
                                dim.name + ":FACTKEY=DIMKEY.";
                return;
            }
        f.dimensions.push_back({dim.name, dim.column(dimKey)->name, fact->column(factKey)->name,
                                dim.name + "_GP", how});
        usedFactColumns.insert(factKey.toUpper());
    };

    // The user's choices first.
    for (const DimensionChoice& c : r.dimensions) {
        const CatalogTable* dim = cat.table(c.table);
        if (!dim) {
            problems << "--dimension " + c.table + ": the warehouse has no such table.";
            continue;
        }
        if (!fact->column(c.factKey)) {
            problems << "--dimension " + c.table + ": the fact table " + fact->name +
                            " has no column " + c.factKey + ".";
            continue;
        }
        if (!dim->column(c.dimensionKey)) {
            problems << "--dimension " + c.table + ": the table " + dim->name + " has no column " +
                            c.dimensionKey + ".";
            continue;
        }
        addDimension(*dim, c.dimensionKey, c.factKey, "--dimension");
    }

    // Sees the dimensions added so far, so its answer changes as the steps below proceed; the
    // measures must be chosen after the last dimension.
    auto taken = [&](const QString& column) {
        return usedFactColumns.count(column.toUpper()) > 0 || contains(r.excluded, column);
    };
    auto chosenTable = [&](const QString& table) {
        for (const DescribedDimension& d : f.dimensions)
            if (same(d.table, table)) return true;
        return false;
    };

    // A single declared foreign key on the fact table is enough to switch matching by name off.
    // Columns without a declared key then need --dimension.
    if (!fact->foreignKeys.empty()) {
        std::vector<ForeignKey> fks = fact->foreignKeys;
        // Gives the dimensions the order of the fact table's columns, whatever order the catalogue
        // lists the keys in.
        std::stable_sort(fks.begin(), fks.end(), [&](const ForeignKey& a, const ForeignKey& b) {
            return columnPosition(*fact, a.column) < columnPosition(*fact, b.column);
        });
        for (const ForeignKey& fk : fks) {
            // This is what gives --dimension precedence over a declared key.
            if (taken(fk.column) || chosenTable(fk.refTable)) continue;
            const CatalogTable* dim = cat.table(fk.refTable);
            // Covers keys that point to something the catalogue does not list, and establishes
            // what addDimension requires.
            if (!dim || !dim->column(fk.refColumn) || !fact->column(fk.column)) {
                problems << "The foreign key " + fact->name + "." + fk.column + " refers to " +
                                fk.refTable + "." + fk.refColumn +
                                ", which the warehouse does not have.";
                continue;
            }
            addDimension(*dim, fk.refColumn, fk.column, "foreign key");
        }
    } else {
        if (!cat.keysKnown)
            f.notes << "The database's catalogue gave no keys: dimensions were found by name.";
        for (const CatalogColumn& c : fact->columns) {
            if (taken(c.name)) continue;
            // Two grades of evidence. A table whose only primary key column has the fact column's
            // name is the stronger one; a column named after the table, such as STORE_KEY in
            // STORE, counts only when no table matches by primary key.
            std::vector<const CatalogTable*> byPk, byName;
            for (const CatalogTable& t : cat.tables) {
                if (&t == fact || isSideTable(cat, t) || chosenTable(t.name)) continue;
                if (t.primaryKey.size() == 1 && same(t.primaryKey.front(), c.name))
                    byPk.push_back(&t);
                else if ((same(c.name, t.name + "_KEY") || same(c.name, t.name + "_ID")) &&
                         t.column(c.name))
                    byName.push_back(&t);
            }
            const auto& found = byPk.empty() ? byName : byPk;
            if (found.size() == 1) {
                // The same name serves for both sides, since either rule demands that the table
                // has a column named like the fact column.
                addDimension(*found.front(), c.name, c.name,
                             byPk.empty() ? "key name" : "primary key name");
            } else if (found.size() > 1) {
                QStringList names;
                for (const CatalogTable* t : found) names << t->name;
                problems << "The fact column " + c.name +
                                " matches several dimension tables: " + names.join(", ") +
                                ". Choose one with --dimension TABLE:" + c.name +
                                "=KEY, or leave the column out with --exclude " + c.name + ".";
                // Marked as used although no dimension was added; otherwise an undecided key could
                // turn up among the measures of the draft.
                usedFactColumns.insert(c.name.toUpper());
            }
        }
    }
    // Said only when nothing else went wrong, because an earlier problem may be the reason why no
    // dimension is there.
    if (f.dimensions.empty() && problems.isEmpty())
        problems << "No dimension was found for the fact table " + fact->name +
                        ": it declares no foreign keys and no column matches a table's key. "
                        "Name each with --dimension TABLE:FACTKEY=DIMKEY.";
    if (f.dimensions.size() > 20)
        problems << "The fact table " + fact->name + " has " +
                        QString::number(f.dimensions.size()) +
                        " dimensions; a family holds at most 20. Leave some out with --exclude.";

    // Measures: numeric fact columns that are not keys, the user's choices over them.
    for (const MeasureChoice& m : r.measures) {
        // This loop only checks the choices. The measures are picked in the next one, which
        // follows the table, so the order of the options does not matter.
        const CatalogColumn* c = fact->column(m.column);
        if (!c) {
            problems << "--measure " + m.column + ": the fact table " + fact->name +
                            " has no such column.";
            continue;
        }
        if (usedFactColumns.count(c->name.toUpper())) {
            problems << "--measure " + m.column + ": the column is the key of a dimension.";
            continue;
        }
    }
    for (const CatalogColumn& c : fact->columns) {
        // Dimension keys and excluded columns drop out first, so --exclude wins over --measure for
        // the same column.
        if (taken(c.name)) continue;
        // When a column is named more than once the last choice counts. A chosen column skips both
        // the test for a numeric type and the one for a key-like name.
        const MeasureChoice* chosen = nullptr;
        for (const MeasureChoice& m : r.measures)
            if (same(m.column, c.name)) chosen = &m;
        if (!chosen) {
            if (!isNumericType(c.typeCode)) continue;
            if (keyLikeName(c.name)) {
                f.notes << "The fact column " + c.name +
                               " looks like a key and is no measure (--measure " + c.name +
                               " makes it one).";
                continue;
            }
        }
        const QString format =
            chosen && !chosen->format.isEmpty() ? chosen->format : defaultMeasureFormat(c);
        f.measures.push_back({c.name, format});
    }
    if (f.measures.empty())
        problems << "The fact table " + fact->name +
                        " has no numeric column to use as a measure: name one with --measure "
                        "COLUMN[:FORMAT].";
    if (f.measures.size() > 101)
        problems << "The fact table has more than 101 measures: leave some out with --exclude.";

    for (const CalculatedChoice& c : r.calculated) {
        bool balanced = true;
        // The names are compared with the measures settled above, so an expression can use neither
        // an excluded column nor another calculated measure.
        const QStringList fields = bracedFields(c.expression, &balanced);
        if (!balanced || fields.isEmpty()) {
            problems << "--calculated " + c.name +
                            ": the expression must name fact fields in braces, as "
                            "{DOLLAR_SALES}/{UNIT_SALES}.";
            continue;
        }
        bool ok = true;
        for (const QString& field : fields) {
            bool known = false;
            for (const DescribedMeasure& m : f.measures) known = known || same(m.name, field);
            if (!known) {
                problems << "--calculated " + c.name + ": " + field +
                                " is not an additive measure of the family.";
                ok = false;
            }
        }
        if (ok) f.calculated.push_back(c);
    }

    // The time dimension and its date field.
    auto dateColumns = [&](const QString& table) {
        // Keeps the table's column order and the catalogue's spelling. An unknown table gives an
        // empty list.
        QStringList dates;
        if (const CatalogTable* t = cat.table(table))
            for (const CatalogColumn& c : t->columns)
                if (c.typeCode == engine::kDate) dates << c.name;
        return dates;
    };
    QString time;
    if (!r.timeDimension.isEmpty()) {
        if (!chosenTable(r.timeDimension)) {
            problems << "--time-dimension " + r.timeDimension + " is not a dimension of " +
                            fact->name + ".";
        } else if (dateColumns(r.timeDimension).isEmpty()) {
            problems << "--time-dimension " + r.timeDimension + " has no date column.";
        } else {
            time = cat.table(r.timeDimension)->name;
        }
    } else {
        // A lone dimension with a date column is taken whatever its name. With several, the name
        // decides if exactly one looks like time: STORE with an opening date and CALENDAR give
        // CALENDAR. Otherwise the user must choose. Having none at all is allowed and only noted.
        QStringList dated, timeLike;
        for (const DescribedDimension& d : f.dimensions)
            if (!dateColumns(d.table).isEmpty()) {
                dated << d.table;
                if (timeLikeName(d.table)) timeLike << d.table;
            }
        if (dated.size() == 1)
            time = dated.front();
        else if (timeLike.size() == 1)
            time = timeLike.front();
        else if (dated.size() > 1)
            problems << "Several dimensions have a date column: " + dated.join(", ") +
                            ". Choose the time dimension with --time-dimension TABLE.";
        else
            f.notes << "No dimension has a date column: the family has no time dimension.";
    }
    if (!time.isEmpty()) {
        const QStringList dates = dateColumns(time);
        // The list cannot be empty here, since each way of setting time has found a date column
        // first. The first column with DATE in its name is preferred: from WEEK_START and
        // SALE_DATE, SALE_DATE is taken.
        QString field = dates.front();
        for (const QString& d : dates)
            if (d.contains("DATE", Qt::CaseInsensitive)) {
                field = d;
                break;
            }
        f.timeDimension = time;
        f.dateTable = time;
        f.dateField = field;
        f.dateFormat = "mmm d, yyyy";
    }
    // Five dimensions set the flag, four do not.
    f.singleDimension = f.dimensions.size() > 4;

    // The draft is filled even when there are problems, so what was worked out can still be shown;
    // family stays empty in that case.
    out.draft = f;
    if (!problems.isEmpty()) return out;
    out.family = f;
    return out;
}

QStringList describeLines(const FamilyDescription& f) {
    QStringList l;
    // Puts folder and file name together again, which databaseRowFor had split.
    const QString where =
        dialectFor(f.databaseType).fileDatabase ? f.dbConn + "/" + f.dbDesc : f.dbConn;
    l << "Family \"" + f.familyName + "\" on database " + f.databaseName + " (" + f.databaseType +
             ", " + where + ")";
    l << "Fact table: " + f.factTable;
    l << "Dimensions:";
    for (const DescribedDimension& d : f.dimensions)
        l << "  " + d.table + ": fact key " + d.factKey + " = dimension key " + d.dimensionKey +
                 " (" + d.foundBy + "), group table " + d.groupTable;
    l << "Measures:";
    for (const DescribedMeasure& m : f.measures) l << "  " + m.name + " " + m.format;
    if (!f.calculated.empty()) {
        l << "Calculated measures:";
        for (const CalculatedChoice& c : f.calculated)
            l << "  " + c.name + " = " + c.expression + (c.format.isEmpty() ? "" : " " + c.format);
    }
    l << (f.timeDimension.isEmpty()
              ? QString("Time dimension: none")
              : "Time dimension: " + f.timeDimension + ", date field " + f.dateField);
    for (const QString& n : f.notes) l << "Note: " + n;
    return l;
}

// A refusal comes back as text, success as nothing, and a database error as an exception. Both
// refusals happen before the transaction begins, so nothing has to be undone for them. The family
// is taken by value because its version may be replaced below.
std::optional<QString> writeFamily(engine::Database& meta, FamilyDescription f, bool replace) {
    const QString fam = quoted(f.familyName);
    {
        auto existing =
            meta.openRecordset("SELECT FamilyVersion FROM Fam WHERE FamilyName = " + fam);
        if (!existing->eof()) {
            if (!replace)
                return "The metadata database already has a family \"" + f.familyName +
                       "\": choose another name, or pass --replace to describe it anew (its "
                       "stored reports are kept). Nothing was written.";
            const QString version = existing->value(0).toString().trimmed();
            if (!version.isEmpty()) f.familyVersion = version;  // stored reports stay current
        }
        existing->close();
    }
    bool databaseRowExists = false;
    {
        auto db =
            meta.openRecordset("SELECT DBDesc, DBConn, DBType FROM [Database] WHERE DBName = " +
                               quoted(f.databaseName));
        if (!db->eof()) {
            databaseRowExists = true;
            // An existing Database row is reused only if it describes the same database, and it is
            // never changed, since other families can refer to it by name. Paths are cleaned on
            // both sides, so /data/ equals /data, and the type is compared without regard to case.
            const bool sameRow =
                db->value(0).toString().trimmed() == f.dbDesc &&
                QDir::cleanPath(db->value(1).toString().trimmed()) == QDir::cleanPath(f.dbConn) &&
                same(db->value(2).toString().trimmed(), f.databaseType);
            if (!sameRow)
                return "The metadata database already has a database " + f.databaseName +
                       " with other connection data (" + db->value(2).toString().trimmed() + ", " +
                       db->value(1).toString().trimmed() +
                       "): pass --database-name NAME "
                       "to give this one another name. Nothing was written.";
        }
        db->close();
    }
    // With --replace the old rows are deleted before the new ones are inserted; the transaction
    // keeps a failure in between from losing the old family.
    meta.execute("BEGIN");
    try {
        // The Database row is not among the tables cleared, because it does not belong to this
        // family alone.
        if (replace)
            for (const char* table : {"Fam", "Tbl", "Fld"})
                meta.execute(QString("DELETE FROM [") + table + "] WHERE FamilyName = " + fam);
        if (!databaseRowExists)
            meta.execute("INSERT INTO [Database] (DBName, DBDesc, DBConn, DBType) VALUES (" +
                         quoted(f.databaseName) + ", " + quoted(f.dbDesc) + ", " +
                         quoted(f.dbConn) + ", " + quoted(f.databaseType) + ")");
        // The brackets are needed for the column names that end in a question mark.
        meta.execute(
            "INSERT INTO Fam (FamilyName, DBName, FactTableName, FactTableCaption, "
            "TimeDimensionTableName, [SingleDimension?], [DrillAcrossOK?], PPFNList, "
            "FamilyVersion) VALUES (" +
            fam + ", " + quoted(f.databaseName) + ", " + quoted(f.factTable) + ", " +
            quoted(f.factCaption) + ", " + quoted(f.timeDimension) + ", " +
            (f.singleDimension ? "1" : "0") + ", " + (f.drillAcrossOK ? "1" : "0") + ", '', " +
            quoted(f.familyVersion) + ")");
        for (const DescribedDimension& d : f.dimensions)
            meta.execute(
                "INSERT INTO Tbl (FamilyName, TableType, TableName, DimensionKey, FactKey, "
                "GroupTableName) VALUES (" +
                fam + ", 'D', " + quoted(d.table) + ", " + quoted(d.dimensionKey) + ", " +
                quoted(d.factKey) + ", " + quoted(d.groupTable) + ")");
        auto field = [&](const QString& type, const QString& table, const QString& name,
                         const QString& format, const QString& calc) {
            meta.execute(
                "INSERT INTO Fld (FamilyName, FieldType, TableName, FieldName, Format, "
                "CalcExpression) VALUES (" +
                fam + ", " + quoted(type) + ", " + quoted(table) + ", " + quoted(name) + ", " +
                quoted(format) + ", " + quoted(calc) + ")");
        };
        for (const DescribedMeasure& m : f.measures) field("A", f.factTable, m.name, m.format, "");
        // The name is stored again in front of the expression, the NAME=EXPRESSION form that
        // checkFamily splits at the first equals sign. A calculated measure belongs to no table,
        // so that value stays empty.
        for (const CalculatedChoice& c : f.calculated)
            field("C", "", c.name, c.format, c.name + "=" + c.expression);
        if (!f.dateField.isEmpty()) field("D", f.dateTable, f.dateField, f.dateFormat, "");
        // Inside the try block, so a commit that fails is rolled back as well.
        meta.execute("COMMIT");
    } catch (...) {
        // A failing rollback is swallowed so that the throw below passes on the first error, the
        // one that tells what went wrong.
        try {
            meta.execute("ROLLBACK");
        } catch (...) {
        }
        throw;
    }
    return std::nullopt;
}

}  // namespace vl::catalog
