/*
 * Gives a test its own on-disk copy of a generated sample folder and a workbench wired to it. The
 * sample is built on first use and kept as a template; each fixture copies it into its own
 * directory, points the settings there, then creates the engine, error handler, metadata,
 * connection, status display and workbench in that order. Later objects take references to earlier
 * ones, so the fixture owns them all and they live exactly as long as it does. The file helpers
 * read, write and copy the data that tests work on.
 */
#pragma once
// The report workbench over a fresh sample warehouse with its sample reports: the real
// metadata store, connection, family load, report run, copy and lifecycle, answering
// through a scripted interaction.
#include <QDir>
#include <QFile>

#include <memory>

#include "app/error_handler.h"
#include "app/status_display.h"
#include "app/utility.h"
#include "connection/connection.h"
#include "engine/engine.h"
#include "metadata/meta_handler.h"
#include "reports/restart.h"
#include "reports/workbench.h"
#include "tests/support/recording_status_host.h"
#include "tests/support/test_env.h"
#include "tools/sample.h"
#include "tools/sample_reports.h"
#include "ui/scripted_interaction.h"
#include "ui/status_bar.h"

namespace vltest {

// A file that can't be opened gives an empty array, the same result as a file with no content.
inline QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
}

// The sample warehouse is generated once per test program and copied for each fixture.
inline QString sampleTemplate() {
    // The static's initialiser runs on the first call only; later calls return the same path
    // without generating again.
    static const QString folder = [] {
        const QString f = freshDir("lifecycle-sample-template");
        vl::sample::SampleOptions o;
        o.folder = f;
        o.factRows = 3000;
        vl::sample::generate(o);
        vl::sample::writeSampleReports(f + "/Query", f + "/VLMETA.MDB");
        return f;
    }();
    return folder;
}

// Recurses into subfolders, so from/Query/a ends up as to/Query/a. QFile::copy doesn't replace an
// existing file, so the target should start out empty.
inline void copyFolder(const QString& from, const QString& to) {
    // QFile::copy creates no directories, so the target folder has to exist before the loop.
    QDir().mkpath(to);
    for (const QFileInfo& fi :
         QDir(from).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString target = to + "/" + fi.fileName();
        if (fi.isDir())
            copyFolder(fi.absoluteFilePath(), target);
        else
            QFile::copy(fi.absoluteFilePath(), target);
    }
}

struct WorkbenchFixture {
    explicit WorkbenchFixture(const QString& dirName) {
        folder = freshDir(dirName);
        copyFolder(sampleTemplate(), folder);
        query = folder + "/Query";
        // These paths lead into the copy, so what a test changes there doesn't reach the template
        // or another fixture.
        settings.metadataPath = folder + "/VLMETA.MDB";
        settings.systemDB = folder + "/NodalGrp.MDW";
        settings.localQueryPath = query;
        app.applicationFolder = folder;
        engine = vl::engine::createEngine();
        engine->setSystemDB(settings.systemDB);
        handler = std::make_unique<vl::ErrorHandler>(app, settings, install, errors, ui);
        meta = std::make_unique<vl::MetaHandler>(*engine, *handler, app, settings, install);
        connection = std::make_unique<vl::Connection>(*engine, *handler, app, install);
        meta->OpenMetaWkSpc();
        connection->OpenEnvironment();
        status = std::make_unique<vl::StatusDisplay>(app, ui, keys, statusHost);
        const QString logins = folder + "/batch-logins";
        // The values are matched by position, so their order must follow WorkbenchEnv.
        vl::reports::WorkbenchEnv env{*handler,    app,        settings, ui,    *meta,
                                      *connection, *status,    bar,      timer, keys,
                                      busy,        blankSpecs, logins};
        bench = std::make_unique<vl::reports::ReportWorkbench>(env);
    }

    vl::reports::ReportLifecycle& life() { return bench->lifecycle(); }
    QString results() const { return query + "/Results"; }
    // Bare file names without the path, sorted by name; the list is empty while the folder doesn't
    // exist.
    QStringList resultFiles() const { return QDir(results()).entryList(QDir::Files, QDir::Name); }

    // Members are destroyed in reverse order of declaration: bench goes first, and the engine
    // outlives the handler, meta and connection built on it. Keep an object declared above those
    // that refer to it.
    QString folder, query;
    vl::AppState app;
    vl::Settings settings;
    vl::InstallationSettings install;
    vl::ErrorState errors;
    vl::ScriptedInteraction ui;
    vl::ScriptedKeyState keys;
    vl::RecordingStatusBar bar;
    vl::TaskTimer timer;
    // The hourglass, recorded: true on, false off, in the order shown.
    struct RecordingBusyPointer final : vl::BusyPointer {
        void setBusy(bool on) override { calls << on; }
        QList<bool> calls;
    } busy;
    std::unique_ptr<vl::engine::Engine> engine;
    std::unique_ptr<vl::ErrorHandler> handler;
    std::unique_ptr<vl::MetaHandler> meta;
    std::unique_ptr<vl::Connection> connection;
    RecordingStatusHost statusHost;
    std::unique_ptr<vl::StatusDisplay> status;
    // A blank report's print settings: the defaults in the settings' font.
    struct SettingsBlankSpecs final : vl::reports::BlankReportSpecs {
        explicit SettingsBlankSpecs(const vl::Settings& s) : settings(s) {}
        vl::layout::PrintingSpecs blankPrintingSpecs() const override {
            return vl::layout::PrintingSpecs::defaults(settings.defaultFont);
        }
        // Held by reference, so a font that a test sets later is used by the next
        // blankPrintingSpecs call.
        const vl::Settings& settings;
    } blankSpecs{settings};
    std::unique_ptr<vl::reports::ReportWorkbench> bench;
};

}  // namespace vltest
