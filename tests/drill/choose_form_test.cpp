// The Choose window and the drill commands on the main window's actions.
#include <gtest/gtest.h>

#include <QMenuBar>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>

#include "drill/drill_commands.h"
#include "drill/forms/choose_form.h"

using namespace vl::drill;

TEST(ChooseForm, ShowsTheSortedTargetsAndReturnsTheSelectedOne) {
    ChooseList list({"zeta.qry", "alpha.qry", "zeta.qry"},
                    [](const QString& t) { return t == "alpha.qry" ? "First" : "Last"; });
    EXPECT_EQ(list.lines(),
              QStringList({"alpha.qry\tFirst", "zeta.qry\tLast", "zeta.qry\tLast"}));
    QtChooseForm form(list, nullptr);
    EXPECT_EQ(form.formName(), "Choose");
    EXPECT_EQ(form.dialog()->windowTitle(), "Choose Drill Analysis Report");
    ASSERT_EQ(form.listWidget()->topLevelItemCount(), 3);
    EXPECT_EQ(form.listWidget()->objectName(), "lstChoose");
    EXPECT_EQ(form.listWidget()->topLevelItem(0)->text(1), "First");

    QTimer::singleShot(0, [&] {
        form.listWidget()->setCurrentItem(form.listWidget()->topLevelItem(1));
        form.okButton()->click();
    });
    EXPECT_EQ(form.exec(), 1);
    EXPECT_EQ(list.chosenTarget(), QString("zeta.qry"));

    // OK with nothing selected chooses nothing.
    QTimer::singleShot(0, [&] {
        form.listWidget()->clearSelection();
        form.okButton()->click();
    });
    EXPECT_EQ(form.exec(), 0);
    EXPECT_FALSE(list.chosenTarget());
}
