/*
 * Holds the less trivial readers of the setup rows and the clearing of the result area; nothing is
 * cached, so each call sees the grid and the counts as they stand.
 */
#include "query/setup_area.h"

#include "app/utility.h"

namespace vl::query {

bool SetupArea::isAccess() const {
    return databaseType_.trimmed().compare(QStringLiteral("ACCESS"), Qt::CaseInsensitive) == 0;
}

QString SetupArea::adaptTable(const QString& name) const {
    if (isAccess()) return name;
    QString out = name;
    out.replace(QLatin1Char(' '), QLatin1Char('_'));
    return out;
}

int SetupArea::dataType(int col) const {
    bool ok = false;
    const int v = cell(col, setuprow::kDataType).trimmed().toInt(&ok);
    return ok ? v : 0;
}

// With a stride of 20, column 27 gives 3 + 24 mod 20 = 7; a report column gives itself.
int SetupArea::ownerOf(int companionCol) const {
    return 3 + ((companionCol - 3) % stride());
}

QString SetupArea::columnLetter(int gridCol) { return ColumnLetters(gridCol - 3); }

int SetupArea::lastResultRow() const {
    const int last = grid_.lastUsedRow();
    return last > kHeadingRow ? last : kHeadingRow;
}

void SetupArea::resetAllStatus() {
    const int last = lastUsedCol();
    for (int c = kFirstReportCol; c <= last; ++c)
        if (!status(c).isEmpty()) setStatus(c, kStatusEmpty);
}

void SetupArea::deleteAllRows() {
    // Both settings are saved first and put back at the end, so a caller that had already
    // suspended repainting stays suspended.
    const bool auto_ = grid_.autoRecalc();
    const bool wasSuspended = grid_.repaintSuspended();
    grid_.suspendRepaint();
    grid_.setAutoRecalc(false);
    const int last = lastResultRow();
    if (last > kHeadingRow) grid_.deleteRows(kFirstResultRow, last);
    resetAllStatus();
    grid_.setAutoRecalc(auto_);
    if (!wasSuspended) grid_.resumeRepaint();
}

}  // namespace vl::query
