// The simulator panel and the card desk behind it: blank cards of the configured technology,
// placing and removing, and what the card library reads from the placed card.
#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <stdexcept>
#include <thread>

#include "Tarvik.h"
#include "app/cards/CardService.h"
#include "app/core/ProgramHome.h"
#include "app/sim/SimCards.h"
#include "app/sim/SimEncoder.h"
#include "gui/base/BusyCardRunner.h"
#include "gui/base/Screenshot.h"
#include "gui/sim/SimPanel.h"
#include "sim/CardStore.h"
#include "tests/support/MainFixture.h"

using namespace pardova;

namespace {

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
    const int16_t result = runner.run([&] {
        callThread = std::this_thread::get_id();
        // The indicator is up while the call runs.
        QMetaObject::invokeMethod(
            qApp, [&] { busyShown = window.findChild<QProgressDialog *>() != nullptr; }, Qt::BlockingQueuedConnection);
        return int16_t(-13);
    });
    EXPECT_EQ(result, -13);
    EXPECT_NE(callThread, std::this_thread::get_id());
    EXPECT_TRUE(busyShown);
    EXPECT_EQ(window.findChild<QProgressDialog *>(), nullptr);
    EXPECT_THROW(runner.run([]() -> int16_t { throw std::runtime_error("reader gone"); }), std::runtime_error);
}

class SimPanelTest : public pardova::test::MainWindowDb {
protected:
    void SetUp() override {
        MainWindowDb::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        folder->setSetting("Config", "LockType", "1");
        const QByteArray ini = QFile::encodeName(ProgramHome::settingsPath());
        EncodeInit(ini.constData());
    }
};

TEST_P(SimPanelTest, CreatesPlacesReadsAndRemovesABlankCard) {
    DirectCardRunner direct;
    auto *panel = new TSimPanel_Form;
    panel->setCardRunner(&direct);
    panel->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
    auto *list = panel->findChild<QTreeWidget *>(QStringLiteral("Cards_List"));
    auto *content = panel->findChild<QPlainTextEdit *>(QStringLiteral("qt_content"));
    ASSERT_TRUE(list && content);
    EXPECT_EQ(panel->findChild<QLabel *>(QStringLiteral("qt_technology_value"))->text(), QStringLiteral("SLE4442"));
    EXPECT_EQ(list->topLevelItemCount(), 0);
    EXPECT_FALSE(panel->findChild<QPushButton *>(QStringLiteral("Read_Bt"))->isEnabled());

    QTest::mouseClick(panel->findChild<QPushButton *>(QStringLiteral("NewCard_Bt")), Qt::LeftButton);
    ASSERT_EQ(list->topLevelItemCount(), 1);
    const QString id = list->topLevelItem(0)->text(0);
    EXPECT_EQ(list->topLevelItem(0)->text(1), QStringLiteral("SLE4442"));
    EXPECT_EQ(list->currentItem(), list->topLevelItem(0));
    EXPECT_TRUE(content->toPlainText().contains(QStringLiteral("0000  ")));  // the memory, in hex

    QTest::mouseClick(panel->findChild<QPushButton *>(QStringLiteral("Place_Bt")), Qt::LeftButton);
    EXPECT_EQ(panel->desk().cardOnEncoder(), id);
    EXPECT_EQ(list->topLevelItem(0)->text(3), QStringLiteral("on the encoder"));
    {
        // The card library sees the same card on the encoder.
        sim::CardStore store(SimulatorStore().toStdString());
        sim::StoreSession session(store, false);
        ASSERT_TRUE(session.cardOnEncoder());
        EXPECT_EQ(QString::fromStdString(session.cardOnEncoder()->id), id);
    }
    QTest::mouseClick(panel->findChild<QPushButton *>(QStringLiteral("Read_Bt")), Qt::LeftButton);
    const QString read = content->toPlainText();
    EXPECT_TRUE(read.contains(QStringLiteral("Result: 1 (rlOK)"))) << read.toStdString();
    EXPECT_TRUE(read.contains(QStringLiteral("Card kind: 20 (blank card)"))) << read.toStdString();
    saveScreenshot(panel, QStringLiteral("SimPanel_Form-1033"));

    QTest::mouseClick(panel->findChild<QPushButton *>(QStringLiteral("Remove_Bt")), Qt::LeftButton);
    EXPECT_EQ(panel->desk().cardOnEncoder(), QString());
    EXPECT_EQ(list->topLevelItem(0)->text(3), QString());
    QTest::mouseClick(panel->findChild<QPushButton *>(QStringLiteral("Read_Bt")), Qt::LeftButton);
    EXPECT_FALSE(panel->findChild<QPushButton *>(QStringLiteral("Read_Bt"))->isEnabled());
    EXPECT_TRUE(prompt.shown().empty());
    delete panel;
}

TEST_P(SimPanelTest, TheDeskMakesBlanksOfEachTechnologyAndRefusesUnknownCards) {
    SimCardDesk desk(SimulatorStore(), ProgramHome::settingsPath());
    for (sim::Technology t : {sim::Technology::Sle4442, sim::Technology::T5557, sim::Technology::Mifare1k}) {
        QString error;
        const QString id = desk.createBlank(t, &error);
        ASSERT_FALSE(id.isEmpty()) << error.toStdString();
        EXPECT_FALSE(desk.memoryDump(id).isEmpty());
    }
    EXPECT_EQ(desk.cards().size(), 3u);
    QString error;
    EXPECT_FALSE(desk.place(QStringLiteral("nope"), &error));
    EXPECT_FALSE(error.isEmpty());
    folder->setSetting("Config", "LockType", "3");
    EXPECT_FALSE(desk.configuredTechnology());
    EXPECT_TRUE(desk.createBlank(&error).isEmpty());
}

TEST_P(SimPanelTest, AGuestCardReadsWithItsRoomsAndValidity) {
    SimCardDesk desk(SimulatorStore(), ProgramHome::settingsPath());
    const QString id = desk.createBlank();
    ASSERT_TRUE(desk.place(id));
    DirectCardRunner direct;
    TCardInfo info = ClearedCardInfo();
    info.Number = 1;
    info.Targets[0] = 305;
    DateTimeToCardTime(QDateTime(QDate(2031, 5, 6), QTime(14, 0)), info.StartTime);
    DateTimeToCardTime(QDateTime(QDate(2031, 5, 8), QTime(12, 0)), info.EndTime);
    ASSERT_EQ(CallMakeGuestCard(direct, info), 1);
    TCardInfo read = ClearedCardInfo();
    const int result = CallReadCard(direct, read);
    const QStringList lines = DescribeReadCard(result, read);
    EXPECT_EQ(lines.value(0), QStringLiteral("Result: 1 (rlOK)"));
    EXPECT_EQ(lines.value(2), QStringLiteral("Card kind: 4"));
    EXPECT_EQ(lines.value(3), QStringLiteral("Rooms: 305"));
    EXPECT_EQ(lines.value(4), QStringLiteral("Valid from 2031-05-06 14:00 to 2031-05-08 12:00"));
}

// The panel works on the card store, not on the lock database: one database suffices.
INSTANTIATE_TEST_SUITE_P(Db, SimPanelTest, ::testing::Values(DbKind::SQLite), pardova::test::backendName);

}  // namespace
