#include "app/cards/CardPrep.h"

#include "IniFile.h"
#include "LockType.h"
#include "SettingsText.h"
#include "Tarvik.h"
#include "app/core/Settings.h"

namespace pardova {

namespace {

// The protection calls read the sector from element 0 and, on a restore, the bytes of the
// sector's third block from elements 5 to 10 (zero here); the hotel code is the library's own.
struct ProtectionArgs {
    explicit ProtectionArgs(int sector) { values[0] = static_cast<int16_t>(sector); }
    int16_t values[16] = {};
};

// The encoder's port as the card library reads [Config] CommProt ("0" is port 1).
int16_t encoderPort() {
    return tarvik::portFromText(settingsFile().readString(ini::Config, "CommProt", "0"));
}

// The identity of the card on the encoder, or empty text when no card answers.
QString cardOnEncoder(int16_t port) {
    int16_t sn[8] = {port};
    if (M1_ReadSn(sn) != rlOK) return {};
    TCardInfo info = ClearedCardInfo();
    for (int i = 0; i < 8; ++i)
        info.CardSn[i] = sn[i];
    return CardNumberText(info);
}

}  // namespace

bool CardsNeedPreparation() {
    return settingsFile().readInteger(ini::Config, "LockType", DefaultLockType) == LockTypeMifare;
}

int HotelCardSector() {
    return tarvik::sectorFromText(settingsFile().readString(ini::Config, "Sector", "1"));
}

CardPreparation::CardPreparation(int sector) : sector_(sector) {}

PrepStep CardPreparation::step(CardRunner &runner) {
    PrepStep step;
    const int16_t port = encoderPort();
    runner.run([&] {
        step.card = cardOnEncoder(port);
        if (step.card.isEmpty()) {
            step.outcome = PrepOutcome::NoCard;
            return step.code;
        }
        if (step.card == lastCard_) {
            step.outcome = PrepOutcome::SameCard;
            return step.code;
        }
        ProtectionArgs args(sector_);
        step.code = M1EncryptCard(args.values);
        return step.code;
    });
    if (step.outcome == PrepOutcome::SameCard) return step;
    if (step.card.isEmpty() || step.code == rlCardPlace) {
        // Taken off (perhaps between the two calls): the next card laid there is a new one.
        lastCard_.clear();
        step.outcome = PrepOutcome::NoCard;
        return step;
    }
    lastCard_ = step.card;
    switch (step.code) {
        case rlOK:
            step.outcome = PrepOutcome::Prepared;
            ++prepared_;
            break;
        case rlSectorProtected:
            step.outcome = PrepOutcome::AlreadyPrepared;
            ++skipped_;
            break;
        case rlPassError:
            step.outcome = PrepOutcome::OtherHotel;
            ++skipped_;
            break;
        default:
            // Told once; taken off and laid again, the card is tried again.
            step.outcome = PrepOutcome::Failed;
            break;
    }
    return step;
}

RestoreResult RestoreCardToTransportKey(CardRunner &runner, int sector) {
    ProtectionArgs args(sector);
    RestoreResult result;
    result.code = runner.run([&] { return M1RestoreCard(args.values); });
    switch (result.code) {
        case rlOK:
            result.outcome = RestoreOutcome::Restored;
            break;
        case rlSectorInTransport:
            result.outcome = RestoreOutcome::AlreadyTransport;
            break;
        case rlPassError:
            result.outcome = RestoreOutcome::OtherHotel;
            break;
        case rlCardPlace:
            result.outcome = RestoreOutcome::NoCard;
            break;
        default:
            result.outcome = RestoreOutcome::Failed;
            break;
    }
    return result;
}

int16_t CallM1EncryptCard(CardRunner &runner, int sector) {
    ProtectionArgs args(sector);
    return runner.run([&] { return M1EncryptCard(args.values); });
}

}  // namespace pardova
