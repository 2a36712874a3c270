#pragma once
// Report definitions written into a report grid through its writers, the way the layout
// code writes them (row headers, data columns with their companion columns and group
// cells), over the sample warehouse's "Retail Sales" family.
#include <QString>
#include <QStringList>

#include <map>
#include <vector>

#include "layout/report_grid.h"
#include "metadata/family_model.h"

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
    // "Calculation": the letter formula over the atoms (row 30 reads "m," + formula).
    // "Column Calculation": the formula over report column letters (row 12); no atoms.
    QString formula;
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
    return vl::layout::GroupCell{d.name, group, vl::layout::joinText(d.factKey, d.key), study}
        .compose();
}

// Writes the data column `def` as report column `c` (its companions at the stride S).
inline void writeDataColumn(vl::layout::ReportGrid& g, const vl::FamilyModel& fam, int c,
                            const DataColDef& def) {
    const int S = g.stride();
    if (def.agg == "Column Calculation") {
        g.SetColField(c, def.formula);
        g.SetColDataType(c, 6);
        g.SetAggregationType(c, def.agg);
        g.SetFormatSpec(c, "0");
        g.SetStatus(c, "empty");
        return;
    }
    const QStringList atoms = def.atoms;
    const int m = int(atoms.size());
    g.SetColTable(c, def.table);
    g.SetColField(c, m == 1 ? atoms[0] : QString("Calc"));
    g.SetColDataType(c, def.dataType);
    g.SetAggregationType(c, def.agg);
    g.SetCompareType(c, def.compare);
    g.SetDisplayType(c, def.display);
    g.SetFormatSpec(c, "0");
    g.SetStatus(c, "empty");
    g.SetAtomCount(
        c, def.formula.isEmpty() ? QString::number(m) : QString::number(m) + "," + def.formula);
    auto baseCellOf = [&](const vl::FamilyDimension& d) {
        auto base = def.base.find(d.name);
        auto st = def.study.find(d.name);
        return groupCell(d, base == def.base.end() ? d.defaultGroup : base->second,
                         st == def.study.end() ? QString() : st->second);
    };
    for (int slot = 0; slot < fam.dimensionCount(); ++slot) {
        const auto& d = fam.dimensions[slot];
        g.setBaseGroupCell(c, slot, baseCellOf(d));
        auto v = def.versus.find(d.name);
        if (v != def.versus.end()) g.setVersusGroupCell(c, slot, groupCell(d, v->second, {}));
    }
    const int panels = def.compare.isEmpty() ? m : 2 * m;
    for (int k = 1; k <= panels; ++k) {
        const int j = c + k * S;
        g.SetColTable(j, def.table);
        g.SetColField(j, atoms[(k - 1) % m]);
        g.SetStatus(j, "empty");
        const bool versusPanel = def.compare.isEmpty() || k > m;
        for (int slot = 0; slot < fam.dimensionCount(); ++slot) {
            const auto& d = fam.dimensions[slot];
            g.setBaseGroupCell(j, slot, baseCellOf(d));
            auto v = def.versus.find(d.name);
            if (versusPanel && v != def.versus.end())
                g.setVersusGroupCell(j, slot, groupCell(d, v->second, {}));
        }
    }
}

// Writes a whole report into an empty grid and sets the counts.
inline void writeReport(vl::layout::ReportGrid& g, const vl::FamilyModel& fam, const ReportDef& r) {
    g.setAttributeCount(int(r.headers.size()));
    g.setColumnCount(int(r.headers.size() + r.data.size()));
    g.setDimensionCount(fam.dimensionCount());
    for (int slot = 0; slot < fam.dimensionCount(); ++slot) {
        const auto& d = fam.dimensions[slot];
        auto b = r.reportBase.find(d.name);
        g.setReportBaseGroup(slot, vl::layout::parseReportBaseGroup(
                                       b == r.reportBase.end() ? d.defaultGroup : b->second));
    }
    int c = vl::layout::kFirstReportCol;
    for (const HeaderDef& h : r.headers) {
        g.SetColTable(c, h.table);
        g.SetColField(c, h.field);
        g.SetColDataType(c, 10);
        g.SetStatus(c, "empty");
        g.SetAtomCount(c, "1");
        ++c;
    }
    for (const DataColDef& d : r.data) writeDataColumn(g, fam, c++, d);
}

// Appends a data column to a report that may hold results: one grid column is inserted
// at the end of every panel (as the layout's column insert does), then the new column is
// written.
inline int appendDataColumn(vl::layout::ReportGrid& g, const vl::FamilyModel& fam,
                            const DataColDef& def) {
    const int oldS = g.stride();
    const int endOfPanel0 = g.lastReportCol() + 1;
    const int last = g.model().lastUsedCol();
    int panels = 0;
    while (endOfPanel0 + (panels + 1) * oldS <= last) ++panels;
    for (int k = panels; k >= 0; --k) g.model().insertCols(endOfPanel0 + k * oldS, 1);
    g.setColumnCount(g.columnCount() + 1);
    const int c = g.lastReportCol();
    writeDataColumn(g, fam, c, def);
    return c;
}

}  // namespace vltest
