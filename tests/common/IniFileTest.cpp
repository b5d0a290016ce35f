/*
 * Checks that IniFile reads values by section and key with a default for anything absent, parses
 * integers, booleans and times of day, and rewrites one key in place while keeping the rest of the
 * text. It also checks that new files get the create mode and that rewrites keep the mode. The
 * IniFileCopy group checks the shared read copy: every later change of the file must show at the
 * next read, anything that is not a regular file or exceeds MaxFileSize counts as missing, and
 * concurrent readers and writers never see a partial or older file.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "IniFile.h"
#include "tests/support/TestSupport.h"

using namespace pardova;
using pardova::test::readFile;
using pardova::test::TempDir;
using pardova::test::writeFile;

// A missing file, a missing section and a key that exists only in another section all yield the
// caller's default, so DayCount under [Other] must not be found when SystemInfo is asked.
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

// Section and key names match without regard to case, and spaces around keys and values are
// trimmed. Quotes around a value are dropped, and a line starting with a semicolon is a comment,
// not a key. When a key appears twice in two spellings, the first one wins, yet keys() lists both
// in file order.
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

// Each text is written once and then read three ways. Integers take the leading digits, so "12abc"
// and "13:00:00" give 12 and 13, and hex is accepted. Text without digits, or beyond the range of
// long long, gives the default -99. A time in either the two- or three-part form converts to
// seconds, e.g. "9:05:30" is 9*3600+5*60+30 = 32730. "25:00:00", "12:61" and "12::00" fall back to
// 46800.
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
    // One object serves every case, so each read must see the write just before it rather than an
    // earlier copy.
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

    // The line is found without regard to case and is rewritten with the key spelled as this write
    // gives it; every other byte, comments and blank lines included, stays as it was.
    ASSERT_TRUE(ini.writeInteger("systeminfo", "DAYCOUNT", 3));
    EXPECT_EQ(readFile(dir.file("a.ini")),
              "; settings\n[SystemInfo]\nHotelName=Sea\nDAYCOUNT=3\n\n[Config]\nLockType=4\n");

    // A new key goes after the last key of its section, before the blank line, while a new section
    // is appended at the end after a separating blank line.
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
    // Newlines inside a value must not turn part of its text into a section or key when the file
    // is read back.
    ASSERT_TRUE(ini.writeString("SystemInfo", "HotelName", "Sea\n[Client Config]\nConnType=1"));
    EXPECT_FALSE(ini.hasKey("Client Config", "ConnType"));
}

TEST(IniFile, ReadersSeeWritesOfOtherWriters) {
    TempDir dir;
    // Two objects on one path: a write through one is seen at the other's next read.
    IniFile a(dir.file("a.ini")), b(dir.file("a.ini"));
    ASSERT_TRUE(a.writeInteger("SystemInfo", "LanguageID", 2052));
    EXPECT_EQ(b.readInteger("SystemInfo", "LanguageID", 1033), 2052);
}

TEST(IniFile, NewFilesTakeTheCreateModeAndWritesKeepTheFileMode) {
    TempDir dir;
    IniFile secret(dir.file("secret.ini"));
    // The create mode applies only to a file the write brings into being; the later write through
    // a fresh object must leave 0600 as it is.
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

// Reads share one copy of the file; every way the file can change must still be seen.
TEST(IniFileCopy, EveryChangeOfTheFileIsSeenAtTheNextRead) {
    struct Case {
        const char *how;
        std::function<void(const std::string &path)> change;
        long long expected;  // K afterwards, default -1
    };
    const Case cases[] = {
        {"a write through another object", [](const std::string &p) { IniFile(p).writeInteger("S", "K", 2); }, 2},
        {"rewritten in place, longer", [](const std::string &p) { writeFile(p, "[S]\nK=22\n"); }, 22},
        {"rewritten in place, same size and modification time",
         [](const std::string &p) {
             struct stat st {};
             ASSERT_EQ(::stat(p.c_str(), &st), 0);
             writeFile(p, "[S]\nK=3\n");
             // "K=1" and "K=3" are equally long, and restoring the old access and modification
             // times leaves size and mtime unchanged, so only the content reveals the change.
             const timespec times[2] = {st.st_atim, st.st_mtim};
             ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
         },
         3},
        {"replaced by another file of the same size",
         [](const std::string &p) {
             // The rename puts a different file of the same size behind the path, and the read
             // must notice that the file changed.
             writeFile(p + ".new", "[S]\nK=4\n");
             ASSERT_EQ(::rename((p + ".new").c_str(), p.c_str()), 0);
         },
         4},
        {"removed", [](const std::string &p) { ASSERT_EQ(::unlink(p.c_str()), 0); }, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.how);
        TempDir dir;
        const std::string path = dir.file("a.ini");
        writeFile(path, "[S]\nK=1\n");
        const IniFile ini(path);
        // Two reads happen before the change, so the second is served from the shared copy, which
        // the change must then make stale.
        ASSERT_EQ(ini.readInteger("S", "K", -1), 1);
        ASSERT_EQ(ini.readInteger("S", "K", -1), 1);
        c.change(path);
        EXPECT_EQ(ini.readInteger("S", "K", -1), c.expected);
        EXPECT_EQ(IniFile(path).hasKey("S", "K"), c.expected != -1);
    }

    // A file that appears where there was none.
    TempDir dir;
    const IniFile late(dir.file("late.ini"));
    EXPECT_EQ(late.readInteger("S", "K", -1), -1);
    writeFile(dir.file("late.ini"), "[S]\nK=5\n");
    EXPECT_EQ(late.readInteger("S", "K", -1), 5);
}

// What is not a settings file is never read, and never replaced by a write: it counts as missing
// and standard error says why. A pipe or a device opened to read would never end.
TEST(IniFileCopy, WhatIsNotARegularFileOrIsTooLargeIsRefused) {
    const std::string oneMegabyte = [] {
        std::string text = "[S]\nK=7\n";
        // Lines of up to 99 semicolons plus a newline are appended until the size is reached. The
        // min shortens the last line so that the text ends at exactly MaxFileSize bytes and K
        // still reads 7.
        while (text.size() < static_cast<size_t>(IniFile::MaxFileSize))
            text += std::string(std::min<size_t>(99, IniFile::MaxFileSize - text.size() - 1), ';') + "\n";
        return text;
    }();
    struct Case {
        const char *what;
        std::function<void(const std::string &path)> make;
        const char *told;  // nullptr: the file is read
    };
    const Case cases[] = {
        {"link to /dev/zero", [](const std::string &p) { ASSERT_EQ(::symlink("/dev/zero", p.c_str()), 0); },
         "not a regular file"},
        {"named pipe", [](const std::string &p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, "not a regular file"},
        {"folder", [](const std::string &p) { ASSERT_EQ(::mkdir(p.c_str(), 0700), 0); }, "not a regular file"},
        {"1 MB and one byte", [&](const std::string &p) { writeFile(p, oneMegabyte + "\n"); }, "larger than 1 MB"},
        {"exactly 1 MB", [&](const std::string &p) { writeFile(p, oneMegabyte); }, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string path = dir.file("Pardova.ini");
        c.make(path);
        struct stat before {};
        // lstat rather than stat compares the link itself, so a write that replaced it would show
        // up as a new inode.
        ASSERT_EQ(::lstat(path.c_str(), &before), 0);
        IniFile ini(path);

        // Reading, listing and writing are all captured. For a refused path, each of them must act
        // as for a missing file, and the message must name both the path and the reason.
        testing::internal::CaptureStderr();
        const long long value = ini.readInteger("S", "K", -1);
        const std::vector<std::string> keys = ini.keys("S");
        const bool written = ini.writeInteger("S", "K", 8);
        const std::string told = testing::internal::GetCapturedStderr();

        if (!c.told) {
            EXPECT_EQ(value, 7);
            EXPECT_TRUE(ini.exists());
            EXPECT_TRUE(written);
            EXPECT_EQ(ini.readInteger("S", "K", -1), 8);
            EXPECT_EQ(told, "");
            continue;
        }
        EXPECT_EQ(value, -1);
        EXPECT_TRUE(keys.empty());
        EXPECT_FALSE(ini.exists());
        EXPECT_FALSE(written);
        EXPECT_NE(told.find(path), std::string::npos) << told;
        EXPECT_NE(told.find(c.told), std::string::npos) << told;
        struct stat after {};
        ASSERT_EQ(::lstat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);  // still the same thing, not replaced
        EXPECT_EQ(after.st_size, before.st_size);
    }
}

// The card library reads on a worker thread while the program writes. Every read sees a whole
// file, never an older one than it saw before, and writes of two threads both arrive.
TEST(IniFileCopy, ThreadsReadAndWriteOneFile) {
    TempDir dir;
    const std::string path = dir.file("a.ini");
    writeFile(path, "[S]\nA=0\nB=0\n");
    constexpr int Writes = 100;

    std::atomic<bool> readFault{false};
    auto reader = [&] {
        const IniFile ini(path);
        long long last = 0;
        // Until the last write is seen, within a bound that is never reached when all is well.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // Each reader stops once it sees the final value. A missing key or an unreadable file
        // reads -1, which lies below last and so counts as a fault, as does any value that goes
        // backwards or past Writes.
        while (last != Writes && std::chrono::steady_clock::now() < deadline) {
            const long long v = ini.readInteger("S", "A", -1);
            if (v < last || v > Writes) readFault = true;
            last = std::max(last, v);
        }
        if (last != Writes) readFault = true;
    };
    auto writer = [&](const char *key) {
        IniFile ini(path);
        for (int i = 1; i <= Writes; ++i)
            ASSERT_TRUE(ini.writeInteger("S", key, i));
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i)
        threads.emplace_back(reader);
    // The two writers change different keys of one section, and the exact file text checked below
    // proves that neither lost the other's updates.
    threads.emplace_back(writer, "A");
    threads.emplace_back(writer, "B");
    for (auto &t : threads)
        t.join();
    EXPECT_FALSE(readFault);
    const IniFile ini(path);
    EXPECT_EQ(ini.readInteger("S", "A", -1), Writes);
    EXPECT_EQ(ini.readInteger("S", "B", -1), Writes);
    EXPECT_EQ(readFile(path), "[S]\nA=100\nB=100\n");
}
