// The master-data windows: room types, buildings, guest groups and rooms. Each is a read-only
// grid with data-bound fields beside it on one table model, and the buttons add/save,
// edit/cancel, delete and close, whose captions follow the state of the row.
//
// Room types, buildings and guest groups edit the data module's table objects, which stay
// open when the window closes; the rooms window has a model of its own on the shared
// connection. A row the database refuses (a duplicate number, a row still in use, a required
// value left empty) stays as typed, in editing, and the operator is told the database's reason.
#pragma once

#include <QString>
#include <memory>
#include <optional>

#include "BaseWindow.h"
#include "UserPrompt.h"
#include "core/TableEditor.h"
#include "masterdata/MasterData.h"

class QPushButton;
class QSqlTableModel;
class QTableView;

namespace Ui {
class TRoomType_Form;
class TBuildingInfo_Form;
class TGroupInfo_Form;
class TRoomInfo_Form;
}  // namespace Ui

namespace pardova {

class MasterDataForm : public BaseDialog {
    Q_OBJECT
public:
    TableEditor *editor() const { return editor_; }

    void AddandPost_BtClick();
    void EditandCancel_BtClick();
    virtual void Delete_BtClick() = 0;

protected:
    struct Buttons {
        QPushButton *addPost, *editCancel, *remove, *close;
    };
    // Built-in captions of the two buttons: save, cancel, add, edit.
    struct Captions {
        const char *save, *cancel, *add, *edit;
    };
    explicit MasterDataForm(QWidget *parent);
    void attach(TableEditor *editor, Buttons buttons, Captions captions);
    // The state-change handler: the two buttons read save/cancel while a row is edited.
    void dsStateChange();
    // Saving: the window's own checks first; false keeps the row in editing.
    virtual bool checkBeforePost() { return true; }
    virtual void beforeAppend() {}
    virtual void afterAppend() {}
    // Tells the operator why the database refused a change; the texts are the window's messages.
    void showRefusal(const QSqlError &error);
    struct RefusalMessages {
        int duplicate, inUse, missing, other, reason;
    };
    virtual RefusalMessages refusalMessages() const = 0;
    // The delete question (message 4, an empty line, message 5, caption "MBWT").
    bool askDelete(UserPrompt::Icon icon);
    // Closing by any way drops a pending change.
    void done(int result) override;
    virtual void FormClose() {}

    TableEditor *editor_ = nullptr;
    Buttons buttons_{};
    Captions captions_{};
};

class TRoomType_Form : public MasterDataForm {
    Q_OBJECT
public:
    explicit TRoomType_Form(QWidget *parent = nullptr);
    ~TRoomType_Form() override;

    void FormCreate();
    void RoomType_DsStateChange() { dsStateChange(); }
    void Delete_BtClick() override;

protected:
    bool checkBeforePost() override;
    RefusalMessages refusalMessages() const override { return {6, 7, 8, 9, 10}; }

private:
    std::unique_ptr<Ui::TRoomType_Form> ui;
};

class TBuildingInfo_Form : public MasterDataForm {
    Q_OBJECT
public:
    explicit TBuildingInfo_Form(QWidget *parent = nullptr);
    ~TBuildingInfo_Form() override;

    void FormCreate();
    void RoomType_DsStateChange() { dsStateChange(); }
    void Delete_BtClick() override;

protected:
    RefusalMessages refusalMessages() const override { return {6, 7, 8, 9, 10}; }

private:
    std::unique_ptr<Ui::TBuildingInfo_Form> ui;
};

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
    RefusalMessages refusalMessages() const override { return {6, 7, 8, 9, 10}; }
    void FormClose() override;

private:
    std::unique_ptr<Ui::TGroupInfo_Form> ui;
    std::optional<Group> chosen_;
};

class TRoomInfo_Form : public MasterDataForm {
    Q_OBJECT
public:
    explicit TRoomInfo_Form(QWidget *parent = nullptr);
    ~TRoomInfo_Form() override;

    void FormCreate();
    void RoomInfo_DsStateChange() { dsStateChange(); }
    void Delete_BtClick() override;
    void Copy_BtClick();
    void RoomInfo_adoAfterInsert();

    QSqlTableModel *RoomInfo_ado() const { return model_; }
    bool insertAllowed() const { return insertAllowed_; }

protected:
    RefusalMessages refusalMessages() const override { return {4, 5, 6, 7, 8}; }
    void beforeAppend() override { insertAllowed_ = true; }
    void afterAppend() override;
    void FormClose() override;

private:
    void fillLookups();

    std::unique_ptr<Ui::TRoomInfo_Form> ui;
    QSqlTableModel *model_;
    // Rows may be created only once the add button was used, or by the automatic room button.
    bool insertAllowed_ = false;
    std::optional<RoomValues> copying_;
};

}  // namespace pardova
