// The card of the simulated encoder in a virtual PC/SC reader: the APDUs it answers, and the
// messages it exchanges with the virtual reader, here a small stand-in for vpcd on loopback.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "CardEngine.h"
#include "VirtualCard.h"
#include "sim/CardStore.h"
#include "tests/support/TestSupport.h"

using namespace pardova::sim;
using pardova::test::TempDir;
using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

extern char **environ;

namespace {

// "FF CA 00 00 00" -> bytes.
Bytes hex(const std::string &text) {
    // Spaces are dropped, so a test may write either "01 02" or "0102". A bad string records a
    // failure and yields no bytes rather than stopping the test.
    std::string digits;
    for (char c : text)
        if (c != ' ') digits += c;
    auto b = fromHex(digits);
    if (!b) ADD_FAILURE() << "bad hex in the test: " << text;
    return b.value_or(Bytes{});
}

// Formats one byte at a time, joined by spaces, so a failed EXPECT_EQ shows the two answers byte
// by byte in the same form as the test's strings.
std::string show(const Bytes &b) {
    std::string s;
    for (std::size_t i = 0; i < b.size(); ++i)
        s += (i ? " " : "") + toHex(&b[i], 1);
    return s;
}

Clock::time_point in(std::chrono::milliseconds d) {
    return Clock::now() + d;
}
// Every wait in this file ends after at most 10 seconds, so a card that never answers fails the
// test instead of hanging it.
constexpr std::chrono::seconds kLimit{10};

// Checks `done` until it holds or the limit has passed; whether it held.
bool within(const std::function<bool()> &done) {
    // Spins with yield rather than sleeping; done() is called at least once, even when the
    // deadline has already passed.
    const auto deadline = in(kLimit);
    while (!done()) {
        if (Clock::now() >= deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

// Fixture with a fresh card store in a temporary directory: an attached encoder with nothing on
// it.
class Store : public ::testing::Test {
protected:
    Store() {
        store.create();
        StoreSession(store, true).saveEncoder({true, ""});
    }

    // Makes a factory card of technology `t` with the given UID and the store's next id, saves it
    // and, unless `place` is false, puts it on the encoder, replacing any card there.
    Card put(Technology t, const Bytes &uid, bool place = true) {
        StoreSession s(store, true);
        Card c = factoryCard(t, uid);
        c.id = s.nextId();
        s.saveCard(c);
        if (place) s.saveEncoder({true, c.id});
        return c;
    }
    // Each helper opens its own short session. The ones that change the store pass true; `card`
    // passes false and only loads.
    void save(const Card &c) { StoreSession(store, true).saveCard(c); }
    void encoder(bool attached, const std::string &id) { StoreSession(store, true).saveEncoder({attached, id}); }
    // value() throws if the card is missing from the store.
    Card card(const std::string &id) { return StoreSession(store, false).loadCard(id).value(); }

    TempDir dir;
    CardStore store{dir.file("sim")};
};

// ---- the card's answers -----------------------------------------------------------------------------

// One command and its expected answer; the command "reset" resets the card instead.
struct Step {
    const char *command;
    const char *answer;
};

class Engine : public Store {
protected:
    // A "reset" step has no answer to check. ASSERT_FALSE on cardGone ends only this run call, so
    // the caller's checks after it still run.
    void run(CardEngine &engine, std::initializer_list<Step> steps) {
        int n = 0;
        for (const auto &step : steps) {
            SCOPED_TRACE(testing::Message() << "step " << ++n << ": " << step.command);
            if (std::string(step.command) == "reset") {
                engine.reset();
                continue;
            }
            // Answers are compared as formatted text, so a mismatch prints both byte strings.
            const CardResponse r = engine.process(hex(step.command));
            ASSERT_FALSE(r.cardGone);
            EXPECT_EQ(show(r.apdu), show(hex(step.answer)));
        }
    }
};

// Six FF bytes, the key a factory Mifare card opens with, and a block of sixteen zero bytes.
#define KEY_FF "FF FF FF FF FF FF"
#define ZEROS16 "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"

}  // namespace

TEST_F(Engine, MifareSectorAccess) {
    const Card c = put(Technology::Mifare1k, {0x11, 0x22, 0x33, 0x44});
    // Reader key slots 0 and 1 take six-byte keys. Authentication names a block (P1 of the read
    // and update commands) and key type 60 for A or 61 for B. After it, only the four blocks of
    // that sector answer; block 6 opens blocks 4 to 7, and block 8 stays closed.
    CardEngine e(store, Slot::Mifare);
    ASSERT_TRUE(e.insert(c));
    // The ATR is checked byte for byte against the fixed string.
    EXPECT_EQ(show(e.atr()), "3B 8F 80 01 80 4F 0C A0 00 00 03 06 03 00 01 00 00 00 00 6A");
    // Status words seen in this run: 63 00 for no open sector or a refused write, 69 86 for an
    // empty key slot, 6B 00 for an out-of-range slot, block or key type, 67 00 for a wrong length,
    // 6A 81 for a contact-card command and 6E 00 for a class other than FF.
    run(e, {
               {"FF CA 00 00 00", "11 22 33 44 90 00"},
               {"FF B0 00 04 10", "63 00"},                 // no sector authenticated
               {"FF 86 00 00 05 01 00 04 60 00", "69 86"},  // no key in slot 0
               {"FF 82 00 02 06 " KEY_FF, "6B 00"},         // reader slots 0 and 1 only
               {"FF 82 00 00 05 FF FF FF FF FF", "67 00"},  // short key
               {"FF 82 00 00 06 " KEY_FF, "90 00"},
               {"FF 86 00 00 05 01 00 40 60 00", "6B 00"},  // block 64
               {"FF 86 00 00 05 01 00 04 62 00", "6B 00"},  // neither key A nor B
               {"FF 86 00 00 04 01 00 04 60", "67 00"},
               {"FF 86 00 00 05 01 00 06 60 00", "90 00"},  // sector 1 through its block 6
               {"FF B0 00 07 10", "00 00 00 00 00 00 FF 07 80 69 FF FF FF FF FF FF 90 00"},  // key A reads as zeros
               {"FF B0 00 04 10", ZEROS16 " 90 00"},
               {"FF B0 00 08 10", "63 00"},  // sector 2 is not open
               {"FF B0 00 04 08", "67 00"},
               {"FF B0 00 40 10", "6B 00"},
               {"FF D6 00 05 10 0102030405060708090A0B0C0D0E0F10", "90 00"},
               {"FF B0 00 05 10", "0102030405060708090A0B0C0D0E0F10 90 00"},
               {"FF D6 00 05 0F 0102030405060708090A0B0C0D0E0F", "67 00"},
               {"FF D6 00 08 10 " ZEROS16, "63 00"},  // sector 2 is not open
               {"FF 82 00 01 06 " KEY_FF, "90 00"},
               {"FF 86 00 00 05 01 00 00 60 01", "90 00"},  // sector 0 through reader slot 1
               {"FF D6 00 00 10 " ZEROS16, "63 00"},        // block 0 is the maker's
               {"FF D6 00 01 10 " ZEROS16, "90 00"},
               {"FF B0 00 05 10", "63 00"},  // sector 1 closed again
               {"00 CA 00 00 00", "6E 00"},
               {"FF A4 00 00 01 06", "6A 81"},  // a contact command
               {"FF CA 00", "67 00"},
           });
    // Block 5 sits at bytes 80 to 95 (5 * 16) of the saved memory and holds the written data. Byte
    // 0 is still the UID's first byte, because the write to block 0 was refused.
    const Card saved = card(c.id);
    EXPECT_EQ(show(Bytes(saved.memory.begin() + 5 * 16, saved.memory.begin() + 6 * 16)),
              "01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10");
    EXPECT_EQ(saved.memory[0], 0x11);
}

// Writing the trailer, block 15 (0x0F), of sector 3 gives the sector new keys, so the key in slot
// 0 then fails. A failed authentication halts the card: every command answers 63 00 until a reset,
// which also empties the reader's key slots.
TEST_F(Engine, MifareWrongKeyHaltsTheCardUntilReset) {
    const Card c = put(Technology::Mifare1k, {0x11, 0x22, 0x33, 0x44});
    CardEngine e(store, Slot::Mifare);
    ASSERT_TRUE(e.insert(c));
    run(e, {
               {"FF 82 00 00 06 " KEY_FF, "90 00"},
               {"FF 86 00 00 05 01 00 0C 60 00", "90 00"},
               // New keys for sector 3: A 01..06, B 0A..0F.
               {"FF D6 00 0F 10 010203040506 FF078069 0A0B0C0D0E0F", "90 00"},
               {"FF 86 00 00 05 01 00 0C 60 00", "63 00"},  // the transport key no longer opens it
               {"FF CA 00 00 00", "63 00"},                 // halted
               {"FF 82 00 01 06 0A0B0C0D0E0F", "90 00"},    // (the reader still takes keys)
               {"FF 86 00 00 05 01 00 0C 61 01", "63 00"},  // halted: the right key does not help
               {"FF B0 00 0D 10", "63 00"},
               {"reset", ""},
               {"FF CA 00 00 00", "11 22 33 44 90 00"},
               {"FF 86 00 00 05 01 00 0C 61 01", "69 86"},  // the keys went with the reset
               {"FF 82 00 01 06 0A0B0C0D0E0F", "90 00"},
               {"FF 86 00 00 05 01 00 0C 61 01", "90 00"},  // key B
               {"FF B0 00 0F 10", "000000000000 FF078069 0A0B0C0D0E0F 90 00"},
               {"FF 82 00 00 06 010203040506", "90 00"},
               {"FF 86 00 00 05 01 00 0E 60 00", "90 00"},  // key A
               {"FF B0 00 0E 10", ZEROS16 " 90 00"},
           });
    // The store has the keys as written: key A did not become zeros.
    const Card saved = card(c.id);
    // Block 15 is bytes 240 to 255: key A, the access bytes and key B, exactly as written. The
    // zeros seen when reading the trailer come only from the reads.
    EXPECT_EQ(show(Bytes(saved.memory.begin() + 15 * 16, saved.memory.begin() + 16 * 16)),
              "01 02 03 04 05 06 FF 07 80 69 0A 0B 0C 0D 0E 0F");
}

// The SLE4442 slot needs card type 06 selected before reading. A read of main memory appends the
// four protection bytes, and writes only land after the right three-byte code has been verified.
TEST_F(Engine, Sle4442ReadsAppendProtectionAndWritesNeedTheCode) {
    Card c = put(Technology::Sle4442, {1, 2, 3});
    c.protection = {0xFE, 0xFF, 0xFF, 0xFF};  // address 0 protected
    c.psc = {0x12, 0x34, 0x56};
    save(c);
    // The contact slot, whose ATR differs from the Mifare slot's.
    CardEngine e(store, Slot::Contact);
    ASSERT_TRUE(e.insert(c));
    EXPECT_EQ(show(e.atr()), "3B 04 A2 13 10 91");
    // Worked range check: a 4-byte read from FC ends at 0x100, so it fits the 256 bytes, but one
    // from FD would end past it (6B 00). B1 reads the error counter and the code, B2 the
    // protection bytes. The second status byte of 20 is the error counter, 07 while all three
    // tries are left.
    run(e, {
               {"FF B0 00 40 04", "69 86"},     // no card type selected
               {"FF A4 00 00 01 05", "6A 81"},  // not a type this reader knows
               {"FF A4 00 00 01 02", "90 00"},  // I2C: not this card
               {"FF B0 00 40 04", "63 00"},
               {"FF B1 00 00 04", "6A 81"},
               {"FF A4 00 00 01 06", "90 00"},
               {"FF B0 00 40 04", "FF FF FF FF FE FF FF FF 90 00"},
               {"FF B0 00 FD 04", "6B 00"},  // past 256
               {"FF B0 01 00 01", "6B 00"},
               {"FF B0 00 FC 04", "FF FF FF FF FE FF FF FF 90 00"},
               {"FF B1 00 00 04", "07 00 00 00 90 00"},  // the code stays hidden until accepted
               {"FF B2 00 00 04", "FE FF FF FF 90 00"},
               {"FF B2 00 00 02", "67 00"},
               {"FF D0 00 00 02 AA BB", "90 00"},  // no code: answered, but not written
               {"FF B0 00 00 02", "FF FF FE FF FF FF 90 00"},
               {"FF 20 00 00 03 12 34 56", "90 07"},
               {"FF B1 00 00 04", "07 12 34 56 90 00"},
               {"FF D0 00 00 02 AA BB", "90 00"},  // address 0 is protected, 1 is not
               {"FF B0 00 00 02", "FF BB FE FF FF FF 90 00"},
               {"FF D0 00 FF 02 AA BB", "6B 00"},
               {"FF D0 00 40 03 AA BB", "67 00"},
               {"FF D0 00 40 00", "67 00"},
               {"reset", ""},
               {"FF B0 00 00 01", "69 86"},  // the type went with the reset
               {"FF A4 00 00 01 06", "90 00"},
               {"FF D0 00 01 01 CC", "90 00"},  // ... and so did the accepted code
               {"FF B0 00 01 01", "BB FE FF FF FF 90 00"},
           });
    // Byte 0 stayed FF because it is protected; byte 1 holds BB from the write made after the code
    // was accepted. The CC written after the reset was dropped, since the reset took the accepted
    // code with it.
    const Card saved = card(c.id);
    EXPECT_EQ(saved.memory[0], 0xFF);
    EXPECT_EQ(saved.memory[1], 0xBB);
    // Length 00 reads all 256 bytes: 256 data, 4 protection and 2 status bytes.
    const CardResponse all = e.process(hex("FF B0 00 00 00"));
    EXPECT_EQ(all.apdu.size(), 256u + 4 + 2);  // 00 reads all 256 bytes
}

// Each wrong code clears one bit of the error counter, from 07 to 03, 01 and 00. A right code
// restores 07 only while a bit is left; at 00 the card stays locked, the code stays hidden and
// writes are not stored.
TEST_F(Engine, Sle4442ThreeWrongCodesLockItForGood) {
    Card c = put(Technology::Sle4442, {1, 2, 3});
    c.psc = {0x12, 0x34, 0x56};
    save(c);
    CardEngine e(store, Slot::Contact);
    ASSERT_TRUE(e.insert(c));
    run(e, {
               {"FF A4 00 00 01 06", "90 00"},
               {"FF 20 00 00 03 00 00 00", "90 03"},
               {"FF B1 00 00 04", "03 00 00 00 90 00"},
               {"FF 20 00 00 03 12 34 56", "90 07"},  // a right code gives the tries back
               {"FF 20 00 00 03 00 00 00", "90 03"},
               {"FF B1 00 00 04", "03 00 00 00 90 00"},  // a wrong code closes the card again
               {"FF 20 00 00 03 00 00 00", "90 01"},
               {"FF B1 00 00 04", "01 00 00 00 90 00"},
               {"FF 20 00 00 03 00 00 00", "90 00"},
               {"FF B1 00 00 04", "00 00 00 00 90 00"},
               {"FF 20 00 00 03 12 34 56", "90 00"},  // locked: the right code changes nothing
               {"FF B1 00 00 04", "00 00 00 00 90 00"},
               {"FF D0 00 40 01 00", "90 00"},
               {"FF B0 00 40 01", "FF FF FF FF FF 90 00"},
               {"FF 20 00 00 02 12 34", "67 00"},
           });
    // The locked counter is saved in the store, so a new engine on the same card is still locked.
    EXPECT_EQ(card(c.id).errorCounter, 0);
    CardEngine again(store, Slot::Contact);  // a new connection, the same card
    ASSERT_TRUE(again.insert(card(c.id)));
    run(again, {
                   {"FF A4 00 00 01 06", "90 00"},
                   {"FF 20 00 00 03 12 34 56", "90 00"},
                   {"FF B1 00 00 04", "00 00 00 00 90 00"},
               });
}

// A 24C64 card is selected as type 02 and holds 8192 bytes. It is read with a two-byte address (P1
// and P2), and writes and verify are refused.
TEST_F(Engine, Eeprom24c64IsReadOnly) {
    Card c = put(Technology::Eeprom24c64, {1, 2, 3, 4});
    // The last byte of the 8192, so that a read ending exactly at the end can be checked.
    c.memory[8191] = 0x5A;
    save(c);
    CardEngine e(store, Slot::Contact);
    ASSERT_TRUE(e.insert(c));
    EXPECT_EQ(show(e.atr()), "3B 04 49 32 43 2E");
    // Worked range check: 1FFC is 8188, so a 4-byte read ends at 8192 and fits, while 1FFD would
    // need byte 8192 (6B 00).
    run(e, {
               {"FF A4 00 00 01 02", "90 00"},
               {"FF B0 1F FC 04", "FF FF FF 5A 90 00"},  // two address bytes, no protection bytes
               {"FF B0 1F FD 04", "6B 00"},
               {"FF D0 00 00 01 00", "6A 81"},
               {"FF 20 00 00 03 FF FF FF", "6A 81"},
               {"FF A4 00 00 01 06", "90 00"},
               {"FF B0 00 00 04", "63 00"},  // not an SLE4442
           });
    // Type 06 was selected last, so 02 is selected again before reading. A length of 00 then reads
    // 256 bytes, with no protection bytes appended.
    EXPECT_EQ(e.process(hex("FF A4 00 00 01 02")).apdu, hex("90 00"));
    EXPECT_EQ(e.process(hex("FF B0 00 00 00")).apdu.size(), 256u + 2);
}

TEST_F(Engine, SlotsTakeTheirOwnKindsOnly) {
    // Cards left off the encoder, so only insert decides whether each slot accepts them.
    const Card m = put(Technology::Mifare1k, {1, 2, 3, 4}, false);
    const Card s = put(Technology::Sle4442, {1, 2, 3}, false);
    const Card t = put(Technology::T5557, {1, 2}, false);
    CardEngine mifare(store, Slot::Mifare), contact(store, Slot::Contact);
    EXPECT_TRUE(mifare.insert(m));
    EXPECT_FALSE(mifare.insert(s));
    // A refused insert leaves the slot without a card.
    EXPECT_FALSE(mifare.hasCard());
    EXPECT_TRUE(contact.insert(s));
    EXPECT_FALSE(contact.insert(m));
    EXPECT_FALSE(contact.insert(t));
    // cardForSlot returns the encoder's card only to the slot whose kinds it fits: the SLE4442
    // goes to the contact slot, and the Mifare slot gets nothing.
    encoder(true, s.id);
    StoreSession session(store, false);
    EXPECT_FALSE(cardForSlot(session, Slot::Mifare));
    EXPECT_EQ(cardForSlot(session, Slot::Contact).value().id, s.id);
}

// Whatever takes the card out of the reader ends the card's session: the next command says so.
TEST_F(Engine, CardLeavingTheEncoderIsGone) {
    const Card a = put(Technology::Mifare1k, {1, 2, 3, 4});
    const Card b = put(Technology::Mifare1k, {5, 6, 7, 8}, false);
    struct Case {
        const char *what;
        bool attached;
        std::string card;
    } cases[] = {{"taken off", true, ""}, {"replaced", true, b.id}, {"encoder detached", false, a.id}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        encoder(true, a.id);
        CardEngine e(store, Slot::Mifare);
        ASSERT_TRUE(e.insert(card(a.id)));
        EXPECT_TRUE(e.stillPresent());
        // Once the encoder has changed, stillPresent is false, and even a command only the reader
        // handles, loading a key, reports the card as gone.
        encoder(c.attached, c.card);
        EXPECT_FALSE(e.stillPresent());
        EXPECT_TRUE(e.process(hex("FF CA 00 00 00")).cardGone);
        EXPECT_TRUE(e.process(hex("FF 82 00 00 06 " KEY_FF)).cardGone);
    }
    encoder(true, a.id);
    CardEngine e(store, Slot::Mifare);
    ASSERT_TRUE(e.insert(card(a.id)));
    // Deleting the whole store directory also counts as the card leaving.
    std::filesystem::remove_all(store.dir());
    EXPECT_TRUE(e.process(hex("FF CA 00 00 00")).cardGone);
}

// ---- the virtual reader's line ----------------------------------------------------------------------

namespace {

// The virtual reader's side: listens on a loopback port, takes the card's connection and sends
// it messages as vpcd does (the length first, the rest in a second write).
class FakeReader {
public:
    FakeReader() {
        // Binding port 0 on loopback lets the system pick a free port, which getsockname then
        // reports. Any failure is recorded, and the test goes on with port 0.
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        if (::bind(listener_, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(listener_, 1) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr *>(&a), &n) != 0)
            ADD_FAILURE() << "no loopback listener";
        port_ = ntohs(a.sin_port);
    }
    ~FakeReader() {
        hangUp();
        ::close(listener_);
    }
    int port() const { return port_; }

    // Takes the next connection.
    bool accept(Clock::time_point deadline = in(kLimit)) {
        // Only one connection is kept: a new accept first closes the previous one. SOCK_CLOEXEC
        // keeps the socket out of the child program spawned later.
        hangUp();
        if (!wait(listener_, deadline)) return false;
        conn_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        return conn_ >= 0;
    }
    void hangUp() {
        if (conn_ >= 0) ::close(conn_);
        conn_ = -1;
    }

    // False when the card has closed the connection.
    bool send(const Bytes &message) {
        // Each message is sent as a two-byte big-endian length followed by the bytes, for example
        // 00 05 and then five bytes. MSG_NOSIGNAL turns a write to a closed connection into a
        // failed send instead of SIGPIPE.
        const uint8_t length[2] = {static_cast<uint8_t>(message.size() >> 8), static_cast<uint8_t>(message.size())};
        return ::send(conn_, length, 2, MSG_NOSIGNAL) == 2 &&
               ::send(conn_, message.data(), message.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(message.size());
    }
    // The next message; nullopt when the card closed the connection (or the deadline came).
    std::optional<Bytes> receive(Clock::time_point deadline = in(kLimit)) {
        uint8_t length[2];
        if (!read(length, 2, deadline)) return std::nullopt;
        // Worked length: the header 01 02 gives 0x0102 = 258 bytes to read.
        Bytes message(std::size_t{length[0]} << 8 | length[1]);
        if (!read(message.data(), message.size(), deadline)) return std::nullopt;
        return message;
    }
    // An ATR request or a command paired with its answer. Control messages that get no answer go
    // through send alone.
    std::optional<Bytes> exchange(const Bytes &message) {
        if (!send(message)) return std::nullopt;
        return receive();
    }
    // The card closed the connection, and sent nothing before that.
    bool closedSilently(Clock::time_point deadline = in(kLimit)) {
        uint8_t byte;
        for (;;) {
            if (!wait(conn_, deadline)) return false;
            // One byte from the card means it answered, so this is not a silent close. A zero read
            // is an orderly close, and an error other than EINTR, such as a connection reset, also
            // counts as closed.
            const ssize_t n = ::recv(conn_, &byte, 1, 0);
            if (n > 0) return false;
            if (n == 0 || errno != EINTR) return true;  // closed, or reset over what it had not read
        }
    }

private:
    static bool wait(int fd, Clock::time_point deadline) {
        for (;;) {
            // poll is retried until the deadline on a timeout or an error, such as EINTR. With 0
            // ms left it is still polled once without waiting.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left < 0) return false;
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left)) > 0) return true;
        }
    }
    // Reads until exactly n bytes have arrived, since TCP may split the length or the message. A
    // close or an error before that gives false.
    bool read(uint8_t *out, std::size_t n, Clock::time_point deadline) {
        std::size_t done = 0;
        while (done < n) {
            if (!wait(conn_, deadline)) return false;
            const ssize_t got = ::recv(conn_, out + done, n - done, 0);
            if (got <= 0) return false;
            done += static_cast<std::size_t>(got);
        }
        return true;
    }

    int listener_ = -1;
    int conn_ = -1;
    int port_ = 0;
};

// One-byte control messages as the reader sends them; of these, only the ATR request gets an
// answer.
const Bytes kGetAtr{0x04};
const Bytes kPowerOff{0x00};
const Bytes kPowerOn{0x01};
const Bytes kReset{0x02};

class Line : public Store {
protected:
    // Starts the card and waits for its connection (the reader sends the ATR request first).
    bool connect(VirtualCard &vc) {
        // sync returns only once the reader has spoken on the new connection, so it runs on
        // another thread while the test accepts and sends the ATR request. The result is connected
        // only if the ATR came back and sync reported a change without a timeout.
        auto synced = std::async(std::launch::async, [&] { return vc.sync(in(kLimit)); });
        if (!reader.accept()) return false;
        const auto atr = reader.exchange(kGetAtr);
        const SyncResult r = synced.get();
        return atr && !atr->empty() && r.connected && r.changed && !r.timedOut;
    }

    FakeReader reader;
};

const Bytes kMifareAtr = hex("3B 8F 80 01 80 4F 0C A0 00 00 03 06 03 00 01 00 00 00 00 6A");

}  // namespace

TEST_F(Line, ControlMessagesAtrAndCommands) {
    put(Technology::Mifare1k, {0x11, 0x22, 0x33, 0x44});
    // The card connects to the reader's loopback port from the store directory, serving the Mifare
    // slot.
    VirtualCard vc(store.dir(), Slot::Mifare, "127.0.0.1", reader.port());
    ASSERT_TRUE(vc.start());
    // sync is started before accept for the same reason as in connect.
    auto synced = std::async(std::launch::async, [&] { return vc.sync(in(kLimit)); });
    ASSERT_TRUE(reader.accept());
    EXPECT_EQ(reader.exchange(kGetAtr), kMifareAtr);
    const SyncResult r = synced.get();  // back once the reader has spoken on the new connection
    EXPECT_TRUE(r.changed);
    EXPECT_TRUE(r.connected);
    EXPECT_FALSE(r.timedOut);
    // The first connection is numbered 1.
    EXPECT_EQ(r.connection, 1u);
    EXPECT_TRUE(vc.connected());

    // Power and reset are not answered: the next message back answers the command after them.
    EXPECT_TRUE(reader.send(kPowerOn));
    EXPECT_EQ(reader.exchange(hex("FF CA 00 00 00")), hex("11 22 33 44 90 00"));
    EXPECT_EQ(reader.exchange(hex("FF 82 00 00 06 " KEY_FF)), hex("90 00"));
    EXPECT_EQ(reader.exchange(hex("FF 86 00 00 05 01 00 04 60 00")), hex("90 00"));
    EXPECT_EQ(reader.exchange(hex("FF B0 00 04 10")), hex(ZEROS16 " 90 00"));
    EXPECT_TRUE(reader.send(kReset));
    // After the reset, the authentication is gone (63 00) and the key slots must be filled again.
    // A power off and on loses it the same way.
    EXPECT_EQ(reader.exchange(hex("FF B0 00 04 10")), hex("63 00"));
    EXPECT_EQ(reader.exchange(hex("FF 82 00 00 06 " KEY_FF)), hex("90 00"));
    EXPECT_EQ(reader.exchange(hex("FF 86 00 00 05 01 00 04 60 00")), hex("90 00"));
    EXPECT_TRUE(reader.send(kPowerOff));
    EXPECT_TRUE(reader.send(kPowerOn));
    EXPECT_EQ(reader.exchange(hex("FF B0 00 04 10")), hex("63 00"));
    EXPECT_EQ(reader.exchange(kGetAtr), kMifareAtr);

    // With nothing changed on the encoder, a later sync reports no change and the same connection.
    const SyncResult again = vc.sync(in(kLimit));
    EXPECT_FALSE(again.changed);
    EXPECT_TRUE(again.connected);
    EXPECT_EQ(again.connection, 1u);
}

TEST_F(Line, CardsComeAndGoWithTheEncoder) {
    const Card a = put(Technology::Mifare1k, {0x11, 0x22, 0x33, 0x44});
    const Card b = put(Technology::Mifare1k, {0x55, 0x66, 0x77, 0x88}, false);
    const Card sle = put(Technology::Sle4442, {1, 2, 3}, false);
    VirtualCard vc(store.dir(), Slot::Mifare, "127.0.0.1", reader.port());
    std::vector<std::string> events;
    vc.setListener(
        [&](const CardEvent &e) { events.push_back((e.kind == CardEvent::Kind::PutIn ? "in " : "out ") + e.cardId); });
    ASSERT_TRUE(vc.start());
    ASSERT_TRUE(connect(vc));
    EXPECT_EQ(reader.exchange(hex("FF CA 00 00 00")), hex("11 22 33 44 90 00"));

    // Taken off: the card leaves on its own, with no message from the reader to notice it by.
    encoder(true, "");
    // The card closes the connection itself, without sending anything.
    EXPECT_TRUE(reader.closedSilently());
    SyncResult r = vc.sync(in(kLimit));
    EXPECT_TRUE(r.changed);
    EXPECT_FALSE(r.connected);

    // A card of the other slot's kind does not come in.
    encoder(true, sle.id);
    r = vc.sync(in(kLimit));
    EXPECT_FALSE(r.changed);
    EXPECT_FALSE(r.connected);

    encoder(true, b.id);
    ASSERT_TRUE(connect(vc));
    EXPECT_EQ(reader.exchange(hex("FF CA 00 00 00")), hex("55 66 77 88 90 00"));

    // Replaced while the reader speaks: the command is not answered for the other card.
    encoder(true, a.id);
    // The send's result is ignored, since the card may already have hung up. Either way it must
    // close without answering for the new card.
    reader.send(hex("FF CA 00 00 00"));  // may find the connection closed already
    EXPECT_TRUE(reader.closedSilently());
    ASSERT_TRUE(connect(vc));
    EXPECT_EQ(reader.exchange(hex("FF CA 00 00 00")), hex("11 22 33 44 90 00"));

    encoder(false, a.id);
    EXPECT_TRUE(reader.closedSilently());
    vc.stop();
    // Every placing and removal was reported once, in order, including the final detach.
    EXPECT_EQ(events, (std::vector<std::string>{"in " + a.id, "out " + a.id, "in " + b.id, "out " + b.id, "in " + a.id,
                                                "out " + a.id}));
}

TEST_F(Line, DropOnWriteEndsTheConnectionUnansweredUntilSynced) {
    const Card c = put(Technology::Mifare1k, {0x11, 0x22, 0x33, 0x44});
    VirtualCard vc(store.dir(), Slot::Mifare, "127.0.0.1", reader.port());
    ASSERT_TRUE(vc.start());
    ASSERT_TRUE(connect(vc));
    EXPECT_EQ(reader.exchange(hex("FF 82 00 00 06 " KEY_FF)), hex("90 00"));
    EXPECT_EQ(reader.exchange(hex("FF 86 00 00 05 01 00 04 60 00")), hex("90 00"));
    // DropOnWrite lets reads through, but on the first write the card closes the connection
    // without storing the data: byte 64, the start of block 4, stays 0.
    vc.setFault(Fault::DropOnWrite);
    EXPECT_EQ(reader.exchange(hex("FF B0 00 04 10")), hex(ZEROS16 " 90 00"));  // reads pass
    EXPECT_TRUE(reader.send(hex("FF D6 00 04 10 0102030405060708090A0B0C0D0E0F10")));
    EXPECT_TRUE(reader.closedSilently());
    EXPECT_EQ(card(c.id).memory[4 * 16], 0);

    // While the fault is set, sync reports the slot empty even though the card lies on the
    // encoder. Clearing the fault lets the next connect bring the card back, and the same write is
    // then stored.
    SyncResult r = vc.sync(in(kLimit));  // the card lies there, but the fault holds the slot empty
    EXPECT_TRUE(r.changed);
    EXPECT_FALSE(r.connected);
    vc.setFault(Fault::None);
    ASSERT_TRUE(connect(vc));
    EXPECT_EQ(reader.exchange(hex("FF 82 00 00 06 " KEY_FF)), hex("90 00"));
    EXPECT_EQ(reader.exchange(hex("FF 86 00 00 05 01 00 04 60 00")), hex("90 00"));
    EXPECT_EQ(reader.exchange(hex("FF D6 00 04 10 0102030405060708090A0B0C0D0E0F10")), hex("90 00"));
    EXPECT_EQ(card(c.id).memory[4 * 16], 1);
}

TEST_F(Line, StallOnWriteAnswersNothingUntilReleased) {
    Card c = put(Technology::Sle4442, {1, 2, 3});
    VirtualCard vc(store.dir(), Slot::Contact, "127.0.0.1", reader.port());
    ASSERT_TRUE(vc.start());
    ASSERT_TRUE(connect(vc));
    EXPECT_EQ(reader.exchange(hex("FF A4 00 00 01 06")), hex("90 00"));
    // A factory SLE4442 accepts the code FF FF FF here, with all three tries left.
    EXPECT_EQ(reader.exchange(hex("FF 20 00 00 03 FF FF FF")), hex("90 07"));
    vc.setFault(Fault::StallOnWrite);
    EXPECT_TRUE(reader.send(hex("FF D0 00 40 01 00")));
    // send returns before the card has taken the write, so the test waits for the card to report
    // itself stalled before checking sync.
    ASSERT_TRUE(within([&] { return vc.stalled(); }));
    const SyncResult stalled = vc.sync(in(kLimit));
    EXPECT_TRUE(stalled.connected);  // still in the reader, silent
    EXPECT_FALSE(stalled.changed);
    vc.setFault(Fault::None);
    // Clearing the fault releases the card: it closes the connection without answering. Address
    // 0x40 still holds FF, so the write was not stored.
    EXPECT_TRUE(reader.closedSilently());  // released: closed without the answer
    EXPECT_EQ(card(c.id).memory[0x40], 0xFF);
    ASSERT_TRUE(connect(vc));
    // The card reconnects and answers the ATR request with the contact slot's ATR.
    EXPECT_EQ(reader.exchange(kGetAtr), hex("3B 04 A2 13 10 91"));
}

TEST_F(Line, NoReaderListening) {
    put(Technology::Mifare1k, {0x11, 0x22, 0x33, 0x44});
    int port = 0;
    {
        // A listener that is closed again at once leaves a port with nothing listening on it.
        FakeReader gone;
        port = gone.port();
    }
    VirtualCard vc(store.dir(), Slot::Mifare, "127.0.0.1", port);
    ASSERT_TRUE(vc.start());
    // A refused connection is reported as unreachable, not as a timeout.
    const SyncResult r = vc.sync(in(kLimit));
    EXPECT_TRUE(r.unreachable);
    EXPECT_FALSE(r.connected);
    EXPECT_FALSE(r.timedOut);

    // Port 0 is refused by start, with an error text naming the port problem.
    VirtualCard bad(store.dir(), Slot::Mifare, "127.0.0.1", 0);
    EXPECT_FALSE(bad.start());
    EXPECT_NE(bad.error().find("no such port"), std::string::npos);
    VirtualCard stopped(store.dir(), Slot::Mifare, "127.0.0.1", port);
    // sync on a card that was never started times out instead of connecting.
    EXPECT_TRUE(stopped.sync(in(kLimit)).timedOut);  // never started
}

// ---- pardova-vcard ----------------------------------------------------------------------------------

namespace {

struct Program {
    pid_t pid = 0;
    int out = -1;  // its standard output

    // Runs pardova-vcard from the build's bin directory with `args`. Its standard output goes into
    // a pipe read by `line`, and its error output goes to /dev/null. If the pipe or the spawn
    // fails, pid stays 0, which the tests check.
    explicit Program(std::vector<std::string> args) {
        const std::string exe = pardova::test::binDir() + "/pardova-vcard";
        args.insert(args.begin(), exe);
        std::vector<char *> argv;
        for (auto &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The pipe is made with O_CLOEXEC; the dup2 onto descriptor 1 gives the child a copy
        // without that flag, so only its standard output stays open in it.
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (::posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid = 0;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        out = fds[0];
    }
    // A program still running when the test ends is killed and reaped, so no child outlives the
    // test.
    ~Program() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            wait();
        }
        if (out >= 0) ::close(out);
    }
    // The exit status when the program exited normally, or -1 when a signal ended it. pid is
    // reset, so the destructor does not wait twice.
    int wait() {
        int st = 0;
        ::waitpid(pid, &st, 0);
        pid = 0;
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }
    // The next line it prints.
    std::string line(Clock::time_point deadline = in(kLimit)) {
        std::string s;
        char c;
        while (Clock::now() < deadline) {
            pollfd p{out, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            if (::read(out, &c, 1) != 1) break;
            if (c == '\n') return s;
            s += c;
        }
        return s;
    }
};

}  // namespace

TEST(VcardProgram, UsageErrors) {
    // Each argument list is wrong in one way: nothing given, no slot, a port that is not a number,
    // a port past 65535, an unknown slot, an unknown option, or an option without its value. Each
    // must make the program exit with status 2.
    const std::vector<std::string> bad[] = {
        {},
        {"--store", "/tmp", "--port", "1"},
        {"--store", "/tmp", "--port", "x", "--slot", "mifare"},
        {"--store", "/tmp", "--port", "70000", "--slot", "mifare"},
        {"--store", "/tmp", "--port", "5000", "--slot", "floppy"},
        {"--store", "/tmp", "--port", "5000", "--slot", "mifare", "--colour"},
        {"--store"},
    };
    for (const auto &args : bad) {
        Program p(args);
        ASSERT_GT(p.pid, 0);
        EXPECT_EQ(p.wait(), 2) << ::testing::PrintToString(args);
    }
}

TEST_F(Line, ProgramTellsOfTheCardAndEndsOnSigterm) {
    const Card c = put(Technology::Mifare1k, {0x11, 0x22, 0x33, 0x44});
    // The program connects to the test's reader at once and, once the reader has asked for the
    // ATR, prints that the card was put in.
    Program p({"--store", store.dir(), "--port", std::to_string(reader.port()), "--slot", "mifare"});
    ASSERT_GT(p.pid, 0);
    ASSERT_TRUE(reader.accept());
    EXPECT_EQ(reader.exchange(kGetAtr), kMifareAtr);
    EXPECT_EQ(p.line(), "card " + c.id + " (mifare1k) put into the reader");
    encoder(true, "");
    EXPECT_TRUE(reader.closedSilently());
    EXPECT_EQ(p.line(), "card " + c.id + " (mifare1k) taken out of the reader: taken off the encoder");
    encoder(true, c.id);
    // The card is placed again and the reader takes the new connection, so that SIGTERM finds a
    // connection open. The program must then close it without answering and exit with status 0.
    ASSERT_TRUE(reader.accept());
    ::kill(p.pid, SIGTERM);
    EXPECT_TRUE(reader.closedSilently());
    EXPECT_EQ(p.wait(), 0);
}
