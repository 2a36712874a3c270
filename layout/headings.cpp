/*
 * Composes the text above the report: column headings, the report title and the group panel
 * caption. BuildColLabels runs composeHeading over the report columns and fits column widths and
 * the heading row's height to the result. A heading typed by the user takes precedence; it comes
 * in through mnuColEdit_Click, which shows an editor driven by ColEditLogic and then rebuilds all
 * headings. The editor and the command share the grid's current cell and the application's current
 * operation, so both must be set before the editor opens.
 */
#include "layout/headings.h"

#include <algorithm>

#include "app/app_state.h"
#include "app/error_handler.h"
#include "grid/grid_scopes.h"
#include "metadata/family_model.h"

namespace vl::layout {

namespace {

// Separates heading lines in the grid; headingLineCount relies on it, while the editor's text uses
// "\n" instead.
const QChar kCR = QLatin1Char('\r');

// The group text of a group cell; "" when the cell is empty or cannot be read.
QString groupOf(const QString& cellText) {
    if (cellText.isEmpty()) return {};
    const GroupCellParse p = parseGroupCell(cellText);
    return p.ok() ? p.cell->groupText : QString();
}

// Whether any data column other than `except` has a versus group in dimension j.
bool otherColumnHasVersus(const ReportGrid& g, int except, int j) {
    for (int c = g.firstDataCol(); c <= g.lastReportCol(); ++c)
        if (c != except && !groupOf(g.versusGroupCell(c, j)).isEmpty()) return true;
    return false;
}

}  // namespace

// Starting at index 7 avoids very short lines: "Total Prescriptions Written" passes over the blank
// at 5 and breaks at 19, giving "Total Prescriptions" and "Written". The separator itself is
// dropped. An underscore counts only when no blank follows at or after index 7, so "Region_Code
// Name" breaks at the blank.
int DisplayBroken(QString& heading, const QString& text) {
    QString rest = text;
    int breaks = 0;
    while (!rest.isEmpty()) {
        // The 8th character is index 7.
        qsizetype at = rest.indexOf(QLatin1Char(' '), 7);
        if (at < 0) at = rest.indexOf(QLatin1Char('_'), 7);
        if (at < 0) {
            heading += rest;
            break;
        }
        heading += rest.left(at) + kCR;
        ++breaks;
        rest = rest.mid(at + 1).trimmed();
    }
    return breaks;
}

int headingLineCount(const QString& heading) { return 1 + int(heading.count(kCR)); }

// The parts are added in a fixed order: what is done to the field, the field, the groups, then the
// hidden and sort marks. Row header columns return early, as display, comparison and groups are
// read for data columns alone.
QString composeHeading(const ReportGrid& g, int k) {
    const QString user = g.ColumnHead(k);
    if (!user.isEmpty()) return user;

    QString h;
    const QString hide = g.GetHideFlag(k);
    const QString sort = g.GetSortPriority(k);
    if (k < g.firstDataCol()) {
        if (!g.GetBreakFiller(k).isEmpty()) h += QStringLiteral("Break By") + kCR;
        if (!g.GetAggregationType(k).isEmpty()) h += g.GetAggregationType(k) + " of" + kCR;
        DisplayBroken(h, g.GetColField(k));
        if (hide == kTrue) h += kCR + QStringLiteral(" (Hidden)");
        if (sort == QLatin1String("Descending"))
            h += kCR + QStringLiteral(" Sorted Down");
        else if (sort == QLatin1String("Ascending"))
            h += kCR + QStringLiteral(" Sorted Up");
        return h;
    }

    const QString display = g.GetDisplayType(k);
    const QString compare = g.GetCompareType(k);
    const QString agg = g.GetAggregationType(k);
    if (!display.isEmpty()) h += display + " of" + kCR;
    if (!compare.isEmpty()) {
        DisplayBroken(h, compare);
        h += QStringLiteral(" of") + kCR;
    }
    if (agg == QLatin1String("Column Calculation"))
        h += QStringLiteral("Column") + kCR + QStringLiteral("Calculation of") + kCR;
    else if (!agg.isEmpty())
        h += agg + " of" + kCR;
    DisplayBroken(h, g.GetColField(k));
    if (!g.GetTimeType(k).isEmpty()) h += " " + g.GetTimeType(k);
    // A column calculation is computed from other columns, so it gets no group lines.
    if (agg != QLatin1String("Column Calculation")) {
        const bool reversed = g.GetReverseFlag(k) == kTrue;
        for (int j = 0; j < g.dimensionCount(); ++j) {
            const QString versus = groupOf(g.versusGroupCell(k, j));
            const QString base = groupOf(g.baseGroupCell(k, j));
            if (versus.isEmpty()) {
                // The base group is named here when another column compares in the same dimension,
                // so that the two columns can be told apart. If no column does, the line is left
                // out.
                if (otherColumnHasVersus(g, k, j)) {
                    h += kCR + QStringLiteral("for ");
                    DisplayBroken(h, base);
                }
            } else if (compare.isEmpty()) {
                h += kCR + QStringLiteral("for ") + versus;
            } else {
                // Follows the swap of terms in dataColumnFormula: with the Reverse Flag set, the
                // versus term is the one being compared, so it is named first.
                h += kCR + QStringLiteral("for ") + (reversed ? versus : base);
                h += kCR + QStringLiteral("vs. ") + (reversed ? base : versus);
            }
        }
    }
    if (hide == kTrue) h += kCR + QStringLiteral("(Hidden)");
    if (sort == QLatin1String("Descending"))
        h += kCR + QStringLiteral("Sorted Down");
    else if (sort == QLatin1String("Ascending"))
        h += kCR + QStringLiteral("Sorted Up");
    return h;
}

void BuildColLabels(ReportGrid& g, ErrorHandler& handler, bool suspend) {
    Procedure p(handler, QStringLiteral("BuildColLabels"), kModule);
    grid::GridModel& m = g.model();
    grid::RepaintOff repaint(m, suspend);
    int most = 1;
    // Runs before the loop, which takes its upper bound from the grid's column range.
    p.step([&] { g.refreshColumnRange(); });
    for (int k = kFirstReportCol; k <= g.lastReportCol() && !p.leaving(); ++k) {
        p.step([&] {
            // If composing fails, the cell stays empty rather than showing an outdated heading.
            // The step belongs to one column, so the others are still built unless the procedure
            // is leaving.
            m.setText(k, row::kHeading, QString());
            const QString h = composeHeading(g, k);
            m.setText(k, row::kHeading, h);
            most = std::max(most, headingLineCount(h));
            g.SetColWidth(k, false);
            // A heading that does not fit would be cut off: the column grows to show it.
            g.SetColWidthFromCell(k, row::kHeading, false);
        });
    }
    // Each line takes the font's line spacing (the classic 190 twips without a window).
    p.step([&] { m.setRowHeight(row::kHeading, m.lineHeight() * most + 50); });
}

void AlignHeaderLeft(ReportGrid& g, ErrorHandler& handler, int c) {
    Procedure p(handler, QStringLiteral("AlignHeaderLeft"), kModule);
    p.step(
        [&] { g.model().setAlignment(grid::Block::cell(c, row::kHeading), grid::HAlign::Left); });
}

void AlignDataRight(ReportGrid& g, ErrorHandler& handler, int c) {
    Procedure p(handler, QStringLiteral("AlignDataRight"), kModule);
    p.step([&] {
        const int last = g.model().lastUsedRow();
        // Without result rows the block would end above its own start.
        if (last < row::kFirstResult) return;
        g.model().setAlignment(grid::Block::range(c, row::kFirstResult, c, last),
                               grid::HAlign::Right);
    });
}

// Groups "Men" in study "S1" and "North", neither a default, give "for Men in S1, North". The
// study is part of the text compared with the default. A dimension the family does not have is
// compared with an empty default, so it appears as soon as it has a text.
QString groupPanelCaption(const ReportGrid& g, const FamilyModel& family) {
    QString caption;
    for (int i = 0; i < g.dimensionCount(); ++i) {
        const ReportBaseGroup b = g.reportBaseGroup(i);
        QString text = b.group;
        if (!b.study.isEmpty()) text += " in " + b.study;
        const QString dflt =
            i < family.dimensionCount() ? family.dimensions[size_t(i)].defaultGroup : QString();
        if (text == dflt) continue;
        caption += (caption.isEmpty() ? QStringLiteral("for ") : QStringLiteral(", ")) + text;
    }
    return caption.isEmpty() ? QStringLiteral("No Constraints") : caption;
}

// ---- ColEdit ----

ColEditLogic::ColEditLogic(ReportGrid& grid, ErrorHandler& handler)
    : grid_(grid), handler_(handler) {}

void ColEditLogic::activate() {
    closed_ = accepted_ = false;
    const grid::Block b = grid_.model().currentBlock();
    QString h = grid_.model().text(b.col1, row::kHeading);
    // The pair goes first; replacing the single CR before it would turn one line break into two.
    h.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    h.replace(kCR, QLatin1Char('\n'));
    text = h;
}

void ColEditLogic::pressOK() {
    handler_.RecordAction(QStringLiteral("OK Column Heading Edit"));
    // Under another operation the text is discarded: the editor closes with accepted_ still false
    // from activate, and the report is not marked as changed.
    if (handler_.app().currentOperation == kEditHeadingOperation) {
        // The column is read from the grid again, so the current cell must not move while the
        // editor is open.
        const int c = grid_.model().currentBlock().col1;
        grid_.SetColumnHead(c, text);
        accepted_ = true;
        // The user heading is part of the definition.
        handler_.app().reportChanged = true;
    }
    text.clear();
    closed_ = true;
}

void ColEditLogic::pressCancel() {
    handler_.RecordAction(QStringLiteral("Cancel Column Heading Edit"));
    text.clear();
    accepted_ = false;
    closed_ = true;
}

// ---- Commands ----

HeadingCommands::HeadingCommands(ReportGrid& grid, const FamilyModel& family, ErrorHandler& handler,
                                 Interaction& ui, ReportTexts& texts, HeadingView& view)
    : grid_(grid), family_(family), handler_(handler), ui_(ui), texts_(texts), view_(view) {}

// The new title goes to three places that must agree: the text in memory, the panel and the header
// cell. Results already present were made under the old title, hence the request to run the report
// again.
void HeadingCommands::mnuTitle_Click() {
    handler_.RecordAction(QStringLiteral("Report Title"));
    Procedure p(handler_, QStringLiteral("mnuTitle_Click"), kModule);
    p.step([&] {
        const std::optional<QString> answer =
            ui_.inputBox(QStringLiteral("Enter Report Title:"), QString(), texts_.title);
        if (!answer || answer->isEmpty()) return;
        texts_.title = *answer;
        view_.showTitle(texts_.title);
        grid_.setHeaderValue(row::kReportTitle, texts_.title);
        AppState& app = handler_.app();
        app.reportChanged = true;
        if (app.resultsPresent)
            view_.status(QStringLiteral("Report Changed "), QStringLiteral("Please re-run Report"));
    });
}

// Records its own action first and mnuTitle_Click then records a second, so the log shows how the
// command was reached.
void HeadingCommands::TitlePanelDblClick() {
    handler_.RecordAction(QStringLiteral("Title Panel Double Click"));
    mnuTitle_Click();
}

void HeadingCommands::mnuColEdit_Click() {
    handler_.RecordAction(QStringLiteral("Edit Heading"));
    Procedure p(handler_, QStringLiteral("mnuColEdit_Click"), kModule);
    bool shown = false;
    p.step([&] {
        if (!grid_.ColumnSelect()) {
            ui_.msgBox(QStringLiteral("Please select a spreadsheet column header first"));
            return;
        }
        // ColEditLogic depends on this order: activate reads the heading of the current cell, and
        // pressOK stores nothing unless this operation is set.
        handler_.app().currentOperation = kEditHeadingOperation;
        grid_.model().setBlockMode(false);
        grid_.model().setCurrentCell(grid_.firstSelectedCol(), row::kHeading);
        std::unique_ptr<ColEditForm> form = view_.makeColEditForm(grid_, handler_);
        double left = editorLeft_, top = editorTop_;
        const auto [w, h] = view_.windowSize();
        // Both coordinates are reset together, even if one is still valid: in a window 9000 wide,
        // a left of 9500 moves the editor to (100, 100).
        if (left < 0 || top < 0 || left > w || top > h) left = top = 100;
        form->left = left;
        form->top = top;
        form->logic().activate();
        ui_.showForm(*form);
        // Remembers where the user left the editor, so the next call opens it there.
        editorLeft_ = form->left;
        editorTop_ = form->top;
        shown = true;
    });
    // Also runs after Cancel, since shown tells that the form was displayed and not how it was
    // closed. Without a selected column, or after a failure, the headings are left alone.
    if (shown) BuildColLabels(grid_, handler_, true);
}

void HeadingCommands::FillInGroupPanel() {
    Procedure p(handler_, QStringLiteral("FillInGroupPanel"), kModule);
    p.step([&] {
        // Emptied first so that a failure while composing leaves a blank panel, not the caption of
        // earlier groups.
        view_.showGroupPanel(QString(), 0x000000);
        const QString caption = groupPanelCaption(grid_, family_);
        view_.showGroupPanel(caption, 0x000000);
    });
}

}  // namespace vl::layout
