/*
 * Answers dialogs without opening a window. A call first records what was asked, then takes the
 * front of the matching queue, or counts a miss and returns the default. Forms differ: their
 * script is found by name, not by position.
 */
#include "ui/scripted_interaction.h"

namespace vl {

namespace {

// Takes the first queued answer out. Swapped out rather than copied: GCC 12 at -O2 reports
// a copied optional string as possibly uninitialised, a false report that -Werror would
// turn into a failed build.
std::optional<QString> takeFront(std::deque<std::optional<QString>>& queue) {
    // The queue must not be empty. A queued nullopt is a scripted cancel and, unlike an empty
    // queue, is not counted as unanswered.
    std::optional<QString> first;
    first.swap(queue.front());
    queue.pop_front();
    return first;
}

}  // namespace

Answer defaultAnswer(Buttons buttons) {
    switch (buttons) {
        case Buttons::OK:
        case Buttons::OKCancel:
            return Answer::OK;
        case Buttons::AbortRetryIgnore:
            return Answer::Abort;
        case Buttons::YesNoCancel:
        case Buttons::YesNo:
            return Answer::Yes;
        case Buttons::RetryCancel:
            return Answer::Retry;
    }
    return Answer::OK;
}

Answer ScriptedInteraction::msgBox(const QString& text, Buttons buttons, Icon icon,
                                   const QString& title) {
    shown_.push_back({ShownDialog::Kind::Message, text, title, buttons, icon});
    if (answers_.empty()) {
        ++unanswered_;
        return defaultAnswer(buttons);
    }
    // The answer is not checked against `buttons`: a queued Yes is returned even to an OK box.
    Answer a = answers_.front();
    answers_.pop_front();
    return a;
}

std::optional<QString> ScriptedInteraction::inputBox(const QString& prompt, const QString& title,
                                                     const QString& defaultText) {
    shown_.push_back(
        {ShownDialog::Kind::Input, prompt, title, Buttons::OK, Icon::None, defaultText});
    if (inputs_.empty()) {
        ++unanswered_;
        // The offered default text is only recorded; a miss counts as a cancel and does not return
        // it.
        return std::nullopt;
    }
    return takeFront(inputs_);
}

std::optional<QString> ScriptedInteraction::openFileDialog(const FileDialogSpec& spec) {
    // The title fills both text fields; folder, proposed name and filter are not recorded.
    shown_.push_back({ShownDialog::Kind::OpenFile, spec.title, spec.title});
    if (files_.empty()) {
        ++unanswered_;
        return std::nullopt;
    }
    return takeFront(files_);
}

std::optional<QString> ScriptedInteraction::saveFileDialog(const FileDialogSpec& spec) {
    shown_.push_back({ShownDialog::Kind::SaveFile, spec.title, spec.title});
    if (files_.empty()) {
        ++unanswered_;
        return std::nullopt;
    }
    // Open and save dialogs draw on the same queue: after choosing "a" then "b", an open followed
    // by a save gets "a" and then "b".
    return takeFront(files_);
}

int ScriptedInteraction::showForm(NamedForm& form) {
    shown_.push_back({ShownDialog::Kind::Form, form.formName(), {}});
    for (auto it = forms_.begin(); it != forms_.end(); ++it) {
        if (it->first == form.formName()) {
            // The script is moved out and erased before it runs, because it may queue or show
            // further forms, and changing forms_ would invalidate `it`. Scripts for other names
            // keep their places.
            FormScript script = std::move(it->second);
            forms_.erase(it);
            return script(form);
        }
    }
    ++unanswered_;
    return 0;
}

std::vector<QString> ScriptedInteraction::messages() const {
    std::vector<QString> out;
    for (const auto& s : shown_)
        if (s.kind == ShownDialog::Kind::Message) out.push_back(s.text);
    return out;
}

}  // namespace vl
