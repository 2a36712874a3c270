/*
 * Writes files so that a failure comes back as a readable reason, with an empty string meaning
 * success, and if wanted as an error number the central handler can classify. writeFileWhole sends
 * devices and pipes to writeDirectly and gives regular files a temporary file that replaces the
 * target only at commit. createPrivateFile instead makes a new, empty file and refuses an existing
 * one.
 */
#include "app/file_write.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/errors.h"

namespace vl {

namespace {

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// With errno at 0 the system gave no reason, so the caller's own text is used.
QString systemReason(int err, const QString& fallback) {
    return err != 0 ? QString::fromLocal8Bit(std::strerror(err)) : fallback;
}

// A device or a named pipe is written as it is: replacing it by a regular file would
// take it away from everyone else.
QString writeDirectly(const QString& path, const QByteArray& bytes, int32_t* number) {
    QFile file(path);
    // Successful calls need not reset errno, so an old value could pass for the reason of this
    // failure.
    errno = 0;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        const int err = errno;
        if (number) *number = fileErrorNumber(err, errnum::kFileIo);
        return systemReason(err, file.errorString());
    }
    errno = 0;
    if (file.write(bytes) != bytes.size()) {
        const int err = errno;
        if (number) *number = fileErrorNumber(err, errnum::kFileIo);
        return systemReason(err, file.errorString());
    }
    return {};
}

}  // namespace

// For example, ENOSPC becomes kDiskFull (61). Codes not listed, 0 included, give the caller's
// fallback.
int32_t fileErrorNumber(int err, int32_t fallback) {
    switch (err) {
        case ENOSPC:
        case EFBIG:
        case EDQUOT:
            return errnum::kDiskFull;
        case EACCES:
        case EPERM:
        case EROFS:
            return errnum::kPermissionDenied;
        case ENOENT:
        case ENOTDIR:
            return errnum::kPathNotFound;
        case EIO:
            return errnum::kFileIo;
        default:
            return fallback;
    }
}

QString writeFileWhole(const QString& path, const QByteArray& bytes, FileMode mode,
                       int32_t* number) {
    auto fail = [&](int32_t n, const QString& why) {
        if (number) *number = n;
        return why;
    };
    const QFileInfo info(path);
    if (info.isDir()) return fail(75, QStringLiteral("it is a folder"));
    if (info.exists() && !info.isFile()) return writeDirectly(path, bytes, number);
    // Taken before the write, because Private restricts only a file that is new.
    const bool existed = info.exists();
    QSaveFile file(path);
    // Without the fallback, a folder that allows no temporary file makes open() fail instead of
    // the target being overwritten in place.
    file.setDirectWriteFallback(false);
    errno = 0;
    // Unbuffered, so that a short write shows in write()'s count: a buffered device can
    // lose the tail of a short write at commit without saying so.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        const int err = errno;
        const QFileInfo parent(info.absolutePath());
        if (!parent.exists() || !parent.isDir())
            return fail(errnum::kPathNotFound, QStringLiteral("the folder ") +
                                                   QDir::toNativeSeparators(parent.filePath()) +
                                                   " does not exist");
        return fail(fileErrorNumber(err, 75), systemReason(err, file.errorString()));
    }
    // The new file is the owner's before its first byte.
    if ((mode == FileMode::AlwaysPrivate || (mode == FileMode::Private && !existed)) &&
        !file.setPermissions(kOwnerOnly)) {
        const QString why = file.errorString();
        file.cancelWriting();
        return fail(errnum::kPermissionDenied, why);
    }
    errno = 0;
    if (file.write(bytes) != bytes.size() || file.size() != bytes.size()) {
        // errno is saved before cancelWriting(), whose own system calls may change it. Cancelling
        // leaves an existing target with its old content.
        const int err = errno;
        const QString why = systemReason(err, file.errorString());
        file.cancelWriting();
        return fail(fileErrorNumber(err, errnum::kFileIo), why);
    }
    errno = 0;
    // The target is replaced only here; a failure up to this point leaves the old file as it was.
    if (!file.commit()) {
        const int err = errno;
        return fail(fileErrorNumber(err, errnum::kFileIo), systemReason(err, file.errorString()));
    }
    return {};
}

bool createPrivateFile(const QString& path, QString* why) {
    const QByteArray native = QFile::encodeName(path);
    errno = 0;
    // O_EXCL makes the call fail if the path exists, even as a symbolic link, so success means
    // this call created the file. The mode applies from creation, leaving no moment with wider
    // access.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (why) *why = systemReason(errno, QStringLiteral("it cannot be created"));
        return false;
    }
    // The umask can only take bits away from 0600; nothing to add.
    ::close(fd);
    return true;
}

}  // namespace vl
