/*
 * Reads the generator's words once from left to right into SampleOptions: a word that starts with
 * two dashes is an option, the first other word is the folder. The first bad word ends the parse
 * with its reason in problem, and no partly filled options are returned.
 */
#include "tools/sample_cli.h"

#include <limits>

namespace vl::sample {

std::optional<SampleOptions> parseSampleArguments(const QStringList& words, QString& problem) {
    SampleOptions o;
    for (int i = 0; i < words.size(); ++i) {
        const QString& w = words[i];
        // Steps i on to the option's value, so the loop does not take it for a folder: in "--seed
        // 7" the 7 is used up here.
        auto number = [&](qlonglong lo, qlonglong hi) -> std::optional<qlonglong> {
            if (i + 1 >= words.size()) {
                problem = w + " needs a number";
                return std::nullopt;
            }
            bool ok = false;
            const qlonglong v = words[++i].toLongLong(&ok);
            if (!ok || v < lo || v > hi) {
                problem = w + ": " + words[i] + " is not a number from " + QString::number(lo) +
                          " to " + QString::number(hi);
                return std::nullopt;
            }
            return v;
        };
        if (w == "--fact-rows") {
            auto v = number(1, 100000000);
            if (!v) return std::nullopt;
            o.factRows = *v;
        } else if (w == "--seed") {
            // The value is read as a signed number, so a seed ends at the signed 64-bit maximum.
            auto v = number(0, std::numeric_limits<qlonglong>::max());
            if (!v) return std::nullopt;
            o.seed = static_cast<uint64_t>(*v);
        } else if (w == "--no-side-tables") {
            o.sideTables = false;
        } else if (w.startsWith("--")) {
            problem = "unknown option " + w;
            return std::nullopt;
        } else if (o.folder.isEmpty()) {
            o.folder = w;
        } else {
            problem = "more than one folder given";
            return std::nullopt;
        }
    }
    if (o.folder.isEmpty()) {
        problem = "no folder given";
        return std::nullopt;
    }
    return o;
}

}  // namespace vl::sample
