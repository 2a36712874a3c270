#pragma once
// A column host with nothing around it: no status bar, and the formula entry of a column
// calculation leaves the column as it was dropped. For tests of other parts that need a
// column builder.
#include "layout/column_build.h"

namespace vltest {

struct IdleColumnHost : vl::layout::ColumnHost {
    void status(const std::optional<QString>&, const std::optional<QString>&) override {}
    void enterColumnCalculation(int) override {}
};

}  // namespace vltest
