// The encoder simulator as the card library meets it: a separate process on a pseudo-terminal,
// spoken to through the reader link library.
#include <gtest/gtest.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "EncoderSim.h"
#include "Velmor.h"
#include "sim/CardStore.h"
#include "tests/support/TestSupport.h"

using namespace pardova::sim;
using pardova::test::TempDir;
namespace fs = std::filesystem;

namespace {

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
