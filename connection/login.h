#pragma once
// Logging in to a family's database: the Login dialog's logic, the batch login
// settings and LoginConnect (module DATA).
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "app/app_state.h"
#include "app/error_handler.h"
#include "connection/connection.h"
#include "ui/interaction.h"

namespace vl {

// The logic of the Login dialog ("Family Login"): frame caption = family name, the
// "User Name:" and "Password:" boxes, OK and Cancel. The form only fills the boxes and
// calls pressOK / pressCancel.
class LoginLogic {
  public:
    LoginLogic(ErrorHandler& handler, AppState& app) : handler_(handler), app_(app) {}

    // Loading the dialog: the caption is the family name, both boxes are emptied.
    void load(const QString& familyName);
    // OK: records "OK Database Login", keeps the user name and password, empties both
    // boxes; the result is OK.
    void pressOK();
    // Cancel: records "Cancel Database Login" and makes it the current operation; the
    // result is not OK.
    void pressCancel();

    QString caption;
    QString userBox;
    QString passwordBox;  // shown as "*"

    bool accepted() const { return accepted_; }
    const QString& userName() const { return userName_; }
    const QString& password() const { return password_; }

  private:
    ErrorHandler& handler_;
    AppState& app_;
    bool accepted_ = false;
    QString userName_;
    QString password_;
};

// The Login form as the interaction seam sees it. This base class has no window
// (exec() answers "not accepted"); the Qt dialog (connection/login_dialog.h) shows one.
class LoginForm : public NamedForm {
  public:
    LoginForm(ErrorHandler& handler, AppState& app) : logic_(handler, app) {}
    QString formName() const override { return QStringLiteral("Login"); }
    int exec() override { return 0; }
    LoginLogic& logic() { return logic_; }

  private:
    LoginLogic logic_;
};

using LoginFormFactory = std::function<std::unique_ptr<LoginForm>(ErrorHandler&, AppState&)>;

struct Credentials {
    QString user;
    QString password;
};

// The batch login settings: one user name and password per login key of the database
// types (Dialect::batchLoginKey), kept in a file that only its owner can read or
// write (mode 0600, like PostgreSQL's .pgpass). Lines are "key:user:password" with ":"
// and "\" escaped by a backslash.
class BatchLoginStore {
  public:
    explicit BatchLoginStore(QString path) : path_(std::move(path)) {}
    // The installation's file: the program's configuration folder + "/batch-logins".
    static QString defaultPath();

    // The pair of a key; nothing when the file or the key is absent. Throws VlError
    // (permission denied) when the file can be read by anyone but its owner or is no
    // regular file (a named pipe, a device): such a file is not used, and opening it
    // never waits.
    std::optional<Credentials> read(const QString& key) const;
    // Writes (replaces) the pair of a key, creating the file with mode 0600. Throws
    // VlError when the file cannot be written.
    void write(const QString& key, const Credentials& credentials);
    const QString& path() const { return path_; }

  private:
    QString path_;
};

// What LoginConnect asks of the metadata store: the database type, connection data
// and description of the current family, written into the application state
// (GetMeta_DBInfo; false when they could not be read, the failure already reported).
// Implemented by the metadata module.
class FamilyDatabaseInfo {
  public:
    virtual ~FamilyDatabaseInfo() = default;
    virtual bool GetMeta_DBInfo() = 0;
};

struct LoginServices {
    ErrorHandler& handler;
    AppState& app;
    Interaction& ui;
    Connection& connection;
    FamilyDatabaseInfo& meta;
    const BatchLoginStore* batchLogins = nullptr;  // none: batch runs log in empty
    LoginFormFactory makeForm;                     // empty: the windowless form
};

// Connects the current family's database. A cancelled login raises the login-failure
// error (which ends the open or batch step quietly); every other failure goes through
// the error protocol.
void LoginConnect(LoginServices& services);

}  // namespace vl
