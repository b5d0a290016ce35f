// The lock database that windows checked for their texts need: created in the check's program
// folder and connected, as the start-up does. Registered by each window folder that needs it;
// running it again finds the database open and does nothing more.
#pragma once

#include <QString>

#include "UserPrompt.h"
#include "app/core/Database.h"
#include "app/core/LockDb.h"
#include "app/core/ProgramHome.h"
#include "app/core/Settings.h"

namespace pardova::test {

inline void openLockDatabase(const QString &home) {
    ProgramHome::set(home);
    StderrUserPrompt prompt;
    if (!CreateLockDb(prompt)) return;
    ReadLockSystemInfo(LockSystemInfo);
    if (!dm) dm = new Tdm;
    if (!dm->isOpen()) ConnectLockDb(prompt);
    LockSystemInfo.OperatorID = QStringLiteral("SYSTEM");
}

}  // namespace pardova::test
