// The exports of the card encoding library: argument checks, the year change of the card requests,
// and the dispatch by lock type to the back-ends.
#include "Tarvik.h"

#include <algorithm>

#include "Backends.h"
#include "CardKinds.h"
#include "CardReading.h"
#include "Checksums.h"
#include "Des.h"
#include "LibraryState.h"
#include "OpeningRecords.h"
#include "Protection.h"
#include "SerialLink.h"

// The public card kinds are the card record's kind codes.
static_assert(CardKindSystem == int(tarvik::CardKind::System) && CardKindTime == int(tarvik::CardKind::Time) &&
              CardKindEmergency == int(tarvik::CardKind::Emergency) && CardKindGuest == int(tarvik::CardKind::Guest) &&
              CardKindFloor == int(tarvik::CardKind::Floor) && CardKindDistrict == int(tarvik::CardKind::District) &&
              CardKindBuilding == int(tarvik::CardKind::Building) &&
              CardKindLongOpen == int(tarvik::CardKind::LongOpen) && CardKindMaster == int(tarvik::CardKind::Master) &&
              CardKindSetting == int(tarvik::CardKind::Setting) &&
              CardKindLossReport == int(tarvik::CardKind::LossReport) && CardKindData == int(tarvik::CardKind::Data) &&
              CardKindCheckOut == int(tarvik::CardKind::CheckOut));
using namespace tarvik;

namespace {

// The number of read attempts TM_ReadSn makes before giving up.
constexpr int kIButtonTries = 10;
constexpr int kOneWirePortType = 1;
// The 1-Wire Read ROM command.
constexpr int kReadRom = 0x33;

// One image shared by ReadDataCard, which fills it, and ReadOneOpenDoorRecord, which takes records
// from it. It lives for the whole process.
DataCardImage &dataCardImage() {
    static DataCardImage image;
    return image;
}

bool anyNull(std::initializer_list<const void *> pointers) {
    return std::any_of(pointers.begin(), pointers.end(), [](const void *p) { return p == nullptr; });
}

// These are the iButton and TI lock types; several calls answer kParameterInvalid for them.
bool withoutTechnology(int16_t lockType) {
    return lockType == kLockTypeIButton || lockType == kLockTypeTi;
}

struct MakeArgs {
    int16_t *cardSn;
    int16_t number;
    int16_t *list1, *list2, *targets;
    int16_t override;
    int16_t *kind, *timeWindow, *startTime, *endTime;
};

// Every pointer is checked before anything is changed. Then the caller's start and end years are
// shortened in place (2024 becomes 24) and stay that way after the call, even when the write
// fails.
int16_t makeCard(CardKind kind, const MakeArgs &a) {
    if (anyNull({a.cardSn, a.list1, a.list2, a.targets, a.kind, a.timeWindow, a.startTime, a.endTime}))
        return kParameterInvalid;
    a.startTime[0] = static_cast<int16_t>(a.startTime[0] - 2000);
    a.endTime[0] = static_cast<int16_t>(a.endTime[0] - 2000);
    const CardRequest request{a.number, a.list1,      a.list2,     a.targets, a.override,
                              a.kind,   a.timeWindow, a.startTime, a.endTime};
    Record record = buildCardRecord(kind, request);
    const auto backend = backendFor(state().lockType);
    // A lock type with no back-end gives kNonSupportDoing, after the years have already been
    // changed.
    if (!backend) return kNonSupportDoing;
    return backend->writeRecord(record, static_cast<uint8_t>(kind), a.cardSn);
}

// Restores the record sector when a read had to look at another one.
class SectorOverride {
public:
    // Keeps the sector in force at construction and puts it back when the scope ends, on every
    // return path, whether or not it was overridden.
    explicit SectorOverride(bool active, uint8_t sector) : saved_(state().cardSector) {
        if (active) state().cardSector = sector;
    }
    ~SectorOverride() { state().cardSector = saved_; }

private:
    uint8_t saved_;
};

// One attempt at the ROM of an iButton; true when the session and the reset worked.
bool readIButton(pardova::drivers::OneWire &wire, int port, int16_t *out) {
    const long session = wire.startSession(port, kOneWirePortType);
    // A session handle below 1 means no session, and nothing is ended then.
    if (session < 1) return false;
    bool ok = wire.setup(session) == 1;
    if (ok) {
        const int presence = wire.touchReset(session);
        // touchReset answers of 1 or 2 count as a device present.
        ok = presence == 1 || presence == 2;
    }
    if (ok) {
        wire.touchByte(session, kReadRom);
        // After the Read ROM command, eight 0xFF bytes clock out the eight ROM bytes, one per
        // element of out.
        for (int i = 0; i < 8; ++i)
            out[i] = static_cast<int16_t>(wire.touchByte(session, 0xFF) & 0xFF);
    }
    // Every session that started is ended, whether or not the read worked.
    wire.endSession(session);
    return ok;
}

bool romChecks(const int16_t *rom) {
    uint8_t bytes[8];
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<uint8_t>(rom[i]);
    // The eighth ROM byte must equal the CRC-8 of the first seven.
    return crc8(bytes, 7) == bytes[7];
}

}  // namespace

// Each export ignores its second argument and passes the rest to makeCard with its fixed kind.
#define MAKE_EXPORT(name, kind)                                                                                        \
    extern "C" int16_t name(int16_t *CardSn, void *, int16_t Number, int16_t *List1, int16_t *List2, int16_t *Targets, \
                            int16_t Override, int16_t *Kind, int16_t *TimeWindow, int16_t *StartTime,                  \
                            int16_t *EndTime) {                                                                        \
        return makeCard(kind,                                                                                          \
                        {CardSn, Number, List1, List2, Targets, Override, Kind, TimeWindow, StartTime, EndTime});      \
    }

MAKE_EXPORT(MakeGuestCard, CardKind::Guest)
MAKE_EXPORT(MakeTimeCard, CardKind::Time)
MAKE_EXPORT(MakeEmergentCard, CardKind::Emergency)
MAKE_EXPORT(MakeFloorCard, CardKind::Floor)
MAKE_EXPORT(MakeCleanDistrictCard, CardKind::District)
MAKE_EXPORT(MakeBuildingCard, CardKind::Building)
MAKE_EXPORT(MakeLongOpenCard, CardKind::LongOpen)
MAKE_EXPORT(MakeChiefCard, CardKind::Master)
MAKE_EXPORT(MakeLostCard, CardKind::LossReport)
MAKE_EXPORT(MakeDataCard, CardKind::Data)
MAKE_EXPORT(MakeGuestLeaveCard, CardKind::CheckOut)
MAKE_EXPORT(MakeInstallCard, CardKind::Setting)
#undef MAKE_EXPORT

extern "C" int16_t MakeSealCard(int16_t *, void *, int16_t, int16_t *, int16_t *, int16_t *, int16_t, int16_t *,
                                int16_t *, int16_t *, int16_t *) {
    // Seal cards are refused with kNonSupportDoing without looking at the arguments.
    return kNonSupportDoing;
}

extern "C" int16_t EncodeInit(const char *settingsPath) {
    if (!settingsPath) return kParameterInvalid;
    return initialise(settingsPath, false);
}

// The same settings reader as EncodeInit, limited to lock types 2, 3 and 5.
extern "C" int16_t EncodeInit_M1(const char *settingsPath) {
    if (!settingsPath) return kParameterInvalid;
    return initialise(settingsPath, true);
}

extern "C" int16_t EncodeExit(void) {
    const int16_t type = state().lockType;
    if (type == kLockTypeContact) {
        // A contact lock needs an earlier open connection; the flag is cleared only here.
        if (!state().contactOpen) return kComProtOpenError;
        state().contactOpen = false;  // every procedure closes its own connection
        return kOk;
    }
    if (type == kLockTypeT5557 || type == kLockTypeMifare) return kOk;
    return withoutTechnology(type) ? kParameterInvalid : kNonSupportDoing;
}

extern "C" int16_t ListReaders(char *names, int16_t size) {
    if (!names || size < 1) return kParameterInvalid;
    if (!pardova::drivers::pcscBuilt()) return kNonSupportDoing;
    const auto found = pardova::drivers::pcscReaderNames(state().readers.pcscTimeoutMs);
    if (!found) return kMachineConn;
    std::string text;
    for (const std::string &name : *found)
        text += name + "\n";
    // The list must fit with its terminator: names "A" and "B" make "A\nB\n", which needs size 5.
    // The result is the number of readers, capped at 32767.
    if (text.size() + 1 > static_cast<std::size_t>(size)) return kParameterInvalid;
    std::copy(text.begin(), text.end(), names);
    names[text.size()] = '\0';
    return static_cast<int16_t>(std::min<std::size_t>(found->size(), 32767));
}

extern "C" int16_t ReadCard(int16_t *CardSn, void *, int16_t *Number, int16_t *List1, int16_t *List2, int16_t *Targets,
                            int16_t *Override, int16_t *Kind, int16_t *, int16_t *StartTime, int16_t *EndTime) {
    if (anyNull({CardSn, Number, List1, List2, Targets, Override, Kind, StartTime, EndTime})) return kParameterInvalid;
    const auto backend = backendFor(state().lockType);
    if (!backend) return kNonSupportDoing;
    Record record = indexRecord();
    if (const int16_t rc = backend->readRecord(record, CardSn); rc != kOk) return rc;
    // The back-end fills record, which starts from indexRecord(), and decodeCardRecord's result is
    // the call's result. The time-window argument is not used.
    return decodeCardRecord(record, {Number, List1, List2, Targets, Override, Kind, StartTime, EndTime});
}

extern "C" int16_t ClearCardData(int16_t *CardSn) {
    if (!CardSn) return kParameterInvalid;
    // iButton and TI locks are refused before any back-end is looked up.
    if (withoutTechnology(state().lockType)) return kParameterInvalid;
    const auto backend = backendFor(state().lockType);
    return backend ? backend->clear(CardSn) : kNonSupportDoing;
}

extern "C" int16_t ReadSystemPas(int16_t *out) {
    if (!out) return kParameterInvalid;
    const auto backend = backendFor(state().lockType);
    if (!backend) return kNonSupportDoing;
    Record record = indexRecord();
    int16_t cardSn[8] = {};
    {
        // On Mifare the system record lies in sector 15. The override ends with this block, so the
        // configured sector is back before the kind is checked.
        const SectorOverride systemSector(state().lockType == kLockTypeMifare, 15);
        if (const int16_t rc = backend->readRecord(record, cardSn); rc != kOk) return rc;
    }
    if (record[kKindEntry] != 1) return kCardUseForSys;
    for (int i = 0; i < 4; ++i) {
        out[i] = record[10 + i];
        // A system card read here also sets the library's hotel code for later calls.
        state().hotelCode[i] = record[10 + i];
    }
    out[4] = record[14];
    return kOk;
}

extern "C" int16_t M1_ReadSn(int16_t *sn) {
    if (!sn) return kParameterInvalid;
    auto reader = pardova::drivers::makeMifareReader(state().readers);
    // sn[0] names the reader port on entry and is overwritten by the UID on success. On failure sn
    // is left as it was.
    reader->init(sn[0], 19200);
    reader->config();
    uint16_t tagType = 0;
    uint32_t uid = 0;
    uint8_t size = 0;
    const bool ok = reader->request(1, tagType) == 0 && reader->anticoll(uid) == 0 && reader->select(uid, size) == 0;
    if (ok) {
        for (int i = 0; i < 4; ++i) {
            sn[i] = static_cast<int16_t>((uid >> (8 * i)) & 0xFF);
            sn[4 + i] = 0;
        }
    }
    reader->reset(0);
    reader->close();
    reader->exit();
    return ok ? kOk : kReadWriteError;
}

extern "C" int16_t TM_ReadSn(int16_t *sn) {
    if (!sn) return kParameterInvalid;
    auto wire = pardova::drivers::makeOneWire(state().readers);
    // The port is taken before the loop because each read overwrites sn[0..7] with the ROM, even
    // on attempts whose checksum then fails.
    const int port = sn[0];
    for (int attempt = 0; attempt < kIButtonTries; ++attempt) {
        if (readIButton(*wire, port, sn) && romChecks(sn)) return kOk;
    }
    return kReadWriteError;
}

// The hand-held is reached through a USB bridge that reports itself as the hand-held. No bridge is
// ever found yet, and the serial link to the hand-held comes with the reader link library.
extern "C" int16_t PDA_SetTime(int16_t *time6) {
    if (!time6) return kParameterInvalid;
    return handHeldSetTime(time6);
}

extern "C" int16_t PDA_SetRoomNumber(int16_t *bytes10) {
    if (!bytes10) return kParameterInvalid;
    return handHeldSetRoomNumber(bytes10);
}

extern "C" int16_t ReadDataCard(int32_t) {
    return readDataCard(dataCardImage());
}

extern "C" int16_t ReadOneOpenDoorRecord(int16_t *LockNo, void *, void *, void *, int16_t *Header, int16_t *RecType,
                                         int16_t *When, int16_t *CardBytes) {
    if (anyNull({LockNo, Header, RecType, When, CardBytes})) return kParameterInvalid;
    OpeningRecord r{};
    // Records come from the image that the last ReadDataCard filled. When none is left, the call
    // returns kDataCardReadOver and the outputs stay untouched.
    if (!nextOpeningRecord(dataCardImage(), r)) return kDataCardReadOver;
    *LockNo = r.lockNo;
    Header[0] = r.room[0];
    Header[1] = r.room[1];
    // Header takes the two room bytes, and elements 2-5 are set to zero.
    std::fill(Header + 2, Header + 6, 0);
    *RecType = r.type;
    std::copy(r.when, r.when + 5, When);
    std::copy(r.card, r.card + 4, CardBytes);
    return kOk;
}

extern "C" int16_t MF_EraseA1208Eep(void) {
    return eraseMifareDataCard();
}

extern "C" int16_t Des2(int16_t *data, int16_t length, int16_t direction) {
    if (!data) return kParameterInvalid;
    // Only the low byte of length counts, so at most 255 elements are processed and bytes[256]
    // always holds them; a length of 300 handles 44.
    const std::size_t n = static_cast<uint8_t>(length & 0xFF);
    uint8_t bytes[256] = {};
    for (std::size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<uint8_t>(data[i] & 0xFF);
    des2Buffer(bytes, n, direction != 0, state().constants.des2Key);
    for (std::size_t i = 0; i < n; ++i)
        data[i] = bytes[i];
    return kOk;
}

extern "C" int16_t M1EncryptCard(int16_t *args) {
    return args ? m1EncryptCard(args, false) : kParameterInvalid;
}
extern "C" int16_t M1RestoreCard(int16_t *args) {
    return args ? m1RestoreCard(args, false) : kParameterInvalid;
}
extern "C" int16_t M1EncryptCard_fx(int16_t *args) {
    return args ? m1EncryptCard(args, true) : kParameterInvalid;
}
extern "C" int16_t M1RestoreCard_fx(int16_t *args) {
    return args ? m1RestoreCard(args, true) : kParameterInvalid;
}
extern "C" int16_t M1EncodeClientCard(int16_t *args) {
    return args ? m1EncodeClientCard(args) : kParameterInvalid;
}
extern "C" int16_t M1ReadCommonData(int16_t *record) {
    return record ? m1ReadCommonData(record) : kParameterInvalid;
}
extern "C" int16_t M1WriteCommonData(int16_t *record) {
    return record ? m1WriteCommonData(record) : kParameterInvalid;
}

extern "C" int16_t PMSifEncodeGuestCardData(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {
    return kOk;
}
