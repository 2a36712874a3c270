#include "connection/login_dialog.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vl {

int LoginDialog::exec() {
    LoginLogic& l = logic();
    QDialog dlg;
    dlg.setObjectName("Login");
    dlg.setWindowTitle("Family Login");
    auto* frame = new QGroupBox(l.caption, &dlg);
    auto* user = new QLineEdit(l.userBox, frame);
    user->setObjectName("Userid");
    auto* pwd = new QLineEdit(l.passwordBox, frame);
    pwd->setObjectName("Pwd");
    pwd->setEchoMode(QLineEdit::Password);
    // One "*" (character 42) per typed character, not the style's own bullet.
    pwd->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    auto* form = new QFormLayout(frame);
    form->addRow("User Name:", user);
    form->addRow("Password:", pwd);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("cmdOK");
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("cmdCancel");
    auto* layout = new QVBoxLayout(&dlg);
    layout->addWidget(frame);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, [&] {
        l.userBox = user->text();
        l.passwordBox = pwd->text();
        user->clear();
        pwd->clear();
        l.pressOK();
        dlg.accept();
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, [&] {
        l.pressCancel();
        dlg.reject();
    });
    // The family open shows the busy pointer; the login asks the user, so the normal
    // pointer is shown while the dialog is up and the busy one comes back after it.
    QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
    dlg.exec();
    QGuiApplication::restoreOverrideCursor();
    return l.accepted() ? 1 : 0;
}

LoginFormFactory qtLoginFormFactory() {
    return [](ErrorHandler& h, AppState& a) { return std::make_unique<LoginDialog>(h, a); };
}

}  // namespace vl
