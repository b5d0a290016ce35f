// Simulated readers over the virtual card store. The cards behave as real ones do: an SLE4442
// refuses writes until its security code is presented and locks itself after three wrong codes;
// a MIFARE Classic card refuses a sector until authenticated with that sector's key and halts on a
// failed authentication; no card, a card of another technology or a detached encoder fail.
#pragma once

#include <memory>
#include <string>

#include "drivers/Readers.h"

namespace pardova::drivers {

std::unique_ptr<ContactReader> makeSimContactReader(const std::string &storeDir);
std::unique_ptr<MifareReader> makeSimMifareReader(const std::string &storeDir);
std::unique_ptr<OneWire> makeSimOneWire(const std::string &storeDir);

// The back-end named "sim": the three drivers over the store of [Config] SimStore.
Backend simBackend();

}  // namespace pardova::drivers
