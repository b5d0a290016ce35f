// Wrappers that print every driver call and its result to standard error, with a time stamp
// (TARVIK_TRACE=1): put around whatever back-end the registry made.
#pragma once

#include <memory>

#include "drivers/ContactReader.h"
#include "drivers/MifareReader.h"
#include "drivers/OneWire.h"

namespace pardova::drivers {

std::unique_ptr<ContactReader> makeTracingContactReader(std::unique_ptr<ContactReader> inner);
std::unique_ptr<MifareReader> makeTracingMifareReader(std::unique_ptr<MifareReader> inner);
std::unique_ptr<OneWire> makeTracingOneWire(std::unique_ptr<OneWire> inner);

}  // namespace pardova::drivers
