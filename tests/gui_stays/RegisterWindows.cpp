// The check-in and check-out windows take part in the completeness check of the shipped texts.
// They need a lock database.
#include "UserPrompt.h"
#include "WindowCheckDb.h"
#include "WindowRegistry.h"
#include "core/Database.h"
#include "core/GuestLeaveForm.h"
#include "core/GuestQuickInForm.h"
#include "core/LockDb.h"
#include "core/ProgramHome.h"
#include "core/Settings.h"

using namespace pardova;

PARDOVA_CHECK_SETUP(pardova::test::openLockDatabase);

PARDOVA_CHECK_WINDOW("GuestQuickIn_Form", [] { return new TGuestQuickIn_Form; });
PARDOVA_CHECK_WINDOW("GuestLeave_Form", [] { return new TGuestLeave_Form; });
