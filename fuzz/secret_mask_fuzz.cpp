// Connection texts and messages through the secret masking: a password given as an ODBC
// PWD=, a PASSWORD= pair or in a URL never comes out in clear, whatever precedes it.
#include "app/redact.h"
#include "fuzz/fuzz_input.h"

using namespace vl;

namespace {

// Separators, quoting and blanks (of any kind: a URL or a bare value ends at one).
bool hasAny(const QString& s, const char* chars) {
    for (const char* c = chars; *c; ++c)
        if (s.contains(QLatin1Char(*c))) return true;
    for (QChar ch : s)
        if (ch.isSpace() || ch.category() == QChar::Other_Control) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QStringList in = vlfuzz::parts(data, size, 2);
    const QString prefix = in.value(0);
    const QString secret = in.value(1);
    (void)redactSecrets(prefix);
    // A secret that a connect text can carry bare: no separators, no quoting.
    if (secret.isEmpty() || secret == QStringLiteral("****") || hasAny(secret, ";{}'\\@/:"))
        return 0;
    const QString odbc = ";PWD=" + secret + ";";
    VLFUZZ_CHECK(!redactSecrets(prefix + odbc).endsWith(odbc));
    const QString kv = " password=" + secret;
    VLFUZZ_CHECK(!redactSecrets(prefix + "\n" + kv).endsWith(kv));
    const QString url = "://user:" + secret + "@host";
    VLFUZZ_CHECK(!redactSecrets(prefix + " postgresql" + url).endsWith(url));
    return 0;
}
