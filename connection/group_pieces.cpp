#include "connection/group_pieces.h"

#include "app/utility.h"

namespace vl {

namespace {
constexpr int kPieceLength = 50;
}

QString readGroupPiece(const QString& stored, bool last) {
    QString piece = stored.left(kPieceLength);
    const int quotes = CountQuotes(piece);
    const int keep = kPieceLength - quotes;
    piece = piece.left(keep);
    // A piece shortened in front of a doubled quote holds one character less than the
    // cut keeps; in a fixed-width column that character is a padding blank.
    if (!last && piece.size() == keep && piece.endsWith(QLatin1Char(' ')) &&
        (stored.size() <= keep || stored[keep] != QLatin1Char('0')))
        piece.chop(1);
    return piece;
}

QString joinGroupPieces(const QStringList& stored) {
    QString joined;
    for (qsizetype i = 0; i < stored.size(); ++i)
        joined += readGroupPiece(stored[i], i + 1 == stored.size());
    // The last piece keeps a fixed-width column's padding.
    while (joined.endsWith(QLatin1Char(' '))) joined.chop(1);
    return joined;
}

}  // namespace vl
