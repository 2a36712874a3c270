/*
 * Shows a grid in a table view and keeps sizes, scroll position, selection and current cell in
 * step both ways. Changes in the grid arrive as adapter signals and are applied by the sync and
 * follow methods; user actions arrive through Qt overrides and header signals and are written to
 * the grid. Both directions share the flag syncing_, set during a transfer so that the echo it
 * causes is dropped, and a new transfer must test and set it likewise. The column header also
 * draws the first row in a band while that row is scrolled off.
 */
#include "grid/view/grid_view.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <cmath>

#include "grid/view/font_measurer.h"

namespace vl::grid {
namespace {

// Ends editing on an arrow key (when the grid asks for it) and hands the key to the view,
// which then moves the current cell: the spreadsheet behaviour users expect.
class ArrowExitDelegate : public QStyledItemDelegate {
  public:
    ArrowExitDelegate(GridView* view) : QStyledItemDelegate(view), view_(view) {}

    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && view_->grid().interaction().arrowsExitEditing) {
            auto* ke = static_cast<QKeyEvent*>(event);
            const int k = ke->key();
            if (k == Qt::Key_Up || k == Qt::Key_Down || k == Qt::Key_Left || k == Qt::Key_Right) {
                auto* editor = qobject_cast<QWidget*>(object);
                if (editor) {
                    // The order matters: the commit writes the text through setData while the
                    // editor still exists, then the editor closes, and last the view gets the key
                    // and moves on from the edited cell.
                    emit commitData(editor);
                    emit closeEditor(editor, QAbstractItemDelegate::NoHint);
                    QKeyEvent again(QEvent::KeyPress, k, ke->modifiers());
                    QApplication::sendEvent(view_, &again);
                    return true;
                }
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

  private:
    GridView* view_;
};

}  // namespace

// The column header, with a band below the letters where the frozen first row is drawn
// while the view is scrolled down.
class HeadingHeader : public QHeaderView {
  public:
    explicit HeadingHeader(GridView* view) : QHeaderView(Qt::Horizontal, view), view_(view) {
        // As the table's own header: a click selects the column.
        setSectionsClickable(true);
        setHighlightSections(true);
        setAcceptDrops(true);
        viewport()->setAcceptDrops(true);
    }
    int band = 0;  // pixels

  protected:
    void paintSection(QPainter* painter, const QRect& rect, int logical) const override {
        if (band <= 0) {
            QHeaderView::paintSection(painter, rect, logical);
            return;
        }
        // With a height of 40 and a band of 18, the letters take y 0 to 21 and the cell starts at
        // 22. bottom() is the last line inside the rectangle, hence the + 1.
        const QRect letters(rect.x(), rect.y(), rect.width(), rect.height() - band);
        const QRect cell(rect.x(), letters.bottom() + 1, rect.width(), band);
        painter->save();
        QHeaderView::paintSection(painter, letters, logical);
        painter->restore();
        painter->save();
        view_->paintFrozenCell(painter, cell, logical);
        painter->restore();
    }
    bool inBand(const QPoint& p) const { return band > 0 && p.y() >= height() - band; }
    // The point of the view's viewport that the band's point stands for, the first row
    // being at the top.
    QPoint onFirstRow(const QPoint& p) const { return QPoint(p.x(), p.y() - (height() - band)); }
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        const QPoint p = e->position().toPoint();
        // In the band the base handler is not called, so no sectionDoubleClicked follows and the
        // click counts for the first row, not for the header.
        if (!inBand(p)) {
            QHeaderView::mouseDoubleClickEvent(e);
            return;
        }
        const int s = logicalIndexAt(p);
        GridTableModel* m = view_->tableModel();
        if (s >= 0) emit view_->cellDoubleClicked(m->gridCol(s), m->firstRow(), onFirstRow(p));
        e->accept();
    }
    void dragEnterEvent(QDragEnterEvent* e) override { acceptInBand(e); }
    void dragMoveEvent(QDragMoveEvent* e) override { acceptInBand(e); }
    void dropEvent(QDropEvent* e) override {
        const QPoint p = e->position().toPoint();
        if (!e->mimeData()->hasText() || !inBand(p)) {
            e->ignore();
            return;
        }
        // Right of the last column logicalIndexAt gives -1; the drop is still reported, with
        // column -1 and the first row.
        const int s = logicalIndexAt(p);
        GridTableModel* m = view_->tableModel();
        e->acceptProposedAction();
        emit view_->itemDropped(s >= 0 ? m->gridCol(s) : -1, m->firstRow(), onFirstRow(p),
                                e->mimeData()->text(), e->modifiers());
    }

  private:
    void acceptInBand(QDropEvent* e) {
        if (e->mimeData()->hasText() && inBand(e->position().toPoint()))
            e->acceptProposedAction();
        else
            e->ignore();
    }

    GridView* view_;
};

GridView::GridView(GridModel& grid, int firstCol, int firstRow, QWidget* parent)
    : QTableView(parent), grid_(grid) {
    adapter_ = new GridTableModel(grid, firstCol, firstRow, this);
    header_ = new HeadingHeader(this);
    setHorizontalHeader(header_);
    setModel(adapter_);
    setItemDelegate(new ArrowExitDelegate(this));
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    // The scroll bars then count sections, not pixels; followModelTopLeft and reportTopLeft rely
    // on this.
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerItem);
    // A double click is reported to the program, not taken as "start editing".
    setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DropOnly);
    setWordWrap(true);
    horizontalHeader()->setHighlightSections(true);
    horizontalHeader()->setDefaultSectionSize(pixels(kDefaultColWidth));
    verticalHeader()->setDefaultSectionSize(pixels(kDefaultRowHeight));
    verticalHeader()->setMinimumSectionSize(1);
    horizontalHeader()->setMinimumSectionSize(1);

    connect(adapter_, &GridTableModel::sizesChanged, this, [this] {
        syncSizes();
        applyInteraction();
    });
    // The row range 0 to -1 is empty, so only columns are looked at.
    connect(adapter_, &GridTableModel::widthsChanged, this, [this](int col1, int col2) {
        syncSections(adapter_->viewCol(col1), adapter_->viewCol(col2), 0, -1);
    });
    connect(adapter_, &GridTableModel::heightsChanged, this, [this](int row1, int row2) {
        syncSections(0, -1, adapter_->viewRow(row1), adapter_->viewRow(row2));
    });
    connect(adapter_, &GridTableModel::gridTopLeftChanged, this, &GridView::followModelTopLeft);
    connect(adapter_, &GridTableModel::gridSelectionChanged, this, &GridView::followModelSelection);
    // The band shows the first row: it follows that row's changes.
    connect(adapter_, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& from, const QModelIndex&) {
                if (header_->band > 0 && from.row() == 0) header_->viewport()->update();
            });
    connect(adapter_, &QAbstractItemModel::modelReset, this, [this] {
        shownWidths_.clear();
        shownHeights_.clear();
        syncSizes();
    });
    // A resize made by syncSections arrives here too and is dropped by the flag. For a user's drag
    // the shown size is noted first, so that a later sync compares against what the header really
    // has.
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int s, int, int px) {
        if (syncing_) return;
        if (s < int(shownWidths_.size())) shownWidths_[s] = px;
        syncing_ = true;
        grid_.setColWidth(adapter_->gridCol(s), twips(px));
        syncing_ = false;
    });
    connect(verticalHeader(), &QHeaderView::sectionResized, this, [this](int s, int, int px) {
        if (syncing_) return;
        if (s < int(shownHeights_.size())) shownHeights_[s] = px;
        syncing_ = true;
        grid_.setRowHeight(adapter_->gridRow(s), twips(px));
        syncing_ = false;
    });
    // Row 0, or column 0 for the other header, with an empty point tells a listener that a header
    // was hit.
    connect(horizontalHeader(), &QHeaderView::sectionDoubleClicked, this,
            [this](int s) { emit cellDoubleClicked(adapter_->gridCol(s), 0, QPoint()); });
    connect(verticalHeader(), &QHeaderView::sectionDoubleClicked, this,
            [this](int s) { emit cellDoubleClicked(0, adapter_->gridRow(s), QPoint()); });
    // The signals above report later changes only, so what the grid already holds is fetched once
    // here.
    installMeasurer();
    syncSizes();
    applyInteraction();
    followModelTopLeft(grid_.leftCol(), grid_.topRow());
}

GridView::~GridView() = default;

// At 96 dpi a pixel is 15 twips: 1000 twips become 67 pixels, but 67 pixels become 1005 twips.
// Because the way back loses precision, a size shown by a sync is not written back to the grid.
int GridView::pixels(int tw) const { return int(std::lround(tw * logicalDpiY() / 1440.0)); }
int GridView::twips(int px) const { return int(std::lround(px * 1440.0 / logicalDpiY())); }

void GridView::installMeasurer() {
    grid_.setTextMeasurer(std::make_shared<FontMeasurer>(font(), logicalDpiX()));
}

void GridView::showEvent(QShowEvent* e) {
    QTableView::showEvent(e);
    // While hidden the view had no scroll range to take the grid's position, so the position is
    // applied again once it is shown.
    followModelTopLeft(grid_.leftCol(), grid_.topRow());
}

void GridView::changeEvent(QEvent* e) {
    // A measurer keeps the metrics and widths of one font, so a new font needs a new measurer.
    if (e->type() == QEvent::FontChange) installMeasurer();
    QTableView::changeEvent(e);
}

void GridView::syncSizes() { syncSections(0, INT_MAX, 0, INT_MAX); }

void GridView::syncSections(int col1, int col2, int row1, int row2) {
    if (syncing_) return;
    syncing_ = true;
    const int cols = adapter_->columnCount(), rows = adapter_->rowCount();
    const int defW = horizontalHeader()->defaultSectionSize();
    const int defH = verticalHeader()->defaultSectionSize();
    // New sections are entered at the header's default size, so one that the grid keeps at that
    // size needs no resize call. Entries already there keep the size last shown.
    shownWidths_.resize(cols, defW);
    shownHeights_.resize(rows, defH);
    // As pixels(), with the resolution asked once: a 10,000-row grid costs one comparison
    // per row, and only sections whose size differs from what is shown are touched.
    const int dpi = logicalDpiY();
    const auto px = [dpi](int tw) { return int(std::lround(tw * dpi / 1440.0)); };
    // Callers may pass bounds outside the table: with a first column of 4, grid columns 1 to 5
    // arrive as -3 to 1 and are cut to 0 to 1.
    for (int s = std::max(col1, 0), last = std::min(col2, cols - 1); s <= last; ++s) {
        const int w = px(grid_.colWidth(adapter_->gridCol(s)));
        if (w != shownWidths_[s]) {
            horizontalHeader()->resizeSection(s, w);
            shownWidths_[s] = w;
        }
    }
    for (int s = std::max(row1, 0), last = std::min(row2, rows - 1); s <= last; ++s) {
        const int h = px(grid_.rowHeight(adapter_->gridRow(s)));
        if (h != shownHeights_[s]) {
            verticalHeader()->resizeSection(s, h);
            shownHeights_[s] = h;
        }
    }
    // Grid column 0 holds the width of the row header, as grid row 0 holds the height of the
    // letters.
    verticalHeader()->setFixedWidth(std::max(1, px(grid_.colWidth(0))));
    syncing_ = false;
    updateHeaderHeight();
}

void GridView::setFirstRowFrozen(bool frozen) {
    frozen_ = frozen;
    updateHeaderHeight();
}

int GridView::frozenBandHeight() const { return header_->band; }

void GridView::updateHeaderHeight() {
    // grid_.rowHeight(0) is the height of the letters in twips, while the view's own rowHeight(0)
    // below is the first shown row in pixels. The band appears once that row has scrolled off the
    // top: letters of 20 and a row of 18 make a header of 38, and back at the top it is 20 again.
    const int letters = std::max(1, pixels(grid_.rowHeight(0)));
    const bool scrolled = frozen_ && adapter_->rowCount() > 0 &&
                          verticalHeader()->logicalIndex(verticalScrollBar()->value()) > 0;
    const int band = scrolled ? std::max(1, rowHeight(0)) : 0;
    if (band == header_->band && horizontalHeader()->height() == letters + band) return;
    header_->band = band;
    horizontalHeader()->setFixedHeight(letters + band);
    header_->viewport()->update();
}

void GridView::paintFrozenCell(QPainter* painter, const QRect& rect, int viewCol) const {
    QStyleOptionViewItem opt;
    initViewItemOption(&opt);
    opt.rect = rect;
    const QModelIndex index = adapter_->index(0, viewCol);
    if (selectionModel() && selectionModel()->isSelected(index))
        opt.state |= QStyle::State_Selected;
    // The delegate need not fill the background of an ordinary cell, so without this the header's
    // own background could show through.
    painter->fillRect(rect, opt.palette.brush(QPalette::Base));
    itemDelegate()->paint(painter, opt, index);
    // The rule under the band and the cell's right edge, as the grid draws its lines.
    painter->setPen(opt.palette.color(QPalette::Mid));
    painter->drawLine(rect.bottomLeft(), rect.bottomRight());
    painter->drawLine(rect.topRight(), rect.bottomRight());
}

void GridView::applyInteraction() {
    // Setting a header's mode touches each of its sections (10,000 rows): done only when the
    // mode changes. Sections a header makes later take its last mode.
    const InteractionSettings& s = grid_.interaction();
    // Fixed stops just the user's drag; resizeSection still works, so sizes set in the grid keep
    // arriving.
    const auto cols = s.userResizeCols ? QHeaderView::Interactive : QHeaderView::Fixed;
    const auto rows = s.userResizeRows ? QHeaderView::Interactive : QHeaderView::Fixed;
    if (cols != colsMode_) horizontalHeader()->setSectionResizeMode(cols);
    if (rows != rowsMode_) verticalHeader()->setSectionResizeMode(rows);
    colsMode_ = cols;
    rowsMode_ = rows;
}

std::pair<int, int> GridView::cellAt(const QPoint& pos) const {
    const QModelIndex i = indexAt(pos);
    if (!i.isValid()) return {-1, -1};
    return {adapter_->gridCol(i.column()), adapter_->gridRow(i.row())};
}

void GridView::followModelTopLeft(int leftCol, int topRow) {
    if (syncing_) return;
    syncing_ = true;
    // A position before the first shown cell goes to that cell: with a first row of 72, top row 1
    // becomes -71, then 0. The inner max keeps the upper bound from falling below 0 in an empty
    // table, which std::clamp does not allow.
    const int vc =
        std::clamp(adapter_->viewCol(leftCol), 0, std::max(0, adapter_->columnCount() - 1));
    const int vr = std::clamp(adapter_->viewRow(topRow), 0, std::max(0, adapter_->rowCount() - 1));
    horizontalScrollBar()->setValue(vc);
    verticalScrollBar()->setValue(vr);
    syncing_ = false;
    // What is really shown (the guard, or the end of the scroll range) goes back to the grid;
    // a hidden view has no scroll range yet and leaves the grid's position alone.
    if (isVisible()) reportTopLeft();
}

void GridView::reportTopLeft() {
    if (syncing_) return;
    // Scrolling is per item: a scroll bar's value is the first visible section.
    const int vc = horizontalHeader()->logicalIndex(horizontalScrollBar()->value());
    const int vr = verticalHeader()->logicalIndex(verticalScrollBar()->value());
    const int c = adapter_->gridCol(std::max(vc, 0));
    const int r = adapter_->gridRow(std::max(vr, 0));
    // A move made by a listener during setTopLeft is dropped by this flag, which is why the
    // positions are compared again afterwards.
    syncing_ = true;
    if (c >= 1 && c <= grid_.maxCols() && r >= 1 && r <= grid_.maxRows()) grid_.setTopLeft(c, r);
    syncing_ = false;
    // A listener may have moved the grid again (e.g. back to the first cell): follow it.
    if (grid_.leftCol() != c || grid_.topRow() != r)
        followModelTopLeft(grid_.leftCol(), grid_.topRow());
}

void GridView::scrollContentsBy(int dx, int dy) {
    QTableView::scrollContentsBy(dx, dy);
    // Vertical scrolling can take the first row out of sight or bring it back, so the band is
    // settled before the position is reported.
    if (dy != 0) updateHeaderHeight();
    reportTopLeft();
}

void GridView::followModelSelection() {
    if (syncing_) return;
    syncing_ = true;
    QItemSelectionModel* sm = selectionModel();
    // An active cell outside the shown part leaves the current index where it was. NoUpdate moves
    // the current index without touching the selection.
    const int ac = adapter_->viewCol(grid_.activeCol()), ar = adapter_->viewRow(grid_.activeRow());
    if (ac >= 0 && ar >= 0 && ac < adapter_->columnCount() && ar < adapter_->rowCount())
        sm->setCurrentIndex(adapter_->index(ar, ac), QItemSelectionModel::NoUpdate);
    if (!grid_.hasSelection()) {
        sm->clearSelection();
    } else {
        // The corners may come in either order and lie outside the table. With a first row of 72,
        // rows 80 to 70 become 0 to 8; a block wholly before the first row ends below 0, and the
        // selection is cleared instead.
        const Block b = grid_.selection();
        const int lastR = adapter_->rowCount() - 1, lastC = adapter_->columnCount() - 1;
        const int r1 = b.allRows() ? 0 : std::max(0, adapter_->viewRow(std::min(b.row1, b.row2)));
        const int r2 =
            b.allRows() ? lastR : std::min(lastR, adapter_->viewRow(std::max(b.row1, b.row2)));
        const int c1 = b.allCols() ? 0 : std::max(0, adapter_->viewCol(std::min(b.col1, b.col2)));
        const int c2 =
            b.allCols() ? lastC : std::min(lastC, adapter_->viewCol(std::max(b.col1, b.col2)));
        if (r1 <= r2 && c1 <= c2)
            sm->select(QItemSelection(adapter_->index(r1, c1), adapter_->index(r2, c2)),
                       QItemSelectionModel::ClearAndSelect);
        else
            sm->clearSelection();
    }
    syncing_ = false;
}

void GridView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
    QTableView::selectionChanged(selected, deselected);
    if (syncing_) return;
    const QItemSelection sel = selectionModel()->selection();
    // Without the flag, a selection notice from the grid would reach followModelSelection and
    // replace separately picked cells with their enclosing rectangle.
    syncing_ = true;
    if (sel.isEmpty()) {
        grid_.clearSelection();
    } else {
        // A range in grid numbers: whole columns or rows as the grid names them.
        auto toBlock = [this](int r1, int r2, int c1, int c2) {
            // In a table of 29 rows, 0 to 28 become kAll. When all columns are covered too, the
            // rows get kAll and the columns keep their numbers, so a whole table is named as a run
            // of full columns.
            const bool allRows = r1 == 0 && r2 == adapter_->rowCount() - 1;
            const bool allCols = c1 == 0 && c2 == adapter_->columnCount() - 1;
            Block b;
            b.col1 = allCols && !allRows ? kAll : adapter_->gridCol(c1);
            b.col2 = allCols && !allRows ? kAll : adapter_->gridCol(c2);
            b.row1 = allRows ? kAll : adapter_->gridRow(r1);
            b.row2 = allRows ? kAll : adapter_->gridRow(r2);
            return b;
        };
        // In view numbers, cells at row 1, column 1 and row 4, column 3 give one enclosing block
        // of rows 1 to 4 and columns 1 to 3, plus two one-cell ranges. The start values give way
        // to the first range, and there is at least one.
        int r1 = INT_MAX, r2 = -1, c1 = INT_MAX, c2 = -1;
        std::vector<Block> ranges;
        for (const QItemSelectionRange& rg : sel) {
            r1 = std::min(r1, rg.top());
            r2 = std::max(r2, rg.bottom());
            c1 = std::min(c1, rg.left());
            c2 = std::max(c2, rg.right());
            ranges.push_back(toBlock(rg.top(), rg.bottom(), rg.left(), rg.right()));
        }
        // The cells the user picked one by one stay apart from the rows between them.
        grid_.setSelection(toBlock(r1, r2, c1, c2), std::move(ranges));
    }
    syncing_ = false;
}

void GridView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    if (syncing_ || !current.isValid()) return;
    syncing_ = true;
    grid_.setActiveCell(adapter_->gridCol(current.column()), adapter_->gridRow(current.row()));
    syncing_ = false;
}

bool GridView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    // Asked at each attempt, so a change of the setting counts from the next one. False tells the
    // caller that no editor opened.
    if (!grid_.interaction().editable) return false;
    return QTableView::edit(index, trigger, event);
}

void GridView::keyPressEvent(QKeyEvent* e) {
    if (!grid_.interaction().autoClipboard &&
        (e->matches(QKeySequence::Copy) || e->matches(QKeySequence::Cut) ||
         e->matches(QKeySequence::Paste))) {
        e->ignore();  // the program decides what the clipboard gets
        return;
    }
    QTableView::keyPressEvent(e);
}

void GridView::mousePressEvent(QMouseEvent* e) {
    // Sent before the base class acts, so directly connected listeners still find the selection
    // and current cell from before the press.
    emit mousePressed(e->button(), e->modifiers(), e->position().toPoint());
    QTableView::mousePressEvent(e);
}

void GridView::mouseDoubleClickEvent(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    const auto [c, r] = cellAt(pos);
    // The base class is not called, so its doubleClicked signal does not follow. Off the cells,
    // both numbers are -1.
    emit cellDoubleClicked(c, r, pos);
    e->accept();
}

void GridView::dragEnterEvent(QDragEnterEvent* e) {
    if (e->mimeData()->hasText())
        e->acceptProposedAction();
    else
        e->ignore();
}

void GridView::dragMoveEvent(QDragMoveEvent* e) {
    if (e->mimeData()->hasText()) {
        e->acceptProposedAction();
        if (dropMark) setDropMark(dropMark(e->position().toPoint(), e->mimeData()->text()));
    } else {
        e->ignore();
    }
}

void GridView::dragLeaveEvent(QDragLeaveEvent* e) {
    setDropMark({});
    QTableView::dragLeaveEvent(e);
}

void GridView::setDropMark(const QRect& r) {
    if (r == dropMark_) return;
    // update() just queues a repaint, so both areas are painted after the change: the old mark
    // goes and the new one appears. The margin of 2 pixels leaves room for the frame's pen.
    viewport()->update(dropMark_.adjusted(-2, -2, 2, 2));
    dropMark_ = r;
    viewport()->update(dropMark_.adjusted(-2, -2, 2, 2));
}

void GridView::paintEvent(QPaintEvent* e) {
    QTableView::paintEvent(e);
    QPainter p(viewport());
    // A rule above each emphasised row (the report's break and total rows), across the
    // columns shown.
    const int firstRow = std::max(0, rowAt(0));
    int lastRow = rowAt(viewport()->height() - 1);
    // rowAt gives -1 when the rows end above the bottom edge, so the last row is used. In an empty
    // table that is -1 again and no rule is drawn.
    if (lastRow < 0) lastRow = adapter_->rowCount() - 1;
    int right = 0;
    for (int c = adapter_->columnCount() - 1; c >= 0; --c) {
        if (isColumnHidden(c)) continue;
        right = columnViewportPosition(c) + columnWidth(c);
        break;
    }
    p.setPen(QPen(palette().color(QPalette::WindowText), 1));
    for (int r = firstRow; r <= lastRow && r < adapter_->rowCount(); ++r) {
        if (isRowHidden(r) || !adapter_->rowEmphasised(adapter_->gridRow(r))) continue;
        const int y = rowViewportPosition(r);
        p.drawLine(0, y, right, y);
    }
    if (dropMark_.isEmpty()) return;
    const QColor mark = palette().color(QPalette::Highlight);
    if (dropMark_.width() <= 4) {
        p.fillRect(dropMark_, mark);  // where a column goes in
    } else {
        QColor fill = mark;
        fill.setAlpha(60);
        p.fillRect(dropMark_, fill);  // the column a drop lands on
        p.setPen(QPen(mark, 2));
        // The pen is 2 pixels wide and centred on its line, so the frame is drawn 1 pixel further
        // in to stay inside the mark.
        p.drawRect(dropMark_.adjusted(1, 1, -1, -1));
    }
}

void GridView::dropEvent(QDropEvent* e) {
    // Cleared first, so that a refused drop leaves no mark behind either.
    setDropMark({});
    if (!e->mimeData()->hasText()) {
        e->ignore();
        return;
    }
    const QPoint pos = e->position().toPoint();
    const auto [c, r] = cellAt(pos);
    e->acceptProposedAction();
    emit itemDropped(c, r, pos, e->mimeData()->text(), e->modifiers());
}

}  // namespace vl::grid
