/*
 * Presents a part of the grid as a flat Qt table and translates in both directions. Cell contents
 * are read from the grid at each call and just the row and column counts are kept, so views learn
 * of a change through gridChanged, which turns a grid notification into the matching Qt signals
 * and signals for sizes. Entries go the other way through setData into the grid, whose own
 * notification then updates the views. The adapter observes the grid from its constructor to its
 * destructor.
 */
#include "grid/view/grid_table_model.h"

#include <QColor>
#include <QFont>
#include <QLocale>

namespace vl::grid {

GridTableModel::GridTableModel(GridModel& grid, int firstCol, int firstRow, QObject* parent)
    : QAbstractTableModel(parent), grid_(grid), firstCol_(firstCol), firstRow_(firstRow) {
    // Both ends count, hence the + 1: rows 72 to 100 make 29. A grid that ends before the first
    // shown row gives 0, not a negative count.
    rows_ = std::max(0, grid_.maxRows() - firstRow_ + 1);
    cols_ = std::max(0, grid_.maxCols() - firstCol_ + 1);
    grid_.addObserver(this);
}

GridTableModel::~GridTableModel() { grid_.removeObserver(this); }

int GridTableModel::rowCount(const QModelIndex& parent) const {
    // Qt asks with a valid parent to learn whether a cell has children; in a flat table it has
    // none.
    return parent.isValid() ? 0 : rows_;
}
int GridTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : cols_;
}

QVariant GridTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const int c = gridCol(index.column()), r = gridRow(index.row());
    switch (role) {
        case Qt::DisplayRole: {
            // Line breaks are stored as CR (a heading's lines); the view breaks lines at LF.
            QString t = grid_.text(c, r);
            // CR LF must go first: replacing CR on its own first would turn one break into two.
            if (t.contains(QLatin1Char('\r')))
                t.replace(QLatin1String("\r\n"), QLatin1String("\n"))
                    .replace(QLatin1Char('\r'), QLatin1Char('\n'));
            return t;
        }
        case Qt::EditRole: {
            // A number is edited at full precision; a formula cell shows its value.
            const CellValue v = grid_.value(c, r);
            if (v.kind == CellValue::Kind::Number && grid_.formula(c, r).isEmpty())
                return QString::number(v.number, 'g', QLocale::FloatingPointShortest);
            return grid_.text(c, r);
        }
        case Qt::TextAlignmentRole: {
            const CellFormat& f = grid_.cellFormat(c, r);
            Qt::Alignment v =
                (f.type == CellType::StaticText && f.topAlign) ? Qt::AlignTop : Qt::AlignVCenter;
            switch (grid_.alignment(c, r)) {
                case HAlign::Left:
                    return int(v | Qt::AlignLeft);
                case HAlign::Right:
                    return int(v | Qt::AlignRight);
                case HAlign::Center:
                    return int(v | Qt::AlignHCenter);
            }
            return {};
        }
        case Qt::FontRole: {
            // Only the weight is set, so the delegate takes family and size from the view's font.
            if (!rowEmphasised(r)) return {};
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        case Qt::ForegroundRole: {
            const uint32_t rgb = grid_.textColor(c, r);
            // A stored 0 leaves the colour to the view's palette. Otherwise 0xFF8000, for example,
            // splits into 255, 128 and 0.
            if (rgb == 0) return {};
            return QColor(int((rgb >> 16) & 0xff), int((rgb >> 8) & 0xff), int(rgb & 0xff));
        }
        default:
            return {};
    }
}

bool GridTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::EditRole) return false;
    const int c = gridCol(index.column()), r = gridRow(index.row());
    const QString text = value.toString();
    // An editor closed without a change leaves the cell alone (keeps a formula, a precision).
    if (text == data(index, Qt::EditRole).toString()) return true;
    if (!grid_.acceptsInput(c, r, text)) return false;
    grid_.setText(c, r, text);  // announces the change through gridChanged
    return true;
}

Qt::ItemFlags GridTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (grid_.interaction().editable &&
        grid_.cellFormat(gridCol(index.column()), gridRow(index.row())).type !=
            CellType::StaticText)
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant GridTableModel::headerData(int section, Qt::Orientation o, int role) const {
    if (role != Qt::DisplayRole) return QAbstractTableModel::headerData(section, o, role);
    if (o == Qt::Horizontal) {
        if (section < 0 || section >= cols_) return {};
        return grid_.colHeaderText(gridCol(section));
    }
    if (section < 0 || section >= rows_) return {};
    return grid_.rowHeaderText(gridRow(section));
}

void GridTableModel::gridChanged(const GridChange& ch) {
    const int rows = std::max(0, grid_.maxRows() - firstRow_ + 1);
    const int cols = std::max(0, grid_.maxCols() - firstCol_ + 1);
    // The counts are compared before the kind is looked at, so a change of size is caught whatever
    // the notification says. The new counts are stored between begin and end, as Qt requires, and
    // the reset replaces the finer signals.
    if (rows != rows_ || cols != cols_) {
        beginResetModel();
        rows_ = rows;
        cols_ = cols;
        endResetModel();
        emit sizesChanged();
        return;
    }
    // With no rows or no columns, index(0, 0) would be invalid and a header range would end at -1.
    if (rows_ == 0 || cols_ == 0) return;
    switch (ch.kind) {
        case GridChange::Kind::Cells:
        case GridChange::Kind::RowsMoved:
        case GridChange::Kind::ColsMoved: {
            const Block& b = ch.block;
            int c1 = b.allCols() ? 0 : viewCol(b.col1),
                c2 = b.allCols() ? cols_ - 1 : viewCol(b.col2);
            int r1 = b.allRows() ? 0 : viewRow(b.row1),
                r2 = b.allRows() ? rows_ - 1 : viewRow(b.row2);
            // The block can reach outside the shown part. With a first row of 72, rows 70 to 75
            // become -2 to 3 and are cut to 0 to 3; rows 1 to 10 end at -62, so no dataChanged is
            // sent.
            c1 = std::max(c1, 0);
            r1 = std::max(r1, 0);
            c2 = std::min(c2, cols_ - 1);
            r2 = std::min(r2, rows_ - 1);
            if (c1 <= c2 && r1 <= r2) emit dataChanged(index(r1, c1), index(r2, c2));
            if (ch.kind != GridChange::Kind::Cells) emit sizesChanged();  // sizes moved too
            break;
        }
        case GridChange::Kind::Sizes: {
            // A width or a height set during a run of a full grid: only those sections are
            // looked at, not the grid's 10,000 rows.
            const Block& b = ch.block;
            // These two signals carry grid numbers that are not cut to the shown part; a receiver
            // has to convert and clip them.
            if (b.allRows() && !b.allCols())
                emit widthsChanged(b.col1, b.col2);
            else if (b.allCols() && !b.allRows())
                emit heightsChanged(b.row1, b.row2);
            else
                emit sizesChanged();
            break;
        }
        case GridChange::Kind::Headers:
            emit headerDataChanged(Qt::Horizontal, 0, cols_ - 1);
            emit headerDataChanged(Qt::Vertical, 0, rows_ - 1);
            break;
        case GridChange::Kind::All:
            emit dataChanged(index(0, 0), index(rows_ - 1, cols_ - 1));
            emit headerDataChanged(Qt::Horizontal, 0, cols_ - 1);
            emit headerDataChanged(Qt::Vertical, 0, rows_ - 1);
            emit sizesChanged();
            break;
    }
}

void GridTableModel::topLeftChanged(int leftCol, int topRow) {
    emit gridTopLeftChanged(leftCol, topRow);
}
void GridTableModel::selectionChanged() { emit gridSelectionChanged(); }

}  // namespace vl::grid
