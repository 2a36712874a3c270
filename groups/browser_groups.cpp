// The browser's group and study commands: Create Group, Create Group Cluster, Delete
// Group Cluster and Create Study, built from the constraints on screen.
#include "app/app_state.h"
#include "app/error_handler.h"
#include "app/redact.h"
#include "app/utility.h"
#include "connection/connection.h"
#include "connection/dialect.h"
#include "engine/engine.h"
#include "groups/browser_logic.h"
#include "groups/group_store.h"
#include "groups/studies.h"
#include "metadata/family_model.h"

namespace vl {

// A table with none of these column names passes at once. Otherwise the level column needs a box
// that lists exactly one value. The count is of the values last read into the box, not of its
// constraint text, so constraints still waiting to be applied must go through Browse() first.
bool BrowserLogic::levelFieldCheck() {
    std::vector<engine::ColumnDef> fields;
    s_.connection.GetTableFields(browseTable_, fields);
    const QStringList candidates = {browseTable_ + "_Level",
                                    browseTable_ + "_level",
                                    QStringLiteral("level"),
                                    QStringLiteral("Level"),
                                    QStringLiteral("aggregation_level"),
                                    QStringLiteral("mktlevel"),
                                    QStringLiteral("prodlevel")};
    // The first matching column in the table's own order wins, whatever the order of the
    // candidates. The match is exact in case, which is why both spellings of some names are
    // listed.
    QString level;
    for (const auto& f : fields) {
        if (candidates.contains(f.name.trimmed())) {
            level = f.name.trimmed();
            break;
        }
    }
    if (level.isEmpty()) return true;
    const int box = boxOf(level);
    if (box < 0) {
        ui().msgBox(
            QStringLiteral("You must include the level field in the definition of the "
                           "group, and constrain it to a single value."));
        return false;
    }
    if (boxes_[box].values.size() != 1) {
        ui().msgBox(QStringLiteral("The level field must be constrained to a single value."));
        return false;
    }
    return true;
}

// Without a cluster name the user is asked for one and the constraint comes from the boxes; with
// one, both are given by the caller. Stopped ends a whole cluster run, while Skipped gives up just
// this name and lets the run go on to the next value.
BrowserLogic::Created BrowserLogic::createGroup(const std::optional<QString>& clusterName,
                                                const QString& clusterConstraint) {
    if (!levelFieldCheck()) return Created::Stopped;
    // A cluster's constraint is made here from listed values; the boxes' is checked before
    // the user is asked for a name.
    std::optional<QString> where = QString();
    // An empty clause is still a value and means no constraints; only a missing one means that a
    // box was refused and the user has been told.
    if (!clusterName) where = usableBrowseWhere();
    if (!where) return Created::Stopped;
    const QString table = stem_ + "_GP";
    for (;;) {
        // Names are read back trimmed (and fixed-width columns compare without trailing
        // blanks): a name is written as it will be read, so it always finds itself.
        QString name;
        if (clusterName) {
            name = clusterName->trimmed();
        } else {
            const auto typed = ui().inputBox(QStringLiteral("Group Name"));
            if (!typed || typed->trimmed().isEmpty()) return Created::Stopped;
            name = typed->trimmed();
        }
        if (name.isEmpty()) return Created::Skipped;
        if (const auto problem = groupNameProblem(name)) {
            ui().msgBox(*problem);
            return clusterName ? Created::Skipped : Created::Stopped;
        }
        // Cancel gives up altogether. No sends a typed name back to the prompt.
        const Answer a = CheckCreateVariable(s_.connection, table, owner(), name);
        if (a == Answer::Cancel) return Created::Stopped;
        // A cluster's name is fixed by its template: "No" skips that value.
        if (a == Answer::No) {
            if (clusterName) return Created::Skipped;
            continue;
        }
        QString constraint = clusterConstraint;
        if (!clusterName) {
            // The clause becomes the browser's own only now that the name is settled, so leaving
            // the prompt keeps the earlier one. The group stores the bare condition: " WHERE
            // [T].[F] IN (5)" loses its first seven characters and becomes "[T].[F] IN (5)".
            browseWhere_ = *where;
            constraint = browseWhere_.mid(QStringLiteral(" WHERE ").size());
        }
        if (!writeGroupConstraint(s_.connection, table, owner(), name, constraint))
            return Created::Stopped;
        // Where the group went, for the status bar.
        const QString database =
            s_.app.databaseType == QLatin1String("ACCESS")
                ? accessDatabasePath(s_.app.connectionData, s_.app.databaseDescription)
                : redactSecrets(s_.app.connectionData);
        status_ = "Group " + name + " saved in " + table + " of " + database;
        return Created::Done;
    }
}

void BrowserLogic::mnuCreateVariable_Click() {
    s_.handler.RecordAction(QStringLiteral("Browser Create Variable Group"));
    // After clicks on values the constraint text is ahead of the lists. Browse() applies it first,
    // so that the level check counts up-to-date values; if it refuses, no group is made.
    if (operation() == QStringLiteral("Attribute Click") && !Browse()) return;
    setOperation(QStringLiteral("Create Group"));
    createGroup(std::nullopt, {});
}

void BrowserLogic::mnuCreateGroupCluster_Click() {
    if (operation() == QStringLiteral("Attribute Click") && !Browse()) return;
    setOperation(QStringLiteral("Create Group Cluster"));
    // The cluster is built from one box, so a name box must have been clicked last and its index
    // must still be in range.
    if (focus_ != BrowserFocus::NameBox || focusBox_ < 0 ||
        focusBox_ >= static_cast<int>(boxes_.size())) {
        ui().msgBox(
            QStringLiteral("Please select the name field of one of the attributes you are "
                           "browsing."));
        return;
    }
    const FieldBox box = boxes_[focusBox_];
    // Cuts off the " =" that addBox put behind the field name: "Brand =" gives "Brand".
    const QString field = box.nameText.left(box.nameText.size() - 2);
    QString templ;
    for (;;) {
        const auto typed = ui().inputBox(QStringLiteral("Template for group names:"));
        if (!typed || typed->isEmpty()) return;
        templ = *typed;
        if (templ.contains(QLatin1Char('*'))) break;
        ui().msgBox("You must include an asterisk (*) in your template. Each value of " + field +
                    " will be substituted in turn for the asterisk in the group names.");
    }
    const Dialect dialect = dialectFor(s_.app.databaseType);
    const QString column = "[" + browseTable_ + "].[" + field + "] in (";
    // Makes one group per listed value. For field Brand of table T and the text value Acme, the
    // constraint is [T].[Brand] in ('Acme'), and the template "My *" gives the name "My Acme".
    for (const QString& value : box.values) {
        if (value.isEmpty()) continue;
        status_ = value;
        QString constraint;
        if (engine::isNumberCode(box.type))
            constraint = column + value + ")";
        else if (box.type == engine::kDate)
            constraint = column + dialect.dateLiteral(value) + ")";
        else if (box.type == engine::kText || box.type == engine::kMemo)
            constraint = column + "'" + enQuote(value) + "')";
        // A type with no literal form leaves the constraint empty. The user is told and the loop
        // goes on to the next value.
        if (constraint.isEmpty()) {
            ui().msgBox("Unexpected field type = " + (box.type < 0
                                                          ? QString::number(box.type)
                                                          : " " + QString::number(box.type)));
            continue;
        }
        QString name = templ;
        // Just the first asterisk is replaced; a second one stays in the name as typed.
        name.replace(name.indexOf(QLatin1Char('*')), 1, value);
        if (createGroup(name, constraint) == Created::Stopped) break;
    }
    status_.clear();
}

void BrowserLogic::mnuDeleteGroupCluster_Click() {
    s_.handler.RecordAction(QStringLiteral("Browser Delete Cluster Group"));
    // Loads the group list before the prompt, so list_ holds group names below. It also drops the
    // field boxes and returns to the dimension's own table.
    GroupsSSTab();
    const auto prefix = ui().inputBox(QStringLiteral(
        "Type enough leading characters of the group names you want to delete to be a template "
        "for deletion."));
    if (!prefix || prefix->isEmpty()) return;
    if (ui().msgBox("Are you sure you want to delete ALL the groups\nwhose names begin with \"" +
                        *prefix + "\"?",
                    Buttons::YesNo, Icon::Question) != Answer::Yes)
        return;
    // A copy is needed because each successful delete reloads list_. The names are taken from the
    // copy, and each one's current position is looked up again before it is selected.
    const QStringList names = list_;
    for (qsizetype i = names.size() - 1; i >= 0; --i) {
        if (!names[i].startsWith(*prefix)) continue;
        selected_ = static_cast<int>(list_.indexOf(names[i]));
        if (selected_ < 0) continue;
        // deleteSelectedGroup resets this flag, so it has to be set again for each name; otherwise
        // the user would be asked about every group after the first.
        skipConfirm_ = true;
        deleteSelectedGroup();
    }
}

void BrowserLogic::mnuCreateStudy_Click() {
    s_.handler.RecordAction(QStringLiteral("Browser Create Study"));
    if (operation() == QStringLiteral("Attribute Click") && !Browse()) return;
    setOperation(QStringLiteral("Create Study"));
    if (!levelFieldCheck()) return;
    // The constraints and the dimension are checked before the study form opens, so a refusal here
    // comes before anything is created.
    const auto checked = usableBrowseWhere();
    if (!checked) return;
    const int d = s_.model.dimensionIndex(browseTable_);
    if (d < 0) {
        ui().msgBox(QStringLiteral("Browser Table Name not found in dimtable!"));
        return;
    }
    const auto name = BuildStudyTable(s_.handler, s_.connection, s_.makeStudyForm);
    if (!name) return;
    browseWhere_ = *checked;
    const QString where = browseWhere_.mid(QStringLiteral(" WHERE ").size());
    const QString key = s_.model.dimensions[d].key;
    // The order matters: each step runs only if the one before it succeeded, and the study is
    // entered under a number last, when that number is positive.
    if (!CreateStudySQL(s_.connection, name->name, key, QStringLiteral("mnuCreateStudyClick: ")))
        return;
    if (!CreateStudyClick(s_.connection, name->name, key, browseTable_, where)) return;
    const int number = maxvalBuildStudy(s_.connection);
    if (number > 0)
        BuildStudyInsert(s_.connection, number, name->name, browseTable_, name->description);
}

}  // namespace vl
