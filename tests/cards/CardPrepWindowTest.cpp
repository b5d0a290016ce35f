// The card-preparation window offscreen: new Mifare cards laid on the simulated encoder one after
// another while the window looks for them, "Stop", restoring a card to the transport key, and the
// lock types whose cards need no preparation.
#include <QLabel>
#include <QListWidget>
#include <QTimer>

#include "gui/base/Screenshot.h"
#include "gui/cards/CardPrepForm.h"
#include "tests/support/SimEncoderCards.h"
#include "tests/support/StayWindowsFixture.h"

using namespace pardova;
using namespace pardova::test;

namespace {

// Each test starts from a card of the hotel's stock on the simulated encoder, under Mifare
// settings. The store id of that card is kept so a test can lay it again later.
class CardPrepWindow : public StayWindows {
protected:
    void SetUp() override {
        StayWindows::SetUp();
        // If the base set-up was skipped or failed fatally, there is no store to work with, so the
        // rest is skipped.
        if (IsSkipped() || HasFatalFailure()) return;
        // A card of the hotel's stock (prepared already) lies on the encoder; the settings are
        // those of a Mifare desk.
        ASSERT_NO_FATAL_FAILURE(placeBlank(kMifare));
        // This session only reads the store. The card the encoder holds right after placeBlank is
        // the prepared card.
        sim::StoreSession s(*store, false);
        preparedCard = s.encoder().cardId;
    }
    // A factory card in the store, not on the encoder.
    std::string factoryCard(uint8_t first) {
        sim::Card card = sim::factoryCard(sim::Technology::Mifare1k, {first, 0x0B, 0x0C, 0x0D});
        sim::StoreSession s(*store, true);
        // The id comes from the store, so it cannot clash with cards saved earlier.
        card.id = s.nextId();
        EXPECT_TRUE(s.saveCard(card));
        return card.id;
    }
    // Puts the stored card on the encoder. The window polls the encoder, so calling this while a
    // run is going stands for laying the card.
    void place(const std::string &id) {
        sim::StoreSession s(*store, true);
        ASSERT_TRUE(s.saveEncoder({true, id}));
    }
    // Writes a guest card for room 101 on whatever card is on the encoder and returns the
    // library's result. The tests compare it with rlOK before a restore and rlPassError after.
    int16_t guestCard() {
        TCardInfo info = GuestCardRecord(101);
        DirectCardRunner direct;
        return CallMakeGuestCard(direct, info);
    }
    static QString text(QWidget *w, const char *label) { return child<QLabel>(w, label)->text(); }
    // Item 0 is taken as the newest entry. An empty log gives an empty string, so the waits can
    // compare it directly.
    static QString newestLine(QWidget *w) {
        auto *log = child<QListWidget>(w, "qt_log");
        return log->count() > 0 ? log->item(0)->text() : QString();
    }
    static bool enabled(QWidget *w, const char *button) { return child<QPushButton>(w, button)->isEnabled(); }

    // Store id of the card placed in SetUp, which is prepared already.
    std::string preparedCard;
};

// The fresh factory card is prepared and counted, and then the card from SetUp is laid again and
// only skipped, all within one run.
TEST_P(CardPrepWindow, CardsLaidOneAfterAnotherArePreparedUntilStop) {
    const std::string fresh = factoryCard(0x0A);
    // The encoder starts empty, so the run begins by asking for a card.
    removeCard();
    std::unique_ptr<TCardPrep_Form> w(shown(new TCardPrep_Form));
    EXPECT_EQ(text(w.get(), "qt_sector_value"), QStringLiteral("1"));
    // Before Prepare is pressed there is no run to stop.
    EXPECT_FALSE(enabled(w.get(), "Stop_Bt"));

    // While a run is going, only Stop is enabled; Prepare and Restore stay off until it ends.
    click(w.get(), "Prepare_Bt");
    EXPECT_TRUE(w->running());
    EXPECT_TRUE(enabled(w.get(), "Stop_Bt"));
    EXPECT_FALSE(enabled(w.get(), "Prepare_Bt"));
    EXPECT_FALSE(enabled(w.get(), "Restore_Bt"));
    EXPECT_EQ(text(w.get(), "qt_status_value"), QStringLiteral("Lay the next card on the encoder."));

    // The cards are laid while the window waits for them.
    struct Laid {
        std::string card;
        const char *line;  // the newest line of the list once the card is handled
        const char *prepared, *skipped;
    };
    // The prepared count stays at 1 for the second card, because it already carries the hotel's
    // key; only the skipped count rises.
    const Laid laid[] = {
        {fresh, "Card 0D0C0B0A: prepared.", "1", "0"},
        {preparedCard, "Card 44332211: prepared already, skipped.", "1", "1"},
    };
    for (const Laid &l : laid) {
        SCOPED_TRACE(l.line);
        // The card is laid while polling runs. The window has up to 10000 ms to log it, and on
        // timeout the line actually shown is printed.
        place(l.card);
        EXPECT_TRUE(QTest::qWaitFor([&] { return newestLine(w.get()) == QLatin1String(l.line); }, 10000))
            << newestLine(w.get()).toStdString();
        EXPECT_EQ(text(w.get(), "qt_prepared_value"), QLatin1String(l.prepared));
        EXPECT_EQ(text(w.get(), "qt_skipped_value"), QLatin1String(l.skipped));
        // The handled card stays on the encoder, so the window asks for it to be taken off before
        // going on.
        EXPECT_EQ(text(w.get(), "qt_status_value"),
                  QStringLiteral("Take the card off the encoder and lay the next one."));
    }
    // Exactly one line per card, so no card was handled twice while it lay on the encoder.
    EXPECT_EQ(child<QListWidget>(w.get(), "qt_log")->count(), 2);
    // Taking the card off brings back the first prompt while the run is still going.
    removeCard();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return text(w.get(), "qt_status_value") == QStringLiteral("Lay the next card on the encoder."); },
        10000));

    // Stop halts the poll timer and enables Prepare again without showing any prompt.
    click(w.get(), "Stop_Bt");
    EXPECT_FALSE(w->running());
    EXPECT_FALSE(w->findChild<QTimer *>(QStringLiteral("qt_poll_timer"))->isActive());
    EXPECT_TRUE(enabled(w.get(), "Prepare_Bt"));
    EXPECT_EQ(text(w.get(), "qt_status_value"), QStringLiteral("Stopped."));
    EXPECT_TRUE(prompt.shown().empty());

    // The prepared card takes a guest card; restored, it is a factory card again.
    place(fresh);
    EXPECT_EQ(guestCard(), rlOK);
    struct Restore {
        bool answer;
        const char *message;  // shown after the question
    };
    // Three presses of Restore. Cancel shows only the question. OK restores the card and says so.
    // OK again finds the transport key already there.
    for (const Restore r : {Restore{false, nullptr}, Restore{true, "The card has the transport key again."},
                            Restore{true, "This card has the transport key already."}}) {
        prompt.clear();
        prompt.answerOkCancel(r.answer);
        click(w.get(), "Restore_Bt");
        // Asserted first, so that index 1 below exists whenever a message is expected.
        ASSERT_EQ(prompt.shown().size(), r.message ? 2u : 1u);
        EXPECT_EQ(prompt.shown()[0].kind, ScriptedPrompt::Shown::Kind::OkCancel);
        if (r.message) {
            EXPECT_EQ(prompt.shown()[1].text, QLatin1String(r.message));
        }
    }
    // Once restored, the card no longer takes a guest card.
    EXPECT_EQ(guestCard(), rlPassError);
}

// With lock type 1 the window only explains itself and offers Close.
TEST_P(CardPrepWindow, OtherLockTypesNeedNoPreparation) {
    // The setting is changed before the window exists, so the window is built for this lock type
    // from the start.
    folder->setSetting("Config", "LockType", "1");
    std::unique_ptr<TCardPrep_Form> w(shown(new TCardPrep_Form));
    EXPECT_TRUE(
        text(w.get(), "Explain_Label").startsWith(QStringLiteral("Cards of this lock type need no preparation")));
    // The whole work area is hidden, not just disabled.
    EXPECT_FALSE(child<QWidget>(w.get(), "qt_work")->isVisible());
    for (const char *button : {"Prepare_Bt", "Stop_Bt", "Restore_Bt"}) {
        EXPECT_FALSE(enabled(w.get(), button)) << button;
        EXPECT_FALSE(child<QPushButton>(w.get(), button)->isVisible()) << button;
    }
    EXPECT_TRUE(enabled(w.get(), "Close_Bt"));
}

// Runs only when PARDOVA_SCREENSHOTS is set. For each language it takes one picture of a run with
// two cards handled and one picture for lock type 1.
TEST_P(CardPrepWindow, Pictures) {
    if (qEnvironmentVariableIsEmpty("PARDOVA_SCREENSHOTS")) GTEST_SKIP() << "PARDOVA_SCREENSHOTS is not set";
    for (int language : {1033, 2052}) {
        LockSystemInfo.LanguageID = language;
        folder->setSetting("Config", "LockType", "4");
        // The low byte of the language id keeps each language's fresh card distinct: 1033 gives
        // 0x09 and 2052 gives 0x04.
        const std::string fresh = factoryCard(static_cast<uint8_t>(language & 0xFF));
        removeCard();
        std::unique_ptr<TCardPrep_Form> w(shown(new TCardPrep_Form));
        click(w.get(), "Prepare_Bt");
        for (const std::string &card : {fresh, preparedCard}) {
            place(card);
            auto *log = child<QListWidget>(w.get(), "qt_log");
            // The test waits for the log to grow rather than for a given text, because the texts
            // change with the language.
            const int before = log->count();
            ASSERT_TRUE(QTest::qWaitFor([&] { return log->count() > before; }, 10000));
        }
        saveScreenshot(w.get(), QStringLiteral("CardPrep_Form-%1").arg(language));
        click(w.get(), "Stop_Bt");
        // The old window is destroyed before the lock type changes, and a new window is then built
        // for it.
        w.reset();
        folder->setSetting("Config", "LockType", "1");
        w.reset(shown(new TCardPrep_Form));
        saveScreenshot(w.get(), QStringLiteral("CardPrep_Form-other-lock-type-%1").arg(language));
    }
    // LanguageID is global, so it is set back to 1033 for the tests that follow.
    LockSystemInfo.LanguageID = 1033;
}

// The window works on the simulated encoder, not on the lock database: one database suffices.
INSTANTIATE_TEST_SUITE_P(Db, CardPrepWindow, ::testing::Values(DbKind::SQLite), backendName);

}  // namespace
