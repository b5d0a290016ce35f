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

private:
    std::unique_ptr<Ui::TRoomType_Form> ui;
};

}  // namespace pardova
