// SIGTERM and SIGINT as a call on the event loop's thread, for the programs without windows: the
// handler only writes a byte into a pipe; a socket notifier on its other end makes the call.
#pragma once

#include <fcntl.h>
#include <unistd.h>
#include <QObject>
#include <QSocketNotifier>
#include <csignal>
#include <functional>

namespace pardova::pms {

inline int &stopSignalPipe() {
    static int fds[2] = {-1, -1};
    return fds[1];
}

// Calls `onStop` (on the calling thread's event loop) at every SIGTERM or SIGINT; `parent` owns
// the notifier. Call once, after the application object exists.
inline void onStopSignal(QObject *parent, std::function<void()> onStop) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
    stopSignalPipe() = fds[1];
    auto *notifier = new QSocketNotifier(fds[0], QSocketNotifier::Read, parent);
    QObject::connect(notifier, &QSocketNotifier::activated, parent, [fd = fds[0], onStop = std::move(onStop)] {
        char bytes[16];
        while (::read(fd, bytes, sizeof bytes) > 0) {
        }
        onStop();
    });
    struct sigaction action {};
    action.sa_handler = [](int) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = ::write(stopSignalPipe(), &byte, 1);
    };
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

}  // namespace pardova::pms
