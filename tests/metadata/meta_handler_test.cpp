/*
 * Checks how the metadata store judges a metadata file and how the Options command acts on that
 * judgement. A file that opens but holds no families is rejected silently, while one that cannot
 * be opened is rejected with one error box. The Options command turns either rejection into a
 * question, then shows the form again or ends the program. The tests drive this by changing the
 * shared settings path or editing the file between calls.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include "app/registry_setup.h"
#include "tests/metadata/meta_fixture.h"

using vltest::MetaFixture;

TEST(ValidateMetaDB, SampleIsValidEmptyFamIsNot) {
    MetaFixture f("validate");
    ASSERT_TRUE(f.meta->OpenMetaWkSpc());
    EXPECT_TRUE(f.meta->ValidateMetaDB());
    vltest::sqliteExec(f.settings.metadataPath, {"DROP TABLE Reports"});
    EXPECT_TRUE(f.meta->ValidateMetaDB());  // Reports is not required
    vltest::sqliteExec(f.settings.metadataPath, {"DELETE FROM Fam"});
    EXPECT_FALSE(f.meta->ValidateMetaDB());
    // Rejecting an empty Fam is a plain false result; no message is shown, so telling the user is
    // left to the caller.
    EXPECT_TRUE(f.ui.messages().empty());
}

TEST(ValidateMetaDB, MissingOrCorruptFileIsReportedAndLeftAlone) {
    MetaFixture f("badmeta");
    ASSERT_TRUE(f.meta->OpenMetaWkSpc());

    f.settings.metadataPath = f.folder + "/MISSING.MDB";
    EXPECT_FALSE(f.meta->ValidateMetaDB());
    ASSERT_EQ(f.ui.messages().size(), 1u);
    EXPECT_TRUE(f.ui.messages()[0].contains("Type = JET & ISAM etc error"));
    EXPECT_TRUE(f.ui.messages()[0].contains("Number = 3024"));
    EXPECT_EQ(f.errors.failingProcedure, "OpenMetaDB");
    // SQLite can create a missing file on opening, so this makes sure that validation did not.
    EXPECT_FALSE(QFileInfo::exists(f.settings.metadataPath));  // nothing created

    // Clearing the record lets the next check count its messages from one again.
    f.ui.clearRecord();
    const QString corrupt = f.folder + "/CORRUPT.MDB";
    const QByteArray garbage(4096, 'x');
    {
        QFile out(corrupt);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(garbage);
    }
    f.settings.metadataPath = corrupt;
    EXPECT_FALSE(f.meta->ValidateMetaDB());
    ASSERT_EQ(f.ui.messages().size(), 1u);
    EXPECT_TRUE(f.ui.messages()[0].contains("Type = JET & ISAM etc error"))
        << f.ui.messages()[0].toStdString();
    QFile in(corrupt);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    EXPECT_EQ(in.readAll(), garbage);
}

// A table is refused for its MSys name even with default attributes. The two attribute values are
// assigned in turn, not combined, so either one alone is enough to refuse it.
TEST(MetaHandler, OrdinaryTables) {
    vl::engine::TableDef t;
    t.name = "Fam";
    EXPECT_TRUE(vl::MetaHandler::IsOrdinaryMetaTable(t));
    t.name = "MSysObjects";
    EXPECT_FALSE(vl::MetaHandler::IsOrdinaryMetaTable(t));
    t.name = "Hidden";
    t.attributes = 0x1;
    EXPECT_FALSE(vl::MetaHandler::IsOrdinaryMetaTable(t));
    t.attributes = 0x80000000u;
    EXPECT_FALSE(vl::MetaHandler::IsOrdinaryMetaTable(t));
}

namespace {

// The Options form as the shell shows it: here only a hook that changes the settings.
struct OptionsStub : vl::NamedForm {
    std::function<void()> onShow;
    // This must match the name given to onForm, or the scripted handlers would not be used for
    // this form.
    QString formName() const override { return "Options"; }
    int exec() override { return 0; }
};

}  // namespace

TEST(SetupRegistry, OptionsCommandRevalidatesThroughTheMetadataStore) {
    MetaFixture f("options");
    vl::MetaStartup startup(*f.meta);
    const QString good = f.settings.metadataPath;
    f.settings.metadataPath = f.folder + "/NOPE.MDB";
    int shown = 0;
    OptionsStub form;
    // The two handlers run in the order they are added: the first leaves the bad path in place,
    // and the second restores the good one, which ends the loop.
    f.ui.onForm("Options", [&](vl::NamedForm&) {
        ++shown;
        return 1;
    });
    f.ui.onForm("Options", [&](vl::NamedForm&) {
        ++shown;
        f.settings.metadataPath = good;
        return 1;
    });
    // Answers are used up in the order the boxes appear, so the error box needs its own before the
    // exit question.
    f.ui.answer(vl::Answer::OK);  // the open failure's error box
    f.ui.answer(vl::Answer::No);  // edit the settings again
    vl::mnuOptions_Click(*f.handler, f.settings, form, startup);
    EXPECT_EQ(shown, 2);
    const auto msgs = f.ui.messages();
    ASSERT_EQ(msgs.size(), 2u);
    EXPECT_TRUE(msgs[0].contains("Number = 3024"));
    EXPECT_EQ(msgs[1],
              "The chosen Meta database is invalid or does not contain any Families.\n"
              "Please contact your administrator.\n"
              "Do you want to exit application?");
    EXPECT_EQ(f.engine->systemDB(), f.settings.systemDB);

    // An empty Fam is invalid too; Yes ends the program.
    vltest::sqliteExec(good, {"DELETE FROM Fam"});
    // This time the file opens, so there is no error box and Yes goes straight to the exit
    // question, which throws ProgramEnd.
    f.ui.onForm("Options", [&](vl::NamedForm&) { return 1; });
    f.ui.answer(vl::Answer::Yes);
    EXPECT_THROW(vl::mnuOptions_Click(*f.handler, f.settings, form, startup), vl::ProgramEnd);
}
