// Placeholder until the start-up windows are built: no welcome window, and no logon.
#include "core/StartupWindows.h"

namespace pardova {

void ShowWelcomeWindow() {}
bool ShowLogonWindow(QWidget *) {
    return false;
}
void ShowOperatorsWindow(QWidget *) {}
void ShowChangePasswordWindow(QWidget *) {}

}  // namespace pardova
