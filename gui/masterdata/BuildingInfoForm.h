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

private:
    std::unique_ptr<Ui::TBuildingInfo_Form> ui;
};

}  // namespace pardova
