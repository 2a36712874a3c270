#pragma once
// The command line of the sample generator: DIR [--fact-rows N] [--seed S]
// [--no-side-tables]. The same words follow "--sample" on the program's command line.
#include <QStringList>

#include <optional>

#include "tools/sample.h"

namespace vl::sample {

// The options of the words; nothing (and the reason in `problem`) for a bad command line.
std::optional<SampleOptions> parseSampleArguments(const QStringList& words, QString& problem);

}  // namespace vl::sample
