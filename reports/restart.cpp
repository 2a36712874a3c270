/*
 * Clears the working state and rebuilds it for the operation named in the application state. The
 * clearing steps are guarded one by one, so a failing step does not keep the later ones from
 * running. globalRestart opens a report's header, reads its family, then adjusts base groups and
 * columns and refreshes legends and group panel; a new report skips the header and starts from
 * default groups.
 */
#include "reports/restart.h"

#include "app/error_handler.h"
#include "app/errors.h"

namespace vl::reports {

namespace {

template <typename F>
void ignoringErrors(const F& fn) {
    try {
        fn();
    } catch (const ProgramEnd&) {
        // ProgramEnd is a request to stop the program, not a failed step, so it must get past the
        // catch-all below.
        throw;
    } catch (...) {
        // clearandhide completes whatever fails.
    }
}

}  // namespace

QString baseGroupCellText(const QString& dimension, const QString& group, const QString& join) {
    return dimension + "!!!" + group + "***" + join + "\\\\\\";
}

QStringList legendLabels(bool singleDimension, const std::vector<DimensionInfo>& dims,
                         const QStringList& baseGroups) {
    if (singleDimension) return {QStringLiteral("Dimensions")};
    QStringList out;
    // value() yields an empty text past the end of the list, so a dimension without a base group
    // still gets its label, such as "Time: ".
    for (size_t j = 0; j < dims.size(); ++j)
        out << dims[j].name + ": " + baseGroups.value(static_cast<int>(j));
    return out;
}

namespace {

// clearandhide's steps in their order; the window's and the report's only where there
// are these.
void clearSteps(AppState& app, RestartWindow* window, RestartReport* report) {
    // Each call gets its own guard, and a null window turns the step into a no-op.
    const auto windowStep = [window](void (RestartWindow::*step)()) {
        if (window) ignoringErrors([&] { (window->*step)(); });
    };
    windowStep(&RestartWindow::hideReport);
    windowStep(&RestartWindow::hideFamilyDisplay);
    app.columnSortApplied = false;
    windowStep(&RestartWindow::removeFamilyPanels);
    windowStep(&RestartWindow::clearFamilyLists);
    if (report) {
        ignoringErrors([&] { report->resetCounts(); });
        ignoringErrors([&] { report->clearFamilyModel(); });
        ignoringErrors([&] { report->clearSetupArea(); });
    }
    windowStep(&RestartWindow::clearTitles);
    windowStep(&RestartWindow::resetDisplayState);
}

}  // namespace

void clearWindowOnly(AppState& app, RestartWindow* window) { clearSteps(app, window, nullptr); }

void RestartProcedures::clearandhide() { clearSteps(app_, window_, &report_); }

void RestartProcedures::setLegends() {
    if (!window_) return;
    const std::vector<DimensionInfo> dims = report_.dimensions();
    QStringList base;
    // Collected in dimension order, because legendLabels pairs names and groups by index.
    for (int j = 0; j < static_cast<int>(dims.size()); ++j) base << report_.reportBaseGroup(j);
    const bool single = report_.singleDimensionDisplay();
    window_->setLegendLabels(legendLabels(single, dims, base));
}

void RestartProcedures::columnFixUp() {
    // Runs before the legends and the panel are refreshed, so these show the report after its
    // cells were fixed up.
    report_.fixUpColumns();
    setLegends();
    if (window_) window_->fillInGroupPanel();
}

void RestartProcedures::globalRestart() {
    // Declared before the Procedure and therefore destroyed after it, also when an abort error
    // leaves the function.
    BusyScope busy(busy_);

    Procedure p(errors_, "globalRestart", "Orlin1");
    const QString op = app_.currentOperation;

    auto openHeader = [&](const QString& name, bool checkFamily) {
        ReportHeader header;
        p.step([&] { report_.positionSpreadToZero(); });
        p.step([&] { header = report_.getReportToSpread(name); });
        p.step([&] {
            // The comparison must precede the assignment below, which overwrites the chosen
            // family's name with the report's.
            if (checkFamily && header.family != app_.familyName) {
                ui_.msgBox(
                    "The Family name in the report does not match the Name in the Family "
                    "itself.");
                throw VlError(appError(kAbortOpen), "Abort Open or New Report", "globalRestart");
            }
            app_.familyName = header.family;
            report_.applyHeader(header);
            if (window_) window_->showHeader(header);
        });
        // Reads the family named in the application state, so it has to follow the step that
        // stores the header's family there.
        p.step([&] { report_.readfamily(); });
    };

    if (op == QStringLiteral("Run Batch")) {
        // A batch run has no family to match: it takes whichever one the report names.
        openHeader(app_.reportName, false);
        p.step([&] { columnFixUp(); });
        app_.reportIsNew = false;
    } else if (op == QStringLiteral("Open Existing Report") || op == QStringLiteral("Drill Down")) {
        const bool drill = op == QStringLiteral("Drill Down");
        openHeader(drill ? app_.drillDownReportName : app_.reportName, true);
        if (drill) {
            p.step([&] {
                const std::vector<DimensionInfo> dims = report_.dimensions();
                for (int j = 0; j < static_cast<int>(dims.size()); ++j) {
                    const QString value = (drill_ ? drill_->drillValue(j) : QString()).trimmed();
                    // Read before the write, which replaces the report's base group. It limits the
                    // change to columns that followed the old group: drilling from "Year" to
                    // "Month" rewrites the "Year" columns, while a column set to "Week" keeps its
                    // group.
                    const QString before = report_.reportBaseGroup(j);
                    report_.writeBaseGroupCells(
                        j, value, baseGroupCellText(dims[j].name, value, dims[j].joinText), before);
                }
            });
        }
        p.step([&] { columnFixUp(); });
        // An open that is being abandoned leaves the flag as it was.
        if (!p.leaving()) app_.reportIsNew = false;
    } else if (op == QStringLiteral("Open New Report") || op == QStringLiteral("Drill Across")) {
        app_.reportIsNew = true;
        // No header supplies a family here, so the application state must already name it.
        p.step([&] { report_.readfamily(); });
        p.step([&] {
            const std::vector<DimensionInfo> dims = report_.dimensions();
            for (int j = 0; j < static_cast<int>(dims.size()); ++j) {
                const QString group = report_.defaultGroupName(dims[j].groupTable).trimmed();
                report_.writeBaseGroupCells(
                    j, group, baseGroupCellText(dims[j].name, group, dims[j].joinText),
                    std::nullopt);
            }
        });
        p.step([&] { setLegends(); });
        p.step([&] {
            if (window_) window_->fillInGroupPanel();
        });
        app_.reportChanged = false;
    } else {
        app_.reportIsNew = false;
        app_.reportChanged = false;
    }
}

}  // namespace vl::reports
