// Choice of the reader drivers: [Config] Reader names a back-end in the registry (drivers/
// Registry.cpp): "sim", the simulated encoder over the virtual card store, or "pcsc", the readers
// of the PC/SC service (when built with PARDOVA_READER_PCSC). A name
// without a back-end gives readers whose every operation fails, as a detached encoder would (the
// card library turns that into "encoder cannot be reached"). With TARVIK_TRACE=1 every call and
// its result go to standard error.
//
// A new back-end is a folder of drivers/ with its drivers and a function returning its Backend,
// one line in the registry, and a CMake option that builds it.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "drivers/ContactReader.h"
#include "drivers/MifareReader.h"
#include "drivers/OneWire.h"

namespace pardova::drivers {

struct ReaderConfig {
    std::string reader = "sim";  // [Config] Reader
    std::string simStore;        // [Config] SimStore, resolved to a folder
    std::string pcscReader;      // [Config] PcscReader: part of the PC/SC reader's name, empty = any
    int pcscTimeoutMs = 5000;    // [Config] PcscTimeout: longest wait for one PC/SC call
};

// A back-end: its name and a factory for each driver it provides (a driver it lacks is null).
struct Backend {
    const char *name;
    std::unique_ptr<ContactReader> (*contact)(const ReaderConfig &);
    std::unique_ptr<MifareReader> (*mifare)(const ReaderConfig &);
    std::unique_ptr<OneWire> (*oneWire)(const ReaderConfig &);
};
// The back-end registered under this name, or null.
const Backend *findBackend(const std::string &name);

std::unique_ptr<ContactReader> makeContactReader(const ReaderConfig &config);
std::unique_ptr<MifareReader> makeMifareReader(const ReaderConfig &config);
std::unique_ptr<OneWire> makeOneWire(const ReaderConfig &config);

// The names of the readers the PC/SC service knows, in its order; nullopt when the service cannot be
// reached or the PC/SC back-end was not built (pcscBuilt() tells which).
std::optional<std::vector<std::string>> pcscReaderNames(int timeoutMs);
bool pcscBuilt();

// USB-to-serial bridges of the encoders and the hand-held, by product string.
struct UsbDevice {
    int listPosition = 0;  // 1-based position in the library's list of product strings
    int port = 0;          // port number the bridge is reached at
};
// Searches the USB bridges for the product strings the library knows, in their order; the first
// one attached ends the search. The bridge's port number comes from the port table (index 0 is
// port 1), which gains an entry when the bridge has none yet.
std::optional<UsbDevice> findUsbDevice(std::array<std::string, 12> &ports);

}  // namespace pardova::drivers
