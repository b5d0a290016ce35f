// The check-in, check-out and room list windows take part in the completeness check of the shipped texts.
// They need a lock database.
#include "UserPrompt.h"
#include "app/core/Database.h"
#include "app/core/LockDb.h"
#include "app/core/ProgramHome.h"
#include "app/core/Settings.h"
#include "gui/base/WindowRegistry.h"
#include "gui/stays/CheckGuestInRecordForm.h"
#include "gui/stays/GroupCheckInForm.h"
#include "gui/stays/GuestChangeValidDateForm.h"
#include "gui/stays/GuestLeaveForm.h"
#include "gui/stays/GuestQuickInForm.h"
#include "gui/stays/RoomListForm.h"
#include "tests/support/WindowCheckDb.h"

using namespace pardova;

PARDOVA_CHECK_SETUP(pardova::test::openLockDatabase);

PARDOVA_CHECK_WINDOW("GuestQuickIn_Form", [] { return new TGuestQuickIn_Form; });
PARDOVA_CHECK_WINDOW("GuestLeave_Form", [] { return new TGuestLeave_Form; });
PARDOVA_CHECK_WINDOW("GuestChangeValidDate_Form", [] { return new TGuestChangeValidDate_Form; });
PARDOVA_CHECK_WINDOW("RoomList_Form", [] { return new TRoomList_Form; });
PARDOVA_CHECK_WINDOW("GroupCheckIn_Form", [] { return new TGroupCheckIn_Form; });
PARDOVA_CHECK_WINDOW("CheckGuestInRecord_Form", [] { return new TCheckGuestInRecord_Form; });
