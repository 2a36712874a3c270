#pragma once
// A sample warehouse read as the "Retail Sales" family (dimensions PERIOD, PRODUCT, STORE,
// PROMOTION, CUSTOMER), a report grid, and a browser over it, with every message box
// answered by the scripted interaction.
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

#include <memory>

#include "groups/browser_logic.h"
#include "groups/studies.h"
#include "layout/report_grid.h"
#include "tests/metadata/meta_fixture.h"

namespace vltest {

// The rows of the first column of a query on a SQLite file, as texts.
inline QStringList sqliteColumn(const QString& path, const QString& sql) {
    QStringList out;
    const QString name = QUuid::createUuid().toString();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(path);
        db.open();
        QSqlQuery q(db);
        q.exec(sql);
        while (q.next()) out << q.value(0).toString();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return out;
}

inline std::vector<qint64> toKeys(const QStringList& texts) {
    std::vector<qint64> out;
    for (const QString& t : texts) out.push_back(t.toLongLong());
    return out;
}

// The study commands' window: what they asked of it.
struct RecordingStudyView final : vl::StudyView {
    void refreshStudies(int dimension) override { refreshed.push_back(dimension); }
    void selectStudiesTab(int dimension) override { tabs.push_back(dimension); }
    void fillInGroupPanel() override { ++groupPanels; }
    void runReport() override { ++runs; }
    std::vector<int> refreshed, tabs;
    int groupPanels = 0, runs = 0;
};

struct GroupsFixture {
    explicit GroupsFixture(const QString& dir, int64_t rows = 50)
        : meta(dir, true, rows), grid(*meta.handler) {}

    bool read() {
        if (!meta.read(vl::sample::kSalesFamily)) return false;
        grid.setDimensionCount(meta.model.dimensionCount());
        for (int d = 0; d < meta.model.dimensionCount(); ++d)
            grid.setBaseGroupCell(2, d, meta.model.dimensions[d].defaultGroup);
        return true;
    }
    vl::BrowserServices browserServices() {
        return vl::BrowserServices{
            *meta.handler, meta.app, meta.settings, *meta.connection, meta.model,
            &grid,         {},       widths};
    }
    vl::StudyServices studyServices() {
        return vl::StudyServices{*meta.handler, meta.app, *meta.connection, meta.model,
                                 &grid,         {},       studyView};
    }
    std::unique_ptr<vl::BrowserLogic> browser(int dimension) {
        auto b = std::make_unique<vl::BrowserLogic>(browserServices());
        b->Form_Load(dimension);
        return b;
    }
    // The next StudyDefn dialog is answered with a name and a description and OK.
    void nameStudy(const QString& name, const QString& description) {
        meta.ui.onForm("StudyDefn", [this, name, description](vl::NamedForm& form) {
            auto& l = dynamic_cast<vl::StudyDefnForm&>(form).logic();
            l.tableName = name;
            l.description = description;
            return l.pressOK(meta.ui) ? 1 : 0;
        });
    }
    QStringList column(const QString& sql) { return sqliteColumn(meta.warehouse(), sql); }
    QStringList messages() const {
        QStringList out;
        for (const QString& m : meta.ui.messages()) out << m;
        return out;
    }

    MetaFixture meta;
    vl::layout::ReportGrid grid;
    RecordingStudyView studyView;
    // The browser's box widths: every character 105 twips.
    vl::grid::FixedWidthMeasurer widths{105};
};

// Double-clicks the field `field` in the FIELDS list of the browser.
inline void addField(vl::BrowserLogic& b, const QString& field) {
    b.DimensionList_Click(static_cast<int>(b.listEntries().indexOf(field)));
    b.DimensionList_DblClick();
}

// Clicks the value `value` in box `box` and applies it with a double click.
inline void pickValue(vl::BrowserLogic& b, int box, const QString& value) {
    b.Attribute_Click(box, static_cast<int>(b.boxes()[box].values.indexOf(value)));
    b.Attribute_DblClick(box);
}

}  // namespace vltest
