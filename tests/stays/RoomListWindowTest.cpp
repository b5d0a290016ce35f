// The room list window driven by the names of its controls: its filters, row colours and room
// details, the rooms it hands to the window that opened it (the check-in window, the main
// window's room query), and the check-out window's list of stays. Both databases.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTableView>
#include <memory>

#include "gui/MainWindow.h"
#include "gui/base/RadioGroup.h"
#include "gui/stays/GuestLeaveForm.h"
#include "gui/stays/GuestQuickInForm.h"
#include "gui/stays/RoomListForm.h"
#include "gui/stays/StayWindows.h"
#include "tests/support/MasterDataFixture.h"

using namespace pardova;
using namespace pardova::test;

namespace {

// Times shared by every stay. The grid and check-out tests compare them, formatted in the expected
// locale's short format, with the cells shown.
const QDateTime kIn(QDate(2004, 4, 9), QTime(14, 0));
const QDateTime kOut(QDate(2004, 4, 10), QTime(12, 0));

// Rooms of two buildings over three floors in the order the list shows them: 101, 102 and 201
// in North, 105 and 301 in South. 102 and 301 have active stays; 101's stay is closed.
class RoomListWindows : public MasterDataWindows {
protected:
    // Saves the global LockSystemInfo before setting the operator, group, day count and leave time
    // that the windows read. TearDown restores it so later tests see the old values. Unlike the
    // query test, these rooms all use district 1, and only buildings 1 and 2 and types 1 and 2 are
    // renamed.
    void SetUp() override {
        MasterDataWindows::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        saved_ = LockSystemInfo;
        LockSystemInfo.OperatorID = QStringLiteral("SYSTEM");
        LockSystemInfo.OperatorGroupID = 0;
        LockSystemInfo.DayCount = 1;
        LockSystemInfo.LeaveTime = QTime(12, 0);
        exec(QStringLiteral("update building set building_name = ? where building_id = ?"),
             {QStringLiteral("North"), 1});
        exec(QStringLiteral("update building set building_name = ? where building_id = ?"),
             {QStringLiteral("South"), 2});
        exec(QStringLiteral("update roomtype set title = ? where ID = ?"), {QStringLiteral("Single"), 1});
        exec(QStringLiteral("update roomtype set title = ? where ID = ?"), {QStringLiteral("Double"), 2});
        // room, building, floor, type
        const int rooms[][4] = {{301, 2, 3, 2}, {102, 1, 1, 2}, {201, 1, 2, 1}, {105, 2, 1, 1}, {101, 1, 1, 1}};
        // Rooms are added out of display order, so the grid's order (101, 102, 201, 105, 301)
        // shows that the window sorts them.
        for (const auto &r : rooms)
            addRoom(r[0], r[1], r[2], 1, r[3]);
        addStay(102, QStringLiteral("Ada Lin"), 0);
        addStay(301, QStringLiteral("Bo Chen"), 0);
        addStay(101, QStringLiteral("Left Already"), 1);
    }
    // Deletes any windows still open, such as those made with a bare new in a test, before putting
    // the saved settings back.
    void TearDown() override {
        deleteTopLevelWindows();
        LockSystemInfo = saved_;
        MasterDataWindows::TearDown();
    }

    // Same stay layout as the query test, with rom "0000A" plus the room, e.g. "0000A102". A
    // closed stay gets kOut as leavetime and 1 in enoverride.
    static void addStay(int room, const QString &guest, int closed) {
        exec(QStringLiteral("insert into guestinrecord (room, rom, guestname, guestid, guestintime, guestleavetime, "
                            "leavetime, inputuser, inputtime, enoverride) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
             {room, QString(QStringLiteral("0000A") + QString::number(room)), guest,
              QString(QStringLiteral("ID-") + QString::number(room)), kIn, kOut,
              closed ? QVariant(kOut) : QVariant(QMetaType(QMetaType::QDateTime)), QStringLiteral("SYSTEM"), kIn,
              closed});
    }
    static QTableView *grid(QWidget *w) { return child<QTableView>(w, "RoomInfo_DBGrid"); }
    // Reads column 0 of each model row as the room number, in the order the grid shows.
    static QList<int> roomsShown(QWidget *w) {
        QList<int> rooms;
        const QAbstractItemModel *m = grid(w)->model();
        for (int r = 0; r < m->rowCount(); ++r)
            rooms << m->index(r, 0).data().toInt();
        return rooms;
    }
    // Finds the column by the field name stored in the header's Qt::UserRole, not by its visible
    // caption, so the lookup works in any language. If no column carries that field, it records a
    // failure and returns an empty string.
    static QString cell(QWidget *w, int row, const char *field) {
        const QAbstractItemModel *m = grid(w)->model();
        for (int c = 0; c < m->columnCount(); ++c)
            if (m->headerData(c, Qt::Horizontal, Qt::UserRole).toString() == QLatin1String(field))
                return m->index(row, c).data().toString();
        ADD_FAILURE() << "no column " << field;
        return {};
    }
    // Selects grid rows one after the other, as Ctrl+clicks do.
    static void selectRows(QWidget *w, const QList<int> &rows) {
        QTableView *g = grid(w);
        // Clearing first drops the selection the window opened with. Adding whole rows one at a
        // time makes the selection order follow the given list, which the OK tests rely on.
        g->clearSelection();
        for (int r : rows)
            g->selectionModel()->select(g->model()->index(r, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // NoUpdate moves the current row without changing the selection, so the details can follow a
    // row that is not selected.
    static void makeCurrent(QWidget *w, int row) {
        QTableView *g = grid(w);
        g->selectionModel()->setCurrentIndex(g->model()->index(row, 0), QItemSelectionModel::NoUpdate);
    }
    static QString detail(QWidget *w, const char *label) { return child<QLabel>(w, label)->text(); }

    // Copy of the global settings taken in SetUp and restored in TearDown.
    TLockSystemInfo saved_;
};

TEST_P(RoomListWindows, TheFiltersAndTheOccupancyNarrowTheList) {
    // Nothing is chosen at first; each list ends with its "all" entry.
    {
        std::unique_ptr<TRoomList_Form> w(shown(new TRoomList_Form));
        const std::pair<const char *, QStringList> lists[] = {
            {"RoomType_CB", {"Single", "Double", "2", "3", "All room types"}},
            {"Buiding_CB", {"North", "South", "3", "4", "5", "6", "7", "8", "All buildings"}},
            {"Floor_CB", {"1", "2", "3", "All floors"}}};
        for (const auto &[name, items] : lists) {
            auto *box = child<QComboBox>(w.get(), name);
            QStringList shownItems;
            for (int i = 0; i < box->count(); ++i)
                shownItems << box->itemText(i);
            EXPECT_EQ(shownItems, items) << name;
            EXPECT_EQ(box->currentIndex(), -1) << name;
        }
        // Index 1 is the "all" button, matching the status numbering below, so every room shows at
        // first.
        EXPECT_EQ(child<RadioGroup>(w.get(), "RoomStatus_RadioGroup")->itemIndex(), 1);
        EXPECT_EQ(roomsShown(w.get()), (QList<int>{101, 102, 201, 105, 301}));
    }

    struct Case {
        const char *what;
        int status;                           // radio button: 0 free, 1 all, 2 occupied
        const char *type, *building, *floor;  // entry to choose; "*" the last entry; null: none
        QList<int> rooms;
    };
    // Choosing a list's last ("all") entry sets no condition, so "all entries" with the free
    // button gives the same rooms as "free rooms": 101, 201 and 105.
    const Case cases[] = {
        {"free rooms", 0, nullptr, nullptr, nullptr, {101, 201, 105}},
        {"occupied rooms", 2, nullptr, nullptr, nullptr, {102, 301}},
        {"every building's entry sets no condition", 1, nullptr, "*", nullptr, {101, 102, 201, 105, 301}},
        {"a type and a floor", 1, "Single", nullptr, "1", {101, 105}},
        {"a building and occupied", 2, nullptr, "South", nullptr, {301}},
        {"all entries", 0, "*", "*", "*", {101, 201, 105}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<TRoomList_Form> w(shown(new TRoomList_Form));
        const std::pair<const char *, const char *> choices[] = {
            {"RoomType_CB", c.type}, {"Buiding_CB", c.building}, {"Floor_CB", c.floor}};
        for (const auto &[name, entry] : choices) {
            if (!entry) continue;
            auto *box = child<QComboBox>(w.get(), name);
            // "*" picks the last entry; otherwise findText returns -1 for a missing entry, which
            // the ASSERT_GE below catches.
            box->setCurrentIndex(QLatin1String(entry) == QLatin1String("*") ? box->count() - 1
                                                                            : box->findText(QLatin1String(entry)));
            ASSERT_GE(box->currentIndex(), 0) << entry;
        }
        const auto buttons = child<RadioGroup>(w.get(), "RoomStatus_RadioGroup")->findChildren<QRadioButton *>();
        ASSERT_EQ(buttons.size(), 3);
        // On the button's round indicator: only it and the caption take a click.
        QTest::mouseClick(buttons[c.status], Qt::LeftButton, {}, QPoint(6, buttons[c.status]->height() / 2));
        // The list only changes when Query_Bt runs the search with the current choices.
        click(w.get(), "Query_Bt");
        EXPECT_EQ(roomsShown(w.get()), c.rooms);
    }
}

TEST_P(RoomListWindows, RowColoursAndRoomDetailsFollowTheStays) {
    auto *w = shown(new TRoomList_Form);
    QTableView *g = grid(w);
    ASSERT_EQ(roomsShown(w), (QList<int>{101, 102, 201, 105, 301}));
    selectRows(w, {0, 1});
    // Lets the view repaint the new selection before the viewport is grabbed.
    QApplication::processEvents();
    // The colour of a row where no text is: the right end of the district column, whose
    // caption is wider than its numbers.
    const QImage picture = g->viewport()->grab().toImage();
    auto colourOf = [&](int row) {
        // Column 3 is the district column. Three pixels in from its right edge stays inside the
        // cell, clear of the grid line and of the right-aligned digits.
        const QRect r = g->visualRect(g->model()->index(row, 3));
        return picture.pixelColor(r.right() - 3, r.center().y());
    };
    struct Row {
        int row;
        QColor colour;
    };
    // Selection colour wins over occupancy for rows 0 and 1. Unselected rows are red when occupied
    // and white when free. Text stays black on every row checked.
    const Row rows[] = {{0, QColor(0, 0, 128)},  // selected, free
                        {1, QColor(0, 0, 128)},  // selected, occupied
                        {2, QColor(Qt::white)},  // free
                        {4, QColor(Qt::red)}};   // occupied
    for (const Row &r : rows) {
        EXPECT_EQ(colourOf(r.row), r.colour) << "row " << r.row;
        EXPECT_EQ(g->model()->index(r.row, 0).data(Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::black));
    }

    // The details show the current row; the stay's times in the operator's language.
    struct Current {
        int row;
        const char *building, *floor, *room, *state;
    };
    // The state label reads "Checked" for occupied 102 and "OK" for free 105.
    for (const Current &c : {Current{1, "North", "1", "102", "Checked"}, Current{3, "South", "1", "105", "OK"}}) {
        makeCurrent(w, c.row);
        EXPECT_EQ(detail(w, "Building_DBText"), QLatin1String(c.building));
        EXPECT_EQ(detail(w, "Floor_DBText"), QLatin1String(c.floor));
        EXPECT_EQ(detail(w, "Room_DBText"), QLatin1String(c.room));
        EXPECT_EQ(detail(w, "State_DBText"), QLatin1String(c.state));
    }
    // Times are expected in the en_US short format, as the language is not changed in this test.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(cell(w, 1, "GuestName"), QStringLiteral("Ada Lin"));
    EXPECT_EQ(cell(w, 1, "GuestInTime"), english.toString(kIn, QLocale::ShortFormat));
    EXPECT_EQ(cell(w, 1, "GuestLeaveTime"), english.toString(kOut, QLocale::ShortFormat));
    EXPECT_EQ(cell(w, 0, "GuestName"), QString());  // the closed stay is not shown

    // A new search starts again at its first row.
    auto *occupied = child<RadioGroup>(w, "RoomStatus_RadioGroup")->findChildren<QRadioButton *>()[2];
    QTest::mouseClick(occupied, Qt::LeftButton, {}, QPoint(6, occupied->height() / 2));
    click(w, "Query_Bt");
    EXPECT_EQ(detail(w, "Room_DBText"), QStringLiteral("102"));
    EXPECT_EQ(detail(w, "State_DBText"), QStringLiteral("Checked"));
}

TEST_P(RoomListWindows, ClosingWithOkHandsOverTheSelectedRoomsInSelectionOrder) {
    enum class How { Confirm, DoubleClick, Escape };
    struct Case {
        const char *what;
        QList<int> selected;
        int current;  // -1: as the list opened
        How how;
        bool ok;
        QList<int> rooms;
        int currentRoom;
    };
    // Sentinel values: Esc must leave both outputs exactly as they were passed in.
    const QList<int> untouched{-7};
    // OK with rows {3, 0, 4} returns 105, 101, 301 in selection order, and the current room is row
    // 4's, 301. With nothing selected, the list is empty and the current room is the first row's,
    // 101. For a double click, the preceding plain click replaces the selection {0, 1} with row 2,
    // so only 201 is returned.
    const Case cases[] = {
        {"OK button", {3, 0, 4}, 4, How::Confirm, true, {105, 101, 301}, 301},
        {"OK with nothing selected", {}, -1, How::Confirm, true, {}, 101},
        {"double click", {0, 1}, -1, How::DoubleClick, true, {201}, 201},  // a plain click selects its row only
        {"Esc", {0}, -1, How::Escape, false, untouched, -7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // QPointer turns null when the window is deleted, which the wait below checks.
        QPointer<QWidget> window;
        // The callback acts on the modal window named RoomList_Form once it is open, while
        // ShowRoomListWindow is waiting for it to close.
        onModal("RoomList_Form", [&](QWidget *w) {
            window = w;
            selectRows(w, c.selected);
            if (c.current >= 0) makeCurrent(w, c.current);
            QTableView *g = grid(w);
            switch (c.how) {
                case How::Confirm:
                    click(w, "Confirm_Bt");
                    break;
                case How::DoubleClick: {
                    // The first click of a double click, then the second.
                    const QPoint cell = g->visualRect(g->model()->index(2, 1)).center();
                    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, cell);
                    QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, cell);
                    break;
                }
                case How::Escape:
                    QTest::keyClick(w, Qt::Key_Escape);
                    break;
            }
        });
        QList<int> rooms = untouched;
        int current = -7;
        // Returns true when closed with OK or a double click, and false on Esc.
        EXPECT_EQ(ShowRoomListWindow(nullptr, &rooms, &current), c.ok);
        EXPECT_EQ(rooms, c.rooms);
        EXPECT_EQ(current, c.currentRoom);
        // Waits up to 5000 ms for the window to be freed after it closes.
        EXPECT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }, 5000)) << "the room list is freed on close";
    }
    // No case may show any prompt.
    EXPECT_TRUE(prompt.shown().empty());
}

TEST_P(RoomListWindows, TheCheckInWindowTakesTheChosenRoomsIntoItsRoomFields) {
    // Four more rooms in building 3, floor 1 make nine in the list, one more than the eight room
    // fields.
    for (int room : {501, 502, 503, 504})
        addRoom(room, 3, 1);
    // The list: 101 102 201 105 301 501 502 503 504.
    struct Case {
        const char *what;
        bool f2;  // the key instead of the button
        QList<int> selected;
        bool ok;
        QList<int> fields;  // se_Room1 to se_Room8 afterwards; se_Room3 held 999 before
    };
    // Two rooms fill se_Room1 and se_Room2 in selection order (row 4 is 301, row 1 is 102), while
    // se_Room3 keeps 999. Of nine selected rooms, only the first eight go into the fields, so row
    // 0's 101 is dropped. Without OK, no field changes.
    const Case cases[] = {
        {"two rooms, the third field keeps its value", false, {4, 1}, true, {301, 102, 999, 0, 0, 0, 0, 0}},
        {"nine rooms: the first eight in selection order",
         true,
         {8, 7, 6, 5, 4, 3, 2, 1, 0},
         true,
         {504, 503, 502, 501, 301, 105, 201, 102}},
        {"closed without OK", false, {0, 1}, false, {0, 0, 999, 0, 0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<TGuestQuickIn_Form> in(shown(new TGuestQuickIn_Form));
        child<QSpinBox>(in.get(), "se_Room3")->setValue(999);
        onModal("RoomList_Form", [&](QWidget *w) {
            selectRows(w, c.selected);
            if (c.ok)
                click(w, "Confirm_Bt");
            else
                QTest::keyClick(w, Qt::Key_Escape);
        });
        // F2 and the RoomList_Bt button both open the list.
        if (c.f2)
            QTest::keyClick(in.get(), Qt::Key_F2);
        else
            click(in.get(), "RoomList_Bt");
        QList<int> fields;
        for (int k = 1; k <= 8; ++k)
            fields << child<QSpinBox>(in.get(), QByteArray("se_Room" + QByteArray::number(k)).constData())->value();
        EXPECT_EQ(fields, c.fields);
        // MoreRoom_CB stays unchecked in every case, even with nine rooms chosen.
        EXPECT_FALSE(child<QCheckBox>(in.get(), "MoreRoom_CB")->isChecked());
    }
    EXPECT_TRUE(prompt.shown().empty());
}

TEST_P(RoomListWindows, TheMainWindowsRoomQueryOpensTheList) {
    std::unique_ptr<TMainForm> main(new TMainForm);
    main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
    QList<int> listed;
    onModal("RoomList_Form", [&](QWidget *w) {
        listed = roomsShown(w);
        selectRows(w, {0});
        click(w, "Confirm_Bt");
    });
    // The main window's action named "N30" opens the room list. The callback records the rooms it
    // shows and then confirms the first row.
    auto *query = main->findChild<QAction *>(QStringLiteral("N30"));
    ASSERT_NE(query, nullptr);
    query->trigger();
    EXPECT_EQ(listed, (QList<int>{101, 102, 201, 105, 301}));
    EXPECT_TRUE(prompt.shown().empty());
}

TEST_P(RoomListWindows, ADatabaseErrorIsShownAndTheListStaysAsItWas) {
    auto *w = shown(new TRoomList_Form);
    ASSERT_EQ(roomsShown(w).size(), 5);
    QSqlQuery drop(dm->conn());
    // Dropping guestinrecord makes the next search fail. The window must show exactly one error
    // prompt and keep the rows it already had.
    ASSERT_TRUE(drop.exec(QStringLiteral("drop table guestinrecord")));
    click(w, "Query_Bt");
    ASSERT_EQ(prompt.shown().size(), 1u);
    EXPECT_EQ(prompt.shown()[0].icon, UserPrompt::Icon::Error);
    EXPECT_FALSE(prompt.shown()[0].text.isEmpty());
    EXPECT_EQ(roomsShown(w), (QList<int>{101, 102, 201, 105, 301}));
}

TEST_P(RoomListWindows, TheCheckOutListShowsEveryColumnOfTheStays) {
    struct Language {
        int id;
        QLocale locale;
        QStringList headers;
    };
    // Language id 1033 is paired with the en_US locale and 2052 with the zh_CN locale. Headers and
    // time formats follow the chosen language.
    const Language languages[] = {
        {1033,
         QLocale(QLocale::English, QLocale::UnitedStates),
         {"Card number", "Guest name", "Identity document", "Room", "Check-in", "Expected departure", "Checked out",
          "Operator", "Registered"}},
        {2052,
         QLocale(QLocale::Chinese, QLocale::China),
         {"卡号", "宾客姓名", "证件号码", "房号", "入住时间", "预离时间", "离去时间", "操作员", "登记时间"}},
    };
    for (const Language &l : languages) {
        SCOPED_TRACE(l.id);
        LockSystemInfo.LanguageID = l.id;
        std::unique_ptr<TGuestLeave_Form> out(shown(new TGuestLeave_Form));
        const QAbstractItemModel *m = child<QTableView>(out.get(), "GuestInRecord_DBGrid")->model();
        QStringList headers;
        for (int c = 0; c < m->columnCount(); ++c)
            headers << m->headerData(c, Qt::Horizontal).toString();
        EXPECT_EQ(headers, l.headers);
        ASSERT_EQ(m->rowCount(), 2);  // the stays of 102 and 301, not 101's closed one
        QStringList row;
        for (int c = 0; c < m->columnCount(); ++c)
            row << m->index(0, c).data().toString();
        const QString in = l.locale.toString(kIn, QLocale::ShortFormat);
        // Row 0 is 102's stay. "Checked out" is empty because its leavetime is null, and
        // "Registered" equals check-in because inputtime is kIn.
        EXPECT_EQ(row, (QStringList{"0000A102", "Ada Lin", "ID-102", "102", in,
                                    l.locale.toString(kOut, QLocale::ShortFormat), "", "SYSTEM", in}));
    }
}

TEST_P(RoomListWindows, Pictures) {
    // Pictures are taken only when PARDOVA_SCREENSHOTS is set, and only on SQLite. LanguageID is
    // reset to 1033 before the check-out window's pictures.
    if (qEnvironmentVariableIsEmpty("PARDOVA_SCREENSHOTS")) GTEST_SKIP() << "PARDOVA_SCREENSHOTS is not set";
    if (GetParam() != DbKind::SQLite) GTEST_SKIP() << "pictures are taken once";
    for (int language : {1033, 2052}) {
        LockSystemInfo.LanguageID = language;
        std::unique_ptr<TRoomList_Form> w(shown(new TRoomList_Form));
        selectRows(w.get(), {0, 2});
        makeCurrent(w.get(), 1);
        saveScreenshot(w.get(), QStringLiteral("RoomList_Form-%1").arg(language));
    }
    LockSystemInfo.LanguageID = 1033;
    pictures<TGuestLeave_Form>(QStringLiteral("GuestLeave_Form-stays"));
}

}  // namespace

// Runs each window test on both SQLite and PostgreSQL.
INSTANTIATE_TEST_SUITE_P(Backends, RoomListWindows, ::testing::Values(DbKind::SQLite, DbKind::PostgreSQL), backendName);
