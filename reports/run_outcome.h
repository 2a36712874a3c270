#pragma once
// Whether a report that ran shows the whole report. A run can complete and still leave
// parts of the result out: rows past the grid's capacity, a "Calculation" column whose
// measure the family does not define (its column stays blank), a column calculation
// that cannot be computed (a formula that is not complete, names a column it cannot use,
// or refers to itself: its column stays blank). A batch or a command-line run writes such
// a result but reports it as incomplete, with these reasons.
#include <QString>
#include <QStringList>

#include "metadata/family_model.h"

namespace vl::layout {
class ReportGrid;
}

namespace vl::reports {

// The reasons the result of the run just made is not the whole report, one text each,
// naming the column; empty when it is whole. `rowsCut`: result rows the run could not
// load (RunSummary::rowsCut); `rowsHad`: the rows the database had, per statement cut
// (RunSummary::rowsHad).
QStringList incompleteResultReasons(const layout::ReportGrid& grid, const FamilyModel& family,
                                    int rowsCut, const QStringList& rowsHad = {});

}  // namespace vl::reports
