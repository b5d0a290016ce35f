// The card-issue record window: the cards issued on a range of days, of one card type or all,
// printed as the card-issue report. Browsing from the main window; the loss-report card opens it
// to choose the card to end.
#pragma once

#include <QLabel>
#include <QString>
#include <memory>
#include <optional>

#include "app/cards/CardIssueRecords.h"
#include "gui/base/BaseWindow.h"

namespace Ui {
class TMC_R_From;
}

namespace pardova {

class TMC_R_From : public BaseDialog {
    Q_OBJECT

public:
    enum Mode { Browse = 0, Select = 1 };

    explicit TMC_R_From(QWidget *parent = nullptr);
    ~TMC_R_From() override;

    void setMode(Mode mode) { mode_ = mode; }
    Mode mode() const { return mode_; }
    // The card number of the current row; empty when the list has none.
    QString currentRom() const;
    const QList<CardIssueRow> &rows() const { return rows_; }

    void Check_BtClick();
    void Button1Click();

private:
    enum Message { MsgRecord = 0, MsgAllTypes = 1, MsgCaptureWarning = 13, MsgCapturePrompt = 14 };
    void showPosition();

    std::unique_ptr<Ui::TMC_R_From> ui;
    RecordTableModel *model_;
    QLabel *position_;
    QList<CardIssueRow> rows_;
    Mode mode_ = Browse;
};

// The window for browsing, modally.
void ShowCardIssueRecordsWindow(QWidget *parent);
// The window in select mode: the card number of the current row when it closed with OK (its close
// button or a double click), nothing otherwise or when the list was empty.
std::optional<QString> ChooseIssuedCard(QWidget *parent);

}  // namespace pardova
