/*
 * Lists the card-issue records for a date range and an optional card type, for browsing or for
 * choosing a card. The constructor fills the type box, connects the filter controls and runs the
 * first query. Each query (Check_BtClick) replaces rows_ and the model's rows together, so a grid
 * row index is also an index into rows_; currentRom() and showPosition() rely on this.
 * ChooseIssuedCard puts the window in Select mode, where a double click accepts, and reads the
 * current row's card number when the window is accepted.
 */
#include "gui/cards/CardIssueRecordForm.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>

#include "Print.h"
#include "app/core/Settings.h"
#include "gui/base/ErrorMessage.h"
#include "gui/base/Fields.h"
#include "ui_CardIssueRecordForm.h"

namespace pardova {

namespace {
// The list's built-in column titles, in the order of CardIssueColumns().
const char *const kTitles[] = {"卡种类",   "卡号",     "持卡者",   "制卡者", "客房",
                               "制卡时间", "起始时间", "结束时间", "摘要"};
}  // namespace

TMC_R_From::TMC_R_From(QWidget *parent)
    : BaseDialog(parent),
      ui(std::make_unique<Ui::TMC_R_From>()),
      model_(new RecordTableModel(CardIssueColumns(), this)),
      position_(new QLabel(this)) {
    ui->setupUi(this);
    // Titles are set by column index, so kTitles must keep the column order of CardIssueColumns();
    // otherwise headings land over the wrong columns.
    for (int c = 0; c < int(std::size(kTitles)); ++c)
        model_->setHeaderData(c, Qt::Horizontal, QString::fromUtf8(kTitles[c]));
    ui->DBGrid1->setModel(model_);
    initLanguage();
    setCaptureTexts([this] {
        return CaptureTexts{message(MsgCaptureWarning), message(MsgCaptureWarning), message(MsgCapturePrompt),
                            message(MsgCapturePrompt)};
    });

    ui->DBGrid1->horizontalHeader()->setStretchLastSection(true);
    ui->DBGrid1->setWordWrap(false);
    // The status bar's panels: the position in the list, then two the window leaves empty.
    position_->setObjectName(QStringLiteral("qt_position_panel"));
    position_->setMinimumWidth(200);
    ui->StatusBar1->addWidget(position_);
    for (int width : {200, 50}) {
        auto *panel = new QLabel(this);
        panel->setMinimumWidth(width);
        ui->StatusBar1->addWidget(panel);
    }
    ui->StatusBar1->setSizeGripEnabled(false);
    // Both date boxes start at today, so the first query covers only the current day.
    const QDate today = QDate::currentDate();
    for (QDateEdit *d : {ui->DateStart_Dtp, ui->DateEnd_Dtp}) {
        ShowLongDates(d);
        d->setDate(today);
    }
    try {
        ui->CardType_CB->addItems(CardTypeTitles());
    } catch (const DbError &e) {
        ShowDbError(this, e);
    }
    // The all-types entry is appended after the database titles, so it is always last, even when
    // reading the types failed and it is the only entry. Selecting it makes the first query use no
    // type filter.
    ui->CardType_CB->addItem(message(MsgAllTypes));
    ui->CardType_CB->setCurrentIndex(ui->CardType_CB->count() - 1);

    // The box is filled before these connections are made, so filling it runs no query; the
    // constructor runs the first query itself at the end.
    connect(ui->CardType_CB, &QComboBox::currentIndexChanged, this, &TMC_R_From::Check_BtClick);
    connect(ui->Check_Bt, &QPushButton::clicked, this, &TMC_R_From::Check_BtClick);
    connect(ui->Button1, &QPushButton::clicked, this, &TMC_R_From::Button1Click);
    connect(ui->BitBtn2, &QPushButton::clicked, this, &TMC_R_From::accept);
    connect(ui->DBGrid1, &QTableView::doubleClicked, this, [this] {
        if (mode_ == Select) accept();
    });
    // setModel gives the grid a new selection model, so this connection must come after the model
    // is set.
    connect(ui->DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &TMC_R_From::showPosition);
    Check_BtClick();
}

TMC_R_From::~TMC_R_From() = default;

QString TMC_R_From::currentRom() const {
    const int row = ui->DBGrid1->currentIndex().row();
    return row >= 0 && row < rows_.size() ? rows_[row].rom : QString();
}

void TMC_R_From::Check_BtClick() {
    CardIssueFilter f;
    f.first = ui->DateStart_Dtp->date();
    f.last = ui->DateEnd_Dtp->date();
    // The last entry means every card type.
    const int type = ui->CardType_CB->currentIndex();
    // Example: with 3 database types the box has 4 entries. Indexes 0 to 2 filter by that type's
    // text; index 3 (count - 1) and -1 (an empty box) leave cardType unset.
    if (type >= 0 && type < ui->CardType_CB->count() - 1) f.cardType = ui->CardType_CB->currentText();
    try {
        rows_ = FindCardIssues(f);
    } catch (const DbError &e) {
        ShowDbError(this, e);
        // On a failed query, rows_ and the grid keep the previous results.
        return;
    }
    model_->setRows(CardIssueTexts(rows_, locale()));
    ui->DBGrid1->resizeColumnsToContents();
    // Making row 0 current fires currentRowChanged; the explicit call after it also covers an
    // empty list, where no row becomes current.
    if (!rows_.isEmpty()) ui->DBGrid1->setCurrentIndex(model_->index(0, 0));
    showPosition();
}

void TMC_R_From::showPosition() {
    const int row = ui->DBGrid1->currentIndex().row();
    // With no current row, row is -1, so the panel reads 0/N. The third row of 12 reads 3/12.
    position_->setText(message(MsgRecord) + QString::number(row + 1) + QStringLiteral("/") +
                       QString::number(rows_.size()));
}

void TMC_R_From::Button1Click() {
    // Prints the model's rows, which are those of the last successful query, in the language set
    // in LockSystemInfo.
    PrintForm_Show({window(), model_, print::CardIssueReport, LockSystemInfo.LanguageID});
}

void ShowCardIssueRecordsWindow(QWidget *parent) {
    (new TMC_R_From(parent))->exec();
}

std::optional<QString> ChooseIssuedCard(QWidget *parent) {
    auto *w = new TMC_R_From(parent);
    w->setMode(TMC_R_From::Select);
    std::optional<QString> chosen;
    // exec() frees the window before it returns: the card number is taken as it closes with OK.
    QObject::connect(w, &QDialog::accepted, w, [w, &chosen] {
        // Only a non-empty card number is kept, so accepting with an empty list leaves chosen
        // unset.
        if (!w->currentRom().isEmpty()) chosen = w->currentRom();
    });
    w->exec();
    return chosen;
}

}  // namespace pardova
