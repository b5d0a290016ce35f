// The first start of a program folder: what the wizard's choices become in the settings file and
// the lock database, what is refused before anything is written, and that a set-up that fails
// leaves nothing behind, so that the next start asks again. On both databases.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QFile>
#include <QFileInfo>
#include <map>

#include "IniFile.h"
#include "LanguageDb.h"
#include "app/core/Database.h"
#include "app/core/LockDb.h"
#include "app/core/ProgramHome.h"
#include "app/core/Settings.h"
#include "app/core/Startup.h"
#include "app/operators/Operators.h"
#include "app/setup/FirstStart.h"
#include "tests/support/DbFixture.h"

using namespace pardova;
using namespace pardova::test;

namespace {

// Reads one key from the settings file the first start wrote. A key that was never written reads
// as "<absent>", which the tests use to check that a key was left out.
std::string setting(const char *section, const char *key) {
    return IniFile(settingsPath().toStdString()).readString(section, key, "<absent>");
}

// Parameterised over the database kind: every TEST_P below runs once on SQLite and once on
// PostgreSQL.
class FirstStart : public ::testing::TestWithParam<DbKind> {
protected:
    void SetUp() override {
        folder = std::make_unique<ProgramFolder>(GetParam());
        // Without a test server the PostgreSQL instance skips, unless postgresRequired() turns the
        // missing server into a failure.
        if (!folder->available()) {
            if (postgresRequired()) FAIL() << "PARDOVA_TEST_PG is not set";
            GTEST_SKIP() << "no PostgreSQL test server (PARDOVA_TEST_PG)";
        }
        // The server the folder was given, then no settings file: a folder never started.
        server = DbConnectionSettings::read();
        QFile::remove(settingsPath());
        ASSERT_TRUE(NeedsFirstStart());
        // The global lock settings are cleared so that values left by an earlier test cannot pass
        // for what this start wrote.
        LockSystemInfo = {};
    }
    void TearDown() override {
        // The server database is dropped by the folder, which reads its name from the settings.
        folder.reset();
        // Cleared again on the way out, for the tests that follow.
        LockSystemInfo = {};
    }
    // A complete set of choices for this test's database.
    FirstStartChoices choices() const {
        // Starts from the defaults, so each test changes only the fields it is about. On
        // PostgreSQL the connection settings read in SetUp replace the default ones.
        FirstStartChoices c = DefaultFirstStartChoices();
        if (GetParam() == DbKind::PostgreSQL) c.database = server;
        c.hotelName = QStringLiteral("Seaview");
        // Given in lower case. The first test expects it stored upper-cased as "0A1B2C3D".
        c.hotelCode = QStringLiteral("0a1b2c3d");
        c.systemPassword = c.repeatedPassword = QStringLiteral("s3cret");
        return c;
    }
    // True only when SYSTEM gets LoggedOn with this password, which is how the tests see which
    // password the database holds.
    bool logsOn(const QString &password) const {
        return CheckLogon(QStringLiteral("SYSTEM"), password).result == LogonResult::LoggedOn;
    }
    // Deletes the global database object and nulls it, so that the next ApplyFirstStart opens the
    // database anew. Needed before the files under it are removed.
    void closeDatabase() {
        delete dm;
        dm = nullptr;
    }

    std::unique_ptr<ProgramFolder> folder;
    DbConnectionSettings server;
    // Receives the messages the first start shows. Tests read them back through shown().
    ScriptedPrompt prompt;
};

TEST_P(FirstStart, StoresTheChoicesCreatesTheDatabaseAndReplacesTheSeedPassword) {
    FirstStartChoices c = choices();
    c.languageId = 2052;
    c.lockType = 4;
    // Asserted rather than expected, because a refused start writes no settings at all.
    ASSERT_EQ(ApplyFirstStart(c, prompt), FirstStartResult::Done);
    EXPECT_EQ(setting("SystemInfo", "LanguageID"), "2052");
    EXPECT_EQ(setting("SystemInfo", "HotelName"), "Seaview");
    EXPECT_EQ(setting("SystemInfo", "Pass"), "0A1B2C3D");
    EXPECT_EQ(setting("Config", "LockType"), "4");
    EXPECT_EQ(setting("Config", "Reader"), "<absent>") << "the default: the simulated encoder";
    // No device for the encoder's port: the simulated encoder's line stands in for it.
    EXPECT_EQ(setting("Ports", "Port1"), "<absent>");
    if (GetParam() == DbKind::SQLite) {
        EXPECT_EQ(setting("Client Config", "ConnType"), "0");
        EXPECT_EQ(setting("Client Config", "DbPath"), "db/lock.db") << "inside the folder: named relative to it";
        EXPECT_TRUE(QFileInfo::exists(folder->path(QStringLiteral("db/lock.db"))));
    } else {
        EXPECT_EQ(setting("Client Config", "ConnType"), "1");
        EXPECT_EQ(setting("Client Config", "DbName"), folder->dbName().toStdString());
    }
    EXPECT_EQ(setting("Client Config", "Pass"), "<absent>") << "the server password never goes to the settings";
    EXPECT_TRUE(logsOn(QStringLiteral("s3cret")));
    // The seed password stops working: it was replaced, not added to.
    EXPECT_FALSE(logsOn(InitialSeedPassword()));
}

TEST_P(FirstStart, RefusesBeforeWritingAnything) {
    struct Case {
        const char *what;
        std::function<void(FirstStartChoices &)> change;
        FirstStartResult expected;
    };
    // Each case breaks exactly one field of an otherwise valid set. "0A1B2C3" has seven hex
    // digits, and "0A1B2C3G" has eight with a non-hex G.
    const Case cases[] = {
        {"a hotel code of seven digits", [](auto &c) { c.hotelCode = QStringLiteral("0A1B2C3"); },
         FirstStartResult::BadHotelCode},
        {"a hotel code that is not hexadecimal", [](auto &c) { c.hotelCode = QStringLiteral("0A1B2C3G"); },
         FirstStartResult::BadHotelCode},
        {"a hotel name of two lines", [](auto &c) { c.hotelName = QStringLiteral("Sea\nview"); },
         FirstStartResult::BadHotelName},
        {"no password for a new database", [](auto &c) { c.systemPassword = c.repeatedPassword = QString(); },
         FirstStartResult::PasswordEmpty},
        {"a repetition that differs", [](auto &c) { c.repeatedPassword = QStringLiteral("s3creT"); },
         FirstStartResult::PasswordMismatch},
        {"the seed password", [](auto &c) { c.systemPassword = c.repeatedPassword = InitialSeedPassword(); },
         FirstStartResult::PasswordIsSeed},
    };
    // A fresh set of choices for each case, so one case's change cannot leak into the next.
    for (const Case &c : cases) {
        FirstStartChoices chosen = choices();
        c.change(chosen);
        EXPECT_EQ(ApplyFirstStart(chosen, prompt), c.expected) << c.what;
        // After any refusal the folder still needs a first start and no server password file
        // exists, so the checks all run before anything is written.
        EXPECT_TRUE(NeedsFirstStart()) << c.what;
        EXPECT_FALSE(QFileInfo::exists(ServerPasswordFile())) << c.what;
    }
}

// A second first start onto a lock database that already exists: the new password is not applied,
// but the settings are still written.
TEST_P(FirstStart, ADatabaseInUseKeepsItsOperatorsPasswords) {
    ASSERT_EQ(ApplyFirstStart(choices(), prompt), FirstStartResult::Done);
    // The first start's database object is closed before its settings file goes, so the second
    // start opens the database itself.
    closeDatabase();
    // A second desk (here: the same folder set up anew) on the database the first one made.
    ASSERT_TRUE(QFile::remove(settingsPath()));
    FirstStartChoices again = choices();
    // The existing database must be seen, or the kept-password path would not be taken.
    EXPECT_TRUE(LockDbExists(again.database));
    again.systemPassword = again.repeatedPassword = QStringLiteral("other1");
    EXPECT_EQ(ApplyFirstStart(again, prompt), FirstStartResult::PasswordKept);
    EXPECT_FALSE(NeedsFirstStart()) << "the settings are stored all the same";
    EXPECT_TRUE(logsOn(QStringLiteral("s3cret")));
    EXPECT_FALSE(logsOn(QStringLiteral("other1")));
    closeDatabase();

    // Without a password the operators are simply kept.
    ASSERT_TRUE(QFile::remove(settingsPath()));
    again.systemPassword = again.repeatedPassword = QString();
    // An empty password is refused for a new database (PasswordEmpty above) but accepted for an
    // existing one, where it leaves the operators unchanged.
    EXPECT_EQ(ApplyFirstStart(again, prompt), FirstStartResult::Done);
    EXPECT_TRUE(logsOn(QStringLiteral("s3cret")));
}

// backendName names each instance after its database kind.
INSTANTIATE_TEST_SUITE_P(Databases, FirstStart, ::testing::Values(DbKind::SQLite, DbKind::PostgreSQL), backendName);

// The embedded database only: the encoder choices and the failures before the database is ready.
class FirstStartEmbedded : public FirstStart {};

TEST_P(FirstStartEmbedded, EncoderChoicesBecomeTheReaderSettings) {
    // Reader absent is the default: the simulated drivers, the serial encoder on its port.
    struct Case {
        const char *what;
        EncoderChoice encoder;
        std::map<std::string, std::string> expected;  // "Section/Key" → value
    };
    using K = EncoderChoice::Kind;
    const Case cases[] = {
        {"the simulated encoder", {K::Simulated, {}, {}}, {{"Config/Reader", "<absent>"}, {"Ports/Port1", "<absent>"}}},
        {"a PC/SC reader by name",
         {K::Pcsc, QStringLiteral("ACS ACR122U PICC Interface 00 00"), {}},
         {{"Config/Reader", "pcsc"}, {"Config/PcscReader", "ACS ACR122U PICC Interface 00 00"}}},
        {"any PC/SC reader with a card",
         {K::Pcsc, {}, {}},
         {{"Config/Reader", "pcsc"}, {"Config/PcscReader", "<absent>"}}},
        {"a USB serial bridge on port 1",
         {K::Serial, QStringLiteral("/dev/ttyUSB3"), QStringLiteral("TEMIC")},
         {{"Config/Reader", "<absent>"}, {"Ports/Port1", "/dev/ttyUSB3"}}},
        // Port 1's default device is written all the same, or the simulator's line would stand in.
        {"the first built-in port",
         {K::Serial, QStringLiteral("/dev/ttyS0"), {}},
         {{"Config/Reader", "<absent>"}, {"Ports/Port1", "/dev/ttyS0"}}},
    };
    // Each case starts from nothing: the database is closed and the settings file and lock.db are
    // removed, so every encoder choice meets a fresh first start.
    for (const Case &c : cases) {
        closeDatabase();
        QFile::remove(settingsPath());
        QFile::remove(folder->path(QStringLiteral("db/lock.db")));
        FirstStartChoices chosen = choices();
        chosen.encoder = c.encoder;
        ASSERT_EQ(ApplyFirstStart(chosen, prompt), FirstStartResult::Done) << c.what;
        // Splits "Section/Key" at the first slash. For example, "Config/PcscReader" is read as
        // section Config, key PcscReader.
        for (const auto &[key, value] : c.expected) {
            const auto slash = key.find('/');
            EXPECT_EQ(setting(key.substr(0, slash).c_str(), key.substr(slash + 1).c_str()), value)
                << c.what << ": " << key;
        }
    }
}

TEST_P(FirstStartEmbedded, ADatabaseThatCannotBeMadeLeavesNoSettings) {
    FirstStartChoices c = choices();
    // Files cannot be created under /proc, so the choices pass their checks and the failure comes
    // while the database is being made.
    c.database.DbPath = QStringLiteral("/proc/pardova-test/lock.db");
    EXPECT_EQ(ApplyFirstStart(c, prompt), FirstStartResult::DatabaseFailed);
    EXPECT_TRUE(NeedsFirstStart());
    EXPECT_FALSE(QFileInfo::exists(ServerPasswordFile()));
    EXPECT_FALSE(prompt.shown().empty()) << "the reason was told";
}

TEST_P(FirstStartEmbedded, TheServerPasswordFileIsTheOwnersOnlyOrTheSharingGroups) {
    // Runs once in an owner-only home and once in a group-shared home. Each pass resets the
    // settings file, the password file and the database first.
    for (const bool shared : {false, true}) {
        closeDatabase();
        QFile::remove(settingsPath());
        QFile::remove(ServerPasswordFile());
        QFile::remove(folder->path(QStringLiteral("db/lock.db")));
        const QByteArray home = QFile::encodeName(ProgramHome::home());
        // 02770 gives owner and group full rights plus the setgid bit; 0700 gives the owner alone.
        ASSERT_EQ(::chmod(home.constData(), shared ? 02770 : 0700), 0);
        // Under a umask of 022 a plain new file would get 0644, so the expected 0600 or 0660 must
        // be set by the program from the folder's mode.
        const mode_t before = ::umask(022);
        ASSERT_TRUE(ProgramHome::prepare());
        EXPECT_EQ(ApplyFirstStart(choices(), prompt), FirstStartResult::Done);
        ::umask(before);
        struct stat st {};
        const mode_t expected = shared ? 0660 : 0600;
        ASSERT_EQ(::stat(QFile::encodeName(ServerPasswordFile()).constData(), &st), 0);
        // Only the permission bits are compared; masking with 0777 drops the file-type bits.
        EXPECT_EQ(st.st_mode & 0777, expected) << "shared " << shared;
        ASSERT_EQ(::stat(QFile::encodeName(folder->path(QStringLiteral("db/lock.db"))).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, expected) << "shared " << shared;
    }
    // The language database of a shared folder is the group's to write as well.
    closeDatabase();
    QFile::remove(folder->path(QStringLiteral("db/Language.db")));
    // The language database is built from these seed files, copied from the build's binary folder
    // into the program home.
    for (const char *seed : {"/db/Compnt.json", "/db/Dial.json"}) {
        QFile::remove(ProgramHome::home() + QLatin1StringView(seed));
        ASSERT_TRUE(QFile::copy(QString::fromStdString(binDir()) + QLatin1StringView(seed),
                                ProgramHome::home() + QLatin1StringView(seed)));
    }
    ASSERT_TRUE(CheckLanguageDb(ProgramHome::home(), prompt));
    ::chmod(QFile::encodeName(folder->path(QStringLiteral("db/Language.db"))).constData(), 0640);
    const mode_t before = ::umask(022);
    EXPECT_TRUE(PrepareDatabases(prompt, {}));
    ::umask(before);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(folder->path(QStringLiteral("db/Language.db"))).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0660u);
}

INSTANTIATE_TEST_SUITE_P(Databases, FirstStartEmbedded, ::testing::Values(DbKind::SQLite), backendName);

// prepare creates every missing level from "a" down to "a/b/pardova", each with mode 0700 despite
// the umask of 022.
TEST(ProgramHomePrepare, MakesTheMissingFoldersForTheUserAlone) {
    TempDir dir;
    const QString home = QString::fromStdString(dir.file("a/b/pardova"));
    ProgramHome::set(home);
    const mode_t before = ::umask(022);
    ASSERT_TRUE(ProgramHome::prepare());
    ::umask(before);
    // Checks the topmost new folder and the home itself; "a/b" between them is not checked.
    for (const QString &path : {QString::fromStdString(dir.file("a")), home}) {
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u) << path.toStdString();
    }
    // A file where the folder should be is not a folder to work in.
    const QString blocked = QString::fromStdString(dir.file("file"));
    writeFile(dir.file("file"), "x");
    ProgramHome::set(blocked);
    QString error;
    // When the path names a file, prepare returns false and fills in the error text.
    EXPECT_FALSE(ProgramHome::prepare(&error));
    EXPECT_FALSE(error.isEmpty());
}

}  // namespace
