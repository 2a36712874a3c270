#pragma once
// The formula columns' column building for tests: the columns DeleteCol was asked to
// remove, in order (nothing is removed).
#include <vector>

#include "layout/formula_columns.h"

namespace vltest {

struct RecordingColumnRemoval final : vl::layout::ColumnRemoval {
    void deleteCol(int p) override { deleted.push_back(p); }
    std::vector<int> deleted;
};

}  // namespace vltest
