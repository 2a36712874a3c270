#pragma once
// Copy Report: the results of the report as delimited text, to the clipboard or to a
// file. The whole result area or the selected cells, with or without the column headings
// and the row-header (attribute) columns, tab- or comma-delimited.
//
// The text builders are pure functions of the grid. DoCopyReport and copyReportToFile run
// under the error protocol (procedure "DoCopyReport", module "Reports"): a file that
// cannot be written (the earlier file of that name stays as it was) or a clipboard that
// refuses the text is handed to the ErrorHandler, and the functions return false.
//
// The comma format is CSV: headings and text fields are quoted with embedded quotes
// doubled; number and date fields lose their "," and ";" (thousands separators) and are
// written unquoted.
//
// In every format a text that begins with "=", "+", "-" or "@" is written after an
// apostrophe, so that a spreadsheet opening the copy does not run it as a formula;
// numbers (also negative ones) are written as they are. A file copy is created for its
// owner only (an existing file keeps its mode) and never replaces a report file (.qry).
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

#include "app/app_state.h"
#include "app/error_handler.h"
#include "grid/grid_model.h"
#include "ui/interaction.h"

namespace vl::reports {

enum class CopyHeaders { ColumnAndRow = 0, ColumnOnly = 1, RowOnly = 2, None = 3 };
enum class CopyScope { Selection = 0, EntireReport = 1 };
enum class CopyDestination { Clipboard = 0, File = 1 };
// Xlsx and Html write a file of another kind (reports/report_export.h); to the clipboard
// every format copies tab-delimited text.
enum class CopyFormat { Tab = 0, Comma = 1, Xlsx = 2, Html = 3 };

struct CopyOptions {
    CopyHeaders headers = CopyHeaders::ColumnAndRow;
    CopyScope scope = CopyScope::EntireReport;
    CopyDestination destination = CopyDestination::Clipboard;
    CopyFormat format = CopyFormat::Tab;
    QString fileName;
};

// The counts of the report in the grid: N report columns, A of them row headers.
struct ReportShape {
    int columns = 0;     // N
    int attributes = 0;  // A
};

// The name typed completed for a file copy: without a "." it gets ".txt" (tab format) or
// ".prn" (comma format). A workbook's name always ends in ".xlsx" and a web page's in
// ".html" (or ".htm"): the extension is appended when it is not there.
QString completeCopyFileName(const QString& typed, CopyFormat format);

// Writes the report at `path` as a workbook or a web page; true when written. The
// program attaches the writers (reports/report_export.h); failures go through the error
// protocol inside it.
using CopyFileExporter = std::function<bool(CopyFormat format, const QString& path)>;

// The greatest number of lines of the headings in row 72 over the report columns.
int CountRowZeroPrintLines(const grid::GridModel& grid, int columns);

// The cells a copy takes: data columns firstCol..lastCol (none when lastCol < firstCol),
// result rows firstRow..lastRow (none when lastRow < firstRow).
struct CopyBlock {
    int firstCol = 0;
    int lastCol = -1;
    int firstRow = 0;
    int lastRow = -1;
    int rowCount() const { return lastRow >= firstRow ? lastRow - firstRow + 1 : 0; }
};
CopyBlock chooseCopyBlock(const grid::GridModel& grid, ReportShape shape, CopyScope scope);

// One output line: its fields and the grid column of each (0 for a heading field).
struct CopyLine {
    QStringList fields;
    std::vector<int> cols;
    bool heading = false;
};
// The heading lines (none for headers option 2 and 3) and the data lines of a copy.
std::vector<CopyLine> copyHeadingLines(const grid::GridModel& grid, ReportShape shape,
                                       const CopyBlock& block, CopyHeaders headers);
CopyLine copyDataLine(const grid::GridModel& grid, ReportShape shape, const CopyBlock& block,
                      int row, CopyHeaders headers);

// A line as written: TAB-joined, or converted to CSV for the comma format.
QString formatCopyLine(const grid::GridModel& grid, const CopyLine& line, CopyFormat format);

// The clipboard limit: after the data line that makes the text longer than this, no
// more rows are added.
inline constexpr int kClipboardLimit = 32000;

struct ClipboardCopy {
    QString text;  // lines ending with CR LF, always tab-delimited
    int rowsCopied = 0;
    int rowsInBlock = 0;
    bool clipped = false;  // rows were left out at the limit
};
ClipboardCopy buildClipboardText(const grid::GridModel& grid, ReportShape shape,
                                 const CopyOptions& options);
// "Your selection has been clipped at line ..." for a clipped copy.
QString clipboardLimitMessage(int rowsCopied, int rowsInBlock);

// The content of a file copy: heading and data lines, each ending with CR LF.
QString buildFileText(const grid::GridModel& grid, ReportShape shape, const CopyOptions& options);

// Where a clipboard copy goes. setText throws VlError when the clipboard refuses it.
class ClipboardSink {
  public:
    virtual ~ClipboardSink() = default;
    virtual void setText(const QString& text) = 0;
};

// The desktop's clipboard (QGuiApplication::clipboard). Refuses when the program has no
// GUI application object.
class SystemClipboard : public ClipboardSink {
  public:
    void setText(const QString& text) override;
};

// Copies with the given options. A clipped clipboard copy shows clipboardLimitMessage.
// True when the text reached its destination. A file copy in the Xlsx or Html format goes
// to `exporter` (without one it fails through the error protocol).
bool DoCopyReport(ErrorHandler& eh, const grid::GridModel& grid, ReportShape shape,
                  const CopyOptions& options, ClipboardSink& clipboard,
                  const CopyFileExporter& exporter = {});

// Writes the report to `path` as a file copy with the headers, scope and format of
// `options` (its destination and file name are ignored; `path` is used as given). For the
// batch runs and the command line. True when written.
bool copyReportToFile(ErrorHandler& eh, const grid::GridModel& grid, ReportShape shape,
                      const CopyOptions& options, const QString& path);

// The logic of the dialog "CopyReport". The form mirrors `options` and forwards its
// events; OK and Cancel set the current operation, which mnuCopyReport_Click reads.
class CopyReportLogic {
  public:
    explicit CopyReportLogic(AppState& app) : app_(app) {}

    // Dialog load: the defaults (headers 0, entire report, clipboard, tab, no name).
    void load();
    // The focus entered the file name box: the destination becomes the file.
    void fileNameFocused();
    // A format was chosen; a workbook or a web page goes to a file.
    void formatChosen(CopyFormat format);
    // OK: completes the file name (a name without a folder is taken in `folder`) and
    // sets the current operation "OKCopyReport".
    void ok();
    // Cancel: sets the current operation "CancelCopyReport".
    void cancel();

    CopyOptions options;
    // The folder of file names typed without one; empty: the current directory.
    QString folder;

  private:
    AppState& app_;
};

// The menu command "&Copy Report": records the action, shows `form` (bound to `logic`)
// and, unless the dialog was cancelled, copies. True when something was copied.
bool mnuCopyReport_Click(ErrorHandler& eh, CopyReportLogic& logic, NamedForm& form,
                         const grid::GridModel& grid, ReportShape shape, ClipboardSink& clipboard,
                         const CopyFileExporter& exporter = {});

}  // namespace vl::reports
