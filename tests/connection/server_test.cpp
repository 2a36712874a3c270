// The family load, the login and the star-schema repair against the run's PostgreSQL
// server, through QPSQL (type POSTGRESQL) and through psqlODBC (an ODBC server type),
// whose connection data is a driver connection string or a data source name.
#include <gtest/gtest.h>

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>

#include "tests/metadata/meta_fixture.h"
#include "tests/support/pg_test_env.h"

using vltest::MetaFixture;

namespace {

// The test parameter. prepare() turns it into the database type and connect text stored in the
// metadata, and into the suffix that keeps the databases of the three instances apart.
enum class Via { QPSQL, ODBC, DSN };

// Lists the tables over a QPSQL connection of its own, whichever way in is under test, so the
// check does not rest on the driver being checked. A failed open marks the test as failed but does
// not stop it.
QStringList pgTables(const vltest::PgServer& s, const QString& dbName) {
    QStringList out;
    // addDatabase() replaces a connection that already has the same name, so each call takes a new
    // name.
    const QString conn = QUuid::createUuid().toString();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", conn);
        db.setHostName(s.host);
        db.setPort(s.port);
        db.setUserName(s.user);
        db.setPassword(s.password);
        db.setDatabaseName(dbName);
        EXPECT_TRUE(db.open());
        out = db.tables();
        db.close();
    }
    // The QSqlDatabase object must be out of scope by now, hence the inner block: Qt warns when a
    // connection is removed while an object still refers to it, and that object stops working.
    QSqlDatabase::removeDatabase(conn);
    return out;
}

class ServerFamily : public ::testing::TestWithParam<Via> {
  protected:
    // A sample warehouse on the server, and a metadata database pointing the families at
    // it through the parameter's way in.
    void prepare(const QString& name, bool sideTables) {
        pg_ = vltest::pgServer();
        ASSERT_TRUE(pg_);
        const QString suffix = GetParam() == Via::QPSQL  ? "_qpsql"
                               : GetParam() == Via::ODBC ? "_odbc"
                                                         : "_dsn";
        // "read" with Via::ODBC asks for vl_meta_read_odbc.
        dbName_ = vltest::pgFreshDatabase(*pg_, "vl_meta_" + name + suffix);
        ASSERT_FALSE(dbName_.isEmpty());
        const QString conn = QUuid::createUuid().toString();
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", conn);
            db.setHostName(pg_->host);
            db.setPort(pg_->port);
            db.setUserName(pg_->user);
            db.setPassword(pg_->password);
            db.setDatabaseName(dbName_);
            ASSERT_TRUE(db.open());
            vl::sample::SampleOptions o;
            o.factRows = 300;
            // Without side tables the family read has something to create: the repair test needs
            // that, and the wrong-password test checks that it does not happen.
            o.sideTables = sideTables;
            vl::sample::fillWarehouse(db, o);
            db.close();
        }
        QSqlDatabase::removeDatabase(conn);

        // Has to exist before the connect text is made: the DSN branch writes its file into this
        // fixture's folder, and writeMetadata() takes the path from its settings.
        f_ = std::make_unique<MetaFixture>(name + suffix, true, 10);
        vl::sample::WarehouseLocation where;
        where.dbDesc = dbName_;
        // None of the three texts holds an account or a password; the login comes from the Login
        // form, which login() answers.
        if (GetParam() == Via::QPSQL) {
            where.dbType = "POSTGRESQL";
            where.dbConn =
                QString("host=%1 port=%2 dbname=%3").arg(pg_->host).arg(pg_->port).arg(dbName_);
        } else if (GetParam() == Via::ODBC) {
            where.dbType = "MSSQL";
            where.dbConn = QString("DRIVER=%1;SERVER=%2;PORT=%3;DATABASE=%4")
                               .arg(pg_->odbcDriver, pg_->host)
                               .arg(pg_->port)
                               .arg(dbName_);
        } else {
            // A user data source of the driver manager, named in the metadata as it is.
            const QString ini = f_->folder + "/odbc.ini";
            QFile out(ini);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Text));
            // The first arg() call fills %1 to %3 together, the later ones the lowest number left,
            // so the port is %4 and the database %5. The section is named after the database, the
            // same text that dbConn gets below.
            out.write(QString("[%1]\nDriver=%2\nServername=%3\nPort=%4\nDatabase=%5\n")
                          .arg(dbName_, pg_->odbcDriver, pg_->host)
                          .arg(pg_->port)
                          .arg(dbName_)
                          .toUtf8());
            out.close();
            // The ODBC driver manager finds user data sources through ODBCINI. It is set once the
            // file is closed and complete, and before a family read connects. The variable belongs
            // to the whole process, so the next DSN test points it to its own file.
            qputenv("ODBCINI", QFile::encodeName(ini));
            where.dbType = "SYBASE";
            where.dbConn = dbName_;
        }
        vl::sample::writeMetadata(f_->settings.metadataPath, where);
    }
    // The next Login dialog is answered with the server's account and `password`.
    void login(const QString& password, const QString& user = {}) {
        // Has to be registered before the read that shows the form. An empty `user` stands for the
        // server's own account, looked up when the form appears. The cast to a reference throws if
        // the form named "Login" is of another type.
        f_->ui.onForm("Login", [this, password, user](vl::NamedForm& form) {
            auto& l = dynamic_cast<vl::LoginForm&>(form).logic();
            l.userBox = user.isEmpty() ? pg_->user : user;
            l.passwordBox = password;
            l.pressOK();
            return 1;
        });
    }

    // Empty until prepare() has run; the tests use its account for login() and for pgTables().
    std::optional<vltest::PgServer> pg_;
    QString dbName_;
    std::unique_ptr<MetaFixture> f_;
};

}  // namespace

TEST_P(ServerFamily, ReadFamilyOnTheServer) {
    prepare("read", true);
    login(pg_->password);
    ASSERT_TRUE(f_->read(vl::sample::kSalesFamily));
    // A message fails the test with its own text, which tells more than a wrong count would.
    for (const QString& m : f_->ui.messages()) ADD_FAILURE() << m.toStdString();
    const vl::FamilyModel& m = f_->model;
    EXPECT_EQ(m.factList.size(), 12);
    EXPECT_EQ(m.factList[5], "Dollar_Sales");
    EXPECT_EQ(m.factEntries[10].letterFormula, "(A-B)/C");
    QStringList defaults;
    for (const auto& d : m.dimensions) defaults << d.defaultGroup;
    EXPECT_EQ(defaults, (QStringList{"All Periods", "All Products", "All Stores", "All Promotions",
                                     "All Customers"}));
    // No side table was created: the sample has them all.
    EXPECT_EQ(f_->ui.shown().size(), 1u);  // the Login form only
}

TEST_P(ServerFamily, RepairCreatesTheSideTablesOnTheServer) {
    prepare("repair", false);
    login(pg_->password);
    // Answers the question for PERIOD's base group. The apostrophe has to survive the SQL that
    // stores the name and come back unchanged as the default group.
    f_->ui.typeInput(QString("Every Day's Sale"));  // PERIOD
    ASSERT_TRUE(f_->read(vl::sample::kSalesFamily));
    for (const QString& m : f_->ui.messages()) ADD_FAILURE() << m.toStdString();
    EXPECT_EQ(f_->model.dimensions[0].defaultGroup, "Every Day's Sale");
    EXPECT_EQ(f_->model.dimensions[1].defaultGroup, "All Products");
    const QStringList tables = pgTables(*pg_, dbName_);
    EXPECT_TRUE(tables.contains("PRODUCT_GP")) << tables.join(',').toStdString();
    EXPECT_TRUE(tables.contains("study_dict", Qt::CaseInsensitive));

    // The next family finds what the first created and only adds SUPPLIER_GP.
    f_->ui.clearRecord();
    // The model and the record of dialogs start empty again, so the count below covers the second
    // read alone.
    f_->model.clear();
    login(pg_->password);
    ASSERT_TRUE(f_->read(vl::sample::kInventoryFamily));
    // PERIOD, PRODUCT and STORE have their group tables from the first read, which leaves one
    // question, for SUPPLIER (dimension 3).
    int questions = 0;
    for (const auto& d : f_->ui.shown())
        if (d.kind == vl::ShownDialog::Kind::Input) ++questions;
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(f_->model.dimensions[3].defaultGroup, "All Suppliers");
}

TEST_P(ServerFamily, PasswordsWithTheConnectTextsSpecialCharactersLogIn) {
    prepare("oddpw", true);
    // A reader account of its own whose password holds every character the connect
    // texts quote; the role name is new for each run of the server.
    const QString role =
        "vl_odd_" + dbName_.mid(8) + "_" + QUuid::createUuid().toString(QUuid::Id128).left(8);
    // The text is a;b}c{d'e\f g=h"i once the C++ escapes are resolved. The semicolon and braces
    // matter to an ODBC connection string, the apostrophe, backslash, blank and equals sign to a
    // libpq one.
    const QString password = "a;b}c{d'e\\f g=h\"i";
    const QString conn = QUuid::createUuid().toString();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", conn);
        db.setHostName(pg_->host);
        db.setPort(pg_->port);
        db.setUserName(pg_->user);
        db.setPassword(pg_->password);
        db.setDatabaseName(dbName_);
        ASSERT_TRUE(db.open());
        QString literal = password;
        // Quoting for the SQL literal only: d'e becomes d''e in the statement, while login() below
        // gets the plain password.
        literal.replace("'", "''");
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QString("CREATE ROLE %1 LOGIN PASSWORD '%2'").arg(role, literal)))
            << q.lastError().text().toStdString();
        // Covers the tables that exist at this moment. prepare() has already made the side tables,
        // so reading is all this account has to do.
        ASSERT_TRUE(q.exec("GRANT SELECT ON ALL TABLES IN SCHEMA public TO " + role));
        db.close();
    }
    QSqlDatabase::removeDatabase(conn);

    login(password, role);
    ASSERT_TRUE(f_->read(vl::sample::kSalesFamily));
    for (const QString& m : f_->ui.messages()) ADD_FAILURE() << m.toStdString();
    EXPECT_EQ(f_->model.dimensions[2].defaultGroup, "All Stores");
}

TEST_P(ServerFamily, WrongPasswordIsReportedAndNothingIsWritten) {
    prepare("badpw", false);
    // The sample has no side tables here, so a read that went on after the refused login would
    // have tables to create, and the loop at the end would find them.
    login("not-the-password");
    EXPECT_FALSE(f_->read(vl::sample::kSalesFamily));
    ASSERT_EQ(f_->ui.messages().size(), 1u);
    const QString msg = f_->ui.messages()[0];
    EXPECT_TRUE(msg.contains("Type = ODBC error")) << msg.toStdString();
    EXPECT_TRUE(msg.contains("Number = 3151"));
    // The connect text with the password must not leak into the message shown to the user.
    EXPECT_FALSE(msg.contains("not-the-password"));
    EXPECT_FALSE(f_->connection->isOpen());
    for (const QString& t : pgTables(*pg_, dbName_))
        EXPECT_FALSE(t.endsWith("_GP") || t.compare("study_dict", Qt::CaseInsensitive) == 0)
            << t.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Backends, ServerFamily, ::testing::Values(Via::QPSQL, Via::ODBC, Via::DSN),
                         [](const auto& paramInfo) {
                             // Gives test names such as ReadFamilyOnTheServer/ODBC instead of a
                             // running number; googletest accepts only letters, digits and
                             // underscores here.
                             return paramInfo.param == Via::QPSQL  ? std::string("QPSQL")
                                    : paramInfo.param == Via::ODBC ? std::string("ODBC")
                                                                   : std::string("DSN");
                         });
