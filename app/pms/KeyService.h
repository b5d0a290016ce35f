// The key service of the PMS link: the key records of the hotel's property management system
// (make a key, change a stay, check out, read the key on the encoder) carried out on the front
// desk's own logic, the quick check-in, the stay extension and the check-out, with every card
// through the card issue protocol. Each request gets its answer record; nothing is asked of an
// operator and nothing throws.
//
//   KR  KT=N  a new stay: the card for RN (and the rooms of SI), the rooms' earlier keys stop
//             working (the loss report); KT=D a duplicate: the same card again, the stays are not
//             doubled. Common doors from KO. The stay and its records keep G# and the clerk ID.
//   KM        the stay of G# in RN gets its new departure on the card on the encoder; with RO the
//             guest moves from room RO: the new room's card is made, then the old room's stay ends.
//   KD        the active stays of RN (and SI), of reservation G# when given, end without a card.
//   KZ        the card on the encoder is read: its room, reservation, guest and departure.
//
// Answers: OK; RY when the encoder has no card, a card that is not blank (CT says which) or
// another failure worth a retry; BY while the encoder is busy with other work; NG when no stay
// matches; UR for a record that cannot be processed (CT says why).
#pragma once

#include <QString>
#include <functional>

#include "app/pms/PmsRecord.h"

namespace pardova {
class CardRunner;
}

namespace pardova::pms {

struct KeyServiceOptions {
    // [PMS] Encoder: the encoder code (KC) this desk's encoder answers to; empty: every code.
    QString encoder;
    // Whether another card call holds the encoder at this moment (a window of this desk).
    std::function<bool()> encoderBusy;
    // The desk's user that the records name as maker (the PMS clerk is kept apart).
    QString user = QStringLiteral("PMS");
};

class KeyService {
public:
    KeyService(CardRunner &runner, KeyServiceOptions options = {});

    // The answer to one key record (KR, KM, KD, KZ): KA, or KZ for a KZ.
    Record handle(const Record &request);

private:
    Record carryOut(const Record &request);
    Record makeKey(const Record &request, Record answer);
    Record changeStay(const Record &request, Record answer);
    Record checkOut(const Record &request, Record answer);
    Record readKey(const Record &request, Record answer);

    CardRunner &runner_;
    KeyServiceOptions options_;
};

// The answer's frame for a request: KA (KZ for a KZ) with the request's KC, WS and G# and the
// time stamp; the status and text are set by `status`.
Record answerFor(const Record &request);
Record &status(Record &answer, const char *code, const QString &text);

}  // namespace pardova::pms
