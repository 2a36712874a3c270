#pragma once
// The check and repair of the star schema's side tables (module DATA): every dimension
// table must exist in the data database; a missing group table (dimension + "_GP",
// seeded with the dimension's default group) and a missing study dictionary STUDY_DICT
// are created.
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

#include "connection/connection.h"
#include "ui/interaction.h"

namespace vl {

using StatusFn = std::function<void(const QString&)>;

// Fills group-table-present per dimension and study-dictionary-present. For the first
// dimension whose table is missing, sets the error context "Dimension Table '<name>' is
// not in Database." and hands the error base + 3 "Bad Dimension Table" to the error
// protocol (whose abort error then climbs to the caller's operation). `explain`, when
// given, adds to that context what else is wrong (it runs only then). Returns false
// when a dimension table is missing.
bool ValidateStarSchema(Connection& connection, const QStringList& dimensions,
                        std::vector<bool>& groupTablePresent, bool& studyDictPresent,
                        const std::function<QString()>& explain = {});

// The proposed default group name of a dimension: "All " + name + "s", every word after
// "All" re-cased (SALES REGION -> All Sales Regions).
QString proposedDefaultGroupName(const QString& dimensionName);

// The statements that create and seed a dimension's group table, as the program sends
// them; `groupName` is the plain name (its apostrophes are doubled here).
QString groupTableDDL(const QString& dimensionName, const QString& databaseType);
QString defaultGroupInsert(const QString& dimensionName, const QString& databaseType,
                           const QString& groupName);
QString studyDictDDL();

// Whether the login may create tables in the database: a table is created in a
// transaction that is rolled back.
bool CanCreateTables(engine::Database& db);

// The statements the repair runs for what is missing (group tables with their default
// group rows under the proposed names, STUDY_DICT), in the program's SQL flavour.
QStringList repairStatements(const QString& databaseType, const QStringList& dimensions,
                             const std::vector<bool>& groupTablePresent, bool studyDictPresent);

// Creates, for every dimension without its group table, the table and its default group
// row (asking the user to approve or edit the name), then STUDY_DICT when it is absent.
// A failing statement is reported through the error protocol and the repair goes on.
// When the login cannot create tables at all, nothing is tried: a message lists the
// statements an administrator must run, and the result is false.
bool FixStarSchema(Connection& connection, Interaction& ui, const StatusFn& status,
                   const QStringList& dimensions, const std::vector<bool>& groupTablePresent,
                   bool studyDictPresent);

}  // namespace vl
