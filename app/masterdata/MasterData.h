// Buildings, room types and guest groups: what the other areas ask of them besides the editing
// windows' table models. (Rooms: app/masterdata/Rooms.h.)
#pragma once

#include <QString>

namespace pardova {

// What GetBuildingID answers for a name no building has.
inline constexpr int NoSuchBuilding = -15;

// building_id of the named building, NoSuchBuilding when there is none; with an empty name the
// number of buildings.
int GetBuildingID(const QString &name);
QString GetBuildingName(int building);

}  // namespace pardova
