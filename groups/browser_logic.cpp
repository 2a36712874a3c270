/*
 * Keeps the state of the table browser: a list of fields, groups or tables, the field boxes with
 * their constraints and values, and the sheet that shows rows. User events set the current
 * operation in the shared application state, and Browse() reads it to decide whether to add a
 * field, load a group or change table before it queries. Constraint text passes through
 * buildBrowseWhere and constraintProblem, and the accepted clause is held in browseWhere_, which
 * the value lists and the table display append to their queries. An edited constraint therefore
 * has no effect on them until it has been accepted.
 */
#include "groups/browser_logic.h"

#include <QDate>
#include <QDateTime>

#include <algorithm>
#include <cmath>

#include "app/app_state.h"
#include "app/error_handler.h"
#include "app/settings.h"
#include "app/utility.h"
#include "connection/connection.h"
#include "connection/dialect.h"
#include "groups/group_lists.h"
#include "groups/group_store.h"
#include "layout/report_grid.h"
#include "metadata/family_model.h"
#include "query/sql_guard.h"

namespace vl {

namespace {

const QString kModule = QStringLiteral("BrowserCode");
const QString kApplyHint = QStringLiteral("Double Click to apply Constraints");
// A constraint that starts with this text counts as no constraint: the clause builder skips it and
// Browse() clears it.
const QString kExpandValues = QStringLiteral("expand values");

bool isNumberType(int t) { return engine::isNumberCode(t); }
bool isTextType(int t) { return engine::isTextCode(t); }

// The number-to-text conversion that puts one blank before a number that is not negative.
QString vbNumber(int n) { return n < 0 ? QString::number(n) : " " + QString::number(n); }

// Takes off at most one bracket at each end, each independently of the other, so a name without
// brackets comes back merely trimmed.
QString stripBrackets(QString s) {
    s = s.trimmed();
    if (s.startsWith(QLatin1Char('['))) s.remove(0, 1);
    if (s.endsWith(QLatin1Char(']'))) s.chop(1);
    return s;
}

}  // namespace

// ---- Text operations ----

int findOutsideQuotes(const QString& text, const QString& needle, int from) {
    if (needle.isEmpty()) return -1;
    const QString upperNeedle = needle.toUpper();
    bool quoted = false;
    // The scan starts at 0 even when `from` is larger, because the quote state at `from` depends
    // on all the text before it. A doubled quote inside a literal flips the state twice and so
    // leaves it unchanged: in 'O''Hara AND Co' the AND is not found.
    for (int i = 0; i < text.size(); ++i) {
        if (!quoted && i >= from &&
            QStringView(text).mid(i, needle.size()).compare(upperNeedle, Qt::CaseInsensitive) == 0)
            return i;
        if (text[i] == QLatin1Char('\'')) quoted = !quoted;
    }
    return -1;
}

// Takes the first condition off a chain joined by AND and leaves the remainder in `rest`, so a
// caller can loop until `rest` is empty. An empty `op` tells the caller that no known operator was
// found.
SplitCondition splitCondition(const QString& constraint) {
    SplitCondition out;
    const QString andWord = QStringLiteral(" AND ");
    int andPos = findOutsideQuotes(constraint, andWord);
    const int between = findOutsideQuotes(constraint, QStringLiteral("BETWEEN"));
    // The first AND after a BETWEEN belongs to its range, so the split moves to the next one. In
    // "[T].[D] BETWEEN 1 AND 5 AND [T].[C] IN (2)" BETWEEN is at 8 and the first AND at 17; the
    // search resumes at 22 and finds the one at 23, leaving "[T].[C] IN (2)" as the rest.
    if (andPos >= 0 && between >= 0 && between < andPos)
        andPos = findOutsideQuotes(constraint, andWord, andPos + andWord.size());
    const QString condition = andPos < 0 ? constraint : constraint.left(andPos);
    out.rest = andPos < 0 ? QString() : constraint.mid(andPos + andWord.size());
    out.condition = condition.trimmed();
    // The operators are tried in this order, not by position. "<>" has to come before "<" and ">",
    // or it would be taken for one of them. "<=" is found as "<", but nothing is lost, since
    // operatorAndValue keeps all the text from the operator on.
    for (const char* op : {" IN ", "<>", "<", ">", "BETWEEN", "LIKE"}) {
        const int at = findOutsideQuotes(condition, QString::fromLatin1(op));
        if (at < 0) continue;
        out.op = QString::fromLatin1(op);
        out.operatorAndValue = condition.mid(at);
        const QString column = condition.left(at).trimmed();
        const int dot = findOutsideQuotes(column, QStringLiteral("."));
        // A column without a dot leaves the table empty. "[T].[F]" gives table T and field F
        // without brackets; an unbracketed pair is cut at the dot and kept as written.
        if (dot < 0) {
            out.field = stripBrackets(column);
        } else if (column.startsWith(QLatin1Char('['))) {
            out.table = stripBrackets(column.left(dot));
            out.field = stripBrackets(column.mid(dot + 1));
        } else {
            out.table = column.left(dot);
            out.field = column.mid(dot + 1);
        }
        break;
    }
    return out;
}

// Writes a value as it must stand in SQL for its column type. No result means the type has no
// literal form here, and the caller has to report that.
std::optional<QString> valueLiteral(const QString& value, int typeCode,
                                    const QString& databaseType) {
    if (isNumberType(typeCode)) return value;
    if (typeCode == engine::kDate) return dialectFor(databaseType).dateLiteral(value);
    if (isTextType(typeCode)) return "'" + enQuote(value) + "'";
    return std::nullopt;
}

namespace {

// A constraint that is written after "IN (" rather than after the column itself.
bool isListConstraint(const QString& c) {
    // Expects trimmed text and looks only at how it begins. "5, 7" is a list, "> 5" is not, and
    // 'Like new' in quotes is a list because it begins with the quote.
    const QString upper = c.toUpper();
    return !c.startsWith(QLatin1Char('<')) && !c.startsWith(QLatin1Char('>')) &&
           !upper.startsWith(QStringLiteral("BETWEEN")) &&
           !upper.startsWith(QStringLiteral("LIKE"));
}

}  // namespace

// Returns a message ready to show to the user, or nothing when the constraint can be used.
std::optional<QString> constraintProblem(const QString& field, const QString& constraint) {
    const QString c = constraint.trimmed();
    // A list goes inside "IN (...)"; a comparison stands between AND terms itself.
    const bool comparison = !c.isEmpty() && !isListConstraint(c);
    if (const auto why = query::conditionProblem(c, comparison))
        return "The constraint of " + field + " cannot be used: " + *why + ". Please change it.";
    return std::nullopt;
}

// Joins the boxes' constraints into a clause that can be put straight behind a FROM, or an empty
// string when there are none. It may also rewrite a box's constraint, so that the box shows what
// was really used.
QString buildBrowseWhere(const QString& table, std::vector<FieldBox>& boxes) {
    QString clause;
    for (FieldBox& box : boxes) {
        QString c = box.constraint.trimmed();
        if (c.isEmpty() || c.startsWith(kExpandValues) || box.field.isEmpty()) continue;
        const QString column = "[" + table + "].[" + box.field + "] ";
        // When two boxes hold the same field, the first one with a constraint counts and the later
        // one is left out.
        if (clause.contains(column)) continue;
        if (!clause.isEmpty()) clause += QStringLiteral(" AND ");
        const QString upper = c.toUpper();
        if (isListConstraint(c)) {
            clause += column + "IN (" + c + ")";
            continue;
        }
        // A comparison takes one operand, so the text from the first comma outside quotes is
        // dropped: "> 5, 7" becomes "> 5". A comma inside a quoted value does not count.
        const int comma = findOutsideQuotes(c, QStringLiteral(","));
        if (comma >= 0) {
            c = c.left(comma).trimmed();
            box.constraint = c;
        }
        // A BETWEEN with just one bound gets an empty second one, which completes its form:
        // "BETWEEN 5" becomes "BETWEEN 5 AND ''".
        if (upper.startsWith(QStringLiteral("BETWEEN")) &&
            findOutsideQuotes(c, QStringLiteral("AND")) < 0) {
            c += QStringLiteral(" AND ''");
            box.constraint = c;
        }
        clause += column + c;
    }
    return clause.isEmpty() ? QString() : " WHERE " + clause;
}

// Lays the boxes out from left to right as pairs of left edge and width, 80 apart, and narrows
// them equally when they run past the window.
std::vector<std::pair<int, int>> arrangeBoxes(const std::vector<int>& widths, int windowWidth) {
    std::vector<std::pair<int, int>> out;
    int left = 80;
    for (int w : widths) {
        out.emplace_back(left, w);
        left += w + 80;
    }
    if (out.empty()) return out;
    const int right = out.back().first + out.back().second;
    const int limit = windowWidth - 200;
    if (right > limit) {
        const int n = static_cast<int>(out.size());
        // Widths 1000 and 1000 in a window of 2000 end at 2160, past the limit of 1800, so each
        // box loses 180. The second box also moves left by 180, from 1160 to 980, which keeps the
        // gap of 80 and ends the row at 1800.
        const int cut = static_cast<int>(std::lround(double(right - limit) / n));
        for (int i = 0; i < n; ++i) {
            out[i].second = std::max(0, out[i].second - cut);
            out[i].first -= cut * i;
        }
    }
    return out;
}

// ---- The browser ----

BrowserLogic::BrowserLogic(BrowserServices services) : s_(std::move(services)) {}

// The operation is kept in the application state, not in the browser. It works as the browser's
// mode: the same double click or Browse() call acts differently depending on what was set last.
QString BrowserLogic::operation() const { return s_.app.currentOperation; }
void BrowserLogic::setOperation(const QString& op) { s_.app.currentOperation = op; }
Interaction& BrowserLogic::ui() { return s_.handler.ui(); }

int BrowserLogic::measure(const QString& text) const { return s_.textWidths.textWidthTwips(text); }

QString BrowserLogic::owner() const { return s_.settings.privateGroupUserName.trimmed(); }

QString BrowserLogic::selectedText() const {
    return selected_ >= 0 && selected_ < list_.size() ? list_[selected_] : QString();
}

void BrowserLogic::showCaption() {
    QString group;
    // The report's group for this dimension comes first; the dimension's default group stands in
    // when there is no grid or the grid names none.
    if (s_.grid) group = s_.grid->reportBaseGroup(dimension_).group;
    if (group.isEmpty() && dimension_ >= 0 && dimension_ < s_.model.dimensionCount())
        group = s_.model.dimensions[dimension_].defaultGroup;
    legend_ = browseTable_ + ": " + group;
}

// Replaces the list with the columns of the current browse table. Positions in the old list mean
// nothing in the new one, so the selection is dropped.
void BrowserLogic::listFields() {
    list_.clear();
    selected_ = -1;
    std::vector<engine::ColumnDef> fields;
    s_.connection.GetTableFields(browseTable_, fields);
    for (const auto& f : fields) list_ << f.name.trimmed();
    listColour_ = QStringLiteral("black");
    ++revision_;
}

// An index outside the model leaves the browser as it was. Otherwise it starts afresh on that
// dimension's table, with no boxes and no constraints.
void BrowserLogic::Form_Load(int dimension) {
    if (dimension < 0 || dimension >= s_.model.dimensionCount()) return;
    dimension_ = dimension;
    const FamilyDimension& d = s_.model.dimensions[dimension];
    // browseTable_ changes when the user opens another table, while dimensionTable_ keeps the
    // starting one, so the Groups tab can go back to it.
    dimensionTable_ = browseTable_ = d.name;
    // Drops the last three characters, so "PROD_GP" gives "PROD", to which "_GP" is added again
    // where groups are read or written. The max matters because left() with a negative length
    // would return the whole name; a shorter name gives an empty stem instead.
    stem_ = d.groupTable.left(std::max<qsizetype>(0, d.groupTable.size() - 3));
    boxes_.clear();
    browseWhere_.clear();
    shownWhere_.clear();
    rowOffset_ = 0;
    tableShown_ = false;
    close_ = false;
    tab_ = BrowserTab::Fields;
    groupMenus_ = true;
    showCaption();
    listFields();
    setOperation(QStringLiteral("Select Fields Tab"));
    familyStatus_ = s_.app.familyName;
}

void BrowserLogic::SSTab1_Click(BrowserTab tab) {
    switch (tab) {
        case BrowserTab::Fields:
            s_.handler.RecordAction(QStringLiteral("Browser Fields Tab Click"));
            FieldsSSTab();
            break;
        case BrowserTab::Groups:
            s_.handler.RecordAction(QStringLiteral("Browser Groups Tab Click"));
            GroupsSSTab();
            break;
        case BrowserTab::Tables:
            s_.handler.RecordAction(QStringLiteral("Browser Tables Tab Click"));
            TablesSSTab();
            break;
    }
}

// The boxes and their constraints survive this tab, unlike the other two. The group menus are on
// only while the dimension's own table is being browsed.
void BrowserLogic::FieldsSSTab() {
    tab_ = BrowserTab::Fields;
    rowOffset_ = 0;
    groupMenus_ = browseTable_ == dimensionTable_;
    showCaption();
    listFields();
    setOperation(QStringLiteral("Select Fields Tab"));
}

void BrowserLogic::GroupsSSTab() {
    tab_ = BrowserTab::Groups;
    groupMenus_ = false;
    for (FieldBox& b : boxes_) b.width = 0;
    removeAllBoxes();
    // Groups belong to the dimension's table, so a different browse table is given up here and the
    // user is told.
    if (browseTable_ != dimensionTable_) {
        ui().msgBox(QStringLiteral("Switching back to the original browse table groups."));
        browseTable_ = dimensionTable_;
    }
    legend_ = browseTable_ + " Groups";
    list_.clear();
    selected_ = -1;
    GroupsTabClick1(s_.connection, stem_ + "_GP", owner(), list_);
    listColour_ = QStringLiteral("blue");
    ++revision_;
    // This operation makes the next double click load a group instead of adding a field.
    setOperation(QStringLiteral("Select Groups Tab"));
}

void BrowserLogic::TablesSSTab() {
    tab_ = BrowserTab::Tables;
    rowOffset_ = 0;
    removeAllBoxes();
    legend_ = s_.app.familyName + " Tables:";
    groupMenus_ = false;
    list_.clear();
    selected_ = -1;
    for (const auto& t : s_.connection.OpenDBTables())
        if (Connection::IsOrdinaryTable(t)) list_ << t.name;
    listColour_ = QStringLiteral("black");
    ++revision_;
    setOperation(QStringLiteral("Select Tables Tab"));
}

void BrowserLogic::removeAllBoxes() {
    boxes_.clear();
    // No box, no constraint: Show Table must not go on with the clause of boxes now gone.
    browseWhere_.clear();
    // focusBox_ is an index into boxes_, so it must not outlive them.
    focus_ = BrowserFocus::None;
    focusBox_ = -1;
    ++revision_;
}

int BrowserLogic::boxOf(const QString& field) const {
    for (size_t i = 0; i < boxes_.size(); ++i)
        if (boxes_[i].field == field) return static_cast<int>(i);
    return -1;
}

// Checks neither for a duplicate nor for the limit of kMaxBoxes; callers do that where it matters.
// The " =" in the label is relied on by the group cluster command, which cuts two characters off
// to get the field name back.
bool BrowserLogic::addBox(const QString& field) {
    FieldBox b;
    b.field = field;
    b.nameText = field + " =";
    b.width = measure(b.nameText) + 150;
    boxes_.push_back(b);
    ++revision_;
    return true;
}

void BrowserLogic::DimensionList_Click(int entry) {
    s_.handler.RecordAction(QStringLiteral("Browser Dimension List Click"));
    selected_ = entry >= 0 && entry < list_.size() ? entry : -1;
    focus_ = BrowserFocus::List;
    focusBox_ = -1;
}

// What the chosen entry means depends on the operation set by the last tab or action: a field, a
// group or a table. Any other operation just refreshes the boxes.
void BrowserLogic::DimensionList_DblClick() {
    if (selected_ < 0 || selected_ >= list_.size()) return;
    chosen_ = list_[selected_];
    const QString op = operation();
    if (op == QStringLiteral("Select Fields Tab") || op == QStringLiteral("Browse") ||
        op == QStringLiteral("Create Group") || op == QStringLiteral("Field Delete")) {
        setOperation(QStringLiteral("Field DblClick"));
        Browse();
    } else if (op == QStringLiteral("Attribute Click")) {
        // Two passes are needed: the first applies the clicked values to the lists and the second
        // adds the chosen field. The operation is set again in between because Browse() leaves it
        // at "Browse".
        if (!Browse()) return;  // the clicked values were refused: no field is added
        setOperation(QStringLiteral("Field DblClick"));
        Browse();
    } else if (op == QStringLiteral("Select Groups Tab")) {
        setOperation(QStringLiteral("Group DblClick"));
        const int d = s_.model.dimensionIndex(browseTable_);
        if (d < 0) {
            ui().msgBox(QStringLiteral("Browser Table Name not found in dimtable!"));
            return;
        }
        groupConstraint_ =
            SelectGroupTab(s_.connection, s_.model.dimensions[d].groupTable, chosen_);
        Browse();
    } else if (op == QStringLiteral("Select Tables Tab")) {
        setOperation(QStringLiteral("Table DblClick"));
        Browse();
    } else {
        Browse();
    }
}

// Rebuilds boxes from a stored group, one condition at a time. It stops at an operator it does not
// know, after telling the user, or when kMaxBoxes is reached.
void BrowserLogic::loadGroupIntoBoxes() {
    QString rest = groupConstraint_;
    while (!rest.trimmed().isEmpty()) {
        const SplitCondition c = splitCondition(rest);
        if (c.op.isEmpty()) {
            ui().msgBox("Unrecognized operator in " + c.condition + "!");
            break;
        }
        if (boxes_.size() >= kMaxBoxes) break;
        addBox(c.field);
        // Taken after addBox, since adding a box can move the others in memory and leave an
        // earlier reference dangling.
        FieldBox& b = boxes_.back();
        if (c.op == QStringLiteral(" IN ")) {
            // The box holds a list without IN and parentheses, because buildBrowseWhere adds them
            // again: " IN (1, 2)" is stored as "1, 2". Comparisons keep their operator.
            const QString list = c.operatorAndValue.mid(c.op.size()).trimmed();
            b.constraint = list.size() >= 2 ? list.mid(1, list.size() - 2) : QString();
        } else {
            b.constraint = c.operatorAndValue.trimmed();
        }
        rest = c.rest;
    }
}

// No result means a constraint was refused and the user has been told; an empty string means there
// are no constraints. browseWhere_ is left alone, so each caller decides when the new clause takes
// effect.
std::optional<QString> BrowserLogic::usableBrowseWhere() {
    // The clause is built before the check because the builder may shorten or complete a
    // constraint, and the check must see the text that goes into the clause.
    const QString where = buildBrowseWhere(browseTable_, boxes_);
    for (const FieldBox& b : boxes_) {
        const QString c = b.constraint.trimmed();
        if (c.isEmpty() || c.startsWith(kExpandValues) || b.field.isEmpty()) continue;
        if (const auto problem = constraintProblem(b.field, c)) {
            ++revision_;  // the builder may have rewritten a box
            ui().msgBox(*problem);
            return std::nullopt;
        }
    }
    return where;
}

// First carries out what the operation asks for, then checks the constraints and reads the boxes'
// values again. False means that a field did not fit or a constraint was refused; browseWhere_ is
// then not replaced by a new clause.
bool BrowserLogic::Browse() {
    status_.clear();
    const QString op = operation();
    addedBox_ = -1;
    if (op == QStringLiteral("Field DblClick")) {
        // A field that already has a box is not added twice. The operation then stays "Field
        // DblClick", so all the boxes are refreshed below.
        if (boxOf(chosen_) < 0) {
            if (static_cast<int>(boxes_.size()) >= kMaxBoxes) {
                ui().msgBox("Can't add field. Maximum number of fields is " + vbNumber(kMaxBoxes));
                return false;
            }
            addBox(chosen_);
            addedBox_ = static_cast<int>(boxes_.size()) - 1;
            setOperation(QStringLiteral("Add Field"));
        }
    } else if (op == QStringLiteral("Group DblClick")) {
        // FieldsSSTab comes first because the group was picked on the Groups tab and list_ must
        // hold field names again. A group without a constraint leaves no boxes, so there is
        // nothing to query.
        FieldsSSTab();
        removeAllBoxes();
        if (groupConstraint_.isEmpty()) return true;
        loadGroupIntoBoxes();
    } else if (op == QStringLiteral("Table DblClick")) {
        // The table has to change before FieldsSSTab runs, which lists the columns of
        // browseTable_. The old boxes name fields of the previous table and go as well.
        browseTable_ = chosen_;
        groupMenus_ = false;
        removeAllBoxes();
        FieldsSSTab();
    }
    const auto where = usableBrowseWhere();
    if (!where) {
        setOperation(QStringLiteral("Browse"));
        return false;
    }
    browseWhere_ = *where;
    // A new box starts without a constraint, so after "Add Field" only its own values are read and
    // the other lists stay.
    const bool onlyNew = operation() == QStringLiteral("Add Field") && addedBox_ >= 0;
    for (int i = 0; i < static_cast<int>(boxes_.size()); ++i) {
        if (onlyNew && i != addedBox_) continue;
        FieldBox& b = boxes_[i];
        if (b.field.isEmpty()) continue;
        if (b.constraint.startsWith(kExpandValues)) b.constraint.clear();
        b.values.clear();
        GetBrowserList(b);
    }
    ++revision_;
    setOperation(QStringLiteral("Browse"));
    return true;
}

// Appends the field's distinct values under the current clause to the box and notes the column
// type. The caller must empty the values first, or they would be listed twice. The result is true
// only when the read ran to its end.
bool BrowserLogic::GetBrowserList(FieldBox& box) {
    const QString sql = "SELECT DISTINCT [" + browseTable_ + "].[" + box.field + "] FROM [" +
                        browseTable_ + "]" + browseWhere_;
    s_.handler.state().lastSQL = "Browse: " + sql;
    const QString dateFormat = dialectFor(s_.app.databaseType).dateFormat;
    struct Entry {
        QVariant key;
        QString text;
    };
    std::vector<Entry> entries;
    bool ok = false;
    Procedure p(s_.handler, QStringLiteral("GetBrowserList"), kModule);
    p.step([&] {
        auto rs = s_.connection.openResults(sql);
        if (!rs) return;
        box.type = rs->fieldType(0);
        for (; !rs->eof(); rs->moveNext()) {
            const QVariant v = rs->value(0);
            if (v.isNull()) continue;
            QString t;
            if (box.type == engine::kDate) {
                const QDate d =
                    v.metaType().id() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate();
                // Dates are shown in the dialect's format; one that cannot be converted keeps its
                // raw text.
                t = d.isValid() ? d.toString(dateFormat) : v.toString();
            } else {
                t = v.toString();
            }
            if (t.trimmed().isEmpty()) continue;
            // The raw value is kept beside the text because sorting needs it: as numbers 9 comes
            // before 10, as text it would come after. Nulls and blank texts never get this far.
            entries.push_back({v, t});
        }
        rs->close();
        ok = true;
    });
    const int type = box.type;
    std::stable_sort(entries.begin(), entries.end(), [type](const Entry& a, const Entry& b) {
        if (isNumberType(type)) return a.key.toDouble() < b.key.toDouble();
        if (type == engine::kDate) return a.key.toDate() < b.key.toDate();
        return a.text.compare(b.text, Qt::CaseInsensitive) < 0;
    });
    for (const Entry& e : entries) {
        box.values << e.text;
        // The width only grows here, so the box always stays wide enough for its label.
        box.width = std::max(box.width, measure(e.text) + 700);
    }
    return ok;
}

void BrowserLogic::NameBox_Click(int box) {
    s_.handler.RecordAction(QStringLiteral("Browser Name Box Click"));
    if (box < 0 || box >= static_cast<int>(boxes_.size())) return;
    // The focus recorded here decides later what Delete removes and which field a group cluster is
    // built from.
    focus_ = BrowserFocus::NameBox;
    focusBox_ = box;
}

void BrowserLogic::Constraint_Focus(int box) {
    if (box < 0 || box >= static_cast<int>(boxes_.size())) return;
    focus_ = BrowserFocus::Constraint;
    focusBox_ = box;
}

void BrowserLogic::setConstraintText(int box, const QString& text) {
    if (box < 0 || box >= static_cast<int>(boxes_.size())) return;
    // Only stores the text. The value lists and browseWhere_ stay as they are until the constraint
    // is applied.
    boxes_[box].constraint = text;
}

void BrowserLogic::Constraint_DblClick(int box) {
    Constraint_Focus(box);
    // None of Browse()'s special cases matches this operation, so it applies the constraints and
    // refreshes all the boxes.
    setOperation(QStringLiteral("Constraint DblClick"));
    Browse();
}

void BrowserLogic::Constraint_Enter(int box) {
    if (box < 0 || box >= static_cast<int>(boxes_.size())) return;
    Constraint_Focus(box);
    // The line break from the Enter key must not end up in the SQL text. The operation counts
    // boxes from 1, so box 0 gives "Constraint CR 1".
    boxes_[box].constraint = RemoveCR(boxes_[box].constraint).remove(QLatin1Char('\n')).trimmed();
    setOperation("Constraint CR " + QString::number(box + 1));
    Browse();
}

void BrowserLogic::Attribute_Click(int box, int valueIndex) {
    s_.handler.RecordAction(QStringLiteral("Browser Attribute List Click"));
    if (box < 0 || box >= static_cast<int>(boxes_.size())) return;
    FieldBox& b = boxes_[box];
    if (valueIndex < 0 || valueIndex >= b.values.size()) return;
    const QString value = b.values[valueIndex];
    // Memo values are written as quoted text, so they are also looked up as text. A value that is
    // already in the constraint is not added again.
    const int foundType = b.type == engine::kMemo ? engine::kText : b.type;
    if (FoundIn(value, b.constraint, foundType, dialectFor(s_.app.databaseType).dateDelimiter))
        return;
    const auto literal = valueLiteral(value, b.type, s_.app.databaseType);
    if (!literal) {
        ui().msgBox("Unexpected field type = " + vbNumber(b.type));
        return;
    }
    // Clicks build up a list: 5 and then 7 give "5, 7", which later becomes IN (5, 7).
    b.constraint = b.constraint.isEmpty() ? *literal : b.constraint + ", " + *literal;
    ++revision_;
    status_ = kApplyHint;
    // Marks the clicked values as not yet applied. Create Group, Create Study and a double click
    // on a field look for this operation and call Browse() first.
    setOperation(QStringLiteral("Attribute Click"));
}

void BrowserLogic::Attribute_DblClick(int box) {
    s_.handler.RecordAction(QStringLiteral("Browser Attributes List DblClick"));
    if (box < 0 || box >= static_cast<int>(boxes_.size())) return;
    setOperation(QStringLiteral("Attribute DblClick"));
    Browse();
}

// What is deleted depends on what was clicked last: a whole box, a box's constraint or the
// selected group.
void BrowserLogic::DoBrowseDelete_Click() {
    s_.handler.RecordAction(QStringLiteral("Browser Delete"));
    if (focus_ == BrowserFocus::NameBox && focusBox_ >= 0 &&
        focusBox_ < static_cast<int>(boxes_.size())) {
        // Has to be read before the box is erased. If the box had a constraint, the other lists
        // were narrowed by it and must be read again; without one they are still right.
        const bool hadConstraint = !boxes_[focusBox_].constraint.trimmed().isEmpty();
        if (boxes_.size() == 1) {
            removeAllBoxes();
            browseWhere_ = buildBrowseWhere(browseTable_, boxes_);
        } else {
            boxes_.erase(boxes_.begin() + focusBox_);
            focus_ = BrowserFocus::None;
            focusBox_ = -1;
            if (hadConstraint) {
                for (FieldBox& b : boxes_) b.values.clear();
                setOperation(QStringLiteral("Field Delete"));
                Browse();
            }
        }
        ++revision_;
        // Set again because Browse() may have changed it. With this operation the next double
        // click in the list adds a field.
        setOperation(QStringLiteral("Field Delete"));
    } else if (focus_ == BrowserFocus::Constraint && focusBox_ >= 0 &&
               focusBox_ < static_cast<int>(boxes_.size())) {
        // The lists keep their old values until the constraints are applied, which is what the
        // hint asks for.
        boxes_[focusBox_].constraint.clear();
        ++revision_;
        setOperation(QStringLiteral("Constraint Delete"));
        status_ = kApplyHint;
    } else if (focus_ == BrowserFocus::List && tab_ == BrowserTab::Groups && selected_ >= 0) {
        deleteSelectedGroup();
    }
}

void BrowserLogic::deleteSelectedGroup() {
    const QString name = selectedText();
    if (name.isEmpty()) return;
    // skipConfirm_ holds for one deletion and is cleared after the answer or the delete, so a
    // later single delete asks again.
    if (!skipConfirm_ && ui().msgBox("Are you sure you want to delete the group \"" + name + "\"?",
                                     Buttons::YesNo, Icon::Question) != Answer::Yes) {
        skipConfirm_ = false;
        return;
    }
    // The list is reloaded only when the group is really gone; after a failure the list and the
    // selection stay.
    if (DeleteGroup(s_.connection, stem_ + "_GP", owner(), name)) GroupsSSTab();
    skipConfirm_ = false;
}

// ---- Show Table ----

void BrowserLogic::mnuShowTable_Click() {
    // Only the Fields tab gets through, because GetShowTable takes the entries of list_ as column
    // names.
    if (tab_ == BrowserTab::Groups) {
        ui().msgBox(QStringLiteral("You cannot do that from the Groups Tab."));
        return;
    }
    if (tab_ == BrowserTab::Tables) {
        ui().msgBox(QStringLiteral("Double click one of the tables before doing that."));
        return;
    }
    GetShowTable();
}

// Shows one page of rows; calling it again with the same constraints shows the next page.
// rowOffset_ counts the rows already passed and returns to 0 when the clause has changed.
void BrowserLogic::GetShowTable() {
    tableShown_ = true;
    const int used = spread_.lastUsedRow();
    if (used > 0) spread_.deleteRows(1, used);
    if (browseWhere_ != shownWhere_) rowOffset_ = 0;
    shownWhere_ = browseWhere_;
    QStringList columns;
    for (int i = 0; i < list_.size(); ++i) {
        spread_.setText(i + 1, 1, list_[i]);
        columns << "[" + list_[i] + "]";
    }
    const QString sql = "SELECT " + columns.join(QStringLiteral(", ")) + " FROM [" + browseTable_ +
                        "]" + browseWhere_;
    s_.handler.state().lastSQL = "mnuShowTable: " + sql;
    const QString dateFormat = dialectFor(s_.app.databaseType).dateFormat;
    int written = 0;
    Procedure p(s_.handler, QStringLiteral("GetShowTable"), kModule);
    p.step([&] {
        if (columns.isEmpty()) return;
        auto rs = s_.connection.openResults(sql, engine::kForwardOnlyType);
        if (!rs) return;
        int passed = 0;
        // Skipped rows are read and counted too. With pages of 3 rows, the first call stops with
        // `passed` at 3; the second skips those 3 and stops at 6.
        for (; !rs->eof() && written < kPageRows; rs->moveNext(), ++passed) {
            if (passed < rowOffset_) continue;
            for (int c = 0; c < rs->fieldCount(); ++c) {
                const QVariant v = rs->value(c);
                QString t;
                if (v.isNull())
                    t = QStringLiteral("#NULL#");
                else if (rs->fieldType(c) == engine::kDate && v.toDate().isValid())
                    t = v.toDate().toString(dateFormat);
                else
                    t = v.toString();
                // Sheet columns count from 1, and row 1 holds the field names, so the first data
                // row goes to row 2.
                spread_.setText(c + 1, written + 2, t);
            }
            ++written;
        }
        rs->close();
        // Never moves the offset back, so once the last row has been passed a further call finds
        // nothing and brings up the message below.
        rowOffset_ = std::max(rowOffset_, passed);
    });
    for (int c = 1; c <= list_.size(); ++c) spread_.setColWidth(c, spread_.maxTextWidth(c) + 200);
    spread_.setActiveCell(1, 1);
    spread_.setTopLeft(1, 1);
    ++revision_;
    if (written == 0) ui().msgBox("There are no more rows to display in " + browseTable_ + ".");
}

void BrowserLogic::mnuHideTable_Click() {
    // The row offset is kept, so showing the table again with the same constraints goes on with
    // the next page.
    tableShown_ = false;
    ++revision_;
}

void BrowserLogic::mnuExit_Click() {
    s_.handler.RecordAction(QStringLiteral("Return to Report"));
    close_ = true;
}

}  // namespace vl
