// The Choose window and the drill commands on the main window's actions.
#include <gtest/gtest.h>

#include <QMenuBar>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>

#include "app/window/main_window.h"
#include "drill/drill_commands.h"
#include "drill/forms/choose_form.h"
#include "tests/drill/recording_drill.h"
#include "tests/support/panel_window_status.h"
#include "ui/scripted_interaction.h"

using namespace vl::drill;

TEST(ChooseForm, ShowsTheSortedTargetsAndReturnsTheSelectedOne) {
    ChooseList list({"zeta.qry", "alpha.qry", "zeta.qry"},
                    [](const QString& t) { return t == "alpha.qry" ? "First" : "Last"; });
    // Sorting keeps duplicates, so zeta.qry stays listed twice, and each line joins the target and
    // its description with a tab.
    EXPECT_EQ(list.lines(), QStringList({"alpha.qry\tFirst", "zeta.qry\tLast", "zeta.qry\tLast"}));
    QtChooseForm form(list, nullptr);
    EXPECT_EQ(form.formName(), "Choose");
    EXPECT_EQ(form.dialog()->windowTitle(), "Choose Drill Analysis Report");
    ASSERT_EQ(form.listWidget()->topLevelItemCount(), 3);
    EXPECT_EQ(form.listWidget()->objectName(), "lstChoose");
    EXPECT_EQ(form.listWidget()->topLevelItem(0)->text(1), "First");

    // The click has to be queued before exec(), which blocks in its own event loop; the zero timer
    // fires once that loop runs.
    QTimer::singleShot(0, [&] {
        form.listWidget()->setCurrentItem(form.listWidget()->topLevelItem(1));
        form.okButton()->click();
    });
    EXPECT_EQ(form.exec(), 1);
    EXPECT_EQ(list.chosenTarget(), QString("zeta.qry"));

    // OK with nothing selected chooses nothing.
    QTimer::singleShot(0, [&] {
        // Clearing the selection leaves Qt's current item in place, so OK must go by the
        // selection. The same form is run again here, which also shows that the earlier choice of
        // zeta.qry does not survive.
        form.listWidget()->clearSelection();
        form.okButton()->click();
    });
    EXPECT_EQ(form.exec(), 0);
    EXPECT_FALSE(list.chosenTarget());
}

TEST(DrillCommands, AttachToTheMainWindowsActions) {
    vl::AppState app;
    vl::ScriptedInteraction ui;
    vl::Settings settings;
    vl::InstallationSettings install;
    vl::ErrorState errors;
    vl::ErrorHandler handler(app, settings, install, errors, ui);
    vltest::PanelWindowStatus status;
    vl::window::MainWindow window(app, ui, status, &handler);
    vl::layout::ReportGrid grid(handler);
    vl::FamilyModel family;
    vl::NoBusyPointer noBusy;
    vltest::RecordingDrill drill;
    DrillAnalysis analysis(DrillEnv{app, handler, ui, grid, settings, noBusy}, drill, drill);
    // Held by reference, so it shows the modes recorded by the triggers further down.
    const QStringList& modes = drill.chooserModes;
    DrillAcross across(DrillAcrossEnv{app, handler, ui, grid, family}, drill, drill);

    EXPECT_TRUE(attachDrillCommands(window.actions(), analysis, across).isEmpty());
    for (const char* name :
         {"mnuDefineDrillDown", "mnuDrillDown", "mnuRemoveDDConstraints", "mnuDrillAcross"})
        EXPECT_TRUE(window.actions().isAttached(name)) << name;
    // No column has been selected in the new grid, so the command ends with a message and never
    // opens the chooser; that is why the modes checked below hold only the drill across.
    window.actions().trigger("mnuDrillDown");
    EXPECT_EQ(ui.messages(), std::vector<QString>({kSelectColumnFirst}));
    window.actions().trigger("mnuDrillAcross");
    EXPECT_EQ(modes, QStringList({"Drill Across"}));
    // The newest action comes first, and the drill down is recorded although it stopped at its
    // message.
    EXPECT_EQ(errors.lastActions[0], "Drill Across");
    EXPECT_EQ(errors.lastActions[1], "Drill Down");
}
