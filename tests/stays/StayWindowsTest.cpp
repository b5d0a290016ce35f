// The check-in and check-out windows, offscreen, on both databases, driven by the names of
// their controls, with cards on the simulated encoder.
#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QSpinBox>
#include <QTableView>
#include <QTimeEdit>
#include <QToolButton>

#include "Tarvik.h"
#include "app/cards/CardReading.h"
#include "app/cards/CardService.h"
#include "gui/stays/GuestChangeValidDateForm.h"
#include "gui/stays/GuestLeaveForm.h"
#include "gui/stays/GuestQuickInForm.h"
#include "tests/support/RoomChangeWatch.h"
#include "tests/support/StayWindowsFixture.h"

using namespace pardova;
using namespace pardova::test;

namespace {

// Setting two rooms must also tick the more-rooms box, or the second room would not be carried. A
// single prompt after Confirm means the blank card was written without any question, and its one
// issue record lists both rooms. The window is deleted by hand before check-out, so the check-out
// window starts from what check-in left in the database.
TEST_P(StayWindows, CheckInIssuesACardForTwoRoomsAndCheckOutWithTheCardClosesThem) {
    placeBlank();
    auto *in = shown(new TGuestQuickIn_Form);
    in->setRooms({101, 102});
    EXPECT_TRUE(child<QCheckBox>(in, "MoreRoom_CB")->isChecked());
    type(in, "E_H_GQI", QStringLiteral("Ada Lin"));
    type(in, "GuestCode_Edit", QStringLiteral("X123"));
    // The watch is made just before Confirm, so what it sees comes from this check-in and not from
    // opening the window.
    test::RoomChangeWatch rooms;
    click(in, "Confirm_Bt");
    EXPECT_TRUE(rooms.seen());
    ASSERT_EQ(prompt.shown().size(), 1u);  // the encoder's result
    // The card number in the issue record links the card to its stays; the two open stays are
    // matched by it below.
    const QString rom = scalar(QStringLiteral("select rom from makecardrecord")).toString();
    ASSERT_FALSE(rom.isEmpty());
    EXPECT_EQ(count(QStringLiteral("select count(*) from makecardrecord")), 1);
    EXPECT_EQ(scalar(QStringLiteral("select explain from makecardrecord")).toString(),
              QStringLiteral("Rooms: 101,102"));
    // One open stay (enoverride 0) per room, both carrying the same card number and the guest's
    // name and ID.
    EXPECT_EQ(count(QStringLiteral("select count(*) from guestinrecord where rom = ? and enoverride = 0 and "
                                   "guestname = ? and guestid = ? and room in (101, 102)"),
                    {rom, QStringLiteral("Ada Lin"), QStringLiteral("X123")}),
              2);
    delete in;

    // Check-in's prompts are dropped so that front() and back() below are check-out's question and
    // result.
    prompt.clear();
    auto *out = shown(new TGuestLeave_Form);
    EXPECT_EQ(rows(out), 2);
    // The queued OK answers the close question that check-out asks before it clears the card.
    prompt.answerOkCancel(true);
    click(out, "CardConfirm_Bt");
    ASSERT_FALSE(prompt.shown().empty());
    EXPECT_EQ(prompt.shown().front().text, QStringLiteral("Close the stays of rooms 101,102?"));
    EXPECT_EQ(prompt.shown().back().text, QStringLiteral("The guest has checked out and the card has been cleared."));
    EXPECT_EQ(prompt.shown().back().caption, QStringLiteral("Check-out with card"));
    EXPECT_EQ(activeStays(), 0);
    EXPECT_EQ(rows(out), 0);
    // Reading the card back with a runner of its own shows what is left on the encoder after
    // check-out; kind 20 is the blank card.
    DirectCardRunner runner;
    TCardInfo after = ClearedCardInfo();
    ASSERT_EQ(CallReadCard(runner, after), 1);
    EXPECT_EQ(after.Kind[0], 20);  // blank

    // A blank card is no guest card: nothing more happens.
    prompt.clear();
    // This stay carries the blank card's own number, so check-out must still refuse by the card's
    // kind even though the number matches an open stay.
    addStay(103, rom);
    // Query refreshes the list so the new stay is in it before the card button is pressed.
    click(out, "Query_Bt");
    click(out, "CardConfirm_Bt");
    ASSERT_EQ(prompt.shown().size(), 1u);
    EXPECT_EQ(prompt.shown()[0].text, QStringLiteral("This is not a guest card."));
    // The refused card leaves the stay open.
    EXPECT_EQ(activeStays(), 1);
}

TEST_P(StayWindows, TheLossReportClosesEarlierStaysAndAWrittenCardIsClearedOnlyOnRequest) {
    placeBlank();
    // An earlier open stay on room 102 under another card number, for the loss report to close.
    addStay(102, QStringLiteral("EARLIER1"));
    auto *in = shown(new TGuestQuickIn_Form);
    in->setRooms({101, 102});
    // The loss-report box is clicked as a user would click it and then checked, so the window's
    // own handling of the click runs.
    QTest::mouseClick(child<QCheckBox>(in, "CB_eO_GQI"), Qt::LeftButton);
    ASSERT_TRUE(child<QCheckBox>(in, "CB_eO_GQI")->isChecked());
    click(in, "Confirm_Bt");
    // Only the earlier stay is closed; the two new stays stay open beside it.
    EXPECT_EQ(count(QStringLiteral("select count(*) from guestinrecord where rom = ? and enoverride = 1"),
                    {QStringLiteral("EARLIER1")}),
              1);
    EXPECT_EQ(activeStays(), 2);
    EXPECT_EQ(count(QStringLiteral("select count(*) from makecardrecord")), 1);

    // The card on the encoder now holds the guest card: the window asks before clearing it.
    prompt.clear();
    // Cancel is queued for the question about the written card: nothing may be cleared or
    // recorded.
    prompt.answerOkCancel(false);
    click(in, "Confirm_Bt");
    ASSERT_EQ(prompt.shown().size(), 1u);
    EXPECT_EQ(prompt.shown()[0].kind, ScriptedPrompt::Shown::Kind::OkCancel);
    EXPECT_EQ(prompt.shown()[0].text,
              QStringLiteral("The card on the encoder is not blank. Clear it and write the guest card?"));
    EXPECT_EQ(prompt.shown()[0].caption, QStringLiteral("Check-in"));
    // Still only the first writing's record.
    EXPECT_EQ(count(QStringLiteral("select count(*) from makecardrecord")), 1);

    prompt.clear();
    prompt.answerOkCancel(true);
    click(in, "Confirm_Bt");
    EXPECT_EQ(prompt.shown().size(), 2u);  // the question, then the encoder's result
    // The same card is written again, so its number stays the same across both writings.
    EXPECT_EQ(count(QStringLiteral("select count(distinct rom) from makecardrecord")), 1);
    EXPECT_EQ(activeStays(), 2);  // the loss report closed the first writing's stays again
}

TEST_P(StayWindows, CheckInRefusesAnOccupiedOrMissingRoomWithoutACard) {
    // Room 102 is occupied for every case; each case must leave this one stay as the only open
    // one.
    addStay(102, QStringLiteral("0000ABCD"));
    struct Case {
        int language;
        QList<int> rooms;
        QString message;
        QString caption;
    };
    // English (1033) and Chinese (2052) texts; only the occupied room uses the "Check-in" caption,
    // the other refusals use "Info" or its Chinese form.
    const Case cases[] = {
        {1033, {101, 102}, QStringLiteral("This room is occupied: 102"), QStringLiteral("Check-in")},
        {1033, {101, 999}, QStringLiteral("Invalid room :999"), QStringLiteral("Info")},
        {1033, {}, QStringLiteral("Please input room number!"), QStringLiteral("Info")},
        // A card carries 16-bit room numbers: a larger one is refused, not written as another room.
        {1033,
         {101, 40000},
         QStringLiteral("Invalid room :40000 (a card carries room numbers up to 32767)"),
         QStringLiteral("Info")},
        // A Chinese desk reads them in Chinese.
        {2052, {101, 999}, QStringLiteral("无效房号：999"), QStringLiteral("提示")},
        {2052, {}, QStringLiteral("请输入房号！"), QStringLiteral("提示")},
        {2052, {101, 40000}, QStringLiteral("无效房号：40000（卡片只能记录到 32767 的房号）"), QStringLiteral("提示")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        // The language is a global setting, read when each window is made, so it is set before the
        // window of each case.
        LockSystemInfo.LanguageID = c.language;
        prompt.clear();
        auto *in = shown(new TGuestQuickIn_Form);
        in->setRooms(c.rooms);
        click(in, "Confirm_Bt");
        ASSERT_EQ(prompt.shown().size(), 1u);
        EXPECT_EQ(prompt.shown()[0].text, c.message);
        EXPECT_EQ(prompt.shown()[0].caption, c.caption);
        // A refusal writes no card record and opens no stay.
        EXPECT_EQ(count(QStringLiteral("select count(*) from makecardrecord")), 0);
        EXPECT_EQ(activeStays(), 1);
        delete in;
    }
    // The global language is put back to English so that tests run after this one see English
    // texts.
    LockSystemInfo.LanguageID = 1033;
}

TEST_P(StayWindows, CheckOutWithoutCardClosesTheChosenStaysAndTheFilterNarrowsTheList) {
    addStay(101, QStringLiteral("00000001"));
    addStay(102, QStringLiteral("00000002"));
    addStay(103, QStringLiteral("00000003"));
    auto *out = shown(new TGuestLeave_Form);
    EXPECT_EQ(rows(out), 3);

    // Only digits reach the room filter.
    type(out, "Room_Edit", QStringLiteral("1x0a1"));
    // "1x0a1" is typed but only its digits stay, giving "101".
    EXPECT_EQ(field(out, "Room_Edit"), QStringLiteral("101"));
    click(out, "Query_Bt");
    EXPECT_EQ(rows(out), 1);
    // The label shows the room of the current row.
    EXPECT_EQ(child<QLabel>(out, "DBText1")->text(), QStringLiteral("101"));
    // An empty filter brings all three stays back.
    type(out, "Room_Edit", QString());
    click(out, "Query_Bt");
    ASSERT_EQ(rows(out), 3);

    // The navigator moves the row shown in red.
    const std::pair<const char *, QString> moves[] = {
        {"Last_NavBt", QStringLiteral("103")},  {"Prior_NavBt", QStringLiteral("102")},
        {"Next_NavBt", QStringLiteral("103")},  {"Next_NavBt", QStringLiteral("103")},
        {"First_NavBt", QStringLiteral("101")}, {"Prior_NavBt", QStringLiteral("101")}};
    for (const auto &[button, room] : moves) {
        QTest::mouseClick(child<QToolButton>(out, button), Qt::LeftButton);
        EXPECT_EQ(child<QLabel>(out, "DBText1")->text(), room) << button;
    }

    auto *grid = child<QTableView>(out, "GuestInRecord_DBGrid");
    grid->clearSelection();
    // Row 2 (103) is selected before row 0 (101); the message lists 103 first, so the rooms come
    // in selection order, not list order.
    grid->selectionModel()->select(grid->model()->index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    grid->selectionModel()->select(grid->model()->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    click(out, "NoCardConfirm_Bt");
    ASSERT_EQ(prompt.shown().size(), 1u);
    EXPECT_EQ(prompt.shown()[0].text, QStringLiteral("Checked out without card. Rooms: 103,101"));
    EXPECT_EQ(prompt.shown()[0].caption, QStringLiteral("Check-out without card"));
    // Only the unselected stay of 102 is left open, in the database and in the list.
    EXPECT_EQ(activeStays(), 1);
    EXPECT_EQ(rows(out), 1);
    EXPECT_EQ(count(QStringLiteral("select count(*) from guestinrecord where enoverride = 0 and room = 102")), 1);
}

TEST_P(StayWindows, CheckInSetUpDayCountAndRoomFields) {
    // Nothing here touches the database, so it runs on one backend only.
    if (GetParam() != DbKind::SQLite) GTEST_SKIP() << "no database work";
    LockSystemInfo.DayCount = 2;
    LockSystemInfo.LeaveTime = QTime(11, 30);
    // unique_ptr deletes the window at the end of the test.
    std::unique_ptr<TGuestQuickIn_Form> w(shown(new TGuestQuickIn_Form));
    auto *days = child<QSpinBox>(w.get(), "SpinEdit4");
    auto *from = child<QDateEdit>(w.get(), "SD_GQI_Dtp");
    auto *to = child<QDateEdit>(w.get(), "ED_GQI_Dtp");
    // The day count and the check-out date start from the settings: 2 nights from today, with the
    // leave time of 11:30.
    EXPECT_EQ(days->value(), 2);
    EXPECT_EQ(from->date(), QDate::currentDate());
    EXPECT_EQ(to->date(), QDate::currentDate().addDays(2));
    EXPECT_EQ(child<QTimeEdit>(w.get(), "ET_GQI_Dtp")->time(), QTime(11, 30));
    // The guest code field starts at "1".
    EXPECT_EQ(field(w.get(), "GuestCode_Edit"), QStringLiteral("1"));

    const QDate start(2004, 4, 9);
    from->setDate(start);
    struct Step {
        int nights;  // set on the day count, or -1
        int toDays;  // check-out date as days after check-in, when nights is -1
        int wantNights;
        int wantToDays;
    };
    // Each step either sets nights or moves the check-out date, and the other field must follow: 3
    // nights gives the 12th from the 9th, the 12th moved to the 14th gives 5 nights, 0 nights
    // gives the 9th, and the 10th gives 1.
    const Step steps[] = {{3, 0, 3, 3}, {-1, 5, 5, 5}, {0, 0, 0, 0}, {-1, 1, 1, 1}};
    for (const Step &s : steps) {
        if (s.nights >= 0) {
            days->setValue(s.nights);
        } else {
            to->setDate(start.addDays(s.toDays));
        }
        EXPECT_EQ(days->value(), s.wantNights);
        EXPECT_EQ(start.daysTo(to->date()), s.wantToDays);
    }

    struct Fields {
        int roomExtension;
        bool more;
        int visible;  // room fields shown
    };
    // Without more rooms one room field shows; with more rooms four show, or eight when
    // RoomExtension is 1.
    for (const Fields &f : {Fields{0, false, 1}, Fields{0, true, 4}, Fields{1, false, 1}, Fields{1, true, 8}}) {
        LockSystemInfo.RoomExtension = f.roomExtension;
        // A new window for each case, because the room extension is read when the window is made.
        std::unique_ptr<TGuestQuickIn_Form> v(shown(new TGuestQuickIn_Form));
        child<QCheckBox>(v.get(), "MoreRoom_CB")->setChecked(f.more);
        for (int k = 1; k <= 8; ++k) {
            const QByteArray name = "se_Room" + QByteArray::number(k);
            EXPECT_EQ(child<QSpinBox>(v.get(), name.constData())->isVisible(), k <= f.visible) << name.constData();
        }
    }
}

// The extension window: the room filter, the stay's departure in the pickers, no stay chosen,
// no card, and the guest's card encoded again with the new departure and the tolerance.
TEST_P(StayWindows, AStayIsExtendedFromItsWindow) {
    // 30 minutes of tolerance: the new departure of 12:00 is written as 12:30.
    LockSystemInfo.TimeTolerance = 30;
    // Room 101's guest on a card of the encoder; room 102's stay without one.
    placeBlank();
    // A guest card for room 101, valid 14:00 on the 9th to 12:00 on the 10th, written on the blank
    // card through the card calls.
    TCardInfo card = ClearedCardInfo();
    const QDateTime in(QDate(2004, 4, 9), QTime(14, 0)), out(QDate(2004, 4, 10), QTime(12, 0));
    DateTimeToCardTime(in, card.StartTime);
    DateTimeToCardTime(out, card.EndTime);
    card.Targets[0] = 101;
    DirectCardRunner runner;
    ASSERT_EQ(CallMakeGuestCard(runner, card), rlOK);
    // The stay carries the card's number text, so the window can tell the card on the encoder is
    // this guest's.
    exec(QStringLiteral("insert into guestinrecord (guestname, room, rom, guestintime, guestleavetime, inputtime) "
                        "values (?, ?, ?, ?, ?, ?)"),
         {QStringLiteral("Ada Lin"), 101, CardNumberText(card), in, out, in});
    addStay(102, QStringLiteral("00000002"));

    auto *w = shown(new TGuestChangeValidDate_Form);
    EXPECT_EQ(rows(w), 2);
    // "1x01" keeps only its digits; BitBtn3 then runs the filter.
    type(w, "Room_Edit", QStringLiteral("1x01"));
    EXPECT_EQ(field(w, "Room_Edit"), QStringLiteral("101"));
    click(w, "BitBtn3");
    ASSERT_EQ(rows(w), 1);
    EXPECT_EQ(child<QLabel>(w, "DBText2")->text(), QStringLiteral("Ada Lin"));
    // The pickers start at the stay's departure.
    EXPECT_EQ(child<QDateEdit>(w, "GuestLeaveDate")->date(), out.date());
    EXPECT_EQ(child<QTimeEdit>(w, "GuestLeaveTime")->time(), out.time());

    // The new departure, two days later at 12:00.
    child<QDateEdit>(w, "GuestLeaveDate")->setDate(QDate(2004, 4, 12));
    child<QTimeEdit>(w, "GuestLeaveTime")->setTime(QTime(12, 0));
    // No card on the encoder: its message, nothing written.
    removeCard();
    prompt.clear();
    click(w, "BitBtn1");
    EXPECT_EQ(count(QStringLiteral("select count(*) from makecardrecord")), 0);
    // The stay keeps its old departure.
    EXPECT_EQ(count(QStringLiteral("select count(*) from guestinrecord where guestleavetime = ?"), {out}), 1);
    // A staff card: the window asks, and Cancel keeps it as it was.
    placeBlank();
    // A building card overwrites the card on the encoder, so it is now a staff card and not the
    // guest's.
    TCardInfo staff = ClearedCardInfo();
    staff.List1[0] = 1;
    staff.Override = 1;
    DateTimeToCardTime(in, staff.StartTime);
    DateTimeToCardTime(out, staff.EndTime);
    ASSERT_EQ(MakeBuildingCard(staff.CardSn, staff.Reserve1, 0, staff.List1, staff.List2, staff.Targets, staff.Override,
                               staff.Kind, staff.TimeWindow, staff.StartTime, staff.EndTime),
              1);
    prompt.clear();
    // Cancel is queued: the staff card must survive.
    prompt.answerOkCancel(false);
    click(w, "BitBtn1");
    ASSERT_EQ(prompt.shown().size(), 1u);
    EXPECT_EQ(prompt.shown()[0].text, QStringLiteral("The card on the encoder is not this guest's card (%1). Wipe it "
                                                     "and write the guest's card on it?")
                                          .arg(GetCardTypeTitle(CardKindBuilding)));
    TCardInfo kept = ClearedCardInfo();
    ASSERT_EQ(CallReadCard(runner, kept), rlOK);
    EXPECT_EQ(kept.Kind[0], CardKindBuilding);
    EXPECT_EQ(count(QStringLiteral("select count(*) from makecardrecord")), 0);
    // The guest's card.
    {
        // The store's first card is laid back on the encoder; the session lives only in this
        // block, so it is closed before the click uses the encoder.
        sim::StoreSession s(*store, true);
        ASSERT_TRUE(s.saveEncoder({true, s.cardIds().front()}));
    }
    prompt.clear();
    click(w, "BitBtn1");
    // 12:00 plus the 30 minutes of tolerance. The record's start is the stay's arrival of 14:00,
    // not widened.
    const QDateTime newEnd(QDate(2004, 4, 12), QTime(12, 30));
    EXPECT_EQ(count(QStringLiteral("select count(*) from makecardrecord where explain = 'Modify' and holder = "
                                   "'Ada Lin' and starttime = ? and endtime = ?"),
                    {in, newEnd}),
              1);
    EXPECT_EQ(count(QStringLiteral("select count(*) from guestinrecord where room = 101 and guestleavetime = ? and "
                                   "guestintime = ?"),
                    {newEnd, in}),
              1);
    // An empty list: the window's message.
    type(w, "Room_Edit", QStringLiteral("103"));
    click(w, "BitBtn3");
    prompt.clear();
    click(w, "BitBtn1");
    ASSERT_EQ(prompt.shown().size(), 1u);
    EXPECT_EQ(prompt.shown()[0].text, QStringLiteral("Choose the stay to extend first."));
    EXPECT_EQ(prompt.shown()[0].caption, QStringLiteral("Extend stay"));
}

TEST_P(StayWindows, Pictures) {
    // Pictures are taken only when PARDOVA_SCREENSHOTS is set, and only on SQLite.
    if (qEnvironmentVariableIsEmpty("PARDOVA_SCREENSHOTS")) GTEST_SKIP() << "PARDOVA_SCREENSHOTS is not set";
    if (GetParam() != DbKind::SQLite) GTEST_SKIP() << "pictures are taken once";
    // A stay so that the check-out and extension windows have a row in their pictures.
    addStay(101, QStringLiteral("3D2C1B0A"));
    pictures<TGuestQuickIn_Form>(QStringLiteral("GuestQuickIn_Form"));
    pictures<TGuestLeave_Form>(QStringLiteral("GuestLeave_Form"));
    pictures<TGuestChangeValidDate_Form>(QStringLiteral("GuestChangeValidDate_Form"));
}

}  // namespace

// Each StayWindows test runs once per database, named by backendName.
INSTANTIATE_TEST_SUITE_P(Backends, StayWindows, ::testing::Values(DbKind::SQLite, DbKind::PostgreSQL), backendName);
