// SQL texts of the program's flavour ([names], #dates#, * and ? in LIKE patterns,
// DISTINCTROW) translated for each backend, with and without the server's own spelling
// of names.
#include "engine/engine.h"
#include "fuzz/fuzz_input.h"

using namespace vl::engine;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString sql = vlfuzz::text(data, size);
    for (const Backend b : {Backend::SQLite, Backend::PostgreSQL, Backend::ODBC}) {
        (void)translateSql(sql, b);
        (void)translateSql(sql, b, [](const QString& name, const QString& table) {
            return table.isEmpty() ? name.toLower() : name.toUpper();
        });
    }
    return 0;
}
