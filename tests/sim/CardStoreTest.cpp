// The virtual card store: fresh cards of each technology, the card files, and two processes at once.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "CardBlock.h"
#include "Checksums.h"
#include "sim/BlankCards.h"
#include "sim/CardStore.h"
#include "tests/support/TestSupport.h"

using namespace pardova::sim;

TEST(FactoryCards, MemoryLayoutOfEachTechnology) {
    // Byte 59 stays FF, and bytes 60 to 63 hold the three uid bytes followed by their crc8.
    const Card sle = factoryCard(Technology::Sle4442, {0xA1, 0xB2, 0xC3});
    ASSERT_EQ(sle.memory.size(), 256u);
    EXPECT_EQ(sle.memory[59], 0xFF);
    EXPECT_EQ(std::vector<uint8_t>(sle.memory.begin() + 60, sle.memory.begin() + 64),
              (std::vector<uint8_t>{0xA1, 0xB2, 0xC3, tarvik::crc8(sle.uid.data(), 3)}));
    EXPECT_EQ(sle.psc, (std::array<uint8_t, 3>{0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(sle.errorCounter, 3);

    const Card m = factoryCard(Technology::Mifare1k, {0x11, 0x22, 0x33, 0x44});
    ASSERT_EQ(m.memory.size(), 1024u);
    // The XOR check byte is 0x11 ^ 0x22 ^ 0x33 ^ 0x44 = 0x44.
    EXPECT_EQ(std::vector<uint8_t>(m.memory.begin(), m.memory.begin() + 5),
              (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44, 0x11 ^ 0x22 ^ 0x33 ^ 0x44}));
    // Every sector's trailer block holds the same 16 bytes.
    for (int s = 0; s < kMifareSectors; ++s) {
        const auto *t = m.memory.data() + trailerBlock(s) * 16;
        EXPECT_EQ(std::vector<uint8_t>(t, t + 16),
                  (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x07, 0x80, 0x69, 0xFF, 0xFF, 0xFF,
                                        0xFF, 0xFF, 0xFF}));
    }

    const Card ib = factoryCard(Technology::IButton, {1, 2, 3, 4, 5, 6});
    EXPECT_EQ(ib.memory.size(), 8u);
    EXPECT_EQ(ib.memory[0], 0x01);
    // The last byte is the crc8 of the first seven.
    EXPECT_EQ(ib.memory[7], tarvik::crc8(ib.memory.data(), 7));

    EXPECT_EQ(factoryCard(Technology::T5557, {1, 2}).memory.size(), 32u);
    EXPECT_EQ(factoryCard(Technology::Eeprom24c64, {1, 2, 3, 4}).memory.size(), 8192u);
    EXPECT_EQ(factoryCard(Technology::At88rf256, {1, 2, 3, 4}).memory.size(), 8192u);
}

TEST(BlankCards, ContactAndT5557CarryAClearedRecord) {
    BlankSettings s;
    s.hotelCode = {0x91, 0x2A, 0x4E, 0x7C};
    Card sle = factoryCard(Technology::Sle4442, {0xA1, 0xB2, 0xC3});
    // prepareBlank derives the PSC from the card number and the settings constants, and writes a
    // cleared record at offset 32 that opens with the uid's first byte.
    prepareBlank(sle, s);
    const uint8_t number[3] = {0xA1, 0xB2, 0xC3};
    EXPECT_EQ(sle.psc, tarvik::contactSecurityCode(number, s.constants));
    tarvik::MainBlock opened;
    ASSERT_TRUE(tarvik::openMainBlock(sle.memory.data() + 32, 0xA1, s.constants, opened));
    EXPECT_EQ(opened[0], tarvik::kBlankMarker);
    EXPECT_EQ(std::vector<uint8_t>(opened.begin() + 20, opened.begin() + 24),
              (std::vector<uint8_t>{0x91, 0x2A, 0x4E, 0x7C}));

    Card t = factoryCard(Technology::T5557, {0x12, 0x34});
    prepareBlank(t, s);
    // The T5557 record starts at byte 4 and carries the two uid bytes at positions 25 and 26.
    ASSERT_TRUE(tarvik::openT5557Block(t.memory.data() + 4, s.constants, opened));
    EXPECT_EQ(opened[0], tarvik::kBlankMarker);
    EXPECT_EQ(opened[25], 0x12);
    EXPECT_EQ(opened[26], 0x34);
}

TEST(CardFiles, JsonRoundTripAndRefusals) {
    Card c = factoryCard(Technology::Sle4442, {1, 2, 3});
    c.id = "7";
    c.errorCounter = 1;
    c.psc = {9, 8, 7};
    const auto back = cardFromJson(cardToJson(c));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->memory, c.memory);
    EXPECT_EQ(back->psc, c.psc);
    EXPECT_EQ(back->errorCounter, 1);
    // Refused: a mifare1k memory of one byte instead of 1024, an unknown kind, truncated JSON, and
    // an errorCounter beyond 64-bit range.
    EXPECT_FALSE(cardFromJson(R"({"id":"1","kind":"mifare1k","uid":"11223344","memory":"00"})"));
    EXPECT_FALSE(cardFromJson(R"({"id":"1","kind":"floppy","uid":"","memory":""})"));
    EXPECT_FALSE(cardFromJson("{\"id\":\"1\""));
    EXPECT_FALSE(
        cardFromJson(R"({"id":"1","kind":"ibutton","uid":"","memory":"00","errorCounter":99999999999999999999})"));
}

TEST(Store, MissingOrReadOnlyFolderCannotBeUsed) {
    pardova::test::TempDir dir;
    CardStore missing(dir.file("none"));
    // A store whose folder does not exist gives neither a writing session nor a card to load.
    EXPECT_FALSE(StoreSession(missing, true).ok());
    EXPECT_FALSE(StoreSession(missing, false).loadCard("1"));
    CardStore ro(dir.file("ro"));
    ASSERT_TRUE(ro.create());
    ::chmod(ro.dir().c_str(), 0555);
    // Root ignores the directory's mode, so the refusal is only checked for other users.
    if (::geteuid() != 0) {
        EXPECT_FALSE(StoreSession(ro, true).ok());
    }
    ::chmod(ro.dir().c_str(), 0755);
}

TEST(Store, CardIdsEncoderAndPathsOutsideTheStore) {
    pardova::test::TempDir dir;
    CardStore store(dir.file("sim"));
    ASSERT_TRUE(store.create());
    StoreSession s(store, true);
    EXPECT_EQ(s.encoder().attached, true);
    // nextId is one past the highest saved id.
    EXPECT_EQ(s.nextId(), "1");
    Card c = factoryCard(Technology::IButton, {1, 2, 3, 4, 5, 6});
    c.id = "1";
    ASSERT_TRUE(s.saveCard(c));
    EXPECT_EQ(s.nextId(), "2");
    EXPECT_FALSE(s.cardOnEncoder());
    ASSERT_TRUE(s.saveEncoder({true, "1"}));
    EXPECT_TRUE(s.cardOnEncoder());
    ASSERT_TRUE(s.saveEncoder({false, "1"}));
    EXPECT_FALSE(s.cardOnEncoder());
    // Ids with path parts are refused for both load and save.
    EXPECT_FALSE(s.loadCard("../1"));
    c.id = "../../evil";
    EXPECT_FALSE(s.saveCard(c));
}

TEST(Store, ConcurrentReadModifyWriteLosesNothing) {
    pardova::test::TempDir dir;
    CardStore store(dir.file("sim"));
    ASSERT_TRUE(store.create());
    {
        StoreSession s(store, true);
        Card c = factoryCard(Technology::Sle4442, {1, 2, 3});
        c.id = "1";
        c.memory[0] = 0;
        ASSERT_TRUE(s.saveCard(c));
    }
    // Four forked children run 50 load-increment-save rounds each. A lost update would leave
    // memory[0] below 4 × 50 = 200, which still fits in a byte.
    constexpr int kChildren = 4;
    constexpr int kRounds = 50;
    std::vector<pid_t> children;
    for (int i = 0; i < kChildren; ++i) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // A child exits through _exit, with 0 only if every round loaded and saved, so it skips
        // the handlers inherited from the test process.
        if (pid == 0) {
            int bad = 0;
            for (int r = 0; r < kRounds; ++r) {
                StoreSession s(store, true);
                auto c = s.loadCard("1");
                if (!c) {
                    ++bad;
                    continue;
                }
                ++c->memory[0];
                if (!s.saveCard(*c)) ++bad;
            }
            ::_exit(bad == 0 ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    StoreSession s(store, false);
    // Reaching 200 exactly shows that writing sessions on the same store exclude one another.
    EXPECT_EQ(s.loadCard("1")->memory[0], kChildren * kRounds);
}

// A reader that keeps cards in memory (the encoder simulator) trusts the generation: every change
// through a session raises it for every other session, reading leaves it, and a store that does
// not wait for the disk still shows each change to the next session at once.
TEST(Store, EveryChangeRaisesTheGenerationTheNextSessionReads) {
    struct Step {
        const char *what;
        std::function<bool(const StoreSession &)> act;
        bool changes;
        std::function<bool(const StoreSession &)> seen;
    };
    Card card = factoryCard(Technology::T5557, {1, 2});
    card.id = "1";
    const Step steps[] = {
        {"a new card", [&](const StoreSession &s) { return s.saveCard(card); }, true,
         [](const StoreSession &s) { return s.loadCard("1").has_value(); }},
        {"reading",
         [](const StoreSession &s) { return s.cardIds().size() == 1 && s.loadCard("1") && !s.cardOnEncoder(); }, false,
         [](const StoreSession &) { return true; }},
        {"the card placed",
         [](const StoreSession &s) {
             return s.saveEncoder({true, "1"});
         },
         true, [](const StoreSession &s) { return s.cardOnEncoder().has_value(); }},
        {"the card written",
         [&](const StoreSession &s) {
             card.memory[31] = 0x5A;
             return s.saveCard(card);
         },
         true, [](const StoreSession &s) { return s.loadCard("1")->memory[31] == 0x5A; }},
        {"the card deleted", [](const StoreSession &s) { return s.deleteCard("1"); }, true,
         [](const StoreSession &s) { return !s.loadCard("1"); }},
    };
    // Once with writes waited on the disk and once without.
    for (const bool durable : {true, false}) {
        pardova::test::TempDir dir;
        CardStore store(dir.file("sim"));
        store.setDurable(durable);
        ASSERT_TRUE(store.create());
        // A second CardStore on the same folder reads the generation before and after each step,
        // the way another process would.
        const CardStore other(dir.file("sim"));
        for (const Step &step : steps) {
            SCOPED_TRACE(std::string(step.what) + (durable ? "" : ", not durable"));
            const uint64_t before = StoreSession(other, false).generation();
            // The writing session is a temporary, destroyed at the end of this statement, before
            // next is made.
            ASSERT_TRUE(step.act(StoreSession(store, true)));
            const StoreSession next(other, false);
            EXPECT_EQ(next.generation() != before, step.changes);
            EXPECT_TRUE(step.seen(next));
        }
    }
}

// A store whose folder was removed and made again under a running reader counts anew; its
// generations must not repeat those of the store before, whose cards the reader still holds.
TEST(Store, AStoreMadeAgainDoesNotRepeatGenerations) {
    pardova::test::TempDir dir;
    CardStore store(dir.file("sim"));
    std::vector<uint64_t> generations;
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(store.create());
        StoreSession s(store, true);
        // A freshly made store starts at generation 0, yet the generation after the same change
        // must differ between the two rounds.
        EXPECT_EQ(s.generation(), 0u);
        ASSERT_TRUE(s.saveEncoder({true, ""}));
        generations.push_back(s.generation());
        std::filesystem::remove_all(store.dir());
    }
    EXPECT_NE(generations[0], generations[1]);
}
