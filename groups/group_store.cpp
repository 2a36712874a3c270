/*
 * Reads, checks, writes and deletes named constraint groups that are stored as numbered text
 * pieces in a group table. To save a group, the caller first asks CheckCreateVariable, which
 * clears away an old group of the same owner once the user agrees, and then calls
 * writeGroupConstraint, which cuts the text and inserts the pieces one by one. SelectGroupTab goes
 * the other way, joining the pieces in key order and testing the result before handing it out. The
 * statements run inside a Procedure step, and their success is carried out of the step in a local
 * flag that starts as false.
 */
#include "groups/group_store.h"

#include "app/error_handler.h"
#include "app/utility.h"
#include "connection/connection.h"
#include "connection/dialect.h"
#include "groups/group_lists.h"
#include "query/sql_guard.h"

namespace vl {

namespace {

const QString kModule = QStringLiteral("DATA");
constexpr int kPieceLength = 50;
constexpr int kMaxPieces = 100;

Interaction& uiOf(Connection& c) { return c.handler().ui(); }

void setLastSql(Connection& c, const QString& prefix, const QString& sql) {
    c.handler().state().lastSQL = prefix + sql;
}

// Runs `sql` under the protocol and hands every row to `row`; false when it failed.
template <typename RowFn>
bool eachRow(Connection& connection, const QString& procedure, const QString& sql, RowFn row) {
    // Here `row` returns whether to go on reading. Stopping early still ends in success, so a
    // caller that stops for a reason must note that reason itself.
    bool ok = false;
    Procedure p(connection.handler(), procedure, kModule);
    p.step([&] {
        auto rs = connection.openResults(sql);
        if (!rs) return;
        bool more = true;
        for (; more && !rs->eof(); rs->moveNext()) more = row(*rs);
        rs->close();
        ok = true;
    });
    return ok;
}

// Null and empty text look the same to the callers, so SelectGroupTab treats a null piece as a
// blank one.
QString text(const engine::ResultSet& rs, int i) {
    const QVariant v = rs.value(i);
    return v.isNull() ? QString() : v.toString();
}

}  // namespace

std::optional<QString> groupNameProblem(const QString& name) {
    const QString reserved = QStringLiteral(
        "The character sequence %1 is reserved for use by "
        "Velmora. Please enter a different name.");
    // Exactly 20 characters pass and 21 are refused. The length is tested first, so a name that is
    // too long and also holds a reserved sequence gets the length message.
    if (name.size() > 20)
        return QStringLiteral(
            "Group names are restricted to 20 characters in length. Please "
            "enter a different name.");
    // This sequence and "!!!" are the markers that EnterGroupName and EnterStudyName search for in
    // a base group cell. A group name containing one would make them cut the cell in the wrong
    // place.
    if (name.contains(QStringLiteral("\\\\\\"))) return reserved.arg(QStringLiteral("\\\\\\"));
    if (name.contains(QStringLiteral("!!!"))) return reserved.arg(QStringLiteral("!!!"));
    if (name.contains(QStringLiteral("drill across")))
        return reserved.arg(QStringLiteral("\"drill across\""));
    return std::nullopt;
}

QStringList groupConstraintPieces(const QString& constraint, bool markFullPieces) {
    // Doubling comes before cutting, so the limit of 50 applies to the text as it stands in the
    // INSERT statement, where a quote counts as two characters.
    const QString doubled = enQuote(RemoveCR(constraint));
    QStringList pieces;
    qsizetype pos = 0;
    while (pos < doubled.size() && pieces.size() < kMaxPieces) {
        // Every quote of the doubled text is one of a pair, so walking it in tokens (one
        // character, or a pair of quotes) never cuts a pair, even in a run like ''''.
        qsizetype end = pos;
        while (end < doubled.size()) {
            const qsizetype token =
                doubled[end] == QLatin1Char('\'') && end + 1 < doubled.size() ? 2 : 1;
            // With 49 plain characters followed by a doubled quote, 49 + 2 is 51, so the piece
            // ends at 49 and the pair opens the next one. A token is at most 2 long, so every
            // piece takes at least one and the outer loop moves on.
            if (end + token - pos > kPieceLength) break;
            end += token;
        }
        QString piece = doubled.mid(pos, end - pos);
        pos = end;
        // Measured before the "0" is added: a piece of 50 leaves with 51 characters, while one of
        // 49 is left as it is.
        if (markFullPieces && piece.size() == kPieceLength) piece += QLatin1Char('0');
        pieces << piece;
    }
    return pieces;
}

QString SelectGroupTab(Connection& connection, const QString& groupTable, const QString& group) {
    if (!groupTable.toUpper().endsWith(QStringLiteral("_GP"))) {
        uiOf(connection).msgBox("The group table '" + groupTable + "' must end in '_GP'");
        return {};
    }
    const QString p = groupTablePrefix(groupTable, connection.app().databaseType);
    // The order by key matters because the pieces are cut at arbitrary places, and only the
    // original sequence gives the constraint back.
    const QString sql = "SELECT [" + p + "_SQL] FROM [" + groupTable + "] WHERE [" + p +
                        "_GRP_NAME] = '" + enQuote(group) + "' ORDER BY [" + p + "_KEY]";
    setLastSql(connection, QStringLiteral("DimensionListDoubleClick: "), sql);
    QStringList stored;
    bool isDefault = false;
    if (!eachRow(connection, QStringLiteral("SelectGroupTab"), sql, [&](engine::ResultSet& rs) {
            const QString piece = text(rs, 0);
            if (piece.trimmed().isEmpty()) {
                // Returning false ends the reading but leaves eachRow successful, so this flag is
                // what separates the default group from a failed statement below.
                isDefault = true;
                return false;
            }
            stored << piece;
            return true;
        }))
        return {};
    if (isDefault) {
        uiOf(connection)
            .msgBox("The group " + group + " is the default group that has no constraints.");
        return {};
    }
    // Join first, then convert the dates, then test the condition. A date may lie across two
    // pieces, and the test has to see the same text that the caller receives.
    QString joined = joinGroupPieces(stored);
    if (dialectFor(connection.app().databaseType).constraintDatesToQuotes)
        joined = dateDelimitersToQuotes(joined);
    // The browser builds statements from it: a text written around the program is
    // refused as the report run refuses it.
    if (const auto why = query::conditionProblem(joined, true)) {
        uiOf(connection)
            .msgBox("The group " + group +
                    " cannot be used: its stored constraint is not a "
                    "single condition (" +
                    *why + ").");
        return {};
    }
    return joined;
}

Answer CheckCreateVariable(Connection& connection, const QString& groupTable, const QString& owner,
                           const QString& name) {
    const QString p = groupTablePrefix(groupTable, connection.app().databaseType);
    // Already quote-doubled, so it goes into both statements below as it is. DeleteGroup keeps its
    // `o` plain instead, because it also compares it with "Public".
    const QString o = enQuote(owner.trimmed());
    const QString prefix = QStringLiteral("mnuCreateVariableClick: ");
    const QString sql = "SELECT DISTINCT [" + p + "_GRP_NAME], [" + p + "_TYPE] FROM [" +
                        groupTable + "] WHERE [" + p + "_OWNER] = 'Public' OR [" + p +
                        "_OWNER] = '" + o + "'";
    setLastSql(connection, prefix, sql);
    struct Row {
        QString name, type;
    };
    // The rows are collected before they are judged, so the result set is closed by the time a
    // message box waits for the user or a DELETE is sent to the same table.
    std::vector<Row> rows;
    if (!eachRow(connection, QStringLiteral("CheckCreateVariable"), sql,
                 [&](engine::ResultSet& rs) {
                     rows.push_back({text(rs, 0).trimmed(), text(rs, 1).trimmed()});
                     return true;
                 }))
        return Answer::Cancel;
    for (const Row& r : rows) {
        // Compared with trimmed stored names and in exact case, so "East" and "east" are different
        // groups here.
        if (r.name != name) continue;
        if (r.type == QStringLiteral("default")) {
            uiOf(connection)
                .msgBox(QStringLiteral("You are not allowed to overwrite the default "
                                       "group."));
            return Answer::Cancel;
        }
        const Answer a =
            uiOf(connection)
                .msgBox(QStringLiteral(
                            "There is already a group with that name.  Do you wish to overwrite?"),
                        Buttons::YesNoCancel, Icon::Question);
        // No and Cancel are passed on unchanged, so the caller can tell "ask for another name"
        // from "stop".
        if (a != Answer::Yes) return a;
        // Narrower than the search above: rows owned by `owner` are deleted, while a Public group
        // of the same name keeps its rows unless `owner` is "Public" itself.
        const QString del = "DELETE FROM [" + groupTable + "] WHERE [" + p + "_GRP_NAME] = '" +
                            enQuote(name) + "' AND [" + p + "_OWNER] = '" + o + "'";
        setLastSql(connection, prefix, del);
        bool ok = false;
        Procedure proc(connection.handler(), QStringLiteral("CheckCreateVariable"), kModule);
        proc.step([&] { ok = connection.ExecuteStatement(del); });
        if (!ok) return Answer::Cancel;
    }
    return Answer::Yes;
}

bool CreateVariableClick(Connection& connection, const QString& groupTable, const QString& owner,
                         const QString& name, int k, const QString& piece) {
    const QString p = groupTablePrefix(groupTable, connection.app().databaseType);
    // `piece` goes in without enQuote because groupConstraintPieces has doubled its quotes. For
    // the value 'East' the piece holds ''East'' and the database stores 'East'; doubling again
    // would store two quotes on each side. The type is written empty, so a group made here is not
    // taken for the default one by CheckCreateVariable or DeleteGroup.
    const QString sql = "INSERT INTO [" + groupTable + "] ([" + p + "_KEY], [" + p +
                        "_GRP_NAME], [" + p + "_OWNER], [" + p + "_TYPE], [" + p +
                        "_SQL]) VALUES ( " + QString::number(k) + ", '" + enQuote(name) + "', '" +
                        enQuote(owner.trimmed()) + "', '', '" + piece + "')";
    setLastSql(connection, QStringLiteral("mnuCreateVariableClick: "), sql);
    bool ok = false;
    Procedure proc(connection.handler(), QStringLiteral("CreateVariableClick"), kModule);
    proc.step([&] { ok = connection.ExecuteStatement(sql); });
    return ok;
}

bool writeGroupConstraint(Connection& connection, const QString& groupTable, const QString& owner,
                          const QString& name, const QString& constraint) {
    // CRs are removed here just as groupConstraintPieces removes them, so the text tested is the
    // text that will be stored. The test stands before the first insert, because a refusal must
    // leave no pieces behind.
    if (const auto why = query::conditionProblem(RemoveCR(constraint), true)) {
        uiOf(connection)
            .msgBox("The group " + name +
                    " cannot be stored: its constraint is not a single "
                    "condition (" +
                    *why + "). Please change it.");
        return false;
    }
    const QString p = groupTablePrefix(groupTable, connection.app().databaseType);
    // Stays false when the field list cannot be read or has no such column, and the pieces are
    // then written without the trailing "0".
    bool wide = false;
    std::vector<engine::ColumnDef> fields;
    if (connection.GetTableFields(groupTable, fields))
        for (const auto& f : fields)
            if (f.name.compare(p + "_SQL", Qt::CaseInsensitive) == 0) wide = f.definedSize == 51;
    const QStringList pieces = groupConstraintPieces(constraint, wide);
    // Keys start at 1: a constraint of 120 plain characters is stored as pieces of 50, 50 and 20
    // under keys 1, 2 and 3. The loop only inserts, so older rows of the same group must be gone
    // already, which is CheckCreateVariable's work.
    for (qsizetype k = 0; k < pieces.size(); ++k)
        if (!CreateVariableClick(connection, groupTable, owner, name, static_cast<int>(k + 1),
                                 pieces[k]))
            return false;
    return true;
}

bool DeleteGroup(Connection& connection, const QString& groupTable, const QString& owner,
                 const QString& name) {
    const QString p = groupTablePrefix(groupTable, connection.app().databaseType);
    const QString o = owner.trimmed();
    const QString prefix = QStringLiteral("mnuDelete: ");
    // The owner is selected but not filtered on, so that another owner's Public group is found and
    // refused with its own message instead of looking absent.
    const QString sql = "SELECT DISTINCT [" + p + "_GRP_NAME], [" + p + "_OWNER], [" + p +
                        "_TYPE] FROM [" + groupTable + "]";
    setLastSql(connection, prefix, sql);
    std::optional<std::pair<QString, QString>> found;  // owner, type
    if (!eachRow(connection, QStringLiteral("DeleteGroup"), sql, [&](engine::ResultSet& rs) {
            if (text(rs, 0).trimmed() != name) return true;
            found = std::pair{text(rs, 1).trimmed(), text(rs, 2).trimmed()};
            // The first row with this name settles owner and type, and reading stops there.
            return false;
        }))
        return false;
    // An unknown name returns false without a message, unlike the two refusals below.
    if (!found) return false;
    if (found->second == QStringLiteral("default")) {
        uiOf(connection)
            .msgBox(QStringLiteral("You are not allowed to delete the default group. "
                                   "Please check with your database administrator."));
        return false;
    }
    if (found->first == QStringLiteral("Public") && o != QStringLiteral("Public")) {
        uiOf(connection).msgBox(QStringLiteral("You cannot delete a public group."));
        return false;
    }
    // Another private user's group passes both checks above, but the owner condition keeps its
    // rows. The result therefore reports on the statement and not on the number of rows deleted.
    const QString del = "DELETE FROM [" + groupTable + "] WHERE [" + p + "_GRP_NAME] = '" +
                        enQuote(name) + "' AND [" + p + "_OWNER] = '" + enQuote(o) + "'";
    setLastSql(connection, prefix, del);
    bool ok = false;
    Procedure proc(connection.handler(), QStringLiteral("DeleteGroup"), kModule);
    proc.step([&] { ok = connection.ExecuteStatement(del); });
    return ok;
}

}  // namespace vl
