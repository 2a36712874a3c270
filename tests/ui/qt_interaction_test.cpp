// The real dialogs of the interaction seam: which window a box stands over.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QInputDialog>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include "ui/qt_interaction.h"

namespace vl {
namespace {

TEST(QtInteraction, BoxesStandOverTheWindowTheUserIsIn) {
    QMainWindow main;
    main.show();
    main.activateWindow();
    QtInteraction ui(&main);

    // Asked from the main window: over the main window.
    QPointer<QWidget> seen;
    auto watch = [&seen] {
        QTimer::singleShot(0, [&seen] {
            QWidget* box = QApplication::activeModalWidget();
            ASSERT_NE(box, nullptr);
            seen = box->parentWidget();
            if (auto* d = qobject_cast<QDialog*>(box)) d->reject();
        });
    };
    watch();
    ui.msgBox("From the main window", Buttons::OK, Icon::None, {});
    EXPECT_EQ(seen.data(), &main);

    // Asked from a maximised modal window opened over it (as the Browser is): over that
    // window, never over the main window, which would come up over the Browser.
    QDialog browser(&main);
    browser.setWindowState(Qt::WindowMaximized);
    browser.setModal(true);
    browser.show();
    browser.activateWindow();
    seen = nullptr;
    watch();
    ui.msgBox("From the Browser", Buttons::OK, Icon::None, {});
    EXPECT_EQ(seen.data(), &browser);
    seen = nullptr;
    watch();
    ui.inputBox("Group Name", {}, {});
    EXPECT_EQ(seen.data(), &browser);
    browser.hide();
}

}  // namespace
}  // namespace vl
