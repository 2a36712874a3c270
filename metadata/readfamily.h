#pragma once
// The full load of a family (module Orlin1): the family model from the metadata, the
// login to the family's database, the fact list with the letter formulas of the
// calculated measures, the family display, the check and repair of the star schema's
// side tables and each dimension's default group.
#include <QString>

#include <functional>

#include "app/app_state.h"
#include "app/error_handler.h"
#include "connection/login.h"
#include "connection/star_schema.h"
#include "metadata/family_model.h"
#include "metadata/meta_handler.h"
#include "ui/interaction.h"

namespace vl {

class Connection;

struct FamilyServices {
    ErrorHandler& handler;
    AppState& app;
    Interaction& ui;
    MetaHandler& meta;
    Connection& connection;
    FamilyModel& model;
    DateFieldTable& dateFields;
    FamilyDisplay* display = nullptr;  // none: nothing is drawn
    StatusFn status{};                 // the status bar text
    const BatchLoginStore* batchLogins = nullptr;
    LoginFormFactory makeForm{};  // empty: the windowless Login form
    // The family check's faults on the connected warehouse, one line each, for the
    // message of an open that fails (empty: the message says only what failed).
    std::function<QStringList()> familyFaults{};
};

// The letter formula of a calculated measure's expression: each {field} becomes the
// next letter (A, B, ...). `fieldList` gets the referenced fields, comma separated.
// Returns the name of the first field that is not additive (in `additive`,
// case-insensitive) through `unknownField`, and false then.
struct LetterFormula {
    QString formula;
    QString fieldList;
    int references = 0;
};
bool buildLetterFormula(const QString& expression, const QStringList& additive, LetterFormula& out,
                        QString& unknownField);

// The default group of a dimension (module DATA): the name in its group table whose type
// is "default", trimmed; empty when none (or when the statement failed, reported).
QString ReadFamilyName(Connection& connection, const QString& dimensionName);

// Runs the family load for app.familyName. Returns true when every step ran; false when
// it stopped early (a calculated measure naming a field that is not additive, a missing
// dimension table), leaving what was loaded. A family that names no fact table, or
// whose fact table is not in its database, is an error through the protocol (engine
// number "unknown table") that names the family and the table; with familyFaults its
// context holds the check's faults. The errors that end an open (login failure, abort
// errors) climb to the caller.
bool readfamily(FamilyServices& services);

}  // namespace vl
