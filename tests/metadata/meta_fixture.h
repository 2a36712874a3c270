/*
 * Builds a throwaway warehouse and metadata file in a fresh folder and wires the error handler,
 * metadata store and connection to one shared set of state objects. A test may first damage the
 * files through the SQLite helpers, then calls read, which opens both workspaces, names the family
 * in the app state and runs readfamily. Results land in the model, the date field table and the
 * recording display, while messages land in the scripted interaction. Because the parts share the
 * settings, a path changed after construction is seen by the next call.
 */
#pragma once
// A metadata store, connection and family model over the sample warehouse, with the
// error protocol answering through a scripted interaction.
#include <QDir>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>

#include <memory>

#include "app/error_handler.h"
#include "connection/connection.h"
#include "engine/engine.h"
#include "engine/workgroup.h"
#include "metadata/meta_handler.h"
#include "metadata/readfamily.h"
#include "tests/support/test_env.h"
#include "tools/sample.h"
#include "ui/scripted_interaction.h"

namespace vltest {

struct RecordingDisplay : vl::FamilyDisplay {
    QString family, caption;
    int drawn = 0;
    // Stays -1 until the first draw, so a draw with a count of 0 can be told from no draw.
    int drawnCount = -1;
    void setReportFamily(const QString& f) override { family = f; }
    void setFactCaption(const QString& c) override { caption = c; }
    void drawschema(const vl::FamilyModel&, int count, bool, int) override {
        ++drawn;
        drawnCount = count;
    }
};

// Runs `sql` on a SQLite file directly (to prepare broken inputs).
inline void sqliteExec(const QString& path, const QStringList& statements) {
    // A fresh name keeps this connection from replacing one that is already registered with Qt.
    const QString name = QUuid::createUuid().toString();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(path);
        db.open();
        for (const QString& s : statements) QSqlQuery(db).exec(s);
        db.close();
    }
    // Qt requires the handle and its queries to be gone before the connection is removed, which is
    // why they live in the inner block.
    QSqlDatabase::removeDatabase(name);
}

inline QStringList sqliteTables(const QString& path) {
    QStringList out;
    const QString name = QUuid::createUuid().toString();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(path);
        db.open();
        // By default this lists ordinary tables, without views or SQLite's own system tables. The
        // result is copied out before the connection closes.
        out = db.tables();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return out;
}

struct MetaFixture {
    // With sideTables false the sample lacks its group tables and STUDY_DICT, so a test can tell
    // whether a read created them.
    explicit MetaFixture(const QString& dirName, bool sideTables = true, int64_t rows = 500) {
        folder = freshDir(dirName);
        vl::sample::SampleOptions o;
        o.folder = folder;
        o.factRows = rows;
        o.sideTables = sideTables;
        vl::sample::generate(o);
        // Despite the extension this is a SQLite file, so sqliteExec can edit it directly.
        settings.metadataPath = folder + "/VLMETA.MDB";
        settings.systemDB = folder + "/NodalGrp.MDW";
        settings.localQueryPath = folder;
        app.applicationFolder = folder;
        engine = vl::engine::createEngine();
        engine->setSystemDB(settings.systemDB);
        handler = std::make_unique<vl::ErrorHandler>(app, settings, install, errors, ui);
        meta = std::make_unique<vl::MetaHandler>(*engine, *handler, app, settings, install);
        connection = std::make_unique<vl::Connection>(*engine, *handler, app, install);
    }
    vl::FamilyServices services() {
        // The status callback holds a pointer to the fixture, so the returned services must not
        // outlive it.
        return vl::FamilyServices{
            *handler,   app,         ui,
            *meta,      *connection, model,
            dateFields, &display,    [this](const QString& s) { status << s; }};
    }
    // Opens the workspaces and reads a family.
    bool read(const QString& family) {
        meta->OpenMetaWkSpc();
        connection->OpenEnvironment();
        // readfamily takes no family name; it finds the name here, so this must be set first.
        app.familyName = family;
        auto s = services();
        return vl::readfamily(s);
    }
    QString warehouse() const { return folder + "/RETAIL.MDB"; }

    QString folder;
    vl::AppState app;
    vl::Settings settings;
    vl::InstallationSettings install;
    vl::ErrorState errors;
    vl::ScriptedInteraction ui;
    // These four are destroyed in reverse order, so the connection and metadata store go before
    // the handler and engine they were built on.
    std::unique_ptr<vl::engine::Engine> engine;
    std::unique_ptr<vl::ErrorHandler> handler;
    std::unique_ptr<vl::MetaHandler> meta;
    std::unique_ptr<vl::Connection> connection;
    vl::FamilyModel model;
    vl::DateFieldTable dateFields;
    RecordingDisplay display;
    QStringList status;
};

}  // namespace vltest
