// The room list: every room with its building, floor, type and current guest, filtered by type,
// building, floor and occupancy. The main window opens it to look rooms up; the check-in
// windows open it to pick rooms and read the chosen rows after it closed with OK.
#pragma once

#include <QList>
#include <memory>

#include "app/stays/RoomList.h"
#include "gui/base/BaseWindow.h"

class QModelIndex;
class QStandardItemModel;

namespace Ui {
class TRoomList_Form;
}

namespace pardova {

class TRoomList_Form : public BaseDialog {
    Q_OBJECT

public:
    explicit TRoomList_Form(QWidget *parent = nullptr);
    ~TRoomList_Form() override;

    // The rooms of the selected rows, in the order of the grid's selection list.
    QList<int> selectedRooms() const;
    // The room of the current row; -1 when the list has no current row.
    int currentRoom() const;

    // Find rooms with the filters as they are set; on a database error the list stays as it was.
    void FindRoomList();
    void Query_BtClick();
    void Confirm_BtClick();
    void RoomInfo_DBGridDblClick(const QModelIndex &index);

private:
    void FormCreate();
    void fillFilters(const RoomListChoices &choices);
    RoomListFilter filter() const;
    void showCurrent();

    std::unique_ptr<Ui::TRoomList_Form> ui;
    QStandardItemModel *model_;
    RoomListChoices choices_;
    QList<RoomListRow> rows_;
};

}  // namespace pardova
