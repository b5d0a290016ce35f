// Serial devices through termios, with poll() deadlines in place of the port's time-outs.
// Works on real ports, USB bridges and pseudo-terminals alike.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "Transport.h"

namespace velmor {

namespace {

// Maps a baud rate to its termios speed constant. Only the nine listed rates are known; any other
// value, such as 14400, returns false and leaves out untouched, and open then reports BadSettings.
bool speedFor(int32_t baud, speed_t &out) {
    struct Entry {
        int32_t baud;
        speed_t speed;
    };
    static const Entry table[] = {{1200, B1200},   {2400, B2400},     {4800, B4800},
                                  {9600, B9600},   {19200, B19200},   {38400, B38400},
                                  {57600, B57600}, {115200, B115200}, {230400, B230400}};
    for (const auto &e : table) {
        if (e.baud == baud) {
            out = e.speed;
            return true;
        }
    }
    return false;
}

// Gives the milliseconds left until the deadline, clamped at 0 once it has passed. The clamp keeps
// poll from getting a negative time-out, which poll treats as waiting without end; callers read 0
// as expired.
int remainingMs(std::chrono::steady_clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

// Owns one descriptor, fd_, which is -1 while closed. Each I/O method checks it first and fails at
// once on a closed port.
class SerialTransport : public Transport {
public:
    ~SerialTransport() override { close(); }

    Open open(const std::string &device, int32_t baud) override {
        // Closing first means a second open on the same object releases the earlier descriptor and
        // its lock. O_NONBLOCK keeps read and write from blocking, so every wait goes through poll
        // with a deadline.
        close();
        fd_ = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0) return Open::CannotOpen;
        // Exclusive use, as the encoder's port is not shared: another process holding it is refused.
        if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            close();
            return Open::CannotOpen;
        }
        termios tio{};
        speed_t speed{};
        // An unreadable setting and an unlisted baud both give BadSettings. The port is closed
        // first, so isOpen stays false after any failed open.
        if (::tcgetattr(fd_, &tio) != 0 || !speedFor(baud, speed)) {
            close();
            return Open::BadSettings;
        }
        // Binary mode, 8 data bits, no parity, one stop bit; flow control as the port had it.
        const tcflag_t rtscts = tio.c_cflag & CRTSCTS;
        ::cfmakeraw(&tio);
        // After cfmakeraw, the character size, parity and stop bits are set again explicitly.
        // CREAD turns the receiver on, CLOCAL ignores the modem lines, and rtscts puts back the
        // hardware flow control read before the reset.
        tio.c_cflag = (tio.c_cflag & ~(CSIZE | PARENB | CSTOPB | CRTSCTS)) | CS8 | CREAD | CLOCAL | rtscts;
        // With VMIN and VTIME at 0, read returns at once with whatever is buffered, so only poll
        // decides how long a wait lasts.
        tio.c_cc[VMIN] = 0;
        tio.c_cc[VTIME] = 0;
        if (::cfsetispeed(&tio, speed) != 0 || ::cfsetospeed(&tio, speed) != 0 ||
            ::tcsetattr(fd_, TCSANOW, &tio) != 0) {
            close();
            return Open::BadSettings;
        }
        return Open::Ok;
    }

    void close() override {
        if (fd_ >= 0) {
            ::flock(fd_, LOCK_UN);
            ::close(fd_);
            fd_ = -1;
        }
    }

    bool isOpen() const override { return fd_ >= 0; }

    bool write(const uint8_t *bytes, size_t count, int deadlineMs) override {
        if (fd_ < 0) return false;
        // The deadline is fixed once on entry and shared by every partial write and poll. With
        // deadlineMs 500, the whole transfer gets 500 ms, not 500 ms per chunk.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadlineMs);
        size_t done = 0;
        while (done < count) {
            const ssize_t n = ::write(fd_, bytes + done, count - done);
            if (n > 0) {
                done += static_cast<size_t>(n);
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
            pollfd p{fd_, POLLOUT, 0};
            const int left = remainingMs(deadline);
            // The time is up, so this fails even when some bytes already went out.
            if (left == 0) return false;
            if (::poll(&p, 1, left) < 0 && errno != EINTR) return false;
            if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) return false;
        }
        return true;
    }

    // An EINTR reruns poll with only the time still left, so signals cannot stretch the wait past
    // timeoutMs.
    Wait waitReadable(int timeoutMs) override {
        if (fd_ < 0) return Wait::Failed;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            pollfd p{fd_, POLLIN, 0};
            const int r = ::poll(&p, 1, remainingMs(deadline));
            if (r < 0) {
                if (errno == EINTR) continue;
                return Wait::Failed;
            }
            if (r == 0) return Wait::TimedOut;
            if (p.revents & POLLIN) return Wait::Ready;
            return Wait::Failed;  // hung up or in error: the device is gone
        }
    }

    bool readByte(uint8_t &out, int timeoutMs) override {
        if (fd_ < 0) return false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            // A read is tried before any poll, so a byte already buffered returns without waiting.
            const ssize_t n = ::read(fd_, &out, 1);
            if (n == 1) return true;
            // A raw line with nothing to read answers 0 or EAGAIN; anything else is a fault.
            if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
            pollfd p{fd_, POLLIN, 0};
            const int left = remainingMs(deadline);
            if (left == 0) return false;
            const int r = ::poll(&p, 1, left);
            if (r < 0 && errno != EINTR) return false;
            // No byte came within the time-out.
            if (r == 0) return false;
            // Error flags alone fail the read. When POLLIN is set as well, the loop reads on, so
            // bytes that arrived before a hang-up are still delivered.
            if ((p.revents & POLLIN) == 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL))) return false;
            if (n == 0 && (p.revents & POLLHUP)) return false;  // the far end hung up
        }
    }

    void discardInput() override {
        // Drops bytes the device has received but nobody has read yet.
        if (fd_ >= 0) ::tcflush(fd_, TCIFLUSH);
    }

private:
    int fd_ = -1;
};

}  // namespace

std::unique_ptr<Transport> MakeSerialTransport() {
    return std::make_unique<SerialTransport>();
}

}  // namespace velmor
