// The logon window: the operator picks an ID and types the password. Shown at start-up and
// again on demand; it ends with Accepted after a successful logon and with Rejected otherwise.
#pragma once

#include <memory>

#include "gui/base/BaseWindow.h"

namespace Ui {
class TLogonForm;
}

namespace pardova {

class TLogonForm : public BaseDialog {
    Q_OBJECT

public:
    explicit TLogonForm(QWidget *parent = nullptr);
    ~TLogonForm() override;

    void FormCreate();
    // Writes the language-dependent titles of the lock database from this window's messages.
    void InitData();
    void Ok_BtClick();

private:
    // The window's messages (3 and up are the titles written into the lock database).
    enum Message { MsgRefused = 0, MsgRefusedCaption = 1 };
    std::unique_ptr<Ui::TLogonForm> ui;
};

}  // namespace pardova
