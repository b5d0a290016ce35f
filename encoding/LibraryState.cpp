/*
 * Holds the single, process-wide LibraryState and fills it from a settings file. initialise reads
 * the system settings, then takes the encoder port from USB discovery or from CommProt, then the
 * hotel code, lock type and sector. The back-ends read this state, so initialise has to run before
 * they do. USB discovery also writes the port it finds back into the state.
 */
#include "LibraryState.h"

#include "Ports.h"

#include <cstdlib>
#include <filesystem>

#include "IniFile.h"
#include "LockType.h"
#include "SettingsText.h"

namespace tarvik {

namespace {

constexpr std::size_t kMaxPath = 255;
constexpr std::size_t kValueBuffer = 32;  // each value is read into a buffer of this size

std::string value(const pardova::IniFile &ini, const char *section, const char *key, const char *def) {
    // A value is cut to kValueBuffer - 1 = 31 characters.
    return ini.readString(section, key, def).substr(0, kValueBuffer - 1);
}

// The settings this system adds: reader drivers, simulated card store, port devices, card constants.
void readSystemSettings(const pardova::IniFile &ini, LibraryState &s) {
    namespace fs = std::filesystem;
    const fs::path home = fs::path(ini.path()).parent_path();
    s.readers.reader = ini.readString("Config", "Reader", "sim");
    const std::string store = ini.readString("Config", "SimStore", "");
    const fs::path folder = home.empty() ? fs::path(".") : home;
    // A relative SimStore is resolved against the settings file's folder, or against "." when the
    // path has none. For example, settings at /etc/x/tarvik.ini with SimStore "cards" give
    // /etc/x/cards, and an unset SimStore gives /etc/x/sim.
    s.readers.simStore = store.empty() ? (folder / "sim").string()
                                       : (fs::path(store).is_absolute() ? fs::path(store) : folder / store).string();
    s.readers.pcscReader = ini.readString("Config", "PcscReader", "");
    const long timeout = std::strtol(ini.readString("Config", "PcscTimeout", "5000").c_str(), nullptr, 10);
    // A value outside 100 to 60000, or text strtol cannot parse (which gives 0), falls back to
    // 5000.
    s.readers.pcscTimeoutMs = timeout >= 100 && timeout <= 60000 ? static_cast<int>(timeout) : 5000;
    for (int n = 1; n <= 12; ++n)
        s.portDevices[n - 1] = ini.readString("Ports", pardova::PortKey(n), pardova::DefaultPortDevice(n));
    s.constants = loadCardConstants(ini.path());
}

}  // namespace

LibraryState &state() {
    // The state is created on the first call and shared by every later one.
    static LibraryState s;
    return s;
}

std::optional<pardova::drivers::UsbDevice> findUsbDevice() {
    auto found = pardova::drivers::findUsbDevice(state().portDevices);
    if (found) state().foundUsbPort = static_cast<int16_t>(found->port);
    return found;
}

std::optional<uint8_t> usbEncoderPort() {
    const auto found = findUsbDevice();
    // Only the TEMIC and Mifare encoder positions count. Finding the hand-held device gives
    // nullopt, although the port table and foundUsbPort may already have changed.
    if (found && (found->listPosition == kUsbTemicEncoder || found->listPosition == kUsbMifareEncoder))
        return static_cast<uint8_t>(found->port);
    return std::nullopt;
}

int16_t initialise(const char *settingsPath, bool mifareVariant) {
    LibraryState &s = state();
    // The settings path is cut to 255 characters before it is opened.
    const pardova::IniFile ini(std::string(settingsPath).substr(0, kMaxPath));
    readSystemSettings(ini, s);

    const auto usb = usbEncoderPort();
    s.encoderPort = usb ? *usb : portFromText(value(ini, "Config", "CommProt", "0"));
    // With the simulated encoder, the encoder's port leads to the simulator's line unless the
    // settings name a device for that port.
    if (s.readers.reader == "sim" && s.encoderPort >= 1 && s.encoderPort <= 12 &&
        !ini.hasKey("Ports", pardova::PortKey(s.encoderPort))) {
        // An explicit device for that port in [Ports] always wins over the simulator's line.
        s.portDevices[s.encoderPort - 1] = s.readers.simStore + "/" + kSimulatorLine;
    }
    s.hotelCode = hotelCodeFromText(value(ini, "SystemInfo", "Pass", pardova::DefaultHotelCodeText));
    s.lockType = lockTypeFromText(value(ini, "Config", "LockType", pardova::DefaultLockTypeText));
    // On this and every later failure, the settings read so far stay in the state.
    if (s.lockType > 5 || s.lockType < 0) return kParameterInvalid;
    s.cardSector = sectorFromText(value(ini, "Config", "Sector", "1"));

    if (mifareVariant) {
        const bool ok = s.lockType == kLockTypeContact || s.lockType == kLockTypeT5557 || s.lockType == kLockTypeMifare;
        // The Mifare variant accepts only the three lock types that have a back-end. The other
        // variant accepts 1 to 5, so 0 is rejected here.
        return ok ? kOk : kParameterInvalid;
    }
    return s.lockType >= 1 && s.lockType <= 5 ? kOk : kParameterInvalid;
}

}  // namespace tarvik
