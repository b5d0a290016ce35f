/*
 * Binds four building boxes and eight floor spin edits to the twelve entries of a LiftRanges,
 * three entries per range. Building numbers become names on the way in, and names become numbers
 * again on the way out. The constructor gives every box the same building list. Verify reads the
 * card's common data and shows its ranges through setRanges.
 */
#include "gui/cards/LiftForm.h"
#include "gui/base/ErrorMessage.h"

#include <QComboBox>
#include <QPushButton>
#include <QSpinBox>
#include <stdexcept>

#include "UserPrompt.h"
#include "app/cards/CardService.h"
#include "app/core/Database.h"
#include "app/masterdata/MasterData.h"
#include "gui/base/BusyCardRunner.h"
#include "ui_LiftForm.h"

namespace pardova {

TLift_Form::TLift_Form(QWidget *parent) : BaseDialog(parent), ui(std::make_unique<Ui::TLift_Form>()) {
    ui->setupUi(this);
    initLanguage(LanguageLoad::Always);
    QStringList buildings;
    dm->GetDataTypeItems(4, buildings, QString());
    for (int k = 0; k < 4; ++k) {
        buildingBox(k)->addItems(buildings);
        // Index -1 leaves each box blank until setRanges picks a building.
        buildingBox(k)->setCurrentIndex(-1);
    }
    connect(ui->Ok_Bt, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->Verify_Bt, &QPushButton::clicked, this, &TLift_Form::Verify_BtClick);
    connect(ui->Exit_Bt, &QPushButton::clicked, this, &QDialog::reject);
}

TLift_Form::~TLift_Form() = default;

QComboBox *TLift_Form::buildingBox(int k) const {
    QComboBox *const boxes[] = {ui->Lift_Building1_CB, ui->Lift_Building2_CB, ui->Lift_Building3_CB,
                                ui->Lift_Building4_CB};
    return boxes[k];
}

QSpinBox *TLift_Form::startFloor(int k) const {
    QSpinBox *const edits[] = {ui->se_Floor1Start, ui->se_Floor2Start, ui->se_Floor3Start, ui->se_Floor4Start};
    return edits[k];
}

QSpinBox *TLift_Form::endFloor(int k) const {
    QSpinBox *const edits[] = {ui->se_Floor1End, ui->se_Floor2End, ui->se_Floor3End, ui->se_Floor4End};
    return edits[k];
}

void TLift_Form::setRanges(const LiftRanges &ranges) {
    for (int k = 0; k < 4; ++k) {
        // Range k sits at entries 3k, 3k+1 and 3k+2: building, first floor, last floor. For k = 2
        // these are entries 6, 7 and 8.
        const auto at = static_cast<std::size_t>(3 * k);
        // The box lists the buildings by name; the entry is found by the name of the number.
        const QString name = ranges[at] > 0 ? GetBuildingName(ranges[at]) : QString();
        // A number of 0 or less, or a name the box does not list (findText gives -1), leaves the
        // box blank.
        buildingBox(k)->setCurrentIndex(name.isEmpty() ? -1 : buildingBox(k)->findText(name));
        startFloor(k)->setValue(ranges[at + 1]);
        endFloor(k)->setValue(ranges[at + 2]);
    }
}

LiftRanges TLift_Form::ranges() const {
    LiftRanges out{};
    for (int k = 0; k < 4; ++k) {
        const auto at = static_cast<std::size_t>(3 * k);
        const QString name = buildingBox(k)->currentText();
        // A blank box gives building 0, which setRanges shows as blank again.
        out[at] = static_cast<int16_t>(name.isEmpty() ? 0 : GetBuildingID(name));
        out[at + 1] = static_cast<int16_t>(startFloor(k)->value());
        out[at + 2] = static_cast<int16_t>(endFloor(k)->value());
    }
    return out;
}

void TLift_Form::Verify_BtClick() {
    CommonDataRecord record;
    BusyCardRunner runner(this);
    const int16_t result = ReadM1CommonData(runner, record);
    if (result != rlOK) {
        ShowEncodeResult(windowPrompt(), result);
        return;
    }
    LiftRanges shown{};
    // The card keeps the lift ranges in values 32 to 43: twelve entries in the same layout as
    // LiftRanges.
    std::copy(record.values.begin() + 32, record.values.begin() + 44, shown.begin());
    try {
        setRanges(shown);
    } catch (const DbError &e) {
        ShowDbError(this, e);
    }
}

}  // namespace pardova
