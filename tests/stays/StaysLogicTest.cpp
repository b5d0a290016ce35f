// Check-in, card reading, check-out and cancellation on both databases, with cards on the
// simulated encoder.
#include <QDeadlineTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>
#include <QVariant>
#include <atomic>
#include <optional>
#include <stdexcept>
#include <thread>

#include "IniFile.h"
#include "Tarvik.h"
#include "app/cards/CardIssue.h"
#include "app/cards/CardReading.h"
#include "app/cards/CardService.h"
#include "app/cards/CommonDoors.h"
#include "app/core/Database.h"
#include "app/core/Settings.h"
#include "app/stays/CheckOut.h"
#include "app/stays/GroupCheckIn.h"
#include "app/stays/QuickCheckIn.h"
#include "app/stays/StayExtension.h"
#include "tests/support/DbFixture.h"
#include "tests/support/RoomChangeWatch.h"
#include "tests/support/SimEncoderCards.h"

using namespace pardova;
using namespace pardova::test;

namespace {

// First column of the first row as an int; an empty row gives 0, since QList::value returns a
// default value out of range.
int count(const QString &sql, const QVariantList &values = {}) {
    return queryRow(sql, values).value(0).toInt();
}

// Texts handed to QuickCheckIn: the occupied prefix is followed by the room, "Rooms: " starts the
// record's explanation for more than one room, and %s in the last text is filled with the
// database's error.
const QuickCheckInTexts kTexts{QStringLiteral("Room occupied: "), QStringLiteral("Check-in"), QStringLiteral("Rooms: "),
                               QStringLiteral("The card is not empty. Clear it?"),
                               QStringLiteral("The card works but is not recorded: %s")};
// "Checked out rooms " and "Closed elsewhere: " are each followed by a list of rooms.
const CheckOutTexts kOutTexts{QStringLiteral("Not a guest card"),
                              QStringLiteral("Checked out"),
                              QStringLiteral("Check-out"),
                              QStringLiteral("Checked out rooms "),
                              QStringLiteral("Check-out without card"),
                              QStringLiteral("Closed elsewhere: ")};

// With the fixture's tolerance of 30 these become 13:30 on the 9th and 12:30 on the 10th on cards
// and stays.
const QDateTime kIn(QDate(2004, 4, 9), QTime(14, 0));
const QDateTime kOut(QDate(2004, 4, 10), QTime(12, 0));

// The prompts' texts in the order they were shown, for comparing whole lists.
std::vector<QString> texts(const ScriptedPrompt &prompt) {
    std::vector<QString> out;
    for (const auto &s : prompt.shown())
        out.push_back(s.text);
    return out;
}

}  // namespace

TEST(CommonDoors, WordsAndDoorNumbers) {
    struct Case {
        std::array<int16_t, 5> words;
        QList<int> doors;
    };
    // Words 0 to 3 hold eight doors each in their low byte: 0x05 sets bits 0 and 2 of word 0,
    // giving doors 1 and 3, and 0x80 sets bit 7 of word 1, giving door 8 + 8 = 16.
    const Case cases[] = {
        {{0x05, 0x80, 0, 0, 0}, {1, 3, 16}},
        {{0, 0, 0, 0x80, 0x7F}, {32}},  // word 4 carries no doors
        {{0x105, 0, 0, 0, 0}, {1, 3}},  // bits above the low byte are not doors
        {{0, 0, 0, 0, 0}, {}},
    };
    for (const auto &c : cases) {
        CommonDoorWords w;
        w.words = c.words;
        EXPECT_EQ(CommonDoorNumbers(w), c.doors);
    }
    EXPECT_EQ(CommonDoorWordsOf({1, 3, 16}).words, (std::array<int16_t, 5>{0x05, 0x80, 0, 0, 0}));
    // 0 and 33 are out of the range 1 to 32 and dropped; 32 is bit 7 of word 3, giving 0x80 there.
    EXPECT_EQ(CommonDoorWordsOf({0, 33, 32}).words, (std::array<int16_t, 5>{0, 0, 0, 0x80, 0}));
}

TEST(QuickCheckInValidity, ToleranceWidensBothEnds) {
    // The start moves back by the tolerance and the end forward: 14:00 - 30 gives 13:30 and 12:00
    // + 30 gives 12:30.
    EXPECT_EQ(QuickCheckIn::validityStart(kIn, 30), QDateTime(QDate(2004, 4, 9), QTime(13, 30)));
    EXPECT_EQ(QuickCheckIn::validityEnd(kOut, 30), QDateTime(QDate(2004, 4, 10), QTime(12, 30)));
    // Across midnight, and seconds dropped as the card has none.
    EXPECT_EQ(QuickCheckIn::validityStart(QDateTime(QDate(2004, 4, 9), QTime(0, 10, 45)), 30),
              QDateTime(QDate(2004, 4, 8), QTime(23, 40)));
}

class StaysLogic : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        // Nothing is set up when the base fixture skipped or failed.
        if (IsSkipped() || HasFailure()) return;
        createAndConnect();
        // The global settings and the fixture's own copy both get the operator; the copy, with 30
        // minutes of tolerance, is what the tests pass to QuickCheckIn and ReadCardForView.
        LockSystemInfo.OperatorID = QStringLiteral("SYSTEM");
        settings = TLockSystemInfo{};
        settings.OperatorID = QStringLiteral("SYSTEM");
        settings.TimeTolerance = 30;
        // Unit text 1 is the check-out caption; any other number gives the close question, whose
        // %s is filled with the rooms, as in "Close the stays of rooms 101,102?".
        SetUnitTextSource([](int n) {
            return n == 1 ? QStringLiteral("Check-out") : QStringLiteral("Close the stays of rooms %s?");
        });
        QSqlQuery q(dm->conn());
        q.prepare(QStringLiteral("insert into roominfo (room, building, floor) values (?, ?, ?)"));
        for (int room : {1, 2, 3, 4, 5, 6, 7, 8, 101, 102, 1208}) {
            q.addBindValue(room);
            q.addBindValue(2);
            // All rooms are in building 2; rooms from 100 up take their hundreds as floor (101
            // gives 1, 1208 gives 12), the smaller ones floor 1.
            q.addBindValue(room >= 100 ? room / 100 : 1);
            ASSERT_TRUE(q.exec());
        }
        // The settings file and the simulated card store sit in the test's folder.
        ini = folder->dir().file("Pardova.ini");
        store = std::make_unique<sim::CardStore>(folder->dir().file("sim"));
        ASSERT_TRUE(store->create());
    }
    void TearDown() override {
        // The text source is reset so that it cannot carry over to later tests.
        SetUnitTextSource({});
        DbTest::TearDown();
    }

    void placeBlank(const CardTech &t) { placeBlankCard(*store, ini, t); }
    void removeCard() { test::removeCard(*store); }
    // An open stay from now to a day later with the given card number; the values are bound in
    // column order.
    void addStay(int room, const QString &rom) {
        QSqlQuery q(dm->conn());
        q.prepare(
            QStringLiteral("insert into guestinrecord (room, rom, guestintime, guestleaveTime, inputtime) "
                           "values (?, ?, ?, ?, ?)"));
        const QDateTime now = QDateTime::currentDateTime();
        for (const QVariant &v :
             {QVariant(room), QVariant(rom), QVariant(now), QVariant(now.addDays(1)), QVariant(now)})
            q.addBindValue(v);
        ASSERT_TRUE(q.exec());
    }
    // Rooms 101 and 102 in the first two of eight fields, with more rooms on so that both are
    // checked and carried; now equals the arrival, so the validity is not over.
    QuickCheckInInput twoRooms(bool lossReport) const {
        QuickCheckInInput in;
        in.rooms = {101, 102, 0, 0, 0, 0, 0, 0};
        in.moreRooms = true;
        in.checkIn = kIn;
        in.checkOut = kOut;
        in.now = kIn;
        in.guestName = QStringLiteral("Ada Lin");
        in.guestId = QStringLiteral("X123");
        in.lossReport = lossReport;
        return in;
    }
    // Open stays are those with enoverride 0.
    int activeStays() { return count(QStringLiteral("select count(*) from guestinrecord where enoverride = 0")); }
    int cardRecords() { return count(QStringLiteral("select count(*) from makecardrecord")); }

    TLockSystemInfo settings;
    std::string ini;
    std::unique_ptr<sim::CardStore> store;
    DirectCardRunner runner;
};

TEST_P(StaysLogic, CheckInReadBackAndCheckOutWithCard) {
    // The same check-in, read-back and check-out on a contact card and on a Mifare card.
    for (const CardTech &t : {kContact, kMifare}) {
        SCOPED_TRACE(t.lockType);
        placeBlank(t);
        // A card number for the earlier stays of its own for each technology, so the second pass
        // counts only its own earlier stays.
        const QString earlier = QStringLiteral("EARLIER") + QString::fromLatin1(t.lockType);
        addStay(101, earlier);
        addStay(102, earlier);

        ScriptedPrompt prompt;
        test::RoomChangeWatch rooms;
        settings.DataExtension = 1;
        QuickCheckInInput in = twoRooms(true);
        // Doors 1, 3 and 16, read back from the card below.
        in.commonDoors.words = {0x05, 0x80, 0, 0, 0};
        QuickCheckIn checkIn(prompt, runner, kTexts, settings);
        const auto r = checkIn.issue(in);
        ASSERT_EQ(r.outcome, QuickCheckIn::Outcome::Issued);
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(rooms.seen());
        ASSERT_EQ(prompt.shown().size(), 1u);
        // The caption is "Information" followed by the encoder's code: 1 here, -1 on failure.
        EXPECT_EQ(prompt.shown()[0].caption, QStringLiteral("Information1"));

        // Earlier stays closed, one issue record, two stays with the widened validity.
        EXPECT_EQ(count(QStringLiteral("select count(*) from guestinrecord where rom = ? and enoverride = 1 "
                                       "and leavetime is not null"),
                        {earlier}),
                  2);
        // Grouping by every column with count(*) gives a single row only when the card has exactly
        // one record with these values; count must be 1.
        const QVariantList rec =
            queryRow(QStringLiteral("select room, enoverride, explain, holder, cardtype, starttime, endtime, count(*) "
                                    "from makecardrecord where rom = ? group by room, enoverride, explain, holder, "
                                    "cardtype, starttime, endtime"),
                     {r.rom});
        ASSERT_EQ(rec.size(), 8);
        // The record carries the first room; both rooms are in its explanation.
        EXPECT_EQ(rec[0].toInt(), 101);
        EXPECT_EQ(rec[1].toInt(), 0);
        EXPECT_EQ(rec[2].toString(), QStringLiteral("Rooms: 101,102"));
        EXPECT_EQ(rec[3].toString(), QStringLiteral("Ada Lin"));
        EXPECT_EQ(rec[4].toInt(), 4);
        EXPECT_EQ(rec[5].toDateTime(), QDateTime(QDate(2004, 4, 9), QTime(13, 30)));
        EXPECT_EQ(rec[6].toDateTime(), QDateTime(QDate(2004, 4, 10), QTime(12, 30)));
        EXPECT_EQ(rec[7].toInt(), 1);
        EXPECT_EQ(count(QStringLiteral("select count(*) from guestinrecord where rom = ? and enoverride = 0 and "
                                       "guestname = ? and guestid = ? and guestintime = ? and guestleavetime = ?"),
                        {r.rom, QStringLiteral("Ada Lin"), QStringLiteral("X123"),
                         QDateTime(QDate(2004, 4, 9), QTime(13, 30)), QDateTime(QDate(2004, 4, 10), QTime(12, 30))}),
                  2);

        // Read back.
        const auto view = ReadCardForView(prompt, runner, settings);
        ASSERT_TRUE(view.has_value());
        EXPECT_EQ(view->kind, 4);
        EXPECT_EQ(view->rom, r.rom);
        EXPECT_EQ(view->rooms, (QList<int>{101, 102}));
        EXPECT_EQ(view->start, QDateTime(QDate(2004, 4, 9), QTime(13, 30)));
        EXPECT_EQ(view->end, QDateTime(QDate(2004, 4, 10), QTime(12, 30)));
        EXPECT_EQ(view->holder, QStringLiteral("Ada Lin"));
        EXPECT_EQ(view->override, 0);
        EXPECT_FALSE(view->typeTitle.isEmpty());
        EXPECT_EQ(view->floor, QStringLiteral("1"));
        EXPECT_EQ(CommonDoorNumbers(view->commonDoors), (QList<int>{1, 3, 16}));
        EXPECT_TRUE(view->commonDoorsEnabled);

        // Check out with the card.
        prompt.clear();
        // OK is queued for the close question.
        prompt.answerOkCancel(true);
        CheckOut out(prompt, runner, kOutTexts);
        int16_t cleared = 0;
        EXPECT_EQ(out.withCard(&cleared), CheckOut::Outcome::CheckedOut);
        EXPECT_EQ(cleared, 1);
        ASSERT_FALSE(prompt.shown().empty());
        EXPECT_EQ(prompt.shown()[0].text, QStringLiteral("Close the stays of rooms 101,102?"));
        EXPECT_EQ(prompt.shown().back().text, QStringLiteral("Checked out"));
        EXPECT_EQ(count(QStringLiteral("select count(*) from guestinrecord where rom = ? and enoverride = 0"), {r.rom}),
                  0);
        // Both stays are closed with the same leave time.
        EXPECT_EQ(count(QStringLiteral("select count(distinct leavetime) from guestinrecord where rom = ?"), {r.rom}),
                  1);
        TCardInfo after = ClearedCardInfo();
        ASSERT_EQ(CallReadCard(runner, after), 1);
        EXPECT_EQ(after.Kind[0], 20);
    }
}

TEST_P(StaysLogic, OccupiedRooms) {
    struct Case {
        const char *name;
        std::array<int, 8> rooms;
        int occupied;
        int roomExtension;
        int moreGuestCards;
        QuickCheckIn::Outcome outcome;
        std::vector<QString> boxes;  // texts shown
        int newStays;
    };
    // With more guest cards on, an occupied room gives a card and its record but no new stay; the
    // single prompt has an empty text.
    const Case cases[] = {
        {"102 occupied", {101, 102}, 102, 0, 0, QuickCheckIn::Outcome::Occupied, {"Room occupied: 102"}, 0},
        {"102 occupied, more guest cards", {101, 102}, 102, 0, 1, QuickCheckIn::Outcome::Issued, {""}, 0},
        // Only the first four fields are looked at: room 5 gets a second active stay.
        {"5 of 8 occupied", {1, 2, 3, 4, 5, 6, 7, 8}, 5, 1, 0, QuickCheckIn::Outcome::Issued, {""}, 8},
    };
    placeBlank(kContact);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with empty tables and a cleared card, then one stay on the occupied
        // room.
        QSqlQuery(dm->conn()).exec(QStringLiteral("delete from guestinrecord"));
        QSqlQuery(dm->conn()).exec(QStringLiteral("delete from makecardrecord"));
        TCardInfo blank = ClearedCardInfo();
        ASSERT_EQ(CallClearCardData(runner, blank), 1);
        addStay(c.occupied, QStringLiteral("OTHER"));
        settings.RoomExtension = c.roomExtension;
        settings.MoreGuestCards = c.moreGuestCards;
        ScriptedPrompt prompt;
        QuickCheckIn checkIn(prompt, runner, kTexts, settings);
        QuickCheckInInput in = twoRooms(false);
        in.rooms = c.rooms;
        const auto r = checkIn.issue(in);
        EXPECT_EQ(r.outcome, c.outcome);
        EXPECT_EQ(texts(prompt), c.boxes);
        // A card record only when a card is issued; one open stay plus the case's new ones.
        const bool issued = c.outcome == QuickCheckIn::Outcome::Issued;
        EXPECT_EQ(cardRecords(), issued ? 1 : 0);
        EXPECT_EQ(activeStays(), 1 + c.newStays);
        if (c.newStays) {
            EXPECT_EQ(count(QStringLiteral("select count(*) from guestinrecord where room = ? and enoverride = 0"),
                            {c.occupied}),
                      2);
        }
    }
}

TEST_P(StaysLogic, RoomChecksComeBeforeAnythingIsWritten) {
    struct Case {
        const char *name;
        std::array<int, 8> rooms;
        bool moreRooms;
        QString box;
    };
    // Each case is refused with one "Info" prompt; 32768 is refused in the first field even
    // without more rooms.
    const Case cases[] = {
        {"no room", {0, 0, 0, 0, 0, 0, 0, 0}, true, "Please input room number!"},
        {"unknown room", {101, 999}, true, "Invalid room :999"},
        {"too large for a card", {101, 40000}, true, "Invalid room :40000 (a card carries room numbers up to 32767)"},
        {"too large in room 1", {32768}, false, "Invalid room :32768 (a card carries room numbers up to 32767)"},
    };
    placeBlank(kContact);
    addStay(101, QStringLiteral("EARLIER1"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPrompt prompt;
        QuickCheckIn checkIn(prompt, runner, kTexts, settings);
        // The loss report would close room 101's stay if anything ran before the room checks; the
        // one open stay and the blank card prove nothing ran.
        QuickCheckInInput in = twoRooms(true);  // the loss report would close room 101's stay
        in.rooms = c.rooms;
        in.moreRooms = c.moreRooms;
        EXPECT_EQ(checkIn.issue(in).outcome, QuickCheckIn::Outcome::Refused);
        ASSERT_EQ(prompt.shown().size(), 1u);
        EXPECT_EQ(prompt.shown()[0].text, c.box);
        EXPECT_EQ(prompt.shown()[0].caption, QStringLiteral("Info"));
        EXPECT_EQ(activeStays(), 1);
        EXPECT_EQ(cardRecords(), 0);
        TCardInfo card = ClearedCardInfo();
        ASSERT_EQ(CallReadCard(runner, card), 1);
        EXPECT_EQ(card.Kind[0], 20);
    }
    // Rooms in fields 2 and up without the more-rooms box are not checked and not carried.
    ScriptedPrompt prompt;
    QuickCheckInInput in = twoRooms(true);
    // Without more rooms only the first field counts: 40000 and 999 are neither checked nor
    // written.
    in.rooms = {101, 40000, 999};
    in.moreRooms = false;
    QuickCheckIn checkIn(prompt, runner, kTexts, settings);
    const auto r = checkIn.issue(in);
    ASSERT_EQ(r.outcome, QuickCheckIn::Outcome::Issued);
    TCardInfo card = ClearedCardInfo();
    ASSERT_EQ(CallReadCard(runner, card), 1);
    // Only room 101 on the card, a single-room card explained as "OK", and one stay.
    EXPECT_EQ(std::vector<int16_t>(card.Targets, card.Targets + 3), (std::vector<int16_t>{101, 0, 0}));
    EXPECT_EQ(queryRow(QStringLiteral("select explain from makecardrecord where rom = ?"), {r.rom}).value(0).toString(),
              QStringLiteral("OK"));
    EXPECT_EQ(count(QStringLiteral("select count(*) from guestinrecord where rom = ?"), {r.rom}), 1);
}

TEST_P(StaysLogic, CardNotEmpty) {
    // Both answers to the question about the written card, each on a fresh Mifare card.
    for (const bool ok : {true, false}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        placeBlank(kMifare);
        ScriptedPrompt first;
        QuickCheckIn checkIn(first, runner, kTexts, settings);
        QuickCheckInInput in = twoRooms(false);
        in.rooms = {1208};
        in.moreRooms = false;
        // The first card, for room 1208, is written so that the second check-in finds a card that
        // is not blank.
        const auto old = checkIn.issue(in);
        ASSERT_EQ(old.outcome, QuickCheckIn::Outcome::Issued);

        ScriptedPrompt prompt;
        prompt.answerOkCancel(ok);
        QuickCheckIn again(prompt, runner, kTexts, settings);
        in.rooms = {101};
        in.lossReport = true;
        const auto r = again.issue(in);
        ASSERT_GE(prompt.shown().size(), 1u);
        // The question comes first, with the check-in caption.
        EXPECT_EQ(prompt.shown()[0].text, kTexts.cardNotEmpty);
        EXPECT_EQ(prompt.shown()[0].caption, kTexts.caption);
        TCardInfo card = ClearedCardInfo();
        ASSERT_EQ(CallReadCard(runner, card), 1);
        if (ok) {
            EXPECT_EQ(r.outcome, QuickCheckIn::Outcome::Issued);
            EXPECT_EQ(card.Targets[0], 101);
            // On OK the old card's record is revoked (cardstatus 1) and the new one, for 101, is
            // recorded.
            EXPECT_EQ(count(QStringLiteral("select count(*) from makecardrecord where rom = ? and cardstatus = 1"),
                            {old.rom}),
                      1);
            EXPECT_EQ(count(QStringLiteral("select count(*) from makecardrecord where rom = ? and cardstatus = 0 "
                                           "and room = 101"),
                            {r.rom}),
                      1);
        } else {
            // On Cancel only the question is shown: the card still opens 1208, its record stays
            // valid and no stay for 101 is made.
            EXPECT_EQ(r.outcome, QuickCheckIn::Outcome::Cancelled);
            EXPECT_EQ(prompt.shown().size(), 1u);
            EXPECT_EQ(card.Targets[0], 1208);
            EXPECT_EQ(count(QStringLiteral("select count(*) from makecardrecord where cardstatus = 0 and room = 1208")),
                      1);
            EXPECT_EQ(count(QStringLiteral("select count(*) from guestinrecord where room = 101")), 0);
        }
        // The tables are emptied for the next answer.
        QSqlQuery(dm->conn()).exec(QStringLiteral("delete from guestinrecord"));
        QSqlQuery(dm->conn()).exec(QStringLiteral("delete from makecardrecord"));
    }
}

// No card on the encoder: nothing changes, also with a loss report (the current guest keeps the
// room and his stays); the issue is kept as failed, never as an issued card.
// A departure not after the arrival, or a validity already over, is refused before anything is
// written; the tolerance cannot stretch a card over years.
TEST_P(StaysLogic, AValidityThatOpensNothingIsRefused) {
    placeBlank(kContact);
    QuickCheckInTexts texts = kTexts;
    // The refusal gets a text of its own so it can be told apart from the encoder's result.
    texts.badValidity = QStringLiteral("Bad dates");
    const struct {
        const char *name;
        QDateTime in, out, now;
        bool refused;
    } cases[] = {
        {"departure before arrival", kOut, kIn, kIn, true},
        {"departure at arrival", kIn, kIn, kIn, true},
        {"validity over", kIn, kOut, kOut.addDays(1), true},
        {"arrival past, departure ahead", kIn, kOut, kIn.addSecs(3600), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPrompt prompt;
        QuickCheckIn checkIn(prompt, runner, texts, settings);
        QuickCheckInInput in = twoRooms(false);
        in.checkIn = c.in;
        in.checkOut = c.out;
        in.now = c.now;
        const auto r = checkIn.issue(in);
        EXPECT_EQ(r.outcome, c.refused ? QuickCheckIn::Outcome::Refused : QuickCheckIn::Outcome::Issued);
        ASSERT_FALSE(prompt.shown().empty());
        // The first prompt is the refusal exactly when the case is refused; otherwise it is the
        // encoder's result.
        EXPECT_EQ(prompt.shown()[0].text == QStringLiteral("Bad dates"), c.refused);
        EXPECT_EQ(cardRecords(), c.refused ? 0 : 1);
    }
    // The tolerance is read within 0 to a day.
    for (const auto &[stored, read] : {std::pair{"99999999", 1440}, {"-30", 0}, {"45", 45}}) {
        folder->setSetting("SystemInfo", "TimeTolerance", stored);
        TLockSystemInfo info;
        ReadLockSystemInfo(info);
        EXPECT_EQ(info.TimeTolerance, read) << stored;
    }
}

TEST_P(StaysLogic, EncoderFailureWritesNothing) {
    placeBlank(kContact);
    // No card on the encoder, and an open stay on room 101.
    removeCard();
    addStay(101, QStringLiteral("GUEST101"));
    for (const bool lossReport : {false, true}) {
        SCOPED_TRACE(lossReport);
        ScriptedPrompt prompt;
        QuickCheckIn checkIn(prompt, runner, kTexts, settings);
        QuickCheckInInput in = twoRooms(lossReport);
        // Without a loss report room 101 would be refused as occupied, so room 102 is used to
        // reach the encoder.
        if (!lossReport) in.rooms = {102, 0, 0, 0, 0, 0, 0, 0};  // room 101 is taken
        const auto r = checkIn.issue(in);
        EXPECT_EQ(r.outcome, QuickCheckIn::Outcome::EncoderFailed);
        EXPECT_EQ(r.code, -1);
        ASSERT_EQ(prompt.shown().size(), 1u);
        EXPECT_EQ(prompt.shown()[0].caption, QStringLiteral("Information-1"));
        EXPECT_EQ(cardRecords(), 0);
        // With the loss report too, room 101's stay stays open.
        EXPECT_EQ(activeStays(), 1);
        EXPECT_EQ(count(QStringLiteral("select count(*) from guestinrecord where rom = ? and enoverride = 0"),
                        {QStringLiteral("GUEST101")}),
                  1);
        // A failed write leaves no pending issue, but each attempt is kept as a failed issue: two
        // in all.
        EXPECT_TRUE(PendingCardIssues().isEmpty());
    }
    EXPECT_EQ(count(QStringLiteral("select count(*) from cardissue where state = ?"), {int(IssueState::Failed)}), 2);
}

TEST_P(StaysLogic, LiftDataAndTheCommonDataSector) {
    placeBlank(kMifare);
    // A common-data sector and lifts in use, so check-in also writes the lift data.
    folder->setSetting("Config", "M1CommonDataSector", "2");
    settings.Lift = 1;
    ScriptedPrompt prompt;
    QuickCheckIn checkIn(prompt, runner, kTexts, settings);
    QuickCheckInInput in = twoRooms(false);
    in.rooms = {1208};
    in.moreRooms = false;
    const auto r = checkIn.issue(in);
    ASSERT_EQ(r.outcome, QuickCheckIn::Outcome::Issued);
    EXPECT_EQ(r.code, 1);
    int16_t back[49] = {2};
    ASSERT_EQ(M1ReadCommonData(back), 1);
    EXPECT_EQ(std::vector<int16_t>(back + 1, back + 5), (std::vector<int16_t>{119, 8, 12, 2}));
    // The widened validity is written here: 13:30 on the 9th and 12:30 on the 10th.
    EXPECT_EQ(std::vector<int16_t>(back + 16, back + 27), (std::vector<int16_t>{4, 4, 9, 13, 30, 4, 4, 10, 12, 30, 4}));
    EXPECT_EQ(std::vector<int16_t>(back + 32, back + 35), (std::vector<int16_t>{2, 12, 12}));

    // Cancelling clears it.
    prompt.answerOkCancel(true);  // cancel the card
    prompt.answerOkCancel(true);  // close its stay
    ASSERT_TRUE(CancelCard(prompt, runner, QStringLiteral("Cancel the card?"), QStringLiteral("Card")));
    int16_t cleared[49] = {2};
    ASSERT_EQ(M1ReadCommonData(cleared), 1);
    // Cancelling zeroes the same slots of the common data.
    EXPECT_EQ(std::vector<int16_t>(cleared + 1, cleared + 27), std::vector<int16_t>(26, 0));
    EXPECT_EQ(std::vector<int16_t>(cleared + 32, cleared + 44), std::vector<int16_t>(12, 0));

    // No common-data sector: nothing is written, even with no card to write to.
    folder->setSetting("Config", "M1CommonDataSector", "0");
    removeCard();
    CommonDataRecord record;
    record.values[1] = 119;
    EXPECT_EQ(WriteM1CommonData(runner, record), 1);
    EXPECT_EQ(record.values[0], 0);
    EXPECT_EQ(ClearM1CommonData(runner), 1);
    folder->setSetting("Config", "M1CommonDataSector", "2");
    EXPECT_NE(WriteM1CommonData(runner, record), 1);  // a sector and no card: the encoder is asked
}

// A lift-data write that fails after a good guest card does not hide that the card works: the card's
// result is shown, then which part failed.
TEST_P(StaysLogic, AFailedLiftWriteIsToldApartFromTheCard) {
    struct Case {
        const char *name;
        CardTech tech;
        const char *sector;
        bool lift;
        bool liftOk;
    };
    // Each case issues a good guest card; only the last one fails the lift write.
    const Case cases[] = {
        {"no common-data sector", kMifare, "0", true, true},
        {"lifts not in use", kContact, "2", false, true},
        // A contact card has no common-data sector: the card stays issued and recorded.
        {"lift write fails", kContact, "2", true, false},
    };
    QuickCheckInTexts texts = kTexts;
    texts.liftFailed = QStringLiteral("Card valid, lift data not written: %s");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QSqlQuery(dm->conn()).exec(QStringLiteral("delete from guestinrecord"));
        QSqlQuery(dm->conn()).exec(QStringLiteral("delete from makecardrecord"));
        placeBlank(c.tech);
        folder->setSetting("Config", "M1CommonDataSector", c.sector);
        settings.Lift = c.lift ? 1 : 0;
        ScriptedPrompt prompt;
        QuickCheckIn checkIn(prompt, runner, texts, settings);
        QuickCheckInInput in = twoRooms(true);
        const auto r = checkIn.issue(in);
        ASSERT_EQ(r.outcome, QuickCheckIn::Outcome::Issued);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.liftCode == 1, c.liftOk) << r.liftCode;
        // The card's result always comes first; a failed lift write adds a warning naming that
        // failure.
        ASSERT_EQ(prompt.shown().size(), c.liftOk ? 1u : 2u);
        EXPECT_EQ(prompt.shown()[0].caption, QStringLiteral("Information1"));
        if (!c.liftOk) {
            EXPECT_TRUE(prompt.shown()[1].text.startsWith(QStringLiteral("Card valid, lift data not written: ")));
            EXPECT_EQ(prompt.shown()[1].icon, UserPrompt::Icon::Warning);
        }
        // The card stays recorded with both stays whatever became of the lift data.
        EXPECT_EQ(count(QStringLiteral("select count(*) from makecardrecord where rom = ?"), {r.rom}), 1);
        EXPECT_EQ(count(QStringLiteral("select count(*) from guestinrecord where rom = ?"), {r.rom}), 2);
    }
}

TEST_P(StaysLogic, CancelACard) {
    placeBlank(kContact);
    ScriptedPrompt prompt;
    QuickCheckIn checkIn(prompt, runner, kTexts, settings);
    const auto r = checkIn.issue(twoRooms(false));
    ASSERT_EQ(r.outcome, QuickCheckIn::Outcome::Issued);

    struct Step {
        const char *name;
        std::vector<bool> answers;
        bool cancelled;
    };
    // The steps run in order on the same card: no to the first question keeps everything, yes then
    // no still keeps the card and its stays, and two yeses cancel it.
    for (const Step &s : {Step{"declined", {false}, false}, Step{"stays kept", {true, false}, false},
                          Step{"cancelled", {true, true}, true}}) {
        SCOPED_TRACE(s.name);
        prompt.clear();
        for (bool a : s.answers)
            prompt.answerOkCancel(a);
        EXPECT_EQ(CancelCard(prompt, runner, QStringLiteral("Cancel the card?"), QStringLiteral("Card")), s.cancelled);
        EXPECT_EQ(activeStays(), s.cancelled ? 0 : 2);
        EXPECT_EQ(
            count(QStringLiteral("select count(*) from makecardrecord where rom = ? and cardstatus = 1"), {r.rom}),
            s.cancelled ? 1 : 0);
        // Read back after each step: the card is a guest card (kind 4) until cancelled, then blank
        // (kind 20), and a blank card cannot be cancelled.
        const auto view = ReadCardForView(prompt, runner, settings);
        ASSERT_TRUE(view.has_value());
        EXPECT_EQ(view->kind, s.cancelled ? 20 : 4);
        EXPECT_EQ(view->canCancel(), !s.cancelled);
    }
}

TEST_P(StaysLogic, CheckOutWithoutCardAndFromTheBoard) {
    for (int room : {101, 102, 1208, 5})
        addStay(room, QStringLiteral("R") + QString::number(room));
    // The list comes back in the order the stays were added, as the ids taken below show.
    const auto all = CheckOut::activeStays();
    ASSERT_EQ(all.size(), 4);
    EXPECT_EQ(CheckOut::activeStays(QStringLiteral("101")).size(), 1);

    ScriptedPrompt prompt;
    CheckOut out(prompt, runner, kOutTexts);
    test::RoomChangeWatch rooms;
    // The rooms are closed and reported in the order of the given ids, all with one leave time.
    EXPECT_EQ(out.withoutCard({all[2].id, all[0].id, all[1].id}), QStringLiteral("1208,101,102"));
    EXPECT_TRUE(rooms.seen());
    ASSERT_EQ(prompt.shown().size(), 1u);
    EXPECT_EQ(prompt.shown()[0].text, QStringLiteral("Checked out rooms 1208,101,102"));
    EXPECT_EQ(prompt.shown()[0].caption, QStringLiteral("Check-out without card"));
    EXPECT_EQ(activeStays(), 1);
    EXPECT_EQ(count(QStringLiteral("select count(distinct leavetime) from guestinrecord where enoverride = 1")), 1);

    prompt.clear();
    // An empty choice gives an empty result and no prompt.
    EXPECT_EQ(out.withoutCard({}), QString());
    EXPECT_TRUE(prompt.shown().empty());

    // Two desks with the same list: the stay another desk closed first is not closed again, and
    // the operator is told so.
    addStay(102, QStringLiteral("AGAIN102"));
    const auto listed = CheckOut::activeStays();
    ASSERT_EQ(listed.size(), 2);
    // Another desk closes the 102 stay after this desk has listed it.
    QSqlQuery(dm->conn()).exec(QStringLiteral("update guestinrecord set enoverride = 1 where rom = 'AGAIN102'"));
    // Only the stay still open is closed; the one closed elsewhere is reported in a second prompt.
    EXPECT_EQ(out.withoutCard({listed[0].id, listed[1].id}), QStringLiteral("5"));
    ASSERT_EQ(prompt.shown().size(), 2u);
    EXPECT_EQ(prompt.shown()[0].text, QStringLiteral("Checked out rooms 5"));
    EXPECT_EQ(prompt.shown()[1].text, QStringLiteral("Closed elsewhere: 102"));
    prompt.clear();
    // With only the stay closed elsewhere, nothing is checked out and just that notice is shown.
    EXPECT_EQ(out.withoutCard({listed[1].id}), QString());
    ASSERT_EQ(prompt.shown().size(), 1u);
    EXPECT_EQ(prompt.shown()[0].text, QStringLiteral("Closed elsewhere: 102"));
    addStay(5, QStringLiteral("R5"));

    // Check-out from the board closes the open stays of the given rooms.
    EXPECT_TRUE(CheckOut::fromBoard({5}));
    EXPECT_EQ(activeStays(), 0);
}

// A card is cleared before its stays close: when it cannot be cleared (taken off the encoder in
// between) it still opens the rooms, so its stays stay open and its records stay valid.
TEST_P(StaysLogic, ACardThatCannotBeClearedKeepsItsStays) {
    placeBlank(kContact);
    ScriptedPrompt prompt;
    QuickCheckIn checkIn(prompt, runner, kTexts, settings);
    const auto r = checkIn.issue(twoRooms(false));
    ASSERT_EQ(r.outcome, QuickCheckIn::Outcome::Issued);
    // Reads the card, then loses it before the next card call.
    struct LosingRunner : CardRunner {
        std::function<void()> lose;
        int calls = 0;
        // The first call (the read) goes through; before the second (the clearing) the card is
        // taken away, so that call fails.
        int16_t run(const std::function<int16_t()> &call) override {
            if (++calls == 2) lose();
            return call();
        }
    };
    // The written card's store ID, laid on the encoder again for each pass.
    const std::string card = sim::StoreSession(*store, false).encoder().cardId;
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancel" : "check-out");
        sim::StoreSession(*store, true).saveEncoder({true, card});
        LosingRunner losing;
        losing.lose = [this] { removeCard(); };
        prompt.clear();
        // Two OKs, for as many questions as the path asks.
        for (int i = 0; i < 2; ++i)
            prompt.answerOkCancel(true);
        if (cancel) {
            EXPECT_FALSE(CancelCard(prompt, losing, QStringLiteral("Cancel the card?"), QStringLiteral("Card")));
        } else {
            CheckOut out(prompt, losing, kOutTexts);
            EXPECT_EQ(out.withCard(), CheckOut::Outcome::ClearFailed);
        }
        EXPECT_TRUE(
            prompt.shown().back().caption.startsWith(QStringLiteral("Information-")));  // the clearing's failure
        // The failed clearing keeps both stays open and the card's record valid.
        EXPECT_EQ(activeStays(), 2);
        EXPECT_EQ(
            count(QStringLiteral("select count(*) from makecardrecord where rom = ? and cardstatus = 0"), {r.rom}), 1);
    }
}

TEST_P(StaysLogic, CheckOutOfCardsThatAreNoGuestCards) {
    placeBlank(kContact);
    ScriptedPrompt prompt;
    CheckOut out(prompt, runner, kOutTexts);
    // A blank card is refused as no guest card.
    EXPECT_EQ(out.withCard(), CheckOut::Outcome::NotGuestCard);  // a blank card
    ASSERT_EQ(prompt.shown().size(), 1u);
    EXPECT_EQ(prompt.shown()[0].text, kOutTexts.notGuestCard);
    removeCard();
    prompt.clear();
    EXPECT_EQ(out.withCard(), CheckOut::Outcome::ReadFailed);
    // With no card the read fails and the encoder's code -1 shows in the caption.
    EXPECT_EQ(prompt.shown()[0].caption, QStringLiteral("Information-1"));
}

TEST_P(StaysLogic, ReadingStaffCards) {
    using MakeFn = int16_t (*)(int16_t *, void *, int16_t, int16_t *, int16_t *, int16_t *, int16_t, int16_t *,
                               int16_t *, int16_t *, int16_t *);
    struct Case {
        const char *name;
        MakeFn make;
        int16_t number;
        std::array<int16_t, 4> list1;
        int kind;
        QString label, building, floor;
        bool withEnd, doorsEnabled;
    };
    // The building card lists its buildings from List1; the floor card's number is its building
    // and List1 its floors; the time card has no end and no doors.
    const Case cases[] = {
        {"building card", MakeBuildingCard, 0, {1, 3, 0, 0}, 8, "Building:", "1 ,3 ", "", true, true},
        {"floor card", MakeFloorCard, 2, {2, 5, 7, 0}, 5, "Building:", "2", "2 ,5 ,7 ", true, true},
        {"time card", MakeTimeCard, 0, {0, 0, 0, 0}, 2, "", "", "", false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        placeBlank(kContact);
        TCardInfo i = ClearedCardInfo();
        std::copy(c.list1.begin(), c.list1.end(), i.List1);
        i.Override = 1;
        // Start with seconds (33), to show which kind keeps them.
        const int16_t start[6] = {2024, 4, 9, 14, 5, 33};
        std::copy(start, start + 6, i.StartTime);
        DateTimeToCardTime(QDateTime(QDate(2024, 5, 1), QTime(12, 0)), i.EndTime);
        ASSERT_EQ(c.make(i.CardSn, i.Reserve1, c.number, i.List1, i.List2, i.Targets, i.Override, i.Kind, i.TimeWindow,
                         i.StartTime, i.EndTime),
                  1);
        ScriptedPrompt prompt;
        const auto view = ReadCardForView(prompt, runner, settings);
        ASSERT_TRUE(view.has_value());
        EXPECT_EQ(view->kind, c.kind);
        EXPECT_EQ(view->buildingLabel, c.label);
        EXPECT_EQ(view->building, c.building);
        EXPECT_EQ(view->floor, c.floor);
        EXPECT_TRUE(view->rooms.isEmpty());
        EXPECT_EQ(view->end.isValid(), c.withEnd);
        EXPECT_EQ(view->commonDoorsEnabled, c.doorsEnabled);
        EXPECT_EQ(view->override, 1);
        EXPECT_TRUE(view->canCancel());
        if (c.kind == 2) {
            EXPECT_EQ(view->start, QDateTime(QDate(2024, 4, 9), QTime(14, 5, 33)));  // the time card keeps seconds
        }
    }
    // A blank card: number shown, nothing else, no cancelling.
    placeBlank(kContact);
    ScriptedPrompt prompt;
    const auto blank = ReadCardForView(prompt, runner, settings);
    ASSERT_TRUE(blank.has_value());
    EXPECT_EQ(blank->kind, 20);
    EXPECT_FALSE(blank->rom.isEmpty());
    EXPECT_FALSE(blank->start.isValid());
    EXPECT_FALSE(blank->override.has_value());
    EXPECT_FALSE(blank->canCancel());
}

TEST_P(StaysLogic, ReadingGuestCards) {
    struct Case {
        const char *name;
        std::array<int16_t, 8> rooms;
        int roomExtension;
        QList<int> shown;
        QString building, floor;
    };
    // RoomExtension 0 shows the first four rooms, 1 up to eight; empty fields are dropped.
    const Case cases[] = {
        {"four rooms shown", {101, 5, 6, 7, 8, 0, 0, 0}, 0, {101, 5, 6, 7}, "2", "1"},
        {"eight rooms shown", {101, 5, 6, 7, 8, 0, 0, 0}, 1, {101, 5, 6, 7, 8}, "2", "1"},
        // The first room is not in the room table: no building or floor rather than rooms 2 and 3.
        {"unknown first room", {999, 5, 6, 0, 0, 0, 0, 0}, 0, {999, 5, 6}, "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        placeBlank(kContact);
        TCardInfo i = ClearedCardInfo();
        // The card is written directly, with no issue record, so no holder can be found.
        std::copy(c.rooms.begin(), c.rooms.end(), i.Targets);
        i.Override = 1;
        DateTimeToCardTime(kIn, i.StartTime);
        DateTimeToCardTime(kOut, i.EndTime);
        ASSERT_EQ(CallMakeGuestCard(runner, i), 1);
        settings.RoomExtension = c.roomExtension;
        ScriptedPrompt prompt;
        const auto view = ReadCardForView(prompt, runner, settings);
        ASSERT_TRUE(view.has_value());
        EXPECT_EQ(view->rooms, c.shown);
        // Building and floor come from the first room in the room table: 101 gives building 2,
        // floor 1.
        EXPECT_EQ(view->building, c.building);
        EXPECT_EQ(view->floor, c.floor);
        EXPECT_EQ(view->holder, QString());  // no issue record
    }
}

TEST_P(StaysLogic, DefaultCommonDoorsFromTheSettings) {
    CommonDoorWords doors;
    doors.words = {9, 9, 9, 9, 7};
    LoadDefaultCommonDoors(doors);
    // Words 0 to 3 come from the keys D0 to D3.
    EXPECT_EQ(doors.words, (std::array<int16_t, 5>{0, 0, 0, 0, 7}));  // missing keys give 0; word 4 stays
    folder->appendSettings("[Default Common doors]\nD0=5\nD1=128\nD3=1\n");
    LoadDefaultCommonDoors(doors);
    // D0=5 gives doors 1 and 3, D1=128 door 16, and D3=1 bit 0 of word 3, door 3 * 8 + 1 = 25.
    EXPECT_EQ(CommonDoorNumbers(doors), (QList<int>{1, 3, 16, 25}));
}

// A card whose record cannot be stored stays a pending issue: nothing is half recorded, the
// operator is told that the card works, and once the database takes it the card is recorded from
// the encoder with its stays.
TEST_P(StaysLogic, ACardWhoseRecordFailsStaysAPendingIssue) {
    QSqlQuery q(dm->conn());
    // A trigger refusing any stay for room 102, written for each dialect; PostgreSQL needs a
    // trigger function.
    if (GetParam() == DbKind::SQLite) {
        ASSERT_TRUE(
            q.exec(QStringLiteral("create trigger refuse_102 before insert on guestinrecord "
                                  "when new.room = 102 begin select raise(abort, 'refused'); end")));
    } else {
        ASSERT_TRUE(
            q.exec(QStringLiteral("create function refuse_102() returns trigger language plpgsql as $$ "
                                  "begin if new.room = 102 then raise exception 'refused'; end if; "
                                  "return new; end $$")));
        ASSERT_TRUE(
            q.exec(QStringLiteral("create trigger refuse_102 before insert on guestinrecord "
                                  "for each row execute function refuse_102()")));
    }
    placeBlank(kContact);
    ScriptedPrompt prompt;
    QuickCheckIn checkIn(prompt, runner, kTexts, settings);
    // The card is written but its record is not: no card record and no stays, not even room 101's,
    // which passed the trigger.
    EXPECT_EQ(checkIn.issue(twoRooms(false)).outcome, QuickCheckIn::Outcome::Unrecorded);
    TCardInfo card = ClearedCardInfo();
    ASSERT_EQ(CallReadCard(runner, card), 1);
    EXPECT_EQ(card.Kind[0], 4);
    EXPECT_EQ(cardRecords(), 0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from guestinrecord")), 0);
    ASSERT_FALSE(prompt.shown().empty());
    // The last prompt says the card works, with the database's error in it.
    EXPECT_TRUE(prompt.shown().back().text.startsWith(QStringLiteral("The card works but is not recorded: ")));
    EXPECT_TRUE(prompt.shown().back().text.contains(QStringLiteral("refused")));
    const QList<PendingIssue> pending = PendingCardIssues();
    ASSERT_EQ(pending.size(), 1);
    EXPECT_EQ(pending[0].rooms, (QList<int>{101, 102}));
    EXPECT_EQ(pending[0].holder, QStringLiteral("Ada Lin"));
    // The rooms stay held: another check-in of room 102 is refused before any card is written.
    prompt.clear();
    QuickCheckInInput other = twoRooms(false);
    other.rooms = {102, 0, 0, 0, 0, 0, 0, 0};
    other.moreRooms = false;
    // The pending issue holds its rooms: room 102 is refused as occupied.
    EXPECT_EQ(checkIn.issue(other).outcome, QuickCheckIn::Outcome::Occupied);
    ASSERT_EQ(prompt.shown().size(), 1u);
    EXPECT_EQ(prompt.shown()[0].text, QStringLiteral("Room occupied: 102"));

    // The database takes the stays again: the card on the encoder is recorded.
    ASSERT_TRUE(q.exec(QStringLiteral("drop trigger refuse_102") +
                       (GetParam() == DbKind::SQLite ? QString() : QStringLiteral(" on guestinrecord"))));
    const std::string written = sim::StoreSession(*store, false).encoder().cardId;
    removeCard();
    prompt.clear();
    // Without the card it cannot be read, so the issue stays pending.
    EXPECT_EQ(RecordPendingCard(prompt, runner, pending[0].id), PendingCardOutcome::ReadFailed);
    EXPECT_EQ(prompt.shown().size(), 1u);  // the encoder's answer
    EXPECT_EQ(PendingCardIssues().size(), 1);
    sim::StoreSession(*store, true).saveEncoder({true, written});
    // With the card back it is recorded with both stays under the card's number.
    EXPECT_EQ(RecordPendingCard(prompt, runner, pending[0].id), PendingCardOutcome::Recorded);
    EXPECT_TRUE(PendingCardIssues().isEmpty());
    EXPECT_EQ(count(QStringLiteral("select count(*) from makecardrecord where rom = ? and room = 101"),
                    {CardNumberText(card)}),
              1);
    EXPECT_EQ(count(QStringLiteral("select count(*) from guestinrecord where rom = ? and enoverride = 0"),
                    {CardNumberText(card)}),
              2);
}

// ---- Group bookings ----

// A booking's life: started with group 0, rooms added (stopping at one it holds), saved with its
// group, dropped when never saved; numbers taken from the database.
TEST_P(StaysLogic, GroupBookingsAreStartedAddedSavedAndDropped) {
    // On an empty table the first booking is number 1; it has group 0 and no name until saved.
    const int first = GroupBookings::Start({101, 102}, kIn, kOut, QStringLiteral("SYSTEM"));
    EXPECT_EQ(first, 1);
    QList<GroupBooking> open = GroupBookings::Open();
    ASSERT_EQ(open.size(), 1);
    EXPECT_EQ(open[0].groupId, 0);
    EXPECT_EQ(open[0].groupName, QString());
    EXPECT_EQ(GroupBookings::Rooms(first).size(), 2);
    // Never saved: gone when the window opens again.
    GroupBookings::DeleteUnsaved();
    EXPECT_TRUE(GroupBookings::Open().isEmpty());

    const int booking = GroupBookings::Start({101}, kIn, kOut, QStringLiteral("SYSTEM"));
    // Numbers keep counting from the database: the next booking gets booking + 1.
    EXPECT_EQ(GroupBookings::Start({1}, kIn, kOut, QStringLiteral("SYSTEM")), booking + 1);
    RunQuery(QStringLiteral("insert into group_info (group_id, group_name) values (7, 'Choir')"));
    GroupBookings::Save(booking, 7, kIn, kOut);
    open = GroupBookings::Open();
    ASSERT_EQ(open.size(), 2);
    // The saved booking comes first and takes its name from group_info.
    EXPECT_EQ(open[0].groupName, QStringLiteral("Choir"));
    EXPECT_EQ(open[0].inTime, kIn);
    // Adding stops at the first room the booking holds.
    EXPECT_EQ(GroupBookings::AddRooms(open[0], {1208, 101, 102}, QStringLiteral("SYSTEM")), 101);
    QList<int> rooms;
    for (const BookingRoom &r : GroupBookings::Rooms(booking))
        rooms << r.room;
    EXPECT_EQ(rooms, (QList<int>{101, 1208}));
    GroupBookings::DeleteRoom(booking, 1208);
    EXPECT_EQ(GroupBookings::Rooms(booking).size(), 1);
    // Only the saved booking is left.
    GroupBookings::DeleteUnsaved();  // the other booking was never saved
    EXPECT_EQ(GroupBookings::Open().size(), 1);
}

// Two desks starting bookings at once: this desk's Start waits for the other desk's booking and
// takes the next number (the number is taken in the transaction that inserts the rows, never
// from an earlier read).
TEST_P(StaysLogic, BookingsStartedAtOnceGetTwoNumbers) {
    const bool sqlite = dm->dialect().isSQLite();
    const QString source = dm->conn().connectionName();
    std::atomic<bool> holding{false}, failed{false};
    // The other desk, in a thread with its own connections: it holds the bookings with its first
    // booking's row written, and commits once this desk waits for it.
    std::thread otherDesk([&] {
        // Two connections cloned from the test's own: one holds the bookings, the other watches
        // the server.
        const QString name = QStringLiteral("other desk"), watcher = QStringLiteral("other desk's watch");
        {
            QSqlDatabase db = QSqlDatabase::cloneDatabase(source, name);
            QSqlDatabase watch = QSqlDatabase::cloneDatabase(source, watcher);
            QSqlQuery q(db);
            // Inside a transaction it writes booking 1's row with max + 1; SQLite's BEGIN
            // IMMEDIATE and PostgreSQL's table lock each keep other writers out until COMMIT.
            const bool ok =
                db.open() && q.exec(sqlite ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN")) &&
                (sqlite || q.exec(QStringLiteral("LOCK TABLE group_checkin_rec IN SHARE ROW EXCLUSIVE MODE"))) &&
                q.exec(QStringLiteral("insert into group_checkin_rec (rec_id, group_id, room) select "
                                      "coalesce(max(rec_id), 0) + 1, 0, 101 from group_checkin_rec"));
            failed = !ok;
            holding = true;
            // On PostgreSQL it commits only once some session is waiting on a LOCK TABLE of
            // group_checkin_rec, that is, once this desk's Start is blocked, within 30 seconds.
            if (ok && !sqlite && watch.open()) {
                QDeadlineTimer deadline(30000);
                bool waiting = false;
                while (!waiting && !deadline.hasExpired()) {
                    QSqlQuery w(watch);
                    waiting = w.exec(QStringLiteral("select count(*) from pg_stat_activity where wait_event_type = "
                                                    "'Lock' and query like 'LOCK TABLE group_checkin_rec%'")) &&
                              w.next() && w.value(0).toInt() > 0;
                    if (!waiting) QThread::yieldCurrentThread();
                }
                if (!waiting) failed = true;
            }
            if (ok) q.exec(QStringLiteral("COMMIT"));
            // The query and both connections must be gone before removeDatabase, which Qt needs to
            // remove a connection.
            q = QSqlQuery();
        }
        QSqlDatabase::removeDatabase(name);
        QSqlDatabase::removeDatabase(watcher);
    });
    QDeadlineTimer deadline(30000);
    // This desk starts only after the other desk holds the bookings, or after 30 seconds.
    while (!holding && !deadline.hasExpired())
        QThread::yieldCurrentThread();
    const int mine = GroupBookings::Start({102}, kIn, kOut, QStringLiteral("SYSTEM"));
    otherDesk.join();
    EXPECT_FALSE(failed);
    // Start took its number after the other desk's commit, so it gets 2 and the two bookings have
    // different numbers.
    EXPECT_EQ(mine, 2);
    EXPECT_EQ(count(QStringLiteral("select count(distinct rec_id) from group_checkin_rec")), 2);
}

// A card for each room of a saved booking: recorded as a group check-in with the group's name, a
// stay carrying the booking's group; a room that already has a stay gets no second one; the
// booking's check-out closes every stay of its rooms, whichever window wrote them.
TEST_P(StaysLogic, GroupCardsAndTheBookingsCheckOut) {
    RunQuery(QStringLiteral("insert into group_info (group_id, group_name) values (7, 'Choir')"));
    const int booking = GroupBookings::Start({101, 102}, kIn, kOut, QStringLiteral("SYSTEM"));
    GroupBookings::Save(booking, 7, kIn, kOut);
    const GroupBooking saved = GroupBookings::Open().value(0);
    addStay(102, QStringLiteral("EARLIER"));
    for (int room : {101, 102}) {
        SCOPED_TRACE(room);
        placeBlank(kContact);
        ScriptedPrompt prompt;
        // Each card is issued with 30 minutes of tolerance; the callback says no to clearing a
        // card that is not blank, which a blank card never needs.
        GroupCardInput in{saved, room, kIn, kOut, false, 30, QStringLiteral("SYSTEM")};
        const GroupCardResult r = IssueGroupCard(prompt, runner, in, [] { return false; });
        ASSERT_EQ(r.outcome, GroupCardOutcome::Issued);
        EXPECT_EQ(count(QStringLiteral("select count(*) from makecardrecord where rom = ? and explain = ? and "
                                       "holder = ? and room = ?"),
                        {r.rom, QStringLiteral("Group check-in"), QStringLiteral("Choir"), room}),
                  1);
    }
    // Room 101's stay carries the group's name, number and group, with the widened times.
    EXPECT_EQ(count(QStringLiteral("select count(*) from guestinrecord where room = 101 and enoverride = 0 and "
                                   "guestname = 'Choir' and guestid = '7' and group_id = 7 and guestintime = ? and "
                                   "guestleavetime = ?"),
                    {QDateTime(QDate(2004, 4, 9), QTime(13, 30)), QDateTime(QDate(2004, 4, 10), QTime(12, 30))}),
              1);
    // Room 102 had its earlier stay and gets no second one.
    EXPECT_EQ(count(QStringLiteral("select count(*) from guestinrecord where room = 102 and enoverride = 0")), 1);
    EXPECT_TRUE(GroupBookings::Rooms(booking).value(0).occupied);

    test::RoomChangeWatch watch;
    // The booking's check-out closes both rooms' stays, the earlier one too, and closes both
    // booking rows.
    EXPECT_EQ(GroupBookings::CheckOut(booking, QDateTime::currentDateTime()), (QList<int>{101, 102}));
    EXPECT_TRUE(watch.seen());
    EXPECT_EQ(activeStays(), 0);
    EXPECT_TRUE(GroupBookings::Open().isEmpty());
    EXPECT_EQ(count(QStringLiteral("select count(*) from group_checkin_rec where enoverride = 1 and leavetime is not "
                                   "null")),
              2);
}

// A card that is not blank is cleared only when the operator says so, and asked about once.
TEST_P(StaysLogic, AGroupCardOnACardThatIsNotBlank) {
    RunQuery(QStringLiteral("insert into group_info (group_id, group_name) values (7, 'Choir')"));
    const int booking = GroupBookings::Start({101}, kIn, kOut, QStringLiteral("SYSTEM"));
    GroupBookings::Save(booking, 7, kIn, kOut);
    // No tolerance here.
    const GroupCardInput in{GroupBookings::Open().value(0), 101, kIn, kOut, false, 0, QStringLiteral("SYSTEM")};
    placeBlank(kContact);
    ScriptedPrompt prompt;
    ASSERT_EQ(IssueGroupCard(prompt, runner, in, [] { return false; }).outcome, GroupCardOutcome::Issued);
    // The same card again: kept when the operator says no, nothing recorded.
    int asked = 0;
    // The written card is not blank: the operator is asked once, says no, and nothing new is
    // recorded or left pending.
    EXPECT_EQ(IssueGroupCard(prompt, runner, in, [&] { return ++asked, false; }).outcome, GroupCardOutcome::Cancelled);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(cardRecords(), 1);
    EXPECT_TRUE(PendingCardIssues().isEmpty());
    // Cleared when the operator says yes (its records revoked), then written again.
    const GroupCardResult again = IssueGroupCard(prompt, runner, in, [&] { return ++asked, true; });
    EXPECT_EQ(again.outcome, GroupCardOutcome::Issued);
    EXPECT_EQ(asked, 2);
    // The same card number now has its old record revoked (1) and a new one (0).
    for (int status : {0, 1}) {
        EXPECT_EQ(count(QStringLiteral("select count(*) from makecardrecord where cardstatus = ? and rom = ?"),
                        {status, again.rom}),
                  1)
            << status;
    }
    // Writing the card again opens no second stay for room 101.
    EXPECT_EQ(count(QStringLiteral("select count(*) from guestinrecord where room = 101 and enoverride = 0")), 1);
}

// ---- Stay extension ----

// Blank contact cards of their own numbers.
CardTech contactCard(uint8_t n) {
    // The third byte of the ID tells the cards apart.
    CardTech t = kContact;
    t.uid = {0xA1, 0xB2, n};
    return t;
}

class StayExtensionLogic : public StaysLogic {
protected:
    // A guest checked in to `room` on a new blank card laid on the encoder; the card's store ID
    // (the card stays on the encoder).
    std::string checkIn(int room, const QString &guest, uint8_t card) {
        // A new blank card of that number is written and left on the encoder, so the last
        // check-in's card is the one lying there.
        placeBlankCard(*store, ini, contactCard(card));
        ScriptedPrompt quiet;
        QuickCheckInInput in = twoRooms(false);
        in.rooms = {room, 0, 0, 0, 0, 0, 0, 0};
        in.moreRooms = false;
        in.guestName = guest;
        // Valid from yesterday to tomorrow, so the validity is not over.
        in.checkIn = QDateTime::currentDateTime().addDays(-1);
        in.checkOut = QDateTime::currentDateTime().addDays(1);
        in.now = in.checkIn;
        QuickCheckIn checkIn(quiet, runner, kTexts, settings);
        EXPECT_EQ(checkIn.issue(in).outcome, QuickCheckIn::Outcome::Issued);
        return sim::StoreSession(*store, false).encoder().cardId;
    }
    // Lays a card of the store back on the encoder.
    void lay(const std::string &id) { ASSERT_TRUE(sim::StoreSession(*store, true).saveEncoder({true, id})); }
};

// The guest's own card: the card ends at the new departure with the tolerance and keeps the
// stay's arrival; the stay's departure moves; the record says "Modify" with the guest's name.
// Another room's card is asked about and kept; without a card nothing is written.
TEST_P(StayExtensionLogic, TheGuestsCardIsEncodedAgainAndTheStayMoves) {
    const std::string own = checkIn(101, QStringLiteral("Ada Lin"), 1);
    checkIn(102, QStringLiteral("Bo Wu"), 2);
    // No room gives every open stay; 101 gives only its own.
    ASSERT_EQ(FindExtendableStays(std::nullopt).size(), 2);
    const QList<ExtendableStay> stays = FindExtendableStays(101);
    ASSERT_EQ(stays.size(), 1);
    const ExtendableStay stay = stays[0];
    // The new departure of 12:00 plus 30 minutes of tolerance.
    const QDateTime newEnd(QDate(2004, 4, 12), QTime(12, 30));
    ScriptedPrompt prompt;
    const StayExtensionInput in{
        stay, QDateTime(QDate(2004, 4, 12), QTime(12, 0)), 30, false, false, QStringLiteral("SYSTEM")};
    QList<int> askedAbout;
    // Records the kind and room of each card asked about, and says keep.
    auto keep = [&](int kind, int room) { return askedAbout << kind << room, false; };
    // Room 102's card lies on the encoder.
    EXPECT_EQ(ExtendStay(prompt, runner, in, keep).outcome, StayExtensionOutcome::Kept);
    // Room 102's guest card was asked about and left as it was.
    EXPECT_EQ(askedAbout, (QList<int>{CardKindGuest, 102}));
    TCardInfo still = ClearedCardInfo();
    ASSERT_EQ(CallReadCard(runner, still), rlOK);
    EXPECT_EQ(still.Targets[0], 102);
    // No card.
    removeCard();
    EXPECT_EQ(ExtendStay(prompt, runner, in, keep).outcome, StayExtensionOutcome::NoCard);
    EXPECT_EQ(count(QStringLiteral("select count(*) from makecardrecord where explain = 'Modify'")), 0);
    // The guest's own card.
    lay(own);
    const StayExtensionResult r = ExtendStay(prompt, runner, in, keep);
    ASSERT_EQ(r.outcome, StayExtensionOutcome::Extended);
    EXPECT_EQ(r.rom, stay.rom);
    // The guest's own card is written without a question.
    EXPECT_EQ(askedAbout.size(), 2);  // not asked about its own card
    EXPECT_EQ(count(QStringLiteral("select count(*) from makecardrecord where rom = ? and explain = 'Modify' and "
                                   "holder = 'Ada Lin' and starttime = ? and endtime = ?"),
                    {stay.rom, stay.guestInTime, newEnd}),
              1);
    EXPECT_EQ(count(QStringLiteral("select count(*) from guestinrecord where ID = ? and enoverride = 0 and "
                                   "guestleavetime = ? and rom = ?"),
                    {stay.id, newEnd, stay.rom}),
              1);
    TCardInfo card = ClearedCardInfo();
    ASSERT_EQ(CallReadCard(runner, card), rlOK);
    EXPECT_EQ(CardTimeToDateTime(card.EndTime), newEnd);
    // The card's start is the stay's arrival without tolerance; only the seconds are dropped.
    EXPECT_EQ(CardTimeToDateTime(card.StartTime), QuickCheckIn::validityStart(stay.guestInTime, 0));
}

// Encoded on another card than the guest's: the stay takes its number, and check-out with that
// card finds the stay.
TEST_P(StayExtensionLogic, AnotherCardGivesTheStayItsNumber) {
    checkIn(101, QStringLiteral("Ada Lin"), 1);
    const ExtendableStay stay = FindExtendableStays(101).value(0);
    // A new blank card, not the guest's, is laid on the encoder.
    placeBlankCard(*store, ini, contactCard(9));
    ScriptedPrompt prompt;
    const StayExtensionInput in{
        stay, QDateTime::currentDateTime().addDays(3), 0, false, false, QStringLiteral("SYSTEM")};
    // No callback is given; a blank card is written without one.
    const StayExtensionResult r = ExtendStay(prompt, runner, in, {});
    ASSERT_EQ(r.outcome, StayExtensionOutcome::Extended);
    ASSERT_NE(r.rom, stay.rom);
    // The stay now carries the new card's number, so check-out with this card finds it.
    EXPECT_EQ(count(QStringLiteral("select count(*) from guestinrecord where ID = ? and rom = ?"), {stay.id, r.rom}),
              1);
    prompt.clear();
    prompt.answerOkCancel(true);
    CheckOut out(prompt, runner, kOutTexts);
    EXPECT_EQ(out.withCard(), CheckOut::Outcome::CheckedOut);
    EXPECT_EQ(activeStays(), 0);
}

// Extension tests run on both databases, like the rest.
INSTANTIATE_TEST_SUITE_P(Backends, StayExtensionLogic, ::testing::Values(DbKind::SQLite, DbKind::PostgreSQL),
                         backendName);

INSTANTIATE_TEST_SUITE_P(Backends, StaysLogic, ::testing::Values(DbKind::SQLite, DbKind::PostgreSQL), backendName);
