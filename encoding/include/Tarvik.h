// Public interface of the card encoding library: every export has C linkage, takes arrays of
// 16-bit values (one byte of card data per element, high byte 0 on output) and 16-bit scalars, and
// returns a 16-bit result code, named in EncoderResults.h (rlOK = 1 for success, negative for a
// failure; the card kinds a card request names and ReadCard reports are TarvikCardKind below).
//
// The card-request exports (Make..., ReadCard) share one parameter list:
//   CardSn[8] out, Reserve1 (never read), Number, List1[4], List2[4], Targets[12], Override,
//   Kind[3], TimeWindow[4], StartTime[5 or 6], EndTime[5].
// Every Make export except MakeSealCard subtracts 2000 from StartTime[0] and EndTime[0] in the
// caller's arrays and leaves them so, also when it fails.
#pragma once

#include <stdint.h>

#include "EncoderResults.h"

#if defined(__GNUC__)
#define TARVIK_API __attribute__((visibility("default")))
#else
#define TARVIK_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Card kinds: Kind[0] of a card request, the kind ReadCard reports, the card type of an issue record.
enum TarvikCardKind {
    CardKindSystem = 1,
    CardKindTime = 2,
    CardKindEmergency = 3,
    CardKindGuest = 4,
    CardKindFloor = 5,
    CardKindDistrict = 6,
    CardKindBuilding = 8,
    CardKindLongOpen = 9,
    CardKindMaster = 10,
    CardKindSetting = 11,
    CardKindLossReport = 12,
    CardKindData = 14,
    CardKindCheckOut = 15,
    CardKindBlank = 20  // what ReadCard reports for a blank card
};

// Option bits of Kind[1] in a card request.
enum TarvikCardOption {
    CardOptionLongOpen = 2  // a guest card that keeps the door open
};

// Initialisation from the settings file; call once before card operations.
TARVIK_API int16_t EncodeInit(const char *settingsPath);
TARVIK_API int16_t EncodeInit_M1(const char *settingsPath);
TARVIK_API int16_t EncodeExit(void);

#define TARVIK_MAKE_CARD(name)                                                                               \
    TARVIK_API int16_t name(int16_t *CardSn, void *Reserve1, int16_t Number, int16_t *List1, int16_t *List2, \
                            int16_t *Targets, int16_t Override, int16_t *Kind, int16_t *TimeWindow,          \
                            int16_t *StartTime, int16_t *EndTime)
TARVIK_MAKE_CARD(MakeGuestCard);
TARVIK_MAKE_CARD(MakeTimeCard);
TARVIK_MAKE_CARD(MakeEmergentCard);
TARVIK_MAKE_CARD(MakeFloorCard);
TARVIK_MAKE_CARD(MakeCleanDistrictCard);
TARVIK_MAKE_CARD(MakeBuildingCard);
TARVIK_MAKE_CARD(MakeLongOpenCard);
TARVIK_MAKE_CARD(MakeChiefCard);
TARVIK_MAKE_CARD(MakeLostCard);
TARVIK_MAKE_CARD(MakeDataCard);
TARVIK_MAKE_CARD(MakeGuestLeaveCard);
TARVIK_MAKE_CARD(MakeSealCard);
TARVIK_MAKE_CARD(MakeInstallCard);
#undef TARVIK_MAKE_CARD

// Reads a card back; Number, Override are single out values; Kind[2], StartTime[6], EndTime[6] out.
// Reserve1 and TimeWindow are never touched. A cleared card reads as Kind[0] = 20.
TARVIK_API int16_t ReadCard(int16_t *CardSn, void *Reserve1, int16_t *Number, int16_t *List1, int16_t *List2,
                            int16_t *Targets, int16_t *Override, int16_t *Kind, int16_t *TimeWindow, int16_t *StartTime,
                            int16_t *EndTime);
TARVIK_API int16_t ClearCardData(int16_t *CardSn);
// out[0..3] the hotel code of a system card, out[4] the Mifare sector of the hotel's cards.
TARVIK_API int16_t ReadSystemPas(int16_t *out5);
// [0] in: port number; out: the card's identity (8 elements).
TARVIK_API int16_t M1_ReadSn(int16_t *sn8);
TARVIK_API int16_t TM_ReadSn(int16_t *sn8);

// Hand-held programmer: time (year, month, day, hour, minute, second; the year is reduced by 2000)
// and ten room-number bytes.
TARVIK_API int16_t PDA_SetTime(int16_t *time6);
TARVIK_API int16_t PDA_SetRoomNumber(int16_t *bytes10);

// Opening records from a data card or the hand-held.
TARVIK_API int16_t ReadDataCard(int32_t unused);
TARVIK_API int16_t ReadOneOpenDoorRecord(int16_t *LockNo, void *Reserve2, void *Reserve3, void *Reserve4,
                                         int16_t *Header, int16_t *RecType, int16_t *When, int16_t *CardBytes);
TARVIK_API int16_t MF_EraseA1208Eep(void);

// Two-key triple DES over the low bytes of data[0..length % 256 - 1]; direction 0 = encrypt.
TARVIK_API int16_t Des2(int16_t *data, int16_t length, int16_t direction);

// Mifare sector protection and shared data (arrays as described per export).
TARVIK_API int16_t M1EncryptCard(int16_t *args);
TARVIK_API int16_t M1RestoreCard(int16_t *args);
TARVIK_API int16_t M1EncryptCard_fx(int16_t *args);
TARVIK_API int16_t M1RestoreCard_fx(int16_t *args);
TARVIK_API int16_t M1EncodeClientCard(int16_t *args);
TARVIK_API int16_t M1ReadCommonData(int16_t *record48);
TARVIK_API int16_t M1WriteCommonData(int16_t *record48);

// The card readers of the PC/SC service, for choosing one in the settings ([Config] PcscReader):
// their names, each ended by a newline, into names[0..size - 1] with a closing NUL. The number of
// readers; -2 when the service cannot be reached, -8 for a null or too small buffer, -9 when the
// library was built without the PC/SC back-end.
TARVIK_API int16_t ListReaders(char *names, int16_t size);

TARVIK_API int16_t PMSifEncodeGuestCardData(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f);

#ifdef __cplusplus
}
#endif
