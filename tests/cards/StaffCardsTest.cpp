// The cards that are not guest cards: the block each tab builds, the common-data record after a
// card, and every kind written on the simulated encoder, read back and recorded, on both
// databases; the authorisation card installing the hotel code.
#include <QSqlQuery>
#include <QVariant>
#include <functional>
#include <memory>

#include "IniFile.h"
#include "Tarvik.h"
#include "app/cards/CardIssue.h"
#include "app/cards/StaffCards.h"
#include "app/core/Database.h"
#include "app/core/Settings.h"
#include "tests/support/DbFixture.h"
#include "tests/support/SimEncoderCards.h"

using namespace pardova;
using namespace pardova::test;

namespace {

// The operator's pickers; the tolerance of 30 minutes and the dropped seconds make the card's
// validity 13:35 to 00:30.
const QDateTime kStart(QDate(2024, 3, 9), QTime(14, 5, 40));
// With the 30-minute tolerance this midnight end becomes 00:30 on the card, as withPeriod expects.
const QDateTime kEnd(QDate(2025, 3, 9), QTime(0, 0));
// The moment the time card's set time is measured from: a set time 60 minutes 59 seconds ahead is
// accepted, one 61 minutes ahead is refused with TimeTooFarAhead.
const QDateTime kNow(QDate(2024, 3, 9), QTime(10, 0));
// Only the first four words reach a card, in Targets 8 to 11 (see withDoors and the doors vector
// in EveryKindIsWrittenRecordedAndReadBack); the fifth is never compared.
const std::array<int16_t, 5> kDoors{0x05, 0x80, 0, 0x01, 0};
// The building id that SetUp inserts under the name "North wing"; building and floor cards are
// expected to carry it, in List1[0] and in Number respectively.
constexpr int16_t kNorthWing = 12;

// One input that serves every tab; each case then changes only the fields its tab reads, so the
// expected blocks can all be built from the same pickers.
StaffCardInput inputFor(StaffTab tab) {
    StaffCardInput in;
    in.tab = tab;
    in.start = kStart;
    in.end = kEnd;
    in.tolerance = 30;
    in.holder = QStringLiteral("Engineering");
    in.user = QStringLiteral("SYSTEM");
    in.now = kNow;
    // 10 minutes 42 seconds after kNow gives 10:10:42, inside the time card's limit;
    // EveryKindIsWrittenRecordedAndReadBack expects exactly this moment, seconds included, on the
    // time card.
    in.setTime = kNow.addSecs(10 * 60 + 42);
    in.commonDoors.words = kDoors;
    in.dataExtension = 1;
    // 250 and 0 are included to show the district list is copied as is into List2, zeros and large
    // values alike.
    in.districts = {3, 250, 0, 7};
    in.floors = {3, 0, 0, 0};
    in.buildingName = QStringLiteral("North wing");
    in.scheduleStart = QTime(8, 15);
    // The seconds are dropped: the expected TimeWindow is 8, 15, 23, 59.
    in.scheduleEnd = QTime(23, 59, 59);
    return in;
}

// Copies n raw array elements into a vector so EXPECT_EQ can compare and print whole ranges.
std::vector<int16_t> v(const int16_t *a, std::size_t n) {
    return std::vector<int16_t>(a, a + n);
}

// The period of inputFor's pickers, as the card carries it.
void withPeriod(TCardInfo &b) {
    // 13:35 is 14:05:40 less the 30-minute tolerance with the seconds dropped; 00:30 is midnight
    // plus 30 minutes; both carry 0 seconds.
    const int16_t start[6] = {2024, 3, 9, 13, 35, 0}, end[6] = {2025, 3, 9, 0, 30, 0};
    std::copy(start, start + 6, b.StartTime);
    std::copy(end, end + 6, b.EndTime);
}
// The common doors in Targets 8 to 11, which appear only while dataExtension is set (see
// WithoutTheDataExtensionNoCardCarriesCommonDoors).
void withDoors(TCardInfo &b) {
    for (std::size_t w = 0; w < 4; ++w)
        b.Targets[8 + w] = kDoors[w];
}
// Hours and minutes of scheduleStart and scheduleEnd, in that order.
void withSchedule(TCardInfo &b) {
    const int16_t window[4] = {8, 15, 23, 59};
    std::copy(window, window + 4, b.TimeWindow);
}

// Every field of the two blocks, by name.
void expectSameBlock(const TCardInfo &got, const TCardInfo &want) {
    // Any two arrays are compared as vectors, so a mismatch prints both sequences under the
    // field's name; Number and Override are scalars and are compared directly.
    auto same = [](const char *name, const auto &a, const auto &b) {
        EXPECT_EQ(std::vector<int16_t>(std::begin(a), std::end(a)), std::vector<int16_t>(std::begin(b), std::end(b)))
            << name;
    };
    same("CardSn", got.CardSn, want.CardSn);
    same("Reserve1", got.Reserve1, want.Reserve1);
    same("Targets", got.Targets, want.Targets);
    same("List1", got.List1, want.List1);
    same("List2", got.List2, want.List2);
    same("Kind", got.Kind, want.Kind);
    same("TimeWindow", got.TimeWindow, want.TimeWindow);
    same("StartTime", got.StartTime, want.StartTime);
    same("EndTime", got.EndTime, want.EndTime);
    EXPECT_EQ(got.Number, want.Number) << "Number";
    EXPECT_EQ(got.Override, want.Override) << "Override";
}

// Runs once per backend; SetUp connects a fresh database, swaps in an operator, adds the North
// wing building and creates the simulated card store, and TearDown puts the global LockSystemInfo
// back so later tests see it unchanged.
class StaffCards : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        // A skipped backend or a failed base setup leaves no database to use, so nothing further
        // is prepared.
        if (IsSkipped() || HasFailure()) return;
        createAndConnect();
        // LockSystemInfo is process-wide and the tests change it (OperatorID here, Pass in the
        // authorisation test), so the whole value is saved for TearDown.
        saved_ = LockSystemInfo;
        // The makecardrecord rows are expected to name SYSTEM as makeuser, the same name the
        // inputs carry in user.
        LockSystemInfo.OperatorID = QStringLiteral("SYSTEM");
        RunQuery(QStringLiteral("insert into building (building_id, building_name) values (?, ?)"),
                 {kNorthWing, QStringLiteral("North wing")});
        // The desk's settings file, which placeBlankCard and placeAuthorisationCard write and
        // which InstallHotelCode is expected to update.
        ini = folder->dir().file("Pardova.ini");
        store = std::make_unique<sim::CardStore>(folder->dir().file("sim"));
        // A fatal failure here stops the test before its body runs.
        ASSERT_TRUE(store->create());
    }
    void TearDown() override {
        LockSystemInfo = saved_;
        DbTest::TearDown();
    }
    // Turns a fatal failure inside placeBlankCard into a fatal failure of this call; the default
    // technology is a Mifare card.
    void placeBlank(const CardTech &t = kMifare) { ASSERT_NO_FATAL_FAILURE(placeBlankCard(*store, ini, t)); }
    static int count(const QString &sql, const QVariantList &values = {}) {
        // Returns the first column of the first row as an int, meant for count(*) queries.
        return queryRow(sql, values).value(0).toInt();
    }
    // The common-data sector of the card on the encoder (sector 2), elements 0 to 48.
    std::vector<int16_t> commonDataOnCard() {
        // Element 0 is set to 2 and all others to 0, matching the M1CommonDataSector value of 2
        // the tests set; the callers then compare elements 1 to 4 and 16 to 26.
        int16_t back[49] = {2};
        // EXPECT rather than ASSERT so the function still returns a vector when the read fails.
        EXPECT_EQ(M1ReadCommonData(back), 1);
        return v(back, 49);
    }
    static void forgetIssuedCards() {
        // Both tables are emptied so the counts and the row looked up by rom describe only the
        // current case.
        RunQuery(QStringLiteral("delete from makecardrecord"));
        RunQuery(QStringLiteral("delete from cardissue"));
    }
    TCardInfo readCard() {
        // Starting from a cleared block means any field the read leaves alone still compares
        // against its cleared value.
        TCardInfo card = ClearedCardInfo();
        EXPECT_EQ(CallReadCard(runner, card), 1);
        return card;
    }
    // The authorisation card of hotel code 7C4E2A91 on the encoder (a Mifare card).
    void placeAuthorisationCard() {
        // The Pass setting is written before the card is encoded; the tests then expect this card
        // to read back as code 7C4E2A91 in sector 1. The argument array is passed to the encoder
        // as it stands.
        IniFile(ini).writeString("SystemInfo", "Pass", "7C4E2A91");
        placeBlank(kMifare);
        int16_t args[18] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2024, 3, 9, 14, 30, 1};
        ASSERT_EQ(M1EncodeClientCard(args), 1);
    }

    std::string ini;
    std::unique_ptr<sim::CardStore> store;
    DirectCardRunner runner;
    ScriptedPrompt prompt;

private:
    TLockSystemInfo saved_;
};

// Each case builds the input for its tab, applies its change, calls BuildStaffCard and checks the
// refusal; where want is set, every field of the built block is compared with a cleared block that
// want has altered. The expected blocks leave Kind[0] cleared except for loss reports, so the
// card's kind is checked only after issue, in EveryKindIsWrittenRecordedAndReadBack.
TEST_P(StaffCards, TheBlockOfEachTab) {
    using R = StaffCardRefusal;
    struct Case {
        const char *name;
        StaffTab tab;
        std::function<void(StaffCardInput &)> change;
        R refusal;
        std::function<void(TCardInfo &)> want;  // the expected block, from a cleared one
    };
    // Leaves the input as inputFor built it.
    auto none = [](StaffCardInput &) {};
    // Loss-report type 1 means reporting by card number; voidIndex ends up in Targets[4] (1 gives
    // 1, 0 gives 0).
    auto byNumber = [](const char *number, int voidIndex) {
        return [number, voidIndex](StaffCardInput &in) {
            in.lossReportType = 1;
            in.cardNumber = QString::fromLatin1(number);
            in.voidIndex = voidIndex;
        };
    };
    // The index into the type list does not map to the type by adding one: 11 gives 12, 12 gives
    // 14, 13 gives 15 and -1 gives 0.
    auto byType = [](int index) { return [index](StaffCardInput &in) { in.cardTypeIndex = index; }; };
    // The block expected when reporting by type: the period, Override 1 and the type in Kind[0],
    // with Targets left cleared, unlike a report by number.
    auto lossReportOf = [](int16_t kind) {
        return [kind](TCardInfo &b) {
            withPeriod(b);
            b.Override = 1;
            b.Kind[0] = kind;
        };
    };
    const Case cases[] = {
        {"time card exactly an hour ahead: the moment with its seconds, no period", StaffTab::Time,
         [](StaffCardInput &in) { in.setTime = kNow.addSecs(60 * 60 + 59); }, R::None,
         [](TCardInfo &b) {
             // 10:00:00 plus 60 minutes 59 seconds is 11:00:59; the time card keeps the seconds
             // and has no EndTime.
             const int16_t t[6] = {2024, 3, 9, 11, 0, 59};
             std::copy(t, t + 6, b.StartTime);
             b.Override = 1;
         }},
        {"time card 61 minutes ahead", StaffTab::Time, [](StaffCardInput &in) { in.setTime = kNow.addSecs(61 * 60); },
         R::TimeTooFarAhead, nullptr},
        {"time card in the past, loss report ticked", StaffTab::Time,
         [](StaffCardInput &in) {
             // A set time in the past is accepted; with loss report ticked the expected block
             // keeps Override at 0.
             in.setTime = QDateTime(QDate(2024, 3, 8), QTime(9, 12, 34));
             in.lossReport = true;
         },
         R::None,
         [](TCardInfo &b) {
             const int16_t t[6] = {2024, 3, 8, 9, 12, 34};
             std::copy(t, t + 6, b.StartTime);
         }},
        {"check-out card with its loss-report box ticked", StaffTab::CheckOut,
         [](StaffCardInput &in) { in.lossReport = true; }, R::None, [](TCardInfo &b) { withPeriod(b); }},
        {"data card", StaffTab::Data, none, R::None,
         [](TCardInfo &b) {
             withPeriod(b);
             b.Override = 1;
         }},
        {"master card with its common doors", StaffTab::Master, none, R::None,
         [](TCardInfo &b) {
             withPeriod(b);
             // The doors are present because inputFor sets dataExtension to 1.
             withDoors(b);
             b.Override = 1;
         }},
        {"district card with passage", StaffTab::District, [](StaffCardInput &in) { in.passage = true; }, R::None,
         [](TCardInfo &b) {
             withPeriod(b);
             withDoors(b);
             withSchedule(b);
             b.Override = 1;
             // The districts are copied into List2 unchanged; the passage flag shows up as 2 in
             // Kind[1].
             const int16_t districts[4] = {3, 250, 0, 7};
             std::copy(districts, districts + 4, b.List2);
             b.Kind[1] = 2;
         }},
        {"building card of a building by name", StaffTab::Building, none, R::None,
         [](TCardInfo &b) {
             withPeriod(b);
             withDoors(b);
             withSchedule(b);
             b.Override = 1;
             // The id found by looking up the building name in the building table.
             b.List1[0] = kNorthWing;
         }},
        {"building card of a name the building table lacks", StaffTab::Building,
         [](StaffCardInput &in) { in.buildingName = QStringLiteral("South wing"); }, R::NoSuchBuilding, nullptr},
        {"floor card 3, 0, 0, 0 with its building", StaffTab::Floor, none, R::None,
         [](TCardInfo &b) {
             withPeriod(b);
             withDoors(b);
             withSchedule(b);
             b.Override = 1;
             // A floor card carries the building id in Number and the chosen floors in List1, here
             // 3, 0, 0, 0.
             b.Number = kNorthWing;
             b.List1[0] = 3;
         }},
        {"floor card of a name the building table lacks", StaffTab::Floor,
         [](StaffCardInput &in) { in.buildingName = QStringLiteral("South wing"); }, R::NoSuchBuilding, nullptr},
        {"floor card with no building to choose", StaffTab::Floor, [](StaffCardInput &in) { in.buildingName.clear(); },
         R::NoSuchBuilding, nullptr},
        {"long-open card", StaffTab::LongOpen, none, R::None,
         [](TCardInfo &b) {
             withPeriod(b);
             // Long-open and emergency blocks carry the doors but no schedule window.
             withDoors(b);
             b.Override = 1;
         }},
        {"emergency card", StaffTab::Emergency, none, R::None,
         [](TCardInfo &b) {
             withPeriod(b);
             withDoors(b);
             b.Override = 1;
         }},
        {"loss report by card number, not voided", StaffTab::LossReport, byNumber("0A1B2C3D", 1), R::None,
         [](TCardInfo &b) {
             withPeriod(b);
             b.Override = 1;
             b.Kind[0] = 16;
             // "0A1B2C3D" is split into bytes and stored lowest byte first: 3D, 2C, 1B, 0A,
             // followed by voidIndex 1.
             const int16_t targets[5] = {0x3D, 0x2C, 0x1B, 0x0A, 1};
             std::copy(targets, targets + 5, b.Targets);
         }},
        {"loss report by a card number in small letters, voided", StaffTab::LossReport, byNumber("0a1b2cff", 0),
         R::None,
         [](TCardInfo &b) {
             withPeriod(b);
             b.Override = 1;
             b.Kind[0] = 16;
             // Lower-case digits are accepted: "0a1b2cff" gives FF, 2C, 1B, 0A, followed by
             // voidIndex 0.
             const int16_t targets[5] = {0xFF, 0x2C, 0x1B, 0x0A, 0};
             std::copy(targets, targets + 5, b.Targets);
         }},
        {"loss report by type: the 12th entry is type 12", StaffTab::LossReport, byType(11), R::None, lossReportOf(12)},
        {"loss report by type: the 13th entry is type 14", StaffTab::LossReport, byType(12), R::None, lossReportOf(14)},
        {"loss report by type: the 14th entry is type 15", StaffTab::LossReport, byType(13), R::None, lossReportOf(15)},
        {"loss report by type with none chosen", StaffTab::LossReport, byType(-1), R::None, lossReportOf(0)},
        {"loss report by a number of 7 digits", StaffTab::LossReport, byNumber("0A1B2C3", 1), R::BadCardNumber,
         nullptr},
        {"loss report by a number of 9 digits", StaffTab::LossReport, byNumber("0A1B2C3D4", 1), R::BadCardNumber,
         nullptr},
        {"loss report by a number that is not hexadecimal", StaffTab::LossReport, byNumber("0A1B2C3G", 1),
         R::BadCardNumber, nullptr},
        {"loss report by a number with a sign", StaffTab::LossReport, byNumber("+A1B2C3D", 1), R::BadCardNumber,
         nullptr},
        {"loss report by an empty number", StaffTab::LossReport, byNumber("", 1), R::BadCardNumber, nullptr},
        {"the authorisation tab", StaffTab::Authorisation, none, R::NoCard, nullptr},
    };
    // SCOPED_TRACE attaches the case name to every failure inside the iteration.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StaffCardInput in = inputFor(c.tab);
        c.change(in);
        const StaffCardBlock built = BuildStaffCard(in);
        EXPECT_EQ(built.refusal, c.refusal);
        // Refused cases expect no block, so only their refusal is checked.
        if (!c.want) continue;
        TCardInfo want = ClearedCardInfo();
        c.want(want);
        expectSameBlock(built.info, want);
    }
}

// With dataExtension 0, Targets 8 to 11 stay zero on every tab that would otherwise carry doors,
// even though the input still holds kDoors.
TEST_P(StaffCards, WithoutTheDataExtensionNoCardCarriesCommonDoors) {
    for (StaffTab tab : {StaffTab::Master, StaffTab::District, StaffTab::Building, StaffTab::Floor, StaffTab::LongOpen,
                         StaffTab::Emergency}) {
        SCOPED_TRACE(static_cast<int>(tab));
        StaffCardInput in = inputFor(tab);
        in.dataExtension = 0;
        const StaffCardBlock built = BuildStaffCard(in);
        ASSERT_EQ(built.refusal, StaffCardRefusal::None);
        EXPECT_EQ(v(built.info.Targets + 8, 4), std::vector<int16_t>(4, 0));
    }
}

// After a card, the record takes its validity (years less 2000) and kind; what a tab does not
// name keeps its value (the record is carried from card to card).
TEST(StaffCommonData, ValidityAndKindAfterEachCard) {
    // One card carrying the period is shared by every case; only the time card is expected to take
    // its start seconds.
    TCardInfo card = ClearedCardInfo();
    withPeriod(card);
    card.StartTime[5] = 42;  // seconds: only a time card carries them
    struct Case {
        StaffTab tab;
        bool written;
        std::vector<int16_t> first4;  // elements 1 to 4
        std::vector<int16_t> times;   // elements 16 to 25
        int16_t kind;                 // element 26
    };
    // The record is prefilled with 7, so any element still holding 7 was left untouched by the
    // tab.
    const std::vector<int16_t> kept4(4, 7);
    // The validity as the record stores it: years less 2000 (2024 gives 24, 2025 gives 25), start
    // year, month, day, hour, minute, then the same for the end, with no seconds.
    const std::vector<int16_t> period{24, 3, 9, 13, 35, 25, 3, 9, 0, 30};
    // The time card writes its start with seconds into elements 16 to 21 and keeps 22 to 25;
    // master also writes 0, 1, 1, 1 into elements 1 to 4. Check-out, data and loss-report cards
    // return false and change nothing. The kind codes checked in element 26 are 2, 10, 6, 8, 5, 9
    // and 3.
    const Case cases[] = {
        {StaffTab::Time, true, kept4, {24, 3, 9, 13, 35, 42, 7, 7, 7, 7}, 2},
        {StaffTab::Master, true, {0, 1, 1, 1}, period, 10},
        {StaffTab::District, true, kept4, period, 6},
        {StaffTab::Building, true, kept4, period, 8},
        {StaffTab::Floor, true, kept4, period, 5},
        {StaffTab::LongOpen, true, kept4, period, 9},
        {StaffTab::Emergency, true, kept4, period, 3},
        {StaffTab::CheckOut, false, kept4, std::vector<int16_t>(10, 7), 7},
        {StaffTab::Data, false, kept4, std::vector<int16_t>(10, 7), 7},
        {StaffTab::LossReport, false, kept4, std::vector<int16_t>(10, 7), 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.tab));
        CommonDataRecord record;
        // Filled with 7 so that written zeros can be told apart from untouched elements.
        record.values.fill(7);
        EXPECT_EQ(FillStaffCommonData(c.tab, card, record), c.written);
        const auto &r = record.values;
        EXPECT_EQ(v(r.data() + 1, 4), c.first4);
        EXPECT_EQ(v(r.data() + 16, 10), c.times);
        EXPECT_EQ(r[26], c.kind);
        // Elements 5 to 15 and 27 to 48 are expected to keep 7 on every tab.
        EXPECT_EQ(v(r.data() + 5, 11), std::vector<int16_t>(11, 7));
        EXPECT_EQ(v(r.data() + 27, 22), std::vector<int16_t>(22, 7));
    }
}

// Every kind on a Mifare card of a desk with a common-data sector and no lifts: read back as
// written, recorded with its holder and validity, and the common data on the card for the kinds
// that carry it (the master card too, the time card not).
TEST_P(StaffCards, EveryKindIsWrittenRecordedAndReadBack) {
    // Sector 2 is the one commonDataOnCard reads back.
    folder->setSetting("Config", "M1CommonDataSector", "2");
    struct Case {
        StaffTab tab;
        std::function<void(StaffCardInput &)> change;
        std::function<void(const TCardInfo &)> check;  // the card read back, beyond kind and times
        std::vector<int16_t> doors;                    // Targets 8 to 11 read back
        bool commonData;
    };
    // The doors expected back are the first four words of kDoors.
    const std::vector<int16_t> doors(kDoors.begin(), kDoors.begin() + 4), noDoors(4, 0);
    auto nothing = [](StaffCardInput &) {};
    auto noCheck = [](const TCardInfo &) {};
    const Case cases[] = {
        {StaffTab::Time, nothing, noCheck, noDoors, false},
        {StaffTab::CheckOut, nothing, noCheck, noDoors, false},
        {StaffTab::Data, nothing, noCheck, noDoors, false},
        {StaffTab::Master, nothing, noCheck, doors, true},
        {StaffTab::District, nothing,
         [](const TCardInfo &c) {
             EXPECT_EQ(v(c.List2, 4), (std::vector<int16_t>{3, 250, 0, 7}));
         },
         doors, true},
        {StaffTab::Building, nothing,
         [](const TCardInfo &c) {
             EXPECT_EQ(v(c.List1, 4), (std::vector<int16_t>{kNorthWing, 0, 0, 0}));
         },
         doors, true},
        {StaffTab::Floor, nothing,
         [](const TCardInfo &c) {
             EXPECT_EQ(c.Number, kNorthWing);
             EXPECT_EQ(v(c.List1, 4), (std::vector<int16_t>{3, 0, 0, 0}));
         },
         doors, true},
        {StaffTab::LongOpen, nothing, noCheck, doors, true},
        {StaffTab::Emergency, nothing, noCheck, noDoors, true},
        {StaffTab::LossReport,
         [](StaffCardInput &in) {
             in.lossReportType = 1;
             in.cardNumber = QStringLiteral("0A1B2C3D");
         },
         noCheck, noDoors, false},
    };
    for (const Case &c : cases) {
        // The tab's kind code is checked in Kind[0], in the cardtype columns and in element 26 of
        // the common data.
        const int kind = StaffTabCardKind(c.tab);
        SCOPED_TRACE(kind);
        forgetIssuedCards();  // every case writes the same card
        placeBlank();
        // Cleared so the check below counts only the messages of this issue.
        prompt.clear();
        StaffCardInput in = inputFor(c.tab);
        c.change(in);
        CommonDataRecord record;
        // The prompt receives the operator's messages, the runner drives the simulated encoder,
        // and the record is the common data carried from card to card.
        const StaffCardResult r = IssueStaffCard(prompt, runner, in, record);
        ASSERT_EQ(r.outcome, StaffCardOutcome::Issued);
        EXPECT_EQ(r.code, 1);
        ASSERT_EQ(prompt.shown().size(), 1u);
        // The caption is "Information" followed by the result code, so a success shows
        // Information1.
        EXPECT_EQ(prompt.shown()[0].caption, QStringLiteral("Information1"));

        const TCardInfo card = readCard();
        // The rom the issue reports must match the number text of the card read back.
        EXPECT_EQ(CardNumberText(card), r.rom);
        EXPECT_EQ(card.Kind[0], kind);
        EXPECT_EQ(card.Override, 1);
        // The time card carries setTime with its seconds and no end; other kinds carry the period,
        // compared here without seconds.
        if (c.tab == StaffTab::Time) {
            EXPECT_EQ(v(card.StartTime, 6), (std::vector<int16_t>{2024, 3, 9, 10, 10, 42}));
        } else {
            EXPECT_EQ(v(card.StartTime, 5), (std::vector<int16_t>{2024, 3, 9, 13, 35}));
            EXPECT_EQ(v(card.EndTime, 5), (std::vector<int16_t>{2025, 3, 9, 0, 30}));
        }
        EXPECT_EQ(v(card.Targets + 8, 4), c.doors);
        c.check(card);

        const QVariantList row = queryRow(
            QStringLiteral("select cardtype, holder, enoverride, starttime, endtime, makeuser from makecardrecord "
                           "where rom = ?"),
            {r.rom});
        ASSERT_EQ(row.size(), 6);
        EXPECT_EQ(row[0].toInt(), kind);
        EXPECT_EQ(row[1].toString(), QStringLiteral("Engineering"));
        EXPECT_EQ(row[2].toInt(), 1);
        // A time card's validity is not recorded: both columns are null.
        if (c.tab == StaffTab::Time) {
            EXPECT_TRUE(row[3].isNull());
            EXPECT_TRUE(row[4].isNull());
        } else {
            EXPECT_EQ(row[3].toDateTime(), QDateTime(QDate(2024, 3, 9), QTime(13, 35)));
            EXPECT_EQ(row[4].toDateTime(), QDateTime(QDate(2025, 3, 9), QTime(0, 30)));
        }
        EXPECT_EQ(row[5].toString(), QStringLiteral("SYSTEM"));
        // Exactly one cardissue row per card, marked as a special card in the Done state.
        EXPECT_EQ(count(QStringLiteral("select count(*) from cardissue where operation = 'specialcard' and "
                                       "cardtype = ? and state = ? and rom = ?"),
                        {kind, int(IssueState::Done), r.rom}),
                  1);

        const std::vector<int16_t> onCard = commonDataOnCard();
        // Kinds that carry common data have elements 16 to 25 holding the period and element 26
        // holding the kind, the master card also holding 0, 1, 1, 1 in elements 1 to 4; kinds that
        // do not leave element 26 at 0.
        if (c.commonData) {
            EXPECT_EQ(v(onCard.data() + 16, 11),
                      (std::vector<int16_t>{24, 3, 9, 13, 35, 25, 3, 9, 0, 30, static_cast<int16_t>(kind)}));
            if (c.tab == StaffTab::Master) {
                EXPECT_EQ(v(onCard.data() + 1, 4), (std::vector<int16_t>{0, 1, 1, 1}));
            }
        } else {
            EXPECT_EQ(onCard[26], 0);
        }
    }
}

// A time card sets the lifts' clock only where lifts are in use; then the operator is shown how
// that went, not the card's result, and the card is recorded either way. A master card's common
// data are written whatever the lifts, and their failure is not the card's.
TEST_P(StaffCards, TheTimeCardSetsTheLiftsOnlyWithLifts) {
    folder->setSetting("Config", "M1CommonDataSector", "2");
    struct Case {
        const char *name;
        StaffTab tab;
        CardTech tech;
        int lift;
        bool resultOk;
        int16_t kindInSector;  // -1: no sector to read on a contact card
    };
    // Without lifts the time card leaves the sector's kind at 0; with lifts it writes CardKindTime
    // and its set time. On a contact card with lifts the result code is not 1, yet the card counts
    // as issued and recorded. A master card on a contact card still returns code 1.
    const Case cases[] = {
        {"time card, no lifts", StaffTab::Time, kMifare, 0, true, 0},
        {"time card with lifts", StaffTab::Time, kMifare, 1, true, CardKindTime},
        {"time card with lifts on a card without the sector", StaffTab::Time, kContact, 1, false, -1},
        {"master card on a card without the sector", StaffTab::Master, kContact, 0, true, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        forgetIssuedCards();
        placeBlank(c.tech);
        prompt.clear();
        StaffCardInput in = inputFor(c.tab);
        in.lift = c.lift;
        CommonDataRecord record;
        const StaffCardResult r = IssueStaffCard(prompt, runner, in, record);
        EXPECT_EQ(r.outcome, StaffCardOutcome::Issued);
        // For a time card, r.code reports how the lifts' clock went, not how the card write went.
        EXPECT_EQ(r.code == 1, c.resultOk) << r.code;
        ASSERT_EQ(prompt.shown().size(), 1u);
        EXPECT_EQ(prompt.shown()[0].caption, QStringLiteral("Information") + QString::number(r.code));
        // Recorded whatever the result code.
        EXPECT_EQ(count(QStringLiteral("select count(*) from makecardrecord where rom = ?"), {r.rom}), 1);
        if (c.kindInSector >= 0) {
            const std::vector<int16_t> onCard = commonDataOnCard();
            EXPECT_EQ(onCard[26], c.kindInSector);
            if (c.kindInSector == CardKindTime) {
                // The set time 10:10:42, years less 2000, in elements 16 to 21.
                EXPECT_EQ(v(onCard.data() + 16, 6), (std::vector<int16_t>{24, 3, 9, 10, 10, 42}));
            }
        }
    }
}

// What is refused before the card call leaves the card blank and stores no issue.
TEST_P(StaffCards, ARefusedCardWritesNothing) {
    placeBlank(kContact);
    StaffCardInput tooLate = inputFor(StaffTab::Time);
    tooLate.setTime = kNow.addSecs(61 * 60);
    StaffCardInput badNumber = inputFor(StaffTab::LossReport);
    badNumber.lossReportType = 1;
    badNumber.cardNumber = QStringLiteral("0A1B2C3G");
    StaffCardInput noBuilding = inputFor(StaffTab::Floor);
    noBuilding.buildingName = QStringLiteral("South wing");
    // A time too far ahead, a non-hexadecimal card number and an unknown building are each refused
    // before the encoder is called.
    for (const StaffCardInput &in : {tooLate, badNumber, noBuilding}) {
        CommonDataRecord record;
        const StaffCardResult r = IssueStaffCard(prompt, runner, in, record);
        EXPECT_EQ(r.outcome, StaffCardOutcome::Refused);
        EXPECT_NE(r.refusal, StaffCardRefusal::None);
    }
    // Refusals show no message and store no cardissue row.
    EXPECT_TRUE(prompt.shown().empty());
    EXPECT_EQ(count(QStringLiteral("select count(*) from cardissue")), 0);
    // The contact card placed at the start is still blank after all three refusals.
    EXPECT_EQ(readCard().Kind[0], CardKindBlank);
}

TEST_P(StaffCards, ACardTheEncoderRefusedIsKeptAsAFailedIssue) {
    placeBlank(kContact);
    // The card is taken off the encoder so the write fails.
    removeCard(*store);
    CommonDataRecord record;
    const StaffCardResult r = IssueStaffCard(prompt, runner, inputFor(StaffTab::Master), record);
    EXPECT_EQ(r.outcome, StaffCardOutcome::EncoderFailed);
    EXPECT_NE(r.code, 1);
    ASSERT_EQ(prompt.shown().size(), 1u);
    EXPECT_EQ(prompt.shown()[0].caption, QStringLiteral("Information") + QString::number(r.code));
    // The failed write is kept as a cardissue row in the Failed state, with no makecardrecord row,
    // and it does not appear among the pending issues.
    EXPECT_EQ(count(QStringLiteral("select count(*) from cardissue where state = ?"), {int(IssueState::Failed)}), 1);
    EXPECT_EQ(count(QStringLiteral("select count(*) from makecardrecord")), 0);
    EXPECT_TRUE(PendingCardIssues().isEmpty());
}

// A card whose record the database refuses works and stays a pending issue; the caller hears why.
TEST_P(StaffCards, ACardWhoseRecordFailsStaysPending) {
    // A trigger that aborts every insert into makecardrecord with the message 'refused', written
    // in each backend's syntax.
    QSqlQuery q(dm->conn());
    if (GetParam() == DbKind::SQLite) {
        ASSERT_TRUE(
            q.exec(QStringLiteral("create trigger refuse_records before insert on makecardrecord "
                                  "begin select raise(abort, 'refused'); end")));
    } else {
        // PostgreSQL needs the trigger body as a separate plpgsql function.
        ASSERT_TRUE(
            q.exec(QStringLiteral("create function refuse_records() returns trigger language plpgsql as $$ "
                                  "begin raise exception 'refused'; end $$")));
        ASSERT_TRUE(
            q.exec(QStringLiteral("create trigger refuse_records before insert on makecardrecord "
                                  "for each row execute function refuse_records()")));
    }
    placeBlank(kContact);
    CommonDataRecord record;
    const StaffCardResult r = IssueStaffCard(prompt, runner, inputFor(StaffTab::Master), record);
    // The card is still written (it reads back as a master card) and the database error reaches
    // the caller in r.error.
    EXPECT_EQ(r.outcome, StaffCardOutcome::NotRecorded);
    EXPECT_TRUE(r.error.contains(QStringLiteral("refused"))) << r.error.toStdString();
    EXPECT_EQ(readCard().Kind[0], CardKindMaster);
    // The pending issue keeps the operation, the card type and the holder, so the record can be
    // written later.
    const QList<PendingIssue> pending = PendingCardIssues();
    ASSERT_EQ(pending.size(), 1);
    EXPECT_EQ(pending[0].operation, QStringLiteral("specialcard"));
    EXPECT_EQ(pending[0].cardType, CardKindMaster);
    EXPECT_EQ(pending[0].holder, QStringLiteral("Engineering"));
}

// Encoding directly: the card on the encoder is cleared first; a failure is shown once, whether
// the card could not be read or not be cleared.
TEST_P(StaffCards, TheCardIsClearedFirstAndAFailureShownOnce) {
    // A master card is issued first, so there is something to clear.
    placeBlank(kMifare);
    CommonDataRecord record;
    ASSERT_EQ(IssueStaffCard(prompt, runner, inputFor(StaffTab::Master), record).outcome, StaffCardOutcome::Issued);
    prompt.clear();
    // On success ClearCardBeforeIssue returns true, shows nothing and leaves the card blank.
    EXPECT_TRUE(ClearCardBeforeIssue(prompt, runner));
    EXPECT_TRUE(prompt.shown().empty());
    EXPECT_EQ(readCard().Kind[0], CardKindBlank);

    // An authorisation card is not cleared.
    ASSERT_NO_FATAL_FAILURE(placeAuthorisationCard());
    // Clearing is refused for an authorisation card, with one message whose caption is not the
    // success caption.
    EXPECT_FALSE(ClearCardBeforeIssue(prompt, runner));
    ASSERT_EQ(prompt.shown().size(), 1u);
    EXPECT_NE(prompt.shown()[0].caption, QStringLiteral("Information1"));

    prompt.clear();
    // With no card on the encoder it returns false and shows one message.
    removeCard(*store);
    EXPECT_FALSE(ClearCardBeforeIssue(prompt, runner));
    EXPECT_EQ(prompt.shown().size(), 1u);
}

// Words 0 to 3 are bytes read lowest first and printed as upper-case hex with two digits each, and
// word 4 is the sector: 91, 2A, 4E, 7C gives "7C4E2A91", and 0A, 00, FF, 01 gives "01FF000A".
TEST(HotelCode, FromTheWordsOfTheAuthorisationCard) {
    struct Case {
        std::array<int16_t, 5> words;
        const char *code;
        int sector;
    };
    const Case cases[] = {
        {{0x91, 0x2A, 0x4E, 0x7C, 1}, "7C4E2A91", 1},
        {{0x0A, 0, 0xff, 0x01, 15}, "01FF000A", 15},
    };
    for (const Case &c : cases) {
        const HotelCodeCard card = HotelCodeOf(c.words.data());
        EXPECT_EQ(card.code, QString::fromLatin1(c.code));
        EXPECT_EQ(card.sector, c.sector);
    }
}

// The authorisation card's code and sector become this desk's settings; another card changes
// nothing.
TEST_P(StaffCards, TheAuthorisationCardInstallsTheHotelCode) {
    // A blank card is not an authorisation card: nothing is returned and one message is shown.
    placeBlank(kContact);
    EXPECT_FALSE(ReadAuthorisationCard(prompt, runner));
    EXPECT_EQ(prompt.shown().size(), 1u);

    ASSERT_NO_FATAL_FAILURE(placeAuthorisationCard());
    // This desk's settings still name another hotel.
    IniFile(ini).writeString("SystemInfo", "Pass", "00000000");
    // Both settings are overwritten so the install visibly changes them.
    IniFile(ini).writeString("Config", "Sector", "9");
    LockSystemInfo.Pass = QStringLiteral("00000000");
    prompt.clear();
    // A successful read shows no message.
    const std::optional<HotelCodeCard> card = ReadAuthorisationCard(prompt, runner);
    ASSERT_TRUE(card);
    EXPECT_TRUE(prompt.shown().empty());
    EXPECT_EQ(card->code, QStringLiteral("7C4E2A91"));
    EXPECT_EQ(card->sector, 1);
    // The code and sector go into the settings file, and the global LockSystemInfo.Pass is updated
    // as well.
    ASSERT_TRUE(InstallHotelCode(*card));
    EXPECT_EQ(IniFile(ini).readString("SystemInfo", "Pass"), "7C4E2A91");
    EXPECT_EQ(IniFile(ini).readInteger("Config", "Sector", 0), 1);
    EXPECT_EQ(LockSystemInfo.Pass, QStringLiteral("7C4E2A91"));
}

}  // namespace

// Every TEST_P runs once on SQLite and once on PostgreSQL, named by backendName; the plain TEST
// cases run once, without a database.
INSTANTIATE_TEST_SUITE_P(Backends, StaffCards, ::testing::Values(DbKind::SQLite, DbKind::PostgreSQL), backendName);
