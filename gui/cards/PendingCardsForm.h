// The cards written but not recorded: card issues a desk began and did not finish (it stopped
// between writing a card and recording it, or the database refused the record). The operator lays
// the card on the encoder and records it, or clears it, or ends an issue whose card was never
// written or is destroyed. Opened from the card window, and at start-up when there are any.
#pragma once

#include <QList>
#include <memory>

#include "app/cards/CardIssue.h"
#include "gui/base/BaseWindow.h"

class QStandardItemModel;

namespace Ui {
class TPendingCards_Form;
}

namespace pardova {

class TPendingCards_Form : public BaseDialog {
    Q_OBJECT

public:
    explicit TPendingCards_Form(QWidget *parent = nullptr);
    ~TPendingCards_Form() override;

    void Record_BtClick();
    void ClearCard_BtClick();
    void End_BtClick();
    // Reads the pending issues anew.
    void refresh();
    const QList<PendingIssue> &issues() const { return issues_; }

private:
    enum Message {
        MsgBegun = 0,  // 0 to 5: the list's column titles
        MsgOperator = 1,
        MsgCard = 2,
        MsgRooms = 3,
        MsgGuest = 4,
        MsgValidUntil = 5,
        MsgNotThisCard = 6,
        MsgRecorded = 7,
        MsgCleared = 8,
        MsgEndQuestion = 9,
        MsgEndReason = 10,
    };
    int currentIssue() const;
    void showOutcome(PendingCardOutcome outcome);
    // Runs what the button asks on the current issue with the card on the encoder.
    void withCardOnEncoder(PendingCardOutcome (*act)(UserPrompt &, CardRunner &, int));

    std::unique_ptr<Ui::TPendingCards_Form> ui;
    QStandardItemModel *model_;
    QList<PendingIssue> issues_;
};

// Opens the window modally.
void ShowPendingCardsWindow(QWidget *parent);
// At start-up: when cards were written but not recorded, tells the operator so and opens the
// window. The notice's texts are the window's own.
void OfferPendingCards(QWidget *parent);

}  // namespace pardova
