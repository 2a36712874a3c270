/*
 * Runs the real modal login dialog and checks what it leaves in its logic object, the application
 * state and the pointer. Each test loads a family name, queues a callback with whenShown and then
 * calls exec(), which blocks until the callback presses a button.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "connection/login_dialog.h"
#include "ui/scripted_interaction.h"

namespace {

// The handler is built from the other members, so it must stay declared after them.
struct Env {
    vl::AppState app;
    vl::Settings settings;
    vl::InstallationSettings install;
    vl::ErrorState errors;
    vl::ScriptedInteraction ui;
    vl::ErrorHandler handler{app, settings, install, errors, ui};
};

// Fills the modal dialog once it is shown and presses a button.
void whenShown(const std::function<void(QWidget*)>& fn) {
    // The zero timer fires only once an event loop runs, which is the one exec() starts, so
    // whenShown has to be called before exec().
    QTimer::singleShot(0, [fn] {
        QWidget* w = QApplication::activeModalWidget();
        ASSERT_NE(w, nullptr);
        fn(w);
    });
}

}  // namespace

TEST(LoginDialog, OkTakesTheTextsAndEmptiesTheBoxes) {
    Env e;
    vl::LoginDialog dlg(e.handler, e.app);
    dlg.logic().load("Retail Sales");
    QString title, frame;
    whenShown([&](QWidget* w) {
        title = w->windowTitle();
        frame = w->findChild<QGroupBox*>()->title();
        auto* pwd = w->findChild<QLineEdit*>("Pwd");
        EXPECT_EQ(pwd->echoMode(), QLineEdit::Password);
        w->findChild<QLineEdit*>("Userid")->setText("bob");
        pwd->setText("pw");
        EXPECT_EQ(pwd->displayText(), "**");
        auto* ok = w->findChild<QPushButton*>("cmdOK");
        EXPECT_TRUE(ok->isDefault());
        ok->click();
    });
    EXPECT_EQ(dlg.exec(), 1);
    EXPECT_EQ(title, "Family Login");
    EXPECT_EQ(frame, "Retail Sales");
    EXPECT_TRUE(dlg.logic().accepted());
    EXPECT_EQ(dlg.logic().userName(), "bob");
    EXPECT_EQ(dlg.logic().password(), "pw");
    // The password stays readable through password() although its box is already emptied.
    EXPECT_TRUE(dlg.logic().passwordBox.isEmpty());
}

TEST(LoginDialog, CancelIsNotOk) {
    Env e;
    vl::LoginDialog dlg(e.handler, e.app);
    dlg.logic().load("Store Inventory");
    whenShown([](QWidget* w) { w->findChild<QPushButton*>("cmdCancel")->click(); });
    EXPECT_EQ(dlg.exec(), 0);
    EXPECT_FALSE(dlg.logic().accepted());
    EXPECT_EQ(e.app.currentOperation, "Cancel Database Login");
}

// Override cursors form a stack: the dialog must put an arrow on top while shown and take it off
// again whichever button closes it.
TEST(LoginDialog, ShowsTheNormalPointerWhileTheOpenIsBusy) {
    Env e;
    QApplication::setOverrideCursor(Qt::WaitCursor);  // the family open in progress
    for (const char* button : {"cmdOK", "cmdCancel"}) {
        vl::LoginDialog dlg(e.handler, e.app);
        dlg.logic().load("Retail Sales");
        Qt::CursorShape whileShown = Qt::WaitCursor;
        whenShown([&](QWidget* w) {
            ASSERT_NE(QApplication::overrideCursor(), nullptr);
            whileShown = QApplication::overrideCursor()->shape();
            w->findChild<QPushButton*>(button)->click();
        });
        dlg.exec();
        EXPECT_EQ(whileShown, Qt::ArrowCursor) << button;
        ASSERT_NE(QApplication::overrideCursor(), nullptr) << button;
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor) << button;
    }
    QApplication::restoreOverrideCursor();
    // One restore matches the one cursor set above, so an empty stack shows that the dialog left
    // none of its own.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}
