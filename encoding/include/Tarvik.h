// Public interface of the card encoding library: every export has C linkage, takes arrays of
// 16-bit values (one byte of card data per element) and 16-bit scalars, and returns a 16-bit
// result code (1 = success, negative = failure).
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

int16_t EncodeInit(char *settingsPath);

#ifdef __cplusplus
}
#endif
