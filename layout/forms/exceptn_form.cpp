/*
 * Builds the Exception Conditions window and moves its input to and from the logic object it
 * inherits. showLogic() copies the logic's fields into the controls and collect() copies them
 * back, so the two must cover the same fields. The constructor ends by showing the logic's state;
 * OK collects first and closes only if the logic accepts. Cancelling tells the logic and closes
 * without collecting, so edits made since the last OK stay in the controls.
 */
#include "layout/forms/exceptn_form.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace vl::layout {

namespace {

// The position in each caption list is the option number stored in the logic, with "None" at 0.
// Reordering the captions would change what a stored number means.
const char* const kTopCaptions[5] = {"None", "Top M", "Top M Percent", "Top M Percent Contribution",
                                     "At or Above Value of M"};
const char* const kBottomCaptions[5] = {"None", "Bottom N", "Bottom N Percent",
                                        "Bottom N Percent Contribution", "At or Below Value of N"};

// Returns the position of the checked button, or 0 ("None") when none is checked, so the caller
// gets a valid option number in either case.
int checkedIndex(const std::array<QRadioButton*, 5>& options) {
    for (int i = 0; i < 5; ++i)
        if (options[i]->isChecked()) return i;
    return 0;
}

}  // namespace

ExceptnDialog::ExceptnDialog(ErrorHandler& handler, AppState& app, QWidget* parent)
    : QDialog(parent), ExceptnForm(handler, app) {
    setObjectName(QStringLiteral("Exceptn"));
    setWindowTitle(QStringLiteral("Exception Conditions"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);

    // Builds one condition panel and adds it to the window's layout, so the order of the two calls
    // below is the order on screen. The radio buttons are written into the caller's array through
    // the reference, and the line edit for M or N is returned. The caption list must hold five
    // entries, because the loop runs to 5 without a length to check.
    const auto conditionPanel =
        [this, layout](const QString& name, const QString& caption, const char* const* captions,
                       std::array<QRadioButton*, 5>& options, const QString& optionName,
                       const QString& boxLabel, const QString& boxName) {
            auto* panel = new QGroupBox(caption, this);
            panel->setObjectName(name);
            auto* v = new QVBoxLayout(panel);
            auto* group = new QButtonGroup(panel);
            for (int i = 0; i < 5; ++i) {
                options[i] = new QRadioButton(QString::fromLatin1(captions[i]), panel);
                // The option number becomes part of the object name: "Option3D1" with 0 to 4 gives
                // "Option3D1_0" to "Option3D1_4".
                options[i]->setObjectName(QStringLiteral("%1_%2").arg(optionName).arg(i));
                group->addButton(options[i], i);
                v->addWidget(options[i]);
            }
            auto* row = new QHBoxLayout();
            row->addWidget(new QLabel(boxLabel, panel));
            auto* box = new QLineEdit(panel);
            box->setObjectName(boxName);
            row->addWidget(box);
            v->addLayout(row);
            layout->addWidget(panel);
            return box;
        };
    text1_ = conditionPanel(
        QStringLiteral("Panel3D1"), QStringLiteral("Choose Top Exception Condition:"), kTopCaptions,
        top_, QStringLiteral("Option3D1"), QStringLiteral("M= "), QStringLiteral("Text1"));
    text2_ = conditionPanel(QStringLiteral("Panel3D2"),
                            QStringLiteral("Choose Bottom Exception Condition:"), kBottomCaptions,
                            bottom_, QStringLiteral("Option3D2"), QStringLiteral("N= "),
                            QStringLiteral("Text2"));

    auto* display = new QGroupBox(QStringLiteral("Choose Display Method:"), this);
    display->setObjectName(QStringLiteral("Panel3D3"));
    auto* dv = new QVBoxLayout(display);
    // The member numbers follow the object names, not the order on screen: check2_ restricts to
    // exceptions and comes first, check1_ restricts to nulls, and check3_ omits nulls.
    check2_ = new QCheckBox(QStringLiteral("Restrict Report to Exception Values"), display);
    check2_->setObjectName(QStringLiteral("Check3D2"));
    check1_ = new QCheckBox(QStringLiteral("Restrict Report to Null Values"), display);
    check1_->setObjectName(QStringLiteral("Check3D1"));
    check3_ = new QCheckBox(QStringLiteral("Omit Null Values"), display);
    check3_->setObjectName(QStringLiteral("Check3D3"));
    dv->addWidget(check2_);
    dv->addWidget(check1_);
    dv->addWidget(check3_);
    auto* colours = new QHBoxLayout();
    colours->addWidget(new QLabel(QStringLiteral("High Values are"), display));
    auto* colourGroup = new QButtonGroup(display);
    green_ = new QRadioButton(QStringLiteral("Green"), display);
    green_->setObjectName(QStringLiteral("HighValueColorOption_0"));
    red_ = new QRadioButton(QStringLiteral("Red"), display);
    red_->setObjectName(QStringLiteral("HighValueColorOption_1"));
    colourGroup->addButton(green_, 0);
    colourGroup->addButton(red_, 1);
    colours->addWidget(green_);
    colours->addWidget(red_);
    dv->addLayout(colours);
    layout->addWidget(display);

    auto* buttons = new QHBoxLayout();
    ok_ = new QPushButton(QStringLiteral("OK"), this);
    ok_->setObjectName(QStringLiteral("OKButton"));
    ok_->setDefault(true);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_->setObjectName(QStringLiteral("Cancel"));
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    layout->addLayout(buttons);

    connect(ok_, &QPushButton::clicked, this, [this] {
        // The logic checks its own fields, so they must be filled before ok() runs. On a refusal
        // the window stays open with the input as typed, and the logic keeps the collected values
        // too.
        collect();
        if (logic().ok()) QDialog::accept();
    });
    connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });
    // This has to come last, because it writes to controls from all three panels and their
    // pointers are set only by the code above.
    showLogic();
}

void ExceptnDialog::showLogic() {
    const ExceptnLogic& l = logic();
    // An option number outside 0 to 4 selects "None" instead of indexing past the array; a stored
    // 7, for example, checks button 0. Checking one button of a group unchecks the others, so
    // nothing has to be cleared first.
    top_[l.topOption >= 0 && l.topOption < 5 ? l.topOption : 0]->setChecked(true);
    bottom_[l.bottomOption >= 0 && l.bottomOption < 5 ? l.bottomOption : 0]->setChecked(true);
    text1_->setText(l.text1);
    text2_->setText(l.text2);
    check2_->setChecked(l.restrictToExceptions);
    check1_->setChecked(l.restrictToNulls);
    check3_->setChecked(l.omitNulls);
    (l.highGreen ? green_ : red_)->setChecked(true);
}

// Copies the input as it stands, without trimming or converting the texts; judging them is left to
// the logic's ok().
void ExceptnDialog::collect() {
    ExceptnLogic& l = logic();
    l.topOption = checkedIndex(top_);
    l.bottomOption = checkedIndex(bottom_);
    l.text1 = text1_->text();
    l.text2 = text2_->text();
    l.restrictToExceptions = check2_->isChecked();
    l.restrictToNulls = check1_->isChecked();
    l.omitNulls = check3_->isChecked();
    // The two colours are one flag: the buttons exclude each other, so red is simply green not
    // being checked.
    l.highGreen = green_->isChecked();
}

// The Cancel button, Escape and the title bar's close button all arrive here. The logic is told
// before the dialog closes, so it is already settled when exec() returns to the caller.
void ExceptnDialog::reject() {
    logic().cancel();
    QDialog::reject();
}

// Both base classes declare exec(), and this one override serves both, so a caller holding only an
// ExceptnForm still gets the modal window.
int ExceptnDialog::exec() { return QDialog::exec(); }

}  // namespace vl::layout
