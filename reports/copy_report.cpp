/*
 * Copies a report from the grid to the clipboard or a file as lines of text. chooseCopyBlock fixes
 * the cells, copyHeadingLines and copyDataLine gather them into CopyLine records, and
 * formatCopyLine turns each record into tab- or comma-separated text. buildClipboardText and
 * buildFileText join those lines, and DoCopyReport picks the destination, leaving workbooks and
 * web pages to an exporter passed in. CopyReportLogic holds the dialog's choices and reports OK or
 * Cancel through currentOperation in AppState, which mnuCopyReport_Click reads after showing the
 * form.
 */
#include "reports/copy_report.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>

#include <algorithm>

#include "app/file_write.h"
#include "engine/engine.h"
#include "reports/report_definition.h"
#include "reports/text_codec.h"

namespace vl::reports {

namespace {

const QString kModule = QStringLiteral("Reports");

QStringList headingLinesOf(const QString& heading) {
    // The two-character break stands first in the pattern so that it counts once: "A\r\nB" gives
    // two lines, not three. An empty heading gives one empty line, so the result is never empty.
    static const QRegularExpression kBreak(QStringLiteral("\r\n|\r|\n"));
    return heading.split(kBreak);
}

// Inner quotes are doubled as CSV expects: 5" pipe becomes "5"" pipe".
QString quoted(QString field) {
    field.replace(u'"', QLatin1String("\"\""));
    return u'"' + field + u'"';
}

// A number as the grid shows it: a sign, a currency sign, digits with thousands
// separators, decimals, an exponent, a percent sign ("-$1,234.50", "-12.5%", "+3E-2").
bool looksLikeNumber(const QString& text) {
    // The lookahead demands a digit near the start, so a lone "-" is no number although the other
    // parts are optional. "-12.5%" passes as sign, digits, decimals and percent; "-2+3" fails at
    // the second sign and is treated as text.
    static const QRegularExpression kNumber(
        QStringLiteral(R"(^[+-]?\s*[$€£¥]?\s*(?=[\d.]*\d)[\d,]*(\.\d*)?([eE][+-]?\d+)?\s*%?$)"));
    return kNumber.match(text).hasMatch();
}

// A spreadsheet takes a cell that begins with "=", "+", "-" or "@" for a formula and runs
// it; a text that does is written after an apostrophe, which makes it plain text. A
// number (a negative one begins with "-") is never a formula and stays as it is.
QString spreadsheetText(const QString& field) {
    if (field.isEmpty()) return field;
    const QChar first = field.front();
    if (first != u'=' && first != u'+' && first != u'-' && first != u'@') return field;
    if (looksLikeNumber(field)) return field;
    return u'\'' + field;
}

// Number and date columns carry the codes 3 to 8.
bool numericColumn(const grid::GridModel& grid, int col) {
    // The type code is read from the grid's own data type row in the same column, so col must be a
    // grid column and not a position within the copied line.
    const int type = int(leadingNumber(grid.text(col, layout::row::kDataType)));
    return type >= engine::kInteger && type <= engine::kDate;
}

}  // namespace

// Adds the extension that fits the format unless the name already has it. Workbooks and web pages
// insist on their own: "sales.q1" becomes "sales.q1.xlsx".
QString completeCopyFileName(const QString& typed, CopyFormat format) {
    if (format == CopyFormat::Xlsx)
        return typed.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive) ? typed
                                                                           : typed + ".xlsx";
    if (format == CopyFormat::Html)
        return typed.endsWith(QLatin1String(".html"), Qt::CaseInsensitive) ||
                       typed.endsWith(QLatin1String(".htm"), Qt::CaseInsensitive)
                   ? typed
                   : typed + ".html";
    // For the text formats a dot anywhere counts as an extension: "sales.q1" stays, while "sales"
    // becomes "sales.txt" for tabs and "sales.prn" otherwise.
    if (typed.contains(u'.')) return typed;
    return typed + (format == CopyFormat::Tab ? QStringLiteral(".txt") : QStringLiteral(".prn"));
}

// Finds the height of the heading band: the largest number of lines in any report column's
// heading, or 0 when there are no columns.
int CountRowZeroPrintLines(const grid::GridModel& grid, int columns) {
    int most = 0;
    for (int c = kFirstReportCol; c <= 3 + columns; ++c)
        most = std::max(most, int(headingLinesOf(grid.text(c, kHeadingRow)).size()));
    return most;
}

// Attribute columns come first, from kFirstReportCol on, and the data columns follow up to 3 +
// shape.columns; with 5 columns the last one is 8. The block covers data columns only, as the
// attribute columns are added later when the headers option asks for them.
CopyBlock chooseCopyBlock(const grid::GridModel& grid, ReportShape shape, CopyScope scope) {
    const int firstData = kFirstReportCol + shape.attributes;
    const int lastData = 3 + shape.columns;
    const int lastRow = grid.lastUsedRow();
    CopyBlock b;
    b.firstCol = firstData;
    b.lastCol = lastData;
    b.firstRow = kFirstResultRow;
    b.lastRow = lastRow;
    // Must come before the clamps below, because std::clamp is undefined when its lower bound
    // exceeds the upper one. Without result rows lastRow lies before firstRow, so the callers' row
    // loops do nothing.
    if (scope == CopyScope::EntireReport || firstData > lastData || lastRow < kFirstResultRow)
        return b;

    // Pulls a position into the data area. With data in columns 6 to 9, a selection of 4 to 7
    // becomes 6 to 7, and one of 4 to 5 becomes column 6 alone.
    auto col = [&](int c) { return std::clamp(c, firstData, lastData); };
    auto row = [&](int r) { return std::clamp(r, kFirstResultRow, lastRow); };
    if (grid.hasSelection()) {
        const grid::Block sel = grid.selection();
        // kAll marks a whole row or column and is no position, so it is replaced by the edge of
        // the data area instead of being clamped.
        int c1 = sel.col1 == grid::kAll ? firstData : col(sel.col1);
        int c2 = sel.col2 == grid::kAll ? lastData : col(sel.col2);
        int r1 = sel.row1 == grid::kAll ? kFirstResultRow : row(sel.row1);
        int r2 = sel.row2 == grid::kAll ? lastRow : row(sel.row2);
        // Puts the corners in order, since the loops over the block count upwards and would copy
        // nothing from a reversed one.
        b.firstCol = std::min(c1, c2);
        b.lastCol = std::max(c1, c2);
        b.firstRow = std::min(r1, r2);
        b.lastRow = std::max(r1, r2);
    } else {
        // With nothing selected the copy is the active cell alone, moved into the data area if it
        // lies outside.
        b.firstCol = b.lastCol = col(grid.activeCol());
        b.firstRow = b.lastRow = row(grid.activeRow());
    }
    return b;
}

std::vector<CopyLine> copyHeadingLines(const grid::GridModel& grid, ReportShape shape,
                                       const CopyBlock& block, CopyHeaders headers) {
    std::vector<CopyLine> lines;
    if (headers != CopyHeaders::ColumnAndRow && headers != CopyHeaders::ColumnOnly) return lines;
    std::vector<int> cols;
    // The same condition as in copyDataLine. The attribute headings must appear exactly when the
    // attribute values do, or headings and data would be shifted against each other.
    if (headers == CopyHeaders::ColumnAndRow)
        for (int c = kFirstReportCol; c < kFirstReportCol + shape.attributes; ++c)
            cols.push_back(c);
    for (int c = block.firstCol; c <= block.lastCol; ++c) cols.push_back(c);

    // Measured over all report columns, not just the copied ones, so no copied heading has more
    // than h lines and the offset below cannot be negative. A block of short headings can
    // therefore begin with blank lines.
    const int h = CountRowZeroPrintLines(grid, shape.columns);
    std::vector<QStringList> split;
    split.reserve(cols.size());
    for (int c : cols) split.push_back(headingLinesOf(grid.text(c, kHeadingRow)));
    for (int i = 0; i < h; ++i) {
        CopyLine line;
        line.heading = true;
        for (size_t k = 0; k < cols.size(); ++k) {
            // A shorter heading stands at the bottom of the heading band.
            const int offset = h - int(split[k].size());
            line.fields << (i >= offset ? split[k][i - offset] : QString());
            line.cols.push_back(cols[k]);
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

// Builds one row, led by the attribute values if the headers option includes row headings. These
// are trimmed, while data cells are taken as the grid gives them. fields and cols must grow
// together, because formatCopyLine uses cols to find each field's column type.
CopyLine copyDataLine(const grid::GridModel& grid, ReportShape shape, const CopyBlock& block,
                      int row, CopyHeaders headers) {
    CopyLine line;
    if (headers == CopyHeaders::ColumnAndRow || headers == CopyHeaders::RowOnly) {
        for (int c = kFirstReportCol; c < kFirstReportCol + shape.attributes; ++c) {
            line.fields << grid.text(c, row).trimmed();
            line.cols.push_back(c);
        }
    }
    for (int c = block.firstCol; c <= block.lastCol; ++c) {
        line.fields << grid.text(c, row);
        line.cols.push_back(c);
    }
    return line;
}

// Tab format joins the fields without quotes. Every other format is written with commas, where
// text is quoted and values of number and date columns are stripped of separators instead.
QString formatCopyLine(const grid::GridModel& grid, const CopyLine& line, CopyFormat format) {
    QStringList out;
    out.reserve(line.fields.size());
    if (format == CopyFormat::Tab) {
        for (const QString& f : line.fields) out << spreadsheetText(f);
        return out.join(u'\t');
    }
    for (qsizetype k = 0; k < line.fields.size(); ++k) {
        const QString& f = line.fields[k];
        // A heading is text even above a number column, so it is quoted and keeps its commas.
        if (line.heading || !numericColumn(grid, line.cols[size_t(k)])) {
            out << quoted(spreadsheetText(f));
            continue;
        }
        QString v = f;
        // An unquoted comma would split the value into two fields: 1,234.50 is written as 1234.50.
        // That is also why the quoting test below need not look for commas.
        v.remove(u',');
        v.remove(u';');
        v = spreadsheetText(v);
        // A number column can still hold a word; quote it when CSV needs that.
        const bool needsQuotes = v.contains(u'"') || v.contains(u'\r') || v.contains(u'\n');
        out << (needsQuotes ? quoted(v) : v);
    }
    return out.join(u',');
}

// Writes tab-separated text whatever options.format says. Heading lines count towards the size
// limit but not towards rowsCopied.
ClipboardCopy buildClipboardText(const grid::GridModel& grid, ReportShape shape,
                                 const CopyOptions& options) {
    const CopyBlock block = chooseCopyBlock(grid, shape, options.scope);
    ClipboardCopy copy;
    copy.rowsInBlock = block.rowCount();
    for (const CopyLine& line : copyHeadingLines(grid, shape, block, options.headers))
        copy.text += formatCopyLine(grid, line, CopyFormat::Tab) + QLatin1String("\r\n");
    for (int r = block.firstRow; r <= block.lastRow; ++r) {
        copy.text += formatCopyLine(grid, copyDataLine(grid, shape, block, r, options.headers),
                                    CopyFormat::Tab) +
                     QLatin1String("\r\n");
        ++copy.rowsCopied;
        if (copy.text.size() > kClipboardLimit && r < block.lastRow) {
            copy.clipped = true;
            break;
        }
    }
    return copy;
}

QString clipboardLimitMessage(int rowsCopied, int rowsInBlock) {
    return "Your selection has been clipped at line " + QString::number(rowsCopied) + " out of " +
           QString::number(rowsInBlock) +
           " in order to fit within the Windows clipboard limit of 32,768 characters.";
}

// The file counterpart of buildClipboardText: it follows options.format and has no size limit, so
// all rows of the block are written.
QString buildFileText(const grid::GridModel& grid, ReportShape shape, const CopyOptions& options) {
    const CopyBlock block = chooseCopyBlock(grid, shape, options.scope);
    QString text;
    for (const CopyLine& line : copyHeadingLines(grid, shape, block, options.headers))
        text += formatCopyLine(grid, line, options.format) + QLatin1String("\r\n");
    for (int r = block.firstRow; r <= block.lastRow; ++r)
        text += formatCopyLine(grid, copyDataLine(grid, shape, block, r, options.headers),
                               options.format) +
                QLatin1String("\r\n");
    return text;
}

void SystemClipboard::setText(const QString& text) {
    // The cast gives null when there is no application object or only a QCoreApplication, as in a
    // console program. QGuiApplication::clipboard() needs a GUI application, so that case becomes
    // an error the caller can report.
    QClipboard* clipboard = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                                ? QGuiApplication::clipboard()
                                : nullptr;
    if (!clipboard)
        throw VlError(errnum::kInvalidArgument,
                      QStringLiteral("The clipboard is not available to this program."), kModule);
    clipboard->setText(text, QClipboard::Clipboard);
}

namespace {

void writeCopyFile(const grid::GridModel& grid, ReportShape shape, const CopyOptions& options,
                   const QString& path) {
    // Results never replace a report definition.
    if (QFileInfo(path).suffix().compare(QLatin1String("qry"), Qt::CaseInsensitive) == 0)
        throw VlError(errnum::kInvalidArgument,
                      "The report is not copied to " + QDir::toNativeSeparators(path) +
                          ": a report file (.qry) is not replaced by results.",
                      kModule);
    const QString text = buildFileText(grid, shape, options);
    // Serves as the error number unless writeFileWhole stores a more exact one through the
    // pointer.
    int32_t number = errnum::kFileIo;
    // The results are the user's data: a new file is theirs only; a file replaced keeps
    // the mode it had (a file shared on purpose stays shared).
    const QString why = writeFileWhole(path, encodeReportText(text), FileMode::Private, &number);
    if (!why.isEmpty())
        throw VlError(number,
                      "The report could not be copied to " + QDir::toNativeSeparators(path) + ": " +
                          why + ".",
                      kModule);
}

}  // namespace

bool copyReportToFile(ErrorHandler& eh, const grid::GridModel& grid, ReportShape shape,
                      const CopyOptions& options, const QString& path) {
    Procedure p(eh, QStringLiteral("DoCopyReport"), kModule);
    bool done = false;
    p.step([&] {
        writeCopyFile(grid, shape, options, path);
        // Reached only if the write did not throw, so a failed copy returns false.
        done = true;
    });
    return done;
}

// Three ways out: workbook and web page files go to the exporter, other files to copyReportToFile,
// and everything else to the clipboard. The format matters for files alone.
bool DoCopyReport(ErrorHandler& eh, const grid::GridModel& grid, ReportShape shape,
                  const CopyOptions& options, ClipboardSink& clipboard,
                  const CopyFileExporter& exporter) {
    const bool otherKind = options.format == CopyFormat::Xlsx || options.format == CopyFormat::Html;
    if (options.destination == CopyDestination::File && otherKind) {
        // The exporter may be empty. The error is then thrown inside a step, so that it is
        // reported like other failures of this procedure.
        if (exporter) return exporter(options.format, options.fileName);
        Procedure p(eh, QStringLiteral("DoCopyReport"), kModule);
        p.step([&] {
            throw VlError(errnum::kInvalidArgument,
                          QStringLiteral("This program cannot write workbooks or web pages."),
                          kModule);
        });
        return false;
    }
    if (options.destination == CopyDestination::File)
        return copyReportToFile(eh, grid, shape, options, options.fileName);
    Procedure p(eh, QStringLiteral("DoCopyReport"), kModule);
    bool done = false;
    ClipboardCopy copy;
    p.step([&] { copy = buildClipboardText(grid, shape, options); });
    if (copy.clipped)
        p.step([&] { eh.ui().msgBox(clipboardLimitMessage(copy.rowsCopied, copy.rowsInBlock)); });
    p.step([&] {
        clipboard.setText(copy.text);
        done = true;
    });
    return done;
}

// Starts each dialog from the default choices, so nothing carries over from the last copy. folder
// is not part of options and is kept.
void CopyReportLogic::load() { options = CopyOptions{}; }

void CopyReportLogic::fileNameFocused() { options.destination = CopyDestination::File; }

void CopyReportLogic::formatChosen(CopyFormat format) {
    options.format = format;
    // The clipboard path writes tab-separated text only, so these two formats force a file. Going
    // back to a text format leaves the destination at File.
    if (format == CopyFormat::Xlsx || format == CopyFormat::Html)
        options.destination = CopyDestination::File;
}

void CopyReportLogic::ok() {
    if (options.destination == CopyDestination::File) {
        // The extension is completed first, then a relative name is placed in folder, or in the
        // current directory if folder is empty. With tab format and folder /data, "sales" becomes
        // /data/sales.txt; an absolute name keeps its own place.
        options.fileName = completeCopyFileName(options.fileName, options.format);
        if (!options.fileName.isEmpty() && QFileInfo(options.fileName).isRelative())
            options.fileName = QDir(folder.isEmpty() ? QDir::currentPath() : folder)
                                   .absoluteFilePath(options.fileName);
    }
    app_.currentOperation = QStringLiteral("OKCopyReport");
}

void CopyReportLogic::cancel() { app_.currentOperation = QStringLiteral("CancelCopyReport"); }

// Runs the whole command. The logic must share its AppState with the error handler, since cancel()
// writes currentOperation through one and it is read here through the other.
bool mnuCopyReport_Click(ErrorHandler& eh, CopyReportLogic& logic, NamedForm& form,
                         const grid::GridModel& grid, ReportShape shape, ClipboardSink& clipboard,
                         const CopyFileExporter& exporter) {
    eh.RecordAction(QStringLiteral("Copy Report"));
    // Has to precede showForm, or it would wipe out the choices made in the dialog.
    logic.load();
    eh.ui().showForm(form);
    if (eh.app().currentOperation == QLatin1String("CancelCopyReport")) return false;
    return DoCopyReport(eh, grid, shape, logic.options, clipboard, exporter);
}

}  // namespace vl::reports
