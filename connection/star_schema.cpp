/*
 * Checks that a family's dimension tables exist in its database and creates the side tables that
 * are missing beside them. ValidateStarSchema fills the presence flags; FixStarSchema takes them
 * back, matched by index, so both need the same dimension list in the same order. The SQL texts
 * come from small functions that serve both the repair itself and the message for an
 * administrator, and CanCreateTables decides between the two.
 */
#include "connection/star_schema.h"

namespace vl {

namespace {

// Doubles apostrophes so that a name cannot end its literal early: Men's becomes Men''s.
QString sqlString(QString s) { return s.replace("'", "''"); }

}  // namespace

bool ValidateStarSchema(Connection& connection, const QStringList& dimensions,
                        std::vector<bool>& groupTablePresent, bool& studyDictPresent,
                        const std::function<QString()>& explain) {
    const int n = static_cast<int>(dimensions.size());
    // The results are reset before the database is asked, so values left from an earlier call
    // never survive.
    groupTablePresent.assign(n, false);
    std::vector<bool> found(n, false);
    studyDictPresent = false;

    Procedure p(connection.handler(), "ValidateStarSchema", "DATA");
    bool allFound = true;
    p.step([&] {
        for (const engine::TableDef& t : connection.OpenDBTables()) {
            if (!Connection::IsOrdinaryTable(t)) continue;
            const QString name = t.name.toUpper();
            // Tested ahead of the dimensions, so this table is never taken for one of them.
            if (name == "STUDY_DICT") {
                studyDictPresent = true;
                continue;
            }
            for (int i = 0; i < n; ++i) {
                const QString dim = dimensions[i].toUpper();
                // Both sides are upper-cased, so the spelling in the database may differ in case.
                // A table counts for the first dimension it matches, so the list must not hold a
                // name twice.
                if (name == dim) {
                    found[i] = true;
                    break;
                }
                if (name == dim + "_GP") {
                    groupTablePresent[i] = true;
                    break;
                }
            }
        }
    });
    for (int i = 0; i < n && !p.leaving(); ++i) {
        if (found[i]) continue;
        allFound = false;
        p.step([&] {
            QString context = "Dimension Table '" + dimensions[i] + "' is not in Database.";
            if (explain) {
                const QString more = explain();
                if (!more.isEmpty()) context += "\n" + more;
            }
            // The context has to be in place before the throw, because the throw hands control to
            // the error protocol.
            connection.handler().state().contextInfo = context;
            throw VlError(appError(kBadDimensionTable), "Bad Dimension Table", "Velmora");
        });
    }
    return allFound;
}

QString proposedDefaultGroupName(const QString& dimensionName) {
    const QString raw = "All " + dimensionName + "s";
    QStringList words = raw.split(' ');
    // Word 0 is the fixed "All". The plural "s" is already attached, so SALES REGION passes
    // through here as "SALES" and "REGIONs" and comes out as "Sales" and "Regions". Double blanks
    // give empty words, which are kept so that the join restores the spacing.
    for (int i = 1; i < words.size(); ++i) {
        QString& w = words[i];
        if (!w.isEmpty()) w = w.left(1).toUpper() + w.mid(1).toLower();
    }
    return words.join(' ');
}

QString groupTableDDL(const QString& dim, const QString& type) {
    // defaultGroupInsert derives its column names from the same call, so both must be given the
    // same type. The _SQL column is 51 wide: a constraint piece of up to 50 characters plus the
    // "0" marker.
    const QString p = GroupColumnPrefix(dim, type);
    return "CREATE TABLE [" + dim + "_GP] ([" + p + "_KEY] INTEGER, [" + p +
           "_GRP_NAME] CHAR(50), [" + p + "_OWNER] CHAR(20), [" + p + "_TYPE] CHAR(10), [" + p +
           "_SQL] CHAR(51))";
}

QString defaultGroupInsert(const QString& dim, const QString& type, const QString& groupName) {
    const QString p = GroupColumnPrefix(dim, type);
    // The group name is the one argument placed inside a quoted literal, so it alone has its
    // apostrophes doubled.
    return "INSERT INTO [" + dim + "_GP] ([" + p + "_KEY], [" + p + "_GRP_NAME], [" + p +
           "_OWNER], [" + p + "_TYPE], [" + p + "_SQL]) VALUES (0, '" + sqlString(groupName) +
           "', 'Public', 'default', '')";
}

QString studyDictDDL() {
    return "CREATE TABLE STUDY_DICT (STUDY_KEY INTEGER, STUDY_TABLE_NAME CHAR(50), "
           "STUDY_OWNER CHAR(20), STUDY_DIMENSION CHAR(30), STUDY_DESCRIP CHAR(255))";
}

bool CanCreateTables(engine::Database& db) {
    try {
        db.execute("BEGIN");
    } catch (const VlError&) {
        // No transaction was opened, so there is nothing to roll back.
        return false;
    }
    bool created = true;
    try {
        db.execute("CREATE TABLE VELMORA_CREATE_PROBE (X INTEGER)");
    } catch (const VlError&) {
        created = false;
    }
    // Runs after a failed CREATE as well, to end the transaction. An error here is ignored because
    // the answer is already known.
    try {
        db.execute("ROLLBACK");
    } catch (const VlError&) {
    }
    return created;
}

QStringList repairStatements(const QString& databaseType, const QStringList& dimensions,
                             const std::vector<bool>& groupTablePresent, bool studyDictPresent) {
    QStringList out;
    for (int i = 0; i < dimensions.size(); ++i) {
        // Dimensions beyond the end of the flags count as missing: two dimensions with the flags
        // {true} give a CREATE and an INSERT for the second one. The CREATE comes first because
        // the INSERT needs its table.
        if (i < static_cast<int>(groupTablePresent.size()) && groupTablePresent[i]) continue;
        out << groupTableDDL(dimensions[i], databaseType)
            << defaultGroupInsert(dimensions[i], databaseType,
                                  proposedDefaultGroupName(dimensions[i]));
    }
    if (!studyDictPresent) out << studyDictDDL();
    return out;
}

bool FixStarSchema(Connection& connection, Interaction& ui, const StatusFn& status,
                   const QStringList& dimensions, const std::vector<bool>& groupTablePresent,
                   bool studyDictPresent) {
    const QString& type = connection.app().databaseType;
    // Built with the proposed group names, this list shows whether anything is missing and
    // supplies the administrator's message. The repair below builds its statements anew, since the
    // user may edit the names.
    const QStringList needed =
        repairStatements(type, dimensions, groupTablePresent, studyDictPresent);
    if (needed.isEmpty()) return true;
    // A login that may only read would fail at every statement: say once what an
    // administrator must run instead.
    // The probe runs where the repair would: on the write connection.
    if (connection.writeDatabase() && !CanCreateTables(*connection.writeDatabase())) {
        // Reached only when a write connection exists and its probe failed; without a write
        // connection the probe is skipped and the repair goes ahead.
        QStringList sent;
        // As the server would be sent them: in its own dialect.
        const engine::Backend backend = connection.writeDatabase()->backend();
        for (const QString& sql : needed)
            sent << engine::translateSql(connection.DoJetConvert(sql), backend) + ";";
        ui.msgBox("The login to the database " + connection.app().databaseDescription +
                      " cannot create the tables that Velmora keeps beside the star schema of "
                      "the family " +
                      connection.app().familyName +
                      ". Ask your database administrator to run these statements and to let "
                      "this login read and write the new tables, then open the family "
                      "again:\n\n" +
                      sent.join("\n"),
                  Buttons::OK, Icon::Exclamation);
        return false;
    }
    for (int i = 0; i < dimensions.size(); ++i) {
        // The same test as in repairStatements, so the repair covers the tables listed there;
        // change both together.
        if (i < static_cast<int>(groupTablePresent.size()) && groupTablePresent[i]) continue;
        const QString& dim = dimensions[i];
        // The callback is optional, and calling an empty std::function would throw.
        if (status) status("Creating " + dim + "_GP");
        QString name = proposedDefaultGroupName(dim);
        const auto answer = ui.inputBox(
            "Please approve or edit the default group name for the " + dim + " dimension:", {},
            name);
        // No answer or an empty one keeps the proposed name; the table is still created.
        if (answer && !answer->isEmpty()) name = *answer;
        // A table that cannot be created gets no row; the next dimension is tried anyway.
        if (connection.ExecuteStatement(groupTableDDL(dim, type)))
            connection.ExecuteStatement(defaultGroupInsert(dim, type, name));
    }
    if (!studyDictPresent) {
        if (status) status("Creating STUDY_DICT");
        connection.ExecuteStatement(studyDictDDL());
    }
    // True means that the repair was attempted, not that each statement succeeded: the result of a
    // failed statement is not passed on.
    return true;
}

}  // namespace vl
