#pragma once
// A blank report grid with a scripted error protocol behind it.
#include <gtest/gtest.h>

#include <memory>

#include "app/app_state.h"
#include "app/error_handler.h"
#include "app/settings.h"
#include "grid/text_measurer.h"
#include "layout/report_grid.h"
#include "tests/support/test_env.h"
#include "ui/scripted_interaction.h"

namespace vl::layout {

class LayoutTest : public ::testing::Test {
  protected:
    LayoutTest() {
        app.applicationFolder = vltest::freshDir(QStringLiteral("app"));
        rg.model().setTextMeasurer(std::make_shared<grid::FixedWidthMeasurer>(100));
        rg.ClearSetupArea(PrintingSpecs::defaults(QStringLiteral("Arial")));
    }

    grid::GridModel& m() { return rg.model(); }

    // Report with n columns of which a are row headers; result rows 73..lastRow filled in
    // every grid column 1..lastCol with "c:r" texts.
    void fillResults(int n, int a, int lastCol, int lastRow) {
        rg.setColumnCount(n);
        rg.setAttributeCount(a);
        for (int c = 1; c <= lastCol; ++c)
            for (int r = row::kFirstResult; r <= lastRow; ++r)
                m().setText(c, r, QStringLiteral("%1:%2").arg(c).arg(r));
    }

    AppState app;
    Settings settings;
    InstallationSettings install;
    ErrorState state;
    ScriptedInteraction ui;
    ErrorHandler handler{app, settings, install, state, ui};
    ReportGrid rg{handler};
};

}  // namespace vl::layout
