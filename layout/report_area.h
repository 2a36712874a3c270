#pragma once
// The report area's widgets inside the main window's report frame: the title panel
// (TitlePanel), the group panel (GroupPanel) and the report grid's view (SS) over the
// ReportGrid's model. The widget only shows and reports: drops, double clicks and mouse
// presses on the grid and the title panel's double click go to the callbacks below, in
// grid numbers and twips; an unset callback ignores the event. Where a drag would land
// (the mark shown while it moves over the grid) the column builder says.
#include <QLabel>
#include <QSplitter>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>

#include "grid/view/grid_view.h"
#include "layout/column_build.h"

namespace vl::layout {

// A panel that reports double clicks.
class ClickPanel : public QLabel {
  public:
    explicit ClickPanel(QWidget* parent = nullptr) : QLabel(parent) {}
    std::function<void()> onDoubleClick;

  protected:
    void mouseDoubleClickEvent(QMouseEvent* e) override;
};

class ReportArea : public QWidget {
  public:
    // The grid and the column builder (ColumnBuilder::dropTarget) must outlive the widget.
    ReportArea(ReportGrid& grid, const ColumnBuilder& columns, QWidget* parent = nullptr);
    ~ReportArea() override;

    grid::GridView* view() const { return view_; }
    ClickPanel* titlePanel() const { return title_; }
    QLabel* groupPanel() const { return group_; }

    void setTitle(const QString& title, uint32_t rgb = 0);
    void setGroupCaption(const QString& caption, uint32_t rgb = 0);

    // A drop of a drag of this program at x twips from the grid's left edge (header column
    // included); texts that are not such drags are ignored.
    std::function<void(const DragValues& drop, int x, int y)> onDrop;
    std::function<void(int col, int row)> onDoubleClick;
    std::function<void()> onTitleDoubleClick;

    // The x position in twips of a point of the view's viewport, as the column walk counts.
    int gridX(const QPoint& viewportPos) const;

    // A pane beside (below = false) or below the grid view (the report's chart), which
    // the user can resize against the grid. The area takes it as a child.
    void setSidePane(QWidget* pane, bool below);

  private:
    // The view shows the report columns only (a blank report its first, empty column):
    // the companion columns and every column past the last report column stay in the
    // model, hidden. `all` re-applies every section
    // (after the model was reset); otherwise only the sections whose state changed.
    void showReportColumns(bool all);

    ReportGrid& grid_;
    const ColumnBuilder& columns_;
    int shownColumns_ = -1;
    ClickPanel* title_;
    QLabel* group_;
    grid::GridView* view_;
    QSplitter* split_;
};

}  // namespace vl::layout
