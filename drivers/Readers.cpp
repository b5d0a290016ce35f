#include "drivers/Readers.h"

#include "UsbDiscovery.h"

#include <cstdlib>
#include <cstring>

#include "SimReaders.h"

namespace pardova::drivers {

namespace {

// Any nonzero result is a failure in the contact and Mifare interfaces, where 0 means success.
constexpr int kFail = 1;

bool tracing() {
    const char *v = std::getenv("TARVIK_TRACE");
    // Only the exact text "1" turns tracing on; "true", "yes" or an empty value leave it off.
    return v && std::strcmp(v, "1") == 0;
}

bool simulated(const ReaderConfig &c) {
    return c.reader == "sim";
}

// Stand-ins for a named real back-end that does not exist (yet): every call fails.
class AbsentContactReader final : public ContactReader {
public:
    bool open(int, int) override { return false; }
    void close() override {}
    int status() override { return kFail; }
    int read4442(int, int, uint8_t *) override { return kFail; }
    int write4442(int, int, const uint8_t *) override { return kFail; }
    int presentCode4442(const uint8_t *) override { return kFail; }
    int readErrorCounter4442(int &) override { return kFail; }
    int readProtection4442(uint8_t *) override { return kFail; }
    int check24c64() override { return kFail; }
    int read24c64(int, int, uint8_t *) override { return kFail; }
    int beep(int) override { return kFail; }
};

class AbsentMifareReader final : public MifareReader {
public:
    int init(int, int) override { return kFail; }
    int config() override { return kFail; }
    int request(int, uint16_t &) override { return kFail; }
    int anticoll(uint32_t &) override { return kFail; }
    int select(uint32_t, uint8_t &) override { return kFail; }
    int authKey(int, int, const uint8_t *) override { return kFail; }
    int read(int, uint8_t *) override { return kFail; }
    int write(int, const uint8_t *) override { return kFail; }
    int halt() override { return kFail; }
    int alarm(int, int, int, int) override { return kFail; }
    int reset(int) override { return kFail; }
    int close() override { return kFail; }
    int exit() override { return kFail; }
    void settleAfterKeyChange() override {}
};

class AbsentOneWire final : public OneWire {
public:
    // A handle of 0 is what the interface defines for an unusable port, and -1 from touchReset is
    // its adapter error.
    long startSession(int, int) override { return 0; }
    int setup(long) override { return 0; }
    int touchReset(long) override { return -1; }
    int touchByte(long, int) override { return 0xFF; }
    void endSession(long) override {}
};

}  // namespace

std::unique_ptr<ContactReader> makeAbsentContactReader() {
    return std::make_unique<AbsentContactReader>();
}
std::unique_ptr<MifareReader> makeAbsentMifareReader() {
    return std::make_unique<AbsentMifareReader>();
}
std::unique_ptr<OneWire> makeAbsentOneWire() {
    return std::make_unique<AbsentOneWire>();
}

std::unique_ptr<ContactReader> makeContactReader(const ReaderConfig &config) {
    auto r = simulated(config) ? makeSimContactReader(config.simStore) : makeAbsentContactReader();
    // The chosen driver is moved into the wrapper, so the caller owns a single chain of objects
    // either way.
    return tracing() ? makeTracingContactReader(std::move(r)) : std::move(r);
}

std::unique_ptr<MifareReader> makeMifareReader(const ReaderConfig &config) {
    auto r = simulated(config) ? makeSimMifareReader(config.simStore) : makeAbsentMifareReader();
    return tracing() ? makeTracingMifareReader(std::move(r)) : std::move(r);
}

std::unique_ptr<OneWire> makeOneWire(const ReaderConfig &config) {
    auto r = simulated(config) ? makeSimOneWire(config.simStore) : makeAbsentOneWire();
    return tracing() ? makeTracingOneWire(std::move(r)) : std::move(r);
}

std::optional<UsbDevice> findUsbDevice(std::array<std::string, 12> &ports) {
    const auto found = usb::FindUsbDevice(ports, usb::SysfsRoot());
    if (!found) return std::nullopt;
    // A search position of 0 becomes listPosition 1; the search may have added an entry for the
    // bridge to ports.
    return UsbDevice{found->position + 1, found->port};
}

}  // namespace pardova::drivers
