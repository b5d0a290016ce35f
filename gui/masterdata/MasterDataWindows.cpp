/*
 * Each function creates its window with the given parent and runs it modally with exec(). Only the
 * guest groups window gives a result back: the group taken from it when it closed with OK.
 */
#include "gui/masterdata/MasterDataWindows.h"

#include <QPointer>

#include "gui/masterdata/BuildingInfoForm.h"
#include "gui/masterdata/CdForm.h"
#include "gui/masterdata/GroupInfoForm.h"
#include "gui/masterdata/RoomInfoForm.h"
#include "gui/masterdata/RoomTypeForm.h"
#include "gui/masterdata/SystemInfoForm.h"

namespace pardova {

void ShowRoomTypesWindow(QWidget *parent) {
    (new TRoomType_Form(parent))->exec();
}

void ShowBuildingsWindow(QWidget *parent) {
    (new TBuildingInfo_Form(parent))->exec();
}

std::optional<ChosenGroup> ShowGuestGroupsWindow(QWidget *parent) {
    auto *w = new TGroupInfo_Form(parent);
    std::optional<ChosenGroup> chosen;
    // exec() frees the window before it returns: the choice is taken as it closes with OK.
    QObject::connect(w, &QDialog::finished, w, [w, &chosen](int result) {
        // When the window is rejected, chosen stays empty. It also stays empty when the window is
        // accepted with no current row, because chosenGroup is then empty.
        if (result != QDialog::Accepted) return;
        if (const auto group = w->chosenGroup()) chosen = ChosenGroup{group->id, group->name};
    });
    w->exec();
    return chosen;
}

void ShowRoomsWindow(QWidget *parent) {
    (new TRoomInfo_Form(parent))->exec();
}

void ShowSystemSettingsWindow(QWidget *parent) {
    (new TSystemInfo_Form(parent))->exec();
}

void ShowDatabaseConnectionWindow(QWidget *parent) {
    (new TCdForm(parent))->exec();
}

}  // namespace pardova
