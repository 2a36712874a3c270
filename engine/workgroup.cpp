/*
 * Keeps user accounts in an SQLite file as salted PBKDF2 hashes and checks passwords against them.
 * createWorkgroupFile writes a row, and checkWorkgroupAccount reads it back and derives the hash
 * again with the row's own salt and iteration count. The write path reports failure through
 * detail::fail, while the check path turns a file it cannot use into Refused.
 * WorkgroupAccountChecker puts a mutex-guarded memory of successful checks in front of this, so an
 * unchanged file and the same password skip the slow derivation.
 */
#include "engine/workgroup.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

#include <openssl/evp.h>
#include <sqlite3.h>

#include "app/file_write.h"
#include "engine/internal.h"

namespace vl::engine {
namespace {

// Enough iterations to make guessing slow, few enough that opening the two workspaces
// at start-up stays well under a second. Stored per account, so it can grow later.
constexpr int kIterations = 60000;
const QString kSource = QStringLiteral("Workgroup");

// PBKDF2-HMAC-SHA256 with one 32-byte block, the form every stored hash has. OpenSSL's
// implementation: an own loop over Qt's HMAC took four times as long at every start.
QByteArray pbkdf2(const QString& password, const QByteArray& salt, int iterations) {
    const QByteArray key = password.toUtf8();
    QByteArray out(32, '\0');
    // OpenSSL returns 1 on success. The empty array returned otherwise is the failure signal, so
    // callers test for it before using or comparing the result.
    if (PKCS5_PBKDF2_HMAC(key.constData(), static_cast<int>(key.size()),
                          reinterpret_cast<const unsigned char*>(salt.constData()),
                          static_cast<int>(salt.size()), iterations, EVP_sha256(),
                          static_cast<int>(out.size()),
                          reinterpret_cast<unsigned char*>(out.data())) != 1)
        return {};
    return out;
}

// Collects the differences of all bytes instead of stopping at the first one, so the running time
// does not tell how much of the hash matched. Bytes 0x41 and 0x43 leave 0x02 in diff, and no later
// byte can clear it. Two empty arrays compare equal.
bool equalConstantTime(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// Owns the connection and closes it on every way out, including a raise. SQLite refuses to close a
// connection that still has statements, so finalize them before a Db leaves scope.
struct Db {
    sqlite3* h = nullptr;
    ~Db() { sqlite3_close(h); }
};

// The handle's message describes its most recent failed call, so call this before using the handle
// again. With a null handle only the result code is left to explain the error.
[[noreturn]] void raise(sqlite3* h, int rc, const QString& path) {
    const QString msg =
        h ? QString::fromUtf8(sqlite3_errmsg(h)) : QString::fromUtf8(sqlite3_errstr(rc));
    detail::fail(nullptr, classifyMessage(msg, {}, ErrorKind::FileAccess),
                 QStringLiteral("Workgroup file '%1': %2").arg(path, msg), kSource);
}

// What tells one state of a workgroup file from another: a digest of its content (and of
// a write-ahead log beside it), which any write changes, whatever the clock's resolution.
// Empty when the file cannot be read or is too large to be worth remembering.
QByteArray fileStamp(const QString& path) {
    constexpr qint64 kLargest = 16 * 1024 * 1024;
    QCryptographicHash h(QCryptographicHash::Sha256);
    for (const QString& part : {path, path + QStringLiteral("-wal")}) {
        QFile f(part);
        // A missing write-ahead log is normal and is skipped; a missing main file goes on to fail
        // at open and gives the empty stamp.
        if (!f.exists() && part != path) continue;
        if (!f.open(QIODevice::ReadOnly) || f.size() > kLargest) return {};
        h.addData(part.toUtf8());
        if (!h.addData(&f)) return {};
    }
    return h.result();
}

}  // namespace

// Adds the account to an existing file or creates the file first. UserName is the primary key with
// NOCASE, so writing "ann" replaces the row of "Ann", with a new salt and hash.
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
    // Four 32-bit values fill exactly the 16 bytes of salt; the two sizes must change together.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(salt.data()), 4);
    const QByteArray hash = pbkdf2(password, salt, kIterations);
    if (hash.isEmpty())
        detail::fail(nullptr, ErrorKind::EngineFailure,
                     QStringLiteral("Workgroup file '%1': the password hash could not be derived.")
                         .arg(path),
                     kSource);
    sqlite3_stmt* st = nullptr;
    rc = sqlite3_prepare_v2(
        db.h,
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
    // Finalized before the result is tested, because raise does not return and the statement would
    // otherwise keep the connection open.
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) raise(db.h, rc, path);
}

// Writes `rounds` only when the account's row is found, and then even if the password is refused.
AccountCheck checkWorkgroupAccount(const QString& path, const QString& user,
                                   const QString& password, qint64* rounds) {
    const QFileInfo fi(path);
    if (path.isEmpty() || !fi.isFile() || fi.size() == 0) return AccountCheck::Refused;
    Db db;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db.h, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK)
        return AccountCheck::Refused;
    sqlite3_busy_timeout(db.h, 5000);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(
            db.h, "SELECT Salt, Iterations, Hash FROM WorkgroupAccounts WHERE UserName = ?1", -1,
            &st, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        return AccountCheck::Refused;
    }
    const QByteArray name = user.toUtf8();
    sqlite3_bind_text(st, 1, name.constData(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
    AccountCheck result = AccountCheck::Refused;
    if (sqlite3_step(st) == SQLITE_ROW) {
        // The column pointers die with the statement, so the bytes are copied into arrays here.
        const QByteArray salt(static_cast<const char*>(sqlite3_column_blob(st, 0)),
                              sqlite3_column_bytes(st, 0));
        const qint64 iterations = sqlite3_column_int64(st, 1);
        const QByteArray stored(static_cast<const char*>(sqlite3_column_blob(st, 2)),
                                sqlite3_column_bytes(st, 2));
        if (rounds) *rounds = iterations;
        // Tested before the derivation and the narrowing to int, so a huge stored count cannot
        // stall the caller. Zero or a negative count stays Refused.
        if (iterations > kMaxWorkgroupIterations)
            result = AccountCheck::TooManyRounds;
        else if (iterations > 0) {
            const QByteArray derived = pbkdf2(password, salt, static_cast<int>(iterations));
            // A failed derivation is empty and would equal an empty stored hash, hence the first
            // test.
            if (!derived.isEmpty() && equalConstantTime(derived, stored))
                result = AccountCheck::Valid;
        }
    }
    sqlite3_finalize(st);
    return result;
}

bool workgroupAccountValid(const QString& path, const QString& user, const QString& password) {
    return checkWorkgroupAccount(path, user, password) == AccountCheck::Valid;
}

// Eight 32-bit values fill the 32-byte key. Each checker draws its own, so digests from different
// objects cannot be compared.
WorkgroupAccountChecker::WorkgroupAccountChecker() : key_(32, '\0') {
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(key_.data()), 8);
}

// Remembered entries hold this keyed digest in place of the password itself.
QByteArray WorkgroupAccountChecker::digest(const QString& password) const {
    return QMessageAuthenticationCode::hash(password.toUtf8(), key_, QCryptographicHash::Sha256);
}

// Only Valid results are remembered; a refused password is derived again on each call. The mutex
// is not held during the derivation, so two threads may both do the work for one account.
AccountCheck WorkgroupAccountChecker::check(const QString& path, const QString& user,
                                            const QString& password, qint64* rounds) {
    // The canonical path lets different spellings of one file share an entry. It is empty for a
    // missing file, which leaves the stamp empty and bypasses the memory.
    const QString file = QFileInfo(path).canonicalFilePath();
    // The state before the check: a file written during the check is checked again next
    // time.
    const QByteArray stamp = file.isEmpty() ? QByteArray() : fileStamp(file);
    const QByteArray pw = digest(password);
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        for (const Valid& v : valid_)
            if (!stamp.isEmpty() && v.path == file && v.user == user && v.fileStamp == stamp &&
                equalConstantTime(v.passwordDigest, pw)) {
                if (rounds) *rounds = v.rounds;
                return AccountCheck::Valid;
            }
    }
    qint64 found = 0;
    const AccountCheck result = checkWorkgroupAccount(path, user, password, &found);
    if (rounds) *rounds = found;
    const std::lock_guard<std::mutex> lock(mutex_);
    ++checks_;
    if (result == AccountCheck::Valid && !stamp.isEmpty()) {
        // Drops the entry with an outdated stamp or password, keeping one per file and exact user
        // spelling.
        std::erase_if(valid_, [&](const Valid& v) { return v.path == file && v.user == user; });
        valid_.push_back({file, user, pw, stamp, found});
    }
    return result;
}

// Counts full checks only; answers from memory return before the counter.
int WorkgroupAccountChecker::checks() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return checks_;
}

}  // namespace vl::engine
