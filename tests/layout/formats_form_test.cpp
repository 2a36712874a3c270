// The Format Finder window on the offscreen platform.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "app/app_state.h"
#include "app/error_handler.h"
#include "app/settings.h"
#include "layout/fmt_finder_form.h"
#include "ui/scripted_interaction.h"

namespace vl::layout {
namespace {

// The handler must stay the last member: it is built from the five above it, and members are
// constructed in order of declaration.
struct Env {
    AppState app;
    Settings settings;
    InstallationSettings install;
    ErrorState state;
    ScriptedInteraction ui;
    ErrorHandler handler{app, settings, install, state, ui};
};

TEST(FmtFinderDialog, DoubleClickFillsTheBoxAndOkReturnsIt) {
    Env e;
    // Must be set before OK, which hands out the box only while this operation is current.
    e.app.currentOperation = kChooseFormatOperation;
    FmtFinderDialog d(e.handler, e.app);
    EXPECT_EQ(d.windowTitle(), "Format Finder");
    ASSERT_EQ(d.formatList()->count(), 26);
    d.show();
    // value(0) gives a null pointer when no sample matches, and the assertion below then ends the
    // test before the item is used.
    QListWidgetItem* item =
        d.formatList()->findItems("December 7, 1958", Qt::MatchExactly).value(0);
    ASSERT_NE(item, nullptr);
    // The signal is emitted directly, so no mouse position inside the list is needed.
    emit d.formatList()->itemDoubleClicked(item);
    EXPECT_EQ(d.formatResult()->text(), "mmmm d, yyyy");
    // The offscreen platform may have no focused widget at all, which is accepted too.
    EXPECT_TRUE(d.okButton()->hasFocus() || !QApplication::focusWidget());
    // The user may type over it.
    d.formatResult()->setText("yyyy");
    QTest::mouseClick(d.okButton(), Qt::LeftButton);
    EXPECT_EQ(d.logic().result(), "yyyy");
    EXPECT_EQ(d.result(), QDialog::Accepted);
}

TEST(FmtFinderDialog, CancelAndCloseReturnNothing) {
    Env e;
    e.app.currentOperation = kChooseFormatOperation;
    FmtFinderDialog d(e.handler, e.app);
    // exec() blocks, so the typing and the click are queued first and run inside its event loop.
    QTimer::singleShot(0, &d, [&] {
        d.formatResult()->setText("0.00");
        QTest::mouseClick(d.cancelButton(), Qt::LeftButton);
    });
    EXPECT_EQ(d.exec(), QDialog::Rejected);
    EXPECT_EQ(d.logic().result(), "");
    EXPECT_EQ(d.formatResult()->text(), "");
    EXPECT_EQ(e.state.lastActions[0], "Cancel New Column Format");

    // Closing the window must count as Cancel.
    QTimer::singleShot(0, &d, [&] { d.close(); });
    EXPECT_EQ(d.exec(), QDialog::Rejected);
    EXPECT_EQ(d.logic().result(), "");
}

}  // namespace
}  // namespace vl::layout
