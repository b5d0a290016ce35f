// Serial port numbers 1 to 12 and the device paths they stand for by default: the first four
// on-board ports, then eight USB-to-serial bridges. [Ports] Port1 … Port12 of the settings file
// override them.
#pragma once

#include <string>

namespace pardova {

inline constexpr int PortCount = 12;

// "/dev/ttyS0" for port 1 … "/dev/ttyUSB7" for port 12; empty outside 1 to 12.
inline std::string DefaultPortDevice(int port) {
    if (port >= 1 && port <= 4) return "/dev/ttyS" + std::to_string(port - 1);
    if (port >= 5 && port <= PortCount) return "/dev/ttyUSB" + std::to_string(port - 5);
    return {};
}

// The settings key of a port number: "Port1" … "Port12".
inline std::string PortKey(int port) {
    return "Port" + std::to_string(port);
}

}  // namespace pardova
