/*
 * Supplies the day-name table in an order that puts comma forms before plain ones and full names
 * before short, so "Monday," is tried before "Mon".
 */
#include "app/app_state.h"

namespace vl {

QStringList standardDayNames() {
    return {"Monday,", "Tuesday,", "Wednesday,", "Thursday,", "Friday,", "Saturday,", "Sunday,",
            "Mon,",    "Tue,",     "Wed,",       "Thu,",      "Fri,",    "Sat,",      "Sun,",
            "Monday",  "Tuesday",  "Wednesday",  "Thursday",  "Friday",  "Saturday",  "Sunday",
            "Mon",     "Tue",      "Wed",        "Thu",       "Fri",     "Sat",       "Sun"};
}

}  // namespace vl
