/*
 * Checks how the program's settings are read, defaulted and written back: the INI settings file,
 * the database connection, the program home, password hashes, the lock settings dialog and the
 * PC/SC reader listing. The SettingsFile fixture gives each test its own SQLite program folder,
 * and tests put settings text into it with appendSettings or writeFile before calling the readers.
 * Several functions share the global records LockSystemInfo and LockInfo, and GetLockSoftInfo
 * takes its SystemInfo values from LockSystemInfo, so ReadLockSystemInfo is called first.
 * SaveLockSoftInfo compares the edited record with the one shown, writes only the keys that
 * differ, and for each refusal checked here leaves the file as it was.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>
#include <cstring>
#include <optional>

#include "EncoderResults.h"
#include "IniFile.h"
#include "app/core/Database.h"
#include "app/core/Password.h"
#include "app/core/ProgramHome.h"
#include "app/core/Settings.h"
#include "app/masterdata/LockSettings.h"
#include "tests/support/DbFixture.h"

using namespace pardova;
using namespace pardova::test;

// The settings functions here read the Pardova.ini of this folder, as the paths checked below
// show, and with no appended text that file reads back empty.
class SettingsFile : public ::testing::Test {
protected:
    ProgramFolder folder{DbKind::SQLite};
};

TEST_F(SettingsFile, NoFileGivesTheDefaults) {
    TLockSystemInfo info;
    // Set before the read to show that ReadLockSystemInfo leaves the operator fields as it found
    // them.
    info.OperatorID = QStringLiteral("kept");
    info.OperatorGroupID = 2;
    ReadLockSystemInfo(info);
    EXPECT_EQ(info.HotelName, QString());
    EXPECT_EQ(info.DayCount, 1);
    EXPECT_EQ(info.LeaveTime, QTime(13, 0));
    EXPECT_EQ(info.TimeTolerance, 0);
    EXPECT_EQ(info.Pass, QString());
    EXPECT_EQ(info.LanguageID, 1033);
    EXPECT_FALSE(info.UseRoomID);
    EXPECT_EQ(info.ConnType, 0);
    // The braced list copies the five int32_t flags, so the loop checks their values, not the
    // fields themselves.
    for (int32_t flag : {info.DataExtension, info.RoomExtension, info.MoreGuestCards, info.EncodeDirectly, info.Lift}) {
        EXPECT_EQ(flag, 0);
    }
    EXPECT_EQ(info.OperatorID, QStringLiteral("kept"));
    EXPECT_EQ(info.OperatorGroupID, 2);
    EXPECT_FALSE(info.SettingsLoaded);

    TLock_Info lock;
    ReadLockInfo(lock);
    EXPECT_EQ(lock.LockType, 1);  // the card library's default too
    EXPECT_EQ(lock.CommProt, 0);
    EXPECT_EQ(lock.Sector, 1);
    EXPECT_EQ(lock.Block, 0);
    EXPECT_EQ(lock.KeyType, 0);
    EXPECT_EQ(lock.KeyStr, QStringLiteral("FFFFFFFFFFFF"));

    const DbConnectionSettings db = DbConnectionSettings::read();
    EXPECT_EQ(db.ConnType, 0);
    // The database path defaults to db/lock.db under the program folder, and with no ServerName
    // the host and port are localhost and 5432.
    EXPECT_EQ(db.DbPath, folder.path(QStringLiteral("db/lock.db")));
    EXPECT_EQ(db.host(), QStringLiteral("localhost"));
    EXPECT_EQ(db.port(), 5432);
    EXPECT_EQ(db.DbName, QStringLiteral("halvanelock"));
    // 3 is the style given when the key is absent and, as a later test shows, when its value is
    // out of range.
    EXPECT_EQ(ReadMainListViewStyle(), 3);
}

TEST_F(SettingsFile, EveryKeyIsReadIntoTheRecord) {
    // Each value differs from its default, so every read checked below is visible; the hotel name
    // is non-ASCII to check that the text survives the file unchanged.
    folder.appendSettings(
        "[SystemInfo]\nHotelName=海景酒店\nDayCount=3\nLeaveTime=12:30:00\nTimeTolerance=30\nPass=1A2B3C4D\n"
        "LanguageID=2052\nUseRoomID=1\nDataExtension=1\nRoomExtension=1\nMoreGuestCards=2\nEncodeDirectly=1\nLift=1\n"
        "MainListView_ViewStyle=1\n"
        "[Config]\nLockType=4\nCommProt=2\nSector=12\nBlock=3\nKeyType=1\nKeyStr=A0A1A2A3A4A5\n"
        "[Client Config]\nConnType=1\nServerName=db.hotel.lan:5433\nUserName=desk\n");
    TLockSystemInfo info;
    ReadLockSystemInfo(info);
    EXPECT_EQ(info.HotelName, QStringLiteral("海景酒店"));
    EXPECT_EQ(info.DayCount, 3);
    EXPECT_EQ(info.LeaveTime, QTime(12, 30));
    EXPECT_EQ(info.TimeTolerance, 30);
    EXPECT_EQ(info.Pass, QStringLiteral("1A2B3C4D"));
    EXPECT_EQ(info.LanguageID, 2052);
    EXPECT_TRUE(info.UseRoomID);
    // There is no ConnType under SystemInfo, so this 1 comes from the [Client Config] section.
    EXPECT_EQ(info.ConnType, 1);
    EXPECT_TRUE(isOn(info.DataExtension));
    EXPECT_TRUE(isOn(info.RoomExtension));
    EXPECT_FALSE(isOn(info.MoreGuestCards));  // only 1 counts as on
    EXPECT_TRUE(isOn(info.EncodeDirectly));
    EXPECT_TRUE(isOn(info.Lift));
    EXPECT_EQ(ReadMainListViewStyle(), 1);

    TLock_Info lock;
    ReadLockInfo(lock);
    EXPECT_EQ(lock.LockType, 4);
    EXPECT_EQ(lock.CommProt, 2);
    EXPECT_EQ(lock.Sector, 12);
    EXPECT_EQ(lock.Block, 3);
    EXPECT_EQ(lock.KeyType, 1);
    EXPECT_EQ(lock.KeyStr, QStringLiteral("A0A1A2A3A4A5"));

    const DbConnectionSettings db = DbConnectionSettings::read();
    // ServerName is split at the colon: host db.hotel.lan, port 5433.
    EXPECT_EQ(db.host(), QStringLiteral("db.hotel.lan"));
    EXPECT_EQ(db.port(), 5433);
    EXPECT_EQ(db.UserName, QStringLiteral("desk"));
}

TEST_F(SettingsFile, UnreadableValuesGiveTheDefaults) {
    // Each value is unparsable or, for the style 7, out of range; each falls back to its default
    // rather than to zero.
    folder.appendSettings("[SystemInfo]\nLeaveTime=abc\nDayCount=many\nMainListView_ViewStyle=7\n");
    TLockSystemInfo info;
    ReadLockSystemInfo(info);
    EXPECT_EQ(info.LeaveTime, QTime(13, 0));
    EXPECT_EQ(info.DayCount, 1);
    EXPECT_EQ(ReadMainListViewStyle(), 3);
}

TEST_F(SettingsFile, ViewStyleAndDefaultCommonDoorsAreWrittenBack) {
    // 0 is written and read back as a valid style, unlike 7 above.
    ASSERT_TRUE(WriteMainListViewStyle(0));
    EXPECT_EQ(ReadMainListViewStyle(), 0);
    // The lowest and highest word and the top bit alone, so a truncated or signed value would
    // show.
    const uint16_t words[4] = {0x0005, 0x8000, 0, 0xFFFF};
    ASSERT_TRUE(WriteDefaultCommonDoors(words));
    uint16_t back[4] = {};
    ReadDefaultCommonDoors(back);
    EXPECT_EQ(std::vector<uint16_t>(back, back + 4), std::vector<uint16_t>(words, words + 4));
    // The words are stored in decimal under D0, D1 and so on, so 0x8000 appears as 32768, not as a
    // negative number.
    EXPECT_NE(readFile(folder.dir().file("Pardova.ini")).find("[Default Common doors]\nD0=5\nD1=32768"),
              std::string::npos);
}

TEST_F(SettingsFile, ServerNameForms) {
    struct Case {
        const char *server;
        const char *host;
        int port;
    };
    // "(local)" in any letter case means localhost; an out-of-range port such as 70000 is dropped
    // for 5432; an empty name gives localhost.
    const Case cases[] = {{"(local)", "localhost", 5432},
                          {"(LOCAL):6000", "localhost", 6000},
                          {"10.0.0.5", "10.0.0.5", 5432},
                          {"db:70000", "db", 5432},
                          {"", "localhost", 5432}};
    for (const auto &c : cases) {
        DbConnectionSettings s;
        s.ServerName = QString::fromLatin1(c.server);
        EXPECT_EQ(s.host(), QString::fromLatin1(c.host)) << c.server;
        EXPECT_EQ(s.port(), c.port) << c.server;
    }
}

TEST_F(SettingsFile, TheServerPasswordStaysOutOfTheSettingsFile) {
    // The password goes to ServerPasswordFile, yet DbConnectionSettings::read still fills Password
    // from it.
    ASSERT_TRUE(WriteServerPassword(QStringLiteral("s3cret")));
    EXPECT_EQ(DbConnectionSettings::read().Password, QStringLiteral("s3cret"));
    EXPECT_EQ(readFile(folder.dir().file("Pardova.ini")).find("s3cret"), std::string::npos);
    EXPECT_EQ(QFile::permissions(ServerPasswordFile()) & 0x0077, 0);  // nothing for group and others
}

TEST_F(SettingsFile, SaleInfoComesFromTheInformationFile) {
    writeFile(folder.dir().file("db/Information.ini"),
              "[Sale]\nCompany=Door Systems Ltd\nTel=+86 10 5555\nWeb=doors.example\n");
    // The number picks the key: 1 Company, 2 Tel, 3 Web; 0 and 4 give an empty string.
    EXPECT_EQ(ReadSaleInfo(1), QStringLiteral("Door Systems Ltd"));
    EXPECT_EQ(ReadSaleInfo(2), QStringLiteral("+86 10 5555"));
    EXPECT_EQ(ReadSaleInfo(3), QStringLiteral("doors.example"));
    EXPECT_EQ(ReadSaleInfo(0), QString());
    EXPECT_EQ(ReadSaleInfo(4), QString());
}

// No fixture here: ProgramHome is static state, and each initialise call below replaces the home
// the last one set.
TEST(ProgramHomeArgs, HomeComesFromTheCommandLineThenTheEnvironment) {
    QStringList args{QStringLiteral("Pardova"), QStringLiteral("--home"), QStringLiteral("/srv/hotel/"),
                     QStringLiteral("-x")};
    // initialise takes the list by reference and removes --home and its value from it, keeping the
    // other arguments; the trailing slash of the folder is dropped.
    ProgramHome::initialise(args);
    EXPECT_EQ(ProgramHome::home(), QStringLiteral("/srv/hotel"));
    EXPECT_EQ(args, (QStringList{QStringLiteral("Pardova"), QStringLiteral("-x")}));
    EXPECT_EQ(ProgramHome::settingsPath(), QStringLiteral("/srv/hotel/Pardova.ini"));

    // The --home=DIR form is accepted too and likewise removed, here leaving the list empty.
    QStringList eq{QStringLiteral("--home=/opt/p")};
    ProgramHome::initialise(eq);
    EXPECT_EQ(ProgramHome::home(), QStringLiteral("/opt/p"));
    EXPECT_TRUE(eq.isEmpty());

    // With no --home argument the PARDOVA_HOME variable gives the home; it is unset afterwards so
    // later tests do not inherit it.
    qputenv("PARDOVA_HOME", "/var/lib/pardova");
    QStringList none;
    ProgramHome::initialise(none);
    EXPECT_EQ(ProgramHome::home(), QStringLiteral("/var/lib/pardova"));
    qunsetenv("PARDOVA_HOME");
}

TEST(Passwords, AreHashedAndComparedExactly) {
    const QString hash = HashPassword(QStringLiteral("Front-Desk 7"));
    // The hash is an encoded Argon2id string of at most 128 characters.
    ASSERT_TRUE(hash.startsWith(QStringLiteral("$argon2id$")));
    EXPECT_LE(hash.size(), 128);
    EXPECT_TRUE(VerifyPassword(QStringLiteral("Front-Desk 7"), hash));
    // The comparison is exact: a change of letter case fails, as does an empty password.
    EXPECT_FALSE(VerifyPassword(QStringLiteral("front-desk 7"), hash));
    EXPECT_FALSE(VerifyPassword(QString(), hash));
    EXPECT_FALSE(
        VerifyPassword(QStringLiteral("Front-Desk 7"), QStringLiteral("Front-Desk 7")));  // plain text is no hash
    // An empty stored hash does not match.
    EXPECT_FALSE(VerifyPassword(QStringLiteral("x"), QString()));
    EXPECT_NE(HashPassword(QStringLiteral("same")), HashPassword(QStringLiteral("same")));  // salted
}

TEST_F(SettingsFile, LockSettingsShowTheFileAndTheLastStart) {
    folder.appendSettings(
        "[SystemInfo]\nHotelName=Sea\nDayCount=2\n[Config]\nLockType=2\nCommProt=1\n[Ports]\nPort2=/dev/ttyAMA0\n");
    // GetLockSoftInfo takes HotelName and the other SystemInfo values from the global
    // LockSystemInfo filled here.
    ReadLockSystemInfo(LockSystemInfo);
    // Edited by hand after the start: the Config values show, the SystemInfo ones do not.
    IniFile(folder.dir().file("Pardova.ini")).writeString("Config", "LockType", "4");
    IniFile(folder.dir().file("Pardova.ini")).writeString("SystemInfo", "HotelName", "Changed");
    const LockSoftInfo info = GetLockSoftInfo();
    EXPECT_EQ(info.LockType, 4);
    EXPECT_EQ(info.HotelName, QStringLiteral("Sea"));
    // LeaveTime is shown as HH:MM:SS text, here the 13:00 default since the file has none.
    EXPECT_EQ(info.LeaveTime, QStringLiteral("13:00:00"));
    EXPECT_EQ(info.CommPort, 1);
    // With no Reader key the back-end shown is sim.
    EXPECT_EQ(info.Reader, QStringLiteral("sim"));
    // Port keys count from 1: Port2 fills index 1, and the other entries, up to index 11 at least,
    // keep their built-in devices.
    EXPECT_EQ(info.PortDevices[0], QStringLiteral("/dev/ttyS0"));
    EXPECT_EQ(info.PortDevices[1], QStringLiteral("/dev/ttyAMA0"));
    EXPECT_EQ(info.PortDevices[11], QStringLiteral("/dev/ttyUSB7"));
    // Reading the dialog's values also brought the global LockInfo up to the file's LockType.
    EXPECT_EQ(LockInfo.LockType, 4);
}

TEST_F(SettingsFile, SavingTheLockSettingsWritesTheKeysOrNothing) {
    ReadLockSystemInfo(LockSystemInfo);
    const LockSoftInfo shown = GetLockSoftInfo();
    // With no settings file the dialog shows the lock type the card library uses.
    EXPECT_EQ(shown.LockType, 1);
    LockSoftInfo info = shown;
    // Nothing changed: nothing written.
    ASSERT_EQ(SaveLockSoftInfo(info, shown), SaveLockResult::Saved);
    EXPECT_EQ(readFile(folder.dir().file("Pardova.ini")), "");
    info.LockType = 4;
    info.LeaveTime = QStringLiteral("abc");
    // The LockType change is valid, yet the bad time refuses the whole save, so LockType 4 is not
    // written either.
    EXPECT_EQ(SaveLockSoftInfo(info, shown), SaveLockResult::BadLeaveTime);
    EXPECT_EQ(readFile(folder.dir().file("Pardova.ini")), "");  // nothing half-written

    // A time without seconds is accepted and stored with them, as 12:30:00.
    info.LeaveTime = QStringLiteral("12:30");
    info.HotelName = QStringLiteral("海景酒店");
    // Index 0 is saved under the key Port1.
    info.PortDevices[0] = QStringLiteral("/dev/ttyUSB9");
    ASSERT_EQ(SaveLockSoftInfo(info, shown), SaveLockResult::Saved);
    const IniFile ini(folder.dir().file("Pardova.ini"));
    EXPECT_EQ(ini.readString("Config", "LockType"), "4");
    EXPECT_EQ(ini.readString("SystemInfo", "LeaveTime"), "12:30:00");
    EXPECT_EQ(ini.readString("SystemInfo", "HotelName"), "海景酒店");
    EXPECT_FALSE(ini.hasKey("SystemInfo", "UseRoomID"));  // not changed: not written
    EXPECT_FALSE(ini.hasKey("Config", "KeyType"));
    EXPECT_EQ(ini.readString("Ports", "Port1"), "/dev/ttyUSB9");
    EXPECT_FALSE(ini.hasKey("Ports", "Port2"));    // defaults stay out of the file
    EXPECT_FALSE(ini.hasKey("Config", "Sector"));  // shown only, never written

    // The bare name ttyS2 is refused, unlike the /dev paths accepted above.
    info.PortDevices[2] = QStringLiteral("ttyS2");
    EXPECT_EQ(SaveLockSoftInfo(info, shown), SaveLockResult::BadDevice);
    info.PortDevices[2].clear();
    // With the device cleared, the port number 7 alone gives BadPort.
    info.CommPort = 7;
    EXPECT_EQ(SaveLockSoftInfo(info, shown), SaveLockResult::BadPort);
}

// What the settings file gives back is what was saved; what it could not give back is refused
// and nothing is written.
TEST_F(SettingsFile, ThePcscReaderIsSavedWhenChangedAndOnlyAsTheFileGivesItBack) {
    ReadLockSystemInfo(LockSystemInfo);
    const std::string path = folder.dir().file("Pardova.ini");
    const LockSoftInfo shown = GetLockSoftInfo();
    EXPECT_EQ(shown.PcscReader, QString());  // none named: the first reader with a card
    // Each value breaks one rule of FitsSettingsValue: a control character, a leading bracket,
    // more than MaxSettingsValueLength characters, or surrounding blanks or quotes.
    const struct {
        const char *name;
        QString value;
    } refused[] = {
        {"line break", QStringLiteral("ACS ACR122U\nPICC")},
        {"carriage return", QStringLiteral("ACS\rACR122U")},
        {"tab", QStringLiteral("ACS\tACR122U")},
        {"delete character", QStringLiteral("ACS\x7f")},
        {"section bracket first", QStringLiteral("[Config]")},
        {"longer than a value", QString(MaxSettingsValueLength + 1, u'A')},
        {"blank at the start", QStringLiteral(" ACR122U")},
        {"blank at the end", QStringLiteral("ACR122U ")},
        {"double quotes around", QStringLiteral("\"ACR122U\"")},
        {"single quotes around", QStringLiteral("'ACR122U'")},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.name);
        // Each try starts from the shown record, so only the field under test differs from it.
        LockSoftInfo info = shown;
        info.Reader = QStringLiteral("pcsc");
        info.PcscReader = c.value;
        EXPECT_FALSE(FitsSettingsValue(c.value));
        EXPECT_EQ(SaveLockSoftInfo(info, shown), SaveLockResult::BadPcscReader);
        // The file stays empty, so the refusal came before any write.
        EXPECT_EQ(readFile(path), "");
        // The reader back-end's name follows the same rule.
        info.PcscReader = shown.PcscReader;
        info.Reader = c.value;
        EXPECT_EQ(SaveLockSoftInfo(info, shown), SaveLockResult::BadReader);
        EXPECT_EQ(readFile(path), "");
    }

    // Inner spaces, a bracket past the start, a single quote, non-ASCII text and exactly
    // MaxSettingsValueLength characters all pass.
    const QString kept[] = {QStringLiteral("ACS ACR122U PICC Interface 00 00"), QString(MaxSettingsValueLength, u'x'),
                            QStringLiteral("Reader [1]"), QStringLiteral("\"quoted"), QStringLiteral("读卡器 1")};
    LockSoftInfo before = shown;
    for (const QString &value : kept) {
        SCOPED_TRACE(value.toStdString());
        EXPECT_TRUE(FitsSettingsValue(value));
        LockSoftInfo info = before;
        info.PcscReader = value;
        ASSERT_EQ(SaveLockSoftInfo(info, before), SaveLockResult::Saved);
        // before is read again after each save, so the next value is compared with what the file
        // now holds and is saved as a change.
        before = GetLockSoftInfo();
        // The value comes back exactly: nothing is trimmed or unquoted on the way.
        EXPECT_EQ(before.PcscReader, value);
    }
    // Back to the first reader with a card: the key stays, empty.
    LockSoftInfo info = before;
    info.PcscReader.clear();
    ASSERT_EQ(SaveLockSoftInfo(info, before), SaveLockResult::Saved);
    const IniFile ini(path);
    EXPECT_TRUE(ini.hasKey("Config", "PcscReader"));
    // The third argument is the fallback, so getting "" rather than "absent" shows the key is
    // there with an empty value.
    EXPECT_EQ(ini.readString("Config", "PcscReader", "absent"), "");
    EXPECT_FALSE(ini.hasKey("Config", "Reader"));  // not changed: not written
}

// A value the file holds already is not checked again when it is left as it is: the other
// settings can still be saved.
TEST_F(SettingsFile, AnUnchangedPcscReaderIsNeitherCheckedNorWritten) {
    // This value begins with a bracket, which FitsSettingsValue refuses.
    folder.appendSettings("[Config]\nReader=pcsc\nPcscReader=[left by hand\n");
    ReadLockSystemInfo(LockSystemInfo);
    const LockSoftInfo shown = GetLockSoftInfo();
    EXPECT_EQ(shown.Reader, QStringLiteral("pcsc"));
    EXPECT_EQ(shown.PcscReader, QStringLiteral("[left by hand"));
    LockSoftInfo info = shown;
    info.DayCount = 4;
    // The save succeeds because PcscReader equals the shown value, so it is neither checked nor
    // written.
    ASSERT_EQ(SaveLockSoftInfo(info, shown), SaveLockResult::Saved);
    EXPECT_EQ(GetLockSoftInfo().PcscReader, QStringLiteral("[left by hand"));
    EXPECT_EQ(IniFile(folder.dir().file("Pardova.ini")).readString("SystemInfo", "DayCount"), "4");
}

TEST_F(SettingsFile, ThePcscReaderInUseComesFromTheReaderSettings) {
    const struct {
        const char *settings;
        std::optional<QString> inUse;
    } cases[] = {
        {"", std::nullopt},
        {"[Config]\nReader=sim\nPcscReader=ACR122U\n", std::nullopt},
        {"[Config]\nReader=rc500\n", std::nullopt},
        {"[Config]\nReader=PCSC\n", std::nullopt},  // the card library knows its back-ends by their exact names
        {"[Config]\nReader=pcsc\n", QString()},
        {"[Config]\nReader=pcsc\nPcscReader=\n", QString()},
        {"[Config]\nReader=pcsc\nPcscReader=ACR122U\n", QStringLiteral("ACR122U")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.settings);
        // writeFile replaces the whole file, so no case sees keys left by the one before.
        writeFile(folder.dir().file("Pardova.ini"), c.settings);
        // nullopt means PC/SC is not the back-end; an empty QString means it is, with no reader
        // named.
        EXPECT_EQ(PcscReaderInUse(), c.inUse);
    }
}

// The card library's answer as the settings dialog shows it.
TEST(PcscReaderList, TheLibrarysAnswerGivesTheNamesOrTheReason) {
    const struct {
        const char *name;
        int16_t result;
        std::string written;
        PcscReaders::State state;
        QStringList names;
    } cases[] = {
        {"two readers",
         2,
         "ACS ACR122U PICC Interface 00 00\nIdentiv uTrust 3700 F 01 00\n",
         PcscReaders::State::Listed,
         {QStringLiteral("ACS ACR122U PICC Interface 00 00"), QStringLiteral("Identiv uTrust 3700 F 01 00")}},
        {"a name in UTF-8",
         1,
         "Lecteur \xc3\xa9tranger\n",
         PcscReaders::State::Listed,
         {QStringLiteral("Lecteur étranger")}},
        {"no reader", 0, "", PcscReaders::State::Listed, {}},
        {"service not reachable", rlMakeCardMachineConn, "", PcscReaders::State::NoService, {}},
        {"built without PC/SC", rlNonSupportDoing, "", PcscReaders::State::NotBuilt, {}},
        {"buffer refused", rlParameterInvalid, "", PcscReaders::State::Failed, {}},
        {"another failure", rlOtherError, "", PcscReaders::State::Failed, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        int calls = 0;
        // The lister gets a buffer and its size, writes newline-separated names and returns their
        // count or a negative rl code.
        const PcscReaders readers = PcscReaderList([&](char *out, int16_t size) -> int16_t {
            ++calls;
            EXPECT_NE(out, nullptr);
            // The buffer has room for the text and its terminating zero.
            EXPECT_GT(static_cast<std::size_t>(size), c.written.size());
            // A negative code leaves the buffer unwritten.
            if (c.result < 0) return c.result;
            std::copy(c.written.begin(), c.written.end(), out);
            out[c.written.size()] = '\0';
            return c.result;
        });
        EXPECT_EQ(calls, 1);
        // rlMakeCardMachineConn gives NoService, rlNonSupportDoing gives NotBuilt, and
        // rlParameterInvalid and rlOtherError give Failed; a count of 0 is Listed with no names.
        EXPECT_EQ(readers.state, c.state);
        EXPECT_EQ(readers.names, c.names);
    }
    // The listing the dialog asks for is the one put in place, until it is taken away.
    SetPcscReaderLister([](char *out, int16_t) -> int16_t {
        std::strcpy(out, "Stand-in\n");
        return 1;
    });
    // With no argument, PcscReaderList uses the lister set by SetPcscReaderLister.
    EXPECT_EQ(PcscReaderList().names, QStringList{QStringLiteral("Stand-in")});
    // An empty function takes the lister away again, so later tests do not get this listing.
    SetPcscReaderLister({});
}
