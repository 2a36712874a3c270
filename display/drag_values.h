#pragma once
// How each drag source of the family display composes its drag values (the type and its
// text form are layout/drag_values.h, shared with the drop on the report grid).
#include <QString>

#include <optional>

#include "layout/drag_values.h"

namespace vl {
struct FamilyModel;
}

namespace vl::display {

using layout::DragValues;
using layout::kKindField;
using layout::kKindGroup;
using layout::kKindStudy;

// FamilyList_MouseDown's values for the entry at list index `index` (0 based):
// "Report Columns*" -> "Column Calculation" with field "Report Columns"; an entry equal
// to an additive measure -> "Sum"; an entry whose text without its last character equals
// a calculated measure -> "Calculation" with that name as field (both case-insensitive,
// scanning the measure slots until one with both names empty); otherwise an empty
// aggregation. Shift is not part of a fact drag (a Shift press starts none).
DragValues factListDrag(const FamilyModel& model, const QString& entry, int index);

// DimensionList_MouseDown's values for panel `dimension` by its selected tab ("Fields",
// "Groups" or "Studies"; anything else is "Fields"). A study entry "name: description"
// drags the name only.
DragValues dimensionListDrag(const FamilyModel& model, int dimension, const QString& selectedTab,
                             const QString& entry, bool shift);

}  // namespace vl::display
