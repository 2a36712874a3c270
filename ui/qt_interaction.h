#pragma once
// The interaction seam shown with real Qt dialogs, modal to `parent`.
#include <QPointer>
#include <QWidget>

#include "ui/interaction.h"

namespace vl {

class QtInteraction : public Interaction {
public:
    explicit QtInteraction(QWidget* parent = nullptr) : parent_(parent) {}
    void setParent(QWidget* parent) { parent_ = parent; }

    Answer msgBox(const QString& text, Buttons buttons, Icon icon, const QString& title) override;
    std::optional<QString> inputBox(const QString& prompt, const QString& title,
                                    const QString& defaultText) override;
    std::optional<QString> openFileDialog(const FileDialogSpec& spec) override;
    std::optional<QString> saveFileDialog(const FileDialogSpec& spec) override;
    int showForm(NamedForm& form) override { return form.exec(); }

private:
    QPointer<QWidget> parent_;
};

// Key state read from the keyboard at this moment.
class QtKeyState : public KeyState {
public:
    bool isDown(Key key) const override;
};

// "desc|pattern|desc|pattern" -> Qt's "desc (pattern);;desc (pattern)", matching the
// patterns in either case because Linux file names are case-sensitive.
QString qtFileFilter(const QString& barFilter);

}  // namespace vl
