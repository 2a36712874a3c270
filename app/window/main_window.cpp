/*
 * Builds the program's main window around one work area and routes its keys, commands, resizing
 * and closing. A command or key handler runs inside runGuarded, which counts the handlers under
 * way, turns exceptions into messages or the program's end, and refreshes the title afterwards.
 * Layout flows from the application state and the split share through reportFrameRect to the
 * diagram area, the report frame and the drag handle. The report side is attached after
 * construction, so the code that uses it tests for null first. Once the end is decided, ending_
 * stops further save questions and title updates.
 */
#include "app/window/main_window.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "app/error_handler.h"
#include "app/errors.h"
#include "app/window/command_state.h"
#include "app/window_store.h"

namespace vl::window {

namespace {

// Backspace belongs to a text box that has the focus; the window takes it elsewhere.
bool editsText(const QWidget* w) {
    if (!w) return false;
    // A read-only box answers false, so Backspace typed there goes to the window and moves the
    // report to its first result cell.
    if (auto* le = qobject_cast<const QLineEdit*>(w)) return !le->isReadOnly();
    if (auto* te = qobject_cast<const QTextEdit*>(w)) return !te->isReadOnly();
    if (auto* pe = qobject_cast<const QPlainTextEdit*>(w)) return !pe->isReadOnly();
    if (qobject_cast<const QAbstractSpinBox*>(w)) return true;
    if (auto* cb = qobject_cast<const QComboBox*>(w)) return cb->isEditable();
    return false;
}

// The layout is made on the first call and reused on later ones, because a widget can hold only
// one layout. Zero margins let the child cover the whole container.
void fillWith(QWidget* container, QWidget* child) {
    auto* layout = qobject_cast<QVBoxLayout*>(container->layout());
    if (!layout) {
        layout = new QVBoxLayout(container);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    layout->addWidget(child);
}

// The bar between the family diagram and the report that the user drags.
class SplitHandle : public QWidget {
  public:
    SplitHandle(MainWindow* window, QWidget* parent) : QWidget(parent), window_(window) {
        setObjectName(QStringLiteral("ReportSplitter"));
        setCursor(Qt::SplitVCursor);
        setToolTip(QStringLiteral("Drag to share the window between the diagram and the report"));
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Window));
        p.setPen(palette().color(QPalette::Mid));
        const int y = height() / 2;
        p.drawLine(width() / 2 - 20, y - 1, width() / 2 + 20, y - 1);
        p.drawLine(width() / 2 - 20, y + 1, width() / 2 + 20, y + 1);
    }
    void mousePressEvent(QMouseEvent* e) override {
        // A press of another button clears the flag, so only a left-button drag moves the
        // splitter.
        dragging_ = e->button() == Qt::LeftButton;
        // The report's top keeps its distance to the pointer while it is dragged.
        grip_ = geometry().bottom() + 1 - pointerY(e);
        e->accept();
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (!dragging_) return;
        // Moves are applied without being stored; only the release writes the setting, so a drag
        // makes one write instead of one per mouse move.
        window_->setReportSplit(splitAt(e), false);
        e->accept();
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (!dragging_) return;
        dragging_ = false;
        window_->setReportSplit(splitAt(e), true);
        e->accept();
    }

  private:
    // Measured in the parent's coordinates because the handle itself moves during the drag, which
    // would shift positions taken relative to it.
    int pointerY(QMouseEvent* e) const {
        return parentWidget()->mapFromGlobal(e->globalPosition().toPoint()).y();
    }
    // The share of the work area above the report's new top: that top is m + split x H.
    double splitAt(QMouseEvent* e) const {
        // The max avoids a division by zero. With H = 1000 and split 0.4 the frame's top is at
        // 410; pressing at 407 gives grip 3, and dragging to 507 gives (507 + 3 - 10) / 1000 =
        // 0.5.
        const double H = std::max(1, parentWidget()->height());
        return (pointerY(e) + grip_ - 0.01 * H) / H;
    }

    MainWindow* window_;
    bool dragging_ = false;
    int grip_ = 0;
};

constexpr int kSplitHandleHeight = 6;

}  // namespace

// For an inner height of 800, a toolbar of 30 and a status bar of 20, the usable height is 750 and
// the line lies at 800 - 20 - 2.25 = 777.75.
double separatorLineY(int innerHeight, int toolbarHeight, int statusBarHeight) {
    const int usable = std::max(0, innerHeight - toolbarHeight - statusBarHeight);
    return innerHeight - statusBarHeight - 0.3 * (usable / 100.0);
}

// A work area of 1000 x 500 has m = 5. With split 0.4 the frame is 990 wide from x 5, and runs
// from y 205 to 495; in full mode it runs from y 10 to 500.
std::optional<QRect> reportFrameRect(QSize workArea, bool full, double split) {
    const double H = std::max(0, workArea.height());
    const double m = 0.01 * H;
    const double top = full ? 2 * m : m + split * H;
    const double height = full ? H - 2 * m : H - split * H - 2 * m;
    const double width = workArea.width() - 2 * m;
    if (width <= 0 || height <= 0) return std::nullopt;
    const int left = int(std::lround(m));
    const int y = int(std::lround(top));
    // The edges are rounded and then subtracted, which keeps the bottom within half a pixel of its
    // exact place. With H = 130 and split 0.4, top 53.3 and height 75.4 give edges 53 and 129, so
    // the height is 76 and not 75.
    return QRect(left, y, int(std::lround(left + width)) - left,
                 int(std::lround(top + height)) - y);
}

// A changed report "Sales" gives "Sales*", a dash and the program name. With an empty caption the
// change mark is dropped as well.
QString windowTitleFor(const QString& reportCaption, bool changed) {
    const QString program = QStringLiteral("Velmora");
    if (reportCaption.isEmpty()) return program;
    return reportCaption + (changed ? QStringLiteral("*") : QString()) + QStringLiteral(" ") +
           QChar(0x2014) + QStringLiteral(" ") + program;
}

MainWindow::MainWindow(AppState& app, Interaction& ui, WindowStatus& status, ErrorHandler* errors,
                       QWidget* parent)
    : QMainWindow(parent), app_(app), ui_(ui), statusWriter_(status), errors_(errors) {
    setObjectName("frmMain");
    registry_ =
        new ActionRegistry(this, [this](const QString& name, const ActionRegistry::Handler& h) {
            // The hold question is asked inside the guard, so an exception from it is handled like
            // one from the command. A held command returns before its handler starts.
            runGuarded(name, [&] {
                if (report_ && report_->holdCommand(name)) return;
                h();
            });
        });
    toolbar_ = new QToolBar(this);
    toolbar_->setObjectName("Toolbar1");
    toolbar_->setMovable(false);
    toolbar_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    addToolBar(toolbar_);
    registry_->build(menuBar(), toolbar_);
    // View > Full Report does what Esc does: the report fills the window, or shares it
    // with the family diagram again.
    if (QAction* full = registry_->action(QStringLiteral("mnuFullReport"))) {
        // A checkable action flips its own mark when triggered, so formKeyPress and refreshTitle
        // set the mark again from reportExpanded.
        full->setCheckable(true);
        registry_->attach(QStringLiteral("mnuFullReport"), [this] { formKeyPress(27); });
    }
    status_ = new QStatusBar(this);
    status_->setObjectName("StatusBar1");
    status_->setSizeGripEnabled(false);
    setStatusBar(status_);
    panels_ = std::make_unique<QtStatusBar>(status_);

    workArea_ = new QWidget(this);
    workArea_->setObjectName("WorkArea");
    familyArea_ = new QWidget(workArea_);
    familyArea_->setObjectName("FamilyArea");
    reportFrame_ = new QFrame(workArea_);
    reportFrame_->setObjectName("RptFrame");
    static_cast<QFrame*>(reportFrame_)->setFrameStyle(QFrame::Box | QFrame::Plain);
    setCentralWidget(workArea_);
    workArea_->installEventFilter(this);
    splitHandle_ = new SplitHandle(this, workArea_);
    splitHandle_->hide();
    startHint_ = new QLabel(workArea_);
    startHint_->setObjectName(QStringLiteral("StartHint"));
    startHint_->setAlignment(Qt::AlignCenter);
    startHint_->setTextFormat(Qt::RichText);
    startHint_->setWordWrap(true);
    setStartFamilies({});
    // The stored share is clamped before use: 0.95 becomes 0.85, and text that is not a number
    // reads as 0 and becomes 0.15.
    split_ = std::clamp(windowSetting(QStringLiteral("Report Split"), 0.4).toDouble(),
                        kMinReportSplit, kMaxReportSplit);

    line_ = new QFrame(this);
    line_->setObjectName("Line1");
    line_->setFrameShape(QFrame::HLine);
    line_->setFrameShadow(QFrame::Sunken);

    // The filter sits on the application because key events go to the focused child, not to the
    // window. It is installed last since eventFilter reads the widgets created above.
    qApp->installEventFilter(this);
}

MainWindow::~MainWindow() {
    // The filter is taken off before the members it reads are destroyed. qApp is null when the
    // application object has already gone.
    if (qApp) qApp->removeEventFilter(this);
}

void MainWindow::attachReport(WindowReport& report) {
    if (report_) throw std::logic_error("the main window's report side is attached already");
    report_ = &report;
}

void MainWindow::setFamilyDisplay(QWidget* display) {
    // Deletion waits for the event loop, so a handler still running in the old display can return.
    // The QPointer turns null if the display was deleted elsewhere, which prevents a second
    // deletion.
    if (familyDisplay_) familyDisplay_->deleteLater();
    familyDisplay_ = display;
    fillWith(familyArea_, display);
}

void MainWindow::setReportGrid(QWidget* grid) {
    if (reportGrid_) reportGrid_->deleteLater();
    reportGrid_ = grid;
    fillWith(reportFrame_, grid);
    // isVisible() is also false while the window itself is not shown, so a grid placed before
    // showMain() starts hidden until makeRptSpreadVisible(true) shows it.
    grid->setVisible(reportFrame_->isVisible());
}

void loadFormState(AppState& app) {
    app.reportAreaMode = QStringLiteral("Half");
    app.startup = false;
    app.reportStorageKind = QStringLiteral("Q");
    app.databaseType = QStringLiteral("ACCESS");
}

void MainWindow::formLoad() {
    // Both bars stay hidden until formResize shows them.
    toolbar_->hide();
    status_->hide();
    panels_->setPanelText(panel::kPrompt, QString());
    panels_->setPanelText(panel::kVariable, QString());
    // The state is reset before setCommandState, whose title refresh reads it.
    loadFormState(app_);
    setWindowTitle("Velmora");
    setCommandState(cmdstate::kClose);
}

void MainWindow::showMain() {
    firstResize_ = true;
    showMaximized();
    // Platforms without a window manager may not resize on show: lay out once anyway.
    formResize();
}

void MainWindow::setCommandState(const QString& stateWord) {
    SetCommandState(*registry_, app_, ui_, stateWord);
    // The title and the start hint both depend on the command state, so they are brought up to
    // date after it is switched.
    refreshTitle();
}

void MainWindow::setStartFamilies(const QStringList& families) {
    QString text = QStringLiteral(
        "<p style='font-size:large'><b>No report is open.</b></p>"
        "<p>Start a new report with <b>File &rsaquo; New Report</b> (<b>Ctrl+N</b>) and choose "
        "a family;<br>open a saved report with <b>File &rsaquo; Open Report</b> "
        "(<b>Ctrl+O</b>).</p>");
    // The label shows rich text, so the family name is escaped; otherwise a name containing "<" or
    // "&" would be read as markup. The count is added only for two or more families.
    if (!families.isEmpty())
        text += "<p>For a first look, start a new report on the family &ldquo;" +
                families.first().toHtmlEscaped() + "&rdquo;" +
                (families.size() > 1 ? " (there are " + QString::number(families.size()) +
                                           " families to choose from)"
                                     : QString()) +
                ", drag a field of a dimension panel onto the grid and a fact beside it, "
                "and press <b>Run Report</b> (<b>F2</b>).</p>";
    startHint_->setText(text);
}

void MainWindow::refreshTitle() {
    // Cleared first, so that the next click or key can schedule another refresh.
    titlePending_ = false;
    // An empty state word counts as closed too, which covers a refresh before any state was set.
    const bool open = app_.commandState != cmdstate::kClose && !app_.commandState.isEmpty();
    // The empty window says how to start.
    startHint_->setVisible(!open);
    if (!open) {
        startHint_->setGeometry(workArea_->rect().adjusted(20, 20, -20, -20));
        startHint_->raise();
    }
    // This also runs from the TitleAfter destructor in runGuarded, where an escaping exception
    // would terminate the program. That is why reportCaption() must not throw.
    const QString caption = open && report_ ? report_->reportCaption() : QString();
    const QString title = windowTitleFor(caption, app_.reportChanged);
    if (windowTitle() != title) setWindowTitle(title);
    if (QAction* full = registry_->action(QStringLiteral("mnuFullReport")))
        full->setChecked(app_.reportExpanded);
}

void MainWindow::makeRptSpreadVisible(bool visible) {
    if (visible) {
        reportFrame_->show();
        if (reportGrid_) reportGrid_->show();
    } else {
        reportFrame_->hide();
        if (reportGrid_) reportGrid_->hide();
    }
    // Comes last because the layout looks at whether the frame is hidden.
    layoutWorkArea();
}

bool MainWindow::formKeyPress(int charCode) {
    switch (charCode) {
        case 27:
            // A running activity takes the key first: when it was asked to stop, the report area
            // keeps its layout.
            if (report_ && report_->cancelActivity()) return true;
            runGuarded("Form_KeyPress", [this] {
                if (report_) report_->expandReport();
                // Flipped only after expandReport() returns, so an exception there leaves the flag
                // as it was.
                app_.reportExpanded = !app_.reportExpanded;
            });
            if (QAction* full = registry_->action(QStringLiteral("mnuFullReport")))
                full->setChecked(app_.reportExpanded);
            return true;
        case 5:
            runGuarded("Form_KeyPress", [this] {
                // repaint() draws at once instead of queueing, so the window is current before the
                // jump and again after it.
                repaint();
                if (report_) report_->jumpToResultEnd();
                repaint();
            });
            return true;
        case 8:
            runGuarded("Form_KeyPress", [this] {
                if (report_) report_->positionSpreadToZero();
                repaint();
            });
            return true;
        default:
            return false;
    }
}

void MainWindow::toolbarButtonClick(const QString& key) {
    if (key == QStringLiteral("Run Report")) registry_->trigger(key);
}

bool MainWindow::unloadRequested() {
    if (ending_) return true;
    Answer answer = Answer::No;
    // runGuarded swallows exceptions, so this flag is the only sign that the question did not
    // finish: it is set before the call and cleared after it. Without a report the answer stays No
    // and the window may close.
    bool failed = false;
    runGuarded("Form_Unload", [&] {
        failed = true;
        if (report_) answer = report_->saveChangedReport();
        failed = false;
    });
    // A save question that failed keeps the window: nothing is lost by staying.
    if (failed || answer == Answer::Cancel) return false;
    return true;
}

void MainWindow::whenIdle(std::function<void()> fn) { whenIdleAfter(0, std::move(fn)); }

void MainWindow::whenIdleAfter(int ms, std::function<void()> fn) {
    // Using the window as the timer's context drops the call if the window is destroyed first. A
    // handler that serves events while it waits keeps commandDepth_ above zero, so the check
    // repeats every 20 ms until it has returned. The function is then called outside runGuarded.
    QTimer::singleShot(ms, this, [this, fn = std::move(fn)]() mutable {
        if (commandDepth_ > 0) {
            whenIdleAfter(20, std::move(fn));  // again once the handlers under way return
            return;
        }
        fn();
    });
}

void MainWindow::runGuarded(const QString& name, const std::function<void()>& fn) {
    // The destructor lowers the count on every way out, so an early return cannot leave whenIdle
    // waiting forever.
    struct Depth {
        int& n;
        explicit Depth(int& d) : n(d) { ++n; }
        ~Depth() { --n; }
    } depth(commandDepth_);
    // Declared after the depth counter and so destroyed before it: the title is refreshed while
    // this command still counts as under way, and after the catch blocks below have finished.
    struct TitleAfter {
        MainWindow* w;
        ~TitleAfter() {
            if (!w->ending_) w->refreshTitle();
        }
    } titleAfter{this};
    try {
        fn();
    } catch (const ProgramEnd& e) {
        endProgram(e.code());
    } catch (const VlError& e) {
        if (!errors_) {
            ui_.msgBox(e.description(), Buttons::OK, Icon::Exclamation, "Velmora");
            return;
        }
        // The error handler may itself throw, either to end the program or to abort an operation,
        // so it needs its own catches; a sibling catch block would not see those exceptions.
        try {
            errors_->handle(e, name, "Orlin1");
        } catch (const ProgramEnd& end) {
            endProgram(end.code());
        } catch (const VlError&) {
            // An abort error that reached the top: its operation has ended.
        }
    } catch (const std::exception& e) {
        ui_.msgBox(QString::fromLocal8Bit(e.what()), Buttons::OK, Icon::Exclamation, "Velmora");
    }
}

void MainWindow::endProgram(int code) {
    // Set before the hook runs, so a close that the hook causes passes unloadRequested() without a
    // second save question.
    ending_ = true;
    if (hooks_.endProgram) {
        hooks_.endProgram(code);
    } else {
        QCoreApplication::exit(code);
    }
}

void MainWindow::setReportSplit(double split, bool remember) {
    split_ = std::clamp(split, kMinReportSplit, kMaxReportSplit);
    // The clamped value is stored, not the one passed in.
    if (remember) rememberWindowSetting(QStringLiteral("Report Split"), split_);
    layoutWorkArea();
}

void MainWindow::layoutWorkArea() {
    const QRect r = workArea_->rect();
    // isHidden() tells only the frame's own flag, while isVisible() would be false for any frame
    // until the window is shown, and a layout made before then would leave the report out.
    const bool reportShown = !reportFrame_->isHidden();
    if (!reportShown) {
        splitHandle_->hide();
        familyArea_->setGeometry(r);
        familyArea_->show();
        return;
    }
    // Any mode other than "Full" is laid out as the shared view.
    const bool full = app_.reportAreaMode == QStringLiteral("Full");
    // A work area too small for a frame keeps the last layout.
    const std::optional<QRect> frame = reportFrameRect(r.size(), full, split_);
    if (full) {
        splitHandle_->hide();
        familyArea_->hide();
        if (frame) reportFrame_->setGeometry(frame->translated(r.topLeft()));
        return;
    }
    familyArea_->show();
    // The rectangle must be tested before use: it is empty when the work area has no height, for
    // example.
    if (!frame) return;
    // The family display lays itself out over the work area's height; its own area ends
    // where the report frame begins, so the two never overlap.
    familyArea_->setGeometry(r.x(), r.y(), r.width(), frame->top());
    reportFrame_->setGeometry(frame->translated(r.topLeft()));
    // The splitter lies in the margin above the frame, over the diagram's empty edge.
    splitHandle_->setGeometry(r.x(), r.y() + frame->top() - kSplitHandleHeight, r.width(),
                              kSplitHandleHeight);
    splitHandle_->show();
    // The handle overlaps the family area, its sibling, and must lie on top of it to be seen and
    // to get the mouse.
    splitHandle_->raise();
}

void MainWindow::formActivate() { statusWriter_.rememberPanels(*panels_); }

void MainWindow::formResize() {
    runGuarded("Form_Resize", [this] {
        layoutWorkArea();
        toolbar_->show();
        status_->show();
        statusWriter_.clearPanels(*panels_);
        // separatorLineY counts from below the menu bar, so the menu's height is taken off here
        // and added back when the line is placed.
        const int top = menuBar()->isVisible() ? menuBar()->height() : 0;
        const int inner = height() - top;
        const int tool = toolbar_->isVisible() ? toolbar_->height() : 0;
        const int bar = status_->isVisible() ? status_->height() : 0;
        const double y = separatorLineY(inner, tool, bar);
        // The line is two pixels high and set one pixel up to centre it on y. With a menu of 20
        // and y = 777.75 it starts at 20 + 778 - 1 = 797.
        line_->setGeometry(0, top + static_cast<int>(std::lround(y)) - 1, width(), 2);
        line_->raise();
    });
}

bool MainWindow::event(QEvent* e) {
    if (e->type() == QEvent::WindowActivate) formActivate();
    return QMainWindow::event(e);
}

void MainWindow::resizeEvent(QResizeEvent* e) {
    QMainWindow::resizeEvent(e);
    formResize();
}

void MainWindow::closeEvent(QCloseEvent* e) {
    if (!unloadRequested()) {
        e->ignore();
        return;
    }
    e->accept();
    // When the end was already decided, endProgram has run and must not report the end a second
    // time.
    if (!ending_) endProgram(0);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* e) {
    if (watched == workArea_ && e->type() == QEvent::Resize) {
        startHint_->setGeometry(workArea_->rect().adjusted(20, 20, -20, -20));
        layoutWorkArea();
        return false;
    }
    // Edits end on a click, a key or a drop; the title follows once the event is done.
    if ((e->type() == QEvent::MouseButtonRelease || e->type() == QEvent::KeyRelease ||
         e->type() == QEvent::Drop) &&
        !titlePending_ && !ending_) {
        // Several events before the timer fires share one refresh.
        titlePending_ = true;
        QTimer::singleShot(0, this, [this] { refreshTitle(); });
    }
    if (e->type() != QEvent::KeyPress) return false;
    auto* w = qobject_cast<QWidget*>(watched);
    // Dialogs are windows of their own, so they keep their Esc and Backspace. Qt also passes a key
    // to the native window object, which is not a widget and is skipped here, so the key is not
    // handled twice.
    if (!w || w->window() != this) return false;
    auto* key = static_cast<QKeyEvent*>(e);
    int code = 0;
    if (key->key() == Qt::Key_Escape)
        code = 27;
    else if (key->key() == Qt::Key_E && (key->modifiers() & Qt::ControlModifier))
        code = 5;
    else if (key->key() == Qt::Key_Backspace && !editsText(w))
        code = 8;
    if (code == 0) return false;
    // Returning true consumes the key, so the focused widget does not receive it as well.
    return formKeyPress(code);
}

}  // namespace vl::window
