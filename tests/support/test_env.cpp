/*
 * Keeps one temporary folder for the whole process, made on first use, and hands out sub-folders
 * of it that are emptied on each request.
 */
#include "tests/support/test_env.h"

#include <QDir>
#include <QTemporaryDir>

namespace vltest {

namespace {
QTemporaryDir& root() {
    static QTemporaryDir dir(QDir::tempPath() + "/velmora-test-XXXXXX");
    return dir;
}
}  // namespace

QString scratchDir() { return root().path(); }

QString freshDir(const QString& name) {
    QDir base(scratchDir());
    QDir(base.filePath(name)).removeRecursively();
    base.mkpath(name);
    return base.filePath(name);
}

}  // namespace vltest
