#pragma once
// The interaction seam shown with real Qt dialogs. A box stands over the window the user
// is in: the modal form on top (the maximised Browser, a dialog), else the active window
// of the program, else `parent` (the main window). Parented to the main window, a box
// asked from the Browser would bring the main window up over it.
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

    // The window a box opened now stands over.
    QWidget* dialogParent() const;

  private:
    QPointer<QWidget> parent_;
};

// Key state read from the keyboard at this moment. Shift is asked of Qt; F10 is the last
// press or release of it that any window of the application saw (an application-wide
// event filter keeps it; leaving the application counts as a release).
class QtKeyState : public KeyState {
  public:
    QtKeyState();
    ~QtKeyState() override;
    bool isDown(Key key) const override;

  private:
    QObject* watcher_ = nullptr;
};

// "desc|pattern|desc|pattern" -> Qt's "desc (pattern);;desc (pattern)", matching the
// patterns in either case because Linux file names are case-sensitive.
QString qtFileFilter(const QString& barFilter);

}  // namespace vl
