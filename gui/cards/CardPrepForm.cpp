/*
 * Runs card preparation from a window. When CardsNeedPreparation() is false, the window hides its
 * work area and buttons and only explains. Otherwise "Prepare" starts a chain of single-shot
 * polls. Each poll lets prep_ handle one step at the encoder, adds the outcome to the top of the
 * log and restarts the timer while running_ is set. "Stop" or closing the window (done) ends the
 * chain. Card calls go through runner_ when one is set, otherwise through a BusyCardRunner made
 * for that call. "Restore" asks for confirmation first and reports its outcome in a message box.
 */
#include "gui/cards/CardPrepForm.h"

#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include "UserPrompt.h"
#include "app/core/Settings.h"
#include "gui/base/BusyCardRunner.h"
#include "ui_CardPrepForm.h"

namespace pardova {

TCardPrep_Form::TCardPrep_Form(QWidget *parent)
    : BaseDialog(parent), ui(std::make_unique<Ui::TCardPrep_Form>()), pollTimer_(new QTimer(this)) {
    ui->setupUi(this);
    initLanguage();
    pollTimer_->setObjectName(QStringLiteral("qt_poll_timer"));
    // The timer is single-shot and restarted only at the end of each poll. The next look therefore
    // starts PollInterval after the previous one finished, and a slow card call is never
    // overlapped.
    pollTimer_->setSingleShot(true);
    pollTimer_->setInterval(PollInterval);
    connect(pollTimer_, &QTimer::timeout, this, &TCardPrep_Form::poll);
    connect(ui->Prepare_Bt, &QPushButton::clicked, this, &TCardPrep_Form::Prepare_BtClick);
    connect(ui->Stop_Bt, &QPushButton::clicked, this, &TCardPrep_Form::Stop_BtClick);
    connect(ui->Restore_Bt, &QPushButton::clicked, this, &TCardPrep_Form::Restore_BtClick);
    connect(ui->Close_Bt, &QPushButton::clicked, this, &TCardPrep_Form::close);

    // needed_ is read once. The button handlers and setRunning check it, so the buttons cannot
    // come back on when nothing needs preparing.
    needed_ = CardsNeedPreparation();
    if (!needed_) {
        // Nothing to prepare: the window only says so.
        ui->Explain_Label->setText(message(MsgNoPreparation));
        ui->qt_work->hide();
        for (QPushButton *b : {ui->Prepare_Bt, ui->Stop_Bt, ui->Restore_Bt}) {
            b->setEnabled(false);
            b->hide();
        }
        ui->Close_Bt->setDefault(true);
        // Keeps the width and shrinks the height to what is left once the work area is hidden.
        resize(width(), sizeHint().height());
        return;
    }
    ui->qt_sector_value->setText(QString::number(prep_.sector()));
    ui->qt_status_value->setText(message(MsgIdle));
    showFigures();
    setRunning(false);
}

TCardPrep_Form::~TCardPrep_Form() = default;

void TCardPrep_Form::done(int result) {
    // running_ is cleared along with the timer, so a poll still handling a card when the window
    // closes finds it false and plans no further look.
    running_ = false;
    pollTimer_->stop();
    BaseDialog::done(result);
}

void TCardPrep_Form::setRunning(bool on) {
    running_ = on;
    // Prepare and Restore are off while running, and always off when nothing needs preparing. Stop
    // is on only while running.
    ui->Prepare_Bt->setEnabled(needed_ && !on);
    ui->Restore_Bt->setEnabled(needed_ && !on);
    ui->Stop_Bt->setEnabled(on);
    (on ? ui->Stop_Bt : ui->Prepare_Bt)->setFocus();
}

void TCardPrep_Form::showFigures() {
    ui->qt_prepared_value->setText(QString::number(prep_.prepared()));
    ui->qt_skipped_value->setText(QString::number(prep_.skipped()));
}

void TCardPrep_Form::addLine(const QString &text) {
    // Row 0, so the newest line is always on top.
    ui->qt_log->insertItem(0, text);
}

QString TCardPrep_Form::resultText(int16_t code) const {
    const QString text = EncodeResultMessage(code, LockSystemInfo.LanguageID);
    // Uses the message for the current language, or the code's key when that message is empty,
    // followed by the code in brackets; code 5 ends in " (5)".
    return (text.isEmpty() ? EncodeResultKey(code) : text) + QStringLiteral(" (%1)").arg(code);
}

void TCardPrep_Form::Prepare_BtClick() {
    if (!needed_ || running_) return;
    prep_.restart();
    setRunning(true);
    ui->qt_status_value->setText(message(MsgLayCard));
    // The first look happens at once instead of after PollInterval.
    poll();
}

void TCardPrep_Form::Stop_BtClick() {
    pollTimer_->stop();
    setRunning(false);
    ui->qt_status_value->setText(message(MsgStopped));
}

void TCardPrep_Form::poll() {
    // A timeout that was already queued when Stop was clicked or the window closed does nothing.
    if (!running_) return;
    BusyCardRunner busy(this, message(MsgLooking));
    // The busy runner lives only for this one poll; it is used when no runner_ was set.
    const PrepStep step = prep_.step(runner_ ? *runner_ : static_cast<CardRunner &>(busy));
    switch (step.outcome) {
        case PrepOutcome::NoCard:
            ui->qt_status_value->setText(message(MsgLayCard));
            break;
        case PrepOutcome::SameCard:
            break;
        case PrepOutcome::Prepared:
            addLine(FillMessage(message(MsgPrepared), {step.card}));
            break;
        case PrepOutcome::AlreadyPrepared:
            addLine(FillMessage(message(MsgAlreadyPrepared), {step.card}));
            break;
        case PrepOutcome::OtherHotel:
            addLine(FillMessage(message(MsgOtherHotel), {step.card}));
            break;
        case PrepOutcome::Failed:
            addLine(FillMessage(message(MsgFailed), {step.card, resultText(step.code)}));
            break;
    }
    // Every outcome other than NoCard, SameCard included, asks for the card to be taken off;
    // NoCard keeps asking for a card.
    if (step.outcome != PrepOutcome::NoCard) ui->qt_status_value->setText(message(MsgTakeOff));
    showFigures();
    // Stop may have been clicked while the card was being handled; then nothing more is planned.
    if (running_) pollTimer_->start();
}

void TCardPrep_Form::Restore_BtClick() {
    // Refused while preparing, so restoring and the poll chain never use the encoder at the same
    // time.
    if (!needed_ || running_) return;
    UserPrompt &prompt = windowPrompt();
    const QString caption = message(MsgCaption);
    if (!prompt.okCancel(caption, message(MsgRestoreQuestion), UserPrompt::Icon::Warning)) return;
    BusyCardRunner busy(this, message(MsgRestoring));
    const RestoreResult result =
        RestoreCardToTransportKey(runner_ ? *runner_ : static_cast<CardRunner &>(busy), prep_.sector());
    switch (result.outcome) {
        case RestoreOutcome::Restored:
            prompt.message(caption, message(MsgRestored), UserPrompt::Icon::Information);
            return;
        case RestoreOutcome::AlreadyTransport:
            prompt.message(caption, message(MsgAlreadyTransport), UserPrompt::Icon::Information);
            return;
        case RestoreOutcome::OtherHotel:
            prompt.message(caption, message(MsgRestoreOtherHotel), UserPrompt::Icon::Error);
            return;
        case RestoreOutcome::NoCard:
            prompt.message(caption, message(MsgNoCard), UserPrompt::Icon::Error);
            return;
        case RestoreOutcome::Failed:
            // Only the failure message carries the encoder's answer, made readable by resultText.
            prompt.message(caption, FillMessage(message(MsgRestoreFailed), {resultText(result.code)}),
                           UserPrompt::Icon::Error);
            return;
    }
}

void ShowCardPrepWindow(QWidget *parent) {
    auto *window = new TCardPrep_Form(parent);
    window->exec();
}

}  // namespace pardova
