#pragma once
// The sample warehouse's saved reports: six local report files (rep00001.qry ...
// rep00006.qry) for the "Retail Sales" family and one central report in the metadata
// table Reports ("Units by Brand"). Together they show row headers from several
// dimensions, a calculated measure, named groups, a versus group with a comparison, a
// column calculation and a date row header.
//
// The definitions are composed in a report grid as the column building writes them (a
// row header per dimension field, a data column with its companion columns and group
// cells) and written with the report file writer, so they are what the reader accepts.
//
// writeSampleReports() writes the files into `queryFolder` (created when missing;
// existing files of these names are kept unless `replace`) and the central report into
// the metadata database at `metadataPath` (replacing a row of the same name). Throws
// vl::VlError when a file or the metadata database cannot be written.
#include <QString>
#include <QStringList>

namespace vl::sample {

struct SampleReport {
    QString fileName;  // empty for the central report
    QString title;
    QString definitionText;
};

// The definitions, local ones first, the central one last.
QList<SampleReport> sampleReports();
inline const QString kCentralReportName = QStringLiteral("Units by Brand");

// A report of 10 columns (customer and product, then four measures' sums and maxima)
// whose result on a sample of 12,000 sales or more is larger than the grid: not one of
// the sample's reports (writeSampleReports leaves it out), for measuring a full grid.
SampleReport wideReport();

void writeSampleReports(const QString& queryFolder, const QString& metadataPath,
                        bool replace = false);

}  // namespace vl::sample
