// The guest query: the stays found by guest name, room and date ranges, printed as the guest
// report. Changes nothing.
#pragma once

#include <memory>

#include "app/stays/GuestQuery.h"
#include "gui/base/BaseWindow.h"

namespace Ui {
class TCheckGuestInRecord_Form;
}

namespace pardova {

class TCheckGuestInRecord_Form : public BaseDialog {
    Q_OBJECT

public:
    explicit TCheckGuestInRecord_Form(QWidget *parent = nullptr);
    ~TCheckGuestInRecord_Form() override;

    void FindGuestInData();
    void Button1Click();
    void SpeedButton1Click();
    const QList<GuestQueryRow> &rows() const { return rows_; }
    // The filter as the window's fields set it; nothing when the room typed is no room number.
    std::optional<GuestQueryFilter> filter() const;

private:
    enum Message { MsgCaption = 0, MsgNoSuchRoom = 1 };
    void RecordFilter_RGClick();

    std::unique_ptr<Ui::TCheckGuestInRecord_Form> ui;
    RecordTableModel *model_;
    QList<GuestQueryRow> rows_;
};

}  // namespace pardova
