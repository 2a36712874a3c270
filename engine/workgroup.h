#pragma once
// The workgroup file ("SystemDB"): an SQLite file holding the workgroup accounts, each a
// user name (compared ignoring case) with a salted PBKDF2-HMAC-SHA256 hash of its
// password. The password itself is never stored.
#include <QByteArray>
#include <QString>

#include <mutex>
#include <vector>

namespace vl::engine {

// Creates the workgroup file at `path` when it does not exist and adds the account, or
// replaces the password of an account of the same name. Throws vl::VlError (engine
// numbers of errors.h) when the file cannot be created or written, or is not a
// workgroup file.
void createWorkgroupFile(const QString& path, const QString& user, const QString& password);

// The most hashing rounds an account may ask for. An account is checked at every start,
// so a file with an absurd count would hold the start for hours; the bound is far above
// the rounds the program stores.
inline constexpr qint64 kMaxWorkgroupIterations = 10'000'000;

enum class AccountCheck {
    Valid,
    Refused,        // no such file, account or password
    TooManyRounds,  // the account asks for more than kMaxWorkgroupIterations rounds
};

// Checks the account and password against the workgroup file; `rounds` (when given)
// receives the account's stored round count. Never throws.
AccountCheck checkWorkgroupAccount(const QString& path, const QString& user,
                                   const QString& password, qint64* rounds = nullptr);

// True when the file exists, is a workgroup file and holds the account with this
// password. Never throws.
bool workgroupAccountValid(const QString& path, const QString& user, const QString& password);

// checkWorkgroupAccount with a memory of the accounts found valid: the same account and
// password asked again of the same, unchanged file is valid without deriving its hash
// again (the derivation is the slow part of a start, and every workspace asks). A file
// that changed since (written again, replaced, another file at the path) is read and
// checked anew; a refusal is never remembered. The password is remembered only as a
// digest under a key of this object. Thread-safe.
class WorkgroupAccountChecker {
  public:
    WorkgroupAccountChecker();
    AccountCheck check(const QString& path, const QString& user, const QString& password,
                       qint64* rounds = nullptr);
    // How many times an account was checked against its file (not answered from memory).
    int checks() const;

  private:
    struct Valid {
        QString path, user;
        QByteArray passwordDigest, fileStamp;
        qint64 rounds = 0;
    };
    QByteArray digest(const QString& password) const;

    mutable std::mutex mutex_;
    QByteArray key_;
    std::vector<Valid> valid_;
    int checks_ = 0;
};

}  // namespace vl::engine
