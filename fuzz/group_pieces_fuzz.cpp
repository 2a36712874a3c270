// A group constraint stored as pieces and read back: the pieces the writer makes, stored
// as the database keeps them (each doubled quote one quote again; in a fixed-width
// CHAR(51) column padded with blanks) and joined by the one reader, give the constraint back
// (without its CRs and trailing blanks) whenever it fits into the 100 pieces.
#include "app/utility.h"
#include "connection/group_pieces.h"
#include "fuzz/fuzz_input.h"
#include "groups/group_store.h"

using namespace vl;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString constraint = vlfuzz::text(data, size);
    QString expected = RemoveCR(constraint);
    while (expected.endsWith(QLatin1Char(' '))) expected.chop(1);
    const QStringList pieces = groupConstraintPieces(constraint, true);
    QStringList stored, padded;
    for (const QString& p : pieces) {
        QString s = p;
        s.replace(QStringLiteral("''"), QStringLiteral("'"));
        stored << s;
        padded << s.leftJustified(51, QLatin1Char(' '));
    }
    // A 51-character piece carries the writer's "0" marker after its 50 characters.
    QString all;
    for (const QString& p : pieces) all += p.size() == 51 ? p.chopped(1) : p;
    if (all != enQuote(RemoveCR(constraint))) return 0;  // longer than 100 pieces hold
    VLFUZZ_CHECK(joinGroupPieces(stored) == expected);
    VLFUZZ_CHECK(joinGroupPieces(padded) == expected);
    return 0;
}
