#pragma once
// Report definitions: the setup area of the report grid (rows 1 to 71, grid columns 1 to
// 3 + N) as text, the local report files (.qry) that carry it, the central definitions
// of the metadata table Reports, the header values read back from a definition, and the
// grid snapshot of the diagnostic log.
//
// Definition text: the cells of each row joined by TAB, every row ended by CR LF, every
// cell of the block present. A report file is the line "Spreadsheet Setup Area Follows:"
// + five TABs + CR LF, the definition text, and one more CR LF, in the 8-bit encoding of
// reports/text_codec.h.
//
// Errors. The procedures below run their steps under the error protocol
// (vl::Procedure, module "ReportIO") with their own names: a failure is handed to the
// ErrorHandler, which shows and/or logs it and may raise an abort error that leaves the
// function as a vl::VlError. When the handler lets the procedure leave instead, the
// function returns its "nothing done" value (nullopt / false) and has changed nothing
// after the failing step. The header check always ends a refused read with the error
// "Abort Open or New Report" (appError(kAbortOpen)), after telling the user why.
#include <QString>
#include <QTextStream>

#include <cstdint>
#include <functional>
#include <optional>

#include "app/error_handler.h"
#include "engine/engine.h"
#include "grid/grid_model.h"
#include "layout/setup_area.h"

namespace vl::reports {

// The setup area's geometry (layout/setup_area.h) as the definitions read it.
inline constexpr int kFirstReportCol = layout::kFirstReportCol;
inline constexpr int kDefinitionLastRow = layout::row::kHeading - 1;
inline constexpr int kHeadingRow = layout::row::kHeading;
inline constexpr int kFirstResultRow = layout::row::kFirstResult;
// A definition holds at most this many report columns (the grid's 500 columns less the
// three setup columns).
inline constexpr int kMaxDefinitionColumns = grid::kDefaultMaxCols - 3;
inline constexpr int kMaxDimensions = layout::kMaxDimensions;

// A file or central text that is not a report definition (empty, binary, damaged).
inline constexpr int32_t kBadReportDefinition = 62;
// A count too large for its field.
inline constexpr int32_t kOverflow = 6;
// No row of that name in the metadata table Reports ("No current record").
inline constexpr int32_t kNoCurrentRecord = 3021;

// The first line of a report file, without its CR LF.
QString reportFileFirstLine();

// The header values of a definition text.
struct DefinitionHeader {
    QString descriptor;
    float velmoraVersion = 0;
    float dictionaryVersion = 0;
    QString databaseType;
    QString databaseName;
    QString family;
    QString title;
    int16_t columns = 0;
    int16_t dimensions = 0;
    int16_t attributes = 0;
};

// The report being opened: the header of the last definition read and its text, which
// the loader pastes. Written only by a successful FileToSpread / MetaToSpread.
struct CurrentReport {
    DefinitionHeader header;
    QString definitionText;
    bool loaded = false;  // a definition has been published
};

// ---- Pure parts (no error protocol) ----

// The leading number of a text as the classic Val reads it: blanks skipped, optional
// sign, digits, a "." and an exponent; 0 when the text does not begin with a number.
double leadingNumber(const QString& text);

// The header values of a definition text; the first occurrence of each label wins
// (searched without regard to case; the value starts one character after the label and
// runs to the next TAB). Missing labels give empty texts and zeros.
// Throws VlError(kInvalidArgument) when a found value is not followed by a TAB and
// VlError(kOverflow) when a count does not fit 16 bits.
DefinitionHeader ExtractRepDefVars(const QString& text);

// Why a definition is refused: empty when it is accepted. Refused are an empty text, a
// binary one, a missing family or version, counts no report can have, rows that do not
// line up (a row of rows 1 to 70 labelled with another row's label, text in row 71
// other than a chart's settings, or after it: a line lost or added; a row without a
// label is taken as it is) and a cell longer than a setup cell holds (5000 characters,
// which the grid would cut). The reason names the first such row.
QString headerRefusal(const QString& text, const DefinitionHeader& header);

// The definition text of the setup block rows 1..71 x columns 1..3 + `columns`. A TAB in
// a cell becomes a blank, a CR LF a blank (the "{CR}" marker in the column heading row),
// so the text always has 71 rows of 3 + `columns` cells.
QString GetRepDefFromSS(const grid::GridModel& grid, int columns);
// Pastes a definition text into rows 1..71 x columns 1..3 + `columns`. Throws the grid's
// VlError when the block passes the grid's capacity.
void PutRepDeftoSS(grid::GridModel& grid, const QString& text, int columns);

// Everything a report file holds, as text: first line, definition, final CR LF.
QString reportFileContent(const QString& definitionText);
// The definition part of a report file's text: from the first "Report Descriptor:"
// (case-sensitive) on, or the whole text when the label is missing.
QString definitionFromFileText(const QString& fileText);

// Writes `bytes` to `path` through a new file that replaces the old one only after the
// whole write succeeded. Returns an empty text on success, otherwise why it failed (the
// old file, if any, is unchanged). `number` receives the error number for the protocol.
QString writeFileSafely(const QString& path, const QByteArray& bytes, int32_t* number);

// A report file read without the error protocol (for listings that skip bad files).
struct ReportFileRead {
    bool ok = false;
    QString problem;  // why the file cannot be used, when !ok
    QString text;     // the definition text
    DefinitionHeader header;
};
ReportFileRead inspectReportFile(const QString& path);

// ---- Procedures under the error protocol ----

// Writes a report file. True when written.
bool SaveRepDefToFile(ErrorHandler& eh, const QString& text, const QString& path);
// Reads a report file and returns its definition text.
std::optional<QString> GetRepDefFromFile(ErrorHandler& eh, const QString& path);
// Reads the ReportDefinition of the Reports row named `reportName` from the open
// metadata database. No such row is an error (kNoCurrentRecord).
std::optional<QString> GetRepDefFromMeta(ErrorHandler& eh, engine::Database& meta,
                                         const QString& reportName);
// Opens the metadata database (the opener throws VlError on failure), then
// GetRepDefFromMeta.
using MetadataOpener = std::function<engine::Database&()>;
std::optional<QString> GetRepDefFromMetaDB(ErrorHandler& eh, const MetadataOpener& openMeta,
                                           const QString& reportName);

// Reads a report file, its header and checks it; on success publishes header and text
// into `current` and returns true. A refused header tells the user why and raises
// "Abort Open or New Report". The grid is not touched.
bool FileToSpread(ErrorHandler& eh, CurrentReport& current, const QString& path);
// The same for a central report.
bool MetaToSpread(ErrorHandler& eh, CurrentReport& current, const MetadataOpener& openMeta,
                  const QString& reportName);

// Pastes the published definition into the grid (3 + header.columns columns) and
// normalises it: data type words become codes, and for a `databaseType` other than
// "ACCESS" the blanks of table names (row 11 and the table part of the group cells) become
// "_". A group cell without "!!!" stops the load after the message "An error has been
// encountered in the formulation of a base table. ...". True when the load completed.
bool LoadSSFromRepDef(ErrorHandler& eh, grid::GridModel& grid, const CurrentReport& current,
                      const QString& databaseType);

// Appends the grid snapshot to a diagnostic log. `columns` is the report's N. When `ask`
// is set the user decides whether result rows are included.
void AddReportData(ErrorHandler& eh, QTextStream& out, const grid::GridModel& grid, int columns,
                   bool ask);
// Makes the handler's diagnostic log end with AddReportData of `grid`. The user is asked
// only for a bug report ("Report a Bug"). `grid` must outlive the handler's use of it.
void installReportDataWriter(ErrorHandler& eh, const grid::GridModel& grid,
                             std::function<int()> columns);

}  // namespace vl::reports
