// The card service layer every card window goes through: the card parameter block, card times
// and numbers, result messages, the card-issue record, and the stays and records of a card that
// is cleared or overwritten. No widgets: questions and messages go through a Prompt, card calls
// through a CardRunner.
#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <functional>

#include "Tarvik.h"

namespace pardova {

class UserPrompt;

// The card parameter block: what a window fills before a card call and what the card library
// fills when it reads a card. Every element is a signed 16-bit value.
struct TCardInfo {
    int16_t CardSn[9];
    int16_t Reserve1[5];
    int16_t Number;
    int16_t Targets[17];
    int16_t List1[9];
    int16_t List2[5];
    int16_t Kind[9];
    int16_t Override;
    int16_t TimeWindow[5];
    int16_t StartTime[6];
    int16_t EndTime[6];
};

// A cleared block.
TCardInfo ClearedCardInfo();

// Card time: year, month, day, hour, minute (and seconds, used by the time card only).
void DateTimeToCardTime(const QDateTime &when, int16_t time[6]);
// Date and time of a card time with seconds 0; invalid when the values make no date.
QDateTime CardTimeToDateTime(const int16_t time[6]);

// "0A1B2C3D" from CardSn elements 3, 2, 1, 0.
QString CardNumberText(const TCardInfo &info);

void ZeroCardArray(int16_t *array, int highestIndex);

// Card calls of this process in progress: a runner holds a guard while its call runs, so that a
// service sharing the encoder with the windows (the PMS link) can tell that the encoder is taken.
class CardCallGuard {
public:
    CardCallGuard();
    ~CardCallGuard();
    CardCallGuard(const CardCallGuard &) = delete;
    CardCallGuard &operator=(const CardCallGuard &) = delete;
};
// Whether any runner of this process is in a card call now (from any thread).
bool CardCallInProgress();
// Runs one call of the card library on the calling thread, after the one running elsewhere in the
// process has ended: the library and the encoder take one operation at a time, whichever window or
// service asks (a window's call and the PMS link's may come at the same moment).
int16_t CallCardLibraryAlone(const std::function<int16_t()> &call);

// Card calls block until the encoder answers; the program runs them off its window thread while
// it shows a busy indicator, tests and tools run them directly.
class CardRunner {
public:
    virtual ~CardRunner() = default;
    virtual int16_t run(const std::function<int16_t()> &call) = 0;
};
class DirectCardRunner : public CardRunner {
public:
    int16_t run(const std::function<int16_t()> &call) override {
        CardCallGuard guard;
        return CallCardLibraryAlone(call);
    }
};

// The calls of the card library on a block. The library reduces the years of the card times it is
// given; it is given copies, so the block keeps its times as the caller set them.
int16_t CallMakeGuestCard(CardRunner &runner, TCardInfo &info);
// Any of the card library's card-making exports (MakeTimeCard, MakeChiefCard, MakeInstallCard, ...),
// which all take the block's fields in the same order.
using MakeCardExport = int16_t (*)(int16_t *CardSn, void *Reserve1, int16_t Number, int16_t *List1, int16_t *List2,
                                   int16_t *Targets, int16_t Override, int16_t *Kind, int16_t *TimeWindow,
                                   int16_t *StartTime, int16_t *EndTime);
int16_t CallMakeCard(CardRunner &runner, MakeCardExport make, TCardInfo &info);
int16_t CallReadCard(CardRunner &runner, TCardInfo &info);
int16_t CallClearCardData(CardRunner &runner, TCardInfo &info);

// One opening record as the card library gives it from a data card: the lock's number, the
// header (elements 0 and 1 the room's high and low byte), the record type, the time (year, month,
// day, hour, minute) and the bytes 0 to 3 of the card that opened.
struct TOpenDoorRecord {
    int16_t LockNo;
    int16_t Header[6];
    int16_t RecType;
    int16_t When[5];
    int16_t CardBytes[4];
};

// The data-card calls: reading the data card on the encoder (or the hand-held's records), taking
// the next record of what was read (rlDataCardReadOver when there is none) and erasing the data card.
int16_t CallReadDataCard(CardRunner &runner);
int16_t CallReadOneOpenDoorRecord(CardRunner &runner, TOpenDoorRecord &record);
int16_t CallMF_EraseA1208Eep(CardRunner &runner);

// The authorisation card: its five words (the hotel code in 0 to 3, the sector in 4).
int16_t CallReadSystemPas(CardRunner &runner, int16_t words[5]);
// The hand-held programmer: its clock (year, month, day, hour, minute, second; the library
// reduces the year, on a copy), and one record of its memory (address high and low byte, then
// eight bytes).
int16_t CallPdaSetTime(CardRunner &runner, const int16_t time[6]);
int16_t CallPdaSetRoomNumber(CardRunner &runner, const int16_t record[10]);

// The key of a result code in the result message file ("rlCardNotEmpty"; "rlUnKnown" for any
// code outside the table).
QString EncodeResultKey(int code);
// The message for a result code in the given language, from db/EncodeMsg.ini; empty when the
// file, the section or the key is missing.
QString EncodeResultMessage(int code, int languageId);
// Shows that message with the caption "Information" followed by the code ("Information-13").
void ShowEncodeResult(UserPrompt &prompt, int code);

// Texts 1 (a caption) and 2 (a question with one %s for a list of rooms) of the message library
// of the user-interface language, loaded for each text; tests may put another source in its place.
using UnitTextSource = std::function<QString(int number)>;
void SetUnitTextSource(UnitTextSource source);
QString UnitText(int number);

// Appends the card-issue record of a card just issued. Throws DbError when the row cannot be written.
int WriteCardRecord(const TCardInfo &info, const QString &holder, const QString &explanation);
// Closes the card's active stays after asking; false when the operator cancelled.
bool CloseStaysOfCard(UserPrompt &prompt, const TCardInfo &info);
// The two halves of it, for callers that clear the card in between (a card is cleared before its
// stays close, so that a failure or a crash never leaves a working card on a room shown free):
// asks when the card has active stays (true: go on), and closes them (how many were closed; a
// second desk that closed them first leaves none). `checkOut`: each closed stay is a check-out in
// the operator log (a cancelled card is logged by its caller instead).
bool ConfirmClosingStaysOfCard(UserPrompt &prompt, const TCardInfo &info);
int CloseActiveStaysOfCard(const TCardInfo &info, bool checkOut);
// Marks the card's valid issue records revoked; one of them carries the revoke time.
void RevokeCardRecords(const TCardInfo &info);
// Reads the card on the encoder, asks about its stays and clears it; the stays close (when the
// operator agreed) once the card is cleared. A blank card is left alone.
int16_t ReadAndClearCard(UserPrompt &prompt, CardRunner &runner);

// Holder of the card's newest issue record that is not revoked (the record of the card's own
// validity where the card carries one), or empty.
QString GetCardHolder(const TCardInfo &info);

}  // namespace pardova
