/*
 * Shows the fields of an OptionsLogic in widgets and turns clicks and focus changes into calls on
 * it. An action goes through run(): pull() copies the widgets into the logic, the logic method
 * works on its own fields, and push() copies the outcome back. The logic therefore decides on
 * texts, colours and whether the dialog may close, while the form keeps no second copy of that
 * state. A ProgramEnd thrown by the logic is parked in pendingEnd_ and leaves through exec() once
 * the dialog's event loop has ended.
 */
#include "app/forms/options_form.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>

namespace vl {

OptionsForm::OptionsForm(OptionsLogic& logic, std::function<QStringList()> printerFonts,
                         QWidget* parent)
    : QDialog(parent), logic_(logic), printerFonts_(std::move(printerFonts)) {
    setObjectName(QStringLiteral("Options"));
    setWindowTitle(QStringLiteral("Velmora Registry Information"));
    setModal(true);
    // Sets the object name by which findChild() can locate the widget. It returns a plain QWidget
    // pointer, so each static_cast below must name the type created in the same statement.
    auto named = [](QWidget* w, const char* name) {
        w->setObjectName(QString::fromLatin1(name));
        return w;
    };
    lblDate_ = static_cast<QLabel*>(named(new QLabel(this), "lblDate"));
    lblTime_ = static_cast<QLabel*>(named(new QLabel(this), "lblTime"));
    cmbFont_ = static_cast<QComboBox*>(named(new QComboBox(this), "cmbFont"));
    ckEuro_ = static_cast<QCheckBox*>(
        named(new QCheckBox(QStringLiteral("Euro Paper?"), this), "ckEuro"));
    txQP_ = static_cast<QLineEdit*>(named(new QLineEdit(this), "txQP"));
    tbxSystemDB_ = static_cast<QLineEdit*>(named(new QLineEdit(this), "tbxSystemDB"));
    cmdSysMDW_ =
        static_cast<QPushButton*>(named(new QPushButton(QStringLiteral("..."), this), "cmdSysMDW"));
    txMP_ = static_cast<QLineEdit*>(named(new QLineEdit(this), "txMP"));
    cmdMetaPath_ = static_cast<QPushButton*>(
        named(new QPushButton(QStringLiteral("..."), this), "cmdMetaPath"));
    txPG_ = static_cast<QLineEdit*>(named(new QLineEdit(this), "txPG"));
    cmdOK_ = static_cast<QPushButton*>(named(new QPushButton(QStringLiteral("OK"), this), "cmdOK"));
    cmdCancel_ = static_cast<QPushButton*>(
        named(new QPushButton(QStringLiteral("Cancel"), this), "cmdCancel"));
    // Cancel is the default button and OK does not take that role on gaining focus, so Enter in a
    // text box leads to cancelling rather than saving.
    cmdOK_->setAutoDefault(false);
    cmdCancel_->setDefault(true);

    auto* grid = new QGridLayout(this);
    int row = 0;
    grid->addWidget(new QLabel(QStringLiteral("Settings Last Saved:"), this), row, 0);
    auto* stamp = new QHBoxLayout;
    stamp->addWidget(lblDate_);
    stamp->addWidget(lblTime_);
    stamp->addStretch();
    // The last widget of a row carries row++, so the next label starts a new row. The stamp spans
    // columns 1 and 2, as the text boxes without a browse button do.
    grid->addLayout(stamp, row++, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Default Font:"), this), row, 0);
    grid->addWidget(cmbFont_, row, 1);
    grid->addWidget(ckEuro_, row++, 2);
    grid->addWidget(new QLabel(QStringLiteral("Local Report Path:"), this), row, 0);
    grid->addWidget(txQP_, row++, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("System MDW:"), this), row, 0);
    grid->addWidget(tbxSystemDB_, row, 1);
    grid->addWidget(cmdSysMDW_, row++, 2);
    grid->addWidget(new QLabel(QStringLiteral("MetaData:"), this), row, 0);
    grid->addWidget(txMP_, row, 1);
    grid->addWidget(cmdMetaPath_, row++, 2);
    grid->addWidget(new QLabel(QStringLiteral("Private Gp User Nm:"), this), row, 0);
    grid->addWidget(txPG_, row++, 1, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK_);
    buttons->addWidget(cmdCancel_);
    grid->addLayout(buttons, row, 0, 1, 3);
    grid->setColumnStretch(1, 1);
    resize(560, 260);

    // Only these three boxes have a leave handler in the logic. The group name, font and paper
    // choice reach it with the next pull().
    for (QLineEdit* box : {txQP_, tbxSystemDB_, txMP_}) box->installEventFilter(this);
    connect(cmdSysMDW_, &QPushButton::clicked, this,
            [this] { run([this] { logic_.browseSystemDB(); }); });
    connect(cmdMetaPath_, &QPushButton::clicked, this,
            [this] { run([this] { logic_.browseMetadata(); }); });
    connect(cmdOK_, &QPushButton::clicked, this, [this] {
        // Stays false when run() ends through a ProgramEnd, so the Rejected result set there is
        // not followed by an Accepted one.
        bool hide = false;
        run([&] { hide = logic_.ok(); });
        if (hide) done(QDialog::Accepted);
    });
    connect(cmdCancel_, &QPushButton::clicked, this, [this] { reject(); });
    // Shows the logic's present state at once; activate() fills the widgets again when the dialog
    // is really used.
    push();
}

// Changes only the text colour in a copy of the box's palette, so its other colours stay as they
// were.
void OptionsForm::paint(QLineEdit* box, const OptionsLogic::Box& b) {
    box->setText(b.text);
    QPalette pal = box->palette();
    pal.setColor(QPalette::Text, b.colour);
    box->setPalette(pal);
}

void OptionsForm::push() {
    // While this is set, run() does nothing: a pull() at this point would read half-filled widgets
    // back into the logic.
    pushing_ = true;
    paint(txQP_, logic_.queryPath);
    paint(tbxSystemDB_, logic_.systemDB);
    paint(txMP_, logic_.metadataPath);
    txPG_->setText(logic_.privateGroup);
    // The list must be filled before the index is set, as clearing it drops the selection. An
    // index of -1 shows no font selected.
    cmbFont_->clear();
    cmbFont_->addItems(logic_.fonts);
    cmbFont_->setCurrentIndex(logic_.selectedFont);
    ckEuro_->setChecked(logic_.euro);
    lblDate_->setText(logic_.dateLabel);
    lblTime_->setText(logic_.timeLabel);
    pushing_ = false;
}

// Reads back only what the user can edit. Colours, the font list and the date and time labels
// belong to the logic and are not taken from the widgets.
void OptionsForm::pull() {
    logic_.queryPath.text = txQP_->text();
    logic_.systemDB.text = tbxSystemDB_->text();
    logic_.metadataPath.text = txMP_->text();
    logic_.privateGroup = txPG_->text();
    logic_.selectedFont = cmbFont_->currentIndex();
    logic_.euro = ckEuro_->isChecked();
}

// Wraps a logic call so that it sees the current widget contents and its changes become visible.
// Code that calls logic_ directly must do its own pull() and push(), as activate() does with
// push().
void OptionsForm::run(const std::function<void()>& fn) {
    if (pushing_) return;
    pull();
    try {
        fn();
    } catch (const ProgramEnd& e) {
        // Exceptions must not cross Qt's event loop: close, then rethrow from exec().
        pendingEnd_ = e;
        // pendingEnd_ is set before the dialog closes, so exec() finds it when its event loop
        // returns. The push() below is skipped because the program is ending.
        done(QDialog::Rejected);
        return;
    }
    push();
}

// Runs the check of the box that lost focus, then hands the event to the base class, so the box
// still handles the focus change itself.
bool OptionsForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut) {
        if (watched == txQP_)
            run([this] { logic_.leaveQueryPath(); });
        else if (watched == txMP_)
            run([this] { logic_.leaveMetadataPath(); });
        else if (watched == tbxSystemDB_)
            run([this] { logic_.leaveSystemDB(); });
    }
    return QDialog::eventFilter(watched, event);
}

// The base class closes the dialog only when the logic agrees. Otherwise it stays open, with its
// boxes refreshed by run().
void OptionsForm::reject() {
    bool hide = false;
    run([&] { hide = logic_.cancel(); });
    if (hide) QDialog::reject();
}

// An empty printerFonts_ function counts as an empty font list.
void OptionsForm::activate() {
    logic_.activate(printerFonts_ ? printerFonts_() : QStringList());
    push();
}

int OptionsForm::exec() {
    // Forgets an end left from an earlier showing, which would otherwise be thrown again after
    // this one.
    pendingEnd_.reset();
    activate();
    const int result = QDialog::exec();
    if (pendingEnd_) throw *pendingEnd_;
    return result == QDialog::Accepted ? 1 : 0;
}

}  // namespace vl
