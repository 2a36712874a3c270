#pragma once
// Module DATA: the groups of a dimension as its group table stores them. A group is a
// named constraint text (conditions joined by " AND ", without the word WHERE) cut into
// pieces of at most 50 characters, one row per piece, keyed 1..100 in order.
//
// Every statement becomes the last SQL (with its origin prefix) before it is sent, and
// every value placed between single quotes has its quotes doubled, so no group name,
// owner or constraint text can change the statement around it. A statement the database
// rejects goes through the error protocol under the procedure's name; the function then
// returns its failure value with whatever was written so far left written.
// Refusals (a bad name, the default group) show their message through the interaction
// seam and change nothing in the database.
#include <QString>
#include <QStringList>

#include <optional>

#include "connection/group_pieces.h"
#include "ui/interaction.h"

namespace vl {
class Connection;

// The first reason a new group name is refused (the message shown), or nothing when
// it is acceptable: longer than 20 characters, holding "\\\", "!!!" or "drill across".
std::optional<QString> groupNameProblem(const QString& name);

// The pieces a constraint text is stored as: CRs removed, every quote doubled, cut from
// the start into pieces of at most 50 characters that never split a doubled quote, at
// most 100 pieces. With `markFullPieces` (a 51-character _SQL column) a 50-character
// piece gets a trailing "0".
QStringList groupConstraintPieces(const QString& constraint, bool markFullPieces);

// The reader of stored pieces (readGroupPiece, joinGroupPieces) is the report SQL's too:
// connection/group_pieces.h.

// SelectGroupTab: the constraint text of `group` in `groupTable`, pieces joined in key
// order (date delimiters become quotes where the dialect says so: dateDelimitersToQuotes,
// app/utility.h). Refuses a table name that does not end in "_GP" with "The group table
// '<table>' must end in '_GP'". A blank piece (the default group) shows "The group <name> is
// the default group that has no constraints." and ends the reading. A text that is not one
// condition (query::conditionProblem) shows "The group <name> cannot be used: its stored
// constraint is not a single condition (<reason>)." Empty on a refusal or a failed
// statement.
QString SelectGroupTab(Connection& connection, const QString& groupTable, const QString& group);

// CheckCreateVariable: Yes when `name` may be written (an existing group of that name
// owned by `owner` was removed after the user agreed to overwrite it), No to ask for
// another name, Cancel to stop (also after "You are not allowed to overwrite the default
// group.").
Answer CheckCreateVariable(Connection& connection, const QString& groupTable, const QString& owner,
                           const QString& name);

// CreateVariableClick: writes piece `k` (already quote-doubled) of group `name`.
bool CreateVariableClick(Connection& connection, const QString& groupTable, const QString& owner,
                         const QString& name, int k, const QString& piece);

// Writes the pieces of `constraint` for `name` (none for an empty constraint). False when
// a piece failed; the pieces before it stay written. A constraint that is not one
// condition (query::conditionProblem) is refused with "The group <name> cannot be stored:
// its constraint is not a single condition (<reason>). Please change it." and nothing is
// written.
bool writeGroupConstraint(Connection& connection, const QString& groupTable, const QString& owner,
                          const QString& name, const QString& constraint);

// DeleteGroup: deletes the rows of `name` owned by `owner` after the checks: the default
// group ("You are not allowed to delete the default group. Please check with your
// database administrator.") and a public group while the owner is not "Public" ("You
// cannot delete a public group.") are refused. True when the delete statement ran.
bool DeleteGroup(Connection& connection, const QString& groupTable, const QString& owner,
                 const QString& name);

}  // namespace vl
