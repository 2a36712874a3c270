/*
 * Creates, combines and deletes studies, which are one-column tables of dimension keys registered
 * in STUDY_DICT, and keeps the report grid's base group cells in step with them. The click
 * handlers first check the selection, then have BuildStudyTable obtain a name, then run the small
 * statement functions, and finally refresh the view. Naming is a point of no return: agreeing to
 * overwrite deletes the old study before the new one is created. For that reason CreateStudy_Click
 * reads its source studies before it asks for a name. Writing statements pass through execute,
 * which records the SQL and reports failure as false.
 */
#include "groups/studies.h"

#include <cmath>

#include "app/error_handler.h"
#include "app/utility.h"
#include "connection/connection.h"
#include "groups/group_lists.h"
#include "layout/report_grid.h"
#include "metadata/family_model.h"

namespace vl {

namespace {

const QString kData = QStringLiteral("DATA");

void setLastSql(Connection& c, const QString& prefix, const QString& sql) {
    c.handler().state().lastSQL = prefix + sql;
}

// Records the statement before running it, so the last SQL already names it if it fails. `ok`
// stays false when the step ends before ExecuteStatement returns.
bool execute(Connection& c, const QString& procedure, const QString& prefix, const QString& sql) {
    setLastSql(c, prefix, sql);
    bool ok = false;
    Procedure p(c.handler(), procedure, kData);
    p.step([&] { ok = c.ExecuteStatement(sql); });
    return ok;
}

template <typename RowFn>
bool eachRow(Connection& connection, const QString& procedure, const QString& sql, RowFn row) {
    bool ok = false;
    Procedure p(connection.handler(), procedure, kData);
    p.step([&] {
        auto rs = connection.openResults(sql);
        if (!rs) return;
        for (; !rs->eof(); rs->moveNext()) row(*rs);
        rs->close();
        ok = true;
    });
    return ok;
}

// A key as the program writes it: a whole number, or nothing for any other text.
std::optional<qint64> keyValue(const QVariant& v) {
    if (v.isNull()) return std::nullopt;
    bool ok = false;
    const QString t = v.toString().trimmed();
    // Whole numbers are read directly first, because a detour through double would lose digits in
    // large 64-bit keys.
    const qint64 i = t.toLongLong(&ok);
    if (ok) return i;
    const double d = t.toDouble(&ok);
    // Accepts keys a database delivers as floating point: "12.0" gives 12 and "1e3" gives 1000,
    // while "12.5" gives nothing. The bound lies just below 2^53, up to which a double holds whole
    // numbers exactly, and isfinite keeps out "inf" and "nan".
    if (ok && std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.0e15)
        return static_cast<qint64>(d);
    return std::nullopt;
}

// "G\\\S1" gives "S1" with the marker at 1. An empty result means either no marker or nothing
// behind it; `markerAt`, which is -1 without a marker, tells the two apart.
QString studyPart(const QString& cell, int* markerAt) {
    const int m = cell.indexOf(layout::kStudyMarker);
    if (markerAt) *markerAt = m;
    return m < 0 ? QString() : cell.mid(m + layout::kStudyMarker.size());
}

// Every grid column that can hold a base group cell of the report: the report columns
// and their companions, up to the last used column.
int lastGroupColumn(const layout::ReportGrid& grid) {
    return std::max(grid.model().lastUsedCol(), grid.lastReportCol());
}

}  // namespace

// ---- The name dialog ----

std::optional<QString> StudyDefnLogic::problem(const QString& name, const QString& description) {
    if (name.isEmpty()) return QStringLiteral("You must provide a table name for the study.");
    if (description.isEmpty())
        return QStringLiteral("You must provide a non-blank description for the study.");
    for (int i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        const int position = i + 1;
        // The length is tested on reaching character 19, so a fault in the first 18 is reported
        // first. A name of 25 characters with a dash in position 5 gets the message about position
        // 5; without the dash it is told that it is 25 characters long.
        if (position == 19)
            return "Your DBMS table name is " + QString::number(name.size()) +
                   " characters long. Please restrict it to 18 characters or less.";
        // Spelled out as ASCII ranges because Qt's own letter and digit tests also accept accented
        // letters and other scripts.
        const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
        const bool letter = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                            (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
        // Only the first position is barred to digits: "1abc" is refused and "a1bc" passes. An
        // underscore fails the next test in any position.
        if (position == 1 && digit)
            return QStringLiteral("You cannot begin a table name with a number.");
        if (!digit && !letter)
            return "You have an illegal character in your DBMS table name. Please change the "
                   "character in position " +
                   QString::number(position) + ".";
    }
    return std::nullopt;
}

bool StudyDefnLogic::pressOK(Interaction& ui) {
    // A refusal leaves the texts in place and does not touch `accepted_`, so the dialog can stay
    // open for a correction.
    if (auto p = problem(tableName, description)) {
        ui.msgBox(*p);
        return false;
    }
    accepted_ = true;
    return true;
}

void StudyDefnLogic::pressCancel() {
    // BuildStudyTable takes either a missing acceptance or an empty name as a cancel, and both are
    // set here.
    tableName.clear();
    description.clear();
    accepted_ = false;
}

std::optional<SetOperation> setOperationFromWord(const QString& word) {
    // The words must match exactly, case included. Anything else gives nothing, which
    // CreateStudy_Click answers by asking for a set operation.
    if (word == QStringLiteral("Union")) return SetOperation::Union;
    if (word == QStringLiteral("Intersection")) return SetOperation::Intersection;
    if (word == QStringLiteral("Difference")) return SetOperation::Difference;
    return std::nullopt;
}

// Walks both lists side by side, so both must be in ascending order, as GetStudyRec delivers them.
// For a = 1, 3, 5 and b = 3, 4, Union gives 1, 3, 4, 5, Intersection gives 3 and Difference gives
// 1, 5. Difference is a without b, so the order of the arguments matters. Equal keys are paired
// one for one: a = 2, 2 and b = 2 leave one 2 in the Difference.
std::vector<qint64> mergeStudyKeys(const std::vector<qint64>& a, const std::vector<qint64>& b,
                                   SetOperation op) {
    const bool uni = op == SetOperation::Union;
    const bool inter = op == SetOperation::Intersection;
    const bool diff = op == SetOperation::Difference;
    std::vector<qint64> out;
    size_t i = 0, j = 0;
    for (;;) {
        if (i == a.size()) {
            // With `a` used up, the rest of `b` belongs to a Union alone. If both lists end
            // together, the inserted range is empty.
            if (uni) out.insert(out.end(), b.begin() + j, b.end());
            break;
        }
        if (j == b.size()) {
            // What remains of `a` has no partner in `b`, so it belongs to Union and Difference but
            // not to Intersection.
            if (uni || diff) out.insert(out.end(), a.begin() + i, a.end());
            break;
        }
        if (a[i] == b[j]) {
            if (uni || inter) out.push_back(a[i]);
            ++i;
            ++j;
        } else if (a[i] < b[j]) {
            if (uni || diff) out.push_back(a[i]);
            ++i;
        } else {
            if (uni) out.push_back(b[j]);
            ++j;
        }
    }
    return out;
}

// ---- Naming ----

Answer CheckBuildStudyTable(Connection& connection, const QString& name) {
    const QString sql = QStringLiteral("SELECT STUDY_TABLE_NAME FROM STUDY_DICT");
    setLastSql(connection, QStringLiteral("Build Study Table: "), sql);
    // All names are read before any question is asked, so the result set is closed when
    // DeleteStudy changes the same table.
    QStringList names;
    if (!eachRow(connection, QStringLiteral("CheckBuildStudyTable"), sql,
                 [&](engine::ResultSet& rs) { names << rs.value(0).toString().trimmed(); }))
        return Answer::Cancel;
    for (const QString& existing : names) {
        // Compared here instead of in SQL, so that "Sales" and "SALES" collide whatever the
        // database's own case rules are.
        if (existing.compare(name, Qt::CaseInsensitive) != 0) continue;
        const Answer a = connection.handler().ui().msgBox(
            QStringLiteral("There is already a study with that name.  Do you wish to overwrite?"),
            Buttons::YesNoCancel, Icon::Question);
        if (a != Answer::Yes) return a;
        // Passes the stored spelling and not the typed one, because DeleteStudy puts the name into
        // a quoted comparison that may depend on case.
        return DeleteStudy(connection, existing) ? Answer::Yes : Answer::Cancel;
    }
    return Answer::Yes;
}

std::optional<StudyName> BuildStudyTable(ErrorHandler& handler, Connection& connection,
                                         const StudyDefnFormFactory& makeForm) {
    // A No goes round again with another form; a Cancel, a failed lookup or a failed delete ends
    // with nothing. When a name is returned, an older study of that name has already been deleted.
    for (;;) {
        std::unique_ptr<StudyDefnForm> form =
            makeForm ? makeForm() : std::make_unique<StudyDefnForm>();
        handler.ui().showForm(*form);
        // The reference lives inside `form`, which is destroyed at the end of each round, so the
        // result takes its own copies of the two texts.
        const StudyDefnLogic& l = form->logic();
        if (!l.accepted() || l.tableName.isEmpty()) return std::nullopt;
        const Answer a = CheckBuildStudyTable(connection, l.tableName);
        if (a == Answer::Yes) return StudyName{l.tableName, l.description};
        if (a != Answer::No) return std::nullopt;
    }
}

// ---- Statements ----

bool CreateStudySQL(Connection& connection, const QString& study, const QString& keyColumn,
                    const QString& logPrefix) {
    // The table gets this single column. GetStudyRec relies on that when it takes column 0 as the
    // key, and CreateStudyFromRpt when it inserts without naming a column.
    return execute(connection, QStringLiteral("CreateStudySQL"), logPrefix,
                   "CREATE TABLE [" + study + "] ([" + keyColumn + "] INTEGER)");
}

bool CreateStudyClick(Connection& connection, const QString& study, const QString& keyColumn,
                      const QString& browseTable, const QString& where) {
    QString sql = "INSERT INTO [" + study + "] ([" + keyColumn + "]) SELECT [" + keyColumn +
                  "] FROM [" + browseTable + "]";
    // `where` is the bare condition without the word WHERE and is put in as it stands. When it is
    // empty, the keys of all rows in the table are taken.
    if (!where.isEmpty()) sql += " WHERE " + where;
    sql += " ORDER BY [" + keyColumn + "]";
    return execute(connection, QStringLiteral("CreateStudyClick"),
                   QStringLiteral("mnuCreateStudyClick:"), sql);
}

int maxvalBuildStudy(Connection& connection) {
    const QString sql = QStringLiteral("SELECT MAX(STUDY_KEY) AS MAXCOL FROM STUDY_DICT");
    setLastSql(connection, QStringLiteral("Build Study Table: "), sql);
    qint64 max = 0;
    if (!eachRow(connection, QStringLiteral("maxvalBuildStudy"), sql, [&](engine::ResultSet& rs) {
            // MAX over an empty dictionary returns one null row, which keyValue turns into
            // nothing; `max` then stays 0 and the first study gets number 1. A highest key of 41
            // gives 42.
            if (auto v = keyValue(rs.value(0))) max = std::max(max, *v);
        }))
        return 0;
    return static_cast<int>(max + 1);
}

bool BuildStudyInsert(Connection& connection, int number, const QString& study,
                      const QString& dimension, const QString& description) {
    const QString sql =
        "INSERT INTO STUDY_DICT (STUDY_KEY, STUDY_TABLE_NAME, STUDY_OWNER, STUDY_DIMENSION, "
        "STUDY_DESCRIP) VALUES (" +
        QString::number(number) + " , '" + enQuote(study) + "', 'YOURNAME' , '" +
        enQuote(dimension) + "' , '" + enQuote(description) + "')";
    return execute(connection, QStringLiteral("BuildStudyInsert"),
                   QStringLiteral("BuildStudyTable: "), sql);
}

bool InsertStudyVal(Connection& connection, const QString& study, const QString& keyColumn,
                    qint64 value) {
    // Names the key column, so it does not depend on the table's layout as CreateStudyFromRpt
    // does.
    return execute(connection, QStringLiteral("InsertStudyVal"), QStringLiteral("InsertStudyVal: "),
                   "INSERT INTO [" + study + "] ([" + keyColumn + "]) VALUES (" +
                       QString::number(value) + ")");
}

bool CreateStudyFromRpt(Connection& connection, const QString& study, qint64 value) {
    // Without a column list, the statement fits only a table with exactly one column, which is
    // what CreateStudySQL makes.
    return execute(connection, QStringLiteral("CreateStudyFromRpt"),
                   QStringLiteral("mnuCreateStudyfromReport: "),
                   "INSERT INTO [" + study + "] VALUES (" + QString::number(value) + ")");
}

bool DeleteStudy(Connection& connection, const QString& study) {
    const QString prefix = QStringLiteral("DeleteStudy: ");
    // The dictionary row goes first. If that fails, the table is kept and the study remains
    // complete; if the later DROP fails, the study is no longer listed, although its table still
    // exists.
    if (!execute(connection, QStringLiteral("DeleteStudy"), prefix,
                 "DELETE FROM STUDY_DICT WHERE STUDY_TABLE_NAME = '" + enQuote(study) + "'"))
        return false;
    // The table is looked up without regard to case and dropped under the database's own spelling,
    // since a bracketed name may have to match exactly.
    QString table;
    for (const auto& t : connection.OpenDBTables())
        if (t.name.compare(study, Qt::CaseInsensitive) == 0) table = t.name;
    if (table.isEmpty()) return true;  // already gone: only the dictionary row was left
    return execute(connection, QStringLiteral("DeleteStudy"), prefix, "DROP TABLE [" + table + "]");
}

std::optional<StudyRecords> GetStudyRec(Connection& connection, const QString& first,
                                        const QString& second) {
    StudyRecords r;
    auto read = [&](const QString& study, QString& key, std::vector<qint64>& keys) {
        key = connection.GetTableColumn(study, 0);
        if (!key.isEmpty()) {
            // The sorting is not cosmetic: mergeStudyKeys gives wrong results on keys that are out
            // of order.
            const QString sql = "SELECT [" + key + "] FROM [" + study + "] ORDER BY [" + key + "]";
            if (!eachRow(connection, QStringLiteral("GetStudyRec"), sql,
                         [&](engine::ResultSet& rs) {
                             // Null and non-whole keys are left out, so a table holding nothing
                             // else counts as empty below.
                             if (auto v = keyValue(rs.value(0))) keys.push_back(*v);
                         }))
                return false;
        }
        // A missing key column and a table without usable keys get the same message. A failed
        // query has already returned above without it.
        if (key.isEmpty() || keys.empty()) {
            connection.handler().ui().msgBox("Study " + study + " is empty. Operation cancelled.");
            return false;
        }
        return true;
    };
    // If the first study cannot be used, the second is not read, so the user sees one message and
    // not two.
    if (!read(first, r.firstKey, r.first) || !read(second, r.secondKey, r.second))
        return std::nullopt;
    return r;
}

// ---- Base group cells ----

bool DeleteStudyName(layout::ReportGrid& grid, int column, int dimension, const QString& study) {
    const QString cell = grid.baseGroupCell(column, dimension);
    int marker = -1;
    const QString part = studyPart(cell, &marker);
    // The whole study name must match, case included, so removing S1 leaves S10 alone. A cell
    // already emptied of its study returns false and is not counted as a change.
    if (marker < 0 || part.isEmpty() || part != study) return false;
    // The report-level cell loses the marker as well, so "G\\\S1" becomes "G". A report column
    // keeps it and becomes "G\\\", because EnterStudyName accepts a new study there only where the
    // marker is present.
    if (column == layout::kReportValueCol)
        grid.setBaseGroupCell(column, dimension, cell.left(marker));
    else
        grid.setBaseGroupCell(column, dimension, cell.left(marker + layout::kStudyMarker.size()));
    return true;
}

// ---- Handlers ----

bool CreateStudy_Click(StudyServices& s, int dimension, const QString& firstArg,
                       const QString& secondArg, const QString& operationWord) {
    s.handler.RecordAction("Create Study (" + QString::number(dimension) + ")");
    Interaction& ui = s.handler.ui();
    if (firstArg.isEmpty() || secondArg.isEmpty() || firstArg == secondArg) {
        ui.msgBox(
            QStringLiteral("Please drag study names from the study list into the two text "
                           "boxes above the Create Study button."));
        return false;
    }
    // The operation is settled before any database work, so a missing choice costs no queries.
    const auto op = setOperationFromWord(operationWord);
    if (!op) {
        ui.msgBox(QStringLiteral("Please select one of the set operation buttons."));
        return false;
    }
    if (dimension < 0 || dimension >= s.model.dimensionCount()) return false;
    const FamilyDimension& dim = s.model.dimensions[dimension];
    // Both studies are read before the new one is named: overwriting one of them with the
    // result then cannot lose the keys the operation needs.
    const auto rec = GetStudyRec(s.connection, firstArg, secondArg);
    if (!rec) return false;
    for (const auto& [study, key] :
         {std::pair{firstArg, rec->firstKey}, std::pair{secondArg, rec->secondKey}}) {
        // Both studies must hold keys of this dimension; numbers from two different key columns
        // could be equal by chance and would merge into nonsense.
        if (key.compare(dim.key, Qt::CaseInsensitive) != 0) {
            ui.msgBox("The fieldname in study " + study + " is named " + key +
                      ". It is supposed to be named " + dim.key + ". Operation cancelled.");
            return false;
        }
    }
    const auto name = BuildStudyTable(s);
    if (!name) return false;
    // The dictionary entry comes after the table, so a failed CREATE leaves no entry that points
    // to a table that does not exist.
    if (!CreateStudySQL(s.connection, name->name, dim.key, QStringLiteral("CreateStudy: ")))
        return false;
    for (qint64 key : mergeStudyKeys(rec->first, rec->second, *op))
        if (!InsertStudyVal(s.connection, name->name, dim.key, key)) break;
    const int number = maxvalBuildStudy(s.connection);
    const bool ok = number > 0 &&
                    BuildStudyInsert(s.connection, number, name->name, dim.name, name->description);
    // Refreshed even when registration failed, since naming the study may already have removed an
    // older one from the list.
    s.view.refreshStudies(dimension);
    return ok;
}

bool DeleteStudy_Click(StudyServices& s, int dimension, const std::optional<QString>& entry) {
    s.handler.RecordAction(QStringLiteral("Delete Study from System"));
    Interaction& ui = s.handler.ui();
    if (!entry || entry->isEmpty()) {
        ui.msgBox(
            QStringLiteral("Please select a study name from the above list before doing "
                           "that."));
        return false;
    }
    // The list entry also carries the description, so it is cut back to the bare name that the
    // dictionary, the table and the grid cells use.
    const QString study = studyNameOfEntry(*entry);
    if (ui.msgBox("Are you sure you want to permanently delete the study named " + study + "?",
                  Buttons::YesNo, Icon::Question) != Answer::Yes)
        return false;
    const bool ok = DeleteStudy(s.connection, study);
    s.view.refreshStudies(dimension);
    if (!s.grid) return ok;
    layout::ReportGrid& grid = *s.grid;
    bool changed = DeleteStudyName(grid, layout::kReportValueCol, dimension, study);
    const int last = lastGroupColumn(grid);
    // The call has to stand left of ||. The other way round, the first success would short-circuit
    // the rest and leave the deleted study in the later columns.
    for (int c = grid.firstDataCol(); c <= last; ++c)
        changed = DeleteStudyName(grid, c, dimension, study) || changed;
    // Rows are dropped only when a cell changed, because they then no longer match the base
    // groups; a report that did not use the study keeps its rows.
    if (changed) {
        s.view.fillInGroupPanel();
        grid.DeleteAllRows();
    }
    return ok;
}

bool mnuCreateStudyfromReport_Click(StudyServices& s) {
    s.handler.RecordAction(QStringLiteral("Create Study from Report"));
    Interaction& ui = s.handler.ui();
    // The null test comes first, since ColumnSelect may only be called on a grid that exists.
    if (!s.grid || !s.grid->ColumnSelect()) {
        ui.msgBox(QStringLiteral("Please select a spreadsheet column header first"));
        return false;
    }
    layout::ReportGrid& grid = *s.grid;
    const int c = grid.firstSelectedCol();
    if (c >= grid.firstDataCol()) {
        ui.msgBox(QStringLiteral("Please select an attribute column to do that."));
        return false;
    }
    const int d = s.model.dimensionIndex(grid.GetColTable(c));
    // The test for d < 0 guards the index into `dimensions`. The field must be the dimension's key
    // itself, because a study stores keys and not attribute values.
    if (d < 0 || grid.GetColField(c).compare(s.model.dimensions[d].key, Qt::CaseInsensitive) != 0) {
        ui.msgBox(
            QStringLiteral("Please select a column containing a dimension key (dragged from "
                           "the dimension table) to do that."));
        return false;
    }
    const FamilyDimension& dim = s.model.dimensions[d];
    // The name is asked for before the rows are sorted, so a cancel leaves the grid as it was.
    const auto name = BuildStudyTable(s);
    if (!name) return false;

    grid::GridModel& m = grid.model();
    const int lastRow = m.lastUsedRow();
    if (lastRow >= layout::row::kFirstResult) {
        // Whole rows, the hidden atom columns included: the run that follows restores the
        // fetch order by the sequence numbers and recomputes every value from its atoms.
        const grid::SortKey key{c, grid::SortOrder::Ascending};
        m.sortRows(grid::Block{1, layout::row::kFirstResult, m.lastUsedCol(), lastRow},
                   std::span<const grid::SortKey>(&key, 1));
    }
    bool ok = CreateStudySQL(s.connection, name->name, dim.key,
                             QStringLiteral("mnuCreateStudyfromReport: "));
    // Table, dictionary row and keys follow one another, and each stage runs only if the one
    // before it succeeded.
    if (ok) {
        const int number = maxvalBuildStudy(s.connection);
        ok = number > 0 &&
             BuildStudyInsert(s.connection, number, name->name, dim.name, name->description);
    }
    if (ok) {
        // Starts empty and not at 0, so that a key of 0 is still written. For the cells 7, 7,
        // blank, 9 the loop writes 7 and 9.
        std::optional<qint64> previous;
        for (int r = layout::row::kFirstResult; r <= lastRow && ok; ++r) {
            // Break rows are passed over without resetting `previous`, so a key that recurs right
            // behind one is not written twice.
            if (m.text(1, r) == QStringLiteral("break")) continue;
            const QString t = m.text(c, r).trimmed();
            if (t.isEmpty()) continue;
            const auto v = keyValue(t);
            if (!v || v == previous) continue;  // not a key value, or already written
            ok = CreateStudyFromRpt(s.connection, name->name, *v);
            previous = v;
        }
    }
    // Reached after a failed statement too: the rows may already have been sorted in place, and
    // the new run is what puts them back in order.
    s.app.columnSortApplied = true;
    s.view.runReport();
    s.view.selectStudiesTab(d);
    return ok;
}

bool mnuRemoveStudy_Click(StudyServices& s, std::optional<int> focusedDimension) {
    s.handler.RecordAction(QStringLiteral("Remove Study"));
    Interaction& ui = s.handler.ui();
    // Works on the grid alone; the study's table and dictionary row stay, unlike in
    // DeleteStudy_Click.
    if (!focusedDimension || *focusedDimension < 0 || !s.grid) {
        ui.msgBox(QStringLiteral("first select one of the dimension study lists"));
        return false;
    }
    layout::ReportGrid& grid = *s.grid;
    const int d = *focusedDimension;
    // The study to remove is the one in the focused dimension's report-level cell, so an empty
    // study part there means nothing is active.
    const QString study = studyPart(grid.baseGroupCell(layout::kReportValueCol, d), nullptr);
    if (study.isEmpty()) {
        ui.msgBox(QStringLiteral("this study list is not active"));
        return false;
    }
    DeleteStudyName(grid, layout::kReportValueCol, d, study);
    int found = 0;
    const int last = lastGroupColumn(grid);
    // The model and the grid may count dimensions differently. The larger count is used so that no
    // cell is missed, and the inner loop caps it at kMaxDimensions.
    const int dims = std::max(s.model.dimensionCount(), grid.dimensionCount());
    for (int c = layout::kFirstReportCol; c <= last; ++c)
        for (int dim = 0; dim < dims && dim < layout::kMaxDimensions; ++dim)
            if (DeleteStudyName(grid, c, dim, study)) ++found;
    if (found == 0) {
        ui.msgBox(QStringLiteral("There are no study groups to remove."));
        return false;
    }
    s.view.fillInGroupPanel();
    grid.DeleteAllRows();
    return true;
}

}  // namespace vl
