/*
 * Binds the start-up sequence to the sample, shell and report code, mostly by forwarding each step
 * to one free function.
 */
#include "shell/program.h"

#include "shell/headless.h"
#include "shell/sample_startup.h"
#include "ui/qt_interaction.h"

namespace vl::program {

window::StartupServices programServices() {
    window::StartupServices services = window::defaultServices();
    // main's windowless path passes this same function directly, without this table.
    services.runSample = sample::runSampleCommand;
    return services;
}

void ProgramSteps::prepareSample(window::Session& s) { sample::sampleOnFirstRun(s); }

void ProgramSteps::createMetadataStore(window::Session& s) { window::createMetaStore(s); }

void ProgramSteps::setupRegistryInfo(window::Session& s) { window::shellSetupRegistryInfo(s); }

void ProgramSteps::openEnvironment(window::Session& s) { window::openDataEnvironment(s); }

void ProgramSteps::attachSubsystems(window::Session& s) {
    // main creates the interaction before any window exists, so its parent can only be set here.
    ui_.setParent(s.window.get());
    reports::ReportWindow& w = reports::attachInteractiveReports(s);
    // Null when the caller wants no report window, as in main; a later session overwrites the
    // earlier pointer.
    if (attached_) *attached_ = &w;
}

int ProgramSteps::runHeadless(const window::StartupOptions& options,
                              const window::StartupServices& services) {
    return reports::runHeadless(options, services, *this);
}

}  // namespace vl::program
