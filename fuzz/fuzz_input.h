#pragma once
// Helpers shared by the fuzz targets: the input as bytes, as text, and cut into parts.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace vlfuzz {

inline QByteArray bytes(const uint8_t* data, size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

// The input as text: UTF-8 where it is, the replacement character elsewhere.
inline QString text(const uint8_t* data, size_t size) {
    return QString::fromUtf8(bytes(data, size));
}

// The input cut at NUL bytes into at most `parts` texts (the last keeps the rest).
inline QStringList parts(const uint8_t* data, size_t size, int parts) {
    QStringList out;
    QByteArray rest = bytes(data, size);
    while (out.size() + 1 < parts) {
        const qsizetype at = rest.indexOf('\0');
        if (at < 0) break;
        out << QString::fromUtf8(rest.left(at));
        rest = rest.mid(at + 1);
    }
    out << QString::fromUtf8(rest);
    return out;
}

}  // namespace vlfuzz

// A property that must hold: failing it is a finding, as a crash is.
#define VLFUZZ_CHECK(cond)                                                                         \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            std::fprintf(stderr, "fuzz property failed: %s (%s:%d)\n", #cond, __FILE__, __LINE__); \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)
