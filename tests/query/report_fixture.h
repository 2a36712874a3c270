#pragma once
// Report definitions written into a setup area the way the layout code writes them
// (row headers, data columns with their companion columns and group cells), over the
// sample warehouse's "Retail Sales" family.
#include <QString>
#include <QStringList>

#include <map>
#include <vector>

#include "metadata/family_model.h"
#include "query/setup_area.h"

namespace vltest {

struct DataColDef {
    QString agg = "Sum";
    QStringList atoms;                  // fact fields (one for a plain aggregate)
    std::map<QString, QString> base;    // dimension table -> base group (else the default)
    std::map<QString, QString> versus;  // dimension table -> versus group
    std::map<QString, QString> study;   // dimension table -> study table
    QString compare;
    QString display;
    QString table = "SALES_FACT";
    int dataType = 6;
};

struct HeaderDef {
    QString table;
    QString field;
};

struct ReportDef {
    std::vector<HeaderDef> headers;
    std::vector<DataColDef> data;
    std::map<QString, QString> reportBase;  // report-level base groups (column 2)
};

inline QString groupCell(const vl::FamilyDimension& d, const QString& group, const QString& study) {
    return d.name + "!!!" + group + "***[" + d.factKey + "]=[" + d.key + "]\\\\\\" + study;
}

// Writes the data column `def` as report column `c` (its companions at the stride S).
inline void writeDataColumn(vl::query::SetupArea& s, const vl::FamilyModel& fam, int c,
                            const DataColDef& def) {
    using namespace vl::query::setuprow;
    const int S = s.stride();
    const QStringList atoms = def.atoms;
    const int m = int(atoms.size());
    s.setCell(c, kTableName, def.table);
    s.setCell(c, kFieldName, m == 1 ? atoms[0] : QString("Calc"));
    s.setCell(c, kDataType, QString::number(def.dataType));
    s.setCell(c, kAggregation, def.agg);
    s.setCell(c, kCompareType, def.compare);
    s.setCell(c, kDisplayType, def.display);
    s.setCell(c, kFormatSpec, "0");
    s.setCell(c, kStatus, "empty");
    s.setCell(c, kAtomCount, QString::number(m));
    auto baseCellOf = [&](const vl::FamilyDimension& d) {
        auto g = def.base.find(d.name);
        auto st = def.study.find(d.name);
        return groupCell(d, g == def.base.end() ? d.defaultGroup : g->second,
                         st == def.study.end() ? QString() : st->second);
    };
    for (int slot = 0; slot < fam.dimensionCount(); ++slot) {
        const auto& d = fam.dimensions[slot];
        s.setCell(c, kBaseGroup0 + slot, baseCellOf(d));
        auto v = def.versus.find(d.name);
        if (v != def.versus.end()) s.setCell(c, kVersusGroup0 + slot, groupCell(d, v->second, {}));
    }
    const int panels = def.compare.isEmpty() ? m : 2 * m;
    for (int k = 1; k <= panels; ++k) {
        const int j = c + k * S;
        s.setCell(j, kTableName, def.table);
        s.setCell(j, kFieldName, atoms[(k - 1) % m]);
        s.setCell(j, kStatus, "empty");
        const bool versusPanel = def.compare.isEmpty() || k > m;
        for (int slot = 0; slot < fam.dimensionCount(); ++slot) {
            const auto& d = fam.dimensions[slot];
            s.setCell(j, kBaseGroup0 + slot, baseCellOf(d));
            auto v = def.versus.find(d.name);
            if (versusPanel && v != def.versus.end())
                s.setCell(j, kVersusGroup0 + slot, groupCell(d, v->second, {}));
        }
    }
}

// Writes a whole report into an empty grid and sets the counts.
inline void writeReport(vl::query::SetupArea& s, vl::query::ReportCounts& counts,
                        const vl::FamilyModel& fam, const ReportDef& r) {
    using namespace vl::query::setuprow;
    counts.A = int(r.headers.size());
    counts.N = counts.A + int(r.data.size());
    counts.D = fam.dimensionCount();
    for (int slot = 0; slot < fam.dimensionCount(); ++slot) {
        const auto& d = fam.dimensions[slot];
        auto g = r.reportBase.find(d.name);
        s.setCell(2, kBaseGroup0 + slot, g == r.reportBase.end() ? d.defaultGroup : g->second);
    }
    int c = vl::query::kFirstReportCol;
    for (const HeaderDef& h : r.headers) {
        s.setCell(c, kTableName, h.table);
        s.setCell(c, kFieldName, h.field);
        s.setCell(c, kDataType, "10");
        s.setCell(c, kStatus, "empty");
        s.setCell(c, kAtomCount, "1");
        ++c;
    }
    for (const DataColDef& d : r.data) writeDataColumn(s, fam, c++, d);
}

// Appends a data column to a report that may hold results: one grid column is inserted
// at the end of every panel (as the layout's column insert does), then the new column is
// written.
inline int appendDataColumn(vl::query::SetupArea& s, vl::query::ReportCounts& counts,
                            const vl::FamilyModel& fam, const DataColDef& def) {
    const int oldS = s.stride();
    const int endOfPanel0 = vl::query::kFirstReportCol + counts.N;
    const int last = s.lastUsedCol();
    int panels = 0;
    while (endOfPanel0 + (panels + 1) * oldS <= last) ++panels;
    for (int k = panels; k >= 0; --k) s.grid().insertCols(endOfPanel0 + k * oldS, 1);
    counts.N += 1;
    const int c = vl::query::kFirstReportCol + counts.N - 1;
    writeDataColumn(s, fam, c, def);
    return c;
}

}  // namespace vltest
