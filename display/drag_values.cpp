/*
 * Turns a pressed list entry into drag values: one function serves the fact list, the other a
 * dimension panel's list, where the selected tab decides between field, group and study. Both
 * build and return a value; neither starts a drag nor changes the model.
 */
#include "display/drag_values.h"

#include <QStringList>

#include <algorithm>

#include "groups/group_lists.h"
#include "metadata/family_model.h"

namespace vl::display {

namespace {
const QString kReportColumnsEntry = QStringLiteral("Report Columns*");
}

// The aggregation comes from matching the entry against the measure names; an entry that matches
// none keeps its full text and an empty aggregation.
DragValues factListDrag(const FamilyModel& model, const QString& entry, int index) {
    DragValues v;
    v.kind = kKindField;
    v.table = model.factTableName;
    v.field = entry;
    v.position = index + 1;
    if (entry == kReportColumnsEntry) {
        v.aggregation = QStringLiteral("Column Calculation");
        v.field = QStringLiteral("Report Columns");
        return v;
    }
    // With a calculated measure "Margin", the entry "margin*" is chopped to "margin", matches
    // despite the case, and drags as field "margin".
    const QString chopped = entry.left(entry.size() - 1);
    // value() gives an empty string past the end of the shorter list, so lists of different length
    // share one scan.
    const int slotCount = std::max(model.additiveNames.size(), model.calcNames.size());
    for (int k = 0; k < slotCount; ++k) {
        const QString add = model.additiveNames.value(k);
        const QString calc = model.calcNames.value(k);
        if (add.isEmpty() && calc.isEmpty()) break;
        if (!add.isEmpty() && entry.compare(add, Qt::CaseInsensitive) == 0) {
            v.aggregation = QStringLiteral("Sum");
            return v;
        }
        if (!calc.isEmpty() && entry.endsWith('*') &&
            chopped.compare(calc, Qt::CaseInsensitive) == 0) {
            v.aggregation = QStringLiteral("Calculation");
            v.field = chopped;
            return v;
        }
    }
    return v;
}

DragValues dimensionListDrag(const FamilyModel& model, int dimension, const QString& selectedTab,
                             const QString& entry, bool shift) {
    DragValues v;
    v.shift = shift;
    if (selectedTab == QStringLiteral("Groups")) {
        v.kind = kKindGroup;
        v.group = entry;
        v.dimension = dimension;
    } else if (selectedTab == QStringLiteral("Studies")) {
        v.kind = kKindStudy;
        v.group = studyNameOfEntry(entry);
        v.dimension = dimension;
    } else {
        v.kind = kKindField;
        v.table = dimension >= 0 && dimension < model.dimensionCount()
                      ? model.dimensions[dimension].name
                      : QString();
        v.field = entry;
    }
    return v;
}

}  // namespace vl::display
