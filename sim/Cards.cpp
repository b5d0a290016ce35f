/*
 * Describes each card technology in one table row (name, memory size, uid size) and builds the
 * memory image a new card of that technology has. It also moves cards to and from flat JSON
 * objects whose byte fields are hexadecimal text. cardFromJson rejects objects without an id, a
 * known kind or hex uid and memory, and memory whose size differs from the table's. The
 * SLE4442-only fields (psc, errorCounter, protection) are written only for that technology and
 * fall back to defaults when absent.
 */
#include "sim/Cards.h"

#include <algorithm>
#include <cctype>

#include "Checksums.h"
#include "Json.h"

namespace pardova::sim {

namespace {

// memory is the byte size of the card's memory image. uid is the number of uid bytes a card of
// this technology carries.
struct TechnologyInfo {
    Technology technology;
    const char *name;
    std::size_t memory;
    std::size_t uid;
};

// uid: SLE4442 the 3 card-number bytes; T5557 the 2 number bytes of its record; MIFARE the 4 UID
// bytes of block 0; data cards a 4-byte serial kept beside the memory; iButton the 6-byte serial.
constexpr TechnologyInfo kTechnologies[] = {
    {Technology::Sle4442, "sle4442", 256, 3},      {Technology::T5557, "t5557", 32, 2},
    {Technology::Mifare1k, "mifare1k", 1024, 4},   {Technology::Eeprom24c64, "24c64", 8192, 4},
    {Technology::At88rf256, "at88rf256", 8192, 4}, {Technology::IButton, "ibutton", 8, 6},
};

// Relies on t having a row in kTechnologies, since the found iterator is dereferenced unchecked.
const TechnologyInfo &info(Technology t) {
    return *std::find_if(std::begin(kTechnologies), std::end(kTechnologies),
                         [t](const TechnologyInfo &i) { return i.technology == t; });
}

// Configuration word of block 0 of a fresh T5557 (Manchester, RF/64, max block 7).
constexpr uint8_t kT5557Config[4] = {0x00, 0x14, 0x80, 0xE0};
// Copied unchanged into the trailer block of every sector.
constexpr uint8_t kMifareTrailer[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x07,
                                        0x80, 0x69, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
constexpr uint8_t kIButtonFamily = 0x01;

// Block 0 gets the 4 uid bytes, their BCC, SAK and ATQA; for uid 01 02 03 04 the BCC is
// 01^02^03^04 = 04. Needs a uid of at least 4 bytes.
void fillMifare(Card &c) {
    auto &m = c.memory;
    std::copy(c.uid.begin(), c.uid.end(), m.begin());
    m[4] = static_cast<uint8_t>(c.uid[0] ^ c.uid[1] ^ c.uid[2] ^ c.uid[3]);  // BCC
    m[5] = 0x08;                                                             // SAK
    m[6] = 0x04;                                                             // ATQA
    m[7] = 0x00;
    // trailerBlock gives a block number; times 16 gives its byte offset in memory.
    for (int s = 0; s < kMifareSectors; ++s)
        std::copy(std::begin(kMifareTrailer), std::end(kMifareTrailer), m.begin() + trailerBlock(s) * 16);
}

}  // namespace

// Case-insensitive, so "SLE4442" and "sle4442" both match; an unknown name gives nullopt.
std::optional<Technology> technologyFromName(const std::string &name) {
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char ch) { return std::tolower(ch); });
    for (const auto &i : kTechnologies)
        if (lower == i.name) return i.technology;
    return std::nullopt;
}

std::string technologyName(Technology t) {
    return info(t).name;
}
std::size_t memorySize(Technology t) {
    return info(t).memory;
}
std::size_t uidSize(Technology t) {
    return info(t).uid;
}

// uid should hold uidSize(t) bytes, since each case copies all of it into fixed offsets of the
// memory.
Card factoryCard(Technology t, const std::vector<uint8_t> &uid) {
    Card c;
    c.technology = t;
    c.uid = uid;
    c.memory.assign(memorySize(t), 0x00);
    switch (t) {
        case Technology::Sle4442:
            // SLE4442 memory starts all 0xFF. The 3 card-number bytes go to 60 to 62, and their
            // CRC-8 goes to 63.
            std::fill(c.memory.begin(), c.memory.end(), 0xFF);
            std::copy(uid.begin(), uid.end(), c.memory.begin() + 60);
            c.memory[63] = tarvik::crc8(uid.data(), 3);
            break;
        case Technology::T5557:
            std::copy(std::begin(kT5557Config), std::end(kT5557Config), c.memory.begin());
            break;
        case Technology::Mifare1k:
            fillMifare(c);
            break;
        case Technology::Eeprom24c64:
        case Technology::At88rf256:
            std::fill(c.memory.begin(), c.memory.end(), 0xFF);
            break;
        case Technology::IButton:
            // 8 bytes in all: family byte, 6 serial bytes, then the CRC-8 of those first seven.
            c.memory[0] = kIButtonFamily;
            std::copy(uid.begin(), uid.end(), c.memory.begin() + 1);
            c.memory[7] = tarvik::crc8(c.memory.data(), 7);
            break;
    }
    return c;
}

// Upper-case, two digits per byte, high nibble first: 0x3A becomes "3A". n of 0 gives "".
std::string toHex(const uint8_t *bytes, std::size_t n) {
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    s.reserve(2 * n);
    for (std::size_t i = 0; i < n; ++i) {
        s += digits[bytes[i] >> 4];
        s += digits[bytes[i] & 15];
    }
    return s;
}

// Accepts either case. Odd length or any non-hex digit gives nullopt, and "" gives an empty
// vector.
std::optional<std::vector<uint8_t>> fromHex(const std::string &text) {
    if (text.size() % 2 != 0) return std::nullopt;
    std::vector<uint8_t> out;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const auto nibble = [](char ch) -> int {
            if (!std::isxdigit(static_cast<unsigned char>(ch))) return -1;
            return std::isdigit(static_cast<unsigned char>(ch)) ? ch - '0' : std::tolower(ch) - 'a' + 10;
        };
        const int hi = nibble(text[i]);
        const int lo = nibble(text[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out.push_back(static_cast<uint8_t>(hi << 4 | lo));
    }
    return out;
}

std::string cardToJson(const Card &c) {
    json::Writer w;
    w.add("id", c.id)
        .add("kind", technologyName(c.technology))
        .add("uid", toHex(c.uid.data(), c.uid.size()))
        .add("memory", toHex(c.memory.data(), c.memory.size()));
    // Only SLE4442 cards carry a PSC, error counter and protection bytes in the store.
    if (c.technology == Technology::Sle4442) {
        w.add("psc", toHex(c.psc.data(), c.psc.size()))
            .add("errorCounter", c.errorCounter)
            .add("protection", toHex(c.protection.data(), c.protection.size()));
    }
    return w.str();
}

std::optional<Card> cardFromJson(const std::string &text) {
    const auto o = json::parseObject(text);
    if (!o) return std::nullopt;
    const auto id = json::get<std::string>(*o, "id");
    const auto tech = technologyFromName(json::get<std::string>(*o, "kind").value_or(""));
    // A missing uid or memory falls back to "?", whose odd length makes fromHex fail, so the card
    // is rejected.
    const auto uid = fromHex(json::get<std::string>(*o, "uid").value_or("?"));
    const auto memory = fromHex(json::get<std::string>(*o, "memory").value_or("?"));
    if (!id || !tech.has_value() || !uid || !memory) return std::nullopt;
    // The fallback is never taken, because the check above already returned when tech was empty.
    const Technology t = tech.value_or(Technology::Mifare1k);
    // A memory of the wrong length would break the fixed offsets used elsewhere, so it is refused.
    if (memory->size() != memorySize(t)) return std::nullopt;
    Card c;
    c.id = *id;
    c.technology = t;
    c.uid = *uid;
    c.memory = *memory;
    // A missing or wrong-sized psc leaves the Card's default PSC in place; the same holds for
    // protection below.
    if (const auto psc = fromHex(json::get<std::string>(*o, "psc").value_or("")); psc && psc->size() == 3)
        std::copy(psc->begin(), psc->end(), c.psc.begin());
    if (const auto p = fromHex(json::get<std::string>(*o, "protection").value_or("")); p && p->size() == 4)
        std::copy(p->begin(), p->end(), c.protection.begin());
    // An absent errorCounter reads as 3.
    c.errorCounter = static_cast<int>(json::get<long long>(*o, "errorCounter").value_or(3));
    return c;
}

}  // namespace pardova::sim
