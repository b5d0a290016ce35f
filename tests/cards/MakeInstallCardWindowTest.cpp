// The setting-card window offscreen, on both databases, driven by the names of its controls: a
// setting card for the current row on the simulated encoder, the room type filter, the room list
// sent to a simulated hand-held with its progress, a transfer cancelled, and an operator whose
// group lost the right.
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QStandardItemModel>
#include <QTableView>

#include "Language.h"
#include "app/cards/CardService.h"
#include "app/cards/SettingCards.h"
#include "gui/base/Screenshot.h"
#include "gui/cards/MakeInstallCardForm.h"
#include "gui/operators/LogonForm.h"
#include "tests/cards/HandHeldFixture.h"
#include "tests/support/StayWindowsFixture.h"

using namespace pardova;
using namespace pardova::test;

namespace {

using Bytes8 = std::array<uint8_t, 8>;
// Eight 0xFF bytes: what the cancelled transfer is expected to leave at hand-held address 0x1FA0.
// The window writes that address first and again last, and a finished transfer leaves zeros there
// instead.
const Bytes8 kRunning{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// Adds rooms 1203 and 1204 in building 2 to the base fixture's rooms 101 to 103, both of the
// highest room type, renamed "Suite". Each test that needs the hand-held starts it.
class MakeInstallCardWindow : public StayWindows {
protected:
    // Returns early when the base set-up skipped or failed, so nothing below runs on a half-built
    // fixture.
    void SetUp() override {
        StayWindows::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // The encoder's messages as shipped.
        QFile::copy(QString::fromStdString(binDir() + "/db/EncodeMsg.ini"),
                    folder->path(QStringLiteral("db/EncodeMsg.ini")));
        // count reads a single number, here the highest room type ID, which becomes the "Suite"
        // the filter test chooses by name.
        suite = count(QStringLiteral("select max(ID) from roomtype"));
        exec(QStringLiteral("update roomtype set title = ?, price = ? where ID = ?"),
             {QStringLiteral("Suite"), 1250.5, suite});
        exec(QStringLiteral("update building set building_name = ? where building_id = ?"),
             {QStringLiteral("East wing"), 2});
        // Arguments are room, building, floor, district and type. The setting-card test reads back
        // building 2, floor 12 and district 3 for room 1203.
        addRoom(1203, 2, 12, 3, suite);
        addRoom(1204, 2, 12, 3, suite);
        // The right-revoking test takes the right away from this group ID.
        LockSystemInfo.OperatorGroupID = 0;
    }
    // Stops the hand-held before the base tear-down. stop also works when start never ran: there
    // is no thread to join and the descriptors are -1, so only the environment variables are
    // cleared.
    void TearDown() override {
        handHeld.stop();
        StayWindows::TearDown();
    }

    static QTableView *grid(QWidget *w) { return child<QTableView>(w, "RoomInfo_DBGrid"); }
    // Column 2 of the grid holds the room number, in the order the window lists the rooms.
    static QList<int> roomsListed(QWidget *w) {
        QList<int> rooms;
        const QAbstractItemModel *m = grid(w)->model();
        for (int r = 0; r < m->rowCount(); ++r)
            rooms << m->index(r, 2).data().toInt();
        return rooms;
    }
    // A room not in the list fails the test and returns from this helper only; the caller goes on.
    static void makeCurrent(QWidget *w, int room) {
        const int row = int(roomsListed(w).indexOf(room));
        ASSERT_GE(row, 0) << room;
        grid(w)->setCurrentIndex(grid(w)->model()->index(row, 0));
    }
    static QString panel(QWidget *w) { return child<QLabel>(w, "qt_progress_panel")->text(); }
    static QProgressBar *bar(QWidget *w) { return child<QProgressBar>(w, "qt_transfer_progress"); }
    static bool enabled(QWidget *w, const char *button) { return child<QPushButton>(w, button)->isEnabled(); }

    // Runs `act` on the window each time the transfer's bar moves on, while the transfer waits for it.
    static void whileSending(QWidget *w, std::function<void(int value)> act) {
        // The window is the connection's context, so the handler goes when the window is
        // destroyed. The calls happen inside the click that starts the transfer, so the results
        // are complete once click returns.
        QObject::connect(bar(w), &QProgressBar::valueChanged, w, std::move(act));
    }

    int suite = 0;
    // Started only by the tests that send to it, under ASSERT_NO_FATAL_FAILURE.
    SimHandHeld handHeld;
};

}  // namespace

TEST_P(MakeInstallCardWindow, ASettingCardForTheCurrentRow) {
    addStay(101, QStringLiteral("GUEST101"));
    placeBlank(kMifare);
    std::unique_ptr<TMakeInstallCard_Form> w(shown(new TMakeInstallCard_Form));
    // The base rooms come first, then the two rooms this fixture added.
    EXPECT_EQ(roomsListed(w.get()), (QList<int>{101, 102, 103, 1203, 1204}));
    // Occupied rooms on red, free ones on white, text black.
    const auto *model = static_cast<QStandardItemModel *>(grid(w.get())->model());
    // Row 0 is room 101, which has a stay. Row 1 is room 102, which is free.
    EXPECT_EQ(model->item(0, 0)->background().color(), QColor(Qt::red));
    EXPECT_EQ(model->item(1, 3)->background().color(), QColor(Qt::white));
    EXPECT_EQ(model->item(0, 0)->foreground().color(), QColor(Qt::black));
    EXPECT_EQ(grid(w.get())->palette().color(QPalette::Active, QPalette::Highlight), QColor(0, 0, 128));
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Building"));
    // Hidden here because DataExtension is not set; the picture test sets it to show this button.
    EXPECT_FALSE(child<QPushButton>(w.get(), "CommonDoor_Bt")->isVisible());

    makeCurrent(w.get(), 1203);
    EXPECT_EQ(field(w.get(), "Buiding_DBEdit"), QStringLiteral("2"));
    EXPECT_EQ(field(w.get(), "Floor_DBEdit"), QStringLiteral("12"));
    EXPECT_EQ(field(w.get(), "Room_DBEdit"), QStringLiteral("1203"));
    EXPECT_EQ(field(w.get(), "DBEdit1"), QStringLiteral("Suite"));
    // 1250.5 is expected with two decimals in the window's own locale, so the test does not depend
    // on the machine's decimal sign.
    EXPECT_EQ(field(w.get(), "Price_DBEdit"), w->locale().toString(1250.5, 'f', 2));
    EXPECT_EQ(field(w.get(), "CleanDistrict_DBEdit"), QStringLiteral("3"));

    type(w.get(), "CardHolderName_Edit", QStringLiteral("Installer Wu"));
    // A single information prompt means the card was written with no warning.
    click(w.get(), "MakeCard_Bt");
    ASSERT_EQ(prompt.shown().size(), 1u);
    EXPECT_EQ(prompt.shown()[0].caption, QStringLiteral("Information1"));

    DirectCardRunner runner;
    TCardInfo back = ClearedCardInfo();
    ASSERT_EQ(CallReadCard(runner, back), 1);
    // The setting card carries room 1203 as its target, building 2 as its number, floor 12 first
    // in List1 and district 3 first in List2.
    EXPECT_EQ(back.Kind[0], CardKindSetting);
    EXPECT_EQ(back.Targets[0], 1203);
    EXPECT_EQ(back.Number, 2);
    EXPECT_EQ(back.List1[0], 12);
    EXPECT_EQ(back.List2[0], 3);
    // Exactly one issue record joins room, kind, holder and the number read from the card.
    EXPECT_EQ(count(QStringLiteral("select count(*) from makecardrecord where room = ? and cardtype = ? and "
                                   "holder = ? and rom = ?"),
                    {1203, int(CardKindSetting), QStringLiteral("Installer Wu"), CardNumberText(back)}),
              1);
}

TEST_P(MakeInstallCardWindow, TheRoomTypeFilterListsOnlyThatType) {
    std::unique_ptr<TMakeInstallCard_Form> w(shown(new TMakeInstallCard_Form));
    auto *types = child<QComboBox>(w.get(), "RoomType_CB");
    // None chosen at start; each list ends with its "all" entry.
    for (const char *box : {"Buiding_CB", "Floor_CB", "RoomType_CB"})
        EXPECT_EQ(child<QComboBox>(w.get(), box)->currentIndex(), -1) << box;
    EXPECT_EQ(child<QComboBox>(w.get(), "Buiding_CB")->itemText(child<QComboBox>(w.get(), "Buiding_CB")->count() - 1),
              QStringLiteral("All buildings"));
    EXPECT_EQ(child<QComboBox>(w.get(), "Floor_CB")->itemText(child<QComboBox>(w.get(), "Floor_CB")->count() - 1),
              QStringLiteral("All floors"));
    EXPECT_EQ(types->itemText(types->count() - 1), QStringLiteral("All room types"));

    // Choosing "Suite" and querying lists only 1203 and 1204, and the detail edits follow the
    // first row.
    types->setCurrentIndex(types->findText(QStringLiteral("Suite")));
    click(w.get(), "Query_Bt");
    EXPECT_EQ(roomsListed(w.get()), (QList<int>{1203, 1204}));
    EXPECT_EQ(field(w.get(), "Room_DBEdit"), QStringLiteral("1203"));

    // The last entry is the "all" one, which lists all five rooms again.
    types->setCurrentIndex(types->count() - 1);
    click(w.get(), "Query_Bt");
    EXPECT_EQ(roomsListed(w.get()).size(), 5);
}

TEST_P(MakeInstallCardWindow, TheRoomListGoesToTheHandHeldWithItsProgress) {
    // The fake USB tree sits under the test folder, so each test gets its own device.
    ASSERT_NO_FATAL_FAILURE(handHeld.start(folder->path(QStringLiteral("usb")).toStdString()));
    std::unique_ptr<TMakeInstallCard_Form> w(shown(new TMakeInstallCard_Form));
    // From the current row on.
    makeCurrent(w.get(), 102);
    std::vector<QString> seen;
    whileSending(w.get(), [&](int value) {
        if (value == 0) return;  // the bar set back as the transfer starts
        EXPECT_TRUE(w->transferRunning());
        EXPECT_TRUE(bar(w.get())->isVisible());
        EXPECT_TRUE(child<QPushButton>(w.get(), "CancelTransfer_Bt")->isVisible());
        for (const char *b : {"MakeCard_Bt", "PDA_SetRm_Bt", "PDA_SetTime_Bt", "Query_Bt", "Close_Bt"})
            EXPECT_FALSE(enabled(w.get(), b)) << b;
        // Starting from room 102, four rooms are sent: 102, 103, 1203 and 1204.
        EXPECT_EQ(bar(w.get())->maximum(), 4);
        // At value 1 the panel already names the next room, 103. Value 4 repeats 1204, because
        // nothing follows it.
        seen.push_back(QString::number(value) + u' ' + panel(w.get()));
    });
    click(w.get(), "PDA_SetRm_Bt");

    EXPECT_EQ(seen, (std::vector<QString>{QStringLiteral("1 Sending 103"), QStringLiteral("2 Sending 1203"),
                                          QStringLiteral("3 Sending 1204"), QStringLiteral("4 Sending 1204")}));
    EXPECT_EQ(panel(w.get()), QStringLiteral("[4]Record(s) sent"));
    ASSERT_EQ(prompt.shown().size(), 1u);
    EXPECT_EQ(prompt.shown()[0].caption, QStringLiteral("Information1"));
    EXPECT_FALSE(bar(w.get())->isVisible());
    EXPECT_TRUE(enabled(w.get(), "PDA_SetRm_Bt"));

    // The sequence is 0x1FA0 first, then one 8-byte record per room from 0x1000, then the zeroed
    // end mark at 0x1020, then 0x1FA0 again.
    EXPECT_EQ(handHeld.addresses(), (std::vector<uint16_t>{0x1FA0, 0x1000, 0x1008, 0x1010, 0x1018, 0x1020, 0x1FA0}));
    const uint8_t a = 0x30, m = 0x40;  // no options in the settings file
    // Each record is building, room as two big-endian bytes, floor and district. Room 1203 is
    // 0x04B3: 4 × 256 + 179.
    EXPECT_EQ(handHeld.at(0x1000), (Bytes8{1, 0, 102, 1, 1, a, 0, m}));
    EXPECT_EQ(handHeld.at(0x1010), (Bytes8{2, 0x04, 0xB3, 12, 3, a, 0, m}));
    EXPECT_EQ(handHeld.at(0x1020), Bytes8{});
    // The closing write to 0x1FA0 leaves zeros, unlike the kRunning mark left by a cancelled
    // transfer.
    EXPECT_EQ(handHeld.at(0x1FA0), Bytes8{});

    // The time goes too.
    prompt.clear();
    // Only the prompt is checked for the time; no address is expected from it here.
    click(w.get(), "PDA_SetTime_Bt");
    ASSERT_EQ(prompt.shown().size(), 1u);
    EXPECT_EQ(prompt.shown()[0].caption, QStringLiteral("Information1"));
}

TEST_P(MakeInstallCardWindow, ACancelledTransferLeavesTheHandHeldMarkedUnfinished) {
    ASSERT_NO_FATAL_FAILURE(handHeld.start(folder->path(QStringLiteral("usb")).toStdString()));
    std::unique_ptr<TMakeInstallCard_Form> w(shown(new TMakeInstallCard_Form));
    whileSending(w.get(), [&](int value) {
        // At value 2, two records are done and the third is being sent, so this click cancels in
        // the middle of the third.
        if (value == 2) click(w.get(), "CancelTransfer_Bt");
    });
    click(w.get(), "PDA_SetRm_Bt");

    // The third entry, under way when Cancel came, is finished; nothing follows it.
    EXPECT_EQ(handHeld.addresses(), (std::vector<uint16_t>{0x1FA0, 0x1000, 0x1008, 0x1010}));
    // Neither the end mark nor the closing write to 0x1FA0 came, so the running mark stays.
    EXPECT_EQ(handHeld.at(0x1FA0), kRunning);
    ASSERT_EQ(prompt.shown().size(), 1u);
    EXPECT_EQ(prompt.shown()[0].text,
              QStringLiteral("The transfer was cancelled after 3 of 5 entries. The hand-held keeps the list marked as "
                             "unfinished: send it again before programming locks with it."));
    EXPECT_EQ(panel(w.get()), QStringLiteral("[3]Record(s) sent"));
    EXPECT_FALSE(w->transferRunning());
    EXPECT_TRUE(enabled(w.get(), "MakeCard_Bt"));
}

// 502 rooms: the first 499 go, and the operator is told which ones did not.
TEST_P(MakeInstallCardWindow, AListLongerThanTheHandHeldHoldsSaysWhatWasLeftOut) {
    // Adds 497 rooms, which with the five already there makes 502.
    for (int room = 2001; room <= 2497; ++room)
        addRoom(room, 3, 20);
    ASSERT_NO_FATAL_FAILURE(handHeld.start(folder->path(QStringLiteral("usb")).toStdString()));
    std::unique_ptr<TMakeInstallCard_Form> w(shown(new TMakeInstallCard_Form));
    ASSERT_EQ(roomsListed(w.get()).size(), 502);
    click(w.get(), "PDA_SetRm_Bt");

    // Rooms 0x1000 to 0x1F97 are 3992 bytes, which is 499 records of 8. So 101 to 1204 and then
    // 2001 to 2494 are sent, and 2495 to 2497 are left.
    EXPECT_EQ(panel(w.get()), QStringLiteral("[499]Record(s) sent"));
    ASSERT_EQ(prompt.shown().size(), 2u);
    EXPECT_EQ(prompt.shown()[0].caption, QStringLiteral("Information1"));
    EXPECT_EQ(prompt.shown()[1].text,
              QStringLiteral("3 room(s) of the list were not sent: the hand-held holds at most 499 rooms. To send "
                             "them, make room 2495 the current row and click \"Send room number\" again."));
    const std::vector<uint16_t> written = handHeld.addresses();
    ASSERT_EQ(written.size(), 499u + 3u);
    // The 499th record is at 0x1000 + 498 × 8 = 0x1F90. Room 2494 is 0x09BE: 9 × 256 + 190.
    EXPECT_EQ(handHeld.at(0x1F90), (Bytes8{3, 0x09, 0xBE, 20, 1, 0x30, 0, 0x40}));  // room 2494
    // The writes are written[0] = 0x1FA0, then the rooms in 1 to 499, this end mark, and a final
    // 0x1FA0.
    EXPECT_EQ(written[500], 0x1F98);                                                // the end mark
    EXPECT_EQ(handHeld.at(0x1FA0), Bytes8{});
}

TEST_P(MakeInstallCardWindow, AnOperatorWhoseGroupLostTheRightIsRefused) {
    ASSERT_NO_FATAL_FAILURE(handHeld.start(folder->path(QStringLiteral("usb")).toStdString()));
    placeBlank(kMifare);
    std::unique_ptr<TMakeInstallCard_Form> w(shown(new TMakeInstallCard_Form));
    // The right is removed after the window is shown, so each button must read it again when
    // clicked.
    exec(QStringLiteral("update groups set settingcard = 0 where ID = ?"), {LockSystemInfo.OperatorGroupID});
    for (const char *button : {"MakeCard_Bt", "PDA_SetRm_Bt", "PDA_SetTime_Bt"}) {
        SCOPED_TRACE(button);
        prompt.clear();
        click(w.get(), button);
        ASSERT_EQ(prompt.shown().size(), 1u);
        EXPECT_EQ(prompt.shown()[0].text, QStringLiteral("Your operator group has no right to do this."));
        EXPECT_EQ(prompt.shown()[0].icon, UserPrompt::Icon::Error);
    }
    DirectCardRunner runner;
    TCardInfo back = ClearedCardInfo();
    ASSERT_EQ(CallReadCard(runner, back), 1);
    EXPECT_EQ(back.Kind[0], CardKindBlank);
    // Not even the 0x1FA0 mark was written, so the refusal comes before the transfer starts.
    EXPECT_TRUE(handHeld.addresses().empty());
    // No card-issue row was added either.
    EXPECT_EQ(count(QStringLiteral("select count(*) from cardissue")), 0);
}

TEST_P(MakeInstallCardWindow, Pictures) {
    if (GetParam() != DbKind::SQLite) GTEST_SKIP() << "pictures are taken once";
    if (qEnvironmentVariableIsEmpty("PARDOVA_SCREENSHOTS")) GTEST_SKIP() << "PARDOVA_SCREENSHOTS is not set";
    LockSystemInfo.DataExtension = 1;  // the common-door button shows
    pictures<TMakeInstallCard_Form>(QStringLiteral("MakeInstallCard_Form"));
    ASSERT_NO_FATAL_FAILURE(handHeld.start(folder->path(QStringLiteral("usb")).toStdString()));
    for (int language : {1033, 2052}) {
        LockSystemInfo.LanguageID = language;
        // Built and dropped at once, as the special-card window's picture test does, so the
        // card-type titles are set up in the chosen language.
        delete new TLogonForm;
        std::unique_ptr<TMakeInstallCard_Form> w(shown(new TMakeInstallCard_Form));
        makeCurrent(w.get(), 101);
        // From room 101 all five rooms go, and the screenshot is taken mid-transfer at the third
        // step.
        whileSending(w.get(), [&, language](int value) {
            if (value == 3) saveScreenshot(w.get(), QStringLiteral("MakeInstallCard_Form-sending-%1").arg(language));
        });
        click(w.get(), "PDA_SetRm_Bt");
        saveScreenshot(w.get(), QStringLiteral("MakeInstallCard_Form-sent-%1").arg(language));
    }
    // Puts the language back to 1033 for the tests that run after this one.
    LockSystemInfo.LanguageID = 1033;
}

// Each test runs once on SQLite and once on PostgreSQL.
INSTANTIATE_TEST_SUITE_P(Backends, MakeInstallCardWindow, ::testing::Values(DbKind::SQLite, DbKind::PostgreSQL),
                         backendName);
