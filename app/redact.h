#pragma once
// The one place that knows how a password shows in the program's connection texts: the
// diagnostic log, the engine's error messages and the batch report use it, so no secret
// leaves the program in a text. No state; usable from every layer above app/.
#include <QString>

namespace vl {

// A connection text with every password value replaced by "****" (PWD=, PASSWORD=,
// password=... in key=value texts and user:password@ in URLs).
QString redactSecrets(const QString& text);

}  // namespace vl
