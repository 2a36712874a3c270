#pragma once
// Files the program writes whole: report files, results, diagnostic logs. Each is
// written through a new file in the same folder that replaces the old one only after
// every byte was written and committed to disk, so a failed or interrupted write leaves
// the old file (or none) as it was.
//
// Files that hold data (results, logs) are created for their owner only (mode 0600).
// A result that replaces an existing file keeps that file's mode: a file the user shared
// on purpose stays shared. A target that is no regular file (a device such as
// /dev/stdout, a named pipe) is written directly and never replaced.
#include <QByteArray>
#include <QString>

#include <cstdint>

namespace vl {

enum class FileMode {
    Shared,         // new: the usual mode (the process's umask); replaced: its own mode
    Private,        // new: owner only (0600); replaced: its own mode
    AlwaysPrivate,  // owner only (0600), new or replaced
};

// Empty when written; otherwise why not, in the system's words ("No space left on
// device"), with `number` (when given) the protocol's error number for it.
QString writeFileWhole(const QString& path, const QByteArray& bytes, FileMode mode,
                       int32_t* number = nullptr);

// The protocol's error number for a system error (errno), `fallback` for the others.
int32_t fileErrorNumber(int err, int32_t fallback);

// Creates `path` as a new, empty file for its owner only, for a library to fill: SQLite
// keeps the mode of a database file it finds. False (with `why`) when it exists already
// or cannot be created.
bool createPrivateFile(const QString& path, QString* why = nullptr);

}  // namespace vl
