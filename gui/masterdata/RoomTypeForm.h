// The room types window: title, guest count and price of each room type.
#pragma once

#include <memory>

#include "gui/masterdata/TableEditor.h"

namespace Ui {
class TRoomType_Form;
}  // namespace Ui

namespace pardova {

class TRoomType_Form : public MasterDataForm {
    Q_OBJECT
public:
    explicit TRoomType_Form(QWidget *parent = nullptr);
    ~TRoomType_Form() override;

    void FormCreate();
    void RoomType_DsStateChange() { dsStateChange(); }
    void Delete_BtClick() override;

protected:
    bool checkBeforePost() override;
    enum Message {
        MsgDuplicate = 6,
        MsgInUse = 7,
        MsgTitleMissing = 8,
        MsgRefused = 9,
        MsgReason = 10,
        MsgNumber = 11
    };
    RefusalMessages refusalMessages() const override {
        return {MsgDuplicate, MsgInUse, MsgTitleMissing, MsgRefused, MsgReason};
    }
    int numberMessage() const override { return MsgNumber; }

private:
    std::unique_ptr<Ui::TRoomType_Form> ui;
};

}  // namespace pardova
