// The check-in and check-out windows take part in the completeness check of the shipped texts.
// They need a lock database.
#include "UserPrompt.h"
#include "WindowCheckDb.h"
#include "WindowRegistry.h"
#include "core/CheckCardForm.h"
#include "core/CommonDoorForm.h"
#include "core/Database.h"
#include "core/GuestLeaveForm.h"
#include "core/GuestQuickInForm.h"
#include "core/LiftForm.h"
#include "core/LockDb.h"
#include "core/ProgramHome.h"
#include "core/RoomListForm.h"
#include "core/Settings.h"

using namespace pardova;

PARDOVA_CHECK_SETUP(pardova::test::openLockDatabase);

PARDOVA_CHECK_WINDOW("GuestQuickIn_Form", [] { return new TGuestQuickIn_Form; });
PARDOVA_CHECK_WINDOW("GuestLeave_Form", [] { return new TGuestLeave_Form; });
PARDOVA_CHECK_WINDOW("CommonDoor_Form", [] { return new TCommonDoor_Form(CommonDoorWords{}); });
PARDOVA_CHECK_WINDOW("Lift_Form", [] { return new TLift_Form; });
PARDOVA_CHECK_WINDOW("RoomList_Form", [] { return new TRoomList_Form; });
PARDOVA_CHECK_WINDOW("CheckCardForm", [] { return new TCheckCardForm; });
