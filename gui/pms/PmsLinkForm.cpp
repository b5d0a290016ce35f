/*
 * Shows one PMS runner's settings, live status and request history in a modal dialog. The
 * constructor fills the host, port and log fields once. It then connects the runner's changed
 * signal to ShowStatus and the runner's PmsHistory to addExchange. Exchanges already in the
 * history are replayed first, so the list starts with what came before the window opened. Without
 * a runner, only the not-configured text is shown.
 */
#include "gui/pms/PmsLinkForm.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <algorithm>
#include <iterator>

#include "app/core/ProgramHome.h"
#include "app/pms/PmsRunner.h"
#include "gui/pms/PmsHistory.h"
#include "ui_PmsLinkForm.h"

namespace pardova {

namespace {

// The runner's names of the link states, in the order of their messages.
const char *const kLinkStates[] = {"down", "waiting for start", "starting", "alive", "probing", "ending"};

}  // namespace

TPmsLink_Form::TPmsLink_Form(pms::PmsRunner *runner, QWidget *parent)
    : BaseDialog(parent), ui(std::make_unique<Ui::TPmsLink_Form>()), runner_(runner) {
    ui->setupUi(this);
    initLanguage();
    QHeaderView *header = ui->Requests_List->header();
    header->setStretchLastSection(true);
    header->setSectionResizeMode(QHeaderView::Interactive);
    connect(ui->Close_Bt, &QPushButton::clicked, this, &QDialog::accept);

    // With no runner, both group boxes are hidden and the window shrinks to the message naming the
    // settings file; ShowStatus then returns at once.
    if (!runner_) {
        ui->qt_not_configured->setText(FillMessage(message(MsgNotConfigured), {ProgramHome::settingsPath()}));
        ui->Link_GB->hide();
        ui->Requests_GB->hide();
        // A line length that reads well, whatever the language.
        ui->qt_not_configured->setMinimumWidth(480);
        adjustSize();
        return;
    }
    ui->qt_not_configured->hide();
    const pms::PmsSettings &settings = runner_->settings();
    ui->qt_host_value->setText(settings.host);
    ui->qt_port_value->setText(QString::number(settings.port));
    ui->qt_log_file_value->setText(runner_->logPath());
    connect(runner_, &pms::PmsRunner::changed, this, &TPmsLink_Form::ShowStatus);

    // of() creates the history if the runner has none yet, and the list then starts empty.
    PmsHistory *history = PmsHistory::of(runner_);
    for (const PmsExchange &e : history->exchanges())
        addExchange(e);
    // Each added() means the newest exchange is back(), and addExchange puts it on top.
    connect(history, &PmsHistory::added, this, [this, history] { addExchange(history->exchanges().back()); });
    // The time, record, room and status columns fit a sample; the text takes the rest.
    const QFontMetrics metrics(ui->Requests_List->font());
    const QString samples[] = {QStringLiteral("00:00:00"), QStringLiteral("KR"), QStringLiteral("00000000"),
                               QStringLiteral("OK")};
    for (int c = 0; c < 4; ++c) {
        // A column gets the sample's width plus 24 pixels of room, or the header's own size hint
        // when that is wider.
        const int wanted = std::max(metrics.horizontalAdvance(samples[c]) + 24, header->sectionSizeHint(c));
        ui->Requests_List->setColumnWidth(c, wanted);
    }
    ShowStatus();
}

TPmsLink_Form::~TPmsLink_Form() = default;

void TPmsLink_Form::ShowStatus() {
    // runner_ is a QPointer, so this check also covers a runner destroyed while the window is
    // open.
    if (!runner_) return;
    const pms::PmsStatus s = runner_->status();
    ui->qt_connection_value->setText(message(s.connected ? MsgConnected : MsgNotConnected));
    QString state = s.linkState;
    // A known state name becomes the message at MsgLinkDown plus its index; "alive", at index 3,
    // becomes message 5. An unknown name is shown as the runner gives it.
    for (int i = 0; i < int(std::size(kLinkStates)); ++i)
        if (s.linkState == QLatin1String(kLinkStates[i])) state = message(MsgLinkDown + i);
    ui->qt_link_state_value->setText(state);
    ui->qt_records_in_value->setText(QString::number(s.recordsIn));
    ui->qt_records_out_value->setText(QString::number(s.recordsOut));
    ui->qt_queued_value->setText(QString::number(s.queued));
    ui->qt_last_error_value->setText(s.lastError.isEmpty() ? message(MsgNone) : s.lastError);
}

void TPmsLink_Form::addExchange(const PmsExchange &exchange) {
    // The newest on top.
    auto *item = new QTreeWidgetItem(QStringList{exchange.time.toString(QStringLiteral("HH:mm:ss")), exchange.record,
                                                 exchange.room, exchange.status, exchange.text});
    item->setToolTip(0, exchange.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    item->setToolTip(4, exchange.text);
    ui->Requests_List->insertTopLevelItem(0, item);
    // The list keeps the history's limit: past kKept rows, the bottom rows, which are the oldest,
    // are deleted.
    while (ui->Requests_List->topLevelItemCount() > int(PmsHistory::kKept))
        delete ui->Requests_List->takeTopLevelItem(ui->Requests_List->topLevelItemCount() - 1);
}

void ShowPmsLinkWindow(QWidget *parent, pms::PmsRunner *runner) {
    (new TPmsLink_Form(runner, parent))->exec();
}

}  // namespace pardova
