/*
 * Decodes a plain card record into the caller's output arrays, the reverse of the builders. It
 * writes the common fields first and then the kind-specific ones. A blank card yields kind 20 and
 * cleared common doors. A kind outside 1-15, or 7 or 13, returns -3 after the common fields have
 * already been written. Otherwise it returns 1.
 */
#include "CardReading.h"

namespace tarvik {

namespace {

// High byte first, as the builders store words; a high byte of 0x80 or more reads back negative.
int16_t word(const Record &r, int at) {
    return static_cast<int16_t>(r[at] * 256 + r[at + 1]);
}

// The year entry holds the year minus 2000, e.g. 25 becomes 2025; the other entries are copied
// unchanged.
void putTime(int16_t *out, const Record &r, int from, int count) {
    out[0] = static_cast<int16_t>(r[from] + 2000);
    for (int i = 1; i < count; ++i)
        out[i] = r[from + i];
}

void putBytes(int16_t *out, const Record &r, int from, int count) {
    for (int i = 0; i < count; ++i)
        out[i] = r[from + i];
}

void putFill(int16_t *out, int count, int16_t value) {
    for (int i = 0; i < count; ++i)
        out[i] = value;
}

// A setting card of a common-door lock names its door number in entry 32; the caller gets it as a mask.
void putDoorMask(int16_t *targets, uint8_t doorNumber) {
    // Door 1 sets bit 0, and the mask goes out low byte first, e.g. door 10 gives targets[9] =
    // 0x02. Door 0 wraps to bit 31.
    const uint32_t mask = 1u << ((doorNumber - 1) & 31);
    for (int i = 0; i < 4; ++i)
        targets[8 + i] = static_cast<int16_t>((mask >> (8 * i)) & 0xFF);
}

}  // namespace

int16_t decodeCardRecord(const Record &r, const ReadOutputs &out) {
    // Checked before anything else: a blank record carries index values, not a validity period.
    if (r[0] == kBlankMarker) {
        out.kind[0] = kBlankKind;
        putFill(out.targets + 8, 4, 0);
        return 1;
    }
    const bool ext = r[kExtMarkerEntry] == kExtMarker;
    const uint8_t kind = r[kKindEntry];
    out.kind[0] = kind;
    putTime(out.startTime, r, 0, 5);
    putTime(out.endTime, r, 5, 5);
    if (ext) {
        putBytes(out.targets + 8, r, 32, 4);
    } else {
        putFill(out.targets + 8, 4, 0);
    }
    out.kind[1] = r[kFlagEntry];
    if (kind < 1 || kind > 15 || kind == 7 || kind == 13) return -3;

    *out.override = r[kFlagEntry] & 1;
    switch (kind) {
        case 1:
            // A system card reads back with the fixed end time 2001-1-1 1:1.
            out.endTime[0] = 2001;
            putFill(out.endTime + 1, 4, 1);
            break;
        case 2:
            putTime(out.startTime, r, 0, 6);
            putFill(out.endTime, 6, 0);
            break;
        case 4:
            for (int i = 0; i < 4; ++i) {
                out.targets[i] = word(r, 10 + 2 * i);
                // Rooms 5-8 exist only when the extension marker is set; otherwise they read as
                // zero.
                out.targets[4 + i] = ext ? word(r, 36 + 2 * i) : 0;
            }
            break;
        case 5:
            *out.number = r[10];
            putBytes(out.list1, r, 11, 4);
            break;
        case 6:
            putBytes(out.list2, r, 11, 4);
            break;
        case 8:
            putBytes(out.list1, r, 11, 4);
            break;
        case 11:
            *out.number = r[10];
            out.targets[0] = word(r, 11);
            out.list1[0] = r[13];
            out.list2[0] = r[14];
            // A zero word with extension data is read as a common-door setting card whose door
            // number is in entry 32.
            if (ext && out.targets[0] == 0) putDoorMask(out.targets, r[32]);
            break;
        default:
            break;
    }
    return 1;
}

}  // namespace tarvik
