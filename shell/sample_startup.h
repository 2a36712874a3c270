#pragma once
// The sample warehouse at the program's start: the first run that creates it in the
// application folder, and the command line's --sample DIR. The start-up takes them as the
// program's step (StartupSteps::prepareSample) and service (StartupServices::runSample),
// so the start-up does not depend on the generator; the program passes them in
// (shell/program.h).
#include "shell/startup.h"

namespace vl::sample {

// First run: with default settings whose metadata database does not exist, creates the
// sample warehouse (and, when the local report folder is the default one, its sample
// reports) in the application folder. A settings file that cannot be written throws
// VlError; sample reports that cannot be written are left out.
void sampleOnFirstRun(window::Session& s);

// --sample DIR [--fact-rows N]: writes the sample warehouse and its reports into
// options.sampleDir, progress lines on the standard error. 0, or 1 with the reason on the
// standard error.
int runSampleCommand(const window::StartupOptions& options);

}  // namespace vl::sample
