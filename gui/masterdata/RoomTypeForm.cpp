/*
 * Sets up the room types editor on the data module's room type table, keyed by ID. Title, guest
 * count (0 to 999) and price (0 to 999999999999) are edited through fields and the shared buttons.
 * A save stops before it reaches the table when the title is empty, and a delete asks the operator
 * first.
 */
#include "gui/masterdata/RoomTypeForm.h"

#include <QLineEdit>

#include "UserPrompt.h"
#include "app/core/Database.h"
#include "ui_RoomTypeForm.h"

namespace pardova {

TRoomType_Form::TRoomType_Form(QWidget *parent) : MasterDataForm(parent), ui(std::make_unique<Ui::TRoomType_Form>()) {
    ui->setupUi(this);
    setFixedSize(size().expandedTo(minimumSizeHint()));
    build(new TableEditor(dm->RoomType_ado(), ui->RoomType_DBGrid, QStringLiteral("ID"), true, this),
          {{"title", QStringLiteral("客房类型"), 206},
           {"guest_count", QStringLiteral("人数"), 41},
           {"price", QStringLiteral("房价"), 103}},
          {{ui->Title_DBEdit, "title"},
           {ui->GuestCount_DBEdit, "guest_count", NumberRule{false, 0, 999}},
           {ui->Price_DBEdit, "price", NumberRule{true, 0, 999999999999.0}}},
          {ui->AddandPost_Bt, ui->EditandCancel_Bt, ui->Delete_Bt, ui->Close_Bt}, {"保存", "取消", "添加", "编辑"});
    FormCreate();
}

TRoomType_Form::~TRoomType_Form() = default;

void TRoomType_Form::FormCreate() {
    createForm();
}

bool TRoomType_Form::checkBeforePost() {
    // The data module refuses a room type without a title; say so in the operator's words.
    if (!ui->Title_DBEdit->text().isEmpty()) return true;
    windowPrompt().message(QString(), message(MsgMissing), UserPrompt::Icon::Error);
    ui->Title_DBEdit->setFocus();
    return false;
}

void TRoomType_Form::Delete_BtClick() {
    // Nothing is asked when there is no current row.
    if (editor_->currentRow() < 0) return;
    if (!askDelete(UserPrompt::Icon::Error)) return;
    editor_->removeCurrent();
}

}  // namespace pardova
