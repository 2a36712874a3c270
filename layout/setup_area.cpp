/*
 * Builds the fixed pieces of the grid's setup area: row labels, cell formats, the print settings
 * text and the marker-separated text of group cells. Composing and parsing mirror each other, so
 * both sides must keep the same markers in the same order. readGroupCellOrRaise wraps
 * parseGroupCell for callers that can't go on without a cell: it turns a parse failure into a
 * message box and a thrown VlError. The functions share constants but no changing state.
 */
#include "layout/setup_area.h"

#include <QStringList>

#include "app/errors.h"
#include "ui/interaction.h"

namespace vl::layout {

namespace {

// Rows 1 to 30, in row order.
const std::array<const char*, 30> kHeaderLabels = {"Report Descriptor:",
                                                   "Velmora Version:",
                                                   "Dictionary Version:",
                                                   "Database Type:",
                                                   "Database Name:",
                                                   "Family:",
                                                   "Report Title:",
                                                   "Number of Columns:",
                                                   "Number of Dimensions:",
                                                   "Number of Attributes:",
                                                   "Table Name:",
                                                   "Field Name:",
                                                   "Data Type:",
                                                   "Aggregation Type:",
                                                   "Compare Type:",
                                                   "Display Type:",
                                                   "Reverse Flag:",
                                                   "Hide Flag:",
                                                   "Sort Priority:",
                                                   "Exception:",
                                                   "Reset By:",
                                                   "Break By:",
                                                   "Break Filler:",
                                                   "Format Spec:",
                                                   "Column Head:",
                                                   "Time Type:",
                                                   "Drill Down Report:",
                                                   "Printing Specs:",
                                                   "Status:",
                                                   "Atom Count:"};

// Writes up to 15 significant digits and no trailing zeros, so 8.0 becomes "8" and 0.5 stays
// "0.5".
QString shortest(double v) { return QString::number(v, 'g', 15); }

}  // namespace

QString setupRowLabel(int r) {
    // Rows count from 1 and the array from 0: row 30 reads index 29, "Atom Count:".
    if (r >= 1 && r <= 30) return QString::fromLatin1(kHeaderLabels[r - 1]);
    // The two numbered bands meet without a gap: with 20 dimensions, rows 31 to 50 are versus
    // groups and rows 51 to 70 are base groups. Row 50 gives "Versus Dim Group19:" and row 51
    // "Base Group0:".
    if (r >= row::kVersusGroup0 && r < row::kVersusGroup0 + kMaxDimensions)
        return QStringLiteral("Versus Dim Group%1:").arg(r - row::kVersusGroup0);
    if (r >= row::kBaseGroup0 && r < row::kBaseGroup0 + kMaxDimensions)
        return QStringLiteral("Base Group%1:").arg(r - row::kBaseGroup0);
    return {};
}

grid::CellFormat resultCellFormat() {
    return grid::CellFormat::number(2, /*thousands=*/false, /*currency=*/false, -3.402823e35,
                                    3.402823e35);
}

grid::CellFormat setupCellFormat() { return grid::CellFormat::text(5000, /*multiLine=*/true); }

grid::CellFormat headingCellFormat() {
    return grid::CellFormat::staticText(/*topAlign=*/true, /*wordWrap=*/true);
}

PrintingSpecs PrintingSpecs::defaults(const QString& fontName) {
    PrintingSpecs s;
    // The sizes, the margin and the gap come from the member initializers in the struct.
    s.fontName = fontName;
    return s;
}

QString PrintingSpecs::toText() const {
    // Fields are told apart by position alone, so their order is part of the stored format. The
    // margin is held in points but written in inches, 36 / 72 = 0.5; the defaults give "Times New
    // Roman,8,8,14,10,10,0.5,12".
    QStringList items{fontName,
                      shortest(headerSize),
                      shortest(footerSize),
                      shortest(titleSize),
                      shortest(columnHeadingSize),
                      shortest(bodySize),
                      shortest(marginPoints / 72.0),
                      shortest(columnGap)};
    return items.join(QLatin1Char(','));
}

QString GroupCell::compose() const {
    return dimensionTable + kGroupMarker + groupText + kPastMarker + joinText + kStudyMarker +
           studyText;
}

QString GroupCell::pastPart() const { return kPastMarker + joinText + kStudyMarker + studyText; }

GroupCellParse parseGroupCell(const QString& text) {
    GroupCellParse out;
    const qsizetype g = text.indexOf(kGroupMarker);
    // The search starts behind the group marker, so a "***" inside the table part is not taken for
    // the past marker. In "T!!!g***j" g is 1 and p is 5, which leaves 5 - 1 - 3 = 1 character of
    // group text.
    const qsizetype p = g < 0 ? -1 : text.indexOf(kPastMarker, g + kGroupMarker.size());
    if (g < 0 || p < 0) {
        out.error = kMalformedConstraintMessage;
        return out;
    }
    GroupCell cell;
    cell.dimensionTable = text.left(g);
    cell.groupText = text.mid(g + kGroupMarker.size(), p - g - kGroupMarker.size());
    const qsizetype joinStart = p + kPastMarker.size();
    // Looking only from the join text on keeps backslashes in the table or group part from being
    // read as the study marker.
    const qsizetype s = text.indexOf(kStudyMarker, joinStart);
    if (s < 0) {
        cell.joinText = text.mid(joinStart);
    } else {
        cell.joinText = text.mid(joinStart, s - joinStart);
        cell.studyText = text.mid(s + kStudyMarker.size());
    }
    out.cell = std::move(cell);
    return out;
}

std::optional<QString> pastPart(const QString& text) {
    // Takes the first "***" anywhere and does not ask for "!!!" before it, so it also accepts
    // texts that parseGroupCell rejects.
    const qsizetype p = text.indexOf(kPastMarker);
    if (p < 0) return std::nullopt;
    return text.mid(p);
}

QString joinText(const QString& factKey, const QString& dimensionKey) {
    return QStringLiteral("[") + factKey + QStringLiteral("]=[") + dimensionKey +
           QStringLiteral("]");
}

QString ReportBaseGroup::compose() const {
    // A group without a study is written bare, unlike GroupCell::compose, and parseReportBaseGroup
    // reads it back with an empty study.
    return study.isEmpty() ? group : group + kStudyMarker + study;
}

ReportBaseGroup parseReportBaseGroup(const QString& text) {
    ReportBaseGroup g;
    const qsizetype s = text.indexOf(kStudyMarker);
    if (s < 0) {
        g.group = text;
    } else {
        g.group = text.left(s);
        g.study = text.mid(s + kStudyMarker.size());
    }
    return g;
}

void raiseMalformedGroupCell(Interaction& ui, const QString& message) {
    // The box must come before the throw, since nothing after the throw runs.
    ui.msgBox(message, Buttons::OK, Icon::None, {});
    throw VlError(appError(kReportBug), message, QStringLiteral("Velmora"));
}

GroupCell readGroupCellOrRaise(const QString& text, Interaction& ui) {
    GroupCellParse p = parseGroupCell(text);
    if (!p.ok()) raiseMalformedGroupCell(ui, p.error);
    // The dereference relies on raiseMalformedGroupCell never returning: this line is reached only
    // when the parse produced a cell.
    return *p.cell;
}

}  // namespace vl::layout
