#include "shell/window_sides.h"

#include <QListWidget>

#include "app/window/main_window.h"
#include "display/star_display.h"
#include "shell/report_window.h"
#include "shell/startup.h"

namespace vl::reports {

namespace {

// What every side reaches: the main window and the star diagram (null without a data
// connection, where the family display's steps are skipped).
class WindowParts {
  public:
    explicit WindowParts(ReportWindow& w) : w_(w) {}

  protected:
    window::MainWindow& mw() const { return *w_.session.window; }
    display::StarDisplay* star() const {
        return dynamic_cast<display::StarDisplay*>(w_.familyDisplay);
    }
    ReportWindow& w_;
};

class WindowRestart final : public RestartWindow, WindowParts {
  public:
    using WindowParts::WindowParts;
    void hideReport() override { mw().makeRptSpreadVisible(false); }
    void hideFamilyDisplay() override {
        if (display::StarDisplay* d = star()) d->hideFamilyDisplay();
    }
    void removeFamilyPanels() override {
        if (display::StarDisplay* d = star()) d->removeFamilyPanels();
    }
    void clearFamilyLists() override {
        if (display::StarDisplay* d = star()) d->clearFamilyLists();
    }
    void clearTitles() override {
        w_.texts = {};
        w_.bench.family().timeDimensionTableName.clear();
        w_.bench.family().timeDimensionGroupTable.clear();
        w_.area->setTitle(QString());
        w_.area->setGroupCaption(QString());
    }
    void resetDisplayState() override {
        if (display::StarDisplay* d = star()) d->resetDisplayState();
    }
    // An opened report's title is the window's: the title panel shows it in black and the
    // title command offers it.
    void showHeader(const ReportHeader& header) override {
        w_.texts.title = header.title;
        w_.texts.descriptor = header.descriptor;
        w_.area->setTitle(header.title);
    }
    void setLegendLabels(const QStringList& legends) override {
        if (display::StarDisplay* d = star()) d->setLegendLabels(legends);
    }
    void fillInGroupPanel() override { w_.headings.FillInGroupPanel(); }
};

class WindowLifecycle final : public LifecycleWindow, WindowParts {
  public:
    using WindowParts::WindowParts;
    void setCommandState(const QString& state) override { mw().setCommandState(state); }
    void collapseExpandedReport() override { mw().formKeyPress(27); }
    // An opened report starts with every dimension list in black.
    void resetDimensionListColours() override {
        if (display::StarDisplay* d = star()) d->resetDimensionListColours();
    }
    void resizeReportArea() override { mw().layoutWorkArea(); }
    void showReport() override { mw().makeRptSpreadVisible(true); }
    // Save As of an untitled report asks for the title first; the save goes on whatever
    // the answer, as an untitled report is still worth keeping.
    bool askReportTitle() override {
        w_.headings.mnuTitle_Click();
        return true;
    }
};

class WindowNewReport final : public NewReportWindow, WindowParts {
  public:
    using WindowParts::WindowParts;
    void setCommandState(const QString& state) override { mw().setCommandState(state); }
    void showReport() override { mw().makeRptSpreadVisible(true); }
    // A new report starts with every dimension list in black.
    void resetDimensionListColours() override {
        if (display::StarDisplay* d = star()) d->resetDimensionListColours();
    }
};

class WindowBatch final : public BatchWindow, WindowParts {
  public:
    using WindowParts::WindowParts;
    // A batch shows each report's family as it opens it.
    void refreshFamilyList() override {
        if (display::StarDisplay* d = star()) d->familyList()->repaint();
    }
    // ... and the window after each report it ran.
    void refreshWindow() override { mw().repaint(); }
};

// The four sides, attached to the workbench and the session while they exist: they detach
// themselves before they go (the session's attachments go before the workbench).
struct WindowSides {
    explicit WindowSides(ReportWindow& w)
        : work(w), restart(w), lifecycle(w), newReport(w), batch(w) {
        ReportWorkbench& b = work.bench;
        work.session.restartWindow = &restart;
        b.restart().attachWindow(restart);
        b.lifecycle().attachWindow(lifecycle);
        b.newReport().attachWindow(newReport);
        b.batch().attachWindow(batch);
    }
    ~WindowSides() {
        ReportWorkbench& b = work.bench;
        b.batch().detachWindow();
        b.newReport().detachWindow();
        b.lifecycle().detachWindow();
        b.restart().detachWindow();
        if (work.session.restartWindow == &restart) work.session.restartWindow = nullptr;
    }
    WindowSides(const WindowSides&) = delete;
    WindowSides& operator=(const WindowSides&) = delete;
    ReportWindow& work;
    WindowRestart restart;
    WindowLifecycle lifecycle;
    WindowNewReport newReport;
    WindowBatch batch;
};

}  // namespace

void attachWindowSides(ReportWindow& work) {
    work.session.attachments.push_back(std::make_shared<WindowSides>(work));
}

}  // namespace vl::reports
