// Reading any card into what the card window shows, and cancelling a card: its stays closed,
// the card and its common data cleared, its issue records revoked.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

#include "app/cards/CardService.h"
#include "app/cards/CommonDoors.h"
#include "app/core/Settings.h"

namespace pardova {

class UserPrompt;

// What a card carries, as the card window shows it.
struct CardReadout {
    TCardInfo info;  // the block as read
    int kind = 0;    // 1 to 15, 20 for a blank card
    QString rom;
    QString holder;
    QString typeTitle;            // empty for a blank card or a type without a cardtype row
    QDateTime start;              // with seconds for a time card; invalid when the card has no start
    QDateTime end;                // invalid when the card has no end
    std::optional<int> override;  // 0 the loss report applies, 1 it does not; none for a blank card
    QString buildingLabel;        // "Building:" or "Group:" where the kind says, else empty
    QString building;
    QString floor;
    QList<int> rooms;
    CommonDoorWords commonDoors;  // Targets elements 8 to 12
    bool commonDoorsEnabled = false;
    // Cancelling is offered once a card of a known type was read.
    bool canCancel() const { return !typeTitle.isEmpty(); }
};

// C_Title of the card type, empty when there is no such row.
QString GetCardTypeTitle(int kind);

// Reads the card on the encoder; a failure is shown and gives nothing.
std::optional<CardReadout> ReadCardForView(UserPrompt &prompt, CardRunner &runner,
                                           const TLockSystemInfo &settings = LockSystemInfo);

// Cancels the card on the encoder after asking (question text and caption are the window's
// messages 0 and 1). False when the operator declined (either question), or reading or clearing
// failed (the result has been shown). The card is cleared first; its stays close and its issue
// records are revoked in one transaction once it opens nothing any more. The caller reads the card
// again to show it as it now is.
bool CancelCard(UserPrompt &prompt, CardRunner &runner, const QString &question, const QString &caption);

}  // namespace pardova
