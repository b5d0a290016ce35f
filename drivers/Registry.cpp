// The registry of reader back-ends and the drivers it makes for the card library.
#include <cstdlib>
#include <cstring>

#include "drivers/Readers.h"
#include "sim/SimReaders.h"
#include "trace/Tracing.h"
#include "usb/UsbDiscovery.h"
#ifdef PARDOVA_READER_PCSC
#include "pcsc/PcscLink.h"
#include "pcsc/PcscReaders.h"
#endif

namespace pardova::drivers {

namespace {

// Nonzero is failure in the contact and Mifare interfaces, where 0 is success.
constexpr int kFail = 1;

bool tracing() {
    const char *v = std::getenv("TARVIK_TRACE");
    // This is read at each make call; only the exact value "1" enables tracing.
    return v && std::strcmp(v, "1") == 0;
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
    // A handle of 0 is what the OneWire interface defines for an unusable port, and touchReset's
    // -1 is its adapter error.
    long startSession(int, int) override { return 0; }
    int setup(long) override { return 0; }
    int touchReset(long) override { return -1; }
    int touchByte(long, int) override { return 0xFF; }
    void endSession(long) override {}
};

// The back-ends, by the name [Config] Reader gives. One line a back-end; real ones are built
// when their CMake option is on (PARDOVA_READER_<NAME>).
const Backend kBackends[] = {
    simBackend(),
#ifdef PARDOVA_READER_PCSC
    pcscBackend(),
#endif
};

// The driver the configured back-end makes, the absent one when it has none, traced on request.
template <typename Driver, typename Absent>
std::unique_ptr<Driver> make(const ReaderConfig &config,
                             std::unique_ptr<Driver> (*Backend::*factory)(const ReaderConfig &),
                             std::unique_ptr<Driver> (*traced)(std::unique_ptr<Driver>)) {
    // An unknown name gives null here, which leads to the absent driver below.
    const Backend *backend = findBackend(config.reader);
    // backend->*factory picks the Backend member the pointer-to-member names (contact, mifare or
    // oneWire). A back-end without that driver holds null there, and a factory may itself return
    // null; both cases fall through to the absent driver.
    std::unique_ptr<Driver> driver = backend && backend->*factory ? (backend->*factory)(config) : nullptr;
    if (!driver) driver = std::make_unique<Absent>();
    // Tracing wraps whatever driver came out, absent ones included, so their failing calls are
    // reported as well.
    return tracing() ? traced(std::move(driver)) : std::move(driver);
}

}  // namespace

const Backend *findBackend(const std::string &name) {
    // The search is linear in registration order with an exact, case-sensitive comparison, and the
    // first equal name wins.
    for (const Backend &b : kBackends) {
        if (name == b.name) return &b;
    }
    return nullptr;
}

std::unique_ptr<ContactReader> makeContactReader(const ReaderConfig &config) {
    return make<ContactReader, AbsentContactReader>(config, &Backend::contact, makeTracingContactReader);
}

std::unique_ptr<MifareReader> makeMifareReader(const ReaderConfig &config) {
    return make<MifareReader, AbsentMifareReader>(config, &Backend::mifare, makeTracingMifareReader);
}

std::unique_ptr<OneWire> makeOneWire(const ReaderConfig &config) {
    return make<OneWire, AbsentOneWire>(config, &Backend::oneWire, makeTracingOneWire);
}

std::optional<std::vector<std::string>> pcscReaderNames(int timeoutMs) {
#ifdef PARDOVA_READER_PCSC
    // An unreachable service gives nullopt rather than an empty list, so callers can tell no
    // service from a service with no readers.
    const auto readers = pcsc::listReaders(timeoutMs);
    if (!readers) return std::nullopt;
    std::vector<std::string> names;
    for (const pcsc::ReaderEntry &r : *readers)
        names.push_back(r.name);
    return names;
#else
    (void)timeoutMs;
    // Without the PC/SC build the result is always nullopt; pcscBuilt separates this case from an
    // unreachable service.
    return std::nullopt;
#endif
}

bool pcscBuilt() {
#ifdef PARDOVA_READER_PCSC
    return true;
#else
    return false;
#endif
}

std::optional<UsbDevice> findUsbDevice(std::array<std::string, 12> &ports) {
    const auto found = usb::FindUsbDevice(ports, usb::SysfsRoot());
    if (!found) return std::nullopt;
    // The search reports a 0-based position, so the first product string found becomes
    // listPosition 1; ports may have gained an entry for the bridge during the search.
    return UsbDevice{found->position + 1, found->port};
}

}  // namespace pardova::drivers
