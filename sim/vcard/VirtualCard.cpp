/*
 * Runs one virtual card on its own thread, which polls an eventfd and a nonblocking TCP socket.
 * The thread rereads the card store when its generation changes, opens a connection to vpcd while
 * the slot's card lies on the encoder, and closes it when that card goes. Callers reach the thread
 * only through the fields under mutex_, the two atomics and the eventfd: sync() takes a numbered
 * ticket and waits until the thread publishes a result for it, and setFault() changes how the next
 * write command is handled. Incoming bytes are buffered until a whole length-prefixed message is
 * there, answered through the CardEngine, and sent back framed the same way.
 */
#include "VirtualCard.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace pardova::sim {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// How often an idle card looks at the store's generation.
constexpr auto kLookEvery = 50ms;
// How long to wait before trying vpcd again after it refused or ended a connection.
constexpr auto kRetryAfter = 500ms;
// A connection vpcd neither takes nor refuses in this time is given up (and tried again).
constexpr auto kConnectLimit = 3s;
// How long a reply may wait for room in the socket.
constexpr int kSendLimitMs = 2000;

// Control bytes, each sent by vpcd as a 1-byte message; answer() takes any other single byte
// without a reply.
constexpr uint8_t kPowerOff = 0x00;
constexpr uint8_t kPowerOn = 0x01;
constexpr uint8_t kReset = 0x02;
constexpr uint8_t kGetAtr = 0x04;

// Only class and instruction are checked, so any FF D6 (contactless) or FF D0 (contact) command
// counts as a write whatever its length.
bool isWrite(Slot slot, const std::vector<uint8_t> &apdu) {
    return apdu.size() >= 2 && apdu[0] == 0xFF && apdu[1] == (slot == Slot::Mifare ? 0xD6 : 0xD0);
}

}  // namespace

class VirtualCard::Worker {
public:
    // engine_ is declared after store_, so store_ is already constructed when it is copied into
    // the engine.
    Worker(std::string storeDir, Slot slot, std::string host, int port)
        : store_(std::move(storeDir)), slot_(slot), host_(std::move(host)), port_(port), engine_(store_, slot) {}

    // The thread is joined before the eventfd it polls is closed.
    ~Worker() {
        stop();
        if (wakeFd_ >= 0) ::close(wakeFd_);
    }

    // listener_ is read by the thread without a lock, so it is only set before start().
    void setListener(std::function<void(const CardEvent &)> listener) { listener_ = std::move(listener); }

    // The host is resolved once, and only the first address getaddrinfo returns is kept; every
    // later connect goes there. The eventfd is made once and reused by a start() after stop().
    bool start(std::string &error) {
        if (thread_.joinable()) {
            error = "the card runs already";
            return false;
        }
        if (port_ <= 0 || port_ > 65535) {
            error = "no such port: " + std::to_string(port_);
            return false;
        }
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo *found = nullptr;
        const int rc = ::getaddrinfo(host_.c_str(), std::to_string(port_).c_str(), &hints, &found);
        if (rc != 0 || !found) {
            error = "no such host: " + host_ + (rc != 0 ? std::string(" (") + ::gai_strerror(rc) + ")" : "");
            return false;
        }
        // sockaddr_storage is large enough for the address of any family getaddrinfo returns.
        std::memcpy(&address_, found->ai_addr, found->ai_addrlen);
        addressLength_ = found->ai_addrlen;
        family_ = found->ai_family;
        ::freeaddrinfo(found);
        if (wakeFd_ < 0) wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (wakeFd_ < 0) {
            error = std::string("no event descriptor: ") + std::strerror(errno);
            return false;
        }
        {
            std::lock_guard lock(mutex_);
            // stopping_ is cleared so that a thread restarted after stop() does not leave its loop
            // at once.
            stopping_ = false;
            running_ = true;
        }
        thread_ = std::thread([this] { run(); });
        return true;
    }

    // running_ goes false only after the join, and synced_ is notified so that a sync() waiting
    // then returns timed out instead of sleeping until its deadline.
    void stop() {
        if (!thread_.joinable()) return;
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake();
        thread_.join();
        std::lock_guard lock(mutex_);
        running_ = false;
        synced_.notify_all();
    }

    // The thread serves the highest ticket it has seen, and the predicate syncDone_ >= ticket lets
    // one publish release every smaller ticket too. Example: tickets 3 and 4 are asked before the
    // thread looks; it serves 4, sets syncDone_ to 4, and both callers get that result.
    SyncResult sync(Clock::time_point deadline) {
        std::unique_lock lock(mutex_);
        if (!running_) {
            SyncResult r;
            r.timedOut = true;
            return r;
        }
        const uint64_t ticket = ++syncAsked_;
        lock.unlock();
        wake();
        lock.lock();
        const bool done = synced_.wait_until(lock, deadline, [&] { return syncDone_ >= ticket || !running_; });
        // A wait ended by stop() has syncDone_ below the ticket and is reported as timed out, with
        // the current connected_.
        if (!done || syncDone_ < ticket) {
            SyncResult r;
            r.timedOut = true;
            r.connected = connected_;
            return r;
        }
        return syncResult_;
    }

    void setFault(Fault fault) {
        {
            std::lock_guard lock(mutex_);
            fault_ = fault;
        }
        wake();
    }

    // Both flags are atomics, read here without mutex_.
    bool connected() const { return connected_; }
    bool stalled() const { return stalledFlag_; }

private:
    // Each write adds 1 to the eventfd counter. If it fails because the counter is full, the
    // descriptor is already readable, so the thread still wakes.
    void wake() {
        if (wakeFd_ < 0) return;
        const uint64_t one = 1;
        [[maybe_unused]] const auto n = ::write(wakeFd_, &one, sizeof one);
    }

    Fault currentFault() {
        std::lock_guard lock(mutex_);
        return fault_;
    }

    void emit(CardEvent::Kind kind, const std::string &id, Technology t, std::string detail = {}) {
        if (listener_) listener_(CardEvent{kind, id, t, std::move(detail)});
    }

    // ---- the card's thread ----------------------------------------------------------------------

    void run() {
        // Each round copies the shared state under the lock and then works without it, so callers
        // never wait on socket work.
        auto nextLook = Clock::now();
        bool lookNow = true;
        uint64_t serving = 0;  // the sync request being answered; 0: none
        for (;;) {
            Fault fault;
            uint64_t asked;
            {
                std::lock_guard lock(mutex_);
                if (stopping_) break;
                fault = fault_;
                asked = syncAsked_;
            }
            // Leaving StallOnWrite ends the held connection, which takes the card out for vpcd;
            // held_ then keeps the slot empty until the next sync.
            if (stalled_ && fault != Fault::StallOnWrite) {
                closeConnection("the stalled connection was released");
                held_ = true;
            }
            bool forceConnect = false;
            // A ticket counts as new only when it is above both the one being served and the last
            // one published. A new ticket clears the failure mark, lifts a hold when no fault is
            // set, and forces a store read and a connect attempt without waiting for retryAt_.
            if (asked > serving && asked > syncDoneLocal_) {
                serving = asked;
                connectFailed_ = false;
                if (fault == Fault::None) held_ = false;
                lookNow = forceConnect = true;
            }
            if (lookNow || Clock::now() >= nextLook) {
                look(lookNow);
                lookNow = false;
                nextLook = Clock::now() + kLookEvery;
            }
            // The connect needs wanted_ to be set, because openConnection() dereferences it.
            if (wanted_ && socket_ < 0 && !held_ && (forceConnect || Clock::now() >= retryAt_)) openConnection();
            // failConnection() closes the half-open socket and schedules the next attempt after
            // kRetryAfter.
            if (connecting_ && Clock::now() >= connectLimit_) failConnection("no answer from the reader");
            // A sync is published only when nothing is half done: no connect in progress, and any
            // open connection either accepted by vpcd or stalled. Until then the ticket stays in
            // serving across rounds.
            if (serving > syncDoneLocal_ && settled()) {
                publishSync(serving);
                serving = 0;
            }

            pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {-1, 0, 0}};
            // While connecting, the socket is watched for writability, which marks the end of a
            // nonblocking connect; otherwise it is watched for input. A stalled socket is left
            // out, so the commands after the held write stay unread.
            if (socket_ >= 0 && !stalled_) fds[1] = {socket_, static_cast<short>(connecting_ ? POLLOUT : POLLIN), 0};
            auto until = nextLook;
            if (connecting_) until = std::min(until, connectLimit_);
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
            // The wait runs to the next store look or the connect limit, one millisecond longer so
            // that moment has passed on waking, and is capped at 1000 ms. Example: 37 ms left
            // polls for 38 ms, and a moment already past polls for 0.
            const int n = ::poll(fds, 2, static_cast<int>(std::clamp<long long>(left + 1, 0, 1000)));
            if (n <= 0) continue;
            if (fds[0].revents & POLLIN) {
                // Reading drains the counter, so the eventfd stops being readable until the next
                // wake().
                uint64_t count = 0;
                [[maybe_unused]] auto r = ::read(wakeFd_, &count, sizeof count);
            }
            if (fds[1].fd >= 0 && fds[1].revents) {
                if (connecting_) {
                    finishConnect();
                } else if (!readMessages()) {
                    // A lost connection makes the next round reread the store, so a card still on
                    // the encoder is connected again once retryAt_ has passed.
                    lookNow = true;
                }
            }
        }
        if (socket_ >= 0) closeConnection("the virtual card stopped");
    }

    // Reads the store when it changed (or when told to) and ends a connection whose card is no
    // longer on the encoder; a stalled connection stays as it is.
    void look(bool always) {
        // A session that is not ok counts as generation 0 and is never skipped on its generation,
        // so every look reads it again.
        StoreSession s(store_, false);
        const uint64_t generation = s.ok() ? s.generation() : 0;
        if (!always && seenGeneration_ && *seenGeneration_ == generation && s.ok()) return;
        seenGeneration_ = generation;
        const auto before = wanted_ ? wanted_->id : std::string();
        wanted_ = cardForSlot(s, slot_);
        // A different card, or none, may be told Unreachable once more.
        if ((wanted_ ? wanted_->id : std::string()) != before) unreachableTold_ = false;
        // A connection still in progress is closed here if its card is gone; finishConnect()
        // checks the card once more when vpcd answers.
        if (socket_ >= 0 && !stalled_ && (!wanted_ || wanted_->id != engine_.cardId()))
            closeConnection(wanted_ ? "replaced by another card" : "taken off the encoder");
    }

    // An open connection counts as settled once vpcd has sent its first message, or when it is
    // stalled, since a stalled one may never get another.
    bool settled() const { return !connecting_ && (socket_ < 0 || accepted_ || stalled_); }

    void publishSync(uint64_t ticket) {
        const bool open = socket_ >= 0 && !connecting_;
        SyncResult r;
        r.connection = open ? connection_ : 0;
        r.connected = open;
        // changed compares the connection number with the one from the previous publish: 0 to 5 is
        // a card put in, 5 to 0 a card taken out, and 5 to 6 a new connection.
        r.changed = r.connection != reportedConnection_;
        r.unreachable = connectFailed_ && !open;
        reportedConnection_ = r.connection;
        // The thread keeps its own copy of syncDone_, so run() can test it without the lock.
        syncDoneLocal_ = ticket;
        std::lock_guard lock(mutex_);
        syncResult_ = r;
        syncDone_ = ticket;
        synced_.notify_all();
    }

    void openConnection() {
        // Only called with wanted_ set and no socket open.
        socket_ = ::socket(family_, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (socket_ < 0) {
            failConnection(std::strerror(errno));
            return;
        }
        const int one = 1;
        ::setsockopt(socket_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // A nonblocking connect can finish at once; the card is then in the reader without a poll
        // round.
        if (::connect(socket_, reinterpret_cast<const sockaddr *>(&address_), addressLength_) == 0) {
            connected(*wanted_);
        } else if (errno == EINPROGRESS) {
            connecting_ = true;
            connectLimit_ = Clock::now() + kConnectLimit;
            pendingCard_ = *wanted_;
        } else {
            failConnection(std::strerror(errno));
        }
    }

    void finishConnect() {
        int error = 0;
        socklen_t length = sizeof error;
        // SO_ERROR gives the outcome of the nonblocking connect; a failing getsockopt is treated
        // as that error.
        if (::getsockopt(socket_, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
        // Still pending: the socket stays polled for writability until connectLimit_.
        if (error == EINPROGRESS) return;
        if (error != 0) {
            failConnection(std::strerror(error));
            return;
        }
        connecting_ = false;
        // The card may have gone while vpcd made up its mind.
        if (!wanted_ || wanted_->id != pendingCard_.id) {
            ::close(socket_);
            socket_ = -1;
            return;
        }
        connected(pendingCard_);
    }

    // accepted_ stays false until vpcd's first message, so a sync waits for it. insert() gives the
    // engine the card in its power-on state, and connection numbers count up from 1.
    void connected(const Card &card) {
        connecting_ = false;
        accepted_ = false;
        stalled_ = false;
        received_.clear();
        engine_.insert(card);
        technology_ = card.technology;
        connection_ = ++connections_;
        connected_ = true;
        unreachableTold_ = false;
        emit(CardEvent::Kind::PutIn, card.id, card.technology);
    }

    // Only one Unreachable event is sent per card, until the card changes or a connection
    // succeeds.
    void failConnection(const std::string &why) {
        if (socket_ >= 0) ::close(socket_);
        socket_ = -1;
        connecting_ = false;
        connectFailed_ = true;
        retryAt_ = Clock::now() + kRetryAfter;
        if (!unreachableTold_ && wanted_)
            emit(CardEvent::Kind::Unreachable, wanted_->id, wanted_->technology,
                 host_ + ":" + std::to_string(port_) + ": " + why);
        unreachableTold_ = true;
    }

    void closeConnection(const std::string &why) {
        if (socket_ < 0) return;
        // An attempt still connecting was never a card in the reader for vpcd, so it ends without
        // TakenOut. The card id is taken before engine_.remove() clears it.
        const bool wasOpen = !connecting_;
        ::close(socket_);
        socket_ = -1;
        connecting_ = accepted_ = stalled_ = false;
        stalledFlag_ = false;
        connected_ = false;
        const std::string id = engine_.cardId();
        const Technology t = technology_;
        engine_.remove();
        if (wasOpen) emit(CardEvent::Kind::TakenOut, id, t, why);
    }

    // Takes what vpcd sent and answers every whole message. False when the connection ended.
    bool readMessages() {
        uint8_t chunk[4096];
        for (;;) {
            // Reads until the socket has nothing left. A return of 0 is vpcd closing the
            // connection.
            const ssize_t n = ::recv(socket_, chunk, sizeof chunk, 0);
            // The reader may send a message's length and its bytes as two segments; without an
            // immediate acknowledgement its second one waits for the delayed one (some 40 ms a
            // command). Linux clears this flag again after a while, so it is set at every read.
            const int quick = 1;
            ::setsockopt(socket_, IPPROTO_TCP, TCP_QUICKACK, &quick, sizeof quick);
            if (n > 0) {
                received_.insert(received_.end(), chunk, chunk + n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
            closeConnection(n == 0 ? "the reader closed the connection" : std::strerror(errno));
            // Set after closeConnection(), so the card is offered again no sooner than
            // kRetryAfter.
            retryAt_ = Clock::now() + kRetryAfter;
            return false;
        }
        while (socket_ >= 0 && !stalled_ && received_.size() >= 2) {
            // Example: 00 01 04 is the 1-byte message 04 (the ATR), and 00 05 FF CA 00 00 00 is a
            // 5-byte APDU. A partial message stays in received_ until more bytes arrive.
            const std::size_t length = std::size_t{received_[0]} << 8 | received_[1];
            if (received_.size() < 2 + length) break;
            std::vector<uint8_t> message(received_.begin() + 2, received_.begin() + 2 + static_cast<long>(length));
            received_.erase(received_.begin(), received_.begin() + 2 + static_cast<long>(length));
            // False means the connection was closed while answering. Leftover bytes are cleared by
            // connected() for the next connection.
            if (!answer(message)) return false;
        }
        return true;
    }

    bool answer(const std::vector<uint8_t> &message) {
        // Any message, even one that gets no answer, marks the connection as accepted and lets a
        // pending sync publish.
        accepted_ = true;
        if (message.size() == 1) {
            // Control bytes come with vpcd's presence checks, so a card taken off is noticed here
            // between store looks.
            if (!engine_.stillPresent()) {
                closeConnection("taken off the encoder");
                return false;
            }
            switch (message[0]) {
                case kPowerOff:
                case kPowerOn:
                    engine_.power();
                    return true;
                case kReset:
                    engine_.reset();
                    return true;
                case kGetAtr:
                    return send(engine_.atr());
                default:
                    return true;  // nothing else is defined; vpcd waits for no answer
            }
        }
        // An empty message is ignored without an answer.
        if (message.empty()) return true;
        if (isWrite(slot_, message)) {
            const Fault fault = currentFault();
            if (fault == Fault::DropOnWrite) {
                closeConnection("dropped on a write (fault)");
                // held_ keeps the slot empty until a sync arrives with no fault set.
                held_ = true;
                return false;
            }
            if (fault == Fault::StallOnWrite) {
                // The write is never processed, so the card store keeps its old content. stalled_
                // also stops readMessages() from answering anything after it.
                stalled_ = stalledFlag_ = true;
                return true;
            }
        }
        const CardResponse response = engine_.process(message);
        // The engine found its card gone from the store, so the card is taken out without an
        // answer.
        if (response.cardGone) {
            closeConnection("taken off the encoder");
            return false;
        }
        return send(response.apdu);
    }

    bool send(const std::vector<uint8_t> &payload) {
        // The length goes high byte first, as vpcd expects: a 6-byte payload is framed as 00 06
        // followed by the bytes.
        std::vector<uint8_t> frame{static_cast<uint8_t>(payload.size() >> 8), static_cast<uint8_t>(payload.size())};
        frame.insert(frame.end(), payload.begin(), payload.end());
        std::size_t done = 0;
        while (done < frame.size()) {
            // MSG_NOSIGNAL turns a connection closed by vpcd into an error return, which ends the
            // connection below instead of raising SIGPIPE.
            const ssize_t n = ::send(socket_, frame.data() + done, frame.size() - done, MSG_NOSIGNAL);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                pollfd p{socket_, POLLOUT, 0};
                // Waits at most kSendLimitMs for room each time; a timeout or poll error falls
                // through and ends the connection.
                if (::poll(&p, 1, kSendLimitMs) > 0) continue;
            }
            closeConnection("the reader stopped taking answers");
            retryAt_ = Clock::now() + kRetryAfter;
            return false;
        }
        return true;
    }

    // Configuration.
    CardStore store_;
    Slot slot_;
    std::string host_;
    int port_;
    // Filled by start() and reused for every connect attempt.
    sockaddr_storage address_{};
    socklen_t addressLength_ = 0;
    int family_ = AF_INET;
    std::function<void(const CardEvent &)> listener_;
    int wakeFd_ = -1;
    std::thread thread_;

    // Shared with the callers, under mutex_.
    std::mutex mutex_;
    std::condition_variable synced_;
    bool stopping_ = false;
    bool running_ = false;
    Fault fault_ = Fault::None;
    // The latest ticket handed out by sync(); the thread serves only the highest one.
    uint64_t syncAsked_ = 0;
    // The highest ticket whose result is in syncResult_.
    uint64_t syncDone_ = 0;
    SyncResult syncResult_;
    // Atomic so that connected() and stalled() can be read from callers without the lock.
    std::atomic<bool> connected_{false};
    std::atomic<bool> stalledFlag_{false};

    // The thread's own.
    CardEngine engine_;
    // Empty until the first look, so that look always reads the store.
    std::optional<uint64_t> seenGeneration_;
    std::optional<Card> wanted_;  // the card of this slot on the encoder, as last seen
    Card pendingCard_;            // the card a connection in progress is for
    Technology technology_ = Technology::Mifare1k;
    int socket_ = -1;
    bool connecting_ = false;
    bool accepted_ = false;  // vpcd sent its first message
    bool stalled_ = false;
    bool held_ = false;  // a fault ended the connection: none until the next sync
    bool connectFailed_ = false;
    bool unreachableTold_ = false;
    Clock::time_point retryAt_{};
    Clock::time_point connectLimit_{};
    uint64_t connections_ = 0;
    // Number of the open connection; reportedConnection_ holds the one the last sync reported.
    uint64_t connection_ = 0;
    uint64_t reportedConnection_ = 0;
    uint64_t syncDoneLocal_ = 0;
    std::vector<uint8_t> received_;
};

VirtualCard::VirtualCard(std::string storeDir, Slot slot, std::string host, int port)
    : worker_(std::make_unique<Worker>(std::move(storeDir), slot, std::move(host), port)) {}

// Joins the thread before worker_ is destroyed; the Worker's own stop() then finds nothing to
// join.
VirtualCard::~VirtualCard() {
    stop();
}

void VirtualCard::setListener(std::function<void(const CardEvent &)> listener) {
    worker_->setListener(std::move(listener));
}

bool VirtualCard::start() {
    // error_ is cleared first, so it only describes a failure of this start().
    error_.clear();
    return worker_->start(error_);
}

void VirtualCard::stop() {
    worker_->stop();
}

SyncResult VirtualCard::sync(std::chrono::steady_clock::time_point deadline) {
    return worker_->sync(deadline);
}

void VirtualCard::setFault(Fault fault) {
    worker_->setFault(fault);
}

bool VirtualCard::connected() const {
    return worker_->connected();
}

bool VirtualCard::stalled() const {
    return worker_->stalled();
}

}  // namespace pardova::sim
