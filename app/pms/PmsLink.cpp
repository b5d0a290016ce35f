/*
 * Runs the PMS link protocol as a state machine that does no I/O itself. The caller reports each
 * event (`connected`, `received`, `tick`, `disconnected`, `shutdown`, `answer`) together with the
 * current time. Each call returns `LinkActions`: records to send, requests to carry out, frames
 * refused or ignored, undelivered answers, whether to disconnect, and when to call `tick` next. A
 * connection waits for the PMS's start, or starts it itself, and becomes `Alive` when the PMS's LA
 * arrives. After an idle spell it probes with LS. Answers made while the link is not `Alive` wait
 * in `pending_` until the next LA.
 */
#include "app/pms/PmsLink.h"

#include <ctime>

namespace pardova::pms {

namespace {

// The fields of each record type we use, announced by one LR each after our LD.
constexpr std::pair<const char *, const char *> kRecordFields[] = {
    {"KR", "KCKTRNWSDATIG#GAGDDTGNIDKOSI"},
    {"KD", "KCRNWSDATIG#ID"},
    {"KM", "KCRNWSDATIG#GAGDDTGNIDRO"},
    {"KZ", "KCWSDATI"},
    {"KA", "ASCTKCWSG#DATI$2"},
};

// The constructor cuts the configured version to this length before it is sent in V#.
constexpr std::size_t kMaxVersion = 10;
// `refusalFor` cuts the frame's error to this length for CT.
constexpr std::size_t kMaxText = 40;

// KA is left out because only this side sends it. An incoming KA therefore counts as an unused
// type and is ignored.
bool isRequest(const std::string &type) {
    return type == "KR" || type == "KM" || type == "KD" || type == "KZ";
}

}  // namespace

// "?" covers a value outside the enumerators.
const char *linkStateName(LinkState state) {
    switch (state) {
        case LinkState::Down:
            return "down";
        case LinkState::WaitingForStart:
            return "waiting for start";
        case LinkState::Starting:
            return "starting";
        case LinkState::Alive:
            return "alive";
        case LinkState::Probing:
            return "probing";
        case LinkState::Ending:
            return "ending";
    }
    return "?";
}

// `localtime_r` can report second 60 during a leap second, and the seconds are capped at 59 to
// keep the time in range.
std::pair<Date, Time> localDateTime() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    localtime_r(&now, &local);
    return {Date{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday},
            Time{local.tm_hour, local.tm_min, local.tm_sec > 59 ? 59 : local.tm_sec}};
}

// Without a clock in the configuration, the link uses local time. Tests can pass their own clock
// to fix the time stamps.
Link::Link(LinkConfig config) : config_(std::move(config)) {
    config_.version = cutText(config_.version, kMaxVersion);
    if (!config_.now) config_.now = localDateTime;
}

LinkState Link::state() const {
    return state_;
}

std::pair<Date, Time> Link::stamp() const {
    return config_.now();
}

// DA and TI come from the configured clock.
Record Link::stamped(const char *type) const {
    Record record{type, {}};
    record.fields.reserve(4);
    const auto [date, time] = stamp();
    record.set("DA", formatDate(date));
    record.set("TI", formatTime(time));
    return record;
}

// Our part of the start: LD, the LRs and LA (LS before them when the PMS did not start), then the
// PMS's LA is awaited.
void Link::handshake(LinkActions &actions, bool ourStart, time_point now) {
    if (ourStart) actions.send.push_back(stamped("LS"));
    Record ld = stamped("LD");
    ld.set("V#", config_.version);
    ld.set("IF", "DL");
    actions.send.push_back(std::move(ld));
    for (const auto &[type, fields] : kRecordFields)
        actions.send.push_back(Record{"LR", {{"RI", type}, {"FL", fields}}});
    actions.send.push_back(stamped("LA"));
    state_ = LinkState::Starting;
    deadline_ = now + config_.probeAnswer;
}

// The pending answers stay for the next connection (shutdown() has dropped them already).
void Link::goDown(LinkActions &actions, bool disconnect) {
    // `pending_` is left untouched here.
    state_ = LinkState::Down;
    actions.disconnect = disconnect;
}

// Every returned set of actions passes through here. In `Alive` the next wake is the moment a
// probe becomes due; in `Down` there is none; in every other state it is the current deadline.
LinkActions Link::finish(LinkActions actions) const {
    switch (state_) {
        case LinkState::Down:
            actions.wakeAt.reset();
            break;
        case LinkState::Alive:
            actions.wakeAt = lastReceived_ + config_.idleBeforeProbe;
            break;
        case LinkState::WaitingForStart:
        case LinkState::Starting:
        case LinkState::Probing:
        case LinkState::Ending:
            actions.wakeAt = deadline_;
            break;
    }
    return actions;
}

// Clearing `ended_` lets answers be sent again on a connection opened after a shutdown.
// `lastReceived_` starts at the connection time.
LinkActions Link::connected(time_point now) {
    state_ = LinkState::WaitingForStart;
    ended_ = false;
    deadline_ = now + config_.startWait;
    lastReceived_ = now;
    return finish({});
}

// Any frame, even one that is ignored, counts as traffic for the idle timer. Requests are passed
// on only in `Alive` or `Probing`. A request frame in error is refused with its own error, which
// `refusalFor` turns into the CT.
LinkActions Link::received(const Frame &frame, time_point now) {
    LinkActions actions;
    lastReceived_ = now;
    const std::string &type = frame.record.type;
    const auto ignore = [&](const char *why) {
        Frame f = frame;
        if (f.error.empty()) f.error = why;
        actions.ignored.push_back(std::move(f));
    };

    if (isRequest(type)) {
        if (!frame.ok()) {
            actions.refused.push_back(frame);
        } else if (state_ == LinkState::Alive || state_ == LinkState::Probing) {
            actions.requests.push_back(frame.record);
        } else {
            Frame refused = frame;
            refused.error = state_ == LinkState::Ending ? "link ending" : "link not started";
            actions.refused.push_back(std::move(refused));
        }
        return finish(std::move(actions));
    }
    if (type != "LS" && type != "LA" && type != "LE") {
        ignore("record type not used");
        return finish(std::move(actions));
    }
    // A frame in error, or any LS, LA or LE that arrives while the link is `Down`, changes
    // nothing.
    if (!frame.ok() || state_ == LinkState::Down) {
        ignore("not connected");  // a frame in error keeps its own reason
        return finish(std::move(actions));
    }

    // An LS in `Alive` or `Probing` also restarts the handshake. Pending answers stay queued until
    // the LA that follows.
    if (type == "LS") {
        // The PMS (re)started: our part of the start again, whatever the link was doing.
        if (state_ == LinkState::Ending)
            ignore("link ending");
        else
            handshake(actions, false, now);
    } else if (type == "LA") {
        // The LA releases the queued answers in the order they were made.
        if (state_ == LinkState::Starting || state_ == LinkState::Probing) {
            state_ = LinkState::Alive;
            for (Record &r : pending_)
                actions.send.push_back(std::move(r));
            pending_.clear();
        } else {
            ignore("LA out of place");
        }
    } else if (state_ == LinkState::Ending) {  // LE: the PMS's answer to ours
        goDown(actions, true);
    } else {  // LE: the PMS closes its side; it reopens and sends LS on the same connection
        state_ = LinkState::WaitingForStart;
        deadline_ = now + config_.startWait;
    }
    return finish(std::move(actions));
}

// In `WaitingForStart` a passed deadline starts the link from this side. In `Starting`, `Probing`
// or `Ending` a passed deadline drops the connection. In `Alive`, a quiet spell of
// `idleBeforeProbe` sends a probing LS.
LinkActions Link::tick(time_point now) {
    LinkActions actions;
    switch (state_) {
        case LinkState::Down:
            break;
        case LinkState::WaitingForStart:
            if (now >= deadline_) handshake(actions, true, now);
            break;
        case LinkState::Starting:
        case LinkState::Probing:
        case LinkState::Ending:
            if (now >= deadline_) goDown(actions, true);
            break;
        case LinkState::Alive:
            if (now >= lastReceived_ + config_.idleBeforeProbe) {
                actions.send.push_back(stamped("LS"));
                state_ = LinkState::Probing;
                deadline_ = now + config_.probeAnswer;
            }
            break;
    }
    return finish(std::move(actions));
}

// No disconnect is asked for, because the connection is already gone.
LinkActions Link::disconnected(time_point) {
    LinkActions actions;
    if (state_ != LinkState::Down) goDown(actions, false);
    return finish(std::move(actions));
}

// Every queued answer is handed back as undelivered. LE is sent only from a connected state not
// already ending. `ended_` makes every later answer undelivered until the next `connected`.
LinkActions Link::shutdown(time_point now) {
    LinkActions actions;
    ended_ = true;
    for (Record &r : pending_)
        actions.undelivered.push_back(std::move(r));
    pending_.clear();
    if (state_ != LinkState::Down && state_ != LinkState::Ending) {
        actions.send.push_back(stamped("LE"));
        state_ = LinkState::Ending;
        deadline_ = now + config_.endWait;
    }
    return finish(std::move(actions));
}

// The queue keeps the newest answers. For example, with `maxPendingAnswers` of 2, a third answer
// pushes the oldest into `undelivered`.
LinkActions Link::answer(Record answer, time_point) {
    LinkActions actions;
    if (ended_) {
        actions.undelivered.push_back(std::move(answer));
    } else if (state_ == LinkState::Alive) {
        actions.send.push_back(std::move(answer));
    } else {
        pending_.push_back(std::move(answer));
        while (pending_.size() > config_.maxPendingAnswers) {
            actions.undelivered.push_back(std::move(pending_.front()));
            pending_.pop_front();
        }
    }
    return finish(std::move(actions));
}

// Unlike `answerFor`, the time stamp comes from the caller, and CT holds the frame's error cut to
// 40 characters.
Record refusalFor(const Frame &frame, std::pair<Date, Time> stamp) {
    Record answer{frame.record.type == "KZ" ? "KZ" : "KA", {}};
    answer.fields.reserve(7);
    answer.set("AS", "UR");
    answer.set("CT", cutText(frame.error, kMaxText));
    for (const char *echo : {"KC", "WS", "G#"})
        if (const std::string *v = frame.record.field(echo)) answer.set(echo, *v);
    answer.set("DA", formatDate(stamp.first));
    answer.set("TI", formatTime(stamp.second));
    return answer;
}

}  // namespace pardova::pms
