// pardova-encoder-sim: the serial card encoders on a pseudo-terminal, over the virtual card store.
//
//   pardova-encoder-sim --store DIR --link PATH [--pace] [--verbose] [--with-parent]
//
// Opens a pseudo-terminal, makes PATH a symbolic link to its device and answers there as the
// T5557 encoder, the AT88RF256 data-card reader, the M1 data-card encoder and the hand-held
// programmer do. --pace sends at the line speed the host set (for timing figures). Ends cleanly
// on SIGTERM or SIGINT, removing the link; with --with-parent also when the process that started
// it ends, however it ends (the program starts it so).
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/prctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "EncoderSim.h"

using namespace pardova::sim;
namespace fs = std::filesystem;

namespace {

volatile std::sig_atomic_t g_stop = 0;
void onSignal(int) {
    g_stop = 1;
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

class PtyLine : public Line {
public:
    PtyLine(int master, int slave, bool pace) : master_(master), slave_(slave), pace_(pace) {}

    bool read(uint8_t &out, int timeoutMs) override {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!g_stop) {
            const ssize_t n = ::read(master_, &out, 1);
            if (n == 1) {
                if (pace_) arrivesAtLineSpeed();
                return true;
            }
            if (n < 0 && errno != EAGAIN && errno != EINTR && errno != EIO) return false;
            int wait = 100;
            if (timeoutMs >= 0) {
                const auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                        .count();
                if (left <= 0) return false;
                wait = static_cast<int>(std::min<long>(left, 100));
            }
            pollfd p{master_, POLLIN, 0};
            ::poll(&p, 1, wait);
            // With no host on the line the master reports a hang-up; wait for the next host.
            if (n < 0 && errno == EIO) std::this_thread::sleep_for(std::chrono::milliseconds(wait));
        }
        return false;
    }

    bool write(const std::vector<uint8_t> &bytes) override {
        size_t done = 0;
        const auto start = std::chrono::steady_clock::now();
        const int baud = pace_ ? lineBaud() : 0;
        while (done < bytes.size() && !g_stop) {
            size_t chunk = bytes.size() - done;
            if (baud > 0) {
                // Never ahead of the wire: byte k leaves no earlier than k × 10 bits ÷ baud.
                const auto due = start + std::chrono::microseconds(static_cast<long>(done) * 10'000'000L / baud);
                std::this_thread::sleep_until(due);
                chunk = std::min<size_t>(chunk, std::max(1, baud / 1000));
            }
            const ssize_t n = ::write(master_, bytes.data() + done, chunk);
            if (n > 0) {
                done += static_cast<size_t>(n);
            } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                return false;
            } else {
                pollfd p{master_, POLLOUT, 0};
                ::poll(&p, 1, 50);
            }
        }
        // The last byte occupies the line for its own 10 bits too.
        if (baud > 0) {
            std::this_thread::sleep_until(
                start + std::chrono::microseconds(static_cast<long>(bytes.size()) * 10'000'000L / baud));
        }
        return done == bytes.size();
    }

private:
    // A byte from the host is taken no sooner than the line could have carried it: byte after
    // byte, each 10 bits at the speed the host set.
    void arrivesAtLineSpeed() {
        const int baud = lineBaud();
        if (baud <= 0) return;
        const auto now = std::chrono::steady_clock::now();
        if (lineFree_ < now) lineFree_ = now;
        lineFree_ += std::chrono::microseconds(10'000'000L / baud);
        std::this_thread::sleep_until(lineFree_);
    }
    std::chrono::steady_clock::time_point lineFree_{};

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
            if (::getppid() == 1) return 0;  // the parent is gone already
        } else {
            return usage();
        }
    }
    if (store.empty() || link.empty()) return usage();
    CardStore cards(store);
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
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
    std::printf("%s\n", name);
    std::fflush(stdout);

    PtyLine line(master, slave, pace);
    EncoderSim sim(cards, line);
    sim.setVerbose(verbose);
    while (!g_stop)
        sim.serveOne();

    fs::remove(link, ec);
    ::close(slave);
    ::close(master);
    return 0;
}
