// The card issue protocol: no working key card without its record.
//
//   1. Before the card is written, one write transaction checks what must hold (the rooms free,
//      under a lock that makes a second desk wait) and stores a pending issue with everything but
//      the card number. A database that cannot store it (read-only, full, gone) stops the issue
//      before any card exists.
//   2. The card is written.
//   3. One transaction stores the card-issue record, closes the rooms' earlier stays (a loss
//      report), stores the stays and marks the issue done. When it fails the pending issue stays:
//      the card works and the operator is told what is missing; it is finished later from the
//      card on the encoder.
//   A card the encoder refused turns the pending issue into a failed one, kept for the log.
//
// Pending issues are what the operator is shown at start-up and in the card window: cards that
// may have been written but are not recorded.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "app/cards/CardService.h"

namespace pardova {

class UserPrompt;

// What an issue records before its card is written.
struct IssuePlan {
    QString operation;  // what writes the card: "checkin", ...
    int cardType = CardKindGuest;
    QList<int> rooms;  // the rooms the card opens, in card order
    QString holder;    // the card-issue record's holder
    QString explanation;
    QString guestName;
    QString guestId;
    QDateTime start, end;
    int override = 1;
    bool lossReport = false;   // the rooms' earlier stays close when the card is recorded
    bool recordStays = false;  // a stay per room is stored with the card
    QString makeUser;
    int groupId = 0;  // the guest group the stays belong to (a group booking's card), else 0
    // An extension: the active stay whose expected departure moves to `end` (and whose card
    // number becomes the new card's) when the card is recorded.
    std::optional<int> stayId;
    // A card the hotel's PMS asked for: the reservation number and the PMS clerk, kept with the
    // issue, its card-issue record and its stays (empty: none).
    QString reservation;
    QString clerk;
};

enum class IssueState { Pending = 0, Done = 1, Failed = 2 };

// Step 1. `checkUnderLock` runs inside the write transaction, after the rooms' rows are locked; it
// may still change the plan (whether stays are recorded) and returns false to stop (nothing is
// stored then). It must not wait for the operator: the lock holds every other desk. The ID of the
// pending issue, or nothing when the check stopped it. Throws DbError.
std::optional<int> BeginCardIssue(IssuePlan &plan, const std::function<bool(IssuePlan &)> &checkUnderLock);

// Rooms among these that another issue holds: a pending check-in of another desk, or a card
// written and not yet recorded. For the check under the lock.
QList<int> RoomsHeldByPendingIssues(const QList<int> &rooms);

// Step 3: the card `written` (its number in CardSn) is recorded as the pending issue planned it.
// Throws DbError; the issue then stays pending.
void FinishCardIssue(int issueId, const TCardInfo &written);

// The encoder did not write the card: the issue is kept as failed with the reason. Never throws (a
// database that cannot store it leaves the issue pending, which the operator sees).
void FailCardIssue(int issueId, const QString &reason);
// The same, with the encoder's answer as the reason.
void FailCardIssueFor(int issueId, int16_t code);
// Steps 2 and 3 for a card the encoder wrote: recorded as planned. False with the database's
// words when the record failed (the card works; the issue stays pending).
bool RecordWrittenCard(int issueId, const TCardInfo &written, QString *error);

// An issue that is pending: its card may exist without a record.
struct PendingIssue {
    int id = 0;
    QString operation;
    int cardType = 0;
    QList<int> rooms;
    QString holder;
    QDateTime start, end;
    QString makeUser;
    QDateTime inputTime;
};
// Oldest first. Throws DbError.
QList<PendingIssue> PendingCardIssues();

// Finishing a pending issue from the card on the encoder.
enum class PendingCardOutcome {
    Recorded,     // the card is the issue's card: it is recorded now
    Cleared,      // the card was the issue's card and is cleared: the issue is ended as failed
    NotThisCard,  // another card (or a blank one) lies on the encoder: nothing changes
    ReadFailed,   // no card could be read: nothing changes (the result is shown)
};
// Reads the card on the encoder; when it is the issue's card (its kind, rooms and validity),
// records it. Throws DbError.
PendingCardOutcome RecordPendingCard(UserPrompt &prompt, CardRunner &runner, int issueId);
// Reads the card on the encoder; when it is the issue's card, clears it and ends the issue as
// failed. Throws DbError.
PendingCardOutcome ClearPendingCard(UserPrompt &prompt, CardRunner &runner, int issueId);
// The operator ends a pending issue whose card is not at hand (never written, or destroyed): it is
// kept as failed with the reason. Throws DbError.
void AbandonPendingIssue(int issueId, const QString &reason);

// Test hook: called at each step of an issue (after the pending issue is stored, after the card is
// written, after it is recorded). Only tests set it; they stop the process there.
enum class IssueStep { Pending, Written, Recorded };
void SetIssueStepHook(std::function<void(IssueStep)> hook);
void ReachedIssueStep(IssueStep step);

}  // namespace pardova
