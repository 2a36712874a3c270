#include "app/app_state.h"

#include <QRegularExpression>

namespace vl {

QStringList standardDayNames() {
    return {"Monday,", "Tuesday,", "Wednesday,", "Thursday,", "Friday,", "Saturday,", "Sunday,",
            "Mon,",    "Tue,",     "Wed,",       "Thu,",      "Fri,",    "Sat,",      "Sun,",
            "Monday",  "Tuesday",  "Wednesday",  "Thursday",  "Friday",  "Saturday",  "Sunday",
            "Mon",     "Tue",      "Wed",        "Thu",       "Fri",     "Sat",       "Sun"};
}

QString redactSecrets(const QString& text) {
    QString out = text;
    // key=value pairs: an ODBC value may be wrapped in {} and then hold ';'.
    static const QRegularExpression kv(
        QStringLiteral(R"(((?:^|[;\s])(?:PWD|PASSWORD|PASS)\s*=\s*)(\{[^}]*\}|'[^']*'|[^;\s]*))"),
        QRegularExpression::CaseInsensitiveOption);
    out.replace(kv, QStringLiteral("\\1****"));
    static const QRegularExpression url(QStringLiteral(R"((://[^:/@\s]+:)[^@\s]*@)"));
    out.replace(url, QStringLiteral("\\1****@"));
    return out;
}

}  // namespace vl
