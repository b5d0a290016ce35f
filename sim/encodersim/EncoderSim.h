// The serial encoders of the card system, simulated over the virtual card store: the T5557
// encoder (with the AT88RF256 data-card reader), the M1 data-card encoder and the hand-held
// programmer. One line answers for all of them: S-frames go to the T5557 encoder or, with
// command 0x00, to the hand-held; a lone 0x20 starts an M1 exchange.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sim/CardStore.h"

namespace pardova::sim {

// The byte line to the host.
class Line {
public:
    virtual ~Line() = default;
    // One byte within timeoutMs (-1: no limit); false on time-out, hang-up or stop.
    virtual bool read(uint8_t &out, int timeoutMs) = 0;
    virtual bool write(const std::vector<uint8_t> &bytes) = 0;
};

// What the hand-held programmer was told, for tests and for the tool's own report.
struct HandHeldState {
    std::vector<uint8_t> time;   // the six BCD bytes of the last time set
    std::vector<uint8_t> rooms;  // the ten bytes of the last room-number record
};

class EncoderSim {
public:
    EncoderSim(CardStore store, Line &line) : store_(std::move(store)), line_(line) {}
    // Answers requests until the line ends.
    void run();
    // Answers one request; false when the line ended.
    bool serveOne();
    const HandHeldState &handHeld() const { return handHeld_; }
    // Trace of every request, to standard error.
    void setVerbose(bool on) { verbose_ = on; }

private:
    bool sFrame();
    bool m1Exchange();
    void t5557Command(const std::vector<uint8_t> &payload);
    void handHeldCommand(const std::vector<uint8_t> &payload);
    void sendFrame(const std::vector<uint8_t> &payload);
    void sendImage(const std::vector<uint8_t> &memory, bool withSync);
    bool awaitAck();
    void log(const char *fmt, ...);

    // The store as this encoder last read it, kept while the store's generation stays the same, so
    // that a request reads the store's files only after another tool changed it.
    struct Seen {
        bool valid = false;
        uint64_t generation = 0;
        std::optional<EncoderState> encoder;
        std::map<std::string, std::optional<Card>> cards;  // by id; nullopt: no such card
    };
    // Forgets what was seen when the store changed since (or the session has no store).
    void catchUp(const StoreSession &session);
    EncoderState encoderState(const StoreSession &session);
    // The card lying on an attached encoder, if any (StoreSession::cardOnEncoder, from memory).
    std::optional<Card> cardOnEncoder(const StoreSession &session);
    // Writes a changed card through an exclusive session and keeps it as seen.
    bool saveCard(const StoreSession &session, const Card &card);

    CardStore store_;
    Seen seen_;
    Line &line_;
    HandHeldState handHeld_;
    std::vector<uint8_t> eeprom_ = std::vector<uint8_t>(65536, 0xFF);
    bool verbose_ = false;
};

// The memory of a data card that a lock filled: the 8 KB marker, the lock number at 16, the
// room at 17-18 (high byte first) and the opening records from 256 on, 9 bytes each.
struct OpeningRecord {
    uint8_t card[4];
    int year, month, day, hour, minute;
    int type;  // 2 to 10
};
std::vector<uint8_t> DataCardImage(int room, int lockNo, const std::vector<OpeningRecord> &records);

}  // namespace pardova::sim
