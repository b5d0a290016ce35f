// The PC/SC drivers against pcscd and its virtual reader, whose virtual card plays the card lying
// on the encoder of the test's store.
#include <gtest/gtest.h>

#include <algorithm>

#include "pcsc/PcscReaders.h"
#include "tests/support/PcscTestBed.h"

using namespace pardova;
using namespace pardova::drivers;
using pardova::sim::Fault;
using pardova::sim::Slot;
using pardova::sim::Technology;

namespace {

const uint8_t kTransportKey[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
const uint8_t kOtherKey[6] = {1, 2, 3, 4, 5, 6};

class PcscDrivers : public test::PcscFixture {
protected:
    ReaderConfig config(Slot slot, int timeoutMs = 2000) const {
        ReaderConfig c;
        c.reader = "pcsc";
        c.pcscReader = bed->reader(slot);
        c.pcscTimeoutMs = timeoutMs;
        return c;
    }

    // Puts a card on the encoder and waits until pcscd sees it.
    std::string put(Technology t, const std::vector<uint8_t> &uid) {
        const std::string id = putCard(t, uid);
        EXPECT_TRUE(bed->sync()) << bed->error();
        return id;
    }

    // After a fault ended: the virtual card goes back into the reader, and a new reader writes the
    // card as soon as pcscd has noticed it (within a bounded wait).
    bool writesAgain(Slot slot, int block, const uint8_t data[16]) {
        bed->fault(slot, Fault::None);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        if (!bed->card(slot).sync(deadline).connected) return false;
        while (std::chrono::steady_clock::now() < deadline) {
            auto m = makePcscMifareReader(config(slot));
            if (selectCard(*m) == 0 && m->authKey(0, block / 4, kTransportKey) == 0 && m->write(block, data) == 0)
                return true;
        }
        return false;
    }

    // Opens a Mifare reader and selects the card; 0 when all went well.
    static int selectCard(MifareReader &m) {
        uint16_t tag = 0;
        uint32_t uid = 0;
        uint8_t size = 0;
        if (const int rc = m.config(); rc != 0) return rc;
        if (const int rc = m.request(1, tag); rc != 0) return rc;
        if (const int rc = m.anticoll(uid); rc != 0) return rc;
        return m.select(uid, size);
    }
};

}  // namespace

TEST_F(PcscDrivers, MifareRefusedAuthenticationNeedsANewSelection) {
    put(Technology::Mifare1k, {0x11, 0x22, 0x33, 0x44});
    auto m = makePcscMifareReader(config(Slot::Mifare));
    m->init(1, 19200);
    ASSERT_EQ(selectCard(*m), 0);
    EXPECT_NE(m->authKey(0, 1, kOtherKey), 0);
    EXPECT_NE(m->authKey(0, 1, kTransportKey), 0);  // the card is halted: even the right key fails
    uint8_t block[16];
    EXPECT_NE(m->read(4, block), 0);
    ASSERT_EQ(selectCard(*m), 0);  // selected anew, through a reset of the card
    ASSERT_EQ(m->authKey(0, 1, kTransportKey), 0);
    ASSERT_EQ(m->read(4, block), 0);
    EXPECT_EQ(std::count(block, block + 16, 0), 16);
    m->reset(0);
    m->close();
}

TEST_F(PcscDrivers, MifareUidIsLeastSignificantByteFirst) {
    put(Technology::Mifare1k, {0x11, 0x22, 0x33, 0x44});
    auto m = makePcscMifareReader(config(Slot::Mifare));
    uint16_t tag = 0;
    uint32_t uid = 0;
    uint8_t size = 0;
    ASSERT_EQ(m->config(), 0);
    ASSERT_EQ(m->request(1, tag), 0);
    ASSERT_EQ(m->anticoll(uid), 0);
    EXPECT_EQ(uid, 0x44332211u);
    EXPECT_NE(m->select(uid ^ 1, size), 0);  // another card's UID is not the card in the field
    EXPECT_EQ(m->select(uid, size), 0);
}

TEST_F(PcscDrivers, NoCardAndNoSuchReader) {
    auto m = makePcscMifareReader(config(Slot::Mifare));
    uint16_t tag = 0;
    ASSERT_EQ(m->config(), 0);         // the reader answers ...
    EXPECT_NE(m->request(1, tag), 0);  // ... but holds no card

    ReaderConfig absent = config(Slot::Mifare);
    absent.pcscReader = "no reader of this name";
    EXPECT_NE(makePcscMifareReader(absent)->config(), 0);
    EXPECT_FALSE(makePcscContactReader(absent)->open(0, 9600));
}

TEST_F(PcscDrivers, ReaderUnpluggedMidWriteFails) {
    const std::string id = put(Technology::Mifare1k, {0x11, 0x22, 0x33, 0x44});
    auto m = makePcscMifareReader(config(Slot::Mifare));
    ASSERT_EQ(selectCard(*m), 0);
    ASSERT_EQ(m->authKey(0, 1, kTransportKey), 0);
    bed->fault(Slot::Mifare, Fault::DropOnWrite);
    const uint8_t data[16] = {7, 7, 7};
    EXPECT_NE(m->write(4, data), 0);
    EXPECT_NE(m->write(5, data), 0);  // the connection is gone for good
    m->close();
    EXPECT_EQ(card(id).memory[4 * 16], 0);
    // Plugged in again, the reader writes the card once pcscd has got over the lost card.
    EXPECT_TRUE(writesAgain(Slot::Mifare, 4, data));
}

TEST_F(PcscDrivers, AReaderThatStopsAnsweringIsGivenUpAfterTheTimeOut) {
    const std::string id = put(Technology::Mifare1k, {0x11, 0x22, 0x33, 0x44});
    auto m = makePcscMifareReader(config(Slot::Mifare, 500));
    ASSERT_EQ(selectCard(*m), 0);
    ASSERT_EQ(m->authKey(0, 1, kTransportKey), 0);
    bed->fault(Slot::Mifare, Fault::StallOnWrite);
    const uint8_t data[16] = {9};
    EXPECT_NE(m->write(4, data), 0);  // returns although the card never answers
    EXPECT_NE(m->read(4, const_cast<uint8_t *>(data)), 0);
    m->close();

    // Once the card answers again the reader works as before.
    ASSERT_TRUE(writesAgain(Slot::Mifare, 4, data));
    EXPECT_EQ(card(id).memory[4 * 16], 9);
}

TEST_F(PcscDrivers, Sle4442ReadsTakeTheRequestedLengthAndWritesAreVerified) {
    const std::string id = put(Technology::Sle4442, {0xA1, 0xB2, 0xC3});
    auto c = makePcscContactReader(config(Slot::Contact));
    ASSERT_TRUE(c->open(0, 9600));
    ASSERT_EQ(c->status(), 0);
    // The virtual reader appends the protection bytes to every read, as some readers do.
    uint8_t out[8];
    std::fill(std::begin(out), std::end(out), 0x5A);
    ASSERT_EQ(c->read4442(60, 3, out), 0);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{0xA1, 0xB2, 0xC3, 0x5A}));

    // Without the security code the card keeps its bytes and says nothing: the read-back tells.
    const uint8_t data[4] = {1, 2, 3, 4};
    EXPECT_NE(c->write4442(64, 4, data), 0);
    EXPECT_EQ(card(id).memory[64], 0xFF);

    const sim::Card before = card(id);
    const uint8_t wrong[3] = {static_cast<uint8_t>(before.psc[0] ^ 1), before.psc[1], before.psc[2]};
    EXPECT_NE(c->presentCode4442(wrong), 0);
    int counter = -1;
    ASSERT_EQ(c->readErrorCounter4442(counter), 0);
    EXPECT_EQ(counter, 2);
    ASSERT_EQ(c->presentCode4442(before.psc.data()), 0);
    ASSERT_EQ(c->readErrorCounter4442(counter), 0);
    EXPECT_EQ(counter, 3);
    EXPECT_EQ(c->write4442(64, 4, data), 0);
    const sim::Card after = card(id);
    EXPECT_EQ(std::vector<uint8_t>(after.memory.begin() + 64, after.memory.begin() + 68),
              (std::vector<uint8_t>{1, 2, 3, 4}));

    uint8_t bits[4] = {};
    ASSERT_EQ(c->readProtection4442(bits), 0);
    EXPECT_EQ(std::vector<uint8_t>(bits, bits + 4), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_NE(c->check24c64(), 0);  // an SLE4442 is no 24C64
    c->close();
}

TEST_F(PcscDrivers, DataCardReadsInPieces) {
    const std::string id = put(Technology::Eeprom24c64, {});
    {
        sim::StoreSession s(store, true);
        sim::Card c = s.loadCard(id).value();
        for (std::size_t i = 0; i < c.memory.size(); ++i)
            c.memory[i] = static_cast<uint8_t>(i * 7);
        s.saveCard(c);
    }
    auto c = makePcscContactReader(config(Slot::Contact));
    ASSERT_TRUE(c->open(0, 9600));
    ASSERT_EQ(c->check24c64(), 0);
    std::vector<uint8_t> all(8192);
    ASSERT_EQ(c->read24c64(0, 8192, all.data()), 0);
    EXPECT_EQ(all, card(id).memory);
    uint8_t none[4];
    EXPECT_NE(c->read4442(0, 4, none), 0);  // a 24C64 is no SLE4442
    EXPECT_NE(c->read24c64(8190, 4, none), 0);
}
