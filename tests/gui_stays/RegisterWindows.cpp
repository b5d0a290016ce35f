// The check-in and check-out windows take part in the completeness check of the shipped texts.
// They need a lock database.
#include "UserPrompt.h"
#include "WindowRegistry.h"
#include "core/Database.h"
#include "core/GuestLeaveForm.h"
#include "core/GuestQuickInForm.h"
#include "core/LockDb.h"
#include "core/ProgramHome.h"
#include "core/Settings.h"

using namespace pardova;

PARDOVA_CHECK_SETUP([](const QString &home) {
    ProgramHome::set(home);
    StderrUserPrompt prompt;
    if (!CreateLockDb(prompt)) return;
    ReadLockSystemInfo(LockSystemInfo);
    if (!dm) dm = new Tdm;
    if (!dm->isOpen()) ConnectLockDb(prompt);
});

PARDOVA_CHECK_WINDOW("GuestQuickIn_Form", [] { return new TGuestQuickIn_Form; });
PARDOVA_CHECK_WINDOW("GuestLeave_Form", [] { return new TGuestLeave_Form; });
