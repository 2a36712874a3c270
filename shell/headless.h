#pragma once
// The report subsystem's attachment to a program run, and the command line's scheduled
// runs.
//
// attachReportWorkbench() composes the ReportWorkbench over a started session, keeps it
// in the session and, when the session has a main window, attaches Open, Save, Save As,
// Delete, Close and Run Batch to it and the save question to its close.
//
// runHeadless() is `velmora --batch NAME` and `velmora --run FILE.QRY --out FILE
// [--comma]`: the program starts as usual (settings, metadata, data workspace) without a
// window (window::startWithoutWindow: a status sink, no widget) on the offscreen
// platform, with a HeadlessInteraction instead of dialogs, and runs the same batch step
// as the window. Exit codes: 0 every report ran and was written whole; 1 a
// report failed or the batch log could not be written; 2 bad arguments (an --out that is
// a report file); 3 the batch did not start (its name has a log already or its results
// would replace files, or the Results folder or the log cannot be created); 4 start-up
// ended the program (settings or metadata database unusable), no report was run; 5 no
// report failed but a result written is incomplete (reports/run_outcome.h). A failure's
// or an incomplete result's reason goes to the standard error (and into the batch log).
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <deque>
#include <functional>
#include <optional>

#include "reports/workbench.h"
#include "shell/startup.h"
#include "ui/interaction.h"

namespace vl::reports {

// An Interaction that shows nothing and answers no question: each message is written
// (as "Message: " + text, one line per text line) to the sink, every question gets the
// answer that changes nothing (OK, No, Abort, Cancel), input boxes take the prepared
// inputs in order and then cancel, file dialogs and forms are cancelled.
class HeadlessInteraction : public Interaction {
  public:
    explicit HeadlessInteraction(std::function<void(const QString&)> sink)
        : sink_(std::move(sink)) {}

    void prepareInput(const QString& text) { inputs_.push_back(text); }
    const QStringList& messages() const { return messages_; }

    Answer msgBox(const QString& text, Buttons buttons, Icon icon, const QString& title) override;
    std::optional<QString> inputBox(const QString& prompt, const QString& title,
                                    const QString& defaultText) override;
    std::optional<QString> openFileDialog(const FileDialogSpec& spec) override;
    std::optional<QString> saveFileDialog(const FileDialogSpec& spec) override;
    int showForm(NamedForm& form) override;

  private:
    void write(const QString& kind, const QString& text);

    std::function<void(const QString&)> sink_;
    std::deque<QString> inputs_;
    QStringList messages_;
};

// Creates the workbench for the session (kept in session.attachments) and attaches the
// commands when the session has a main window. `interactive`: the window's own forms
// (chooser, Login) are used; otherwise the windowless ones.
ReportWorkbench& attachReportWorkbench(window::Session& session, bool interactive);

struct ReportWindow;
// The window program's composition: the interactive workbench and its window side (the
// report area, column building, headings, the star diagram; shell/report_window.h).
ReportWindow& attachInteractiveReports(window::Session& session);

inline constexpr int kExitBadArguments = 2;
inline constexpr int kExitNotStarted = 4;
inline constexpr int kExitIncomplete = 5;

// Why `outPath` cannot take the result of `reportPath` (--run ... --out ...), or nothing:
// the result never replaces the report being run (by any name) nor any report file.
QString refusedOutputPath(const QString& reportPath, const QString& outPath);

// Why `sqlPath` cannot take the statements of a run (--sql FILE), or nothing: a report
// file is never written over.
QString refusedStatementsPath(const QString& reportPath, const QString& sqlPath);

// The command line's session: the program's start-up (with `services` and the program's
// `steps`) on `ui` without a main window, one workbench and no dialogs, as the scheduled runs use
// it. `session` is null when the start-up ended the program (`code` says how); `bench` is the
// workbench when it was attached.
struct CommandLineSession {
    std::unique_ptr<window::Session> session;
    ReportWorkbench* bench = nullptr;
    int code = 0;
};
CommandLineSession startCommandLineSession(const window::StartupOptions& options,
                                           const window::StartupServices& services,
                                           window::StartupSteps& steps, HeadlessInteraction& ui);

// The scheduled work of `options` through the command line's session over the program's
// `steps` (their window composition replaced by the command line's).
int runHeadless(const window::StartupOptions& options, const window::StartupServices& services,
                window::StartupSteps& steps);

}  // namespace vl::reports
