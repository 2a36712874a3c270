#pragma once
// A report as an Excel workbook (.xlsx), written with libxlsxwriter.
//
// Sheet "Report": the title (bold) and the group line above, a blank row, the column
// headings as text with their line breaks (wrapped, bold), then one row per result row.
// Row headers are text, or dates for date row headers; every data cell that holds a
// number is a number cell whose number format is the column's display format (a percent
// cell holds the fraction, 0.0427 shown as 4.27%); cells that hold no number are text.
// Break and total rows are bold; exception colours become cell fills (with white text);
// column widths follow the grid's; the panes are frozen under the headings and right of
// the row headers.
// Sheet "Definition": the report's definition in words (export_table.h).
//
// Errors. writeXlsx throws VlError (errnum::kFileIo, module "Reports") when the workbook
// cannot be written; an existing file of that name stays as it was.
#include <QString>

#include <vector>

#include "layout/shown_report.h"
#include "reports/definition_words.h"

namespace vl::reports {

// The spreadsheet number format of a Format Spec: numeric and date specs are the same
// pattern language; "R" specs put a literal "R " before the number; a spec outside the
// format table shows two decimals, as the grid does.
QString xlsxNumberFormat(const QString& formatSpec);

// The spreadsheet column width (in widths of a "0") of a grid width in twips.
double xlsxColumnWidth(int twips);

// The first sheet's rows above the headings (title, group line, blank).
inline constexpr int kXlsxHeadingRow = 3;  // 0-based: the headings are the 4th row

void writeXlsx(const layout::ShownReport& table, const std::vector<DefinitionLine>& definition,
               const QString& path);

}  // namespace vl::reports
