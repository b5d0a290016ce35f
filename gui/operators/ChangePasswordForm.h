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
    enum class Mode {
        OnRequest,            // from the menu: closing it leaves the password as it is
        ReplaceSeedPassword,  // after a logon with the seed password: a note says why it must change
    };

    explicit TChangePassword_Form(QWidget *parent = nullptr, Mode mode = Mode::OnRequest);
    ~TChangePassword_Form() override;

    void Ok_BtClick();

private:
    enum Message { MsgMismatch = 0, MsgChanged = 1, MsgWrongOldPassword = 2, MsgEmpty = 3, MsgSeedPassword = 4 };
    std::unique_ptr<Ui::TChangePassword_Form> ui;
};

}  // namespace pardova
