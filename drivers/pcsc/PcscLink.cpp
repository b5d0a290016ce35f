/*
 * Implements the Link by running every PC/SC service call as a lambda through bounded(). bounded()
 * starts a detached thread that shares ownership of the current Channel and of a fresh Call, then
 * waits up to timeoutMs_. Only a call that finishes in time becomes lastCall_, so entries() and
 * transmit() read their output (readers, response bytes) from lastCall_ right after bounded()
 * returns. On a time-out the link installs an empty Channel and clears reader_, so opened() turns
 * false and the next open() establishes a new context. The calls build on one another: transmit
 * needs a connection, connect runs open first, and open reaches the service through entries.
 */
#include "pcsc/PcscLink.h"

#include <PCSC/winscard.h>
#include <PCSC/wintypes.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace pardova::drivers::pcsc {

// What the service gave this link. Between calls only the link touches it; during a call only the
// call's thread; once a call is given up, only that thread, which then closes it.
struct Link::Channel {
    SCARDCONTEXT context = 0;
    // The flags, not the handle values, say whether context and card are live; opened(),
    // connected() and release() test only these.
    bool hasContext = false;
    SCARDHANDLE card = 0;
    bool hasCard = false;
    DWORD protocol = 0;

    void release() {
        if (hasCard) SCardDisconnect(card, SCARD_LEAVE_CARD);  // after a call given up: the card may be gone
        if (hasContext) SCardReleaseContext(context);
        // Clearing both flags makes a second release do nothing.
        hasCard = hasContext = false;
    }
};

// One call on its own thread: what it gives back, and whether the link still waits for it.
struct Link::Call {
    std::mutex mutex;
    std::condition_variable done;
    // Both flags are read and written only under mutex, so exactly one side does the cleanup:
    // either the waiter sees finished, or the thread sees abandoned and releases the channel
    // itself.
    bool finished = false;
    bool abandoned = false;
    long result = 0;
    // Filled by the lambda on the call's thread; the link reads them only through lastCall_, after
    // finished was seen.
    std::vector<uint8_t> bytes;
    std::vector<ReaderEntry> readers;
};

namespace {

std::string lower(std::string s) {
    // The cast to unsigned char keeps negative char values out of tolower, which would be
    // undefined behaviour.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// Codes meaning the card is absent, removed, reset, unpowered or unresponsive become kNoCard; any
// other code, known or not, becomes kNoReader.
int failureOf(long rc) {
    switch (rc) {
        case SCARD_E_NO_SMARTCARD:
        case SCARD_W_REMOVED_CARD:
        case SCARD_W_RESET_CARD:
        case SCARD_W_UNPOWERED_CARD:
        case SCARD_W_UNRESPONSIVE_CARD:
        case SCARD_E_NOT_TRANSACTED:  // the card went away in the middle of the command
            return kNoCard;
        default:
            return kNoReader;
    }
}

// The readers of a context and whether each holds a card; the service's result code.
long readersOf(SCARDCONTEXT context, std::vector<ReaderEntry> &out) {
    // Cleared first, so every early return leaves an empty list.
    out.clear();
    DWORD size = 0;
    // With a null buffer the service reports only the size the name list needs, terminators
    // included.
    long rc = SCardListReaders(context, nullptr, nullptr, &size);
    // No readers is not a failure: the result is an empty list.
    if (rc == SCARD_E_NO_READERS_AVAILABLE) return SCARD_S_SUCCESS;
    if (rc != SCARD_S_SUCCESS) return rc;
    std::string names(size, '\0');
    rc = SCardListReaders(context, nullptr, names.data(), &size);
    if (rc == SCARD_E_NO_READERS_AVAILABLE) return SCARD_S_SUCCESS;
    if (rc != SCARD_S_SUCCESS) return rc;
    names.resize(size);
    // The names form a multi-string that ends with an empty name, so the loop stops at the first
    // empty entry: "A\0B\0\0" yields A and B.
    for (std::size_t at = 0; at < names.size() && names[at] != '\0';) {
        const std::size_t end = names.find('\0', at);
        out.push_back({names.substr(at, end - at), false});
        at = end == std::string::npos ? names.size() : end + 1;
    }
    std::vector<SCARD_READERSTATE> states(out.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
        states[i] = {};
        states[i].szReader = out[i].name.c_str();
        // SCARD_STATE_UNAWARE together with the zero time-out below makes the service report each
        // reader's present state at once, without waiting for a change.
        states[i].dwCurrentState = SCARD_STATE_UNAWARE;
    }
    // If the status query fails, the readers are still returned, all with cardPresent false, and
    // the result stays success.
    if (!states.empty() &&
        SCardGetStatusChange(context, 0, states.data(), static_cast<DWORD>(states.size())) == SCARD_S_SUCCESS) {
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i].cardPresent = (states[i].dwEventState & SCARD_STATE_PRESENT) != 0;
    }
    return SCARD_S_SUCCESS;
}

}  // namespace

// An empty key matches every reader. The first matching reader with a card is returned at once;
// otherwise the first match is kept. Example: "R 0" without a card and "R 1" with one, wanted "r":
// the answer is "R 1".
std::string chooseReader(const std::vector<ReaderEntry> &readers, const std::string &wanted) {
    const std::string key = lower(wanted);
    const ReaderEntry *first = nullptr;
    for (const ReaderEntry &r : readers) {
        if (!key.empty() && lower(r.name).find(key) == std::string::npos) continue;
        if (r.cardPresent) return r.name;
        if (!first) first = &r;
    }
    return first ? first->name : std::string();
}

// No length byte is inserted: callers put Lc in the header themselves.
std::vector<uint8_t> commandWith(std::initializer_list<uint8_t> header, const uint8_t *data, std::size_t n) {
    std::vector<uint8_t> apdu(header.size() + n);
    std::copy(header.begin(), header.end(), apdu.begin());
    std::copy_n(data, n, apdu.begin() + static_cast<std::ptrdiff_t>(header.size()));
    return apdu;
}

// channel_ is never null, so opened() and connected() can dereference it before open().
Link::Link(std::string wantedReader, int timeoutMs)
    : wanted_(std::move(wantedReader)), timeoutMs_(timeoutMs), channel_(std::make_shared<Channel>()) {}

Link::~Link() {
    // close() makes up to two bounded calls, so destruction can wait up to twice the time-out.
    close();
}

template <typename F>
std::optional<long> Link::bounded(F &&f) {
    // A fresh Call each time means an abandoned thread never writes into a Call the link reads
    // later.
    auto call = std::make_shared<Call>();
    auto channel = channel_;
    try {
        // The thread keeps its own shared pointers, so the Channel and Call outlive a time-out and
        // the replacement of channel_.
        std::thread([call, channel, f = std::forward<F>(f)]() mutable {
            const long result = f(*channel, *call);
            bool abandoned = false;
            {
                std::lock_guard<std::mutex> lock(call->mutex);
                call->finished = true;
                call->result = result;
                abandoned = call->abandoned;
            }
            call->done.notify_all();
            // Only an abandoned call closes the channel; otherwise the link goes on using it.
            if (abandoned) channel->release();
        }).detach();
    } catch (const std::system_error &) {
        // A thread that cannot be started looks like a time-out to callers, but the channel is
        // kept.
        return std::nullopt;
    }
    std::unique_lock<std::mutex> lock(call->mutex);
    // The predicate covers spurious wake-ups and a call that finished before the wait began.
    if (call->done.wait_for(lock, std::chrono::milliseconds(timeoutMs_), [&] { return call->finished; })) {
        lastCall_ = call;
        return call->result;
    }
    // Still under the lock, so the thread, which has not yet set finished, is bound to see this
    // flag and release the old channel.
    call->abandoned = true;
    // From here on the old channel belongs to the abandoned thread alone.
    channel_ = std::make_shared<Channel>();
    reader_.clear();
    return std::nullopt;
}

// Records the reason for failure() and hands it back, so callers can return it directly.
int Link::failWith(int failure) {
    failure_ = failure;
    return failure;
}

bool Link::opened() const {
    // Both are needed; a time-out clears reader_, so a link with a context but no reader counts as
    // not opened.
    return channel_->hasContext && !reader_.empty();
}

bool Link::connected() const {
    return opened() && channel_->hasCard;
}

std::optional<std::vector<ReaderEntry>> Link::entries() {
    // The context is established on the first use and then reused for later listings.
    const auto rc = bounded([](Channel &c, Call &call) -> long {
        if (!c.hasContext) {
            const long r = SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &c.context);
            if (r != SCARD_S_SUCCESS) return r;
            c.hasContext = true;
        }
        return readersOf(c.context, call.readers);
    });
    if (!rc || *rc != SCARD_S_SUCCESS) return std::nullopt;
    return lastCall_->readers;
}

int Link::open() {
    if (opened()) return 0;
    const auto readers = entries();
    if (!readers) return failWith(kNoReader);
    // The chosen reader stays fixed until close() or a time-out clears it.
    reader_ = chooseReader(*readers, wanted_);
    return reader_.empty() ? failWith(kNoReader) : 0;
}

int Link::connect() {
    if (const int rc = open(); rc != 0) return rc;
    if (channel_->hasCard) return 0;
    const auto rc = bounded([reader = reader_](Channel &c, Call &) -> long {
        DWORD protocol = 0;
        // Exclusive sharing keeps other applications off the card; the protocol agreed here (T=0
        // or T=1) decides the PCI used in transmit.
        const long r = SCardConnect(c.context, reader.c_str(), SCARD_SHARE_EXCLUSIVE,
                                    SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1, &c.card, &protocol);
        if (r == SCARD_S_SUCCESS) {
            c.hasCard = true;
            c.protocol = protocol;
        }
        return r;
    });
    if (!rc) return failWith(kNoReader);
    return *rc == SCARD_S_SUCCESS ? 0 : failWith(failureOf(*rc));
}

int Link::reconnect() {
    // Without a connection there is nothing to reset, so this is a plain connect.
    if (!connected()) return connect();
    const auto rc = bounded([](Channel &c, Call &) -> long {
        DWORD protocol = 0;
        const long r = SCardReconnect(c.card, SCARD_SHARE_EXCLUSIVE, SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1,
                                      SCARD_RESET_CARD, &protocol);
        if (r == SCARD_S_SUCCESS) c.protocol = protocol;
        return r;
    });
    if (!rc) return failWith(kNoReader);
    if (*rc == SCARD_S_SUCCESS) return 0;
    disconnect();  // the card was taken away: a card put on since gets a connection of its own
    return connect();
}

void Link::disconnect() {
    disconnect(SCARD_RESET_CARD);
}

void Link::disconnect(unsigned long disposition) {
    if (!channel_->hasCard) return;
    bounded([disposition](Channel &c, Call &) -> long {
        // The flag is cleared before the call, so the link counts the card as disconnected
        // whatever the service answers.
        c.hasCard = false;
        return SCardDisconnect(c.card, disposition);
    });
}

void Link::close() {
    // The card connection is ended before its context is released; neither result is checked.
    disconnect();
    if (channel_->hasContext) {
        bounded([](Channel &c, Call &) -> long {
            c.hasContext = false;
            return SCardReleaseContext(c.context);
        });
    }
    reader_.clear();
    lastCall_.reset();
}

std::optional<Response> Link::transmit(const std::vector<uint8_t> &apdu) {
    if (!connected()) {
        failWith(opened() ? kNoCard : kNoReader);
        return std::nullopt;
    }
    const auto rc = bounded([apdu](Channel &c, Call &call) -> long {
        call.bytes.assign(258, 0);  // the longest short response: 256 bytes and the status word
        DWORD length = static_cast<DWORD>(call.bytes.size());
        // The protocol recorded by connect or reconnect selects the matching PCI.
        const SCARD_IO_REQUEST *pci = c.protocol == SCARD_PROTOCOL_T1 ? SCARD_PCI_T1 : SCARD_PCI_T0;
        const long r = SCardTransmit(c.card, pci, apdu.data(), static_cast<DWORD>(apdu.size()), nullptr,
                                     call.bytes.data(), &length);
        // On failure no bytes are kept, so stale data cannot be read as a response.
        call.bytes.resize(r == SCARD_S_SUCCESS ? length : 0);
        return r;
    });
    if (!rc) {
        failWith(kNoReader);
        return std::nullopt;
    }
    if (*rc != SCARD_S_SUCCESS) {
        failWith(failureOf(*rc));
        disconnect(SCARD_LEAVE_CARD);  // a card that went away cannot be reset
        return std::nullopt;
    }
    // bounded() returned a value, so lastCall_ is this very call.
    const std::vector<uint8_t> &bytes = lastCall_->bytes;
    if (bytes.size() < 2) {  // no status word: the card went away while it was answering
        failWith(kNoCard);
        disconnect(SCARD_LEAVE_CARD);
        return std::nullopt;
    }
    Response r;
    r.data.assign(bytes.begin(), bytes.end() - 2);
    // The last two bytes are the status word, high byte first: ... 90 00 gives 0x9000.
    r.sw = static_cast<uint16_t>(bytes[bytes.size() - 2] << 8 | bytes.back());
    return r;
}

std::optional<std::vector<ReaderEntry>> listReaders(int timeoutMs) {
    // A throwaway link that wants no particular reader; its destructor releases the context it
    // made.
    Link link("", timeoutMs);
    return link.entries();
}

}  // namespace pardova::drivers::pcsc
