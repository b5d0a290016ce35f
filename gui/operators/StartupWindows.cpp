// The windows of the start-up and of the operators, as the start-up and the main window open them.
#include "gui/operators/StartupWindows.h"

#include <memory>

#include <QPointer>

#include "app/core/Settings.h"
#include "app/operators/Operators.h"
#include "gui/operators/ChangePasswordForm.h"
#include "gui/operators/LogonForm.h"
#include "gui/operators/OperatorForm.h"
#include "gui/operators/WelcomeForm.h"

namespace pardova {

void ShowWelcomeWindow() {
    auto *window = new TWelcomeForm;
    window->exec();
}

void RefreshStoredTitles() {
    // The logon window writes them from its texts as it opens; it is never shown here.
    std::unique_ptr<TLogonForm> titles(new TLogonForm);
    titles->setAttribute(Qt::WA_DeleteOnClose, false);
}

bool ShowLogonWindow(QWidget *parent) {
    auto *window = new TLogonForm(parent);
    if (window->exec() != QDialog::Accepted) return false;
    // Every installation starts with the same seed password: SYSTEM replaces it before anything
    // else. The change refuses the seed password, so an accepted window means it is gone.
    if (!HasSeedPassword(LockSystemInfo.OperatorID)) return true;
    auto *change = new TChangePassword_Form(parent, TChangePassword_Form::Mode::ReplaceSeedPassword);
    return change->exec() == QDialog::Accepted;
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
