/*
 * Builds a modal dialog from the lines of a ChooseList and writes the user's pick back into that
 * list. The constructor fills the tree once, in list order; exec() then clears the old choice,
 * runs the dialog and records the selected line's index.
 */
#include "drill/forms/choose_form.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace vl::drill {

QtChooseForm::QtChooseForm(ChooseList& list, QWidget* parent)
    : ChooseForm(list), dialog_(std::make_unique<QDialog>(parent)) {
    dialog_->setObjectName(QStringLiteral("Choose"));
    dialog_->setWindowTitle(ChooseList::kCaption);
    auto* layout = new QVBoxLayout(dialog_.get());
    lst_ = new QTreeWidget(dialog_.get());
    lst_->setObjectName(QStringLiteral("lstChoose"));
    lst_->setColumnCount(2);
    lst_->setHeaderHidden(true);
    lst_->setRootIsDecorated(false);
    // A tab separates the two columns of a line. The items stay in list order, so an item's index
    // in the tree is also its line number in the ChooseList.
    for (const QString& line : list.lines())
        lst_->addTopLevelItem(new QTreeWidgetItem(line.split(QLatin1Char('\t'))));
    lst_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    layout->addWidget(lst_);
    ok_ = new QPushButton(QStringLiteral("OK"), dialog_.get());
    ok_->setObjectName(QStringLiteral("cmdOK"));
    layout->addWidget(ok_);
    QObject::connect(ok_, &QPushButton::clicked, dialog_.get(), &QDialog::accept);
    // Wide enough for the whole caption in a bold title bar beside its icon and buttons.
    QFont bold = dialog_->font();
    bold.setBold(true);
    const int titleBar = dialog_->style()->pixelMetric(QStyle::PM_TitleBarHeight);
    dialog_->setMinimumWidth(QFontMetrics(bold).horizontalAdvance(ChooseList::kCaption) +
                             4 * titleBar);
    QObject::connect(lst_, &QTreeWidget::itemDoubleClicked, dialog_.get(), &QDialog::accept);
}

QtChooseForm::~QtChooseForm() = default;

int QtChooseForm::exec() {
    // Cleared first, so that a closed window can't return an earlier choice.
    list().select(-1);
    const int result = dialog_->exec();
    if (result == QDialog::Accepted) {
        QTreeWidgetItem* item = lst_->currentItem();
        // An item can be current without being selected, so both are checked.
        if (item && item->isSelected()) list().select(lst_->indexOfTopLevelItem(item));
    }
    return list().selected() >= 0 ? 1 : 0;
}

}  // namespace vl::drill
