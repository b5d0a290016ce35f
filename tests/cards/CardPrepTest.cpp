// Preparing the hotel's new Mifare cards on the simulated encoder: factory cards get the hotel's
// key and then take guest cards; prepared cards and another hotel's cards are skipped and told;
// a card leaving the hotel gets the transport key back.
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "IniFile.h"
#include "Tarvik.h"
#include "app/cards/CardPrep.h"
#include "app/cards/CardService.h"
#include "sim/CardStore.h"
#include "tests/support/DbFixture.h"
#include "tests/support/SimEncoderCards.h"

using namespace pardova;
using namespace pardova::test;

namespace {

// Not the default sector: the cards must be prepared where the guest cards are written.
constexpr int kSector = 3;

class CardPrep : public ::testing::Test {
protected:
    void SetUp() override {
        folder = std::make_unique<ProgramFolder>(DbKind::SQLite);
        ini = folder->dir().file("Pardova.ini");
        store = std::make_unique<sim::CardStore>(folder->dir().file("sim"));
        ASSERT_TRUE(store->create());
        IniFile(ini).writeString("Config", "LockType", "4");
        IniFile(ini).writeString("Config", "Sector", std::to_string(kSector));
        ASSERT_EQ(EncodeInit(ini.c_str()), rlOK);
    }

    // A factory card in the store: transport keys on every sector.
    std::string factoryCard(uint8_t first) {
        sim::Card card = sim::factoryCard(sim::Technology::Mifare1k, {first, 0x22, 0x33, 0x44});
        sim::StoreSession s(*store, true);
        card.id = s.nextId();
        EXPECT_TRUE(s.saveCard(card));
        return card.id;
    }
    // A card another hotel prepared: its desk has another hotel code.
    std::string otherHotelsCard(uint8_t first) {
        const std::string id = factoryCard(first);
        place(id);
        IniFile(ini).writeString("SystemInfo", "Pass", "11223344");
        EXPECT_EQ(EncodeInit(ini.c_str()), rlOK);
        int16_t args[16] = {kSector};
        EXPECT_EQ(M1EncryptCard(args), rlOK);
        IniFile(ini).removeKey("SystemInfo", "Pass");
        EXPECT_EQ(EncodeInit(ini.c_str()), rlOK);
        takeOff();
        return id;
    }
    void place(const std::string &id) {
        sim::StoreSession s(*store, true);
        ASSERT_TRUE(s.saveEncoder({true, id}));
    }
    void takeOff() { place(""); }
    // Key A of the record sector as the card holds it.
    std::vector<uint8_t> recordSectorKey(const std::string &id) {
        sim::StoreSession s(*store, false);
        const auto card = s.loadCard(id);
        if (!card) return {};
        const auto at = card->memory.begin() + sim::trailerBlock(kSector) * sim::kMifareBlockSize;
        return {at, at + 6};
    }
    // A guest card for room 101 on the card on the encoder: the library's answer.
    int16_t guestCard() {
        TCardInfo info = GuestCardRecord(101);
        return CallMakeGuestCard(direct, info);
    }
    static QString number(uint8_t first) {
        return QStringLiteral("443322%1").arg(first, 2, 16, QLatin1Char('0')).toUpper();
    }

    std::unique_ptr<ProgramFolder> folder;
    std::string ini;
    std::unique_ptr<sim::CardStore> store;
    DirectCardRunner direct;
};

TEST_F(CardPrep, OnlyMifareCardsNeedPreparationInTheSectorOfTheGuestCards) {
    EXPECT_EQ(HotelCardSector(), kSector);
    struct Case {
        const char *lockType;  // nullptr: no key
        bool needed;
    };
    for (const Case c : {Case{"4", true}, Case{"1", false}, Case{"2", false}, Case{"0", false}, Case{nullptr, false}}) {
        SCOPED_TRACE(c.lockType ? c.lockType : "none");
        if (c.lockType)
            IniFile(ini).writeString("Config", "LockType", c.lockType);
        else
            IniFile(ini).removeKey("Config", "LockType");
        EXPECT_EQ(CardsNeedPreparation(), c.needed);
    }
}

TEST_F(CardPrep, FactoryCardsArePreparedOnceAndTheOthersAreSkippedAndTold) {
    const std::string fresh1 = factoryCard(0x01), fresh2 = factoryCard(0x02), other = otherHotelsCard(0x03);
    // A factory card takes no guest card: it answers as another hotel's card does.
    place(fresh1);
    EXPECT_EQ(guestCard(), rlPassError);
    takeOff();

    CardPreparation prep;
    EXPECT_EQ(prep.sector(), kSector);
    struct Step {
        const char *name;
        std::optional<std::string> card;  // laid on the encoder before the step; nothing: taken off
        PrepOutcome outcome;
        QString number;
    };
    const Step steps[] = {
        {"nothing on the encoder", std::nullopt, PrepOutcome::NoCard, {}},
        {"a factory card", fresh1, PrepOutcome::Prepared, number(0x01)},
        {"still lying there", fresh1, PrepOutcome::SameCard, number(0x01)},
        {"another hotel's card", other, PrepOutcome::OtherHotel, number(0x03)},
        {"still lying there, told once", other, PrepOutcome::SameCard, number(0x03)},
        {"the second factory card", fresh2, PrepOutcome::Prepared, number(0x02)},
        {"taken off", std::nullopt, PrepOutcome::NoCard, {}},
        {"laid again: prepared already", fresh2, PrepOutcome::AlreadyPrepared, number(0x02)},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        if (s.card)
            place(*s.card);
        else
            takeOff();
        const PrepStep step = prep.step(direct);
        EXPECT_EQ(step.outcome, s.outcome);
        EXPECT_EQ(step.card, s.number);
    }
    EXPECT_EQ(prep.prepared(), 2);
    EXPECT_EQ(prep.skipped(), 2);

    // The prepared cards take guest cards now; the other hotel's card was left as it was.
    for (const std::string &id : {fresh1, fresh2}) {
        place(id);
        EXPECT_EQ(guestCard(), rlOK) << id;
    }
    place(other);
    EXPECT_EQ(guestCard(), rlPassError);
}

TEST_F(CardPrep, ARestoredCardHasTheTransportKeyAgain) {
    const std::string card = factoryCard(0x01), other = otherHotelsCard(0x03);
    const std::vector<uint8_t> transport(6, 0xFF);
    place(card);
    ASSERT_EQ(CallM1EncryptCard(direct, kSector), rlOK);
    ASSERT_EQ(guestCard(), rlOK);
    ASSERT_NE(recordSectorKey(card), transport);

    struct Case {
        const char *name;
        std::optional<std::string> card;
        RestoreOutcome outcome;
        int16_t code;
    };
    const Case cases[] = {
        {"the hotel's card", card, RestoreOutcome::Restored, rlOK},
        {"restored already", card, RestoreOutcome::AlreadyTransport, rlSectorInTransport},
        {"another hotel's card", other, RestoreOutcome::OtherHotel, rlPassError},
        {"no card", std::nullopt, RestoreOutcome::NoCard, rlCardPlace},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.card)
            place(*c.card);
        else
            takeOff();
        const RestoreResult r = RestoreCardToTransportKey(direct);
        EXPECT_EQ(r.outcome, c.outcome);
        EXPECT_EQ(r.code, c.code);
    }
    EXPECT_EQ(recordSectorKey(card), transport);
    place(card);
    EXPECT_EQ(guestCard(), rlPassError);
    // As a factory card, it can be prepared again.
    CardPreparation prep;
    EXPECT_EQ(prep.step(direct).outcome, PrepOutcome::Prepared);
    EXPECT_EQ(guestCard(), rlOK);
}

}  // namespace
