// The rights of an operator group: the bit columns of its row in `groups`.
#pragma once

#include <QString>
#include <optional>

namespace pardova {

struct GroupRights {
    bool clientcard = false, timecard = false, emergentcard = false, guestcard = false, floorcard = false,
         districtcard = false, districtcard2 = false, buildingcard = false, longopencard = false, mastercard = false,
         settingcard = false, overridecard = false, datacard = false, checkoutcard = false, checkin = false,
         checkout = false, operatormanage = false, systeminfo = false, roomtype = false, roominfo = false,
         districtinfo = false;
};

// The rights of the group, or nothing when the group has no row (the program then ends).
std::optional<GroupRights> LoadGroupRights(int groupId);

// The rights of the logged-on operator, read afresh: actions check them where they run.
GroupRights CurrentRights();

}  // namespace pardova
