// The operator log window: who did what at which desk, over a range of days, of one operator or
// all, of one action or all; printed as the operator log report or exported as a CSV file for a
// spreadsheet. The administrators' window (right operatorlog); it only reads the log.
#pragma once

#include <QDate>
#include <QString>
#include <memory>
#include <vector>

#include "app/core/OperatorLog.h"
#include "app/core/RecordTable.h"
#include "gui/base/BaseWindow.h"

namespace Ui {
class TOperatorLog_Form;
}

namespace pardova {

class TOperatorLog_Form : public BaseDialog {
    Q_OBJECT

public:
    explicit TOperatorLog_Form(QWidget *parent = nullptr);
    ~TOperatorLog_Form() override;

    // The rows of the last query, as the log holds them.
    const std::vector<OperatorLogRow> &rows() const { return rows_; }

    void Query_BtClick();
    void Print_BtClick();
    void ExportCsv_BtClick();

private:
    // Messages: 0-11 the actions' names in the order of LogAction, then these.
    enum Message {
        MsgAll = 12,
        MsgCount = 13,         // %s: the number of rows shown
        MsgCsvFilter = 14,     // the file chooser's filter
        MsgReplaceFile = 15,   // %s: the file
        MsgExported = 16,      // %s: the file
        MsgExportFailed = 17,  // %s: the file, %s: the system's reason
    };
    QString actionName(LogAction action) const;
    // False when the database failed (the operator was told).
    bool fillFilters();

    std::unique_ptr<Ui::TOperatorLog_Form> ui;
    RecordTableModel *model_;
    std::vector<OperatorLogRow> rows_;
    QDate shownFirst_, shownLast_;  // the days of the rows shown
};

// The window, modally.
void ShowOperatorLogWindow(QWidget *parent);

}  // namespace pardova
