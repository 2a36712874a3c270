/*
 * Builds two modal windows, each a read-only text box above an OK button, and fills them from text
 * kept elsewhere. Both constructors use the same builder and leave the box empty; load() fetches
 * the text, and exec() calls it first, so every showing has the current contents. The windows hold
 * references to their sources, which must outlive them.
 */
#include "app/forms/shell_windows.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QPushButton>
#include <QVBoxLayout>

namespace vl {

namespace {

// The dialog owns everything created here; the returned box is a borrowed pointer for load() to
// fill.
QPlainTextEdit* buildTextWindow(QDialog* dlg, const QString& title, const QString& boxName) {
    dlg->setWindowTitle(title);
    dlg->setModal(true);
    auto* layout = new QVBoxLayout(dlg);
    auto* box = new QPlainTextEdit(dlg);
    box->setObjectName(boxName);
    box->setReadOnly(true);
    box->setLineWrapMode(QPlainTextEdit::NoWrap);
    box->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    layout->addWidget(box);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, dlg);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("cmdOK"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, dlg, &QDialog::accept);
    layout->addWidget(buttons);
    dlg->resize(640, 420);
    return box;
}

// The stored texts end lines with CR LF; the text box wants plain line feeds.
QString forDisplay(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

}  // namespace

ShowTimeForm::ShowTimeForm(const TaskTimer& timer, QWidget* parent)
    : QDialog(parent), timer_(timer) {
    box_ = buildTextWindow(this, QStringLiteral("Execution Timing"), QStringLiteral("txTiming"));
}

void ShowTimeForm::load() { box_->setPlainText(forDisplay(timer_.text())); }

int ShowTimeForm::exec() {
    load();
    return QDialog::exec();
}

SqlForm::SqlForm(QString& reportSQL, QWidget* parent, const StatementLog* sent)
    : QDialog(parent), reportSQL_(reportSQL), sent_(sent) {
    box_ = buildTextWindow(this, QStringLiteral("Most Recent SQL"), QStringLiteral("txSQL"));
}

void SqlForm::load() {
    box_->clear();
    // Without a statement log, or with an empty one, only this text is shown.
    QString text = prepareSqlWindowText(reportSQL_);
    // As the report SQL above them: without brackets.
    const QString times =
        sent_ ? removedelimiters(sent_->windowText(), QStringLiteral("["), QStringLiteral("]"))
              : QString();
    if (!times.isEmpty()) {
        // Ends an unfinished last line, so the line break that opens the heading leaves a blank
        // line: "SELECT 1" is followed by one empty line, then the heading.
        if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n'))) text += QStringLiteral("\r\n");
        text += QStringLiteral("\r\nSent to the database, with their times:\r\n") + times;
    }
    box_->setPlainText(forDisplay(text));
}

int SqlForm::exec() {
    load();
    return QDialog::exec();
}

}  // namespace vl
