#pragma once
// The drag values the family display leaves for the drop on the report grid, how each
// drag source composes them, and their text form carried by the drag.
//
// Text form (the drag's text/plain mime data): nine fields joined by TAB (U+0009),
//   "VELMORA-DRAG" TAB kind TAB table TAB field TAB aggregation TAB position TAB
//   group TAB dimension TAB shift
// kind: "Field", "Group" or "Study"; position: the fact-list position + 1 (decimal, 0 for
// drags from a dimension list); group: the group or study name; dimension: the dimension
// index of a group or study, -1 for a field; shift: "1" when Shift was held as the drag
// started, else "0". No field can hold a TAB: names read from the database never do, and
// fromMimeText refuses any text that does not split into exactly nine fields.
#include <QString>

#include <optional>

namespace vl {
struct FamilyModel;
}

namespace vl::display {

inline const QString kDragMarker = QStringLiteral("VELMORA-DRAG");
inline const QString kKindField = QStringLiteral("Field");
inline const QString kKindGroup = QStringLiteral("Group");
inline const QString kKindStudy = QStringLiteral("Study");

struct DragValues {
    QString kind;  // "Field", "Group" or "Study"
    QString table;
    QString field;
    QString aggregation;  // "", "Sum", "Calculation" or "Column Calculation"
    int position = 0;     // fact-list position + 1
    QString group;        // group or study name
    int dimension = -1;   // dimension of a group or study; -1 for a field
    bool shift = false;   // Shift held at the start of the drag
    bool operator==(const DragValues&) const = default;

    QString toMimeText() const;
    // Nothing for a text that is not a drag of this program.
    static std::optional<DragValues> fromMimeText(const QString& text);
};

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
