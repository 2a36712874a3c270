/*
 * Shows a GridModel in a GridView and checks that the two stay in step in both directions: changes
 * to the grid must reach the view, and scrolling, resizing, clicking, dropping and typing in the
 * view must reach the grid or come out as signals in grid coordinates. Most tests share a fixture
 * whose view starts at column 4, row 72, so section 0 of the view is not column or row 1 of the
 * grid, and an observer that pushes scrolling back to that corner. Separate tests compare the font
 * measurer with Qt's own text widths and look at a view that starts at the first cell.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include "grid/grid_model.h"
#include "grid/view/font_measurer.h"
#include "grid/view/grid_view.h"

namespace vl::grid {
namespace {

// A report-like grid shown from column 4 / row 72, with a listener that snaps back to
// (4, 72) like the report's scroll guard does.
class ReportViewTest : public ::testing::Test {
  protected:
    // Scrolls the grid again from inside its own notification. This ends because a notification
    // for (4, 72) itself fails the condition. The active cell is set first, since the scroll call
    // goes by it.
    struct Guard : GridObserver {
        GridModel* g = nullptr;
        int snaps = 0;
        void gridChanged(const GridChange&) override {}
        void topLeftChanged(int c, int r) override {
            if (r < 72 || c < 4) {
                ++snaps;
                g->setActiveCell(4, 72);
                g->scrollActiveToTopLeft();
            }
        }
    };

    void SetUp() override {
        // The order matters: the text format for rows 1 to 72 replaces the number format set for
        // all cells, so row 73 and below keep two decimals.
        grid.setCellFormat(Block::all(), CellFormat::number(2));
        grid.setCellFormat(Block::rows(1, 72), CellFormat::text(5000, true));
        grid.setHeaderOrigin(4, 72);
        grid.setText(4, 72, "Region");
        grid.setText(5, 72, "Sum of Sales");
        grid.setText(4, 73, "East");
        grid.setNumber(5, 73, 12.5);
        // The guard uses this pointer in its callback, so it is set before the guard is
        // registered.
        guard.g = &grid;
        grid.addObserver(&guard);
        view = std::make_unique<GridView>(grid, 4, 72);
        view->resize(640, 400);
        view->show();
        // The tests rely on cell rectangles, scroll bars and mouse events, so they wait until the
        // window is really on screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }
    // The view refers to the grid and goes first. The guard is declared after the grid and so
    // destroyed before it; unregistering it here keeps the grid from holding a dangling observer.
    void TearDown() override {
        view.reset();
        grid.removeObserver(&guard);
    }
    // Takes grid coordinates and gives a point in the viewport: (5, 73) is row 1, column 1 of the
    // view.
    QPoint cellCenter(int gridCol, int gridRow) {
        auto* m = view->tableModel();
        return view->visualRect(m->index(m->viewRow(gridRow), m->viewCol(gridCol))).center();
    }

    GridModel grid;
    Guard guard;
    std::unique_ptr<GridView> view;
};

TEST_F(ReportViewTest, ShowsFromColumnFourAndRowSeventyTwo) {
    QAbstractItemModel* m = view->model();
    // The 71 rows above row 72 and the 3 columns left of column 4 are not part of the view's
    // model.
    EXPECT_EQ(m->rowCount(), 10000 - 71);
    EXPECT_EQ(m->columnCount(), 500 - 3);
    EXPECT_EQ(m->headerData(0, Qt::Horizontal).toString(), "A");
    // Headers count from the header origin: sections 0 to 25 are A to Z, so 26 is the first with
    // two letters.
    EXPECT_EQ(m->headerData(26, Qt::Horizontal).toString(), "AA");
    EXPECT_EQ(m->headerData(0, Qt::Vertical).toString(), "1");
    EXPECT_EQ(m->headerData(1, Qt::Vertical).toString(), "2");
    EXPECT_EQ(m->index(0, 0).data().toString(), "Region");
    EXPECT_EQ(m->index(1, 1).data().toString(), "12.50");
    EXPECT_EQ(view->cellAt(cellCenter(5, 73)), std::make_pair(5, 73));
    grid.setNumber(5, 74, 3);  // model changes reach the view
    EXPECT_EQ(m->index(2, 1).data().toString(), "3.00");
}

TEST_F(ReportViewTest, ScrollGuardKeepsSetupAreaOut) {
    EXPECT_EQ(grid.topRow(), 72);
    EXPECT_EQ(grid.leftCol(), 4);
    // The scroll bars count sections, not pixels, from the view's first cell: 72 + 100 = 172 here,
    // and 4 + 3 = 7 for the columns.
    view->verticalScrollBar()->setValue(100);
    EXPECT_EQ(grid.topRow(), 172);
    view->horizontalScrollBar()->setValue(3);
    EXPECT_EQ(grid.leftCol(), 7);
    // Code that scrolls into the setup area ends at (4, 72) again.
    grid.setTopLeft(1, 1);
    EXPECT_EQ(grid.topRow(), 72);
    EXPECT_EQ(grid.leftCol(), 4);
    EXPECT_EQ(view->verticalScrollBar()->value(), 0);
    EXPECT_EQ(view->horizontalScrollBar()->value(), 0);
    // How many notifications one scroll causes is left open; at least one must have reached the
    // guard.
    EXPECT_GE(guard.snaps, 1);
    // A row below 72 is honoured.
    grid.setTopLeft(4, 300);
    // 300 - 72 = 228 sections below the first.
    EXPECT_EQ(view->verticalScrollBar()->value(), 228);
    EXPECT_EQ(grid.topRow(), 300);
}

TEST_F(ReportViewTest, WidthsGoBothWays) {
    // An inch has 1440 twips, so a pixel at 96 dpi is 15 twips and 3000 / 15 = 200.
    grid.setColWidth(5, 3000);  // 200 px at 96 dpi
    EXPECT_EQ(view->columnWidth(1), view->pixels(3000));
    view->horizontalHeader()->resizeSection(0, 100);  // as a user drag ends
    EXPECT_EQ(grid.colWidth(4), view->twips(100));
    // Section 1 is grid row 73.
    view->verticalHeader()->resizeSection(1, 40);
    EXPECT_EQ(grid.rowHeight(73), view->twips(40));
    // The measurer of the window's font is in the model: longer texts measure wider.
    EXPECT_GT(grid.textWidth("Sum of Sales"), grid.textWidth("Sum"));
    EXPECT_GT(grid.textWidth("W"), 0);
}

// The view's sections, the row headers' width and the letters' height stay those of the
// grid through every kind of size change, and the headers' resize modes those of the
// grid's interaction settings, also for sections made after the settings changed.
TEST_F(ReportViewTest, SizesAndResizeModesFollowTheGrid) {
    GridTableModel* m = view->tableModel();
    QHeaderView* cols = view->horizontalHeader();
    QHeaderView* rows = view->verticalHeader();
    auto expectShown = [&](const char* step) {
        SCOPED_TRACE(step);
        // Mismatches are counted and reported once per step; an EXPECT for each of thousands of
        // sections would bury the output.
        int wrong = 0;
        for (int s = 0; s < m->columnCount(); ++s)
            if (view->columnWidth(s) != view->pixels(grid.colWidth(m->gridCol(s)))) ++wrong;
        for (int s = 0; s < m->rowCount(); ++s)
            if (view->rowHeight(s) != view->pixels(grid.rowHeight(m->gridRow(s)))) ++wrong;
        EXPECT_EQ(wrong, 0);
        // Column 0 of the grid stands for the row headers and row 0 for the column letters. Even
        // at size 0 a header keeps one pixel.
        EXPECT_EQ(rows->width(), std::max(1, view->pixels(grid.colWidth(0))));
        EXPECT_EQ(cols->height(), std::max(1, view->pixels(grid.rowHeight(0))));
    };
    auto expectModes = [&](QHeaderView::ResizeMode c, QHeaderView::ResizeMode r) {
        EXPECT_EQ(cols->sectionResizeMode(0), c);
        // The last section is looked at as well because it is among those added when the capacity
        // grows.
        EXPECT_EQ(cols->sectionResizeMode(cols->count() - 1), c);
        EXPECT_EQ(rows->sectionResizeMode(0), r);
        EXPECT_EQ(rows->sectionResizeMode(rows->count() - 1), r);
    };
    grid.setColWidth(6, 2000);
    grid.setRowHeight(80, 500);
    grid.setRowHeight(72, 400);
    grid.setColWidth(0, 1000);
    grid.setRowHeight(0, 450);
    expectShown("single sections and the headers");
    grid.setColWidth(kAll, 1500);
    grid.setRowHeight(kAll, 300);
    expectShown("all columns and all rows");
    grid.setRowHeight(100, 600);
    grid.setColWidth(9, 2500);
    // Sizes set just before, at row 100 and column 9, lie beyond the insert and the delete, so the
    // view has to follow sections whose sizes move.
    grid.insertRows(90, 2);
    grid.deleteCols(7, 7);
    expectShown("rows and columns moved");
    // The sizes change while repainting is off, so the view must catch up by the time it is
    // resumed.
    grid.suspendRepaint();
    grid.setColWidth(12, 900);
    grid.setRowHeight(75, 700);
    grid.resumeRepaint();
    expectShown("changed while repainting was suspended");

    expectModes(QHeaderView::Interactive, QHeaderView::Interactive);
    InteractionSettings fixed;
    fixed.userResizeCols = fixed.userResizeRows = false;
    grid.setInteraction(fixed);
    expectModes(QHeaderView::Fixed, QHeaderView::Fixed);
    // Shrinking and then growing forces new sections while resizing is switched off; they must
    // come up Fixed rather than with the header's default mode.
    grid.setMaxRows(5000);
    grid.setMaxCols(200);
    grid.setRowHeight(4999, 800);
    grid.setMaxRows(10000);  // new sections
    grid.setMaxCols(500);
    expectModes(QHeaderView::Fixed, QHeaderView::Fixed);
    expectShown("capacity changed");
    InteractionSettings rowsOnly = fixed;
    rowsOnly.userResizeRows = true;
    grid.setInteraction(rowsOnly);
    expectModes(QHeaderView::Fixed, QHeaderView::Interactive);
}

TEST_F(ReportViewTest, HeaderClickSelectsWholeColumns) {
    // Section 2 is grid column 4 + 2 = 6.
    const QPoint p(view->horizontalHeader()->sectionViewportPosition(2) + 5, 5);
    QTest::mouseClick(view->horizontalHeader()->viewport(), Qt::LeftButton, {}, p);
    ASSERT_TRUE(grid.hasSelection());
    EXPECT_TRUE(grid.selection().allRows());
    EXPECT_EQ(grid.selection().col1, 6);
    EXPECT_EQ(grid.selection().col2, 6);
    // A selection made by code shows in the view.
    grid.setSelection(Block::range(4, 73, 5, 74));
    // Row 2, column 1 of the view is grid cell (5, 74), the selection's last corner; the row below
    // it lies outside.
    EXPECT_TRUE(view->selectionModel()->isSelected(view->model()->index(2, 1)));
    EXPECT_FALSE(view->selectionModel()->isSelected(view->model()->index(3, 1)));
}

TEST_F(ReportViewTest, DropsAndDoubleClicksReportGridCells) {
    QSignalSpy drops(view.get(), &GridView::itemDropped);
    QSignalSpy dbl(view.get(), &GridView::cellDoubleClicked);
    QMimeData mime;
    mime.setText("Region");
    const QPoint at = cellCenter(5, 73);
    // The events are sent straight to the viewport, so no real drag is needed. The drop must
    // report the grid cell under the point as well as the point itself.
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::ShiftModifier);
    QApplication::sendEvent(view->viewport(), &drop);
    ASSERT_EQ(drops.count(), 1);
    EXPECT_EQ(drops[0][0].toInt(), 5);
    EXPECT_EQ(drops[0][1].toInt(), 73);
    EXPECT_EQ(drops[0][2].toPoint(), at);
    EXPECT_EQ(drops[0][3].toString(), "Region");

    // Data without text must be turned down on entering.
    QMimeData noText;
    noText.setData("application/x-other", "x");
    QDragEnterEvent other(at, Qt::CopyAction, &noText, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &other);
    EXPECT_FALSE(other.isAccepted());

    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cellCenter(4, 72));
    ASSERT_EQ(dbl.count(), 1);
    EXPECT_EQ(dbl[0][0].toInt(), 4);
    EXPECT_EQ(dbl[0][1].toInt(), 72);
    EXPECT_FALSE(view->isEditing());  // a double click does not edit
}

TEST_F(ReportViewTest, ArrowLeavesEditingAndNoClipboard) {
    auto* m = view->tableModel();
    view->setFocus();
    view->setCurrentIndex(m->index(m->viewRow(74), m->viewCol(5)));
    view->edit(view->currentIndex());
    // The editor is found through the keyboard focus, which is why the view is given the focus
    // before editing starts.
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(view->isEditing());
    editor->setText("42");
    // One key press has to do three things: store the entry, close the editor and move the active
    // cell from row 74 to 75. The entry then shows in the cell's format, as "42.00".
    QTest::keyClick(editor, Qt::Key_Down);
    EXPECT_FALSE(view->isEditing());
    EXPECT_EQ(grid.text(5, 74), "42.00");
    EXPECT_EQ(grid.activeRow(), 75);
    EXPECT_EQ(grid.activeCol(), 5);

    // Entries the cell type refuses leave the cell as it was.
    grid.setCellFormat(Block::cell(5, 76), CellFormat::number(2, false, false, 0, 10));
    // 11 is above the format's upper bound of 10, so setData must report failure and the cell must
    // stay empty.
    EXPECT_FALSE(m->setData(m->index(m->viewRow(76), m->viewCol(5)), "11", Qt::EditRole));
    EXPECT_EQ(grid.text(5, 76), "");

    // Closing an editor unchanged keeps a formula and the full number.
    grid.setNumber(6, 73, 1.23456);
    grid.setFormula(Block::cell(7, 73), "F73*2");
    // Writes back exactly what the edit role returned, as an editor closed without typing does.
    // Taking that as a new entry would replace the formula by its text or value, or cut the number
    // to its shown decimals.
    for (int c : {6, 7}) {
        const QModelIndex i = m->index(m->viewRow(73), m->viewCol(c));
        EXPECT_TRUE(m->setData(i, i.data(Qt::EditRole), Qt::EditRole));
    }
    EXPECT_EQ(grid.value(6, 73).number, 1.23456);
    EXPECT_EQ(grid.formula(7, 73), "F73*2");

    QApplication::clipboard()->setText("before");
    // The current cell holds "East". Qt's item views copy the current cell on Ctrl+C by default,
    // so the clipboard stays as it was only if the view suppresses that.
    view->setCurrentIndex(m->index(1, 0));
    QTest::keyClick(view.get(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "before");
}

// A column is fitted to the widest of its texts as the window's font draws them. Texts of
// printable ASCII are measured without shaping where the font neither kerns nor joins
// their neighbouring characters; their widths must be those that shaping gives, also in
// fonts that kern letters and punctuation (DejaVu, URW Gothic: "To", "//", ".-"), and texts
// with other characters are shaped.
TEST(FontMeasurerTest, MeasuresAsTheFontShapes) {
    std::vector<QString> texts = {
        "0",      " ",     "1.",           "-1",   "(1,234.50)",  "$1,000", "12.5%",   "12/25/2026",
        "10:30",  "+7",    "Sum of Sales", "East", "Total 1,234", "1\r22",  "office",  "Waffle",
        "AVATAR", "To.",   "T.",           "-",    "1 1",         "11",     "C001253", "SKU-00278",
        "Straße", "fjord", "L'Oréal",      "yy",   "LT",          "P."};
    uint32_t seed = 12345;
    // A small generator with a fixed seed, relying on unsigned wrap-around, so the same texts are
    // measured in each run.
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
    const QString digits = QStringLiteral("0123456789.,-+$%()/: ");
    QString ascii;
    for (char16_t c = 0x20; c < 0x7f; ++c) ascii += QChar(c);
    for (const QString& chars : {digits, ascii}) {
        for (int i = 0; i < 3000; ++i) {
            QString t;
            // The low bits of such a generator repeat after short periods, so the character is
            // picked from the higher ones.
            for (int n = 1 + int(next() % 14); n > 0; --n)
                t += chars[int((next() >> 8) % chars.size())];
            texts.push_back(t);
        }
    }
    // Amounts from -5,000.00 to 14,999.99 with group separators, formatted in a fixed locale so
    // the machine's settings do not matter.
    for (int i = 0; i < 2000; ++i)
        texts.push_back(
            QLocale(QLocale::English).toString(double(int(next() % 2000000)) / 100 - 5000, 'f', 2));
    // The empty name keeps the application's font. Where a family is not installed Qt substitutes
    // another, and the comparison still holds because both sides are built from the same QFont.
    for (const QString& family : {QString(), QStringLiteral("DejaVu Serif"),
                                  QStringLiteral("DejaVu Sans Mono"), QStringLiteral("URW Gothic"),
                                  QStringLiteral("Nimbus Roman"), QStringLiteral("Nimbus Sans")}) {
        for (const bool bold : {false, true}) {
            QFont f = QApplication::font();
            if (!family.isEmpty()) f.setFamily(family);
            f.setPointSize(11);
            f.setBold(bold);
            SCOPED_TRACE(qPrintable(f.toString()));
            const FontMeasurer m(f, 96);
            const QFontMetricsF shaped(f);
            int wrong = 0;
            QString first;
            for (const QString& t : texts) {
                double widest = 0;
                // A carriage return breaks the line just as a line feed does, and the widest line
                // counts: "1\r22" is as wide as "22". The text is copied first because replace()
                // changes it in place.
                for (const QString& line : QString(t).replace("\r", "\n").split('\n'))
                    widest = std::max(widest, shaped.horizontalAdvance(line));
                // 15 twips per pixel at 96 dpi, rounded once at the end: 34.5 pixels give 518,
                // from 517.5. Rounding to whole pixels first would give a different result.
                if (m.textWidthTwips(t) != int(std::lround(widest * 15))) {
                    if (wrong++ == 0) first = t;
                }
            }
            EXPECT_EQ(wrong, 0) << "first: \"" << qPrintable(first) << "\"";
        }
    }
}

TEST(BrowserView, ShowsFromFirstCell) {
    GridModel g;
    g.setText(1, 1, "Key");
    // The view is never shown; its model can be read without a window. The grid is declared first
    // so that it outlives the view.
    GridView v(g, 1, 1);
    EXPECT_EQ(v.model()->rowCount(), 10000);
    EXPECT_EQ(v.model()->index(0, 0).data().toString(), "Key");
    EXPECT_EQ(v.model()->headerData(0, Qt::Horizontal).toString(), "A");
    g.setMaxRows(50);  // a capacity change resets the adapter
    EXPECT_EQ(v.model()->rowCount(), 50);
}

}  // namespace
}  // namespace vl::grid
