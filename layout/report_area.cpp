/*
 * Stacks a title panel, a group panel and the grid view in one widget, and turns the view's mouse
 * and drop events into callbacks with positions in twips. Horizontal positions pass through gridX
 * first, so the column builder and the drop callback count from the same left edge. Column
 * visibility has two triggers, a count change in the ReportGrid and a reset of the table model.
 * Both end in showReportColumns, which remembers in shownColumns_ how many it last showed. The
 * grid's listener points back at this widget, so it lives from the constructor to the destructor.
 */
#include "layout/report_area.h"

#include "layout/sort_break_exception.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace vl::layout {

namespace {

// Pads to six hex digits, so 0xFF gives "color: #0000ff;" and 0 gives black. Without the padding a
// small value would not be a valid colour.
QString colourStyle(uint32_t rgb) {
    return QStringLiteral("color: #%1;").arg(rgb, 6, 16, QLatin1Char('0'));
}

}  // namespace

// The event is accepted even with no callback set, so it does not travel on to the parent widget.
void ClickPanel::mouseDoubleClickEvent(QMouseEvent* e) {
    if (onDoubleClick) onDoubleClick();
    e->accept();
}

ReportArea::ReportArea(ReportGrid& grid, const ColumnBuilder& columns, QWidget* parent)
    : QWidget(parent),
      grid_(grid),
      columns_(columns),
      title_(new ClickPanel(this)),
      group_(new QLabel(this)),
      view_(new grid::GridView(grid.model(), kFirstReportCol, row::kHeading, this)),
      split_(new QSplitter(Qt::Horizontal, this)) {
    setObjectName(QStringLiteral("ReportFrame"));
    title_->setObjectName(QStringLiteral("TitlePanel"));
    group_->setObjectName(QStringLiteral("GroupPanel"));
    view_->setObjectName(QStringLiteral("SS"));
    title_->setFrameShape(QFrame::Panel);
    title_->setFrameShadow(QFrame::Sunken);
    title_->setAlignment(Qt::AlignCenter);
    QFont f = title_->font();
    f.setBold(true);
    title_->setFont(f);
    group_->setFrameShape(QFrame::Panel);
    group_->setFrameShadow(QFrame::Sunken);
    group_->setAlignment(Qt::AlignCenter);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    layout->addWidget(title_);
    layout->addWidget(group_);
    split_->setObjectName(QStringLiteral("ReportSplit"));
    split_->setChildrenCollapsible(false);
    split_->addWidget(view_);
    // Stretch 1 gives spare height to the splitter; the two panels above have stretch 0.
    layout->addWidget(split_, 1);
    view_->setAcceptDrops(true);
    // The heading row stays above the data while the rows scroll.
    view_->setFirstRowFrozen(true);
    // Break and total rows stand apart: bold, with a rule above.
    view_->tableModel()->setRowEmphasis(
        [this](int r) { return r >= row::kFirstResult && grid_.model().text(1, r) == kBreakMark; });

    // The grid keeps one listener, so registering another elsewhere would stop the columns here
    // from following the counts.
    grid_.setCountsListener([this] { showReportColumns(false); });
    connect(view_->tableModel(), &QAbstractItemModel::modelReset, this,
            [this] { showReportColumns(true); });
    showReportColumns(true);

    view_->dropMark = [this](const QPoint& pos, const QString& text) -> QRect {
        const auto drop = DragValues::fromMimeText(text);
        if (!drop) return {};
        const ColumnBuilder::DropTarget t = columns_.dropTarget(*drop, gridX(pos));
        if (t.column == 0) return {};
        const grid::GridTableModel* m = view_->tableModel();
        const int height = view_->viewport()->height();
        if (!t.insert) {
            const int vc = m->viewCol(t.column);
            return QRect(view_->columnViewportPosition(vc), 0, view_->columnWidth(vc), height);
        }
        // Before column t, or after the last report column.
        const int last = grid_.lastReportCol();
        // With no report columns x stays 0, which puts the mark at the left edge where the first
        // column will go.
        int x = 0;
        if (t.column <= last && grid_.columnCount() > 0) {
            x = view_->columnViewportPosition(m->viewCol(t.column));
        } else if (grid_.columnCount() > 0) {
            const int vc = m->viewCol(last);
            x = view_->columnViewportPosition(vc) + view_->columnWidth(vc);
        }
        // The mark is 4 pixels wide and centred on the column boundary: a boundary at 120 gives a
        // left edge of 118. Near the left border it is held at 0.
        return QRect(std::max(0, x - 2), 0, 4, height);
    };

    title_->onDoubleClick = [this] {
        if (onTitleDoubleClick) onTitleDoubleClick();
    };
    connect(view_, &grid::GridView::itemDropped, this,
            [this](int, int, QPoint pos, const QString& text, Qt::KeyboardModifiers) {
                const auto drop = DragValues::fromMimeText(text);
                if (drop && onDrop) onDrop(*drop, gridX(pos), view_->twips(pos.y()));
            });
    connect(view_, &grid::GridView::cellDoubleClicked, this, [this](int col, int row, QPoint) {
        if (onDoubleClick) onDoubleClick(col, row);
    });
    connect(view_, &grid::GridView::mousePressed, this,
            [this](Qt::MouseButton button, Qt::KeyboardModifiers mods, QPoint pos) {
                const int shift = mods & Qt::ShiftModifier ? 1 : 0;
                grid_.onMouseDown(int(button), shift, gridX(pos), view_->twips(pos.y()));
            });
}

// The grid outlives this widget, so a listener left in place would call a destroyed object at the
// next count change.
ReportArea::~ReportArea() { grid_.setCountsListener({}); }

void ReportArea::showReportColumns(bool all) {
    QHeaderView* h = view_->horizontalHeader();
    const int count = view_->tableModel()->columnCount();
    // A blank report still shows its first column, where the first drop goes.
    const int n = std::clamp(grid_.columnCount(), 1, std::max(count, 1));
    // Only sections between the old and new counts change state. Going from 3 to 5 columns visits
    // sections 3 and 4 and shows them; going back visits the same two and hides them. A negative
    // shownColumns_ means nothing was applied yet, so the whole range is visited.
    const int from = all || shownColumns_ < 0 ? 0 : std::min(n, shownColumns_);
    const int to = all || shownColumns_ < 0 ? count : std::max(n, shownColumns_);
    for (int s = from; s < to; ++s) h->setSectionHidden(s, s >= n);
    shownColumns_ = n;
}

// Adds the width of grid column 0, because the column walk starts at the header column: 1500 twips
// into the viewport with a header of 600 gives 2100.
int ReportArea::gridX(const QPoint& viewportPos) const {
    return view_->twips(viewportPos.x()) + grid_.model().colWidth(0);
}

void ReportArea::setSidePane(QWidget* pane, bool below) {
    split_->setOrientation(below ? Qt::Vertical : Qt::Horizontal);
    // A pane already in the splitter is not added twice, so a repeated call just changes its side
    // and resets the sizes.
    if (split_->indexOf(pane) < 0) split_->addWidget(pane);
    const int along = below ? split_->height() : split_->width();
    split_->setSizes({along * 3 / 5, along * 2 / 5});
}

void ReportArea::setTitle(const QString& title, uint32_t rgb) {
    title_->setText(title);
    title_->setStyleSheet(colourStyle(rgb));
}

void ReportArea::setGroupCaption(const QString& caption, uint32_t rgb) {
    group_->setText(caption);
    group_->setStyleSheet(colourStyle(rgb));
}

}  // namespace vl::layout
