/*
 * Follows LoginConnect from the chosen family to an open or failed connection. The metadata gives
 * the database type and connect data; a server type then needs a login, from the scripted form or,
 * in a batch run, from the batch login store, while an ACCESS family needs none. Each test opens
 * the metadata and the connection environment and sets the family name before the call.
 */
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>

#include "connection/login.h"
#include "tests/metadata/meta_fixture.h"

using vltest::MetaFixture;

namespace {

// Points the sample's families at a PostgreSQL server that nobody listens on.
void pointAtDeadServer(MetaFixture& f) {
    // There is no WHERE, so every family's database row is changed. The address is the local
    // machine, and the timeout limits the wait to about three seconds. Tests call this before they
    // open the metadata.
    vltest::sqliteExec(f.settings.metadataPath,
                       {"UPDATE [Database] SET DBType = 'POSTGRESQL', DBDesc = 'retail', "
                        "DBConn = 'host=127.0.0.1 port=1 dbname=retail connect_timeout=3'"});
}

// The batch store is null unless a test supplies one.
vl::LoginServices services(MetaFixture& f, const vl::BatchLoginStore* batch = nullptr) {
    return vl::LoginServices{*f.handler, f.app, f.ui, *f.connection, *f.meta, batch, {}};
}

}  // namespace

TEST(LoginConnect, CancelRaisesTheLoginFailure) {
    MetaFixture f("cancel");
    pointAtDeadServer(f);
    f.meta->OpenMetaWkSpc();
    f.connection->OpenEnvironment();
    f.app.familyName = vl::sample::kSalesFamily;
    QString caption;
    // The callback stands in for the user: it runs when LoginConnect shows the form, and
    // cancelling after typing a name must still count as a cancel.
    f.ui.onForm("Login", [&](vl::NamedForm& form) {
        auto& l = dynamic_cast<vl::LoginForm&>(form).logic();
        caption = l.caption;
        l.userBox = "bob";
        l.pressCancel();
        return 0;
    });
    auto s = services(f);
    // A cancel leaves LoginConnect as an exception for the caller to handle, with no message box;
    // a server that cannot be reached is reported inside it and the call returns normally.
    try {
        vl::LoginConnect(s);
        FAIL() << "no login failure";
    } catch (const vl::VlError& e) {
        EXPECT_EQ(e.number(), vl::appError(vl::kLoginFailure));
        EXPECT_EQ(e.description(), "Login failure");
    }
    EXPECT_EQ(caption, "Retail Sales");
    EXPECT_EQ(f.app.currentOperation, "Cancel Database Login");
    EXPECT_EQ(f.errors.lastActions[0], "Cancel Database Login");
    EXPECT_TRUE(f.ui.messages().empty());
    EXPECT_FALSE(f.connection->isOpen());
}

TEST(LoginConnect, UnreachableServerIsReportedWithoutThePassword) {
    MetaFixture f("deadserver");
    pointAtDeadServer(f);
    f.meta->OpenMetaWkSpc();
    f.connection->OpenEnvironment();
    f.app.familyName = vl::sample::kSalesFamily;
    f.ui.onForm("Login", [&](vl::NamedForm& form) {
        auto& l = dynamic_cast<vl::LoginForm&>(form).logic();
        l.userBox = "bob";
        // The semicolon splits the password, and the searches below look for its first half, so a
        // text masked only from the semicolon on would be caught.
        l.passwordBox = "Secret;Pass";
        l.pressOK();
        // OK empties both boxes at once, before any connection is tried.
        EXPECT_TRUE(l.userBox.isEmpty());
        EXPECT_TRUE(l.passwordBox.isEmpty());
        return 1;
    });
    auto s = services(f);
    vl::LoginConnect(s);
    EXPECT_EQ(f.errors.lastActions[0], "OK Database Login");
    ASSERT_EQ(f.ui.messages().size(), 1u);
    const QString msg = f.ui.messages()[0];
    EXPECT_TRUE(msg.contains("Type = ODBC error")) << msg.toStdString();
    EXPECT_TRUE(msg.contains("Number = 3151"));
    EXPECT_FALSE(msg.contains("Secret"));
    EXPECT_EQ(f.errors.failingProcedure, "OpenConnection");
    // Nor is it anywhere on disk: not in the diagnostic log, the settings, or any other
    // file the run wrote (logs, settings and databases all live below these folders).
    ASSERT_FALSE(f.errors.lastLogFile.isEmpty());
    for (const QString& root : {f.folder, qEnvironmentVariable("XDG_CONFIG_HOME")}) {
        QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
        int files = 0;
        while (it.hasNext()) {
            QFile file(it.next());
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
            EXPECT_FALSE(file.readAll().contains("Secret")) << file.fileName().toStdString();
            ++files;
        }
        // Only the fixture's folder must contain files; the settings folder may be empty. The
        // count keeps the search from passing by reading nothing.
        if (root == f.folder) {
            EXPECT_GT(files, 0);
        }
    }
    EXPECT_FALSE(f.connection->isOpen());
    // The type read from the metadata stays set even though the open failed.
    EXPECT_EQ(f.app.databaseType, "POSTGRESQL");
}

TEST(LoginConnect, BatchRunTakesTheBatchLoginWithoutADialog) {
    MetaFixture f("batchlogin");
    pointAtDeadServer(f);
    f.meta->OpenMetaWkSpc();
    f.connection->OpenEnvironment();
    f.app.familyName = vl::sample::kSalesFamily;
    f.app.currentOperation = "Run Batch";
    f.app.flags.batchRunning = true;
    vl::BatchLoginStore store(vltest::freshDir("batchlogins") + "/batch-logins");
    // The pair is stored under the database type of the family, which is how the login finds it.
    store.write("POSTGRESQL", {"batch", "Hidden1"});
    auto s = services(f, &store);
    {
        // Runs the login as a step of a batch procedure, the way an enclosing operation would; the
        // block ends the procedure before the results are checked.
        vl::Procedure batch(*f.handler, vl::Operation::RunBatchReports);
        batch.step([&] { vl::LoginConnect(s); });
    }
    // Nobody is there to answer in a batch run, so no form may appear.
    for (const auto& d : f.ui.shown()) EXPECT_NE(d.kind, vl::ShownDialog::Kind::Form);
    EXPECT_TRUE(f.ui.messages().empty());  // batch runs log the failure instead
    QFile log(f.errors.lastLogFile);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << f.errors.lastLogFile.toStdString();
    const QString text = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(text.contains("Error number: 3151")) << text.toStdString();
    EXPECT_FALSE(text.contains("Hidden1"));
    EXPECT_FALSE(f.connection->isOpen());
}

TEST(LoginConnect, AccessFamilyNeedsNoLoginAndDrillAcrossKeepsTheConnection) {
    MetaFixture f("accesslogin");
    f.meta->OpenMetaWkSpc();
    f.connection->OpenEnvironment();
    f.app.familyName = vl::sample::kSalesFamily;
    auto s = services(f);
    vl::LoginConnect(s);
    EXPECT_TRUE(f.connection->isOpen());
    EXPECT_TRUE(f.ui.shown().empty());
    EXPECT_EQ(f.app.connectionData, f.folder);
    EXPECT_EQ(f.app.databaseDescription, "RETAIL.MDB");

    // Closed on purpose: a drill across must use the connection as it finds it, and a reopened one
    // would show in the last check.
    f.connection->CloseConnection();
    f.app.currentOperation = "Drill Across";
    vl::LoginConnect(s);
    EXPECT_FALSE(f.connection->isOpen());
}
