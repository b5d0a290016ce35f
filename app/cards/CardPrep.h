// Preparing the cards a hotel buys. A factory Mifare card carries the transport key, and every card
// call of the lock system answers rlPassError on it until the hotel's key is on its record sector
// (M1EncryptCard). A card that leaves the hotel gets the transport key back (M1RestoreCard). The
// cards of the other lock types need no preparation. No widgets: card calls go through a
// CardRunner.
#pragma once

#include <QString>
#include <cstdint>

#include "app/cards/CardService.h"

namespace pardova {

// The lock type of the settings ([Config] LockType) is 4, Mifare: its cards need preparation.
bool CardsNeedPreparation();
// The record sector of the hotel's cards, [Config] Sector read as the card library reads it: the
// sector its guest cards are written to.
int HotelCardSector();

// What one look at the encoder found.
enum class PrepOutcome {
    NoCard,           // no card answers (none lies there, or the encoder does not answer)
    SameCard,         // the card handled last still lies there
    Prepared,         // the card has the hotel's key now
    AlreadyPrepared,  // the card had the hotel's key already: skipped
    OtherHotel,       // neither the transport key nor this hotel's key opens the card: skipped
    Failed,           // the card or the encoder failed: `code` says how
};

struct PrepStep {
    PrepOutcome outcome = PrepOutcome::NoCard;
    int16_t code = rlOK;  // the card library's answer to the preparation
    QString card;         // the card's number ("0A1B2C3D") when a card answered
};

// Prepares the cards laid on the encoder one after another. Each step is one short card call: it
// reads the identity of the card on the encoder and, for a card not handled since it was laid
// there, puts the hotel's key on it. A card is handled once; laid again after it was taken off, it
// is looked at again.
class CardPreparation {
public:
    explicit CardPreparation(int sector = HotelCardSector());

    int sector() const { return sector_; }
    PrepStep step(CardRunner &runner);
    // A new run: the card lying on the encoder is looked at again.
    void restart() { lastCard_.clear(); }
    // Cards prepared, and cards skipped (prepared already, or of another hotel), so far.
    int prepared() const { return prepared_; }
    int skipped() const { return skipped_; }

private:
    int sector_;
    QString lastCard_;
    int prepared_ = 0;
    int skipped_ = 0;
};

enum class RestoreOutcome {
    Restored,          // the card has the transport key again
    AlreadyTransport,  // it had the transport key already
    OtherHotel,        // this hotel's key does not open it: it was left as it is
    NoCard,
    Failed,
};
struct RestoreResult {
    RestoreOutcome outcome = RestoreOutcome::NoCard;
    int16_t code = rlOK;
};

// Puts the transport key back on the record sector of the card on the encoder.
RestoreResult RestoreCardToTransportKey(CardRunner &runner, int sector = HotelCardSector());

// M1EncryptCard with the hotel's key on the sector of the card on the encoder: the library's answer.
int16_t CallM1EncryptCard(CardRunner &runner, int sector);

}  // namespace pardova
