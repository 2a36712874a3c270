#pragma once
// The workgroup file ("SystemDB"): an SQLite file holding the workgroup accounts, each a
// user name (compared ignoring case) with a salted PBKDF2-HMAC-SHA256 hash of its
// password. The password itself is never stored.
#include <QString>

namespace vl::engine {

// Creates the workgroup file at `path` when it does not exist and adds the account, or
// replaces the password of an account of the same name. Throws vl::VlError (engine
// numbers of errors.h) when the file cannot be created or written, or is not a
// workgroup file.
void createWorkgroupFile(const QString& path, const QString& user, const QString& password);

// The most hashing rounds an account may ask for. An account is checked at every start
// (twice: both workspaces), so a file with an absurd count would hold the start for
// hours; the bound is far above the rounds the program stores.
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

}  // namespace vl::engine
