// An encoder at the other end of a real pseudo-terminal, answering from a script.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace pardova::test {

using Bytes = std::vector<uint8_t>;

class PtyPeer {
public:
    // One step: wait until `expect` bytes arrived (0 for none), then send `reply`, then close the
    // line when `hangUp` is set.
    struct Step {
        size_t expect = 0;
        Bytes reply;
        bool hangUp = false;
        int delayMs = 0;  // before replying
    };

    PtyPeer();
    ~PtyPeer();
    const std::string &device() const { return device_; }
    // Runs the steps in a thread of its own; `received` collects every byte from the host. The
    // script ends before its next step once the peer is finished or destroyed.
    void run(std::vector<Step> steps);
    // Waits for the script to end (bounded) and returns what the host sent.
    Bytes finish();
    // Everything sent by the host so far.
    Bytes received();

private:
    // Takes what the host sent within a short wait.
    void collect();

    int master_ = -1, slave_ = -1;
    std::string device_;
    std::thread thread_;
    std::mutex mutex_;
    Bytes received_;
    std::atomic<bool> stop_{false};
};

Bytes bytes(std::initializer_list<int> values);
Bytes sframe(const Bytes &payload);

}  // namespace pardova::test
