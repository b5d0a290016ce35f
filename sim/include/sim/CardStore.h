// The virtual card store: a folder shared by the simulated readers inside the card library, the
// card simulator tool and the encoder simulator.
//
//   DIR/cards/<id>.json   one card (see Cards.h)
//   DIR/encoder.json      {"attached":true,"card":"<id or empty>"}
//   DIR/.lock             flock'ed around every read-modify-write
//
// Files are replaced through a temporary file and rename, so no reader ever sees half a card.
// Every access happens inside a StoreSession, which holds the lock.
#pragma once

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

private:
    friend class StoreSession;
    std::string dir_;
};

// Holds the store lock for its lifetime: shared for reading, exclusive for changes.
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

private:
    std::string cardPath(const std::string &id) const;
    std::string dir_;
    int fd_ = -1;
};

bool validCardId(const std::string &id);

}  // namespace pardova::sim
