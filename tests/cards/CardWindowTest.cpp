// A guest's card through the windows, as the front desk handles it: issued in the check-in
// window, read and cancelled in the card window, checked out with the card; on contact and on
// Mifare cards, on both databases.
#include <QCheckBox>
#include <QLabel>
#include <QLocale>
#include <QTableView>

#include "app/cards/CardIssue.h"
#include "app/cards/CardReading.h"
#include "gui/MainWindow.h"
#include "gui/base/RadioGroup.h"
#include "gui/cards/CheckCardForm.h"
#include "gui/cards/PendingCardsForm.h"
#include "gui/operators/LogonForm.h"
#include "gui/stays/GuestLeaveForm.h"
#include "gui/stays/GuestQuickInForm.h"
#include "tests/support/StayWindowsFixture.h"

using namespace pardova;
using namespace pardova::test;

namespace {

// Helpers that drive a guest card through the check-in, card and check-out windows. The database,
// the scripted prompt and the simulated encoder come from StayWindows.
class CardWindow : public StayWindows {
protected:
    // Issues one guest card for the rooms through the check-in window; its card number.
    QString checkIn(const QList<int> &rooms, bool lossReport) {
        std::unique_ptr<TGuestQuickIn_Form> in(shown(new TGuestQuickIn_Form));
        in->setRooms(rooms);
        type(in.get(), "E_H_GQI", QStringLiteral("Ada Lin"));
        child<QCheckBox>(in.get(), "CB_eO_GQI")->setChecked(lossReport);
        click(in.get(), "Confirm_Bt");
        // Ordered newest by ID, so repeated check-ins in one test return the latest card.
        return scalar(QStringLiteral("select rom from makecardrecord order by ID desc")).toString();
    }
    // Removes stays and card records so each pass of a loop starts with no earlier rows.
    void clearStays() {
        exec(QStringLiteral("delete from guestinrecord"));
        exec(QStringLiteral("delete from makecardrecord"));
    }
    // A card time as the window writes it for an English-speaking operator.
    static QString shownTime(const QDateTime &t) {
        const QLocale l(QLocale::English, QLocale::UnitedStates);
        return l.toString(t.date(), QLocale::ShortFormat) + u' ' + l.toString(t.time(), QLocale::ShortFormat);
    }
    // Check-in into 101 and 102, the board showing them taken, the card read, check-out with it.
    void stayFromTheMenus() {
        // The main window is shown and exposed so its board and menu actions work as they do at
        // the desk.
        std::unique_ptr<TMainForm> main(new TMainForm);
        main->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
        // Menu items are found as QAction objects by name and triggered as if chosen.
        auto trigger = [&](const char *item) { main->findChild<QAction *>(QLatin1String(item))->trigger(); };
        // Board rows whose active stay is on the card.
        auto roomsOnBoard = [&](const QString &rom) {
            QList<int> rooms;
            const RoomBoardModel *board = main->boardModel();
            for (int r = 0; r < board->rowCount(); ++r) {
                // Column 7 of the board holds the card number of the row's active stay.
                if (board->index(r, 7).data().toString() == rom) rooms << board->roomAt(r);
            }
            return rooms;
        };

        // Each handler is registered before its menu item is triggered. It works the modal window
        // and then closes it.
        onModal("GuestQuickIn_Form", [&](QWidget *w) {
            static_cast<TGuestQuickIn_Form *>(w)->setRooms({101, 102});
            type(w, "E_H_GQI", QStringLiteral("Ada Lin"));
            click(w, "Confirm_Bt");
            w->close();
        });
        trigger("CheckIn_Menu");
        // After clearStays, the only card record is the one this check-in just wrote.
        const QString rom = scalar(QStringLiteral("select rom from makecardrecord")).toString();
        ASSERT_FALSE(rom.isEmpty());
        // The board is waited on for up to 10000 ms rather than read at once, until both rooms
        // show the card.
        EXPECT_TRUE(QTest::qWaitFor([&] { return roomsOnBoard(rom) == QList<int>{101, 102}; }, 10000));

        QString roomsRead, holder;
        onModal("CheckCardForm", [&](QWidget *w) {
            click(w, "ReadCard_Bt");
            roomsRead = field(w, "RoomNo_Edit");
            holder = field(w, "CardHolder_Edit");
            w->close();
        });
        trigger("A_CheckCard");
        // Rooms read from the card are listed as number, space, comma: "101 ,102 ".
        EXPECT_EQ(roomsRead, QStringLiteral("101 ,102 "));
        EXPECT_EQ(holder, QStringLiteral("Ada Lin"));

        onModal("GuestLeave_Form", [&](QWidget *w) {
            // The answer is queued before the button, so the check-out question gets OK.
            prompt.answerOkCancel(true);
            click(w, "CardConfirm_Bt");
            w->close();
        });
        trigger("CheckOut_Menu");
        // No open stay remains, and the board rows for the card clear too.
        EXPECT_EQ(count(QStringLiteral("select count(*) from guestinrecord where enoverride = 0")), 0);
        EXPECT_TRUE(QTest::qWaitFor([&] { return roomsOnBoard(rom).isEmpty(); }, 10000));
    }
    // Index of the selected override choice. It is -1 when no choice is selected, as after reading
    // a blank card.
    static int overrideShown(QWidget *w) { return child<RadioGroup>(w, "Override_RG")->itemIndex(); }
    static bool enabled(QWidget *w, const char *button) { return child<QPushButton>(w, button)->isEnabled(); }
};

// The same flow runs for a contact card and a Mifare card. Each pass clears the rows and lays a
// new blank.
TEST_P(CardWindow, CheckInReadTheCardAndCheckOutWithIt) {
    for (const CardTech &t : {kContact, kMifare}) {
        SCOPED_TRACE(t.name);
        clearStays();
        placeBlank(t);
        // An open stay in 102 on another card. The check-in sets its enoverride to 1.
        addStay(102, QStringLiteral("EARLIER1"));

        prompt.clear();
        // true ticks the loss-report box, which the card window later shows as override choice 0.
        const QString rom = checkIn({101, 102}, true);
        ASSERT_FALSE(rom.isEmpty());
        EXPECT_EQ(count(QStringLiteral("select count(*) from guestinrecord where rom = 'EARLIER1' and enoverride = 1")),
                  1);
        EXPECT_EQ(count(QStringLiteral("select count(*) from makecardrecord")), 1);
        EXPECT_EQ(scalar(QStringLiteral("select explain from makecardrecord")).toString(),
                  QStringLiteral("Rooms: 101,102"));
        // One open stay per room on the new card.
        EXPECT_EQ(count(QStringLiteral("select count(*) from guestinrecord where rom = ? and enoverride = 0"), {rom}),
                  2);
        // The stay's times are what the card window must show as the start and end.
        const QDateTime in =
            scalar(QStringLiteral("select guestintime from guestinrecord where rom = ?"), {rom}).toDateTime();
        const QDateTime out =
            scalar(QStringLiteral("select guestleavetime from guestinrecord where rom = ?"), {rom}).toDateTime();

        // The card window shows what the card carries.
        std::unique_ptr<TCheckCardForm> card(shown(new TCheckCardForm));
        // Register stays off until a card with data has been read.
        EXPECT_FALSE(enabled(card.get(), "Register_Bt"));
        click(card.get(), "ReadCard_Bt");
        EXPECT_EQ(field(card.get(), "Rom_Edit"), rom);
        EXPECT_EQ(field(card.get(), "RoomNo_Edit"), QStringLiteral("101 ,102 "));
        EXPECT_EQ(field(card.get(), "CardHolder_Edit"), QStringLiteral("Ada Lin"));
        EXPECT_EQ(field(card.get(), "CardType_Edit"), GetCardTypeTitle(4));
        EXPECT_EQ(field(card.get(), "StartTime_Edit"), shownTime(in));
        EXPECT_EQ(field(card.get(), "EndTime_Edit"), shownTime(out));
        EXPECT_EQ(field(card.get(), "Floor_Edit"), QStringLiteral("1"));
        EXPECT_EQ(overrideShown(card.get()), 0);  // the loss report applies
        EXPECT_TRUE(enabled(card.get(), "Register_Bt"));

        // Check-out with the card: the question names both rooms, one leave time for both.
        prompt.clear();
        std::unique_ptr<TGuestLeave_Form> leave(shown(new TGuestLeave_Form));
        prompt.answerOkCancel(true);
        click(leave.get(), "CardConfirm_Bt");
        ASSERT_FALSE(prompt.shown().empty());
        EXPECT_EQ(prompt.shown().front().text, QStringLiteral("Close the stays of rooms 101,102?"));
        EXPECT_EQ(count(QStringLiteral("select count(*) from guestinrecord where enoverride = 0")), 0);
        // Both stays share a single leave time.
        EXPECT_EQ(count(QStringLiteral("select count(distinct leavetime) from guestinrecord where rom = ?"), {rom}), 1);

        // The card is blank now: its number, nothing more, nothing to cancel.
        click(card.get(), "ReadCard_Bt");
        EXPECT_EQ(field(card.get(), "Rom_Edit"), rom);
        EXPECT_EQ(field(card.get(), "CardType_Edit"), QString());
        EXPECT_EQ(field(card.get(), "StartTime_Edit"), QString());
        EXPECT_EQ(field(card.get(), "RoomNo_Edit"), QString());
        // A blank card selects no override choice, and Register goes off again.
        EXPECT_EQ(overrideShown(card.get()), -1);
        EXPECT_FALSE(enabled(card.get(), "Register_Bt"));
    }
}

// A Mifare check-in with common data in sector 2 and Lift set to 1 writes common data to the card.
// The card is then cancelled three ways, and only OK to both questions clears it.
TEST_P(CardWindow, CancellingACardChecksOutItsStaysAndClearsItsCommonData) {
    placeBlank(kMifare);
    folder->setSetting("Config", "M1CommonDataSector", "2");
    LockSystemInfo.Lift = 1;
    const QString rom = checkIn({101}, false);
    ASSERT_FALSE(rom.isEmpty());
    // Index 0 holds the sector to read, 2, as in the setting above. The read fills the data from
    // index 1.
    int16_t written[49] = {2};
    ASSERT_EQ(M1ReadCommonData(written), 1);
    // A non-zero first data byte shows the check-in wrote common data.
    EXPECT_EQ(written[1], 119);

    std::unique_ptr<TCheckCardForm> card(shown(new TCheckCardForm));
    click(card.get(), "ReadCard_Bt");
    ASSERT_TRUE(enabled(card.get(), "Register_Bt"));
    struct Step {
        const char *name;
        std::vector<bool> answers;  // the cancel question, then the check-out question
        bool cancelled;
    };
    // Cancel at the first question stops everything. OK and then Cancel at the check-out question
    // keeps both the stay and the card. OK twice cancels the card.
    const Step steps[] = {{"cancel answered with Cancel", {false}, false},
                          {"stays kept", {true, false}, false},
                          {"cancelled", {true, true}, true}};
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        prompt.clear();
        for (bool a : s.answers)
            prompt.answerOkCancel(a);
        click(card.get(), "Register_Bt");
        EXPECT_EQ(prompt.shown().front().text,
                  QStringLiteral("Cancel this card? It will be cleared, and the stays it opens will be checked out."));
        EXPECT_EQ(prompt.shown().front().caption, QStringLiteral("Cancel card"));
        // Only a full cancel closes the single open stay and marks the card's record with
        // cardstatus 1.
        EXPECT_EQ(count(QStringLiteral("select count(*) from guestinrecord where enoverride = 0")),
                  s.cancelled ? 0 : 1);
        EXPECT_EQ(count(QStringLiteral("select count(*) from makecardrecord where rom = ? and cardstatus = 1"), {rom}),
                  s.cancelled ? 1 : 0);
        // The window shows the card as it now is.
        EXPECT_EQ(field(card.get(), "CardType_Edit").isEmpty(), s.cancelled);
        // Register stays enabled until the card is cancelled, so the next step can press it again.
        EXPECT_EQ(enabled(card.get(), "Register_Bt"), !s.cancelled);
    }
    int16_t cleared[49] = {2};
    ASSERT_EQ(M1ReadCommonData(cleared), 1);
    // The data bytes are cleared (the card library writes the hotel code into 28 to 31 itself).
    EXPECT_EQ(std::vector<int16_t>(cleared + 1, cleared + 27), std::vector<int16_t>(26, 0));
    EXPECT_EQ(std::vector<int16_t>(cleared + 32, cleared + 44), std::vector<int16_t>(12, 0));
}

// With no card on the encoder, the check-in stops at the encoder. One prompt carries the encoder's
// answer, and no stay row is written.
TEST_P(CardWindow, AnEncoderFailureWritesNothing) {
    placeBlank(kContact);
    removeCard();
    prompt.clear();
    // Nothing was recorded, so checkIn's query gives an empty number.
    EXPECT_EQ(checkIn({101, 102}, true), QString());
    EXPECT_EQ(prompt.shown().size(), 1u);  // the encoder's answer
    EXPECT_EQ(count(QStringLiteral("select count(*) from guestinrecord")), 0);
}

// With DataExtension on and the default common doors set, the check-in card enables doors 1, 3 and
// 16 in the common-door window.
TEST_P(CardWindow, TheCardsCommonDoorsAreShown) {
    if (GetParam() != DbKind::SQLite) GTEST_SKIP() << "the common-door window is tested on both elsewhere";
    LockSystemInfo.DataExtension = 1;
    folder->setSetting("Default Common doors", "D0", "5");
    folder->setSetting("Default Common doors", "D1", "128");
    placeBlank(kContact);
    ASSERT_FALSE(checkIn({101}, false).isEmpty());

    std::unique_ptr<TCheckCardForm> card(shown(new TCheckCardForm));
    click(card.get(), "ReadCard_Bt");
    ASSERT_TRUE(enabled(card.get(), "CommonDoor_Bt"));
    QList<int> shownDoors;
    onModal("CommonDoor_Form", [&](QWidget *w) {
        // Read while the window is still open and before it is closed, from the enabled rows of
        // commondoor.
        QSqlQuery q = RunQuery(QStringLiteral("select ID from commondoor where enabled = 1 order by ID"));
        while (q.next())
            shownDoors << q.value(0).toInt();
        w->close();
    });
    click(card.get(), "CommonDoor_Bt");
    EXPECT_EQ(shownDoors, (QList<int>{1, 3, 16}));
}

// Staff cards are written straight through the library's make functions, and the card window reads
// them. The label, building box and times differ by type, and only the district card offers common
// doors.
TEST_P(CardWindow, StaffCardsShowTheirOwnFields) {
    if (GetParam() != DbKind::SQLite) GTEST_SKIP() << "the display does not depend on the database";
    using MakeFn = int16_t (*)(int16_t *, void *, int16_t, int16_t *, int16_t *, int16_t *, int16_t, int16_t *,
                               int16_t *, int16_t *, int16_t *);
    // Both make functions share MakeFn's signature, so one case table can hold either of them.
    struct Case {
        const char *name;
        MakeFn make;
        std::array<int16_t, 4> list1, list2;
        QString label, building;
        QString start;  // part of the start shown
        QString end;
        bool doors;
    };
    const QDateTime end(QDate(2024, 5, 1), QTime(12, 0));
    const Case cases[] = {
        // A time card: its start with the seconds, no end, no common doors.
        {"time card",
         MakeTimeCard,
         {},
         {},
         QStringLiteral("Building:"),
         QString(),
         QStringLiteral("2:05:33"),
         QString(),
         false},
        {"district card",
         MakeCleanDistrictCard,
         {},
         {2, 0, 4, 0},
         QStringLiteral("Group:"),
         QStringLiteral("2 ,4 "),
         shownTime(QDateTime(QDate(2024, 4, 9), QTime(14, 5))),
         shownTime(end),
         true},
    };
    std::unique_ptr<TCheckCardForm> card(shown(new TCheckCardForm));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        placeBlank(kContact);
        TCardInfo i = ClearedCardInfo();
        std::copy(c.list1.begin(), c.list1.end(), i.List1);
        std::copy(c.list2.begin(), c.list2.end(), i.List2);
        i.Override = 1;
        // The start carries 33 seconds. The time card shows them; the district card is compared
        // with shownTime, which shows no seconds.
        const int16_t start[6] = {2024, 4, 9, 14, 5, 33};
        std::copy(start, start + 6, i.StartTime);
        DateTimeToCardTime(end, i.EndTime);
        // Written directly to the card with no database record, so the window shows only what the
        // card itself holds. 1 is the success result.
        ASSERT_EQ(c.make(i.CardSn, i.Reserve1, 0, i.List1, i.List2, i.Targets, i.Override, i.Kind, i.TimeWindow,
                         i.StartTime, i.EndTime),
                  1);
        click(card.get(), "ReadCard_Bt");
        EXPECT_EQ(child<QLabel>(card.get(), "Label8")->text(), c.label);
        EXPECT_EQ(field(card.get(), "Building_Edit"), c.building);
        EXPECT_TRUE(field(card.get(), "StartTime_Edit").contains(c.start))
            << field(card.get(), "StartTime_Edit").toStdString();
        EXPECT_EQ(field(card.get(), "EndTime_Edit"), c.end);
        EXPECT_EQ(overrideShown(card.get()), 1);
        EXPECT_EQ(enabled(card.get(), "CommonDoor_Bt"), c.doors);
        EXPECT_TRUE(enabled(card.get(), "Register_Bt"));
    }

    // No card on the encoder: the failure is shown and the boxes keep what they showed.
    removeCard();
    prompt.clear();
    click(card.get(), "ReadCard_Bt");
    EXPECT_EQ(prompt.shown().size(), 1u);
    // The building box still shows the district card's "2 ,4 " from the last successful read.
    EXPECT_EQ(field(card.get(), "Building_Edit"), QStringLiteral("2 ,4 "));
}

// The card window opens from the check-in window's BitBtn1 and from both main-window menu items.
TEST_P(CardWindow, OpenedFromTheMainWindowAndFromTheCheckIn) {
    if (GetParam() != DbKind::SQLite) GTEST_SKIP() << "no database work";
    std::unique_ptr<TGuestQuickIn_Form> in(shown(new TGuestQuickIn_Form));
    bool opened = false;
    onModal("CheckCardForm", [&](QWidget *w) {
        opened = true;
        w->close();
    });
    click(in.get(), "BitBtn1");
    EXPECT_TRUE(opened);
    in.reset();

    auto *main = new TMainForm;
    // opened is reset and a new handler registered before each item is triggered.
    for (const char *item : {"MenuItem101", "A_CheckCard"}) {
        SCOPED_TRACE(item);
        opened = false;
        onModal("CheckCardForm", [&](QWidget *w) {
            opened = true;
            w->close();
        });
        main->findChild<QAction *>(QLatin1String(item))->trigger();
        EXPECT_TRUE(opened);
    }
    delete main;
}

// What a desk does all day, from the main window's menus: a guest into two rooms, the board
// showing them taken, the card read, the guest out with the card.
TEST_P(CardWindow, AStayFromTheMenus) {
    // The whole flow runs once per language. clearStays and a new blank card keep the passes
    // apart.
    LockSystemInfo.OperatorGroupID = 0;
    for (int language : {1033, 2052}) {
        SCOPED_TRACE(language);
        LockSystemInfo.LanguageID = language;
        clearStays();
        placeBlank(kMifare);
        stayFromTheMenus();
    }
}

// A card a desk wrote and did not record (it stopped in between) is offered at start-up; laid on
// the encoder it is recorded from the window, with its stay.
TEST_P(CardWindow, ACardWrittenButNotRecordedIsOfferedAndRecorded) {
    placeBlank(kContact);
    // BeginCardIssue stores the plan and returns its id. Because the issue is never finished, the
    // plan stays pending after the card is written below.
    IssuePlan plan;
    plan.operation = QStringLiteral("checkin");
    plan.rooms = {101};
    plan.holder = plan.guestName = QStringLiteral("Ada Lin");
    plan.start = QDateTime(QDate::currentDate(), QTime(14, 0));
    plan.end = plan.start.addDays(1);
    plan.recordStays = true;
    plan.makeUser = QStringLiteral("SYSTEM");
    const std::optional<int> id = BeginCardIssue(plan, {});
    ASSERT_TRUE(id);
    TCardInfo card = ClearedCardInfo();
    card.Targets[0] = 101;
    card.Override = 1;
    DateTimeToCardTime(plan.start, card.StartTime);
    DateTimeToCardTime(plan.end, card.EndTime);
    DirectCardRunner runner;
    ASSERT_EQ(CallMakeGuestCard(runner, card), 1);  // and then the desk stopped

    int rowsShown = -1;
    // The pending window lists the one plan. Record writes the card's stays and reports it in a
    // single prompt.
    onModal("PendingCards_Form", [&](QWidget *w) {
        rowsShown = w->findChild<QTableView *>(QStringLiteral("Pending_Grid"))->model()->rowCount();
        prompt.clear();
        click(w, "Record_Bt");
        w->close();
    });
    OfferPendingCards(nullptr);
    EXPECT_EQ(rowsShown, 1);
    ASSERT_EQ(prompt.shown().size(), 1u);
    EXPECT_EQ(prompt.shown()[0].text, QStringLiteral("The card has been recorded, with its stays."));
    // Recording removes the plan from the pending issues.
    EXPECT_TRUE(PendingCardIssues().isEmpty());
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from guestinrecord where room = 101 and enoverride = 0")).toInt(),
              1);
    // Nothing pending: nothing is shown.
    prompt.clear();
    OfferPendingCards(nullptr);
    EXPECT_TRUE(prompt.shown().empty());
}

TEST_P(CardWindow, Pictures) {
    if (qEnvironmentVariableIsEmpty("PARDOVA_SCREENSHOTS")) GTEST_SKIP() << "PARDOVA_SCREENSHOTS is not set";
    if (GetParam() != DbKind::SQLite) GTEST_SKIP() << "pictures are taken once";
    placeBlank(kContact);
    const QString rom = checkIn({101, 102}, true);
    for (int language : {1033, 2052}) {
        LockSystemInfo.LanguageID = language;
        TLogonForm().InitData();  // the card type titles in the operator's language, as at logon
        std::unique_ptr<TCheckCardForm> card(shown(new TCheckCardForm));
        click(card.get(), "ReadCard_Bt");
        saveScreenshot(card.get(), QStringLiteral("CheckCardForm-%1").arg(language));
    }
    // An issue left pending, as the window lists it.
    IssuePlan plan;
    plan.operation = QStringLiteral("checkin");
    plan.rooms = {103};
    plan.holder = QStringLiteral("Ada Lin");
    plan.end = QDateTime::currentDateTime().addDays(1);
    ASSERT_TRUE(BeginCardIssue(plan, {}));
    for (int language : {1033, 2052}) {
        LockSystemInfo.LanguageID = language;
        std::unique_ptr<TPendingCards_Form> pending(shown(new TPendingCards_Form));
        saveScreenshot(pending.get(), QStringLiteral("PendingCards_Form-%1").arg(language));
    }
    // LanguageID is global, so it is set back to 1033 after the pictures.
    LockSystemInfo.LanguageID = 1033;
}

}  // namespace

// Each test runs on SQLite and on PostgreSQL. Tests that do not depend on the database skip the
// PostgreSQL run.
INSTANTIATE_TEST_SUITE_P(Backends, CardWindow, ::testing::Values(DbKind::SQLite, DbKind::PostgreSQL), backendName);
