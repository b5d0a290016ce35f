// The windows of the start-up and of the operators, as the start-up and the main window open them.
#include "gui/operators/StartupWindows.h"

#include <QPointer>

#include "gui/operators/ChangePasswordForm.h"
#include "gui/operators/LogonForm.h"
#include "gui/operators/OperatorForm.h"
#include "gui/operators/WelcomeForm.h"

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
