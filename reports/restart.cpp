#include "reports/restart.h"

#include "app/error_handler.h"
#include "app/errors.h"

namespace vl::reports {

namespace {

void ignoringErrors(const std::function<void()>& fn) {
    if (!fn) return;
    try {
        fn();
    } catch (const ProgramEnd&) {
        throw;
    } catch (...) {
        // clearandhide completes whatever fails.
    }
}

template <typename F, typename... A>
void call(const F& fn, A&&... args) {
    if (fn) fn(std::forward<A>(args)...);
}

}  // namespace

QString baseGroupCellText(const QString& dimension, const QString& group, const QString& join) {
    return dimension + "!!!" + group + "***" + join + "\\\\\\";
}

QStringList legendLabels(bool singleDimension, const std::vector<DimensionInfo>& dims,
                         const QStringList& baseGroups) {
    if (singleDimension) return {QStringLiteral("Dimensions")};
    QStringList out;
    for (size_t j = 0; j < dims.size(); ++j)
        out << dims[j].name + ": " + baseGroups.value(static_cast<int>(j));
    return out;
}

void RestartProcedures::clearandhide() {
    ignoringErrors(hooks_.hideReport);
    ignoringErrors(hooks_.hideFamilyDisplay);
    app_.columnSortApplied = false;
    ignoringErrors(hooks_.removeFamilyPanels);
    ignoringErrors(hooks_.clearFamilyLists);
    ignoringErrors(hooks_.resetCounts);
    ignoringErrors(hooks_.clearFamilyModel);
    ignoringErrors(hooks_.clearSetupArea);
    ignoringErrors(hooks_.clearTitles);
    ignoringErrors(hooks_.resetDisplayState);
}

void RestartProcedures::setLegends() {
    if (!hooks_.setLegendLabels) return;
    const std::vector<DimensionInfo> dims =
        hooks_.dimensions ? hooks_.dimensions() : std::vector<DimensionInfo>{};
    QStringList base;
    for (int j = 0; j < static_cast<int>(dims.size()); ++j)
        base << (hooks_.reportBaseGroup ? hooks_.reportBaseGroup(j) : QString());
    const bool single = hooks_.singleDimensionDisplay && hooks_.singleDimensionDisplay();
    hooks_.setLegendLabels(legendLabels(single, dims, base));
}

void RestartProcedures::columnFixUp() {
    call(hooks_.fixUpColumns);
    setLegends();
    call(hooks_.fillInGroupPanel);
}

void RestartProcedures::globalRestart() {
    BusyScope busy(busy_);

    Procedure p(errors_, "globalRestart", "Orlin1");
    const QString op = app_.currentOperation;

    auto openHeader = [&](const QString& name, bool checkFamily) {
        ReportHeader header;
        p.step([&] { call(hooks_.positionSpreadToZero); });
        p.step([&] {
            if (hooks_.getReportToSpread) header = hooks_.getReportToSpread(name);
        });
        p.step([&] {
            if (checkFamily && header.family != app_.familyName) {
                ui_.msgBox(
                    "The Family name in the report does not match the Name in the Family "
                    "itself.");
                throw VlError(appError(kAbortOpen), "Abort Open or New Report", "globalRestart");
            }
            app_.familyName = header.family;
            call(hooks_.applyHeader, header);
        });
        p.step([&] { call(hooks_.readfamily); });
    };

    if (op == QStringLiteral("Run Batch")) {
        openHeader(app_.reportName, false);
        p.step([&] { columnFixUp(); });
        app_.reportIsNew = false;
    } else if (op == QStringLiteral("Open Existing Report") || op == QStringLiteral("Drill Down")) {
        const bool drill = op == QStringLiteral("Drill Down");
        openHeader(drill ? app_.drillDownReportName : app_.reportName, true);
        if (drill) {
            p.step([&] {
                if (!hooks_.dimensions || !hooks_.writeBaseGroupCells) return;
                const std::vector<DimensionInfo> dims = hooks_.dimensions();
                for (int j = 0; j < static_cast<int>(dims.size()); ++j) {
                    const QString value =
                        (hooks_.drillValue ? hooks_.drillValue(j) : QString()).trimmed();
                    const QString before =
                        hooks_.reportBaseGroup ? hooks_.reportBaseGroup(j) : QString();
                    hooks_.writeBaseGroupCells(
                        j, value, baseGroupCellText(dims[j].name, value, dims[j].joinText), before);
                }
            });
        }
        p.step([&] { columnFixUp(); });
        if (!p.leaving()) app_.reportIsNew = false;
    } else if (op == QStringLiteral("Open New Report") || op == QStringLiteral("Drill Across")) {
        app_.reportIsNew = true;
        p.step([&] { call(hooks_.readfamily); });
        p.step([&] {
            if (!hooks_.dimensions || !hooks_.writeBaseGroupCells) return;
            const std::vector<DimensionInfo> dims = hooks_.dimensions();
            for (int j = 0; j < static_cast<int>(dims.size()); ++j) {
                const QString group =
                    (hooks_.defaultGroupName ? hooks_.defaultGroupName(dims[j].groupTable)
                                             : QString())
                        .trimmed();
                hooks_.writeBaseGroupCells(j, group,
                                           baseGroupCellText(dims[j].name, group, dims[j].joinText),
                                           std::nullopt);
            }
        });
        p.step([&] { setLegends(); });
        p.step([&] { call(hooks_.fillInGroupPanel); });
        app_.reportChanged = false;
    } else {
        app_.reportIsNew = false;
        app_.reportChanged = false;
    }
}

}  // namespace vl::reports
