// The card in a virtual PC/SC reader slot: answers the reader's command APDUs (class FF) from the
// virtual card store, as the card lying on the simulated encoder. The cards behave as the
// simulated readers have them (drivers/sim), so what a PC/SC driver writes here is what the
// simulated drivers write.
//
// A slot is of one kind: a contactless slot serves MIFARE 1K cards, a contact memory-card slot
// serves SLE4442 and 24C64 cards. No sockets here: VirtualCard carries the APDUs.
//
// Contactless slot (answers: 90 00 done, 63 00 the card refused, 67 00 wrong length,
// 6B 00 parameter out of range, 69 86 not allowed, 6A 81 unknown instruction, 6E 00 class not FF):
//   FF CA 00 00 00                     the 4 UID bytes (63 00 while halted)
//   FF 82 00 <slot> 06 <key>           load key into reader slot 0 or 1
//   FF 86 00 00 05 01 00 <block> <60|61> <slot>
//                                      authenticate the block's sector with key A (60) or B (61);
//                                      a wrong key halts the card until power off/on or reset
//   FF B0 00 <block> 10                read a block of the authenticated sector (key A reads as zeros)
//   FF D6 00 <block> 10 <16 bytes>     write it; block 0 is never written
// Contact slot:
//   FF A4 00 00 01 <type>              select the card type: 06 SLE4442, 02 I2C with 2-byte addresses
//                                      (24C64); 6A 81 for any other; the rest needs one selected first
//   FF B0 <hi> <lo> <len>              read (len 00 = 256); an SLE4442 appends its 4 protection bytes
//   FF B1 00 00 04                     SLE4442 error counter bits (07 03 01 00) and, once the
//                                      security code was accepted, the code; else 00 00 00
//   FF B2 00 00 04                     SLE4442 protection bytes
//   FF 20 00 00 03 <code>              SLE4442 security code: 90 07 right, 90 03 / 90 01 / 90 00
//                                      the tries left after a wrong one; a locked card answers 90 00
//   FF D0 00 <addr> <len> <data>       SLE4442 write: 90 00 always, as the chip; only written with the
//                                      code accepted, and protected bytes below 32 stay as they are
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/CardStore.h"

namespace pardova::sim {

enum class Slot { Mifare, Contact };

// Whether a slot of this kind takes cards of this technology.
bool slotServes(Slot slot, Technology t);
// The card lying on an attached encoder, when the slot serves its technology.
std::optional<Card> cardForSlot(const StoreSession &session, Slot slot);
// The ATR of a card of this technology.
std::vector<uint8_t> atrOf(Technology t);

struct CardResponse {
    // The card this engine serves is no longer in the reader (taken off, replaced, the encoder
    // detached or the store gone): nothing is answered and the connection ends.
    bool cardGone = false;
    std::vector<uint8_t> apdu;  // data, SW1, SW2
};

class CardEngine {
public:
    CardEngine(CardStore store, Slot slot) : store_(std::move(store)), slot_(slot) {}

    Slot slot() const { return slot_; }

    // Serves this card from now on, in its power-on state. False (and no card) when the slot does
    // not take its technology.
    bool insert(const Card &card);
    // No card any more.
    void remove();
    const std::string &cardId() const { return cardId_; }
    bool hasCard() const { return !cardId_.empty(); }

    // Whether the card served still lies on the attached encoder.
    bool stillPresent() const;
    std::vector<uint8_t> atr() const;

    // The card's power went off or on, or it was reset: what it and the reader knew of the
    // session is gone (keys, authenticated sector, halt, card type, accepted security code).
    void power() { clearSession(); }
    void reset() { clearSession(); }

    CardResponse process(const std::vector<uint8_t> &apdu);

private:
    void clearSession();
    CardResponse mifare(const std::vector<uint8_t> &apdu, const StoreSession &s, Card &card);
    CardResponse contact(const std::vector<uint8_t> &apdu, const StoreSession &s, Card &card);

    CardStore store_;
    Slot slot_;
    std::string cardId_;
    Technology technology_ = Technology::Mifare1k;

    // Contactless session.
    std::optional<std::array<uint8_t, 6>> keys_[2];
    int authSector_ = -1;
    bool halted_ = false;

    // Contact session.
    std::optional<uint8_t> cardType_;
    bool codeAccepted_ = false;
};

}  // namespace pardova::sim
