#pragma once
// Column headings and titles: the system heading of every report column composed from its
// definition into the heading row 72 (BuildColLabels, DisplayBroken), the alignment of
// heading and result cells, the heading editor ColEdit (logic, and a windowless form the
// Qt dialog derives from), the Report Title command and the group panel caption.
//
// Errors. BuildColLabels, AlignHeaderLeft, AlignDataRight, FillInGroupPanel,
// mnuTitle_Click and mnuColEdit_Click run under the error protocol with their own names
// and the module "Orlin1" (a failing grid call goes to HandleError). Composing a heading
// never fails: a group cell that cannot be read contributes an empty group text.
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "layout/report_grid.h"
#include "ui/interaction.h"

namespace vl {
class ErrorHandler;
struct AppState;
struct FamilyModel;
}  // namespace vl

namespace vl::layout {

// Appends `text` to `heading`, breaking it into lines at the first blank (else "_") at
// or after its 8th character, again and again; returns the number of line breaks (CR)
// it inserted.
int DisplayBroken(QString& heading, const QString& text);

// 1 + the line breaks of a heading.
int headingLineCount(const QString& heading);

// The heading of report column k: the user heading when there is one, else the system
// heading composed from rows 11 to 30 and the group cells.
QString composeHeading(const ReportGrid& grid, int k);

// Recomposes the heading of every report column into row 72, widens the columns to fit
// and sets row 72's height to 190 x the most lines + 50 twips. With `suspend` repainting
// is suspended meanwhile.
void BuildColLabels(ReportGrid& grid, ErrorHandler& handler, bool suspend);
// The heading cell of column c aligned left.
void AlignHeaderLeft(ReportGrid& grid, ErrorHandler& handler, int c);
// The result cells of column c (rows 73 to the last row holding data) aligned right.
void AlignDataRight(ReportGrid& grid, ErrorHandler& handler, int c);

// The group panel's caption: "for " + each non-default base group (with " in " + its
// study), joined by ", "; "No Constraints" when there is none.
QString groupPanelCaption(const ReportGrid& grid, const FamilyModel& family);

// The report title and descriptor held in memory (also in cells (2, 7) and (2, 1)).
struct ReportTexts {
    QString title;
    QString descriptor;
};

inline const QString kEditHeadingOperation = QStringLiteral("Edit Column Heading");

// The heading editor's logic ("Column Heading Editor"): the multi-line box ColText, OK and
// Cancel. The form fills the box and calls pressOK / pressCancel.
class ColEditLogic {
  public:
    ColEditLogic(ReportGrid& grid, ErrorHandler& handler);
    // Activation: the box shows the current column's heading (row 72), one line per line.
    void activate();
    // OK: with the current operation "Edit Column Heading", the box's text is stored as
    // the user heading of the current column ("{CR}" for each line break); the box is
    // emptied and the editor closes.
    void pressOK();
    // Cancel: the box is emptied and the editor closes.
    void pressCancel();

    QString text;  // ColText, lines separated by "\n"
    bool closed() const { return closed_; }
    bool accepted() const { return accepted_; }

  private:
    ReportGrid& grid_;
    ErrorHandler& handler_;
    bool closed_ = false;
    bool accepted_ = false;
};

// The heading editor as the interaction seam sees it. This base has no window (exec()
// answers 0); the Qt dialog (layout/col_edit_form.h) shows one.
class ColEditForm : public NamedForm {
  public:
    ColEditForm(ReportGrid& grid, ErrorHandler& handler) : logic_(grid, handler) {}
    QString formName() const override { return QStringLiteral("ColEdit"); }
    int exec() override { return 0; }
    ColEditLogic& logic() { return logic_; }
    // Where the editor stands (twips, relative to the main window); moved to (100, 100)
    // when it lies outside the window.
    double left = 100, top = 100;

  private:
    ColEditLogic logic_;
};

// What the heading commands need from the window around the report grid. Required: the
// report window implements it (tests a fake); HeadingCommands keeps a reference, so the
// view outlives the commands. Nothing here owns a widget.
class HeadingView {
  public:
    virtual ~HeadingView() = default;
    // The title panel shows `title`.
    virtual void showTitle(const QString& title) = 0;
    // The group panel shows `caption` in colour `rgb` (0xRRGGBB).
    virtual void showGroupPanel(const QString& caption, uint32_t rgb) = 0;
    // The status bar's prompt and variable panels (nullopt: left as they are).
    virtual void status(const std::optional<QString>& prompt,
                        const std::optional<QString>& variable) = 0;
    // A new heading editor over `grid`, owned by the caller (the windowless ColEditForm
    // where no window shows one).
    virtual std::unique_ptr<ColEditForm> makeColEditForm(ReportGrid& grid,
                                                         ErrorHandler& handler) = 0;
    // The main window's size in twips, to keep the editor inside it.
    virtual std::pair<double, double> windowSize() const = 0;
};

class HeadingCommands {
  public:
    HeadingCommands(ReportGrid& grid, const FamilyModel& family, ErrorHandler& handler,
                    Interaction& ui, ReportTexts& texts, HeadingView& view);

    // "Report Title": asks for the title; an empty answer or cancel changes nothing.
    void mnuTitle_Click();
    // The title panel's double click.
    void TitlePanelDblClick();
    // "Edit Column Heading" on the first selected column.
    void mnuColEdit_Click();
    // Recomposes the group panel's caption (black).
    void FillInGroupPanel();

  private:
    ReportGrid& grid_;
    const FamilyModel& family_;
    ErrorHandler& handler_;
    Interaction& ui_;
    ReportTexts& texts_;
    HeadingView& view_;
    double editorLeft_ = 100, editorTop_ = 100;
};

}  // namespace vl::layout
