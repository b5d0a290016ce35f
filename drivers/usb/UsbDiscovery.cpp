/*
 * Finds USB serial bridges through sysfs. Each tty class entry is followed to its USB device,
 * whose product, serial and vendor and product IDs fill a SerialBridge, and the list is sorted by
 * tty name. FindUsbDevice matches the bridges' product strings against UsbDeviceList in list
 * order. It maps the match to a number in the 12-entry port table, assigning a free USB port
 * number and recording it in the table when none matches. The environment roots let tests
 * substitute both sysfs and /dev.
 */
#include "UsbDiscovery.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace pardova::usb {

namespace fs = std::filesystem;

namespace {

// Only the first line is kept, with trailing whitespace and the newline trimmed. A missing or
// unreadable file gives an empty string.
std::string readLine(const fs::path &file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back())))
        line.pop_back();
    return line;
}

bool equalsNoCase(const std::string &a, const std::string &b) {
    // The sizes are compared first because the three-iterator std::equal reads b only as far as
    // a's length.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The USB device above a tty's device: the first parent folder that has an idVendor file.
std::optional<fs::path> usbDeviceOf(const fs::path &ttyEntry) {
    std::error_code ec;
    // The device link is resolved, and any error means the tty has no USB device.
    fs::path dir = fs::canonical(ttyEntry / "device", ec);
    if (ec) return std::nullopt;
    // Four folders are checked: the device folder and up to three of its parents.
    for (int up = 0; up < 4 && !dir.empty(); ++up) {
        if (fs::exists(dir / "idVendor", ec)) return dir;
        dir = dir.parent_path();
    }
    return std::nullopt;
}

uint16_t hexId(const std::string &text) {
    // "0403" gives 0x0403. Empty or invalid text gives 0, and values wider than 16 bits are cut by
    // the cast.
    return static_cast<uint16_t>(std::strtoul(text.c_str(), nullptr, 16));
}

}  // namespace

const std::vector<std::string> &UsbDeviceList() {
    // Built once. Its order sets the search priority in FindUsbDevice and the meaning of
    // HandHeldPosition, TemicEncoderPosition and MifareEncoderPosition.
    static const std::vector<std::string> list = {
        "USB Data Pick Device",    "IC Card Lock Device",     "IC Card Tools Device",
        "TM Card Lock Device",     "TM Card Tools Device",    "TEMIC Card Lock Device",
        "TEMIC Card Tools Device", "Mifare Card Lock Device", "Mifare Card Tools Device"};
    return list;
}

std::string SysfsRoot() {
    const char *root = std::getenv("PARDOVA_SYSFS_ROOT");
    // An unset or empty variable falls back to the default.
    return root && *root ? std::string(root) : std::string("/sys");
}

std::string DevRoot() {
    const char *root = std::getenv("PARDOVA_DEV_ROOT");
    return root && *root ? std::string(root) : std::string("/dev");
}

std::vector<SerialBridge> ListSerialBridges(const std::string &root) {
    std::vector<SerialBridge> out;
    std::error_code ec;
    const fs::path ttys = fs::path(root) / "class" / "tty";
    // Iterating with an error code means a missing class/tty folder gives an empty list instead of
    // an exception, and the first error ends the scan.
    for (fs::directory_iterator it(ttys, ec), end; !ec && it != end; it.increment(ec)) {
        const auto usb = usbDeviceOf(it->path());
        if (!usb) continue;
        SerialBridge b;
        b.tty = it->path().filename().string();
        // The node path is built from DevRoot rather than from sysfs, so tests can point it at
        // their own links.
        b.devicePath = DevRoot() + "/" + b.tty;
        b.product = readLine(*usb / "product");
        b.serial = readLine(*usb / "serial");
        b.vendorId = hexId(readLine(*usb / "idVendor"));
        b.productId = hexId(readLine(*usb / "idProduct"));
        out.push_back(std::move(b));
    }
    // This is plain string order, so "ttyUSB10" sorts before "ttyUSB2".
    std::sort(out.begin(), out.end(), [](const SerialBridge &a, const SerialBridge &b) { return a.tty < b.tty; });
    return out;
}

int PortOfDevice(const std::array<std::string, 12> &ports, const std::string &devicePath) {
    for (size_t i = 0; i < ports.size(); ++i) {
        // Index i is port i + 1, so an exact match in ports[0] gives port 1.
        if (ports[i] == devicePath) return static_cast<int>(i) + 1;
    }
    // A configured link (/dev/serial/by-id/...) that leads to the device counts too.
    std::error_code ec;
    const fs::path real = fs::canonical(devicePath, ec);
    if (ec) return 0;
    for (size_t i = 0; i < ports.size(); ++i) {
        std::error_code e2;
        // Empty entries and entries that fail to resolve never match.
        if (!ports[i].empty() && fs::canonical(ports[i], e2) == real && !e2) return static_cast<int>(i) + 1;
    }
    return 0;
}

std::optional<Found> FindUsbDevice(std::array<std::string, 12> &ports, const std::string &root) {
    const auto bridges = ListSerialBridges(root);
    const auto &list = UsbDeviceList();
    // The product list is the outer loop, so an earlier product wins over bridge order. Among
    // bridges with the same product, the first in tty order wins.
    for (size_t position = 0; position < list.size(); ++position) {
        for (const SerialBridge &b : bridges) {
            if (!equalsNoCase(b.product, list[position])) continue;
            int port = PortOfDevice(ports, b.devicePath);
            if (port == 0) {
                // A USB port number whose device is not on this system is free for the bridge.
                for (int n = 5; n <= 12 && port == 0; ++n) {
                    std::error_code ec;
                    const bool inUse = std::any_of(bridges.begin(), bridges.end(),
                                                   [&](const SerialBridge &o) { return o.devicePath == ports[n - 1]; });
                    // For example, if ports[4] names a path that does not exist and no bridge sits
                    // there, the bridge gets port 5. Empty entries also count as free.
                    if (!inUse && !fs::exists(ports[n - 1], ec)) port = n;
                }
                // The search then tries the next bridge with this product, then the next product.
                if (port == 0) continue;  // no port number for it: as if not found
                // The table is updated so that later calls find the bridge through PortOfDevice.
                ports[port - 1] = b.devicePath;
            }
            return Found{static_cast<int>(position), port, b.devicePath};
        }
    }
    return std::nullopt;
}

}  // namespace pardova::usb
