// The main window, driven by the names of its controls: rights, the board and its filters, view
// styles, the timer, the languages, database failures, and pictures of it.
#include <gtest/gtest.h>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSpinBox>
#include <QSqlQuery>
#include <QTableView>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <optional>

#include "IniFile.h"
#include "PropertyLines.h"
#include "app/cards/CardService.h"
#include "app/core/Database.h"
#include "app/core/RoomState.h"
#include "app/core/Settings.h"
#include "gui/AboutWindow.h"
#include "gui/MainWindow.h"
#include "gui/base/Screenshot.h"
#include "tests/support/MainFixture.h"
#include "tests/support/TopLevelWindows.h"

using namespace pardova;

namespace {

// Matches any character in the Unicode blocks for CJK symbols and punctuation, CJK unified
// ideographs and halfwidth/fullwidth forms, so a text "contains Chinese" when any one of them
// appears; the expression is built once and shared by every test.
const QRegularExpression &chinese() {
    static const QRegularExpression re(QStringLiteral("[\\x{3000}-\\x{303f}\\x{4e00}-\\x{9fff}\\x{ff00}-\\x{ffef}]"));
    return re;
}

// Keeps at most one main window alive; each test opens it through open() after preparing rooms,
// stays and settings, since the window reads them when it is built.
class MainWindowTest : public pardova::test::MainWindowDb {
protected:
    // The QPointer is null if the window already deleted itself (as after a cancelled logon), and
    // deleting null does nothing.
    void TearDown() override {
        delete form;
        MainWindowDb::TearDown();
    }

    // Each call throws away the previous window and builds a fresh one, so settings, language or
    // rights changed since the last call take effect; waiting for exposure makes geometry and
    // column widths real before a test measures them.
    TMainForm *open() {
        delete form;
        form = new TMainForm;
        form->resize(1100, 700);
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form));
        return form;
    }
    // Looks a child up by object name, defaulting to QAction since most checks are on menu items;
    // a missing name records a test failure that names it.
    template <typename T = QAction>
    T *find(const char *name) {
        T *o = form->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(o, nullptr) << name;
        return o;
    }
    // Builds 24 rooms, 2 buildings by 3 floors by 4 rooms, numbered building*1000 + floor*100 +
    // room, so row 0 is 1101 and row 4 is 1201; n % 5 cycles the fourth argument through 0 to 4.
    void fillBoard() {
        int n = 0;
        for (int b = 1; b <= 2; ++b)
            for (int f = 1; f <= 3; ++f)
                for (int r = 1; r <= 4; ++r) {
                    const int room = b * 1000 + f * 100 + r;
                    addRoom(room, b, f, n % 5);
                    // Every third room (n = 0, 3, 6, ... 21, eight rooms in all) gets an active
                    // stay whose card number is the room in 8-digit upper-case hex: 1101 gives
                    // 0000044D.
                    if (n % 3 == 0) addStay(room, QStringLiteral("%1").arg(room, 8, 16, QLatin1Char('0')).toUpper());
                    ++n;
                }
    }
    // Selects the board's entries at these rows.
    void select(const QList<int> &rows) {
        // Clearing first makes the given rows the whole selection; rows are board model rows, not
        // room numbers.
        auto *view = find<QListView>("Room_ListView");
        view->selectionModel()->clear();
        for (int r : rows)
            view->selectionModel()->select(form->boardModel()->index(r, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // The texts of every prompt shown so far, in the order shown.
    QStringList messagesShown() const {
        QStringList out;
        for (const auto &s : prompt.shown())
            out << s.text;
        return out;
    }
    // Reads a [SystemInfo] key straight from the program folder's settings file, to prove the
    // window wrote it.
    QString settingsValue(const char *key) {
        return QString::fromStdString(IniFile(folder->dir().file("Pardova.ini")).readString("SystemInfo", key));
    }

    QPointer<TMainForm> form;
};

// Group 2 is given only the time-card, check-in and check-out rights by the database the fixture
// prepares; every other governed item must come up disabled.
TEST_P(MainWindowTest, GroupTwoSeesOnlyItsGovernedItemsAndIsRefusedWhereTheRightIsGone) {
    LockSystemInfo.OperatorGroupID = 2;
    LockSystemInfo.DataExtension = 1;
    addRoom(101, 1, 1);
    addRoom(102, 1, 1);
    addStay(102, QStringLiteral("0000ABCD"));
    open();
    const char *governed[] = {"ClientCard_Menu",
                              "TimeCard_Menu",
                              "CheckOutCard_Menu",
                              "DataCard_Menu",
                              "OpenDoorRecord_Menu",
                              "MasterCard_Menu",
                              "DistrictCard_Menu",
                              "BuildingCard_Menu",
                              "FloorCard_Menu",
                              "LongOpenCard_Menu",
                              "EmergentCard_Menu",
                              "OverrideCard_Menu",
                              "SettingCard_Menu",
                              "CheckIn_Menu",
                              "CheckOut_Menu",
                              "OperatorManage_Menu",
                              "SystemSetting_Menu",
                              "DataConn_Menu",
                              "RoomType_Menu",
                              "RoomSetting_Menu",
                              "CommondoorSetting_Menu",
                              "BuildingInfo_Menu",
                              "DefaultCommonDoors_Menu",
                              "GroupInfo_Menu",
                              "MenuItem59",
                              "N8",
                              "SimPanel_Menu",
                              "CardPrep_Menu",
                              "OperatorLog_Menu"};
    const QStringList enabled{"TimeCard_Menu", "CheckIn_Menu", "CheckOut_Menu"};
    for (const char *name : governed)
        EXPECT_EQ(find(name)->isEnabled(), enabled.contains(QString::fromLatin1(name))) << name;
    EXPECT_TRUE(find<QToolButton>("GuestIn_SpeedBt")->isEnabled());
    EXPECT_TRUE(find<QToolButton>("GuestQuit_SpeedBt")->isEnabled());
    // These items are not governed by any right and stay enabled for every group.
    for (const char *open : {"MenuItem73", "MenuItem75", "MenuItem101"})
        EXPECT_TRUE(find(open)->isEnabled()) << open;
    // The master-data right alone opens the master-data items; the rights they asked before do not.
    exec(QStringLiteral("update groups set roomtype = ?, roominfo = ?, systeminfo = ? where ID = ?"), {1, 1, 1, 2});
    // PopedomSet reapplies the group's rights to the menus, so the updated columns are read
    // without reopening the window.
    form->PopedomSet();
    for (const char *name : {"RoomType_Menu", "RoomSetting_Menu", "CommondoorSetting_Menu", "SystemSetting_Menu"})
        EXPECT_FALSE(find(name)->isEnabled()) << name;
    // Granting masterdata alone enables exactly the six master-data items on top of the three
    // already enabled.
    exec(QStringLiteral("update groups set masterdata = ? where ID = ?"), {1, 2});
    form->PopedomSet();
    const QStringList masterData{"RoomType_Menu",          "BuildingInfo_Menu",       "RoomSetting_Menu",
                                 "CommondoorSetting_Menu", "DefaultCommonDoors_Menu", "GroupInfo_Menu"};
    for (const char *name : governed)
        EXPECT_EQ(find(name)->isEnabled(),
                  enabled.contains(QString::fromLatin1(name)) || masterData.contains(QString::fromLatin1(name)))
            << name;
    // Taken back so the rest of the test runs with the group's original rights.
    exec(QStringLiteral("update groups set masterdata = ? where ID = ?"), {0, 2});
    // The panel text begins with a space before the operator's name.
    EXPECT_EQ(find<QLabel>("Operator_Panel")->text(), QStringLiteral(" SYSTEM"));

    // The right is taken away while the operator is logged on: the pop-up refuses.
    exec(QStringLiteral("update groups set checkin = ?, checkout = ? where ID = ?"), {0, 0, 2});
    // Row 0 is room 101 (vacant), so the pop-up offers check-in; row 1 is room 102 with its stay,
    // so it offers the guest leave.
    select({0});
    form->PopupMenu1Popup();
    ASSERT_TRUE(find("CheckIn_MfPopMenu")->isEnabled());
    find("CheckIn_MfPopMenu")->trigger();
    select({1});
    form->PopupMenu1Popup();
    ASSERT_TRUE(find("mi_GuestLeave")->isEnabled());
    find("mi_GuestLeave")->trigger();
    // Both actions were still enabled in the pop-up yet each shows the same refusal, proving the
    // right is asked again when the action runs.
    const QStringList shown = messagesShown();
    ASSERT_EQ(shown.size(), 2) << shown.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(shown[0], QStringLiteral("Your operator group has no right to do this."));
    EXPECT_EQ(shown[1], shown[0]);
    // Nothing was checked out.
    QSqlQuery q(dm->conn());
    // Room 102's one stay is still open, so the refused check-out changed nothing.
    ASSERT_TRUE(q.exec(QStringLiteral("select count(*) from guestinrecord where enoverride = 0")) && q.next());
    EXPECT_EQ(q.value(0).toInt(), 1);
}

// Each governed action asks its right again where it runs: taken away while the operator is logged
// on (the menu still enabled), the action is refused and opens nothing; given back, it runs.
TEST_P(MainWindowTest, TheActionsAskTheirRightWhereTheyRun) {
    // DataExtension = 1 keeps the data-card items present so every case can be triggered.
    LockSystemInfo.DataExtension = 1;
    open();
    struct Case {
        const char *item;
        const char *right;
        const char *window;  // the modal window it opens; nullptr: it asks or tells first
    };
    // Each case names the menu item, the groups column that governs it and the modal window a
    // granted run opens; backup and restore have no window because they ask or tell first.
    const Case cases[] = {
        {"MenuItem59", "backuprestore", nullptr},
        {"N8", "backuprestore", nullptr},
        {"SystemSetting_Menu", "locksettings", "SystemInfo_Form"},
        {"DataConn_Menu", "locksettings", "CdForm"},
        {"RoomType_Menu", "masterdata", "RoomType_Form"},
        {"BuildingInfo_Menu", "masterdata", "BuildingInfo_Form"},
        {"RoomSetting_Menu", "masterdata", "RoomInfo_Form"},
        {"GroupInfo_Menu", "masterdata", "GroupInfo_Form"},
        {"CommondoorSetting_Menu", "masterdata", "CommonDoor_Form"},
        {"DefaultCommonDoors_Menu", "masterdata", "CommonDoor_Form"},
        {"SimPanel_Menu", "simulator", "SimPanel_Form"},
        {"CardPrep_Menu", "cardprep", "CardPrep_Form"},
        {"OperatorLog_Menu", "operatorlog", "OperatorLog_Form"},
        {"Groupcheckin_Menu", "checkin", "GroupCheckIn_Form"},
        {"ModifyGuestCard_Menu", "checkin", "GuestChangeValidDate_Form"},
        {"OpenDoorRecord_Menu", "datacard", "OpenDoorRecord_Form"},
        {"MasterCard_Menu", "mastercard", "MakeCard_Form"},
        {"OverrideCard_Menu", "overridecard", "MakeCard_Form"},
        {"SettingCard_Menu", "settingcard", "MakeInstallCard_Form"},
    };
    int chooserCalls = 0;
    // A file chooser that counts its calls and returns an empty name, as if the operator
    // cancelled, so backup and restore never touch a file here.
    TMainForm::setFileChooser([&](QWidget *, bool, const QString &, const QString &, const QString &) {
        ++chooserCalls;
        return QString();
    });
    // Every modal window that comes up is noted and closed.
    QStringList opened;
    QTimer closer;
    // Polling every 5 ms catches each modal window from inside the nested event loop that
    // trigger() starts, records its name and closes it so trigger() returns.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (QWidget *w = QApplication::activeModalWidget(); w && w->isVisible()) {
            opened << w->objectName();
            w->close();
        }
    });
    closer.start(5);
    const QString refusal = QStringLiteral("Your operator group has no right to do this.");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.item);
        QAction *item = find(c.item);
        ASSERT_TRUE(item->isEnabled());
        const QString column = QString::fromLatin1(c.right);
        // Removes the right from group 0 while the window stays open, so the enabled menu item
        // must refuse by itself when run.
        exec(QStringLiteral("update groups set %1 = ? where ID = ?").arg(column), {0, 0});
        prompt.clear();
        opened.clear();
        chooserCalls = 0;
        item->trigger();
        ASSERT_EQ(prompt.shown().size(), 1u);
        EXPECT_EQ(prompt.shown()[0].text, refusal);
        // The refusal's caption is the item's own text with the mnemonic ampersand removed, e.g.
        // "&Backup " becomes "Backup".
        EXPECT_EQ(prompt.shown()[0].caption, item->text().remove(u'&').trimmed());
        EXPECT_TRUE(opened.isEmpty()) << opened.join(u' ').toStdString();
        EXPECT_EQ(chooserCalls, 0);

        // With the right given back the same item must run: no refusal, and either the expected
        // window or, for backup and restore, a chooser call or a message.
        exec(QStringLiteral("update groups set %1 = ? where ID = ?").arg(column), {1, 0});
        prompt.clear();
        // Answers the restore's confirmation with Cancel, so the granted restore stops before
        // replacing the database.
        prompt.answerOkCancel(false);  // the restore's question
        item->trigger();
        for (const auto &shown : prompt.shown())
            EXPECT_NE(shown.text, refusal);
        if (c.window) {
            EXPECT_EQ(opened, QStringList{QLatin1String(c.window)});
        } else {
            EXPECT_TRUE(chooserCalls > 0 || !prompt.shown().empty());
        }
    }
    TMainForm::setFileChooser({});
}

// Group 7 has no row in the groups table, so the rights cannot be applied and exactly one message
// saying the group no longer exists is shown.
TEST_P(MainWindowTest, TheProgramEndsWithAMessageWhenTheOperatorsGroupIsGone) {
    LockSystemInfo.OperatorGroupID = 7;
    open();
    EXPECT_FALSE(form->rightsApplied());
    ASSERT_EQ(messagesShown().size(), 1);
    EXPECT_TRUE(messagesShown()[0].contains(QStringLiteral("no longer exists")));
}

TEST_P(MainWindowTest, ACancelledLogonAgainEndsTheProgram) {
    // A QPointer is used because the window is expected to delete itself; a raw pointer would
    // dangle.
    QPointer<TMainForm> f = open();
    // The logon window comes up modally; the operator closes it.
    bool sawLogon = false;
    // A zero-delay single shot fires inside the logon window's modal loop, where that window is
    // the active modal widget.
    QTimer::singleShot(0, [&] {
        if (QWidget *w = QApplication::activeModalWidget()) {
            sawLogon = w->objectName() == QLatin1String("LogonForm");
            w->close();
        }
    });
    f->findChild<QAction *>(QStringLiteral("A_SystemLogin"))->trigger();
    EXPECT_TRUE(sawLogon);
    // The window closes (and frees itself).
    EXPECT_TRUE(QTest::qWaitFor([&] { return !f || !f->isVisible(); }, 5000));
}

// With fillBoard's 24 rooms: building 2 leaves 12, building 2 floor 3 leaves 4 starting at 2301;
// the last entry of each filter is the "All" choice and brings back all 24.
TEST_P(MainWindowTest, TheBoardShowsTheRoomsAndTheFiltersNarrowIt) {
    fillBoard();
    open();
    const RoomBoardModel *model = form->boardModel();
    ASSERT_EQ(model->rowCount(), 24);
    EXPECT_EQ(model->index(0, 0).data().toString(), QStringLiteral("1101"));
    // Column 7 holds the card number of the room's active stay; room 1102 (row 1) has none, so its
    // cell is empty.
    EXPECT_EQ(model->index(0, 7).data().toString(), QStringLiteral("0000044D"));  // card of the active stay
    EXPECT_EQ(model->index(1, 7).data().toString(), QString());
    auto *building = find<QComboBox>("Building_CB");
    auto *floor = find<QComboBox>("Floor_CB");
    EXPECT_EQ(building->currentText(), QStringLiteral("All buildings"));
    EXPECT_EQ(floor->currentText(), QStringLiteral("All floors"));
    building->setCurrentIndex(building->findText(QStringLiteral("2")));
    EXPECT_EQ(model->rowCount(), 12);
    floor->setCurrentIndex(floor->findText(QStringLiteral("3")));
    EXPECT_EQ(model->rowCount(), 4);
    EXPECT_EQ(model->index(0, 0).data().toString(), QStringLiteral("2301"));
    building->setCurrentIndex(building->count() - 1);
    floor->setCurrentIndex(floor->count() - 1);
    EXPECT_EQ(model->rowCount(), 24);
}

// A guest checked in elsewhere: the board's next redraw changes that room's row alone, the
// selection stays, and the icon views and the details view show the same rows.
TEST_P(MainWindowTest, ARedrawChangesOnlyTheRoomsThatChanged) {
    // Rows 4 and 5 (rooms 1201, 1202) stay selected across the redraw, checked by selectedRooms()
    // below.
    fillBoard();
    open();
    const RoomBoardModel *model = form->boardModel();
    EXPECT_EQ(find<QListView>("Room_ListView")->model(), find<QTreeView>("Room_DetailsView")->model());
    ASSERT_EQ(model->index(1, 0).data().toString(), QStringLiteral("1102"));
    ASSERT_EQ(model->index(1, 7).data().toString(), QString());
    select({4, 5});
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(model, &QAbstractItemModel::modelReset);
    addStay(1102, QStringLiteral("0000ABCD"));
    // SetRoom_LV rereads the whole board but must emit a single dataChanged for row 1 only and no
    // model reset, so views keep their selection and scroll position.
    form->SetRoom_LV();
    EXPECT_EQ(reset.count(), 0);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 1);
    EXPECT_EQ(changed[0][1].toModelIndex().row(), 1);
    EXPECT_EQ(model->index(1, 7).data().toString(), QStringLiteral("0000ABCD"));
    EXPECT_EQ(model->iconAt(1), int(BoardIconIndex::CheckIn));
    EXPECT_EQ(form->selectedRooms(), (QList<int>{1201, 1202}));

    // A change that names its room: that room alone is read, and its row alone changes.
    changed.clear();
    // Two rows change in the database, but only room 1104 is announced; row 6 (room 1203) must
    // keep the name read earlier, showing that unannounced rooms are not reread.
    exec(QStringLiteral("update guestinrecord set guestname = 'Bo Wu' where room = 1104"));
    exec(QStringLiteral("update guestinrecord set guestname = 'Not read' where room = 1203"));
    NotifyRoomsChanged({1104});
    form->Timer1Timer();
    EXPECT_EQ(reset.count(), 0);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 3);
    EXPECT_EQ(model->index(3, 8).data().toString(), QStringLiteral("Bo Wu"));
    EXPECT_EQ(model->index(6, 8).data().toString(), QStringLiteral("Guest"));
    // A second guest in a named room gives the room another row: the whole board is read.
    addStay(1104, QStringLiteral("0000EF01"));
    NotifyRoomsChanged({1104});
    form->Timer1Timer();
    EXPECT_EQ(reset.count(), 1);
    ASSERT_EQ(model->rowCount(), 25);
    EXPECT_EQ(model->roomAt(7), 1203);
    EXPECT_EQ(model->index(7, 8).data().toString(), QStringLiteral("Not read"));
}

// A building added in the buildings window is in the board's filter once the window closes, and
// the building chosen in the filter stays chosen.
TEST_P(MainWindowTest, TheFiltersFollowTheBuildingsWindow) {
    fillBoard();
    open();
    auto *building = find<QComboBox>("Building_CB");
    building->setCurrentIndex(building->findText(QStringLiteral("2")));
    ASSERT_EQ(form->boardModel()->rowCount(), 12);
    EXPECT_EQ(building->findText(QStringLiteral("Annex")), -1);
    // onModal runs the callback while the buildings window is open, so the new building 9 is
    // inserted before the window closes and the main window refreshes its filter on return.
    pardova::test::onModal("BuildingInfo_Form", [&](QWidget *w) {
        exec(QStringLiteral("insert into building (building_id, building_name) values (?, ?)"),
             {9, QStringLiteral("Annex")});
        w->close();
    });
    find("BuildingInfo_Menu")->trigger();
    EXPECT_NE(building->findText(QStringLiteral("Annex")), -1);
    // The refreshed combo box keeps building "2" chosen and the board stays filtered to its 12
    // rooms.
    EXPECT_EQ(building->currentText(), QStringLiteral("2"));
    EXPECT_EQ(form->boardModel()->rowCount(), 12);
}

// The details' columns are at least as wide as their titles and their contents when first shown.
// (Times of day with the widest texts: two-digit hours, morning and evening, in both languages;
// card numbers of wide and narrow letters; a card number that comes with a later redraw.)
TEST_P(MainWindowTest, TheDetailsColumnsShowTheirTitlesAndContents) {
    fillBoard();
    // Long titles and a wide card number in room 1101, plus check-in and leave times of 10:58 and
    // 22:58, give the widest texts each column can show.
    exec(QStringLiteral("update roomtype set title = ?"), {QStringLiteral("Standard room with sea view")});
    exec(QStringLiteral("update guestinrecord set guestintime = ?, guestleavetime = ?, rom = ? where room = 1101"),
         {QDateTime(QDate(2026, 12, 28), QTime(10, 58)), QDateTime(QDate(2026, 12, 28), QTime(22, 58)),
          QStringLiteral("DDDDDDDD")});
    // 1033 and 2052 are the language IDs the language test uses for English and Chinese; each is
    // tried with a freshly opened window.
    for (int language : {1033, 2052}) {
        SCOPED_TRACE(language);
        LockSystemInfo.LanguageID = language;
        open();
        auto *view = find<QTreeView>("Room_DetailsView");
        auto check = [&] {
            // Every column must be at least as wide as both its header's size hint and its widest
            // cell, so no title or value is elided.
            for (int c = 0; c < view->model()->columnCount(); ++c) {
                SCOPED_TRACE(view->model()->headerData(c, Qt::Horizontal).toString().toStdString());
                EXPECT_GE(view->columnWidth(c), view->header()->sectionSizeHint(c));
                EXPECT_GE(view->columnWidth(c), static_cast<QAbstractItemView *>(view)->sizeHintForColumn(c));
            }
        };
        check();
        // Changes arrive after the window first sized its columns; SetRoom_LV must widen them for
        // the new wide texts too.
        exec(QStringLiteral("update guestinrecord set rom = ?, guestid = ? where room = 1104"),
             {QStringLiteral("WWWWWWWW"), QStringLiteral("ID-WWWWWWWWWWWWWWWW")});
        form->SetRoom_LV();
        check();
    }
    // LockSystemInfo is global and outlives the test, so the language is put back to English.
    LockSystemInfo.LanguageID = 1033;
}

TEST_P(MainWindowTest, TenRoomsSelectedForCheckInHandOverTheFirstEightInBoardOrder) {
    for (int r = 1; r <= 12; ++r)
        addRoom(100 + r, 1, 1);
    open();
    // Ten rows picked out of order: the hand-over sorts them into board order and keeps the first
    // eight, 101 to 108, and moreRooms reports that more were selected.
    select({9, 0, 1, 2, 3, 4, 5, 6, 7, 8});  // selected in another order than the board's
    const BoardCheckIn handOver = form->CheckInHandOver();
    EXPECT_EQ(handOver.rooms, (QList<int>{101, 102, 103, 104, 105, 106, 107, 108}));
    EXPECT_TRUE(handOver.moreRooms);
}

TEST_P(MainWindowTest, CheckInAndCheckOutOpenTheirWindowsTheBoardHandingOverItsRooms) {
    for (int r = 1; r <= 3; ++r)
        addRoom(100 + r, 1, 1);
    open();
    // Each case selects board rows (if any), opens the pop-up so its items reflect the selection,
    // triggers the item and reads the modal window's room fields before closing it.
    struct Case {
        const char *item;
        QList<int> selected;  // board rows selected first
        const char *window;
        QList<int> rooms;  // room fields 1 to 3 of the check-in window, the group window's rooms
        bool moreRooms;
    };
    // Rows 2 and 0 hand over rooms 101 and 103 in board order, a third field of 0, and the "more
    // rooms" box checked; a single row leaves it unchecked and an item from the main menu hands
    // over no rooms.
    const Case cases[] = {
        {"CheckIn_MfPopMenu", {2, 0}, "GuestQuickIn_Form", {101, 103, 0}, true},
        {"CheckIn_MfPopMenu", {1}, "GuestQuickIn_Form", {102, 0, 0}, false},
        {"CheckIn_Menu", {}, "GuestQuickIn_Form", {0, 0, 0}, false},
        {"CheckOut_Menu", {}, "GuestLeave_Form", {}, false},
        {"mi_GroupCheckIn", {2, 0}, "GroupCheckIn_Form", {101, 103}, false},
        // The unsaved booking of the board's rooms went when the window opened again.
        {"Groupcheckin_Menu", {}, "GroupCheckIn_Form", {}, false},
        {"ModifyGuestCard_Menu", {}, "GuestChangeValidDate_Form", {}, false},
        {"N29", {}, "CheckGuestInRecord_Form", {}, false},
        {"MenuItem103", {}, "MC_R_From", {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.item);
        if (!c.selected.isEmpty()) {
            select(c.selected);
            form->PopupMenu1Popup();
        }
        QString opened;
        QList<int> rooms;
        bool more = false;
        // The single shot runs inside the modal loop trigger() starts; it reads the three room
        // spin boxes, the more-rooms box and the group grid's third column, whichever exist.
        QTimer::singleShot(0, [&] {
            QWidget *w = QApplication::activeModalWidget();
            if (!w) return;
            opened = w->objectName();
            for (int k = 1; k <= 3; ++k) {
                if (auto *f = w->findChild<QSpinBox *>(QStringLiteral("se_Room%1").arg(k))) rooms << f->value();
            }
            if (auto *box = w->findChild<QCheckBox *>(QStringLiteral("MoreRoom_CB"))) more = box->isChecked();
            if (auto *grid = w->findChild<QTableView *>(QStringLiteral("GroupRooms_DBGrid"))) {
                for (int r = 0; r < grid->model()->rowCount(); ++r)
                    rooms << grid->model()->index(r, 2).data().toInt();
            }
            w->close();
        });
        find(c.item)->trigger();
        EXPECT_EQ(opened, QLatin1String(c.window));
        EXPECT_EQ(rooms, c.rooms);
        EXPECT_EQ(more, c.moreRooms);
    }
    // None of the nine windows may have been refused or reported an error.
    EXPECT_TRUE(prompt.shown().empty());
}

// The default style is 3 (details, item N7); choosing N6 stores 1 in the settings file and the
// next window opens with it; an unknown stored value such as 7 falls back to details.
TEST_P(MainWindowTest, TheViewStyleIsStoredAndAnUnknownOneOpensTheDetails) {
    addRoom(101, 1, 1);
    open();
    EXPECT_EQ(form->viewStyle(), 3);
    EXPECT_TRUE(find("N7")->isChecked());
    find("N6")->trigger();
    EXPECT_EQ(settingsValue("MainListView_ViewStyle"), QStringLiteral("1"));
    open();
    EXPECT_EQ(form->viewStyle(), 1);
    EXPECT_TRUE(find("N6")->isChecked());
    EXPECT_TRUE(find<QListView>("Room_ListView")->isVisible());
    folder->setSetting("SystemInfo", "MainListView_ViewStyle", "7");
    open();
    EXPECT_EQ(form->viewStyle(), 3);
    EXPECT_TRUE(find("N7")->isChecked());
    EXPECT_TRUE(find<QTreeView>("Room_DetailsView")->isVisible());
}

TEST_P(MainWindowTest, AnnouncedRoomChangesRedrawTheBoard) {
    addRoom(101, 1, 1);
    open();
    // A 20 ms timer makes the redraw test quick; the board only redraws when a room change has
    // been announced.
    form->Timer1->setInterval(20);
    form->Timer1->start();
    ASSERT_EQ(form->boardModel()->rowCount(), 1);
    addRoom(102, 1, 1);
    // Lets the timer run once: the room added without NotifyRoomsChanged must not appear yet.
    QTest::qWait(0);
    EXPECT_EQ(form->boardModel()->rowCount(), 1);  // nothing announced, no redraw
    NotifyRoomsChanged();
    // Waits up to 5 s for a timer tick to pick up the announcement, after which no change may
    // remain pending.
    QTRY_COMPARE_WITH_TIMEOUT(form->boardModel()->rowCount(), 2, 5000);
    EXPECT_FALSE(form->roomsChangePending());
}

TEST_P(MainWindowTest, TheBoardCheckOutClosesTheStaysAndTheTimerRedraws) {
    // Two stays in one room give the board two rows for room 101.
    addRoom(101, 1, 1);
    addStay(101, QStringLiteral("0000000A"));
    addStay(101, QStringLiteral("0000000B"));
    open();
    form->Timer1->setInterval(20);
    form->Timer1->start();
    ASSERT_EQ(form->boardModel()->rowCount(), 2);
    select({0});
    form->PopupMenu1Popup();
    // The room is occupied, so the pop-up disables check-in.
    EXPECT_FALSE(find("CheckIn_MfPopMenu")->isEnabled());
    find("mi_GuestLeave")->trigger();
    // The guest leave closes both stays; the timer's redraw leaves one row for the room with an
    // empty card column.
    QTRY_COMPARE_WITH_TIMEOUT(form->boardModel()->rowCount(), 1, 5000);
    EXPECT_EQ(form->boardModel()->index(0, 7).data().toString(), QString());
}

// Every text of the window's named objects, with the language items of the menu left out (they
// are language names).
QStringList windowTexts(QWidget *w) {
    // Starts with the window itself, then every descendant object, so menus and actions are
    // included as well as widgets.
    QStringList out;
    QList<QObject *> objects{w};
    objects += w->findChildren<QObject *>();
    for (QObject *o : objects) {
        // Unnamed objects and those named with the qt_ prefix (Qt's own, and the reader panel) are
        // skipped.
        if (o->objectName().isEmpty() || o->objectName().startsWith(QStringLiteral("qt_"))) continue;
        for (const ShownText &t : shownTexts(o))
            out << o->objectName() + u'=' + t.text;
    }
    return out;
}

TEST_P(MainWindowTest, TheLanguageMenuSwitchesTheWholeWindow) {
    fillBoard();
    open();
    // N10 is the language menu; its items are found by the English start of their texts, which are
    // language names.
    QMenu *languages = find<QMenu>("N10");
    QAction *english = nullptr, *chineseItem = nullptr;
    for (QAction *a : languages->actions()) {
        if (a->text().startsWith(QStringLiteral("Chinese"))) chineseItem = a;
        if (a->text().startsWith(QStringLiteral("English"))) english = a;
    }
    ASSERT_TRUE(english && chineseItem);
    EXPECT_TRUE(english->isChecked());

    // Switching to Chinese sets language 2052 at once, writes it to the settings file and
    // retranslates the menus, buttons, filters, title, headers and board states without a new
    // logon.
    chineseItem->trigger();
    EXPECT_EQ(LockSystemInfo.LanguageID, 2052);
    // The room states on the board and Qt's own texts follow at once, not at the next logon.
    EXPECT_TRUE(form->boardModel()->index(0, 6).data().toString().contains(chinese()))
        << form->boardModel()->index(0, 6).data().toString().toStdString();
    // Qt's own translations are switched as well, so standard dialog buttons follow the chosen
    // language.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("取消"));
    EXPECT_EQ(settingsValue("LanguageID"), QStringLiteral("2052"));
    EXPECT_EQ(find("CheckIn_Menu")->text(), QStringLiteral("发客人卡"));
    EXPECT_EQ(find("BuildingInfo_Menu")->text(), QStringLiteral("楼号设置"));
    EXPECT_EQ(find<QPushButton>("Refresh_Bt")->text(), QStringLiteral("刷新"));
    EXPECT_EQ(find<QComboBox>("Building_CB")->currentText(), QStringLiteral("所有楼号"));
    EXPECT_TRUE(form->windowTitle().startsWith(QStringLiteral("酒店智能门锁管理系统")));
    EXPECT_EQ(find<QTreeView>("Room_DetailsView")->model()->headerData(1, Qt::Horizontal).toString(),
              QStringLiteral("楼号"));
    // Every remaining named text must contain Chinese, except the operator's name and texts made
    // only of hex digits and spaces, such as room and card numbers.
    for (const QString &t : windowTexts(form)) {
        const QString text = t.section(u'=', 1);
        // Room numbers, building names, card numbers and the operator are data.
        if (t.startsWith(QStringLiteral("Operator_Panel="))) continue;
        if (text.contains(QRegularExpression(QStringLiteral("^[0-9A-F ]*$")))) continue;
        EXPECT_TRUE(text.contains(chinese())) << t.toStdString();
    }

    // Back to English: no named text and not the title may still contain Chinese.
    english->trigger();
    EXPECT_EQ(settingsValue("LanguageID"), QStringLiteral("1033"));
    EXPECT_EQ(find("CheckIn_Menu")->text(), QStringLiteral("Issue guest card"));
    for (const QString &t : windowTexts(form))
        EXPECT_FALSE(t.contains(chinese())) << t.toStdString();
    EXPECT_FALSE(form->windowTitle().contains(chinese()));
}

TEST_P(MainWindowTest, ALostDatabaseIsReportedOnceAndTheBoardWorksAgainAfterwards) {
    addRoom(101, 1, 1);
    open();
    ASSERT_EQ(form->boardModel()->rowCount(), 1);
    // The statement fails as it does when the server is gone: connecting again does not help.
    exec(QStringLiteral("alter table roominfo rename to roominfo_away"));
    // Three reads through different paths (direct redraw, announced change on the timer, another
    // redraw) must produce a single error message, and the board keeps its last rows.
    form->SetRoom_LV();
    NotifyRoomsChanged();
    form->Timer1Timer();
    form->SetRoom_LV();
    ASSERT_EQ(prompt.shown().size(), 1u);
    EXPECT_EQ(prompt.shown()[0].icon, UserPrompt::Icon::Error);
    EXPECT_TRUE(prompt.shown()[0].text.startsWith(QStringLiteral("The room board could not be read")));
    EXPECT_EQ(form->boardModel()->rowCount(), 1);  // the board keeps what it showed

    exec(QStringLiteral("alter table roominfo_away rename to roominfo"));
    addRoom(102, 1, 1);
    // With the table back, a refresh from the pop-up reads the board again, now with room 102.
    find("Refresh_MfPopMenu")->trigger();
    EXPECT_EQ(form->boardModel()->rowCount(), 2);

    // A connection closed under the board is opened again without troubling the operator.
    dm->close();
    find<QPushButton>("Refresh_Bt")->click();
    EXPECT_EQ(form->boardModel()->rowCount(), 2);
    EXPECT_EQ(prompt.shown().size(), 1u);
}

TEST_P(MainWindowTest, BackupAndRestoreTellTheOperatorWhatHappened) {
    addRoom(101, 1, 1);
    open();
    QString proposed;
    QString chosen;
    // The stub records the name proposed for a save and returns whatever `chosen` holds, so each
    // step picks its own file.
    TMainForm::setFileChooser([&](QWidget *, bool save, const QString &, const QString &start, const QString &) {
        if (save) proposed = start;
        return chosen;
    });
    auto last = [&] { return prompt.shown().empty() ? QString() : prompt.shown().back().text; };
    // A PostgreSQL database is not backed up by the program; the operator is told to back it up on
    // the server and the test ends there.
    if (GetParam() == DbKind::PostgreSQL) {
        // The server's database is backed up on the server: the operator is told how.
        find("MenuItem59")->trigger();
        EXPECT_TRUE(last().startsWith(QStringLiteral("The lock database is on the server"))) << last().toStdString();
        TMainForm::setFileChooser({});
        return;
    }
    chosen = folder->path(QStringLiteral("db/first_BackUp.db"));
    find("MenuItem59")->trigger();
    EXPECT_TRUE(proposed.endsWith(QStringLiteral("_BackUp.db"))) << proposed.toStdString();
    EXPECT_EQ(last(), QStringLiteral("The database has been backed up."));
    EXPECT_TRUE(QFile::exists(chosen));
    // Choosing the same file name again is refused and the first backup is not overwritten.
    find("MenuItem59")->trigger();  // the same name again: refused, nothing overwritten
    EXPECT_EQ(last(), QStringLiteral("A file of this name exists already. Choose another name."));

    addRoom(102, 1, 1);
    // Room 102 is added after the backup; restoring with OK answered brings back the backup's
    // single room, seen on the next timer tick.
    prompt.answerOkCancel(true);
    find("N8")->trigger();
    EXPECT_EQ(last(), QStringLiteral("The database has been restored."));
    form->Timer1Timer();
    EXPECT_EQ(form->boardModel()->rowCount(), 1);  // room 102 came after the backup

    // A file with text in it must be refused as not a lock database, and a missing file gets its
    // own message.
    const QString notADb = folder->path(QStringLiteral("notes.db"));
    pardova::test::writeFile(notADb.toStdString(), "not a database");
    chosen = notADb;
    prompt.answerOkCancel(true);
    find("N8")->trigger();
    EXPECT_EQ(last(), QStringLiteral("The chosen file is not a lock database; nothing was restored."));
    chosen = folder->path(QStringLiteral("missing.db"));
    prompt.answerOkCancel(true);
    find("N8")->trigger();
    EXPECT_EQ(last(), QStringLiteral("The chosen file does not exist."));
    const auto before = prompt.shown().size();
    // Cancel at the restore question: the question itself is the only new message.
    prompt.answerOkCancel(false);  // the question answered with Cancel: nothing more happens
    find("N8")->trigger();
    EXPECT_EQ(prompt.shown().size(), before + 1);
    TMainForm::setFileChooser({});
}

// The guide opens in a window of the program (a desk may have no browser), in the operator's
// language; without a guide in it nothing happens.
TEST_P(MainWindowTest, HelpShowsTheGuideOfTheLanguageInAWindowAndNothingWithoutOne) {
    open();
    // For each language the help window must load Doc/<language>/SManual.html from the program
    // folder and show some text; pictures are taken on SQLite only.
    for (int language : {1033, 2052}) {
        SCOPED_TRACE(language);
        LockSystemInfo.LanguageID = language;
        QString source, text;
        pardova::test::onModal("Help_Form", [&](QWidget *w) {
            auto *browser = w->findChild<QTextBrowser *>(QStringLiteral("Help_Browser"));
            source = browser->source().toLocalFile();
            text = browser->toPlainText();
            if (GetParam() == DbKind::SQLite) saveScreenshot(w, QStringLiteral("Help_Form-%1").arg(language));
            w->close();
        });
        find("N12")->trigger();
        EXPECT_TRUE(source.endsWith(QStringLiteral("/Doc/%1/SManual.html").arg(language))) << source.toStdString();
        EXPECT_FALSE(text.trimmed().isEmpty());
    }
    // 1041 has no guide folder, so the help item opens no window and shows no message.
    LockSystemInfo.LanguageID = 1041;  // no guide in this language: nothing happens
    find("N12")->trigger();
    for (QWidget *w : QApplication::topLevelWidgets())
        EXPECT_NE(w->objectName(), QStringLiteral("Help_Form"));
    EXPECT_TRUE(prompt.shown().empty());
    LockSystemInfo.LanguageID = 1033;
}

// The status bar names the reader in use: the simulated encoder (also in the title), or the PC/SC
// reader the settings choose; another back-end has no mark.
TEST_P(MainWindowTest, TheReaderInUseIsNamedInTheStatusBar) {
    const QString longName = QStringLiteral("Identiv uTrust 3700 F CL Reader [uTrust 3700 F CL Reader] 00 00");
    // Each case sets the Reader key and the PcscReader key (absent, empty or a name) and gives the
    // status panel text and whether the title ends with the simulator mark.
    const struct {
        const char *reader;
        std::optional<QString> pcscReader;  // nothing: not in the file
        QString panel;
        bool simulatorInTitle;
    } cases[] = {
        {"sim", QStringLiteral("ACR122U"), QStringLiteral("simulated encoder"), true},
        {"pcsc", std::nullopt, QStringLiteral("PC/SC reader: first reader with a card"), false},
        {"pcsc", QString(), QStringLiteral("PC/SC reader: first reader with a card"), false},
        {"pcsc", QStringLiteral("ACR122U"), QStringLiteral("PC/SC reader: ACR122U"), false},
        {"pcsc", QStringLiteral("<b>ACR122U</b>"), QStringLiteral("PC/SC reader: <b>ACR122U</b>"), false},
        {"pcsc", longName, QStringLiteral("PC/SC reader: ") + longName, false},
        {"rc500", QStringLiteral("ACR122U"), QString(), false},
    };
    // Reader is written through the fixture's settings helper; PcscReader is written or removed
    // directly, because std::nullopt must mean the key is not in the file at all.
    auto configure = [this](const char *reader, const std::optional<QString> &pcscReader) {
        folder->setSetting("Config", "Reader", reader);
        IniFile ini(settingsPath().toStdString());
        if (pcscReader) {
            ini.writeString("Config", "PcscReader", pcscReader->toStdString());
        } else {
            ini.removeKey("Config", "PcscReader");
        }
    };
    // The panel's name starts with qt_, which keeps it out of the texts the language test checks.
    auto panel = [this] { return form->findChild<QLabel *>(QStringLiteral("qt_simulator_panel")); };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.reader) + " " + c.pcscReader.value_or(QStringLiteral("(none)")).toStdString());
        configure(c.reader, c.pcscReader);
        open();
        EXPECT_EQ(panel()->text(), c.panel);
        // The tooltip repeats the full text, so a long reader name stays readable when the panel
        // is too narrow for it.
        EXPECT_EQ(panel()->toolTip(), c.panel);           // the whole text, also where the panel is too narrow for it
        EXPECT_EQ(panel()->textFormat(), Qt::PlainText);  // a name is shown as it is written
        EXPECT_EQ(form->windowTitle().endsWith(QStringLiteral(" — simulated encoder")), c.simulatorInTitle);
    }
    // In the operator's language.
    const struct {
        std::optional<QString> pcscReader;
        QString panel;
    } chinese[] = {
        {std::nullopt, QStringLiteral("PC/SC读卡器：第一个放有卡的读卡器")},
        {longName, QStringLiteral("PC/SC读卡器：") + longName},
    };
    // The panel text follows the operator's language: the prefix is translated, the reader name is
    // not.
    LockSystemInfo.LanguageID = 2052;
    for (const auto &c : chinese) {
        SCOPED_TRACE(c.pcscReader.value_or(QStringLiteral("(none)")).toStdString());
        configure("pcsc", c.pcscReader);
        open();
        EXPECT_EQ(panel()->text(), c.panel);
    }
    LockSystemInfo.LanguageID = 1033;
    // Pictures at the size the other pictures of the main window have.
    for (int language : {1033, 2052}) {
        LockSystemInfo.LanguageID = language;
        // Pictures of the panel with no reader name and with the long name, in both languages, at
        // 1280 by 720.
        for (const auto &[name, reader] : {std::pair{"first", std::optional<QString>()}, {"named", longName}}) {
            configure("pcsc", reader);
            open();
            form->resize(1280, 720);
            saveScreenshot(form, QStringLiteral("MainForm-pcsc-%1-%2").arg(QLatin1StringView(name)).arg(language));
        }
    }
    LockSystemInfo.LanguageID = 1033;
}

TEST_P(MainWindowTest, Pictures) {
    // Pictures are taken only when PARDOVA_SCREENSHOTS is set, and only once, for the SQLite run.
    if (qEnvironmentVariableIsEmpty("PARDOVA_SCREENSHOTS")) GTEST_SKIP() << "PARDOVA_SCREENSHOTS is not set";
    if (GetParam() != DbKind::SQLite) GTEST_SKIP() << "pictures are taken once";
    fillBoard();
    LockSystemInfo.SettingsLoaded = true;
    open();
    form->resize(1280, 720);
    // The titles the logon writes in the operator's language.
    const char *states[2][5] = {{"Vacant", "Out of order", "Booked", "Reserved", "Dirty"},
                                {"空房", "坏房", "预订", "保留", "脏房"}};
    const char *type[2] = {"Standard room", "标准间"};
    for (int lang : {1033, 2052}) {
        LockSystemInfo.LanguageID = lang;
        const int l = lang == 1033 ? 0 : 1;
        for (int s = 0; s < 5; ++s)
            exec(QStringLiteral("update roomstatetype set state_title = ? where ID = ?"),
                 {QString::fromUtf8(states[l][s]), s});
        exec(QStringLiteral("update roomtype set title = ? where ID = ?"),
             {QString::fromUtf8(type[l]), firstRoomType()});
        open();
        form->resize(1280, 720);
        select({0, 5});
        // Styles 0 to 3 are each shown with rows 0 and 5 selected; processing events lets the view
        // switch finish before the picture.
        for (int style = 0; style <= 3; ++style) {
            form->setViewStyle(style);
            QCoreApplication::processEvents();
            saveScreenshot(form, QStringLiteral("MainForm-%1-style%2").arg(lang).arg(style));
        }
        auto *about = new TAboutForm(form);
        about->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(about));
        saveScreenshot(about, QStringLiteral("AboutForm-%1").arg(lang));
        about->close();
    }
}

// Every test in the suite runs twice, once against SQLite and once against PostgreSQL, named by
// backendName.
INSTANTIATE_TEST_SUITE_P(Db, MainWindowTest, ::testing::Values(DbKind::SQLite, DbKind::PostgreSQL),
                         pardova::test::backendName);

}  // namespace
