// Groups and studies on the run's PostgreSQL server (QPSQL): the group table's bracketed
// columns, pieces in a blank-padded CHAR(51) column, study tables with a bracketed key.
#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>

#include "connection/login.h"
#include "groups/browser_logic.h"
#include "groups/group_store.h"
#include "groups/studies.h"
#include "layout/report_grid.h"
#include "tests/groups/groups_fixture.h"
#include "tests/metadata/meta_fixture.h"
#include "tests/support/pg_test_env.h"

namespace {

using Keys = std::vector<qint64>;

// Gives each test its own filled PostgreSQL database and a metadata fixture logged in to it. The
// program's work goes through the fixture's connection, while run, column and keys open separate
// sessions, so expected values are read from the server without the code under test.
class GroupsOnServer : public ::testing::Test {
  protected:
    void SetUp() override {
        pg_ = vltest::pgServer();
        ASSERT_TRUE(pg_);
        db_ = vltest::pgFreshDatabase(*pg_, "vl_groups_pg");
        ASSERT_FALSE(db_.isEmpty());
        // The warehouse is filled before the program logs in, because reading the family below
        // needs its tables.
        run([](QSqlDatabase& db) {
            vl::sample::SampleOptions o;
            o.factRows = 50;
            vl::sample::fillWarehouse(db, o);
        });
        // Settings made on the database reach only sessions started afterwards, so this hook has
        // to run before the login.
        beforeLogin();
        f_ = std::make_unique<vltest::MetaFixture>("groups_pg", true, 10);
        vl::sample::WarehouseLocation where;
        where.dbDesc = db_;
        where.dbType = "POSTGRESQL";
        where.dbConn = QString("host=%1 port=%2 dbname=%3").arg(pg_->host).arg(pg_->port).arg(db_);
        // Points the fixture's metadata at the server database, so the read below logs in there.
        vl::sample::writeMetadata(f_->settings.metadataPath, where);
        // The login answer must be registered before read, which is what brings the form up.
        f_->ui.onForm("Login", [this](vl::NamedForm& form) {
            auto& l = dynamic_cast<vl::LoginForm&>(form).logic();
            l.userBox = pg_->user;
            l.passwordBox = pg_->password;
            l.pressOK();
            return 1;
        });
        ASSERT_TRUE(f_->read(vl::sample::kSalesFamily));
        // Drops what the login recorded, so messages() holds only what the test itself causes.
        f_->ui.clearRecord();
    }
    virtual void beforeLogin() {}
    template <typename Fn>
    void run(Fn fn) {
        // Qt connection names are global to the process, so a fresh one keeps calls from replacing
        // each other's connection. The inner block ends the life of db before removeDatabase,
        // since Qt warns about a connection still in use when a handle to it is alive.
        const QString conn = QUuid::createUuid().toString();
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", conn);
            db.setHostName(pg_->host);
            db.setPort(pg_->port);
            db.setUserName(pg_->user);
            db.setPassword(pg_->password);
            db.setDatabaseName(db_);
            ASSERT_TRUE(db.open());
            fn(db);
            db.close();
        }
        QSqlDatabase::removeDatabase(conn);
    }
    // Values are trimmed because the server returns CHAR columns padded with blanks. A test of
    // exact trailing blanks can't use this.
    QStringList column(const QString& sql) {
        QStringList out;
        run([&](QSqlDatabase& db) {
            QSqlQuery q(db);
            EXPECT_TRUE(q.exec(sql)) << sql.toStdString();
            while (q.next()) out << q.value(0).toString().trimmed();
        });
        return out;
    }
    // Keeps the row order of the query, so a caller comparing several keys needs an ORDER BY.
    Keys keys(const QString& sql) {
        Keys out;
        for (const QString& t : column(sql)) out.push_back(t.toLongLong());
        return out;
    }
    // Must be called before the command that opens the dialog. The description holds an
    // apostrophe, so each study made this way also tests the quoting of its dictionary row.
    void nameStudy(const QString& name) {
        f_->ui.onForm("StudyDefn", [this, name](vl::NamedForm& form) {
            auto& l = dynamic_cast<vl::StudyDefnForm&>(form).logic();
            l.tableName = name;
            l.description = "it's " + name;
            return l.pressOK(f_->ui) ? 1 : 0;
        });
    }
    QStringList messages() const {
        QStringList out;
        for (const QString& m : f_->ui.messages()) out << m;
        return out;
    }

    std::optional<vltest::PgServer> pg_;
    QString db_;
    std::unique_ptr<vltest::MetaFixture> f_;
};

// The sample's study keeps its key column's case on the server, so it reads like the
// studies the program makes.
TEST_F(GroupsOnServer, SampleStudyHasTheDimensionKeyColumn) {
    // PostgreSQL folds unquoted names to lower case and matches quoted ones exactly, so this query
    // fails unless the study's column was created as STORE_KEY in capitals.
    EXPECT_EQ(keys("SELECT \"STORE_KEY\" FROM \"WESTSTORES\" ORDER BY 1"),
              keys("SELECT \"STORE_KEY\" FROM \"STORE\" WHERE \"SALES_REGION\" = 'West' "
                   "ORDER BY 1"));
    const auto rec = vl::GetStudyRec(*f_->connection, "WESTSTORES", "WESTSTORES");
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->firstKey, "STORE_KEY");
    EXPECT_FALSE(rec->first.empty());
}

// A family opened for reading logs in once: the write connection waits for the first
// write, which then works as before.
TEST_F(GroupsOnServer, TheWriteConnectionOpensAtTheFirstWrite) {
    vltest::MetaFixture& f = *f_;
    // Counts the sessions on this test's database other than the one asking, which leaves just
    // those of the program.
    auto sessions = [this] {
        return column("SELECT count(*) FROM pg_stat_activity WHERE datname = '" + db_ +
                      "' AND pid <> pg_backend_pid()")
            .value(0)
            .toInt();
    };
    EXPECT_EQ(sessions(), 1);
    EXPECT_EQ(f.connection->writeOpens(), 0);
    // A read through the program must leave the count at one session.
    auto rs = f.connection->openResults("SELECT Count(*) AS N FROM [STORE]");
    ASSERT_TRUE(rs);
    EXPECT_GT(rs->value(0).toInt(), 0);
    EXPECT_EQ(sessions(), 1);

    vl::layout::ReportGrid grid(*f.handler);
    const vl::grid::FixedWidthMeasurer widths(105);
    vl::BrowserServices bs{*f.handler, f.app, f.settings, *f.connection,
                           f.model,    &grid, {},         widths};
    vl::BrowserLogic b(bs);
    b.Form_Load(2);
    // A click selects the field and the double click adds its box; the same pair on a value then
    // applies it as the constraint.
    b.DimensionList_Click(static_cast<int>(b.listEntries().indexOf("SALES_REGION")));
    b.DimensionList_DblClick();
    b.Attribute_Click(0, 0);
    b.Attribute_DblClick(0);
    // The group name is queued first, because the create command asks for it while it runs.
    f.ui.typeInput(QString("First Write"));
    b.mnuCreateVariable_Click();
    EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
    EXPECT_EQ(f.connection->writeOpens(), 1);
    // Two sessions now: the one from the login and the one opened for this write.
    EXPECT_EQ(sessions(), 2);
    EXPECT_EQ(column("SELECT COUNT(*) FROM \"STORE_GP\" WHERE \"STORE_GRP_NAME\" = 'First Write'")
                  .value(0)
                  .toInt(),
              1);
    // The new group is read back through the read-only session.
    EXPECT_FALSE(vl::SelectGroupTab(*f.connection, "STORE_GP", "First Write").isEmpty());
}

TEST_F(GroupsOnServer, GroupsAndStudiesRoundTrip) {
    vltest::MetaFixture& f = *f_;
    ASSERT_EQ(f.app.databaseType, "POSTGRESQL");
    vl::layout::ReportGrid grid(*f.handler);
    const vl::grid::FixedWidthMeasurer widths(105);
    vl::BrowserServices bs{*f.handler, f.app, f.settings, *f.connection,
                           f.model,    &grid, {},         widths};
    // Puts an apostrophe and a comma into a store name. This has to happen before the browser
    // loads the values of STORE_NAME.
    run([](QSqlDatabase& db) {
        QSqlQuery(db).exec(
            "UPDATE \"STORE\" SET \"STORE_NAME\" = 'O''Brien''s, Main St' "
            "WHERE \"STORE_KEY\" = 3");
    });

    // A group with an apostrophe in its name and a constraint of several pieces.
    vl::BrowserLogic b(bs);
    b.Form_Load(2);
    auto add = [&](const QString& field) {
        b.DimensionList_Click(static_cast<int>(b.listEntries().indexOf(field)));
        b.DimensionList_DblClick();
    };
    add("STORE_NAME");
    const QStringList names = b.boxes()[0].values;
    ASSERT_TRUE(names.contains("O'Brien's, Main St"));
    // Picks every third name to make the constraint long, then the name with the apostrophe.
    for (int i = 0; i < names.size(); i += 3) b.Attribute_Click(0, i);
    b.Attribute_Click(0, static_cast<int>(names.indexOf("O'Brien's, Main St")));
    b.Attribute_DblClick(0);
    // Leaves out the first seven characters of the browser's clause; the rest is the bare
    // constraint that the group table stores.
    const QString constraint = b.browseWhere().mid(7);
    // A text of more than 200 characters needs at least four pieces of 51, so the joining of
    // pieces is really tested.
    ASSERT_GT(constraint.size(), 200);
    f.ui.typeInput(QString("Kid's Stores"));
    b.mnuCreateVariable_Click();
    EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
    EXPECT_EQ(vl::SelectGroupTab(*f.connection, "STORE_GP", "Kid's Stores").toStdString(),
              constraint.toStdString());
    // The group table holds one row for each piece, all under the same group name.
    EXPECT_EQ(column("SELECT COUNT(*) FROM \"STORE_GP\" WHERE \"STORE_GRP_NAME\" = 'Kid''s Stores'")
                  .value(0)
                  .toInt(),
              vl::groupConstraintPieces(constraint, true).size());
    // Loaded back, it lists the same stores.
    b.SSTab1_Click(vl::BrowserTab::Groups);
    b.DimensionList_Click(static_cast<int>(b.listEntries().indexOf("Kid's Stores")));
    b.DimensionList_DblClick();
    EXPECT_EQ(b.browseWhere().mid(7), constraint);
    // The loaded group narrows the box, so fewer names are listed than before any constraint.
    EXPECT_LT(b.boxes()[0].values.size(), names.size());

    // A cluster, then its deletion by prefix.
    b.SSTab1_Click(vl::BrowserTab::Fields);
    add("SALES_REGION");
    // The new box is the last one; clicking its name makes it the box the cluster is built from.
    b.NameBox_Click(static_cast<int>(b.boxes().size()) - 1);
    // The star stands for the value, and each region gets its own group: East gives "Zone East"
    // with a constraint on that region alone.
    f.ui.typeInput(QString("Zone *"));
    b.mnuCreateGroupCluster_Click();
    EXPECT_EQ(vl::SelectGroupTab(*f.connection, "STORE_GP", "Zone East"),
              "[STORE].[SALES_REGION] in ('East')");
    // Deletion takes the bare prefix, without a star, and then a Yes to its question. The group
    // Kid's Stores does not start with it and must remain.
    f.ui.typeInput(QString("Zone"));
    f.ui.answer(vl::Answer::Yes);
    b.mnuDeleteGroupCluster_Click();
    EXPECT_EQ(column("SELECT COUNT(*) FROM \"STORE_GP\" WHERE \"STORE_GRP_NAME\" LIKE 'Zone%'"),
              QStringList{"0"});
    EXPECT_TRUE(b.listEntries().contains("Kid's Stores"));

    // Studies: from the browser, then the set operations against computed key sets.
    b.SSTab1_Click(vl::BrowserTab::Fields);
    add("STORE_TYPE");
    // Typed text takes effect with the double click on the constraint. The keys expected below
    // depend on the store type alone, so no earlier constraint may still apply here.
    b.setConstraintText(0, "'Superstore'");
    b.Constraint_DblClick(0);
    nameStudy("SUPER");
    b.mnuCreateStudy_Click();
    const Keys super = keys(
        "SELECT \"STORE_KEY\" FROM \"STORE\" WHERE \"STORE_TYPE\" = "
        "'Superstore' ORDER BY 1");
    ASSERT_FALSE(super.empty());
    EXPECT_EQ(keys("SELECT \"STORE_KEY\" FROM \"SUPER\" ORDER BY 1"), super);
    vltest::RecordingStudyView view;
    vl::StudyServices ss{*f.handler, f.app, *f.connection, f.model, &grid, {}, view};
    // BIG is created directly on the server without a row in STUDY_DICT; the set operations below
    // work from its table.
    run([](QSqlDatabase& db) {
        QSqlQuery(db).exec("CREATE TABLE \"BIG\" (\"STORE_KEY\" INTEGER)");
        QSqlQuery(db).exec(
            "INSERT INTO \"BIG\" SELECT \"STORE_KEY\" FROM \"STORE\" WHERE "
            "\"SQUARE_FEET\" >= 40000");
    });
    const Keys big = keys("SELECT \"STORE_KEY\" FROM \"BIG\" ORDER BY 1");
    // The standard set algorithms need both inputs in ascending order, which the ORDER BY clauses
    // provide. With SUPER {1, 4} and BIG {4, 6}, the union is {1, 4, 6}, the intersection {4} and
    // the difference {1}. Swapping the two studies would change only the difference.
    Keys uni, inter, diff;
    std::set_union(super.begin(), super.end(), big.begin(), big.end(), std::back_inserter(uni));
    std::set_intersection(super.begin(), super.end(), big.begin(), big.end(),
                          std::back_inserter(inter));
    std::set_difference(super.begin(), super.end(), big.begin(), big.end(),
                        std::back_inserter(diff));
    for (const auto& [word, name, expected] :
         {std::tuple{QString("Union"), QString("SU"), uni},
          std::tuple{QString("Intersection"), QString("SI"), inter},
          std::tuple{QString("Difference"), QString("SD"), diff}}) {
        nameStudy(name);
        EXPECT_TRUE(vl::CreateStudy_Click(ss, 2, "SUPER", "BIG", word));
        // An exact comparison, so a key stored twice in the union would fail too.
        EXPECT_EQ(keys("SELECT \"STORE_KEY\" FROM \"" + name + "\" ORDER BY 1"), expected)
            << word.toStdString();
    }
    EXPECT_EQ(column("SELECT STUDY_OWNER FROM STUDY_DICT WHERE STUDY_TABLE_NAME = 'SU'"),
              QStringList{"YOURNAME"});
    EXPECT_EQ(column("SELECT STUDY_DESCRIP FROM STUDY_DICT WHERE STUDY_TABLE_NAME = 'SU'"),
              QStringList{"it's SU"});
    // Deleting drops the table and the dictionary row.
    f.ui.answer(vl::Answer::Yes);
    // The command takes the whole list entry, name and description, and finds the table SU from
    // it.
    EXPECT_TRUE(vl::DeleteStudy_Click(ss, 2, QString("SU: it's SU")));
    EXPECT_EQ(column("SELECT COUNT(*) FROM STUDY_DICT WHERE STUDY_TABLE_NAME = 'SU'"),
              QStringList{"0"});
    EXPECT_EQ(column("SELECT COUNT(*) FROM information_schema.tables WHERE table_name = 'SU'"),
              QStringList{"0"});
    QStringList shown = messages();
    // The question before the deletion is recorded as a message as well; apart from it, nothing
    // may have been shown.
    shown.removeIf([](const QString& m) { return m.startsWith("Are you sure"); });
    EXPECT_TRUE(shown.isEmpty()) << shown.join('|').toStdString();
}

// PostgreSQL quotes text in ways the standard literal does not (escape strings, dollar
// quoting): a constraint using them is refused before any statement is sent.
TEST_F(GroupsOnServer, ConstraintsQuotedThePostgreSQLWayAreRefused) {
    vltest::MetaFixture& f = *f_;
    vl::layout::ReportGrid grid(*f.handler);
    const vl::grid::FixedWidthMeasurer widths(105);
    vl::BrowserServices bs{*f.handler, f.app, f.settings, *f.connection,
                           f.model,    &grid, {},         widths};
    vl::BrowserLogic b(bs);
    b.Form_Load(2);
    b.DimensionList_Click(static_cast<int>(b.listEntries().indexOf("STORE_NAME")));
    b.DimensionList_DblClick();
    const QStringList all = b.boxes()[0].values;
    ASSERT_FALSE(all.isEmpty());
    const QString groups = "SELECT COUNT(*) FROM \"STORE_GP\"";
    const QStringList before = column(groups);
    // In the first case the standard reading sees one literal after the E, while an escape string
    // takes the backslash and quote as one character and ends at the next quote, leaving OR
    // outside. The second uses dollar quotes, and the third closes a parenthesis that it never
    // opened.
    const std::vector<std::pair<QString, QString>> cases = {
        {"E'\\'') OR (''='", "it holds an escape string (E'...')"},
        {"$$x$$) OR (1=1", "it holds $ outside quotes"},
        {"'x'); DELETE FROM \"STORE_GP\"; --", "its parentheses do not match"},
    };
    for (const auto& [typed, why] : cases) {
        // Starts each case with an empty record, so the counts below belong to it alone.
        f.ui.clearRecord();
        b.setConstraintText(0, typed);
        b.Constraint_Enter(0);
        b.mnuCreateVariable_Click();  // refused before a name is asked for
        const QString message =
            "The constraint of STORE_NAME cannot be used: " + why + ". Please change it.";
        // Entering the constraint and creating the group each report it, hence the message twice.
        // A total of two shown items also proves that no name was asked for.
        EXPECT_EQ(messages(), (QStringList{message, message})) << typed.toStdString();
        EXPECT_EQ(f.ui.shown().size(), 2u) << typed.toStdString();
        // The refused text reaches neither the clause nor the list of values.
        EXPECT_TRUE(b.browseWhere().isEmpty()) << typed.toStdString();
        EXPECT_EQ(b.boxes()[0].values, all) << typed.toStdString();
    }
    EXPECT_EQ(column(groups), before);
}

// A database whose sessions start with backslash escapes in plain literals (an older
// server's default): the program's own session still reads a backslash as a character,
// so names, descriptions and values that hold one stay inside their literals.
class GroupsOnServerWithBackslashEscapes : public GroupsOnServer {
  protected:
    void beforeLogin() override {
        run([this](QSqlDatabase& db) {
            QSqlQuery q(db);
            ASSERT_TRUE(
                q.exec("ALTER DATABASE \"" + db_ + "\" SET standard_conforming_strings = off"));
        });
        // A second session is needed, because the altered default does not change the one that set
        // it. The C++ text sends two backslashes, which this session stores as one.
        run([](QSqlDatabase& db) {
            QSqlQuery q(db);
            ASSERT_TRUE(q.exec("SHOW standard_conforming_strings"));
            ASSERT_TRUE(q.next());
            ASSERT_EQ(q.value(0).toString(), "off");
            // Written in this session's own syntax: the name ends in one backslash.
            ASSERT_TRUE(
                q.exec("UPDATE \"STORE\" SET \"STORE_NAME\" = 'Dock\\\\' WHERE \"STORE_KEY\" = 3"));
        });
    }
};

TEST_F(GroupsOnServerWithBackslashEscapes, BackslashesStayInsideTheirLiterals) {
    vltest::MetaFixture& f = *f_;
    vl::layout::ReportGrid grid(*f.handler);
    const vl::grid::FixedWidthMeasurer widths(105);
    vl::BrowserServices bs{*f.handler, f.app, f.settings, *f.connection,
                           f.model,    &grid, {},         widths};
    vl::BrowserLogic b(bs);
    b.Form_Load(2);
    b.DimensionList_Click(static_cast<int>(b.listEntries().indexOf("STORE_NAME")));
    b.DimensionList_DblClick();
    // The key box is added to show the effect of the constraint: once the name is applied, only
    // key 3 may be left in it.
    b.DimensionList_Click(static_cast<int>(b.listEntries().indexOf("STORE_KEY")));
    b.DimensionList_DblClick();
    ASSERT_TRUE(b.boxes()[0].values.contains("Dock\\"));
    b.Attribute_Click(0, static_cast<int>(b.boxes()[0].values.indexOf("Dock\\")));
    b.Attribute_DblClick(0);
    // A single backslash before the closing quote. A session with escapes on would read the two as
    // a quote character and run past the end of the literal.
    EXPECT_EQ(b.boxes()[0].constraint, "'Dock\\'");
    EXPECT_EQ(b.boxes()[1].values, QStringList{"3"});

    // This user name ends in a backslash too, and both the write and the later group listing have
    // to work with it.
    f.settings.privateGroupUserName = "ops\\";
    f.ui.typeInput(QString("Dock\\"));
    b.mnuCreateVariable_Click();
    EXPECT_EQ(vl::SelectGroupTab(*f.connection, "STORE_GP", "Dock\\"),
              "[STORE].[STORE_NAME] IN ('Dock\\')");
    b.SSTab1_Click(vl::BrowserTab::Groups);
    EXPECT_TRUE(b.listEntries().contains("Dock\\"));

    b.SSTab1_Click(vl::BrowserTab::Fields);
    b.DimensionList_Click(static_cast<int>(b.listEntries().indexOf("STORE_NAME")));
    b.DimensionList_DblClick();
    b.setConstraintText(0, "'Dock\\'");
    b.Constraint_DblClick(0);
    // Registered here instead of through nameStudy, because the description must end in a
    // backslash.
    f.ui.onForm("StudyDefn", [&f](vl::NamedForm& form) {
        auto& l = dynamic_cast<vl::StudyDefnForm&>(form).logic();
        l.tableName = "DOCK";
        l.description = "under C:\\";
        return l.pressOK(f.ui) ? 1 : 0;
    });
    b.mnuCreateStudy_Click();
    // Exactly one store has the name, so a wrongly read literal would show up as a missing table
    // or other keys.
    EXPECT_EQ(keys("SELECT \"STORE_KEY\" FROM \"DOCK\""), Keys{3});
    EXPECT_EQ(column("SELECT STUDY_DESCRIP FROM STUDY_DICT WHERE STUDY_TABLE_NAME = 'DOCK'"),
              QStringList{"under C:\\"});
    EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
}

}  // namespace
