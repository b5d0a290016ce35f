// Issuing a guest card for one to eight rooms: the logic behind the check-in window. The window
// gathers the values, this class checks the rooms, closes or refuses earlier stays, writes the
// card and records it; questions and messages go through a UserPrompt, card calls through a
// CardRunner.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <optional>

#include "app/cards/CardService.h"
#include "app/cards/CommonDoors.h"
#include "app/core/Settings.h"

namespace pardova {

class UserPrompt;

// The window's own messages 0 to 3 (from the language database).
struct QuickCheckInTexts {
    QString occupiedRoom;  // 0: the occupied-room error, the room number follows
    QString caption;       // 1: caption of that error and of the card-not-empty question
    QString severalRooms;  // 2: start of the issue record's explanation for several rooms
    QString cardNotEmpty;  // 3: the card-not-empty question
    QString notRecorded;   // 4: the card works but its record failed; %s: the database's words
    QString notWritable;   // 5: the database cannot record the card, so none was written
    QString liftFailed;    // 6: the card works, its lift data failed; %s: the encoder's message
    QString badValidity;   // 7: the departure is not after the arrival, or already past
    QString noRoom;        // 8: no room was typed
    QString invalidRoom;   // 9: a room the room table lacks; its number follows
    QString infoCaption;   // 10: caption of those two
    QString cardLimit;     // 11: follows 9 for a number a card cannot carry
};

// What the window holds when the operator confirms.
struct QuickCheckInInput {
    std::array<int, 8> rooms{};  // the room fields 1 to 8 (0 = empty)
    bool moreRooms = false;      // rooms 2 and up reach the card only when ticked
    QDateTime checkIn;
    QDateTime checkOut;
    QDateTime now;  // the moment of the check-in, for the validity check (empty: the clock's)
    QString guestName;
    QString guestId = QStringLiteral("1");
    bool lossReport = false;  // the new card cancels the earlier guest cards of its rooms
    bool longOpen = false;
    CommonDoorWords commonDoors;  // used when DataExtension is 1
    // The four lift ranges (building, first floor, last floor) of the lift dialog; without them
    // the first range is the building and floor of room 1.
    std::optional<std::array<int16_t, 12>> liftRanges;
    // A check-in the hotel's PMS asked for: its reservation number and clerk (empty: none).
    QString reservation;
    QString clerk;
};

class QuickCheckIn {
public:
    enum class Outcome {
        Issued,         // card written and recorded
        Refused,        // a room check ended the command; no card
        Occupied,       // an occupied room without MoreGuestCards; no card
        Cancelled,      // the card-not-empty question answered with Cancel
        EncoderFailed,  // the encoder answered with a failure; nothing recorded
        Unrecorded      // the card was written, its record failed: it stays a pending issue
    };
    struct Result {
        Outcome outcome = Outcome::Refused;
        int16_t code = 0;      // the card's result
        int16_t liftCode = 1;  // the lift data's (rlOK when no lift data are written)
        QString rom;           // card number of the issued card
        bool staysRecorded = false;
    };

    QuickCheckIn(UserPrompt &prompt, CardRunner &runner, QuickCheckInTexts texts,
                 const TLockSystemInfo &settings = LockSystemInfo);

    // Issues the card through the card issue protocol (app/cards/CardIssue.h). A database that
    // cannot record the issue stops it before the card is written: DbError reaches the caller.
    Result issue(const QuickCheckInInput &input);

    // The validity: check-in minus the tolerance, check-out plus it, without seconds.
    static QDateTime validityStart(const QDateTime &checkIn, int toleranceMinutes);
    static QDateTime validityEnd(const QDateTime &checkOut, int toleranceMinutes);

    // The common-data image written with the last card (for the lift dialog's opener).
    const CommonDataRecord &commonData() const { return commonData_; }

private:
    int roomFieldCount() const { return isOn(settings_.RoomExtension) ? 8 : 4; }
    // The rooms to name in the occupied-room message (empty: none is taken).
    QStringList occupiedRooms(const TCardInfo &info, bool moreRooms);
    void prepareCommonData(const TCardInfo &info, const QuickCheckInInput &input);

    UserPrompt &prompt_;
    CardRunner &runner_;
    QuickCheckInTexts texts_;
    const TLockSystemInfo &settings_;
    CommonDataRecord commonData_;
};

}  // namespace pardova
