/*
 * Runs the column heading editor as a modal dialog built afresh on each call and filled from the
 * logic object's text. OK copies the box back into that text before the logic acts on it. The
 * caller gets 1 for OK and 0 otherwise, and the dialog's last position is kept in left and top.
 */
#include "layout/col_edit_form.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vl::layout {

int QtColEditForm::exec() {
    QDialog dialog(parent_);
    dialog.setObjectName(QStringLiteral("ColEdit"));
    dialog.setWindowTitle(QStringLiteral("Column Heading Editor"));
    auto* box = new QPlainTextEdit(&dialog);
    box->setObjectName(QStringLiteral("ColText"));
    box->setPlainText(logic().text);
    auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
    ok->setObjectName(QStringLiteral("OKButton"));
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), &dialog);
    cancel->setObjectName(QStringLiteral("CancelButton"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(box, 1);
    layout->addLayout(buttons);
    QObject::connect(ok, &QPushButton::clicked, &dialog, [&] {
        logic().text = box->toPlainText();
        logic().pressOK();
        dialog.accept();
    });
    QObject::connect(cancel, &QPushButton::clicked, &dialog, [&] {
        logic().pressCancel();
        dialog.reject();
    });
    // Twips to pixels at the screen's 96 dots per inch (15 twips a pixel).
    if (parent_) dialog.move(parent_->mapToGlobal(QPoint(int(left / 15), int(top / 15))));
    const int result = dialog.exec();
    const QPoint at = parent_ ? parent_->mapFromGlobal(dialog.pos()) : dialog.pos();
    left = at.x() * 15.0;
    top = at.y() * 15.0;
    // Escape or the window's close button ends the dialog without running either click handler, so
    // the cancel is passed on here unless the logic is already closed.
    if (result != QDialog::Accepted && !logic().closed()) logic().pressCancel();
    return result == QDialog::Accepted ? 1 : 0;
}

}  // namespace vl::layout
