// The program's wiring, built as the program builds it (shell/program.h): every
// hook of the composition's hook structs is set in the window session and in the
// command-line session, except the optional ones listed here with their reason. A struct
// that gains a hook does not compile here until the hook is listed. Required
// collaborators that are interfaces (HeadingView, ReportEdits, ChartHost, ...) need no
// check here: a missing one does not compile. The window's optional sides (ColumnWindow,
// StatusWindow, RunWindow, WorkbenchForms, ...) are pointers: set in the window session,
// null on the command line, and detached again before the workbench goes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSettings>

#include <functional>
#include <memory>
#include <set>
#include <utility>

#include "display/star_display.h"
#include "drill/drill_wiring.h"
#include "groups/browser_logic.h"
#include "layout/fmt_finder.h"
#include "print/print_module.h"
#include "print/print_specs.h"
#include "reports/chooser.h"
#include "shell/headless.h"
#include "shell/program.h"
#include "shell/report_window.h"
#include "tests/support/test_env.h"
#include "tools/sample.h"
#include "tools/sample_reports.h"
#include "ui/qt_interaction.h"

namespace vl {
namespace {

// The unset hooks of `s`, by name. Every hook is a std::function, all of one size; the
// struct's other members (references, pointers, values) take `restBytes`. A struct with a
// hook that is not listed fails the size check.
template <std::size_t restBytes, class S, class... M>
QStringList unsetHooksBeside(const char* structName, const S& s,
                             const std::pair<const char*, M S::*>&... members) {
    static_assert(sizeof(S) == restBytes + sizeof...(M) * sizeof(std::function<void()>),
                  "list every hook of the struct");
    QStringList out;
    ((s.*(members.second) ? void() : void(out << QString("%1::%2").arg(structName, members.first))),
     ...);
    return out;
}
template <class S, class... M>
QStringList unsetHooks(const char* structName, const S& s,
                       const std::pair<const char*, M S::*>&... members) {
    return unsetHooksBeside<0>(structName, s, members...);
}
// The bytes of `n` references or pointers.
constexpr std::size_t refs(std::size_t n) { return n * sizeof(void*); }
#define HOOK(S, name) \
    std::pair<const char*, decltype(&S::name)> { #name, &S::name }

QStringList unset(const window::StartupServices& x) {
    return unsetHooks(
        "StartupServices", x, HOOK(window::StartupServices, probePrinter),
        HOOK(window::StartupServices, printerFonts), HOOK(window::StartupServices, showSplash),
        HOOK(window::StartupServices, createEngine), HOOK(window::StartupServices, engineVersion),
        HOOK(window::StartupServices, engineVersionSupported),
        HOOK(window::StartupServices, openDocument), HOOK(window::StartupServices, memoryFigures),
        HOOK(window::StartupServices, runSample));
}
QStringList unset(const window::WindowHooks& x) {
    return unsetHooks("WindowHooks", x, HOOK(window::WindowHooks, endProgram));
}
QStringList unset(const reports::BatchHooks& x) {
    return unsetHooks("BatchHooks", x, HOOK(reports::BatchHooks, messagesShown),
                      HOOK(reports::BatchHooks, now));
}
QStringList unset(const query::RunEnv& x) {
    return unsetHooksBeside<refs(11)>(
        "RunEnv", x, HOOK(query::RunEnv, tableColumns), HOOK(query::RunEnv, openResultsOn),
        HOOK(query::RunEnv, prepare), HOOK(query::RunEnv, runConnections));
}
QStringList unset(const print::ExtraPage& x) {
    return unsetHooks("ExtraPage", x, HOOK(print::ExtraPage, wanted), HOOK(print::ExtraPage, draw));
}
QStringList unset(const print::PrintServices& x) {
    return unsetHooksBeside<sizeof(print::ExtraPage) + refs(1)>(
               "PrintServices", x, HOOK(print::PrintServices, processEvents),
               HOOK(print::PrintServices, today)) +
           unset(x.extraPage);
}
QStringList unset(const StudyServices& x) {
    return unsetHooksBeside<refs(6)>("StudyServices", x, HOOK(StudyServices, makeForm));
}
QStringList unset(const BrowserServices& x) {
    return unsetHooksBeside<refs(7)>("BrowserServices", x, HOOK(BrowserServices, makeStudyForm));
}
QStringList unset(const display::DisplayServices& x) {
    return unsetHooksBeside<refs(7)>("DisplayServices", x, HOOK(display::DisplayServices, browse),
                                     HOOK(display::DisplayServices, startDrag),
                                     HOOK(display::DisplayServices, workAreaHeight));
}
// The hooks of a widget or of the workbench, which are members among others: named one
// by one (no size check can see a new one there).
QStringList unsetMembers(const char* owner,
                         std::initializer_list<std::pair<const char*, bool>> members) {
    QStringList out;
    for (const auto& [name, set] : members)
        if (!set) out << QString("%1::%2").arg(owner, name);
    return out;
}
QStringList unset(const layout::ReportArea& x) {
    return unsetMembers("ReportArea", {{"onDrop", bool(x.onDrop)},
                                       {"onDoubleClick", bool(x.onDoubleClick)},
                                       {"onTitleDoubleClick", bool(x.onTitleDoubleClick)}});
}

// The hooks of the workbench, shared by both sessions.
QStringList workbenchUnset(reports::ReportWorkbench& b) {
    return unset(b.batch().hooks()) + unset(b.run().env());
}

// The hooks that may stay unset, and why.
const std::set<QString> kOptional = {
    // Test seams: another engine version text and its check, another clock or date.
    "StartupServices::engineVersion",
    "StartupServices::engineVersionSupported",
    "BatchHooks::now",
    "PrintServices::today",
};
// Optional in the window session only.
const std::set<QString> kOptionalInWindow = {
    // The window shows its messages; only the command line quotes them in the batch log.
    "BatchHooks::messagesShown",
};
// Optional in the command-line session only: what only a window shows, asks or does.
// "S::*" stands for every hook of S. None now: the window's sides are interfaces, null on
// the command line (checked there).
const std::set<QString> kOptionalInCommandLine = {};

QStringList notAllowed(const QStringList& unsetHooks, const std::set<QString>& sessionOptional) {
    QStringList out;
    for (const QString& h : unsetHooks) {
        const QString all = h.section(QStringLiteral("::"), 0, 0) + QStringLiteral("::*");
        if (!kOptional.count(h) && !sessionOptional.count(h) && !sessionOptional.count(all))
            out << h;
    }
    return out;
}

class WiringTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The program file's folder is the application folder: the sample warehouse there
        // (small, with its reports) is what a first run would find.
        folder = vltest::freshDir(QString("wiring_") +
                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        programFile = folder + "/velmora";
        sample::SampleOptions o;
        o.folder = folder;
        o.factRows = 2000;
        sample::generate(o);
        sample::writeSampleReports(folder + "/Query", folder + "/VLMETA.MDB");
        QSettings("Velmora", "Velmora").clear();
    }

    // The window session as the program starts it, with its report window in `attached`.
    std::unique_ptr<window::Session> startWindowSession(QtInteraction& ui,
                                                        reports::ReportWindow*& attached) {
        services_ = program::programServices();
        steps_ = std::make_unique<program::ProgramSteps>(ui, &attached);
        window::StartupOptions options;
        options.splash = false;
        int code = 0;
        auto s = window::startVelmora(ui, services_, *steps_, options, &code, programFile);
        EXPECT_NE(s, nullptr) << code;
        return s;
    }

    QString folder;
    QString programFile;
    // What a started window session was given; they outlive it.
    window::StartupServices services_;
    std::unique_ptr<program::ProgramSteps> steps_;
};

TEST_F(WiringTest, TheWindowSessionSetsEveryRequiredHook) {
    QtInteraction ui;
    reports::ReportWindow* attached = nullptr;
    auto s = startWindowSession(ui, attached);
    ASSERT_NE(s, nullptr);
    ASSERT_NE(attached, nullptr);
    ASSERT_NE(attached->drill, nullptr);

    ASSERT_NE(attached->printing, nullptr);
    ASSERT_NE(attached->formatting, nullptr);
    ASSERT_NE(attached->studies, nullptr);
    ASSERT_NE(attached->browser, nullptr);
    ASSERT_NE(attached->area, nullptr);
    // The window's report side (keys, save question, held commands, title).
    EXPECT_TRUE(s->window->reportAttached());
    auto* star = dynamic_cast<display::StarDisplay*>(attached->familyDisplay);
    ASSERT_NE(star, nullptr);

    QStringList all = unset(services_) + unset(s->window->hooks()) +
                      workbenchUnset(attached->bench) +
                      unset(attached->printing->commands().services()) + unset(*attached->studies) +
                      unset(*attached->browser) + unset(star->services()) + unset(*attached->area);
    const QStringList missing = notAllowed(all, kOptionalInWindow);
    EXPECT_TRUE(missing.isEmpty()) << missing.join(", ").toStdString();
    // Every menu entry a user can choose has its command.
    EXPECT_TRUE(s->window->actions().unattached().isEmpty())
        << s->window->actions().unattached().join(", ").toStdString();
    // F10 and the Cancel stop the workbench's run.
    EXPECT_EQ(s->status->attachedRun(), &attached->bench.run());
    // The window's sides of the subsystems are attached.
    EXPECT_NE(attached->bench.columns().window(), nullptr);
    EXPECT_NE(s->status->attachedWindow(), nullptr);
    EXPECT_NE(attached->bench.run().env().window, nullptr);
    EXPECT_NE(attached->bench.sortBreak().window, nullptr);
    EXPECT_NE(attached->formatting->window, nullptr);
    EXPECT_NE(attached->printing->commands().services().progress, nullptr);
    // The chooser and the Login form are the window's dialogs, not the windowless forms.
    EXPECT_NE(attached->bench.forms(), nullptr);
    // The workbench's steps show the session's hourglass: the wait cursor over the window,
    // gone again after the step.
    EXPECT_EQ(&attached->bench.busy(), &s->busy);
    // The session resets through the workbench's restart procedures.
    EXPECT_EQ(s->restart, &attached->bench.restart());
    // The window's sides of the restart, the lifecycle, New Report and the batch.
    EXPECT_NE(s->restartWindow, nullptr);
    EXPECT_EQ(attached->bench.restart().window(), s->restartWindow);
    EXPECT_NE(attached->bench.lifecycle().window(), nullptr);
    EXPECT_NE(attached->bench.newReport().window(), nullptr);
    EXPECT_NE(attached->bench.batch().window(), nullptr);
    // The drill commands' side, in the restart and the lifecycle too.
    ASSERT_NE(attached->bench.drill(), nullptr);
    EXPECT_EQ(attached->bench.restart().drill(), attached->bench.drill());
    EXPECT_EQ(attached->bench.lifecycle().drill(), attached->bench.drill());
    s->busy.setBusy(true);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    s->busy.setBusy(false);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// The session lets its attachments go before the workbench (the last attached first): every
// window side and the drill's leave the workbench as they go, and no pointer to them stays.
TEST_F(WiringTest, TheWindowSidesDetachBeforeTheWorkbenchGoes) {
    QtInteraction ui;
    reports::ReportWindow* attached = nullptr;
    auto s = startWindowSession(ui, attached);
    ASSERT_NE(s, nullptr);
    ASSERT_NE(attached, nullptr);
    reports::ReportWorkbench& b = attached->bench;
    ASSERT_NE(b.restart().window(), nullptr);
    ASSERT_NE(b.drill(), nullptr);
    // The workbench is kept past the others, as the session's order keeps it past the
    // attachments made after it.
    std::shared_ptr<void> bench;
    for (const std::shared_ptr<void>& a : s->attachments)
        if (a.get() == &b) bench = a;
    ASSERT_NE(bench, nullptr);
    s->window->hide();
    while (!s->attachments.empty()) s->attachments.pop_back();

    EXPECT_EQ(s->restartWindow, nullptr);
    EXPECT_EQ(b.restart().window(), nullptr);
    EXPECT_EQ(b.lifecycle().window(), nullptr);
    EXPECT_EQ(b.newReport().window(), nullptr);
    EXPECT_EQ(b.batch().window(), nullptr);
    EXPECT_EQ(b.forms(), nullptr);
    EXPECT_EQ(b.columns().window(), nullptr);
    EXPECT_EQ(b.run().env().window, nullptr);
    EXPECT_EQ(b.sortBreak().window, nullptr);
    EXPECT_EQ(b.drill(), nullptr);
    EXPECT_EQ(b.restart().drill(), nullptr);
    EXPECT_EQ(b.lifecycle().drill(), nullptr);
    EXPECT_EQ(s->status->attachedWindow(), nullptr);
    bench.reset();
}

TEST_F(WiringTest, TheCommandLineSessionSetsEveryRequiredHook) {
    QtInteraction windowUi;
    window::StartupServices services = program::programServices();
    program::ProgramSteps steps(windowUi);
    reports::HeadlessInteraction ui([](const QString&) {});
    window::StartupOptions options;
    options.runFile = folder + "/Query/rep00001.qry";
    options.outFile = folder + "/out.txt";
    reports::CommandLineSession started =
        reports::startCommandLineSession(options, services, steps, ui);
    ASSERT_NE(started.session, nullptr) << started.code;
    ASSERT_NE(started.bench, nullptr);

    QStringList all = workbenchUnset(*started.bench);
    const QStringList missing = notAllowed(all, kOptionalInCommandLine);
    EXPECT_TRUE(missing.isEmpty()) << missing.join(", ").toStdString();
    // A signal stops the workbench's run.
    EXPECT_EQ(started.session->status->attachedRun(), &started.bench->run());
    // No window, so none of its sides.
    EXPECT_EQ(started.session->restartWindow, nullptr);
    EXPECT_EQ(started.bench->restart().window(), nullptr);
    EXPECT_EQ(started.bench->lifecycle().window(), nullptr);
    EXPECT_EQ(started.bench->newReport().window(), nullptr);
    EXPECT_EQ(started.bench->batch().window(), nullptr);
    EXPECT_EQ(started.bench->columns().window(), nullptr);
    EXPECT_EQ(started.session->status->attachedWindow(), nullptr);
    EXPECT_EQ(started.bench->run().env().window, nullptr);
    EXPECT_EQ(started.bench->sortBreak().window, nullptr);
    EXPECT_EQ(started.bench->forms(), nullptr);
    // Nor drill commands.
    EXPECT_EQ(started.bench->drill(), nullptr);
    EXPECT_EQ(started.bench->restart().drill(), nullptr);
    EXPECT_EQ(started.bench->lifecycle().drill(), nullptr);

    // The command line has no window: a run through its session, as --run makes it,
    // creates no widget at all (no window system warns about one), and its status texts
    // go to the session's sink.
    EXPECT_EQ(started.session->window, nullptr);
    QString why;
    QStringList incomplete;
    ASSERT_TRUE(started.bench->batch().runSingle(options.runFile, options.outFile, false, &why,
                                                 &incomplete))
        << why.toStdString();
    EXPECT_TRUE(QFileInfo(options.outFile).size() > 0);
    EXPECT_TRUE(QApplication::allWidgets().isEmpty())
        << QApplication::allWidgets().size() << " widgets, the first a "
        << QApplication::allWidgets().value(0)->metaObject()->className();
    EXPECT_EQ(&started.session->panels(), started.session->statusSink.get());
    // It resets through the workbench's restart procedures, and a blank report takes the
    // session's print defaults as they are at that moment.
    window::Session& session = *started.session;
    ASSERT_EQ(session.restart, &started.bench->restart());
    session.print.setAllFonts(QStringLiteral("Courier New"));
    session.print.specs.marginPoints = 54;
    session.restart->clearandhide();
    EXPECT_EQ(started.bench->grid().headerValue(layout::row::kPrintingSpecs),
              print::defaultPrintSpecs(session.print).toText());
    EXPECT_TRUE(started.bench->grid()
                    .headerValue(layout::row::kPrintingSpecs)
                    .startsWith(QStringLiteral("Courier New,")));
    // Nor does it show a pointer.
    EXPECT_EQ(&started.bench->busy(), &started.session->busy);
    started.session->busy.setBusy(true);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    started.session->busy.setBusy(false);
}

}  // namespace
}  // namespace vl
