#pragma once
// The table widget that shows a GridModel as the user sees it. The first shown grid column
// and row are fixed at construction (the report grid: column 4 as "A", row 72 as the first
// row; the browser's table: 1, 1), so nothing before them can come into view: when code
// scrolls the model above or left of them, the view stays at the first row/column and
// writes that back as the model's upper-left cell (the scroll guard).
//
// What the view does for the model: draws cells through GridTableModel; keeps column
// widths and row heights in step with the model (twips <-> pixels, both ways, so user
// resizing writes back); mirrors the selection (whole columns by their headers, blocks,
// the active cell) and the upper-left visible cell into the model; installs a measurer of
// its own font into the model. Interaction switches come from GridModel::interaction():
// arrow keys leave cell editing, no automatic clipboard handling, user resizing on/off.
//
// What it reports (grid numbers, never view numbers; 0 for a header, -1 outside cells):
// drops of dragged items carrying text, double clicks, mouse presses.
#include <QTableView>

#include <functional>

#include "grid/grid_model.h"
#include "grid/view/grid_table_model.h"

namespace vl::grid {

class HeadingHeader;

class GridView : public QTableView {
    Q_OBJECT
  public:
    // The grid must outlive the view.
    GridView(GridModel& grid, int firstCol, int firstRow, QWidget* parent = nullptr);
    ~GridView() override;

    GridModel& grid() { return grid_; }
    GridTableModel* tableModel() { return adapter_; }
    int firstCol() const { return adapter_->firstCol(); }
    int firstRow() const { return adapter_->firstRow(); }
    // Grid cell under a viewport position (col/row -1 when none).
    std::pair<int, int> cellAt(const QPoint& viewportPos) const;
    // True while a cell editor is open.
    bool isEditing() const { return state() == QAbstractItemView::EditingState; }
    using QTableView::edit;
    // Pixels of a twips value on this widget, and back.
    int pixels(int twips) const;
    int twips(int pixels) const;

    // With the first row frozen (the report's heading row), once the view is scrolled
    // down that row is drawn in a band of the column header below the column letters, so
    // it stays above the data; the row numbers stay as they are. A double click or a
    // drop on the band is reported on the first row. Off at construction.
    void setFirstRowFrozen(bool frozen);
    bool firstRowFrozen() const { return frozen_; }
    // The height in pixels of the header's band (0 while the first row is in view).
    int frozenBandHeight() const;
    // Draws the first row's cell of view column `viewCol` into `rect` (the band).
    void paintFrozenCell(QPainter* painter, const QRect& rect, int viewCol) const;

    // While a drag moves over the view: where its drop would go, as a viewport rectangle
    // to mark (a thin bar where a column would be inserted, the column a drop would land
    // on), or an empty rectangle for none. Unset: nothing is marked.
    std::function<QRect(const QPoint& pos, const QString& text)> dropMark;
    // The mark shown now (empty when none).
    QRect dropIndicator() const { return dropMark_; }

  signals:
    void itemDropped(int col, int row, QPoint pos, const QString& text,
                     Qt::KeyboardModifiers modifiers);
    void cellDoubleClicked(int col, int row, QPoint pos);
    void mousePressed(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos);

  protected:
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dragLeaveEvent(QDragLeaveEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    void selectionChanged(const QItemSelection& selected,
                          const QItemSelection& deselected) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void scrollContentsBy(int dx, int dy) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void changeEvent(QEvent* e) override;
    void showEvent(QShowEvent* e) override;

  private:
    void syncSizes();
    // Brings the view's sections col1..col2 and row1..row2 (view numbers, clamped) to the
    // grid's sizes, and the header's width and height.
    void syncSections(int col1, int col2, int row1, int row2);
    void applyInteraction();
    void followModelTopLeft(int leftCol, int topRow);
    void followModelSelection();
    void reportTopLeft();
    void installMeasurer();
    void updateHeaderHeight();

    GridModel& grid_;
    GridTableModel* adapter_;
    bool syncing_ = false;
    bool frozen_ = false;
    QRect dropMark_;
    void setDropMark(const QRect& r);
    HeadingHeader* header_ = nullptr;
    std::vector<int> shownWidths_, shownHeights_;  // pixels last applied, by view section
    int colsMode_ = -1, rowsMode_ = -1;            // the headers' resize modes last applied
};

}  // namespace vl::grid
