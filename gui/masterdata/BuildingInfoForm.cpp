/*
 * Builds the buildings window with MasterDataForm's build helper: one editor over the data
 * module's building table keyed by building number, two shown columns, three bound fields and the
 * four buttons. The description stays bound but hidden. Deleting asks first.
 */
#include "gui/masterdata/BuildingInfoForm.h"

#include <QLineEdit>

#include "UserPrompt.h"
#include "app/core/Database.h"
#include "ui_BuildingInfoForm.h"

namespace pardova {

TBuildingInfo_Form::TBuildingInfo_Form(QWidget *parent)
    : MasterDataForm(parent), ui(std::make_unique<Ui::TBuildingInfo_Form>()) {
    ui->setupUi(this);
    setFixedSize(size().expandedTo(minimumSizeHint()));
    // The description is kept but not shown.
    ui->BuildingDesc_DBEdit->hide();
    ui->Label3->hide();
    // The building number is checked by BuildingNumberRule; name and description have no rule.
    build(
        new TableEditor(dm->Building_Adot(), ui->BuildingInfo_DBGrid, QStringLiteral("building_id"), false, this),
        {{"building_id", QStringLiteral("Building ID"), 114}, {"building_name", QStringLiteral("Building name"), 169}},
        {{ui->BuildingId_DBEdit, "building_id", BuildingNumberRule},
         {ui->BuildingName_DBEdit, "building_name"},
         {ui->BuildingDesc_DBEdit, "building_desc"}},
        {ui->AddandPost_Bt, ui->EditandCancel_Bt, ui->Delete_Bt, ui->Close_Bt}, {"Save", "Cancel", "Add", "Edit"});
    FormCreate();
}

TBuildingInfo_Form::~TBuildingInfo_Form() = default;

void TBuildingInfo_Form::FormCreate() {
    createForm();
}

void TBuildingInfo_Form::Delete_BtClick() {
    // Nothing happens without a current row or when the operator declines the question.
    if (editor_->currentRow() < 0) return;
    if (!askDelete(UserPrompt::Icon::Question)) return;
    editor_->removeCurrent();
}

}  // namespace pardova
