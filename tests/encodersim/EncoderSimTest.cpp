// The encoder simulator as the card library meets it: a separate process on a pseudo-terminal,
// spoken to through the reader link library.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <thread>

#include "EncoderSim.h"
#include "Velmor.h"
#include "sim/CardStore.h"
#include "tests/support/TestSupport.h"

using namespace pardova::sim;
using pardova::test::TempDir;
namespace fs = std::filesystem;

extern char **environ;

namespace {

// Checks `done` until it holds or `limit` has passed; whether it held.
bool within(std::chrono::seconds limit, const std::function<bool()> &done) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

pid_t spawn(std::vector<std::string> args) {
    std::vector<char *> argv;
    for (auto &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    return ::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0 ? pid : 0;
}

class EncoderSimulator : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(store.create());
        ASSERT_TRUE(fs::exists(dir.file("encoder")));
        ASSERT_EQ(SetPortDevice(1, dir.file("encoder").c_str()), 1);
    }
    void TearDown() override { ClosePort(); }

    Card place(Technology t, std::vector<uint8_t> memory = {}) {
        StoreSession s(store, true);
        Card c = factoryCard(
            t, t == Technology::T5557 ? std::vector<uint8_t>{0x12, 0x34} : std::vector<uint8_t>{1, 2, 3, 4});
        c.id = s.nextId();
        if (!memory.empty()) c.memory = memory;
        s.saveCard(c);
        s.saveEncoder({true, c.id});
        return c;
    }
    Card load(const std::string &id) {
        StoreSession s(store, false);
        return *s.loadCard(id);
    }
    // Changes a card as another tool would, in a session of its own.
    void change(const std::string &id, const std::function<void(Card &)> &how) {
        StoreSession s(store, true);
        Card c = *s.loadCard(id);
        how(c);
        ASSERT_TRUE(s.saveCard(c));
    }
    void setAttached(bool attached) {
        StoreSession s(store, true);
        EncoderState e = s.encoder();
        e.attached = attached;
        s.saveEncoder(e);
    }

    TempDir dir;
    CardStore store{dir.file("store")};
    pardova::test::EncoderSimProcess sim{dir.file("store"), dir.file("encoder")};
};

}  // namespace

TEST_F(EncoderSimulator, T5557BlocksAreReadAndWritten) {
    const Card card = place(Technology::T5557);
    ASSERT_EQ(InitCommDev(0), 0);
    uint8_t version[3] = {};
    EXPECT_EQ(T57_GetRdVer(version), 1);
    uint8_t data[4] = {0xDE, 0xAD, 0xBE, 0xEF}, pw[4] = {};
    EXPECT_EQ(Command57(0, 0, pw, 0, 2, 3, data), 0);
    uint8_t back[4] = {};
    EXPECT_EQ(Command57(0, 0, pw, 0, 3, 3, back), 0);
    EXPECT_EQ(std::vector<uint8_t>(back, back + 4), std::vector<uint8_t>(data, data + 4));
    const Card written = load(card.id);
    EXPECT_EQ(std::vector<uint8_t>(written.memory.begin() + 12, written.memory.begin() + 16),
              std::vector<uint8_t>(data, data + 4));  // block 3
    EXPECT_EQ(AT88RF256_12_Beep(3), 1);
    CloseCommDev(0);

    {
        StoreSession s(store, true);
        s.saveEncoder({true, ""});
    }
    ASSERT_EQ(InitCommDev(0), 0);
    EXPECT_EQ(Command57(0, 0, pw, 0, 3, 1, back), -1);  // no card on the encoder
    setAttached(false);
    EXPECT_EQ(T57_GetRdVer(version), -2);  // a detached encoder does not answer
}

TEST_F(EncoderSimulator, DataCardsThroughBothReaders) {
    std::vector<OpeningRecord> records{{{0x0A, 0x0B, 0x0C, 0x0D}, 2024, 3, 9, 14, 5, 4}};
    const std::vector<uint8_t> image = DataCardImage(1208, 7, records);
    const Card card = place(Technology::At88rf256, image);
    ASSERT_EQ(AT88RF256_12_OpenCommPort(1), 1);
    std::vector<uint8_t> buf(8193, 0);
    ASSERT_EQ(AT88RF256_12_ReadDataCard(buf.data()), 1);
    EXPECT_EQ(buf[8192], 8);
    EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.begin() + 8192), image);
    AT88RF256_12_CloseCommPort();

    ASSERT_EQ(M1_OpenCommPort(1), 1);
    std::fill(buf.begin(), buf.end(), 0);
    ASSERT_EQ(M1_ReadDataCard(buf.data()), 1);
    EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.begin() + 8192), image);
    const uint8_t page[16] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
    EXPECT_EQ(M1_WrA1208EEP(0xA4, 0x10, 16, page), 1);
    EXPECT_EQ(load(card.id).memory[2 * 256 + 0x10], 9);  // device 0xA4 holds the third 256 bytes
    uint8_t scratch[1];
    EXPECT_EQ(QueryDataCardType(scratch), 1);
    EXPECT_EQ(EraseDataCard(scratch), 1);
    EXPECT_EQ(load(card.id).memory[16], 0);
    EXPECT_EQ(M1_GetRdVer(0), 1);
}

TEST_F(EncoderSimulator, HandHeldAcknowledgesItsRecords) {
    ASSERT_EQ(OpenPort(1, 2400), 1);
    const uint8_t frame[] = {0x53, 0x08, 0x00, 0x02, 0x08, 0x05, 0x14, 0x09, 0x05, 0x30, 0x61};
    ASSERT_EQ(SendData(frame, sizeof frame), 1);
    ASSERT_EQ(WaitForCommRxd(), 1);
    uint8_t ack[4] = {};
    for (auto &b : ack)
        ASSERT_EQ(ReceiveOneByte(&b), 1);
    EXPECT_EQ(std::vector<uint8_t>(ack, ack + 4), (std::vector<uint8_t>{0x53, 0x01, 0x01, 0x01}));
}

TEST_F(EncoderSimulator, EndsCleanlyOnSigterm) {
    EXPECT_EQ(sim.stop(), 0);
    EXPECT_FALSE(fs::exists(dir.file("encoder")));
}

TEST_F(EncoderSimulator, CardToolFillsADataCardWithALocksRecords) {
    const Card card = place(Technology::At88rf256);
    pardova::test::writeFile(dir.file("records.txt"), "0A0B0C0D 2024-03-09 14:05 4\n\nFFFFFFFF 2024-12-31 23:59 10\n");
    const std::string tool = pardova::test::binDir() + "/pardova-cardsim --store " + dir.file("store");
    ASSERT_EQ(std::system((tool + " records " + card.id + " 1208 7 " + dir.file("records.txt")).c_str()), 0);
    const Card filled = load(card.id);
    EXPECT_EQ(filled.memory, DataCardImage(1208, 7,
                                           {{{0x0D, 0x0C, 0x0B, 0x0A}, 2024, 3, 9, 14, 5, 4},
                                            {{0xFF, 0xFF, 0xFF, 0xFF}, 2024, 12, 31, 23, 59, 10}}));
    pardova::test::writeFile(dir.file("bad.txt"), "0A0B0C 2024-03-09 14:05 4\n");
    EXPECT_NE(std::system((tool + " records " + card.id + " 1208 7 " + dir.file("bad.txt") + " 2>/dev/null").c_str()),
              0);
    const Card t5557 = place(Technology::T5557);
    EXPECT_NE(std::system((tool + " records " + t5557.id + " 1208 7 /dev/null 2>/dev/null").c_str()), 0);
}

// The simulator keeps the cards in memory between requests; whatever another tool changed in the
// store meanwhile is what its next request finds. Each step changes the store after the simulator
// has answered from it, then reads block 3 of the card on the encoder.
TEST_F(EncoderSimulator, SeesWhatOtherToolsChangedAtItsNextRequest) {
    const Card first = place(Technology::T5557);
    const std::string tool = pardova::test::binDir() + "/pardova-cardsim --store " + dir.file("store");
    std::string second;
    struct Step {
        const char *what;
        std::function<void()> change;
        int16_t result;
        std::vector<uint8_t> block3;
    };
    const Step steps[] = {
        {"as placed", [] {}, 0, {0, 0, 0, 0}},
        {"the card tool pokes the card",
         [&] { ASSERT_EQ(std::system((tool + " poke " + first.id + " 12 01020304").c_str()), 0); },
         0,
         {1, 2, 3, 4}},
        {"another session writes the card",
         [&] { change(first.id, [](Card &c) { c.memory[13] = 0x22; }); },
         0,
         {1, 0x22, 3, 4}},
        {"another card is placed",
         [&] {
             Card c = factoryCard(Technology::T5557, {0x56, 0x78});
             c.memory[12] = 0xAB;
             second = place(Technology::T5557, c.memory).id;
         },
         0,
         {0xAB, 0, 0, 0}},
        {"the card is taken off", [&] { ASSERT_EQ(std::system((tool + " remove").c_str()), 0); }, rlCardPlace, {}},
        {"the first card is placed again",
         [&] { ASSERT_EQ(std::system((tool + " place " + first.id).c_str()), 0); },
         0,
         {1, 0x22, 3, 4}},
        {"the card's file is deleted",
         [&] {
             StoreSession s(store, true);
             ASSERT_TRUE(s.deleteCard(first.id));
         },
         rlCardPlace,
         {}},
        {"the encoder is detached",
         [&] {
             ASSERT_EQ(std::system((tool + " place " + second).c_str()), 0);
             setAttached(false);
         },
         rlMakeCardMachineConn,
         {}},
        {"and attached again", [&] { setAttached(true); }, 0, {0xAB, 0, 0, 0}},
    };
    ASSERT_EQ(InitCommDev(0), 0);
    const uint8_t pw[4] = {};
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        uint8_t block[4] = {};
        ASSERT_EQ(Command57(0, 0, pw, 0, 3, 3, block), step.result);
        if (step.result == 0) {
            EXPECT_EQ(std::vector<uint8_t>(block, block + 4), step.block3);
        }
    }
    CloseCommDev(0);
}

// What the simulator writes is in the store when its answer is, and it writes onto the card as the
// store has it: a change another tool made between two of its writes stays.
TEST_F(EncoderSimulator, ItsWritesAreInTheStoreAtOnceAndKeepOtherToolsChanges) {
    const Card card = place(Technology::T5557);
    ASSERT_EQ(InitCommDev(0), 0);
    const uint8_t pw[4] = {};
    uint8_t two[4] = {2, 2, 2, 2}, four[4] = {4, 4, 4, 4};
    ASSERT_EQ(Command57(0, 0, pw, 0, 2, 2, two), 0);
    EXPECT_EQ(load(card.id).memory[8], 2);
    change(card.id, [](Card &c) { c.memory[20] = 5; });  // block 5
    ASSERT_EQ(Command57(0, 0, pw, 0, 2, 4, four), 0);
    const Card after = load(card.id);
    EXPECT_EQ(after.memory[8], 2);
    EXPECT_EQ(after.memory[16], 4);
    EXPECT_EQ(after.memory[20], 5);
    CloseCommDev(0);
}

// It waits for requests without a time-out, so nothing but the stop itself ends a wait: it must end
// cleanly (the link removed) when the process that started it ends, and in the middle of a paced
// answer without finishing it first.
TEST(EncoderSimulatorEnds, WhenTheProcessThatStartedItEnds) {
    TempDir dir;
    const std::string link = dir.file("encoder"), ready = dir.file("ready"), report = dir.file("report");
    ASSERT_EQ(::mkfifo(ready.c_str(), 0600), 0);
    // The shell starts the simulator, notes its process id and the line that names its
    // pseudo-terminal (printed once the link is made), and ends.
    const pid_t shell = spawn(
        {"/bin/sh", "-c",
         R"("$0" --store "$1" --link "$2" --with-parent > "$3" & echo $! > "$4"; read -r line < "$3"; echo "$line" >> "$4")",
         pardova::test::binDir() + "/pardova-encoder-sim", dir.file("store"), link, ready, report});
    ASSERT_GT(shell, 0);
    int status = -1;
    ASSERT_EQ(::waitpid(shell, &status, 0), shell);
    std::istringstream lines(pardova::test::readFile(report));
    pid_t sim = 0;
    std::string line;
    lines >> sim >> line;
    ASSERT_GT(sim, 0);
    EXPECT_EQ(line.rfind("/dev/", 0), 0u) << "the simulator did not start";
    const bool ended = within(std::chrono::seconds(20), [&] { return !fs::is_symlink(link); });
    EXPECT_TRUE(ended);
    if (!ended) ::kill(sim, SIGKILL);
}

TEST(EncoderSimulatorEnds, OnSigtermInTheMiddleOfAPacedAnswer) {
    TempDir dir;
    const std::string link = dir.file("encoder");
    CardStore store(dir.file("store"));
    ASSERT_TRUE(store.create());
    {
        StoreSession s(store, true);
        Card c = factoryCard(Technology::At88rf256, {1, 2, 3, 4});
        c.id = "1";
        ASSERT_TRUE(s.saveCard(c));
        ASSERT_TRUE(s.saveEncoder({true, c.id}));
    }
    const pid_t sim = spawn({pardova::test::binDir() + "/pardova-encoder-sim", "--store", store.dir(), "--link", link,
                             "--pace", "--with-parent"});
    ASSERT_GT(sim, 0);
    ASSERT_TRUE(within(std::chrono::seconds(20), [&] { return fs::is_symlink(link); }));
    // The data card's image: 8 KB at 1200 baud, some 70 seconds on the line. Nobody reads it, but
    // its first 2 KB or so (what the pseudo-terminal holds) already take some 17 seconds.
    ASSERT_EQ(SetPortDevice(1, link.c_str()), 1);
    ASSERT_EQ(OpenPort(1, 1200), 1);
    const uint8_t request[] = {0x53, 0x01, 0x09, 0x09};
    ASSERT_EQ(SendData(request, sizeof request), 1);
    ASSERT_EQ(WaitForCommRxd(), 1);
    ::kill(sim, SIGTERM);
    int status = -1;
    const bool ended = within(std::chrono::seconds(5), [&] { return ::waitpid(sim, &status, WNOHANG) == sim; });
    EXPECT_TRUE(ended);
    if (!ended) {
        ::kill(sim, SIGKILL);
        ::waitpid(sim, &status, 0);
    }
    ClosePort();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_FALSE(fs::is_symlink(link));
}
