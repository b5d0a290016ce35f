// The simulator panel and the card desk behind it: blank cards of the configured technology (Mifare
// ones as from the factory or prepared), placing and removing, and what the card library reads from
// the placed card.
#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <memory>
#include <stdexcept>
#include <thread>

#include "Tarvik.h"
#include "app/cards/CardService.h"
#include "app/core/ProgramHome.h"
#include "app/core/Settings.h"
#include "app/sim/SimCards.h"
#include "app/sim/SimEncoder.h"
#include "gui/base/BusyCardRunner.h"
#include "gui/base/RadioGroup.h"
#include "gui/base/Screenshot.h"
#include "gui/sim/SimPanel.h"
#include "sim/CardStore.h"
#include "tests/support/MainFixture.h"
#include "tests/support/SimEncoderCards.h"

using namespace pardova;

namespace {

// Lock types 1, 2 and 4 each pick one technology; types 0 and 3 give an empty answer, and the desk
// and the panel then have no technology to make blanks of.
TEST(SimCards, LockTypesChooseTheTechnology) {
    EXPECT_EQ(TechnologyForLockType(1), sim::Technology::Sle4442);
    EXPECT_EQ(TechnologyForLockType(2), sim::Technology::T5557);
    EXPECT_EQ(TechnologyForLockType(4), sim::Technology::Mifare1k);
    EXPECT_FALSE(TechnologyForLockType(0));
    EXPECT_FALSE(TechnologyForLockType(3));
}

TEST(BusyCardRunner, RunsTheCallOffTheWindowThreadAndHandsBackItsResult) {
    QWidget window;
    window.show();
    BusyCardRunner runner(&window, QStringLiteral("Reading the card..."));
    std::thread::id callThread;
    bool busyShown = false;
    // The call posts work to the window thread with a blocking queued connection. That returns
    // only if run keeps the window's events going while it waits, so a run that blocked the window
    // thread, or made the call on it, would hang here.
    const int16_t result = runner.run([&] {
        callThread = std::this_thread::get_id();
        // The indicator is up while the call runs.
        QMetaObject::invokeMethod(
            qApp, [&] { busyShown = window.findChild<QProgressDialog *>() != nullptr; }, Qt::BlockingQueuedConnection);
        return int16_t(-13);
    });
    // The call's int16_t comes back unchanged, and the call ran on a thread other than the test's
    // (window) thread.
    EXPECT_EQ(result, -13);
    EXPECT_NE(callThread, std::this_thread::get_id());
    EXPECT_TRUE(busyShown);
    // The busy indicator exists only while the call runs: once run has returned, no progress
    // dialog is left under the window.
    EXPECT_EQ(window.findChild<QProgressDialog *>(), nullptr);
    // An exception thrown inside the call is rethrown to run's caller rather than being lost on
    // the worker thread.
    EXPECT_THROW(runner.run([]() -> int16_t { throw std::runtime_error("reader gone"); }), std::runtime_error);
}

// Fixture on top of the main window's database set-up: every test starts with lock type 1 written
// to the settings and the card library initialised from that settings file.
class SimPanelTest : public pardova::test::MainWindowDb {
protected:
    void SetUp() override {
        MainWindowDb::SetUp();
        // When the base set-up skipped the test or failed fatally, the settings folder cannot be
        // relied on, so nothing more is set up.
        if (IsSkipped() || HasFatalFailure()) return;
        // The lock type must be written before EncodeInit reads the settings file, or the card
        // library would start on a different technology than the SLE4442 the panel shows for type
        // 1.
        folder->setSetting("Config", "LockType", "1");
        const QByteArray ini = QFile::encodeName(ProgramHome::settingsPath());
        EncodeInit(ini.constData());
    }
};

TEST_P(SimPanelTest, CreatesPlacesReadsAndRemovesABlankCard) {
    // The panel's card calls go through `direct`, so Read below calls the card library in the
    // test.
    DirectCardRunner direct;
    auto *panel = new TSimPanel_Form;
    panel->setCardRunner(&direct);
    panel->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
    auto *list = panel->findChild<QTreeWidget *>(QStringLiteral("Cards_List"));
    auto *content = panel->findChild<QPlainTextEdit *>(QStringLiteral("qt_content"));
    ASSERT_TRUE(list && content);
    EXPECT_EQ(panel->findChild<QLabel *>(QStringLiteral("qt_technology_value"))->text(), QStringLiteral("SLE4442"));
    // The store starts with no cards, and Read stays disabled while no card lies on the encoder.
    EXPECT_EQ(list->topLevelItemCount(), 0);
    EXPECT_FALSE(panel->findChild<QPushButton *>(QStringLiteral("Read_Bt"))->isEnabled());

    // A new blank is listed, made the current item, and its memory is dumped in hex, each line
    // starting with its offset such as "0000  ".
    QTest::mouseClick(panel->findChild<QPushButton *>(QStringLiteral("NewCard_Bt")), Qt::LeftButton);
    ASSERT_EQ(list->topLevelItemCount(), 1);
    // Column 0 holds the card id, column 1 its technology and column 3 where it lies.
    const QString id = list->topLevelItem(0)->text(0);
    EXPECT_EQ(list->topLevelItem(0)->text(1), QStringLiteral("SLE4442"));
    EXPECT_EQ(list->currentItem(), list->topLevelItem(0));
    EXPECT_TRUE(content->toPlainText().contains(QStringLiteral("0000  ")));  // the memory, in hex

    QTest::mouseClick(panel->findChild<QPushButton *>(QStringLiteral("Place_Bt")), Qt::LeftButton);
    // Placing the current card puts its id on the encoder and marks it in column 3.
    EXPECT_EQ(panel->desk().cardOnEncoder(), id);
    EXPECT_EQ(list->topLevelItem(0)->text(3), QStringLiteral("on the encoder"));
    {
        // The card library sees the same card on the encoder.
        sim::CardStore store(SimulatorStore().toStdString());
        // A separate session on the card library's own store: the desk and the library share one
        // store, so both see the same card.
        sim::StoreSession session(store, false);
        ASSERT_TRUE(session.cardOnEncoder());
        EXPECT_EQ(QString::fromStdString(session.cardOnEncoder()->id), id);
    }
    QTest::mouseClick(panel->findChild<QPushButton *>(QStringLiteral("Read_Bt")), Qt::LeftButton);
    const QString read = content->toPlainText();
    // Read shows the library's result code and card kind as text; the stream output prints the
    // whole text when a check fails.
    EXPECT_TRUE(read.contains(QStringLiteral("Result: 1 (rlOK)"))) << read.toStdString();
    EXPECT_TRUE(read.contains(QStringLiteral("Card kind: 20 (blank card)"))) << read.toStdString();
    saveScreenshot(panel, QStringLiteral("SimPanel_Form-1033"));

    // Removing the card empties the encoder and clears column 3. Read is disabled again, so the
    // click after it has no effect, and no message was shown at any point.
    QTest::mouseClick(panel->findChild<QPushButton *>(QStringLiteral("Remove_Bt")), Qt::LeftButton);
    EXPECT_EQ(panel->desk().cardOnEncoder(), QString());
    EXPECT_EQ(list->topLevelItem(0)->text(3), QString());
    QTest::mouseClick(panel->findChild<QPushButton *>(QStringLiteral("Read_Bt")), Qt::LeftButton);
    EXPECT_FALSE(panel->findChild<QPushButton *>(QStringLiteral("Read_Bt"))->isEnabled());
    EXPECT_TRUE(prompt.shown().empty());
    delete panel;
}

// A Mifare blank comes as from the factory, with the transport key, or prepared with the hotel's
// key; only the prepared one takes a guest card. Making it leaves the encoder as it was.
TEST_P(SimPanelTest, MifareBlanksComeFromTheFactoryOrPrepared) {
    // The card library took the type-1 configuration in SetUp, so after switching to Mifare on
    // sector 2 it must be initialised again before any guest card is made.
    folder->setSetting("Config", "LockType", "4");
    folder->setSetting("Config", "Sector", "2");
    const QByteArray ini = QFile::encodeName(ProgramHome::settingsPath());
    ASSERT_EQ(EncodeInit(ini.constData()), rlOK);
    DirectCardRunner direct;
    auto *panel = new TSimPanel_Form;
    panel->setCardRunner(&direct);
    panel->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
    auto *kinds = panel->findChild<RadioGroup *>(QStringLiteral("BlankKind_RG"));
    ASSERT_TRUE(kinds);
    EXPECT_TRUE(kinds->isVisible());
    // The kind chooser is shown for Mifare, with Prepared selected at first.
    EXPECT_EQ(kinds->itemIndex(), int(BlankKind::Prepared));
    auto *list = panel->findChild<QTreeWidget *>(QStringLiteral("Cards_List"));
    // A card placed before the loop: each new blank must leave this card on the encoder rather
    // than take its place.
    const QString lying = panel->desk().createBlank();
    ASSERT_TRUE(panel->desk().place(lying));

    struct Case {
        const char *name;
        BlankKind kind;
        int16_t guestCard;  // the card library's answer to a guest card on the new card
    };
    // Each case makes a blank of one kind, places it, tries a guest card on it and then puts
    // `lying` back, so the next case starts from the same encoder state. A factory blank refuses
    // the guest card with rlPassError; a prepared one takes it with rlOK.
    for (const Case c :
         {Case{"factory", BlankKind::Factory, rlPassError}, Case{"prepared", BlankKind::Prepared, rlOK}}) {
        SCOPED_TRACE(c.name);
        kinds->setItemIndex(int(c.kind));
        QTest::mouseClick(panel->findChild<QPushButton *>(QStringLiteral("NewCard_Bt")), Qt::LeftButton);
        ASSERT_TRUE(list->currentItem());
        const QString id = list->currentItem()->text(0);
        EXPECT_NE(id, lying);
        EXPECT_EQ(panel->desk().cardOnEncoder(), lying);
        ASSERT_TRUE(panel->desk().place(id));
        TCardInfo info = pardova::test::GuestCardRecord(305);
        EXPECT_EQ(CallMakeGuestCard(direct, info), c.guestCard);
        ASSERT_TRUE(panel->desk().place(lying));
    }
    EXPECT_TRUE(prompt.shown().empty());
    delete panel;

    // Contact cards have one kind of blank.
    folder->setSetting("Config", "LockType", "1");
    // With lock type 1 again, a fresh panel hides the kind chooser, since contact cards have only
    // one kind of blank.
    std::unique_ptr<TSimPanel_Form> contact(new TSimPanel_Form);
    contact->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(contact.get()));
    EXPECT_FALSE(contact->findChild<RadioGroup *>(QStringLiteral("BlankKind_RG"))->isVisible());
}

TEST_P(SimPanelTest, TheDeskMakesBlanksOfEachTechnologyAndRefusesUnknownCards) {
    // The desk is used directly, without a panel, on the same store and settings file.
    SimCardDesk desk(SimulatorStore(), ProgramHome::settingsPath());
    for (sim::Technology t : {sim::Technology::Sle4442, sim::Technology::T5557, sim::Technology::Mifare1k}) {
        QString error;
        const QString id = desk.createBlank(t, &error);
        ASSERT_FALSE(id.isEmpty()) << error.toStdString();
        EXPECT_FALSE(desk.memoryDump(id).isEmpty());
    }
    // One blank for each of the three technologies, each with a non-empty memory dump.
    EXPECT_EQ(desk.cards().size(), 3u);
    QString error;
    // An unknown id is refused with an error text.
    EXPECT_FALSE(desk.place(QStringLiteral("nope"), &error));
    EXPECT_FALSE(error.isEmpty());
    // The desk reads the lock type when asked, not when built: after switching to type 3 it has no
    // technology, and createBlank returns an empty id.
    folder->setSetting("Config", "LockType", "3");
    EXPECT_FALSE(desk.configuredTechnology());
    EXPECT_TRUE(desk.createBlank(&error).isEmpty());
}

TEST_P(SimPanelTest, AGuestCardReadsWithItsRoomsAndValidity) {
    SimCardDesk desk(SimulatorStore(), ProgramHome::settingsPath());
    const QString id = desk.createBlank();
    ASSERT_TRUE(desk.place(id));
    DirectCardRunner direct;
    // A guest card for room 305, valid from 2031-05-06 14:00 to 2031-05-08 12:00, made on the
    // placed blank.
    TCardInfo info = pardova::test::GuestCardRecord(305, QDateTime(QDate(2031, 5, 6), QTime(14, 0)),
                                                    QDateTime(QDate(2031, 5, 8), QTime(12, 0)));
    ASSERT_EQ(CallMakeGuestCard(direct, info), 1);
    // The record is cleared first, so the fields checked below come only from the read.
    TCardInfo read = ClearedCardInfo();
    const int result = CallReadCard(direct, read);
    const QStringList lines = DescribeReadCard(result, read);
    EXPECT_EQ(lines.value(0), QStringLiteral("Result: 1 (rlOK)"));
    EXPECT_EQ(lines.value(2), QStringLiteral("Card kind: 4"));
    EXPECT_EQ(lines.value(3), QStringLiteral("Rooms: 305"));
    EXPECT_EQ(lines.value(4), QStringLiteral("Valid from 2031-05-06 14:00 to 2031-05-08 12:00"));
}

TEST_P(SimPanelTest, MifarePictures) {
    // Pictures are made only when PARDOVA_SCREENSHOTS is set; otherwise the test is skipped.
    if (qEnvironmentVariableIsEmpty("PARDOVA_SCREENSHOTS")) GTEST_SKIP() << "PARDOVA_SCREENSHOTS is not set";
    folder->setSetting("Config", "LockType", "4");
    for (int language : {1033, 2052}) {
        // The language is set before each panel is built, so each screenshot shows the panel in
        // that language.
        LockSystemInfo.LanguageID = language;
        std::unique_ptr<TSimPanel_Form> panel(new TSimPanel_Form);
        panel->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
        saveScreenshot(panel.get(), QStringLiteral("SimPanel_Form-mifare-%1").arg(language));
    }
    // Resets the global language so later tests do not inherit the last one from the loop.
    LockSystemInfo.LanguageID = 1033;
}

// The panel works on the card store, not on the lock database: one database suffices.
INSTANTIATE_TEST_SUITE_P(Db, SimPanelTest, ::testing::Values(DbKind::SQLite), pardova::test::backendName);

}  // namespace
