// The opening-records window: reads a data card (the openings one lock logged) into the
// database, lists the stored records (all, or those of a range of days), prints the list,
// deletes every stored record and erases the data card. The work is done by the opening-records
// logic; card calls run under a busy indicator.
#pragma once

#include <memory>

#include "app/core/RecordTable.h"
#include "gui/base/BaseWindow.h"

class QLabel;

namespace Ui {
class TOpenDoorRecord_Form;
}

namespace pardova {

class TOpenDoorRecord_Form : public BaseDialog {
    Q_OBJECT

public:
    explicit TOpenDoorRecord_Form(QWidget *parent = nullptr);
    ~TOpenDoorRecord_Form() override;

    void CheckBox1Click();
    void ButSelectClick();
    void ReadDataCard_BtClick();
    void ClearRecord_BtClick();
    void Print_BtClick();
    void EraseMemory_BtClick();

    // The list as shown (and printed): one column per field, the field's name in the header's
    // user role.
    const RecordTableModel *records() const { return model_; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    enum Message {
        MsgClearQuestion = 0,
        MsgCaption = 1,  // caption of the window's boxes
        MsgEraseQuestion = 2,
        MsgReading = 3,  // the busy indicators and the progress of storing
        MsgErasing = 4,
        MsgStoring = 5,
        MsgNotStored = 6,  // the database's words follow
        MsgNotCleared = 7,
        MsgCaptureWarning = 13,
        MsgCapturePrompt = 14,
    };
    // Runs the list query and shows its rows, the first one current.
    void loadRecords();
    void showPosition();

    std::unique_ptr<Ui::TOpenDoorRecord_Form> ui;
    RecordTableModel *model_;
    QLabel *positionPanel_;
    bool shownOnce_ = false;
};

// Opens the opening-records window modally.
void ShowOpeningRecordsWindow(QWidget *parent);

}  // namespace pardova
