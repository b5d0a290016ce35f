// The lift window: four lift ranges, each a building chosen by name and a first and last floor,
// for the common-data sector of a Mifare card. "Verify" shows the ranges of the card on the
// encoder.
#pragma once

#include <memory>

#include "app/cards/CommonDoors.h"
#include "gui/base/BaseWindow.h"

class QComboBox;
class QSpinBox;

namespace Ui {
class TLift_Form;
}

namespace pardova {

class TLift_Form : public BaseDialog {
    Q_OBJECT

public:
    explicit TLift_Form(QWidget *parent = nullptr);
    ~TLift_Form() override;

    // The boxes show these ranges: a building box the building of that number (none when there
    // is no such building), the spin edits the floors.
    void setRanges(const LiftRanges &ranges);
    // The ranges shown: the number of the building named in each box (GetBuildingID; 0 when the
    // box shows none) and the floors. Database errors reach the caller as std::runtime_error.
    LiftRanges ranges() const;

    void Verify_BtClick();

private:
    QComboBox *buildingBox(int k) const;  // k from 0 to 3
    QSpinBox *startFloor(int k) const;
    QSpinBox *endFloor(int k) const;

    std::unique_ptr<Ui::TLift_Form> ui;
};

}  // namespace pardova
