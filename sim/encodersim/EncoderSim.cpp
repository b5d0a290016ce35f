/*
 * Simulates a card encoder on a serial line, answering requests from the cards in the store.
 * serveOne reads the first byte of a request. It ignores everything while the store marks the
 * encoder detached, then hands 0x53 frames (T5557 and hand-held commands) and 0x20 packets
 * (data-card commands with an ACK handshake) to their handlers. Each request opens its own
 * StoreSession, exclusive where it may write. seen_ caches the encoder state and loaded cards for
 * one store generation and is dropped when the generation changes or a save fails. DataCardImage
 * builds the 8192-byte data card memory that a lock leaves behind.
 */
#include "EncoderSim.h"

#include <cstdarg>
#include <cstdio>
#include <optional>

namespace pardova::sim {

namespace {

constexpr int kByteTimeoutMs = 2000;  // between the bytes of one request
// First payload byte of the replies: success, no suitable card, and an unknown or malformed
// request.
constexpr uint8_t kDone = 0x01, kNoCard = 0x81, kBadRequest = 0x88;

// Sum of bytes[from, to) modulo 256, used as the frame checksum: 0xF0 + 0x20 = 0x110 gives 0x10.
uint8_t sum(const std::vector<uint8_t> &bytes, size_t from, size_t to) {
    unsigned s = 0;
    for (size_t i = from; i < to; ++i)
        s += bytes[i];
    return static_cast<uint8_t>(s);
}

bool isDataCard(Technology t) {
    return t == Technology::At88rf256 || t == Technology::Eeprom24c64;
}

}  // namespace

// Writes only when verbose_ is set.
void EncoderSim::log(const char *fmt, ...) {
    if (!verbose_) return;
    va_list args;
    va_start(args, fmt);
    std::fprintf(stderr, "pardova-encoder-sim: ");
    std::vfprintf(stderr, fmt, args);
    std::fprintf(stderr, "\n");
    va_end(args);
}

// Keeps the cache only while the session is open and the generation is the one the cache was
// filled at. Otherwise it starts a new, empty cache, marked invalid if the session failed, so
// callers read the store directly.
void EncoderSim::catchUp(const StoreSession &session) {
    const uint64_t generation = session.ok() ? session.generation() : 0;
    if (session.ok() && seen_.valid && seen_.generation == generation) return;
    seen_ = Seen{};
    seen_.valid = session.ok();
    seen_.generation = generation;
}

EncoderState EncoderSim::encoderState(const StoreSession &session) {
    catchUp(session);
    if (!seen_.valid) return session.encoder();
    // Read once per generation, then served from the cache.
    if (!seen_.encoder) seen_.encoder = session.encoder();
    return *seen_.encoder;
}

std::optional<Card> EncoderSim::cardOnEncoder(const StoreSession &session) {
    const EncoderState e = encoderState(session);
    if (!seen_.valid) return session.cardOnEncoder();
    if (!e.attached || e.cardId.empty()) return std::nullopt;
    auto at = seen_.cards.find(e.cardId);
    // The result is cached even when loadCard fails, so a missing card is not looked up again
    // until the generation changes.
    if (at == seen_.cards.end()) at = seen_.cards.emplace(e.cardId, session.loadCard(e.cardId)).first;
    return at->second;
}

bool EncoderSim::saveCard(const StoreSession &session, const Card &card) {
    const bool saved = session.saveCard(card);
    // This session holds the store exclusively and saw the store at seen_.generation, so nothing
    // but this card changed since. A failed write leaves the card's file unknown: read it again.
    if (saved && seen_.valid) {
        // saveCard raised the generation itself, so recording the new value keeps the next catchUp
        // from dropping a cache that is still correct.
        seen_.generation = session.generation();
        seen_.cards[card.id] = card;
    } else {
        seen_.valid = false;
    }
    return saved;
}

// serveOne returns false only when reading the first byte of a request fails.
void EncoderSim::run() {
    while (serveOne()) {
    }
}

bool EncoderSim::serveOne() {
    uint8_t b = 0;
    if (!line_.read(b, -1)) return false;
    {
        // A detached encoder hears nothing and says nothing.
        StoreSession session(store_, false);
        // The block ends the shared session before dispatch. A handler's exclusive flock on a
        // second descriptor would otherwise wait on this process's own shared lock. A store that
        // cannot be opened does not silence the encoder.
        if (session.ok() && !encoderState(session).attached) return true;
    }
    if (b == 0x53) return sFrame();
    if (b == 0x20) return m1Exchange();
    // Any other first byte is dropped, and the next one is read as a new request.
    return true;  // noise, or a magnetic-stripe writer's escape sequences: nobody answers
}

void EncoderSim::sendFrame(const std::vector<uint8_t> &payload) {
    // Frame: 0x53, payload length, payload, then sum of the payload; payload {01} is sent as 53 01
    // 01 01.
    std::vector<uint8_t> frame{0x53, static_cast<uint8_t>(payload.size())};
    frame.insert(frame.end(), payload.begin(), payload.end());
    frame.push_back(sum(payload, 0, payload.size()));
    line_.write(frame);
}

void EncoderSim::sendImage(const std::vector<uint8_t> &memory, bool withSync) {
    // 8192 bytes are sent only for memory that starts with the two header bytes DataCardImage
    // writes, otherwise 2048; a fresh all-0xFF 24c64 therefore sends 2048.
    const bool large = memory.size() >= 8192 && memory[0] == 0x08 && memory[1] == 0xF7;
    const size_t size = large ? 8192 : 2048;
    std::vector<uint8_t> out;
    if (withSync) out.push_back(0x53);
    out.insert(out.end(), memory.begin(), memory.begin() + static_cast<long>(std::min(size, memory.size())));
    // Memory shorter than the image is padded with 0xFF.
    out.resize((withSync ? 1 : 0) + size, 0xFF);
    // The checksum covers the image only, not the sync byte.
    out.push_back(sum(out, withSync ? 1 : 0, out.size()));
    line_.write(out);
}

bool EncoderSim::sFrame() {
    uint8_t n = 0;
    // A frame cut short by a byte timeout is dropped without a reply, and serving goes on.
    if (!line_.read(n, kByteTimeoutMs)) return true;
    std::vector<uint8_t> payload(n);
    for (auto &p : payload) {
        if (!line_.read(p, kByteTimeoutMs)) return true;
    }
    uint8_t check = 0;
    // A zero-length payload sums to 0 and would pass the checksum, so it is refused separately.
    if (!line_.read(check, kByteTimeoutMs) || check != sum(payload, 0, payload.size()) || payload.empty()) {
        log("frame with a wrong checksum ignored");
        return true;
    }
    // A first payload byte of 0x00 marks the hand-held protocol; any other value is a T5557
    // encoder command.
    if (payload[0] == 0x00) {
        handHeldCommand(payload);
    } else {
        t5557Command(payload);
    }
    return true;
}

void EncoderSim::t5557Command(const std::vector<uint8_t> &p) {
    const uint8_t code = p[0];
    log("T5557 encoder command %02X", code);
    // Exclusive even for reads, because writes within the same request save through this session.
    StoreSession session(store_, true);
    std::optional<Card> card = session.ok() ? cardOnEncoder(session) : std::nullopt;
    const bool t5557 = card && card->technology == Technology::T5557;
    // Block n occupies bytes 4n to 4n+3; block 7, the highest allowed, is bytes 28 to 31 of the
    // 32-byte memory.
    auto block = [&](uint8_t n) { return card->memory.begin() + 4 * n; };
    switch (code) {
        case 0xBB:
            sendFrame({0xBB, 0x02, 0x10});
            return;
        case 0x0A:
            sendFrame({kDone, 'V', '2', '.', '1', '0'});
            return;
        case 0x0B:
        case 0x0C:
        case 0x0D:
            sendFrame({kDone});
            return;
        case 0x14:  // encoder memory
            if (p.size() < 4) break;
            // Address from two bytes, high byte first: 01 20 gives 0x0120.
            eeprom_[(p[1] << 8) | p[2]] = p[3];
            sendFrame({kDone});
            return;
        case 0x15:
            if (p.size() < 3) break;
            sendFrame({kDone, eeprom_[(p[1] << 8) | p[2]]});
            return;
        case 0x28:  // read a block
        case 0x27:  // read a block with the password
        {
            if (p.size() < 2 || p[1] > 7) break;
            if (!t5557) return sendFrame({kNoCard});
            std::vector<uint8_t> reply{kDone};
            reply.insert(reply.end(), block(p[1]), block(p[1]) + 4);
            return sendFrame(reply);
        }
        case 0x29: {  // read several blocks
            if (p.size() < 2 || p[1] > 7) break;
            if (!t5557) return sendFrame({kNoCard});
            std::vector<uint8_t> reply{kDone};
            // Returns p[1] consecutive blocks from block 0; p[1] = 3 gives bytes 0 to 11.
            reply.insert(reply.end(), block(0), block(0) + 4 * p[1]);
            return sendFrame(reply);
        }
        case 0x24:  // write a block
        case 0x25:  // write a block with the password
            if (p.size() < 6 || p[1] > 7) break;
            if (!t5557) return sendFrame({kNoCard});
            // The four data bytes follow the block number in the payload.
            std::copy(p.begin() + 2, p.begin() + 6, block(p[1]));
            saveCard(session, *card);
            return sendFrame({kDone});
        case 0x26:
        case 0x2A:
            return sendFrame({t5557 ? kDone : kNoCard});
        case 0x09:  // the AT88RF256 data card's whole memory
            if (card && isDataCard(card->technology)) return sendImage(card->memory, true);
            line_.write({0x00});  // no data card: the reader's idle byte, never the start of an image
            return;
        default:
            break;
    }
    // Requests that break out of the switch with too few bytes or a block number above 7 end here.
    sendFrame({kBadRequest});
}

void EncoderSim::handHeldCommand(const std::vector<uint8_t> &p) {
    // Malformed hand-held requests get no reply at all.
    if (p.size() < 2) return;
    switch (p[1]) {
        case 0x02:  // set the time
            if (p.size() != 8) return;
            // Six time bytes remain after the two leading bytes.
            handHeld_.time.assign(p.begin() + 2, p.end());
            log("hand-held: time set");
            sendFrame({kDone});
            return;
        case 0x03:  // a room-number record
            if (p.size() != 12) return;
            handHeld_.rooms.assign(p.begin() + 2, p.end());
            log("hand-held: room numbers received");
            sendFrame({kDone});
            return;
        case 0x09: {  // the opening records it collected: the memory of the data card on the encoder
            StoreSession session(store_, false);
            std::optional<Card> card = session.ok() ? cardOnEncoder(session) : std::nullopt;
            // Without a data card on the encoder the request gets no reply.
            if (card && isDataCard(card->technology)) sendImage(card->memory, true);
            return;
        }
        default:
            return;
    }
}

// Discards bytes other than 0x06 until no byte arrives within kByteTimeoutMs.
bool EncoderSim::awaitAck() {
    uint8_t b = 0;
    while (line_.read(b, kByteTimeoutMs)) {
        if (b == 0x06) return true;
    }
    return false;
}

bool EncoderSim::m1Exchange() {
    // The 0x20 is acknowledged before the packet itself is read.
    line_.write({0x06});
    // The packet: 00, command, L, parameters, check, 03.
    uint8_t head[3];
    for (auto &h : head) {
        if (!line_.read(h, kByteTimeoutMs)) return true;
    }
    if (head[0] != 0x00) return true;
    std::vector<uint8_t> params(head[2]);
    for (auto &p : params) {
        if (!line_.read(p, kByteTimeoutMs)) return true;
    }
    uint8_t check = 0, end = 0;
    if (!line_.read(check, kByteTimeoutMs) || !line_.read(end, kByteTimeoutMs) || end != 0x03) return true;
    uint8_t expect = head[1] ^ head[2];
    for (uint8_t p : params)
        expect ^= p;
    // The check byte is the complement of the XOR of command, L and parameters: command B6 with L
    // 00 gives expect B6, so the check must be 49.
    if (check != static_cast<uint8_t>(~expect)) {
        log("M1 packet with a wrong check byte ignored");
        return true;
    }
    const uint8_t code = head[1];
    log("M1 encoder command %02X", code);
    StoreSession session(store_, true);
    std::optional<Card> card = session.ok() ? cardOnEncoder(session) : std::nullopt;
    const bool dataCard = card && isDataCard(card->technology);
    // Replies are announced with 0x20 and sent only after the host acknowledges. Without an ACK
    // the reply is dropped.
    auto answer = [&](std::vector<uint8_t> bytes) {
        line_.write({0x20});
        if (awaitAck()) line_.write(bytes);
    };
    switch (code) {
        case 0xB5:                       // read the data card
            if (!dataCard) return true;  // no card: the encoder stays silent
            // This reply comes with no 0x20/ACK handshake: 11 00, then the image without the sync
            // byte.
            line_.write({0x11, 0x00});
            sendImage(card->memory, false);
            return true;
        case 0xB4: {  // write one page: device, address, data
            if (params.size() < 2) return true;
            bool ok = dataCard;
            if (ok) {
                // The device byte selects a 256-byte page: device A4 with address 10 gives (4 / 2)
                // * 256 + 0x10 = 528.
                const size_t at = static_cast<size_t>((params[0] - 0xA0) / 2) * 256 + params[1];
                // Bytes that would fall past the end of the memory are dropped.
                for (size_t i = 2; i < params.size() && at + i - 2 < card->memory.size(); ++i) {
                    card->memory[at + i - 2] = params[i];
                }
                ok = saveCard(session, *card);
            }
            answer({0x00, 0xB4, 0x00, static_cast<uint8_t>(ok ? 0xFF : 0x00), 0x03});
            return true;
        }
        case 0xB7:  // erase the data card
            if (dataCard) {
                // The data card is erased to 0x00, not 0xFF.
                std::fill(card->memory.begin(), card->memory.end(), 0x00);
                saveCard(session, *card);
            }
            answer({0x00, 0xB7, 0x00, static_cast<uint8_t>(dataCard ? 0xFF : 0x00), 0x03});
            return true;
        case 0xB6:  // which data card lies on the encoder
            answer({0x00, 0xB6, 0x02, static_cast<uint8_t>(dataCard ? 0x01 : 0x00), 0x00, 0x03});
            return true;
        case 0x4F:
            answer({0x31, 0x2E, 0x30, 0x03});
            return true;
        default:
            return true;
    }
}

// Header: the two marker bytes that sendImage tests, lock number at 16, and room at 17 and 18,
// high byte first. Each record takes 9 bytes from offset 256 on: card bytes, year minus 2000, type
// in the high and month in the low nibble (type 2, month 11 gives 0x2B), day, hour, minute.
// Records past the limit are dropped, and unused bytes stay 0x00.
std::vector<uint8_t> DataCardImage(int room, int lockNo, const std::vector<OpeningRecord> &records) {
    std::vector<uint8_t> image(8192, 0x00);
    image[0] = 0x08;
    image[1] = 0xF7;
    image[16] = static_cast<uint8_t>(lockNo);
    image[17] = static_cast<uint8_t>(room >> 8);
    image[18] = static_cast<uint8_t>(room & 0xFF);
    size_t at = 256;
    for (const OpeningRecord &r : records) {
        // The last record written starts at 7456 and ends at byte 7464.
        if (at + 9 > 7457 + 9) break;  // 801 records fill the memory
        std::copy(r.card, r.card + 4, image.begin() + static_cast<long>(at));
        image[at + 4] = static_cast<uint8_t>(r.year - 2000);
        image[at + 5] = static_cast<uint8_t>((r.type << 4) | (r.month & 0x0F));
        image[at + 6] = static_cast<uint8_t>(r.day);
        image[at + 7] = static_cast<uint8_t>(r.hour);
        image[at + 8] = static_cast<uint8_t>(r.minute);
        at += 9;
    }
    return image;
}

}  // namespace pardova::sim
