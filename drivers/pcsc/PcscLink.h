// One reader reached through the PC/SC service (pcscd): the service context, the reader chosen by
// name, the connection to the card in it, and command APDUs sent to that card.
//
// Every call to the service runs with a time-out. A call that overruns it (a reader that stopped
// answering) is given up: the link reports the failure at once and forgets the context, and the
// call's thread, still waiting inside the service, closes that context itself when it returns.
// A reader taken away or a card pulled in the middle of a call is reported by the service as a
// failure, which the link passes on the same way.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pardova::drivers::pcsc {

// Results of the drivers built on the link, beyond 0 = success. The card library only tells
// success from failure; the trace shows which failure it was.
enum Failure : int {
    kRefused = 1,   // the card or reader answered with a status other than 90 00
    kNoCard = 2,    // no card in the reader, or it was taken out
    kNoReader = 3,  // no PC/SC service, no such reader, or the reader stopped answering in time
};

// A reader the service knows, and whether a card lies in it.
struct ReaderEntry {
    std::string name;
    bool cardPresent = false;
};

// The readers the service knows, in its order; nullopt when the service cannot be reached.
std::optional<std::vector<ReaderEntry>> listReaders(int timeoutMs);

// The reader to use among `readers`: the first whose name contains `wanted` (letter case aside),
// preferring one with a card; for an empty `wanted`, the first reader with a card, or the first
// reader when none has one. Empty when nothing fits.
std::string chooseReader(const std::vector<ReaderEntry> &readers, const std::string &wanted);

// A response APDU: the data and the status word.
struct Response {
    std::vector<uint8_t> data;
    uint16_t sw = 0;
    bool ok() const { return sw == 0x9000; }
};

// A command APDU: the header bytes followed by n bytes of data.
std::vector<uint8_t> commandWith(std::initializer_list<uint8_t> header, const uint8_t *data, std::size_t n);

class Link {
public:
    Link(std::string wantedReader, int timeoutMs);
    ~Link();
    Link(const Link &) = delete;
    Link &operator=(const Link &) = delete;

    // Reaches the service and chooses the reader. 0 or kNoReader.
    int open();
    // The reader chosen by open(), empty before.
    const std::string &reader() const { return reader_; }
    bool opened() const;
    // The readers the service knows (reaching it when needed); nullopt when it cannot be reached.
    std::optional<std::vector<ReaderEntry>> entries();

    // Connects to the card in the reader (powering it up), unless connected already. 0, kNoCard
    // or kNoReader.
    int connect();
    // Resets the card and connects anew: the card starts over as if just put on the reader.
    int reconnect();
    bool connected() const;
    // Ends the connection to the card (resetting it); the reader stays chosen.
    void disconnect();
    // Ends everything: the card connection and the service context.
    void close();

    // Sends one command APDU to the connected card. nullopt when it could not be delivered
    // (no card, card pulled, reader gone, time-out); the reason is failure() then.
    std::optional<Response> transmit(const std::vector<uint8_t> &apdu);
    int failure() const { return failure_; }

private:
    struct Channel;
    struct Call;
    // Runs f on a thread of its own and waits for it at most the time-out. nullopt on time-out,
    // after which the channel is given up (see above).
    template <typename F>
    std::optional<long> bounded(F &&f);
    int failWith(int failure);
    void disconnect(unsigned long disposition);

    std::string wanted_;
    int timeoutMs_;
    std::shared_ptr<Channel> channel_;
    std::shared_ptr<Call> lastCall_;  // the last call that finished in time, with what it gave back
    std::string reader_;
    int failure_ = 0;
};

}  // namespace pardova::drivers::pcsc
