/*
 * Passes widget events to a BrowserLogic and copies the state it keeps back into the widgets.
 * Clicks, double clicks, menu actions and the handled keys go through run(), which calls the
 * logic, swallows a VlError, calls refresh() and closes the dialog if the logic asks for it. Focus
 * changes and typing call the logic directly, with no refresh. refresh() refills the list and the
 * field boxes only when the logic's revision has moved, and refreshing_ keeps the signals it
 * causes from returning to the logic as user input.
 */
#include "groups/forms/browser_form.h"

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabBar>
#include <QVBoxLayout>

#include "app/errors.h"
#include "grid/view/grid_view.h"

namespace vl {

namespace {
// Twips to pixels at the usual 15 twips per pixel.
int px(int twips) { return twips / 15; }
}  // namespace

BrowserForm::BrowserForm(BrowserLogic& logic, int dimension, QWidget* parent)
    : QDialog(parent), logic_(logic) {
    setObjectName(QStringLiteral("Browser"));
    setWindowTitle(QStringLiteral("Browser"));
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QMenuBar(this);
    layout->setMenuBar(bar);
    // The object name is the key by which action() finds the entry later. The action is returned
    // so that a caller can add to it, as Delete does with its shortcut.
    auto add = [&](QMenu* menu, const QString& name, const QString& text,
                   std::function<void()> fn) {
        QAction* a = menu->addAction(text);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, [this, fn] { run(fn); });
        actions_.push_back(a);
        return a;
    };
    QMenu* file = bar->addMenu(QStringLiteral("&File"));
    add(file, "mnuExit", "&Return to Report", [this] { logic_.mnuExit_Click(); });
    add(file, "mnuShowTable", "Show Table", [this] { logic_.mnuShowTable_Click(); });
    add(file, "mnuHideTable", "Hide Table", [this] { logic_.mnuHideTable_Click(); });
    QMenu* edit = bar->addMenu(QStringLiteral("&Edit"));
    add(edit, "mnuDelete", "&Delete", [this] {
        logic_.DoBrowseDelete_Click();
    })->setShortcut(QKeySequence(Qt::Key_Delete));
    add(edit, "mnuDeleteGroupCluster", "Delete Group Cluster",
        [this] { logic_.mnuDeleteGroupCluster_Click(); });
    QMenu* group = bar->addMenu(QStringLiteral("&Group"));
    add(group, "mnuCreateVariable", "Create Group", [this] { logic_.mnuCreateVariable_Click(); });
    add(group, "mnuCreateGroupCluster", "Create Group Cluster",
        [this] { logic_.mnuCreateGroupCluster_Click(); });
    add(group, "mnuCreateStudy", "Create Study", [this] { logic_.mnuCreateStudy_Click(); });

    auto* top = new QWidget(this);
    auto* topLayout = new QHBoxLayout(top);
    legend_ = new QLabel(top);
    legend_->setObjectName(QStringLiteral("LegendLabel"));
    browse_ = new QPushButton(QStringLiteral("Browse"), top);
    browse_->setObjectName(QStringLiteral("BrowseButton"));
    topLayout->addWidget(legend_, 1);
    topLayout->addWidget(browse_);
    layout->addWidget(top);
    tabs_ = new QTabBar(this);
    tabs_->setObjectName(QStringLiteral("SSTab1"));
    // The tab order must match the values of BrowserTab, because the index is cast to that enum on
    // a click and back again in refresh().
    for (const char* t : {"FIELDS", "GROUPS", "TABLES"}) tabs_->addTab(QString::fromLatin1(t));
    layout->addWidget(tabs_);
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("DimensionList"));
    list_->installEventFilter(this);
    layout->addWidget(list_, 1);
    boxArea_ = new QWidget(this);
    boxArea_->setMinimumHeight(200);
    layout->addWidget(boxArea_, 2);
    spread_ = new grid::GridView(logic_.spread(), 1, 1, this);
    spread_->setObjectName(QStringLiteral("Spread1"));
    spread_->hide();
    layout->addWidget(spread_, 3);
    status_ = new QStatusBar(this);
    layout->addWidget(status_);

    connect(browse_, &QPushButton::clicked, this, [this] { accept(); });
    // tabBarClicked reports mouse clicks, also on the tab already current, and not the
    // setCurrentIndex() of refresh(). A click beside the tabs gives -1.
    connect(tabs_, &QTabBar::tabBarClicked, this, [this](int t) {
        if (refreshing_ || t < 0) return;
        run([this, t] { logic_.SSTab1_Click(static_cast<BrowserTab>(t)); });
    });
    // clear() and setCurrentRow() in refresh() emit this signal too, so without the guard a
    // refresh would call the logic again and start another refresh.
    connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!refreshing_) run([this, row] { logic_.DimensionList_Click(row); });
    });
    connect(list_, &QListWidget::itemDoubleClicked, this,
            [this] { run([this] { logic_.DimensionList_DblClick(); }); });

    // Must stay last: the refresh() after the load uses the widgets and actions created above. A
    // VlError during the load ends in run(), so the form is still constructed.
    run([this, dimension] { logic_.Form_Load(dimension); });
}

int BrowserForm::exec() {
    setWindowState(windowState() | Qt::WindowMaximized);
    return QDialog::exec() == QDialog::Accepted ? 1 : 0;
}

// Returns null for an unknown name. refresh() uses the result without a check, so the names there
// must match those given in the constructor.
QAction* BrowserForm::action(const QString& name) const {
    for (QAction* a : actions_)
        if (a->objectName() == name) return a;
    return nullptr;
}

void BrowserForm::run(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const VlError&) {
        // Already reported by the error protocol.
    }
    // Runs after a VlError as well, so the widgets show whatever state the logic had reached when
    // it failed.
    refresh();
    if (logic_.closeRequested()) accept();
}

void BrowserForm::refresh() {
    refreshing_ = true;
    legend_->setText(logic_.legend());
    tabs_->setCurrentIndex(static_cast<int>(logic_.tab()));
    // shownRevision_ starts at -1 and the logic's revision at 0, so the first refresh fills the
    // list. With an unchanged revision the box widgets stay, and with them the cursor and focus of
    // the box in use.
    if (shownRevision_ != logic_.revision()) {
        list_->clear();
        list_->addItems(logic_.listEntries());
        list_->setStyleSheet(logic_.listColour() == QStringLiteral("blue")
                                 ? QStringLiteral("color: blue")
                                 : QStringLiteral("color: black"));
        rebuildBoxes();
        shownRevision_ = logic_.revision();
    }
    if (logic_.selectedEntry() >= 0) list_->setCurrentRow(logic_.selectedEntry());
    for (const char* name : {"mnuCreateVariable", "mnuCreateGroupCluster"})
        action(QString::fromLatin1(name))->setEnabled(logic_.groupMenusEnabled());
    const bool shown = logic_.tableShown();
    action(QStringLiteral("mnuHideTable"))->setVisible(shown);
    spread_->setVisible(shown);
    // The grid takes the place of these widgets. The Browse button is not among them, so it stays
    // available while the table is shown.
    for (QWidget* w : {static_cast<QWidget*>(list_), static_cast<QWidget*>(boxArea_),
                       static_cast<QWidget*>(tabs_), static_cast<QWidget*>(legend_)})
        w->setVisible(!shown);
    status_->showMessage(logic_.statusText().isEmpty() ? logic_.familyStatus()
                                                       : logic_.statusText());
    refreshing_ = false;
}

void BrowserForm::rebuildBoxes() {
    // The old widgets may be sending the signal being handled: retire them now, delete
    // them once the event is done.
    for (BoxWidgets& b : boxes_) {
        // The viewport carries its own event filter, separate from that of the text box, so it has
        // to be removed separately.
        b.constraint->viewport()->removeEventFilter(this);
        for (QWidget* w : {static_cast<QWidget*>(b.name), static_cast<QWidget*>(b.constraint),
                           static_cast<QWidget*>(b.values)}) {
            w->hide();
            // A widget waiting for deletion is still a child of boxArea_. Clearing its name keeps
            // a search for "Constraint0" from finding it instead of its replacement.
            w->setObjectName(QString());
            w->removeEventFilter(this);
            w->deleteLater();
        }
    }
    boxes_.clear();
    const auto& boxes = logic_.boxes();
    for (int i = 0; i < static_cast<int>(boxes.size()); ++i) {
        BoxWidgets w;
        w.name = new QLineEdit(boxes[i].nameText, boxArea_);
        w.name->setObjectName("NameBox" + QString::number(i));
        w.name->setReadOnly(true);
        w.name->installEventFilter(this);
        w.constraint = new QPlainTextEdit(boxes[i].constraint, boxArea_);
        w.constraint->setObjectName("Constraint" + QString::number(i));
        w.constraint->installEventFilter(this);
        // Mouse events reach the text box's viewport, not the box itself.
        w.constraint->viewport()->installEventFilter(this);
        w.values = new QListWidget(boxArea_);
        w.values->setObjectName("Attribute" + QString::number(i));
        w.values->addItems(boxes[i].values);
        // Typing skips run(), since a refresh could replace the box under the cursor. The initial
        // text is set before this connection and so is not reported as typing.
        connect(w.constraint, &QPlainTextEdit::textChanged, this, [this, i] {
            if (!refreshing_ && i < static_cast<int>(boxes_.size()))
                logic_.setConstraintText(i, boxes_[i].constraint->toPlainText());
        });
        connect(w.values, &QListWidget::itemClicked, this, [this, i](QListWidgetItem* item) {
            const int row = boxes_[i].values->row(item);
            run([this, i, row] { logic_.Attribute_Click(i, row); });
        });
        connect(w.values, &QListWidget::itemDoubleClicked, this,
                [this, i] { run([this, i] { logic_.Attribute_DblClick(i); }); });
        // Qt leaves a child hidden when it is added to a parent that is already visible, so each
        // new widget needs an explicit show().
        for (QWidget* x : {static_cast<QWidget*>(w.name), static_cast<QWidget*>(w.constraint),
                           static_cast<QWidget*>(w.values)})
            x->show();
        boxes_.push_back(w);
    }
    arrange();
}

// Widths are in twips, widget geometry in pixels. An area 800 pixels wide counts as 12000 twips;
// two boxes of 1500 twips fit, start at 80 and 1660 twips, and land at pixels 5 and 110, each 100
// wide.
void BrowserForm::arrange() {
    std::vector<int> widths;
    for (const FieldBox& b : logic_.boxes()) widths.push_back(b.width);
    const auto places = arrangeBoxes(widths, boxArea_->width() * 15);
    const int h = boxArea_->height();
    // Widths come from the logic and widgets from the last rebuild, so a resize between the two
    // may meet different counts; the loop stops at the shorter.
    for (size_t i = 0; i < places.size() && i < boxes_.size(); ++i) {
        const int x = px(places[i].first), w = std::max(1, px(places[i].second));
        boxes_[i].name->setGeometry(x, 0, w, 24);
        boxes_[i].constraint->setGeometry(x, 26, w, 60);
        // The list takes the height left below the constraint box, less 5 pixels: 107 in an area
        // 200 high.
        boxes_[i].values->setGeometry(x, 88, w, std::max(1, h - 88 - px(80)));
    }
}

// boxArea_ has no layout of its own, so its boxes must be placed again by hand.
void BrowserForm::resizeEvent(QResizeEvent* e) {
    QDialog::resizeEvent(e);
    arrange();
}

// Returning true consumes the event. The branches that call run() return at once, because the
// refresh may have replaced the widgets in boxes_. Focus events are only noted and still reach the
// widget.
bool BrowserForm::eventFilter(QObject* watched, QEvent* event) {
    for (int i = 0; i < static_cast<int>(boxes_.size()); ++i) {
        if (watched == boxes_[i].name && event->type() == QEvent::FocusIn) {
            logic_.NameBox_Click(i);
        } else if (watched == boxes_[i].constraint->viewport()) {
            if (event->type() == QEvent::MouseButtonDblClick) {
                run([this, i] { logic_.Constraint_DblClick(i); });
                return true;
            }
        } else if (watched == boxes_[i].constraint) {
            if (event->type() == QEvent::FocusIn) logic_.Constraint_Focus(i);
            if (event->type() == QEvent::KeyPress) {
                const int key = static_cast<QKeyEvent*>(event)->key();
                if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                    run([this, i] { logic_.Constraint_Enter(i); });
                    return true;  // the line break never reaches the box
                }
                // The text box would take Delete as an editing key; here it is the Edit
                // menu's Delete, which empties the box.
                if (key == Qt::Key_Delete &&
                    static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier) {
                    // DoBrowseDelete_Click takes no box number, so this box is first reported as
                    // the focused one.
                    logic_.Constraint_Focus(i);
                    run([this] { logic_.DoBrowseDelete_Click(); });
                    return true;
                }
            }
        }
    }
    if (watched == list_ && event->type() == QEvent::FocusIn)
        logic_.DimensionList_Click(list_->currentRow());
    return QDialog::eventFilter(watched, event);
}

// The services are copied, but the copy still holds references, as does the captured `ui`; what
// they refer to must outlive the returned function. Each call starts with a new BrowserLogic.
// `afterClose` may be empty, and otherwise runs whichever way the form was closed.
std::function<void(int)> makeBrowseHandler(BrowserServices services, Interaction& ui,
                                           std::function<void(int)> afterClose) {
    return [services, &ui, afterClose](int dimension) {
        // Declared before the form so that it is destroyed after it; the form keeps a reference to
        // it and its grid view is built on the logic's model.
        BrowserLogic logic(services);
        BrowserForm form(logic, dimension);
        ui.showForm(form);
        if (afterClose) afterClose(dimension);
    };
}

}  // namespace vl
