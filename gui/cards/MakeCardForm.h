// The special-card window: one tab for each card that is not a guest card (time, check-out, data,
// master, district, building, floor, long-open, emergency and loss-report cards) and one for the
// authorisation card that installs the hotel code. The window gathers the active tab's values and
// hands them to app/cards/StaffCards; the operator's rights decide which tab can encode, and are
// read again when "Encode" runs.
#pragma once

#include <functional>
#include <memory>

#include "app/cards/CommonDoors.h"
#include "app/cards/StaffCards.h"
#include "gui/base/BaseWindow.h"

class QCheckBox;
class QDateEdit;
class QLineEdit;
class QTimeEdit;

namespace Ui {
class TMakeCard_Form;
}

namespace pardova {

class TMakeCard_Form : public BaseDialog {
    Q_OBJECT

public:
    explicit TMakeCard_Form(QWidget *parent = nullptr);
    ~TMakeCard_Form() override;

    // Makes tab `index` (0 to 10) the active one and applies the rights to it.
    void setTab(int index);

    // The common doors and the common-data record the next card starts from.
    const CommonDoorWords &commonDoors() const { return commonDoors_; }
    const CommonDataRecord &commonData() const { return commonData_; }

    // How the program ends after a new hotel code was installed; tests put their own observer here.
    std::function<void()> endProgram;

    void PageControl1Change();
    void Encode_BtClick();
    void ReadClientCard_BtClick();
    void DefaultCommondoors_CBClick();
    void CommonDoor_BtClick();
    void Lift_BtClick();
    void LossReportType_RGClick();
    void LossReportSelectRom_BtClick();

private:
    // The window's messages (3 to 5 are those of the authorisation card).
    enum Message {
        MsgReadQuestion = 3,
        MsgPlaceCard = 4,
        MsgInstalled = 5,
        MsgTimeTooFarAhead = 6,
        MsgBadCardNumber = 7,
        MsgNoRight = 8,
        MsgNotRecorded = 9,
        MsgNotInstalled = 10,
        MsgCaption = 11,
        MsgHotelCode = 12,
    };
    // The pickers, holder box and loss-report box of a tab (no pickers on tabs 0 and 1).
    struct TabFields {
        QDateEdit *startDate = nullptr;
        QTimeEdit *startTime = nullptr;
        QDateEdit *endDate = nullptr;
        QTimeEdit *endTime = nullptr;
        QLineEdit *holder = nullptr;
        QCheckBox *lossReport = nullptr;
    };
    TabFields fields(StaffTab tab) const;
    // Whether the operator's group holds the right of the tab, read afresh.
    static bool granted(StaffTab tab);
    StaffCardInput gather(StaffTab tab) const;
    void encode(StaffTab tab);
    void showTimeTab();

    std::unique_ptr<Ui::TMakeCard_Form> ui;
    CommonDoorWords commonDoors_;
    CommonDataRecord commonData_;
};

// Opens the special-card window modally at tab `tab` (0 authorisation, 1 time, 2 check-out,
// 3 data, 4 master, 5 district, 6 building, 7 floor, 8 long-open, 9 emergency, 10 loss report).
void ShowStaffCardWindow(QWidget *parent, int tab);

}  // namespace pardova
