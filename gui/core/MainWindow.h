// The program's main window: created after the logon, the application's main form.
#pragma once

namespace pardova {

// Creates the main window, shows it and runs the message loop until it closes; the exit status.
int RunMainWindow();

}  // namespace pardova
