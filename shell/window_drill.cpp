#include "shell/window_drill.h"

#include <QLabel>

#include "app/window/command_state.h"
#include "display/star_display.h"
#include "drill/drill_commands.h"
#include "drill/forms/choose_form.h"
#include "layout/headings.h"
#include "shell/report_window.h"
#include "shell/startup.h"

namespace vl::reports {

namespace {

// The drill commands in the window: its menus, status bar and hourglass, the Choose
// window over it, the report area's headings and the star diagram's legends. Owns the
// drill parts, which call it.
class WindowDrill final : public drill::DrillWindow {
  public:
    explicit WindowDrill(ReportWindow& w)
        : w_(w),
          parts(drill::makeDrillParts(
              w.bench, drill::DrillWiring{w.session.app, w.session.errors, w.session.ui,
                                          w.session.settings, *this})) {}

    // The drill is still the current operation when it sets the menus of the report it
    // opened.
    void applyCommandState(const QString& state) override {
        window::ApplyCommandState(mw().actions(), w_.session.app, w_.session.ui, state);
    }
    void status(const QString& prompt, const QString& variable) override {
        w_.session.status->DisplayStatusBar(mw().panels(), prompt, variable);
    }
    void showFamily(const QString& family) override {
        w_.session.status->DisplayStatusBar(mw().panels(), std::nullopt, std::nullopt, family);
    }
    void refresh() override { mw().update(); }
    std::unique_ptr<drill::ChooseForm> makeChooseForm(drill::ChooseList& list) override {
        return std::make_unique<drill::QtChooseForm>(list, &mw());
    }
    void expandReport() override { w_.bench.columns().ExpandReport(); }
    // The dimension legends are the star diagram's; a single-dimension display has one
    // legend for all of them and keeps it.
    bool legendShown() const override { return star() && !w_.bench.family().singleDimension; }
    void setLegend(int slot, const QString& text) override {
        display::StarDisplay* d = star();
        if (d && slot >= 0 && slot < d->panelCount() && d->legendLabel(slot))
            d->legendLabel(slot)->setText(text);
    }
    void clearExpandedDimension() override {
        if (display::StarDisplay* d = star()) d->clearExpandedDimension();
    }
    void fillInGroupPanel() override { w_.headings.FillInGroupPanel(); }
    void buildColLabels() override {
        layout::BuildColLabels(w_.bench.grid(), w_.session.errors, true);
    }

  private:
    window::MainWindow& mw() const { return *w_.session.window; }
    display::StarDisplay* star() const {
        return dynamic_cast<display::StarDisplay*>(w_.familyDisplay);
    }
    ReportWindow& w_;

  public:
    drill::DrillParts parts;
};

}  // namespace

drill::DrillParts& attachDrill(ReportWindow& work) {
    window::Session& s = work.session;
    auto drill = std::make_shared<WindowDrill>(work);
    s.attachments.push_back(drill);
    drill::attachDrillCommands(s.window->actions(), *drill->parts.analysis, *drill->parts.across);
    work.drill = &drill->parts;
    return drill->parts;
}

}  // namespace vl::reports
