#pragma once
// The report's definition in words, for the second sheet of a workbook and the
// definition section of a web page. Pure functions of the setup area; nothing fails.
#include <QString>
#include <QStringList>

#include <vector>

namespace vl::layout {
class ReportGrid;
}

namespace vl::reports {

// The report's definition in words, as label and value lines, for a reader who wants to
// know what the numbers are: family, database, title, the groups and studies of each
// dimension, the constraints line, then one block per report column (heading, source,
// function, comparison, display, format, sort, break rows, exception, hidden).
// `dimensionNames` names dimensions by index (missing names are read from the group cells).
struct DefinitionLine {
    QString label;
    QString value;
    bool section = false;  // a heading line of a block (value empty)
};
std::vector<DefinitionLine> definitionInWords(const layout::ReportGrid& grid,
                                              const QString& groupLine,
                                              const QStringList& dimensionNames = {});

// An exception definition ("1,10,0,,1,R,0,0") in words ("Top 10; restricted to exception
// values; high values red"); "" for none.
QString exceptionInWords(const QString& definition);

}  // namespace vl::reports
