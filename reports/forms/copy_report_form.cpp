/*
 * Mirrors the options of a CopyReportLogic in four groups of radio buttons and a file name box.
 * push() copies the options to the widgets and pull() copies them back. Handlers that let the
 * logic change options pull first and push afterwards, so the logic works on what the user sees
 * and its changes appear at once.
 */
#include "reports/forms/copy_report_form.h"

#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QVBoxLayout>

namespace vl::reports {

namespace {

// A button's id is its place in captions, and push() and pull() cast it to and from the enums, so
// the captions must stand in enum order: the third format caption has id 2 and becomes
// CopyFormat(2).
QButtonGroup* optionPanel(QWidget* parent, QVBoxLayout* into, const QString& name,
                          const QStringList& captions, QWidget** extraRowOwner = nullptr) {
    auto* box = new QGroupBox(parent);
    box->setObjectName(name);
    auto* layout = new QVBoxLayout(box);
    auto* group = new QButtonGroup(box);
    for (int i = 0; i < captions.size(); ++i) {
        auto* b = new QRadioButton(captions[i], box);
        b->setObjectName(name + QString::number(i));
        group->addButton(b, i);
        layout->addWidget(b);
    }
    into->addWidget(box);
    if (extraRowOwner) *extraRowOwner = box;
    return group;
}

}  // namespace

CopyReportForm::CopyReportForm(CopyReportLogic& logic, QWidget* parent)
    : QDialog(parent), logic_(logic) {
    setObjectName(QStringLiteral("CopyReport"));
    setWindowTitle(QStringLiteral("Copy Report"));
    setModal(true);
    auto* main = new QVBoxLayout(this);
    scope_ = optionPanel(this, main, QStringLiteral("Option3D2"),
                         {QStringLiteral("Copy Selection"), QStringLiteral("Copy Entire Report")});
    headers_ =
        optionPanel(this, main, QStringLiteral("Option3D1"),
                    {QStringLiteral("Include Column and Row Headers"),
                     QStringLiteral("Include Column Headers Only"),
                     QStringLiteral("Include Row Headers Only"), QStringLiteral("No Headers")});
    QWidget* destBox = nullptr;
    destination_ = optionPanel(
        this, main, QStringLiteral("Option3D3"),
        {QStringLiteral("to Clipboard"), QStringLiteral("to File in Orlin dir:")}, &destBox);
    fileName_ = new QLineEdit(destBox);
    fileName_->setObjectName(QStringLiteral("CopyReportFileName"));
    destBox->layout()->addWidget(fileName_);
    // QLineEdit has no signal for gaining focus, hence the event filter.
    fileName_->installEventFilter(this);
    format_ = optionPanel(
        this, main, QStringLiteral("Option3D4"),
        {QStringLiteral("Tab delimited Format"), QStringLiteral("Comma Delimited Format"),
         QStringLiteral("Excel workbook (.xlsx)"), QStringLiteral("Web page (.html)")});

    auto* buttons = new QHBoxLayout;
    ok_ = new QPushButton(QStringLiteral("OK"), this);
    ok_->setObjectName(QStringLiteral("OKButton"));
    ok_->setDefault(true);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_->setObjectName(QStringLiteral("Command1"));
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    main->addLayout(buttons);

    connect(ok_, &QPushButton::clicked, this, [this] { clickOK(); });
    // A workbook or a web page is a file: choosing one selects "to File".
    connect(format_, &QButtonGroup::idClicked, this, [this](int id) {
        // Without this pull, the push below would overwrite a file name typed since the last one.
        pull();
        logic_.formatChosen(CopyFormat(id));
        push();
    });
    connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });
}

void CopyReportForm::load() {
    logic_.load();
    push();
}

// Loads on every call, so a reused dialog does not start from the choices of its last showing.
int CopyReportForm::exec() {
    load();
    return QDialog::exec();
}

void CopyReportForm::clickOK() {
    pull();
    logic_.ok();
    push();
    done(1);
}

// QDialog sends Esc and the close button here too, so the logic hears of every cancel.
void CopyReportForm::reject() {
    logic_.cancel();
    done(0);
}

bool CopyReportForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == fileName_ && event->type() == QEvent::FocusIn) {
        pull();
        logic_.fileNameFocused();
        push();
    }
    // The event is passed on, not consumed; the box still needs it to take the focus.
    return QDialog::eventFilter(watched, event);
}

// button() returns null for an unknown id, so each option must lie within its group's captions: 0
// to 1 for scope and destination, 0 to 3 for headers and format.
void CopyReportForm::push() {
    const CopyOptions& o = logic_.options;
    scope_->button(int(o.scope))->setChecked(true);
    headers_->button(int(o.headers))->setChecked(true);
    destination_->button(int(o.destination))->setChecked(true);
    format_->button(int(o.format))->setChecked(true);
    fileName_->setText(o.fileName);
}

// checkedId() is -1 while nothing is checked; max() turns that into 0, the first option.
void CopyReportForm::pull() {
    CopyOptions& o = logic_.options;
    o.scope = CopyScope(std::max(scope_->checkedId(), 0));
    o.headers = CopyHeaders(std::max(headers_->checkedId(), 0));
    o.destination = CopyDestination(std::max(destination_->checkedId(), 0));
    o.format = CopyFormat(std::max(format_->checkedId(), 0));
    o.fileName = fileName_->text();
}

}  // namespace vl::reports
