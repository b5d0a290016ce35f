// The group check-in window, offscreen, on both databases, driven by the names of its controls,
// with the room list and the guest groups window answered as an operator does and cards on the
// simulated encoder.
#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QTableView>
#include <QTimeEdit>

#include "gui/masterdata/GroupInfoForm.h"
#include "gui/stays/GroupCheckInForm.h"
#include "gui/stays/StayWindows.h"
#include "tests/support/RoomChangeWatch.h"
#include "tests/support/StayWindowsFixture.h"

using namespace pardova;
using namespace pardova::test;

namespace {

class GroupCheckInWindow : public StayWindows {
protected:
    void SetUp() override {
        StayWindows::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        for (int room : {201, 202})
            addRoom(room, 1, 2);
        exec(QStringLiteral("insert into group_info (group_id, group_name) values (7, 'Choir')"));
    }

    // The room list that the next action opens: these rooms are selected in this order, then OK.
    static void chooseRooms(const QList<int> &rooms) {
        onModal("RoomList_Form", [rooms](QWidget *w) {
            QTableView *grid = child<QTableView>(w, "RoomInfo_DBGrid");
            const QAbstractItemModel *m = grid->model();
            int roomColumn = -1;
            for (int c = 0; c < m->columnCount(); ++c)
                if (m->headerData(c, Qt::Horizontal, Qt::UserRole).toString() == QLatin1String("Room")) roomColumn = c;
            ASSERT_GE(roomColumn, 0);
            grid->clearSelection();
            for (int room : rooms)
                for (int r = 0; r < m->rowCount(); ++r)
                    if (m->index(r, roomColumn).data().toInt() == room)
                        grid->selectionModel()->select(m->index(r, 0),
                                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
            click(w, "Confirm_Bt");
        });
    }
    // The guests groups window that the next action opens: its only group is chosen.
    static void chooseTheGroup() {
        onModal("GroupInfo_Form", [](QWidget *w) { static_cast<TGroupInfo_Form *>(w)->GroupInfo_DBGridDblClick(); });
    }
    static QList<int> roomsOf(const TGroupCheckIn_Form *w) {
        QList<int> rooms;
        for (const BookingRoom &r : w->rooms())
            rooms << r.room;
        return rooms;
    }
    static bool enabled(QWidget *w, const char *button) { return child<QPushButton>(w, button)->isEnabled(); }
    // Makes the room current in the window's room list.
    static void pickRoom(TGroupCheckIn_Form *w, int room) {
        QTableView *grid = child<QTableView>(w, "GroupRooms_DBGrid");
        const int row = int(roomsOf(w).indexOf(room));
        ASSERT_GE(row, 0) << room;
        grid->setCurrentIndex(grid->model()->index(row, 0));
    }
    static void setTimes(QWidget *w, const QDateTime &in, const QDateTime &out) {
        child<QDateEdit>(w, "StartDate_Dtp")->setDate(in.date());
        child<QTimeEdit>(w, "StartTime_Dtp")->setTime(in.time());
        child<QDateEdit>(w, "EndDate_Dtp")->setDate(out.date());
        child<QTimeEdit>(w, "EndTime_Dtp")->setTime(out.time());
    }
    int bookingRows() { return count(QStringLiteral("select count(*) from group_checkin_rec")); }
};

// A booking is made, refused a room it holds, dropped unsaved, made again, saved with its group,
// encoded room by room and checked out as a whole.
TEST_P(GroupCheckInWindow, ABookingFromNewToCheckOut) {
    auto *w = shown(new TGroupCheckIn_Form);
    EXPECT_TRUE(w->bookings().isEmpty());
    EXPECT_FALSE(enabled(w, "Save_Bt"));
    EXPECT_FALSE(enabled(w, "Encode_Bt"));

    chooseRooms({201, 202});
    click(w, "Add_Bt");
    ASSERT_EQ(w->bookings().size(), 1);
    EXPECT_EQ(w->bookings()[0].groupId, 0);
    EXPECT_TRUE(w->bookings()[0].groupName.isEmpty());
    EXPECT_EQ(roomsOf(w), (QList<int>{201, 202}));
    EXPECT_EQ(field(w, "Room_DBEdit"), QStringLiteral("201"));
    EXPECT_FALSE(enabled(w, "Encode_Bt")) << "no group yet";

    // A room the booking holds stops the adding: the rooms chosen before it are added, not after.
    chooseRooms({103, 202, 101});
    click(w, "AddRoom_Bt");
    ASSERT_EQ(prompt.shown().size(), 1u);
    EXPECT_EQ(prompt.shown()[0].text, QStringLiteral("The booking already holds room 202."));
    EXPECT_EQ(prompt.shown()[0].caption, QStringLiteral("Group check-in"));
    EXPECT_EQ(roomsOf(w), (QList<int>{103, 201, 202}));

    // Closed without a group: the booking is gone when the window opens again.
    delete w;
    EXPECT_EQ(bookingRows(), 3);
    w = shown(new TGroupCheckIn_Form);
    EXPECT_TRUE(w->bookings().isEmpty());
    EXPECT_EQ(bookingRows(), 0);

    chooseRooms({201, 202, 103});
    click(w, "Add_Bt");
    ASSERT_EQ(w->bookings().size(), 1);
    const int recId = w->bookings()[0].recId;
    chooseTheGroup();
    click(w, "SelectGroup_Bt");
    EXPECT_EQ(field(w, "GroupID_Edit"), QStringLiteral("7"));
    EXPECT_EQ(field(w, "GroupName_Edit"), QStringLiteral("Choir"));
    EXPECT_TRUE(enabled(w, "Save_Bt"));
    EXPECT_FALSE(enabled(w, "Encode_Bt")) << "the group counts once the booking is saved";
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime in(now.date(), QTime(14, 0)), out(now.date().addDays(2), QTime(12, 0));
    setTimes(w, in, out);
    click(w, "Save_Bt");
    ASSERT_EQ(w->bookings().size(), 1);
    EXPECT_EQ(w->bookings()[0].groupName, QStringLiteral("Choir"));
    EXPECT_EQ(count(QStringLiteral("select count(*) from group_checkin_rec where rec_id = ? and group_id = 7 and "
                                   "in_time = ? and out_time = ?"),
                    {recId, in, out}),
              3);
    // The save empties the group fields; the booking keeps its group.
    EXPECT_TRUE(field(w, "GroupID_Edit").isEmpty());
    EXPECT_TRUE(field(w, "GroupName_Edit").isEmpty());
    EXPECT_FALSE(enabled(w, "Save_Bt"));
    EXPECT_TRUE(enabled(w, "Encode_Bt"));

    // Room 202 already has a guest (checked in at the front desk): a card and its record, no
    // second stay. Room 201 gets its stay, with the group's name and number.
    addStay(202, QStringLiteral("EARLIER1"));
    placeBlank();
    pickRoom(w, 202);
    test::RoomChangeWatch changes;
    prompt.clear();
    click(w, "Encode_Bt");
    EXPECT_TRUE(changes.seen());
    EXPECT_EQ(count(QStringLiteral("select count(*) from makecardrecord where explain = 'Group check-in' and "
                                   "holder = 'Choir'")),
              1);
    EXPECT_EQ(count(QStringLiteral("select count(*) from guestinrecord where room = 202 and enoverride = 0")), 1);
    placeBlank();
    pickRoom(w, 201);
    click(w, "Encode_Bt");
    EXPECT_EQ(count(QStringLiteral("select count(*) from guestinrecord where room = 201 and enoverride = 0 and "
                                   "guestname = 'Choir' and guestid = '7' and group_id = 7 and guestintime = ? and "
                                   "guestleavetime = ?"),
                    {in, out}),
              1);
    // Both rooms now show occupied; room 201 stays current.
    EXPECT_EQ(field(w, "Room_DBEdit"), QStringLiteral("201"));
    for (const BookingRoom &r : w->rooms())
        EXPECT_EQ(r.occupied, r.room != 103) << r.room;
    QTableView *grid = child<QTableView>(w, "GroupRooms_DBGrid");
    EXPECT_EQ(grid->model()->index(1, 2).data(Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::red));
    EXPECT_FALSE(grid->model()->index(0, 2).data(Qt::ForegroundRole).isValid());

    // The card on the encoder is room 201's now: the window asks, and Cancel writes nothing.
    prompt.clear();
    prompt.answerOkCancel(false);
    click(w, "Encode_Bt");
    ASSERT_EQ(prompt.shown().size(), 1u);
    EXPECT_EQ(prompt.shown()[0].text,
              QStringLiteral("The card on the encoder is not blank. Clear it and write the card?"));
    EXPECT_EQ(count(QStringLiteral("select count(*) from makecardrecord")), 2);

    // The check-out closes every stay of the booking's rooms, whichever window wrote them.
    prompt.clear();
    prompt.answerOkCancel(true);
    click(w, "CheckOut_Bt");
    ASSERT_FALSE(prompt.shown().empty());
    EXPECT_EQ(prompt.shown()[0].text,
              QStringLiteral("Check out booking %1? Every room of the booking will be checked out.").arg(recId));
    EXPECT_EQ(activeStays(), 0);
    EXPECT_TRUE(w->bookings().isEmpty());
    EXPECT_FALSE(enabled(w, "Encode_Bt"));
    EXPECT_EQ(count(QStringLiteral("select count(*) from group_checkin_rec where enoverride = 1 and leavetime is "
                                   "not null")),
              3);
}

// Deleting a room asks first (a double click too); the last room takes the booking with it; a
// departure before the arrival is refused at the save.
TEST_P(GroupCheckInWindow, RoomsDeletedAndTimesRefused) {
    auto *w = shown(new TGroupCheckIn_Form);
    chooseRooms({201, 202});
    click(w, "Add_Bt");
    pickRoom(w, 202);
    prompt.answerOkCancel(false);
    click(w, "DeleteRoom_Bt");
    ASSERT_EQ(prompt.shown().size(), 1u);
    EXPECT_EQ(prompt.shown()[0].text, QStringLiteral("Remove room 202 from the booking?"));
    EXPECT_EQ(roomsOf(w), (QList<int>{201, 202}));
    prompt.clear();
    prompt.answerOkCancel(true);
    QTableView *grid = child<QTableView>(w, "GroupRooms_DBGrid");
    const QPoint cell = grid->visualRect(grid->model()->index(1, 0)).center();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell);
    EXPECT_EQ(roomsOf(w), (QList<int>{201}));

    chooseTheGroup();
    click(w, "SelectGroup_Bt");
    const QDateTime now = QDateTime::currentDateTime();
    setTimes(w, now, now.addSecs(-3600));
    prompt.clear();
    click(w, "Save_Bt");
    ASSERT_EQ(prompt.shown().size(), 1u);
    EXPECT_EQ(prompt.shown()[0].text, QStringLiteral("The check-out time must lie after the check-in time. Correct "
                                                     "the times: nothing was saved or written."));
    EXPECT_EQ(count(QStringLiteral("select count(*) from group_checkin_rec where group_id = 0")), 1);

    prompt.clear();
    prompt.answerOkCancel(true);
    click(w, "DeleteRoom_Bt");
    EXPECT_TRUE(w->bookings().isEmpty());
    EXPECT_EQ(bookingRows(), 0);
}

// From the room board: the selected rooms make a new booking before the window shows; another
// booking's times come with them.
TEST_P(GroupCheckInWindow, TheBoardsSelectionStartsABooking) {
    const QDateTime in(QDate(2026, 5, 1), QTime(14, 0)), out(QDate(2026, 5, 3), QTime(11, 0));
    exec(QStringLiteral("insert into group_checkin_rec (rec_id, group_id, room, in_time, out_time, enoverride) "
                        "values (4, 7, 103, ?, ?, 0)"),
         {in, out});
    QList<GroupBooking> seen;
    QList<int> rooms;
    onModal("GroupCheckIn_Form", [&](QWidget *w) {
        auto *window = static_cast<TGroupCheckIn_Form *>(w);
        seen = window->bookings();
        rooms = roomsOf(window);
        window->close();
    });
    ShowGroupCheckInWindow(nullptr, {202, 201});
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen[1].recId, 5);
    EXPECT_EQ(seen[1].groupId, 0);
    EXPECT_EQ(seen[1].inTime, in);
    EXPECT_EQ(seen[1].outTime, out);
    EXPECT_EQ(rooms, (QList<int>{201, 202}));
}

TEST_P(GroupCheckInWindow, Pictures) {
    if (qEnvironmentVariableIsEmpty("PARDOVA_SCREENSHOTS")) GTEST_SKIP() << "PARDOVA_SCREENSHOTS is not set";
    if (GetParam() != DbKind::SQLite) GTEST_SKIP() << "pictures are taken once";
    const QDateTime in(QDate(2026, 9, 30), QTime(14, 0)), out(QDate(2026, 10, 2), QTime(12, 0));
    for (int room : {201, 202, 103})
        exec(QStringLiteral("insert into group_checkin_rec (rec_id, group_id, room, in_time, out_time, enoverride) "
                            "values (1, 7, ?, ?, ?, 0)"),
             {room, in, out});
    addStay(202, QStringLiteral("3D2C1B0A"));
    pictures<TGroupCheckIn_Form>(QStringLiteral("GroupCheckIn_Form"));
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Backends, GroupCheckInWindow, ::testing::Values(DbKind::SQLite, DbKind::PostgreSQL),
                         backendName);
