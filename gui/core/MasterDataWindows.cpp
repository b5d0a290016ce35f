/*
 * Opens each master-data and connection window modally and returns when it closes; only the guest
 * groups window hands back a result.
 */
#include "core/MasterDataWindows.h"

#include <QPointer>

#include "core/CdForm.h"
#include "core/MasterDataForms.h"
#include "core/SystemInfoForm.h"

namespace pardova {

void ShowRoomTypesWindow(QWidget *parent) {
    (new TRoomType_Form(parent))->exec();
}

void ShowBuildingsWindow(QWidget *parent) {
    (new TBuildingInfo_Form(parent))->exec();
}

std::optional<ChosenGroup> ShowGuestGroupsWindow(QWidget *parent) {
    // The QPointer becomes null if the window was deleted during exec. So a group is read only
    // from a live, accepted window, and a window closed without a current row still gives none.
    QPointer<TGroupInfo_Form> w = new TGroupInfo_Form(parent);
    const int result = w->exec();
    if (!w || result != QDialog::Accepted) return std::nullopt;
    const auto group = w->chosenGroup();
    if (!group) return std::nullopt;
    return ChosenGroup{group->id, group->name};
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
