/*
 * Turns the requests of the interaction seam into modal Qt dialogs and Qt's results back into the
 * seam's own values. A message box passes through qtButtons and qtIcon on the way in and fromQt on
 * the way out; a file dialog has its filter rewritten by qtFileFilter first. Message, input and
 * file dialogs ask dialogParent for their window as they open, so a box follows whatever window is
 * on top then. The key state works apart from this: an event filter on the application writes one
 * F10 flag, which isDown reads, while Shift is queried at each call.
 */
#include "ui/qt_interaction.h"

#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QInputDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <atomic>

namespace vl {

namespace {

QMessageBox::StandardButtons qtButtons(Buttons b) {
    switch (b) {
        case Buttons::OK:
            return QMessageBox::Ok;
        case Buttons::OKCancel:
            return QMessageBox::Ok | QMessageBox::Cancel;
        case Buttons::AbortRetryIgnore:
            return QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
        case Buttons::YesNoCancel:
            return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        case Buttons::YesNo:
            return QMessageBox::Yes | QMessageBox::No;
        case Buttons::RetryCancel:
            return QMessageBox::Retry | QMessageBox::Cancel;
    }
    return QMessageBox::Ok;
}

QMessageBox::Icon qtIcon(Icon i) {
    switch (i) {
        case Icon::Critical:
            return QMessageBox::Critical;
        case Icon::Question:
            return QMessageBox::Question;
        case Icon::Exclamation:
            return QMessageBox::Warning;
        case Icon::Information:
            return QMessageBox::Information;
        case Icon::None:
            break;
    }
    return QMessageBox::NoIcon;
}

// `set` counts only when `button` is none of the listed buttons. A YesNo box then gives No, where
// defaultAnswer gives Yes for the same set; OKCancel, YesNoCancel and RetryCancel share the
// default branch because each has a Cancel button.
Answer fromQt(int button, Buttons set) {
    switch (button) {
        case QMessageBox::Ok:
            return Answer::OK;
        case QMessageBox::Cancel:
            return Answer::Cancel;
        case QMessageBox::Abort:
            return Answer::Abort;
        case QMessageBox::Retry:
            return Answer::Retry;
        case QMessageBox::Ignore:
            return Answer::Ignore;
        case QMessageBox::Yes:
            return Answer::Yes;
        case QMessageBox::No:
            return Answer::No;
        default:
            break;
    }
    // Closed with the window button: the escape answer of the set.
    switch (set) {
        case Buttons::OK:
            return Answer::OK;
        case Buttons::YesNo:
            return Answer::No;
        case Buttons::AbortRetryIgnore:
            return Answer::Abort;
        default:
            return Answer::Cancel;
    }
}

}  // namespace

// The modal window is tried first because it blocks input to the windows beneath it. A hidden
// active window is passed over, and parent_ reads as null once its widget is destroyed, which
// leaves the box without a parent.
QWidget* QtInteraction::dialogParent() const {
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    if (QWidget* active = QApplication::activeWindow(); active && active->isVisible())
        return active;
    return parent_;
}

Answer QtInteraction::msgBox(const QString& text, Buttons buttons, Icon icon,
                             const QString& title) {
    QMessageBox box(qtIcon(icon), title.isEmpty() ? QStringLiteral("Velmora") : title, text,
                    qtButtons(buttons), dialogParent());
    return fromQt(box.exec(), buttons);
}

std::optional<QString> QtInteraction::inputBox(const QString& prompt, const QString& title,
                                               const QString& defaultText) {
    // Tells a cancel from an empty text that was accepted: OK on an empty line returns an empty
    // string, not nullopt.
    bool ok = false;
    QString text =
        QInputDialog::getText(dialogParent(), title.isEmpty() ? QStringLiteral("Velmora") : title,
                              prompt, QLineEdit::Normal, defaultText, &ok);
    if (!ok) return std::nullopt;
    return text;
}

// Takes the parts in pairs and writes each pattern in lower and upper case. "Data|*.mdb;*.1"
// becomes "Data (*.mdb *.MDB *.1)": the second pattern has no letters, so both cases are equal and
// it is added once.
QString qtFileFilter(const QString& barFilter) {
    const QStringList parts = barFilter.split('|');
    QStringList out;
    // A last description without a pattern is dropped, and an empty filter gives an empty result.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (const QString& p : parts[i + 1].split(';', Qt::SkipEmptyParts)) {
            patterns << p.toLower();
            if (p.toUpper() != p.toLower()) patterns << p.toUpper();
        }
        out << parts[i] + " (" + patterns.join(' ') + ")";
    }
    return out.join(";;");
}

std::optional<QString> QtInteraction::openFileDialog(const FileDialogSpec& spec) {
    QFileDialog dlg(dialogParent(), spec.title, spec.directory, qtFileFilter(spec.filter));
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    // AnyFile lets the user type the name of a file that does not exist yet.
    dlg.setFileMode(spec.mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dlg.setOption(QFileDialog::ReadOnly, false);
    // mid(1) drops the first character whatever it is, so the extension must come with its dot:
    // ".MDB" becomes "MDB".
    if (!spec.defaultExtension.isEmpty()) dlg.setDefaultSuffix(spec.defaultExtension.mid(1));
    if (!spec.fileName.isEmpty()) dlg.selectFile(spec.fileName);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return std::nullopt;
    return dlg.selectedFiles().first();
}

std::optional<QString> QtInteraction::saveFileDialog(const FileDialogSpec& spec) {
    QFileDialog dlg(dialogParent(), spec.title, spec.directory, qtFileFilter(spec.filter));
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setFileMode(QFileDialog::AnyFile);
    // Qt asks before overwriting unless told otherwise, so only the case without the question
    // needs an option.
    if (!spec.mustExist) dlg.setOption(QFileDialog::DontConfirmOverwrite, true);
    if (!spec.defaultExtension.isEmpty()) dlg.setDefaultSuffix(spec.defaultExtension.mid(1));
    if (!spec.fileName.isEmpty()) dlg.selectFile(spec.fileName);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return std::nullopt;
    return dlg.selectedFiles().first();
}

namespace {

// The application's F10 state. Asked at every status update (tens of thousands in a run),
// so a plain flag rather than a property of the application looked up by name.
std::atomic<bool> f10Down{false};

// Installed on the application object, it sees events before their receivers do. It swallows none
// of them, and one key press passing through several objects only stores the same value again.
class F10Watcher : public QObject {
  public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* e) override {
        switch (e->type()) {
            case QEvent::KeyPress:
            case QEvent::KeyRelease: {
                auto* k = static_cast<QKeyEvent*>(e);
                // A held key can send repeated presses and releases; skipping these keeps the flag
                // steady until the real release.
                if (k->key() == Qt::Key_F10 && !k->isAutoRepeat())
                    f10Down = e->type() == QEvent::KeyPress;
                break;
            }
            // Once another program has the keyboard, the release of F10 goes there, and without
            // this reset the key would seem held down.
            case QEvent::ApplicationDeactivate:
                f10Down = false;
                break;
            default:
                break;
        }
        return QObject::eventFilter(watched, e);
    }
};

}  // namespace

// Needs the application object to exist already; without it no filter is installed and the F10
// flag is not updated by this object.
QtKeyState::QtKeyState() {
    if (!qApp) return;
    watcher_ = new F10Watcher(qApp);
    qApp->installEventFilter(watcher_);
}

QtKeyState::~QtKeyState() {
    // The watcher is a child of the application, which deletes it on its own end. Deleting it here
    // after that would free it twice.
    if (!qApp || !watcher_) return;
    qApp->removeEventFilter(watcher_);
    delete watcher_;
}

bool QtKeyState::isDown(Key key) const {
    if (key == Key::Shift) return QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier;
    // Relaxed order is enough, because the flag stands alone and guards no other data.
    return qApp && f10Down.load(std::memory_order_relaxed);
}

}  // namespace vl
