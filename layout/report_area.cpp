#include "layout/report_area.h"

#include <QMouseEvent>
#include <QVBoxLayout>

namespace vl::layout {

namespace {

QString colourStyle(uint32_t rgb) {
    return QStringLiteral("color: #%1;").arg(rgb, 6, 16, QLatin1Char('0'));
}

}  // namespace

void ClickPanel::mouseDoubleClickEvent(QMouseEvent* e) {
    if (onDoubleClick) onDoubleClick();
    e->accept();
}

ReportArea::ReportArea(ReportGrid& grid, QWidget* parent)
    : QWidget(parent),
      grid_(grid),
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
    layout->addWidget(split_, 1);
    view_->setAcceptDrops(true);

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

int ReportArea::gridX(const QPoint& viewportPos) const {
    return view_->twips(viewportPos.x()) + grid_.model().colWidth(0);
}

void ReportArea::setSidePane(QWidget* pane, bool below) {
    split_->setOrientation(below ? Qt::Vertical : Qt::Horizontal);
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
