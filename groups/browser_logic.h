#pragma once
// Module BrowserCode: the logic of the dimension browser (form "Browser"). The user picks
// up to eight fields of a dimension table; each picked field gets a field box (name box,
// constraint box, value list) and lists the distinct values that satisfy the constraints
// of all boxes together. The same logic lists the dimension's groups and the database's
// tables, pages through whole rows (Show Table, into its own grid), and creates groups,
// group clusters and studies from the constraints on screen.
//
// The form only forwards events and shows the state kept here. Statements go to the
// family's database through the Connection; each becomes the last SQL with the prefix of
// its origin. Values taken from the database are always written as literals with their
// quotes doubled. The constraint boxes hold SQL conditions that the user types: one
// that could reach outside its own condition is refused before anything is sent
// (constraintProblem); a condition the database rejects fails the listing through the
// error protocol (the boxes keep their texts). Refusals are message boxes through the
// interaction seam.
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

#include "grid/grid_model.h"
#include "grid/text_measurer.h"
#include "groups/studies.h"

namespace vl {
class Connection;
class ErrorHandler;
struct AppState;
struct Settings;
struct FamilyModel;
namespace layout {
class ReportGrid;
}

// ---- Text operations of the browser (pure) ----

// The position (0 based) of `needle` in `text` from `from` on, outside single-quoted
// literals, compared in upper case; -1 when there is none.
int findOutsideQuotes(const QString& text, const QString& needle, int from = 0);

struct SplitCondition {
    QString table, field;
    QString operatorAndValue;  // from the operator to the end of the condition
    QString op;                // " IN ", "<>", "<", ">", "BETWEEN" or "LIKE"; empty: none
    QString condition;         // the first condition, trimmed
    QString rest;              // the text after its " AND " (empty when none)
};
// The condition splitter: the first condition of a constraint text (a BETWEEN keeps its
// own " AND "). `op` is empty when no operator was found.
SplitCondition splitCondition(const QString& constraint);

// A value of a value list written as a constraint literal: numbers (types 2 to 7) as they
// are, dates (8) between "#" for ACCESS and single quotes otherwise, text (10, and memo
// 12) quoted with quotes doubled. Nothing for another type.
std::optional<QString> valueLiteral(const QString& value, int typeCode,
                                    const QString& databaseType);

// One field box of the browser.
struct FieldBox {
    QString field;
    QString nameText;    // field + " ="
    QString constraint;  // the multi-line constraint box
    QStringList values;  // the sorted value list
    int width = 0;       // twips
    int type = 0;        // value type code; 0 before the first listing
};

// Why the text of a constraint box cannot go into a statement (the message naming
// `field`), or nothing when it can. The text stands inside a clause that other terms are
// AND-ed to (in the browser, and in the report SQL once it is a group), so outside its
// quoted literals and delimited names it must not close anything it did not open: every
// quote and bracket closed, parentheses matched, no statement separator or comment, no
// PostgreSQL dollar or escape string (their quoting differs from the standard one), and
// after a comparison no OR, set operation or clause of its own (GROUP, ORDER, LIMIT ...)
// outside parentheses.
std::optional<QString> constraintProblem(const QString& field, const QString& constraint);

// The browse WHERE builder over the boxes of `table`: the clause with its leading
// " WHERE " (or empty). Boxes whose constraint is cut (a comma outside quotes after a
// comparison) or completed (a BETWEEN without AND) are rewritten.
QString buildBrowseWhere(const QString& table, std::vector<FieldBox>& boxes);

// DoArrangeBrowseArea: left edge and width of each box (80 twips from the left edge and
// apart), all narrowed alike when the last would pass windowWidth - 200.
std::vector<std::pair<int, int>> arrangeBoxes(const std::vector<int>& widths, int windowWidth);

enum class BrowserTab { Fields = 0, Groups = 1, Tables = 2 };
enum class BrowserFocus { None, NameBox, Constraint, List };

struct BrowserServices {
    ErrorHandler& handler;
    AppState& app;
    const Settings& settings;  // "Private Group User Name"
    Connection& connection;
    FamilyModel& model;
    layout::ReportGrid* grid = nullptr;  // the dimension's base group for the caption
    StudyDefnFormFactory makeStudyForm;  // the study name dialog (empty: windowless)
    // The widths of the boxes' texts in the window's font; it outlives the browser.
    const grid::TextMeasurer& textWidths;
};

class BrowserLogic {
  public:
    static constexpr int kMaxBoxes = 8;
    static constexpr int kPageRows = 100;

    explicit BrowserLogic(BrowserServices services);

    // ---- Events ----
    void Form_Load(int dimension);
    void SSTab1_Click(BrowserTab tab);
    void DimensionList_Click(int entry);  // selects an entry and gives the list the focus
    void DimensionList_DblClick();
    void NameBox_Click(int box);
    void Constraint_Focus(int box);
    void setConstraintText(int box, const QString& text);  // typing into a constraint box
    void Constraint_DblClick(int box);
    void Constraint_Enter(int box);  // the Enter key (the line break is not kept)
    void Attribute_Click(int box, int valueIndex);
    void Attribute_DblClick(int box);
    void DoBrowseDelete_Click();  // the Delete key
    void mnuShowTable_Click();
    void mnuHideTable_Click();
    void mnuExit_Click();  // "Return to Report"
    void mnuCreateVariable_Click();
    void mnuCreateGroupCluster_Click();
    void mnuDeleteGroupCluster_Click();
    void mnuCreateStudy_Click();

    // The refresh every action ends in (branches on the current operation). False when a
    // constraint box was refused (constraintProblem): then nothing is listed and the
    // browse WHERE stays as it was.
    bool Browse();

    // ---- State the form shows ----
    const std::vector<FieldBox>& boxes() const { return boxes_; }
    const QString& dimensionTable() const { return dimensionTable_; }
    const QString& browseTable() const { return browseTable_; }
    const QString& groupTableStem() const { return stem_; }
    const QString& browseWhere() const { return browseWhere_; }
    const QString& shownWhere() const { return shownWhere_; }
    int rowOffset() const { return rowOffset_; }
    BrowserTab tab() const { return tab_; }
    const QString& legend() const { return legend_; }          // LegendLabel
    const QStringList& listEntries() const { return list_; }   // DimensionList
    const QString& listColour() const { return listColour_; }  // "black" or "blue"
    int selectedEntry() const { return selected_; }
    BrowserFocus focus() const { return focus_; }
    int focusBox() const { return focusBox_; }
    const QString& statusText() const { return status_; }
    const QString& familyStatus() const { return familyStatus_; }
    bool groupMenusEnabled() const { return groupMenus_; }
    bool tableShown() const { return tableShown_; }  // Spread1 and "Hide Table" visible
    bool closeRequested() const { return close_; }
    grid::GridModel& spread() { return spread_; }  // Spread1
    const grid::GridModel& spread() const { return spread_; }
    // Bumped whenever the boxes or lists change (the form re-reads them).
    int revision() const { return revision_; }

  private:
    QString operation() const;
    void setOperation(const QString& op);
    Interaction& ui();
    int measure(const QString& text) const;
    void showCaption();
    void FieldsSSTab();
    void GroupsSSTab();
    void TablesSSTab();
    void listFields();
    void removeAllBoxes();
    int boxOf(const QString& field) const;
    bool addBox(const QString& field);
    void loadGroupIntoBoxes();
    bool GetBrowserList(FieldBox& box);
    void GetShowTable();
    void deleteSelectedGroup();
    bool levelFieldCheck();
    // The browse WHERE of the boxes, or nothing after showing why a box was refused.
    std::optional<QString> usableBrowseWhere();
    QString owner() const;
    QString selectedText() const;
    // Steps 2 to 6 of Create Group; `clusterValue` names a cluster's group.
    enum class Created { Done, Skipped, Stopped };
    Created createGroup(const std::optional<QString>& clusterName,
                        const QString& clusterConstraint);

    BrowserServices s_;
    int dimension_ = -1;
    QString dimensionTable_, browseTable_, stem_;
    std::vector<FieldBox> boxes_;
    QString browseWhere_, shownWhere_;
    int rowOffset_ = 0;
    bool skipConfirm_ = false;
    BrowserTab tab_ = BrowserTab::Fields;
    QString legend_;
    QStringList list_;
    QString listColour_ = QStringLiteral("black");
    int selected_ = -1;
    BrowserFocus focus_ = BrowserFocus::None;
    int focusBox_ = -1;
    QString status_, familyStatus_;
    bool groupMenus_ = true;
    bool tableShown_ = false;
    bool close_ = false;
    QString chosen_;           // the list entry of the last double click
    QString groupConstraint_;  // the constraint of the group last double-clicked
    int addedBox_ = -1;        // the box "Add Field" refreshes
    grid::GridModel spread_;
    int revision_ = 0;
};

}  // namespace vl
