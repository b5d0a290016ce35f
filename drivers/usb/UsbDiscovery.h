// Finding the card encoders and the hand-held programmer on USB-to-serial bridges.
//
// Each bridge shows up as a serial device (/dev/ttyUSB0, /dev/ttyACM0) whose USB device carries a
// product string, a serial number and vendor and product IDs. They are read from sysfs, below
// /sys or below the folder named by PARDOVA_SYSFS_ROOT (tests use a fake tree there).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pardova::usb {

struct SerialBridge {
    std::string tty;         // "ttyUSB0"
    std::string devicePath;  // "/dev/ttyUSB0" (below DevRoot())
    std::string product;
    std::string serial;
    uint16_t vendorId = 0;
    uint16_t productId = 0;
};

// The product strings the card library recognises, in search order.
const std::vector<std::string> &UsbDeviceList();
inline constexpr int HandHeldPosition = 0;       // "USB Data Pick Device"
inline constexpr int TemicEncoderPosition = 5;   // "TEMIC Card Lock Device"
inline constexpr int MifareEncoderPosition = 7;  // "Mifare Card Lock Device"

// The sysfs root in force: PARDOVA_SYSFS_ROOT, else "/sys".
std::string SysfsRoot();
// The folder of the device nodes: PARDOVA_DEV_ROOT, else "/dev" (tests point it at links to
// pseudo-terminals that stand for the bridges of a fake sysfs tree).
std::string DevRoot();

// Every USB serial bridge below root, ordered by device name.
std::vector<SerialBridge> ListSerialBridges(const std::string &root);

// Port number (1 to 12) of a device path in the port table (index 0 = port 1), or 0.
int PortOfDevice(const std::array<std::string, 12> &ports, const std::string &devicePath);

struct Found {
    int position;  // in UsbDeviceList
    int port;      // 1 to 12
    std::string devicePath;
};

// Searches the bridges for each product string in order; the first string some bridge carries
// ends the search. The bridge's port number comes from the port table; a bridge that has none
// gets the first of the USB port numbers (5 to 12) whose device is absent from the system, and
// the table is changed accordingly. Nothing found: nullopt.
std::optional<Found> FindUsbDevice(std::array<std::string, 12> &ports, const std::string &root);

}  // namespace pardova::usb
