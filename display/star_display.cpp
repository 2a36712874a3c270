/*
 * Shows a fact list and dimension panels joined by painted lines, and lets the user drag or double
 * click entries into the report. drawschema is the main path: it creates panels when asked, hides
 * the display, computes metrics, lays out fact, panels and joins, then shows what the display mode
 * calls for. The model's selectedTab decides how a panel's list is filled and what a press on it
 * drags. A press leaves its values in drag_ for the drag start and the double click. panels_,
 * layouts_, lines_ and lineVisible_ share the panel number as index and must stay equally long.
 */
#include "display/star_display.h"

#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTabBar>

#include <cmath>

#include "app/app_state.h"
#include "app/error_handler.h"
#include "app/settings.h"
#include "app/utility.h"
#include "connection/connection.h"
#include "grid/grid_scopes.h"
#include "groups/group_lists.h"
#include "layout/report_grid.h"
#include "metadata/family_model.h"

namespace vl::display {

namespace {

// These words are stored in the model's selectedTab and compared there, also by dimensionListDrag,
// so they must keep this spelling; the capitalised captions on the tab bar are for display.
const QString kFields = QStringLiteral("Fields");
const QString kGroups = QStringLiteral("Groups");
const QString kStudies = QStringLiteral("Studies");
const QString kDimensions = QStringLiteral("Dimensions");

// Position and size are rounded separately, halves away from zero: left 10.5 and width 20.4 become
// 11 and 20.
QRect toRect(const Rect& r) {
    return QRect(int(std::lround(r.left)), int(std::lround(r.top)), int(std::lround(r.width)),
                 int(std::lround(r.height)));
}

// A rectangle without width or height leaves the widget where it was, so a layout can leave a
// control unplaced by giving it an empty rectangle.
void place(QWidget* w, const Rect& r) {
    if (w && r.width > 0 && r.height > 0) w->setGeometry(toRect(r));
}

// The hourglass while a handler works.
struct BusyPointer {
    // Qt stacks override cursors, so each push needs its own restore; the destructor supplies it
    // on early returns and exceptions too.
    BusyPointer() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyPointer() { QApplication::restoreOverrideCursor(); }
};

// A read-only study box that takes a study dragged from a STUDIES list. A read-only line
// edit refuses every drop of its own, so the drag events are handled here; texts that are
// not a study drag of this program are refused.
class StudyDropBox : public QLineEdit {
  public:
    explicit StudyDropBox(QWidget* parent) : QLineEdit(parent) {
        setReadOnly(true);
        setAcceptDrops(true);
    }
    std::function<bool(const DragValues&)> dropped;  // true: the drop was taken

  protected:
    void dragEnterEvent(QDragEnterEvent* e) override { offer(e); }
    void dragMoveEvent(QDragMoveEvent* e) override { offer(e); }
    void dropEvent(QDropEvent* e) override {
        // The text is parsed again at the drop, and the handler has the last word: a study drag
        // with an empty name is accepted while it moves but refused here, because dropStudy
        // returns false.
        const auto values = studyOf(e->mimeData());
        if (values && dropped && dropped(*values))
            e->acceptProposedAction();
        else
            e->ignore();
    }

  private:
    static std::optional<DragValues> studyOf(const QMimeData* mime) {
        if (!mime || !mime->hasText()) return std::nullopt;
        auto values = DragValues::fromMimeText(mime->text());
        if (!values || values->kind != kKindStudy) return std::nullopt;
        return values;
    }
    // QDragEnterEvent derives from QDragMoveEvent, so this one check answers both events. It looks
    // at the kind of drag and not at the study's name.
    void offer(QDragMoveEvent* e) {
        if (studyOf(e->mimeData()))
            e->acceptProposedAction();
        else
            e->ignore();
    }
};

// A list that starts drags: a left press on an entry hands it to `pressed` (which leaves
// the drag values); moving the mouse past the drag distance with the button held starts
// the drag and deselects the entry.
class DragList : public QListWidget {
  public:
    explicit DragList(QWidget* parent) : QListWidget(parent) {
        setSelectionMode(QAbstractItemView::SingleSelection);
    }
    std::function<bool(int row, bool shift)> pressed;  // true: a drag may start
    std::function<void()> startDrag;
    std::function<void()> doubleClicked;

  protected:
    void mousePressEvent(QMouseEvent* e) override {
        // The base class goes first because it updates the selection that is tested below: a Ctrl
        // press that deselects the entry must not arm a drag.
        QListWidget::mousePressEvent(e);
        armed_ = false;
        if (e->button() != Qt::LeftButton) return;
        QListWidgetItem* it = itemAt(e->position().toPoint());
        if (!it || !it->isSelected() || !pressed) return;
        // The drag values are composed now, at the press, so they no longer depend on the
        // selection when the drag begins.
        armed_ = pressed(row(it), e->modifiers().testFlag(Qt::ShiftModifier));
        pressAt_ = e->position().toPoint();
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        // The distance is the sum of both axes: with a start distance of 10, a move from (20, 20)
        // to (26, 24) gives 6 + 4 = 10 and starts the drag. Shorter moves go to the base class.
        if (armed_ && (e->buttons() & Qt::LeftButton) &&
            (e->position().toPoint() - pressAt_).manhattanLength() >=
                QApplication::startDragDistance()) {
            // Disarmed before the call, since a running drag processes events of its own and a
            // further move must not start a second one.
            armed_ = false;
            clearSelection();
            if (startDrag) startDrag();
            return;
        }
        QListWidget::mouseMoveEvent(e);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        armed_ = false;
        QListWidget::mouseReleaseEvent(e);
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        QListWidget::mouseDoubleClickEvent(e);
        // The entry test keeps a double click on the empty area below the entries from acting on
        // whichever entry is current.
        if (e->button() == Qt::LeftButton && itemAt(e->position().toPoint()) && doubleClicked)
            doubleClicked();
    }

  private:
    bool armed_ = false;
    QPoint pressAt_;
};

// Sends the values as plain text, the form that StudyDropBox reads back with fromMimeText. The
// drag takes ownership of the mime data, Qt disposes of the drag object, and exec returns when the
// drag has ended.
void defaultStartDrag(const DragValues& values, QWidget* source) {
    auto* drag = new QDrag(source);
    auto* mime = new QMimeData;
    mime->setText(values.toMimeText());
    drag->setMimeData(mime);
    drag->exec(Qt::CopyAction);
}

// Sets both text roles because lists draw their entries with Text while labels use WindowText.
void setColour(QWidget* w, const QColor& colour) {
    QPalette p = w->palette();
    p.setColor(QPalette::Text, colour);
    p.setColor(QPalette::WindowText, colour);
    w->setPalette(p);
}

}  // namespace

// The record of one dimension panel. It owns none of the widgets: they are children of frame, with
// tabs one level deeper in tabFrame, so deleting frame destroys them while the record has to be
// deleted separately.
struct StarDisplay::Panel {
    QFrame* frame = nullptr;
    QLabel* legend = nullptr;
    QPushButton* expand = nullptr;
    QPushButton* browse = nullptr;
    QFrame* tabFrame = nullptr;
    QTabBar* tabs = nullptr;
    DragList* list = nullptr;
    StudyDropBox* first = nullptr;
    StudyDropBox* second = nullptr;
    QPushButton* unionButton = nullptr;
    QPushButton* intersection = nullptr;
    QPushButton* difference = nullptr;
    QPushButton* create = nullptr;
    QPushButton* remove = nullptr;

    // The controls that appear and disappear together as the Studies tab needs them; a new study
    // control belongs in this list so that the hiding loops reach it.
    std::vector<QWidget*> studyControls() const {
        return {first, second, unionButton, intersection, difference, create, remove};
    }
};

// Builds the fact panel, the dimension list and panel 0, all hidden at first. Panel 0 stays for
// the life of the display; further panels come and go through AddDelFamPanel.
StarDisplay::StarDisplay(DisplayServices services, QWidget* parent)
    : QWidget(parent), s_(std::move(services)) {
    setObjectName("FamilyDisplay");
    if (!s_.startDrag) s_.startDrag = defaultStartDrag;
    factPanel_ = new QFrame(this);
    factPanel_->setObjectName("FactPanel");
    factPanel_->setFrameStyle(QFrame::Panel | QFrame::Raised);
    familyLegend_ = new QLabel(factPanel_);
    familyLegend_->setObjectName("FamilyLegend");
    auto* facts = new DragList(factPanel_);
    facts->setObjectName("FamilyList");
    // An empty result from the handler leaves the list unarmed, so a refused press cannot start a
    // drag with the values of an earlier one.
    facts->pressed = [this](int row, bool shift) {
        return FamilyList_MouseDown(row, shift).has_value();
    };
    facts->startDrag = [this, facts] {
        if (drag_) s_.startDrag(*drag_, facts);
    };
    familyList_ = facts;
    ssList1_ = new QListWidget(this);
    ssList1_->setObjectName("SSList1");
    ssList1_->hide();
    connect(ssList1_, &QListWidget::currentRowChanged, this, [this](int row) {
        // The signal carries -1 when the list loses its current row, for example on clearing; that
        // is no choice of a dimension.
        if (row >= 0) SSList1_Click(row);
    });
    // Must be set before createPanel, which passes controls_ to designPanel. A font height of 16
    // gives a legend of 20 and, below, a fact list that starts at 20 + 8 = 28.
    controls_.legendHeight = familyLegend_->fontMetrics().height() + 4;
    createPanel(0);
    factPanel_->hide();
    panel(0).frame->hide();
    fact_.legend = {controls_.legendDesignLeft, 4, 160, controls_.legendHeight};
    fact_.list = {4, controls_.legendHeight + 8, 160, 100};
}

// The panels' controls are children of this widget and go with it; the records of
// them are the display's own.
StarDisplay::~StarDisplay() {
    for (Panel* p : panels_) delete p;
}

// Builds the widgets of one panel, connects them and stores the record under index. The slot must
// be empty, because an existing record would be overwritten without being deleted; AddDelFamPanel
// checks this.
void StarDisplay::createPanel(int index) {
    auto* p = new Panel;
    const QString n = QString::number(index);
    p->frame = new QFrame(this);
    p->frame->setObjectName("DimensionPanel" + n);
    p->frame->setFrameStyle(QFrame::Panel | QFrame::Raised);
    p->frame->setLineWidth(int(controls_.bevel));
    p->legend = new QLabel(kDimensions, p->frame);
    p->legend->setObjectName("LegendLabel" + n);
    p->expand = new QPushButton(QStringLiteral("Expand"), p->frame);
    p->expand->setObjectName("cmdExpand" + n);
    p->browse = new QPushButton(QStringLiteral("Browse"), p->frame);
    p->browse->setObjectName("BrowseButton" + n);
    p->tabFrame = new QFrame(p->frame);
    p->tabFrame->setObjectName("DimTabs" + n);
    p->tabFrame->setFrameStyle(QFrame::StyledPanel | QFrame::Plain);
    p->tabs = new QTabBar(p->tabFrame);
    p->tabs->addTab(QStringLiteral("FIELDS"));
    p->tabs->addTab(QStringLiteral("GROUPS"));
    p->tabs->addTab(QStringLiteral("STUDIES"));
    p->tabs->setExpanding(false);
    // The tallest tab bar created so far sets the header height for every panel, and it has to be
    // known before designPanel reads controls_ below.
    controls_.tabHeaderHeight =
        std::max(controls_.tabHeaderHeight, double(p->tabs->sizeHint().height()));
    p->list = new DragList(p->frame);
    p->list->setObjectName("DimensionList" + n);
    // The index becomes part of the object name, which is how studyControl finds a control: panel
    // 1 and "Union" give "Union1".
    auto box = [&](const QString& name) {
        auto* e = new StudyDropBox(p->frame);
        e->setObjectName(name + n);
        return e;
    };
    auto button = [&](const QString& name, const QString& caption) {
        auto* b = new QPushButton(caption, p->frame);
        b->setObjectName(name + n);
        return b;
    };
    p->first = box("FirstStudyArg");
    p->second = box("SecondStudyArg");
    p->unionButton = button("Union", "Union");
    p->intersection = button("Intersection", "Intersection");
    p->difference = button("Difference", "Difference");
    p->create = button("CreateStudy", "Create Study");
    p->remove = button("DeleteStudy", "Delete Study");
    for (QWidget* w : p->studyControls()) w->hide();
    // The index is captured by value, since these handlers run long after this call has returned.
    p->first->dropped = [this, index](const DragValues& v) {
        return FirstStudyArg_DragDrop(index, v);
    };
    p->second->dropped = [this, index](const DragValues& v) {
        return SecondStudyArg_DragDrop(index, v);
    };

    // A click on one of these buttons just records its word as the pending set operation; a later
    // click on another one replaces it.
    for (auto [b, op] :
         {std::pair{p->unionButton, "Union"}, std::pair{p->intersection, "Intersection"},
          std::pair{p->difference, "Difference"}}) {
        const QString word = QString::fromLatin1(op);
        connect(b, &QPushButton::clicked, this,
                [this, word] { state_.pendingSetOperation = word; });
    }
    // tabBarClicked also fires for the tab that is already current, so clicking it again refills
    // the list. The signal gives -1 beside the tabs. The bar's index is set first because
    // DimTabs_Click reads it from there.
    connect(p->tabs, &QTabBar::tabBarClicked, this, [this, index](int tab) {
        if (tab < 0 || index >= panelCount()) return;
        panel(index).tabs->setCurrentIndex(tab);
        DimTabs_Click(index);
    });
    connect(p->expand, &QPushButton::clicked, this, [this, index] { cmdExpand_Click(index); });
    connect(p->browse, &QPushButton::clicked, this, [this, index] { BrowseButton_Click(index); });
    p->list->pressed = [this, index](int row, bool shift) {
        return DimensionList_MouseDown(index, row, shift).has_value();
    };
    p->list->startDrag = [this, index] {
        // The panel count is tested again because panels can be removed between creating this
        // handler and running it.
        if (drag_ && index < panelCount()) s_.startDrag(*drag_, panel(index).list);
    };
    p->list->doubleClicked = [this, index] { DimensionList_DblClick(index); };

    const PanelLayout design = designPanel(controls_);
    place(p->legend, design.legend);
    place(p->expand, design.expand);
    place(p->browse, design.browse);

    // The four vectors grow together. Creating panel 3 when only panel 0 exists resizes them to 4
    // and leaves null records at 1 and 2, which is why many loops test for null.
    if (index >= static_cast<int>(panels_.size())) {
        panels_.resize(index + 1, nullptr);
        layouts_.resize(index + 1, design);
        lines_.resize(index + 1);
        lineVisible_.resize(index + 1, false);
    }
    panels_[index] = p;
    layouts_[index] = design;
    lines_[index] = {};
    lineVisible_[index] = false;
}

// In these accessors at() throws for an index past the end, but a null record is not tested for:
// the panel has to exist.
QWidget* StarDisplay::dimensionPanel(int i) const { return panels_.at(i)->frame; }
QLabel* StarDisplay::legendLabel(int i) const { return panels_.at(i)->legend; }
QPushButton* StarDisplay::expandButton(int i) const { return panels_.at(i)->expand; }
QPushButton* StarDisplay::browseButton(int i) const { return panels_.at(i)->browse; }
QTabBar* StarDisplay::dimTabs(int i) const { return panels_.at(i)->tabs; }
QListWidget* StarDisplay::dimensionList(int i) const { return panels_.at(i)->list; }
QWidget* StarDisplay::studyControl(int i, const QString& name) const {
    // Gives null when the panel has no child of that name.
    return panels_.at(i)->frame->findChild<QWidget*>(name + QString::number(i));
}

// ---- FamilyDisplay ----

void StarDisplay::setReportFamily(const QString& familyName) {
    // Without a report grid there is no header to write, and the call does nothing.
    if (s_.grid) s_.grid->setHeaderValue(layout::row::kFamily, familyName);
}

void StarDisplay::setFactCaption(const QString& caption) { familyLegend_->setText(caption); }

void StarDisplay::drawschema(const FamilyModel&, int dimensionCount, bool create, int panel) {
    // The model argument is not read; drawing works from s_.model, so that one has to be up to
    // date before this call.
    drawschema(dimensionCount, create, panel);
}

// ---- Building ----

void StarDisplay::AddDelFamPanel(int index, bool add) {
    if (index <= 0) return;  // panel 0 always exists
    try {
        if (add) {
            // Adding a panel that exists is a no-op, so drawschema can ask for its panels on each
            // creating call.
            if (index < panelCount() && panels_[index]) return;
            createPanel(index);
            return;
        }
        if (index >= panelCount() || !panels_[index]) return;
        // The dimension list of the one-panel display lives in the panel it points from;
        // it is the display's, not the panel's, and must not go with it.
        if (ssList1_->parentWidget() == panels_[index]->frame) {
            ssList1_->hide();
            ssList1_->setParent(this);
        }
        // The frame must go before the record, since the record holds the pointer to it.
        delete panels_[index]->frame;  // with every control inside it
        delete panels_[index];
        panels_[index] = nullptr;
        // Only trailing panels go away (panels are removed from the last one down).
        while (panels_.size() > 1 && !panels_.back()) {
            // Popped in step so that the indexes keep matching. With panels 0 to 3, removing 2
            // first leaves a null slot; removing 3 afterwards pops both.
            panels_.pop_back();
            layouts_.pop_back();
            lines_.pop_back();
            lineVisible_.pop_back();
        }
    } catch (...) {
        // Creating and destroying panels ignores errors.
    }
}

// Computed afresh from the two flags on each call, so a change of state_.expanded takes effect at
// the next layout step without further notice.
DisplayMode StarDisplay::mode() const {
    return displayMode(s_.model.singleDimension, state_.expanded);
}

void StarDisplay::computeMetrics() {
    double H = 0;
    // The height of the work area comes from the service if there is one, else from the main
    // window's central widget.
    if (s_.workAreaHeight) {
        H = s_.workAreaHeight();
    } else if (auto* mw = qobject_cast<QMainWindow*>(window()); mw && mw->centralWidget()) {
        H = mw->centralWidget()->height();
    } else {
        // As a last resort this widget is taken as 40 percent of the work area: a height of 200
        // gives 500.
        H = height() / 0.4;
    }
    layout::WindowSize size;
    size.innerWidth = width();
    size.innerHeight = H;
    metrics_ = layout::ComputeWindowMetrics(size);
}

// With create, panels and lists are built from the model; without it the panels of an earlier call
// are reused and must exist. The parameter r is the panel that the single and expanded modes show.
void StarDisplay::drawschema(int n, bool create, int r) {
    // Capped because the loops below index the model's dimensions: asking for 5 with 3 in the
    // model draws 3.
    n = std::min(n, s_.model.dimensionCount());
    dimensionCount_ = n;
    const bool single = s_.model.singleDimension;
    if (create) {
        for (int i = 1; i < n; ++i) AddDelFamPanel(i, true);
        familyList_->clear();
        familyList_->addItems(s_.model.factList);
        familyList_->show();
        familyLegend_->show();
        familyLegend_->setText(s_.model.factTableCaption);
        ssList1_->clear();
        for (int i = 0; i < n; ++i) {
            Panel& p = panel(i);
            p.expand->setVisible(!single);
            p.tabFrame->show();
            p.list->show();
            p.legend->show();
            p.browse->show();
            // Shown for now; drawing a Fields or Groups tab hides them again through
            // showtabdimension.
            for (QWidget* w : p.studyControls()) w->show();
            p.legend->setText(kDimensions);
            if (single) {
                // With signals blocked, filling the list cannot reach SSList1_Click while the
                // panels are still being set up.
                QSignalBlocker block(ssList1_);
                ssList1_->addItem(s_.model.dimensions[i].name);
            }
        }
        if (single && n > 0) {
            ssList1_->setParent(panel(0).frame);
            // setParent hides a widget, so the list has to be shown again after moving.
            ssList1_->show();
        }
    }
    // Copied before the tabs are drawn, because drawing a tab overwrites currentOperation.
    // Expanding or reducing thus keeps the selected tabs for that one redraw; other operations
    // return each dimension to Fields.
    const QString op = s_.app.currentOperation;
    if (op != "Reduce Dimension" && op != "Expand Dimension") {
        for (int i = 0; i < n; ++i) {
            s_.model.dimensions[i].selectedTab = kFields;
            setTabIndex(i, 0);
        }
    }
    // Everything is hidden first, since the showing call at the end adds panels for the current
    // mode but does not hide those left from the previous one.
    MakeFamilyPanelVisible(0, false);
    // The order matters: the layout steps read metrics_, and the joins are computed from the
    // finished fact and panel layouts.
    computeMetrics();
    DrawSchemaFact();
    DrawSchemaDimension(create, n, r);
    DrawSchemaJoins(create, n, r);
    MakeFamilyPanelVisible(r, true);
    // Called last, when the panels are placed, filled and visible.
    if (create && panelsCreated_) panelsCreated_();
}

void StarDisplay::setTabIndex(int i, int tabIndex) {
    // Changes the bar without letting its signals out. The model's selectedTab is not touched, so
    // the caller has to set it as well.
    QSignalBlocker block(panel(i).tabs);
    panel(i).tabs->setCurrentIndex(tabIndex);
}

void StarDisplay::MakeFamilyPanelVisible(int p, bool visible) {
    // Hiding covers all panels that exist and ignores p; showing is limited to the dimensions in
    // use.
    const int count = std::min(dimensionCount_, panelCount());
    if (!visible) {
        factPanel_->hide();
        for (int i = 0; i < panelCount(); ++i)
            if (panels_[i]) panels_[i]->frame->hide();
        // The flags follow the frames, so paintEvent draws no join to a hidden panel.
        std::fill(lineVisible_.begin(), lineVisible_.end(), false);
        update();
        return;
    }
    factPanel_->show();
    // A panel out of range falls back to panel 0. With no dimensions the fact panel is shown
    // alone.
    if (p < 0 || p >= count) p = 0;
    if (count == 0) {
        update();
        return;
    }
    if (s_.model.singleDimension) {
        Panel& pp = panel(p);
        pp.frame->raise();
        // The one dimension list moves into whichever panel is shown. setParent hides it and
        // changes what its coordinates refer to, so it is placed and shown afterwards.
        ssList1_->setParent(pp.frame);
        place(ssList1_, layouts_[p].dimensions);
        ssList1_->show();
        pp.frame->show();
        lineVisible_[p] = true;
    } else if (state_.expanded) {
        panel(p).frame->show();
        lineVisible_[p] = true;
    } else {
        for (int i = 0; i < count; ++i) {
            panel(i).frame->show();
            lineVisible_[i] = true;
        }
    }
    update();
}

// ---- Layout steps ----

void StarDisplay::placeFact() {
    place(factPanel_, fact_.panel);
    place(familyLegend_, fact_.legend);
    place(familyList_, fact_.list);
}

void StarDisplay::DrawSchemaFact() {
    // The current layout goes in and the new one replaces it, so values set earlier, such as those
    // from the constructor, are available to the calculation.
    fact_ = layoutFact(metrics_, controls_, mode(), fact_);
    placeFact();
    if (mode() == DisplayMode::Normal) {
        for (QWidget* w : {static_cast<QWidget*>(factPanel_), static_cast<QWidget*>(familyLegend_),
                           static_cast<QWidget*>(familyList_)})
            setColour(w, Qt::black);
    }
}

// Copies the stored layout to the widgets and calculates nothing, so layouts_ has to be up to date
// before the call.
void StarDisplay::placePanel(int i) {
    Panel& p = panel(i);
    const PanelLayout& l = layouts_[i];
    place(p.frame, l.panel);
    place(p.legend, l.legend);
    place(p.expand, l.expand);
    place(p.browse, l.browse);
    place(p.tabFrame, l.tabs);
    // The bar lies inside tabFrame and so starts at 0, 0. Its width is held to at least 1, even
    // when the layout gives no tab area.
    p.tabs->setGeometry(0, 0, std::max(1, int(l.tabs.width)), int(controls_.tabHeaderHeight));
    place(p.list, l.list);
    // List and tab frame are siblings and may overlap; raising the list keeps it on top.
    p.list->raise();
    if (s_.model.singleDimension) place(ssList1_, l.dimensions);
    place(p.first, l.study.firstStudy);
    place(p.second, l.study.secondStudy);
    place(p.unionButton, l.study.unionButton);
    place(p.intersection, l.study.intersection);
    place(p.difference, l.study.difference);
    place(p.create, l.study.createStudy);
    place(p.remove, l.study.deleteStudy);
}

// Computes the panel layouts, then places and fills according to the mode; r counts for the layout
// in expanded mode only, other modes pass -1.
void StarDisplay::DrawSchemaDimension(bool, int n, int r) {
    const DisplayMode m = mode();
    layoutDimensions(metrics_, controls_, m, n, m == DisplayMode::Expanded ? r : -1, layouts_);
    switch (m) {
        case DisplayMode::Normal:
            // The star places at most four panels: with 6 dimensions, panels 0 to 3 are placed and
            // filled here.
            for (int i = 0; i < n && i < 4; ++i) {
                placePanel(i);
                StarDimTabs(i);
                setNormalLegend(i);
            }
            break;
        case DisplayMode::SingleDimension:
            // All panels are placed, but just the chosen one is filled; the others get their list
            // when SSList1_Click picks them.
            for (int i = 0; i < n; ++i) placePanel(i);
            if (r >= 0 && r < n) {
                DimTabs_Click(r);
                // Selecting the row emits currentRowChanged. The flag makes SSList1_Click return
                // at once, which would otherwise hide and redraw the panels in the middle of this
                // redraw.
                state_.programmaticSelection = true;
                ssList1_->setCurrentRow(r);
                state_.programmaticSelection = false;
            }
            break;
        case DisplayMode::Expanded:
            if (r >= 0 && r < n) {
                placePanel(r);
                StarDimTabs(r);
            }
            break;
    }
}

void StarDisplay::DrawSchemaJoins(bool, int n, int r) {
    JoinInput in;
    in.count = std::min(n, panelCount());
    in.panel = r;
    // The entry under the pixel (1, 1) is the first one visible when the list is scrolled. An
    // empty list gives row 0 and height 0.
    const QModelIndex top = ssList1_->indexAt(QPoint(1, 1));
    in.firstVisible = top.isValid() ? top.row() : 0;
    in.itemHeightPixels = ssList1_->count() > 0 ? ssList1_->sizeHintForRow(0) : 0;
    layoutJoins(metrics_, controls_, mode(), fact_, layouts_, in, lines_);
    update();
}

void StarDisplay::relayout() {
    // A hidden display (the report in its full layout) is laid out too, so that it comes
    // back in the size of the window.
    if (dimensionCount_ == 0) return;
    // Recomputes positions after a change of size. Unlike drawschema it leaves lists, captions and
    // visibility alone and asks the connection for nothing, so it can run on each resize.
    computeMetrics();
    fact_ = layoutFact(metrics_, controls_, mode(), fact_);
    placeFact();
    const DisplayMode m = mode();
    const int r = state_.currentPanel;
    layoutDimensions(metrics_, controls_, m, dimensionCount_, m == DisplayMode::Expanded ? r : -1,
                     layouts_);
    for (int i = 0; i < dimensionCount_ && i < panelCount(); ++i) {
        const QString& tab = s_.model.dimensions[i].selectedTab;
        // The panels were just laid out anew, so the part that depends on the tab has to be
        // applied again before placePanel reads the result.
        layoutTab(metrics_, controls_, m,
                  tab == kGroups    ? Tab::Groups
                  : tab == kStudies ? Tab::Studies
                                    : Tab::Fields,
                  layouts_[i]);
        placePanel(i);
    }
    DrawSchemaJoins(false, dimensionCount_, r);
}

// ---- Tabs ----

void StarDisplay::DimTabs_Click(int i) {
    if (i < 0 || i >= std::min(dimensionCount_, panelCount())) return;
    // Copies the bar's choice to the model, where drawing, relayout and dragging look for it.
    // Index 1 is Groups, 2 is Studies, and anything else counts as Fields.
    const int tab = panel(i).tabs->currentIndex();
    s_.model.dimensions[i].selectedTab = tab == 1 ? kGroups : tab == 2 ? kStudies : kFields;
    StarDimTabs(i);
}

void StarDisplay::StarDimTabs(int i) {
    if (i < 0 || i >= std::min(dimensionCount_, panelCount())) return;
    // Goes by the model and not by the tab bar; a text other than the Groups and Studies words, an
    // empty one included, draws Fields.
    const QString& tab = s_.model.dimensions[i].selectedTab;
    if (tab == kGroups) {
        GroupsTab(i);
    } else if (tab == kStudies) {
        StudiesTab(i);
    } else {
        FieldsTab(i);
    }
}

QString StarDisplay::baseGroup(int i) const {
    // When there is a grid its value counts even if empty; the model's default group is used only
    // without a grid.
    if (s_.grid) return s_.grid->reportBaseGroup(i).group.trimmed();
    return s_.model.dimensions[i].defaultGroup;
}

void StarDisplay::setNormalLegend(int i) {
    // For a dimension "Time" with base group "2020" the caption reads "Time: 2020". It is not
    // updated by itself, so code that changes the base group calls this again.
    panel(i).legend->setText(s_.model.dimensions[i].name + ": " + baseGroup(i));
}

void StarDisplay::fillList(int i, const QStringList& entries, const QColor& colour) {
    QListWidget* list = panel(i).list;
    list->clear();
    // The colour is set on the list's palette and so applies to all its entries: blue for groups,
    // black for fields and studies.
    setColour(list, colour);
    list->addItems(entries);
}

void StarDisplay::applyTab(int i, Tab tab) {
    // Must run before showtabdimension or ShowTabStudy, which take the list's position from the
    // layout written here.
    layoutTab(metrics_, controls_, mode(), tab, layouts_[i]);
    place(panel(i).tabFrame, layouts_[i].tabs);
}

void StarDisplay::FieldsTab(int i) {
    s_.handler.RecordAction("Main Form Fields Tab Click (" + QString::number(i) + ")");
    s_.model.dimensions[i].selectedTab = kFields;
    BusyPointer busy;
    applyTab(i, Tab::Fields);
    showtabdimension(i);
    QStringList names;
    std::vector<engine::ColumnDef> fields;
    // If the read fails, names stays empty and the list ends up empty instead of keeping the
    // previous tab's entries.
    if (s_.connection.GetTableFields(s_.model.dimensions[i].name, fields)) {
        for (const auto& f : fields) {
            const QString name = f.name.trimmed();
            // The cased text is also what a drag carries as the field name, because the drag
            // values are built from the list entry.
            names << (s_.model.nameCasing ? PrettyCase(name, s_.model.casingWords) : name);
        }
    }
    fillList(i, names, Qt::black);
    if (s_.model.singleDimension) {
        panel(i).legend->setText(kDimensions);
        state_.expandedIndex = i;
    } else {
        setNormalLegend(i);
    }
    // Replaces an "Expand Dimension" or "Reduce Dimension" left by cmdExpand_Click, so a later
    // drawschema resets the tabs unless it is set again.
    s_.app.currentOperation = QStringLiteral("Select Fields Tab");
}

void StarDisplay::GroupsTab(int i) {
    s_.handler.RecordAction("Main Form Groups Tab Click (" + QString::number(i) + ")");
    s_.model.dimensions[i].selectedTab = kGroups;
    BusyPointer busy;
    applyTab(i, Tab::Groups);
    showtabdimension(i);
    QStringList groups;
    // The groups come from the dimension's own group table, not from its field table, together
    // with the user name for private groups from the settings.
    GroupsTabClick1(s_.connection, s_.model.dimensions[i].groupTable,
                    s_.settings.privateGroupUserName, groups);
    fillList(i, groups, Qt::blue);
    if (s_.model.singleDimension) {
        panel(i).legend->setText(kDimensions);
    } else {
        setNormalLegend(i);
    }
    s_.app.currentOperation = QStringLiteral("Select Groups Tab");
}

void StarDisplay::StudiesTab(int i) {
    s_.handler.RecordAction("Main Form Studies Tab Click (" + QString::number(i) + ")");
    s_.model.dimensions[i].selectedTab = kStudies;
    BusyPointer busy;
    applyTab(i, Tab::Studies);
    // In the star just the list of studies is shown. In the other modes the study controls appear
    // too, and both boxes and the pending operation are cleared, so opening the tab starts a new
    // choice.
    if (mode() == DisplayMode::Normal) {
        showtabdimension(i);
    } else {
        panel(i).first->clear();
        panel(i).second->clear();
        state_.pendingSetOperation.clear();
        ShowTabStudy(i);
    }
    QStringList studies;
    // Entries may have the form "name: description"; dragging and double clicking cut them to the
    // name with studyNameOfEntry.
    StudiesTabList(s_.connection, s_.model.dimensions[i].name, studies);
    fillList(i, studies, Qt::black);
    if (s_.model.singleDimension) {
        panel(i).legend->setText(kDimensions);
    } else {
        setNormalLegend(i);
    }
    s_.app.currentOperation = QStringLiteral("Select Studies Tab");
}

// Serves the Fields and Groups tabs, and Studies in the star: the list is placed and the study
// controls are hidden.
void StarDisplay::showtabdimension(int i) {
    Panel& p = panel(i);
    place(p.list, layouts_[i].list);
    p.list->raise();
    for (QWidget* w : p.studyControls()) w->hide();
}

// The counterpart of showtabdimension for modes with room for the study controls, which become
// visible here.
void StarDisplay::ShowTabStudy(int i) {
    Panel& p = panel(i);
    place(p.list, layouts_[i].list);
    p.list->raise();
    for (QWidget* w : p.studyControls()) w->show();
}

// ---- Events ----

void StarDisplay::cmdExpand_Click(int i) {
    if (i < 0 || i >= std::min(dimensionCount_, panelCount())) return;
    MakeFamilyPanelVisible(0, false);
    // Set before the redraw, since relayout and the study functions take the current panel from
    // the state.
    state_.currentPanel = i;
    // One button toggles between the star and the single large panel, and its caption names what
    // the next click does.
    if (state_.expanded) {
        state_.expanded = false;
        state_.expandedIndex = -1;
        s_.app.currentOperation = QStringLiteral("Reduce Dimension");
        panel(i).expand->setText(QStringLiteral("Expand"));
    } else {
        state_.expanded = true;
        state_.expandedIndex = i;
        s_.app.currentOperation = QStringLiteral("Expand Dimension");
        panel(i).expand->setText(QStringLiteral("Reduce"));
    }
    // Nothing is created: the same panels are laid out for the new mode, and the operation
    // recorded above makes drawschema keep their tabs.
    drawschema(dimensionCount_, false, i);
}

void StarDisplay::SSList1_Click(int entry) {
    // Returns for the row that DrawSchemaDimension selects itself, and outside the one-panel
    // display.
    if (state_.programmaticSelection || !s_.model.singleDimension) return;
    if (entry < 0 || entry >= std::min(dimensionCount_, panelCount())) return;
    // In this mode the showing call below reveals one panel without hiding the last one, so
    // everything is hidden first.
    MakeFamilyPanelVisible(0, false);
    state_.currentPanel = entry;
    // The chosen panel shows its list filled (it may not have been filled yet).
    StarDimTabs(entry);
    DrawSchemaJoins(false, dimensionCount_, entry);
    MakeFamilyPanelVisible(entry, true);
}

void StarDisplay::BrowseButton_Click(int i) {
    int dimension = i;
    // In the one-panel display the row chosen in the dimension list takes precedence over the
    // panel that holds the button.
    if (s_.model.singleDimension && ssList1_->currentRow() >= 0) dimension = ssList1_->currentRow();
    if (s_.browse) s_.browse(dimension);
}

bool StarDisplay::dropStudy(int i, bool first, const DragValues& values) {
    if (i < 0 || i >= panelCount() || !panels_[i]) return false;
    // The false result travels back to StudyDropBox, which then ignores the drop; the box keeps
    // its text.
    if (values.kind != kKindStudy || values.group.isEmpty()) return false;
    Panel& p = panel(i);
    (first ? p.first : p.second)->setText(values.group);
    return true;
}

bool StarDisplay::FirstStudyArg_DragDrop(int i, const DragValues& values) {
    return dropStudy(i, true, values);
}

bool StarDisplay::SecondStudyArg_DragDrop(int i, const DragValues& values) {
    return dropStudy(i, false, values);
}

std::optional<DragValues> StarDisplay::FamilyList_MouseDown(int entry, bool shift) {
    s_.handler.RecordAction(QStringLiteral("Fact Table Select"));
    // A refused press returns nothing and leaves drag_ as it was; the list stays unarmed, so the
    // old values are not dragged.
    if (shift || entry < 0 || entry >= familyList_->count()) return std::nullopt;
    drag_ = factListDrag(s_.model, familyList_->item(entry)->text(), entry);
    return drag_;
}

std::optional<DragValues> StarDisplay::DimensionList_MouseDown(int i, int entry, bool shift) {
    if (i < 0 || i >= std::min(dimensionCount_, panelCount())) return std::nullopt;
    QListWidget* list = panel(i).list;
    if (entry < 0 || entry >= list->count()) return std::nullopt;
    // Kept in drag_ for the drag start and for a double click on the same entry. Shift is passed
    // on here, while it refuses a drag from the fact list.
    drag_ = dimensionListDrag(s_.model, i, s_.model.dimensions[i].selectedTab,
                              list->item(entry)->text(), shift);
    return drag_;
}

void StarDisplay::DimensionList_DblClick(int i) {
    if (i < 0 || i >= std::min(dimensionCount_, panelCount())) return;
    s_.handler.RecordAction("DimensionList_DblClick (" + QString::number(i) + ")");
    BusyPointer busy;
    // Done before the checks below, so the panel becomes the current one even if there is no grid
    // or no entry to apply.
    state_.currentPanel = i;
    QListWidgetItem* item = panel(i).list->currentItem();
    if (!s_.grid || !item) return;
    const QString entry = item->text();
    const QString& tab = s_.model.dimensions[i].selectedTab;
    layout::ReportGrid& grid = *s_.grid;
    grid::RepaintOff repaint(grid.model());
    Procedure p(s_.handler, QStringLiteral("DimensionList_DblClick"), QStringLiteral("Orlin1"));
    // A double click on the Fields tab matches neither branch and leaves the report as it is.
    if (tab == kGroups) {
        p.step([&] {
            // The double click follows a press that left this entry as the drag values.
            if (!drag_ || drag_->kind != kKindGroup || drag_->group != entry)
                drag_ = dimensionListDrag(s_.model, i, tab, entry, false);
            // applyBaseGroup calls replaceGroupName without naming the group, as that call works
            // with the group being dragged; drag_ therefore has to hold this entry by now.
            applyBaseGroup(grid, s_.model, i, entry, s_.report);
            if (s_.model.singleDimension) {
                panel(i).legend->setText(kDimensions);
            } else {
                // Comes after the change because the caption reads the new base group back from
                // the grid.
                setNormalLegend(i);
            }
        });
    } else if (tab == kStudies) {
        // The legend needs no update here: it shows the base group, which a study does not alter.
        p.step([&] { applyBaseStudy(grid, i, studyNameOfEntry(entry), s_.report); });
    }
    // A base group or study is part of the report's definition.
    if (tab == kGroups || tab == kStudies) s_.app.reportChanged = true;
}

// ---- The half layout coming back ----

bool StarDisplay::currentPanelShowsStudies() const {
    const int i = state_.currentPanel;
    if (i < 0 || i >= std::min(dimensionCount_, panelCount()) || !panels_[i]) return false;
    // Asks the model and not the tab bar, so the answer matches what StarDimTabs last went by.
    return s_.model.dimensions[size_t(i)].selectedTab == kStudies;
}

void StarDisplay::clearStudyChoice() {
    const int i = state_.currentPanel;
    // Cleared before the check, so the pending operation goes even when the current panel does not
    // exist.
    state_.pendingSetOperation.clear();
    if (i < 0 || i >= panelCount() || !panels_[i]) return;
    panels_[i]->first->clear();
    panels_[i]->second->clear();
}

// ---- clearandhide ----

void StarDisplay::removeFamilyPanels() {
    // Goes from the last panel down, so each removal can pop the end of the vectors at once. Panel
    // 0 stays, with its controls hidden until drawschema creates the display again.
    for (int i = panelCount() - 1; i >= 1; --i) AddDelFamPanel(i, false);
    familyList_->hide();
    familyLegend_->hide();
    Panel& p = panel(0);
    for (QWidget* w : {static_cast<QWidget*>(p.expand), static_cast<QWidget*>(p.tabFrame),
                       static_cast<QWidget*>(p.list), static_cast<QWidget*>(p.legend),
                       static_cast<QWidget*>(p.browse)})
        w->hide();
    for (QWidget* w : p.studyControls()) w->hide();
    ssList1_->hide();
    // Brought back to the display, so it does not stay inside a panel while no family is shown.
    ssList1_->setParent(this);
    // From here on relayout returns early and the handlers' range checks refuse every panel.
    dimensionCount_ = 0;
}

void StarDisplay::clearFamilyLists() {
    familyList_->clear();
    // Panel 0 is the one that survives removeFamilyPanels, so its list is the one that still needs
    // emptying.
    panel(0).list->clear();
    QSignalBlocker block(ssList1_);
    ssList1_->clear();
    update();
}

void StarDisplay::resetDisplayState() {
    state_.expanded = false;
    state_.expandedIndex = -1;
    state_.programmaticSelection = false;
    state_.currentPanel = 0;
    state_.pendingSetOperation.clear();
    // The caption must agree with state_.expanded, or the button would offer to reduce a panel
    // that is not expanded.
    panel(0).expand->setText(QStringLiteral("Expand"));
    // With no values left, the start of a drag finds nothing to send.
    drag_.reset();
}

void StarDisplay::clearExpandedDimension() {
    // Narrower than resetDisplayState: the current panel, the button's caption, the pending
    // operation and the drag values stay.
    state_.expanded = false;
    state_.expandedIndex = -1;
}

void StarDisplay::resetDimensionListColours() {
    // Takes off the blue that GroupsTab leaves behind, without refilling the lists.
    for (int i = 0; i < panelCount(); ++i)
        if (QListWidget* l = dimensionList(i)) setColour(l, Qt::black);
}

// Just visibility changes; lists, layouts and the number of dimensions are kept, so the display
// can still be laid out while hidden.
void StarDisplay::hideFamilyDisplay() { MakeFamilyPanelVisible(0, false); }

void StarDisplay::setLegendLabels(const QStringList& legends) {
    // The shorter of the two counts wins: with 4 legends and 3 panels the fourth legend is
    // dropped, and panels without a legend keep their text.
    for (int i = 0; i < legends.size() && i < panelCount(); ++i)
        if (panels_[i]) panels_[i]->legend->setText(legends[i]);
}

// ---- Painting and resizing ----

void StarDisplay::paintEvent(QPaintEvent*) {
    // The lines are drawn on this widget itself, in its own coordinates, so the child panels cover
    // whatever part of a line runs beneath them.
    QPainter painter(this);
    painter.setPen(QPen(Qt::black, 2));
    for (size_t i = 0; i < lines_.size(); ++i) {
        if (!lineVisible_[i]) continue;
        const JoinLine& l = lines_[i];
        painter.drawLine(QPointF(l.x1, l.y1), QPointF(l.x2, l.y2));
    }
}

void StarDisplay::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // Before the first drawschema there are no dimensions, and relayout returns without doing
    // anything.
    relayout();
}

}  // namespace vl::display
