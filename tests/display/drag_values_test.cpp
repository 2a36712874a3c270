/*
 * Checks how a list entry becomes the values a drag carries, and how those values travel as text.
 * A small hand-made family model is enough, with no widgets or database. factListDrag() classifies
 * an entry of the fact list by the model's measure names, and dimensionListDrag() decides by the
 * selected tab what the entry stands for. Both results are DragValues, which toMimeText() writes
 * as tab-separated text and fromMimeText() reads back or refuses.
 */
#include "display/drag_values.h"

#include <gtest/gtest.h>

#include "metadata/family_model.h"

namespace {

using namespace vl::display;

vl::FamilyModel salesModel() {
    vl::FamilyModel m;
    m.factTableName = "SALES_FACT";
    m.additiveNames = {"DOLLAR_SALES", "UNIT_SALES"};
    m.calcNames = {"Margin", "Average Price"};
    m.dimensions.resize(2);
    m.dimensions[0].name = "PERIOD";
    m.dimensions[1].name = "STORE";
    return m;
}

TEST(DragValues, FactListEntries) {
    const vl::FamilyModel m = salesModel();
    struct Case {
        QString entry;
        int index;
        QString field, aggregation;
    };
    // The index counts from 0 and the position from 1, so "Margin*" at index 6 gives position 7.
    // The field keeps the entry's own spelling, even where the measure was matched in another
    // case.
    const Case cases[] = {
        {"DOLLAR_SALES", 2, "DOLLAR_SALES", "Sum"},
        {"unit_sales", 3, "unit_sales", "Sum"},   // without regard to case
        {"Margin*", 6, "Margin", "Calculation"},  // the "*" is removed
        {"AVERAGE PRICE*", 7, "AVERAGE PRICE", "Calculation"},
        {"STORE_KEY", 0, "STORE_KEY", ""},  // not an additive measure
        {"Report Columns*", 8, "Report Columns", "Column Calculation"},
        {"Margins", 9, "Margins", ""},  // a column, not the measure
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry.toStdString());
        const DragValues v = factListDrag(m, c.entry, c.index);
        EXPECT_EQ(v.kind, "Field");
        EXPECT_EQ(v.table, "SALES_FACT");
        EXPECT_EQ(v.field, c.field);
        EXPECT_EQ(v.aggregation, c.aggregation);
        EXPECT_EQ(v.position, c.index + 1);
        EXPECT_EQ(v.group, "");
        EXPECT_EQ(v.dimension, -1);
    }
}

// An empty name ends both name lists: "LATE" and "LATECALC" stand behind one and get no
// aggregation, while "A1" before it still does.
TEST(DragValues, TheMeasureScanStopsAtTheFirstEmptySlot) {
    vl::FamilyModel m = salesModel();
    m.additiveNames = {"A1", "", "LATE"};
    m.calcNames = {"C1", "", "LATECALC"};
    EXPECT_EQ(factListDrag(m, "LATE", 0).aggregation, "");
    EXPECT_EQ(factListDrag(m, "LATECALC*", 0).aggregation, "");
    EXPECT_EQ(factListDrag(m, "A1", 0).aggregation, "Sum");
}

TEST(DragValues, DimensionListEntriesByTab) {
    const vl::FamilyModel m = salesModel();
    const DragValues field = dimensionListDrag(m, 1, "Fields", "SALES_REGION", false);
    // A field carries its table and dimension -1; groups and studies carry the dimension index and
    // leave table and field empty.
    EXPECT_EQ(field, (DragValues{"Field", "STORE", "SALES_REGION", "", 0, "", -1, false}));
    const DragValues group = dimensionListDrag(m, 1, "Groups", "Kids' Snacks", true);
    EXPECT_EQ(group, (DragValues{"Group", "", "", "", 0, "Kids' Snacks", 1, true}));
    // The study's name ends at the colon; the description after it is dropped.
    const DragValues study =
        dimensionListDrag(m, 1, "Studies", "WESTSTORES: Stores of the West region", false);
    EXPECT_EQ(study, (DragValues{"Study", "", "", "", 0, "WESTSTORES", 1, false}));
}

TEST(DragValues, MimeTextRoundTripAndRefusals) {
    const DragValues v{"Group", "", "", "", 0, "Kids' Snacks: a", 3, true};
    // Nine parts: the tag, then the eight members in order, with empty ones kept as empty parts
    // and the flag as 0 or 1.
    EXPECT_EQ(v.toMimeText(), "VELMORA-DRAG\tGroup\t\t\t\t0\tKids' Snacks: a\t3\t1");
    EXPECT_EQ(DragValues::fromMimeText(v.toMimeText()), v);
    const DragValues f{"Field", "SALES_FACT", "Margin", "Calculation", 6, "", -1, false};
    EXPECT_EQ(DragValues::fromMimeText(f.toMimeText()), f);
    // In turn: no tag, too few parts, another tag, an unknown kind, a position that is no number,
    // a flag other than 0 or 1, and one part too many.
    for (const QString& bad : {QString("Margin"), QString("VELMORA-DRAG\tGroup"),
                               QString("OTHER\tField\tT\tF\t\t1\t\t-1\t0"),
                               QString("VELMORA-DRAG\tColumn\tT\tF\t\t1\t\t-1\t0"),
                               QString("VELMORA-DRAG\tField\tT\tF\t\tx\t\t-1\t0"),
                               QString("VELMORA-DRAG\tField\tT\tF\t\t1\t\t-1\t2"),
                               QString("VELMORA-DRAG\tField\tT\tF\t\t1\t\t-1\t0\textra")})
        EXPECT_FALSE(DragValues::fromMimeText(bad).has_value()) << bad.toStdString();
}

}  // namespace
