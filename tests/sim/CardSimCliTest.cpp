// pardova-cardsim as scripts use it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>

#include "tests/support/TestSupport.h"

namespace {

struct CliRun {
    int status;
    std::string out;
};

// Runs the tool through the shell with the store single-quoted and stderr dropped. It returns the
// exit status, or -1 when popen failed or the process did not exit normally, and stdout without
// its final newline: "1\n" becomes "1".
CliRun cardsim(const std::string &store, const std::string &args) {
    const std::string cmd =
        pardova::test::binDir() + "/pardova-cardsim --store '" + store + "' " + args + " 2>/dev/null";
    FILE *p = ::popen(cmd.c_str(), "r");
    std::string out;
    char buf[4096];
    while (p && std::fgets(buf, sizeof buf, p))
        out += buf;
    const int rc = p ? ::pclose(p) : -1;
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, out};
}

class CardSim : public ::testing::Test {
protected:
    // Every call in a test uses the same store folder, so state carries from one command to the
    // next.
    CliRun run(const std::string &args) { return cardsim(store_, args); }
    std::string store() const { return store_; }

private:
    pardova::test::TempDir dir_;
    // Initialised after dir_ because it is declared after it, so the temporary folder exists when
    // its path is taken.
    std::string store_ = dir_.file("sim");
};

}  // namespace

TEST_F(CardSim, NewShowListPlaceRemove) {
    // Card ids are numbered from 1 in order of creation and printed alone.
    EXPECT_EQ(run("new mifare1k --uid 11223344").out, "1");
    EXPECT_EQ(run("new sle4442 --uid A1B2C3").out, "2");
    const std::string shown = run("show 2").out;
    // rfind with position 0 tests for a prefix. A fresh sle4442 memory starts with FF bytes.
    EXPECT_EQ(shown.rfind("{\"id\":\"2\",\"kind\":\"sle4442\",\"uid\":\"A1B2C3\",\"memory\":\"FFFF", 0), 0u) << shown;
    EXPECT_NE(shown.find("\"psc\":\"FFFFFF\",\"errorCounter\":3"), std::string::npos);
    EXPECT_EQ(shown.find('\n'), std::string::npos);
    const std::string mifare = run("show 1").out;
    EXPECT_NE(mifare.find("\"memory\":\"11223344"), std::string::npos);
    EXPECT_NE(mifare.find("FFFFFFFFFFFFFF078069FFFFFFFFFFFF\"}"), std::string::npos);  // the last trailer

    EXPECT_EQ(run("place 2").status, 0);
    // The card on the encoder is marked with "*".
    EXPECT_EQ(run("list").out, "1 mifare1k 11223344\n2 sle4442 A1B2C3 *");
    EXPECT_EQ(run("encoder").out, "{\"attached\":true,\"card\":\"2\"}");
    // Detaching keeps the placed card's id; remove clears it.
    EXPECT_EQ(run("detach").status, 0);
    EXPECT_EQ(run("encoder").out, "{\"attached\":false,\"card\":\"2\"}");
    EXPECT_EQ(run("attach").status, 0);
    EXPECT_EQ(run("remove").status, 0);
    EXPECT_EQ(run("encoder").out, "{\"attached\":true,\"card\":\"\"}");
}

TEST_F(CardSim, PokeAndDelete) {
    run("new ibutton --uid 010203040506");
    // Offset 7 is the last of the iButton's 8 bytes. Poking 00 there leaves 01, the uid
    // 010203040506, then 00.
    EXPECT_EQ(run("poke 1 7 00").status, 0);
    EXPECT_NE(run("show 1").out.find("\"memory\":\"01010203040506"
                                     "00\""),
              std::string::npos);
    // "0x7" is parsed as a valid offset (a parse error would give status 2). It is the two bytes
    // running past byte 7 that fail.
    EXPECT_EQ(run("poke 1 0x7 0000").status, 1);  // past the end of the memory
    run("place 1");
    EXPECT_EQ(run("delete 1").status, 0);
    // Deleting the placed card also takes it off the encoder, as the next line shows.
    EXPECT_EQ(run("show 1").status, 1);
    EXPECT_EQ(run("encoder").out, "{\"attached\":true,\"card\":\"\"}");
}

TEST_F(CardSim, EveryKindAndItsMemorySize) {
    const std::pair<const char *, std::size_t> kinds[] = {{"sle4442", 256}, {"t5557", 32},       {"mifare1k", 1024},
                                                          {"24c64", 8192},  {"at88rf256", 8192}, {"ibutton", 8}};
    for (const auto &[kind, size] : kinds) {
        const std::string id = run(std::string("new ") + kind).out;
        const std::string shown = run("show " + id).out;
        // 10 skips the characters of "\"memory\":\"". The hex text is two characters per byte.
        const auto at = shown.find("\"memory\":\"") + 10;
        EXPECT_EQ(shown.find('"', at) - at, 2 * size) << kind;
    }
}

TEST_F(CardSim, BlankContactCardUsesTheSettingsConstants) {
    pardova::test::TempDir dir;
    pardova::test::writeFile(dir.file("a.ini"), "[CardKeys]\nSecurityByte=0\nSecurityKey=000000\n");
    // With SecurityByte 0 and SecurityKey 000000, the blank card's PSC comes out equal to its uid,
    // 0A0B0C.
    const CliRun r = run("new sle4442 --uid 0A0B0C --blank --ini " + dir.file("a.ini"));
    EXPECT_NE(run("show " + r.out).out.find("\"psc\":\"0A0B0C\""), std::string::npos);
}

TEST_F(CardSim, BadInput) {
    // Status 2 marks a command line that cannot be parsed; status 1 marks a valid command that
    // fails, such as a two-byte uid for mifare1k or an unknown id.
    EXPECT_EQ(run("").status, 2);
    EXPECT_EQ(run("new floppy").status, 1);
    EXPECT_EQ(run("new mifare1k --uid 1122").status, 1);
    EXPECT_EQ(run("show 9").status, 1);
    EXPECT_EQ(run("place 9").status, 1);
    EXPECT_EQ(run("poke 1 x 00").status, 2);
    EXPECT_EQ(run("frobnicate").status, 2);
}
