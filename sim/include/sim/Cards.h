// The virtual cards of the card simulator: each card's technology, identity and full memory,
// as one JSON object per card.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pardova::sim {

enum class Technology { Sle4442, T5557, Mifare1k, Eeprom24c64, At88rf256, IButton };

std::optional<Technology> technologyFromName(const std::string &name);
std::string technologyName(Technology t);
std::size_t memorySize(Technology t);
std::size_t uidSize(Technology t);

// MIFARE Classic 1K geometry.
constexpr int kMifareSectors = 16;
constexpr int kMifareBlocks = 64;
constexpr int kMifareBlockSize = 16;
inline int trailerBlock(int sector) {
    return 4 * sector + 3;
}

struct Card {
    std::string id;
    Technology technology = Technology::Mifare1k;
    std::vector<uint8_t> uid;
    std::vector<uint8_t> memory;
    // SLE4442 only: programmable security code, error counter (3 = fresh, 0 = locked for good)
    // and the 32 protection bits of addresses 0-31 (bit set = still writable).
    std::array<uint8_t, 3> psc{0xFF, 0xFF, 0xFF};
    int errorCounter = 3;
    std::array<uint8_t, 4> protection{0xFF, 0xFF, 0xFF, 0xFF};
};

// A factory-fresh card with this identity:
//  - SLE4442: memory 0xFF, card number (the 3-byte uid) at 60-62 with its CRC-8 at 63, PSC FF FF FF;
//  - T5557: block 0 the configuration word, blocks 1-7 zero;
//  - MIFARE 1K: block 0 = uid, BCC and manufacturer bytes; data blocks zero; every trailer
//    FF..FF / FF 07 80 69 / FF..FF (transport keys);
//  - 24C64, AT88RF256: 8192 bytes 0xFF;
//  - iButton: ROM = family 0x01, the 6-byte serial, CRC-8.
Card factoryCard(Technology t, const std::vector<uint8_t> &uid);

std::string cardToJson(const Card &card);
std::optional<Card> cardFromJson(const std::string &text);

std::string toHex(const uint8_t *bytes, std::size_t n);
std::optional<std::vector<uint8_t>> fromHex(const std::string &text);

}  // namespace pardova::sim
