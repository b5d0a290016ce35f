// The message library of one language: Dll/<lang>/libMestral.so. The texts come from the
// [Mestral] section of translation/texts/<lang>.txt (1: a caption, 2: a question with one
// "%s" for a list of rooms).
#include <cstring>

namespace {

struct Unit {
    int number;
    const char *text;  // UTF-8
};

const Unit kUnits[] = {
#include "MestralUnits.inc"
};

}  // namespace

// Fills buffer (256 bytes) with a length-prefixed text: one length byte, then at most 255
// bytes of UTF-8. An unknown number gives the empty text.
extern "C" __attribute__((visibility("default"))) void GetUnitStr(int number, unsigned char *buffer) {
    if (!buffer) return;
    buffer[0] = 0;
    for (const Unit &u : kUnits) {
        if (u.number != number) continue;
        std::size_t n = std::strlen(u.text);
        if (n > 255) n = 255;
        buffer[0] = static_cast<unsigned char>(n);
        std::memcpy(buffer + 1, u.text, n);
        return;
    }
}
