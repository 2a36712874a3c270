#pragma once
// The values a drag from the family display leaves for the drop on the report grid (or
// on a study box), and their text form carried by the drag: one type for both ends.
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

namespace vl::layout {

inline const QString kDragMarker = QStringLiteral("VELMORA-DRAG");
inline const QString kKindField = QStringLiteral("Field");
inline const QString kKindGroup = QStringLiteral("Group");
inline const QString kKindStudy = QStringLiteral("Study");

struct DragValues {
    QString kind;  // "Field", "Group" or "Study"
    QString table;
    QString field;
    QString aggregation;  // "", "Sum", "Calculation" or "Column Calculation"
    int position = 0;     // fact-list position + 1 (the calculation index)
    QString group;        // group or study name
    int dimension = -1;   // dimension of a group or study; -1 for a field
    bool shift = false;   // Shift held at the start of the drag
    bool operator==(const DragValues&) const = default;

    QString toMimeText() const;
    // Nothing for a text that is not a drag of this program (marker, field count, kind,
    // numbers or shift flag).
    static std::optional<DragValues> fromMimeText(const QString& text);
};

}  // namespace vl::layout
