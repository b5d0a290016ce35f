/*
 * Runs the program's main window, a room board whose one model feeds both a list view (three
 * styles) and a details view, which share one selection. The status bar carries building and floor
 * filters and panels for the company, operator, card reader, PMS link and lost database. Menu
 * items are enabled by the operator group's rights, and each use checks the right again. Redraws
 * come from room-change announcements, merged into one per event-loop turn, and from a 3-second
 * timer that also polls the change watcher. The constructor applies rights before it starts the
 * view style, PMS link, watcher and timer, and RunMainWindow drops the window when rights fail.
 */
#include "gui/MainWindow.h"
#include "app/core/RoomState.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QEventLoop>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>

#include "IniFile.h"
#include "UserPrompt.h"
#include "app/cards/CardService.h"
#include "app/core/Backup.h"
#include "app/core/Database.h"
#include "app/core/ProgramHome.h"
#include "app/core/RoomChangeWatcher.h"
#include "app/core/Settings.h"
#include "app/masterdata/LockSettings.h"
#include "app/operators/Operators.h"
#include "app/operators/Rights.h"
#include "app/pms/PmsRunner.h"
#include "app/sim/SimEncoder.h"
#include "gui/AboutWindow.h"
#include "gui/HelpWindow.h"
#include "gui/cards/CardIssueRecordForm.h"
#include "gui/cards/CardPrepForm.h"
#include "gui/cards/CheckCardForm.h"
#include "gui/cards/CommonDoorWindows.h"
#include "gui/cards/MakeCardForm.h"
#include "gui/cards/MakeInstallCardForm.h"
#include "gui/cards/OpenDoorRecordForm.h"
#include "gui/cards/PendingCardsForm.h"
#include "gui/masterdata/MasterDataWindows.h"
#include "gui/operators/OperatorLogForm.h"
#include "gui/operators/StartupWindows.h"
#include "gui/pms/PmsHistory.h"
#include "gui/pms/PmsLinkForm.h"
#include "gui/sim/SimPanel.h"
#include "gui/stays/StayWindows.h"
#include "ui_MainWindow.h"

namespace pardova {

namespace {

// Messages of the main window.
enum Msg {
    // Message numbers passed to message() and to tellBackupResult. Each names one text of this
    // window.
    MsgMaintenanceCaption = 2,
    MsgBackupDone = 3,
    MsgBackupExists = 4,
    MsgRestoreQuestion = 5,
    MsgRestoreDone = 6,
    MsgFileMissing = 7,
    MsgRefresh = 8,
    MsgAllBuildings = 9,
    MsgAllFloors = 10,
    MsgRestoreFailed = 11,
    MsgSimulatedEncoder = 12,
    MsgNotAvailable = 13,
    MsgNoRight = 14,
    MsgGroupMissing = 15,
    MsgBoardFailed = 16,
    MsgDatabaseCaption = 17,
    MsgServerDatabase = 18,
    MsgNotLockDb = 19,
    MsgBackupFailed = 20,
    MsgBackupFilter = 21,
    MsgPcscReader = 22,
    MsgPcscFirstReader = 23,
    MsgPmsLinked = 24,
    MsgPmsConnecting = 25,
    MsgPmsNotConnected = 26,
    // The database server went away: the board shows what it last read.
    MsgServerLost = 40,
};

// A status panel whose text, where the panel is too narrow for it, ends in "…" rather than being
// cut off; its tool tip holds the whole text.
class ElidedPanel : public QLabel {
public:
    // Plain text only, so the width measured in paintEvent is the width drawn.
    explicit ElidedPanel(QWidget *parent) : QLabel(parent) { setTextFormat(Qt::PlainText); }

protected:
    void paintEvent(QPaintEvent *event) override {
        // The room QLabel gives the text: inside the frame and margin, after the indent a frame brings.
        const int indentation =
            indent() >= 0 ? indent() : (frameWidth() > 0 ? fontMetrics().horizontalAdvance(u'x') / 2 : 0);
        const QRect room = contentsRect().adjusted(margin() + indentation, margin(), -margin(), -margin());
        // Text that fits is painted by QLabel as usual. Only wider text takes the elided path
        // below.
        if (fontMetrics().horizontalAdvance(text()) <= room.width()) {
            QLabel::paintEvent(event);
            return;
        }
        QPainter painter(this);
        // The frame is drawn by hand because QLabel::paintEvent is skipped on this path.
        drawFrame(&painter);
        // The text is cut to the room's width with a trailing "…". The alignment is mirrored for
        // right-to-left layouts, as QLabel does.
        style()->drawItemText(&painter, room, QStyle::visualAlignment(layoutDirection(), alignment()), palette(),
                              isEnabled(), fontMetrics().elidedText(text(), Qt::ElideRight, room.width()),
                              foregroundRole());
    }
};

// Board icons: the files of pic/build in the order of the image list.
const char *const kIconFiles[] = {"Normal.bmp", "Bad.bmp", "CheckIn.BMP", "Booked.BMP", "HANDSHAK.BMP", "Dirty.BMP"};

// Columns of the details view: built-in caption and width (0: the view's default).
struct BoardColumn {
    const char *caption;
    int width;
};
// Fifteen columns, column 0 being the room. A width of 0 leaves the column at the view's default,
// and from column 7 on it also keeps the column out of fitBoardColumns.
const BoardColumn kColumns[] = {{"客房", 100},     {"楼号", 70},     {"楼层", 70},      {"区域号", 70},
                                {"客房类型", 80},  {"可住人数", 60}, {"房态", 80},      {"卡号", 80},
                                {"客人", 0},       {"身份证", 80},   {"入住时间", 100}, {"预离时间", 100},
                                {"离开时间", 100}, {"操作人员", 60}, {"登记时间", 100}};

// Keeps the captions and widths in step with the model. A model column without an entry here stops
// the build.
static_assert(std::size(kColumns) == RoomBoardModel::ColumnCount);

// The menu text without its "&" shortcut marks, trimmed, used as the caption of message boxes:
// "&Backup " gives "Backup".
QString actionCaption(const QAction *action) {
    QString t = action ? action->text() : QString();
    t.remove(u'&');
    return t.trimmed();
}

// A board bitmap as an icon; the colour of its lower left pixel is the transparent one.
QIcon BitmapFileToIcon(const QString &path) {
    QImage image(path);
    if (image.isNull()) return {};
    QPixmap pixmap = QPixmap::fromImage(image);
    const QColor transparent = image.pixelColor(0, image.height() - 1);
    // Every pixel of that colour becomes transparent in the icon's mask.
    pixmap.setMask(pixmap.createMaskFromColor(transparent, Qt::MaskInColor));
    return QIcon(pixmap);
}

}  // namespace

void TMainForm::setFileChooser(FileChooser chooser) {
    // Forwards to the shared chooser, which the backup and restore items read through
    // fileChooser().
    SetFileChooser(std::move(chooser));
}

TMainForm::TMainForm(QWidget *parent) : BaseMainWindow(parent), ui(std::make_unique<Ui::TMainForm>()) {
    ui->setupUi(this);
    // The board's model carries the details view's columns before the stored texts are applied.
    model_ = new RoomBoardModel(this);
    for (int c = 0; c < int(std::size(kColumns)); ++c)
        model_->setHeaderData(c, Qt::Horizontal, QString::fromUtf8(kColumns[c].caption));
    ui->Room_ListView->setModel(model_);
    ui->Room_DetailsView->setModel(model_);
    // Both views share one selection model. A selection made in one style is kept when the style
    // changes, and selectedRooms can read it from the list view in any style.
    ui->Room_DetailsView->setSelectionModel(ui->Room_ListView->selectionModel());
    for (QAbstractItemView *view : {static_cast<QAbstractItemView *>(ui->Room_ListView),
                                    static_cast<QAbstractItemView *>(ui->Room_DetailsView)}) {
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        // The pop-up items are enabled for the current selection before the menu opens at the
        // click, in screen coordinates.
        connect(view, &QWidget::customContextMenuRequested, this, [this, view](const QPoint &pos) {
            PopupMenu1Popup();
            PopupMenu1->popup(view->viewport()->mapToGlobal(pos));
        });
    }
    ui->Room_DetailsView->setRootIsDecorated(false);
    ui->Room_DetailsView->setUniformRowHeights(true);
    ui->Room_DetailsView->setAllColumnsShowFocus(true);
    for (int c = 0; c < int(std::size(kColumns)); ++c)
        if (kColumns[c].width > 0) ui->Room_DetailsView->setColumnWidth(c, kColumns[c].width);
    ui->Room_ListView->setUniformItemSizes(true);

    // The board's pop-up menu.
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    PopupMenu1->addAction(ui->Refresh_MfPopMenu);
    PopupMenu1->addSeparator();
    PopupMenu1->addAction(ui->CheckIn_MfPopMenu);
    PopupMenu1->addSeparator();
    PopupMenu1->addAction(ui->mi_GroupCheckIn);
    PopupMenu1->addAction(ui->mi_GuestLeave);
    PopupMenu1->addSeparator();
    // The four view styles are exclusive: checking one in setViewStyle unchecks the others.
    auto *styles = new QActionGroup(this);
    styles->setObjectName(QStringLiteral("qt_view_styles"));
    for (QAction *a : {ui->RoomInfoLvs_MfPopMenu, ui->N6, ui->objectN3TMenuItem1, ui->N7}) {
        styles->addAction(a);
        PopupMenu1->addAction(a);
    }
    // Stays off until PopupMenu1Popup finds a selection that offers check-in.
    ui->CheckIn_MfPopMenu->setEnabled(false);
    addAction(ui->Refresh_MfPopMenu);  // F5 anywhere in the window

    // Tool buttons carry their described names.
    const std::pair<QAction *, const char *> buttons[] = {
        {ui->A_GuestIn, "GuestIn_SpeedBt"},         {ui->A_GuestContinueIn, "GuestContinueIn_SpeedButton"},
        {ui->A_GuestQuit, "GuestQuit_SpeedBt"},     {ui->A_CheckCard, "CheckCard_SpeedBt"},
        {ui->A_SystemLogin, "SystemLogin_SpeedBt"}, {ui->A_QuitSystem, "QuitSystem_SpeedBt"}};
    // The glyphs pair with the buttons by index, so the two arrays must keep the same order and
    // length.
    const QStyle::StandardPixmap glyphs[] = {QStyle::SP_DialogApplyButton,  QStyle::SP_MediaSeekForward,
                                             QStyle::SP_DialogCancelButton, QStyle::SP_FileDialogContentsView,
                                             QStyle::SP_BrowserReload,      QStyle::SP_DialogCloseButton};
    for (std::size_t i = 0; i < std::size(buttons); ++i) {
        buttons[i].first->setIcon(style()->standardIcon(glyphs[i]));
        // widgetForAction gives null for an action that has no button on the toolbar; such an
        // action keeps its default object name.
        if (QWidget *b = ui->ToolBar1->widgetForAction(buttons[i].first))
            b->setObjectName(QString::fromLatin1(buttons[i].second));
    }
    ui->ToolBar1->setIconSize(QSize(32, 32));

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // Every 3000 ms the watcher is polled, the live panel is updated and any pending rooms are
    // redrawn.
    Timer1->setInterval(3000);
    connect(Timer1, &QTimer::timeout, this, &TMainForm::Timer1Timer);
    // Other desks' changes arrive as notifications; the timer is the fall-back when they cannot.
    watcher_ = new RoomChangeWatcher(this);
    watcher_->setObjectName(QStringLiteral("qt_room_watcher"));
    connect(watcher_, &RoomChangeWatcher::listeningChanged, this, &TMainForm::showLiveStatus);
    // Rooms or stays changed: the board is drawn anew once the current event is done (several
    // announcements in a row give one redraw); the timer catches what is left pending.
    connect(&RoomStateNotifier::instance(), &RoomStateNotifier::roomsChanged, this, [this](const QList<int> &rooms) {
        // The rooms named are read alone; an announcement that names none reads the whole board.
        if (rooms.isEmpty() || (roomsChanged_ && changedRooms_.isEmpty())) {
            changedRooms_.clear();
        } else {
            for (int room : rooms)
                if (!changedRooms_.contains(room)) changedRooms_ << room;
        }
        roomsChanged_ = true;
        // A redraw is already queued for this turn; the rooms just added go with it.
        if (redrawQueued_) return;
        redrawQueued_ = true;
        // A zero-delay shot runs after the current event. It redraws only while the timer runs,
        // that is after rights are applied and not during logon. Otherwise the flags wait for the
        // next tick.
        QTimer::singleShot(0, this, [this] {
            redrawQueued_ = false;
            if (Timer1->isActive()) Timer1Timer();
        });
    });

    buildStatusBar();
    connectActions();

    // FormCreate, in its order: language, status panels, language menu, stored texts, the
    // status bar's controls, icons, board, rights, view style.
    initLanguage(LanguageLoad::Always);
    LanguageSelectMenu(ui->N10);
    InitializeForm();
    LoadICon();
    SetRoom_LV();
    PopedomSet();
    // Without rights nothing further starts, and RunMainWindow then deletes the window.
    if (!rightsApplied_) return;
    const int style = ReadMainListViewStyle();
    // A stored style outside 0-3 falls back to 3, the details view.
    setViewStyle(style >= 0 && style <= 3 ? style : 3);
    startPmsLink();
    watcher_->start();
    Timer1->start();
}

TMainForm::~TMainForm() = default;

void TMainForm::buildStatusBar() {
    QStatusBar *bar = ui->StatusBar1;
    bar->setSizeGripEnabled(true);
    // The button, the two filters and the panels are children of the bar, so the bar owns them.
    refreshButton_ = new QPushButton(bar);
    refreshButton_->setObjectName(QStringLiteral("Refresh_Bt"));
    refreshButton_->setMinimumWidth(60);
    buildingFilter_ = new QComboBox(bar);
    buildingFilter_->setObjectName(QStringLiteral("Building_CB"));
    buildingFilter_->setMinimumWidth(120);
    floorFilter_ = new QComboBox(bar);
    floorFilter_->setObjectName(QStringLiteral("Floor_CB"));
    floorFilter_->setMinimumWidth(80);
    bar->addWidget(refreshButton_);
    bar->addWidget(buildingFilter_);
    bar->addWidget(floorFilter_);
    // Adds a sunken panel to the bar, a new QLabel unless one is handed in. Panels with stretch
    // share the bar's spare width.
    auto panel = [bar](int width, bool stretch, QLabel *l = nullptr) {
        if (!l) l = new QLabel(bar);
        l->setMinimumWidth(width);
        l->setFrameShape(QFrame::StyledPanel);
        l->setFrameShadow(QFrame::Sunken);
        bar->addWidget(l, stretch ? 1 : 0);
        return l;
    };
    // A 50-pixel panel that nothing in this window writes to.
    panel(50, false);
    // The company panel stretches, so it takes the room a wide window leaves.
    companyPanel_ = panel(350, true);
    webPanel_ = panel(150, false);
    operatorPanel_ = panel(150, false);
    operatorPanel_->setObjectName(QStringLiteral("Operator_Panel"));
    // The reader in use: a reader's name may be longer than the room the bar leaves.
    simPanel_ = panel(150, false, new ElidedPanel(bar));
    simPanel_->setObjectName(QStringLiteral("qt_simulator_panel"));
    // The PMS link's state, with the last error when it is down: shown only with a link. It shares
    // the room a wide window leaves with the company's panel, so that the error is read in full.
    pmsPanel_ = panel(200, true, new ElidedPanel(bar));
    pmsPanel_->setObjectName(QStringLiteral("Pms_Panel"));
    pmsPanel_->hide();
    livePanel_ = panel(200, false, new ElidedPanel(bar));
    livePanel_->setObjectName(QStringLiteral("qt_live_panel"));
    livePanel_->setStyleSheet(QStringLiteral("QLabel { color: #a03000; font-weight: bold; }"));
    // Hidden until showLiveStatus finds the server lost.
    livePanel_->hide();
    companyPanel_->setText(ReadSaleInfo(1));
    webPanel_->setText(ReadSaleInfo(3));
    operatorPanel_->setText(QStringLiteral(" ") + LockSystemInfo.OperatorID);
}

void TMainForm::connectActions() {
    // Connects an action to a member handler. Those handlers that are governed check their right
    // themselves.
    auto on = [this](QAction *a, void (TMainForm::*handler)()) { connect(a, &QAction::triggered, this, handler); };
    // Governed items with their window: the right is checked again, then the window opens.
    auto opens = [this](QAction *a, bool GroupRights::*right, void (*show)(QWidget *)) {
        connect(a, &QAction::triggered, this, [this, a, right, show] {
            // The right is read again on each click, so a disabled item reached another way still
            // cannot open its window.
            if (allowed(right, a)) show(this);
        });
    };
    opens(ui->SystemSetting_Menu, &GroupRights::locksettings, &ShowSystemSettingsWindow);
    opens(ui->DataConn_Menu, &GroupRights::locksettings, &ShowDatabaseConnectionWindow);
    opens(ui->OpenDoorRecord_Menu, &GroupRights::datacard, &ShowOpeningRecordsWindow);
    on(ui->MenuItem59, &TMainForm::A_Data_BackUpExecute);
    on(ui->N8, &TMainForm::A_BackUpToDataExecute);
    on(ui->SimPanel_Menu, &TMainForm::SimPanel_MenuClick);
    on(ui->PmsLink_Menu, &TMainForm::PmsLink_MenuClick);
    // Both quit items close the window through closeEvent, which waits for the PMS link to stop.
    connect(ui->MenuItem63, &QAction::triggered, this, &QWidget::close);
    connect(ui->A_QuitSystem, &QAction::triggered, this, &QWidget::close);

    opens(ui->RoomType_Menu, &GroupRights::masterdata, &ShowRoomTypesWindow);
    // Buildings and rooms make the board's filters: they are read anew once the window closes.
    connect(ui->BuildingInfo_Menu, &QAction::triggered, this, [this] {
        if (!allowed(&GroupRights::masterdata, ui->BuildingInfo_Menu)) return;
        ShowBuildingsWindow(this);
        refreshFilters();
    });
    connect(ui->RoomSetting_Menu, &QAction::triggered, this, [this] {
        if (!allowed(&GroupRights::masterdata, ui->RoomSetting_Menu)) return;
        ShowRoomsWindow(this);
        refreshFilters();
    });
    on(ui->CommondoorSetting_Menu, &TMainForm::CommondoorSetting_MenuClick);
    on(ui->DefaultCommonDoors_Menu, &TMainForm::DefaultCommonDoors_MenuClick);
    connect(ui->GroupInfo_Menu, &QAction::triggered, this, [this] {
        if (allowed(&GroupRights::masterdata, ui->GroupInfo_Menu)) ShowGuestGroupsWindow(this);
    });
    connect(ui->N29, &QAction::triggered, this, [this] { ShowGuestQueryWindow(this); });
    // The room query only looks rooms up: nothing is handed over.
    connect(ui->N30, &QAction::triggered, this, [this] { ShowRoomListWindow(this, nullptr); });

    connect(ui->OperatorManage_Menu, &QAction::triggered, this, [this] {
        if (allowed(&GroupRights::operatormanage, ui->OperatorManage_Menu)) ShowOperatorsWindow(this);
    });
    on(ui->MenuItem73, &TMainForm::MenuItem73Click);
    on(ui->A_SystemLogin, &TMainForm::MenuItem73Click);
    connect(ui->MenuItem75, &QAction::triggered, this, [this] { ShowChangePasswordWindow(this); });
    // Tag 0, the first language item, means the system's language.
    connect(ui->LanguageMenu, &QAction::triggered, this, [this] { LanguageMenuClick(0); });

    for (QAction *a : {ui->CheckIn_Menu, ui->A_GuestIn}) {
        connect(a, &QAction::triggered, this, [this, a] {
            // The empty list hands no rooms over; the board's pop-up passes the selected rooms
            // instead.
            if (allowed(&GroupRights::checkin, a)) ShowQuickCheckInWindow(this, {});
        });
    }
    connect(ui->Groupcheckin_Menu, &QAction::triggered, this, [this] {
        if (allowed(&GroupRights::checkin, ui->Groupcheckin_Menu)) ShowGroupCheckInWindow(this, {});
    });
    opens(ui->ModifyGuestCard_Menu, &GroupRights::checkin, &ShowStayExtensionWindow);
    opens(ui->A_GuestContinueIn, &GroupRights::checkin, &ShowStayExtensionWindow);
    opens(ui->CheckOut_Menu, &GroupRights::checkout, &ShowCheckOutWindow);
    opens(ui->A_GuestQuit, &GroupRights::checkout, &ShowCheckOutWindow);
    for (QAction *a : {ui->MenuItem101, ui->A_CheckCard})
        connect(a, &QAction::triggered, this, [this] { ShowCardWindow(this); });
    connect(ui->MenuItem103, &QAction::triggered, this, [this] { ShowCardIssueRecordsWindow(this); });
    opens(ui->OperatorLog_Menu, &GroupRights::operatorlog, &ShowOperatorLogWindow);
    opens(ui->CardPrep_Menu, &GroupRights::cardprep, &ShowCardPrepWindow);
    opens(ui->SettingCard_Menu, &GroupRights::settingcard, &ShowSettingCardWindow);
    // Page numbers of the staff-card window. They match the order of A_MC_Execute's pageRights and
    // items tables.
    const std::pair<QAction *, int> pages[] = {
        {ui->ClientCard_Menu, 0},   {ui->TimeCard_Menu, 1},     {ui->CheckOutCard_Menu, 2}, {ui->DataCard_Menu, 3},
        {ui->MasterCard_Menu, 4},   {ui->DistrictCard_Menu, 5}, {ui->BuildingCard_Menu, 6}, {ui->FloorCard_Menu, 7},
        {ui->LongOpenCard_Menu, 8}, {ui->EmergentCard_Menu, 9}, {ui->OverrideCard_Menu, 10}};
    for (const auto &[action, page] : pages)
        connect(action, &QAction::triggered, this, [this, page = page] { A_MC_Execute(page); });

    on(ui->N12, &TMainForm::N12Click);
    on(ui->MenuItem105, &TMainForm::MenuItem105Click);

    on(ui->Refresh_MfPopMenu, &TMainForm::Refresh_MfPopMenuClick);
    on(ui->CheckIn_MfPopMenu, &TMainForm::CheckIn_MfPopMenuClick);
    on(ui->mi_GroupCheckIn, &TMainForm::mi_GroupCheckInClick);
    on(ui->mi_GuestLeave, &TMainForm::mi_GuestLeaveClick);
    const std::pair<QAction *, int> styles[] = {
        {ui->RoomInfoLvs_MfPopMenu, 0}, {ui->N6, 1}, {ui->objectN3TMenuItem1, 2}, {ui->N7, 3}};
    // Tags 0-3 are the view styles that setViewStyle takes.
    for (const auto &[action, tag] : styles)
        connect(action, &QAction::triggered, this, [this, tag = tag] { ViewStyleClick(tag); });
}

// Sets the texts that depend on the language or the encoder in use. It runs at start-up and again
// after each language change.
void TMainForm::applyDynamicTexts() {
    refreshButton_->setText(message(MsgRefresh));
    const QString simulated = message(MsgSimulatedEncoder);
    if (SimulatedEncoderInUse()) {
        simPanel_->setText(simulated);
        simPanel_->setStyleSheet(QStringLiteral("QLabel { color: #8a4b00; font-weight: bold; }"));
        // The caption comes from the stored texts; the simulator's mark goes after it.
        const QString caption = windowTitle().section(QStringLiteral(" — "), 0, 0);
        setWindowTitle(caption + QStringLiteral(" — ") + simulated);
    } else if (const auto reader = PcscReaderInUse()) {
        // A real reader: the panel names the one the settings choose.
        simPanel_->setText(reader->isEmpty() ? message(MsgPcscFirstReader)
                                             : FillMessage(message(MsgPcscReader), {*reader}));
        simPanel_->setStyleSheet(QString());
    } else {
        simPanel_->clear();
        simPanel_->setStyleSheet(QString());
    }
    // The tool tip holds the whole text, which the elided panel may cut.
    simPanel_->setToolTip(simPanel_->text());
    // The last item of each filter is the "all" entry. It is renamed in the new language without
    // changing the current choice.
    if (buildingFilter_->count() > 0)
        buildingFilter_->setItemText(buildingFilter_->count() - 1, message(MsgAllBuildings));
    if (floorFilter_->count() > 0) floorFilter_->setItemText(floorFilter_->count() - 1, message(MsgAllFloors));
    showPmsStatus();
}

void TMainForm::startPmsLink() {
    const pms::PmsSettings settings = pms::PmsSettings::read();
    // Starts at most once, and not at all while the settings report a problem.
    if (pms_ || !settings.problem().isEmpty()) return;
    pms::PmsRunnerOptions options;
    // The runner is handed the card service's in-progress check, so it can tell when a card call
    // is under way.
    options.encoderBusy = CardCallInProgress;
    pms_ = new pms::PmsRunner(settings, std::move(options), this);
    pms_->setObjectName(QStringLiteral("qt_pms_runner"));
    // The requests are kept from the start, for the link window.
    PmsHistory::of(pms_);
    connect(pms_, &pms::PmsRunner::changed, this, &TMainForm::showPmsStatus);
    pms_->start();
    showPmsStatus();
}

void TMainForm::showPmsStatus() {
    // Without a runner the panel stays hidden.
    if (!pms_) {
        pmsPanel_->hide();
        return;
    }
    const pms::PmsStatus s = pms_->status();
    // Alive, or checking that the PMS still answers: the records flow.
    const bool linked = s.linkState == QLatin1String("alive") || s.linkState == QLatin1String("probing");
    QString text;
    // When not linked, the panel says "connecting" while connected or before any error. Otherwise
    // it shows the last error filled into its message.
    if (linked)
        text = message(MsgPmsLinked);
    else if (s.connected || s.lastError.isEmpty())
        text = message(MsgPmsConnecting);
    else
        text = FillMessage(message(MsgPmsNotConnected), {s.lastError});
    pmsPanel_->setText(text);
    pmsPanel_->setToolTip(text);
    // Only a link that is down is shown in the warning colour.
    pmsPanel_->setStyleSheet(linked ? QString() : QStringLiteral("QLabel { color: #a03000; }"));
    pmsPanel_->show();
}

bool TMainForm::stopPmsLink() {
    // True with no runner or one already stopped, so closeEvent can go on.
    if (!pms_ || pms_->isStopped()) return true;
    QEventLoop wait;
    connect(pms_, &pms::PmsRunner::stopped, &wait, &QEventLoop::quit);
    // The wait lasts at most 3 seconds. Either the stopped signal or the timer quits the loop.
    QTimer::singleShot(3000, &wait, &QEventLoop::quit);
    pms_->stop();
    // The local loop runs only when stop() did not finish at once. Returns whether the runner has
    // stopped by then.
    if (!pms_->isStopped()) wait.exec();
    return pms_->isStopped();
}

void TMainForm::InitializeForm() {
    // The filters are filled before their change signals are connected, so filling them does not
    // redraw the board.
    connect(refreshButton_, &QPushButton::clicked, this, &TMainForm::SetRoom_LV);
    fillFilters();
    connect(buildingFilter_, &QComboBox::currentIndexChanged, this, &TMainForm::SetRoom_LV);
    connect(floorFilter_, &QComboBox::currentIndexChanged, this, &TMainForm::SetRoom_LV);
    applyDynamicTexts();
}

void TMainForm::refreshFilters() {
    // The chosen building and floor stay chosen while they still exist.
    const QString building =
        buildingFilter_->currentIndex() == buildingFilter_->count() - 1 ? QString() : buildingFilter_->currentText();
    const QString floor =
        floorFilter_->currentIndex() == floorFilter_->count() - 1 ? QString() : floorFilter_->currentText();
    {
        // Signals are blocked while the filters refill, so only the single SetRoom_LV below
        // redraws the board.
        const QSignalBlocker b(buildingFilter_), f(floorFilter_);
        fillFilters();
        // A building or floor that no longer exists leaves the "all" entry chosen by fillFilters.
        if (!building.isEmpty() && buildingFilter_->findText(building) >= 0)
            buildingFilter_->setCurrentIndex(buildingFilter_->findText(building));
        if (!floor.isEmpty() && floorFilter_->findText(floor) >= 0)
            floorFilter_->setCurrentIndex(floorFilter_->findText(floor));
    }
    SetRoom_LV();
}

void TMainForm::fillFilters() {
    buildingFilter_->clear();
    floorFilter_->clear();
    QStringList items;
    // With no database object the filters hold only their "all" entries.
    if (dm) dm->GetDataTypeItems(4, items, QString());
    items << message(MsgAllBuildings);
    buildingFilter_->addItems(items);
    // "All" is chosen first, so the board starts unfiltered.
    buildingFilter_->setCurrentIndex(buildingFilter_->count() - 1);
    items.clear();
    if (dm) dm->GetDataTypeItems(5, items, QString());
    // Floors are sorted as numbers, so "10" comes after "9". A text that is not a number sorts as
    // 0.
    std::sort(items.begin(), items.end(), [](const QString &a, const QString &b) { return a.toInt() < b.toInt(); });
    items << message(MsgAllFloors);
    floorFilter_->addItems(items);
    floorFilter_->setCurrentIndex(floorFilter_->count() - 1);
}

BoardFilter TMainForm::currentFilter() const {
    BoardFilter f;
    const int b = buildingFilter_->currentIndex();
    // Index -1 (an empty box) or the last index leaves the building unset.
    if (b >= 0 && b != buildingFilter_->count() - 1) f.building = buildingFilter_->currentText();
    const int fl = floorFilter_->currentIndex();
    if (fl >= 0 && fl != floorFilter_->count() - 1) {
        bool ok = false;
        const int floor = floorFilter_->currentText().toInt(&ok);
        // A floor text that is not a number leaves the floor unset, as "all" does.
        if (ok) f.floor = floor;
    }
    return f;
}

void TMainForm::LoadICon() {
    icons_.clear();
    for (const char *file : kIconFiles) {
        QIcon icon = BitmapFileToIcon(ProgramHome::readPath(QStringLiteral("pic/build/") + QString::fromLatin1(file)));
        // A missing or unreadable bitmap is replaced by the window icon. The list keeps its
        // length, so icon indexes stay in line with kIconFiles.
        icons_ << (icon.isNull() ? windowIcon() : icon);
    }
    model_->setIcons(icons_);
}

void TMainForm::SetRoom_LV() {
    if (redrawing_) return;  // a message box below runs the event loop: no second redraw meanwhile
    redrawing_ = true;
    std::vector<BoardRow> rows;
    QString error;
    // Reads every room the current building and floor filters allow.
    bool ok = ReadRoomBoard(currentFilter(), rows, &error);
    if (!ok && dm) {
        // The connection may have dropped (server restarted, network): one attempt to connect
        // again before the operator is told.
        if (dm->connectTo(DbConnectionSettings::read())) ok = ReadRoomBoard(currentFilter(), rows, &error);
    }
    if (!ok) {
        // The board keeps what it showed; the message is shown once until a redraw succeeds.
        if (!boardErrorShown_) {
            boardErrorShown_ = true;
            // The database's error text follows the board message after a blank line.
            windowPrompt().message(message(MsgDatabaseCaption),
                                   message(MsgBoardFailed) + QStringLiteral("\n\n") + error, UserPrompt::Icon::Error);
        }
        // The guard is released on the failure path too; otherwise no later redraw would run.
        redrawing_ = false;
        return;
    }
    // A successful read re-arms the message for the next failure.
    boardErrorShown_ = false;
    // setRows returns the rows shown anew or changed, and only those are measured.
    fitBoardColumns(model_->setRows(std::move(rows)));
    redrawing_ = false;
}

void TMainForm::fitBoardColumns(const std::vector<int> &changedRows) {
    // Date-times and card numbers stay readable: a column grows beyond its initial width to its
    // contents, never shrinks below it. The first time rooms are shown every column grows to its
    // contents and its title (building names, room types, titles in the operator's language).
    // Only the rows shown anew or changed are measured, each different text once while the font
    // stays the same, with the font's measure (a date column by two sample date-times) rather
    // than by the view.
    if (changedRows.empty()) return;
    QTreeView *view = ui->Room_DetailsView;
    const QFontMetrics metrics(view->font());
    // Each text is measured once while the font stays the same (and the measures, kept across
    // redraws, do not pile up over months of guests).
    if (view->font() != widthsFont_ || textWidths_.size() > 50000) {
        textWidths_.clear();
        widthsFont_ = view->font();
    }
    // The padding is twice the focus-frame margin plus one, plus 8. A margin of 1 gives 12 pixels.
    const int padding = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1) + 8;
    const QLocale locale;
    int dateWidth = 0;
    // The two sample times share one date with two-digit day and month. One falls in the morning
    // and one in the afternoon, so a 12-hour locale's longer marker is covered.
    for (const QTime &time : {QTime(10, 58), QTime(22, 58)}) {
        dateWidth = std::max(dateWidth, metrics.horizontalAdvance(locale.toString(
                                            QDateTime(QDate(2000, 12, 28), time, Qt::UTC), QLocale::ShortFormat)));
    }
    // After the first sizing, columns 0-6 are left alone and only columns from 7 on are measured
    // again.
    const int first = columnsSized_ ? 7 : 0;
    const std::vector<BoardRow> &rows = model_->rows();
    for (int c = first; c < RoomBoardModel::ColumnCount; ++c) {
        // From column 7 on, a column with width 0 is never fitted and keeps the view's default.
        if (kColumns[c].width == 0 && c >= 7) continue;
        int widest = 0;
        // Column c shows model field c - 1, column 0 being the room. A date field takes the sample
        // width instead of its rows' texts.
        if (c > 0 && IsBoardDateColumn(c - 1)) {
            widest = dateWidth;
        } else {
            for (int r : changedRows) {
                const BoardRow &row = rows[static_cast<size_t>(r)];
                const QString text = c == 0 ? QString::number(row.room) : BoardCellText(row, c - 1, locale);
                if (text.isEmpty()) continue;
                auto known = textWidths_.constFind(text);
                // The measure is cached by text. A thousand rows of the same room type are
                // measured once.
                if (known == textWidths_.constEnd()) known = textWidths_.insert(text, metrics.horizontalAdvance(text));
                widest = std::max(widest, *known);
            }
        }
        int wanted = widest + padding;
        // Column 0 also holds the icon: its width, or 16 when the view sets none.
        if (c == 0) wanted += view->iconSize().isValid() ? view->iconSize().width() : 16;
        // The header's size hint keeps the column title readable even over short contents.
        wanted = std::max(wanted, view->header()->sectionSizeHint(c));
        // Widening only: a column that is already wider, for instance widened by hand, stays as it
        // is.
        if (wanted > view->columnWidth(c)) view->setColumnWidth(c, wanted);
    }
    columnsSized_ = true;
}

void TMainForm::LanguageSelectMenu(QMenu *menu) {
    auto *group = new QActionGroup(this);
    group->setObjectName(QStringLiteral("qt_language_group"));
    group->addAction(ui->LanguageMenu);
    // The system-language item carries tag 0. Each listed language carries tag i + 1, its index in
    // GetLanguageList plus one.
    ui->LanguageMenu->setData(0);
    const QStringList ids = Language1->GetLanguageList();
    for (int i = 0; i < ids.size(); ++i) {
        const int id = ids.at(i).toInt();
        auto *item = new QAction(LanguageIdName(id), menu);
        item->setCheckable(true);
        item->setData(i + 1);
        // The item of the language in use starts checked. The group keeps one item checked at a
        // time.
        item->setChecked(id == LockSystemInfo.LanguageID);
        group->addAction(item);
        menu->addAction(item);
        connect(item, &QAction::triggered, this, [this, tag = i + 1] { LanguageMenuClick(tag); });
    }
}

void TMainForm::LanguageMenuClick(int tag) {
    // Tag 0 takes the system's language; any other tag is looked up in the current list.
    int id = SystemLanguageId();
    if (tag != 0) {
        const QStringList ids = Language1->GetLanguageList();
        // A tag beyond the current list does nothing.
        if (tag - 1 >= ids.size()) return;
        id = ids.at(tag - 1).toInt();
    }
    Language1->setLanguageID(id);
    LockSystemInfo.LanguageID = id;
    // The ID is set on the language object and in LockSystemInfo before the texts load, so the
    // load and the later steps use the new language.
    Language1->LoadLanguage();
    setLocale(LanguageLocale(id));
    UseQtTranslations(id);
    // The titles stored in the database (room states, card types, groups) in the new language,
    // as the logon writes them; then the board shows them.
    RefreshStoredTitles();
    applyDynamicTexts();
    refreshFilters();
    // An ID of 0 or below is applied but not written to the settings file.
    if (id > 0) {
        IniFile ini = settingsFile();
        ini.writeInteger(ini::SystemInfo, "LanguageID", id);
    }
}

void TMainForm::PopedomSet() {
    rightsApplied_ = InitMenu();
    // At creation the caller ends the program (RunMainWindow); later, the window does.
    if (!rightsApplied_ && isVisible()) endProgram();
}

bool TMainForm::InitMenu() {
    const std::optional<GroupRights> rights = LoadGroupRights(LockSystemInfo.OperatorGroupID);
    // No rights found for the group: the operator gets an error and false is returned, and the
    // caller then ends the program.
    if (!rights) {
        windowPrompt().message(windowTitle(), message(MsgGroupMissing), UserPrompt::Icon::Error);
        return false;
    }
    const GroupRights &g = *rights;
    // The lock settings and the database connection ask locksettings, the master data (room types,
    // buildings, rooms, common doors and their defaults, guest groups) masterdata; backup and
    // restore, the simulator, card preparation and the operator log have rights of their own.
    const std::pair<QAction *, bool> items[] = {{ui->ClientCard_Menu, g.clientcard},
                                                {ui->TimeCard_Menu, g.timecard},
                                                {ui->CheckOutCard_Menu, g.checkoutcard},
                                                {ui->DataCard_Menu, g.datacard},
                                                {ui->OpenDoorRecord_Menu, g.datacard},
                                                {ui->MasterCard_Menu, g.mastercard},
                                                {ui->DistrictCard_Menu, g.districtcard},
                                                {ui->BuildingCard_Menu, g.buildingcard},
                                                {ui->FloorCard_Menu, g.floorcard},
                                                {ui->LongOpenCard_Menu, g.longopencard},
                                                {ui->EmergentCard_Menu, g.emergentcard},
                                                {ui->OverrideCard_Menu, g.overridecard},
                                                {ui->SettingCard_Menu, g.settingcard},
                                                {ui->CheckIn_Menu, g.checkin},
                                                {ui->A_GuestIn, g.checkin},
                                                {ui->CheckOut_Menu, g.checkout},
                                                {ui->A_GuestQuit, g.checkout},
                                                {ui->OperatorManage_Menu, g.operatormanage},
                                                {ui->SystemSetting_Menu, g.locksettings},
                                                {ui->DataConn_Menu, g.locksettings},
                                                {ui->MenuItem59, g.backuprestore},
                                                {ui->N8, g.backuprestore},
                                                {ui->SimPanel_Menu, g.simulator},
                                                {ui->RoomType_Menu, g.masterdata},
                                                {ui->BuildingInfo_Menu, g.masterdata},
                                                {ui->RoomSetting_Menu, g.masterdata},
                                                {ui->CommondoorSetting_Menu, g.masterdata},
                                                {ui->DefaultCommonDoors_Menu, g.masterdata},
                                                {ui->GroupInfo_Menu, g.masterdata},
                                                {ui->CardPrep_Menu, g.cardprep},
                                                {ui->OperatorLog_Menu, g.operatorlog}};
    // Each item is enabled by its right. The handlers still check again through allowed().
    for (const auto &[action, on] : items)
        action->setEnabled(on);
    // The common-door setting item is visible only while DataExtension is on.
    ui->CommondoorSetting_Menu->setVisible(isOn(LockSystemInfo.DataExtension));
    // Refreshed here because a new logon may bring another operator.
    operatorPanel_->setText(QStringLiteral(" ") + LockSystemInfo.OperatorID);
    return true;
}

bool TMainForm::allowed(bool GroupRights::*right, const QAction *action) {
    // Rights are read again on each use, so a change to the group applies without a new logon. A
    // group that cannot be read counts as no right.
    const std::optional<GroupRights> rights = LoadGroupRights(LockSystemInfo.OperatorGroupID);
    if (rights && (*rights).*right) return true;
    windowPrompt().message(actionCaption(action), message(MsgNoRight), UserPrompt::Icon::Error);
    return false;
}

void TMainForm::endProgram() {
    // The timer stops at once, so no redraw starts while the window waits to close.
    Timer1->stop();
    // Closing is deferred to the event loop, so the current handler returns first. The application
    // then exits with code 1.
    QTimer::singleShot(0, this, [this] {
        close();
        QCoreApplication::exit(1);
    });
}

void TMainForm::A_MC_Execute(int page) {
    static constexpr bool GroupRights::*pageRights[] = {
        &GroupRights::clientcard,   &GroupRights::timecard,     &GroupRights::checkoutcard, &GroupRights::datacard,
        &GroupRights::mastercard,   &GroupRights::districtcard, &GroupRights::buildingcard, &GroupRights::floorcard,
        &GroupRights::longopencard, &GroupRights::emergentcard, &GroupRights::overridecard};
    QAction *const items[] = {ui->ClientCard_Menu,   ui->TimeCard_Menu,     ui->CheckOutCard_Menu, ui->DataCard_Menu,
                              ui->MasterCard_Menu,   ui->DistrictCard_Menu, ui->BuildingCard_Menu, ui->FloorCard_Menu,
                              ui->LongOpenCard_Menu, ui->EmergentCard_Menu, ui->OverrideCard_Menu};
    // Pages 0-10 index pageRights and items alike; any other page is ignored.
    if (page < 0 || page >= int(std::size(items))) return;
    if (allowed(pageRights[page], items[page])) ShowStaffCardWindow(this, page);
}

QList<int> TMainForm::selectedRooms() const {
    QList<int> rooms;
    const QModelIndexList rows = ui->Room_ListView->selectionModel()->selectedRows(0);
    QList<int> order;
    for (const QModelIndex &i : rows)
        order << i.row();
    // Rows are sorted by board order rather than the order of selection, so rooms come out as the
    // board lists them.
    std::sort(order.begin(), order.end());
    for (int r : order)
        rooms << model_->roomAt(r);
    return rooms;
}

QList<int> TMainForm::selectedIcons() const {
    QList<int> icons;
    QList<int> order;
    for (const QModelIndex &i : ui->Room_ListView->selectionModel()->selectedRows(0))
        order << i.row();
    std::sort(order.begin(), order.end());
    // Sorted the same way as selectedRooms, so the two lists pair up by index.
    for (int r : order)
        icons << model_->iconAt(r);
    return icons;
}

BoardCheckIn TMainForm::CheckInHandOver() const {
    return CheckInFromBoard(selectedRooms());
}

void TMainForm::PopupMenu1Popup() {
    const QList<int> icons = selectedIcons();
    // With nothing selected, the items keep their last state.
    if (icons.isEmpty()) return;
    // What the pop-up offers depends on the selected rooms' icons and on whether a room may take
    // more guest cards.
    const PopupOffer offer = PopupOfferFor(icons, isOn(LockSystemInfo.MoreGuestCards));
    ui->CheckIn_MfPopMenu->setEnabled(offer.checkIn);
    ui->mi_GroupCheckIn->setEnabled(offer.groupCheckIn);
    ui->mi_GuestLeave->setEnabled(offer.checkOut);
}

void TMainForm::Refresh_MfPopMenuClick() {
    SetRoom_LV();
}

void TMainForm::CheckIn_MfPopMenuClick() {
    if (!allowed(&GroupRights::checkin, ui->CheckIn_MfPopMenu)) return;
    const BoardCheckIn handOver = CheckInHandOver();
    // An empty hand-over opens nothing.
    if (handOver.rooms.isEmpty()) return;
    ShowQuickCheckInWindow(this, handOver.rooms);
}

void TMainForm::mi_GroupCheckInClick() {
    const QList<int> rooms = selectedRooms();
    // The selection is checked first, so an empty board selection shows no missing-right message.
    if (rooms.isEmpty() || !allowed(&GroupRights::checkin, ui->mi_GroupCheckIn)) return;
    ShowGroupCheckInWindow(this, rooms);
}

void TMainForm::mi_GuestLeaveClick() {
    if (!allowed(&GroupRights::checkout, ui->mi_GuestLeave)) return;
    QString error;
    const QList<int> rooms = selectedRooms();
    // The selected rooms are checked out at the current time, and a failure shows the error
    // returned.
    if (!CheckOutBoardRooms(rooms, QDateTime::currentDateTime(), &error))
        windowPrompt().message(message(MsgDatabaseCaption), error, UserPrompt::Icon::Error);
}

void TMainForm::setViewStyle(int style) {
    viewStyle_ = style;
    QListView *list = ui->Room_ListView;
    QAction *const items[] = {ui->RoomInfoLvs_MfPopMenu, ui->N6, ui->objectN3TMenuItem1, ui->N7};
    // style must be 0-3, since items has four entries. Checking one unchecks the others through
    // their action group.
    items[style]->setChecked(true);
    // Style 3 shows the details view; the others share the list view.
    if (style == 3) {
        ui->qt_board_stack->setCurrentWidget(ui->Room_DetailsView);
        return;
    }
    ui->qt_board_stack->setCurrentWidget(list);
    list->setWrapping(true);
    list->setResizeMode(QListView::Adjust);
    // Style 0 shows large icons in an 84×64 grid. Styles 1 and 2 show small icons in 84×22 cells,
    // left to right for 1 and top to bottom for 2.
    if (style == 0) {
        list->setViewMode(QListView::IconMode);
        list->setIconSize(QSize(32, 32));
        list->setGridSize(QSize(84, 64));
        list->setFlow(QListView::LeftToRight);
    } else {
        list->setViewMode(QListView::ListMode);
        list->setIconSize(QSize(16, 16));
        list->setGridSize(QSize(84, 22));
        list->setFlow(style == 1 ? QListView::LeftToRight : QListView::TopToBottom);
    }
}

void TMainForm::ViewStyleClick(int tag) {
    setViewStyle(tag);
    // The chosen style is stored and read again by the constructor at the next start.
    WriteMainListViewStyle(tag);
}

void TMainForm::showLiveStatus() {
    // Told only when something is wrong: the server cannot be reached.
    const bool lost = dm && dm->connectionLost();
    livePanel_->setText(lost ? message(MsgServerLost) : QString());
    livePanel_->setToolTip(livePanel_->text());
    // The panel takes bar room only while the server is lost.
    livePanel_->setVisible(lost);
}

void TMainForm::Timer1Timer() {
    // The watcher is polled on every tick, not only when notifications fail.
    watcher_->poll();
    showLiveStatus();
    if (!roomsChanged_) return;
    // The pending changes are taken and cleared before the redraw. An announcement arriving during
    // the redraw is kept for the next turn.
    const QList<int> rooms = changedRooms_;
    roomsChanged_ = false;
    changedRooms_.clear();
    // An empty list, or a partial redraw that could not be done, reads the whole board.
    if (rooms.isEmpty() || !RedrawRooms(rooms)) SetRoom_LV();
}

bool TMainForm::RedrawRooms(const QList<int> &rooms) {
    // Returns false while a full redraw runs, so the caller turns to the full read.
    if (redrawing_) return false;
    BoardFilter filter = currentFilter();
    filter.rooms = rooms;
    std::vector<BoardRow> rows;
    if (!ReadRoomBoard(filter, rows)) return false;  // the whole board is read, and a failure told
    // replaceRooms gives nothing when the rows cannot be replaced in place. Otherwise it returns
    // the changed rows, which are the ones fitted.
    const std::optional<std::vector<int>> changed = model_->replaceRooms(rooms, std::move(rows));
    if (!changed) return false;
    fitBoardColumns(*changed);
    return true;
}

void TMainForm::A_Data_BackUpExecute() {
    if (!allowed(&GroupRights::backuprestore, ui->MenuItem59)) return;
    UserPrompt &prompt = windowPrompt();
    const QString caption = message(MsgMaintenanceCaption);
    // With no embedded lock database, the operator gets the server hint and no file is written.
    if (EmbeddedLockDbPath().isEmpty()) {
        prompt.message(caption, message(MsgServerDatabase) + QStringLiteral("\n\n") + ServerBackupHint(),
                       UserPrompt::Icon::Information);
        return;
    }
    const QString folder = ProgramHome::writePath(QStringLiteral("db"));
    const QString target =
        fileChooser()(this, true, actionCaption(ui->MenuItem59),
                      folder + u'/' + ProposedBackupName(QDateTime::currentDateTime()), message(MsgBackupFilter));
    if (target.isEmpty()) return;
    // An existing file is refused rather than overwritten.
    if (QFileInfo::exists(target)) {
        prompt.message(caption, message(MsgBackupExists), UserPrompt::Icon::Error);
        return;
    }
    QString error;
    tellBackupResult(BackupLockDb(target, &error), error, MsgBackupDone, MsgBackupFailed, UserPrompt::Icon::Error);
}

// What a backup or a restore answered, in the main window's words.
void TMainForm::tellBackupResult(BackupResult result, const QString &error, int doneMessage, int failedMessage,
                                 UserPrompt::Icon failedIcon) {
    UserPrompt &prompt = windowPrompt();
    const QString caption = message(MsgMaintenanceCaption);
    // Each result has its own message. Only Done and Failed use the caller's message numbers, and
    // only Failed uses the caller's icon.
    switch (result) {
        case BackupResult::Done:
            prompt.message(caption, message(doneMessage), UserPrompt::Icon::Information);
            return;
        case BackupResult::TargetExists:
            prompt.message(caption, message(MsgBackupExists), UserPrompt::Icon::Error);
            return;
        case BackupResult::SourceMissing:
            prompt.message(caption, message(MsgFileMissing), UserPrompt::Icon::Error);
            return;
        case BackupResult::NotLockDb:
            prompt.message(caption, message(MsgNotLockDb), UserPrompt::Icon::Error);
            return;
        case BackupResult::ServerDatabase:
            prompt.message(caption, message(MsgServerDatabase) + QStringLiteral("\n\n") + ServerBackupHint(),
                           UserPrompt::Icon::Information);
            return;
        case BackupResult::Failed:
            prompt.message(caption, message(failedMessage) + QStringLiteral("\n\n") + error, failedIcon);
            return;
    }
}

void TMainForm::A_BackUpToDataExecute() {
    if (!allowed(&GroupRights::backuprestore, ui->N8)) return;
    UserPrompt &prompt = windowPrompt();
    const QString caption = message(MsgMaintenanceCaption);
    // The operator confirms before choosing the file. Cancel ends the restore here.
    if (!prompt.okCancel(caption, message(MsgRestoreQuestion), UserPrompt::Icon::Warning)) return;
    const QString source = fileChooser()(this, false, actionCaption(ui->N8),
                                         ProgramHome::writePath(QStringLiteral("db")), message(MsgBackupFilter));
    if (source.isEmpty()) return;
    // A chosen file that does not exist is reported before the restore is tried.
    if (!QFileInfo::exists(source)) {
        prompt.message(caption, message(MsgFileMissing), UserPrompt::Icon::Error);
        return;
    }
    QString error;
    // The restore's outcome, failure included, comes with the information icon.
    tellBackupResult(RestoreLockDb(source, &error), error, MsgRestoreDone, MsgRestoreFailed,
                     UserPrompt::Icon::Information);
    // The board shows the restored rooms at once.
    NotifyRoomsChanged();
}

void TMainForm::DefaultCommonDoors_MenuClick() {
    if (!allowed(&GroupRights::masterdata, ui->DefaultCommonDoors_Menu)) return;
    CommonDoorWords doors;
    // The stored default doors are loaded, so the window opens with them already chosen.
    LoadDefaultCommonDoors(doors);
    // The doors are chosen as on a card; whatever the button, the words go back to the settings.
    ShowCommonDoorWindow(this, CommonDoorChooseMode, doors);
    uint16_t words[4];
    // The four words are narrowed to 16 bits for WriteDefaultCommonDoors.
    for (std::size_t w = 0; w < 4; ++w)
        words[w] = static_cast<uint16_t>(doors.words[w]);
    WriteDefaultCommonDoors(words);
}

void TMainForm::CommondoorSetting_MenuClick() {
    if (!allowed(&GroupRights::masterdata, ui->CommondoorSetting_Menu)) return;
    // Naming the doors starts from no door on.
    CommonDoorWords doors;
    // The words edited here are not written back by this handler.
    ShowCommonDoorWindow(this, CommonDoorEditMode, doors);
}

void TMainForm::N12Click() {
    // The guide in a window of the program: a desk needs no browser for it.
    ShowHelpWindow(this);
}

void TMainForm::MenuItem105Click() {
    // Parented to the window and modal; exec returns when OK is pressed.
    auto *about = new TAboutForm(this);
    about->exec();
}

void TMainForm::MenuItem73Click() {
    // The timer is stopped during logoff and logon, so no redraw runs meanwhile. A cancelled logon
    // ends the program.
    Timer1->stop();
    Logoff();
    if (!ShowLogonWindow(this)) {
        endProgram();
        return;
    }
    PopedomSet();
    // Restarted only when the new operator's group has rights. Otherwise PopedomSet has already
    // ended the program.
    if (rightsApplied_) Timer1->start();
}

void TMainForm::SimPanel_MenuClick() {
    if (!allowed(&GroupRights::simulator, ui->SimPanel_Menu)) return;
    auto *panel = new TSimPanel_Form(this);
    panel->exec();
    // The board is redrawn after the panel closes.
    NotifyRoomsChanged();
}

void TMainForm::PmsLink_MenuClick() {
    // Opens the link window even with no runner; pms_ is then null.
    ShowPmsLinkWindow(this, pms_);
}

void TMainForm::closeEvent(QCloseEvent *event) {
    if (!stopPmsLink()) {
        // A key record of the PMS is being carried out below this event (its card call turns the
        // event loop): the runner cannot end before it returns. The window closes once it is done.
        event->ignore();
        // Queued and one-shot: the close is tried once more after the stopped signal, outside the
        // card call.
        connect(pms_, &pms::PmsRunner::stopped, this, &QWidget::close,
                Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
        return;
    }
    // Only after the PMS runner has stopped do the timer, the watcher and the operator's session
    // end.
    Timer1->stop();
    watcher_->stop();
    Logoff();
    event->accept();
}

int RunMainWindow() {
    auto *form = new TMainForm;
    // The constructor has applied rights. Without them the window is deleted and 1 is returned
    // before anything shows.
    if (!form->rightsApplied()) {
        delete form;
        return 1;
    }
    form->showMaximized();
    // Cards a desk wrote but did not record (it stopped in between) are the first thing shown.
    QTimer::singleShot(0, form, [form] { OfferPendingCards(form); });
    // The event loop's result is the program's result, and endProgram makes it 1.
    return QApplication::exec();
}

}  // namespace pardova
