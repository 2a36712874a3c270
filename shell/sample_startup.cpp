#include "shell/sample_startup.h"

#include <QDir>
#include <QFileInfo>
#include <QTextStream>

#include <cstdio>

#include "app/errors.h"
#include "app/registry.h"
#include "tools/sample.h"
#include "tools/sample_reports.h"

namespace vl::sample {

void sampleOnFirstRun(window::Session& s) {
    if (auto install = openInstallationStore()) s.install = loadInstallationSettings(*install);
    if (!s.store) s.store = Registry::openUserStore();
    Registry registry(*s.store, s.app.applicationFolder);
    registry.SetDefaultRegEntries();
    Settings configured;
    registry.GetGlobalRegEntries(configured);
    // A settings file that cannot be written ends the start with the file and the reason,
    // before anything is built on values that would not last.
    if (!registry.writeProblem().isEmpty())
        throw VlError(errnum::kFileIo, registry.writeProblem(), QStringLiteral("Registry"));
    // The sample comes with its local report folder when that is the default one too.
    // The reports are written before the metadata takes its name: a start that ends
    // half-way writes the whole sample again.
    const QString defaultQueryPath = s.app.applicationFolder + "/Query";
    std::function<void(const QString&)> withReports;
    if (QFileInfo(configured.localQueryPath).absoluteFilePath() ==
        QFileInfo(defaultQueryPath).absoluteFilePath()) {
        withReports = [&defaultQueryPath](const QString& metadata) {
            try {
                QDir().mkpath(defaultQueryPath);
                writeSampleReports(defaultQueryPath, metadata);
            } catch (const VlError&) {
                // The warehouse is usable without its sample reports.
            }
        };
    }
    createSampleIfMissing(s.app.applicationFolder, configured.metadataPath, configured.systemDB,
                          s.install.workgroupUser, s.install.workgroupPassword, withReports);
}

int runSampleCommand(const window::StartupOptions& options) {
    QTextStream err(stderr);
    SampleOptions o;
    o.folder = options.sampleDir;
    if (options.factRows) o.factRows = *options.factRows;
    if (auto store = openInstallationStore()) {
        const InstallationSettings install = loadInstallationSettings(*store);
        o.workgroupUser = install.workgroupUser;
        o.workgroupPassword = install.workgroupPassword;
    }
    o.progress = [&err](const QString& line) {
        err << line << "\n";
        err.flush();
    };
    // The sample reports go into the metadata before it takes its name.
    o.completeMetadata = [&o](const QString& metadata) {
        writeSampleReports(o.folder + "/Query", metadata);
    };
    try {
        QDir().mkpath(o.folder);
        generate(o);
    } catch (const VlError& e) {
        err << e.description() << "\n";
        return 1;
    }
    return 0;
}

}  // namespace vl::sample
