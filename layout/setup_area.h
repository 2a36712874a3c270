#pragma once
// The shape of the report grid's setup area: the row numbers of the definition rows,
// their column-1 labels, the cell settings of a blank report, and the group-cell text
// (dimension table, group, join, study) with its parser. Plain values and functions; no
// state. Nothing here fails except raiseMalformedGroupCell, which raises on purpose.
#include <QString>

#include <array>
#include <optional>

#include "grid/grid_model.h"

namespace vl {
class Interaction;
}

namespace vl::layout {

// ---- Grid geometry ----
inline constexpr int kLabelCol = 1;        // labels of the setup rows
inline constexpr int kReportValueCol = 2;  // report-level values
inline constexpr int kOriginCountCol = 3;  // column and row-header counts before drill across
inline constexpr int kFirstReportCol = 4;  // shown as column A
inline constexpr int kCompanionGap = 15;   // unused columns between panels: S = N + 15
inline constexpr int kMaxDimensions = 20;
inline constexpr int kGridCols = 500;
inline constexpr int kGridRows = 10000;

// Row numbers of the setup area.
namespace row {
inline constexpr int kReportDescriptor = 1;
inline constexpr int kVelmoraVersion = 2;
inline constexpr int kDictionaryVersion = 3;
inline constexpr int kDatabaseType = 4;
inline constexpr int kDatabaseName = 5;
inline constexpr int kFamily = 6;
inline constexpr int kReportTitle = 7;
inline constexpr int kNumberOfColumns = 8;
inline constexpr int kNumberOfDimensions = 9;
inline constexpr int kNumberOfAttributes = 10;
inline constexpr int kTableName = 11;
inline constexpr int kFieldName = 12;
inline constexpr int kDataType = 13;
inline constexpr int kAggregationType = 14;
inline constexpr int kCompareType = 15;
inline constexpr int kDisplayType = 16;
inline constexpr int kReverseFlag = 17;
inline constexpr int kHideFlag = 18;
inline constexpr int kSortPriority = 19;
inline constexpr int kException = 20;
inline constexpr int kResetBy = 21;
inline constexpr int kBreakBy = 22;
inline constexpr int kBreakFiller = 23;
inline constexpr int kFormatSpec = 24;
inline constexpr int kColumnHead = 25;
inline constexpr int kTimeType = 26;
inline constexpr int kDrillDownReport = 27;
inline constexpr int kPrintingSpecs = 28;  // report-level, column 2 only
inline constexpr int kStatus = 29;
inline constexpr int kAtomCount = 30;
inline constexpr int kVersusGroup0 = 31;  // versus group of dimension d: 31 + d
inline constexpr int kBaseGroup0 = 51;    // base group of dimension d: 51 + d
inline constexpr int kLastLabelled = 70;
inline constexpr int kHeading = 72;
inline constexpr int kFirstResult = 73;
}  // namespace row

inline constexpr int versusGroupRow(int d) { return row::kVersusGroup0 + d; }
inline constexpr int baseGroupRow(int d) { return row::kBaseGroup0 + d; }

// Words kept in the setup cells.
inline const QString kStatusEmpty = QStringLiteral("empty");
inline const QString kStatusFull = QStringLiteral("full");
inline const QString kTrue = QStringLiteral("True");
inline const QString kFalse = QStringLiteral("False");

// The column-1 label of a setup row 1..70 ("Report Descriptor:", ..., "Base Group19:");
// "" for any other row.
QString setupRowLabel(int row);

// ---- Cell settings of the blank report ----
// Result and other non-setup cells: number cells -3.402823e35..3.402823e35, 2 decimals,
// no currency sign, no thousands separator (right-aligned, see ClearSetupArea).
grid::CellFormat resultCellFormat();
// Setup rows 1 to 72: text up to 5000 characters, multi-line.
grid::CellFormat setupCellFormat();
// Row 72: static text, top-aligned, word-wrapped.
grid::CellFormat headingCellFormat();

// ---- Printing specs ----
// The eight comma-separated print settings kept in cell (2, 28): font name, header,
// footer, title, column heading and body sizes in points, page margin in inches, extra
// column gap in points. Numbers are written in their shortest decimal form ("0.5").
struct PrintingSpecs {
    QString fontName = QStringLiteral("Times New Roman");
    double headerSize = 8;
    double footerSize = 8;
    double titleSize = 14;
    double columnHeadingSize = 10;
    double bodySize = 10;
    double marginPoints = 36;
    double columnGap = 12;

    // The default print settings in the given font.
    static PrintingSpecs defaults(const QString& fontName);
    QString toText() const;
    bool operator==(const PrintingSpecs&) const = default;
};

// ---- Group cells ----
inline const QString kGroupMarker = QStringLiteral("!!!");
inline const QString kPastMarker = QStringLiteral("***");
inline const QString kStudyMarker = QStringLiteral("\\\\\\");  // three backslashes

// The message shown for a group cell that lacks "!!!" or "***".
inline const QString kMalformedConstraintMessage = QStringLiteral(
    "An error has been encountered in the formulation of a constraint. It is probably due "
    "to the database table or field names being very long. ");

// A versus or base group cell: table + "!!!" + group + "***" + join + "\\\" + study.
struct GroupCell {
    QString dimensionTable;
    QString groupText;
    QString joinText;   // "[FactKey]=[DimensionKey]"
    QString studyText;  // empty for versus cells and for no study

    // The cell text; the three backslashes are always written.
    QString compose() const;
    // The part from "***" to the end: "***" + join + "\\\" + study.
    QString pastPart() const;
    bool operator==(const GroupCell&) const = default;
};

// Result of reading a group cell: `cell` when the text holds "!!!" and, after it, "***";
// otherwise no cell and `error` = kMalformedConstraintMessage. A cell without the three
// backslashes reads with the whole rest as join text and an empty study.
struct GroupCellParse {
    std::optional<GroupCell> cell;
    QString error;
    bool ok() const { return cell.has_value(); }
};
GroupCellParse parseGroupCell(const QString& text);

// The past part of a cell text (from "***" on); nothing when the text lacks "***".
std::optional<QString> pastPart(const QString& text);

// The join text of a dimension: "[" + fact key + "]=[" + dimension key + "]".
QString joinText(const QString& factKey, const QString& dimensionKey);

// Column 2's report-level base group of a dimension: the group part (text before the
// three backslashes, the whole text when there are none) and the study after them.
struct ReportBaseGroup {
    QString group;
    QString study;
    // group, followed by "\\\" + study only when there is a study.
    QString compose() const;
};
ReportBaseGroup parseReportBaseGroup(const QString& text);

// Shows `message` in a message box, then raises the program's own quiet error (base + 0,
// logged without a second message box) with the message as its description. The caller's
// procedure hands it to the error protocol.
[[noreturn]] void raiseMalformedGroupCell(Interaction& ui,
                                          const QString& message = kMalformedConstraintMessage);

// Reads a group cell or, when it is malformed, raises as raiseMalformedGroupCell.
GroupCell readGroupCellOrRaise(const QString& text, Interaction& ui);

}  // namespace vl::layout
