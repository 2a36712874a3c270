#pragma once
// The interaction seam: every message box, input box, file dialog and named form of
// the program is asked through this interface. The Qt implementation shows real
// dialogs (ui/qt_interaction.h); the scripted one answers from a queue and records
// every text shown (ui/scripted_interaction.h), for tests and unattended runs.
// No other code calls QMessageBox, QInputDialog or QFileDialog.
#include <QString>
#include <QStringList>

#include <optional>

namespace vl {

// Button sets and answers keep the numbering of the classic message box.
enum class Buttons {
    OK = 0,
    OKCancel = 1,
    AbortRetryIgnore = 2,
    YesNoCancel = 3,
    YesNo = 4,
    RetryCancel = 5
};
enum class Icon { None = 0, Critical = 16, Question = 32, Exclamation = 48, Information = 64 };
enum class Answer { OK = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7 };

// The answer a dialog gives when nobody presses a button: its first button.
Answer defaultAnswer(Buttons buttons);

struct FileDialogSpec {
    QString title;
    QString directory;         // folder the dialog starts in
    QString fileName;          // proposed file name (may be empty)
    QString filter;            // "description|pattern|description|pattern..."
    QString defaultExtension;  // ".MDB"
    bool mustExist = false;    // open: the file must exist; save: ask before overwriting
};

// A modal dialog with a name (the form name: "Options", "Login", "ColEdit", ...).
// Forms keep their logic in plain objects; exec() shows the real window.
class NamedForm {
  public:
    virtual ~NamedForm() = default;
    virtual QString formName() const = 0;
    // Shows the window modally; returns the form's result code (1 accepted, 0 not).
    virtual int exec() = 0;
};

class Interaction {
  public:
    virtual ~Interaction() = default;

    virtual Answer msgBox(const QString& text, Buttons buttons = Buttons::OK,
                          Icon icon = Icon::None, const QString& title = {}) = 0;
    // Returns the text typed, or nothing when the user cancelled.
    virtual std::optional<QString> inputBox(const QString& prompt, const QString& title = {},
                                            const QString& defaultText = {}) = 0;
    // Return the chosen path, or nothing when the user cancelled.
    virtual std::optional<QString> openFileDialog(const FileDialogSpec& spec) = 0;
    virtual std::optional<QString> saveFileDialog(const FileDialogSpec& spec) = 0;
    // Shows a named form modally and returns its result code.
    virtual int showForm(NamedForm& form) = 0;
};

// The state of a key at this moment (F10 aborts a run, Shift changes a drop).
enum class Key { F10, Shift };

class KeyState {
  public:
    virtual ~KeyState() = default;
    virtual bool isDown(Key key) const = 0;
};

}  // namespace vl
