// The common-door window: the 32 common doors of the common-door table with their flags, rows
// drawn green where the door is on. Creating it makes the table's flags those of the words it is
// given; what happens next depends on the mode (CommonDoorMode) the opener sets before showing it.
// After "Ok" the words are rebuilt from the flags, and the current row's ID and name are kept
// for the opener. A name typed in mode 2 is stored by "Save", "Ok" or moving to another row;
// closing otherwise drops it.
#pragma once

#include <QString>
#include <memory>

#include "app/cards/CommonDoors.h"
#include "gui/base/BaseWindow.h"
#include "gui/cards/CommonDoorWindows.h"

class QModelIndex;
class QStandardItemModel;

namespace Ui {
class TCommonDoor_Form;
}

namespace pardova {

class TCommonDoor_Form : public BaseDialog {
    Q_OBJECT

public:
    explicit TCommonDoor_Form(const CommonDoorWords &words, QWidget *parent = nullptr);
    ~TCommonDoor_Form() override;

    int mode() const { return mode_; }
    void setMode(int mode);

    // After "Ok": words 0 to 3 from the flags (word 4 as given), and the row that was current.
    const CommonDoorWords &words() const { return words_; }
    QString chosenId() const { return chosenId_; }
    QString chosenTitle() const { return chosenTitle_; }

    void CommonDoor_DBGridCellClick(const QModelIndex &index);
    void Post_BtClick();
    void Ok_BtClick();

private:
    int currentRow() const;
    // Reads the rows again; the grid keeps its rows, current row and scroll position.
    void refresh();
    void showRow(int row);
    void currentRowChanged(const QModelIndex &current, const QModelIndex &previous);
    // Stores the name and description typed for the row shown; false when the database refused.
    bool postPending();
    bool pending() const;
    std::unique_ptr<Ui::TCommonDoor_Form> ui;
    QStandardItemModel *model_;
    QList<CommonDoorRow> rows_;
    CommonDoorWords words_;
    int mode_ = CommonDoorViewMode;
    int shownRow_ = -1;
    QString chosenId_, chosenTitle_;
};

}  // namespace pardova
