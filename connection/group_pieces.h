#pragma once
// Reading a group's constraint back from its group table: the one reader of the stored
// pieces, for the browser and for the report SQL alike.
//
// The group code writes a constraint with its quotes doubled, cut into pieces of at most
// 50 characters that never split a doubled quote (a piece in front of one holds 49), and
// the INSERT literal stores each piece with its quotes single again. A 50-character piece
// in a 51-character column gets a "0" marker; a fixed-width column (CHAR(51) on a server)
// pads every piece with blanks. Neither the marker nor the padding is part of the
// constraint, while a blank the user wrote is. Pure functions; none throws.
#include <QString>
#include <QStringList>

namespace vl {

// One stored piece as the reader takes it: cut to 50 characters, then to 50 minus the
// number of quotes it holds (dropping the "0" marker and a fixed-width column's blanks).
// For a piece that is not the last, a trailing blank that can only be padding after a
// piece shortened in front of a doubled quote is dropped too.
QString readGroupPiece(const QString& stored, bool last);

// The stored pieces of one group, in key order, joined back into the constraint text
// exactly as it was written (without the padding after its last piece).
QString joinGroupPieces(const QStringList& stored);

}  // namespace vl
