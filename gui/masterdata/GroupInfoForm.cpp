/*
 * Sets up the guest groups editor on the data module's group table, keyed by group_id, with four
 * grid columns, four edit fields and the four shared buttons, then runs the shared form set-up.
 * The group ID field takes whole numbers from 1 to 2147483647. A double click on the grid accepts
 * the dialog. FormClose records the current row's ID and name, so the opener can read them through
 * chosenGroup after the window has ended.
 */
#include "gui/masterdata/GroupInfoForm.h"

#include <QLineEdit>
#include <QSqlTableModel>
#include <QTableView>

#include "UserPrompt.h"
#include "app/core/Database.h"
#include "ui_GroupInfoForm.h"

namespace pardova {

TGroupInfo_Form::TGroupInfo_Form(QWidget *parent)
    : MasterDataForm(parent), ui(std::make_unique<Ui::TGroupInfo_Form>()) {
    ui->setupUi(this);
    setFixedSize(size().expandedTo(minimumSizeHint()));
    build(new TableEditor(dm->GroupInfo_Adot(), ui->GroupInfo_DBGrid, QStringLiteral("group_id"), false, this),
          {{"group_id", QStringLiteral("Group ID"), 88},
           {"group_name", QStringLiteral("Group name"), 91},
           {"contact", QStringLiteral("Contact"), 111},
           {"phone", QStringLiteral("Phone"), 0}},
          {{ui->GroupId_DBEdit, "group_id", NumberRule{false, 1, 2147483647.0}},
           {ui->GroupName_DBEdit, "group_name"},
           {ui->Contact_DBEdit, "contact"},
           {ui->Phone_DBEdit, "phone"}},
          {ui->AddandPost_Bt, ui->EditandCancel_Bt, ui->Delete_Bt, ui->Close_Bt}, {"Save", "Cancel", "Add", "Edit"});
    connect(ui->GroupInfo_DBGrid, &QTableView::doubleClicked, this, &TGroupInfo_Form::GroupInfo_DBGridDblClick);
    FormCreate();
}

TGroupInfo_Form::~TGroupInfo_Form() = default;

void TGroupInfo_Form::FormCreate() {
    createForm();
}

void TGroupInfo_Form::Delete_BtClick() {
    // A negative row means there is no current row, so there is nothing to delete and the operator
    // is not asked.
    if (editor_->currentRow() < 0) return;
    if (!askDelete(UserPrompt::Icon::Question)) return;
    editor_->removeCurrent();
}

void TGroupInfo_Form::GroupInfo_DBGridDblClick() {
    accept();
}

void TGroupInfo_Form::FormClose() {
    // Cleared first, so a window that closes without a current row reports no group rather than
    // one kept from an earlier close.
    chosen_.reset();
    const int row = editor_->currentRow();
    if (row < 0) return;
    QSqlTableModel *m = editor_->model();
    // Both values are read by field name through editor_->column, so the order of the grid's
    // columns does not matter here.
    chosen_ = Group{m->data(m->index(row, editor_->column(QStringLiteral("group_id")))).toInt(),
                    m->data(m->index(row, editor_->column(QStringLiteral("group_name")))).toString()};
}

}  // namespace pardova
