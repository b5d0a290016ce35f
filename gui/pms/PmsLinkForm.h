// The PMS link window: the configured host and port, the state of the connection and of the link,
// the records in and out, the requests waiting, the last error, and the last requests of the PMS
// with their answers, all kept up to date while the window is open. Without a configured link it
// says how to configure one.
#pragma once

#include <QPointer>
#include <memory>

#include "gui/base/BaseWindow.h"

namespace Ui {
class TPmsLink_Form;
}

namespace pardova::pms {
class PmsRunner;
}

namespace pardova {

struct PmsExchange;

class TPmsLink_Form : public BaseDialog {
    Q_OBJECT

public:
    // runner: the program's link; nullptr when none is configured.
    explicit TPmsLink_Form(pms::PmsRunner *runner, QWidget *parent = nullptr);
    ~TPmsLink_Form() override;

    void ShowStatus();

private:
    enum Message {
        MsgConnected = 0,
        MsgNotConnected = 1,
        MsgLinkDown = 2,  // to MsgLinkDown + 5: the link states, in the order of kLinkStates
        MsgNotConfigured = 8,
        MsgNone = 9,
    };
    void addExchange(const PmsExchange &exchange);

    std::unique_ptr<Ui::TPmsLink_Form> ui;
    QPointer<pms::PmsRunner> runner_;
};

// The window, modally; runner as for the window.
void ShowPmsLinkWindow(QWidget *parent, pms::PmsRunner *runner);

}  // namespace pardova
