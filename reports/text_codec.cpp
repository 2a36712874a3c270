/*
 * Converts between text and the bytes of report files, picking Windows-1252 or UTF-8 for each
 * text. The writer encodes in the code page first and then puts its own bytes through the UTF-8
 * check the reader uses, so both sides come to the same decision. One table serves both
 * directions: decoding indexes it by byte, encoding searches it by character.
 */
#include "reports/text_codec.h"

#include <QStringDecoder>

#include <array>

namespace vl::reports {

namespace {

// Characters of the bytes 0x80..0x9F; the rest of the code page equals Latin-1.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80..87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88..8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90..97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98..9F
};

// U+20AC stands at index 0 of the table and so becomes byte 0x80. A character in 0x80..0x9F has a
// byte only if the table holds it.
bool byteOf(char16_t ch, char& out) {
    if (ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF)) {
        out = char(ch);
        return true;
    }
    for (int i = 0; i < 32; ++i) {
        if (kHigh[i] == ch) {
            out = char(0x80 + i);
            return true;
        }
    }
    return false;
}

bool isAscii(const QByteArray& bytes) {
    for (char b : bytes)
        if (uchar(b) >= 0x80) return false;
    return true;
}

// Stateless makes a sequence cut off at the end an error instead of a wait for more bytes. The
// decoder runs when its result is turned into the QString, so hasError is asked after that.
bool validUtf8(const QByteArray& bytes, QString* text) {
    QStringDecoder dec(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString s = dec(bytes);
    if (dec.hasError()) return false;
    if (text) *text = std::move(s);
    return true;
}

}  // namespace

QString fromWindows1252(const QByteArray& bytes) {
    QString out(bytes.size(), Qt::Uninitialized);
    QChar* p = out.data();
    for (char b : bytes) {
        const uchar u = uchar(b);
        *p++ = QChar((u >= 0x80 && u < 0xA0) ? kHigh[u - 0x80] : char16_t(u));
    }
    return out;
}

// A character beyond U+FFFF arrives as two surrogates, neither of which has a byte, so such a text
// fails here.
bool toWindows1252(const QString& text, QByteArray& out) {
    QByteArray bytes(text.size(), Qt::Uninitialized);
    char* p = bytes.data();
    for (QChar ch : text) {
        if (!byteOf(ch.unicode(), *p++)) return false;
    }
    out = std::move(bytes);
    return true;
}

// "é" alone gives the byte E9, which is not valid UTF-8, so it stays in Windows-1252.
QByteArray encodeReportText(const QString& text, FileEncoding* used) {
    QByteArray bytes;
    // A Windows-1252 text whose bytes happen to form valid UTF-8 (such as "Ã©") would read
    // back as other letters; UTF-8 keeps it exact.
    if (toWindows1252(text, bytes) && (isAscii(bytes) || !validUtf8(bytes, nullptr))) {
        if (used) *used = FileEncoding::Windows1252;
        return bytes;
    }
    if (used) *used = FileEncoding::Utf8;
    return text.toUtf8();
}

FileEncoding chooseEncoding(const QString& text) {
    FileEncoding e;
    encodeReportText(text, &e);
    return e;
}

QString decodeReportText(const QByteArray& bytes, FileEncoding* used) {
    QString text;
    if (validUtf8(bytes, &text)) {
        if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
        if (used) *used = FileEncoding::Utf8;
        return text;
    }
    if (used) *used = FileEncoding::Windows1252;
    return fromWindows1252(bytes);
}

}  // namespace vl::reports
