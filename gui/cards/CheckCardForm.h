// The card window: reads whatever card lies on the encoder and shows what it carries, and
// cancels a card (its stays checked out, the card and its common data cleared, its issue
// records revoked). The work is done by the card-reading logic; card calls run under a busy
// indicator.
#pragma once

#include <memory>

#include "app/cards/CommonDoors.h"
#include "gui/base/BaseWindow.h"

namespace Ui {
class TCheckCardForm;
}

namespace pardova {

struct CardReadout;

class TCheckCardForm : public BaseDialog {
    Q_OBJECT

public:
    explicit TCheckCardForm(QWidget *parent = nullptr);
    ~TCheckCardForm() override;

    // The door words of the card read last (zero before a read and after closing).
    const CommonDoorWords &commonDoors() const { return commonDoors_; }

    void ReadCard_BtClick();
    void Register_BtClick();
    void CommonDoor_BtClick();
    void CardType_EditChange();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void showCard(const CardReadout &card);

    std::unique_ptr<Ui::TCheckCardForm> ui;
    CommonDoorWords commonDoors_;
};

// Opens the card window modally.
void ShowCardWindow(QWidget *parent);

}  // namespace pardova
