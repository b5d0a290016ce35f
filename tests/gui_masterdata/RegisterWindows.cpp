// The master-data windows, the lock-system settings and the database connection dialog take
// part in the completeness check of the shipped texts. They need a lock database.
#include "UserPrompt.h"
#include "WindowCheckDb.h"
#include "WindowRegistry.h"
#include "core/CdForm.h"
#include "core/Database.h"
#include "core/LockDb.h"
#include "core/MasterDataForms.h"
#include "core/ProgramHome.h"
#include "core/Settings.h"
#include "core/SystemInfoForm.h"

using namespace pardova;

PARDOVA_CHECK_SETUP(pardova::test::openLockDatabase);

PARDOVA_CHECK_WINDOW("RoomType_Form", [] { return new TRoomType_Form; });
PARDOVA_CHECK_WINDOW("BuildingInfo_Form", [] { return new TBuildingInfo_Form; });
PARDOVA_CHECK_WINDOW("GroupInfo_Form", [] { return new TGroupInfo_Form; });
PARDOVA_CHECK_WINDOW("RoomInfo_Form", [] { return new TRoomInfo_Form; });
PARDOVA_CHECK_WINDOW("SystemInfo_Form", [] { return new TSystemInfo_Form; });
PARDOVA_CHECK_WINDOW("CdForm", [] { return new TCdForm; });
