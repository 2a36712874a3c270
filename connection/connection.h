#pragma once
// Module Connection: the data workspace, the family's data database and the statements
// run on it. One Connection object lives from start-up to the end of the program; its
// database lives from a family's login to the report's close.
//
// The family's database is opened twice: a read-only session, through which every query
// runs (openResults: reports, lists, the browser; OpenDBTables and the column look-ups),
// and a write connection, through which only ExecuteStatement runs (the group, study and
// star-schema writes the program makes). The write connection is opened by the first
// write (or writeDatabase()), so that a run that writes nothing logs in once. The sessions
// of one login share the table definitions they read (engine::SharedNames): a server's
// catalogue is read once, not per session and look-up. A statement the program sends is one
// statement: a text that holds a second one is refused by the engine, and a write sent as a query
// fails on the read-only session, so nothing a report holds can change the warehouse.
//
// Every operation runs under the error protocol (procedure name = the operation's name,
// module "Connection"): a failing engine call is handed to the ErrorHandler, and the
// operation then returns its failure value (false, nullptr, empty) when the handler
// leaves it, or lets the handler's abort error climb to the caller.
#include <QString>

#include <functional>
#include <memory>
#include <vector>

#include "app/app_state.h"
#include "app/error_handler.h"
#include "app/settings.h"
#include "connection/dialect.h"
#include "engine/engine.h"

namespace vl {

// The engine's connect text for a server type: the connection data with the user name
// and password of the login added in the form of the type's backend. The password is
// quoted so that no character of it can change the meaning of the text.
QString serverConnectText(const Dialect& dialect, const QString& connectionData,
                          const QString& user, const QString& password);

// The path of an "ACCESS" database file: folder + separator (unless present) + file.
QString accessDatabasePath(const QString& folder, const QString& fileName);

// Another session on the open data database, for a thread of its own (the report run's
// worker: a connection belongs to the thread that opened it). `open` opens it read-only
// with the login the data database was opened with; the thread that calls it owns the
// session. `generation` changes whenever the data database is opened, closed or made
// again, so that a holder knows when its session is stale. `open` is empty while no
// database is open.
struct SessionSource {
    quint64 generation = 0;
    // Changes whenever the write connection ran a statement (which may have created or
    // dropped tables): a holder's session then reads the names again (namesChanged).
    quint64 names = 0;
    std::function<std::unique_ptr<engine::Database>()> open;
};

// Makes the engine call of a statement elsewhere: runs `sent` (already converted for the
// database type) on a session of `source` and returns its rows, all read, in a result set
// usable on the calling thread. Throws the statement's VlError.
using StatementRunner = std::function<std::unique_ptr<engine::ResultSet>(
    const SessionSource& source, const QString& sent, int type, int options)>;

class Connection {
  public:
    Connection(engine::Engine& engine, ErrorHandler& handler, AppState& app,
               const InstallationSettings& install);
    ~Connection();

    // Creates the data workspace "DATA" with the workgroup account. True on success;
    // false when the error handler left it.
    bool OpenEnvironment();
    // Opens the data database's read-only session (closing one that is open); the write
    // connection follows at the first write. False when the open failed and the error
    // handler left it; then nothing is open.
    bool OpenConnection(const QString& databaseType, const QString& connectionData,
                        const QString& description, const QString& user, const QString& password);
    // Closes the data database (nothing to do when none is open). Always true.
    bool CloseConnection();
    // Executes one statement that returns no rows on the write connection (opening it
    // first when this is the first write); false when it, or the open, failed. The
    // sessions then read the table names again.
    bool ExecuteStatement(const QString& sql);
    // Opens a result set of one SQL statement (after DoJetConvert) on the read-only
    // session; nullptr when it failed (a second statement or a write is refused).
    std::unique_ptr<engine::ResultSet> openResults(const QString& sql, int type = engine::kSnapshot,
                                                   int options = engine::kPassThrough);
    // openResults with the engine call made by `runner` (the report run's worker thread):
    // the same error protocol, and a lost server connection is made again the same way.
    std::unique_ptr<engine::ResultSet> openResultsOn(const StatementRunner& runner,
                                                     const QString& sql,
                                                     int type = engine::kSnapshot,
                                                     int options = engine::kPassThrough);
    // The recipe of another session on the open data database (see SessionSource).
    SessionSource sessionSource() const;
    // The data database's table definitions; empty when it failed. A file database's are
    // read on every call; a server's are read once per login and again after each of the
    // program's own changes (ExecuteStatement), for every session of the login (a table
    // another program creates meanwhile is seen from the next open of the family on).
    std::vector<engine::TableDef> OpenDBTables();
    static bool IsOrdinaryTable(const engine::TableDef& table);
    // Name and defined size of the column at `index` (0 based) of a table; empty / 0
    // when there is no such table or column.
    QString GetTableColumn(const QString& table, int index);
    int GetTableColumnwidth(const QString& table, int index);
    // The columns of a table, in table order. False, without a message, when the table
    // cannot be found. The table definitions are those of OpenDBTables.
    bool GetTableFields(const QString& table, std::vector<engine::ColumnDef>& fields);
    // The engine's error list of the last failing call.
    const std::vector<EngineErrorEntry>& GetErrors() const;

    // Module DATA: the SQL text as sent to the current database type. For "ORACLE" the
    // brackets go: a name of plain identifier characters and blanks is sent bare, any
    // other (one holding ], ", ; or a parenthesis, say) as a "delimited identifier", so
    // that no name can end the statement's text early.
    QString DoJetConvert(const QString& sql) const;

    // How a lost server connection is made again. When a statement fails and the server
    // no longer answers (a probe statement fails too), the connection is opened once more
    // with the login it was opened with and the statement runs again; when that open is
    // refused and the database type needs a login, `prompt` asks for one (false: the user
    // cancelled). When nothing works the statement fails with an error that says the
    // connection was lost and why it could not be made again; the next statement tries
    // again. File databases never reconnect. The login is kept in memory only.
    using LoginPrompt = std::function<bool(QString& user, QString& password)>;
    void setLoginPrompt(LoginPrompt prompt) { loginPrompt_ = std::move(prompt); }
    // Called when OpenConnection has opened the data database (sessionSource() then names
    // it): the report run's session logs in on its own thread meanwhile, beside the
    // family's reads.
    void setOnOpened(std::function<void()> hook) { onOpened_ = std::move(hook); }
    const std::function<void()>& onOpened() const { return onOpened_; }

    bool isOpen() const { return db_ != nullptr; }
    // The read-only session (every query) and the write connection (ExecuteStatement).
    // Both nullptr while no database is open; writeDatabase() opens the write connection
    // when it is not open yet and throws the engine's error when that fails.
    engine::Database* database() { return db_.get(); }
    engine::Database* writeDatabase();
    // How many times the write connection was opened since OpenConnection.
    int writeOpens() const { return writeOpens_; }
    engine::Engine& engine() { return engine_; }
    ErrorHandler& handler() { return handler_; }
    AppState& app() { return app_; }

  private:
    engine::Database& requireDb();
    engine::Database& requireWriteDb();
    // Runs `call` on the data database, making a lost server connection again once.
    template <typename Call>
    auto withReconnect(Call call) -> decltype(call(std::declval<engine::Database&>()));
    bool connectionLost();
    void reconnect(const QString& failure);
    void openDb(const QString& user, const QString& password);

    struct OpenedWith {
        bool valid = false;
        QString type, connectionData, description, user, password;
    };
    static std::unique_ptr<engine::Database> openSession(
        engine::Workspace& ws, const OpenedWith& o, bool readOnly,
        std::shared_ptr<engine::SharedNames> names);
    std::vector<engine::TableDef> tableDefs();
    engine::TableDef* findTable(std::vector<engine::TableDef>& defs, const QString& table);

    engine::Engine& engine_;
    ErrorHandler& handler_;
    AppState& app_;
    const InstallationSettings& install_;
    std::unique_ptr<engine::Workspace> workspace_;
    std::unique_ptr<engine::Database> db_;       // read-only session
    std::unique_ptr<engine::Database> writeDb_;  // write connection
    OpenedWith opened_;
    bool lost_ = false;            // the server dropped the connection and it is not made again yet
    quint64 generation_ = 0;       // counts opens, closes and reconnections
    quint64 namesGeneration_ = 0;  // counts the write connection's statements
    std::shared_ptr<engine::SharedNames> names_;  // of the sessions of the current login
    int writeOpens_ = 0;
    LoginPrompt loginPrompt_;
    std::function<void()> onOpened_;
};

// Module DATA: the prefix of a dimension's group-table columns for a database type.
QString GroupColumnPrefix(const QString& dimensionName, const QString& databaseType);

}  // namespace vl
