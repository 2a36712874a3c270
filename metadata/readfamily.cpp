/*
 * Loads one family from its metadata into a ready-to-report model, as a chain of steps in which
 * each stage relies on what the earlier ones left in the shared FamilyModel. The metadata read
 * names the fact table and measures, the login opens the connection, and the fact table's columns
 * then start the fact list that the calculated measures extend. The star schema is validated
 * before anything is created in it, and the default groups are queried last. A stage that cannot
 * go on makes the load return false and leaves the model partly filled.
 */
#include "metadata/readfamily.h"

#include <QDir>

#include "app/utility.h"
#include "connection/connection.h"
#include "engine/errors.h"

namespace vl {

// Scans the expression once, copying text outside braces and replacing each reference by the next
// letter. With Sales and Cost additive, "{Sales}-{Cost}" gives the formula "A-B", the field list
// "Sales,Cost" and 2 references. A repeated field gets a new letter each time: "{Sales}/{Sales}"
// becomes "A/B" with "Sales,Sales", so letter and list position always correspond.
bool buildLetterFormula(const QString& expression, const QStringList& additive, LetterFormula& out,
                        QString& unknownField) {
    out = LetterFormula();
    bool inside = false;
    QString field;
    for (QChar c : expression) {
        if (c == '{') {
            inside = true;
            field.clear();
            ++out.references;
            // Character code 65 is 'A', so the count must be raised first: reference 1 gives 'A'
            // and reference 2 gives 'B'.
            out.formula += QChar(64 + out.references);
        } else if (c == '}' && inside) {
            inside = false;
            bool found = false;
            // Only the first kMaxMeasures additive names count, the same limit that readfamily
            // puts on calculated measures.
            for (int i = 0; i < additive.size() && i < FamilyModel::kMaxMeasures; ++i)
                if (additive[i].compare(field, Qt::CaseInsensitive) == 0) found = true;
            if (!found) {
                unknownField = field;
                return false;
            }
            out.fieldList += (out.references == 1 ? QString() : QStringLiteral(",")) + field;
        } else if (inside) {
            field += c;
        } else {
            out.formula += c;
        }
    }
    return true;
}

// Takes the first row whose type matches the LIKE pattern; further matches are ignored. The name
// stays empty when there are no results or no rows.
QString ReadFamilyName(Connection& connection, const QString& dimensionName) {
    AppState& app = connection.app();
    const QString prefix = GroupColumnPrefix(dimensionName, app.databaseType);
    const QString sql = "SELECT [" + prefix + "_GRP_NAME" + "] AS COL1 FROM [" + dimensionName +
                        "_GP" + "] WHERE [" + prefix + "_TYPE" + "] LIKE 'default" +
                        QString(app.likeWildcard) + "'";
    // Recorded before the statement runs, so that the state already holds the SQL if it fails.
    connection.handler().state().lastSQL = "ReadFamily: " + sql;
    QString name;
    Procedure p(connection.handler(), "ReadFamilyName", "DATA");
    p.step([&] {
        auto rs = connection.openResults(sql);
        if (!rs) return;
        if (!rs->eof()) name = rs->value(QStringLiteral("col1")).toString().trimmed();
        rs->close();
    });
    return name;
}

namespace {

void status(FamilyServices& s, const QString& text) {
    if (s.status) s.status(text);
}

// What the family check finds, as the context of the error about to be handed over.
void explainNextError(FamilyServices& s) {
    // Must run before the throw, because the context has to be in place when the error is handled.
    // Without a familyFaults function the existing context is left alone.
    if (s.familyFaults) s.handler.state().contextInfo = s.familyFaults().join('\n');
}

// What the family check finds, for the message of a failing step.
std::function<QString()> faultText(FamilyServices& s) {
    // The returned function refers to the services, so it must not be kept longer than they live.
    // The check itself runs only when the function is called.
    if (!s.familyFaults) return {};
    return [&s] { return s.familyFaults().join('\n'); };
}

}  // namespace

bool readfamily(FamilyServices& s) {
    FamilyModel& m = s.model;
    Procedure p(s.handler, "readfamily", "Orlin1");
    // Set only at the end of the last step, so any earlier stop returns false.
    bool complete = false;

    p.step([&] {
        m.dimensions.clear();
        m.singleDimension = false;
    });
    bool familyRead = false;
    p.step([&] { familyRead = s.meta.IG_Orlin1_ReadFamily(m, s.dateFields, s.display); });
    if (!familyRead) return false;  // reported; nothing is connected for it
    p.step([&] {
        // Relative paths used from the login onwards resolve against the application folder.
        if (!s.app.applicationFolder.isEmpty()) QDir::setCurrent(s.app.applicationFolder);
        LoginServices login{s.handler, s.app,         s.ui,      s.connection,
                            s.meta,    s.batchLogins, s.makeForm};
        LoginConnect(login);
    });

    // The fact list: the fact table's columns, then the calculated measures.
    bool factRead = false;
    p.step([&] {
        m.factList.clear();
        m.factEntries = {};
        std::vector<engine::ColumnDef> columns;
        // A connection that could not be made was reported where it failed.
        if (!s.connection.isOpen()) return;
        // A family without its fact table has nothing to report on: say which family and
        // what it lacks rather than opening an empty report.
        const int32_t unknownTable = engine::errorNumber(engine::ErrorKind::UnknownTable);
        if (m.factTableName.trimmed().isEmpty()) {
            explainNextError(s);
            throw VlError(unknownTable, "Family " + m.familyName + " names no fact table.",
                          QStringLiteral("readfamily"));
        }
        if (!s.connection.GetTableFields(m.factTableName, columns)) {
            explainNextError(s);
            throw VlError(unknownTable,
                          "The fact table " + m.factTableName + " of family " + m.familyName +
                              " is not in its database.",
                          QStringLiteral("readfamily"));
        }
        for (const auto& col : columns) {
            QString name = col.name.trimmed();
            // Casing changes only the displayed name; the additive lookup below uses the column's
            // own trimmed name.
            if (m.nameCasing) name = PrettyCase(name, m.casingWords);
            m.factList << name;
            // The size is taken after the append, so the first column uses entry 1. The limit is
            // tested before the entry is written.
            const int k = m.factList.size();  // index of the entry: position + 1
            if (k > FamilyModel::kMaxFactEntries)
                throw VlError(errnum::kSubscriptOutOfRange,
                              "Subscript out of range: more than 100 fact list entries");
            const int a = m.additiveIndex(col.name.trimmed());
            // A column that is not an additive measure has a negative index and gets the plain
            // format "0".
            m.factEntries[k].format = a >= 0 ? m.additiveFormats[a] : QStringLiteral("0");
        }
        factRead = true;
    });
    if (!factRead) return false;

    bool calcOk = true;
    p.step([&] {
        // Entries continue after the columns: with 5 columns the first calculated measure is at
        // list position 5 and uses entry 6.
        int x = m.factList.size() + 1;
        int n = 0;
        for (; n < m.calcNames.size() && n < FamilyModel::kMaxMeasures; ++n) {
            const QString& name = m.calcNames[n];
            // The first empty name ends the calculated measures, even if later slots are filled.
            if (name.isEmpty()) break;
            m.factList << name + "*";
            LetterFormula lf;
            QString unknown;
            if (!buildLetterFormula(m.calcExpressions.value(n), m.additiveNames, lf, unknown)) {
                s.ui.msgBox("Error in calculation definition for " + name + ". The field name " +
                            unknown +
                            " cannot be found in the list of additive fields in the meta "
                            "database.");
                calcOk = false;
                return;
            }
            if (x > FamilyModel::kMaxFactEntries)
                throw VlError(errnum::kSubscriptOutOfRange,
                              "Subscript out of range: more than 100 fact list entries");
            m.factEntries[x] = {m.calcFormats.value(n), lf.fieldList, lf.formula, lf.references};
            ++x;
        }
        // This closing item is added only when the loop stopped below the measure limit; with all
        // slots used the list ends with the last measure.
        if (n < FamilyModel::kMaxMeasures) m.factList << "Report Columns*";
    });
    if (!calcOk || p.leaving()) return false;

    p.step([&] {
        if (s.display) s.display->drawschema(m, m.dimensionCount(), true, 0);
    });
    p.step([&] {
        s.app.columnSortApplied = false;
        status(s, "Finding Field Names");
        // The first dimension is handled separately because it keeps its tab when the family is in
        // single-dimension mode.
        for (int i = 1; i < m.dimensionCount(); ++i) m.dimensions[i].selectedTab = "Fields";
        if (!m.singleDimension && m.dimensionCount() > 0) m.dimensions[0].selectedTab = "Fields";
    });

    bool schemaOk = false;
    p.step([&] {
        std::vector<bool> groupPresent;
        bool studyPresent = false;
        const QStringList dims = m.dimensionNames();
        // Nothing is created in a database whose star is incomplete.
        if (!ValidateStarSchema(s.connection, dims, groupPresent, studyPresent, faultText(s)))
            return;
        // Works from the presence flags handed over by the validation, so the two calls cannot be
        // swapped.
        if (!FixStarSchema(s.connection, s.ui, s.status, dims, groupPresent, studyPresent)) return;
        schemaOk = true;
    });
    if (!schemaOk) return false;

    p.step([&] {
        status(s, "Checking Default Groups");
        // Queries each dimension's "_GP" table, which is why it follows the schema check and
        // repair.
        for (auto& d : m.dimensions) d.defaultGroup = ReadFamilyName(s.connection, d.name);
        status(s, "Open Blank Report");
        complete = true;
    });
    return complete;
}

}  // namespace vl
