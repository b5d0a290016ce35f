// The guest groups window: number, name, contact and phone of each group; in selection mode a
// double click (or closing it) hands the current group to the opener.
#pragma once

#include <QString>
#include <memory>
#include <optional>

#include "gui/masterdata/TableEditor.h"

namespace Ui {
class TGroupInfo_Form;
}  // namespace Ui

namespace pardova {

class TGroupInfo_Form : public MasterDataForm {
    Q_OBJECT
public:
    explicit TGroupInfo_Form(QWidget *parent = nullptr);
    ~TGroupInfo_Form() override;

    void FormCreate();
    void RoomType_DsStateChange() { dsStateChange(); }
    void Delete_BtClick() override;
    // Ends the window with the OK result; the opener takes the current group.
    void GroupInfo_DBGridDblClick();

    // The group of the current row when the window ended (group check-in takes it).
    struct Group {
        int id;
        QString name;
    };
    std::optional<Group> chosenGroup() const { return chosen_; }

protected:
    void FormClose() override;

private:
    std::unique_ptr<Ui::TGroupInfo_Form> ui;
    std::optional<Group> chosen_;
};

}  // namespace pardova
