// A guest checked in and out through the windows on a card reader reached through PC/SC: pcscd's
// virtual reader, whose virtual card is the card lying on the encoder of the program's store.
#include <QCheckBox>

#include "IniFile.h"
#include "Tarvik.h"
#include "app/cards/CardReading.h"
#include "app/cards/CardService.h"
#include "gui/stays/GuestLeaveForm.h"
#include "gui/stays/GuestQuickInForm.h"
#include "sim/BlankCards.h"
#include "tests/support/PcscTestBed.h"
#include "tests/support/StayWindowsFixture.h"

using namespace pardova;
using namespace pardova::test;

namespace {

class StayWindowsOnPcsc : public StayWindows {
protected:
    void SetUp() override {
        StayWindows::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        const auto service = pcscService();
        if (!service) {
            if (pcscRequired()) FAIL() << "the PC/SC tests are required, but PARDOVA_TEST_PCSC is not set";
            GTEST_SKIP() << "no PC/SC service (PARDOVA_TEST_PCSC)";
        }
        bed = std::make_unique<PcscTestBed>(*service, store->dir());
        ASSERT_TRUE(bed->ok()) << bed->error();
        ASSERT_TRUE(bed->sync()) << bed->error();
    }
    void TearDown() override {
        bed.reset();
        StayWindows::TearDown();
    }

    // A blank card of the hotel's stock in the PC/SC reader of its technology, and the settings
    // that choose that reader.
    void placeBlankInReader(const CardTech &t) {
        IniFile settings(ini);
        settings.writeString("Config", "LockType", t.lockType);
        settings.writeString("Config", "Sector", "1");
        settings.writeString("Config", "Reader", "pcsc");
        const bool mifare = t.technology == sim::Technology::Mifare1k;
        settings.writeString("Config", "PcscReader", mifare ? bed->mifareReader() : bed->contactReader());
        sim::Card blank = sim::factoryCard(t.technology, t.uid);
        sim::prepareBlank(blank, sim::blankSettingsFrom(ini));
        {
            sim::StoreSession s(*store, true);
            blank.id = s.nextId();
            s.saveCard(blank);
            s.saveEncoder({true, blank.id});
        }
        ASSERT_TRUE(bed->sync()) << bed->error();
        ASSERT_EQ(EncodeInit(ini.c_str()), 1);
        if (mifare) {
            int16_t protect[5] = {1, 0, 0, 0, 0};
            ASSERT_EQ(M1EncryptCard(protect), 1);
        }
    }

    std::unique_ptr<PcscTestBed> bed;
};

TEST_P(StayWindowsOnPcsc, QuickCheckInAndCheckOutWithTheCard) {
    for (const CardTech &t : {kMifare, kContact}) {
        SCOPED_TRACE(t.name);
        ASSERT_NO_FATAL_FAILURE(placeBlankInReader(t));
        prompt.clear();
        auto *in = shown(new TGuestQuickIn_Form);
        in->setRooms({101});
        type(in, "E_H_GQI", QStringLiteral("Ada Lin"));
        click(in, "Confirm_Bt");
        ASSERT_EQ(prompt.shown().size(), 1u);
        const QString rom = scalar(QStringLiteral("select rom from guestinrecord where enoverride = 0")).toString();
        ASSERT_FALSE(rom.isEmpty());
        EXPECT_EQ(activeStays(), 1);
        DirectCardRunner runner;
        TCardInfo card = ClearedCardInfo();
        ASSERT_EQ(CallReadCard(runner, card), 1);
        EXPECT_EQ(card.Kind[0], 4);  // a guest card
        EXPECT_EQ(card.Targets[0], 101);
        delete in;

        prompt.clear();
        auto *out = shown(new TGuestLeave_Form);
        prompt.answerOkCancel(true);
        click(out, "CardConfirm_Bt");
        ASSERT_FALSE(prompt.shown().empty());
        EXPECT_EQ(prompt.shown().back().text,
                  QStringLiteral("The guest has checked out and the card has been cleared."));
        EXPECT_EQ(activeStays(), 0);
        TCardInfo after = ClearedCardInfo();
        ASSERT_EQ(CallReadCard(runner, after), 1);
        EXPECT_EQ(after.Kind[0], 20);  // blank again
        delete out;
    }
}

// Once is enough: the database side is the simulator's tests' business.
INSTANTIATE_TEST_SUITE_P(Backends, StayWindowsOnPcsc, ::testing::Values(DbKind::SQLite), backendName);

}  // namespace
