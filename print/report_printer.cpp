/*
 * Lays the report grid out on pages and draws them through a PrintSurface. printReportPages()
 * builds a Pager for one run, which measures the columns, shrinks the fonts to fit and walks the
 * grid in bands of rows, each band spread over as many pages as its columns need. The font sizes
 * it ends with are returned in PrintOutcome. The remaining functions prepare what a job needs:
 * page geometry, constraints line, date text and heading lines.
 */
#include "print/report_printer.h"

#include <QLocale>

#include <algorithm>

#include "app/utility.h"
#include "layout/report_grid.h"
#include "layout/sort_break_exception.h"

namespace vl::print {

namespace {

// One report column as printed: its grid column, printed width and kind.
struct PrintColumn {
    int col = 0;
    double width = 0;
    bool rowHeader = false;
    bool hidden = false;
};

// State of one print run. The constructor fixes the page edges and the column list; fitColumns()
// on page 1 settles the font sizes and widths that later pages reuse. Grid, job and surface are
// references and must outlive run(). columns_ must not be resized while a page is printed, because
// pageColumns() hands out pointers into it.
class Pager {
  public:
    Pager(layout::ReportGrid& grid, const PrintJob& job, PrintSurface& s)
        : grid_(grid),
          job_(job),
          s_(s),
          headingSize_(job.specs.columnHeadingSize),
          bodySize_(job.specs.bodySize) {
        const PageGeometry& g = job.page;
        m_ = job.specs.marginPoints;
        off_ = g.textOffset;
        left_ = m_ - off_;
        right_ = g.pageWidth - m_;
        // With height 792, margin 36, footer size 8 and no offset the footer's top is 748, so it
        // ends at the bottom margin.
        footerY_ = g.pageHeight - m_ - job.specs.footerSize - off_;
        firstRow_ = layout::row::kFirstResult;
        lastRow_ = grid.model().lastUsedRow();
        headingLinesInBlock_ = grid.CountRowZeroPrintLines();
        for (int c = layout::kFirstReportCol; c <= grid.lastReportCol(); ++c) {
            PrintColumn pc;
            pc.col = c;
            pc.rowHeader = c < grid.firstDataCol();
            pc.hidden = grid.GetHideFlag(c) == layout::kTrue;
            columns_.push_back(pc);
        }
    }

    // Goes across before going down: if 40 rows fit and the columns need two pages, rows 1 to 40
    // print on both, then the next band starts at row 41 with the first data column again.
    // Row-header columns repeat on each page.
    PrintOutcome run(const std::function<bool()>& interruptRequested) {
        PrintOutcome out;
        int pageFirstRow = firstRow_;
        int firstPrintable = grid_.firstDataCol();
        // The pages beside a band's first page print exactly its rows, even where their
        // shorter heading block would leave room for more: otherwise the rows gained would
        // never print in the band's first columns.
        int bandLastRow = 0;
        for (int page = 1;; ++page) {
            // Asked before a page is started, so an interrupt leaves no half-drawn page; the pages
            // already done still go out through endDocument().
            if (interruptRequested && interruptRequested()) {
                out.interrupted = true;
                break;
            }
            if (page > 1) s_.newPage();
            out.pages = page;
            footer(page);
            double blockTop = 0;
            if (page == 1) {
                blockTop = firstPageTop(out);
                fitColumns();
            } else {
                blockTop = m_ + headingSize_ - off_;
            }
            int leftover = 0;
            const std::vector<const PrintColumn*> cols = pageColumns(firstPrintable, &leftover);
            const double ruleY = headings(cols, blockTop);
            double y = ruleY + 0.75 * headingSize_;
            // Stays one before the first row when the grid has no result rows, so the headings
            // still print and the loop ends.
            int lastPrinted = pageFirstRow - 1;
            if (lastRow_ >= firstRow_) {
                s_.setFont(job_.specs.fontName, bodySize_);
                for (int r = pageFirstRow;; ++r) {
                    printRow(cols, r, y);
                    lastPrinted = r;
                    y += 1.25 * headingSize_;
                    // Tested after a row is printed, so a page takes at least one and the run
                    // moves on. With the footer at 748 and body size 10, the first y beyond 728
                    // ends the page.
                    if (r >= lastRow_ || (bandLastRow && r >= bandLastRow) ||
                        y > footerY_ - 2 * bodySize_)
                        break;
                }
            }
            // Leftover columns keep pageFirstRow and stop at the row just printed; only when the
            // band's columns are done does the next band begin below it.
            if (leftover) {
                firstPrintable = leftover;
                bandLastRow = lastPrinted;
            } else if (lastPrinted < lastRow_) {
                pageFirstRow = lastPrinted + 1;
                firstPrintable = grid_.firstDataCol();
                bandLastRow = 0;
            } else {
                break;
            }
        }
        // Asked only after a complete run. The drawing area starts at the top margin and ends one
        // footer size above the footer.
        if (!out.interrupted && job_.extraPage.wanted && job_.extraPage.draw &&
            job_.extraPage.wanted()) {
            s_.newPage();
            ++out.pages;
            footer(out.pages);
            const double top = m_;
            job_.extraPage.draw(s_, left_, top, right_ - left_,
                                footerY_ - job_.specs.footerSize - top);
        }
        s_.endDocument();
        out.columnHeadingSize = headingSize_;
        out.bodySize = bodySize_;
        out.constraintsSize = constraintsSize_;
        return out;
    }

  private:
    // Changes the surface's font, so whatever prints next has to set its own.
    void footer(int page) {
        s_.setFont(job_.specs.fontName, job_.specs.footerSize);
        PrintLeft(s_, QStringLiteral("Printed: ") + printedDate(job_.printedOn), left_, footerY_);
        PrintCentred(s_, job_.title, job_.page.pageWidth / 2 - off_, footerY_);
        PrintRight(s_, QStringLiteral("Page %1").arg(page), right_ - off_, footerY_);
    }

    // Title and constraints line; returns the top of the heading block.
    double firstPageTop(PrintOutcome& out) {
        const PrintSpecs& sp = job_.specs;
        const double centre = job_.page.pageWidth / 2 - off_;
        const double titleY = m_ + sp.headerSize + job_.page.belowHeaderSpace - off_;
        s_.setFont(sp.fontName, sp.titleSize);
        PrintCentred(s_, job_.title, centre, titleY);
        const double lineY = titleY + 1.5 * sp.titleSize;
        const double room = job_.page.pageWidth - 2.0 * m_;
        double size = sp.titleSize;
        s_.setFont(sp.fontName, size);
        // Steps down by one point: from 14 with a smallest size of 8 it can reach 8 and no less. A
        // line still too wide then prints beyond the margins.
        while (s_.textWidth(job_.constraintsLine) > room && size - 1 >= job_.page.smallestSize) {
            size -= 1;
            s_.setFont(sp.fontName, size);
        }
        constraintsSize_ = size;
        PrintCentred(s_, job_.constraintsLine, centre, lineY);
        (void)out;
        return lineY + job_.page.constraintsToHeadings;
    }

    // A width is the widest of the heading in the heading font and the result cells in the body
    // font, so it has to be taken again after each change of size. Hidden columns keep 0.
    void measure() {
        const int lastRow = lastRow_;
        for (PrintColumn& pc : columns_) {
            if (pc.hidden) continue;
            s_.setFont(job_.specs.fontName, headingSize_);
            double w = s_.textWidth(grid_.cellText(pc.col, layout::row::kHeading));
            s_.setFont(job_.specs.fontName, bodySize_);
            for (int r = firstRow_; r <= lastRow; ++r)
                w = std::max(w, s_.textWidth(grid_.cellText(pc.col, r)));
            pc.width = w;
        }
    }

    // Shrinks the heading and body fonts until the row-header columns and the widest data
    // column fit across the page (never below the smallest size).
    void fitColumns() {
        const double room = job_.page.pageWidth - 2.0 * m_;
        for (;;) {
            measure();
            double total = 0;
            double widestData = 0;
            for (const PrintColumn& pc : columns_) {
                if (pc.hidden) continue;
                if (pc.rowHeader)
                    total += pc.width + job_.specs.columnGap;
                else
                    widestData = std::max(widestData, pc.width);
            }
            // Only the widest data column counts, as pageColumns() can move the others to further
            // pages.
            total += widestData;
            if (total <= room) return;
            // Both sizes step and stop together: from 10 and 9 with a smallest size of 8 they end
            // at 9 and 8.
            if (headingSize_ - 1 < job_.page.smallestSize || bodySize_ - 1 < job_.page.smallestSize)
                return;
            headingSize_ -= 1;
            bodySize_ -= 1;
        }
    }

    // The columns of a page: every row-header column, then the data columns from
    // `firstPrintable` while they fit. The first data column that does not fit goes into
    // *leftover (0 when all fit). At least one data column is taken per page so that a
    // column wider than the page still prints.
    std::vector<const PrintColumn*> pageColumns(int firstPrintable, int* leftover) {
        std::vector<const PrintColumn*> cols;
        *leftover = 0;
        double x = left_;
        bool dataTaken = false;
        for (const PrintColumn& pc : columns_) {
            if (pc.hidden) continue;
            if (!pc.rowHeader && pc.col < firstPrintable) continue;
            // With right_ at 576, a data column 100 wide at x 500 moves to the next page, unless
            // it is the first data column on this one.
            if (x + pc.width > right_ && (pc.rowHeader || dataTaken)) {
                if (!pc.rowHeader) {
                    *leftover = pc.col;
                    break;
                }
                continue;  // a row header that does not fit is not printed
            }
            cols.push_back(&pc);
            if (!pc.rowHeader) dataTaken = true;
            x += pc.width + job_.specs.columnGap;
        }
        return cols;
    }

    // Prints the heading block and the rule under it; returns the rule's position.
    double headings(const std::vector<const PrintColumn*>& cols, double top) {
        const double size = headingSize_;
        s_.setFont(job_.specs.fontName, size);
        const int block = headingLinesInBlock_;
        double x = left_;
        for (const PrintColumn* pc : cols) {
            const QStringList lines = headingLines(grid_.cellText(pc->col, layout::row::kHeading));
            // Aligns headings at the bottom of the block: in a block of 3, a one-line heading gets
            // first = 3 and a three-line heading first = 1.
            const int first = block - static_cast<int>(lines.size()) + 1;
            for (int i = 0; i < lines.size(); ++i)
                PrintLeft(s_, lines[i], x, top + (first + i) * size - off_);
            x += pc->width + job_.specs.columnGap;
        }
        // With top 100, size 10, a block of 2 and no offset, the last heading line is at 120 and
        // the rule at 135.
        const double ruleY = top + block * size - off_ + 1.5 * size;
        PrintRule(s_, left_, ruleY, right_, job_.page.ruleWidth);
        return ruleY;
    }

    void printRow(const std::vector<const PrintColumn*>& cols, int r, double y) {
        // A break or total row stands apart as on screen: a thin rule above it, bold text.
        const bool emphasised = grid_.cellText(1, r) == layout::kBreakMark;
        if (emphasised) {
            PrintRule(s_, left_, y - 0.125 * headingSize_, right_, job_.page.ruleWidth / 2);
            s_.setBold(true);
        }
        double x = left_;
        for (const PrintColumn* pc : cols) {
            const QString text = grid_.cellText(pc->col, r);
            // Exception colours print as the grid shows them.
            const unsigned colour = grid_.model().textColor(pc->col, r);
            // 0 stands for no special colour. A colour set here is undone after the cell, since
            // the surface keeps it for later texts.
            if (colour) s_.setTextColor(colour);
            if (pc->rowHeader)
                PrintLeft(s_, text, x, y);
            else
                PrintRight(s_, text, x + pc->width, y);
            if (colour) s_.setTextColor(0);
            x += pc->width + job_.specs.columnGap;
        }
        // The body font is set once per page, so bold must be taken back before the next row.
        if (emphasised) s_.setBold(false);
    }

    layout::ReportGrid& grid_;
    const PrintJob& job_;
    PrintSurface& s_;
    double headingSize_;
    double bodySize_;
    double constraintsSize_ = 0;
    double m_ = 0, off_ = 0, left_ = 0, right_ = 0, footerY_ = 0;
    int firstRow_ = 0, lastRow_ = 0;
    int headingLinesInBlock_ = 0;
    std::vector<PrintColumn> columns_;
};

}  // namespace

PageGeometry pageGeometry(const PrintDefaults& d) {
    PageGeometry g;
    g.pageWidth = d.pageWidth;
    g.pageHeight = d.pageHeight;
    g.belowHeaderSpace = d.belowHeaderSpace;
    g.constraintsToHeadings = d.constraintsToHeadings;
    g.textOffset = d.textOffset;
    g.ruleWidth = 2.0 * d.halfRuleWidth;
    return g;
}

QString constraintsLine(const std::vector<DimensionConstraint>& dims) {
    QString list;
    for (const DimensionConstraint& d : dims) {
        QString text = d.baseGroup;
        if (!d.study.isEmpty()) text += QStringLiteral(" in ") + d.study;
        // The study is added before the comparison, so "Adults in S1" is left out only when
        // defaultGroup names the study too. If nothing remains, the line reads "No Constraints".
        if (text != d.defaultGroup) list = AddStr(list, text, QStringLiteral(", "));
    }
    return list.isEmpty() ? QStringLiteral("No Constraints") : QStringLiteral("for ") + list;
}

QString printedDate(const QDate& d) {
    // The fixed locale keeps day and month names in English whatever the desktop's language.
    return QLocale(QLocale::English, QLocale::UnitedStates)
        .toString(d, QStringLiteral("dddd, MMMM dd, yyyy"));
}

QStringList headingLines(const QString& heading) {
    QString t = heading;
    // CR LF goes first, or it would count as two line ends. An empty heading still gives one empty
    // line.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\r"));
    t.replace(QLatin1Char('\n'), QLatin1Char('\r'));
    return t.split(QLatin1Char('\r'));
}

PrintOutcome printReportPages(layout::ReportGrid& grid, const PrintJob& job, PrintSurface& s,
                              const std::function<bool()>& interruptRequested) {
    Pager pager(grid, job, s);
    return pager.run(interruptRequested);
}

}  // namespace vl::print
