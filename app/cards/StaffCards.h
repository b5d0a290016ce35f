// The cards that are not guest cards: time, check-out, data, master, district, building, floor,
// long-open, emergency and loss-report cards, and the authorisation card that installs the
// hotel code. The logic behind the special-card window: the window gathers the values of one
// tab, this builds the card block, writes the card through the card issue protocol
// (app/cards/CardIssue.h), writes the common-data sector where the kind carries one, and records
// the card. No widgets: messages go through a UserPrompt, card calls through a CardRunner.
#pragma once

#include <QDateTime>
#include <QString>
#include <QTime>
#include <array>
#include <cstdint>
#include <optional>

#include "app/cards/CardService.h"
#include "app/cards/CommonDoors.h"
#include "app/operators/Rights.h"

namespace pardova {

class UserPrompt;

// The tabs of the special-card window, in their order.
enum class StaffTab : int {
    Authorisation = 0,
    Time = 1,
    CheckOut = 2,
    Data = 3,
    Master = 4,
    District = 5,
    Building = 6,
    Floor = 7,
    LongOpen = 8,
    Emergency = 9,
    LossReport = 10,
};
inline constexpr int StaffTabCount = 11;

// The tab of an index (0 to 10); nothing for any other index.
std::optional<StaffTab> StaffTabAt(int index);
// The right (a column of the group's row) that lets an operator use the tab.
bool GroupRights::*StaffTabRight(StaffTab tab);
// The card kind the tab issues and records; 0 for the authorisation tab, which issues none.
int StaffTabCardKind(StaffTab tab);
// The card library's export that writes the tab's card; none for the authorisation tab.
MakeCardExport StaffTabExport(StaffTab tab);

// What the window holds for the active tab when the operator encodes.
struct StaffCardInput {
    StaffTab tab = StaffTab::Time;
    // The validity as the operator set it (date of the date picker, time of the time picker);
    // the tolerance widens it at both ends.
    QDateTime start, end;
    int tolerance = 0;        // minutes
    bool lossReport = false;  // the tab's own "apply loss report" box
    QString holder;
    QString user;  // the operator issuing the card

    // Time card: the moment it sets, and the clock it is checked against.
    QDateTime setTime, now;

    // Master, district, building, floor, long-open and emergency cards: the common doors reach
    // the card only when the data extension is on (1).
    CommonDoorWords commonDoors;
    int dataExtension = 0;
    // Lifts in use (1): a time card then writes the clock into the common-data sector too.
    int lift = 0;

    std::array<int16_t, 4> districts{};  // district card
    std::array<int16_t, 4> floors{};     // floor card
    QString buildingName;                // building and floor cards
    QTime scheduleStart, scheduleEnd;    // district, building and floor cards: the daily schedule
    bool passage = false;                // district, building and floor cards: the door stays open

    // Loss-report card.
    int lossReportType = 0;  // 0 by card type, 1 by card number
    int cardTypeIndex = -1;  // the entry of the card-type list (-1: none chosen)
    QString cardNumber;      // "0A1B2C3D", as the card-issue record shows it
    int voidIndex = 0;       // 0 the card is voided, 1 not voided
};

// Why a card was not made before any card call.
enum class StaffCardRefusal {
    None,
    NoCard,           // the authorisation tab issues no card
    TimeTooFarAhead,  // a time card more than one hour ahead of the clock
    NoSuchBuilding,   // the building named is not in the building table (no message)
    BadCardNumber,    // a loss report by a card number that is not 8 hexadecimal digits
};

struct StaffCardBlock {
    TCardInfo info;
    StaffCardRefusal refusal = StaffCardRefusal::None;
};

// The validity of a card: the date and time of the pickers without seconds, the tolerance
// subtracted from the start and added to the end.
QDateTime StaffValidityStart(const QDateTime &start, int toleranceMinutes);
QDateTime StaffValidityEnd(const QDateTime &end, int toleranceMinutes);

// The block of the tab's card, every field the tab does not set 0, or why there is none. Reads
// the building table for the building and floor cards (throws DbError).
StaffCardBlock BuildStaffCard(const StaffCardInput &input);

// The common-data record after the tab's card `card` (the block as built, its years full) was
// written: the validity (years less 2000) and the card kind, and for a master card its flags.
// False for the kinds that write no common data (check-out, data and loss-report cards); the
// elements the tab does not name keep their values.
bool FillStaffCommonData(StaffTab tab, const TCardInfo &card, CommonDataRecord &record);

enum class StaffCardOutcome {
    Issued,         // written and recorded
    Refused,        // stopped before any card call (see refusal)
    EncoderFailed,  // the encoder refused the card; nothing recorded (the result was shown)
    NotRecorded,    // the card works, its record failed; the pending issue says so
};
struct StaffCardResult {
    StaffCardOutcome outcome = StaffCardOutcome::Refused;
    StaffCardRefusal refusal = StaffCardRefusal::None;
    int16_t code = 0;  // the result shown (a time card's lift data replace the card's)
    QString rom;
    QString error;  // NotRecorded: the database's words
};

// Issues the tab's card: recorded as pending first, then written with the tab's export, then the
// common data (every kind but check-out, data and loss report; a time card only with lifts, and
// then the common data's result is the result shown), then recorded with the holder. The
// encoder's result is shown through `prompt`. A database that cannot store the pending issue
// stops it before the card is written: DbError reaches the caller.
StaffCardResult IssueStaffCard(UserPrompt &prompt, CardRunner &runner, const StaffCardInput &input,
                               CommonDataRecord &commonData);

// Before a card is written when the desk encodes directly: the card on the encoder is read and,
// unless blank, cleared (its stays closed when the operator agrees). False when that failed; the
// operator has seen the reason once.
bool ClearCardBeforeIssue(UserPrompt &prompt, CardRunner &runner);

// The hotel code and the Mifare sector an authorisation card carries.
struct HotelCodeCard {
    QString code;  // words 3, 2, 1, 0 in hexadecimal, two digits at least each: "7C4E2A91"
    int sector = 0;
};
HotelCodeCard HotelCodeOf(const int16_t words[5]);

// Reads the authorisation card on the encoder; nothing when it cannot (the result was shown).
std::optional<HotelCodeCard> ReadAuthorisationCard(UserPrompt &prompt, CardRunner &runner);
// Makes the code this desk's: Pass of [SystemInfo] and Sector of [Config] in the settings file,
// and Pass of the start-up record. False when the settings file could not be written (the
// start-up record is then left as it was).
bool InstallHotelCode(const HotelCodeCard &card);

}  // namespace pardova
