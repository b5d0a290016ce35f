// pardova-encoder-sim: the serial card encoders on a pseudo-terminal, over the virtual card store.
//
//   pardova-encoder-sim --store DIR --link PATH [--pace] [--verbose] [--with-parent]
//
// Opens a pseudo-terminal, makes PATH a symbolic link to its device and answers there as the
// T5557 encoder, the AT88RF256 data-card reader, the M1 data-card encoder and the hand-held
// programmer do. --pace sends at the line speed the host set and changes the store's files without
// waiting for the disk (for timing figures). Ends cleanly on SIGTERM or SIGINT, removing the link;
// with --with-parent also when the process that started it ends, however it ends (the program
// starts it so).
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/prctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "EncoderSim.h"

using namespace pardova::sim;
namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

volatile std::sig_atomic_t g_stop = 0;
void onSignal(int) {
    g_stop = 1;
}

// SIGTERM and SIGINT stay blocked except inside waitFor(): a stop that comes while the simulator
// works is taken at its next wait, one that comes while it waits ends the wait at once. So it can
// wait without a time-out while idle and still never sleep through a stop.
sigset_t g_waitMask;

void blockStopSignals() {
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    ::sigprocmask(SIG_BLOCK, &stop, &g_waitMask);
    sigdelset(&g_waitMask, SIGTERM);
    sigdelset(&g_waitMask, SIGINT);
}

// Waits until fd is ready for events (fd < 0: for nothing), the deadline (time_point::max(): none)
// has come, or a stop signal arrived.
void waitFor(int fd, short events, Clock::time_point deadline) {
    pollfd p{fd, events, 0};
    timespec left{}, *timeout = nullptr;
    if (deadline != Clock::time_point::max()) {
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::max(deadline - Clock::now(), Clock::duration::zero()))
                            .count();
        left.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
        left.tv_nsec = static_cast<long>(ns % 1'000'000'000);
        timeout = &left;
    }
    ::ppoll(&p, 1, timeout, &g_waitMask);  // a negative fd is skipped
}

// False when a stop came first.
bool sleepUntil(Clock::time_point when) {
    while (!g_stop && Clock::now() < when)
        waitFor(-1, 0, when);
    return !g_stop;
}

int baudOf(speed_t s) {
    switch (s) {
        case B1200:
            return 1200;
        case B2400:
            return 2400;
        case B4800:
            return 4800;
        case B9600:
            return 9600;
        case B19200:
            return 19200;
        case B38400:
            return 38400;
        case B57600:
            return 57600;
        case B115200:
            return 115200;
        default:
            return 0;
    }
}

// The simulator's own end of the line. It keeps the slave side open (for the host's line speed),
// so a host that closes the line does not hang it up: reads just find nothing until the next host
// writes, and the simulator sleeps in poll until then.
class PtyLine : public Line {
public:
    PtyLine(int master, int slave, bool pace) : master_(master), slave_(slave), pace_(pace) {}

    bool read(uint8_t &out, int timeoutMs) override {
        const auto deadline =
            timeoutMs < 0 ? Clock::time_point::max() : Clock::now() + std::chrono::milliseconds(timeoutMs);
        bool waited = false;
        while (!g_stop) {
            const ssize_t n = ::read(master_, &out, 1);
            const int error = n < 0 ? errno : 0;
            if (n == 1) {
                if (pace_) arrivesAtLineSpeed(waited);
                return true;
            }
            if (error != 0 && error != EAGAIN && error != EINTR && error != EIO) return false;
            const auto now = Clock::now();
            if (now >= deadline) return false;
            if (error == EIO) {
                // The line was hung up under the slave this process holds (a host closing it, or
                // ending the session it is the terminal of, does not do that). Until a host opens
                // it again the master reports the hang-up without pause, and nothing signals that
                // opening: look again every 100 ms.
                sleepUntil(std::min(deadline, now + std::chrono::milliseconds(100)));
            } else {
                waitFor(master_, POLLIN, deadline);
            }
            waited = true;
        }
        return false;
    }

    bool write(const std::vector<uint8_t> &bytes) override {
        size_t done = 0;
        auto start = Clock::now();
        const int baud = pace_ ? lineBaud() : 0;
        if (baud > 0) {
            // The simulated encoder answers the moment the request is through, and goes on right
            // after what it sent before: what this process did and how late it woke since then are
            // not the line's, as long as that stays within a byte's time.
            const auto last = std::max(lineFree_, sentUntil_);
            if (start - last <= byteTime(baud)) start = last;
        }
        while (done < bytes.size() && !g_stop) {
            size_t chunk = bytes.size() - done;
            if (baud > 0) {
                // As a receiver has them: byte k once its 10 bits are through, (k + 1) × 10 bits ÷
                // baud after the first began; a few at a time at high speeds (about a millisecond's).
                chunk = std::min<size_t>(chunk, std::max(1, baud / 1000));
                const auto through = static_cast<long>(done + chunk) * 10'000'000L / baud;
                if (!sleepUntil(start + std::chrono::microseconds(through))) break;
            }
            const ssize_t n = ::write(master_, bytes.data() + done, chunk);
            if (n > 0) {
                done += static_cast<size_t>(n);
            } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                return false;
            } else {
                // The host has not read what it was sent. Bounded: a host that flushes its input
                // instead of reading it is not sure to wake a writer waiting here.
                waitFor(master_, POLLOUT, Clock::now() + std::chrono::milliseconds(50));
            }
        }
        if (baud > 0) sentUntil_ = start + byteTime(baud) * static_cast<long>(done);
        return done == bytes.size();
    }

private:
    // A byte from the host is taken no sooner than the line could have carried it: byte after
    // byte, each 10 bits at the speed the host set. One that had to be waited for began on the
    // wire when it came, or when the one before had gone through. One that was already there
    // followed the one before back to back, unless that one was through more than a byte's time
    // ago: then the line had been idle, and it counts from now. (This process wakes a little late
    // after each byte; counting from the last one's end keeps that lateness from adding up.)
    void arrivesAtLineSpeed(bool waited) {
        const int baud = lineBaud();
        if (baud <= 0) return;
        const auto now = Clock::now();
        const bool backToBack = waited ? lineFree_ > now : lineFree_ + byteTime(baud) >= now;
        lineFree_ = (backToBack ? lineFree_ : now) + byteTime(baud);
        sleepUntil(lineFree_);
    }
    static std::chrono::microseconds byteTime(int baud) { return std::chrono::microseconds(10'000'000L / baud); }
    Clock::time_point lineFree_{};   // the last byte from the host is through
    Clock::time_point sentUntil_{};  // the last byte to the host is through

    int lineBaud() const {
        termios t{};
        return ::tcgetattr(slave_, &t) == 0 ? baudOf(::cfgetospeed(&t)) : 0;
    }
    int master_, slave_;
    bool pace_;
};

int usage() {
    std::fprintf(stderr, "usage: pardova-encoder-sim --store DIR --link PATH [--pace] [--verbose] [--with-parent]\n");
    return 2;
}

}  // namespace

int main(int argc, char **argv) {
    const pid_t parent = ::getppid();
    std::string store, link;
    bool pace = false, verbose = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--store" && i + 1 < argc) {
            store = argv[++i];
        } else if (a == "--link" && i + 1 < argc) {
            link = argv[++i];
        } else if (a == "--pace") {
            pace = true;
        } else if (a == "--verbose") {
            verbose = true;
        } else if (a == "--with-parent") {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (::getppid() != parent) return 0;  // the parent is gone already
        } else {
            return usage();
        }
    }
    if (store.empty() || link.empty()) return usage();
    // Before the link exists: whoever sees the link may stop it.
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
    blockStopSignals();
    CardStore cards(store);
    cards.setDurable(!pace);  // paced, the figures are the line's and not the disk's
    if (!cards.create()) {
        std::fprintf(stderr, "pardova-encoder-sim: the store %s cannot be used\n", store.c_str());
        return 1;
    }

    int master = -1, slave = -1;
    char name[256] = {};
    termios raw{};
    ::cfmakeraw(&raw);
    if (::openpty(&master, &slave, name, &raw, nullptr) != 0) {
        std::fprintf(stderr, "pardova-encoder-sim: no pseudo-terminal: %s\n", std::strerror(errno));
        return 1;
    }
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    std::error_code ec;
    fs::remove(link, ec);
    fs::create_symlink(name, link, ec);
    if (ec) {
        std::fprintf(stderr, "pardova-encoder-sim: cannot link %s: %s\n", link.c_str(), ec.message().c_str());
        return 1;
    }
    std::printf("%s\n", name);
    std::fflush(stdout);

    PtyLine line(master, slave, pace);
    EncoderSim sim(cards, line);
    sim.setVerbose(verbose);
    sim.run();
    if (!g_stop) std::fprintf(stderr, "pardova-encoder-sim: the pseudo-terminal failed\n");

    fs::remove(link, ec);
    ::close(slave);
    ::close(master);
    return g_stop ? 0 : 1;
}
