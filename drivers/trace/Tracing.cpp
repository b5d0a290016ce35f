/*
 * Wraps each driver interface in a decorator that owns the real driver. Every call is forwarded,
 * and its result goes through traced, which writes one line to stderr and hands the result back
 * unchanged. Each line holds a time stamp, the driver name, the call with its arguments, the
 * result and, where useful, the data read or written. Key material is replaced by kKey. For calls
 * that return nothing, the inner call runs first and the trace reports 0.
 */
#include "trace/Tracing.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>

namespace pardova::drivers {

namespace {

// What the trace prints in place of key material: Mifare keys, sector trailers (which hold the
// sector's keys) and the SLE4442 security code.
constexpr const char *kKey = "<key>";

// Block 3 of every sector of a MIFARE Classic card is its trailer.
bool isTrailer(int block) {
    // Block 7 gives 7 % 4 == 3, so it is the trailer of sector 1, while block 4 gives 0.
    return block % 4 == 3;
}

// Each byte becomes two upper-case hex digits with no separators, so {0x0A, 0xFF} gives "0AFF" and
// n == 0 gives an empty string. buf holds two digits and the terminator.
std::string hex(const uint8_t *bytes, int n) {
    std::string s;
    char buf[4];
    for (int i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, "%02X", bytes[i]);
        s += buf;
    }
    return s;
}

// Wall-clock time of day with milliseconds, as "13:07:42.125".
std::string timeStamp() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    // The milliseconds come from the same now as the seconds, so the two parts of the stamp agree.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    // localtime_r writes into local instead of a shared static buffer.
    localtime_r(&t, &local);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>(ms));
    return buf;
}

// For example, a successful read of block 4 prints "[trace 13:07:42.125] mifare.read(4) -> 0 "
// followed by 32 hex digits. The result is cast to long for %ld, so bool, int and long results all
// print as numbers. out gets a leading space only when it is non-empty.
template <typename R>
R traced(const char *driver, const std::string &call, R result, const std::string &out = {}) {
    std::fprintf(stderr, "[trace %s] %s.%s -> %ld%s%s\n", timeStamp().c_str(), driver, call.c_str(),
                 static_cast<long>(result), out.empty() ? "" : " ", out.c_str());
    return result;
}

// For example, {1, 9600} gives "(1, 9600)" and an empty list gives "()". The separator is added
// only once s holds more than the opening parenthesis.
std::string args(std::initializer_list<long> values) {
    std::string s = "(";
    for (long v : values)
        s += (s.size() > 1 ? ", " : "") + std::to_string(v);
    return s + ")";
}

class TracingContactReader final : public ContactReader {
public:
    explicit TracingContactReader(std::unique_ptr<ContactReader> in) : in_(std::move(in)) {}
    // open returns bool, so the trace shows 1 for success and 0 for failure.
    bool open(int p, int b) override { return traced(kName, "open" + args({p, b}), in_->open(p, b)); }
    void close() override {
        in_->close();
        // close returns nothing, so the trace shows a fixed 0 after the inner close has run.
        traced(kName, "close()", 0);
    }
    int status() override { return traced(kName, "status()", in_->status()); }
    int read4442(int a, int n, uint8_t *out) override {
        const int r = in_->read4442(a, n, out);
        // The inner call runs first so that out is filled. The data is printed only when the
        // result is 0, because after a failure out holds nothing meaningful.
        return traced(kName, "read4442" + args({a, n}), r, r == 0 ? hex(out, n) : "");
    }
    int write4442(int a, int n, const uint8_t *d) override {
        return traced(kName, "write4442" + args({a, n}) + " " + hex(d, n), in_->write4442(a, n, d));
    }
    int presentCode4442(const uint8_t c[3]) override {
        // The security code never reaches the trace; only kKey is printed.
        return traced(kName, std::string("presentCode4442(") + kKey + ")", in_->presentCode4442(c));
    }
    int readErrorCounter4442(int &counter) override {
        const int r = in_->readErrorCounter4442(counter);
        // counter is printed whatever the result is.
        return traced(kName, "readErrorCounter4442()", r, std::to_string(counter));
    }
    int readProtection4442(uint8_t bits[4]) override {
        const int r = in_->readProtection4442(bits);
        return traced(kName, "readProtection4442()", r, r == 0 ? hex(bits, 4) : "");
    }
    int check24c64() override { return traced(kName, "check24c64()", in_->check24c64()); }
    int read24c64(int a, int n, uint8_t *out) override {
        // Only the address and length are printed, never the bytes read.
        return traced(kName, "read24c64" + args({a, n}), in_->read24c64(a, n, out));
    }
    int beep(int t) override { return traced(kName, "beep" + args({t}), in_->beep(t)); }

private:
    static constexpr const char *kName = "contact";
    std::unique_ptr<ContactReader> in_;
};

class TracingMifareReader final : public MifareReader {
public:
    explicit TracingMifareReader(std::unique_ptr<MifareReader> in) : in_(std::move(in)) {}
    int init(int p, int b) override { return traced(kName, "init" + args({p, b}), in_->init(p, b)); }
    int config() override { return traced(kName, "config()", in_->config()); }
    int request(int mode, uint16_t &tag) override {
        return traced(kName, "request" + args({mode}), in_->request(mode, tag));
    }
    int anticoll(uint32_t &uid) override {
        const int r = in_->anticoll(uid);
        // The UID is printed in decimal, and only on success.
        return traced(kName, "anticoll()", r, r == 0 ? std::to_string(uid) : "");
    }
    int select(uint32_t uid, uint8_t &size) override {
        return traced(kName, "select" + args({static_cast<long>(uid)}), in_->select(uid, size));
    }
    int authKey(int t, int s, const uint8_t key[6]) override {
        // The key type and sector are shown, and the six key bytes are replaced by kKey.
        return traced(kName, "authKey" + args({t, s}) + " " + kKey, in_->authKey(t, s, key));
    }
    int read(int block, uint8_t out[16]) override {
        const int r = in_->read(block, out);
        // A failed read prints nothing extra. A successful read of a trailer prints kKey, since
        // trailers hold the sector keys. Any other block prints 32 hex digits.
        return traced(kName, "read" + args({block}), r, r != 0 ? "" : isTrailer(block) ? kKey : hex(out, 16));
    }
    int write(int block, const uint8_t d[16]) override {
        // Writes to a trailer are masked the same way, so new keys never appear in the trace.
        return traced(kName, "write" + args({block}) + " " + (isTrailer(block) ? kKey : hex(d, 16)),
                      in_->write(block, d));
    }
    int halt() override { return traced(kName, "halt()", in_->halt()); }
    int alarm(int a, int b, int c, int d) override {
        return traced(kName, "alarm" + args({a, b, c, d}), in_->alarm(a, b, c, d));
    }
    int reset(int ms) override { return traced(kName, "reset" + args({ms}), in_->reset(ms)); }
    int close() override { return traced(kName, "close()", in_->close()); }
    int exit() override { return traced(kName, "exit()", in_->exit()); }
    void settleAfterKeyChange() override {
        in_->settleAfterKeyChange();
        traced(kName, "settleAfterKeyChange()", 0);
    }

private:
    static constexpr const char *kName = "mifare";
    std::unique_ptr<MifareReader> in_;
};

class TracingOneWire final : public OneWire {
public:
    explicit TracingOneWire(std::unique_ptr<OneWire> in) : in_(std::move(in)) {}
    long startSession(int p, int t) override {
        return traced(kName, "startSession" + args({p, t}), in_->startSession(p, t));
    }
    int setup(long s) override { return traced(kName, "setup" + args({s}), in_->setup(s)); }
    int touchReset(long s) override { return traced(kName, "touchReset" + args({s}), in_->touchReset(s)); }
    int touchByte(long s, int b) override { return traced(kName, "touchByte" + args({s, b}), in_->touchByte(s, b)); }
    void endSession(long s) override {
        in_->endSession(s);
        traced(kName, "endSession" + args({s}), 0);
    }

private:
    static constexpr const char *kName = "onewire";
    std::unique_ptr<OneWire> in_;
};

}  // namespace

// Each factory takes ownership of the inner driver, and the wrapper destroys it along with itself.
std::unique_ptr<ContactReader> makeTracingContactReader(std::unique_ptr<ContactReader> inner) {
    return std::make_unique<TracingContactReader>(std::move(inner));
}
std::unique_ptr<MifareReader> makeTracingMifareReader(std::unique_ptr<MifareReader> inner) {
    return std::make_unique<TracingMifareReader>(std::move(inner));
}
std::unique_ptr<OneWire> makeTracingOneWire(std::unique_ptr<OneWire> inner) {
    return std::make_unique<TracingOneWire>(std::move(inner));
}

}  // namespace pardova::drivers
