#pragma once
// Qt item-model adapter over a GridModel: shows the grid from a first column and first row
// on (the report shows from grid column 4 and row 72; the browser's table from 1, 1), so
// cells before them never exist for a view. Edits go through the cell type's input rules
// (GridModel::acceptsInput); a refused entry leaves the cell as it was.
#include <QAbstractTableModel>

#include <functional>

#include "grid/grid_model.h"

namespace vl::grid {

class GridTableModel : public QAbstractTableModel, public GridObserver {
    Q_OBJECT
  public:
    // The grid must outlive the adapter.
    GridTableModel(GridModel& grid, int firstCol, int firstRow, QObject* parent = nullptr);
    ~GridTableModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;

    GridModel& grid() { return grid_; }
    // Rows drawn apart from the others (the report's break and total rows): their cells'
    // text is bold, and the view draws a rule above them. Unset: none.
    void setRowEmphasis(std::function<bool(int gridRow)> emphasised) {
        emphasised_ = std::move(emphasised);
    }
    bool rowEmphasised(int gridRow) const { return emphasised_ && emphasised_(gridRow); }
    int firstCol() const { return firstCol_; }
    int firstRow() const { return firstRow_; }
    int gridCol(int viewCol) const { return viewCol + firstCol_; }
    int gridRow(int viewRow) const { return viewRow + firstRow_; }
    int viewCol(int gridCol) const { return gridCol - firstCol_; }
    int viewRow(int gridRow) const { return gridRow - firstRow_; }

    // GridObserver
    void gridChanged(const GridChange& change) override;
    void topLeftChanged(int leftCol, int topRow) override;
    void selectionChanged() override;

  signals:
    void sizesChanged();
    // Only the widths of grid columns col1 to col2, or the heights of grid rows row1 to row2.
    void widthsChanged(int col1, int col2);
    void heightsChanged(int row1, int row2);
    void gridTopLeftChanged(int leftCol, int topRow);
    void gridSelectionChanged();

  private:
    GridModel& grid_;
    int firstCol_, firstRow_;
    int rows_, cols_;
    std::function<bool(int)> emphasised_;
};

}  // namespace vl::grid
