/*
 * Shows a ReportChooser as a modal dialog and holds no report logic of its own. Clicks on the
 * tree, the order buttons and the command buttons go to the chooser, which answers through two
 * callbacks: one rebuilds the tree, the other refreshes captions, buttons and visibility. A node
 * crosses between the two as an int, kept on its tree item under a private role. Once the chooser
 * calls itself hidden, the next refresh closes the dialog.
 */
#include "reports/forms/chooser_form.h"

#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QStyle>
#include <QTreeView>
#include <QVBoxLayout>

#include <utility>

#include "app/window_store.h"

namespace vl::reports {

namespace {
constexpr int kNodeRole = Qt::UserRole + 1;

QIcon pictureIcon(QStyle* style, const QString& picture) {
    if (picture == picture::kFamily) return style->standardIcon(QStyle::SP_DirIcon);
    if (picture == picture::kMDBReport) return style->standardIcon(QStyle::SP_DriveNetIcon);
    if (picture == picture::kFileReport) return style->standardIcon(QStyle::SP_FileIcon);
    if (picture == picture::kErrorReport) return style->standardIcon(QStyle::SP_MessageBoxWarning);
    return {};
}
}  // namespace

// The chooser is held by reference and must outlive the form.
ChooserQtForm::ChooserQtForm(ReportChooser& chooser, QWidget* parent)
    : QDialog(parent), chooser_(chooser) {
    setObjectName("frmOpenRep");
    frame_ = new QGroupBox(QStringLiteral("Viewing Order"), this);
    byReport_ = new QRadioButton(QStringLiteral("By Report"), frame_);
    byReport_->setObjectName("opRep");
    byFamily_ = new QRadioButton(QStringLiteral("By Family"), frame_);
    byFamily_->setObjectName("opFam");
    auto* fl = new QHBoxLayout(frame_);
    fl->addWidget(byReport_);
    fl->addWidget(byFamily_);
    view_ = new QTreeView(this);
    view_->setObjectName("tv");
    view_->header()->hide();
    // Standard items are editable by default, so a double click would otherwise open a text editor
    // on the node.
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    model_ = new QStandardItemModel(this);
    view_->setModel(model_);
    open_ = new QPushButton(QStringLiteral("Open Report"), this);
    open_->setObjectName("cmdOpenRep");
    newRep_ = new QPushButton(QStringLiteral("New Report"), this);
    newRep_->setObjectName("cmdNewRep");
    del_ = new QPushButton(QStringLiteral("Delete Report"), this);
    del_->setObjectName("cmdDelRep");
    drill_ = new QPushButton(QStringLiteral("Drill Across"), this);
    drill_->setObjectName("cmdDARep");
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_->setObjectName("cmdCancel");
    // Buttons in a dialog are auto-default from the start; without this a focused Cancel would
    // take Enter.
    cancel_->setAutoDefault(false);
    note_ = new QLabel(this);
    note_->setWordWrap(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {open_, newRep_, del_, drill_, cancel_}) buttons->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(frame_);
    layout->addWidget(view_, 1);
    layout->addWidget(note_);
    layout->addLayout(buttons);
    resize(520, 480);

    // clicked comes only from the user, not from setChecked(), so refreshState() can set these
    // buttons without calling the chooser back.
    connect(byFamily_, &QRadioButton::clicked, this, [this] { chooser_.showByFamily(); });
    connect(byReport_, &QRadioButton::clicked, this, [this] { chooser_.showByReport(); });
    connect(view_, &QTreeView::clicked, this,
            [this](const QModelIndex& i) { chooser_.nodeClick(nodeOf(i)); });
    connect(view_, &QTreeView::doubleClicked, this,
            [this](const QModelIndex& i) { chooser_.nodeDoubleClick(nodeOf(i)); });
    connect(view_, &QTreeView::collapsed, this,
            [this](const QModelIndex& i) { chooser_.nodeCollapsed(nodeOf(i)); });
    connect(open_, &QPushButton::clicked, this, [this] { chooser_.cmdOpenRep(); });
    connect(newRep_, &QPushButton::clicked, this, [this] { chooser_.cmdNewRep(); });
    connect(del_, &QPushButton::clicked, this, [this] { chooser_.cmdDelRep(); });
    connect(drill_, &QPushButton::clicked, this, [this] { chooser_.cmdDARep(); });
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    setSizeGripEnabled(true);
    chooser_.onTreeChanged = [this] { rebuild(); };
    chooser_.onStateChanged = [this] { refreshState(); };
    // The callbacks report later changes only; what the chooser already holds is shown by these
    // two calls.
    rebuild();
    refreshState();
}

// Node 0 is the root, so "no node" has to be -1.
int ChooserQtForm::nodeOf(const QModelIndex& index) const {
    return index.isValid() ? index.data(kNodeRole).toInt() : -1;
}

// Searches all levels from the first top row and stops at the first hit; an unknown node gives an
// invalid index.
QModelIndex ChooserQtForm::indexOf(int node) const {
    const QModelIndexList hits = model_->match(model_->index(0, 0), kNodeRole, node, 1,
                                               Qt::MatchExactly | Qt::MatchRecursive);
    return hits.isEmpty() ? QModelIndex() : hits.first();
}

void ChooserQtForm::rebuild() {
    model_->clear();
    const ChooserTree& t = chooser_.tree();
    if (t.empty()) return;
    // A std::function, because the lambda calls itself. Items are made depth first: if node 0 has
    // children 1 and 4, and node 1 has 2 and 3, the order is 0, 1, 2, 3, 4.
    std::function<QStandardItem*(int)> make = [&](int n) {
        auto* item = new QStandardItem(t.node(n).text);
        item->setData(n, kNodeRole);
        item->setIcon(pictureIcon(style(), t.node(n).picture));
        for (int c : t.children(n)) item->appendRow(make(c));
        return item;
    };
    // The model takes ownership of the root item and, through it, of all the others; clear()
    // deletes them at the next rebuild.
    model_->appendRow(make(0));
    // The families open with their reports in view.
    view_->expandAll();
    QStringList skipped;
    for (const SkippedFile& s : chooser_.skippedFiles())
        skipped << QDir::toNativeSeparators(s.path) + ": " + s.reason;
    note_->setText(skipped.isEmpty() ? QString() : "Not listed:\n" + skipped.join("\n"));
    note_->setVisible(!skipped.isEmpty());
}

void ChooserQtForm::refreshState() {
    setWindowTitle(chooser_.caption());
    frame_->setVisible(chooser_.frameVisible());
    (chooser_.view() == ChooserView::ByFamily ? byFamily_ : byReport_)->setChecked(true);
    open_->setText(chooser_.openButtonText());
    const ChooserButtons& b = chooser_.buttons();
    // The mode's own button always shows, beside Cancel, and works once a node it acts on
    // is chosen.
    const ChooserMode mode = chooser_.mode();
    // In Delete mode with b.del false, Delete shows but is disabled, while the other three show
    // only if their own flags are set.
    const std::pair<QPushButton*, bool> shown[] = {
        {open_, mode == ChooserMode::Open || b.open},
        {newRep_, mode == ChooserMode::New || b.newRep},
        {del_, mode == ChooserMode::Delete || b.del},
        {drill_, mode == ChooserMode::DrillAcross || b.drill}};
    open_->setEnabled(b.open);
    newRep_->setEnabled(b.newRep);
    del_->setEnabled(b.del);
    drill_->setEnabled(b.drill);
    for (const auto& [button, visible] : shown) button->setVisible(visible);
    // At most one button works at a time: it takes Enter. A disabled or hidden default
    // would swallow it.
    for (QPushButton* button : {open_, newRep_, del_, drill_}) {
        button->setAutoDefault(false);
        // isHidden() rather than isVisible(): before the dialog is on screen no child is visible,
        // yet the default must already be right.
        button->setDefault(!button->isHidden() && button->isEnabled());
    }
    // The isVisible() test matters because this also runs from the constructor and at the start of
    // exec(), when there is no open dialog to close.
    if (chooser_.hidden() && isVisible()) accept();
}

int ChooserQtForm::exec() {
    refreshState();
    // The chooser may have finished before the window was shown; 1 is also what accept() would
    // return.
    if (chooser_.hidden()) return 1;
    // The size and place the user gave the chooser last time.
    const QByteArray geometry = windowSetting(QStringLiteral("Chooser")).toByteArray();
    if (!geometry.isEmpty()) restoreGeometry(geometry);
    return QDialog::exec();
}

// accept() and reject() both end here, so the geometry is kept whichever way the dialog closes.
void ChooserQtForm::done(int result) {
    rememberWindowSetting(QStringLiteral("Chooser"), saveGeometry());
    QDialog::done(result);
}

}  // namespace vl::reports
