// The dimension browser and the studies in the real main window on a generated sample
// warehouse: the panels' browse button, the study boxes' drops and buttons, and the two
// study menu entries, with the scripted interaction answering the forms and questions.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabBar>
#include <QTest>
#include <QTimer>

#include <algorithm>

#include "grid/view/grid_view.h"
#include "groups/forms/browser_form.h"
#include "groups/forms/study_defn_form.h"
#include "groups/studies.h"
#include "reports/forms/chooser_form.h"
#include "tests/groups/groups_fixture.h"
#include "tests/metadata/meta_fixture.h"
#include "tests/reports/window_fixture.h"

namespace vl::reports {
namespace {

using ::testing::ElementsAre;
using window::Session;

constexpr int kStore = 2;    // PERIOD, PRODUCT, STORE, PROMOTION, CUSTOMER
constexpr int kProduct = 1;  // the second dimension

QStringList entries(QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
}

class WindowGroupsTest : public test::WindowFixture {
  protected:
    void SetUp() override {
        makeSample(testDirName("windowgroups_"), {.factRows = 300});
        kept = start({.queryFolder = folder,
                      .programFile = vltest::freshDir("windowgroups_program") + "/velmora",
                      .size = QSize(1200, 900),
                      .show = true});
        ASSERT_NE(session, nullptr);

        newReport(sample::kSalesFamily);
        star = starDisplay();
        ASSERT_NE(star, nullptr);
        ASSERT_EQ(star->panelCount(), 5);
        ASSERT_TRUE(work->bench.family().singleDimension);
        ui.clearRecord();
    }

    // The session ends with its window still on screen (after the browser and study
    // windows its views have layout work pending): the tear-down must not let them read
    // the report grid after it is gone.
    void TearDown() override { kept.reset(); }

    QString warehouse() const { return folder + "/" + sample::kWarehouseFile; }
    QStringList column(const QString& sql) const { return vltest::sqliteColumn(warehouse(), sql); }
    std::vector<qint64> keys(const QString& sql) const { return vltest::toKeys(column(sql)); }

    // Shows dimension d's panel (chosen in the dimension list) on tab `tab`, as clicks do.
    void showPanel(int d, int tab) {
        star->dimensionNames()->setCurrentRow(d);
        ASSERT_EQ(star->state().currentPanel, d);
        emit star->dimTabs(d)->tabBarClicked(tab);
    }

    // The next study name dialog is answered with a name and a description and OK.
    void nameStudy(const QString& name, const QString& description) {
        ui.onForm("StudyDefn", [this, name, description](NamedForm& form) {
            StudyDefnLogic& l = dynamic_cast<StudyDefnForm&>(form).logic();
            l.tableName = name;
            l.description = description;
            return l.pressOK(ui) ? 1 : 0;
        });
    }

    // A drop of `text` on a widget, as a real drag enters and drops. True when taken.
    static bool dropOn(QWidget* target, const QString& text) {
        return dragAndDrop(target, text, QPoint(5, 5), /*dropWhenRefused=*/false);
    }

    // The drag a press on the entry `text` of panel d's list starts.
    QString dragOf(int d, const QString& text) {
        const int row = static_cast<int>(entries(star->dimensionList(d)).indexOf(text));
        EXPECT_GE(row, 0) << text.toStdString();
        const auto v = star->DimensionList_MouseDown(d, row, false);
        return v ? v->toMimeText() : QString();
    }

    QLineEdit* box(int d, const char* name) {
        return qobject_cast<QLineEdit*>(star->studyControl(d, QString::fromLatin1(name)));
    }
    QPushButton* button(int d, const char* name) {
        return qobject_cast<QPushButton*>(star->studyControl(d, QString::fromLatin1(name)));
    }

    // A drop on the report grid's view at the middle of grid column `col` (or, for a column
    // not on show, just right of the last column shown).
    void dropOnGridColumn(const layout::DragValues& drop, int col) {
        grid::GridView* view = work->area->view();
        QWidget* viewport = view->viewport();
        int lo = -1, hi = -1;
        for (int x = 0; x < viewport->width(); ++x) {
            if (view->cellAt(QPoint(x, 10)).first != col) continue;
            if (lo < 0) lo = x;
            hi = x;
        }
        ASSERT_GE(lo, 0) << col;
        dropOnGrid(drop, QPoint((lo + hi) / 2, 10));
    }

    display::StarDisplay* star = nullptr;
};

TEST_F(WindowGroupsTest, BrowseButtonBrowsesThePanelsDimensionAndTheListsFollow) {
    // What the browser shows, and what the user makes in it before returning to the report.
    struct Case {
        int dimension;
        int tab;  // the panel's tab while the browser is open
        const char* field;
        const char* value;
        const char* table;
        const char* made;  // the entry the panel's list gains
    } cases[] = {
        {kStore, 2, "STORE_TYPE", "Superstore", "STORE", "SUPERSTORES: Superstores only"},
        {kProduct, 1, "DEPARTMENT", "Frozen", "PRODUCT", "Frozen Foods"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        showPanel(c.dimension, c.tab);
        QListWidget* panelList = star->dimensionList(c.dimension);
        ASSERT_FALSE(entries(panelList).contains(c.made));
        ui.clearRecord();
        QString browsed, legend;
        bool exitClosed = false;
        if (c.tab == 2)
            nameStudy("SUPERSTORES", "Superstores only");
        else
            ui.typeInput(QString::fromLatin1(c.made));
        ui.onForm("Browser", [&](NamedForm& f) {
            auto& form = dynamic_cast<BrowserForm&>(f);
            browsed = form.logic().dimensionTable();
            legend = form.windowTitle();
            // Pick the field, click one of its values, and make a study or a group of it.
            QListWidget* list = form.dimensionList();
            list->setCurrentRow(static_cast<int>(form.logic().listEntries().indexOf(c.field)));
            emit list->itemDoubleClicked(list->currentItem());
            auto* values = form.findChild<QListWidget*>("Attribute0");
            if (!values) return 0;
            const auto found = values->findItems(QString::fromLatin1(c.value), Qt::MatchExactly);
            if (found.size() != 1) return 0;
            emit values->itemClicked(found[0]);
            form.action(c.tab == 2 ? "mnuCreateStudy" : "mnuCreateVariable")->trigger();
            form.action("mnuExit")->trigger();
            exitClosed = form.logic().closeRequested();
            return 1;
        });
        star->browseButton(c.dimension)->click();

        EXPECT_EQ(browsed, c.table);
        EXPECT_EQ(legend, "Browser");
        EXPECT_TRUE(exitClosed);
        EXPECT_EQ(ui.unanswered(), 0);
        EXPECT_TRUE(ui.messages().empty()) << ui.messages()[0].toStdString();
        // Once the browser is closed the panel's list is read again and shows what was made.
        EXPECT_EQ(star->dimTabs(c.dimension)->currentIndex(), c.tab);
        EXPECT_TRUE(entries(panelList).contains(c.made))
            << entries(panelList).join('|').toStdString();
    }
    // The study holds the keys of the browsed rows; the group its constraint.
    EXPECT_EQ(keys("SELECT [STORE_KEY] FROM [SUPERSTORES] ORDER BY 1"),
              keys("SELECT STORE_KEY FROM STORE WHERE STORE_TYPE = 'Superstore' ORDER BY 1"));
    EXPECT_FALSE(keys("SELECT STORE_KEY FROM SUPERSTORES").empty());
    EXPECT_EQ(
        column("SELECT STUDY_DIMENSION FROM STUDY_DICT WHERE STUDY_TABLE_NAME = 'SUPERSTORES'"),
        QStringList{"STORE"});
    EXPECT_EQ(column("SELECT PRODUCT_SQL FROM PRODUCT_GP WHERE PRODUCT_GRP_NAME = 'Frozen Foods' "
                     "ORDER BY PRODUCT_KEY")
                  .join(QString())
                  .toStdString(),
              "[PRODUCT].[DEPARTMENT] IN ('Frozen')");
}

TEST_F(WindowGroupsTest, StudiesDroppedIntoTheBoxesCombineIntoANewStudy) {
    // A second study of stores next to the sample's WESTSTORES.
    vltest::sqliteExec(
        warehouse(),
        {"CREATE TABLE [BIG] ([STORE_KEY] INTEGER)",
         "INSERT INTO [BIG] SELECT STORE_KEY FROM STORE WHERE SQUARE_FEET >= 40000",
         "INSERT INTO STUDY_DICT VALUES (2, 'BIG', 'YOURNAME', 'STORE', 'Big stores')"});
    const auto west = keys("SELECT STORE_KEY FROM WESTSTORES ORDER BY 1");
    const auto big = keys("SELECT STORE_KEY FROM BIG ORDER BY 1");
    ASSERT_FALSE(west.empty());
    ASSERT_FALSE(big.empty());
    std::vector<qint64> uni, inter, diff;
    std::set_union(west.begin(), west.end(), big.begin(), big.end(), std::back_inserter(uni));
    std::set_intersection(west.begin(), west.end(), big.begin(), big.end(),
                          std::back_inserter(inter));
    std::set_difference(west.begin(), west.end(), big.begin(), big.end(), std::back_inserter(diff));
    ASSERT_NE(uni, west);
    ASSERT_NE(diff, west);

    showPanel(kStore, 2);
    QListWidget* list = star->dimensionList(kStore);
    ASSERT_THAT(entries(list),
                ElementsAre("WESTSTORES: Stores of the West region", "BIG: Big stores"));
    QLineEdit* first = box(kStore, "FirstStudyArg");
    QLineEdit* second = box(kStore, "SecondStudyArg");
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(first->isVisible());
    EXPECT_TRUE(first->isReadOnly());

    // Only a study drag drops into the boxes.
    const QString fieldDrag = [&] {
        showPanel(kStore, 0);
        const auto v = star->DimensionList_MouseDown(kStore, 0, false);
        showPanel(kStore, 2);
        return v ? v->toMimeText() : QString();
    }();
    ASSERT_TRUE(fieldDrag.contains("\tField\t")) << fieldDrag.toStdString();
    EXPECT_FALSE(dropOn(first, fieldDrag));
    EXPECT_FALSE(dropOn(first, "WESTSTORES"));
    EXPECT_TRUE(first->text().isEmpty());

    struct Case {
        const char* button;
        const char* name;
        std::vector<qint64> expected;
    } cases[] = {{"Union", "WESTORBIG", uni},
                 {"Intersection", "WESTANDBIG", inter},
                 {"Difference", "WESTNOTBIG", diff}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        ui.clearRecord();
        EXPECT_TRUE(dropOn(first, dragOf(kStore, "WESTSTORES: Stores of the West region")));
        EXPECT_TRUE(dropOn(second, dragOf(kStore, "BIG: Big stores")));
        EXPECT_EQ(first->text(), "WESTSTORES");
        EXPECT_EQ(second->text(), "BIG");
        button(kStore, c.button)->click();
        nameStudy(c.name, QString::fromLatin1(c.button) + " of two");
        button(kStore, "CreateStudy")->click();
        EXPECT_TRUE(ui.messages().empty()) << ui.messages()[0].toStdString();
        EXPECT_EQ(keys(QString("SELECT [STORE_KEY] FROM [%1] ORDER BY 1").arg(c.name)), c.expected);
        EXPECT_EQ(column(QString("SELECT STUDY_DIMENSION || '|' || STUDY_OWNER FROM STUDY_DICT "
                                 "WHERE STUDY_TABLE_NAME = '%1'")
                             .arg(c.name)),
                  QStringList{"STORE|YOURNAME"});
        // The panel lists it; its boxes and the chosen operation start again.
        EXPECT_TRUE(entries(list).contains(QString(c.name) + ": " + c.button + " of two"));
        EXPECT_TRUE(first->text().isEmpty());
        EXPECT_TRUE(star->state().pendingSetOperation.isEmpty());
    }

    // Without an operation chosen, Create Study refuses.
    ui.clearRecord();
    dropOn(first, dragOf(kStore, "WESTSTORES: Stores of the West region"));
    dropOn(second, dragOf(kStore, "BIG: Big stores"));
    button(kStore, "CreateStudy")->click();
    EXPECT_THAT(ui.messages(), ElementsAre("Please select one of the set operation buttons."));

    // Delete Study drops the selected study and the list follows.
    ui.clearRecord();
    list->setCurrentRow(static_cast<int>(entries(list).indexOf("WESTORBIG: Union of two")));
    ui.answer(Answer::Yes);
    button(kStore, "DeleteStudy")->click();
    EXPECT_THAT(ui.messages(), ElementsAre("Are you sure you want to permanently delete the "
                                           "study named WESTORBIG?"));
    EXPECT_FALSE(vltest::sqliteTables(warehouse()).contains("WESTORBIG"));
    EXPECT_TRUE(column("SELECT * FROM STUDY_DICT WHERE STUDY_TABLE_NAME = 'WESTORBIG'").isEmpty());
    EXPECT_FALSE(entries(list).contains("WESTORBIG: Union of two"));
    EXPECT_TRUE(entries(list).contains("WESTNOTBIG: Difference of two"));
}

// Delete with the focus in a study box of the open panel empties that box only; the
// report's columns stay.
TEST_F(WindowGroupsTest, DeleteEmptiesTheStudyBoxThatHasTheFocus) {
    showPanel(kStore, 2);
    QLineEdit* first = box(kStore, "FirstStudyArg");
    QLineEdit* second = box(kStore, "SecondStudyArg");
    ASSERT_TRUE(first && second);
    const QString west = QStringLiteral("WESTSTORES: Stores of the West region");
    ASSERT_TRUE(dropOn(first, dragOf(kStore, west)));
    ASSERT_TRUE(dropOn(second, dragOf(kStore, west)));
    ASSERT_FALSE(first->text().isEmpty());
    ASSERT_FALSE(second->text().isEmpty());
    const int columns = work->bench.grid().columnCount();

    second->setFocus();
    ASSERT_TRUE(second->hasFocus());
    session->window->actions().trigger("mnuDelete");
    EXPECT_TRUE(second->text().isEmpty());
    EXPECT_FALSE(first->text().isEmpty());

    first->setFocus();
    ASSERT_TRUE(first->hasFocus());
    session->window->actions().trigger("mnuDelete");
    EXPECT_TRUE(first->text().isEmpty());
    EXPECT_EQ(work->bench.grid().columnCount(), columns);
    EXPECT_TRUE(ui.messages().empty()) << ui.messages()[0].toStdString();
}

TEST_F(WindowGroupsTest, PanelsOfTheNextFamilyGetTheStudyButtons) {
    // Store Inventory: four panels of its own, STORE the third; its studies on show in the
    // expanded panel.
    session->window->actions().trigger("mnuClose");
    newReport(sample::kInventoryFamily);
    ASSERT_EQ(star->panelCount(), 4);
    ASSERT_FALSE(work->bench.family().singleDimension);
    star->expandButton(kStore)->click();
    emit star->dimTabs(kStore)->tabBarClicked(2);
    QLineEdit* first = box(kStore, "FirstStudyArg");
    ASSERT_TRUE(first && first->isVisible());
    ui.clearRecord();
    ASSERT_TRUE(dropOn(first, dragOf(kStore, "WESTSTORES: Stores of the West region")));
    ASSERT_TRUE(dropOn(box(kStore, "SecondStudyArg"),
                       dragOf(kStore, "WESTSTORES: Stores of the West region")));
    button(kStore, "Union")->click();
    button(kStore, "CreateStudy")->click();
    // The same study twice is refused by the button's handler.
    EXPECT_THAT(ui.messages(), ElementsAre("Please drag study names from the study list into the "
                                           "two text boxes above the Create Study button."));
}

TEST_F(WindowGroupsTest, StudyMenuEntriesWorkOnTheReport) {
    layout::ReportGrid& g = work->bench.grid();
    window::ActionRegistry& actions = session->window->actions();
    // A report of Dollar_Sales by store key, run.
    const int sales = int(work->bench.family().factList.indexOf("Dollar_Sales")) + 1;
    dropOnGridColumn({"Field", "SALES_FACT", "Dollar_Sales", "Sum", sales, "", -1, false},
                     layout::kFirstReportCol);
    ASSERT_EQ(g.columnCount(), 1);
    dropOnGridColumn({"Field", "STORE", "STORE_KEY", "", 0, "", -1, false},
                     layout::kFirstReportCol);
    ASSERT_EQ(g.attributeCount(), 1);
    ASSERT_EQ(g.GetColField(layout::kFirstReportCol), "STORE_KEY");
    actions.trigger("mnuCreateReport");
    ASSERT_GT(g.model().lastUsedRow(), layout::row::kFirstResult);
    EXPECT_TRUE(actions.action("mnuCreateStudyfromReport")->isEnabled());
    ui.clearRecord();

    // Create Study from Report: the store keys of the result rows.
    g.model().setSelection(grid::Block::columns(layout::kFirstReportCol, layout::kFirstReportCol));
    nameStudy("REPORTSTORES", "Stores in the report");
    actions.trigger("mnuCreateStudyfromReport");
    EXPECT_TRUE(ui.messages().empty()) << ui.messages()[0].toStdString();
    QStringList shown;
    for (int r = layout::row::kFirstResult; r <= g.model().lastUsedRow(); ++r)
        if (!g.model().text(layout::kFirstReportCol, r).isEmpty())
            shown << g.model().text(layout::kFirstReportCol, r);
    std::vector<qint64> expected = vltest::toKeys(shown);
    std::sort(expected.begin(), expected.end());
    expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(keys("SELECT [STORE_KEY] FROM [REPORTSTORES] ORDER BY 1"), expected);
    // The report ran again and STORE's panel shows its STUDIES tab with the new study.
    EXPECT_EQ(work->bench.family().dimensions[kStore].selectedTab, "Studies");
    EXPECT_EQ(star->dimTabs(kStore)->currentIndex(), 2);
    EXPECT_TRUE(
        entries(star->dimensionList(kStore)).contains("REPORTSTORES: Stores in the report"));
    EXPECT_GT(g.model().lastUsedRow(), layout::row::kFirstResult);

    // A study applied by a double click, removed again by Remove Study from Report.
    showPanel(kStore, 2);
    QListWidget* list = star->dimensionList(kStore);
    list->setCurrentRow(
        static_cast<int>(entries(list).indexOf("WESTSTORES: Stores of the West region")));
    star->DimensionList_DblClick(kStore);
    const QString withStudy = g.baseGroupCell(layout::kFirstReportCol + 1, kStore);
    ASSERT_TRUE(withStudy.endsWith("\\\\\\WESTSTORES")) << withStudy.toStdString();
    EXPECT_TRUE(actions.action("mnuRemoveStudy")->isEnabled());

    // Without the focus on a dimension list the command refuses.
    ui.clearRecord();
    work->area->view()->setFocus();
    actions.trigger("mnuRemoveStudy");
    EXPECT_THAT(ui.messages(), ElementsAre("first select one of the dimension study lists"));
    EXPECT_EQ(g.baseGroupCell(layout::kFirstReportCol + 1, kStore), withStudy);

    ui.clearRecord();
    list->setFocus();
    ASSERT_TRUE(list->hasFocus());
    actions.trigger("mnuRemoveStudy");
    EXPECT_TRUE(ui.messages().empty()) << ui.messages()[0].toStdString();
    EXPECT_EQ(g.baseGroupCell(layout::kFirstReportCol + 1, kStore),
              withStudy.left(withStudy.size() - QString("WESTSTORES").size()));
    EXPECT_FALSE(g.reportBaseGroup(kStore).compose().contains("WESTSTORES"));
}

// A constraint typed into a field box is applied by a double click in the box, as the
// status bar tells the user: the field's values are listed again under it.
TEST_F(WindowGroupsTest, DoubleClickInAConstraintBoxAppliesIt) {
    showPanel(kStore, 0);
    QStringList before, after;
    QString status;
    ui.onForm("Browser", [&](NamedForm& f) {
        auto& form = dynamic_cast<BrowserForm&>(f);
        form.resize(1000, 700);
        form.show();
        QListWidget* list = form.dimensionList();
        list->setCurrentRow(static_cast<int>(form.logic().listEntries().indexOf("SALES_REGION")));
        emit list->itemDoubleClicked(list->currentItem());
        auto* values = form.findChild<QListWidget*>("Attribute0");
        if (!values) return 0;
        before = entries(values);
        // A click on a value, then the double click the status bar asks for.
        emit values->itemClicked(values->findItems("West", Qt::MatchExactly).value(0));
        status = form.findChild<QStatusBar*>()->currentMessage();
        auto* constraint = form.findChild<QPlainTextEdit*>("Constraint0");
        if (!constraint) return 0;
        EXPECT_EQ(constraint->toPlainText(), "'West'");
        QTest::mouseDClick(constraint->viewport(), Qt::LeftButton, {},
                           constraint->viewport()->rect().center());
        values = form.findChild<QListWidget*>("Attribute0");
        if (values) after = entries(values);
        form.action("mnuExit")->trigger();
        return 1;
    });
    star->browseButton(kStore)->click();
    EXPECT_GT(before.size(), 1);
    EXPECT_TRUE(before.contains("West"));
    EXPECT_EQ(status, "Double Click to apply Constraints");
    EXPECT_EQ(after, QStringList({"West"}));
}

}  // namespace
}  // namespace vl::reports

namespace vl::reports {
namespace {

using test::ink;

// Create Study in the open Browser, with the real study name dialog over it: the window
// keeps its caption and its caption text, and shows them, during and after.
TEST_F(WindowGroupsTest, BrowserKeepsItsCaptionThroughCreateStudy) {
    showPanel(kStore, 2);
    struct Seen {
        QString legend, title;
        int ink = 0;
    } before, during, after;
    auto look = [](QWidget* browser) {
        auto* legend = browser->findChild<QLabel*>("LegendLabel");
        return Seen{legend ? legend->text() : QString(), browser->windowTitle(),
                    legend && legend->isVisible() ? ink(legend) : 0};
    };
    ui.onForm("StudyDefn", [&](NamedForm& f) {
        auto& dialog = dynamic_cast<StudyDefnDialog&>(f);
        QTimer::singleShot(50, &dialog, [&] {
            if (QWidget* browser = dialog.parentWidget()) during = look(browser);
            dialog.tableNameBox()->setText("SUPERSTORES");
            dialog.descriptionBox()->setText("Superstores only");
            dialog.pressOK();
        });
        return dialog.exec();
    });
    ui.onForm("Browser", [&](NamedForm& f) {
        auto& form = dynamic_cast<BrowserForm&>(f);
        QTimer::singleShot(50, &form, [&] {
            QListWidget* list = form.dimensionList();
            list->setCurrentRow(static_cast<int>(form.logic().listEntries().indexOf("STORE_TYPE")));
            emit list->itemDoubleClicked(list->currentItem());
            if (auto* values = form.findChild<QListWidget*>("Attribute0"))
                emit values->itemClicked(
                    values->findItems("Superstore", Qt::MatchExactly).value(0));
            before = look(&form);
            form.action("mnuCreateStudy")->trigger();
            QTimer::singleShot(50, &form, [&] {
                after = look(&form);
                form.action("mnuExit")->trigger();
            });
        });
        return form.exec();
    });
    star->browseButton(kStore)->click();
    EXPECT_EQ(ui.unanswered(), 0);
    EXPECT_EQ(column("SELECT STUDY_DIMENSION FROM STUDY_DICT WHERE STUDY_TABLE_NAME = "
                     "'SUPERSTORES'"),
              QStringList{"STORE"});
    for (const Seen* s : {&before, &during, &after}) {
        EXPECT_EQ(s->legend, "STORE: All Stores");
        EXPECT_EQ(s->title, "Browser");
        EXPECT_GT(s->ink, 0);
    }
    EXPECT_EQ(after.ink, before.ink);
}

}  // namespace
}  // namespace vl::reports
