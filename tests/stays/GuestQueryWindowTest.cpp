// The guest query window, offscreen, on both databases: the filters as an operator sets them,
// the room picked from the room list, and the stays each combination finds.
#include <QCheckBox>
#include <QDateEdit>
#include <QTableView>

#include "gui/base/RadioGroup.h"
#include "gui/stays/CheckGuestInRecordForm.h"
#include "tests/support/StayWindowsFixture.h"

using namespace pardova;
using namespace pardova::test;

namespace {

// Seeds five stays around 9 April 2004 so that each filter case below can be traced by hand: three
// still staying and two that have left, one of them with no name.
class GuestQueryWindow : public StayWindows {
protected:
    void SetUp() override {
        StayWindows::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        const QDate day(2004, 4, 9);
        // The name is a QVariant so that a null name can be stored; an empty `left` means the
        // guest is still staying.
        struct Stay {
            QVariant name;
            int room;
            QDateTime in, expected;
            QVariant left;
        };
        const Stay stays[] = {
            // Staying: arrived at the first and the last minute of the day, one the day after.
            {QStringLiteral("Ada Lin"), 101, {day, QTime(0, 0)}, {day.addDays(2), QTime(12, 0)}, {}},
            {QStringLiteral("ADAM Wu"), 102, {day, QTime(23, 59, 30)}, {day.addDays(1), QTime(12, 0)}, {}},
            {QStringLiteral("Bo 100% Li"), 103, {day.addDays(1), QTime(0, 0)}, {day.addDays(3), QTime(12, 0)}, {}},
            // Left: on the day before, and on the day itself without a name.
            {QStringLiteral("Cy Ma"),
             101,
             {day.addDays(-1), QTime(23, 59)},
             {day, QTime(12, 0)},
             QDateTime(day, QTime(11, 0))},
            {QVariant(QMetaType(QMetaType::QString)),
             102,
             {day, QTime(8, 0)},
             {day, QTime(20, 0)},
             QDateTime(day.addDays(1), QTime(9, 0))},
        };
        // A stay with no leave time gets a typed null date-time and enoverride 0; one that left
        // gets its time and enoverride 1. Every row shares one ROM, and its input time is its
        // arrival.
        for (const Stay &s : stays)
            exec(QStringLiteral("insert into guestinrecord (guestname, room, rom, guestintime, guestleavetime, "
                                "leavetime, enoverride, inputuser, inputtime) values (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                 {s.name, s.room, QStringLiteral("0A0B0C0D"), s.in, s.expected,
                  s.left.isNull() ? QVariant(QMetaType(QMetaType::QDateTime)) : s.left, s.left.isNull() ? 0 : 1,
                  QStringLiteral("SYSTEM"), s.in});
    }
    static void setDates(QWidget *w, const char *from, const char *to, QDate first, QDate last) {
        child<QDateEdit>(w, from)->setDate(first);
        child<QDateEdit>(w, to)->setDate(last);
    }
    // A null name is shown as "<null>", so a nameless stay stays distinguishable from an empty
    // name in the comparisons.
    static QStringList names(const TCheckGuestInRecord_Form *w) {
        QStringList out;
        for (const GuestQueryRow &r : w->rows())
            out << (r.guestName.isNull() ? QStringLiteral("<null>") : r.guestName);
        return out;
    }
};

TEST_P(GuestQueryWindow, TheFiltersFindTheirStays) {
    const QDate day(2004, 4, 9);
    struct Case {
        const char *what;
        int guests;  // the radio group's item: staying, all, left
        QString name, room;
        std::optional<std::pair<QDate, QDate>> checkIn, departure, checkOut;
        QStringList found;
    };
    // Expected names are in arrival order: the "a room" case lists Cy Ma (8 April 23:59) before
    // Ada Lin (9 April 00:00). The departure case, with a check-in range of 8 to 10 April and a
    // departure range of 10 to 11 April, keeps Ada Lin (11 April) and ADAM Wu (10 April) and drops
    // Bo 100% Li (12 April).
    const Case cases[] = {
        {"one day: any time of it, names only", 1, {}, {}, {{day, day}}, {}, {}, {"Ada Lin", "ADAM Wu"}},
        {"staying guests of two days",
         0,
         {},
         {},
         {{day.addDays(-1), day.addDays(1)}},
         {},
         {},
         {"Ada Lin", "ADAM Wu", "Bo 100% Li"}},
        {"guests who left", 2, {}, {}, {{day.addDays(-1), day.addDays(1)}}, {}, {}, {"Cy Ma"}},
        {"a name part in any letter case",
         1,
         QStringLiteral("  ada "),
         {},
         {{day.addDays(-1), day.addDays(1)}},
         {},
         {},
         {"Ada Lin", "ADAM Wu"}},
        {"a per cent sign is no wild card",
         1,
         QStringLiteral("0%"),
         {},
         {{day.addDays(-1), day.addDays(1)}},
         {},
         {},
         {"Bo 100% Li"}},
        {"a room", 1, {}, QStringLiteral("101"), {{day.addDays(-1), day.addDays(1)}}, {}, {}, {"Cy Ma", "Ada Lin"}},
        {"the expected departure",
         1,
         {},
         {},
         {{day.addDays(-1), day.addDays(1)}},
         {{day.addDays(1), day.addDays(2)}},
         {},
         {"Ada Lin", "ADAM Wu"}},
        {"the check-out day", 1, {}, {}, {{day.addDays(-1), day.addDays(1)}}, {}, {{day, day}}, {"Cy Ma"}},
        {"a start after the end", 1, {}, {}, {{day, day.addDays(-1)}}, {}, {}, {}},
    };
    auto *w = shown(new TCheckGuestInRecord_Form);
    auto *filter = child<RadioGroup>(w, "RecordFilter_RG");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        filter->setItemIndex(c.guests);
        type(w, "E_GuestName", c.name);
        type(w, "E_RoomNo", c.room);
        setDates(w, "Start_Date_GI", "End_Date_GI", c.checkIn->first, c.checkIn->second);
        // Each box is set on every case, so a range ticked by an earlier case does not carry over
        // into the next one.
        child<QCheckBox>(w, "CheckBox2")->setChecked(c.departure.has_value());
        if (c.departure)
            setDates(w, "Input_Start_Date_GL", "Input_End_Date_GL", c.departure->first, c.departure->second);
        child<QCheckBox>(w, "CheckBox3")->setChecked(c.checkOut.has_value());
        if (c.checkOut) setDates(w, "Start_Date_GL", "End_Date_GL", c.checkOut->first, c.checkOut->second);
        click(w, "Find_Bt");
        EXPECT_EQ(names(w), c.found);
        // The grid's row count must match rows(), so the view shows exactly the stays the window
        // found.
        EXPECT_EQ(child<QTableView>(w, "GuestInRecord_DBGrid")->model()->rowCount(), c.found.size());
    }
    // No case raises a prompt, not even the one whose start lies after its end; that case just
    // finds nothing.
    EXPECT_TRUE(prompt.shown().empty());
}

// The check-out range belongs to guests who may have left: its box is disabled for the staying
// guests, and a ticked box keeps its condition while disabled.
TEST_P(GuestQueryWindow, TheCheckOutRangeStaysAppliedWhileDisabled) {
    const QDate day(2004, 4, 9);
    auto *w = shown(new TCheckGuestInRecord_Form);
    auto *filter = child<RadioGroup>(w, "RecordFilter_RG");
    auto *box = child<QCheckBox>(w, "CheckBox3");
    // The window opens on the staying guests, so the check-out box and its dates start out
    // disabled.
    EXPECT_FALSE(box->isEnabled()) << "staying guests at first";
    EXPECT_FALSE(child<QDateEdit>(w, "Start_Date_GL")->isEnabled());
    filter->setItemIndex(1);
    ASSERT_TRUE(box->isEnabled());
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_TRUE(child<QDateEdit>(w, "Start_Date_GL")->isEnabled());
    setDates(w, "Start_Date_GL", "End_Date_GL", day, day);
    setDates(w, "Start_Date_GI", "End_Date_GI", day.addDays(-1), day.addDays(1));
    // Going back to staying guests disables the box, but its tick and its dates remain.
    filter->setItemIndex(0);
    EXPECT_FALSE(box->isEnabled());
    EXPECT_TRUE(box->isChecked());
    // Staying guests have no leave time, so the still applied check-out day of 9 April matches
    // none of them.
    click(w, "Find_Bt");
    // Staying guests who checked out that day: none.
    EXPECT_TRUE(w->rows().isEmpty());
    // With all guests, only Cy Ma left on 9 April; the nameless guest left on the 10th.
    filter->setItemIndex(1);
    click(w, "Find_Bt");
    EXPECT_EQ(names(w), QStringList{QStringLiteral("Cy Ma")});
}

// The room field takes digits only; a number no room can have is refused with the reason; the
// room list fills it.
TEST_P(GuestQueryWindow, TheRoomFieldTakesRoomNumbers) {
    auto *w = shown(new TCheckGuestInRecord_Form);
    // Non-digits are dropped as they are typed: "1a0-2" keeps only 1, 0 and 2.
    type(w, "E_RoomNo", QStringLiteral("1a0-2"));
    EXPECT_EQ(field(w, "E_RoomNo"), QStringLiteral("102"));
    // 99999 passes the digit rule, so it is refused only at Find, against the 1 to 32767 range.
    type(w, "E_RoomNo", QStringLiteral("99999"));
    click(w, "Find_Bt");
    ASSERT_EQ(prompt.shown().size(), 1u);
    EXPECT_EQ(prompt.shown()[0].text,
              QStringLiteral("There is no room 99999: a room number lies between 1 and 32767."));
    EXPECT_EQ(prompt.shown()[0].caption, QStringLiteral("Guest query"));

    // Registered before the click that opens the room list; it takes the third row, which the test
    // expects to be room 103.
    onModal("RoomList_Form", [](QWidget *list) {
        QTableView *grid = child<QTableView>(list, "RoomInfo_DBGrid");
        grid->setCurrentIndex(grid->model()->index(2, 0));
        click(list, "Confirm_Bt");
    });
    click(w, "SpeedButton1");
    EXPECT_EQ(field(w, "E_RoomNo"), QStringLiteral("103"));
}

// Print previews the guest report of the list as it stands.
TEST_P(GuestQueryWindow, PrintPreviewsTheGuestReport) {
    auto *w = shown(new TCheckGuestInRecord_Form);
    QString title;
    // Registered before Button1, so the modal preview is read and closed instead of blocking the
    // test.
    onModal("PrintPreview", [&](QWidget *preview) {
        title = preview->windowTitle();
        preview->close();
    });
    click(w, "Button1");
    EXPECT_EQ(title, QStringLiteral("Guest inquiry"));
}

TEST_P(GuestQueryWindow, Pictures) {
    if (qEnvironmentVariableIsEmpty("PARDOVA_SCREENSHOTS")) GTEST_SKIP() << "PARDOVA_SCREENSHOTS is not set";
    if (GetParam() != DbKind::SQLite) GTEST_SKIP() << "pictures are taken once";
    // Moves every seeded arrival to the current time before the window's pictures are taken.
    exec(QStringLiteral("update guestinrecord set guestintime = ?"), {QDateTime::currentDateTime()});
    pictures<TCheckGuestInRecord_Form>(QStringLiteral("CheckGuestInRecord_Form"));
}

}  // namespace

// Every test in this suite runs once on SQLite and once on PostgreSQL.
INSTANTIATE_TEST_SUITE_P(Backends, GuestQueryWindow, ::testing::Values(DbKind::SQLite, DbKind::PostgreSQL),
                         backendName);
