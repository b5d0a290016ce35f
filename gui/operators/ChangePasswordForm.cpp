/*
 * Shows the change-password dialog for the operator in LockSystemInfo.OperatorID and leaves every
 * check to ChangePassword, which receives the old password and the new one typed twice. Each
 * outcome becomes one message box. Every refusal keeps the dialog open with what was typed, and
 * only Changed ends it with accept(). Mode only decides whether the notice label is visible; both
 * modes close and check the same way.
 */
#include "gui/operators/ChangePasswordForm.h"

#include <QPushButton>

#include "UserPrompt.h"
#include "app/core/Settings.h"
#include "app/operators/Operators.h"
#include "ui_ChangePasswordForm.h"

namespace pardova {

namespace {
// The caption of this window's boxes, the same in every language.
const QString kCaption = QStringLiteral("Message");
}  // namespace

TChangePassword_Form::TChangePassword_Form(QWidget *parent, Mode mode)
    : BaseDialog(parent), ui(std::make_unique<Ui::TChangePassword_Form>()) {
    ui->setupUi(this);
    initLanguage();
    // This is the only place the mode is used; the buttons and the checks are the same in both
    // modes.
    ui->Notice_Label->setVisible(mode == Mode::ReplaceSeedPassword);
    connect(ui->Ok_Bt, &QPushButton::clicked, this, &TChangePassword_Form::Ok_BtClick);
    connect(ui->BitBtn2, &QPushButton::clicked, this, &TChangePassword_Form::close);
}

TChangePassword_Form::~TChangePassword_Form() = default;

void TChangePassword_Form::Ok_BtClick() {
    QString error;
    // error is read only in the Failed case, where the message shows ChangePassword's own reason
    // instead of one of the window's texts.
    switch (ChangePassword(LockSystemInfo.OperatorID, ui->OldPassword_Edit->text(), ui->NewPassword_Edit->text(),
                           ui->RepeatNewPassword_Edit->text(), &error)) {
        // Each refusal returns without accept(), so the fields keep what was typed and the
        // operator can correct it.
        case PasswordChange::Empty:
            windowPrompt().message(kCaption, message(MsgEmpty), UserPrompt::Icon::Error);
            return;
        case PasswordChange::SeedPassword:
            windowPrompt().message(kCaption, message(MsgSeedPassword), UserPrompt::Icon::Error);
            return;
        case PasswordChange::Mismatch:
            windowPrompt().message(kCaption, message(MsgMismatch), UserPrompt::Icon::Error);
            return;
        case PasswordChange::WrongOldPassword:
            windowPrompt().message(kCaption, message(MsgWrongOldPassword), UserPrompt::Icon::Error);
            return;
        case PasswordChange::Failed:
            windowPrompt().message(kCaption, error, UserPrompt::Icon::Error);
            return;
        // The only success path: the operator is told first, then the dialog ends Accepted.
        case PasswordChange::Changed:
            windowPrompt().message(kCaption, message(MsgChanged), UserPrompt::Icon::Information);
            accept();
            return;
    }
}

}  // namespace pardova
