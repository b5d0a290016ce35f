#include <gtest/gtest.h>
#include <sys/stat.h>

#include "IniFile.h"
#include "tests/support/TestSupport.h"

using namespace pardova;
using pardova::test::readFile;
using pardova::test::TempDir;
using pardova::test::writeFile;

TEST(IniFile, MissingFileSectionOrKeyGiveTheDefault) {
    TempDir dir;
    IniFile none(dir.file("none.ini"));
    EXPECT_EQ(none.readString("SystemInfo", "HotelName", "x"), "x");
    EXPECT_EQ(none.readInteger("SystemInfo", "DayCount", 1), 1);
    EXPECT_EQ(none.readTimeOfDay("SystemInfo", "LeaveTime", 13 * 3600), 13 * 3600);

    writeFile(dir.file("a.ini"), "[Other]\nDayCount=5\n[SystemInfo]\nHotelName=Sea\n");
    IniFile ini(dir.file("a.ini"));
    EXPECT_EQ(ini.readInteger("SystemInfo", "DayCount", 1), 1);
    EXPECT_EQ(ini.readInteger("Absent", "DayCount", 7), 7);
}

TEST(IniFile, SectionsAndKeysIgnoreCaseAndTheFirstMatchWins) {
    TempDir dir;
    writeFile(dir.file("a.ini"),
              "\xEF\xBB\xBF[systeminfo]\r\n HotelName = Sea View \r\nhotelname=second\r\n; comment=9\r\n"
              "[Client Config]\r\nDbPath=\"/srv/db/lock.db\"\r\n");
    IniFile ini(dir.file("a.ini"));
    EXPECT_EQ(ini.readString("SystemInfo", "HOTELNAME"), "Sea View");
    EXPECT_EQ(ini.readString("CLIENT CONFIG", "dbpath"), "/srv/db/lock.db");
    EXPECT_FALSE(ini.hasKey("SystemInfo", "; comment"));
    EXPECT_EQ(ini.keys("SystemInfo"), (std::vector<std::string>{"HotelName", "hotelname"}));
}

TEST(IniFile, IntegersBooleansAndTimes) {
    struct Case {
        const char *text;
        long long integer;  // with default -99
        bool boolean;       // with default false
        int time;           // with default 13:00:00
    };
    const Case cases[] = {
        {"0", 0, false, 13 * 3600},
        {"1", 1, true, 13 * 3600},
        {"7", 7, true, 13 * 3600},
        {"-3", -3, true, 13 * 3600},
        {"0x1F", 31, true, 13 * 3600},
        {"12abc", 12, true, 13 * 3600},
        {"abc", -99, false, 13 * 3600},
        {"", -99, false, 13 * 3600},
        {"13:00:00", 13, true, 13 * 3600},
        {"9:05:30", 9, true, 9 * 3600 + 5 * 60 + 30},
        {"18:30", 18, true, 18 * 3600 + 30 * 60},
        {"25:00:00", 25, true, 13 * 3600},
        {"12:61", 12, true, 13 * 3600},
        {"12::00", 12, true, 13 * 3600},
        {"99999999999999999999999", -99, false, 13 * 3600},
    };
    TempDir dir;
    IniFile ini(dir.file("a.ini"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(ini.writeString("S", "K", c.text));
        EXPECT_EQ(ini.readInteger("S", "K", -99), c.integer);
        EXPECT_EQ(ini.readBool("S", "K", false), c.boolean);
        EXPECT_EQ(ini.readTimeOfDay("S", "K", 13 * 3600), c.time);
    }
}

TEST(IniFile, AWriteChangesOneKeyInPlaceAndKeepsTheRest) {
    TempDir dir;
    const std::string before = "; settings\n[SystemInfo]\nHotelName=Sea\nDayCount=1\n\n[Config]\nLockType=4\n";
    writeFile(dir.file("a.ini"), before);
    IniFile ini(dir.file("a.ini"));

    ASSERT_TRUE(ini.writeInteger("systeminfo", "DAYCOUNT", 3));
    EXPECT_EQ(readFile(dir.file("a.ini")),
              "; settings\n[SystemInfo]\nHotelName=Sea\nDAYCOUNT=3\n\n[Config]\nLockType=4\n");

    ASSERT_TRUE(ini.writeTimeOfDay("SystemInfo", "LeaveTime", 12 * 3600));
    ASSERT_TRUE(ini.writeString("Ports", "Port1", "/dev/ttyS0"));
    EXPECT_EQ(readFile(dir.file("a.ini")),
              "; settings\n[SystemInfo]\nHotelName=Sea\nDAYCOUNT=3\nLeaveTime=12:00:00\n\n[Config]\nLockType=4\n"
              "\n[Ports]\nPort1=/dev/ttyS0\n");

    ASSERT_TRUE(ini.removeKey("Config", "LockType"));
    EXPECT_FALSE(ini.hasKey("Config", "LockType"));
    EXPECT_EQ(ini.readInteger("SystemInfo", "DayCount", 1), 3);
}

TEST(IniFile, TextIsUtf8AndALineBreakCannotAddAKey) {
    TempDir dir;
    IniFile ini(dir.file("a.ini"));
    ASSERT_TRUE(ini.writeString("SystemInfo", "HotelName", "海景酒店"));
    EXPECT_EQ(ini.readString("SystemInfo", "HotelName"), "海景酒店");
    ASSERT_TRUE(ini.writeString("SystemInfo", "HotelName", "Sea\n[Client Config]\nConnType=1"));
    EXPECT_FALSE(ini.hasKey("Client Config", "ConnType"));
}

TEST(IniFile, ReadersSeeWritesOfOtherWriters) {
    TempDir dir;
    IniFile a(dir.file("a.ini")), b(dir.file("a.ini"));
    ASSERT_TRUE(a.writeInteger("SystemInfo", "LanguageID", 2052));
    EXPECT_EQ(b.readInteger("SystemInfo", "LanguageID", 1033), 2052);
}

TEST(IniFile, NewFilesTakeTheCreateModeAndWritesKeepTheFileMode) {
    TempDir dir;
    IniFile secret(dir.file("secret.ini"));
    secret.setCreateMode(0600);
    ASSERT_TRUE(secret.writeString("Client Config", "Pass", "x"));
    struct stat st {};
    ASSERT_EQ(::stat(dir.file("secret.ini").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_TRUE(IniFile(dir.file("secret.ini")).writeString("Client Config", "Pass", "y"));
    ASSERT_EQ(::stat(dir.file("secret.ini").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(IniFile, AWriteIntoAMissingFolderFails) {
    TempDir dir;
    IniFile ini(dir.file("no/such/folder/a.ini"));
    EXPECT_FALSE(ini.writeString("S", "K", "v"));
}
