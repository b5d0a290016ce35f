// The windows of the start-up and of the operators: welcome, logon, operators, change password.
#pragma once

class QWidget;

namespace pardova {

// The welcome window, shown modally until it closes (after 2 seconds, a click or Esc).
void ShowWelcomeWindow();
// The logon window, modal; true when an operator logged on (LockSystemInfo then names them).
bool ShowLogonWindow(QWidget *parent = nullptr);
void ShowOperatorsWindow(QWidget *parent);
void ShowChangePasswordWindow(QWidget *parent);

}  // namespace pardova
