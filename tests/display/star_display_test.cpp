// The family display's widgets on the offscreen platform, over the sample warehouse.
#include "display/star_display.h"

#include <QApplication>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabBar>

#include <gtest/gtest.h>

#include "layout/column_build.h"
#include "layout/report_grid.h"
#include "reports/restart.h"
#include "tests/metadata/meta_fixture.h"
#include "tests/support/idle_column_host.h"
#include "tests/support/idle_restart_report.h"

namespace {

using namespace vl::display;
using vl::layout::Rect;

// Cuts fractions off rather than rounding, so a layout value of 10.9 would become pixel 10.
QRect px(const Rect& r) { return QRect(int(r.left), int(r.top), int(r.width), int(r.height)); }

QStringList entries(QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
}

// Three backslashes once the C++ escapes are resolved. In a base group cell they close the join
// text, and a study's name may follow them; in a header value they stand between the group and the
// study.
const QString kBs = "\\\\\\";

// The display over a real family and grid; the report around the grid records what the
// display asked of it.
struct DisplayFixture : ReportEdits {
    explicit DisplayFixture(const QString& dir) : fx(dir), grid(*fx.handler) {
        // The fixture passes itself as the ReportEdits, so the display's requests to the report
        // end up in the overrides below. The empty callbacks are filled in before the display is
        // built from `s`.
        DisplayServices s{*fx.handler, fx.app, fx.settings, *fx.connection, fx.model, &grid, *this,
                          {},          {},     {}};
        // Only records the values and the source widget. A real QDrag would run an event loop of
        // its own until the user drops.
        s.startDrag = [this](const DragValues& v, QWidget* source) {
            drags.push_back(v);
            dragSources << source->objectName();
        };
        s.browse = [this](int d) { browsed << d; };
        s.workAreaHeight = [] { return 1000.0; };  // H = 1000: m = 10, T = 10, D = 380
        star = std::make_unique<StarDisplay>(s);
        star->resize(1000, 400);
        // isVisible() is true only when the ancestors are shown as well, so the visibility checks
        // in the tests need the display itself on screen.
        star->show();
        fx.meta->OpenMetaWkSpc();
        fx.connection->OpenEnvironment();
    }
    // Runs the real family read with the star display as its display, so a successful read leaves
    // the panels built and filled from the model. The tests call it first, and again to load
    // another family.
    bool read(const QString& family) {
        fx.app.familyName = family;
        vl::FamilyServices fs{*fx.handler, fx.app,        fx.ui,      *fx.meta, *fx.connection,
                              fx.model,    fx.dateFields, star.get(), {}};
        return vl::readfamily(fs);
    }
    // Selects a tab of panel i as a click on the strip would.
    void replaceGroupName(int c, const QString& kind) override {
        // Column 5 with kind "Base" is recorded as "5Base". The record is made even when no
        // `replace` callback is set.
        replaced << QString::number(c) + kind;
        if (replace) replace(c, kind);
    }
    void fillInGroupPanel() override { ++groupPanelFills; }
    void buildColLabels(bool reset) override { labels << reset; }
    void enableRemoveStudy(bool on) override { removeStudyEnabled = on; }
    // Sends the tab bar's signal without a mouse click, so the bar does not change its current tab
    // by itself. A test that then checks currentIndex() sees what the display's handler did.
    void clickTab(int i, int tab) { emit star->dimTabs(i)->tabBarClicked(tab); }
    // Makes the entry current without clicking it. The text must match exactly one entry in full,
    // so a study needs its description too.
    void selectEntry(int i, const QString& text) {
        QListWidget* list = star->dimensionList(i);
        auto found = list->findItems(text, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << text.toStdString();
        list->setCurrentItem(found.first());
    }

    // The order matters: the grid is built on fx's handler and the display refers to both, and
    // destruction runs the other way round, display first.
    vltest::MetaFixture fx;
    vl::layout::ReportGrid grid;
    std::unique_ptr<StarDisplay> star;
    QStringList replaced;
    std::function<void(int column, const QString& kind)> replace;  // besides the record
    int groupPanelFills = 0;
    // One entry for each buildColLabels() call, so the list shows both how often it was asked for
    // and with which `reset`.
    QList<bool> labels;
    bool removeStudyEnabled = false;
    std::vector<DragValues> drags;
    QStringList dragSources;
    QList<int> browsed;
};

TEST(StarDisplay, FourDimensionsFillTheFourCorners) {
    DisplayFixture d("display_four");
    ASSERT_TRUE(d.read(vl::sample::kInventoryFamily));
    StarDisplay& s = *d.star;
    // Fatal, because the loop below indexes four panels.
    ASSERT_EQ(s.panelCount(), 4);
    EXPECT_FALSE(d.fx.model.singleDimension);
    EXPECT_TRUE(s.factPanel()->isVisible());
    // At a width of 1000 the fact panel starts at 0.4 of it and takes 0.2, which puts it between
    // the two columns of dimension panels.
    EXPECT_EQ(s.factPanel()->geometry(), QRect(400, 10, 200, 380));
    EXPECT_EQ(entries(s.familyList()), d.fx.model.factList);
    EXPECT_EQ(s.familyList()->item(s.familyList()->count() - 1)->text(), "Report Columns*");
    // Two panels and a margin share the height of 380: (380 - 10) / 2 = 185, and the lower row
    // starts at 10 + 185 + 10 = 205. The right column starts at 0.7 of the width and ends a margin
    // before the edge: 700 + 290 = 990.
    const QRect corners[4] = {
        {10, 10, 290, 185}, {700, 10, 290, 185}, {10, 205, 290, 185}, {700, 205, 290, 185}};
    const QStringList names{"PERIOD", "PRODUCT", "STORE", "SUPPLIER"};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(s.dimensionPanel(i)->isVisible());
        EXPECT_EQ(s.dimensionPanel(i)->geometry(), corners[i]);
        EXPECT_TRUE(s.expandButton(i)->isVisible());
        EXPECT_TRUE(s.joinLineVisible(i));
        EXPECT_EQ(s.legendLabel(i)->text(), names[i] + ": ");  // no base group yet
        EXPECT_EQ(d.fx.model.dimensions[i].selectedTab, "Fields");
        EXPECT_EQ(s.dimTabs(i)->currentIndex(), 0);
        // The widget must sit where the computed layout puts it, cut to whole pixels.
        EXPECT_EQ(s.dimensionList(i)->geometry(), px(s.panelLayout(i).list));
        EXPECT_FALSE(s.studyControl(i, "Union")->isVisible());
    }
    EXPECT_FALSE(s.dimensionNames()->isVisible());
    EXPECT_TRUE(entries(s.dimensionList(2)).contains("SALES_REGION"));
    EXPECT_TRUE(entries(s.dimensionList(1)).contains("CATEGORY"));
}

TEST(StarDisplay, FiveDimensionsShowOnePanelWithTheDimensionList) {
    DisplayFixture d("display_five");
    ASSERT_TRUE(d.read(vl::sample::kSalesFamily));
    StarDisplay& s = *d.star;
    ASSERT_EQ(s.panelCount(), 5);
    EXPECT_TRUE(d.fx.model.singleDimension);
    // With one dimension panel shown, the fact panel moves to the left edge and that panel takes
    // the right side, from 510 to 990.
    EXPECT_EQ(s.factPanel()->geometry(), QRect(10, 10, 290, 380));
    QListWidget* ss = s.dimensionNames();
    EXPECT_EQ(entries(ss), (QStringList{"PERIOD", "PRODUCT", "STORE", "PROMOTION", "CUSTOMER"}));
    EXPECT_TRUE(ss->isVisible());
    // There is one dimension list for all the panels. It is a child of the panel on show and has
    // to change parents when another dimension is chosen, or it would be hidden along with the old
    // panel.
    EXPECT_EQ(ss->parentWidget(), s.dimensionPanel(0));
    EXPECT_EQ(ss->geometry(), QRect(10, 86, 120, 284));
    EXPECT_EQ(ss->currentRow(), 0);
    EXPECT_TRUE(s.dimensionPanel(0)->isVisible());
    EXPECT_EQ(s.dimensionPanel(0)->geometry(), QRect(510, 10, 480, 380));
    // The other four panels exist and have their own widgets; they are just not shown.
    for (int i = 1; i < 5; ++i) EXPECT_FALSE(s.dimensionPanel(i)->isVisible()) << i;
    EXPECT_FALSE(s.expandButton(0)->isVisible());
    EXPECT_EQ(s.legendLabel(0)->text(), "Dimensions");
    EXPECT_TRUE(entries(s.dimensionList(0)).contains("Period_Date"));  // re-cased
    EXPECT_TRUE(s.joinLineVisible(0));

    // Choosing STORE in the list moves the panel, the list and the join line to it.
    ss->setCurrentRow(2);
    EXPECT_EQ(s.state().currentPanel, 2);
    EXPECT_TRUE(s.dimensionPanel(2)->isVisible());
    EXPECT_FALSE(s.dimensionPanel(0)->isVisible());
    EXPECT_EQ(ss->parentWidget(), s.dimensionPanel(2));
    EXPECT_TRUE(ss->isVisible());
    EXPECT_TRUE(s.joinLineVisible(2));
    EXPECT_FALSE(s.joinLineVisible(0));
    EXPECT_TRUE(entries(s.dimensionList(2)).contains("Sales_Region"));
    EXPECT_GT(s.joinLine(2).y2, s.joinLine(0).y2);  // points further down the list

    // The browse button browses the dimension chosen in the list.
    s.browseButton(2)->click();
    // Comparing the whole list also proves that one click makes one call.
    EXPECT_EQ(d.browsed, QList<int>{2});
}

TEST(StarDisplay, ExpandAndReduceKeepTheTabs) {
    DisplayFixture d("display_expand");
    ASSERT_TRUE(d.read(vl::sample::kInventoryFamily));
    StarDisplay& s = *d.star;
    d.clickTab(2, 1);  // GROUPS of STORE
    EXPECT_EQ(d.fx.model.dimensions[2].selectedTab, "Groups");
    EXPECT_EQ(d.fx.app.currentOperation, "Select Groups Tab");

    // Expanding borrows the one-panel layout for a family of four: the same rectangles as with
    // five dimensions, and the other three panels hidden.
    s.expandButton(2)->click();
    EXPECT_TRUE(s.state().expanded);
    EXPECT_EQ(s.state().expandedIndex, 2);
    EXPECT_EQ(s.expandButton(2)->text(), "Reduce");
    EXPECT_EQ(d.fx.model.dimensions[2].selectedTab, "Groups");  // not reset
    EXPECT_EQ(s.dimTabs(2)->currentIndex(), 1);
    EXPECT_TRUE(s.factPanel()->isVisible());
    EXPECT_EQ(s.factPanel()->geometry(), QRect(10, 10, 290, 380));
    EXPECT_EQ(s.dimensionPanel(2)->geometry(), QRect(510, 10, 480, 380));
    for (int i : {0, 1, 3}) EXPECT_FALSE(s.dimensionPanel(i)->isVisible()) << i;
    EXPECT_TRUE(s.joinLineVisible(2));
    EXPECT_FALSE(s.joinLineVisible(0));
    EXPECT_TRUE(entries(s.dimensionList(2)).contains("West Region"));

    d.clickTab(2, 2);  // STUDIES: the study controls show in the expanded panel
    for (const char* name : {"FirstStudyArg", "SecondStudyArg", "Union", "Intersection",
                             "Difference", "CreateStudy", "DeleteStudy"}) {
        EXPECT_TRUE(s.studyControl(2, name)->isVisible()) << name;
        // Being visible is not enough: the controls must belong to the expanded panel.
        EXPECT_EQ(s.studyControl(2, name)->parentWidget(), s.dimensionPanel(2));
    }
    EXPECT_EQ(s.studyControl(2, "FirstStudyArg")->geometry().top(), 161);
    EXPECT_EQ(entries(s.dimensionList(2)), QStringList{"WESTSTORES: Stores of the West region"});

    s.expandButton(2)->click();
    EXPECT_FALSE(s.state().expanded);
    EXPECT_EQ(s.state().expandedIndex, -1);
    EXPECT_EQ(s.expandButton(2)->text(), "Expand");
    // Every panel refilled its list; the last one was a FIELDS tab.
    EXPECT_EQ(d.fx.app.currentOperation, "Select Fields Tab");
    // Each panel refills from its own remembered tab, so STORE is still on STUDIES although the
    // last operation recorded is a FIELDS one.
    EXPECT_EQ(d.fx.model.dimensions[2].selectedTab, "Studies");
    EXPECT_EQ(s.dimTabs(2)->currentIndex(), 2);
    EXPECT_EQ(d.fx.model.dimensions[0].selectedTab, "Fields");
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(s.dimensionPanel(i)->isVisible()) << i;
    EXPECT_EQ(s.dimensionPanel(2)->geometry(), QRect(10, 205, 290, 185));
    // STUDIES is still the selected tab, but the reduced panel does not show the study controls.
    EXPECT_FALSE(s.studyControl(2, "Union")->isVisible());
}

TEST(StarDisplay, ListsComeFromTheGroupTablesAndTheStudyDictionary) {
    DisplayFixture d("display_lists");
    ASSERT_TRUE(d.read(vl::sample::kInventoryFamily));
    StarDisplay& s = *d.star;
    d.clickTab(1, 1);
    QStringList groups = entries(s.dimensionList(1));
    // Sorted first, so the test does not depend on the order in which the group table returns its
    // rows.
    groups.sort();
    EXPECT_EQ(groups, (QStringList{"All Products", "Beverages", "Kids' Snacks", "Leading Brands",
                                   "Premium Items"}));
    // The text colour tells the tabs apart: blue for groups, and black again once FIELDS is back.
    EXPECT_EQ(s.dimensionList(1)->palette().color(QPalette::Text), QColor(Qt::blue));
    EXPECT_EQ(d.fx.handler->state().lastActions[0], "Main Form Groups Tab Click (1)");
    d.clickTab(1, 2);
    // PRODUCT has no study in the sample, so the group names must be gone from the list rather
    // than left standing.
    EXPECT_TRUE(entries(s.dimensionList(1)).isEmpty());
    d.clickTab(2, 2);
    EXPECT_EQ(entries(s.dimensionList(2)), QStringList{"WESTSTORES: Stores of the West region"});
    d.clickTab(2, 0);
    EXPECT_TRUE(entries(s.dimensionList(2)).contains("STORE_TYPE"));
    EXPECT_EQ(s.dimensionList(2)->palette().color(QPalette::Text), QColor(Qt::black));
}

// A press on a selected entry and a move past the drag distance, as the user drags.
void dragEntry(QListWidget* list, int row, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    // visualItemRect() is in viewport coordinates, and item views receive their mouse events
    // through the viewport, so the events are sent there and not to the list.
    const QRect r = list->visualItemRect(list->item(row));
    const QPointF at = r.center();
    QWidget* vp = list->viewport();
    QMouseEvent press(QEvent::MouseButtonPress, at, vp->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, mods);
    QApplication::sendEvent(vp, &press);
    // A move shorter than startDragDistance() still counts as a click, so the pointer goes five
    // pixels beyond it.
    const QPointF to = at + QPointF(QApplication::startDragDistance() + 5, 0);
    QMouseEvent move(QEvent::MouseMove, to, vp->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                     mods);
    QApplication::sendEvent(vp, &move);
    // Ends the press, so the list does not carry a held button into the next drag. sendEvent()
    // delivers at once, which means the drag has been recorded by the time this function returns.
    QMouseEvent release(QEvent::MouseButtonRelease, to, vp->mapToGlobal(to), Qt::LeftButton,
                        Qt::NoButton, mods);
    QApplication::sendEvent(vp, &release);
}

TEST(StarDisplay, DragSourcesLeaveTheDragValues) {
    DisplayFixture d("display_drag");
    ASSERT_TRUE(d.read(vl::sample::kInventoryFamily));
    StarDisplay& s = *d.star;
    QListWidget* facts = s.familyList();
    const int last = facts->count() - 1;
    dragEntry(facts, last);
    ASSERT_EQ(d.drags.size(), 1u);
    // "Report Columns*" is the last entry. Its asterisk is dropped, and its position counts from
    // 1, hence last + 1.
    EXPECT_EQ(d.drags[0], (DragValues{"Field", "INVENTORY_FACT", "Report Columns",
                                      "Column Calculation", last + 1, "", -1, false}));
    EXPECT_EQ(d.dragSources.last(), "FamilyList");
    EXPECT_FALSE(facts->item(last)->isSelected());  // deselected as the drag starts

    // MatchFixedString ignores case, so the lookup works however the column name is spelled in the
    // list. The [0] relies on the entry being there.
    const int onHand = facts->row(facts->findItems("QUANTITY_ON_HAND", Qt::MatchFixedString)[0]);
    dragEntry(facts, onHand);
    EXPECT_EQ(d.drags.back().aggregation, "Sum");
    const int calc = facts->row(facts->findItems("Sell Through*", Qt::MatchExactly)[0]);
    dragEntry(facts, calc);
    EXPECT_EQ(d.drags.back().aggregation, "Calculation");
    EXPECT_EQ(d.drags.back().field, "Sell Through");
    // A key column is no measure, so it is dragged without an aggregation.
    const int key = facts->row(facts->findItems("STORE_KEY", Qt::MatchFixedString)[0]);
    dragEntry(facts, key);
    EXPECT_EQ(d.drags.back().aggregation, "");
    // Shift held: no drag from the fact list.
    const size_t before = d.drags.size();
    dragEntry(facts, onHand, Qt::ShiftModifier);
    EXPECT_EQ(d.drags.size(), before);

    // A group dragged with Shift, a study by its name only.
    d.clickTab(2, 1);
    // The same list widget is refilled on each tab click, so the pointer stays good for all three
    // tabs, but row numbers have to be looked up again.
    QListWidget* store = s.dimensionList(2);
    const int west = store->row(store->findItems("West Region", Qt::MatchExactly)[0]);
    dragEntry(store, west, Qt::ShiftModifier);
    EXPECT_EQ(d.drags.back(), (DragValues{"Group", "", "", "", 0, "West Region", 2, true}));
    EXPECT_EQ(d.dragSources.last(), "DimensionList2");
    d.clickTab(2, 2);
    dragEntry(store, 0);
    EXPECT_EQ(d.drags.back(), (DragValues{"Study", "", "", "", 0, "WESTSTORES", 2, false}));
    d.clickTab(2, 0);
    // Which field stands in row 1 does not matter here: the expected name is read from the list
    // itself.
    dragEntry(store, 1);
    EXPECT_EQ(d.drags.back().kind, "Field");
    EXPECT_EQ(d.drags.back().table, "STORE");
    EXPECT_EQ(d.drags.back().field, store->item(1)->text());
    EXPECT_EQ(DragValues::fromMimeText(d.drags.back().toMimeText()), d.drags.back());
}

// A report with one attribute column (4) and one data column (5) whose companion is
// column 5 + S (S = N + 15 = 17): the base group cells of STORE (dimension 2).
void prepareReport(DisplayFixture& d) {
    vl::layout::ReportGrid& g = d.grid;
    g.setColumnCount(2);
    g.setAttributeCount(1);
    // Row 53 of the header, as the tests below read it. It holds the report's current base group
    // for STORE, the value that column groups are compared with.
    g.setHeaderValue(vl::layout::baseGroupRow(2), "All Stores");
    g.SetColField(4, "STORE_NAME");
    for (int c : {5, 22}) {
        g.SetColField(c, "QUANTITY_ON_HAND");
        // The cell reads table, !!!, group, ***, join condition, then the closing backslashes.
        // PRODUCT gets a cell as well, to show that a change to STORE leaves other dimensions
        // alone.
        g.setBaseGroupCell(c, 2, "STORE!!!All Stores***[STORE_KEY]=[STORE_KEY]" + kBs);
        g.setBaseGroupCell(c, 1, "PRODUCT!!!All Products***[PRODUCT_KEY]=[PRODUCT_KEY]" + kBs);
    }
    // A column whose STORE group is another one keeps it.
    g.setBaseGroupCell(23, 2, "STORE!!!East Region***[STORE_KEY]=[STORE_KEY]" + kBs);
    // Result text, there to show that the display clears old results once a base group or study
    // changes.
    g.setCellText(5, 73, "120");
    g.setCellText(4, 73, "Store 1");
}

// A drag of `text` entering `target` and, when the enter is accepted, dropping on it.
bool dropText(QWidget* target, const QString& text) {
    QMimeData mime;
    mime.setText(text);
    QDragEnterEvent enter(QPoint(3, 3), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    // As in a real drag, a widget that refuses the enter gets no drop. The result is therefore
    // false both for a refused enter and for a refused drop.
    if (!enter.isAccepted()) return false;
    QDropEvent drop(QPointF(3, 3), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

TEST(StarDisplay, StudyBoxesTakeOnlyStudies) {
    DisplayFixture d("display_study_drops");
    int created = 0;
    // Set before the read, since it is the read that creates the panels and has to be counted.
    d.star->setPanelsCreated([&] { ++created; });
    ASSERT_TRUE(d.read(vl::sample::kInventoryFamily));
    EXPECT_EQ(created, 1);
    StarDisplay& s = *d.star;
    s.expandButton(2)->click();  // a drawschema that creates nothing
    EXPECT_EQ(created, 1);
    d.clickTab(2, 2);
    auto* first = qobject_cast<QLineEdit*>(s.studyControl(2, "FirstStudyArg"));
    auto* second = qobject_cast<QLineEdit*>(s.studyControl(2, "SecondStudyArg"));
    ASSERT_TRUE(first && second);
    ASSERT_TRUE(first->isVisible());
    // The user cannot type into the box; a study gets there by a drop.
    EXPECT_TRUE(first->isReadOnly());

    const DragValues study{"Study", "", "", "", 0, "WESTSTORES", 2, false};
    const DragValues group{"Group", "", "", "", 0, "West Region", 2, false};
    const DragValues field{"Field", "STORE", "STORE_TYPE", "", 0, "", -1, false};
    struct Case {
        const char* what;
        QString text;
        bool taken;
    } cases[] = {{"a field", field.toMimeText(), false},
                 {"a group", group.toMimeText(), false},
                 {"plain text", "WESTSTORES", false},
                 {"a study", study.toMimeText(), true}};
    // The order counts: the three refused texts come first, while the box is still empty, and the
    // study last. After an accepted drop the box would hold WESTSTORES, and the check for an empty
    // text would fail.
    for (const Case& c : cases) {
        EXPECT_EQ(dropText(first, c.text), c.taken) << c.what;
        EXPECT_EQ(first->text(), c.taken ? "WESTSTORES" : "") << c.what;
    }
    // A drop on the first box must not reach the second.
    EXPECT_TRUE(second->text().isEmpty());
    // The handlers themselves refuse the same.
    EXPECT_FALSE(s.SecondStudyArg_DragDrop(2, group));
    EXPECT_TRUE(second->text().isEmpty());
    // Called directly, without a drag or an enter event, so the refusal above cannot come from the
    // event handling alone.
    EXPECT_TRUE(s.SecondStudyArg_DragDrop(2, {"Study", "", "", "", 0, "BIG", 2, false}));
    EXPECT_EQ(second->text(), "BIG");
    EXPECT_EQ(first->text(), "WESTSTORES");
    // Another STUDIES tab click starts the boxes again.
    d.clickTab(2, 2);
    EXPECT_TRUE(first->text().isEmpty());
    EXPECT_TRUE(second->text().isEmpty());

    // The browse handler can be replaced once the display exists.
    QList<int> replaced;
    s.setBrowse([&](int dim) { replaced << dim; });
    s.browseButton(2)->click();
    EXPECT_EQ(replaced, QList<int>{2});
    // The callback given at construction is no longer called once another has been set.
    EXPECT_TRUE(d.browsed.isEmpty());
}

TEST(StarDisplay, DoubleClickOnAGroupMakesItTheBaseGroup) {
    DisplayFixture d("display_dbl_group");
    ASSERT_TRUE(d.read(vl::sample::kInventoryFamily));
    prepareReport(d);
    StarDisplay& s = *d.star;
    d.clickTab(2, 1);
    // DimensionList_DblClick() gets just the panel's index, so the entry it acts on has to be the
    // list's current one.
    d.selectEntry(2, "West Region");
    s.DimensionList_DblClick(2);
    vl::layout::ReportGrid& g = d.grid;
    EXPECT_EQ(g.headerValue(53), "West Region");
    // Column 5 and its companion 22 named the report's old group, All Stores, and take the new
    // one. Only the group between !!! and *** changes; the table and the join condition stay.
    EXPECT_EQ(g.baseGroupCell(5, 2), "STORE!!!West Region***[STORE_KEY]=[STORE_KEY]" + kBs);
    EXPECT_EQ(g.baseGroupCell(22, 2), "STORE!!!West Region***[STORE_KEY]=[STORE_KEY]" + kBs);
    EXPECT_EQ(g.baseGroupCell(23, 2), "STORE!!!East Region***[STORE_KEY]=[STORE_KEY]" + kBs);
    EXPECT_EQ(g.baseGroupCell(5, 1), "PRODUCT!!!All Products***[PRODUCT_KEY]=[PRODUCT_KEY]" + kBs);
    EXPECT_EQ(g.cellText(5, 73), "");  // results cleared
    // One request for the data column: its companion 22 makes none of its own, and column 23 with
    // another group makes none either.
    EXPECT_EQ(d.replaced, QStringList{"5Base"});
    EXPECT_EQ(d.groupPanelFills, 1);
    EXPECT_EQ(d.labels, QList<bool>{false});
    EXPECT_EQ(s.legendLabel(2)->text(), "STORE: West Region");
    EXPECT_EQ(s.state().currentPanel, 2);
    const auto& actions = d.fx.handler->state().lastActions;
    // Searched for rather than expected at index 0, because the steps after the double click may
    // log actions as well.
    EXPECT_NE(std::find(actions.begin(), actions.end(), "DimensionList_DblClick (2)"),
              actions.end());
    // Repainting must be switched on again at the end, or the grid would stay frozen on screen.
    EXPECT_FALSE(g.model().repaintSuspended());

    // An apostrophe name goes in as it is; a study already applied is kept in column 2.
    g.setHeaderValue(52, "All Products" + kBs + "MYSTUDY");
    d.clickTab(1, 1);
    d.selectEntry(1, "Kids' Snacks");
    s.DimensionList_DblClick(1);
    // The text after the backslashes is carried over, so choosing another base group does not drop
    // the study from the header.
    EXPECT_EQ(g.headerValue(52), "Kids' Snacks" + kBs + "MYSTUDY");
    EXPECT_EQ(g.baseGroupCell(22, 1), "PRODUCT!!!Kids' Snacks***[PRODUCT_KEY]=[PRODUCT_KEY]" + kBs);
}

// The double click through the real column builder, wired as the main window wires it:
// a data column that follows the report's base group takes the new one, a data column
// with a base group of its own keeps it.
TEST(StarDisplay, DoubleClickOnAGroupKeepsAnotherColumnsOwnBaseGroup) {
    DisplayFixture d("display_dbl_own_group");
    ASSERT_TRUE(d.read(vl::sample::kInventoryFamily));
    vl::layout::ReportGrid& g = d.grid;
    g.setDimensionCount(d.fx.model.dimensionCount());
    g.setColumnCount(3);
    g.setAttributeCount(1);
    // S = N + 15 with N = 3 columns, so the companions of columns 5 and 6 are 23 and 24.
    // prepareReport() has two columns and therefore 17.
    const int s = g.stride();  // 18
    g.setHeaderValue(vl::layout::baseGroupRow(2), "All Stores");
    g.SetColField(4, "STORE_NAME");
    const QString all = "STORE!!!All Stores***[STORE_KEY]=[STORE_KEY]" + kBs;
    const QString east = "STORE!!!East Region***[STORE_KEY]=[STORE_KEY]" + kBs;
    const QString west = "STORE!!!West Region***[STORE_KEY]=[STORE_KEY]" + kBs;
    for (int c : {5, 6}) {
        g.SetColField(c, "QUANTITY_ON_HAND");
        g.SetColField(c + s, "QUANTITY_ON_HAND");
        g.SetAtomCount(c, "1");
        // Column 5 and its companion follow the report's All Stores; column 6 and its companion
        // have East Region as a group of their own.
        for (int k : {c, c + s}) g.setBaseGroupCell(k, 2, c == 5 ? all : east);
    }
    vl::NoBusyPointer noBusy;
    vltest::IdleColumnHost columnHost;
    vl::layout::ColumnBuilder builder(g, d.fx.model, &d.fx.dateFields, *d.fx.handler, d.fx.ui,
                                      noBusy, columnHost);
    // The request names only a column and a kind. The new group and its dimension come from the
    // drag values that the double click leaves in the display, so these must be set before the
    // display asks.
    d.replace = [&](int c, const QString& kind) {
        const auto& drag = d.star->dragValues();
        ASSERT_TRUE(drag.has_value());
        builder.ReplaceGroupName(c, kind, drag->group, drag->dimension);
    };
    d.clickTab(2, 1);
    d.selectEntry(2, "West Region");
    d.star->DimensionList_DblClick(2);
    EXPECT_EQ(g.headerValue(vl::layout::baseGroupRow(2)), "West Region");
    EXPECT_EQ(g.baseGroupCell(5, 2), west);
    EXPECT_EQ(g.baseGroupCell(5 + s, 2), west);
    EXPECT_EQ(g.baseGroupCell(6, 2), east);
    EXPECT_EQ(g.baseGroupCell(6 + s, 2), east);
    // Column 6 is not even asked about: the display has left it out before the builder is
    // involved.
    EXPECT_EQ(d.replaced, QStringList{"5Base"});
}

TEST(StarDisplay, DoubleClickOnAStudyAppliesItToEveryDataColumn) {
    DisplayFixture d("display_dbl_study");
    ASSERT_TRUE(d.read(vl::sample::kInventoryFamily));
    prepareReport(d);
    StarDisplay& s = *d.star;
    d.clickTab(2, 2);
    // The list entry includes the description, while the cells below get just the name before the
    // colon.
    d.selectEntry(2, "WESTSTORES: Stores of the West region");
    s.DimensionList_DblClick(2);
    vl::layout::ReportGrid& g = d.grid;
    EXPECT_EQ(g.headerValue(53), "All Stores" + kBs + "WESTSTORES");
    // The cell already ends in backslashes, so the name is simply appended. The header value had
    // none and gets them together with the name. The base group itself stays All Stores in both.
    EXPECT_EQ(g.baseGroupCell(5, 2),
              "STORE!!!All Stores***[STORE_KEY]=[STORE_KEY]" + kBs + "WESTSTORES");
    EXPECT_EQ(g.baseGroupCell(22, 2),
              "STORE!!!All Stores***[STORE_KEY]=[STORE_KEY]" + kBs + "WESTSTORES");
    // Column 23 has no field name: untouched.
    EXPECT_EQ(g.baseGroupCell(23, 2), "STORE!!!East Region***[STORE_KEY]=[STORE_KEY]" + kBs);
    // With a study applied there is now something to remove, so the report is told to enable that
    // command.
    EXPECT_TRUE(d.removeStudyEnabled);
    EXPECT_EQ(d.groupPanelFills, 1);
    EXPECT_EQ(g.cellText(5, 73), "");
    // A study is added to the base group and does not replace it, so no column asks for a new
    // group.
    EXPECT_TRUE(d.replaced.isEmpty());

    // A double click on a field changes nothing.
    d.clickTab(2, 0);
    d.selectEntry(2, "STORE_TYPE");
    s.DimensionList_DblClick(2);
    EXPECT_EQ(g.headerValue(53), "All Stores" + kBs + "WESTSTORES");
}

TEST(StarDisplay, ClearandhideRemovesThePanels) {
    DisplayFixture d("display_clear");
    ASSERT_TRUE(d.read(vl::sample::kSalesFamily));
    StarDisplay& s = *d.star;
    // The window's side of the restart, as far as the diagram shows it: its own steps.
    struct StarWindow final : vl::reports::RestartWindow {
        explicit StarWindow(StarDisplay& d) : star(d) {}
        void hideReport() override {}
        // The overrides that concern the diagram forward to the real display, so the restart
        // procedure itself decides the order of these calls. The empty ones stand for parts this
        // test does not have.
        void hideFamilyDisplay() override { star.hideFamilyDisplay(); }
        void removeFamilyPanels() override { star.removeFamilyPanels(); }
        void clearFamilyLists() override { star.clearFamilyLists(); }
        void clearTitles() override {}
        void resetDisplayState() override { star.resetDisplayState(); }
        void showHeader(const vl::reports::ReportHeader&) override {}
        void setLegendLabels(const QStringList& l) override { star.setLegendLabels(l); }
        void fillInGroupPanel() override {}
        StarDisplay& star;
    } window(s);
    // The report's side clears the family model the diagram was drawn from.
    struct ModelReport final : vltest::IdleRestartReport {
        explicit ModelReport(vl::FamilyModel& m) : model(m) {}
        // The five dimensions must be gone from the model as well, because the display is drawn
        // from it.
        void clearFamilyModel() override { model.clear(); }
        vl::FamilyModel& model;
    } report(d.fx.model);
    EXPECT_TRUE(d.fx.model.singleDimension);
    vl::NoBusyPointer noBusy;
    vl::reports::RestartProcedures restart(d.fx.app, *d.fx.handler, d.fx.ui, noBusy, report);
    // clearandhide() reaches the display through this window, so it has to be attached first.
    restart.attachWindow(window);
    restart.clearandhide();
    // One panel remains, hidden and with an empty list; the ones added for further dimensions are
    // gone.
    EXPECT_EQ(s.panelCount(), 1);
    EXPECT_FALSE(s.factPanel()->isVisible());
    EXPECT_FALSE(s.dimensionPanel(0)->isVisible());
    EXPECT_FALSE(s.dimensionNames()->isVisible());
    EXPECT_EQ(s.familyList()->count(), 0);
    EXPECT_EQ(s.dimensionList(0)->count(), 0);
    EXPECT_EQ(s.dimensionNames()->count(), 0);
    EXPECT_EQ(s.state().expandedIndex, -1);
    EXPECT_FALSE(s.state().expanded);
    // Looked up by object name to prove that the list has left the widget tree and is not merely
    // hidden. A leftover would share its name with the list the next family creates.
    EXPECT_EQ(s.findChildren<QListWidget*>("DimensionList3").size(), 0);

    // The next family builds the display afresh.
    ASSERT_TRUE(d.read(vl::sample::kInventoryFamily));
    EXPECT_EQ(s.panelCount(), 4);
    EXPECT_FALSE(s.dimensionNames()->isVisible());
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(s.dimensionPanel(i)->isVisible()) << i;
    // Two labels for four panels: a list shorter than the number of panels is accepted.
    s.setLegendLabels({"PERIOD: All Periods", "PRODUCT: All Products"});
    EXPECT_EQ(s.legendLabel(1)->text(), "PRODUCT: All Products");
}

// The report in its full layout hides the display; a resize meanwhile must still count
// when the display comes back.
TEST(StarDisplay, AResizeWhileHiddenIsLaidOutWhenShownAgain) {
    DisplayFixture d("display_hidden_resize");
    ASSERT_TRUE(d.read(vl::sample::kInventoryFamily));
    StarDisplay& s = *d.star;
    s.MakeFamilyPanelVisible(0, false);
    s.resize(2000, 400);
    s.MakeFamilyPanelVisible(0, true);
    // The values for the new width: 0.4 * 2000 = 800 and 0.2 * 2000 = 400. The height stays 380,
    // as it comes from the work area and not from the widget.
    EXPECT_EQ(s.factPanel()->geometry(), QRect(800, 10, 400, 380));
    EXPECT_EQ(s.dimensionPanel(3)->geometry(), QRect(1400, 205, 590, 185));
    // The join line must follow too. It ends at the left edge of the right column, 1400, where the
    // panels on that side begin.
    EXPECT_EQ(s.joinLine(1).x2, 0.7 * 2000);
}

TEST(StarDisplay, AVerySmallWindowKeepsThePanelsWhereTheyWere) {
    DisplayFixture d("display_small");
    ASSERT_TRUE(d.read(vl::sample::kInventoryFamily));
    StarDisplay& s = *d.star;
    const QRect before = s.dimensionPanel(3)->geometry();
    // A width of 30 leaves no room after the margins and gaps, so the display keeps the last good
    // layout, the one for a width of 1000, instead of giving panels a negative size.
    s.resize(30, 400);  // too narrow for any panel
    EXPECT_EQ(s.dimensionPanel(3)->geometry(), before);
    EXPECT_EQ(s.factPanel()->geometry(), QRect(400, 10, 200, 380));
    s.resize(2000, 400);
    // The next usable size is laid out from scratch: 0.7 * 2000 = 1400, and 2000 - 10 - 1400 = 590
    // wide. Nothing of the skipped size remains.
    EXPECT_EQ(s.dimensionPanel(3)->geometry(), QRect(1400, 205, 590, 185));
}

}  // namespace
