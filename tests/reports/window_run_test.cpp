// A report run in the real window: the window stays live while a statement runs (timers,
// resizes), the commands that would change the report are off, the progress strip's
// Cancel and Esc stop the run, and closing the window during a run asks first and then
// cancels the run before the window goes.
#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

#include "groups/group_store.h"
#include "query/setup_cells.h"
#include "tests/reports/window_fixture.h"

namespace vl::reports::test {
namespace {

// A group no engine finishes in a test's lifetime: a triple cross join of the fact table.
const QString kForever =
    "(SELECT COUNT(*) FROM [SALES_FACT] [a], [SALES_FACT] [b], [SALES_FACT] [c]) > 0";

class WindowRun : public WindowFixture {
  protected:
    void SetUp() override {
        makeSample(testDirName("winrun-"), SampleSpec{3000, true, true});
        ProgramSpec p;
        p.queryFolder = folder + "/Query";
        p.size = QSize(1200, 800);
        p.show = true;
        p.settle = true;
        kept = start(p);
        ASSERT_TRUE(kept);
        session->window->hooks().endProgram = [this](int) { ended = true; };
        // "Beverages in the West by city", with the West Region group made endless.
        chooseReportFile("rep00003.qry");
        trigger("mnuopen");
        ASSERT_EQ(session->app.commandState, "SOME COLUMNS REPORT");
        Connection& db = *session->connection;
        ASSERT_TRUE(
            db.ExecuteStatement("DELETE FROM [STORE_GP] WHERE [STORE_GRP_NAME] = 'West Region'"));
        ASSERT_TRUE(writeGroupConstraint(db, "STORE_GP", "Public", "West Region", kForever));
    }

    // Runs the report with `during` called every 20 ms while it is on (milliseconds since
    // the start); a run still on after a minute fails the test and is stopped.
    void runServing(const std::function<void(qint64)>& during) {
        QElapsedTimer clock;
        clock.start();
        QTimer timer;
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            ++ticks;
            during(clock.elapsed());
            if (clock.elapsed() > 60000 && work->bench.run().running()) {
                ADD_FAILURE() << "the run did not stop";
                work->bench.run().requestStop();
            }
        });
        timer.start();
        trigger("mnuCreateReport");
        timer.stop();
    }
    QPushButton* cancelButton() {
        return session->window->statusWidget()->findChild<QPushButton*>("ActivityCancel");
    }
    void expectCancelled() {
        const query::RunSummary& sum = work->bench.run().summary();
        EXPECT_TRUE(sum.cancelled);
        EXPECT_FALSE(sum.completed);
        EXPECT_EQ(query::resultRowCount(grid()), 0);
        EXPECT_EQ(session->app.commandState, "SOME COLUMNS REPORT");
        EXPECT_FALSE(session->app.flags.reportRunning);
        EXPECT_TRUE(enabled("mnuSave"));
        EXPECT_TRUE(session->window->familyArea()->isEnabled());
    }
    // Lets the window's events run until `done` or ten seconds passed.
    void settleUntil(const std::function<bool()>& done) {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }

    bool ended = false;
    int ticks = 0;
};

TEST_F(WindowRun, TheWindowStaysLiveAndTheStripsCancelStopsTheStatement) {
    QSize before, during;
    bool clicked = false;
    runServing([&](qint64 ms) {
        if (ms >= 200 && before.isEmpty()) {
            // The commands that would change the report are off; New, Open, Close on.
            EXPECT_FALSE(enabled("mnuSave"));
            EXPECT_FALSE(enabled("mnuDelete"));
            EXPECT_FALSE(enabled("mnuBatch"));
            EXPECT_FALSE(enabled("mnuCreateReport"));
            EXPECT_FALSE(enabled("mnuOptions"));
            EXPECT_TRUE(enabled("mnuClose"));
            EXPECT_TRUE(enabled("mnuNewReport"));
            EXPECT_TRUE(enabled("mnuopen"));
            EXPECT_FALSE(session->window->familyArea()->isEnabled());
            // The hourglass, while the window stays live.
            const QCursor* pointer = QGuiApplication::overrideCursor();
            EXPECT_TRUE(pointer && pointer->shape() == Qt::WaitCursor);
            before = work->area->size();
            session->window->resize(900, 600);  // served now, not after the run
        } else if (!before.isEmpty() && during.isEmpty()) {
            during = work->area->size();
        } else if (ms >= 800 && !clicked) {
            QPushButton* b = cancelButton();
            ASSERT_NE(b, nullptr);
            EXPECT_TRUE(b->isVisible());
            clicked = true;
            b->click();
        }
    });
    EXPECT_TRUE(clicked);
    EXPECT_GE(ticks, 30);
    EXPECT_NE(during, before);  // the report area followed the resize during the run
    expectCancelled();
    EXPECT_FALSE(cancelButton()->isVisible());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(ui.messages().empty());
}

TEST_F(WindowRun, EscStopsTheRun) {
    bool sent = false;
    runServing([&](qint64 ms) {
        if (ms >= 300 && !sent) {
            sent = true;
            QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(work->area->view(), &esc);
        }
    });
    expectCancelled();
    EXPECT_FALSE(session->app.reportExpanded);  // Esc stopped the run and did nothing else
}

// F10 pressed on the keyboard during the statement: the question, and Yes stops the run.
TEST_F(WindowRun, F10OnTheKeyboardAsksAndYesStopsTheRun) {
    ui.answer(Answer::Yes);
    bool pressed = false;
    runServing([&](qint64 ms) {
        if (ms >= 300 && !pressed) {
            pressed = true;
            QKeyEvent f10(QEvent::KeyPress, Qt::Key_F10, Qt::NoModifier);
            QApplication::sendEvent(work->area->view(), &f10);
        }
    });
    EXPECT_EQ(ui.messages(), (std::vector<QString>{"Do you want to abort running report?"}));
    expectCancelled();
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_F10, Qt::NoModifier);
    QApplication::sendEvent(work->area->view(), &up);
}

TEST_F(WindowRun, ClosingTheWindowDuringARunAsksThenCancelsAndCloses) {
    ui.answer(Answer::No);
    ui.answer(Answer::Yes);
    int closes = 0;
    runServing([&](qint64 ms) {
        if ((ms >= 300 && closes == 0) || (ms >= 700 && closes == 1)) {
            ++closes;
            session->window->close();
            // No: the run goes on and the window stays.
            if (closes == 1) {
                EXPECT_TRUE(work->bench.run().running());
                EXPECT_TRUE(session->window->isVisible());
            }
        }
    });
    EXPECT_EQ(closes, 2);
    EXPECT_EQ(ui.messages(), (std::vector<QString>{"Do you want to abort running report?",
                                                   "Do you want to abort running report?"}));
    expectCancelled();
    // Once the run has ended the close goes on: the report is unchanged, so without a
    // save question the program ends.
    settleUntil([&] { return ended; });
    EXPECT_TRUE(ended);
    EXPECT_EQ(ui.messages().size(), 2u);
}

TEST_F(WindowRun, CloseReportDuringARunAsksThenClosesTheReport) {
    ui.answer(Answer::Yes);
    bool asked = false;
    runServing([&](qint64 ms) {
        if (ms >= 300 && !asked) {
            asked = true;
            trigger("mnuClose");
        }
    });
    EXPECT_EQ(ui.messages(), (std::vector<QString>{"Do you want to abort running report?"}));
    EXPECT_TRUE(work->bench.run().summary().cancelled);
    settleUntil([&] { return session->app.commandState == "CLOSE REPORT"; });
    EXPECT_EQ(session->app.commandState, "CLOSE REPORT");
    EXPECT_FALSE(ended);
}

}  // namespace
}  // namespace vl::reports::test
