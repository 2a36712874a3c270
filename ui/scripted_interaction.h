#pragma once
// Scripted implementation of the interaction seam. Answers come from queues filled by
// the test (or by an unattended run); when a queue is empty a dialog gives its default
// (the first button, cancel for input and file dialogs, 0 for forms) and the miss is
// counted. Everything shown is recorded in order.
#include <QString>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "ui/interaction.h"

namespace vl {

struct ShownDialog {
    enum class Kind { Message, Input, OpenFile, SaveFile, Form };
    Kind kind = Kind::Message;
    QString text{};  // message text, input prompt, dialog title or form name
    QString title{};
    Buttons buttons = Buttons::OK;
    Icon icon = Icon::None;
    QString defaultText{};  // input boxes: the answer offered
};

class ScriptedInteraction : public Interaction {
  public:
    using FormScript = std::function<int(NamedForm&)>;

    // Queue answers, consumed in order by the next dialogs of the same kind.
    void answer(Answer a) { answers_.push_back(a); }
    void typeInput(std::optional<QString> text) { inputs_.push_back(std::move(text)); }
    void chooseFile(std::optional<QString> path) { files_.push_back(std::move(path)); }
    // The next form named `name` is handled by `script`, which may change the form's
    // logic object and returns the result code.
    void onForm(const QString& name, FormScript script) {
        forms_.push_back({name, std::move(script)});
    }

    Answer msgBox(const QString& text, Buttons buttons, Icon icon, const QString& title) override;
    std::optional<QString> inputBox(const QString& prompt, const QString& title,
                                    const QString& defaultText) override;
    std::optional<QString> openFileDialog(const FileDialogSpec& spec) override;
    std::optional<QString> saveFileDialog(const FileDialogSpec& spec) override;
    int showForm(NamedForm& form) override;

    const std::vector<ShownDialog>& shown() const { return shown_; }
    // The texts of the message boxes shown, in order.
    std::vector<QString> messages() const;
    // Dialogs that found no scripted answer.
    int unanswered() const { return unanswered_; }
    void clearRecord() {
        shown_.clear();
        unanswered_ = 0;
    }
    // Drops every queued answer, input, file and form script that was not used.
    void clearScript() {
        answers_.clear();
        inputs_.clear();
        files_.clear();
        forms_.clear();
    }

  private:
    std::deque<Answer> answers_;
    std::deque<std::optional<QString>> inputs_;
    std::deque<std::optional<QString>> files_;
    std::vector<std::pair<QString, FormScript>> forms_;
    std::vector<ShownDialog> shown_;
    int unanswered_ = 0;
};

// A key state a test can hold down.
class ScriptedKeyState : public KeyState {
  public:
    bool isDown(Key key) const override { return key == Key::F10 ? f10_ : shift_; }
    void hold(Key key, bool down) { (key == Key::F10 ? f10_ : shift_) = down; }

  private:
    bool f10_ = false;
    bool shift_ = false;
};

}  // namespace vl
