#pragma once
// The 8-bit text of report files and Copy Report files.
//
// Files are written without a byte-order mark: in Windows-1252 (the code page of the
// files older installations wrote) whenever every character of the text has a byte
// there, otherwise in UTF-8. Reading takes a file that is valid UTF-8 as UTF-8 and any
// other file as Windows-1252. The writer never produces a Windows-1252 file that would
// also read as UTF-8 (it writes UTF-8 instead), so a text always reads back exactly as
// it was written. Neither function fails: every byte sequence decodes to some text.
#include <QByteArray>
#include <QString>

namespace vl::reports {

enum class FileEncoding { Windows1252, Utf8 };

// The encoding encodeReportText chooses for `text`.
FileEncoding chooseEncoding(const QString& text);
// The bytes of `text` in the chosen encoding (see above). `used` receives the choice.
QByteArray encodeReportText(const QString& text, FileEncoding* used = nullptr);
// The text of file bytes: UTF-8 when valid (an initial byte-order mark is dropped),
// otherwise Windows-1252.
QString decodeReportText(const QByteArray& bytes, FileEncoding* used = nullptr);

// Windows-1252 alone, for callers that need it. The five bytes the code page leaves
// undefined (81, 8D, 8F, 90, 9D) map to the control characters of the same number, so
// every byte has a character and back.
QString fromWindows1252(const QByteArray& bytes);
// False (and `out` unchanged) when a character has no Windows-1252 byte.
bool toWindows1252(const QString& text, QByteArray& out);

}  // namespace vl::reports
