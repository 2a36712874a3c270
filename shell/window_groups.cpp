#include "shell/window_groups.h"

#include <QAction>
#include <QFontMetrics>
#include <QRegularExpression>
#include <QTabBar>

#include <algorithm>
#include <memory>

#include "display/star_display.h"
#include "display/study_commands.h"
#include "groups/forms/browser_form.h"
#include "groups/forms/study_defn_form.h"
#include "shell/report_window.h"
#include "shell/startup.h"

namespace vl::reports {

namespace {

constexpr int kStudiesTab = 2;  // FIELDS, GROUPS, STUDIES

// The study commands' window: the star diagram's STUDIES lists and tabs, the report's
// group caption, the run through its menu entry.
class WindowStudyView final : public StudyView {
  public:
    WindowStudyView(ReportWindow& work, display::StarDisplay& star) : w_(work), star_(star) {}
    void refreshStudies(int d) override { star_.StudiesTab(d); }
    void selectStudiesTab(int d) override {
        if (d < 0 || d >= star_.panelCount()) return;
        star_.dimTabs(d)->setCurrentIndex(kStudiesTab);
        star_.DimTabs_Click(d);
    }
    void fillInGroupPanel() override { w_.headings.FillInGroupPanel(); }
    void runReport() override {
        w_.session.window->actions().trigger(QStringLiteral("mnuCreateReport"));
    }

  private:
    ReportWindow& w_;
    display::StarDisplay& star_;
};

// The study services with their window, together: the panels' buttons keep the services.
struct WindowStudies {
    WindowStudies(ReportWindow& work, display::StarDisplay& star)
        : view(work, star),
          services{work.session.errors,
                   work.session.app,
                   *work.session.connection,
                   work.bench.family(),
                   &work.bench.grid(),
                   qtStudyDefnFormFactory(work.session.ui),
                   view} {}
    WindowStudyView view;
    StudyServices services;
};

// The browser's box widths: single-line texts in the window's current font, at 15 twips a
// pixel.
class WindowTextWidths final : public grid::TextMeasurer {
  public:
    explicit WindowTextWidths(const QWidget& window) : window_(window) {}
    int textWidthTwips(const QString& text) const override {
        const QFontMetrics metrics(window_.font());
        int widest = 0;
        for (const QString& line : text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n"))))
            widest = std::max(widest, metrics.horizontalAdvance(line) * 15);
        return widest;
    }

  private:
    const QWidget& window_;
};

}  // namespace

void attachGroupsAndStudies(ReportWindow& work) {
    window::Session& s = work.session;
    auto* star = dynamic_cast<display::StarDisplay*>(work.familyDisplay);
    if (!star || !s.connection) return;
    window::MainWindow* mw = s.window.get();

    // ---- Studies ----
    // The services live in the session: the menu entries and the panels' buttons keep
    // references to them.
    auto held = std::make_shared<WindowStudies>(work, *star);
    std::shared_ptr<StudyServices> studies(held, &held->services);
    s.attachments.push_back(studies);
    work.studies = studies.get();
    attachStudyCommands(mw->actions(), *studies, *star);
    // Panel 0 exists from the start; the others come with each family.
    connectStudyButtons(*star, *studies);
    star->setPanelsCreated([star, studies] { connectStudyButtons(*star, *studies); });

    // ---- The dimension browser ----
    auto widths = std::make_shared<WindowTextWidths>(*mw);
    s.attachments.push_back(widths);
    auto browser = std::make_shared<BrowserServices>(
        BrowserServices{s.errors, s.app, s.settings, *s.connection, work.bench.family(),
                        &work.bench.grid(), qtStudyDefnFormFactory(s.ui), *widths});
    s.attachments.push_back(browser);
    work.browser = browser.get();
    // Groups and studies made in the browser show in the panel's lists once it closes.
    star->setBrowse(makeBrowseHandler(*browser, s.ui, [star](int d) { star->StarDimTabs(d); }));
}

}  // namespace vl::reports
