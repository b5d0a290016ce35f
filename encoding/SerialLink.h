// The library's work over the serial link: the T5557 back-end, the hand-held programmer and the
// data cards that bring the locks' opening records back.
#pragma once

#include <cstdint>

#include "OpeningRecords.h"

namespace tarvik {

// Hands the port table to the reader link library (after EncodeInit and after a USB search).
void applyPortDevices();

// The hand-held programmer's time and room-number records: 1, or -12 for any failure.
int16_t handHeldSetTime(int16_t *time6);
int16_t handHeldSetRoomNumber(const int16_t *bytes10);

// The data card's memory (or the hand-held's) into image, by the lock type.
int16_t readDataCard(DataCardImage &image);
// Wipes the data card of the Mifare encoder.
int16_t eraseMifareDataCard();

}  // namespace tarvik
