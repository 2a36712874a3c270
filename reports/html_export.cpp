/*
 * Builds the whole page as one string and hands its bytes to the file writer. htmlPage appends the
 * parts in page order (head with style, title, group line, chart, table, definition), and a chart
 * or definition that is empty leaves no trace on the page. Text taken from the report goes through
 * append, which escapes it, while fixed markup and the SVG are added raw. writeHtml turns the
 * reason returned by writeFileSafely into an exception.
 */
#include "reports/html_export.h"

#include <QDir>

#include "app/errors.h"
#include "reports/report_definition.h"

namespace vl::reports {

namespace {

// The class names here (groups, chart, report, num, break, total, definition, section) are the
// ones htmlPage writes into its tags, so a name has to change in both places.
const char kStyle[] =
    "body{font-family:sans-serif;margin:1em;color:#000}"
    "h1{font-size:1.4em;margin:0 0 .2em}"
    "p.groups{margin:0 0 1em;color:#333}"
    "div.chart{margin:0 0 1em}div.chart svg{max-width:100%;height:auto}"
    "table.report{border-collapse:collapse}"
    "table.report th{position:sticky;top:0;background:#e6e6e6;text-align:left;"
    "vertical-align:bottom;padding:3px 8px;border-bottom:2px solid #555}"
    "table.report td{padding:2px 8px;white-space:nowrap}"
    "table.report td.num{text-align:right}"
    "table.report tr.break td{font-weight:bold;background:#f2f2f2;border-top:1px solid #999}"
    "table.report tr.total td{font-weight:bold;background:#e6e6e6;border-top:2px solid #555}"
    "details{margin-top:1.5em}table.definition td{padding:1px 8px;vertical-align:top}"
    "table.definition tr.section td{font-weight:bold;padding-top:.6em}";

// Escaping keeps a caption such as "A < B & C" as text; without it the browser would read the "<"
// as the start of a tag.
void append(QString& out, const QString& text) { out += text.toHtmlEscaped(); }

// Pads with zeros to six hexadecimal digits, so 0xFF gives "#0000ff". Six is a minimum width, so
// the value has to fit in 24 bits.
QString colourText(uint32_t rgb) { return QStringLiteral("#%1").arg(rgb, 6, 16, QLatin1Char('0')); }

// The SVG document without its XML declaration (not allowed inside a page).
QString inlineSvg(QString svg) {
    // Everything before the tag is dropped, a document type as well as the declaration. Text
    // without the tag gives an empty string, and the page then has no chart block.
    const int start = svg.indexOf(QLatin1String("<svg"));
    return start < 0 ? QString() : svg.mid(start);
}

}  // namespace

QByteArray htmlPage(const layout::ShownReport& t, const std::vector<DefinitionLine>& definition,
                    const QString& chartSvg) {
    QString out;
    // An estimate that only saves reallocations: 100 rows of 10 columns reserve 28000 + 4096 =
    // 32096 characters, and the string still grows when the page is longer.
    out.reserve(int(t.rows.size() * t.columns.size() * 28 + 4096));
    out += QLatin1String(
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<meta name=\"generator\" content=\"Velmora\">\n<title>");
    // Only the browser title falls back to "Report"; the heading in the body stays empty for a
    // report without a title.
    append(out, t.title.isEmpty() ? QStringLiteral("Report") : t.title);
    out += QLatin1String("</title>\n<style>");
    out += QLatin1String(kStyle);
    out += QLatin1String("</style>\n</head>\n<body>\n<h1>");
    append(out, t.title);
    out += QLatin1String("</h1>\n<p class=\"groups\">");
    append(out, t.groupLine);
    out += QLatin1String("</p>\n");
    const QString svg = inlineSvg(chartSvg);
    if (!svg.isEmpty()) {
        out += QLatin1String("<div class=\"chart\">\n");
        out += svg;
        out += QLatin1String("\n</div>\n");
    }

    out += QLatin1String("<table class=\"report\">\n<thead>\n<tr>");
    for (const layout::ShownColumn& c : t.columns) {
        out += QLatin1String("<th>");
        // Each line is escaped by itself so that the break between them stays markup: "Net\nSales"
        // becomes Net, a break, Sales.
        const QStringList lines = c.heading.split(QLatin1Char('\n'));
        for (int i = 0; i < lines.size(); ++i) {
            if (i) out += QLatin1String("<br>");
            append(out, lines[i]);
        }
        out += QLatin1String("</th>");
    }
    out += QLatin1String("</tr>\n</thead>\n<tbody>\n");
    for (const layout::ShownRow& row : t.rows) {
        // The grand total is tested first, so a row with both flags set gets the "total" style.
        out += row.grandTotal ? QLatin1String("<tr class=\"total\">")
               : row.breakRow ? QLatin1String("<tr class=\"break\">")
                              : QLatin1String("<tr>");
        for (size_t k = 0; k < row.cells.size(); ++k) {
            const layout::ShownCell& cell = row.cells[k];
            // Looks up the column by the cell's position, so a row may not hold more cells than
            // the report has columns. Numbers and dates in a row header column stay left-aligned
            // like its texts.
            const bool right =
                !t.columns[k].rowHeader && (cell.kind == layout::ShownCell::Kind::Number ||
                                            cell.kind == layout::ShownCell::Kind::Date);
            out += right ? QLatin1String("<td class=\"num\"") : QLatin1String("<td");
            // Colour 0 means no colour of its own: the cell then takes the black that the style
            // gives the body.
            if (cell.colour) {
                out += QLatin1String(" style=\"color:");
                out += colourText(cell.colour);
                out += QLatin1Char('"');
            }
            out += QLatin1Char('>');
            append(out, cell.shown);
            out += QLatin1String("</td>");
        }
        out += QLatin1String("</tr>\n");
    }
    out += QLatin1String("</tbody>\n</table>\n");

    if (!definition.empty()) {
        out += QLatin1String(
            "<details>\n<summary>Definition</summary>\n<table class=\"definition\">\n");
        for (const DefinitionLine& line : definition) {
            // A section line spans both columns and its value is not written.
            out += line.section ? QLatin1String("<tr class=\"section\"><td colspan=\"2\">")
                                : QLatin1String("<tr><td>");
            append(out, line.label);
            if (!line.section) {
                out += QLatin1String("</td><td>");
                append(out, line.value);
            }
            out += QLatin1String("</td></tr>\n");
        }
        out += QLatin1String("</table>\n</details>\n");
    }
    out += QLatin1String("</body>\n</html>\n");
    return out.toUtf8();
}

void writeHtml(const layout::ShownReport& table, const std::vector<DefinitionLine>& definition,
               const QString& path, const QString& chartSvg) {
    // Preset so that the exception carries a file error number even when writeFileSafely sets
    // none.
    int32_t number = errnum::kFileIo;
    const QString why = writeFileSafely(path, htmlPage(table, definition, chartSvg), &number);
    if (!why.isEmpty())
        throw VlError(number,
                      "The report could not be written to " + QDir::toNativeSeparators(path) +
                          ": " + why + ".",
                      QStringLiteral("Reports"));
}

}  // namespace vl::reports
