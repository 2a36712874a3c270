/*
 * Runs Registry against a real INI file in a directory made for the test, with a fixed clock in
 * place of the current time. Most tests put values into the QSettings store, let
 * SetDefaultRegEntries fill the missing ones, then read them into a Settings with
 * GetGlobalRegEntries or test the paths with CheckRegValid. The store and the Registry work on the
 * same QSettings, so a value set through one is seen through the other. A derived fixture swaps
 * the file for damaged bytes, and the last tests cover the per-user store and the installation
 * settings.
 */
#include <gtest/gtest.h>

#include "tests/app/qt_print.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "app/registry.h"
#include "tests/support/test_env.h"

namespace vl {
namespace {

// Month, day, minute and second are single digits so that the expected defaults 06-03-1996 and
// 14:05:09 also prove zero padding and month-first order.
const QDateTime kMoment(QDate(1996, 6, 3), QTime(14, 5, 9));

// The Registry works on the QSettings it is given by reference, so store must outlive reg. Members
// are destroyed in reverse order of declaration, which takes reg down first; keep the two in this
// order.
struct RegistryFixture : ::testing::Test {
    QString dir;
    std::unique_ptr<QSettings> store;
    std::unique_ptr<Registry> reg;

    void SetUp() override {
        // Naming the directory after the running test keeps one test's store.conf away from
        // another's.
        dir = vltest::freshDir(
            QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        store = std::make_unique<QSettings>(dir + "/store.conf", QSettings::IniFormat);
        reg = std::make_unique<Registry>(*store, "/opt/velmora", [] { return kMoment; });
    }
};

TEST_F(RegistryFixture, FirstRunWritesAllThirteenDefaults) {
    reg->SetDefaultRegEntries();
    const std::pair<QString, QString> expected[] = {
        {"Date", "06-03-1996"},
        {"Time", "14:05:09"},
        {"Default Font", "Times New Roman"},
        {"Euro Paper?", "No"},
        {"SystemDB", "/opt/velmora/NodalGrp.MDW"},
        {"Local Query Path", "/opt/velmora/Query"},
        {"Metadata Path", "/opt/velmora/VLMETA.MDB"},
        {"Metadata FileName", "VLMETA.MDB"},
        {"Private Group User Name", "Public"},
        {"Debug Flag", "False"},
        {"Square Braces to quote convert", "False"},
        {"DAO to RDO convert", "False"},
        {"Field Sentinel Character", "124"},
    };
    // Thirteen names here, thirteen rows above and thirteen keys below: together they show that no
    // default is missing and no extra key is written.
    ASSERT_EQ(Registry::valueNames().size(), 13);
    // Read back through a second store object on the same file: the values were written.
    QSettings again(dir + "/store.conf", QSettings::IniFormat);
    for (const auto& [name, value] : expected)
        EXPECT_EQ(again.value(name).toString(), value) << name;
    EXPECT_EQ(again.allKeys().size(), 13);
}

// Defaults go only to names that have no value yet: the font and the date set beforehand survive,
// while "Euro Paper?" is still filled in.
TEST_F(RegistryFixture, ExistingValuesAreLeftAlone) {
    store->setValue("Default Font", "Courier");
    store->setValue("Date", "01-01-1990");
    reg->SetDefaultRegEntries();
    EXPECT_EQ(reg->value("Default Font"), "Courier");
    EXPECT_EQ(reg->value("Date"), "01-01-1990");
    EXPECT_EQ(reg->value("Euro Paper?"), "No");
}

TEST_F(RegistryFixture, ReadsValuesAndRepairsGarbage) {
    reg->SetDefaultRegEntries();
    // Surrounding blanks and letter case do not matter for a flag: "  yes " reads as true and is
    // not listed as repaired.
    store->setValue("Euro Paper?", "  yes ");
    store->setValue("Debug Flag", "banana");
    store->setValue("Square Braces to quote convert", "True");
    store->setValue("Private Group User Name", "   ");
    store->setValue("Field Sentinel Character", "pipe");
    store->setValue("Default Font", "");
    Settings s;
    const QStringList repaired = reg->GetGlobalRegEntries(s);
    EXPECT_TRUE(s.euroPaper);
    EXPECT_FALSE(s.debugFlag);
    EXPECT_TRUE(s.squareBracesToQuote);
    EXPECT_EQ(s.privateGroupUserName, "Public");
    EXPECT_EQ(s.fieldSentinel, "124");
    EXPECT_EQ(s.defaultFont, "");  // an empty font is a stored choice, not garbage
    EXPECT_EQ(s.metadataPath, "/opt/velmora/VLMETA.MDB");
    // The list is compared in order, and that order is the Registry's own: "Debug Flag" was
    // spoiled first here, yet the group user name is reported first.
    EXPECT_EQ(repaired,
              (QStringList{"Private Group User Name", "Debug Flag", "Field Sentinel Character"}));
    EXPECT_EQ(reg->value("Debug Flag"), "False");

    // The same Settings is filled a second time, so both flags have to flip: debugFlag from false
    // to true, and euroPaper from true to false because "Nope" does not count as yes.
    store->setValue("Debug Flag", "true");
    store->setValue("Euro Paper?", "Nope");
    reg->GetGlobalRegEntries(s);
    EXPECT_TRUE(s.debugFlag);
    EXPECT_FALSE(s.euroPaper);
}

TEST_F(RegistryFixture, SetGlobalRegEntriesWritesTheDialogValues) {
    Settings s;
    s.localQueryPath = "/q";
    s.systemDB = "/s.MDW";
    s.metadataPath = "/m/META.MDB";
    s.metadataFileName = "META.MDB";
    s.privateGroupUserName = "ann";
    // The last argument picks the paper entry, 1 for "Yes" and 0 for "No". The font, date and time
    // come from the arguments and the rest from the Settings.
    reg->SetGlobalRegEntries(s, "Arial", "02-03-2001", "10:00:00", 1);
    EXPECT_EQ(reg->value("Local Query Path"), "/q");
    EXPECT_EQ(reg->value("SystemDB"), "/s.MDW");
    EXPECT_EQ(reg->value("Metadata Path"), "/m/META.MDB");
    EXPECT_EQ(reg->value("Metadata FileName"), "META.MDB");
    EXPECT_EQ(reg->value("Private Group User Name"), "ann");
    EXPECT_EQ(reg->value("Default Font"), "Arial");
    EXPECT_EQ(reg->value("Euro Paper?"), "Yes");
    EXPECT_EQ(reg->value("Date"), "02-03-2001");
    EXPECT_EQ(reg->value("Time"), "10:00:00");
    // An empty font is written as it is and replaces "Arial"; it does not bring back the default
    // font.
    reg->SetGlobalRegEntries(s, "", "d", "t", 0);
    EXPECT_EQ(reg->value("Euro Paper?"), "No");
    EXPECT_EQ(reg->value("Default Font"), "");
}

// CheckRegValid returns true when something is wrong and false when all three paths are good. It
// also sets one flag per path in the Settings passed to it, which is why that object cannot be
// const.
TEST_F(RegistryFixture, CheckRegValidFlagsEachBadPath) {
    QDir(dir).mkdir("Query");
    // Opening for writing creates an empty file, and the temporary QFile closes it at the end of
    // the statement. Existence is enough for the check; the content is not looked at.
    QFile(dir + "/VLMETA.MDB").open(QIODevice::WriteOnly);
    QFile(dir + "/NodalGrp.MDW").open(QIODevice::WriteOnly);
    Settings good;
    good.metadataPath = dir + "/VLMETA.MDB";
    good.localQueryPath = dir + "/Query";
    good.systemDB = dir + "/NodalGrp.MDW";
    EXPECT_FALSE(Registry::CheckRegValid(good));

    struct Case {
        const char* name;
        std::function<void(Settings&)> spoil;
        bool meta, query, sys;
    };
    // Each row breaks the good settings in one way and lists the flags expected for metadata,
    // query and system database. The kind of entry counts too: a folder is no metadata file, and a
    // file is no query folder.
    const Case cases[] = {
        {"missing metadata", [&](Settings& s) { s.metadataPath = dir + "/none.MDB"; }, true, false,
         false},
        {"metadata is a folder", [&](Settings& s) { s.metadataPath = dir + "/Query"; }, true, false,
         false},
        {"empty query path", [](Settings& s) { s.localQueryPath.clear(); }, false, true, false},
        {"query path is a file", [&](Settings& s) { s.localQueryPath = dir + "/VLMETA.MDB"; },
         false, true, false},
        {"empty system db", [](Settings& s) { s.systemDB.clear(); }, false, false, true},
        {"all bad", [](Settings& s) { s = Settings(); }, true, true, true},
    };
    for (const auto& c : cases) {
        // A new copy for each row keeps one row's damage and flags out of the next.
        Settings s = good;
        c.spoil(s);
        EXPECT_TRUE(Registry::CheckRegValid(s)) << c.name;
        EXPECT_EQ(s.metadataPathBad, c.meta) << c.name;
        EXPECT_EQ(s.queryPathBad, c.query) << c.name;
        EXPECT_EQ(s.systemDBBad, c.sys) << c.name;
    }
    // The flags are cleared by the next good check.
    Settings s = good;
    // One object goes through a failing and then a passing check, so a flag left over from the
    // first would show.
    s.metadataPath.clear();
    Registry::CheckRegValid(s);
    s.metadataPath = good.metadataPath;
    EXPECT_FALSE(Registry::CheckRegValid(s));
    EXPECT_FALSE(s.metadataPathBad);
}

// Starts from the base SetUp, which has already opened a store, and lets a test put chosen bytes
// in its place.
struct DamagedFileFixture : RegistryFixture {
    // Replaces the store's file by `bytes` and opens it again.
    void reopenWith(const QByteArray& bytes) {
        // Destroying the store first makes QSettings write out any pending change now and not over
        // the new bytes later. Until reg is replaced below it refers to a destroyed object and
        // must not be used.
        store.reset();
        QFile f(dir + "/store.conf");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        store = std::make_unique<QSettings>(dir + "/store.conf", QSettings::IniFormat);
        reg = std::make_unique<Registry>(*store, "/opt/velmora", [] { return kMoment; });
    }
    QString stored(const QString& name) const {
        return QSettings(dir + "/store.conf", QSettings::IniFormat).value(name).toString();
    }
};

TEST_F(DamagedFileFixture, ValuesOfTheWrongShapeAreRepaired) {
    // QSettings reads the unquoted commas as a list, which has no single string value, and
    // @ByteArray() as an empty byte array. 99999 is a number but is still refused as a sentinel.
    reopenWith(
        "[General]\n"
        "Debug Flag=a, b, c\n"
        "Field Sentinel Character=99999\n"
        "Metadata Path=\n"
        "Private Group User Name=@ByteArray()\n"
        "Local Query Path=/q\n");
    reg->SetDefaultRegEntries();
    Settings s;
    const QStringList repaired = reg->GetGlobalRegEntries(s);
    EXPECT_FALSE(s.debugFlag);
    EXPECT_EQ(s.fieldSentinel, "124");
    EXPECT_EQ(s.privateGroupUserName, "Public");
    EXPECT_EQ(s.localQueryPath, "/q");            // a sound value is kept
    EXPECT_EQ(s.defaultFont, "Times New Roman");  // missing: written with its default
    // Only values that were present and unusable are listed. The missing font was filled by
    // SetDefaultRegEntries beforehand, and the empty metadata path is left as it is.
    EXPECT_EQ(repaired,
              (QStringList{"Private Group User Name", "Debug Flag", "Field Sentinel Character"}));
    // An empty path is not guessed at: the path check reports it.
    EXPECT_EQ(s.metadataPath, "");
    EXPECT_TRUE(Registry::CheckRegValid(s));
    // The result above could also come from another path, such as /q, so the metadata flag is
    // checked by itself.
    EXPECT_TRUE(s.metadataPathBad);
    // The repairs reached the file.
    EXPECT_EQ(stored("Debug Flag"), "False");
    EXPECT_EQ(stored("Field Sentinel Character"), "124");
    EXPECT_EQ(stored("Default Font"), "Times New Roman");
}

TEST_F(DamagedFileFixture, UnreadableFileStartsAgainFromTheDefaults) {
    static const char kGarbage[] = "\xff\xfe\x00\x01[[[\n=\n\x00\x00garbage";
    // The length is passed because a QByteArray made from the pointer alone would end at the first
    // NUL; the 1 taken off is the literal's own terminator.
    reopenWith(QByteArray(kGarbage, sizeof kGarbage - 1));  // the NULs inside count
    reg->SetDefaultRegEntries();
    Settings s;
    reg->GetGlobalRegEntries(s);
    EXPECT_EQ(s.metadataPath, "/opt/velmora/VLMETA.MDB");
    EXPECT_EQ(s.privateGroupUserName, "Public");
    EXPECT_FALSE(s.debugFlag);
    // The fixed clock gives the same Date and Time defaults when they are written and when they
    // are compared here.
    for (const QString& name : Registry::valueNames())
        EXPECT_EQ(stored(name), reg->defaultValue(name)) << name.toStdString();
}

// Needs XDG_CONFIG_HOME set for the test process, since the expected path is built from it. Both
// sides are made absolute before they are compared.
TEST(RegistryStore, UserStoreFollowsXdgConfigHome) {
    auto store = Registry::openUserStore();
    Registry reg(*store, "/opt/velmora");
    reg.SetDefaultRegEntries();
    const QString expected = qEnvironmentVariable("XDG_CONFIG_HOME") + "/Velmora/Velmora.conf";
    EXPECT_EQ(QFileInfo(store->fileName()).absoluteFilePath(),
              QFileInfo(expected).absoluteFilePath());
    // The file is looked for while the store is still open, so a write put off until the QSettings
    // destructor would come too late.
    EXPECT_TRUE(QFileInfo::exists(expected));
}

TEST(InstallationStore, ReadsAddressesAndNeverAPasswordFromTheFile) {
    const QString dir = vltest::freshDir("install");
    QSettings file(dir + "/Installation.conf", QSettings::IniFormat);
    file.setValue("Support Address", "help@example.org");
    file.setValue("Workgroup User", "velmora");
    file.setValue("Workgroup Password", "secret");  // a clear password is not honoured
    QProcessEnvironment env;
    // The environment is still empty, so the password stays empty although the file holds an entry
    // for it. Once the variable is inserted, the same file yields the variable's value.
    InstallationSettings s = loadInstallationSettings(file, env);
    EXPECT_EQ(s.supportAddress, "help@example.org");
    EXPECT_EQ(s.workgroupUser, "velmora");
    EXPECT_EQ(s.workgroupPassword, "");
    env.insert("VELMORA_WORKGROUP_PASSWORD", "from-env");
    EXPECT_EQ(loadInstallationSettings(file, env).workgroupPassword, "from-env");

    QSettings empty(dir + "/Empty.conf", QSettings::IniFormat);
    const InstallationSettings d = loadInstallationSettings(empty, QProcessEnvironment());
    // Comparing with a default-constructed object keeps the test valid when the built-in defaults
    // change.
    EXPECT_EQ(d.supportAddress, InstallationSettings().supportAddress);
    EXPECT_EQ(d.workgroupUser, InstallationSettings().workgroupUser);
}

}  // namespace
}  // namespace vl
