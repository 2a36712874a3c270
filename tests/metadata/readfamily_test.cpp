/*
 * Runs the family read from start to finish over the sample warehouse, then over copies damaged in
 * one chosen way. The read loads the metadata into the model first, then opens the database,
 * validates the star schema, builds the fact list, and finally draws the diagram and looks up
 * default groups. A failure therefore shows how far it got by what is still unset. Errors pass
 * through the shared handler, which shows a message, logs it or leaves the running procedure,
 * depending on the operation and flags in the app state. Other tests load just the metadata or
 * build a letter formula alone.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include <functional>

#include "tests/metadata/meta_fixture.h"

using vltest::MetaFixture;

TEST(ReadFamily, SalesFamilyFromTheSample) {
    MetaFixture f("sales");
    ASSERT_TRUE(f.read(vl::sample::kSalesFamily));
    const vl::FamilyModel& m = f.model;

    // The streamed text is evaluated on failure alone, so front() is not called on an empty list.
    EXPECT_TRUE(f.ui.messages().empty()) << f.ui.messages().front().toStdString();
    EXPECT_EQ(f.display.family, "Retail Sales");
    EXPECT_EQ(f.display.caption, "Sales Facts");
    EXPECT_EQ(f.display.drawn, 1);
    EXPECT_EQ(f.display.drawnCount, 5);
    EXPECT_EQ(f.app.databaseType, "ACCESS");
    EXPECT_EQ(m.familyVersion, "2");
    EXPECT_TRUE(m.drillAcrossAllowed);
    EXPECT_TRUE(m.nameCasing);
    EXPECT_EQ(m.casingWords, (QStringList{"SKU", "ID"}));

    // Fact columns in table order, re-cased, then the calculated measures.
    EXPECT_EQ(m.factList,
              (QStringList{"Period_Key", "Product_Key", "Store_Key", "Promotion_Key",
                           "Customer_Key", "Dollar_Sales", "Unit_Sales", "Dollar_Cost",
                           "Discount_Amount", "Margin*", "Average Price*", "Report Columns*"}));
    // Attributes are numbered from 1 and list positions from 0, so factEntries[1] belongs to
    // factList[0], Period_Key, and factEntries[10] to factList[9], "Margin*".
    EXPECT_EQ(m.factEntries[1].format, "0");  // a key, not an additive field
    EXPECT_EQ(m.factEntries[6].format, "$#,##0.00");
    EXPECT_EQ(m.factEntries[7].format, "#,##0");
    const vl::FactListEntry& margin = m.factEntries[10];
    EXPECT_EQ(margin.format, "0.00%");
    EXPECT_EQ(margin.letterFormula, "(A-B)/C");
    // A field used twice is listed twice and gets a new letter at each use: A and C are both
    // DOLLAR_SALES, B is DOLLAR_COST. That makes three references, not two.
    EXPECT_EQ(margin.fieldList, "DOLLAR_SALES,DOLLAR_COST,DOLLAR_SALES");
    EXPECT_EQ(margin.references, 3);
    EXPECT_EQ(m.factEntries[11].letterFormula, "A/B");
    EXPECT_EQ(m.factEntries[11].references, 2);

    // Dimensions in family order; five of them force the single-dimension display.
    ASSERT_EQ(m.dimensionCount(), 5);
    EXPECT_TRUE(m.singleDimension);
    EXPECT_EQ(m.dimensionNames(),
              (QStringList{"PERIOD", "PRODUCT", "STORE", "PROMOTION", "CUSTOMER"}));
    EXPECT_EQ(m.dimensions[2].joinText, "[STORE_KEY]=[STORE_KEY]");
    EXPECT_EQ(m.dimensions[2].groupTable, "STORE_GP");
    // Dimensions count from 0, unlike the date field slots below, which start at 1.
    EXPECT_EQ(m.timeDimensionIndex, 0);
    EXPECT_EQ(m.timeDimensionGroupTable, "PERIOD_GP");
    QStringList defaults;
    for (const auto& d : m.dimensions) defaults << d.defaultGroup;
    EXPECT_EQ(defaults, (QStringList{"All Periods", "All Products", "All Stores", "All Promotions",
                                     "All Customers"}));
    // Single-dimension display: panel 0 keeps its tab, the others show "Fields".
    EXPECT_EQ(m.dimensions[0].selectedTab, "");
    EXPECT_EQ(m.dimensions[4].selectedTab, "Fields");

    EXPECT_EQ(f.dateFields.used(), 1);
    EXPECT_EQ(f.dateFields.slot(1).field, "PERIOD_DATE");
    EXPECT_EQ(f.dateFields.slot(1).typeCode, 8);
    EXPECT_EQ(f.dateFields.slot(1).format, "mmm d, yyyy");
    EXPECT_TRUE(f.status.contains("Checking Default Groups"));
    EXPECT_EQ(f.status.last(), "Open Blank Report");
    // The default groups are looked up in dimension order, so the last statement recorded is the
    // one for CUSTOMER, the fifth dimension.
    EXPECT_EQ(f.errors.lastSQL,
              "ReadFamily: SELECT [CUSTOMER_GRP_NAME] AS COL1 FROM [CUSTOMER_GP] WHERE "
              "[CUSTOMER_TYPE] LIKE 'default*'");
}

TEST(ReadFamily, InventoryFamilyHasFourPanelsAndNoRecasing) {
    MetaFixture f("inventory");
    ASSERT_TRUE(f.read(vl::sample::kInventoryFamily));
    const vl::FamilyModel& m = f.model;
    EXPECT_EQ(m.dimensionCount(), 4);
    // Four dimensions still fit the display with several panels; the Sales family's five do not.
    EXPECT_FALSE(m.singleDimension);
    EXPECT_FALSE(m.drillAcrossAllowed);
    EXPECT_FALSE(m.nameCasing);
    EXPECT_EQ(m.factList.first(), "PERIOD_KEY");
    // Seven fact columns come first, at positions 0 to 6. "Sell Through*" is then at position 7,
    // and its attributes are in factEntries[8].
    EXPECT_EQ(m.factList.mid(7), (QStringList{"Sell Through*", "Report Columns*"}));
    EXPECT_EQ(m.factEntries[8].letterFormula, "A/B");
    EXPECT_EQ(m.dimensions[0].selectedTab, "Fields");
    EXPECT_EQ(m.dimensions[3].defaultGroup, "All Suppliers");
}

TEST(ReadFamily, DateFieldTableGrowsAcrossFamilies) {
    MetaFixture f("datefields");
    ASSERT_TRUE(f.read(vl::sample::kSalesFamily));
    // Clearing the model leaves the date field table alone, so the second family's field is added
    // in slot 2 and slot 1 stays taken.
    f.model.clear();
    ASSERT_TRUE(f.read(vl::sample::kInventoryFamily));
    EXPECT_EQ(f.dateFields.used(), 2);
    EXPECT_EQ(f.dateFields.slot(2).format, "mm/dd/yyyy");
}

TEST(ReadFamily, CalculatedMeasureNamingANonAdditiveFieldStops) {
    // Without side tables at the start, a PRODUCT_GP found afterwards would prove that the read
    // had gone on to the repair step.
    MetaFixture f("badcalc", /*sideTables=*/false);
    // The text before the equals sign is the measure's name, and the rest is its expression.
    // DOLLAR_SALES is additive, so PROFIT is the reference that fails.
    vltest::sqliteExec(f.settings.metadataPath,
                       {"UPDATE Fld SET CalcExpression = 'Average Price={DOLLAR_SALES}/{PROFIT}' "
                        "WHERE FieldName = 'Average Price'"});
    EXPECT_FALSE(f.read(vl::sample::kSalesFamily));
    ASSERT_EQ(f.ui.messages().size(), 1u);
    EXPECT_EQ(f.ui.messages()[0],
              "Error in calculation definition for Average Price. The field name PROFIT cannot "
              "be found in the list of additive fields in the meta database.");
    // Stopped at once: no diagram, no repair, no default groups; what was read stays.
    EXPECT_EQ(f.display.drawn, 0);
    EXPECT_FALSE(vltest::sqliteTables(f.warehouse()).contains("PRODUCT_GP"));
    EXPECT_EQ(f.model.dimensions[1].defaultGroup, "");
    // The faulty measure was already in the list when its formula failed, but the closing "Report
    // Columns*" had not been added. Margin comes earlier, so its formula is complete.
    EXPECT_EQ(f.model.factList.last(), "Average Price*");
    EXPECT_EQ(f.model.factEntries[10].letterFormula, "(A-B)/C");
}

TEST(ReadFamily, FamilyWithoutDatabaseRowEndsTheOpenQuietly) {
    MetaFixture f("nodb");
    vltest::sqliteExec(f.settings.metadataPath, {"DELETE FROM [Database]"});
    f.meta->OpenMetaWkSpc();
    f.connection->OpenEnvironment();
    f.app.familyName = vl::sample::kSalesFamily;
    // Marks the read as part of opening a report, the situation in which the failure makes the
    // whole procedure leave.
    f.app.flags.reportOpening = true;
    bool ranAfter = false;
    {
        // The open procedure leaves quietly on the login failure.
        vl::Procedure open(*f.handler, vl::Operation::OpenBlankReport);
        open.step([&] {
            auto s = f.services();
            vl::readfamily(s);
            // Reached only if readfamily returns normally. The failure instead unwinds out of the
            // step, which catches it and marks the procedure as leaving.
            ranAfter = true;
        });
        EXPECT_TRUE(open.leaving());
    }
    EXPECT_FALSE(ranAfter);
    ASSERT_EQ(f.ui.messages().size(), 1u);
    EXPECT_EQ(f.ui.messages()[0], "Family Retail Sales does not have a defined database!");
    EXPECT_FALSE(f.connection->isOpen());

    // In a batch run there is no message.
    f.ui.clearRecord();
    // The same failure is silent here because the current operation names a batch run. The record
    // was cleared above, so an empty list means that this second run added nothing.
    f.app.currentOperation = "Run Batch";
    vl::Procedure batch(*f.handler, vl::Operation::RunBatchReports);
    batch.step([&] {
        auto s = f.services();
        vl::readfamily(s);
    });
    EXPECT_TRUE(f.ui.messages().empty());
}

TEST(ReadFamily, MissingDimensionTableIsReportedAndNothingIsCreated) {
    MetaFixture f("nodim", /*sideTables=*/false);
    vltest::sqliteExec(f.warehouse(), {"DROP TABLE CUSTOMER"});
    EXPECT_FALSE(f.read(vl::sample::kSalesFamily));
    ASSERT_EQ(f.ui.messages().size(), 1u);
    const QString msg = f.ui.messages()[0];
    EXPECT_TRUE(msg.contains("Type = User defined Errors")) << msg.toStdString();
    EXPECT_TRUE(msg.contains("Description = Bad Dimension Table"));
    EXPECT_TRUE(
        msg.contains("Context Information (Dimension Table 'CUSTOMER' is not in Database.)"));
    EXPECT_EQ(f.errors.failingProcedure, "ValidateStarSchema");
    // The schema check comes before the repair of side tables, so a family that fails it must
    // leave the warehouse without new tables.
    for (const QString& t : vltest::sqliteTables(f.warehouse()))
        EXPECT_FALSE(t.endsWith("_GP") || t == "STUDY_DICT") << t.toStdString();
}

TEST(ReadFamily, MissingDimensionTableInABatchIsLoggedAndTheBatchGoesOn) {
    MetaFixture f("nodimbatch", /*sideTables=*/false);
    vltest::sqliteExec(f.warehouse(), {"DROP TABLE CUSTOMER"});
    f.meta->OpenMetaWkSpc();
    f.connection->OpenEnvironment();
    f.app.familyName = vl::sample::kSalesFamily;
    f.app.currentOperation = "Run Batch";
    // With this flag and the batch operation set, the error goes to a log file and the batch
    // carries on, instead of a box being shown.
    f.app.flags.batchRunning = true;
    bool nextReport = false;
    {
        vl::Procedure batch(*f.handler, vl::Operation::RunBatchReports);
        batch.step([&] {
            auto s = f.services();
            vl::readfamily(s);
        });
        // A second step on the same procedure stands for the next report. It runs although the
        // first step failed, whereas an opening procedure would be leaving.
        batch.step([&] { nextReport = true; });
    }
    EXPECT_TRUE(nextReport);
    EXPECT_TRUE(f.ui.shown().empty());
    EXPECT_TRUE(f.errors.lastLogFile.startsWith(f.folder + "/Results/"))
        << f.errors.lastLogFile.toStdString();
    // The log path comes from the error state. The procedure has ended by now, and the file must
    // hold both the context text and the failing procedure's name.
    QFile log(f.errors.lastLogFile);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(
        text.contains("Context Information (Dimension Table 'CUSTOMER' is not in Database.)"));
    EXPECT_TRUE(text.contains("Error message: Bad Dimension Table"));
    EXPECT_TRUE(text.contains("Error occured in Module:DATA and procedure:ValidateStarSchema"));
    for (const QString& t : vltest::sqliteTables(f.warehouse()))
        EXPECT_FALSE(t.endsWith("_GP") || t == "STUDY_DICT") << t.toStdString();
}

TEST(ReadFamily, UnknownFamilyLeavesTheModelEmpty) {
    MetaFixture f("unknown");
    f.meta->OpenMetaWkSpc();
    f.app.familyName = "No Such Family";
    // An unknown family is not an error: the result is true and no dimensions are loaded. A caller
    // has to look at the model to learn that nothing was found.
    EXPECT_TRUE(f.meta->IG_Orlin1_ReadFamily(f.model, f.dateFields, &f.display));
    EXPECT_EQ(f.model.familyName, "");
    EXPECT_EQ(f.model.dimensionCount(), 0);
    EXPECT_EQ(f.display.family, "");
}

TEST(LetterFormula, ReferencesBecomeLetters) {
    const QStringList additive{"Sales", "Cost", "Units"};
    // Letters are given out from left to right, one for each reference, even when a field repeats.
    // Names match without regard to case, but the field list keeps the spelling of the expression.
    // Constants such as 100 stay as written, and an expression without references comes back
    // unchanged with a count of 0.
    struct Case {
        const char* expr;
        const char* formula;
        const char* fields;
        int refs;
    } cases[] = {
        {"({Sales}-{Cost})/{Sales}", "(A-B)/C", "Sales,Cost,Sales", 3},
        {"{sales}/{UNITS}*100", "A/B*100", "sales,UNITS", 2},
        {"42", "42", "", 0},
    };
    for (const Case& c : cases) {
        // Fresh outputs for each case keep an earlier formula from hiding a missing result.
        vl::LetterFormula lf;
        QString unknown;
        ASSERT_TRUE(vl::buildLetterFormula(c.expr, additive, lf, unknown)) << c.expr;
        EXPECT_EQ(lf.formula, c.formula);
        EXPECT_EQ(lf.fieldList, c.fields);
        EXPECT_EQ(lf.references, c.refs);
    }
    vl::LetterFormula lf;
    QString unknown;
    EXPECT_FALSE(vl::buildLetterFormula("{Sales}/{Profit}", additive, lf, unknown));
    // The unknown name is returned without its braces, ready for use in a message. {Sales} before
    // it is valid and does not save the expression.
    EXPECT_EQ(unknown, "Profit");
}

TEST(ReadFamily, MoreThanTwentyDimensionsExceedTheModel) {
    MetaFixture f("capacity");
    QStringList extra;
    // Sixteen rows on top of the sample's five make 21. They all name STORE, which shows that
    // repeated dimensions are counted one by one and not merged.
    for (int i = 0; i < 16; ++i)
        extra << QString(
            "INSERT INTO Tbl VALUES ('Retail Sales', 'D', 'STORE', 'STORE_KEY', "
            "'STORE_KEY', 'STORE_GP')");
    vltest::sqliteExec(f.settings.metadataPath, extra);
    EXPECT_FALSE(f.read(vl::sample::kSalesFamily));
    // This guards the index below it; the exact count is checked afterwards.
    ASSERT_GE(f.ui.messages().size(), 1u);
    EXPECT_TRUE(f.ui.messages()[0].contains("more than 20 dimensions"))
        << f.ui.messages()[0].toStdString();
    EXPECT_EQ(f.ui.messages().size(), 1u);
    EXPECT_EQ(f.errors.failingProcedure, "IG_Orlin1_ReadFamily");
    EXPECT_EQ(f.model.dimensionCount(), 0);
    // The metadata is read before the database is opened, so an overflow there leaves the
    // connection closed.
    EXPECT_FALSE(f.connection->isOpen());
}

TEST(ReadFamily, UnusableMetadataFileEndsTheOpenWithOneMessage) {
    const struct {
        const char* name;
        // Damages the metadata file in place after the fixture has built it, so everything else in
        // the setup is still good.
        std::function<void(const QString&)> spoil;
    } cases[] = {
        {"missing", [](const QString& p) { QFile::remove(p); }},
        {"garbage",
         [](const QString& p) {
             QFile out(p);
             out.open(QIODevice::WriteOnly | QIODevice::Truncate);
             out.write(QByteArray(4096, '\x7f'));
         }},
        {"no family tables",
         [](const QString& p) {
             // This file still opens as a database, yet it must end with the same kind of message
             // as a missing or garbage one.
             vltest::sqliteExec(p, {"DROP TABLE Fam", "DROP TABLE Fld", "DROP TABLE Tbl"});
         }},
    };
    for (const auto& c : cases) {
        MetaFixture f(QString("badmeta-") + c.name);
        c.spoil(f.settings.metadataPath);
        QByteArray before;
        // Read after the damage, since it is the damaged state that must survive. A missing file
        // leaves this empty.
        if (QFile in(f.settings.metadataPath); in.open(QIODevice::ReadOnly)) before = in.readAll();
        // The result is not checked here: the bad file has to surface later, inside the
        // procedure's step.
        f.meta->OpenMetaWkSpc();
        f.connection->OpenEnvironment();
        f.app.familyName = vl::sample::kSalesFamily;
        f.app.flags.reportOpening = true;
        bool ranAfter = false;
        {
            vl::Procedure open(*f.handler, vl::Operation::OpenBlankReport);
            open.step([&] {
                auto s = f.services();
                vl::readfamily(s);
                ranAfter = true;
            });
            EXPECT_TRUE(open.leaving()) << c.name;
        }
        EXPECT_FALSE(ranAfter) << c.name;
        ASSERT_EQ(f.ui.messages().size(), 1u) << c.name;
        EXPECT_TRUE(f.ui.messages()[0].startsWith("Type = JET & ISAM etc error\n"))
            << c.name << ": " << f.ui.messages()[0].toStdString();
        EXPECT_FALSE(f.connection->isOpen()) << c.name;
        EXPECT_EQ(f.model.dimensionCount(), 0) << c.name;
        EXPECT_EQ(f.display.drawn, 0) << c.name;
        // The metadata file is left as it was (a missing one is not created).
        QByteArray after;
        if (QFile in(f.settings.metadataPath); in.open(QIODevice::ReadOnly)) after = in.readAll();
        EXPECT_EQ(after, before) << c.name;
        // Comparing contents cannot tell a missing file from an empty one created by the read, so
        // existence is checked as well.
        EXPECT_EQ(QFileInfo::exists(f.settings.metadataPath), std::string(c.name) != "missing");
    }
}

TEST(ReadFamily, CapacitiesHoldTheirLastEntryAndRefuseOneMore) {
    // Rows added to the sample's "Retail Sales" metadata: n rows of one kind; the family
    // reads at the capacity and fails with an error report one row beyond it.
    const struct {
        const char* what;
        int base;   // rows of that kind the sample already has
        int limit;  // the model's capacity
        std::function<QString(int)> row;
        const char* overflow;  // text of the error report
    } cases[] = {
        {"additive", 4, 101,
         [](int i) {
             return QString(
                        "INSERT INTO Fld (FamilyName, FieldType, TableName, FieldName, Format) "
                        "VALUES ('Retail Sales', 'A', 'SALES_FACT', 'EXTRA_%1', '0')")
                 .arg(i);
         },
         "more than 101 additive measures"},
        {"calculated", 2, 101,
         [](int i) {
             return QString(
                        "INSERT INTO Fld (FamilyName, FieldType, FieldName, Format, "
                        "CalcExpression) VALUES ('Retail Sales', 'C', 'Calc %1', '0', "
                        "'Calc %1={UNIT_SALES}')")
                 .arg(i);
         },
         "more than 101 calculated measures"},
        {"dimensions", 5, 20,
         [](int) {
             return QString(
                 "INSERT INTO Tbl VALUES ('Retail Sales', 'D', 'STORE', 'STORE_KEY', "
                 "'STORE_KEY', 'STORE_GP')");
         },
         "more than 20 dimensions"},
    };
    for (const auto& c : cases) {
        // Both sides of the limit are tried with a new fixture, so rows added for one total do not
        // count towards the next.
        for (const int total : {c.limit, c.limit + 1}) {
            SCOPED_TRACE(std::string(c.what) + " " + std::to_string(total));
            // Ten fact rows are enough, because this test reads metadata and does not query the
            // warehouse.
            MetaFixture f(QString("cap-%1-%2").arg(c.what).arg(total), true, 10);
            QStringList rows;
            // Numbering starts at the count already present, so the rows add up to the total: for
            // additive measures, 4 to 100 gives 97 new rows and 101 in all.
            for (int i = c.base; i < total; ++i) rows << c.row(i);
            vltest::sqliteExec(f.settings.metadataPath, rows);
            ASSERT_TRUE(f.meta->OpenMetaWkSpc());
            f.app.familyName = vl::sample::kSalesFamily;
            // The metadata step is called directly because the full read has a tighter limit: 101
            // calculated measures fit the model but would overflow the fact list of 100 entries.
            const bool read = f.meta->IG_Orlin1_ReadFamily(f.model, f.dateFields, &f.display);
            if (total == c.limit) {
                EXPECT_TRUE(read);
                EXPECT_TRUE(f.ui.messages().empty());
                // Picks the count for the kind of row being tested, so that a read which dropped
                // rows without complaint would fail here.
                const int got = std::string(c.what) == "additive"     ? f.model.additiveNames.size()
                                : std::string(c.what) == "calculated" ? f.model.calcNames.size()
                                                                      : f.model.dimensionCount();
                EXPECT_EQ(got, c.limit);
            } else {
                EXPECT_FALSE(read);
                ASSERT_EQ(f.ui.messages().size(), 1u);
                EXPECT_TRUE(f.ui.messages()[0].contains("Type = Miscellaneous error\nNumber = 9\n"))
                    << f.ui.messages()[0].toStdString();
                EXPECT_TRUE(f.ui.messages()[0].contains(c.overflow));
                EXPECT_EQ(f.model.familyName, "");  // a family beyond the model is not used
                EXPECT_EQ(f.model.dimensionCount(), 0);
            }
        }
    }
}

TEST(ReadFamily, FactListHoldsAHundredEntriesWithAttributes) {
    // The sample's fact table has 9 columns and 2 calculated measures (11 entries with
    // attributes); calculated measures fill the list up to 100, then one more overflows.
    for (const int entries : {100, 101}) {
        SCOPED_TRACE(entries);
        MetaFixture f(QString("factcap-%1").arg(entries), true, 10);
        QStringList rows;
        // For 100 entries this adds "Calc 11" to "Calc 99", 89 rows on top of the 11 present. Even
        // at 101 there are just 92 calculated measures, below their own limit of 101, so it is the
        // fact list that overflows.
        for (int i = 11; i < entries; ++i)
            rows << QString(
                        "INSERT INTO Fld (FamilyName, FieldType, FieldName, Format, "
                        "CalcExpression) VALUES ('Retail Sales', 'C', 'Calc %1', '0.0', "
                        "'Calc %1={UNIT_SALES}*2')")
                        .arg(i);
        vltest::sqliteExec(f.settings.metadataPath, rows);
        const bool read = f.read(vl::sample::kSalesFamily);
        if (entries == 100) {
            EXPECT_TRUE(read);
            EXPECT_TRUE(f.ui.messages().empty());
            // One more than the limit, because the closing "Report Columns*" is in the list but
            // does not count towards the 100 entries with attributes.
            ASSERT_EQ(f.model.factList.size(), 101);
            EXPECT_EQ(f.model.factList.last(), "Report Columns*");
            // Position 99 is the hundredth name, and its attributes are in factEntries[100], the
            // last one allowed.
            EXPECT_EQ(f.model.factList[99], "Calc 99*");
            EXPECT_EQ(f.model.factEntries[100].letterFormula, "A*2");
            EXPECT_EQ(f.model.factEntries[100].fieldList, "UNIT_SALES");
            EXPECT_EQ(f.model.factEntries[100].format, "0.0");
        } else {
            EXPECT_FALSE(read);
            ASSERT_EQ(f.ui.messages().size(), 1u);
            EXPECT_TRUE(f.ui.messages()[0].contains("more than 100 fact list entries"))
                << f.ui.messages()[0].toStdString();
            // The list overflows before the diagram is reached, so nothing is drawn from a partly
            // built fact list.
            EXPECT_EQ(f.display.drawn, 0);
        }
    }
}
