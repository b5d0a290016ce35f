// The card encoding library; the card record and the back-ends come with their own files.
#include "Tarvik.h"

extern "C" int16_t EncodeInit(char *settingsPath) {
    (void)settingsPath;
    return -2;  // no encoder can be reached until the back-ends exist
}
