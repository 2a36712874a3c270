#include "drill/drill_across.h"

#include <array>

#include "grid/grid_scopes.h"

namespace vl::drill {

namespace {

const QString kModuleName = QStringLiteral("Orlin1");
constexpr int kFirstCopiedRow = layout::row::kTableName;  // 11
constexpr int kLastCopiedRow = 71;

}  // namespace

DrillAcross::DrillAcross(DrillAcrossEnv env, DrillReport& report, DrillWindow& window)
    : env_(env), report_(report), window_(window) {}

void DrillAcross::cancel() {
    snap_ = {};
    pending_ = false;
}

void DrillAcross::takeSnapshot() {
    const layout::ReportGrid& g = env_.grid;
    const grid::GridModel& m = g.model();
    snap_ = {};
    snap_.lastCol = m.lastUsedCol();
    if (snap_.lastCol >= layout::kFirstReportCol)
        snap_.text = m.blockText(grid::Block::range(layout::kFirstReportCol, kFirstCopiedRow,
                                                    snap_.lastCol, kLastCopiedRow));
    snap_.columns = g.columnCount();
    snap_.attributes = g.attributeCount();
    for (int s = 0; s < env_.family.dimensionCount() && s < layout::kMaxDimensions; ++s) {
        snap_.tables << env_.family.dimensions[s].name;
        snap_.baseGroups << g.reportBaseGroup(s).compose();
    }
    pending_ = snap_.columns > 0;
}

bool DrillAcross::mnuDrillAcross_Click() {
    if (!env_.family.drillAcrossAllowed) {
        env_.errors.RecordAction(QStringLiteral("Drill Across Denied"));
        env_.ui.msgBox(kDrillAcrossDenied);
        return false;
    }
    env_.errors.RecordAction(QStringLiteral("Drill Across"));
    env_.app.currentOperation = QStringLiteral("Drill Across");
    Procedure p(env_.errors, QStringLiteral("mnuDrillAcross_Click"), kModuleName);
    p.step([&] { takeSnapshot(); });
    p.step([&] {
        if (env_.app.reportExpanded) {
            window_.expandReport();
            env_.app.reportExpanded = false;
        }
        window_.clearExpandedDimension();
    });
    p.step([&] { drillacrossreport(); });
    // A chooser closed without a family leaves nothing waiting for a later blank report.
    if (pending_) cancel();
    return true;
}

void DrillAcross::drillacrossreport() {
    Procedure p(env_.errors, QStringLiteral("drillacrossreport"), kModuleName);
    p.step([&] {
        env_.grid.setDrillDownConstraint(QString());
        window_.status(QStringLiteral("Open Drill Across Report"), QString());
        report_.showChooser(QStringLiteral("Drill Across"));
    });
}

bool DrillAcross::cmdDARep_Click(const QString& familyTag) {
    Procedure p(env_.errors, QStringLiteral("cmdDARep_Click"), QStringLiteral("Reports"));
    p.step([&] {
        env_.app.familyName = familyTag;
        window_.showFamily(familyTag);
        report_.openBlankReport();
        // The chooser's and the opening's texts are done with once the report is open.
        window_.status(QString(), QString());
    });
    return true;
}

bool DrillAcross::InsertDrillAcrossCols() {
    // Only the pending snapshot decides: reading the target family passes through the
    // family display, which sets operations of its own.
    if (!pending_) return false;
    layout::ReportGrid& g = env_.grid;
    grid::GridModel& m = g.model();
    const FamilyModel& target = env_.family;
    bool done = false;
    Procedure p(env_.errors, QStringLiteral("InsertDrillAcrossCols"), kModuleName);

    p.step([&] {
        g.setColumnCount(snap_.columns);
        g.setAttributeCount(snap_.attributes);
        report_.setCounts(snap_.columns, snap_.attributes);
    });
    p.step([&] {
        grid::RepaintOff repaint(m);
        m.pasteBlockText(grid::Block::range(layout::kFirstReportCol, kFirstCopiedRow, snap_.lastCol,
                                            kLastCopiedRow),
                         snap_.text);
    });
    p.step([&] {
        slotMap_.assign(snap_.tables.size(), -1);
        const bool legend = window_.legendShown();
        for (int s = 0; s < snap_.tables.size(); ++s) {
            const QString table = snap_.tables[s];
            if (table.isEmpty()) continue;
            // A dimension the target family lacks keeps nothing here; its columns keep
            // their own group cells.
            const int t = target.dimensionIndex(table);
            if (t < 0 || t >= layout::kMaxDimensions) continue;
            slotMap_[s] = t;
            layout::ReportBaseGroup base = layout::parseReportBaseGroup(snap_.baseGroups[s]);
            base.group = base.group.trimmed();
            g.setReportBaseGroup(t, base);
            g.setCellText(layout::kOriginCountCol, layout::baseGroupRow(t), kDrillAcrossMark);
            if (legend)
                window_.setLegend(
                    t, table + QStringLiteral(" Groups (") + base.group + QLatin1Char(')'));
        }
    });
    p.step([&] {
        // Group cells follow their dimension to its slot in the target family, in the data
        // columns and in every companion column. The statement of a slot takes the group
        // from the versus cell and the group table from the base cell of the same slot,
        // so the two must move together; a dimension the target lacks keeps its slot
        // unless a moved dimension takes it.
        const int S = g.stride();
        const int lastUsed = m.lastUsedCol();
        const int mapped = static_cast<int>(slotMap_.size());
        auto move = [&](int j, auto read, auto write) {
            std::array<QString, layout::kMaxDimensions> old, moved;
            for (int s = 0; s < layout::kMaxDimensions; ++s) old[s] = read(j, s);
            for (int s = 0; s < mapped; ++s)
                if (!old[s].isEmpty() && slotMap_[s] >= 0) moved[slotMap_[s]] = old[s];
            for (int s = 0; s < layout::kMaxDimensions; ++s) {
                const bool isMapped = s < mapped && slotMap_[s] >= 0;
                if (!old[s].isEmpty() && !isMapped && moved[s].isEmpty()) moved[s] = old[s];
            }
            for (int s = 0; s < layout::kMaxDimensions; ++s)
                if (old[s] != moved[s]) write(j, s, moved[s]);
        };
        for (int c = g.firstDataCol(); c <= g.lastReportCol(); ++c) {
            for (int j = c; j <= lastUsed; j += S) {
                move(
                    j, [&](int col, int s) { return g.versusGroupCell(col, s); },
                    [&](int col, int s, const QString& t) { g.setVersusGroupCell(col, s, t); });
                move(
                    j, [&](int col, int s) { return g.baseGroupCell(col, s); },
                    [&](int col, int s, const QString& t) { g.setBaseGroupCell(col, s, t); });
            }
        }
    });
    p.step([&] {
        const int lastUsed = m.lastUsedCol();
        for (int c = layout::kFirstReportCol; c <= lastUsed; ++c)
            if (!g.GetStatus(c).isEmpty()) g.SetStatus(c, layout::kStatusEmpty);
        g.setCellText(layout::kOriginCountCol, layout::row::kNumberOfColumns,
                      QString::number(snap_.columns));
        g.setCellText(layout::kOriginCountCol, layout::row::kNumberOfAttributes,
                      QString::number(snap_.attributes));
        report_.setOriginCounts(snap_.columns, snap_.attributes);
    });
    p.step([&] {
        window_.fillInGroupPanel();
        window_.buildColLabels();
        done = true;
    });
    pending_ = false;
    return done;
}

}  // namespace vl::drill
