// The check-out window: the guest's card on the encoder closes its stays and is emptied, or
// stays chosen in the list of active stays are closed without a card.
#pragma once

#include <QList>
#include <memory>

#include "app/stays/CheckOut.h"
#include "gui/base/BaseWindow.h"

class QStandardItemModel;

namespace Ui {
class TGuestLeave_Form;
}

namespace pardova {

class TGuestLeave_Form : public BaseDialog {
    Q_OBJECT

public:
    explicit TGuestLeave_Form(QWidget *parent = nullptr);
    ~TGuestLeave_Form() override;

    // Loads the active stays, of the room in Room_Edit when it is not blank.
    void FindGuestInData();
    void CardConfirm_BtClick();
    void NoCardConfirm_BtClick();

private:
    // Widens the window so that the list shows all its columns (within the screen).
    void showEvent(QShowEvent *event) override;
    // The window's messages and titles (messages 4 to 12 are the list's column titles).
    enum Message { MsgNotGuestCard = 1, MsgDoneWithCard = 2, MsgDoneWithoutCard = 3, MsgAlreadyClosed = 13 };
    enum Title { TitleDoneWithCard = 2, TitleDoneWithoutCard = 3 };
    CheckOutTexts texts() const;
    void showCurrent();
    void moveCurrent(int step);  // rows forward (negative: back)

    std::unique_ptr<Ui::TGuestLeave_Form> ui;
    QStandardItemModel *model_;
    QList<ActiveStay> stays_;
};

}  // namespace pardova
