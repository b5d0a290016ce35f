// A hand-held programmer for tests: a fake USB tree whose "USB Data Pick Device" bridge leads to a
// pseudo-terminal where the encoder simulator answers, in this process. The simulator keeps only
// the last room-number record it took; here every record it takes goes into an image of the
// hand-held's memory, in the order they came, before the simulator acknowledges it.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "EncoderSim.h"
#include "sim/CardStore.h"
#include "tests/support/TestSupport.h"

namespace pardova::test {

class SimHandHeld {
public:
    using Bytes8 = std::array<uint8_t, 8>;

    // Lays the fake USB tree in `folder` (the card library looks there from now on) and starts
    // answering. Call it under ASSERT_NO_FATAL_FAILURE.
    void start(const std::string &folder) {
        namespace fs = std::filesystem;
        char name[256] = {};
        termios raw{};
        ::cfmakeraw(&raw);
        ASSERT_EQ(::openpty(&master_, &slave_, name, &raw, nullptr), 0);
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
        const std::string usb = folder + "/sys/devices/usb1/1-1";
        writeFile(usb + "/product", "USB Data Pick Device\n");
        writeFile(usb + "/serial", "0001\n");
        writeFile(usb + "/idVendor", "10c4\n");
        writeFile(usb + "/idProduct", "ea60\n");
        fs::create_directories(usb + "/1-1:1.0/ttyUSB0");
        fs::create_directories(folder + "/sys/class/tty/ttyUSB0");
        fs::create_directory_symlink(usb + "/1-1:1.0/ttyUSB0", folder + "/sys/class/tty/ttyUSB0/device");
        fs::create_directories(folder + "/dev");
        fs::create_symlink(name, folder + "/dev/ttyUSB0");
        ::setenv("PARDOVA_SYSFS_ROOT", (folder + "/sys").c_str(), 1);
        ::setenv("PARDOVA_DEV_ROOT", (folder + "/dev").c_str(), 1);

        store_ = std::make_unique<sim::CardStore>(folder + "/handheld-store");
        ASSERT_TRUE(store_->create());
        line_ = std::make_unique<Line>(master_, stop_, [this](const std::vector<uint8_t> &r) { answered(r); });
        sim_ = std::make_unique<sim::EncoderSim>(*store_, *line_);
        thread_ = std::thread([this] { serve(); });
    }
    ~SimHandHeld() { stop(); }
    void stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (master_ >= 0) ::close(master_);
        if (slave_ >= 0) ::close(slave_);
        master_ = slave_ = -1;
        ::unsetenv("PARDOVA_SYSFS_ROOT");
        ::unsetenv("PARDOVA_DEV_ROOT");
    }

    // The addresses written, in order, and the eight bytes last stored at an address.
    std::vector<uint16_t> addresses() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return addresses_;
    }
    Bytes8 at(uint16_t address) const {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = memory_.find(address);
        return it == memory_.end() ? Bytes8{} : it->second;
    }
    bool holds(uint16_t address) const {
        std::lock_guard<std::mutex> lock(mutex_);
        return memory_.count(address) > 0;
    }

private:
    // The simulator's end of the line. It keeps the bytes of the request being answered, and
    // hands them on before the answer goes out: once the host has its acknowledgement, the
    // record is in the image.
    class Line : public sim::Line {
    public:
        Line(int master, const std::atomic<bool> &stop, std::function<void(const std::vector<uint8_t> &)> answered)
            : master_(master), stop_(stop), answered_(std::move(answered)) {}
        bool read(uint8_t &out, int timeoutMs) override {
            int waited = 0;
            while (!stop_) {
                if (::read(master_, &out, 1) == 1) {
                    request_.push_back(out);
                    return true;
                }
                if (timeoutMs >= 0 && waited >= timeoutMs) return false;
                // Short waits, so that a stop is seen soon.
                pollfd p{master_, POLLIN, 0};
                ::poll(&p, 1, 20);
                waited += 20;
            }
            return false;
        }
        bool write(const std::vector<uint8_t> &bytes) override {
            answered_(request_);
            request_.clear();
            size_t done = 0;
            while (done < bytes.size() && !stop_) {
                const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
                if (n > 0) {
                    done += static_cast<size_t>(n);
                } else {
                    pollfd p{master_, POLLOUT, 0};
                    ::poll(&p, 1, 20);
                }
            }
            return done == bytes.size();
        }

    private:
        int master_;
        const std::atomic<bool> &stop_;
        std::function<void(const std::vector<uint8_t> &)> answered_;
        std::vector<uint8_t> request_;
    };

    void serve() {
        while (!stop_ && sim_->serveOne()) {
        }
    }

    // A request that is a room-number record (53, 0C, 00, 03, ten bytes, the sum) goes into the image.
    void answered(const std::vector<uint8_t> &request) {
        // The frame answered is the end of what came (bytes the simulator ignored may precede it).
        if (request.size() < 15) return;
        const std::vector<uint8_t> r(request.end() - 15, request.end());
        if (r[0] != 0x53 || r[1] != 12 || r[2] != 0x00 || r[3] != 0x03) return;
        const uint16_t address = static_cast<uint16_t>(r[4] << 8 | r[5]);
        Bytes8 bytes{};
        std::copy(r.begin() + 6, r.begin() + 14, bytes.begin());
        std::lock_guard<std::mutex> lock(mutex_);
        addresses_.push_back(address);
        memory_[address] = bytes;
    }

    int master_ = -1, slave_ = -1;
    std::atomic<bool> stop_{false};
    std::unique_ptr<sim::CardStore> store_;
    std::unique_ptr<Line> line_;
    std::unique_ptr<sim::EncoderSim> sim_;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<uint16_t> addresses_;
    std::map<uint16_t, Bytes8> memory_;
};

}  // namespace pardova::test
