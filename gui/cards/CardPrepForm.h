// The card-preparation window: the Mifare cards the hotel buys get the hotel's key, one after
// another as the operator lays them on the encoder, until "Stop"; a card leaving the hotel gets
// the transport key back. The work is done by CardPreparation (app/cards/CardPrep.h). For the
// other lock types the window says that their cards need no preparation.
#pragma once

#include <memory>

#include "app/cards/CardPrep.h"
#include "gui/base/BaseWindow.h"

class QTimer;

namespace Ui {
class TCardPrep_Form;
}

namespace pardova {

class TCardPrep_Form : public BaseDialog {
    Q_OBJECT

public:
    explicit TCardPrep_Form(QWidget *parent = nullptr);
    ~TCardPrep_Form() override;

    // Card calls go through this runner (the busy indicator by default; tests may run them
    // directly).
    void setCardRunner(CardRunner *runner) { runner_ = runner; }
    bool running() const { return running_; }
    const CardPreparation &preparation() const { return prep_; }

    void Prepare_BtClick();
    void Stop_BtClick();
    void Restore_BtClick();

    // How long the window waits between two looks at the encoder.
    static constexpr int PollInterval = 400;

    // Closing the window ends the preparation.
    void done(int result) override;

private:
    enum Message {
        MsgNoPreparation = 0,
        MsgIdle = 1,
        MsgLayCard = 2,
        MsgTakeOff = 3,
        MsgStopped = 4,
        MsgPrepared = 5,  // %s: the card's number
        MsgAlreadyPrepared = 6,
        MsgOtherHotel = 7,
        MsgFailed = 8,  // %s: the card's number, %s: the encoder's answer
        MsgLooking = 9,
        MsgCaption = 10,
        MsgRestoreQuestion = 11,
        MsgRestored = 12,
        MsgAlreadyTransport = 13,
        MsgRestoreOtherHotel = 14,
        MsgNoCard = 15,
        MsgRestoreFailed = 16,  // %s: the encoder's answer
        MsgRestoring = 17,
    };
    // One look at the encoder; the next is planned when the window is still preparing.
    void poll();
    void setRunning(bool on);
    void showFigures();
    void addLine(const QString &text);
    QString resultText(int16_t code) const;

    std::unique_ptr<Ui::TCardPrep_Form> ui;
    CardPreparation prep_;
    QTimer *pollTimer_;
    CardRunner *runner_ = nullptr;
    bool running_ = false;
    bool needed_ = false;
};

// Opens the window modally.
void ShowCardPrepWindow(QWidget *parent);

}  // namespace pardova
