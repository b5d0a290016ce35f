/*
 * Tests serial-bridge discovery against a fake sysfs tree in a temporary folder, which is passed
 * to ListSerialBridges and FindUsbDevice as their root. FakeSysfs writes a USB device's string
 * files and a class/tty/<name>/device link to its interface. The tests check which ttys count as
 * USB bridges and which strings they report. They also check the order in which known products are
 * searched and how a found device gets its port number from a twelve-entry port table that
 * FindUsbDevice may write to.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "UsbDiscovery.h"
#include "tests/support/TestSupport.h"

using namespace pardova::usb;
using pardova::test::TempDir;
using pardova::test::writeFile;
namespace fs = std::filesystem;

namespace {

// A sysfs tree as the kernel lays it out: the tty's device link points at the USB interface,
// whose parent is the USB device with its strings.
class FakeSysfs {
public:
    // Each call makes a new USB device folder 1-N from a running count, so two bridges never share
    // a path. The tty folder sits under the interface 1-N:1.0, and the class/tty device link
    // points at it. The ids are hex strings, so "10c4" is read back as 0x10c4.
    void addBridge(const std::string &tty, const std::string &product, const std::string &serial = "0001",
                   const std::string &vid = "10c4", const std::string &pid = "ea60") {
        const std::string usbDev = "devices/pci0000:00/usb1/1-" + std::to_string(++count_);
        const std::string iface = usbDev + "/1-" + std::to_string(count_) + ":1.0";
        // Written with a trailing newline; the test expects the product read back without it.
        writeFile(dir.file(usbDev + "/product"), product + "\n");
        writeFile(dir.file(usbDev + "/serial"), serial + "\n");
        writeFile(dir.file(usbDev + "/idVendor"), vid + "\n");
        writeFile(dir.file(usbDev + "/idProduct"), pid + "\n");
        fs::create_directories(dir.file(iface + "/" + tty));
        fs::create_directories(dir.file("class/tty/" + tty));
        fs::create_directory_symlink(dir.file(iface + "/" + tty), dir.file("class/tty/" + tty + "/device"));
    }
    // The link points into a platform device with no USB strings above it, so the port is not a
    // bridge.
    void addPlainPort(const std::string &tty) {
        fs::create_directories(dir.file("devices/platform/serial8250/" + tty));
        fs::create_directories(dir.file("class/tty/" + tty));
        fs::create_directory_symlink(dir.file("devices/platform/serial8250/" + tty),
                                     dir.file("class/tty/" + tty + "/device"));
    }
    TempDir dir;

private:
    int count_ = 0;
};

// Entries 0 to 3 are /dev/ttyS0 to 3, and entries 4 to 11 name devices that do not exist. Port
// numbers are index plus one: index 8 is port 9 and index 4 is port 5.
std::array<std::string, 12> defaultPorts() {
    std::array<std::string, 12> p;
    for (int i = 0; i < 4; ++i)
        p[i] = "/dev/ttyS" + std::to_string(i);
    for (int i = 0; i < 8; ++i)
        p[4 + i] = "/dev/ttyPardovaTestUSB" + std::to_string(i);  // absent devices
    return p;
}

}  // namespace

// ttyS0 is left out. Bridges come back sorted by tty: ttyUSB0 is first although it was added
// second.
TEST(UsbDiscovery, ListsOnlyUsbBridgesWithTheirStrings) {
    FakeSysfs sys;
    sys.addPlainPort("ttyS0");
    sys.addBridge("ttyUSB1", "Mifare Card Lock Device", "A1 B2", "10c4", "ea60");
    sys.addBridge("ttyUSB0", "USB Data Pick Device");
    const auto bridges = ListSerialBridges(sys.dir.path());
    ASSERT_EQ(bridges.size(), 2u);
    EXPECT_EQ(bridges[0].tty, "ttyUSB0");
    EXPECT_EQ(bridges[1].product, "Mifare Card Lock Device");
    EXPECT_EQ(bridges[1].serial, "A1 B2");
    EXPECT_EQ(bridges[1].vendorId, 0x10c4);
    EXPECT_EQ(bridges[1].productId, 0xea60);
    EXPECT_EQ(bridges[1].devicePath, "/dev/ttyUSB1");
    // A root that does not exist gives an empty list.
    EXPECT_TRUE(ListSerialBridges(sys.dir.file("missing")).empty());
}

TEST(UsbDiscovery, SearchFollowsTheListOrderAndTheFirstFoundEndsIt) {
    struct Case {
        const char *what;
        std::vector<std::string> products;
        int position;  // -1: nothing found
    };
    // The IC case expects position 1 even though the Mifare encoder is attached first. Product
    // names match whatever their letter case.
    const Case cases[] = {
        {"hand-held before the Mifare encoder", {"Mifare Card Lock Device", "USB Data Pick Device"}, HandHeldPosition},
        {"letter case does not matter", {"temic card lock device"}, TemicEncoderPosition},
        {"an IC device ends the search before the encoders", {"Mifare Card Lock Device", "IC Card Lock Device"}, 1},
        {"unknown products", {"Keyboard", "Modem"}, -1},
        {"nothing attached", {}, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        FakeSysfs sys;
        for (size_t i = 0; i < c.products.size(); ++i)
            sys.addBridge("ttyUSB" + std::to_string(i), c.products[i]);
        // A fresh table for each case, since FindUsbDevice may write into it.
        auto ports = defaultPorts();
        const auto found = FindUsbDevice(ports, sys.dir.path());
        if (c.position < 0) {
            EXPECT_FALSE(found.has_value());
        } else {
            ASSERT_TRUE(found.has_value());
            EXPECT_EQ(found->position, c.position);
        }
    }
}

// First the table already names /dev/ttyUSB3 at index 8, so the port is 9. Then, with no entry, it
// is written into index 4, the first USB slot whose device is absent, giving port 5. A second
// search finds it there and keeps 5.
TEST(UsbDiscovery, PortNumbersComeFromThePortTableOrAreAssigned) {
    FakeSysfs sys;
    sys.addBridge("ttyUSB3", "Mifare Card Lock Device");
    auto ports = defaultPorts();
    ports[8] = "/dev/ttyUSB3";  // port 9 is configured for it
    auto found = FindUsbDevice(ports, sys.dir.path());
    ASSERT_TRUE(found);
    EXPECT_EQ(found->port, 9);

    auto fresh = defaultPorts();
    found = FindUsbDevice(fresh, sys.dir.path());
    ASSERT_TRUE(found);
    EXPECT_EQ(found->port, 5);  // the first USB port number with no device behind it
    EXPECT_EQ(fresh[4], "/dev/ttyUSB3");
    EXPECT_EQ(FindUsbDevice(fresh, sys.dir.path())->port, 5);  // and it keeps it
}
