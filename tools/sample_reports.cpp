/*
 * Describes the sample's reports as small structs and turns each into definition text.
 * definitions() lists them, and compose() lays one out in a grid: labels in column 1, report-wide
 * values in column 2, then the row headers, the data columns and, further right, companion columns
 * for the data columns' atoms. writeSampleReports() writes the reports that have a file name
 * first, then stores the last one of the list in the metadata database, so the central report must
 * stay at the end.
 */
#include "tools/sample_reports.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <map>
#include <vector>

#include "app/errors.h"
#include "engine/engine.h"
#include "grid/grid_model.h"
#include "layout/setup_area.h"
#include "reports/report_definition.h"
#include "reports/text_codec.h"
#include "tools/sample.h"

namespace vl::sample {

namespace {

// The dimensions of "Retail Sales" in family order, with their default groups.
struct Dim {
    QString table;
    QString defaultGroup;
};
// An entry's position is the index that compose() passes to baseGroupRow and versusGroupRow, so
// reordering the list moves the groups to other rows of the grid.
const std::vector<Dim>& salesDimensions() {
    static const std::vector<Dim> dims = {{"PERIOD", "All Periods"},
                                          {"PRODUCT", "All Products"},
                                          {"STORE", "All Stores"},
                                          {"PROMOTION", "All Promotions"},
                                          {"CUSTOMER", "All Customers"}};
    return dims;
}

// Joins table, group name and key condition into one cell text. PERIOD with group 2023 gives
// PERIOD!!!2023***[PERIOD_KEY]=[PERIOD_KEY] followed by three backslashes, written as six in the
// source.
QString groupCell(const Dim& d, const QString& group) {
    return d.table + "!!!" + group + "***[" + d.table + "_KEY]=[" + d.table + "_KEY]\\\\\\";
}

// One row header column. The defaults serve every header here but PERIOD_DATE, which brings its
// own type and format.
struct Header {
    QString table;
    QString field;
    int type = 10;
    QString format = "0";
};

// One data column. A dimension missing from base falls back to its default group, while one
// missing from versus gets no versus cell. The versus companions appear only when compare is set.
struct Data {
    QString agg = "Sum";
    QStringList atoms;  // fact fields; empty for a column calculation
    QString field;      // row 12 when not the single atom
    QString atomCount;  // row 30 when not the atom number
    QString format = "#,##0";
    std::map<QString, QString> base;    // dimension -> group
    std::map<QString, QString> versus;  // dimension -> group
    QString compare;
    QString heading;  // row 25
};

// One report. An empty fileName keeps writeSampleReports() from writing a file for it.
struct Def {
    QString fileName;
    int number = 0;
    QString description;
    QString title;
    std::vector<Header> headers{};
    std::vector<Data> data{};
};

// Rows that row headers and data columns fill alike. Of these, a companion column gets just the
// status, which compose() sets itself.
void setCommonRows(grid::GridModel& g, int c) {
    using namespace layout::row;
    g.setText(c, kReverseFlag, layout::kFalse);
    g.setText(c, kHideFlag, layout::kFalse);
    g.setText(c, kSortPriority, "None");
    g.setText(c, kResetBy, "-1");
    g.setText(c, kBreakBy, "-1");
    g.setText(c, kStatus, layout::kStatusEmpty);
}

// Fills the grid from left to right, with c as the current report column, and lets the report code
// turn it into text. Row headers come before data columns, which fixes the column letters that a
// column calculation refers to.
QString compose(const Def& def) {
    using namespace layout::row;
    grid::GridModel g;
    const auto& dims = salesDimensions();
    const int a = static_cast<int>(def.headers.size());
    const int n = a + static_cast<int>(def.data.size());
    // The distance from a data column to its first companion and from one companion to the next.
    // It spans all n report columns plus the gap, so companions of different data columns do not
    // fall on each other.
    const int stride = n + layout::kCompanionGap;
    for (int r = 1; r <= layout::row::kLastLabelled; ++r) g.setText(1, r, layout::setupRowLabel(r));
    // The number is padded to five places: report 1 starts with four blanks, then "1: Sales by
    // region and department".
    g.setText(2, kReportDescriptor,
              QString::number(def.number).rightJustified(5, ' ') + ": " + def.description);
    g.setText(2, kVelmoraVersion, "2.056");
    g.setText(2, kDictionaryVersion, "2.056");
    g.setText(2, kDatabaseType, "ACCESS");
    g.setText(2, kDatabaseName, QString::fromLatin1(kWarehouseFile));
    g.setText(2, kFamily, kSalesFamily);
    g.setText(2, kReportTitle, def.title);
    g.setText(2, kNumberOfColumns, QString::number(n));
    g.setText(2, kNumberOfDimensions, QString::number(dims.size()));
    g.setText(2, kNumberOfAttributes, QString::number(a));
    g.setText(2, kPrintingSpecs, layout::PrintingSpecs::defaults("Times New Roman").toText());
    // Column 2 takes the bare group name, unlike the data columns, which take the full text from
    // groupCell().
    for (int d = 0; d < static_cast<int>(dims.size()); ++d)
        g.setText(2, layout::baseGroupRow(d), dims[d].defaultGroup);

    int c = layout::kFirstReportCol;
    for (const Header& h : def.headers) {
        g.setText(c, kTableName, h.table);
        g.setText(c, kFieldName, h.field);
        g.setText(c, kDataType, QString::number(h.type));
        g.setText(c, kFormatSpec, h.format);
        g.setText(c, kAtomCount, "1");
        setCommonRows(g, c);
        ++c;
    }
    for (const Data& dc : def.data) {
        const int m = static_cast<int>(dc.atoms.size());
        g.setText(c, kTableName, "SALES_FACT");
        // value(0) gives an empty string for an empty list, where an index would be out of range.
        g.setText(c, kFieldName, !dc.field.isEmpty() ? dc.field : dc.atoms.value(0));
        g.setText(c, kDataType, QString::number(engine::kNumber));
        g.setText(c, kAggregationType, dc.agg);
        g.setText(c, kCompareType, dc.compare);
        g.setText(c, kFormatSpec, dc.format);
        g.setText(c, kColumnHead, dc.heading);
        // A plain measure gets its number of atoms, "1" for DOLLAR_SALES. The margin overrides
        // this with its count and formula in one text.
        g.setText(c, kAtomCount, !dc.atomCount.isEmpty() ? dc.atomCount : QString::number(m));
        setCommonRows(g, c);
        // The base cell of one dimension for this column. In report 3 PRODUCT gives Beverages and
        // STORE gives West Region, while PERIOD, not listed there, gives All Periods.
        const auto baseOf = [&](const Dim& d) {
            auto it = dc.base.find(d.table);
            return groupCell(d, it == dc.base.end() ? d.defaultGroup : it->second);
        };
        // A column calculation has no atoms and works on other columns of the report, so it gets
        // no group cells.
        if (m > 0) {
            for (int d = 0; d < static_cast<int>(dims.size()); ++d) {
                g.setText(c, layout::baseGroupRow(d), baseOf(dims[d]));
                auto v = dc.versus.find(dims[d].table);
                if (v != dc.versus.end())
                    g.setText(c, layout::versusGroupRow(d), groupCell(dims[d], v->second));
            }
        }
        // One companion per atom, and a second set for the versus side of a comparison: the margin
        // has three, the growth column of report 4 has two. Without atoms the count is 0, so the
        // loop below does not run and its remainder by m cannot divide by zero.
        const int panels = dc.compare.isEmpty() ? m : 2 * m;
        for (int k = 1; k <= panels; ++k) {
            const int j = c + k * stride;
            g.setText(j, kTableName, "SALES_FACT");
            // The remainder starts the atoms again for the versus set: with one atom, k = 1 and k
            // = 2 both give atom 0.
            g.setText(j, kFieldName, dc.atoms[(k - 1) % m]);
            g.setText(j, kStatus, layout::kStatusEmpty);
            // Only the second set carries versus groups. In report 4 the companion for k = 1 holds
            // 2023 alone, and the one for k = 2 holds 2023 as base and 2022 as versus.
            const bool versusPanel = !dc.compare.isEmpty() && k > m;
            for (int d = 0; d < static_cast<int>(dims.size()); ++d) {
                g.setText(j, layout::baseGroupRow(d), baseOf(dims[d]));
                auto v = dc.versus.find(dims[d].table);
                if (versusPanel && v != dc.versus.end())
                    g.setText(j, layout::versusGroupRow(d), groupCell(dims[d], v->second));
            }
        }
        ++c;
    }
    // n counts the row headers and data columns only; the companions lie to the right of them.
    return reports::GetRepDefFromSS(g, n);
}

std::vector<Def> definitions() {
    std::vector<Def> out;
    {
        Def d{"rep00001.qry", 1, "Sales by region and department",
              "Sales by Region and Department"};
        d.headers = {{"STORE", "SALES_REGION"}, {"PRODUCT", "DEPARTMENT"}};
        Data sales;
        sales.atoms = {"DOLLAR_SALES"};
        sales.format = "$#,##0.00";
        Data units;
        units.atoms = {"UNIT_SALES"};
        d.data = {sales, units};
        out.push_back(d);
    }
    {
        Def d{"rep00002.qry", 2, "Margin by category", "Margin by Category"};
        d.headers = {{"PRODUCT", "CATEGORY"}};
        Data sales;
        sales.atoms = {"DOLLAR_SALES"};
        sales.format = "$#,##0.00";
        Data margin;
        margin.agg = "Calculation";
        // The formula's letters stand for the atoms in this order, so DOLLAR_SALES is listed again
        // as C. Sales of 100 and cost of 60 give (100-60)/100, shown as 40.00%.
        margin.atoms = {"DOLLAR_SALES", "DOLLAR_COST", "DOLLAR_SALES"};
        margin.field = "Margin";
        margin.atomCount = "3,(A-B)/C";  // as the family defines Margin
        margin.format = "0.00%";
        d.data = {sales, margin};
        out.push_back(d);
    }
    {
        Def d{"rep00003.qry", 3, "Beverages in the West by city", "Beverages in the West"};
        d.headers = {{"STORE", "CITY"}};
        Data sales;
        sales.atoms = {"DOLLAR_SALES"};
        sales.format = "$#,##0.00";
        sales.base = {{"PRODUCT", "Beverages"}, {"STORE", "West Region"}};
        d.data = {sales};
        out.push_back(d);
    }
    {
        Def d{"rep00004.qry", 4, "2023 versus 2022 by region", "2023 versus 2022 by Region"};
        d.headers = {{"STORE", "SALES_REGION"}};
        Data growth;
        growth.atoms = {"DOLLAR_SALES"};
        growth.format = "0.00%";
        growth.base = {{"PERIOD", "2023"}};
        growth.versus = {{"PERIOD", "2022"}};
        growth.compare = "Percent Difference";
        d.data = {growth};
        out.push_back(d);
    }
    {
        Def d{"rep00005.qry", 5, "Sales, cost and profit by department", "Sales, Cost and Profit"};
        d.headers = {{"PRODUCT", "DEPARTMENT"}};
        Data sales;
        sales.atoms = {"DOLLAR_SALES"};
        sales.format = "$#,##0.00";
        Data cost;
        cost.atoms = {"DOLLAR_COST"};
        cost.format = "$#,##0.00";
        Data profit;
        profit.agg = "Column Calculation";
        // Letters here count report columns, the row header included: DEPARTMENT is A. Another row
        // header in front would shift them and change the result.
        profit.field = "B-C";  // sales (column B) less cost (column C)
        profit.atomCount = "1";
        profit.format = "$#,##0.00";
        profit.heading = "Profit";
        d.data = {sales, cost, profit};
        out.push_back(d);
    }
    {
        Def d{"rep00006.qry", 6, "Daily sales in the 2023 holidays", "Holiday Sales 2023 by Day"};
        d.headers = {{"PERIOD", "PERIOD_DATE", 8, "mmm d, yyyy"}};
        Data sales;
        sales.atoms = {"DOLLAR_SALES"};
        sales.format = "$#,##0.00";
        sales.base = {{"PERIOD", "Holiday 2023"}};
        Data units;
        units.atoms = {"UNIT_SALES"};
        // Groups belong to a single data column, so the holiday group is repeated here; without it
        // the units would cover All Periods beside holiday sales.
        units.base = {{"PERIOD", "Holiday 2023"}};
        d.data = {sales, units};
        out.push_back(d);
    }
    {
        // The empty file name and the last place in the list go together: the file loop skips this
        // report, and the metadata step picks it as the last one.
        Def d{QString(), 7, "Units by brand for Gold loyalty customers", "Units by Brand"};
        d.headers = {{"PRODUCT", "BRAND"}};
        Data units;
        units.atoms = {"UNIT_SALES"};
        units.base = {{"CUSTOMER", "Gold Loyalty"}};
        d.data = {units};
        out.push_back(d);
    }
    return out;
}

}  // namespace

QList<SampleReport> sampleReports() {
    QList<SampleReport> out;
    for (const Def& d : definitions()) out.push_back({d.fileName, d.title, compose(d)});
    return out;
}

SampleReport wideReport() {
    Def d{"wide.qry", 8, "Sales measures by customer and product", "Sales Measures"};
    d.headers = {{"CUSTOMER", "CUSTOMER_ID"}, {"PRODUCT", "SKU"}};
    // Two aggregations times four atoms make eight data columns, the four sums first and then the
    // four maxima; with the two row headers that is ten columns.
    for (const char* agg : {"Sum", "Max"})
        for (const char* atom : {"DOLLAR_SALES", "UNIT_SALES", "DOLLAR_COST", "DISCOUNT_AMOUNT"}) {
            Data c;
            c.agg = agg;
            c.atoms = {atom};
            c.format = "#,##0.00";
            d.data.push_back(c);
        }
    return {d.fileName, d.title, compose(d)};
}

// Files come first, so a file that cannot be written ends the call before the metadata database is
// touched. Files written up to then stay.
void writeSampleReports(const QString& queryFolder, const QString& metadataPath, bool replace) {
    if (!QDir().mkpath(queryFolder))
        throw VlError(errnum::kPathNotFound, "Cannot create the report folder " + queryFolder,
                      "velmora-sample");
    const QList<SampleReport> reps = sampleReports();
    for (const SampleReport& r : reps) {
        if (r.fileName.isEmpty()) continue;
        const QString path = QDir(queryFolder).filePath(r.fileName);
        // replace governs the files only; the central report's row is written anew on each call
        // that gets that far.
        if (!replace && QFileInfo::exists(path)) continue;
        int32_t number = 0;
        // An empty text means success; otherwise it is the reason, and number carries the error
        // code for the exception.
        const QString why = reports::writeFileSafely(
            path, reports::encodeReportText(reports::reportFileContent(r.definitionText)), &number);
        if (!why.isEmpty())
            throw VlError(number, "Cannot write " + path + ": " + why, "velmora-sample");
    }
    const SampleReport& central = reps.back();
    // Qt keeps connections by name for the whole process, so a fresh name keeps this one from
    // replacing another that is in use.
    const QString name =
        "velmora-sample-reports-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QString error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(metadataPath);
        // SQLite creates a missing file on opening, so without the existence test a wrong path
        // would leave a new empty database behind.
        if (!QFileInfo::exists(metadataPath) || !db.open()) {
            error = "Cannot open the metadata database " + metadataPath;
        } else {
            QSqlQuery q(db);
            // Removing the old row first keeps the name from appearing twice. When there is none,
            // the statement still succeeds and the insert follows.
            q.prepare("DELETE FROM [Reports] WHERE [ReportName] = ?");
            q.addBindValue(kCentralReportName);
            bool ok = q.exec();
            if (ok) {
                q.prepare(
                    "INSERT INTO [Reports] ([ReportName], [FamilyName], [ReportDefinition], "
                    "[FamilyVersion]) VALUES (?, ?, ?, ?)");
                q.addBindValue(kCentralReportName);
                q.addBindValue(kSalesFamily);
                q.addBindValue(central.definitionText);
                q.addBindValue(QStringLiteral("2"));
                ok = q.exec();
            }
            if (!ok) error = "Cannot write the central report: " + q.lastError().text();
            q.finish();
            db.close();
        }
    }
    // The block above ends first because Qt wants no QSqlDatabase or QSqlQuery left on a
    // connection that is removed. Errors wait in a string until here, so the connection is also
    // dropped when a statement fails.
    QSqlDatabase::removeDatabase(name);
    if (!error.isEmpty()) throw VlError(errnum::kFileIo, error, "velmora-sample");
}

}  // namespace vl::sample
