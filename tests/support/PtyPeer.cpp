/*
 * Plays an encoder on the master side of a pseudo-terminal that the host opens by device(). run()
 * starts one thread that collects the host's bytes into received_ and answers each step in turn.
 * received_ is shared with callers under mutex_, and stop_ ends the thread, which finish() and the
 * destructor join before reading the rest or closing the descriptors.
 */
#include "tests/support/PtyPeer.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace pardova::test {

PtyPeer::PtyPeer() {
    char name[256] = {};
    termios raw{};
    ::cfmakeraw(&raw);
    // Raw mode makes the line pass bytes unchanged, with no echo or line editing; name receives
    // the slave's device path.
    if (::openpty(&master_, &slave_, name, &raw, nullptr) != 0) throw std::runtime_error("openpty failed");
    device_ = name;
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PtyPeer::~PtyPeer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
}

void PtyPeer::run(std::vector<Step> steps) {
    thread_ = std::thread([this, steps = std::move(steps)] {
        using clock = std::chrono::steady_clock;
        // Counts the bytes already matched by earlier steps, and any surplus carries over: with
        // steps expecting 3 and 2, five bytes arriving at once satisfy both.
        size_t consumed = 0;
        for (const Step &step : steps) {
            if (stop_) return;
            // Each step waits at most 20 s; on timeout the thread ends and the later steps never
            // run.
            const auto deadline = clock::now() + std::chrono::seconds(20);
            for (;;) {
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    if (received_.size() - consumed >= step.expect) break;
                }
                if (stop_ || clock::now() > deadline) return;
                collect();
            }
            consumed += step.expect;
            if (step.delayMs) std::this_thread::sleep_for(std::chrono::milliseconds(step.delayMs));
            size_t done = 0;
            while (done < step.reply.size() && !stop_) {
                const ssize_t n = ::write(master_, step.reply.data() + done, step.reply.size() - done);
                if (n > 0) {
                    done += static_cast<size_t>(n);
                } else {
                    // The master is non-blocking, so a full buffer makes write fail; the loop
                    // waits up to 20 ms for room and retries.
                    pollfd p{master_, POLLOUT, 0};
                    ::poll(&p, 1, 20);
                }
            }
            if (step.hangUp) {
                ::close(master_);
                // Setting -1 keeps finish() and the destructor away from the closed descriptor.
                master_ = -1;
                return;
            }
        }
        // Keep collecting what the host sends after the script.
        while (!stop_)
            collect();
    });
}

void PtyPeer::collect() {
    // Waits at most 20 ms; a read with nothing there returns at once on the non-blocking master
    // and is ignored.
    pollfd p{master_, POLLIN, 0};
    ::poll(&p, 1, 20);
    uint8_t buf[512];
    const ssize_t n = ::read(master_, buf, sizeof buf);
    if (n > 0) {
        std::lock_guard<std::mutex> lock(mutex_);
        received_.insert(received_.end(), buf, buf + n);
    }
}

Bytes PtyPeer::received() {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

Bytes PtyPeer::finish() {
    // Whatever the host wrote is in the line once its call returned: stop the script, then take
    // what is still unread.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (master_ >= 0) {
        uint8_t buf[512];
        ssize_t n;
        while ((n = ::read(master_, buf, sizeof buf)) > 0) {
            std::lock_guard<std::mutex> lock(mutex_);
            received_.insert(received_.end(), buf, buf + n);
        }
    }
    return received();
}

Bytes bytes(std::initializer_list<int> values) {
    Bytes out;
    for (int v : values)
        out.push_back(static_cast<uint8_t>(v));
    return out;
}

Bytes sframe(const Bytes &payload) {
    // Builds a fixed first byte, the payload size, the payload, then the payload's sum kept to its
    // low 8 bits: {0x10, 0xF5} sums to 0x105 and gives 0x53 0x02 0x10 0xF5 0x05.
    Bytes out{0x53, static_cast<uint8_t>(payload.size())};
    unsigned sum = 0;
    for (uint8_t b : payload) {
        out.push_back(b);
        sum += b;
    }
    out.push_back(static_cast<uint8_t>(sum));
    return out;
}

}  // namespace pardova::test
