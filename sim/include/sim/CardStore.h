// The virtual card store: a folder shared by the simulated readers inside the card library, the
// card simulator tool and the encoder simulator.
//
//   DIR/cards/<id>.json   one card (see Cards.h)
//   DIR/encoder.json      {"attached":true,"card":"<id or empty>"}
//   DIR/.lock             flock'ed around every read-modify-write; holds the store's generation
//
// Files are replaced through a temporary file and rename, so no reader ever sees half a card.
// Every access happens inside a StoreSession, which holds the lock.
//
// The generation is a counter that every change raises under the exclusive lock, before it touches
// a file. A reader that keeps cards in memory (the encoder simulator) compares it with the one it
// read them at: equal, nothing in the store has changed since. It counts the changes made through
// StoreSession only; a card file edited by hand is seen once the store changes next.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/Cards.h"

namespace pardova::sim {

struct EncoderState {
    bool attached = true;
    std::string cardId;  // empty: no card on the encoder
};

class StoreSession;

class CardStore {
public:
    explicit CardStore(std::string dir) : dir_(std::move(dir)) {}
    const std::string &dir() const { return dir_; }

    // Makes the folder (and its cards/ folder) when missing; false when that is not possible.
    bool create() const;
    // The folder exists and can be written (the lock needs that).
    bool usable() const;

    // Whether a changed file reaches the disk (fsync) before it replaces the old one; on by default.
    // Off, every other reader still sees the change at once, but a crash of the machine may lose it:
    // for the paced encoder simulator, whose timing figures must not carry the disk's.
    void setDurable(bool on) { durable_ = on; }

private:
    friend class StoreSession;
    std::string dir_;
    bool durable_ = true;
};

// Holds the store lock for its lifetime: shared for reading, exclusive for changes (saveCard,
// deleteCard, saveEncoder).
class StoreSession {
public:
    StoreSession(const CardStore &store, bool exclusive);
    ~StoreSession();
    StoreSession(const StoreSession &) = delete;
    StoreSession &operator=(const StoreSession &) = delete;

    bool ok() const { return fd_ >= 0; }

    std::vector<std::string> cardIds() const;
    std::optional<Card> loadCard(const std::string &id) const;
    bool saveCard(const Card &card) const;
    bool deleteCard(const std::string &id) const;
    std::string nextId() const;

    EncoderState encoder() const;
    bool saveEncoder(const EncoderState &state) const;
    // The card lying on an attached encoder, if any.
    std::optional<Card> cardOnEncoder() const;

    // The store's generation (see above); 0 for a store that was never changed.
    uint64_t generation() const;

private:
    std::string cardPath(const std::string &id) const;
    // Raises the generation; false when it cannot be written, and then nothing may change.
    bool announceChange() const;
    std::string dir_;
    bool durable_ = true;
    int fd_ = -1;
};

bool validCardId(const std::string &id);

}  // namespace pardova::sim
