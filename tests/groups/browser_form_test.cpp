// The browser and study name windows on the offscreen platform, over the sample warehouse.
#include "groups/forms/browser_form.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTest>

#include "grid/view/grid_view.h"
#include "groups/forms/study_defn_form.h"
#include "tests/groups/groups_fixture.h"

namespace {

TEST(BrowserForm, ShowsTheLogicAndForwardsEvents) {
    vltest::GroupsFixture f("browser_form");
    ASSERT_TRUE(f.read());
    vl::BrowserLogic logic(f.browserServices());
    vl::BrowserForm form(logic, 2);
    EXPECT_EQ(form.windowTitle(), "Browser");
    EXPECT_EQ(form.formName(), "Browser");
    EXPECT_EQ(form.dimensionList()->count(), logic.listEntries().size());
    // Double-click a field: a box with its values appears.
    QListWidget* list = form.dimensionList();
    list->setCurrentRow(static_cast<int>(logic.listEntries().indexOf("SALES_REGION")));
    emit list->itemDoubleClicked(list->currentItem());
    auto* values = form.findChild<QListWidget*>("Attribute0");
    ASSERT_TRUE(values);
    EXPECT_EQ(values->count(), 4);
    auto* name = form.findChild<QLineEdit*>("NameBox0");
    ASSERT_TRUE(name);
    EXPECT_EQ(name->text(), "SALES_REGION =");
    emit values->itemClicked(values->item(1));
    EXPECT_EQ(form.findChild<QPlainTextEdit*>("Constraint0")->toPlainText(), "'East'");
    emit values->itemDoubleClicked(values->item(1));
    EXPECT_EQ(form.findChild<QListWidget*>("Attribute0")->count(), 1);
    // Show Table fills Spread1 and hides the browse area.
    form.action("mnuShowTable")->trigger();
    EXPECT_FALSE(form.spread()->isHidden());
    EXPECT_EQ(logic.spread().text(1, 1), "STORE_KEY");
    EXPECT_FALSE(logic.spread().text(1, 2).isEmpty());
    form.action("mnuHideTable")->trigger();
    EXPECT_TRUE(form.spread()->isHidden());
    form.action("mnuExit")->trigger();
    EXPECT_TRUE(logic.closeRequested());
    EXPECT_TRUE(f.messages().isEmpty()) << f.messages().join('|').toStdString();
}

// The Delete key is the Edit menu's: in a constraint box it empties the box, on a name box
// it removes the field, also while a text box would otherwise take the key itself.
TEST(BrowserForm, TheDeleteKeyEmptiesAConstraintAndRemovesAField) {
    vltest::GroupsFixture f("browser_form_delete");
    ASSERT_TRUE(f.read());
    vl::BrowserLogic logic(f.browserServices());
    vl::BrowserForm form(logic, 2);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QListWidget* list = form.dimensionList();
    for (const char* field : {"SALES_REGION", "CITY"}) {
        list->setCurrentRow(static_cast<int>(logic.listEntries().indexOf(field)));
        emit list->itemDoubleClicked(list->currentItem());
    }
    ASSERT_EQ(logic.boxes().size(), 2u);
    auto* constraint = form.findChild<QPlainTextEdit*>("Constraint0");
    ASSERT_TRUE(constraint);
    constraint->setPlainText("'East', 'West'");
    constraint->setFocus();
    constraint->moveCursor(QTextCursor::Start);
    QTest::keyClick(constraint, Qt::Key_Delete);
    EXPECT_TRUE(logic.boxes()[0].constraint.isEmpty()) << logic.boxes()[0].constraint.toStdString();
    EXPECT_TRUE(form.findChild<QPlainTextEdit*>("Constraint0")->toPlainText().isEmpty());
    EXPECT_EQ(logic.statusText(), "Double Click to apply Constraints");
    EXPECT_EQ(f.meta.app.currentOperation, "Constraint Delete");

    auto* name = form.findChild<QLineEdit*>("NameBox0");
    ASSERT_TRUE(name);
    name->setFocus();
    QTest::keyClick(name, Qt::Key_Delete);
    ASSERT_EQ(logic.boxes().size(), 1u);
    EXPECT_EQ(logic.boxes()[0].field, "CITY");
    EXPECT_EQ(f.meta.app.currentOperation, "Field Delete");
    EXPECT_TRUE(f.messages().isEmpty()) << f.messages().join('|').toStdString();
}

TEST(StudyDefnDialog, RefusesABadNameAndStaysOpen) {
    vl::ScriptedInteraction ui;
    vl::StudyDefnDialog d(ui);
    EXPECT_EQ(d.windowTitle(), "Study Names");
    d.tableNameBox()->setText("MY_STUDY");
    d.descriptionBox()->setText("x");
    d.pressOK();
    EXPECT_FALSE(d.logic().accepted());
    EXPECT_EQ(ui.messages().size(), 1u);
    d.tableNameBox()->setText("MYSTUDY");
    d.pressOK();
    EXPECT_TRUE(d.logic().accepted());
    EXPECT_EQ(d.logic().tableName, "MYSTUDY");
    d.reject();
    EXPECT_TRUE(d.logic().tableName.isEmpty());
}

}  // namespace
