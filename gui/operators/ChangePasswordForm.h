// The change-password window: the logged-on operator types the current password and the new
// one twice.
#pragma once

#include <memory>

#include "gui/base/BaseWindow.h"

namespace Ui {
class TChangePassword_Form;
}

namespace pardova {

class TChangePassword_Form : public BaseDialog {
    Q_OBJECT

public:
    explicit TChangePassword_Form(QWidget *parent = nullptr);
    ~TChangePassword_Form() override;

    void Ok_BtClick();

private:
    enum Message { MsgMismatch = 0, MsgChanged = 1, MsgWrongOldPassword = 2 };
    std::unique_ptr<Ui::TChangePassword_Form> ui;
};

}  // namespace pardova
