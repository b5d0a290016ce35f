/*
 * Runs the opening-records window. The constructor builds the grid over a RecordTableModel, puts a
 * position panel in the status bar, sets up both date pickers and connects each button to its
 * handler; the list is first loaded when the window is first shown. loadRecords turns the check
 * box and the two dates into a filter, queries the stored records and refills the model, after
 * which showPosition writes "current / count" into the panel. Reading a data card runs under a
 * busy indicator, stores the records on this thread (with a progress dialog for large cards) and
 * reloads the list; clearing and erasing ask the operator first.
 */
#include "gui/cards/OpenDoorRecordForm.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLocale>
#include <QProgressDialog>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <algorithm>

#include "Print.h"
#include "UserPrompt.h"
#include "app/cards/CardService.h"
#include "app/cards/OpeningRecords.h"
#include "app/core/Settings.h"
#include "gui/base/BusyCardRunner.h"
#include "gui/base/ErrorMessage.h"
#include "gui/base/Fields.h"
#include "ui_OpenDoorRecordForm.h"

namespace pardova {

namespace {

// From this many records on, storing them shows its progress (when it takes a noticeable time).
constexpr qsizetype kProgressFrom = 100;

}  // namespace

TOpenDoorRecord_Form::TOpenDoorRecord_Form(QWidget *parent)
    : BaseDialog(parent),
      ui(std::make_unique<Ui::TOpenDoorRecord_Form>()),
      model_(new RecordTableModel(OpeningRecordColumns(), this)) {
    ui->setupUi(this);
    // The columns exist before the stored texts are loaded, so that their titles are translated.
    ui->OpenDoorRecord_DBGrid->setModel(model_);
    initLanguage();
    // The lambda reads the messages each time it runs, not at construction, so it returns whatever
    // texts are loaded at that moment.
    setCaptureTexts([this] {
        return CaptureTexts{message(MsgCaptureWarning), message(MsgCaptureWarning), message(MsgCapturePrompt),
                            message(MsgCapturePrompt)};
    });

    QTableView *grid = ui->OpenDoorRecord_DBGrid;
    grid->setColumnHidden(0, true);  // the building is printed, not shown
    grid->verticalHeader()->hide();
    grid->setWordWrap(false);
    grid->horizontalHeader()->setStretchLastSection(true);
    // The panel is parented to the status bar and placed in it, so it needs no deleting here.
    positionPanel_ = new QLabel(ui->StatusBar1);
    positionPanel_->setObjectName(QStringLiteral("qt_position_panel"));
    positionPanel_->setMinimumWidth(120);
    ui->StatusBar1->addWidget(positionPanel_);

    // Each picker takes the short date format of its own locale and starts on today.
    for (QDateEdit *picker : {ui->Begin_Dtp, ui->End_Dtp}) {
        ShowDates(picker, ShortDateFormat(picker->locale()));
        picker->setDate(QDate::currentDate());
    }

    connect(ui->CheckBox1, &QCheckBox::toggled, this, &TOpenDoorRecord_Form::CheckBox1Click);
    connect(ui->ButSelect, &QPushButton::clicked, this, &TOpenDoorRecord_Form::ButSelectClick);
    connect(ui->ReadDataCard_Bt, &QPushButton::clicked, this, &TOpenDoorRecord_Form::ReadDataCard_BtClick);
    connect(ui->ClearRecord_Bt, &QPushButton::clicked, this, &TOpenDoorRecord_Form::ClearRecord_BtClick);
    connect(ui->Print_Bt, &QPushButton::clicked, this, &TOpenDoorRecord_Form::Print_BtClick);
    connect(ui->EraseMemory_Bt, &QPushButton::clicked, this, &TOpenDoorRecord_Form::EraseMemory_BtClick);
    connect(ui->BitBtn3, &QPushButton::clicked, this, &TOpenDoorRecord_Form::close);
    // Every move of the current row rewrites the panel; the call below shows "0 / 0", because the
    // model is still empty.
    connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &TOpenDoorRecord_Form::showPosition);
    showPosition();
}

TOpenDoorRecord_Form::~TOpenDoorRecord_Form() = default;

// Loading waits for the first show, and shownOnce_ keeps later shows from querying again.
void TOpenDoorRecord_Form::showEvent(QShowEvent *event) {
    BaseDialog::showEvent(event);
    if (shownOnce_) return;
    shownOnce_ = true;
    loadRecords();
}

void TOpenDoorRecord_Form::CheckBox1Click() {
    const bool limited = ui->CheckBox1->isChecked();
    ui->Begin_Dtp->setEnabled(limited);
    ui->End_Dtp->setEnabled(limited);
}

void TOpenDoorRecord_Form::ButSelectClick() {
    loadRecords();
}

void TOpenDoorRecord_Form::loadRecords() {
    OpeningRecordFilter filter;
    // With the box unchecked the filter keeps its defaults, so all records are listed.
    if (ui->CheckBox1->isChecked()) {
        filter.first = ui->Begin_Dtp->date();
        filter.last = ui->End_Dtp->date();
    }
    QList<OpeningRecordRow> rows;
    // On a database error rows stays empty, so the grid is cleared and the panel shows "0 / 0".
    try {
        rows = FindOpeningRecords(filter);
    } catch (const DbError &e) {
        ShowDbError(this, e);
    }
    const QLocale shown = locale();
    QTableView *grid = ui->OpenDoorRecord_DBGrid;
    {
        // Filling the list moves its current row with every row: the panel follows once, below.
        const QSignalBlocker quiet(grid->selectionModel());
        model_->setRows(OpeningRecordTexts(rows, shown));
        // Only the middle columns are sized: column 0 is hidden and the last one stretches. With
        // five columns, columns 1, 2 and 3 are resized.
        for (int c = 1; c + 1 < model_->columnCount(); ++c)
            grid->resizeColumnToContents(c);
        // The current cell is put in column 1 because column 0 is hidden.
        if (!rows.isEmpty()) grid->setCurrentIndex(model_->index(0, 1));
    }
    showPosition();
}

void TOpenDoorRecord_Form::showPosition() {
    const QModelIndex current = ui->OpenDoorRecord_DBGrid->currentIndex();
    // The panel counts from 1, and 0 means no current row: the third of 40 rows shows "   3 / 40".
    const int row = current.isValid() ? current.row() + 1 : 0;
    positionPanel_->setText(QStringLiteral("   ") + QString::number(row) + QStringLiteral(" / ") +
                            QString::number(model_->rowCount()));
}

void TOpenDoorRecord_Form::ReadDataCard_BtClick() {
    std::optional<QList<OpeningRecord>> records;
    {
        BusyCardRunner runner(this, message(MsgReading));
        records = ReadDataCardRecords(windowPrompt(), runner);
    }
    // Without a value there is nothing to store, and the list is left as it was.
    if (!records) return;
    // An empty card skips storing but still reloads the list.
    if (!records->isEmpty()) {
        // The records are stored on this thread (it owns the connection); a large card shows how
        // far it got, repainting without taking input meanwhile.
        std::unique_ptr<QProgressDialog> progress;
        // Below kProgressFrom no dialog is made: 99 records store silently, 100 get a dialog.
        if (records->size() >= kProgressFrom) {
            progress = std::make_unique<QProgressDialog>(message(MsgStoring), QString(), 0, int(records->size()), this);
            progress->setObjectName(QStringLiteral("qt_storing_progress"));
            progress->setWindowModality(Qt::NonModal);
            // With no cancel button and no close button, storing cannot be interrupted from the
            // dialog; it only appears after 400 ms.
            progress->setCancelButton(nullptr);
            progress->setMinimumDuration(400);
            progress->setWindowFlag(Qt::WindowCloseButtonHint, false);
        }
        StoreProgress shown;
        if (progress) {
            // The lambda captures the dialog by reference, and it only runs inside
            // StoreOpeningRecords, while the dialog is still alive.
            shown = [&progress](qsizetype stored) {
                // Only every 50th count updates: for 120 records the bar moves at 50 and 100.
                // Repainting skips user input, so nothing can be clicked meanwhile.
                if (stored % 50) return;
                progress->setValue(int(stored));
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            };
        }
        try {
            StoreOpeningRecords(*records, shown);
        } catch (const DbError &e) {
            // The progress dialog is removed before the error box appears, so it is not left open
            // over the box.
            progress.reset();
            ShowDbError(this, DbError(message(MsgNotStored), e.reason(), e.kind()));
            // A failed store returns without reloading the list.
            return;
        }
    }
    loadRecords();
}

void TOpenDoorRecord_Form::ClearRecord_BtClick() {
    if (!windowPrompt().okCancel(message(MsgCaption), message(MsgClearQuestion), UserPrompt::Icon::Question)) return;
    try {
        DeleteOpeningRecords();
    } catch (const DbError &e) {
        // The list is reloaded even when the deletion failed.
        ShowDbError(this, DbError(message(MsgNotCleared), e.reason(), e.kind()));
    }
    loadRecords();
}

void TOpenDoorRecord_Form::Print_BtClick() {
    // The report is printed from the model itself, so it includes the hidden building column.
    PrintForm_Show(TPrintFromDll{window(), model_, print::OpeningRecordsReport, LockSystemInfo.LanguageID});
}

void TOpenDoorRecord_Form::EraseMemory_BtClick() {
    // Erasing cannot be undone: the operator confirms it first.
    if (!windowPrompt().okCancel(message(MsgCaption), message(MsgEraseQuestion), UserPrompt::Icon::Warning)) return;
    BusyCardRunner runner(this, message(MsgErasing));
    ShowEncodeResult(windowPrompt(), CallMF_EraseA1208Eep(runner));
}

// exec() runs the window modally and blocks until it closes.
void ShowOpeningRecordsWindow(QWidget *parent) {
    auto *window = new TOpenDoorRecord_Form(parent);
    window->exec();
}

}  // namespace pardova
