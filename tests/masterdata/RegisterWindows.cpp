// The master-data windows, the lock-system settings and the database connection dialog take
// part in the completeness check of the shipped texts. They need a lock database.
#include "UserPrompt.h"
#include "app/core/Database.h"
#include "app/core/LockDb.h"
#include "app/core/ProgramHome.h"
#include "app/core/Settings.h"
#include "gui/base/WindowRegistry.h"
#include "gui/masterdata/BuildingInfoForm.h"
#include "gui/masterdata/CdForm.h"
#include "gui/masterdata/GroupInfoForm.h"
#include "gui/masterdata/RoomInfoForm.h"
#include "gui/masterdata/RoomTypeForm.h"
#include "gui/masterdata/SystemInfoForm.h"
#include "tests/support/WindowCheckDb.h"

using namespace pardova;

PARDOVA_CHECK_SETUP(pardova::test::openLockDatabase);

PARDOVA_CHECK_WINDOW("RoomType_Form", [] { return new TRoomType_Form; });
PARDOVA_CHECK_WINDOW("BuildingInfo_Form", [] { return new TBuildingInfo_Form; });
PARDOVA_CHECK_WINDOW("GroupInfo_Form", [] { return new TGroupInfo_Form; });
PARDOVA_CHECK_WINDOW("RoomInfo_Form", [] { return new TRoomInfo_Form; });
PARDOVA_CHECK_WINDOW("SystemInfo_Form", [] { return new TSystemInfo_Form; });
PARDOVA_CHECK_WINDOW("CdForm", [] { return new TCdForm; });
