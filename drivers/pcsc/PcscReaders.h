// Real readers through the PC/SC service: a contactless reader that speaks the PC/SC storage-card
// commands for MIFARE Classic cards, and a contact memory-card reader for SLE4442 key cards and
// 24C64 data cards. [Config] PcscReader names the reader (part of its PC/SC name; empty = the
// first reader with a card), [Config] PcscTimeout bounds every call to the service.
#pragma once

#include <memory>

#include "drivers/Readers.h"

namespace pardova::drivers {

std::unique_ptr<ContactReader> makePcscContactReader(const ReaderConfig &config);
std::unique_ptr<MifareReader> makePcscMifareReader(const ReaderConfig &config);

// The back-end named "pcsc".
Backend pcscBackend();

}  // namespace pardova::drivers
