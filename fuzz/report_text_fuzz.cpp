// Report file bytes as opening a report takes them: decoded, cut to the definition,
// the header read and checked, an accepted definition pasted into a report grid and
// read back. Decoding what was encoded gives the same text.
#include "fuzz/fuzz_input.h"
#include "grid/grid_model.h"
#include "reports/report_definition.h"
#include "reports/text_codec.h"

using namespace vl;
using namespace vl::reports;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = decodeReportText(vlfuzz::bytes(data, size));
    VLFUZZ_CHECK(decodeReportText(encodeReportText(text)) == text);

    const QString definition = definitionFromFileText(text);
    DefinitionHeader header;
    try {
        header = ExtractRepDefVars(definition);
    } catch (const VlError&) {
        return 0;  // refused as damaged: what the reader does with it
    }
    if (!headerRefusal(definition, header).isEmpty()) return 0;
    static grid::GridModel grid;
    grid.clearBlock(grid::Block::range(1, 1, grid.maxCols(), kDefinitionLastRow));
    PutRepDeftoSS(grid, definition, header.columns);
    const QString again = GetRepDefFromSS(grid, header.columns);
    // Read back, the block always has its 71 rows of 3 + N cells.
    VLFUZZ_CHECK(again.count(QStringLiteral("\r\n")) == kDefinitionLastRow);
    VLFUZZ_CHECK(again.count(u'\t') == qsizetype(kDefinitionLastRow) * (2 + header.columns));
    return 0;
}
