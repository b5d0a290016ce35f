// The windows of the start-up and of the operators: welcome, logon, operators, change password.
#pragma once

class QWidget;

namespace pardova {

// The welcome window, shown modally until it closes (after 2 seconds, a click or Esc).
void ShowWelcomeWindow();
// The logon window, modal; true when an operator logged on (LockSystemInfo then names them).
// After a logon with SYSTEM's seed password the change-password window follows: true only once
// the password has been changed; closing it counts as a cancelled logon.
bool ShowLogonWindow(QWidget *parent = nullptr);
void ShowOperatorsWindow(QWidget *parent);
// Writes the titles the logon window keeps in the database (card types, key kinds, room states,
// groups) in the operator's language, as each logon does: for a change of language.
void RefreshStoredTitles();
void ShowChangePasswordWindow(QWidget *parent);

}  // namespace pardova
