// The serial link: one open port for the whole process, its time-outs, raw bytes and frames.
#include "Link.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <thread>

#include "Ports.h"
#include "Transport.h"
#include "Velmor.h"

namespace velmor {

using pardova::DefaultPortDevice;
using pardova::PortCount;

namespace {

constexpr int OpenReadTimeoutMs = 1000;
constexpr size_t StartHuntLimit = 4096;  // bytes skipped while looking for a frame's start

using Clock = std::chrono::steady_clock;

struct LinkState {
    std::unique_ptr<Transport> transport = MakeSerialTransport();
    bool open = false;
    bool tracing = false;  // VELMOR_TRACE, read when a port opens
    int readTimeoutMs = OpenReadTimeoutMs;
    // Input is discarded before a wait only when something was read since the last send: what
    // arrives between a send and the wait that follows it is the answer to that send.
    bool readSinceSend = true;
    int32_t baud = 9600;
    int timePercent = 100;
    // The call in progress: its deadline and the key material of its frames.
    std::optional<Clock::time_point> deadline;
    KeySpan sentKeys, receivedKeys;
    uint8_t command[CommandBufferSize] = {};
    std::string devices[PortCount];
    LinkState() {
        for (int port = 1; port <= PortCount; ++port)
            devices[port - 1] = DefaultPortDevice(port);
    }
};

LinkState &link() {
    static LinkState state;
    return state;
}

// VELMOR_TRACE=1: every byte on the wire, with a time stamp, to standard error.
bool traceRequested() {
    const char *v = std::getenv("VELMOR_TRACE");
    return v && *v && std::strcmp(v, "0") != 0;
}

// Prints the bytes; those that keyAt(i) names are key material and print as one <key> for each
// run of them.
template <typename KeyAt>
void trace(const char *what, const uint8_t *bytes, size_t count, KeyAt keyAt) {
    if (!link().tracing) return;
    using namespace std::chrono;
    const double t = duration<double>(Clock::now().time_since_epoch()).count();
    std::fprintf(stderr, "velmor %.6f %s", t, what);
    for (size_t i = 0; i < count; ++i) {
        if (!keyAt(i)) {
            std::fprintf(stderr, " %02X", bytes[i]);
        } else if (i == 0 || !keyAt(i - 1)) {
            std::fprintf(stderr, " <key>");
        }
    }
    std::fprintf(stderr, "\n");
}

long long scaled(long long ms) {
    return ms * link().timePercent / 100;
}

// The time bytes take on the wire at the port's speed, 10 bits a byte.
long long wireMs(size_t bytes) {
    const long long baud = link().baud > 0 ? link().baud : 9600;
    return (static_cast<long long>(bytes) * 10 * 1000 + baud - 1) / baud;
}

bool callOver() {
    const auto &deadline = link().deadline;
    return deadline && Clock::now() >= *deadline;
}

// The part of `ms` the call in progress has left: all of it outside a call, 0 once its
// deadline passed.
int withinCall(int ms) {
    const auto &deadline = link().deadline;
    if (!deadline) return ms;
    const long long left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()).count();
    if (left <= 0) return 0;
    return left < ms ? static_cast<int>(left) : ms;
}

int16_t openAt(int16_t port, int32_t baud) {
    if (static_cast<uint16_t>(port - 1) > 11) return rlParameterInvalid;
    LinkState &s = link();
    if (s.open) ClosePort();  // one port at a time
    const Transport::Open r = s.transport->open(s.devices[port - 1], baud);
    if (r != Transport::Open::Ok) return rlPortUseingError;
    s.open = true;
    s.baud = baud;
    s.readTimeoutMs = OpenReadTimeoutMs;
    s.readSinceSend = true;
    s.tracing = traceRequested();
    if (s.tracing) std::fprintf(stderr, "velmor open %s at %d baud\n", s.devices[port - 1].c_str(), baud);
    return rlOK;
}

// The wait for a first byte. Discards stale input (see readSinceSend) and sets the read time-out.
Transport::Wait waitFirstByte(int waitMs, int readTimeoutMs) {
    LinkState &s = link();
    if (s.readSinceSend) s.transport->discardInput();
    s.readTimeoutMs = readTimeoutMs;
    if (callOver()) return Transport::Wait::TimedOut;
    return s.transport->waitReadable(withinCall(static_cast<int>(scaled(waitMs))));
}

// One byte at the read time-out; `key` when the byte is key material.
bool readOne(uint8_t &out, bool key = false) {
    LinkState &s = link();
    if (!s.open || callOver()) return false;
    s.readSinceSend = true;
    const bool ok = s.transport->readByte(out, withinCall(static_cast<int>(scaled(s.readTimeoutMs))));
    if (ok) trace("<", &out, 1, [key](size_t) { return key; });
    return ok;
}

// Sends every byte within the call's time, or fails; keyAt(i) as for trace.
template <typename KeyAt>
int16_t send(const uint8_t *bytes, size_t count, KeyAt keyAt) {
    LinkState &s = link();
    if (!s.open) return rlComProtOpenError;
    if (callOver()) return rlCorrespondenceError;
    // Stale input goes; output still on its way does not: a frame sent a byte at a time would
    // otherwise lose its earlier bytes.
    s.transport->discardInput();
    trace(">", bytes, count, keyAt);
    const bool ok = s.transport->write(bytes, count, withinCall(std::numeric_limits<int>::max()));
    s.readSinceSend = false;
    return ok ? rlOK : rlCorrespondenceError;
}

// The short pause after a failed wait, unless the call's time is up.
void pause10ms() {
    if (!callOver()) link().transport->pause(10);
}

}  // namespace

void Transport::pause(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void SetTransportForTesting(std::unique_ptr<Transport> transport) {
    LinkState &s = link();
    if (s.open) ClosePort();
    s.transport = transport ? std::move(transport) : MakeSerialTransport();
}

void SetTimeScaleForTesting(int percent) {
    link().timePercent = percent > 0 ? percent : 100;
}

CallDeadline::CallDeadline(CallBudget budget) : enclosing_(link().deadline) {
    const long long ms = scaled(budget.timeoutsMs + CallMarginMs) + wireMs(budget.wireBytes);
    const Clock::time_point mine = Clock::now() + std::chrono::milliseconds(ms);
    if (!enclosing_ || mine < *enclosing_) link().deadline = mine;
}

CallDeadline::~CallDeadline() {
    link().deadline = enclosing_;
}

KeyBytes::KeyBytes(KeySpan sent, KeySpan received) {
    link().sentKeys = sent;
    link().receivedKeys = received;
}

KeyBytes::~KeyBytes() {
    link().sentKeys = {};
    link().receivedKeys = {};
}

bool LinkIsOpen() {
    return link().open;
}

uint8_t *CommandBuffer() {
    return link().command;
}

int16_t ReceiveFrame(uint8_t *buffer, size_t capacity, int timeoutSeconds) {
    LinkState &s = link();
    if (!s.open) return rlComProtOpenError;
    std::memset(buffer, 0, capacity < 32 ? capacity : 32);
    if (waitFirstByte(FirstByteWaitMs, timeoutSeconds * 1000) != Transport::Wait::Ready) {
        pause10ms();
        return rlMakeCardMachineConn;
    }
    uint8_t byte = 0;
    size_t skipped = 0;
    do {
        if (!readOne(byte) || skipped++ > StartHuntLimit) return rlCorrespondenceError;
    } while (byte != FrameStart);
    uint8_t n = 0;
    if (!readOne(n)) return rlCorrespondenceError;
    if (static_cast<size_t>(n) + 1 > capacity) return rlCorrespondenceError;  // would not fit
    const KeySpan &keys = s.receivedKeys;
    for (size_t i = 0; i <= n; ++i) {
        if (!readOne(buffer[i], keys.holds(i) || (i == n && !keys.empty()))) return rlCorrespondenceError;
    }
    return Sum8(buffer, n) == buffer[n] ? rlOK : rlCorrespondenceError;
}

int16_t FramedCommand(size_t payload, int timeoutSeconds) {
    LinkState &s = link();
    const int16_t sent = SendFrame(s.command, static_cast<int16_t>(payload));
    if (sent != rlOK) return sent;
    const int16_t r = ReceiveFrame(s.command, CommandBufferSize, timeoutSeconds);
    if (r != rlOK) return r;
    const uint8_t status = s.command[0];
    return status == 1 ? int16_t(rlOK) : static_cast<int16_t>(-(status & 0x7F));
}

int16_t ReceiveImage(uint8_t *buffer) {
    size_t count = 0;
    while (count < ImageSmall + 1 && readOne(buffer[count]))
        ++count;
    if (count == ImageSmall + 1 && ImageIsLarge(buffer, count)) {
        while (count < ImageLarge + 1 && readOne(buffer[count]))
            ++count;
    }
    return FinishImage(buffer, count);
}

int16_t SendByte(uint8_t byte) {
    return SendData(&byte, 1);
}

}  // namespace velmor

using namespace velmor;

extern "C" {

int16_t SetPortDevice(int16_t port, const char *path) {
    if (static_cast<uint16_t>(port - 1) > 11 || !path) return rlParameterInvalid;
    link().devices[port - 1] = path;
    return rlOK;
}

int16_t OpenPort(int16_t port, int32_t baud) {
    return openAt(port, baud);
}

int16_t ClosePort(void) {
    LinkState &s = link();
    s.transport->close();
    s.open = false;
    return rlOK;
}

int16_t SendData(const uint8_t *bytes, int16_t count) {
    if (!link().open) return rlComProtOpenError;
    if (!bytes || count < 0) return rlParameterInvalid;
    const CallDeadline call(Sending(static_cast<size_t>(count)));
    return send(bytes, static_cast<size_t>(count), [](size_t) { return false; });
}

int16_t ReceiveData(uint8_t *buffer, int16_t expectedLength, int16_t timeoutSeconds) {
    if (!buffer) return rlParameterInvalid;
    // The caller's buffer holds at least 32 bytes, or the payload it expects and its checksum.
    const size_t capacity = expectedLength >= 32 ? static_cast<size_t>(expectedLength) + 1 : 32;
    const CallDeadline call(FrameReply(timeoutSeconds, capacity));
    return ReceiveFrame(buffer, capacity, timeoutSeconds);
}

int16_t WaitForCommRxd(void) {
    if (!link().open) return rlComProtOpenError;
    const CallDeadline call({WaitReadTimeoutMs, 0});
    switch (waitFirstByte(WaitReadTimeoutMs, WaitReadTimeoutMs)) {
        case Transport::Wait::Ready:
            return rlOK;
        case Transport::Wait::TimedOut:
            pause10ms();
            return rlCardPlace;
        case Transport::Wait::Failed:
            break;
    }
    pause10ms();
    return rlMakeCardMachineConn;
}

int16_t ReceiveOneByte(uint8_t *out) {
    if (!out) return rlParameterInvalid;
    const CallDeadline call({std::max(link().readTimeoutMs, 0), 1});
    return readOne(*out) ? rlOK : rlCorrespondenceError;
}

int16_t InitCommDev(uint8_t portIndex) {
    openAt(static_cast<int16_t>(portIndex + 1), 2400);
    return 0;
}

int16_t CloseCommDev(int32_t) {
    ClosePort();
    return 0;
}

int16_t AT88RF256_12_OpenCommPort(int16_t port) {
    return openAt(port, 2400);
}
int16_t AT88RF256_12_CloseCommPort(void) {
    return ClosePort();
}
int16_t M1_OpenCommPort(int16_t port) {
    return openAt(port, 19200);
}
int16_t M1_CloseCommPort(void) {
    return ClosePort();
}
int16_t MG_OpenCommPort(int16_t port) {
    return openAt(port, 9600);
}
int16_t MG_CloseCommPort(void) {
    return ClosePort();
}

int16_t GetRfDllVersion_0(char *text) {
    if (!text) return rlParameterInvalid;
    static const char version[] = "V1.01 5/5/2002 (Ravlin.dll)";
    std::memcpy(text, version, sizeof version);
    return rlOK;
}

int16_t SendFrame(const uint8_t *payload, int16_t count) {
    if (!payload || count < 0 || static_cast<size_t>(count) > MaxFramePayload) return rlParameterInvalid;
    if (!link().open) return rlComProtOpenError;
    const CallDeadline call(FrameSent(static_cast<size_t>(count)));
    uint8_t frame[CommandBufferSize];
    const size_t len = BuildSFrame(payload, static_cast<size_t>(count), frame);
    // Key material of the call's frames: payload bytes, which follow the start and length bytes,
    // and the check byte at the end.
    const KeySpan keys = link().sentKeys;
    return send(frame, len,
                [&keys, len](size_t i) { return !keys.empty() && i >= 2 && (keys.holds(i - 2) || i == len - 1); });
}

int16_t ReceiveReply(uint8_t *buffer, int16_t expectedLength, int16_t timeoutSeconds) {
    const int16_t r = ReceiveData(buffer, expectedLength, timeoutSeconds);
    return r == rlOK ? buffer[0] : r;
}

}  // extern "C"
