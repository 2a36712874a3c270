/*
 * Turns a report table and its definition lines into a two-sheet workbook. writeXlsx creates the
 * workbook in a temporary folder, lets the two sheet writers fill it, closes it, then hands the
 * finished bytes to writeFileSafely for the target path. Both sheet writers draw their styles from
 * one Formats object bound to that workbook. The workbook runs in constant-memory mode, where
 * moving to a later row flushes the earlier one, so rows have to be written from top to bottom.
 * Failures leave as VlError.
 */
#include "reports/xlsx_export.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <algorithm>
#include <map>
#include <tuple>

#include "app/errors.h"
#include "layout/formats.h"
#include "reports/report_definition.h"

namespace vl::reports {

namespace {

const QString kModule = QStringLiteral("Reports");
// A cell holds at most this many characters.
constexpr int kMaxCellText = 32767;
constexpr uint32_t kWhite = 0xFFFFFF;

// Throws, so callers need no return after it. The reason is passed without a final full stop,
// because one is added here.
[[noreturn]] void fail(const QString& path, const QString& why) {
    throw VlError(
        errnum::kFileIo,
        "The report could not be written to " + QDir::toNativeSeparators(path) + ": " + why + ".",
        kModule);
}

// Cuts before converting, because the limit counts characters and not UTF-8 bytes. The library
// refuses a longer string, and the cell would then stay empty.
QByteArray utf8(const QString& text) { return text.left(kMaxCellText).toUtf8(); }

// One format per combination of number format, weight, fill and role: the library keeps
// every format made, so they are made once and shared.
class Formats {
  public:
    // The formats belong to the workbook, which frees them when it closes. This class only keeps
    // pointers, so it must not be used after workbook_close.
    explicit Formats(lxw_workbook* wb) : wb_(wb) {}

    // An empty number format leaves the library's general format. A fill of 0 means no fill, so
    // pure black cannot be asked for; another value is an RGB colour and also switches the text to
    // white.
    lxw_format* cell(const QString& numFormat, bool bold, uint32_t fill) {
        const auto key = std::make_tuple(numFormat, bold, fill);
        auto it = cells_.find(key);
        if (it != cells_.end()) return it->second;
        lxw_format* f = workbook_add_format(wb_);
        if (!numFormat.isEmpty()) format_set_num_format(f, numFormat.toUtf8().constData());
        if (bold) format_set_bold(f);
        if (fill) {
            format_set_pattern(f, LXW_PATTERN_SOLID);
            format_set_bg_color(f, fill);
            format_set_font_color(f, kWhite);
        }
        cells_.emplace(key, f);
        return f;
    }

    // Kept outside the map because wrapping, alignment and border are not part of its key. Without
    // the wrap, the line breaks in a heading would not show as separate lines.
    lxw_format* heading() {
        if (!heading_) {
            heading_ = workbook_add_format(wb_);
            format_set_bold(heading_);
            format_set_text_wrap(heading_);
            format_set_align(heading_, LXW_ALIGN_VERTICAL_BOTTOM);
            format_set_bottom(heading_, LXW_BORDER_THIN);
        }
        return heading_;
    }
    lxw_format* title() {
        if (!title_) {
            title_ = workbook_add_format(wb_);
            format_set_bold(title_);
            format_set_font_size(title_, 14);
        }
        return title_;
    }
    lxw_format* bold() { return cell(QString(), true, 0); }

  private:
    lxw_workbook* wb_;
    std::map<std::tuple<QString, bool, uint32_t>, lxw_format*> cells_;
    lxw_format* heading_ = nullptr;
    lxw_format* title_ = nullptr;
};

// A date is stored as a plain number, so it needs a date pattern to be readable. A date cell in a
// column with the spec "0.00" therefore falls back to "mmm d, yyyy".
QString dateFormatOf(const QString& spec) {
    return layout::isDateFormat(spec) ? spec : QStringLiteral("mmm d, yyyy");
}

void writeReportSheet(lxw_worksheet* ws, Formats& fmt, const layout::ShownReport& t) {
    worksheet_write_string(ws, 0, 0, utf8(t.title).constData(), fmt.title());
    worksheet_write_string(ws, 1, 0, utf8(t.groupLine).constData(), nullptr);

    // Headings: as many lines high as the tallest.
    int lines = 1;
    for (size_t k = 0; k < t.columns.size(); ++k) {
        const layout::ShownColumn& c = t.columns[k];
        lines = std::max(lines, int(c.heading.count(QLatin1Char('\n'))) + 1);
        worksheet_write_string(ws, kXlsxHeadingRow, lxw_col_t(k), utf8(c.heading).constData(),
                               fmt.heading());
        worksheet_set_column(ws, lxw_col_t(k), lxw_col_t(k), xlsxColumnWidth(c.widthTwips),
                             nullptr);
    }
    // 15 points for each line: a heading with two line breaks has three lines and gets 45. This
    // has to come before the first data row, while the heading row is still the current one and
    // not yet flushed.
    worksheet_set_row(ws, kXlsxHeadingRow, 15.0 * lines, nullptr);

    // Worked out once per column, not per cell. Cell k of a row looks up entry k, so a row may
    // have fewer cells than there are columns but not more.
    std::vector<QString> numberFormats;
    std::vector<QString> dateFormats;
    for (const layout::ShownColumn& c : t.columns) {
        numberFormats.push_back(xlsxNumberFormat(c.formatSpec));
        dateFormats.push_back(dateFormatOf(c.formatSpec));
    }
    lxw_row_t r = kXlsxHeadingRow + 1;
    for (const layout::ShownRow& row : t.rows) {
        for (size_t k = 0; k < row.cells.size(); ++k) {
            const layout::ShownCell& cell = row.cells[k];
            const lxw_col_t col = lxw_col_t(k);
            const uint32_t fill = cell.colour;
            switch (cell.kind) {
                case layout::ShownCell::Kind::Empty:
                    // An empty cell is written only when it has a style to carry: bold on a break
                    // row, or a fill.
                    if (row.breakRow || fill)
                        worksheet_write_blank(ws, r, col, fmt.cell(QString(), row.breakRow, fill));
                    break;
                case layout::ShownCell::Kind::Text:
                    worksheet_write_string(
                        ws, r, col, utf8(cell.shown).constData(),
                        row.breakRow || fill ? fmt.cell(QString(), row.breakRow, fill) : nullptr);
                    break;
                case layout::ShownCell::Kind::Number:
                    worksheet_write_number(ws, r, col, cell.number,
                                           fmt.cell(numberFormats[k], row.breakRow, fill));
                    break;
                case layout::ShownCell::Kind::Date:
                    // Goes in as a number like any other; the column's date pattern alone makes it
                    // show as a date.
                    worksheet_write_number(ws, r, col, cell.number,
                                           fmt.cell(dateFormats[k], row.breakRow, fill));
                    break;
            }
        }
        ++r;
    }
    // The first row that scrolls is the one after the headings, and the first column that scrolls
    // is the one after the row headers.
    worksheet_freeze_panes(ws, kXlsxHeadingRow + 1, lxw_col_t(t.rowHeaderCount()));
}

void writeDefinitionSheet(lxw_worksheet* ws, Formats& fmt,
                          const std::vector<DefinitionLine>& definition) {
    worksheet_set_column(ws, 0, 0, 24, nullptr);
    worksheet_set_column(ws, 1, 1, 80, nullptr);
    lxw_row_t r = 0;
    for (const DefinitionLine& line : definition) {
        // The test on r keeps a section on the very first line from leaving an empty row at the
        // top.
        if (line.section && r > 0) ++r;  // a blank line before each block
        worksheet_write_string(ws, r, 0, utf8(line.label).constData(),
                               line.section ? fmt.bold() : nullptr);
        if (!line.value.isEmpty())
            worksheet_write_string(ws, r, 1, utf8(line.value).constData(), nullptr);
        ++r;
    }
}

}  // namespace

QString xlsxNumberFormat(const QString& spec) {
    // Drops the leading R and puts a quoted literal in its place, so that R0.00 becomes "R "0.00
    // and the letter is not read as a pattern code.
    if (layout::isRFormat(spec)) return QStringLiteral("\"R \"") + spec.mid(1);
    if (layout::isPercentFormat(spec) || layout::isDateFormat(spec)) return spec;
    static const QStringList kNumeric = {QStringLiteral("0"),        QStringLiteral("0.0"),
                                         QStringLiteral("0.00"),     QStringLiteral("0.000"),
                                         QStringLiteral("#,##0"),    QStringLiteral("#,##0.0"),
                                         QStringLiteral("#,##0.00"), QStringLiteral("#,##0.000"),
                                         QStringLiteral("$#,##0"),   QStringLiteral("$#,##0.00")};
    // The match is exact: "0.0000" or an empty spec is not in the list and gives "0.00".
    return kNumeric.contains(spec) ? spec : QStringLiteral("0.00");
}

double xlsxColumnWidth(int twips) {
    // Twips to pixels, then pixels to widths of a "0" in the default font (7 pixels and
    // 5 of padding).
    const double pixels = twips / 15.0;
    // 1500 twips are 100 pixels, and (100 - 5) / 7 is about 13.6. A width of 0 twips would come
    // out negative and is raised to 2, so the column stays visible; 255 is the widest a
    // spreadsheet column can be.
    return std::clamp((pixels - 5) / 7.0, 2.0, 255.0);
}

void writeXlsx(const layout::ShownReport& table, const std::vector<DefinitionLine>& definition,
               const QString& path) {
    // The library writes its file at close; it is written beside and moved into place only
    // once complete.
    QTemporaryDir scratch;
    if (!scratch.isValid()) fail(path, QStringLiteral("no scratch folder"));
    const QByteArray scratchFile =
        QFile::encodeName(scratch.filePath(QStringLiteral("report.xlsx")));
    const QByteArray scratchDir = QFile::encodeName(scratch.path());
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;  // rows are written in order; memory stays small
    // Constant-memory mode keeps its rows in temporary files. Placed in the scratch folder, they
    // go with it when this function returns or throws.
    options.tmpdir = const_cast<char*>(scratchDir.constData());
    lxw_workbook* wb = workbook_new_opt(scratchFile.constData(), &options);
    if (!wb) fail(path, QStringLiteral("the workbook could not be created"));
    Formats fmt(wb);
    lxw_worksheet* report = workbook_add_worksheet(wb, "Report");
    lxw_worksheet* def = workbook_add_worksheet(wb, "Definition");
    if (!report || !def) {
        // Closing also frees the workbook, so it has to happen before fail() throws.
        workbook_close(wb);
        fail(path, QStringLiteral("the sheets could not be created"));
    }
    writeReportSheet(report, fmt, table);
    writeDefinitionSheet(def, fmt, definition);
    // Assembles the file and frees the workbook with its sheets and formats, whatever the result.
    // report, def and fmt must not be used from here on.
    const lxw_error err = workbook_close(wb);
    if (err != LXW_NO_ERROR) fail(path, QString::fromUtf8(lxw_strerror(err)));

    QFile written(scratch.filePath(QStringLiteral("report.xlsx")));
    if (!written.open(QIODevice::ReadOnly)) fail(path, written.errorString());
    // writeFileSafely can put its own error number here, which is why the throw below does not go
    // through fail(), whose number is fixed. An empty reason means success.
    int32_t number = errnum::kFileIo;
    const QString why = writeFileSafely(path, written.readAll(), &number);
    if (!why.isEmpty())
        throw VlError(number,
                      "The report could not be written to " + QDir::toNativeSeparators(path) +
                          ": " + why + ".",
                      kModule);
}

}  // namespace vl::reports
