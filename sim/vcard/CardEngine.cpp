/*
 * Answers reader commands for the card lying on the simulated encoder, reading and writing that
 * card in the virtual card store. insert records which card id and technology sit in the slot.
 * Each call to process opens its own store session, reloads the card, checks it is still the
 * inserted one, then passes the command to mifare or contact according to the slot. The engine
 * keeps the loaded keys, the authenticated sector, the halted flag, the selected card type and
 * whether the code was accepted from one command to the next; insert and remove clear them.
 */
#include "CardEngine.h"

#include <algorithm>

namespace pardova::sim {

namespace {

// Any other class byte gets 6E 00.
constexpr uint8_t kClass = 0xFF;

// Contactless.
constexpr uint8_t kGetData = 0xCA;
constexpr uint8_t kLoadKey = 0x82;
constexpr uint8_t kAuthenticate = 0x86;
constexpr uint8_t kReadBinary = 0xB0;
constexpr uint8_t kUpdateBinary = 0xD6;
// The key-type byte of an authenticate command: key A or key B of the sector trailer.
constexpr uint8_t kKeyA = 0x60;
constexpr uint8_t kKeyB = 0x61;

// Contact.
constexpr uint8_t kSelectCardType = 0xA4;
constexpr uint8_t kReadErrorCounter = 0xB1;
constexpr uint8_t kReadProtection = 0xB2;
constexpr uint8_t kPresentCode = 0x20;
constexpr uint8_t kWriteMemory = 0xD0;
// The card types that a select command may choose; any other value gets 6A 81.
constexpr uint8_t kTypeSle4442 = 0x06;
constexpr uint8_t kTypeI2cLarge = 0x02;
// Writes must end within the first 256 bytes; reads are bounded by the card's memory size instead.
constexpr int kSleSize = 256;
// Only addresses 0-31 are governed by the protection bits.
constexpr int kSleProtectedArea = 32;

using Bytes = std::vector<uint8_t>;

// A reply with no data. The first member is false here; process sets it true, with an empty body,
// when the card is not there.
CardResponse status(uint8_t sw1, uint8_t sw2) {
    return {false, {sw1, sw2}};
}
CardResponse ok() {
    return status(0x90, 0x00);
}
CardResponse refused() {
    return status(0x63, 0x00);
}
CardResponse wrongLength() {
    return status(0x67, 0x00);
}
CardResponse outOfRange() {
    return status(0x6B, 0x00);
}
CardResponse notAllowed() {
    return status(0x69, 0x86);
}
CardResponse unknownInstruction() {
    return status(0x6A, 0x81);
}
// Data replies always end with 90 00 after the payload.
CardResponse data(Bytes bytes) {
    bytes.push_back(0x90);
    bytes.push_back(0x00);
    return {false, std::move(bytes)};
}

// The SLE4442 error counter as the chip keeps it: one bit per try left.
uint8_t counterBits(int triesLeft) {
    // For example, 2 tries left gives 0x03; 0 or any other value gives 0x00.
    switch (triesLeft) {
        case 3:
            return 0x07;
        case 2:
            return 0x03;
        case 1:
            return 0x01;
        default:
            return 0x00;
    }
}

// For example, address 10 is governed by bit 2 of protection[1].
bool writable(const Card &c, int address) {
    return address >= kSleProtectedArea || ((c.protection[address / 8] >> (address % 8)) & 1);
}

}  // namespace

// The MIFARE slot takes only MIFARE 1K cards; the other slot takes the SLE4442 and the 24C64.
bool slotServes(Slot slot, Technology t) {
    if (slot == Slot::Mifare) return t == Technology::Mifare1k;
    return t == Technology::Sle4442 || t == Technology::Eeprom24c64;
}

// Empty when the session could not take the lock, no card lies on the encoder, or the card's
// technology does not belong to this slot.
std::optional<Card> cardForSlot(const StoreSession &session, Slot slot) {
    if (!session.ok()) return std::nullopt;
    auto card = session.cardOnEncoder();
    if (!card || !slotServes(slot, card->technology)) return std::nullopt;
    return card;
}

// Technologies that no slot serves get an empty ATR.
std::vector<uint8_t> atrOf(Technology t) {
    switch (t) {
        case Technology::Mifare1k:
            return {0x3B, 0x8F, 0x80, 0x01, 0x80, 0x4F, 0x0C, 0xA0, 0x00, 0x00,
                    0x03, 0x06, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x6A};
        case Technology::Sle4442:
            return {0x3B, 0x04, 0xA2, 0x13, 0x10, 0x91};
        case Technology::Eeprom24c64:
            return {0x3B, 0x04, 0x49, 0x32, 0x43, 0x2E};
        default:
            return {};
    }
}

// The session is cleared first, so keys and authentication from an earlier card never carry over.
// A rejected card leaves the slot empty.
bool CardEngine::insert(const Card &card) {
    clearSession();
    if (!slotServes(slot_, card.technology) || card.id.empty()) {
        cardId_.clear();
        return false;
    }
    cardId_ = card.id;
    technology_ = card.technology;
    return true;
}

void CardEngine::remove() {
    cardId_.clear();
    clearSession();
}

// Reads the store under a shared lock; false once another tool has taken the card off or put a
// different one on.
bool CardEngine::stillPresent() const {
    if (!hasCard()) return false;
    StoreSession s(store_, false);
    const auto card = cardForSlot(s, slot_);
    return card && card->id == cardId_;
}

std::vector<uint8_t> CardEngine::atr() const {
    return hasCard() ? atrOf(technology_) : Bytes{};
}

void CardEngine::clearSession() {
    keys_[0].reset();
    keys_[1].reset();
    authSector_ = -1;
    halted_ = false;
    cardType_.reset();
    codeAccepted_ = false;
}

CardResponse CardEngine::process(const std::vector<uint8_t> &apdu) {
    if (!hasCard()) return {true, {}};
    // Every command that may change the card takes the store for itself from reading to saving.
    const bool changes =
        apdu.size() >= 2 && (apdu[1] == kUpdateBinary || apdu[1] == kWriteMemory || apdu[1] == kPresentCode);
    StoreSession s(store_, changes);
    auto card = cardForSlot(s, slot_);
    // A card swapped on the encoder since insert is answered as absent.
    if (!card || card->id != cardId_) return {true, {}};
    if (apdu.size() < 4) return wrongLength();
    if (apdu[0] != kClass) return status(0x6E, 0x00);
    return slot_ == Slot::Mifare ? mifare(apdu, s, *card) : contact(apdu, s, *card);
}

CardResponse CardEngine::mifare(const Bytes &apdu, const StoreSession &s, Card &c) {
    const uint8_t ins = apdu[1], p1 = apdu[2], p2 = apdu[3];
    // For example, block 5 is open only while sector 1 was the last one authenticated and the card
    // is not halted.
    const auto sectorOpen = [&](int block) { return !halted_ && block / 4 == authSector_; };
    switch (ins) {
        case kGetData: {
            // Le must be 0 or 4; only the first four uid bytes are returned.
            if (apdu.size() != 5 || (apdu[4] != 0x00 && apdu[4] != 0x04)) return wrongLength();
            if (p1 != 0 || p2 != 0) return outOfRange();
            if (halted_) return refused();
            return data(Bytes(c.uid.begin(), c.uid.begin() + 4));
        }
        case kLoadKey: {
            if (apdu.size() != 11 || apdu[4] != 6) return wrongLength();
            // P2 selects one of the two key slots, 0 or 1.
            if (p1 != 0 || p2 > 1) return outOfRange();
            std::array<uint8_t, 6> key{};
            std::copy_n(apdu.begin() + 5, 6, key.begin());
            keys_[p2] = key;
            return ok();
        }
        case kAuthenticate: {
            if (apdu.size() != 10 || apdu[4] != 5) return wrongLength();
            const uint8_t version = apdu[5], high = apdu[6], block = apdu[7], keyType = apdu[8], slot = apdu[9];
            if (p1 != 0 || p2 != 0 || version != 1 || high != 0 || block >= kMifareBlocks ||
                (keyType != kKeyA && keyType != kKeyB) || slot > 1)
                return outOfRange();
            if (!keys_[slot]) return notAllowed();
            if (halted_) return refused();
            const int sector = block / 4;
            // For example, block 9 lies in sector 2, whose trailer is block 11 at byte offset 176.
            const auto *trailer = c.memory.data() + trailerBlock(sector) * kMifareBlockSize;
            const auto &key = *keys_[slot];
            // The sector is cleared before comparing, so a failed try leaves no sector open. The
            // halt that follows lasts until insert or remove clears the session. Key B sits in
            // trailer bytes 10-15.
            authSector_ = -1;
            if (!std::equal(key.begin(), key.end(), trailer + (keyType == kKeyA ? 0 : 10))) {
                halted_ = true;
                return refused();
            }
            authSector_ = sector;
            return ok();
        }
        case kReadBinary: {
            if (apdu.size() != 5 || apdu[4] != kMifareBlockSize) return wrongLength();
            if (p1 != 0 || p2 >= kMifareBlocks) return outOfRange();
            if (!sectorOpen(p2)) return refused();
            const auto from = c.memory.begin() + p2 * kMifareBlockSize;
            Bytes block(from, from + kMifareBlockSize);
            // Reading a trailer returns its first six bytes as zeros.
            if (p2 % 4 == 3) std::fill_n(block.begin(), 6, 0);  // key A never reads back
            return data(std::move(block));
        }
        case kUpdateBinary: {
            if (apdu.size() != 5 + kMifareBlockSize || apdu[4] != kMifareBlockSize) return wrongLength();
            if (p1 != 0 || p2 >= kMifareBlocks) return outOfRange();
            if (p2 == 0 || !sectorOpen(p2)) return refused();  // block 0 is the maker's
            std::copy_n(apdu.begin() + 5, kMifareBlockSize, c.memory.begin() + p2 * kMifareBlockSize);
            // If saving fails, the reply is 63 00; the changed copy is dropped and the store keeps
            // the old block.
            return s.saveCard(c) ? ok() : refused();
        }
        default:
            return unknownInstruction();
    }
}

CardResponse CardEngine::contact(const Bytes &apdu, const StoreSession &s, Card &c) {
    const uint8_t ins = apdu[1], p1 = apdu[2], p2 = apdu[3];
    // Choosing a type always revokes an accepted code, so writes need a new present code.
    if (ins == kSelectCardType) {
        if (apdu.size() != 6 || apdu[4] != 1) return wrongLength();
        if (p1 != 0 || p2 != 0) return outOfRange();
        if (apdu[5] != kTypeSle4442 && apdu[5] != kTypeI2cLarge) return unknownInstruction();
        cardType_ = apdu[5];
        codeAccepted_ = false;
        return ok();
    }
    if (ins != kReadBinary && ins != kReadErrorCounter && ins != kReadProtection && ins != kPresentCode &&
        ins != kWriteMemory)
        return unknownInstruction();
    // Every command except select needs a card type chosen first.
    if (!cardType_) return notAllowed();
    const bool sle = *cardType_ == kTypeSle4442;
    // The 24C64 is only read here; the SLE4442's own commands mean nothing to an I2C card.
    if (!sle && ins != kReadBinary) return unknownInstruction();
    // The chosen type must match the real chip; an SLE4442 selection on a 24C64 is refused.
    if (c.technology != (sle ? Technology::Sle4442 : Technology::Eeprom24c64)) return refused();

    switch (ins) {
        case kReadBinary: {
            if (apdu.size() != 5) return wrongLength();
            const int address = p1 << 8 | p2;
            // P1 is the high address byte and P2 the low one; Le 0 means 256. For example, P1 01,
            // P2 00, Le 10 reads bytes 256-271.
            const int length = apdu[4] == 0 ? 256 : apdu[4];
            if (address + length > static_cast<int>(c.memory.size())) return outOfRange();
            Bytes out(c.memory.begin() + address, c.memory.begin() + address + length);
            // As some readers do: the protection bytes come along with every read.
            if (sle) out.insert(out.end(), c.protection.begin(), c.protection.end());
            return data(std::move(out));
        }
        case kReadErrorCounter: {
            if (apdu.size() != 5 || apdu[4] != 4) return wrongLength();
            if (p1 != 0 || p2 != 0) return outOfRange();
            Bytes out{counterBits(c.errorCounter), 0, 0, 0};
            // The PSC comes back only after the right code was presented; otherwise those three
            // bytes are zero.
            if (codeAccepted_) std::copy(c.psc.begin(), c.psc.end(), out.begin() + 1);
            return data(std::move(out));
        }
        case kReadProtection: {
            if (apdu.size() != 5 || apdu[4] != 4) return wrongLength();
            if (p1 != 0 || p2 != 0) return outOfRange();
            return data(Bytes(c.protection.begin(), c.protection.end()));
        }
        case kPresentCode: {
            if (apdu.size() != 8 || apdu[4] != 3) return wrongLength();
            if (p1 != 0 || p2 != 0) return outOfRange();
            if (c.errorCounter <= 0) return status(0x90, 0x00);  // locked for good: nothing is compared
            const bool right = std::equal(c.psc.begin(), c.psc.end(), apdu.begin() + 5);
            // The right code restores 3 tries; a wrong one from 3 leaves 2, answered as 90 03.
            c.errorCounter = right ? 3 : c.errorCounter - 1;
            codeAccepted_ = right;
            if (!s.saveCard(c)) {
                codeAccepted_ = false;
                return refused();
            }
            return status(0x90, counterBits(c.errorCounter));
        }
        case kWriteMemory: {
            // Lc runs from 1 to 255 and must match the number of data bytes exactly.
            if (apdu.size() < 6 || apdu[4] == 0 || apdu.size() != 5u + apdu[4]) return wrongLength();
            const int address = p1 << 8 | p2;
            const int length = apdu[4];
            if (address + length > kSleSize) return outOfRange();
            // The chip answers the same whether it wrote or not; the reader finds out by reading back.
            if (!codeAccepted_ || c.errorCounter <= 0) return ok();
            // Protected bytes are skipped one by one while the rest of the range is written.
            for (int i = 0; i < length; ++i)
                if (writable(c, address + i)) c.memory[address + i] = apdu[5 + i];
            return s.saveCard(c) ? ok() : refused();
        }
        default:
            return unknownInstruction();
    }
}

}  // namespace pardova::sim
