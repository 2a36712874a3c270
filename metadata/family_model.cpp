/*
 * Looks up names in the family model without regard to case, empties the model, and keeps date
 * fields in a table filled from slot 1, so that a returned 0 can mean full.
 */
#include "metadata/family_model.h"

namespace vl {

int FamilyModel::dimensionIndex(const QString& table) const {
    for (int i = 0; i < dimensionCount(); ++i)
        if (dimensions[i].name.compare(table, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

int FamilyModel::additiveIndex(const QString& field) const {
    for (int i = 0; i < additiveNames.size() && i < kMaxMeasures; ++i)
        if (additiveNames[i].compare(field, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

QStringList FamilyModel::dimensionNames() const {
    QStringList out;
    for (const auto& d : dimensions) out << d.name;
    return out;
}

void FamilyModel::clear() { *this = FamilyModel(); }

int DateFieldTable::add(const DateField& field) {
    for (int i = 1; i <= kSlots; ++i) {
        // An empty field name marks a free slot, so an entry stored without one is overwritten by
        // the next add.
        if (slots_[i].field.isEmpty()) {
            slots_[i] = field;
            return i;
        }
    }
    return 0;
}

int DateFieldTable::used() const {
    int n = 0;
    for (int i = 1; i <= kSlots; ++i)
        if (!slots_[i].field.isEmpty()) ++n;
    return n;
}

}  // namespace vl
