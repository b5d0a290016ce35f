// The library-wide state: set by the initialisation calls, read by every card operation.
// One caller, one operation at a time: plain data without locks.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "CardBlock.h"
#include "CardKeys.h"
#include "Tarvik.h"
#include "drivers/Readers.h"

namespace tarvik {

constexpr int16_t kLockTypeIButton = 1;
constexpr int16_t kLockTypeContact = 2;
constexpr int16_t kLockTypeT5557 = 3;
constexpr int16_t kLockTypeTi = 4;
constexpr int16_t kLockTypeMifare = 5;

// The encoder simulator's line in the virtual card store (pardova-encoder-sim --link).
constexpr const char *kSimulatorLine = "encoder.tty";

struct LibraryState {
    int16_t lockType = 0;
    uint8_t encoderPort = 255;
    HotelCode hotelCode{};
    uint8_t cardSector = 0;
    int16_t foundUsbPort = 0;
    bool contactOpen = false;  // a contact reader connection is open
    CardConstants constants;
    pardova::drivers::ReaderConfig readers;
    std::array<std::string, 12> portDevices;  // [Ports] Port1..Port12, for the serial back-ends
};

LibraryState &state();

// Result codes: the public table's names (EncoderResults.h) as the library's own values.
constexpr int16_t kOk = rlOK;
constexpr int16_t kCardPlace = rlCardPlace;
constexpr int16_t kMachineConn = rlMakeCardMachineConn;
constexpr int16_t kCardUseForSys = rlCardUseForSys;
constexpr int16_t kCardTypeError = rlCardTypeError;
constexpr int16_t kReadWriteError = rlReadWriteError;
constexpr int16_t kComProtOpenError = rlComProtOpenError;
constexpr int16_t kDataCardReadOver = rlDataCardReadOver;
constexpr int16_t kParameterInvalid = rlParameterInvalid;
constexpr int16_t kNonSupportDoing = rlNonSupportDoing;
constexpr int16_t kCorrespondenceError = rlCorrespondenceError;
constexpr int16_t kCardNotEmpty = rlCardNotEmpty;
constexpr int16_t kPassError = rlPassError;
constexpr int16_t kAlreadyProtected = rlSectorProtected;
constexpr int16_t kAlreadyTransport = rlSectorInTransport;
constexpr int16_t kBlankAnswer = CardKindBlank;  // the blank tests' answer for a blank card

// Positions in the list of USB bridge product strings that the library acts on.
constexpr int kUsbHandHeld = 1;
constexpr int kUsbTemicEncoder = 6;
constexpr int kUsbMifareEncoder = 8;

// Searches the USB bridges; remembers the port of what it found.
std::optional<pardova::drivers::UsbDevice> findUsbDevice();
// The encoder port from a USB search, when it found a T5557 or Mifare encoder first.
std::optional<uint8_t> usbEncoderPort();

// Reads the settings file into the state. Returns 1, or -8 for a lock type out of range; with
// mifareVariant (EncodeInit_M1) only the lock types with a card technology (2, 3, 5) give 1.
int16_t initialise(const char *settingsPath, bool mifareVariant);

}  // namespace tarvik
