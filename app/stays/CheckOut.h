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
    enum class Outcome { CheckedOut, ReadFailed, NotGuestCard, Declined };

    CheckOut(UserPrompt &prompt, CardRunner &runner, CheckOutTexts texts);

    // The active stays, of one room when roomFilter is not blank, in ID order.
    static QList<ActiveStay> activeStays(const QString &roomFilter = {});

    // Reads the card, closes its active stays after asking (one leave time for all) and clears
    // the card. `clearResult` receives the clearing's result when the card was cleared.
    Outcome withCard(int16_t *clearResult = nullptr);

    // Closes the chosen stays (IDs, in the order chosen) at one moment and tells which rooms;
    // gives the room list. Nothing happens for an empty choice.
    QString withoutCard(const QList<int> &stayIds);

    // Closes every active stay of the rooms chosen on the board; no question, no card.
    static bool fromBoard(const QList<int> &rooms, QString *error = nullptr);

private:
    UserPrompt &prompt_;
    CardRunner &runner_;
    CheckOutTexts texts_;
};

}  // namespace pardova
