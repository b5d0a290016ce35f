// Where the programs keep their data when no --home is given, and the modes of what they keep
// to themselves in a folder a group shares.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "ProgramFolder.h"
#include "tests/support/TestSupport.h"

using namespace pardova;
using pardova::test::TempDir;

// Each case gives PARDOVA_HOME, XDG_DATA_HOME and HOME, in that order. Without the marker a build
// returns its own folder and ignores the other two. An install falls back to XDG_DATA_HOME/pardova
// when that is absolute, or else HOME/.local/share/pardova; with no HOME it gets an empty string.
TEST(ProgramFolder, DataFolderByEnvironmentAndInstall) {
    TempDir build, installed;
    // Only the folder holding the marker counts as installed.
    std::ofstream(installed.file(InstalledMarker)) << "installed\n";
    struct Case {
        const char *what;
        bool isInstalled;
        HomeEnvironment env;
        std::string expected;  // "<exe>" stands for the executable's folder
    };
    const Case cases[] = {
        {"a build keeps its data beside the programs", false, {"", "/x/data", "/home/ann"}, "<exe>"},
        {"PARDOVA_HOME names the folder of a build", false, {"/srv/desk", "", "/home/ann"}, "/srv/desk"},
        {"PARDOVA_HOME names the folder of an install", true, {"/var/lib/pardova", "/x", "/home/ann"},
         "/var/lib/pardova"},
        {"an install keeps each user's data in the user's data folder", true, {"", "", "/home/ann"},
         "/home/ann/.local/share/pardova"},
        {"XDG_DATA_HOME moves the user's data folder", true, {"", "/data/ann", "/home/ann"}, "/data/ann/pardova"},
        {"a relative XDG_DATA_HOME is ignored", true, {"", "data", "/home/ann"}, "/home/ann/.local/share/pardova"},
        {"a user without a home has no data folder", true, {"", "", ""}, ""},
    };
    for (const Case &c : cases) {
        const std::string exe = c.isInstalled ? installed.path() : build.path();
        const std::string expected = c.expected == "<exe>" ? exe : c.expected;
        EXPECT_EQ(DefaultProgramHome(exe, c.env), expected) << c.what;
    }
}

TEST(ProgramFolder, OnlyASetGroupIdGroupWritableFolderIsShared) {
    TempDir dir;
    const std::string folder = dir.file("home");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    struct Case {
        mode_t mode;
        bool shared;
    };
    // A shared folder needs both the set-group-ID bit and group write. 02750 lacks the write and
    // 0770 lacks the bit, so only 02770 is shared.
    for (const Case c : {Case{02770, true}, Case{02750, false}, Case{0770, false}, Case{0700, false}}) {
        ASSERT_EQ(::chmod(folder.c_str(), c.mode), 0);
        EXPECT_EQ(IsGroupSharedFolder(folder), c.shared) << std::oct << c.mode;
        // Private files are 0660 in a shared folder and 0600 in any other.
        EXPECT_EQ(PrivateFileMode(IsGroupSharedFolder(folder)), c.shared ? 0660u : 0600u) << std::oct << c.mode;
    }
    // A folder that does not exist is never shared.
    EXPECT_FALSE(IsGroupSharedFolder(dir.file("missing")));
}
