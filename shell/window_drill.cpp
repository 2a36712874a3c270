#include "shell/window_drill.h"

#include <QLabel>

#include "app/window/command_state.h"
#include "shell/startup.h"
#include "display/star_display.h"
#include "drill/drill_commands.h"
#include "drill/forms/choose_form.h"
#include "layout/headings.h"
#include "shell/report_window.h"

namespace vl::reports {

drill::DrillParts& attachDrill(ReportWindow& work) {
    window::Session& s = work.session;
    window::Session* session = &s;
    window::MainWindow* mw = s.window.get();
    ReportWindow* w = &work;
    ReportWorkbench* b = &work.bench;

    auto status = [session, mw](const QString& prompt, const QString& variable) {
        session->status->DisplayStatusBar(mw->panels(), prompt, variable);
    };
    drill::DrillWiring wiring{s.app,
                              s.errors,
                              s.ui,
                              s.settings,
                              s.restartHooks,
                              // The drill is still the current operation when it sets the
                              // menus of the report it opened.
                              [session, mw](const QString& state) {
                                  window::ApplyCommandState(mw->actions(), session->app,
                                                            session->ui, state);
                              },
                              status,
                              {}};
    auto parts = std::make_shared<drill::DrillParts>(drill::makeDrillParts(work.bench, wiring));
    s.attachments.push_back(parts);

    drill::DrillHooks& dh = parts->analysis->hooks();
    dh.makeChooseForm = drill::qtChooseFormFactory(mw);
    dh.refresh = [mw] { mw->update(); };
    dh.busyPointer = [session](bool on) {
        if (session->restartHooks.setBusyPointer) session->restartHooks.setBusyPointer(on);
    };

    drill::DrillAcrossHooks& ah = parts->across->hooks();
    ah.expandReport = [b] { b->columns().ExpandReport(); };
    ah.showFamily = [session, mw](const QString& family) {
        session->status->DisplayStatusBar(mw->panels(), std::nullopt, std::nullopt, family);
    };
    // The dimension legends are the star diagram's; a single-dimension display has one
    // legend for all of them and keeps it.
    auto star = [w] { return dynamic_cast<display::StarDisplay*>(w->familyDisplay); };
    ah.legendShown = [star, b] { return star() && !b->family().singleDimension; };
    ah.setLegend = [star](int slot, const QString& text) {
        display::StarDisplay* d = star();
        if (d && slot >= 0 && slot < d->panelCount() && d->legendLabel(slot))
            d->legendLabel(slot)->setText(text);
    };
    ah.clearExpandedDimension = [star] {
        if (display::StarDisplay* d = star()) d->clearExpandedDimension();
    };
    ah.fillInGroupPanel = [w] { w->headings.FillInGroupPanel(); };
    ah.buildColLabels = [session, b] { layout::BuildColLabels(b->grid(), session->errors, true); };

    drill::attachDrillCommands(mw->actions(), *parts->analysis, *parts->across);
    work.drill = parts.get();
    return *parts;
}

}  // namespace vl::reports
