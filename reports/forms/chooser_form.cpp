#include "reports/forms/chooser_form.h"

#include <QDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <map>

namespace vl::reports {

int QtChooserForm::exec() {
    ReportChooser& c = chooser();
    QDialog dialog(parent_);
    dialog.setObjectName(QStringLiteral("frmOpenRep"));
    dialog.setWindowTitle(c.caption);
    dialog.resize(420, 360);

    auto* frame = new QGroupBox(QStringLiteral("Viewing Order"), &dialog);
    auto* opRep = new QRadioButton(QStringLiteral("By Report"), frame);
    opRep->setObjectName(QStringLiteral("opRep"));
    auto* opFam = new QRadioButton(QStringLiteral("By Family"), frame);
    opFam->setObjectName(QStringLiteral("opFam"));
    opFam->setChecked(c.byFamilyView);
    opRep->setChecked(!c.byFamilyView);
    auto* frameLayout = new QHBoxLayout(frame);
    frameLayout->addWidget(opRep);
    frameLayout->addWidget(opFam);
    frame->setVisible(c.viewingOrderVisible);

    auto* tree = new QTreeWidget(&dialog);
    tree->setObjectName(QStringLiteral("tv"));
    tree->setHeaderHidden(true);

    std::map<ChooserButton, QPushButton*> buttons;
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch(1);
    const std::pair<ChooserButton, const char*> names[] = {
        {ChooserButton::OpenReport, "cmdOpenRep"},
        {ChooserButton::NewReport, "cmdNewRep"},
        {ChooserButton::DeleteReport, "cmdDelRep"},
        {ChooserButton::DrillAcross, "cmdDARep"}};
    for (const auto& [b, name] : names) {
        auto* button = new QPushButton(ReportChooser::buttonText(b), &dialog);
        button->setObjectName(QString::fromLatin1(name));
        button->hide();
        buttonRow->addWidget(button);
        buttons[b] = button;
    }
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(frame);
    layout->addWidget(tree, 1);
    layout->addLayout(buttonRow);

    std::vector<QTreeWidgetItem*> items;
    auto fill = [&] {
        tree->clear();
        items.clear();
        for (const ChooserNode& n : c.nodes) {
            QTreeWidgetItem* item = n.parent < 0 ? new QTreeWidgetItem(tree)
                                                 : new QTreeWidgetItem(items[size_t(n.parent)]);
            item->setText(0, n.text);
            item->setData(0, Qt::UserRole, int(items.size()));
            items.push_back(item);
        }
        for (size_t i = 0; i < items.size(); ++i) items[i]->setExpanded(c.nodes[i].expanded);
    };
    auto refresh = [&] {
        for (auto& [b, button] : buttons) button->setVisible(b == c.visibleButton);
        if (showStatus_) showStatus_(c.message);
        if (c.closed) dialog.accept();
    };
    fill();
    if (showStatus_) showStatus_(c.status);

    auto nodeOf = [](QTreeWidgetItem* item) { return item->data(0, Qt::UserRole).toInt(); };
    QObject::connect(tree, &QTreeWidget::itemClicked, &dialog, [&](QTreeWidgetItem* item, int) {
        c.nodeClick(nodeOf(item), false);
        refresh();
    });
    QObject::connect(tree, &QTreeWidget::itemDoubleClicked, &dialog,
                     [&](QTreeWidgetItem* item, int) {
                         c.nodeClick(nodeOf(item), true);
                         refresh();
                     });
    QObject::connect(tree, &QTreeWidget::itemCollapsed, &dialog, [&](QTreeWidgetItem*) {
        c.nodeCollapsed();
        refresh();
    });
    QObject::connect(opFam, &QRadioButton::clicked, &dialog, [&] {
        c.byFamily();
        fill();
        refresh();
    });
    for (auto& [b, button] : buttons) {
        const ChooserButton which = b;
        QObject::connect(button, &QPushButton::clicked, &dialog, [&, which] {
            c.pressButton(which);
            refresh();
        });
    }
    const int result = dialog.exec();
    return result == QDialog::Accepted ? 1 : 0;
}

}  // namespace vl::reports
