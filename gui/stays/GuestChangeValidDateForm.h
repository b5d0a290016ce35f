// The stay extension window: the active stays (of one room when one is typed), a new departure,
// and the guest's card encoded again with it.
#pragma once

#include <QList>
#include <memory>

#include "app/stays/StayExtension.h"
#include "gui/base/BaseWindow.h"

class QStandardItemModel;

namespace Ui {
class TGuestChangeValidDate_Form;
}

namespace pardova {

class TGuestChangeValidDate_Form : public BaseDialog {
    Q_OBJECT

public:
    explicit TGuestChangeValidDate_Form(QWidget *parent = nullptr);
    ~TGuestChangeValidDate_Form() override;

    // Loads the active stays, of the room in Room_Edit when it is not blank.
    void FindRoomList();
    // Encodes the guest's card again with the new departure.
    void BitBtn1Click();
    const QList<ExtendableStay> &stays() const { return stays_; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    enum Message {
        MsgNoStay = 0,
        MsgCaption = 1,
        MsgOtherCard = 2,    // %s: the card's kind, %s: its room
        MsgCardBlank = 3,    // the new card failed after the old one was cleared
        MsgNotRecorded = 4,  // %s: the database's words
        MsgStayGone = 5,
        MsgFirstColumn = 6,  // 6 to 18: the list's column titles
        MsgStaffCard = 19,   // a card of no room lies on the encoder; %s: its kind
    };
    void showCurrent();

    std::unique_ptr<Ui::TGuestChangeValidDate_Form> ui;
    QStandardItemModel *model_;
    QList<ExtendableStay> stays_;
};

}  // namespace pardova
