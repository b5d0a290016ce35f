// The simulated readers behave as the real cards and readers do, refusals included.
#include <gtest/gtest.h>

#include "drivers/Readers.h"
#include "sim/CardStore.h"
#include "tests/support/TestSupport.h"

using namespace pardova::drivers;
using namespace pardova::sim;

namespace {

class SimStore : public ::testing::Test {
protected:
    // The store is created once per test, so each test starts from an empty store in its own
    // temporary directory.
    SimStore() { store_.create(); }

    // Saves a factory card under the store's next id and, unless place is false, makes the encoder
    // attached with this card on it, replacing whatever card it held before.
    std::string put(Technology t, const std::vector<uint8_t> &uid, bool place = true) {
        StoreSession s(store_, true);
        Card c = factoryCard(t, uid);
        c.id = s.nextId();
        s.saveCard(c);
        if (place) s.saveEncoder({true, c.id});
        return c.id;
    }
    // Reads through a read-only session, so the tests see what the drivers last saved to the store
    // rather than any state held inside a reader.
    Card card(const std::string &id) { return StoreSession(store_, false).loadCard(id).value(); }
    void encoder(bool attached, const std::string &id) { StoreSession(store_, true).saveEncoder({attached, id}); }

    // Names the "sim" back-end and the store directory; the tests also read this second field back
    // as config().simStore.
    ReaderConfig config() const { return {"sim", store_.dir()}; }

private:
    // dir_ is declared before store_ and so is built first, which store_ needs because its path
    // comes from dir_.file.
    pardova::test::TempDir dir_;
    CardStore store_{dir_.file("sim")};
};

const uint8_t kFactoryPsc[3] = {0xFF, 0xFF, 0xFF};
const uint8_t kWrongPsc[3] = {0x12, 0x34, 0x56};
const uint8_t kTransport[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
const uint8_t kOtherKey[6] = {1, 2, 3, 4, 5, 6};

}  // namespace

// ---- SLE4442 ----------------------------------------------------------------------------------------

class Sle4442 : public SimStore {};

// Writes fail until the code is presented; the code holds only for the connection it was presented
// on.
TEST_F(Sle4442, WritesNeedThePresentedSecurityCode) {
    const std::string id = put(Technology::Sle4442, {1, 2, 3});
    auto r = makeContactReader(config());
    ASSERT_TRUE(r->open(0, 9600));
    EXPECT_EQ(r->status(), 0);
    const uint8_t data[2] = {0xAB, 0xCD};
    EXPECT_NE(r->write4442(40, 2, data), 0);
    ASSERT_EQ(r->presentCode4442(kFactoryPsc), 0);
    ASSERT_EQ(r->write4442(40, 2, data), 0);
    uint8_t back[2] = {};
    ASSERT_EQ(r->read4442(40, 2, back), 0);
    EXPECT_EQ(back[1], 0xCD);
    EXPECT_EQ(card(id).memory[40], 0xAB);
    // 250 + 10 runs to 260, past the card's end, so the whole read is refused.
    EXPECT_NE(r->read4442(250, 10, back), 0);  // past the end
    r->close();
    ASSERT_TRUE(r->open(0, 9600));
    EXPECT_NE(r->write4442(40, 2, data), 0);  // a new connection must present the code again
}

// The counter starts at 3, and a wrong code brings it to 2. A right code puts it back to 3, and
// three wrong codes in a row bring it to 0. From then on even the right code is refused, and so
// are writes.
TEST_F(Sle4442, ThreeWrongCodesLockTheCardForGood) {
    const std::string id = put(Technology::Sle4442, {1, 2, 3});
    auto r = makeContactReader(config());
    ASSERT_TRUE(r->open(0, 9600));
    EXPECT_NE(r->presentCode4442(kWrongPsc), 0);
    int counter = 0;
    ASSERT_EQ(r->readErrorCounter4442(counter), 0);
    EXPECT_EQ(counter, 2);
    EXPECT_EQ(r->presentCode4442(kFactoryPsc), 0);  // a right code resets the counter
    // card(id) reads the store, so the counter test checks the value the reader saved, not one it
    // keeps to itself.
    EXPECT_EQ(card(id).errorCounter, 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(r->presentCode4442(kWrongPsc), 0);
    EXPECT_EQ(card(id).errorCounter, 0);
    EXPECT_NE(r->presentCode4442(kFactoryPsc), 0);
    const uint8_t data[1] = {0};
    EXPECT_NE(r->write4442(40, 1, data), 0);
}

TEST_F(Sle4442, ProtectedBytesStayUnwritten) {
    const std::string id = put(Technology::Sle4442, {1, 2, 3});
    {
        // A separate session on a second CardStore over the same directory edits the card before
        // any reader opens it.
        StoreSession s(CardStore(config().simStore), true);
        Card c = s.loadCard(id).value();
        // 0xFE clears only the low bit of the first protection byte, which leaves address 0
        // protected.
        c.protection = {0xFE, 0xFF, 0xFF, 0xFF};  // address 0 protected
        s.saveCard(c);
    }
    auto r = makeContactReader(config());
    ASSERT_TRUE(r->open(0, 9600));
    ASSERT_EQ(r->presentCode4442(kFactoryPsc), 0);
    const uint8_t data[2] = {0, 0};
    // A write covering addresses 0–1 is refused because it touches address 0, while the write over
    // 1–2 goes through.
    EXPECT_NE(r->write4442(0, 2, data), 0);
    EXPECT_EQ(r->write4442(1, 2, data), 0);
    uint8_t bits[4] = {};
    ASSERT_EQ(r->readProtection4442(bits), 0);
    EXPECT_EQ(bits[0], 0xFE);
}

// The cases, in order: a Mifare card in the slot and an empty slot, where status still succeeds
// but reads fail; then a detached encoder, where status and open fail; then a missing store
// directory or an unknown back-end name, where open fails.
TEST_F(Sle4442, NoCardOtherCardDetachedEncoderAndNoStore) {
    const std::string mifare = put(Technology::Mifare1k, {1, 2, 3, 4});
    auto r = makeContactReader(config());
    ASSERT_TRUE(r->open(0, 9600));
    uint8_t buf[4];
    EXPECT_NE(r->read4442(60, 4, buf), 0);  // a Mifare card in the slot
    encoder(true, "");
    EXPECT_NE(r->read4442(60, 4, buf), 0);  // nothing in the slot
    EXPECT_EQ(r->status(), 0);
    encoder(false, "");
    EXPECT_NE(r->status(), 0);
    r->close();
    EXPECT_FALSE(r->open(0, 9600));
    EXPECT_FALSE(makeContactReader({"sim", "/nonexistent/store"})->open(0, 9600));
    EXPECT_FALSE(makeContactReader({"usb-reader", config().simStore})->open(0, 9600));
}

TEST_F(Sle4442, DataCardIn24c64Reader) {
    put(Technology::Eeprom24c64, {1, 2, 3, 4});
    auto r = makeContactReader(config());
    ASSERT_TRUE(r->open(0, 9600));
    EXPECT_EQ(r->check24c64(), 0);
    uint8_t buf[16];
    // 8176 + 16 = 8192, so this reads the card's last 16 bytes.
    EXPECT_EQ(r->read24c64(8176, 16, buf), 0);
    EXPECT_EQ(buf[15], 0xFF);
    EXPECT_NE(r->read4442(0, 1, buf), 0);
}

// ---- MIFARE Classic ---------------------------------------------------------------------------------

class MifareClassic : public SimStore {
protected:
    // config, request, anticollision, select; the UID as the reader reports it.
    uint32_t selectCard(MifareReader &r) {
        // Callers run config() first. Each step's failure is only recorded, so the UID is returned
        // even when selection failed.
        uint16_t tag = 0;
        uint32_t uid = 0;
        uint8_t size = 0;
        EXPECT_EQ(r.request(1, tag), 0);
        EXPECT_EQ(r.anticoll(uid), 0);
        EXPECT_EQ(r.select(uid, size), 0);
        return uid;
    }
};

TEST_F(MifareClassic, SectorOpensOnlyWithItsKeyAndATrailerReadsKeyAAsZeros) {
    put(Technology::Mifare1k, {0x11, 0x22, 0x33, 0x44});
    auto r = makeMifareReader(config());
    r->init(1, 19200);
    ASSERT_EQ(r->config(), 0);
    // The UID bytes 11 22 33 44 come back as 0x44332211, with the first byte as the least
    // significant.
    EXPECT_EQ(selectCard(*r), 0x44332211u);
    uint8_t block[16];
    EXPECT_NE(r->read(4, block), 0);  // not authenticated
    ASSERT_EQ(r->authKey(0, 1, kTransport), 0);
    // Block 7 is sector 1's trailer (4 × 1 + 3). Key A reads as six zeros, followed by the access
    // bytes as the card holds them.
    ASSERT_EQ(r->read(7, block), 0);
    EXPECT_EQ(std::vector<uint8_t>(block, block + 10),
              (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0xFF, 0x07, 0x80, 0x69}));
    // Block 8 is the first block of sector 2, which the key for sector 1 does not open.
    EXPECT_NE(r->read(8, block), 0);  // another sector
    const uint8_t data[16] = {9};
    EXPECT_NE(r->write(0, data), 0);  // the maker's block
}

TEST_F(MifareClassic, FailedAuthenticationHaltsTheCardUntilSelectedAgain) {
    put(Technology::Mifare1k, {0x11, 0x22, 0x33, 0x44});
    auto r = makeMifareReader(config());
    r->init(1, 19200);
    ASSERT_EQ(r->config(), 0);
    selectCard(*r);
    EXPECT_NE(r->authKey(0, 2, kOtherKey), 0);
    EXPECT_NE(r->authKey(0, 2, kTransport), 0);  // halted: the right key does not help now
    uint16_t tag = 0;
    // Request mode 0 reaches only idle cards. After a failed authentication the card is halted, so
    // only mode 1, used by selectCard, wakes it again.
    EXPECT_NE(r->request(0, tag), 0);  // a halted card ignores a request for idle cards
    selectCard(*r);
    EXPECT_EQ(r->authKey(0, 2, kTransport), 0);
    // Sectors run from 0 to 15, so sector 16 is refused even with the right key.
    EXPECT_NE(r->authKey(0, 16, kTransport), 0);  // no such sector
}

TEST_F(MifareClassic, WrittenTrailerBringsNewKeys) {
    const std::string id = put(Technology::Mifare1k, {0x11, 0x22, 0x33, 0x44});
    auto r = makeMifareReader(config());
    r->init(1, 19200);
    ASSERT_EQ(r->config(), 0);
    selectCard(*r);
    ASSERT_EQ(r->authKey(0, 3, kTransport), 0);
    // This sets a new trailer for sector 3 (block 15): key A is 01..06, the access bytes are kept,
    // and key B is 0A..0F.
    const uint8_t trailer[16] = {1, 2, 3, 4, 5, 6, 0xFF, 0x07, 0x80, 0x69, 0xA, 0xB, 0xC, 0xD, 0xE, 0xF};
    ASSERT_EQ(r->write(15, trailer), 0);
    EXPECT_EQ(card(id).memory[15 * 16], 1);  // the store keeps the keys as written
    // After the reset the transport key fails. That failure halts the card, which is why it is
    // selected again before key A is tried.
    r->reset(0);
    selectCard(*r);
    EXPECT_NE(r->authKey(0, 3, kTransport), 0);
    selectCard(*r);
    EXPECT_EQ(r->authKey(0, 3, kOtherKey), 0);
    const uint8_t keyB[6] = {0xA, 0xB, 0xC, 0xD, 0xE, 0xF};
    r->reset(0);
    selectCard(*r);
    // Key type 1 authenticates with key B.
    EXPECT_EQ(r->authKey(1, 3, keyB), 0);
}

TEST_F(MifareClassic, NoCardAnotherCardAndDetachedEncoder) {
    const std::string first = put(Technology::Mifare1k, {0x11, 0x22, 0x33, 0x44});
    auto r = makeMifareReader(config());
    r->init(1, 19200);
    ASSERT_EQ(r->config(), 0);
    const uint32_t uid = selectCard(*r);
    // Placing a second card on the encoder replaces the first. The first card's authentication and
    // selection then fail, while a request still finds the new card.
    const std::string second = put(Technology::Mifare1k, {0x55, 0x66, 0x77, 0x88});  // swapped on the encoder
    EXPECT_NE(r->authKey(0, 1, kTransport), 0);
    uint16_t tag = 0;
    uint8_t size = 0;
    ASSERT_EQ(r->request(1, tag), 0);
    EXPECT_NE(r->select(uid, size), 0);  // the first card is gone
    encoder(true, "");
    EXPECT_NE(r->request(1, tag), 0);
    // With the encoder detached, the old card id does not matter: requests and config both fail.
    encoder(false, first);
    EXPECT_NE(r->request(1, tag), 0);
    EXPECT_NE(r->config(), 0);
    EXPECT_NE(makeMifareReader({"sim", "/nonexistent/store"})->config(), 0);
    EXPECT_NE(makeMifareReader({"usb-reader", config().simStore})->config(), 0);
}

// With TARVIK_TRACE=1 every call is printed, but a key, a sector trailer (which holds the keys,
// key B readable) and the SLE4442 security code show as <key>; data blocks show as they are.
TEST_F(MifareClassic, TheTracePrintsKeysAsKey) {
    put(Technology::Mifare1k, {0x11, 0x22, 0x33, 0x44});
    ::setenv("TARVIK_TRACE", "1", 1);
    auto r = makeMifareReader(config());
    testing::internal::CaptureStderr();
    r->init(1, 19200);
    ASSERT_EQ(r->config(), 0);
    selectCard(*r);
    ASSERT_EQ(r->authKey(0, 3, kTransport), 0);
    const uint8_t trailer[16] = {1, 2, 3, 4, 5, 6, 0xFF, 0x07, 0x80, 0x69, 0xA, 0xB, 0xC, 0xD, 0xE, 0xF};
    const uint8_t data[16] = {0xD0, 0xD1, 0xD2, 0xD3};
    uint8_t back[16];
    EXPECT_EQ(r->write(12, data), 0);
    EXPECT_EQ(r->read(12, back), 0);
    EXPECT_EQ(r->write(15, trailer), 0);
    EXPECT_EQ(r->read(15, back), 0);
    auto contact = makeContactReader(config());
    // The contact reader is never opened. The call is made only for its trace line, and its result
    // is not checked.
    contact->presentCode4442(kWrongPsc);
    const std::string trace = testing::internal::GetCapturedStderr();
    ::unsetenv("TARVIK_TRACE");
    for (const char *shown :
         {"mifare.authKey(0, 3) <key> -> 0", "mifare.write(12) D0D1D2D3000000000000000000000000 -> 0",
          "mifare.read(12) -> 0 D0D1D2D3000000000000000000000000", "mifare.write(15) <key> -> 0",
          "mifare.read(15) -> 0 <key>\n", "contact.presentCode4442(<key>)"})
        EXPECT_NE(trace.find(shown), std::string::npos) << shown << " in\n" << trace;
    // These are the hex forms of the transport key, the new key A, key B, the access bytes and the
    // wrong code; none of them may appear in the trace.
    for (const char *hidden : {"FFFFFFFFFFFF", "010203040506", "0A0B0C0D0E0F", "FF078069", "123456"})
        EXPECT_EQ(trace.find(hidden), std::string::npos) << hidden << " in\n" << trace;
}

// ---- 1-Wire -----------------------------------------------------------------------------------------

TEST_F(SimStore, OneWireReadsTheRomOfAnIButton) {
    const std::string id = put(Technology::IButton, {1, 2, 3, 4, 5, 6});
    auto w = makeOneWire(config());
    const long session = w->startSession(1, 1);
    ASSERT_GT(session, 0);
    ASSERT_EQ(w->setup(session), 1);
    ASSERT_EQ(w->touchReset(session), 1);
    // 0x33 is the 1-Wire Read ROM command. The 8 bytes touched with 0xFF after it carry the ROM,
    // which the test compares with the card's stored memory.
    EXPECT_EQ(w->touchByte(session, 0x33), 0x33);
    std::vector<uint8_t> rom;
    for (int i = 0; i < 8; ++i)
        rom.push_back(static_cast<uint8_t>(w->touchByte(session, 0xFF)));
    EXPECT_EQ(rom, card(id).memory);
    w->endSession(session);
    encoder(true, "");
    // On an empty but attached encoder a session still starts, but the reset finds no device. Once
    // the encoder is detached, no session starts at all.
    const long again = w->startSession(1, 1);
    EXPECT_EQ(w->touchReset(again), 0);  // no presence pulse
    encoder(false, "");
    EXPECT_LE(w->startSession(1, 1), 0);
}

// ---- The registry -----------------------------------------------------------------------------------

TEST(Registry, NamesTheBackEndsItWasBuiltWith) {
    const Backend *sim = findBackend("sim");
    ASSERT_NE(sim, nullptr);
    EXPECT_STREQ(sim->name, "sim");
    // The "sim" back-end provides drivers for all three kinds of reader.
    EXPECT_TRUE(sim->contact && sim->mifare && sim->oneWire);
    // Names compare exactly, as the settings file gives them; an unknown name has no back-end
    // (its drivers fail, as a detached encoder's would).
    for (const char *unknown : {"", "SIM", "usb-reader", "pcsc "})
        EXPECT_EQ(findBackend(unknown), nullptr) << unknown;
#ifdef PARDOVA_READER_PCSC
    const Backend *pcsc = findBackend("pcsc");
    ASSERT_NE(pcsc, nullptr);
    // The PC/SC back-end exists only when built with it and offers no 1-Wire driver.
    EXPECT_TRUE(pcsc->contact && pcsc->mifare && !pcsc->oneWire);  // iButtons need no PC/SC
    EXPECT_TRUE(pcscBuilt());
#endif
}
