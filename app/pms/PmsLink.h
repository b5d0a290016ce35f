// The link of the PMS key interface: the start-up handshake, the liveness probe and the shutdown,
// as a state machine without sockets. The caller (the connection's runner) reports what happens,
// the TCP connection, each frame read, the passing of time, and carries out what each call
// returns: records to write, requests for the key service, whether to close the connection, when
// to call tick() next. Times are steady-clock points the caller passes, so tests control them.
//
//   connected ─► WaitingForStart ── the PMS's LS, or startWait over (then our LS first) ──►
//   send LD, one LR per record type, LA ─► Starting ── the PMS's LA ──► Alive
//   Alive ── nothing received for idleBeforeProbe: send LS ─► Probing ── LA ─► Alive
//   Probing ── no LA within probeAnswer ─► disconnect (Down)
//   Starting ── no LA within probeAnswer ─► disconnect (Down)
//   connected, not Ending ── the PMS's LS (it restarted) ─► LD, LRs, LA again (Starting)
//   connected, not Ending ── the PMS's LE (it closes and reopens) ─► WaitingForStart, same connection
//   shutdown ─► send LE, Ending ── the PMS's LE or endWait over ─► disconnect (Down)
//
// Every frame received counts as traffic for the liveness probe, whatever it holds. Each frame
// received ends up in exactly one place of the returned actions: acted on (a link record), in
// `requests`, in `refused` or in `ignored`.
//
// Key records (KR, KM, KD, KZ) are passed on only while the link is Alive or Probing. The PMS
// sends none before its LA; one that comes anyway belongs to no session that both sides agreed
// on, so it is refused ("link not started", or "link ending" after our LE) rather than carried
// out: the PMS gets its UR answer (sent after the next LA) instead of waiting for its timeout, and
// the clerk decides.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/pms/PmsRecord.h"

namespace pardova::pms {

enum class LinkState { Down, WaitingForStart, Starting, Alive, Probing, Ending };

const char *linkStateName(LinkState state);

// The local date and time, for the DA/TI stamps.
std::pair<Date, Time> localDateTime();

struct LinkConfig {
    std::string version = "1.0";                        // V# of our LD, cut to 10 characters
    std::chrono::milliseconds startWait{3000};          // wait for the PMS's LS after connecting
    std::chrono::milliseconds idleBeforeProbe{300000};  // nothing received that long: send LS
    std::chrono::milliseconds probeAnswer{30000};       // no LA that long after our LS (or LA): link down
    std::chrono::milliseconds endWait{2000};            // after our LE
    std::size_t maxPendingAnswers = 200;                // answers kept while the link is not alive
    std::function<std::pair<Date, Time>()> now;         // for DA/TI; empty: localDateTime
};

struct LinkActions {
    std::vector<Record> send;         // to write, in order
    std::vector<Record> requests;     // key records for the key service (KR, KM, KD, KZ), in arrival order
    std::vector<Frame> refused;       // key records that cannot be processed: the caller answers each with
                                      // refusalFor(); `error` says why
    std::vector<Record> undelivered;  // answers dropped: pending list full, or link ended (the caller logs them)
    std::vector<Frame> ignored;       // frames not acted on (the caller logs them): unknown record types,
                                      // link records with errors or out of place; `error` says why
    bool disconnect = false;          // close the connection (and reconnect later)
    std::optional<std::chrono::steady_clock::time_point> wakeAt;  // call tick() then at the latest
};

class Link {
public:
    using time_point = std::chrono::steady_clock::time_point;

    explicit Link(LinkConfig config);

    LinkState state() const;
    // Answers kept until the link is alive again.
    std::size_t pendingAnswers() const { return pending_.size(); }
    // The DA/TI stamp of the moment, from the configuration's clock.
    std::pair<Date, Time> stamp() const;

    // The TCP connection is up (again): wait for the PMS's LS.
    LinkActions connected(time_point now);
    LinkActions received(const Frame &frame, time_point now);
    LinkActions tick(time_point now);
    // The TCP connection dropped: Down; the pending answers are kept for the next connection.
    LinkActions disconnected(time_point now);
    // Send LE, wait endWait for the PMS's LE, then disconnect. Answers still pending, and any
    // answer given after this, are undelivered (until the next connected()).
    LinkActions shutdown(time_point now);
    // An answer to send: at once when Alive, else kept (in order) and sent after the next LA; over
    // maxPendingAnswers the oldest goes to `undelivered`.
    LinkActions answer(Record answer, time_point now);

private:
    Record stamped(const char *type) const;
    void handshake(LinkActions &actions, bool ourStart, time_point now);
    void goDown(LinkActions &actions, bool disconnect);
    LinkActions finish(LinkActions actions) const;

    LinkConfig config_;
    LinkState state_ = LinkState::Down;
    bool ended_ = false;         // shut down: answers can no longer be sent
    time_point deadline_{};      // of WaitingForStart, Starting, Probing, Ending
    time_point lastReceived_{};  // for the liveness probe while Alive
    std::deque<Record> pending_;
};

// The answer to a request that cannot be processed: KA (KZ for a KZ request) with AS=UR,
// CT=the frame's error (cut to 40 characters), KC/WS/G# echoed when present, DA/TI.
Record refusalFor(const Frame &frame, std::pair<Date, Time> stamp);

}  // namespace pardova::pms
