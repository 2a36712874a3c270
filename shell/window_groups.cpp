#include "shell/window_groups.h"

#include <QAction>
#include <QFontMetrics>
#include <QTabBar>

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

}  // namespace

void attachGroupsAndStudies(ReportWindow& work) {
    window::Session& s = work.session;
    auto* star = dynamic_cast<display::StarDisplay*>(work.familyDisplay);
    if (!star || !s.connection) return;
    window::MainWindow* mw = s.window.get();
    ReportWindow* w = &work;

    // ---- Studies ----
    // The services live in the session: the menu entries and the panels' buttons keep
    // references to them.
    auto studies = std::make_shared<StudyServices>(StudyServices{s.errors,
                                                                 s.app,
                                                                 *s.connection,
                                                                 work.bench.family(),
                                                                 &work.bench.grid(),
                                                                 qtStudyDefnFormFactory(s.ui),
                                                                 {},
                                                                 {},
                                                                 {},
                                                                 {}});
    s.attachments.push_back(studies);
    work.studies = studies.get();
    studies->refreshStudies = [star](int d) { star->StudiesTab(d); };
    studies->selectStudiesTab = [star](int d) {
        if (d < 0 || d >= star->panelCount()) return;
        star->dimTabs(d)->setCurrentIndex(kStudiesTab);
        star->DimTabs_Click(d);
    };
    studies->fillInGroupPanel = [w] { w->headings.FillInGroupPanel(); };
    studies->runReport = [mw] { mw->actions().trigger(QStringLiteral("mnuCreateReport")); };
    attachStudyCommands(mw->actions(), *studies, *star);
    // Panel 0 exists from the start; the others come with each family.
    connectStudyButtons(*star, *studies);
    star->setPanelsCreated([star, studies] { connectStudyButtons(*star, *studies); });

    // ---- The dimension browser ----
    auto browser = std::make_shared<BrowserServices>(BrowserServices{
        s.errors, s.app, s.settings, *s.connection, work.bench.family(), &work.bench.grid(),
        qtStudyDefnFormFactory(s.ui), [mw](const QString& text) {
            // Twips at 15 per pixel, in the window's font.
            return QFontMetrics(mw->font()).horizontalAdvance(text) * 15;
        }});
    s.attachments.push_back(browser);
    work.browser = browser.get();
    // Groups and studies made in the browser show in the panel's lists once it closes.
    star->setBrowse(makeBrowseHandler(*browser, s.ui, [star](int d) { star->StarDimTabs(d); }));
}

}  // namespace vl::reports
