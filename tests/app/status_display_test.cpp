/*
 * Drives StatusDisplay with a scripted user, scripted keys and a recording bar, and counts what it
 * does. DisplayStatusBar remembers the last prompt and variable and repaints only when there is a
 * reason to. During a running report the same call is also the point where a stop request or F10
 * is noticed; an abort deletes the result rows, changes the command state and leaves by throwing a
 * VlError. The last test sends that exception through nested Procedures to see where it ends.
 */
#include <gtest/gtest.h>

#include "tests/app/qt_print.h"
#include "tests/support/recording_status_host.h"

#include "app/error_handler.h"
#include "app/status_display.h"
#include "ui/scripted_interaction.h"
#include "ui/status_bar.h"

namespace vl {
namespace {

// The display works with the objects declared above it, so they have to come first. The run and
// the window are attached by pointer and owned by the fixture, which spares the tests any cleanup.
struct StatusFixture : ::testing::Test {
    AppState app;
    ScriptedInteraction ui;
    ScriptedKeyState keys;
    RecordingStatusBar bar;
    vltest::RecordingStatusHost host;
    StatusDisplay display{app, ui, keys, host};
    // The run whose rows the abort deletes.
    struct Run final : AbortableRun {
        // Stands for a run that is asked to stop: a test sets the stop field, and the display
        // finds it when it next asks.
        bool stopRequested() const override { return stop; }
        void deleteResultRows() override { ++rowsDeleted; }
        bool stop = false;
        int rowsDeleted = 0;
    } running;
    // The window around the bar: records the command states and its refreshes.
    struct Window final : StatusWindow {
        void applyCommandState(const QString& s) override { applied.push_back(s); }
        void refreshWindow() override { ++refreshes; }
        std::vector<QString> applied;
        int refreshes = 0;
    } window;
    // These references give the tests short names for live counters; they follow each later change
    // and are not copies taken at construction.
    const int& events = host.events;
    const int& rowsDeleted = running.rowsDeleted;
    const int& windowRefreshes = window.refreshes;
    const std::vector<QString>& applied = window.applied;

    void SetUp() override {
        display.attachRun(&running);
        display.attachWindow(&window);
    }
};

TEST_F(StatusFixture, RepaintsOnlyWhenSomethingChanged) {
    display.DisplayStatusBar(bar, QString("Reading family"), QString("Sales"));
    display.DisplayStatusBar(bar, QString("Reading family"), QString("Sales"));
    // The second call brings the same two texts and adds nothing, so one repaint and one event
    // remain after two calls.
    EXPECT_EQ(bar.refreshes(), 1);
    EXPECT_EQ(events, 1);
    EXPECT_EQ(bar.panelText(panel::kPrompt), "Reading family");

    // Null texts keep the remembered ones: nothing changed, no repaint.
    display.DisplayStatusBar(bar, std::nullopt, std::nullopt);
    EXPECT_EQ(bar.refreshes(), 1);
    // Changing the variable alone repaints and keeps the prompt.
    display.DisplayStatusBar(bar, std::nullopt, QString("Product"));
    EXPECT_EQ(bar.refreshes(), 2);
    EXPECT_EQ(bar.panelText(panel::kPrompt), "Reading family");
    EXPECT_EQ(bar.panelText(panel::kVariable), "Product");
    // A family or force repaints even with the same texts; only a family writes "Family".
    display.DisplayStatusBar(bar, std::nullopt, std::nullopt, QString("Retail"));
    EXPECT_EQ(bar.refreshes(), 3);
    EXPECT_EQ(bar.panelText(panel::kFamily), "Retail");
    // QString() is a value, unlike std::nullopt, so it replaces the remembered prompt with an
    // empty one. The family is nullopt, so its panel keeps "Retail".
    display.DisplayStatusBar(bar, QString(), QString(), std::nullopt, true);
    EXPECT_EQ(bar.refreshes(), 4);
    EXPECT_EQ(bar.panelText(panel::kFamily), "Retail");
    EXPECT_EQ(bar.panelText(panel::kPrompt), "");
    // Matches the four repaints; the two calls that were skipped do not add to it.
    EXPECT_EQ(bar.dateTimeKept(), 4);
    EXPECT_TRUE(ui.shown().empty());
}

// The bar's texts are set directly, behind the display's back. After rememberPanels they count as
// already shown, so the first DisplayStatusBar call with "P" and "V" repaints nothing.
TEST_F(StatusFixture, RememberPanelsTakesTheBarsTexts) {
    bar.setPanelText(panel::kPrompt, "P");
    bar.setPanelText(panel::kVariable, "V");
    display.rememberPanels(bar);
    display.DisplayStatusBar(bar, QString("P"), QString("V"));
    EXPECT_EQ(bar.refreshes(), 0);
}

// F10 is held but reportRunning was not set, so no question appears.
TEST_F(StatusFixture, F10IsIgnoredOutsideARun) {
    keys.hold(Key::F10, true);
    display.DisplayStatusBar(bar, QString("x"), QString("y"));
    EXPECT_TRUE(ui.shown().empty());
}

TEST_F(StatusFixture, F10NoKeepsTheRunGoing) {
    app.flags.reportRunning = true;
    app.commandState = cmdstate::kRunning;
    keys.hold(Key::F10, true);
    ui.answer(Answer::No);
    // An abort would leave this call as an exception, so the absence of one is what "No" has to
    // produce.
    EXPECT_NO_THROW(display.DisplayStatusBar(bar, QString("Running"), QString("1")));
    ASSERT_EQ(ui.shown().size(), 1u);
    EXPECT_EQ(ui.shown()[0].text, "Do you want to abort running report?");
    EXPECT_EQ(ui.shown()[0].buttons, Buttons::YesNo);
    EXPECT_EQ(ui.shown()[0].icon, Icon::Exclamation);
    // The window is refreshed once even though the run goes on; the rows and the command state
    // stay untouched.
    EXPECT_EQ(windowRefreshes, 1);
    EXPECT_EQ(rowsDeleted, 0);
    EXPECT_EQ(app.commandState, cmdstate::kRunning);
}

// A stop of the attached run aborts it without a question; F10 answered Yes aborts a run
// too, and without an attached run there are no rows to delete.
TEST_F(StatusFixture, AStopOrF10AbortsTheAttachedRun) {
    struct Case {
        bool stop, f10, attached;
        size_t questions;
        int rowsDeleted;
    };
    // In order: a stop with a run attached, F10 with a run attached, F10 with none, and a stop
    // flag on a run that is not attached. The last has no effect, because the display can only ask
    // a run it knows.
    for (const Case& k : {Case{true, false, true, 0, 1}, Case{false, true, true, 1, 1},
                          Case{false, true, false, 1, 0}, Case{true, false, false, 0, 0}}) {
        SCOPED_TRACE(::testing::Message() << k.stop << k.f10 << k.attached);
        ui.clearRecord();
        // The run and the application state are shared by all passes, so each pass sets again
        // everything it later checks.
        running.rowsDeleted = 0;
        running.stop = k.stop;
        keys.hold(Key::F10, k.f10);
        ui.answer(Answer::Yes);
        display.attachRun(k.attached ? &running : nullptr);
        app.flags.reportRunning = true;
        app.commandState = cmdstate::kRunning;
        // F10 is always answered Yes here, so it aborts with or without a run, while a stop needs
        // the attached run.
        const bool aborts = k.f10 || (k.stop && k.attached);
        bool thrown = false;
        try {
            display.DisplayStatusBar(bar, QString("Running"), QString::number(k.questions));
        } catch (const VlError& e) {
            // Only the abort's own number counts; a VlError with any other number leaves thrown
            // false and fails the check.
            thrown = e.number() == appError(kAbortReport);
        }
        EXPECT_EQ(thrown, aborts);
        EXPECT_EQ(ui.shown().size(), k.questions);
        EXPECT_EQ(rowsDeleted, k.rowsDeleted);
        EXPECT_EQ(app.commandState, aborts ? cmdstate::kSomeColumns : cmdstate::kRunning);
    }
}

// Follows an abort from the innermost step outwards. The exception ends the inner Procedure's work
// and the rest of the outer one's, but it does not escape from run into the test.
TEST_F(StatusFixture, F10YesAbortsTheRunAtItsOwner) {
    Settings settings;
    InstallationSettings install;
    ErrorState state;
    ErrorHandler handler(app, settings, install, state, ui);
    app.flags.reportRunning = true;
    keys.hold(Key::F10, true);
    ui.answer(Answer::Yes);

    bool runExitSection = false;
    bool laterStepRan = false;
    {
        Procedure run(handler, Operation::CreateReport);
        run.step([&] {
            Procedure load(handler, "LoadResults", "Orlin1");
            load.step(
                [&] { display.DisplayStatusBar(bar, QString("Loading"), QString("row 10")); });
            // This step and the outer one below set the same flag, so the single check fails if
            // either still runs after the abort.
            load.step([&] { laterStepRan = true; });
        });
        run.step([&] { laterStepRan = true; });
        // Reached only if no exception leaves the run.step calls, so it stands for the cleanup at
        // the end of a procedure.
        runExitSection = true;
    }
    EXPECT_TRUE(runExitSection);
    EXPECT_FALSE(laterStepRan);
    // One deletion and one command state, although the exception passed through two Procedures.
    EXPECT_EQ(rowsDeleted, 1);
    EXPECT_EQ(app.commandState, cmdstate::kSomeColumns);
    EXPECT_EQ(applied, std::vector<QString>{cmdstate::kSomeColumns});
    // Only the abort question was shown: the abort itself is silent and writes no log.
    EXPECT_EQ(ui.messages().size(), 1u);
    EXPECT_TRUE(state.lastLogFile.isEmpty());
}

}  // namespace
}  // namespace vl
