/*
 * Turns Qt strings, string lists and colours into std::string text for an output stream; a list is
 * joined with | and a colour prints as #rrggbb.
 */
#pragma once
// Lets GoogleTest print Qt values in failure messages.
#include <QColor>
#include <QString>
#include <QStringList>

#include <ostream>

inline std::ostream& operator<<(std::ostream& os, const QString& s) {
    return os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QString& s, std::ostream* os) { *os << s; }
inline void PrintTo(const QStringList& l, std::ostream* os) { *os << l.join("|"); }
inline void PrintTo(const QColor& c, std::ostream* os) { *os << c.name().toStdString(); }
