#pragma once
// The query engine's view of the report grid: the setup rows it reads and writes, the
// counts N (columns), A (row headers) and D (dimensions), the panel stride S = N + 15 and
// the result rows from row 73 on. A thin layer over the grid model that the report run
// shares with the layout code; it owns nothing.
//
// Readers never throw for a cell inside the grid; a column or row outside the grid's
// capacity is a grid error (vl::VlError with errnum::kGridError) from the grid model.
#include <QString>

#include "grid/grid_model.h"

namespace vl::query {

inline constexpr int kFirstReportCol = 4;
inline constexpr int kHeadingRow = 72;
inline constexpr int kFirstResultRow = 73;
inline constexpr int kPanelGap = 15;
inline constexpr int kMaxSlots = 20;

// Setup rows of a report or companion column.
namespace setuprow {
inline constexpr int kTableName = 11;
inline constexpr int kFieldName = 12;
inline constexpr int kDataType = 13;
inline constexpr int kAggregation = 14;
inline constexpr int kCompareType = 15;
inline constexpr int kDisplayType = 16;
inline constexpr int kFormatSpec = 24;
inline constexpr int kStatus = 29;
inline constexpr int kAtomCount = 30;
inline constexpr int kVersusGroup0 = 31;  // + slot
inline constexpr int kBaseGroup0 = 51;    // + slot
}  // namespace setuprow

inline const QString kStatusEmpty = QStringLiteral("empty");
inline const QString kStatusFull = QStringLiteral("full");
inline const QString kColumnCalculation = QStringLiteral("Column Calculation");

// The working copies of the report's counts (owned by the report grid's owner).
struct ReportCounts {
    int N = 0;  // report columns
    int A = 0;  // row-header columns
    int D = 0;  // dimensions of the family
};

class SetupArea {
public:
    SetupArea(grid::GridModel& grid, ReportCounts& counts, QString databaseType)
        : grid_(grid), counts_(counts), databaseType_(std::move(databaseType)) {}

    grid::GridModel& grid() { return grid_; }
    const grid::GridModel& grid() const { return grid_; }
    const QString& databaseType() const { return databaseType_; }
    void setDatabaseType(const QString& type) { databaseType_ = type; }
    bool isAccess() const;

    int N() const { return counts_.N; }
    int A() const { return counts_.A; }
    int D() const { return counts_.D; }
    int stride() const { return counts_.N + kPanelGap; }
    int firstDataCol() const { return kFirstReportCol + counts_.A; }
    int lastReportCol() const { return kFirstReportCol - 1 + counts_.N; }
    bool attributesOnly() const { return counts_.N == counts_.A; }

    QString cell(int col, int row) const { return grid_.text(col, row); }
    void setCell(int col, int row, const QString& text) { grid_.setText(col, row, text); }

    // Blanks in a table name become "_" unless the database type is "ACCESS".
    QString adaptTable(const QString& name) const;

    QString tableName(int col) const { return adaptTable(cell(col, setuprow::kTableName)); }
    QString fieldName(int col) const { return cell(col, setuprow::kFieldName); }
    int dataType(int col) const;
    QString aggregation(int col) const { return cell(col, setuprow::kAggregation); }
    QString compareType(int col) const { return cell(col, setuprow::kCompareType); }
    QString displayType(int col) const { return cell(col, setuprow::kDisplayType); }
    QString formatSpec(int col) const { return cell(col, setuprow::kFormatSpec); }
    QString status(int col) const { return cell(col, setuprow::kStatus); }
    void setStatus(int col, const QString& s) { setCell(col, setuprow::kStatus, s); }

    // The report column that owns companion column j: 3 + ((j - 3) mod S).
    int ownerOf(int companionCol) const;
    // The letter the user sees for a grid column (grid column 4 is "A").
    static QString columnLetter(int gridCol);

    int lastUsedCol() const { return grid_.lastUsedCol(); }
    // The last grid row holding data when it is a result row, else 72.
    int lastResultRow() const;
    int resultRowCount() const { return lastResultRow() - kHeadingRow; }
    // The most result rows the grid can hold (9928 for 10,000 rows).
    int maxResultRows() const { return grid_.maxRows() - kHeadingRow; }

    // Every result row deleted and every non-empty Status from column 4 on set to
    // "empty" (repainting and automatic recalculation suspended meanwhile).
    void deleteAllRows();
    // Every non-empty Status from column 4 to the last used column set to "empty".
    void resetAllStatus();

private:
    grid::GridModel& grid_;
    ReportCounts& counts_;
    QString databaseType_;
};

}  // namespace vl::query
