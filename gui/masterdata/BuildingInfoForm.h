// The buildings window: number and name of each building (its description is kept, not shown).
#pragma once

#include <memory>

#include "gui/masterdata/TableEditor.h"

namespace Ui {
class TBuildingInfo_Form;
}  // namespace Ui

namespace pardova {

class TBuildingInfo_Form : public MasterDataForm {
    Q_OBJECT
public:
    explicit TBuildingInfo_Form(QWidget *parent = nullptr);
    ~TBuildingInfo_Form() override;

    void FormCreate();
    void RoomType_DsStateChange() { dsStateChange(); }
    void Delete_BtClick() override;

protected:
    enum Message {
        MsgDuplicate = 6,
        MsgInUse = 7,
        MsgNumberMissing = 8,
        MsgRefused = 9,
        MsgReason = 10,
        MsgNumber = 11
    };
    RefusalMessages refusalMessages() const override {
        return {MsgDuplicate, MsgInUse, MsgNumberMissing, MsgRefused, MsgReason};
    }
    int numberMessage() const override { return MsgNumber; }

private:
    std::unique_ptr<Ui::TBuildingInfo_Form> ui;
};

}  // namespace pardova
