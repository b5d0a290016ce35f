// A virtual card in a slot of the virtual PC/SC reader (vpcd), played from the virtual card store:
// while a card the slot takes lies on the attached simulated encoder, a thread holds a TCP
// connection to the slot's port and answers vpcd there through a CardEngine. For vpcd an open
// connection is a card in the reader and a closed one a card taken out, so taking the card off
// the encoder, replacing it or detaching the encoder closes the connection, and a card put on it
// opens one.
//
// vpcd is the server. Every message both ways is a 2-byte big-endian length and that many bytes.
// A 1-byte message from vpcd is a control byte: 00 power off, 01 power on, 02 reset (no answer),
// 04 the ATR (answered with it). A longer one is a command APDU, answered with the response APDU.
// vpcd accepts a connection at its next presence check (about every 400 ms), which begins with 04.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "CardEngine.h"

namespace pardova::sim {

// Trouble the tests make on purpose, on the next write command (Mifare FF D6, SLE4442 FF D0):
//   DropOnWrite   the connection ends unanswered, as with a reader unplugged in the middle;
//   StallOnWrite  no answer, the connection stays open until the fault changes or stop().
// Either way the slot then stays empty until the fault is None again and sync() is called.
enum class Fault { None, DropOnWrite, StallOnWrite };

struct SyncResult {
    // The card in the reader changed since the last sync() (put in, taken out, or a new connection
    // in place of the one reported then).
    bool changed = false;
    // A card is in the reader: its connection is open and vpcd has accepted it.
    bool connected = false;
    // A card waits on the encoder, but its connection could not be opened (vpcd not there).
    bool unreachable = false;
    // The deadline came (or the card's thread does not run) before the look was done.
    bool timedOut = false;
    // The number of the connection in place, counting up from 1 for each new one; 0: none.
    uint64_t connection = 0;
};

struct CardEvent {
    enum class Kind { PutIn, TakenOut, Unreachable };
    Kind kind = Kind::PutIn;
    std::string cardId;
    Technology technology = Technology::Mifare1k;
    std::string detail;  // TakenOut and Unreachable: why
};

class VirtualCard {
public:
    VirtualCard(std::string storeDir, Slot slot, std::string host = "127.0.0.1", int port = 35963);
    ~VirtualCard();
    VirtualCard(const VirtualCard &) = delete;
    VirtualCard &operator=(const VirtualCard &) = delete;

    // Told of every card put in or taken out, on the card's thread; set it before start().
    void setListener(std::function<void(const CardEvent &)> listener);

    // Starts the card's thread. False when the host is no address or the thread runs already;
    // error() says why.
    bool start();
    // Ends the thread, closing the connection (the card leaves the reader).
    void stop();
    const std::string &error() const { return error_; }

    // Makes the thread look at the store now and open or close the connection as the encoder
    // requires; returns once that is done and, for a new connection, once vpcd has accepted it
    // (sent its first message), or at the deadline.
    SyncResult sync(std::chrono::steady_clock::time_point deadline);

    void setFault(Fault fault);

    // A connection is open (vpcd may not have accepted it yet).
    bool connected() const;
    // A write is being held unanswered (StallOnWrite).
    bool stalled() const;

private:
    class Worker;
    std::unique_ptr<Worker> worker_;
    std::string error_;
};

}  // namespace pardova::sim
