/*
 * Moves report definitions between files, the metadata database and the setup area of the grid,
 * and checks them on the way in. A definition is plain text, one line per setup row, with cells
 * parted by TABs and rows ended by CR LF. FileToSpread and MetaToSpread fetch the text, read its
 * header, refuse a damaged one and publish the rest in CurrentReport; LoadSSFromRepDef must come
 * after them, since it pastes that text into the grid. Saving runs the other way, from
 * GetRepDefFromSS to SaveRepDefToFile. Most entry points run their work as steps of a Procedure,
 * so an empty or false result means that a step failed. The last two functions write the grid into
 * bug reports and error logs.
 */
#include "reports/report_definition.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>

#include <cerrno>
#include <cmath>
#include <limits>

#include "app/file_write.h"
#include "app/utility.h"
#include "charts/chart_settings.h"
#include "connection/dialect.h"
#include "grid/grid_scopes.h"
#include "layout/setup_area.h"
#include "reports/text_codec.h"

namespace vl::reports {

namespace {

const QString kModule = QStringLiteral("ReportIO");
const QString kDescriptorLabel = QStringLiteral("Report Descriptor:");
// Larger files are not report definitions (the widest definition is a few megabytes).
constexpr qint64 kMaxReportFileBytes = 64LL * 1024 * 1024;

// Finds `label` in `text` without regard to case. QString's case-insensitive search
// folds character by character, so positions stay those of `text` (upper-casing a copy
// would not: "ß" becomes "SS").
qsizetype findLabel(const QString& text, const QString& label) {
    // The first occurrence counts, in whichever row it stands.
    return text.indexOf(label, 0, Qt::CaseInsensitive);
}

// The value after a label: from one character after it up to the next TAB. nullopt when
// the label is missing; throws when the value has no TAB after it.
std::optional<QString> labelValue(const QString& text, const QString& label) {
    // In "Family:", TAB, "Sales", TAB the label starts at 0 and has 7 characters, so the value
    // starts at 8, its TAB is found at 13 and the 5 characters between are returned. A label at
    // the very end of the text counts as having no TAB.
    const qsizetype at = findLabel(text, label);
    if (at < 0) return std::nullopt;
    const qsizetype start = at + label.size() + 1;
    const qsizetype tab = start < text.size() ? text.indexOf(u'\t', start) : -1;
    if (tab < 0)
        throw VlError(errnum::kInvalidArgument,
                      "The report definition is damaged: the value after \"" + label +
                          "\" does not end with a TAB.",
                      kModule);
    return text.mid(start, tab - start);
}

// A missing label and a value with no leading number both give 0. "2.5" gives 2 and "3.5" gives 4,
// while "40000" does not fit 16 bits and throws.
int16_t countValue(const QString& text, const QString& label) {
    const std::optional<QString> v = labelValue(text, label);
    if (!v) return 0;
    // Rounded to the nearest integer, halves to even, as the classic conversion does.
    const double r = std::nearbyint(leadingNumber(*v));
    // Written as a negated range test so that a NaN would fail it too. The test must come before
    // the cast, which is undefined for a value outside the range.
    if (!(r >= std::numeric_limits<int16_t>::min() && r <= std::numeric_limits<int16_t>::max()))
        throw VlError(kOverflow,
                      "The report definition is damaged: \"" + label + "\" holds " + v->left(40) +
                          ", which is not a possible count.",
                      kModule);
    return int16_t(r);
}

}  // namespace

QString reportFileFirstLine() {
    return QStringLiteral("Spreadsheet Setup Area Follows:\t\t\t\t\t");
}

// Reads the longest number at the start of the text and ignores the rest; text that starts with no
// number gives 0. "1 2.5abc" gives 12.5, since the blank is skipped and reading stops at the a,
// and "1d3" gives 1000.
double leadingNumber(const QString& text) {
    // Blanks are skipped anywhere in the number, as Val does.
    QString num;
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto skip = [&] {
        while (i < n &&
               (text[i] == u' ' || text[i] == u'\t' || text[i] == u'\n' || text[i] == u'\r'))
            ++i;
    };
    // Appends a run of digits to num and tells whether there was at least one. The limit to codes
    // below 128 is needed because isDigit also accepts the digits of other scripts.
    auto digits = [&] {
        bool any = false;
        for (;;) {
            skip();
            if (i < n && text[i].isDigit() && text[i].unicode() < 128) {
                num += text[i++];
                any = true;
            } else {
                return any;
            }
        }
    };
    skip();
    if (i < n && (text[i] == u'-' || text[i] == u'+')) num += text[i++];
    const bool intPart = digits();
    bool fracPart = false;
    skip();
    if (i < n && text[i] == u'.') {
        num += u'.';
        ++i;
        fracPart = digits();
    }
    // A lone sign or a lone point is not a number.
    if (!intPart && !fracPart) return 0;
    skip();
    if (i < n && (text[i] == u'e' || text[i] == u'E' || text[i] == u'd' || text[i] == u'D')) {
        const qsizetype save = i;
        const qsizetype saveLen = num.size();
        ++i;
        QString exp = QStringLiteral("e");
        skip();
        if (i < n && (text[i] == u'-' || text[i] == u'+')) exp += text[i++];
        num += exp;
        // A letter with no digits after it was not an exponent, so num goes back to its state
        // before the letter. "12 euros" therefore gives 12 and "5 days" gives 5.
        if (!digits()) {
            i = save;
            num.truncate(saveLen);
        }
    }
    bool ok = false;
    // The C locale keeps the point as decimal sign whatever the user's settings are. A number too
    // large for a double, such as 1e999, ends as 0.
    const double v = QLocale::c().toDouble(num, &ok);
    return ok && std::isfinite(v) ? v : 0;
}

// Each label is searched in the whole text, so the order of the header rows does not matter here.
// Missing labels do not throw: they leave an empty string or 0, which headerRefusal then judges. A
// value with no TAB after it, or a count out of range, does throw, so callers must be ready for
// VlError.
DefinitionHeader ExtractRepDefVars(const QString& text) {
    DefinitionHeader h;
    auto str = [&](const char* label) {
        return labelValue(text, QString::fromLatin1(label)).value_or(QString());
    };
    auto ver = [&](const char* label) {
        const std::optional<QString> v = labelValue(text, QString::fromLatin1(label));
        return v ? float(leadingNumber(*v)) : 0.0f;
    };
    h.descriptor = str("Report Descriptor:");
    h.velmoraVersion = ver("Velmora Version:");
    h.dictionaryVersion = ver("Dictionary Version:");
    h.databaseType = str("Database Type:");
    h.databaseName = str("Database Name:");
    h.family = str("Family:");
    h.title = str("Report Title:");
    h.columns = countValue(text, QStringLiteral("Number of Columns:"));
    h.dimensions = countValue(text, QStringLiteral("Number of Dimensions:"));
    h.attributes = countValue(text, QStringLiteral("Number of Attributes:"));
    return h;
}

namespace {

// Where a definition's rows do not line up, or a cell is longer than a setup cell holds:
// empty when each labelled row of rows 1 to 70 carries its own label (the labels are
// fixed, so a lost or added line shows at the first labelled row after it; a row left
// without a label, as hand-made definitions have them, is taken as it is), row 71 holds
// nothing or a chart's settings under their label, nothing follows it, and no cell is
// longer than a setup cell (the grid would cut it). A text that ends early is left to
// the row count.
QString rowRefusal(const QString& text) {
    // A negative limit switches the length check off.
    const int maxCell = layout::setupCellFormat().maxLength;
    const QStringView all(text);
    qsizetype pos = 0;
    for (int r = 1;; ++r) {
        // Only the pair CR LF ends a row. A single line feed stays part of its cell.
        qsizetype eol = all.indexOf(u"\r\n", pos);
        const bool last = eol < 0;
        if (last) eol = all.size();
        const QStringView line = all.mid(pos, eol - pos);
        if (last && line.isEmpty()) return {};  // the end of the last row
        qsizetype tab = line.indexOf(u'\t');
        const QStringView label = line.left(tab < 0 ? line.size() : tab);
        // The label must match exactly here, case included, unlike the search in findLabel. If the
        // line of row 12 is lost, row 12 carries the label of row 13 and is refused at that point.
        if (r <= layout::row::kLastLabelled) {
            const QString expected = layout::setupRowLabel(r);
            // Both strings are filled in by one arg call, so a "%3" inside a label read from the
            // file stays plain text.
            if (!label.isEmpty() && label != expected)
                return QStringLiteral(
                           "its row %1 is labelled \"%2\" where \"%3\" belongs (a line is "
                           "missing or was added above it)")
                    .arg(r)
                    .arg(label.left(60).toString(), expected);
        } else if (!(r == charts::kChartSettingsRow && label == charts::kChartSettingsLabel)) {
            // A row of TABs alone counts as empty, but a single blank already counts as text.
            bool empty = true;
            for (QChar ch : line) empty = empty && ch == u'\t';
            if (!empty)
                return r == kDefinitionLastRow
                           ? QStringLiteral(
                                 "its row %1, which holds nothing in a report "
                                 "definition, holds text (a line was added above it)")
                                 .arg(r)
                           : QStringLiteral(
                                 "it holds text after its last row, in row %1 (a "
                                 "line was added)")
                                 .arg(r);
        }
        // Measures each cell from one TAB to the next. This also covers the row with the chart
        // settings, which skipped the test for emptiness. Cells from kFirstReportCol on are named
        // by the letters of their report column, counted from 1, and those before it by their
        // plain number.
        int c = 1;
        for (qsizetype from = 0;; ++c) {
            tab = line.indexOf(u'\t', from);
            const qsizetype size = (tab < 0 ? line.size() : tab) - from;
            if (maxCell >= 0 && size > maxCell)
                return QStringLiteral(
                           "its row %1 holds a cell of %2 characters in %3 (a setup "
                           "cell holds at most %4)")
                    .arg(r)
                    .arg(size)
                    .arg(c >= kFirstReportCol ? "column " + ColumnLetters(c - kFirstReportCol + 1)
                                              : QStringLiteral("setup column %1").arg(c))
                    .arg(maxCell);
            if (tab < 0) break;
            from = tab + 1;
        }
        if (last) return {};
        pos = eol + 2;
    }
}

}  // namespace

// Gives the reason for refusing a definition, or an empty string when it is acceptable. The reason
// is a clause without a final period, because checkAndPublish puts it into a sentence: "... cannot
// be opened: it is empty."
QString headerRefusal(const QString& text, const DefinitionHeader& h) {
    if (text.trimmed().isEmpty()) return QStringLiteral("it is empty");
    if (text.contains(QChar(0))) return QStringLiteral("it is not a text file");
    if (h.family.isEmpty())
        return QStringLiteral("it is not a Velmora report definition (it names no family)");
    // ExtractRepDefVars leaves 0 for a version that is missing or is no number, so 0 stands for
    // both.
    if (h.velmoraVersion == 0 || h.dictionaryVersion == 0)
        return QStringLiteral(
            "it is not a Velmora report definition (its version numbers are missing)");
    // Comes before the row count, so a line lost in the middle is named by its row instead of just
    // being reported as one row too few.
    const QString outOfLine = rowRefusal(text);
    if (!outOfLine.isEmpty()) return outOfLine;
    // A last row without CR LF still counts: two rows give 2 whether or not the text ends with a
    // line break. Only too few rows are refused here, as rowRefusal has already dealt with text
    // after the last one.
    const qsizetype rows =
        text.count(QLatin1String("\r\n")) + (text.endsWith(QLatin1String("\r\n")) ? 0 : 1);
    if (rows < kDefinitionLastRow)
        return QStringLiteral(
                   "it is incomplete (it holds %1 of the %2 rows of a report "
                   "definition)")
            .arg(rows)
            .arg(kDefinitionLastRow);
    // Attributes are a part of the columns, so 5 columns with 6 attributes are refused. Zero
    // columns pass.
    if (h.columns < 0 || h.columns > kMaxDefinitionColumns || h.attributes < 0 ||
        h.attributes > h.columns || h.dimensions < 0 || h.dimensions > kMaxDimensions)
        return QStringLiteral(
                   "its column counts are damaged (%1 columns, %2 attributes, "
                   "%3 dimensions)")
            .arg(h.columns)
            .arg(h.attributes)
            .arg(h.dimensions);
    return {};
}

// Takes the three setup columns and the given number of report columns, down to the last
// definition row. Every row of the result ends with CR LF, the last one included.
QString GetRepDefFromSS(const grid::GridModel& grid, int columns) {
    const int lastCol = 3 + columns;
    const grid::Block block = grid::Block::range(1, 1, lastCol, kDefinitionLastRow);
    // The separators are counted to find out whether a cell holds one itself. With 2 report
    // columns there are 5 columns, so each row must contribute exactly 4 TABs and one line break.
    // One more of either means that the text would split into the wrong cells when read back.
    const QString text = grid.blockText(block);
    // The usual case: no cell holds a separator, the block text is the definition.
    if (text.count(u'\t') == qsizetype(kDefinitionLastRow) * (lastCol - 1) &&
        text.count(QLatin1String("\r\n")) == kDefinitionLastRow)
        return text;
    QString out;
    out.reserve(text.size());
    for (int r = 1; r <= kDefinitionLastRow; ++r) {
        // A line break inside a cell would start a new row on reading. Row 25 keeps such breaks as
        // the mark {CR}, while in the other rows a space takes their place, as it does for TABs in
        // every row.
        const QString lineBreak = r == 25 ? QStringLiteral("{CR}") : QStringLiteral(" ");
        for (int c = 1; c <= lastCol; ++c) {
            if (c > 1) out += u'\t';
            QString cell = grid.text(c, r);
            cell.replace(QLatin1String("\r\n"), lineBreak);
            cell.replace(u'\t', u' ');
            out += cell;
        }
        out += QLatin1String("\r\n");
    }
    return out;
}

// The block is sized by the column count and not by the text, so the count must be the one from
// the header of this same definition.
void PutRepDeftoSS(grid::GridModel& grid, const QString& text, int columns) {
    grid.pasteBlockText(grid::Block::range(1, 1, 3 + columns, kDefinitionLastRow), text);
}

// A definition from GetRepDefFromSS already ends with CR LF and gets a second one here. Read back,
// this is one more empty row, which rowRefusal accepts.
QString reportFileContent(const QString& definitionText) {
    return reportFileFirstLine() + QLatin1String("\r\n") + definitionText + QLatin1String("\r\n");
}

// Drops whatever stands before the descriptor label, such as the first line that reportFileContent
// adds. Text without the label comes back whole and is left to headerRefusal.
QString definitionFromFileText(const QString& fileText) {
    const qsizetype at = fileText.indexOf(kDescriptorLabel, 0, Qt::CaseSensitive);
    return at < 0 ? fileText : fileText.mid(at);
}

// An empty result means success. Otherwise it is the reason for the failure, and the caller finds
// the error number in number.
QString writeFileSafely(const QString& path, const QByteArray& bytes, int32_t* number) {
    return writeFileWhole(path, bytes, FileMode::Shared, number);
}

namespace {

// Reads a report file's text; throws VlError with a clear description on failure.
QString readReportFileText(const QString& path) {
    // The tests before opening give each common case its own message. The size is checked before
    // reading, because the file is taken into memory whole.
    const QString shown = QDir::toNativeSeparators(path);
    const QFileInfo info(path);
    if (!info.exists())
        throw VlError(errnum::kFileNotFound, "The report file " + shown + " was not found.",
                      kModule);
    if (info.isDir()) throw VlError(75, "The report file " + shown + " is a folder.", kModule);
    if (info.size() > kMaxReportFileBytes)
        throw VlError(kBadReportDefinition,
                      "The report file " + shown + " is too large to be a report definition.",
                      kModule);
    QFile file(path);
    // Cleared so that a value left by an earlier call is not taken as the reason why this open
    // failed.
    errno = 0;
    if (!file.open(QIODevice::ReadOnly)) {
        VlError e(fileErrorNumber(errno, errnum::kPermissionDenied),
                  "The report file " + shown + " could not be opened: " + file.errorString(),
                  kModule);
        e.setSystemError(errno);
        throw e;
    }
    const QByteArray bytes = file.readAll();
    // readAll has no failure result of its own and may return just part of the file, so the error
    // state must be asked before the bytes are used.
    if (file.error() != QFileDevice::NoError)
        throw VlError(errnum::kFileIo,
                      "The report file " + shown + " could not be read: " + file.errorString(),
                      kModule);
    return decodeReportText(bytes);
}

}  // namespace

// Checks a file without an error handler: a VlError becomes the text in problem instead of
// reaching the caller. If the header cannot be read, text is already filled while header is not,
// so ok must be looked at first.
ReportFileRead inspectReportFile(const QString& path) {
    ReportFileRead r;
    try {
        r.text = definitionFromFileText(readReportFileText(path));
        r.header = ExtractRepDefVars(r.text);
        r.problem = headerRefusal(r.text, r.header);
        r.ok = r.problem.isEmpty();
    } catch (const VlError& e) {
        r.problem = e.description();
    }
    return r;
}

bool SaveRepDefToFile(ErrorHandler& eh, const QString& text, const QString& path) {
    Procedure p(eh, QStringLiteral("SaveRepDefToFile"), kModule);
    bool written = false;
    p.step([&] {
        // Asked before writing, because afterwards the file could be there either way. It decides
        // whether the message tells the user that the earlier file is unchanged.
        const bool existed = QFileInfo::exists(path);
        int32_t number = errnum::kFileIo;
        const QString why =
            writeFileSafely(path, encodeReportText(reportFileContent(text)), &number);
        if (!why.isEmpty())
            throw VlError(number,
                          "The report could not be saved as " + QDir::toNativeSeparators(path) +
                              ": " + why + "." +
                              (existed ? QStringLiteral("\nThe file saved there before is "
                                                        "unchanged.")
                                       : QString()),
                          kModule);
        // Reached only when the write gave no reason for failure, so a step that failed leaves the
        // result false.
        written = true;
    });
    return written;
}

// Fetches the text only and does not judge it; the checks follow in checkAndPublish. The result
// stays empty when the read failed.
std::optional<QString> GetRepDefFromFile(ErrorHandler& eh, const QString& path) {
    Procedure p(eh, QStringLiteral("GetRepDefFromFile"), kModule);
    std::optional<QString> result;
    p.step([&] { result = definitionFromFileText(readReportFileText(path)); });
    return result;
}

std::optional<QString> GetRepDefFromMeta(ErrorHandler& eh, engine::Database& meta,
                                         const QString& reportName) {
    Procedure p(eh, QStringLiteral("GetRepDefFromMeta"), kModule);
    std::optional<QString> result;
    p.step([&] {
        // The name stands inside a quoted SQL literal, so it has to pass through enQuote first.
        const QString sql =
            "SELECT * FROM [Reports] WHERE [ReportName] = '" + enQuote(reportName) + "'";
        // Stored before the query runs, so that the statement is on record if opening it fails.
        eh.state().lastSQL = "GetRepDefFromMeta: " + sql;
        std::unique_ptr<engine::ResultSet> rs = meta.openRecordset(sql, engine::kSnapshot);
        // At the end right after opening means that no row has this name.
        if (rs->eof())
            throw VlError(kNoCurrentRecord,
                          "The report \"" + reportName +
                              "\" is not among the central reports of the metadata database.",
                          kModule);
        rs->moveFirst();
        result = rs->value(QStringLiteral("ReportDefinition")).toString();
        rs->close();
    });
    return result;
}

std::optional<QString> GetRepDefFromMetaDB(ErrorHandler& eh, const MetadataOpener& openMeta,
                                           const QString& reportName) {
    Procedure p(eh, QStringLiteral("GetRepDefFromMetaDB"), kModule);
    engine::Database* meta = nullptr;
    std::optional<QString> result;
    // Opening the metadata is a step of its own. If it fails and the procedure goes on, meta is
    // still null and the next step does nothing.
    p.step([&] { meta = &openMeta(); });
    p.step([&] {
        if (meta) result = GetRepDefFromMeta(eh, *meta, reportName);
    });
    return result;
}

namespace {

// The shared part of FileToSpread and MetaToSpread: header, check, publication.
bool checkAndPublish(Procedure& p, CurrentReport& current, const std::optional<QString>& text,
                     const QString& what) {
    // With no text an earlier step has failed, and with p.leaving() the procedure is on its way
    // out. Either way false is returned with no further message.
    if (!text || p.leaving()) return false;
    DefinitionHeader header;
    QString why;
    int32_t number = kBadReportDefinition;
    try {
        header = ExtractRepDefVars(*text);
        why = headerRefusal(*text, header);
    } catch (const VlError& e) {
        // A header that cannot be read is refused like any other.
        why = e.description();
        // The prefix and the final period go, because the new sentence brings its own. "The report
        // definition is damaged: the value after "Family:" does not end with a TAB." becomes "it
        // is damaged: the value after "Family:" does not end with a TAB".
        why.remove(QStringLiteral("The report definition is damaged: "));
        why = "it is damaged: " + why.chopped(why.endsWith(u'.') ? 1 : 0);
        number = e.number();
    }
    if (!why.isEmpty()) {
        // Tell the user why through the protocol (the handler may already end the open
        // here), then abandon the read as the owner of the open expects.
        p.step([&] { throw VlError(number, what + " cannot be opened: " + why + ".", kModule); });
        throw VlError(appError(kAbortOpen), QStringLiteral("Abort Open or New Report"), kModule);
    }
    // current is changed only here, after all checks, so a refused definition leaves the
    // previously published report as it was.
    current.header = header;
    current.definitionText = *text;
    current.loaded = true;
    return true;
}

}  // namespace

// Does not touch the grid: true means that current now holds the checked header and text, ready
// for LoadSSFromRepDef. A read that failed gives false, while a refused definition ends in an
// exception with kAbortOpen.
bool FileToSpread(ErrorHandler& eh, CurrentReport& current, const QString& path) {
    Procedure p(eh, QStringLiteral("FileToSpread"), kModule);
    std::optional<QString> text;
    p.step([&] { text = GetRepDefFromFile(eh, path); });
    return checkAndPublish(p, current, text, "The report file " + QDir::toNativeSeparators(path));
}

// The same path as FileToSpread, with the text taken from the metadata database. The opener is
// called only inside the read, so an error in it is handled as a failed step.
bool MetaToSpread(ErrorHandler& eh, CurrentReport& current, const MetadataOpener& openMeta,
                  const QString& reportName) {
    Procedure p(eh, QStringLiteral("MetaToSpread"), kModule);
    std::optional<QString> text;
    p.step([&] { text = GetRepDefFromMetaDB(eh, openMeta, reportName); });
    return checkAndPublish(p, current, text, "The central report \"" + reportName + "\"");
}

// Expects a report that FileToSpread or MetaToSpread has published: its column count sets the
// width of everything below. The steps work on the pasted cells, so the paste must come first.
bool LoadSSFromRepDef(ErrorHandler& eh, grid::GridModel& grid, const CurrentReport& current,
                      const QString& databaseType) {
    Procedure p(eh, QStringLiteral("LoadSSFromRepDef"), kModule);
    const int n = current.header.columns;
    const int last = 3 + n;
    // Repainting and recalculation come back on every way out, an abort included.
    grid::RepaintOff repaint(grid);
    // Locals are destroyed in reverse order, so recalculation comes back before repainting does.
    grid::RecalcOff recalc(grid);

    p.step([&] { PutRepDeftoSS(grid, current.definitionText, n); });

    // A definition may name the data type by a word; the rest of the program reads codes.
    p.step([&] {
        // Cells that already hold a code other than 0 are kept. "Text Date" becomes the date code.
        // Any other word, and an empty cell too, becomes the number code if the column has an
        // aggregation type and the text code if it has none.
        for (int c = kFirstReportCol; c <= last; ++c) {
            const QString type = grid.text(c, layout::row::kDataType);
            if (type == QLatin1String("Text Date")) {
                grid.setText(c, layout::row::kDataType, QString::number(engine::kDate));
            } else if (leadingNumber(type) == 0) {
                const bool aggregated = !grid.text(c, layout::row::kAggregationType).isEmpty();
                grid.setText(c, layout::row::kDataType,
                             QString::number(aggregated ? engine::kNumber : engine::kText));
            }
        }
    });

    // Server databases know no blanks in table names.
    if (dialectFor(databaseType).spacesToUnderscore) {
        p.step([&] {
            const QString noTable = QStringLiteral(
                "An error has been encountered in the formulation of a base table. It is "
                "probably due to the database table or field names being very long. ");
            // A group cell holds a table name, the mark "!!!" and a rest, and only the table name
            // may change: "Sales Region!!!Group A" becomes "Sales_Region!!!Group A". An empty cell
            // is skipped. A filled cell without the mark is reported to the user and ends the
            // step.
            auto fixGroupCell = [&](int c, int r) {
                const QString cell = grid.text(c, r);
                if (cell.isEmpty()) return;
                const qsizetype bang = cell.indexOf(QLatin1String("!!!"));
                if (bang < 0) {
                    eh.ui().msgBox(noTable, Buttons::OK, Icon::Exclamation);
                    throw VlError(appError(kReportBug), noTable, kModule);
                }
                QString table = cell.left(bang);
                if (table.contains(u' '))
                    grid.setText(c, r, table.replace(u' ', u'_') + cell.mid(bang));
            };
            for (int c = kFirstReportCol; c <= last; ++c) {
                QString table = grid.text(c, layout::row::kTableName);
                if (table.contains(u' '))
                    grid.setText(c, layout::row::kTableName, table.replace(u' ', u'_'));
                // Goes through all possible dimensions instead of the number in the header; rows
                // that are not in use are empty and pass unchanged.
                for (int k = 0; k < kMaxDimensions; ++k) {
                    fixGroupCell(c, layout::baseGroupRow(k));
                    fixGroupCell(c, layout::versusGroupRow(k));
                }
            }
        });
    }
    // False tells the caller that a step has ended the procedure, so the grid may be only partly
    // converted.
    return !p.leaving();
}

// Writes the used part of the grid as text in one of three forms: nothing but a blank line for an
// empty grid, the whole block when there are no result rows yet, or a limited block with results.
// Only the last form can lead to the question about including data.
void AddReportData(ErrorHandler& eh, QTextStream& out, const grid::GridModel& grid, int columns,
                   bool ask) {
    const int c = grid.lastUsedCol();
    const int r = grid.lastUsedRow();
    out << "Data Column Count: " << c << "\n";
    out << "Data Row Count: " << r << "\n";
    out << "Spreadsheet Follows:"
        << "\n";
    if (c < 1 || r < 1) {
        out << "\n";
        return;
    }
    if (r < kFirstResultRow) {
        out << grid.blockText(grid::Block::range(1, 1, c, r)) << "\n";
        return;
    }
    int cols = c;
    int rows = r;
    // The product is taken in 64 bits because rows times columns can exceed an int. Up to 2000
    // cells are written in full.
    if (qint64(r) * c >= 2001) {
        // Keeps the setup columns and the report columns and lets the rows share what remains.
        // With 5 report columns that is 8 columns and 2000 / 8 = 250 rows.
        cols = std::min(3 + std::max(columns, 0), grid.maxCols());
        // About 2000 cells; the quotient rounds halves to even.
        rows = int(std::nearbyint(2000.0 / cols));
        // Keeps at least one row for a very wide grid and no more than there are: with 100 used
        // rows, the 250 become 100.
        rows = std::clamp(rows, 1, r);
    }
    // When nobody is to be asked, the data is included.
    bool include = true;
    if (ask) {
        include = eh.ui().msgBox(QStringLiteral("Do you want to include the actual report data "
                                                "in your bug report?"),
                                 Buttons::YesNo, Icon::Question) == Answer::Yes;
    }
    if (include) {
        out << grid.blockText(grid::Block::range(1, 1, cols, rows)) << "\n";
    } else {
        // After a no, the rows stop at the heading row, so the setup is still written but no
        // result row is.
        out << grid.blockText(grid::Block::range(1, 1, cols, std::min(rows, kHeadingRow))) << "\n";
        out << "Data suppressed by end user."
            << "\n";
    }
}

// The stored callback refers to eh and grid, so both must live as long as it can be called.
// columns is asked at each write, so the count is the one valid then; an unset function counts as
// 0.
void installReportDataWriter(ErrorHandler& eh, const grid::GridModel& grid,
                             std::function<int()> columns) {
    eh.setReportDataWriter(
        [&eh, &grid, columns = std::move(columns)](QTextStream& out, bool messageShown) {
            // Only the user's own bug report asks; an error log is written as it is.
            const bool ask = !messageShown &&
                             eh.app().currentOperation == QLatin1String("Report a Bug") &&
                             !eh.app().flags.batchRunning;
            // This runs while a report or log is being written, so a failure is noted in the
            // output instead of raising another error. What was written before it stays.
            try {
                AddReportData(eh, out, grid, columns ? columns() : 0, ask);
            } catch (const VlError& e) {
                out << "The report data could not be written: " << e.description() << "\n";
            }
        });
}

}  // namespace vl::reports
