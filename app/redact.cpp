#include "app/redact.h"

#include <QRegularExpression>

namespace vl {

QString redactSecrets(const QString& text) {
    QString out = text;
    // key=value pairs, each value in the forms the connect texts write it: an ODBC value
    // wrapped in {} (a } inside doubled), a libpq value in '' (\' and \\ inside), or a
    // bare value, which for ODBC's PWD runs to the next ';' (blanks belong to it). A
    // value left open runs to the end of its line.
    static const QRegularExpression odbc(
        QStringLiteral(R"(((?:^|[;\s])PWD[ \t]*=[ \t]*)(\{(?:[^}\r\n]|\}\})*(?:\}|$)|[^;\r\n]*))"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
    out.replace(odbc, QStringLiteral("\\1****"));
    static const QRegularExpression kv(
        QStringLiteral(
            R"(((?:^|[;\s])(?:PASSWORD|PASS)[ \t]*=[ \t]*)(\{(?:[^}\r\n]|\}\})*(?:\}|$)|'(?:[^'\\\r\n]|\\.)*(?:'|$)|[^;\s]*))"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
    out.replace(kv, QStringLiteral("\\1****"));
    // PASSWD in any of those forms; a bare value runs to the next ';' like PWD's, since
    // either kind of text may carry it.
    static const QRegularExpression passwd(
        QStringLiteral(
            R"(((?:^|[;\s])PASSWD[ \t]*=[ \t]*)(\{(?:[^}\r\n]|\}\})*(?:\}|$)|'(?:[^'\\\r\n]|\\.)*(?:'|$)|[^;\r\n]*))"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
    out.replace(passwd, QStringLiteral("\\1****"));
    static const QRegularExpression url(QStringLiteral(R"((://[^:/@\s]+:)[^@\s]*@)"));
    out.replace(url, QStringLiteral("\\1****@"));
    return out;
}

}  // namespace vl
