/*
 * Turns a DragValues into one TAB-joined line of text and back, so the two ends of a drag need to
 * share only this form. The writer does not check its strings; the reader refuses a line that does
 * not fit, returning nothing.
 */
#include "layout/drag_values.h"

#include <QStringList>

namespace vl::layout {

QString DragValues::toMimeText() const {
    return QStringList{kDragMarker,
                       kind,
                       table,
                       field,
                       aggregation,
                       QString::number(position),
                       group,
                       QString::number(dimension),
                       shift ? QStringLiteral("1") : QStringLiteral("0")}
        .join(QLatin1Char('\t'));
}

std::optional<DragValues> DragValues::fromMimeText(const QString& text) {
    const QStringList f = text.split(QLatin1Char('\t'));
    // The size test comes first, as the indexing below relies on nine entries. A TAB inside a name
    // would give ten and be refused here.
    if (f.size() != 9 || f[0] != kDragMarker) return std::nullopt;
    if (f[1] != kKindField && f[1] != kKindGroup && f[1] != kKindStudy) return std::nullopt;
    bool okPos = false, okDim = false;
    DragValues v;
    v.kind = f[1];
    v.table = f[2];
    v.field = f[3];
    v.aggregation = f[4];
    v.position = f[5].toInt(&okPos);
    v.group = f[6];
    v.dimension = f[7].toInt(&okDim);
    if (!okPos || !okDim || (f[8] != QLatin1String("0") && f[8] != QLatin1String("1")))
        return std::nullopt;
    v.shift = f[8] == QLatin1String("1");
    return v;
}

}  // namespace vl::layout
