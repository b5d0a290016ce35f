// Ending stays: with the guest's card (its stays are closed and the card emptied), without a card
// (the chosen stays are closed, the card keeps working until its end), or from the room board.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <cstdint>

namespace pardova {

class CardRunner;
class UserPrompt;

// The check-out window's own texts (from the language database).
struct CheckOutTexts {
    QString notGuestCard;          // message 1, text and caption
    QString doneWithCard;          // message 2
    QString doneWithCardTitle;     // dialog title 2
    QString doneWithoutCard;       // message 3, the rooms follow
    QString doneWithoutCardTitle;  // dialog title 3
    QString alreadyClosed;         // message 13: stays another desk closed first; the rooms follow
};

// One active stay of the list.
struct ActiveStay {
    int id = 0;
    int room = 0;
    QString rom;
    QString guestName;
    QString guestId;
    QDateTime guestInTime;
    QDateTime guestLeaveTime;  // expected departure
    QDateTime leaveTime;       // empty while the stay is active
    QString inputUser;
    QDateTime inputTime;
};

class CheckOut {
public:
    // ClearFailed: the card could not be cleared; it still opens its rooms, so its stays stay open.
    enum class Outcome { CheckedOut, ReadFailed, NotGuestCard, Declined, ClearFailed };

    CheckOut(UserPrompt &prompt, CardRunner &runner, CheckOutTexts texts);

    // The active stays, of one room when roomFilter is not blank, in ID order.
    static QList<ActiveStay> activeStays(const QString &roomFilter = {});

    // Reads the card, asks, clears the card and then closes its active stays (one leave time for
    // all). `clearResult` receives the clearing's result when the card was cleared. A card that
    // could not be cleared keeps its stays: it still opens the rooms.
    Outcome withCard(int16_t *clearResult = nullptr);

    // Closes the chosen stays (IDs, in the order chosen) at one moment and tells which rooms;
    // gives the room list. A stay that another desk closed in the meantime is not closed again:
    // the operator is told its room apart. Nothing happens for an empty choice.
    QString withoutCard(const QList<int> &stayIds);

    // Closes every active stay of the rooms chosen on the board; no question, no card.
    static bool fromBoard(const QList<int> &rooms, QString *error = nullptr);

private:
    UserPrompt &prompt_;
    CardRunner &runner_;
    CheckOutTexts texts_;
};

}  // namespace pardova
