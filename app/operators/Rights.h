// The rights of an operator group: the bit columns of its row in `groups`.
//
// Besides the card kinds, check-in and check-out: operatormanage the operators window;
// backuprestore the backup and the restore of the lock database; masterdata buildings, room
// types, rooms, guest groups, the names of the common doors and the default common doors;
// locksettings the lock-system settings and the database connection dialog; cardprep preparing
// the cards the hotel buys; simulator the simulated encoder's panel; operatorlog the operator log
// window (the administrators' alone unless granted). systeminfo, roomtype,
// roominfo and districtinfo are kept for the groups that have them but govern no window.
#pragma once

#include <QString>
#include <optional>

namespace pardova {

struct GroupRights {
    bool clientcard = false, timecard = false, emergentcard = false, guestcard = false, floorcard = false,
         districtcard = false, districtcard2 = false, buildingcard = false, longopencard = false, mastercard = false,
         settingcard = false, overridecard = false, datacard = false, checkoutcard = false, checkin = false,
         checkout = false, operatormanage = false, systeminfo = false, roomtype = false, roominfo = false,
         districtinfo = false, backuprestore = false, masterdata = false, locksettings = false, cardprep = false,
         simulator = false, operatorlog = false;
};

// The rights of the group, or nothing when the group has no row (the program then ends).
std::optional<GroupRights> LoadGroupRights(int groupId);

// The rights of the logged-on operator, read afresh: actions check them where they run.
GroupRights CurrentRights();

}  // namespace pardova
