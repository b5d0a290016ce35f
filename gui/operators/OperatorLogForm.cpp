/*
 * Runs the operator log window. The constructor titles the grid, sets the dates to the last week
 * and fills the operator and action filters; then, if the operators were read, it runs the first
 * query. A query reads rows_ through the filter and puts their display texts into model_, which
 * printing uses as shown. The CSV export writes rows_ again with full times, under the model's
 * titles. rows_, shownFirst_ and shownLast_ change only together, after a query succeeds, so the
 * exported file and its proposed name always describe the rows on screen.
 */
#include "gui/operators/OperatorLogForm.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>

#include "Print.h"
#include "UserPrompt.h"
#include "app/core/CsvFile.h"
#include "app/core/Settings.h"
#include "app/operators/OperatorLogList.h"
#include "gui/base/ErrorMessage.h"
#include "gui/base/Fields.h"
#include "gui/base/FileChooser.h"
#include "ui_OperatorLogForm.h"

namespace pardova {

namespace {
// The list's built-in column titles, in the order of OperatorLogColumns().
const char *const kTitles[] = {"时间", "操作员", "终端", "操作", "房号", "卡号", "详情"};

// A button's text as a caption: without its access key ("&E", "(&E)") and the dots of a button
// that opens a dialog.
QString buttonCaption(const QPushButton *button) {
    // "\(&.\)" removes a bracketed key such as "(&E)", and "&(?=.)" removes an ampersand that has
    // a character after it. For example, "Export CSV(&E)..." and "&Export CSV..." both become
    // "Export CSV".
    static const QRegularExpression accessKey(QStringLiteral("\\(&.\\)|&(?=.)"));
    return button->text().remove(accessKey).remove(QStringLiteral("...")).trimmed();
}
}  // namespace

TOperatorLog_Form::TOperatorLog_Form(QWidget *parent)
    : BaseDialog(parent),
      ui(std::make_unique<Ui::TOperatorLog_Form>()),
      model_(new RecordTableModel(OperatorLogColumns(), this)) {
    ui->setupUi(this);
    for (int c = 0; c < int(std::size(kTitles)); ++c)
        model_->setHeaderData(c, Qt::Horizontal, QString::fromUtf8(kTitles[c]));
    ui->Log_Grid->setModel(model_);
    initLanguage();

    ui->Log_Grid->horizontalHeader()->setStretchLastSection(true);
    ui->Log_Grid->verticalHeader()->hide();
    ui->Log_Grid->setWordWrap(false);
    // The last week up to today.
    const QDate today = QDate::currentDate();
    for (QDateEdit *d : {ui->From_DTP, ui->To_DTP})
        ShowDates(d, ShortDateFormat(d->locale()));
    // From is seven days before today and To is today; how many days are read depends on
    // OperatorLogDays.
    ui->From_DTP->setDate(today.addDays(-7));
    ui->To_DTP->setDate(today);
    // Set before any query runs, so an export proposes a file name with these days even if the
    // first query never ran.
    shownFirst_ = ui->From_DTP->date();
    shownLast_ = today;
    ui->Count_Label->setText(FillMessage(message(MsgCount), {QStringLiteral("0")}));
    // The result decides, at the end of the constructor, whether the first query runs.
    const bool read = fillFilters();

    connect(ui->Query_Bt, &QPushButton::clicked, this, &TOperatorLog_Form::Query_BtClick);
    connect(ui->Print_Bt, &QPushButton::clicked, this, &TOperatorLog_Form::Print_BtClick);
    connect(ui->ExportCsv_Bt, &QPushButton::clicked, this, &TOperatorLog_Form::ExportCsv_BtClick);
    connect(ui->Close_Bt, &QPushButton::clicked, this, &QDialog::accept);
    // A database that failed the operators' list was reported once; it is not asked again.
    if (read) Query_BtClick();
}

TOperatorLog_Form::~TOperatorLog_Form() = default;

QString TOperatorLog_Form::actionName(LogAction action) const {
    const QString name = message(static_cast<int>(action));
    return name.isEmpty() ? LogActionCode(action) : name;
}

bool TOperatorLog_Form::fillFilters() {
    // The first entry of each box means all; the actions follow in the order of LogAction.
    ui->Action_CB->addItem(message(MsgAll));
    // Entry a + 1 is action a; Query_BtClick subtracts 1 to get the action back.
    for (int a = 0; a < LogActionCount; ++a)
        ui->Action_CB->addItem(actionName(static_cast<LogAction>(a)));
    ui->Operator_CB->addItem(message(MsgAll));
    try {
        // On a database error the operator box keeps only the "all" entry, and the operator is
        // told once.
        ui->Operator_CB->addItems(OperatorChoices(OperatorLogOperators()));
    } catch (const DbError &e) {
        ShowDbError(this, e);
        return false;
    }
    return true;
}

void TOperatorLog_Form::Query_BtClick() {
    const QDate first = ui->From_DTP->date(), last = ui->To_DTP->date();
    OperatorLogFilter f = OperatorLogDays(first, last);
    // Entry 0 means all operators; any other entry filters by its text.
    if (ui->Operator_CB->currentIndex() > 0) f.operatorId = ui->Operator_CB->currentText();
    if (const int a = ui->Action_CB->currentIndex(); a > 0) f.action = static_cast<LogAction>(a - 1);
    try {
        // On a DbError the previous rows, grid and days stay as they were.
        rows_ = ReadOperatorLog(f);
    } catch (const DbError &e) {
        ShowDbError(this, e);
        return;
    }
    shownFirst_ = first;
    shownLast_ = last;
    const QLocale shown = locale();
    // The grid shows times in the window's locale and actions by their translated names; rows_
    // keeps the raw values.
    model_->setRows(OperatorLogTexts(
        rows_, [&shown](const QDateTime &t) { return ShownDateTime(t, shown); },
        [this](LogAction a) { return actionName(a); }));
    // The detail takes the room the other columns leave.
    for (int c = 0; c + 1 < model_->columnCount(); ++c)
        ui->Log_Grid->resizeColumnToContents(c);
    // The first row is made current only when there is one.
    if (!rows_.empty()) ui->Log_Grid->setCurrentIndex(model_->index(0, 0));
    ui->Count_Label->setText(FillMessage(message(MsgCount), {QString::number(rows_.size())}));
}

void TOperatorLog_Form::Print_BtClick() {
    // The report prints model_, so it holds the same texts and titles as the grid.
    PrintForm_Show({window(), model_, print::OperatorLogReport, LockSystemInfo.LanguageID});
}

void TOperatorLog_Form::ExportCsv_BtClick() {
    UserPrompt &prompt = windowPrompt();
    const QString caption = buttonCaption(ui->ExportCsv_Bt);
    // The proposed name is "operator-log-" followed by the first and last shown days as yyyyMMdd,
    // in the home directory.
    const QString proposed = QDir::home().filePath(
        QStringLiteral("operator-log-%1-%2.csv")
            .arg(shownFirst_.toString(QStringLiteral("yyyyMMdd")), shownLast_.toString(QStringLiteral("yyyyMMdd"))));
    QString path = fileChooser()(this, true, caption, proposed, message(MsgCsvFilter));
    // An empty path means the chooser was cancelled.
    if (path.isEmpty()) return;
    // ".csv" is added unless the suffix is already csv in any case, so "log.CSV" is kept and
    // "log.txt" becomes "log.txt.csv".
    if (QFileInfo(path).suffix().compare(QStringLiteral("csv"), Qt::CaseInsensitive) != 0)
        path += QStringLiteral(".csv");
    const QString shownPath = QDir::toNativeSeparators(path);
    // The overwrite question checks the path after the suffix was added, the file actually
    // written.
    if (QFileInfo::exists(path) &&
        !prompt.okCancel(caption, FillMessage(message(MsgReplaceFile), {shownPath}), UserPrompt::Icon::Question))
        return;

    // The columns as the list titles them; the times with their seconds, as a spreadsheet reads them.
    QStringList header;
    for (int c = 0; c < model_->columnCount(); ++c)
        header << model_->headerData(c, Qt::Horizontal).toString();
    const QList<QStringList> rows =
        OperatorLogTexts(rows_, ExportedLogTime, [this](LogAction a) { return actionName(a); });
    QString reason;
    // reason is filled only when writing fails and is shown after the path.
    if (WriteCsvFile(path, header, rows, &reason)) {
        prompt.message(caption, FillMessage(message(MsgExported), {shownPath}), UserPrompt::Icon::Information);
    } else {
        prompt.message(caption, FillMessage(message(MsgExportFailed), {shownPath, reason}), UserPrompt::Icon::Error);
    }
}

// Runs the window modally; exec() returns when the window is closed.
void ShowOperatorLogWindow(QWidget *parent) {
    (new TOperatorLog_Form(parent))->exec();
}

}  // namespace pardova
