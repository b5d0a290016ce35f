// The program's start-up order. The windows plug in through hooks, so the same sequence runs
// in the program, in the command-line tools (without windows) and in tests.
//
//  1. application object (the caller)          6. LoadSystemInfo: settings record, EncodeInit
//  2. data module                              7. ConnectLockDb (its result is not examined)
//  3. language database check                  8. welcome window
//  4. CreateLockDb (false ends the program)    9. logon (cancel ends the program)
//  5. LogonSequence: steps 6 to 9             10. main window (the caller)
#pragma once

#include <functional>

namespace pardova {

class UserPrompt;

struct StartupHooks {
    std::function<void()> checkLanguageDb;       // step 3 (default: the language database of the program folder)
    std::function<void()> showConnectionDialog;  // step 4, when the server cannot be reached or the
                                                 // database file is not a lock database
    std::function<void()> welcome;               // step 8
    std::function<bool()> logon;                 // step 9: true when the operator logged on
};

enum class StartupResult { LoggedOn, LockDbFailed, LogonCancelled };

// Steps 2 to 4: the data module, the language database, the lock database.
bool PrepareDatabases(UserPrompt &prompt, const StartupHooks &hooks);

// Step 6: fills LockSystemInfo from the settings file, marks it loaded and hands the settings
// file to the card library. Always true.
bool LoadSystemInfo();

// Steps 6 to 9; true when the operator logged on.
bool LogonSequence(UserPrompt &prompt, const StartupHooks &hooks);

// Steps 2 to 9.
StartupResult RunStartup(UserPrompt &prompt, const StartupHooks &hooks);

}  // namespace pardova
