// A staying guest's new departure: the guest's card is encoded again with the new end, recorded
// with the explanation "Modify", and the stay's expected departure moves (its arrival, its row and
// its active state stay). The logic behind the stay extension window; the card goes through the
// card issue protocol.
#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>

#include "app/cards/CardService.h"

namespace pardova {

// An active stay with its room, as the window lists it.
struct ExtendableStay {
    int id = 0;
    int room = 0;
    int building = 0;
    QVariant floor;
    QVariant price;
    QString roomType, roomState;
    QString rom, guestName, guestId, inputUser;
    QDateTime guestInTime, guestLeaveTime, leaveTime, inputTime;
};

// The active stays, of one room when `room` is given, in building, floor and room order. Throws
// DbError.
QList<ExtendableStay> FindExtendableStays(std::optional<int> room);

struct StayExtensionInput {
    ExtendableStay stay;
    QDateTime newDeparture;   // the tolerance is added to it
    int tolerance = 0;        // minutes
    bool lossReport = false;  // the new card cancels the room's earlier guest cards
    bool useRoomId = false;   // the card carries the room's ID instead of its number
    QString user;
    // An extension the hotel's PMS asked for: its reservation number and clerk (empty: none).
    QString reservation;
    QString clerk;
};

enum class StayExtensionOutcome {
    Extended,       // written, recorded, the stay moved
    NoCard,         // no card could be read: nothing written (the result was shown)
    Kept,           // a card of another room or kind lies there and the operator kept it
    EncoderFailed,  // the card was cleared and the encoder refused the new one: it is blank now
    StayGone,       // the stay was closed meanwhile (at another desk): nothing written
    NotRecorded,    // the card works, its record failed; the pending issue says so
};
struct StayExtensionResult {
    StayExtensionOutcome outcome = StayExtensionOutcome::NoCard;
    int16_t code = 0;
    QString rom;
    QString error;  // NotRecorded: the database's words
};

// The card on the encoder is read first: the guest card of the stay's room (or a blank card) is
// encoded again at once; any other card is wiped only when `wipeOtherCard` agrees (it is told the
// card's kind and first room). The encoder's result is shown through `prompt`. When the new card
// is another than the stay's, the stay takes its number, so that check-out with it finds the stay.
StayExtensionResult ExtendStay(UserPrompt &prompt, CardRunner &runner, const StayExtensionInput &input,
                               const std::function<bool(int kind, int room)> &wipeOtherCard);

}  // namespace pardova
