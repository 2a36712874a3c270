// Formula texts as the grid takes them: compiled, placed in cells that refer to one
// another (cycles included) and to numbers, recalculated with automatic recalculation
// off and on.
#include "fuzz/fuzz_input.h"
#include "grid/formula_parser.h"
#include "grid/grid_model.h"

using namespace vl::grid;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QStringList formulas = vlfuzz::parts(data, size, 6);
    for (const QString& f : formulas) {
        const auto compiled = compileFormula(f);
        VLFUZZ_CHECK(compiled != nullptr);
        VLFUZZ_CHECK(compiled->ok || compiled->errorPosition >= 0);
    }
    static GridModel grid;
    grid.clearBlock(Block::range(1, 1, 8, 8));
    for (int r = 1; r <= 4; ++r)
        for (int c = 1; c <= 4; ++c) grid.setNumber(c, r, (r - 2) * 1.5 + c);
    grid.setAutoRecalc(false);
    // The formulas go into column E and row 5, where they may refer to each other.
    for (int i = 0; i < formulas.size(); ++i) {
        const int col = i < 3 ? 5 : i - 2;
        const int row = i < 3 ? i + 1 : 5;
        grid.setFormula(Block::cell(col, row), formulas[i]);
    }
    grid.recalc();
    grid.setAutoRecalc(true);
    grid.setNumber(1, 1, 0);  // a change recalculates everything that depends on it
    for (int i = 0; i < formulas.size(); ++i) (void)grid.text(i < 3 ? 5 : i - 2, i < 3 ? i + 1 : 5);
    return 0;
}
