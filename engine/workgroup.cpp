#include "engine/workgroup.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

#include <sqlite3.h>

#include "app/file_write.h"
#include "engine/internal.h"

namespace vl::engine {
namespace {

// Enough iterations to make guessing slow, few enough that opening the two workspaces
// at start-up stays well under a second. Stored per account, so it can grow later.
constexpr int kIterations = 60000;
const QString kSource = QStringLiteral("Workgroup");

QByteArray pbkdf2(const QString& password, const QByteArray& salt, int iterations) {
    QMessageAuthenticationCode mac(QCryptographicHash::Sha256, password.toUtf8());
    mac.addData(salt);
    mac.addData(QByteArray("\x00\x00\x00\x01", 4));
    QByteArray u = mac.result();
    QByteArray t = u;
    for (int i = 1; i < iterations; ++i) {
        mac.reset();
        mac.addData(u);
        u = mac.result();
        for (qsizetype k = 0; k < t.size(); ++k) t[k] = static_cast<char>(t[k] ^ u[k]);
    }
    return t;
}

bool equalConstantTime(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

struct Db {
    sqlite3* h = nullptr;
    ~Db() { sqlite3_close(h); }
};

[[noreturn]] void raise(sqlite3* h, int rc, const QString& path) {
    const QString msg = h ? QString::fromUtf8(sqlite3_errmsg(h)) : QString::fromUtf8(sqlite3_errstr(rc));
    detail::fail(nullptr, classifyMessage(msg, {}, ErrorKind::FileAccess),
                 QStringLiteral("Workgroup file '%1': %2").arg(path, msg), kSource);
}

}  // namespace

void createWorkgroupFile(const QString& path, const QString& user, const QString& password) {
    // The password hashes are the owner's only: a new file is created owner-only before
    // SQLite fills it (SQLite keeps the mode of the file it finds).
    QString why;
    if (!QFileInfo::exists(path) && !createPrivateFile(path, &why))
        detail::fail(nullptr, ErrorKind::FileAccess,
                     QStringLiteral("Workgroup file '%1': %2").arg(path, why), kSource);
    Db db;
    int rc = sqlite3_open_v2(path.toUtf8().constData(), &db.h,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) raise(db.h, rc, path);
    sqlite3_busy_timeout(db.h, 5000);
    rc = sqlite3_exec(db.h,
                      "CREATE TABLE IF NOT EXISTS WorkgroupAccounts ("
                      " UserName TEXT PRIMARY KEY COLLATE NOCASE,"
                      " Salt BLOB NOT NULL, Iterations INTEGER NOT NULL, Hash BLOB NOT NULL)",
                      nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) raise(db.h, rc, path);

    QByteArray salt(16, '\0');
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(salt.data()), 4);
    const QByteArray hash = pbkdf2(password, salt, kIterations);
    sqlite3_stmt* st = nullptr;
    rc = sqlite3_prepare_v2(db.h,
                            "INSERT OR REPLACE INTO WorkgroupAccounts (UserName, Salt, Iterations, Hash)"
                            " VALUES (?1, ?2, ?3, ?4)",
                            -1, &st, nullptr);
    if (rc != SQLITE_OK) raise(db.h, rc, path);
    const QByteArray name = user.toUtf8();
    sqlite3_bind_text(st, 1, name.constData(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
    sqlite3_bind_blob(st, 2, salt.constData(), static_cast<int>(salt.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(st, 3, kIterations);
    sqlite3_bind_blob(st, 4, hash.constData(), static_cast<int>(hash.size()), SQLITE_TRANSIENT);
    rc = sqlite3_step(st);
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) raise(db.h, rc, path);
}

AccountCheck checkWorkgroupAccount(const QString& path, const QString& user,
                                   const QString& password, qint64* rounds) {
    const QFileInfo fi(path);
    if (path.isEmpty() || !fi.isFile() || fi.size() == 0) return AccountCheck::Refused;
    Db db;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db.h, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        return AccountCheck::Refused;
    sqlite3_busy_timeout(db.h, 5000);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db.h,
                           "SELECT Salt, Iterations, Hash FROM WorkgroupAccounts WHERE UserName = ?1",
                           -1, &st, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        return AccountCheck::Refused;
    }
    const QByteArray name = user.toUtf8();
    sqlite3_bind_text(st, 1, name.constData(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
    AccountCheck result = AccountCheck::Refused;
    if (sqlite3_step(st) == SQLITE_ROW) {
        const QByteArray salt(static_cast<const char*>(sqlite3_column_blob(st, 0)), sqlite3_column_bytes(st, 0));
        const qint64 iterations = sqlite3_column_int64(st, 1);
        const QByteArray stored(static_cast<const char*>(sqlite3_column_blob(st, 2)), sqlite3_column_bytes(st, 2));
        if (rounds) *rounds = iterations;
        if (iterations > kMaxWorkgroupIterations)
            result = AccountCheck::TooManyRounds;
        else if (iterations > 0 &&
                 equalConstantTime(pbkdf2(password, salt, static_cast<int>(iterations)), stored))
            result = AccountCheck::Valid;
    }
    sqlite3_finalize(st);
    return result;
}

bool workgroupAccountValid(const QString& path, const QString& user, const QString& password) {
    return checkWorkgroupAccount(path, user, password) == AccountCheck::Valid;
}

}  // namespace vl::engine
