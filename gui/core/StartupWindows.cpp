// The windows of the start-up and of the operators, as the start-up and the main window open them.
#include "core/StartupWindows.h"

#include <QPointer>

#include "core/ChangePasswordForm.h"
#include "core/LogonForm.h"
#include "core/OperatorForm.h"
#include "core/WelcomeForm.h"

namespace pardova {

void ShowWelcomeWindow() {
    auto *window = new TWelcomeForm;
    window->exec();
}

bool ShowLogonWindow(QWidget *parent) {
    auto *window = new TLogonForm(parent);
    return window->exec() == QDialog::Accepted;
}

void ShowOperatorsWindow(QWidget *parent) {
    auto *window = new TOperator_Form(parent);
    window->exec();
}

void ShowChangePasswordWindow(QWidget *parent) {
    auto *window = new TChangePassword_Form(parent);
    window->exec();
}

}  // namespace pardova
