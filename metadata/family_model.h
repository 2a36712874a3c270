#pragma once
// The family model: the in-memory description of the family in use (fact table,
// dimensions in family order, additive and calculated measures, fact list, display
// flags), filled by IG_Orlin1_ReadFamily and readfamily and emptied by clear().
// Capacities are fixed: a family that exceeds one cannot be read (checkCapacity throws).
#include <QString>
#include <QStringList>

#include <array>
#include <vector>

namespace vl {

struct FamilyDimension {
    QString name;          // TableName: the dimension table
    QString key;           // DimensionKey
    QString factKey;       // FactKey
    QString joinText;      // "[" + FactKey + "]=[" + DimensionKey + "]"
    QString groupTable;    // GroupTableName
    QString defaultGroup;  // the default group's name (ReadFamilyName)
    QString selectedTab;   // tab shown in the dimension's panel
    QString drillValue;    // drill-down value
};

// The attributes of a fact list entry, indexed by list position + 1.
struct FactListEntry {
    QString format;         // display format ("0" for a fact column that is not additive)
    QString fieldList;      // calculated measures: the referenced fact fields, comma separated
    QString letterFormula;  // calculated measures: the expression with A, B, C for the fields
    int references = 0;     // calculated measures: the number of references
};

struct FamilyModel {
    static constexpr int kMaxDimensions = 20;
    static constexpr int kMaxMeasures = 101;     // additive, and calculated
    static constexpr int kMaxFactEntries = 100;  // fact list entries with attributes
    static constexpr int kMaxCasingWords = 101;

    QString familyName;
    QString factTableName;
    QString factTableCaption;
    QString familyVersion;
    QString timeDimensionTableName;
    int timeDimensionIndex = -1;  // -1: no dimension is the time dimension
    QString timeDimensionGroupTable;
    bool singleDimension = false;
    bool drillAcrossAllowed = true;
    bool nameCasing = false;
    QStringList casingWords;

    QStringList additiveNames;
    QStringList additiveFormats;
    QStringList calcNames;
    QStringList calcFormats;
    QStringList calcExpressions;

    std::vector<FamilyDimension> dimensions;  // dimension count = size()

    QStringList factList;  // the fact panel's list, in order
    std::array<FactListEntry, kMaxFactEntries + 1> factEntries{};  // index 1..100

    int dimensionCount() const { return static_cast<int>(dimensions.size()); }
    // The index of a dimension table (case-insensitive), or -1.
    int dimensionIndex(const QString& table) const;
    // The additive measure's index (case-insensitive), or -1.
    int additiveIndex(const QString& field) const;
    QStringList dimensionNames() const;

    // Empties the model (the state of a program without an open report).
    void clear();
};

// One date field of a family read during this run.
struct DateField {
    QString table;
    QString field;
    int typeCode = 0;
    QString format;
};

// The date-field table (slots 1..100): it only grows during a program run; a family's
// entry goes into the first free slot, nothing is added when all are used.
class DateFieldTable {
  public:
    static constexpr int kSlots = 100;
    // Stores the entry in the first free slot; returns the slot, or 0 when full.
    int add(const DateField& field);
    const DateField& slot(int i) const { return slots_[i]; }  // 1..100
    int used() const;

  private:
    std::array<DateField, kSlots + 1> slots_{};
};

}  // namespace vl
