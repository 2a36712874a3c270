#pragma once
// A report as one self-contained web page: no external style sheet, script, font or
// image, so that the file can be mailed or put on any web server as it is.
//
// The page holds the title, the group line, the chart as inline SVG when the report has
// one, and the table: headings with their line breaks in a heading row that stays in
// view while the table scrolls (sticky), every cell's text as the grid shows it, numbers
// right-aligned, break rows and the grand total bold on a shaded background, exception
// colours as the text colour of the cell. A closed "Definition" section below the table
// lists the report's definition in words.
//
// Errors. writeHtml throws VlError (errnum::kFileIo or the file error's number, module
// "Reports") when the file cannot be written; an existing file of that name stays.
#include <QByteArray>
#include <QString>

#include <vector>

#include "layout/shown_report.h"
#include "reports/definition_words.h"

namespace vl::reports {

// The page as UTF-8 bytes. `chartSvg` is an SVG document (its XML declaration is left
// out on the page) or empty for none.
QByteArray htmlPage(const layout::ShownReport& table, const std::vector<DefinitionLine>& definition,
                    const QString& chartSvg = {});

void writeHtml(const layout::ShownReport& table, const std::vector<DefinitionLine>& definition,
               const QString& path, const QString& chartSvg = {});

}  // namespace vl::reports
