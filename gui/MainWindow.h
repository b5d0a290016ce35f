// The program's main window with the room status board: created after the logon, the
// application's main form; closing it ends the program.
#pragma once

#include "UserPrompt.h"
#include "app/core/Backup.h"

#include <QFont>
#include <QHash>
#include <QList>
#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

#include "app/stays/RoomBoard.h"
#include "gui/base/BaseWindow.h"
#include "gui/base/FileChooser.h"
#include "gui/base/Languages.h"
#include "gui/stays/RoomBoardModel.h"

class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QTimer;
class QUrl;

namespace Ui {
class TMainForm;
}

namespace pardova::pms {
class PmsRunner;
}

namespace pardova {

struct GroupRights;
class RoomChangeWatcher;

// Creates the main window, shows it and runs the message loop until it closes; the exit status.
int RunMainWindow();

class TMainForm : public BaseMainWindow {
    Q_OBJECT

public:
    explicit TMainForm(QWidget *parent = nullptr);
    ~TMainForm() override;

    // False when the operator's group has no row: the program ends (the operator was told).
    bool rightsApplied() const { return rightsApplied_; }

    void InitializeForm();
    void LoadICon();
    void SetRoom_LV();
    // Reads these rooms alone and shows what changed in their rows; false when that is not
    // enough (a room gained or lost a row, is new or gone, or the read failed): the whole board
    // must be read.
    bool RedrawRooms(const QList<int> &rooms);
    // Widens the details' columns to the rows shown anew or changed.
    void fitBoardColumns(const std::vector<int> &changedRows);
    void LanguageSelectMenu(QMenu *menu);
    void PopedomSet();
    bool InitMenu();
    void A_MC_Execute(int page);

    // The rooms the board hands to the quick check-in window: the selected ones in board order,
    // at most eight.
    BoardCheckIn CheckInHandOver() const;
    // The selected entries in board order: their rooms and icons.
    QList<int> selectedRooms() const;
    QList<int> selectedIcons() const;
    int viewStyle() const { return viewStyle_; }
    void setViewStyle(int style);

    QTimer *Timer1 = nullptr;
    QMenu *PopupMenu1 = nullptr;
    RoomBoardModel *boardModel() const { return model_; }
    // The link to the PMS; nullptr when the settings configure none.
    pms::PmsRunner *pmsRunner() const { return pms_; }
    // How this desk learns of other desks' changes (for the tests).
    RoomChangeWatcher *roomWatcher() const { return watcher_; }

    // The backup's save dialog (save = true) and the restore's open dialog, with those of every
    // other window (gui/base/FileChooser.h): the chosen file or empty text. Tests put their own
    // chooser in place of the file dialogs.
    using FileChooser = pardova::FileChooser;
    static void setFileChooser(FileChooser chooser);

    void PopupMenu1Popup();
    // Draws the board anew when rooms or stays changed since it was last drawn.
    void Timer1Timer();
    bool roomsChangePending() const { return roomsChanged_; }
    void LanguageMenuClick(int tag);

    // Action handlers.
    void Refresh_MfPopMenuClick();
    void CheckIn_MfPopMenuClick();
    void mi_GroupCheckInClick();
    void mi_GuestLeaveClick();
    void ViewStyleClick(int tag);
    void A_Data_BackUpExecute();
    void A_BackUpToDataExecute();
    void DefaultCommonDoors_MenuClick();
    void CommondoorSetting_MenuClick();
    void N12Click();
    void MenuItem105Click();
    void MenuItem73Click();
    void SimPanel_MenuClick();
    void PmsLink_MenuClick();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void connectActions();
    void buildStatusBar();
    void applyDynamicTexts();
    // The PMS link: started when [PMS] Host and Port are set; its panel follows its state.
    void startPmsLink();
    void showPmsStatus();
    // Ends the link (its LE sent and answered), waiting for it a few seconds at most; whether it
    // ended (or there is none).
    bool stopPmsLink();
    void fillFilters();
    // Reads the filters' buildings and floors anew (after the master data changed or the
    // language did) and redraws the board.
    void refreshFilters();
    BoardFilter currentFilter() const;
    // The named right of the logged-on operator's group, read afresh; a refusal box when it is
    // missing. True when the action may run.
    bool allowed(bool GroupRights::*right, const QAction *action);
    void endProgram();
    void tellBackupResult(BackupResult result, const QString &error, int doneMessage, int failedMessage,
                          UserPrompt::Icon failedIcon);

    std::unique_ptr<Ui::TMainForm> ui;
    RoomBoardModel *model_ = nullptr;
    QList<QIcon> icons_;
    QPushButton *refreshButton_ = nullptr;
    QComboBox *buildingFilter_ = nullptr;
    QComboBox *floorFilter_ = nullptr;
    QLabel *companyPanel_ = nullptr, *webPanel_ = nullptr, *operatorPanel_ = nullptr, *simPanel_ = nullptr;
    QLabel *pmsPanel_ = nullptr;
    pms::PmsRunner *pms_ = nullptr;
    RoomChangeWatcher *watcher_ = nullptr;
    QLabel *livePanel_ = nullptr;  // told when the database server cannot be reached
    void showLiveStatus();
    int viewStyle_ = 3;
    bool rightsApplied_ = false;
    bool boardErrorShown_ = false;
    bool redrawing_ = false;
    bool roomsChanged_ = false;       // announced since the last redraw
    QList<int> changedRooms_;         // the rooms announced; empty: any
    QHash<QString, int> textWidths_;  // measured board texts, for widthsFont_
    QFont widthsFont_;
    bool columnsSized_ = false;  // the details' columns were sized to the first rooms shown
    bool redrawQueued_ = false;
};

}  // namespace pardova
