// Own warehouses in the window: File > New Family from Database... describes a star the
// test makes (SQLite with and without declared foreign keys, a database of the test
// run's PostgreSQL server), writes the family and opens it in the star diagram; Check
// Family... shows the check's findings; an open that fails names the row to change.
// Everything runs through the program's window assembly with the scripted interaction.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableWidget>
#include <QUuid>

#include "connection/login.h"
#include "reports/family_dialogs.h"
#include "reports/forms/family_forms.h"
#include "tests/reports/window_fixture.h"
#include "tests/support/pg_test_env.h"

namespace vl::reports {
namespace {

using window::Session;
using namespace test;

// The test's own star: the outlet's fact key SHOP is named differently from the outlet
// table's key, and two dimensions have a date column.
QStringList starStatements(bool foreignKeys, const QString& decimal) {
    auto refs = [&](const QString& r) { return foreignKeys ? " REFERENCES " + r : QString(); };
    return {
        "CREATE TABLE OUTLET (OUTLET_ID INTEGER PRIMARY KEY, OUTLET_NAME VARCHAR(30), "
        "REGION VARCHAR(20), OPENED_ON DATE)",
        "CREATE TABLE ITEM (ITEM_KEY INTEGER PRIMARY KEY, ITEM_NAME VARCHAR(30), "
        "CATEGORY VARCHAR(20))",
        "CREATE TABLE FISCAL (FISCAL_KEY INTEGER PRIMARY KEY, FISCAL_DATE DATE, "
        "MONTH_NAME VARCHAR(10), CLOSED_ON DATE)",
        "CREATE TABLE SALES (SHOP INTEGER" + refs("OUTLET(OUTLET_ID)") + ", ITEM_KEY INTEGER" +
            refs("ITEM(ITEM_KEY)") + ", FISCAL_KEY INTEGER" + refs("FISCAL(FISCAL_KEY)") +
            ", AMOUNT " + decimal + ", QTY INTEGER, WEIGHT REAL)",
        "INSERT INTO OUTLET VALUES (1,'North One','North','2020-01-01'),"
        "(2,'South One','South','2021-05-01'),(3,'South Two','South','2022-03-01'),"
        "(4,'East One','East','2022-07-01')",
        "INSERT INTO ITEM VALUES (1,'Apple','Fruit'),(2,'Bread','Bakery')",
        "INSERT INTO FISCAL VALUES (1,'2023-01-01','January','2023-02-03'),"
        "(2,'2023-02-01','February','2023-03-03')",
        "INSERT INTO SALES VALUES (1,1,1,10.50,2,1.5),(2,1,1,20.25,1,2.5),(3,2,2,5.00,4,0.5),"
        "(2,2,2,7.75,3,1.0),(4,1,2,3.10,1,0.2),(1,2,1,1.15,6,3.0)"};
}

const char* kRegionSql =
    "SELECT o.REGION, SUM(s.AMOUNT), SUM(s.QTY) FROM SALES s JOIN OUTLET o ON s.SHOP = "
    "o.OUTLET_ID GROUP BY o.REGION";

void runAll(QSqlDatabase& db, const QStringList& statements) {
    QSqlQuery q(db);
    for (const QString& s : statements)
        ASSERT_TRUE(q.exec(s)) << s.toStdString() << ": " << q.lastError().text().toStdString();
}

// An own connection to a SQLite file, closed and removed with the object.
struct SqliteFile {
    explicit SqliteFile(const QString& path) : name("famwin-" + QUuid::createUuid().toString()) {
        db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(path);
        EXPECT_TRUE(db.open());
    }
    ~SqliteFile() {
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
    }
    // The rows of a query, the columns of each joined with "|".
    QStringList rows(const QString& sql) {
        QStringList out;
        QSqlQuery q(db);
        EXPECT_TRUE(q.exec(sql)) << sql.toStdString() << q.lastError().text().toStdString();
        while (q.next()) {
            QStringList cells;
            for (int c = 0; q.value(c).isValid(); ++c) cells << q.value(c).toString();
            out << cells.join('|');
        }
        return out;
    }
    QString name;
    QSqlDatabase db;
};

class FamilyWindowTest : public WindowFixture {
  protected:
    void SetUp() override {
        makeSample(testDirName("famwin_"), {.factRows = 100});
        starFile = folder + "/shop.db";
    }
    std::unique_ptr<Session> start() {
        ProgramSpec spec;
        spec.queryFolder = folder;
        spec.programFile = folder + "/bin/velmora";
        return WindowFixture::start(spec);
    }
    void makeStar(bool foreignKeys) {
        SqliteFile star(starFile);
        runAll(star.db, starStatements(foreignKeys, "DECIMAL(12,2)"));
    }
    // The next New Family dialog is answered by `script`, on its logic or its window.
    void onNewFamily(std::function<void(NewFamilyForm&)> script) {
        ui.onForm("NewFamily", [script = std::move(script)](NamedForm& f) {
            auto& form = dynamic_cast<NewFamilyForm&>(f);
            form.load();
            script(form);
            return form.logic().written().isEmpty() ? 0 : 1;
        });
    }
    // The findings the next Check Family dialog shows; with `family` that family is
    // chosen in it and checked.
    QStringList checkFamily(const QString& family = {}) {
        QStringList shown;
        ui.onForm("CheckFamily", [&](NamedForm& f) {
            auto& form = dynamic_cast<CheckFamilyForm&>(f);
            form.load();
            if (!family.isEmpty()) {
                form.familyBox()->setCurrentText(family);
                form.clickCheck();
            }
            shown = form.findingsBox()->toPlainText().split('\n');
            return 1;
        });
        trigger("mnuCheckFamily");
        return shown;
    }
    // The default group names of the new family's first open keep their proposals.
    void acceptDefaultGroups() {
        for (int i = 0; i < 3; ++i) ui.typeInput(std::nullopt);
    }
    QStringList messages() const {
        QStringList out;
        for (const QString& m : ui.messages()) out << m;
        return out;
    }
    QStringList metadataRows(const QString& sql) {
        SqliteFile meta(folder + "/VLMETA.MDB");
        return meta.rows(sql);
    }
    // The star diagram's dimension panels: their legends.
    QStringList legends() {
        QStringList out;
        for (int i = 0; i < star().panelCount(); ++i) out << star().legendLabel(i)->text();
        return out;
    }

    QString starFile;
};

// The dialog's logic on stars with and without declared foreign keys: the fact table
// from the warehouse's tables, the refused ambiguous time dimension, a join given by
// hand, measures left out, the existing name refused and then replaced; the written
// family opens in the star diagram and a report on it gives the SQL's numbers.
TEST_F(FamilyWindowTest, DialogLogicDescribesWritesAndOpensTheFamily) {
    for (const bool foreignKeys : {true, false}) {
        SCOPED_TRACE(foreignKeys ? "foreign keys" : "key names");
        makeSample(testDirName(foreignKeys ? "famwin_fk_" : "famwin_names_"), {.factRows = 100});
        starFile = folder + "/shop.db";
        makeStar(foreignKeys);
        auto s = start();
        ASSERT_TRUE(s);
        ui.clearRecord();

        onNewFamily([&](NewFamilyForm& form) {
            NewFamilyLogic& l = form.logic();
            EXPECT_EQ(l.databaseTypes().front(), "ACCESS");
            EXPECT_TRUE(l.databaseTypes().contains("POSTGRESQL"));
            l.file = folder + "/missing.db";
            EXPECT_FALSE(l.connect());
            EXPECT_EQ(l.problems(),
                      QStringList{"The database file " + folder + "/missing.db does not exist."});
            l.file = starFile;
            ASSERT_TRUE(l.connect()) << l.problems().join('|').toStdString();
            QStringList tables = l.tables();
            tables.sort();
            EXPECT_EQ(tables, (QStringList{"FISCAL", "ITEM", "OUTLET", "SALES"}));
            EXPECT_EQ(l.problems(), QStringList{"Choose the fact table."});

            l.chooseFact("SALES");
            EXPECT_EQ(l.familyName, "Sales");  // the fact caption, until one is typed
            l.familyName = "Shop";
            if (!foreignKeys) {
                // Without declared keys SHOP is no key by its name: a measure, until
                // the outlet is joined on it by hand.
                std::vector<QString> names;
                for (const auto& m : l.measures()) names.push_back(m.name);
                EXPECT_EQ(names, (std::vector<QString>{"SHOP", "AMOUNT", "QTY", "WEIGHT"}));
                l.joinDimension("OUTLET", "SHOP", "OUTLET_ID");
            }
            // Two dimensions have a date column: nothing can be written until one is
            // chosen.
            EXPECT_EQ(l.timeDimensionChoices(), (QStringList{"OUTLET", "FISCAL"}));
            EXPECT_EQ(l.problems(), QStringList{"Several dimensions have a date column: OUTLET, "
                                                "FISCAL. Choose the time dimension in its list."});
            EXPECT_FALSE(l.description());
            EXPECT_FALSE(l.ok());

            l.setTimeDimension("FISCAL");
            EXPECT_EQ(l.dateFieldChoices(), (QStringList{"FISCAL_DATE", "CLOSED_ON"}));
            EXPECT_EQ(l.dateField(), "FISCAL_DATE");
            ASSERT_TRUE(l.problems().isEmpty()) << l.problems().join('|').toStdString();
            QStringList dims;
            for (const auto& d : l.dimensions())
                dims << d.table + ":" + d.factKey + "=" + d.dimensionKey + " " + d.foundBy;
            const QString how = foreignKeys ? "foreign key" : "primary key name";
            EXPECT_EQ(dims, (QStringList{"OUTLET:SHOP=OUTLET_ID " +
                                             QString(foreignKeys ? "foreign key" : "--dimension"),
                                         "ITEM:ITEM_KEY=ITEM_KEY " + how,
                                         "FISCAL:FISCAL_KEY=FISCAL_KEY " + how}));
            std::vector<QString> measures;
            for (const auto& m : l.measures()) measures.push_back(m.name + " " + m.format);
            EXPECT_EQ(measures,
                      (std::vector<QString>{"AMOUNT $#,##0.00", "QTY #,##0", "WEIGHT #,##0.00"}));

            // Every measure left out: refused; one back in with a format of its own.
            for (const char* m : {"AMOUNT", "QTY", "WEIGHT"}) l.setMeasureUsed(m, false);
            EXPECT_EQ(l.problems(), QStringList{"Leave at least one measure in the family."});
            l.setMeasureUsed("AMOUNT", true);
            l.setMeasureUsed("QTY", true);
            l.setMeasureFormat("QTY", "");
            EXPECT_EQ(l.problems(),
                      QStringList{"The measure QTY needs a format (for example #,##0)."});
            l.setMeasureFormat("QTY", "0");
            l.setDateFormat("d mmm yyyy");
            ASSERT_TRUE(l.ok()) << l.problems().join('|').toStdString();
            EXPECT_FALSE(l.connected());
        });
        acceptDefaultGroups();
        trigger("mnuNewFamily");
        EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
        ASSERT_EQ(s->app.commandState, "SOME COLUMNS REPORT");
        EXPECT_EQ(s->app.familyName, "Shop");

        EXPECT_EQ(metadataRows("SELECT f.DBName, f.FactTableName, f.TimeDimensionTableName, "
                               "d.DBDesc, d.DBConn, d.DBType FROM Fam f JOIN [Database] d ON "
                               "d.DBName = f.DBName WHERE f.FamilyName = 'Shop'"),
                  QStringList{"SHOP|SALES|FISCAL|shop.db|" + folder + "|ACCESS"});
        EXPECT_EQ(metadataRows("SELECT FieldType, TableName, FieldName, Format FROM Fld WHERE "
                               "FamilyName = 'Shop' ORDER BY FieldType, FieldName"),
                  (QStringList{"A|SALES|AMOUNT|$#,##0.00", "A|SALES|QTY|0",
                               "D|FISCAL|FISCAL_DATE|d mmm yyyy"}));
        EXPECT_EQ(legends(),
                  (QStringList{"OUTLET: All Outlets", "ITEM: All Items", "FISCAL: All Fiscals"}));

        // A report on the new family gives the numbers of the test's own SQL.
        dropOnGrid(dimensionDrag("OUTLET", "REGION", false), QPoint(30, 10));
        dropOnGrid(factDrag("AMOUNT"), rightOfLastColumn());
        dropOnGrid(factDrag("QTY"), rightOfLastColumn());
        trigger("mnuCreateReport");
        EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
        ASSERT_EQ(s->app.commandState, "RUN REPORT");
        {
            SqliteFile star(starFile);
            expectMatches(shown(), test::sqlRows(star.db, kRegionSql, 1), 2);
        }

        // The same name again: refused unless the user agrees to replace it; replaced, the
        // family's rows are the new ones.
        ui.answer(Answer::No);
        ui.answer(Answer::Yes);
        onNewFamily([&](NewFamilyForm& form) {
            NewFamilyLogic& l = form.logic();
            l.file = starFile;
            ASSERT_TRUE(l.connect());
            l.chooseFact("SALES");
            l.familyName = "Shop";
            if (!foreignKeys) l.joinDimension("OUTLET", "SHOP", "OUTLET_ID");
            l.setTimeDimension("OUTLET");
            EXPECT_FALSE(l.ok());
            EXPECT_EQ(l.problems(), QStringList{"The family \"Shop\" exists: choose another "
                                                "name. Nothing was written."});
            EXPECT_TRUE(l.ok());
        });
        ui.answer(Answer::No);  // the save question of the report that is open
        trigger("mnuNewFamily");
        EXPECT_EQ(messages().size(), 3) << messages().join('|').toStdString();
        EXPECT_TRUE(
            messages()[0].startsWith("The metadata database already has a family \"Shop\". "
                                     "Replace it?"));
        EXPECT_EQ(metadataRows("SELECT TimeDimensionTableName FROM Fam WHERE FamilyName = 'Shop'"),
                  QStringList{"OUTLET"});
        EXPECT_EQ(metadataRows("SELECT TableName, FieldName FROM Fld WHERE FamilyName = 'Shop' "
                               "AND FieldType = 'D'"),
                  QStringList{"OUTLET|OPENED_ON"});
        EXPECT_EQ(metadataRows("SELECT COUNT(*) FROM Fam WHERE FamilyName = 'Shop'"),
                  QStringList{"1"});
        EXPECT_EQ(s->app.familyName, "Shop");
        EXPECT_EQ(s->app.commandState, "SOME COLUMNS REPORT");
    }
}

// The window driven as a user does, offscreen: the file from the file chooser, connect,
// choose the fact table and the time dimension, edit the fact caption and a format, leave
// a measure out, OK; the rows are as edited and the star diagram shows the family.
TEST_F(FamilyWindowTest, FormDrivenOffscreen) {
    makeStar(true);
    auto s = start();
    ASSERT_TRUE(s);
    EXPECT_TRUE(enabled("mnuNewFamily"));
    EXPECT_TRUE(enabled("mnuCheckFamily"));
    onNewFamily([&](NewFamilyForm& form) {
        EXPECT_FALSE(form.okButton()->isEnabled());
        form.databaseTypeBox()->setCurrentText("POSTGRESQL");
        EXPECT_TRUE(form.hostBox()->parentWidget()->isVisibleTo(&form));
        EXPECT_FALSE(form.fileBox()->parentWidget()->isVisibleTo(&form));
        form.databaseTypeBox()->setCurrentText("ACCESS");
        EXPECT_TRUE(form.fileBox()->parentWidget()->isVisibleTo(&form));
        ui.chooseFile(starFile);
        form.findChild<QPushButton*>("cmdBrowse")->click();
        EXPECT_EQ(form.fileBox()->text(), starFile);
        form.connectButton()->click();
        ASSERT_GT(form.factTableBox()->count(), 4);
        form.factTableBox()->setCurrentText("SALES");
        EXPECT_EQ(form.dimensionsTable()->rowCount(), 3);
        EXPECT_TRUE(
            form.problemsBox()->toPlainText().contains("Several dimensions have a date column"));
        form.timeDimensionBox()->setCurrentText("FISCAL");
        EXPECT_EQ(form.dateFieldBox()->currentText(), "FISCAL_DATE");
        form.familyNameBox()->setText("Shop Window");
        form.factCaptionBox()->setText("Shop Sales");
        QTableWidget* m = form.measuresTable();
        ASSERT_EQ(m->rowCount(), 3);
        for (int r = 0; r < m->rowCount(); ++r) {
            if (m->item(r, 1)->text() == "QTY") m->item(r, 2)->setText("#,##0 \"pcs\"");
            if (m->item(r, 1)->text() == "WEIGHT") m->item(r, 0)->setCheckState(Qt::Unchecked);
        }
        EXPECT_TRUE(form.problemsBox()->toPlainText().isEmpty())
            << form.problemsBox()->toPlainText().toStdString();
        ASSERT_TRUE(form.okButton()->isEnabled());
        form.okButton()->click();
    });
    acceptDefaultGroups();
    trigger("mnuNewFamily");
    EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
    ASSERT_EQ(s->app.commandState, "SOME COLUMNS REPORT");
    EXPECT_EQ(metadataRows("SELECT FactTableCaption, TimeDimensionTableName FROM Fam WHERE "
                           "FamilyName = 'Shop Window'"),
              QStringList{"Shop Sales|FISCAL"});
    EXPECT_EQ(metadataRows("SELECT FieldName, Format FROM Fld WHERE FamilyName = 'Shop Window' "
                           "AND FieldType = 'A' ORDER BY FieldName"),
              (QStringList{"AMOUNT|$#,##0.00", "QTY|#,##0 \"pcs\""}));
    EXPECT_EQ(metadataRows("SELECT TableName, FactKey, DimensionKey FROM Tbl WHERE FamilyName "
                           "= 'Shop Window' ORDER BY TableName"),
              (QStringList{"FISCAL|FISCAL_KEY|FISCAL_KEY", "ITEM|ITEM_KEY|ITEM_KEY",
                           "OUTLET|SHOP|OUTLET_ID"}));
    EXPECT_EQ(star().familyLegend()->text(), "Shop Sales");
    EXPECT_EQ(legends(),
              (QStringList{"OUTLET: All Outlets", "ITEM: All Items", "FISCAL: All Fiscals"}));
    EXPECT_EQ(listRow("OUTLET", "REGION", false), 2);
    EXPECT_EQ(work->bench.family().additiveNames, (QStringList{"AMOUNT", "QTY"}));
}

// Check Family on the open family (its own connection) and, after a dimension table is
// dropped, on a family chosen in the dialog; then the open of that family and of one
// whose fact table is gone names the rows to change in the same words.
TEST_F(FamilyWindowTest, CheckFamilyAndTheOpenOfABrokenFamily) {
    makeStar(true);
    auto s = start();
    ASSERT_TRUE(s);
    onNewFamily([&](NewFamilyForm& form) {
        NewFamilyLogic& l = form.logic();
        l.file = starFile;
        ASSERT_TRUE(l.connect());
        l.chooseFact("SALES");
        l.familyName = "Shop";
        l.setTimeDimension("FISCAL");
        ASSERT_TRUE(l.ok()) << l.problems().join('|').toStdString();
    });
    acceptDefaultGroups();
    trigger("mnuNewFamily");
    ASSERT_EQ(s->app.commandState, "SOME COLUMNS REPORT");

    QStringList lines = checkFamily();
    EXPECT_EQ(lines.last(), "Family \"Shop\" is sound.") << lines.join('\n').toStdString();
    EXPECT_TRUE(
        lines.contains("OK: VLMETA.MDB Tbl row FamilyName='Shop', TableName='OUTLET' - "
                       "joins SALES.SHOP = OUTLET.OUTLET_ID"))
        << lines.join('\n').toStdString();

    trigger("mnuClose");
    ASSERT_EQ(s->app.commandState, "CLOSE REPORT");
    {
        SqliteFile star(starFile);
        runAll(star.db, {"DROP TABLE ITEM"});
    }
    lines = checkFamily("Shop");
    EXPECT_EQ(lines.last(), "Family \"Shop\" is not sound.");
    const QString missingItem =
        "Fault: VLMETA.MDB Tbl row FamilyName='Shop', TableName='ITEM' column TableName - the "
        "dimension table ITEM is not in the database";
    EXPECT_TRUE(lines.contains(missingItem)) << lines.join('\n').toStdString();
    // Another family of the metadata database is checked on its own warehouse.
    EXPECT_EQ(checkFamily(sample::kSalesFamily).last(),
              "Family \"" + QString(sample::kSalesFamily) + "\" is sound.");

    // The open of the family says which table is missing and which row names it.
    ui.clearRecord();
    chooseFamily("Shop");
    trigger("mnuNewReport");
    EXPECT_EQ(s->app.commandState, "CLOSE REPORT");
    ASSERT_EQ(messages().size(), 1) << messages().join('|').toStdString();
    EXPECT_TRUE(
        messages()[0].contains("Dimension Table 'ITEM' is not in Database.\n" + missingItem))
        << messages()[0].toStdString();

    // A fact table that is gone: the same.
    {
        SqliteFile star(starFile);
        runAll(star.db, {"CREATE TABLE ITEM (ITEM_KEY INTEGER PRIMARY KEY, ITEM_NAME VARCHAR(30))",
                         "DROP TABLE SALES"});
    }
    ui.clearRecord();
    chooseFamily("Shop");
    trigger("mnuNewReport");
    EXPECT_EQ(s->app.commandState, "CLOSE REPORT");
    ASSERT_EQ(messages().size(), 1) << messages().join('|').toStdString();
    EXPECT_TRUE(
        messages()[0].contains("Fault: VLMETA.MDB Fam row FamilyName='Shop' column "
                               "FactTableName - the fact table SALES is not in the "
                               "database"))
        << messages()[0].toStdString();
    EXPECT_EQ(work->bench.family().dimensionCount(), 0);
}

// The dialog on a database of the PostgreSQL server, with and without declared foreign
// keys: the password serves the connection and is kept nowhere; the family opens with
// the Login dialog as every server family does.
TEST_F(FamilyWindowTest, PostgresqlWarehouse) {
    auto pg = vltest::pgServer();
    ASSERT_TRUE(pg);
    for (const bool foreignKeys : {true, false}) {
        SCOPED_TRACE(foreignKeys ? "foreign keys" : "key names");
        const QString dbName =
            vltest::pgFreshDatabase(*pg, foreignKeys ? "vl_famwin_fk" : "vl_famwin_names");
        ASSERT_FALSE(dbName.isEmpty());
        const QString conn = "famwin-pg-" + QUuid::createUuid().toString();
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", conn);
            db.setHostName(pg->host);
            db.setPort(pg->port);
            db.setUserName(pg->user);
            db.setPassword(pg->password);
            db.setDatabaseName(dbName);
            ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
            runAll(db, starStatements(foreignKeys, "NUMERIC(12,2)"));

            auto s = start();
            ASSERT_TRUE(s);
            ui.clearRecord();
            const QString family = foreignKeys ? "Shop FK" : "Shop Names";
            onNewFamily([&](NewFamilyForm& form) {
                NewFamilyLogic& l = form.logic();
                l.databaseType = "POSTGRESQL";
                l.host = pg->host;
                l.port = QString::number(pg->port);
                l.database = dbName;
                l.user = pg->user;
                l.password = "not-" + pg->password;
                EXPECT_FALSE(l.connect());
                EXPECT_TRUE(l.problems().join('\n').startsWith(
                    "Could not connect to the POSTGRESQL database"))
                    << l.problems().join('|').toStdString();
                EXPECT_FALSE(l.problems().join('\n').contains(pg->password));
                EXPECT_TRUE(l.password.isEmpty());
                l.password = pg->password;
                ASSERT_TRUE(l.connect()) << l.problems().join('|').toStdString();
                EXPECT_TRUE(l.password.isEmpty());
                l.chooseFact("sales");
                l.familyName = family;
                if (!foreignKeys) l.joinDimension("outlet", "shop", "outlet_id");
                l.setTimeDimension("fiscal");
                QStringList dims;
                for (const auto& d : l.dimensions())
                    dims << d.table + ":" + d.factKey + "=" + d.dimensionKey;
                EXPECT_EQ(dims, (QStringList{"outlet:shop=outlet_id", "item:item_key=item_key",
                                             "fiscal:fiscal_key=fiscal_key"}));
                ASSERT_TRUE(l.ok()) << l.problems().join('|').toStdString();
            });
            ui.onForm("Login", [&](NamedForm& f) {
                LoginLogic& l = dynamic_cast<LoginForm&>(f).logic();
                EXPECT_EQ(l.caption, family);
                l.userBox = pg->user;
                l.passwordBox = pg->password;
                l.pressOK();
                return 1;
            });
            acceptDefaultGroups();
            trigger("mnuNewFamily");
            EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
            ASSERT_EQ(s->app.commandState, "SOME COLUMNS REPORT");
            EXPECT_EQ(s->app.databaseType, "POSTGRESQL");
            EXPECT_EQ(legends(), (QStringList{"outlet: All Outlets", "item: All Items",
                                              "fiscal: All Fiscals"}));
            const QStringList row = metadataRows(
                "SELECT d.DBType, d.DBConn FROM Fam f JOIN [Database] d ON d.DBName = f.DBName "
                "WHERE f.FamilyName = '" +
                family + "'");
            EXPECT_EQ(row, QStringList{QString("POSTGRESQL|host=%1 port=%2 dbname=%3")
                                           .arg(pg->host)
                                           .arg(pg->port)
                                           .arg(dbName)});
            EXPECT_FALSE(row.join('\n').contains(pg->password));
            EXPECT_EQ(checkFamily().last(), "Family \"" + family + "\" is sound.");
            // Closed, the family is checked with the login it asks for.
            trigger("mnuClose");
            ASSERT_EQ(s->app.commandState, "CLOSE REPORT");
            ui.onForm("Login", [&](NamedForm& f) {
                LoginLogic& l = dynamic_cast<LoginForm&>(f).logic();
                l.userBox = pg->user;
                l.passwordBox = pg->password;
                l.pressOK();
                return 1;
            });
            EXPECT_EQ(checkFamily(family).last(), "Family \"" + family + "\" is sound.");
            {
                QSqlQuery q(db);
                ASSERT_TRUE(q.exec("DROP TABLE item CASCADE"));
            }
            ui.onForm("Login", [&](NamedForm& f) {
                LoginLogic& l = dynamic_cast<LoginForm&>(f).logic();
                l.userBox = pg->user;
                l.passwordBox = pg->password;
                l.pressOK();
                return 1;
            });
            const QStringList lines = checkFamily(family);
            EXPECT_TRUE(lines.contains("Fault: VLMETA.MDB Tbl row FamilyName='" + family +
                                       "', TableName='item' column TableName - the dimension "
                                       "table item is not in the database"))
                << lines.join('\n').toStdString();
            EXPECT_EQ(ui.unanswered(), 0);
            db.close();
        }
        QSqlDatabase::removeDatabase(conn);
    }
}

}  // namespace
}  // namespace vl::reports
