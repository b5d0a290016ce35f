// The rooms window: building, floor, number, district, type and state of each room, with the
// automatic room button that adds the next room number. A room number a card cannot carry is
// refused when it is saved, with the reason.
#pragma once

#include <memory>
#include <optional>

#include "app/masterdata/Rooms.h"
#include "gui/masterdata/TableEditor.h"

namespace Ui {
class TRoomInfo_Form;
}  // namespace Ui

namespace pardova {

class TRoomInfo_Form : public MasterDataForm {
    Q_OBJECT
public:
    explicit TRoomInfo_Form(QWidget *parent = nullptr);
    ~TRoomInfo_Form() override;

    void FormCreate();
    void RoomInfo_DsStateChange() { dsStateChange(); }
    void Delete_BtClick() override;
    void Copy_BtClick();
    void RoomInfo_adoAfterInsert();

    CheckedTableModel *RoomInfo_ado() const { return model_; }
    bool insertAllowed() const { return insertAllowed_; }

protected:
    enum Message {
        MsgDuplicate = 4,
        MsgUnknownReference = 5,
        MsgRoomMissing = 6,
        MsgRefused = 7,
        MsgReason = 8,
        MsgEmptyList = 9,
        MsgRoomNumberRule = 10,
        MsgNumber = 11,
        MsgRoomInUse = 12,
        MsgChangedElsewhere = 13,
        MsgDeletedElsewhere = 14,
    };
    RefusalMessages refusalMessages() const override {
        return {MsgDuplicate, MsgUnknownReference, MsgRoomMissing,     MsgRefused,
                MsgReason,    MsgChangedElsewhere, MsgDeletedElsewhere};
    }
    bool checkBeforePost() override;
    int numberMessage() const override { return MsgNumber; }
    // The room `room` has a guest: it may be neither deleted nor renumbered. True when refused
    // (the operator has been told which guest).
    bool refuseRoomInUse(int room);
    // The database refused to delete or renumber the room because a guest checked in to it
    // meanwhile (at another desk): the operator is told which guest, as when it was asked first.
    void showRefusal(const DbError &error) override;
    void beforeAppend() override { insertAllowed_ = true; }
    void afterAppend() override;
    void FormClose() override;

private:
    void fillLookups();
    int storedRoom(int row) const;
    void tellRoomInUse(int room, const QString &guest);

    std::unique_ptr<Ui::TRoomInfo_Form> ui;
    CheckedTableModel *model_;
    // Rows may be created only once the add button was used, or by the automatic room button.
    bool insertAllowed_ = false;
    std::optional<RoomValues> copying_;
    // The stored number of the room being deleted or saved.
    std::optional<int> changing_;
};

}  // namespace pardova
