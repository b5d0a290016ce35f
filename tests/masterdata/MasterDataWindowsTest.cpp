// The room types, buildings, guest groups and rooms windows, offscreen, on both databases,
// driven by the names of their controls.
#include <QComboBox>
#include <QDeadlineTimer>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPointer>
#include <QSqlError>
#include <QSqlTableModel>
#include <QTableView>
#include <QThread>
#include <functional>
#include <limits>
#include <optional>
#include <thread>

#include "app/cards/CardService.h"
#include "app/core/Database.h"
#include "app/core/DbError.h"
#include "app/core/LockDb.h"
#include "app/core/Schema.h"
#include "app/masterdata/MasterData.h"
#include "app/masterdata/Rooms.h"
#include "gui/masterdata/BuildingInfoForm.h"
#include "gui/masterdata/GroupInfoForm.h"
#include "gui/masterdata/MasterDataWindows.h"
#include "gui/masterdata/RoomInfoForm.h"
#include "gui/masterdata/RoomTypeForm.h"
#include "tests/support/MasterDataFixture.h"
#include "tests/support/RoomChangeWatch.h"

using namespace pardova;
using namespace pardova::test;

namespace {

using State = TableEditor::DsState;

// An empty subclass gives the suite its own name; every TEST_P below runs once for each backend in
// the instantiation further down, using the helpers inherited from MasterDataWindows.
class MasterData : public MasterDataWindows {};

// The three windows that follow the plain pattern, with what each is given and shows.
struct PlainWindow {
    // Used only as the SCOPED_TRACE label, so a failure names the window it happened in.
    const char *name;
    // Builds a fresh window on each call; the test passes it to shown() and holds it in a
    // QPointer, so the end of a pass can check that closing deleted it.
    std::function<MasterDataForm *()> make;
    const char *table;
    std::vector<std::pair<const char *, QString>> added;  // fields typed for a new row
    const char *checkColumn;                              // holds the value of the first field named below
    // The object name of the control whose text is compared with checkValue after saving and with
    // editedValue after editing.
    const char *checkField;
    // checkValue must equal what added types into checkField, or the count by value after the add
    // finds nothing; editedValue must differ from it so that the cancel and save steps can tell
    // the two apart.
    QString checkValue, editedValue;
    // The icon and exact text of the delete confirmation: room types ask with an Error icon, while
    // buildings and groups ask with a Question icon.
    UserPrompt::Icon deleteIcon;
    QString deleteQuestion;
};

// Rebuilt on each call. Room types type no key of their own, while buildings and groups type their
// number, so both kinds of insert are exercised.
std::vector<PlainWindow> plainWindows() {
    return {
        {"room types",
         [] { return new TRoomType_Form; },
         "roomtype",
         {{"Title_DBEdit", QStringLiteral("Suite")},
          {"GuestCount_DBEdit", QStringLiteral("3")},
          {"Price_DBEdit", QStringLiteral("1500.5")}},
         "title",
         "Title_DBEdit",
         QStringLiteral("Suite"),
         QStringLiteral("Suite Deluxe"),
         UserPrompt::Icon::Error,
         QStringLiteral("Delete the selected room type?\n\nA room type that rooms still use cannot be deleted.")},
        {"buildings",
         [] { return new TBuildingInfo_Form; },
         "building",
         {{"BuildingId_DBEdit", QStringLiteral("9")}, {"BuildingName_DBEdit", QStringLiteral("North wing")}},
         "building_name",
         "BuildingName_DBEdit",
         QStringLiteral("North wing"),
         QStringLiteral("East wing"),
         UserPrompt::Icon::Question,
         QStringLiteral("Delete the selected building?\n\nA building that still has rooms cannot be deleted.")},
        {"guest groups",
         [] { return new TGroupInfo_Form; },
         "group_info",
         {{"GroupId_DBEdit", QStringLiteral("501")},
          {"GroupName_DBEdit", QStringLiteral("Choir")},
          {"Contact_DBEdit", QStringLiteral("Mia Holm")},
          {"Phone_DBEdit", QStringLiteral("555 0101")}},
         "group_name",
         "GroupName_DBEdit",
         QStringLiteral("Choir"),
         QStringLiteral("Choir B"),
         UserPrompt::Icon::Question,
         QStringLiteral("Delete the selected group?\n\nIts bookings keep the group number.")},
    };
}

// One pass per window through add, cancel, save by typing, delete with confirmation and close with
// a pending change. Each step leaves the table at a known count relative to before, so rows
// already in the database never affect the result.
TEST_P(MasterData, AddEditCancelAndDeleteInEachWindow) {
    for (const PlainWindow &c : plainWindows()) {
        SCOPED_TRACE(c.name);
        const QString table = QString::fromLatin1(c.table);
        // rows counts the whole table. withValue counts rows whose checkColumn equals one bound
        // value, so both the saved value and the edited value can be looked up.
        const QString rows = QStringLiteral("select count(*) from ") + table;
        const QString withValue =
            QStringLiteral("select count(*) from %1 where %2 = ?").arg(table, QLatin1StringView(c.checkColumn));
        const int before = count(rows);
        // Held in a QPointer because closing the window deletes it later, and the last check of
        // the pass waits for the pointer to become null.
        QPointer<MasterDataForm> w = shown(c.make());
        // Each of the two buttons serves two purposes, so its text is the visible sign of the
        // editor's state.
        auto *addPost = child<QPushButton>(w, "AddandPost_Bt");
        auto *editCancel = child<QPushButton>(w, "EditandCancel_Bt");
        EXPECT_EQ(addPost->text(), QStringLiteral("Add"));
        EXPECT_EQ(editCancel->text(), QStringLiteral("Edit"));

        // Add: the buttons become save and cancel until the row is stored.
        click(w, "AddandPost_Bt");
        // The first click opens a new row in Insert state; the same button now saves and the other
        // one cancels.
        EXPECT_EQ(w->editor()->state(), State::Insert);
        EXPECT_EQ(addPost->text(), QStringLiteral("Save"));
        EXPECT_EQ(editCancel->text(), QStringLiteral("Cancel"));
        // Fields are typed in the order listed; each pair is a control's object name and its text.
        for (const auto &[name, value] : c.added)
            type(w, name, value);
        click(w, "AddandPost_Bt");
        EXPECT_EQ(w->editor()->state(), State::Browse);
        EXPECT_EQ(addPost->text(), QStringLiteral("Add"));
        // Exactly one row was added, and the value typed for checkField is stored once.
        EXPECT_EQ(count(rows), before + 1);
        EXPECT_EQ(count(withValue, {c.checkValue}), 1);
        EXPECT_EQ(field(w, c.checkField), c.checkValue);  // the new row is the current one

        // Cancel brings back what is stored.
        click(w, "EditandCancel_Bt");
        // In Browse the second button starts editing the current row, which is the row just added.
        EXPECT_EQ(w->editor()->state(), State::Edit);
        type(w, c.checkField, c.editedValue);
        // A second click on the same button cancels: the state returns to Browse, the field shows
        // the stored value again, and editedValue was never written.
        click(w, "EditandCancel_Bt");
        EXPECT_EQ(w->editor()->state(), State::Browse);
        EXPECT_EQ(field(w, c.checkField), c.checkValue);
        EXPECT_EQ(count(withValue, {c.editedValue}), 0);

        // Typing into a field starts editing too; saving stores the change on the same row.
        type(w, c.checkField, c.editedValue);
        // Typing into a bound field while browsing puts the editor into Edit without the Edit
        // button being pressed.
        EXPECT_EQ(w->editor()->state(), State::Edit);
        click(w, "AddandPost_Bt");
        // Both counts together show that the save updated the row: the new value is stored once,
        // the old value is gone, and the total is still before + 1.
        EXPECT_EQ(count(withValue, {c.editedValue}), 1);
        EXPECT_EQ(count(withValue, {c.checkValue}), 0);
        EXPECT_EQ(count(rows), before + 1);
        EXPECT_EQ(field(w, c.checkField), c.editedValue);

        // Delete asks first; Cancel keeps the row, OK deletes the current one.
        prompt.clear();
        // Answering Cancel means the first Delete must show exactly one prompt and keep the row.
        prompt.answerOkCancel(false);
        click(w, "Delete_Bt");
        ASSERT_EQ(prompt.shown().size(), 1u);
        // The caption is the same fixed string in all three windows; only the question text and
        // the icon differ.
        EXPECT_EQ(prompt.shown()[0].caption, QStringLiteral("MBWT"));
        EXPECT_EQ(prompt.shown()[0].text, c.deleteQuestion);
        EXPECT_EQ(prompt.shown()[0].icon, c.deleteIcon);
        EXPECT_EQ(count(withValue, {c.editedValue}), 1);
        // The same prompt, answered OK this time, lets the delete reach the database.
        prompt.answerOkCancel(true);
        click(w, "Delete_Bt");
        EXPECT_EQ(count(withValue, {c.editedValue}), 0);
        EXPECT_EQ(count(rows), before);
        // The model's row count matches the table's count, so the deleted row is also gone from
        // the window's list.
        EXPECT_EQ(w->editor()->model()->rowCount(), before);

        // A change left pending is dropped when the window closes.
        click(w, "AddandPost_Bt");
        // Add followed by typing leaves an unsaved insert that the close must throw away.
        type(w, c.checkField, QStringLiteral("Left behind"));
        click(w, "Close_Bt");
        // Nothing was stored, and the editor has left editing before the window goes away.
        EXPECT_EQ(count(rows), before);
        EXPECT_FALSE(w->editor()->editing());
        // QTRY_VERIFY runs the event loop until the deferred deletion of the closed window has
        // happened.
        QTRY_VERIFY(w.isNull());
    }
}

// What the database refuses stays typed, in editing, with the database's reason told.
TEST_P(MasterData, ARefusedRowStaysInEditingWithTheDatabasesReason) {
    // Room 101 and group 7 are seeded here so that the duplicate cases collide with them. The
    // duplicate building case expects building 3 to exist already before this test adds anything.
    addRoom(101);
    exec(QStringLiteral("insert into group_info (group_id, group_name) values (?, ?)"), {7, QStringLiteral("Seven")});
    // typed holds the fields entered for the new row. told is the plain sentence that must open
    // the message. rows is the count query for the table the window edits.
    struct Case {
        const char *name;
        std::function<MasterDataForm *()> make;
        std::vector<std::pair<const char *, QString>> typed;
        QString told;
        const char *rows;
    };
    // The group without a number and the room type without a title test a missing value; the other
    // cases test a duplicate key.
    const Case cases[] = {
        {"duplicate room number",
         [] { return new TRoomInfo_Form; },
         {{"Room_DBEdit", QStringLiteral("101")}},
         QStringLiteral("A room with this number exists already."),
         "select count(*) from roominfo"},
        {"duplicate group number",
         [] { return new TGroupInfo_Form; },
         {{"GroupId_DBEdit", QStringLiteral("7")}, {"GroupName_DBEdit", QStringLiteral("Other")}},
         QStringLiteral("A group with this number exists already."),
         "select count(*) from group_info"},
        {"group without a number",
         [] { return new TGroupInfo_Form; },
         {{"GroupName_DBEdit", QStringLiteral("Nameless")}},
         QStringLiteral("Enter the group number."),
         "select count(*) from group_info"},
        {"duplicate building number",
         [] { return new TBuildingInfo_Form; },
         {{"BuildingId_DBEdit", QStringLiteral("3")}},
         QStringLiteral("A building with this number exists already."),
         "select count(*) from building"},
        {"room type without a title",
         [] { return new TRoomType_Form; },
         {{"GuestCount_DBEdit", QStringLiteral("2")}},
         QStringLiteral("Enter a title for the room type."),
         "select count(*) from roomtype"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int before = count(QString::fromLatin1(c.rows));
        QPointer<MasterDataForm> w = shown(c.make());
        // Only the rooms window is captured, and it is captured before anything is typed.
        if (qobject_cast<TRoomInfo_Form *>(w)) saveScreenshot(w, QStringLiteral("RoomInfo_Form-refused"));
        click(w, "AddandPost_Bt");
        for (const auto &[name, value] : c.typed)
            type(w, name, value);
        prompt.clear();
        // The second click tries to save, and the database refuses the row.
        click(w, "AddandPost_Bt");
        ASSERT_EQ(prompt.shown().size(), 1u);
        // The test uses startsWith because the database's own reason may follow the plain
        // sentence; the part after the sentence is checked separately below.
        EXPECT_TRUE(prompt.shown()[0].text.startsWith(c.told)) << prompt.shown()[0].text.toStdString();
        EXPECT_EQ(prompt.shown()[0].icon, UserPrompt::Icon::Error);
        // The row stays in Insert with every typed value intact, so the operator can correct it
        // rather than type it again.
        EXPECT_EQ(w->editor()->state(), State::Insert);
        for (const auto &[name, value] : c.typed)
            EXPECT_EQ(field(w, name), value);
        EXPECT_EQ(count(QString::fromLatin1(c.rows)), before);
        // It can be cancelled; nothing was stored.
        click(w, "EditandCancel_Bt");
        // Cancelling the refused insert returns to Browse, and the model holds no leftover unsaved
        // row.
        EXPECT_EQ(w->editor()->state(), State::Browse);
        EXPECT_EQ(count(QString::fromLatin1(c.rows)), before);
        EXPECT_EQ(w->editor()->model()->rowCount(), before);
        // The window is deleted directly; the next case builds a new one.
        delete w;
    }
    // The database's own words follow the plain ones.
    QPointer<TRoomInfo_Form> rooms = shown(new TRoomInfo_Form);
    // The duplicate room insert is repeated on its own so that the whole message text can be taken
    // apart.
    click(rooms, "AddandPost_Bt");
    type(rooms, "Room_DBEdit", QStringLiteral("101"));
    click(rooms, "AddandPost_Bt");
    // The message is the plain sentence and the database's text, separated by a blank line.
    // Exactly two parts means neither piece contains a blank line itself.
    const QStringList parts = lastMessage().split(QStringLiteral("\n\n"));
    ASSERT_EQ(parts.size(), 2);
    EXPECT_TRUE(parts[1].startsWith(QStringLiteral("The database says: "))) << parts[1].toStdString();
    // The message must be longer than the prefix alone, so the database actually supplied a
    // reason.
    EXPECT_GT(parts[1].size(), QStringLiteral("The database says: ").size());
    // Corrected, the same row is stored.
    type(rooms, "Room_DBEdit", QStringLiteral("102"));
    // The row refused a moment ago is still in Insert; with 102 typed into it, the same save
    // succeeds.
    click(rooms, "AddandPost_Bt");
    EXPECT_EQ(rooms->editor()->state(), State::Browse);
    EXPECT_EQ(count(QStringLiteral("select count(*) from roominfo where room = ?"), {102}), 1);
}

// A building or room type that rooms use cannot be deleted; both rows stay.
TEST_P(MasterData, RowsStillInUseAreNotDeleted) {
    // The arguments after the room number give building 2, floor 1, district 1 and room type 3, in
    // the column order that the automatic room test reads back. So building 2 and room type 3 are
    // the keys in use below.
    addRoom(101, 2, 1, 1, 3);
    struct Case {
        const char *name;
        std::function<MasterDataForm *()> make;
        const char *keyColumn;
        int key;
        QString told;
        const char *stillThere;
    };
    // Each case's key matches the room seeded above: building_id 2 and room type ID 3.
    const Case cases[] = {
        {"building", [] { return new TBuildingInfo_Form; }, "building_id", 2,
         QStringLiteral("Rooms still belong to this building"), "select count(*) from building where building_id = ?"},
        {"room type", [] { return new TRoomType_Form; }, "ID", 3, QStringLiteral("Rooms still use this room type"),
         "select count(*) from roomtype where ID = ?"},
    };
    // On each pass the window's row for the key is found, made current, deleted with OK, and then
    // checked to be still present.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QPointer<MasterDataForm> w = shown(c.make());
        QSqlTableModel *m = w->editor()->model();
        // The model is scanned for the key instead of assuming a row order; if the key appeared
        // more than once, the last match would win.
        int row = -1;
        for (int r = 0; r < m->rowCount(); ++r)
            if (m->index(r, m->fieldIndex(QLatin1StringView(c.keyColumn))).data().toInt() == c.key) row = r;
        ASSERT_GE(row, 0);
        // Setting the grid's current index makes the key's row the editor's current row, which the
        // check after the refusal depends on.
        child<QTableView>(w, qobject_cast<TBuildingInfo_Form *>(w) ? "BuildingInfo_DBGrid" : "RoomType_DBGrid")
            ->setCurrentIndex(m->index(row, 1));
        prompt.clear();
        // OK is answered in advance so that the delete actually reaches the database and is
        // refused there.
        prompt.answerOkCancel(true);
        click(w, "Delete_Bt");
        // There are two prompts: the confirmation first, then the refusal, whose text must open
        // with told.
        ASSERT_EQ(prompt.shown().size(), 2u);
        EXPECT_TRUE(prompt.shown()[1].text.startsWith(c.told)) << prompt.shown()[1].text.toStdString();
        EXPECT_EQ(count(QString::fromLatin1(c.stillThere), {c.key}), 1);
        EXPECT_EQ(count(QStringLiteral("select count(*) from roominfo where room = ?"), {101}), 1);
        EXPECT_EQ(w->editor()->state(), State::Browse);
        // After the refusal the window stays in Browse on the same row.
        EXPECT_EQ(w->editor()->currentRow(), row);
        delete w;
    }
}

TEST_P(MasterData, RoomsAddEditCancelAndDeleteWithoutAsking) {
    QPointer<TRoomInfo_Form> w = shown(new TRoomInfo_Form);
    auto *building = child<QComboBox>(w, "Building_DBLookupComboBox");
    auto *roomType = child<QComboBox>(w, "RoomType_DBLookupComboBox");
    auto *roomState = child<QComboBox>(w, "RoomState_DBLookupComboBox");
    // These counts are the sizes of the lookup lists built from the data the fixture provides
    // before this test adds anything.
    EXPECT_EQ(building->count(), 8);
    EXPECT_EQ(roomType->count(), 4);
    EXPECT_EQ(roomState->count(), 5);

    click(w, "AddandPost_Bt");
    // The Add button has been used, so insertAllowed now reports true; the grid's insert key test
    // depends on this.
    EXPECT_TRUE(w->insertAllowed());
    EXPECT_EQ(w->editor()->state(), State::Insert);
    // Focus starts on the floor field of the new room.
    EXPECT_EQ(QApplication::focusWidget(), child<QLineEdit>(w, "Floor_DBEdit"));
    // A new room starts in building 1, with room type 1 and state 0.
    EXPECT_EQ(building->currentData().toInt(), 1);
    EXPECT_EQ(roomType->currentData().toInt(), 1);
    EXPECT_EQ(roomState->currentData().toInt(), 0);
    type(w, "Floor_DBEdit", QStringLiteral("2"));
    type(w, "Room_DBEdit", QStringLiteral("201"));
    type(w, "District_DBEdit", QStringLiteral("3"));
    // findData selects an entry by its stored key, not by its position in the list.
    building->setCurrentIndex(building->findData(4));
    roomState->setCurrentIndex(roomState->findData(2));
    click(w, "AddandPost_Bt");
    EXPECT_EQ(w->editor()->state(), State::Browse);
    const QString room =
        QStringLiteral("select building, floor, district, roomtype, roomstate from roominfo where room = ?");
    // The stored values are read back in column order: building 4, floor 2, district 3, the
    // default room type 1, and state 2.
    QSqlQuery q(dm->conn());
    q.prepare(room);
    q.addBindValue(201);
    ASSERT_TRUE(q.exec() && q.next());
    EXPECT_EQ((std::vector<int>{q.value(0).toInt(), q.value(1).toInt(), q.value(2).toInt(), q.value(3).toInt(),
                                q.value(4).toInt()}),
              (std::vector<int>{4, 2, 3, 1, 2}));

    // Edit, change, Cancel: both the field and the stored floor keep 2.
    click(w, "EditandCancel_Bt");
    type(w, "Floor_DBEdit", QStringLiteral("9"));
    click(w, "EditandCancel_Bt");
    EXPECT_EQ(field(w, "Floor_DBEdit"), QStringLiteral("2"));
    EXPECT_EQ(scalar(QStringLiteral("select floor from roominfo where room = ?"), {201}).toInt(), 2);

    // The rooms window deletes without a confirmation, so no prompt is shown and the table becomes
    // empty.
    prompt.clear();
    click(w, "Delete_Bt");
    EXPECT_TRUE(prompt.shown().empty());
    EXPECT_EQ(count(QStringLiteral("select count(*) from roominfo")), 0);
    // On an empty list delete does nothing.
    click(w, "Delete_Bt");
    // With no rows left, a second Delete shows nothing and does nothing.
    EXPECT_TRUE(prompt.shown().empty());
}

TEST_P(MasterData, ARoomNumberACardCannotCarryIsRefusedWithTheReason) {
    QPointer<TRoomInfo_Form> w = shown(new TRoomInfo_Form);
    // 32768 is one above the highest number a card carries; 0 and -5 are below 1.
    for (const char *number : {"32768", "0", "-5"}) {
        SCOPED_TRACE(number);
        prompt.clear();
        click(w, "AddandPost_Bt");
        type(w, "Floor_DBEdit", QStringLiteral("3"));
        type(w, "Room_DBEdit", QString::fromLatin1(number));
        // The save is refused before anything is written.
        click(w, "AddandPost_Bt");
        // Still in editing, as typed, and nothing stored.
        EXPECT_EQ(w->editor()->state(), State::Insert);
        EXPECT_EQ(field(w, "Room_DBEdit"), QString::fromLatin1(number));
        EXPECT_EQ(count(QStringLiteral("select count(*) from roominfo")), 0);
        ASSERT_EQ(prompt.shown().size(), 1u);
        EXPECT_EQ(prompt.shown()[0].icon, UserPrompt::Icon::Error);
        EXPECT_EQ(prompt.shown()[0].text, QStringLiteral("Room ") + QString::fromLatin1(number) +
                                              QStringLiteral(" cannot be stored: a card carries room numbers "
                                                             "from 1 to 32767."));
        // The insert is cancelled so the next number starts from a new Add.
        click(w, "EditandCancel_Bt");
    }
    // The highest number a card carries is stored.
    click(w, "AddandPost_Bt");
    // 32767 is the upper bound itself and is accepted.
    type(w, "Floor_DBEdit", QStringLiteral("3"));
    type(w, "Room_DBEdit", QStringLiteral("32767"));
    click(w, "AddandPost_Bt");
    EXPECT_EQ(w->editor()->state(), State::Browse);
    EXPECT_EQ(count(QStringLiteral("select count(*) from roominfo where room = ?"), {32767}), 1);
}

// A number field never alters what was typed: what is not a number of its range is refused when
// the row is saved, with the reason, and the row stays as typed.
TEST_P(MasterData, NumberFieldsRefuseWhatTheirColumnCannotHold) {
    // Each case fills in a row that would otherwise be valid, then types one number field out of
    // range or in a form the field does not accept.
    const struct {
        const char *name;
        std::function<MasterDataForm *()> make;
        std::vector<std::pair<const char *, QString>> valid;  // a row that would be stored
        const char *field;
        QString typed;
        QString range;  // "from .. to .."
    } cases[] = {
        {"letters in a count",
         [] { return new TRoomType_Form; },
         {{"Title_DBEdit", QStringLiteral("Suite")}},
         "GuestCount_DBEdit",
         QStringLiteral("1o1"),
         QStringLiteral("0 to 999")},
        {"negative count",
         [] { return new TRoomType_Form; },
         {{"Title_DBEdit", QStringLiteral("Suite")}},
         "GuestCount_DBEdit",
         QStringLiteral("-10"),
         QStringLiteral("0 to 999")},
        {"exponent in a price",
         [] { return new TRoomType_Form; },
         {{"Title_DBEdit", QStringLiteral("Suite")}},
         "Price_DBEdit",
         QStringLiteral("1e400"),
         QStringLiteral("0.00 to 999999999999.00")},
        {"three decimals",
         [] { return new TRoomType_Form; },
         {{"Title_DBEdit", QStringLiteral("Suite")}},
         "Price_DBEdit",
         QStringLiteral("12.345"),
         QStringLiteral("0.00 to 999999999999.00")},
        {"building beyond a card's byte",
         [] { return new TBuildingInfo_Form; },
         {{"BuildingName_DBEdit", QStringLiteral("Annex")}},
         "BuildingId_DBEdit",
         QStringLiteral("9999999999"),
         QStringLiteral("1 to 255")},
        {"words as a group",
         [] { return new TGroupInfo_Form; },
         {{"GroupName_DBEdit", QStringLiteral("Choir")}},
         "GroupId_DBEdit",
         QStringLiteral("abc"),
         QStringLiteral("1 to 2147483647")},
    };
    // Each pass opens the window, tries to save, checks the message, cancels and closes.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QPointer<MasterDataForm> w = shown(c.make());
        // Read from the model, so after the cancel it can be checked that no unsaved row is left
        // behind.
        const int rowsBefore = w->editor()->model()->rowCount();
        click(w, "AddandPost_Bt");
        // The valid fields are typed first, so that the only fault left is the number field under
        // test.
        for (const auto &[name, text] : c.valid)
            type(w, name, text);
        type(w, c.field, c.typed);
        prompt.clear();
        click(w, "AddandPost_Bt");
        ASSERT_EQ(prompt.shown().size(), 1u);
        // The message is exact: the typed text in curly quotes, followed by the field's range and
        // a full stop.
        EXPECT_EQ(prompt.shown()[0].text,
                  QStringLiteral("“") + c.typed + QStringLiteral("” is not a number from ") + c.range + u'.');
        EXPECT_EQ(w->editor()->state(), State::Insert);
        EXPECT_EQ(field(w, c.field), c.typed);  // as typed
        click(w, "EditandCancel_Bt");
        EXPECT_EQ(w->editor()->model()->rowCount(), rowsBefore);
        // Closing also discards the cancelled row's window before the next case.
        w->close();
    }
}

// A room with a guest checked in is neither deleted nor renumbered; the operator is told which
// guest. A free room is.
TEST_P(MasterData, ARoomWithAGuestKeepsItsRowAndItsNumber) {
    // Two rooms are added: 101 gets a stay in guestinrecord, 102 stays free.
    addRoom(101);
    addRoom(102);
    exec(QStringLiteral("insert into guestinrecord (guestname, room, rom, guestintime, guestleavetime, inputtime) "
                        "values (?, ?, ?, ?, ?, ?)"),
         {QStringLiteral("Ada Lin"), 101, QStringLiteral("0A0B0C0D"), QDateTime::currentDateTime(),
          QDateTime::currentDateTime().addDays(1), QDateTime::currentDateTime()});
    // GuestInRoom names the guest of an occupied room and returns nullopt for a free one.
    EXPECT_EQ(GuestInRoom(101), QStringLiteral("Ada Lin"));
    EXPECT_EQ(GuestInRoom(102), std::nullopt);
    QPointer<TRoomInfo_Form> w = shown(new TRoomInfo_Form);
    // One text serves both refusals: the attempt to renumber and the attempt to delete.
    const QString refusal = QStringLiteral(
        "Room 101 has a guest checked in (Ada Lin): check the guest out before the room is deleted or "
        "renumbered.");
    // Renumbered: refused, the row stays in editing.
    click(w, "EditandCancel_Bt");
    // Row 0 is room 101 here; the later setCurrentRow(1), which reaches room 102, relies on the
    // same order.
    type(w, "Room_DBEdit", QStringLiteral("111"));
    prompt.clear();
    click(w, "AddandPost_Bt");
    ASSERT_EQ(prompt.shown().size(), 1u);
    EXPECT_EQ(prompt.shown()[0].text, refusal);
    // After the refusal the row stays in Edit with the new number still typed.
    EXPECT_EQ(w->editor()->state(), State::Edit);
    // Cancel drops the refused number, and the next click on the same button starts a new edit.
    click(w, "EditandCancel_Bt");
    // Other fields of the room may change.
    click(w, "EditandCancel_Bt");
    type(w, "Floor_DBEdit", QStringLiteral("4"));
    click(w, "AddandPost_Bt");
    EXPECT_EQ(w->editor()->state(), State::Browse);
    // A floor change on the occupied room is stored; the guard is only on the number and on
    // deleting.
    EXPECT_EQ(count(QStringLiteral("select count(*) from roominfo where room = 101 and floor = 4")), 1);
    // Deleted: refused.
    prompt.clear();
    // The rooms window asks nothing before a delete, so the single prompt is the refusal.
    click(w, "Delete_Bt");
    ASSERT_EQ(prompt.shown().size(), 1u);
    EXPECT_EQ(prompt.shown()[0].text, refusal);
    EXPECT_EQ(count(QStringLiteral("select count(*) from roominfo where room = 101")), 1);
    // The free room goes.
    w->editor()->setCurrentRow(1);
    prompt.clear();
    click(w, "Delete_Bt");
    EXPECT_TRUE(prompt.shown().empty());
    EXPECT_EQ(count(QStringLiteral("select count(*) from roominfo where room = 102")), 0);
}

// Whoever deletes or renumbers a room (a window, a tool, a second desk), the database refuses it
// while a guest is checked in: an active stay, or a check-in whose card is being written.
TEST_P(MasterData, TheDatabaseKeepsARoomAGuestIsCheckedInTo) {
    // One timestamp serves every insert, so the stay window runs from now to one day later.
    const QDateTime now = QDateTime::currentDateTime();
    // closed goes into enoverride: 0 is an open stay, 1 is a closed one.
    auto stay = [&](int room, int closed) {
        exec(QStringLiteral("insert into guestinrecord (guestname, room, rom, guestintime, guestleavetime, "
                            "enoverride, inputtime) values (?, ?, ?, ?, ?, ?, ?)"),
             {QStringLiteral("Ada Lin"), room, QStringLiteral("0A0B0C0D"), now, now.addDays(1), closed, now});
    };
    // rooms is a comma-separated list of room numbers. state 0 is an issue whose card is still
    // being written; state 1 is a finished issue.
    auto issue = [&](const QString &rooms, int state, int recordStays) {
        exec(QStringLiteral("insert into cardissue (state, operation, cardtype, rooms, guestname, recordstays, "
                            "inputtime) values (?, ?, ?, ?, ?, ?, ?)"),
             {state, QStringLiteral("checkin"), 1, rooms, QStringLiteral("Bo Wu"), recordStays, now});
    };
    struct Case {
        const char *name;
        std::function<void()> occupy;
        std::optional<QString> guest;  // nothing: the room is free
    };
    // Only an open stay, and a pending issue that lists 101 as a whole number, occupy the room.
    // "1010,10,1" contains the digits of 101 but not the number itself.
    const Case cases[] = {
        {"an active stay", [&] { stay(101, 0); }, QStringLiteral("Ada Lin")},
        {"a closed stay", [&] { stay(101, 1); }, std::nullopt},
        {"a check-in being written, among other rooms", [&] { issue(QStringLiteral("100,101,102"), 0, 1); },
         QStringLiteral("Bo Wu")},
        {"a check-in being written for rooms with similar numbers", [&] { issue(QStringLiteral("1010,10,1"), 0, 1); },
         std::nullopt},
        {"a finished check-in", [&] { issue(QStringLiteral("101"), 1, 1); }, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The three tables are emptied at the start of each case so that what one case occupies
        // never carries over into the next.
        exec(QStringLiteral("delete from guestinrecord"));
        exec(QStringLiteral("delete from cardissue"));
        exec(QStringLiteral("delete from roominfo"));
        addRoom(101);
        c.occupy();
        EXPECT_EQ(GuestInRoom(101), c.guest);
        // Its other fields may always change.
        EXPECT_NO_THROW(RunQuery(QStringLiteral("update roominfo set floor = 3 where room = 101")));
        // The renumber is tried first. If it is not refused, the room no longer has number 101 and
        // the delete is skipped.
        for (const char *change :
             {"update roominfo set room = 111 where room = 101", "delete from roominfo where room = 101"}) {
            SCOPED_TRACE(change);
            bool refused = false;
            try {
                RunQuery(QString::fromLatin1(change));
            } catch (const DbError &e) {
                // IsRoomInUseRefusal tells the guard's refusal apart from any other database
                // error, whose reason is then printed.
                refused = IsRoomInUseRefusal(e);
                EXPECT_TRUE(refused) << e.reason().toStdString();
            }
            EXPECT_EQ(refused, c.guest.has_value());
            if (!refused) break;  // renumbered: nothing left to delete under the old number
        }
        // With a guest, room 101 survives both changes. Without one, it has been renumbered to
        // 111, so no row with 101 is left.
        EXPECT_EQ(count(QStringLiteral("select count(*) from roominfo where room = 101")), c.guest ? 1 : 0);
    }
}

// A second desk deletes the room while the first holds it for a check-in whose card is being
// written: the delete waits for the check-in and is then refused (it never decides on what it
// read before the check-in committed).
TEST_P(MasterData, ADeleteWaitingForACheckInAtAnotherDeskIsRefused) {
    // Two connections race here: one holds room 101 in an uncommitted check-in while a second
    // thread tries to delete the room.
    addRoom(101);
    const QString checkInDesk = QStringLiteral("check-in desk");
    // Set only by the other thread, and read only after join, so the two threads never use it at
    // the same time.
    std::optional<QString> deleteError;
    {
        // A separate connection gives the check-in its own transaction, apart from the fixture's
        // connection.
        QSqlDatabase desk = QSqlDatabase::cloneDatabase(dm->conn(), checkInDesk);
        ASSERT_TRUE(desk.open()) << desk.lastError().text().toStdString();
        ASSERT_TRUE(desk.transaction());
        // SQLite has no row locks: a no-op update takes the database's write lock. PostgreSQL
        // locks only the room's row with select for update.
        const bool sqlite = dm->dialect().isSQLite();
        QSqlQuery q(desk);
        // What BeginCardIssue does: the room's row locked, the pending issue written.
        ASSERT_TRUE(q.exec(sqlite ? QStringLiteral("update roominfo set room = room where room = 101")
                                  : QStringLiteral("select ID from roominfo where room = 101 for update")));
        // The pending issue (state 0, room 101) is the same kind of occupation as the case of a
        // check-in being written in the previous test.
        ASSERT_TRUE(
            q.prepare(QStringLiteral("insert into cardissue (state, operation, cardtype, rooms, guestname, "
                                     "recordstays, inputtime) values (0, 'checkin', 1, '101', 'Ada Lin', 1, ?)")));
        q.addBindValue(QDateTime::currentDateTime());
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();

        // A Qt database connection may only be used in the thread that created it, so the thread
        // clones the connection by name and opens its own.
        std::thread otherDesk([&, name = dm->conn().connectionName()] {
            {
                // The inner scope destroys db and d before removeDatabase is called, so no handle
                // to the connection is still alive at that point.
                QSqlDatabase db = QSqlDatabase::cloneDatabase(name, QStringLiteral("rooms desk"));
                if (!db.open()) {
                    deleteError = db.lastError().text();
                } else {
                    QSqlQuery d(db);
                    if (!d.exec(QStringLiteral("delete from roominfo where room = 101")))
                        deleteError = d.lastError().text();
                }
            }
            QSqlDatabase::removeDatabase(QStringLiteral("rooms desk"));
        });
        // On PostgreSQL, the server's activity view is polled until the delete is seen waiting for
        // a lock, so the commit below happens only while the delete is blocked. The wait gives up
        // after 30 seconds.
        if (!sqlite) {
            // The delete is waiting for the room's row. (Asked outside the desk's transaction, which
            // would see the server's activity as it was when it began.)
            QDeadlineTimer deadline(30000);
            bool waiting = false;
            while (!waiting && !deadline.hasExpired()) {
                waiting = count(QStringLiteral("select count(*) from pg_stat_activity where wait_event_type = 'Lock' "
                                               "and query like 'delete from roominfo%'")) > 0;
                // Yields between polls, so the loop does not keep one core busy.
                if (!waiting) QThread::yieldCurrentThread();
            }
            EXPECT_TRUE(waiting);
        }
        // The commit releases the lock. The blocked delete then goes on and meets the committed
        // pending issue, so it is refused.
        EXPECT_TRUE(desk.commit());
        // Join before reading deleteError or removing any connection, because the other thread
        // writes deleteError.
        otherDesk.join();
        // The query is finished and replaced before the connection is closed, so no active
        // statement still refers to it.
        q.finish();
        q = QSqlQuery();
        desk.close();
    }
    // Removed outside the scope, after desk, the only handle to the connection, has been
    // destroyed.
    QSqlDatabase::removeDatabase(checkInDesk);
    ASSERT_TRUE(deleteError.has_value());
    // The error the other desk received must contain the text of the occupied-room refusal, and
    // the room is still there.
    EXPECT_TRUE(deleteError->contains(QLatin1StringView(RoomInUseRefusal))) << deleteError->toStdString();
    EXPECT_EQ(count(QStringLiteral("select count(*) from roominfo where room = 101")), 1);
}

// A database of the previous schema gets the guard at its next connection.
TEST_P(MasterData, TheUpgradeAddsTheGuardOfOccupiedRooms) {
    // The guard is removed to imitate the previous schema. SQLite drops its two triggers; on
    // PostgreSQL, cascade also drops the triggers that depend on the function.
    if (dm->dialect().isSQLite()) {
        exec(QStringLiteral("drop trigger roominfo_guest_delete"));
        exec(QStringLiteral("drop trigger roominfo_guest_renumber"));
    } else {
        // Not a statement PostgreSQL prepares.
        ASSERT_TRUE(QSqlQuery(dm->conn()).exec(QStringLiteral("drop function roominfo_guest_guard() cascade")));
    }
    // Setting the stored version back to 3 makes the next connection treat the database as one
    // that needs the upgrade.
    exec(QStringLiteral("update pardova_meta set value = ? where name = ?"),
         {QStringLiteral("3"), QStringLiteral("schema_version")});
    addRoom(101);
    // This stay has no guest name, which the last check relies on.
    exec(QStringLiteral("insert into guestinrecord (room, rom, guestintime, guestleavetime, inputtime) "
                        "values (?, ?, ?, ?, ?)"),
         {101, QStringLiteral("0A0B0C0D"), QDateTime::currentDateTime(), QDateTime::currentDateTime().addDays(1),
          QDateTime::currentDateTime()});
    StderrUserPrompt stderrPrompt;
    QString error;
    // ConnectLockDb performs the upgrade; its messages go to stderr instead of a dialog.
    ASSERT_TRUE(ConnectLockDb(stderrPrompt, &error)) << error.toStdString();
    // Here count() reads the single value the query returns, which is the schema version itself.
    EXPECT_EQ(count(QStringLiteral("select value from pardova_meta where name = 'schema_version'")), LockSchemaVersion);
    // After the upgrade, deleting the occupied room is refused again.
    EXPECT_THROW(RunQuery(QStringLiteral("delete from roominfo where room = 101")), DbError);
    // Without a name the guest is named by the card.
    EXPECT_EQ(GuestInRoom(101), QStringLiteral("0A0B0C0D"));
}

// Pressing Insert in the grid before Add has ever been used adds no row: the state, the model and
// the table stay unchanged.
TEST_P(MasterData, TheGridsInsertKeyCreatesNoRoomBeforeTheAddButton) {
    addRoom(101);
    QPointer<TRoomInfo_Form> w = shown(new TRoomInfo_Form);
    auto *grid = child<QTableView>(w, "RoomInfo_DBGrid");
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Insert);
    EXPECT_EQ(w->editor()->state(), State::Browse);
    // RoomInfo_ado is the window's model of rooms; one row means the key press created nothing.
    EXPECT_EQ(w->RoomInfo_ado()->rowCount(), 1);
    EXPECT_EQ(field(w, "Room_DBEdit"), QStringLiteral("101"));
    EXPECT_EQ(count(QStringLiteral("select count(*) from roominfo")), 1);

    // Once the add button was used, the insert key adds a row too.
    click(w, "AddandPost_Bt");
    // Add followed by Cancel unlocks the insert key, and the cancelled row leaves the model again.
    click(w, "EditandCancel_Bt");
    EXPECT_EQ(w->RoomInfo_ado()->rowCount(), 1);
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Insert);
    // Now the key opens an insert, and the model holds the unsaved second row until Cancel.
    EXPECT_EQ(w->editor()->state(), State::Insert);
    EXPECT_EQ(w->RoomInfo_ado()->rowCount(), 2);
    click(w, "EditandCancel_Bt");
    EXPECT_EQ(count(QStringLiteral("select count(*) from roominfo")), 1);
}

TEST_P(MasterData, TheAutomaticRoomFollowsTheHighestRoom) {
    // Room 105 is added before the lower room 101, so the copy must follow the highest number, not
    // the order in which rooms were added.
    addRoom(105, 3, 4, 5, 2, 1);
    addRoom(101, 1, 1, 1, 1, 0);
    QPointer<TRoomInfo_Form> w = shown(new TRoomInfo_Form);
    saveScreenshot(w, QStringLiteral("RoomInfo_Form"));
    // The copy goes straight to the database, so insertAllowed stays false before and after it.
    EXPECT_FALSE(w->insertAllowed());
    click(w, "Copy_Bt");
    // lastMessage is printed only if a prompt was shown, to explain the failure.
    EXPECT_TRUE(prompt.shown().empty()) << lastMessage().toStdString();
    EXPECT_EQ(w->editor()->state(), State::Browse);
    EXPECT_FALSE(w->insertAllowed());
    QSqlQuery q(dm->conn());
    q.prepare(QStringLiteral("select building, floor, district, roomtype, roomstate from roominfo where room = ?"));
    q.addBindValue(106);
    ASSERT_TRUE(q.exec() && q.next());
    // Room 106 copies every other value from room 105: building 3, floor 4, district 5, room type
    // 2, state 1.
    EXPECT_EQ((std::vector<int>{q.value(0).toInt(), q.value(1).toInt(), q.value(2).toInt(), q.value(3).toInt(),
                                q.value(4).toInt()}),
              (std::vector<int>{3, 4, 5, 2, 1}));
    // Rooms 101, 105 and the new 106.
    EXPECT_EQ(count(QStringLiteral("select count(*) from roominfo")), 3);
    EXPECT_EQ(field(w, "Room_DBEdit"), QStringLiteral("106"));
    // The next one follows the new highest room.
    click(w, "Copy_Bt");
    // After 106 exists, the next copy adds 107.
    EXPECT_EQ(count(QStringLiteral("select count(*) from roominfo where room = ?"), {107}), 1);
}

// The list is read in batches; the highest room is still the last one.
TEST_P(MasterData, TheAutomaticRoomFollowsTheHighestRoomOfALongList) {
    // One transaction around the 600 inserts, so they are written in a single commit.
    ASSERT_TRUE(dm->conn().transaction());
    for (int room = 1; room <= 600; ++room)
        addRoom(room);
    ASSERT_TRUE(dm->conn().commit());
    QPointer<TRoomInfo_Form> w = shown(new TRoomInfo_Form);
    // With 600 rooms the highest has to be found beyond the first rows the model reads; it gives
    // 601, then 602.
    for (int expected : {601, 602}) {
        click(w, "Copy_Bt");
        EXPECT_TRUE(prompt.shown().empty()) << lastMessage().toStdString();
        EXPECT_EQ(count(QStringLiteral("select count(*) from roominfo where room = ?"), {expected}), 1);
        EXPECT_EQ(field(w, "Room_DBEdit"), QString::number(expected));
    }
}

// With no rooms there is nothing to copy from: one error prompt, no row written, and the editor
// stays in Browse.
TEST_P(MasterData, TheAutomaticRoomOnAnEmptyListCreatesNothing) {
    QPointer<TRoomInfo_Form> w = shown(new TRoomInfo_Form);
    click(w, "Copy_Bt");
    ASSERT_EQ(prompt.shown().size(), 1u);
    EXPECT_EQ(prompt.shown()[0].text, QStringLiteral("Dataset is empty!"));
    EXPECT_EQ(prompt.shown()[0].caption, QStringLiteral("info"));
    EXPECT_EQ(prompt.shown()[0].icon, UserPrompt::Icon::Error);
    EXPECT_EQ(count(QStringLiteral("select count(*) from roominfo")), 0);
    EXPECT_EQ(w->editor()->state(), State::Browse);
}

TEST_P(MasterData, ClosingTheRoomsWindowRedrawsTheBoard) {
    // Each pass closes the window a different way: the Close button, the Escape key, or the
    // window's own close.
    enum class How { CloseButton, Esc, CloseBox };
    for (How how : {How::CloseButton, How::Esc, How::CloseBox}) {
        // The enum is cast to int so the trace can print it.
        SCOPED_TRACE(static_cast<int>(how));
        // A new watch on each pass, so seen() reflects only the closing done in that pass.
        test::RoomChangeWatch rooms;
        QPointer<TRoomInfo_Form> w = shown(new TRoomInfo_Form);
        if (how == How::CloseButton) click(w, "Close_Bt");
        if (how == How::Esc) QTest::keyClick(w, Qt::Key_Escape);
        if (how == How::CloseBox) w->close();
        EXPECT_TRUE(rooms.seen());
        // Each way of closing also deletes the window.
        QTRY_VERIFY(w.isNull());
    }
}

// Two groups are added so that choosing 12 is a real choice between rows.
TEST_P(MasterData, ADoubleClickOnAGroupChoosesIt) {
    exec(QStringLiteral("insert into group_info (group_id, group_name) values (?, ?)"), {11, QStringLiteral("Eleven")});
    exec(QStringLiteral("insert into group_info (group_id, group_name) values (?, ?)"), {12, QStringLiteral("Twelve")});
    // Finds the row whose column 1 holds 12. It then clicks a cell in column 2 to make that row
    // current and double-clicks the same cell. ASSERT_GE inside the lambda returns only from the
    // lambda.
    auto chooseTwelve = [](QWidget *w) {
        auto *grid = child<QTableView>(w, "GroupInfo_DBGrid");
        int row = -1;
        for (int r = 0; r < grid->model()->rowCount(); ++r)
            if (grid->model()->index(r, 1).data().toInt() == 12) row = r;
        ASSERT_GE(row, 0);
        const QRect cell = grid->visualRect(grid->model()->index(row, 2));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    };
    QPointer<TGroupInfo_Form> w = shown(new TGroupInfo_Form);
    chooseTwelve(w);
    // A double click accepts the dialog, and chosenGroup carries both the number and the name.
    EXPECT_EQ(w->result(), QDialog::Accepted);
    ASSERT_TRUE(w->chosenGroup());
    EXPECT_EQ(w->chosenGroup()->id, 12);
    EXPECT_EQ(w->chosenGroup()->name, QStringLiteral("Twelve"));

    // Opened modally, the window is gone when exec() returns; the choice still reaches the opener.
    onModal("GroupInfo_Form", chooseTwelve);
    // ShowGuestGroupsWindow returns the choice after the modal window is gone; an empty optional
    // would mean no group was chosen.
    const std::optional<ChosenGroup> chosen = ShowGuestGroupsWindow(nullptr);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->id, 12);
    EXPECT_EQ(chosen->name, QStringLiteral("Twelve"));
}

// The grids' columns show their whole titles and values when first shown (the last one takes the
// room that is left).
TEST_P(MasterData, TheGridsShowWholeTitlesAndValues) {
    // A long room type title and a long contact make columns that are too narrow fail the width
    // checks.
    exec(QStringLiteral("update roomtype set title = ? where ID = (select min(ID) from roomtype)"),
         {QStringLiteral("Standard room with sea view")});
    exec(QStringLiteral("insert into group_info (group_id, group_name, contact, phone) values (?, ?, ?, ?)"),
         {1, QStringLiteral("Choir"), QStringLiteral("Mia Holm-Andersen"), QStringLiteral("555 0101")});
    const std::pair<std::function<MasterDataForm *()>, const char *> windows[] = {
        {[] { return new TRoomType_Form; }, "RoomType_DBGrid"},
        {[] { return new TGroupInfo_Form; }, "GroupInfo_DBGrid"}};
    for (const auto &[make, gridName] : windows) {
        SCOPED_TRACE(gridName);
        QPointer<MasterDataForm> w = shown(make());
        auto *grid = child<QTableView>(w, gridName);
        QHeaderView *header = grid->horizontalHeader();
        // last is the visible column with the highest visual index. For example, with column 0
        // hidden and columns 1 to 4 shown in order, last is 4. It is skipped because it stretches.
        int last = -1;
        for (int c = 0; c < header->count(); ++c) {
            if (!grid->isColumnHidden(c) && (last < 0 || header->visualIndex(c) > header->visualIndex(last))) last = c;
        }
        for (int c = 0; c < header->count(); ++c) {
            if (grid->isColumnHidden(c) || c == last) continue;
            SCOPED_TRACE(grid->model()->headerData(c, Qt::Horizontal).toString().toStdString());
            // Every other visible column is at least as wide as its header's size hint and as the
            // text of each of its cells.
            EXPECT_GE(grid->columnWidth(c), header->sectionSizeHint(c));
            for (int r = 0; r < grid->model()->rowCount(); ++r) {
                const QString text = grid->model()->index(r, c).data().toString();
                EXPECT_GE(grid->columnWidth(c), grid->fontMetrics().horizontalAdvance(text)) << text.toStdString();
            }
        }
        // Each window is closed before the next one is checked.
        w->close();
    }
}

// Another desk changes the room being edited: saving is refused with the message naming what it
// changed as the window calls it (a grid column, a field's label), in the operator's language;
// what was typed is dropped and the room shown as stored. A room deleted there cannot be deleted
// here either.
TEST_P(MasterData, ARoomChangedAtAnotherDeskIsNotOverwritten) {
    // Each id is paired with the texts expected while LanguageID holds it.
    struct Language {
        int id;
        QString changed, deleted;
    };
    const Language languages[] = {
        {1033,
         QStringLiteral("Another desk changed this row since you opened it: District and Room type. Nothing was "
                        "saved; the window now shows the row as stored."),
         QStringLiteral("Another desk deleted this row since you opened it. Nothing was saved.")},
        {2052,
         QStringLiteral(
             "自您打开以来，另一台前台已修改这条记录：区域编号和客房类型。未保存任何内容，窗口现在显示已存储的记录。"),
         QStringLiteral("自您打开以来，另一台前台已删除这条记录。未保存任何内容。")},
    };
    // Room 102 is added once and outlives each pass, so after 101 is deleted elsewhere the window
    // still has a row to show.
    addRoom(102);
    for (const Language &l : languages) {
        SCOPED_TRACE(l.id);
        // Set before the window is built, so that both the refusal and the names of the changed
        // columns come out in this language.
        LockSystemInfo.LanguageID = l.id;
        // Room 101 is added again on each pass, because the end of the pass deletes it at the
        // other desk.
        addRoom(101);
        QPointer<TRoomInfo_Form> w = shown(new TRoomInfo_Form);
        ASSERT_EQ(field(w, "Room_DBEdit"), QStringLiteral("101"));
        click(w, "EditandCancel_Bt");
        type(w, "Floor_DBEdit", QStringLiteral("7"));
        // The other desk changes district and room type, which the message names as District and
        // Room type, while this window has only changed the floor.
        runAtOtherDesk(QStringLiteral("update roominfo set district = ?, roomtype = ? where room = 101"), {4, 2});
        prompt.clear();
        click(w, "AddandPost_Bt");
        ASSERT_EQ(prompt.shown().size(), 1u);
        EXPECT_EQ(prompt.shown()[0].text, l.changed);
        EXPECT_EQ(prompt.shown()[0].icon, UserPrompt::Icon::Warning);
        // The stored row keeps its original floor 1 together with the other desk's values; the
        // floor typed here was dropped.
        EXPECT_EQ(count(QStringLiteral("select count(*) from roominfo where room = 101 and floor = 1 and district = 4 "
                                       "and roomtype = 2")),
                  1);
        // The window now shows the row as stored, including the combo box moved to room type 2.
        EXPECT_EQ(w->editor()->state(), State::Browse);
        EXPECT_EQ(field(w, "Room_DBEdit"), QStringLiteral("101"));
        EXPECT_EQ(field(w, "Floor_DBEdit"), QStringLiteral("1"));
        EXPECT_EQ(field(w, "District_DBEdit"), QStringLiteral("4"));
        EXPECT_EQ(child<QComboBox>(w, "RoomType_DBLookupComboBox")->currentData().toInt(), 2);
        saveScreenshot(w, QStringLiteral("RoomInfo_Form-changed-elsewhere-%1").arg(l.id));
        // Shown as stored, the room saves.
        type(w, "Floor_DBEdit", QStringLiteral("7"));
        prompt.clear();
        click(w, "AddandPost_Bt");
        EXPECT_TRUE(prompt.shown().empty()) << lastMessage().toStdString();
        EXPECT_EQ(count(QStringLiteral("select count(*) from roominfo where room = 101 and floor = 7")), 1);

        // A delete at the other desk makes the local Delete fail with the message for a deleted
        // row.
        runAtOtherDesk(QStringLiteral("delete from roominfo where room = 101"));
        prompt.clear();
        click(w, "Delete_Bt");
        ASSERT_EQ(prompt.shown().size(), 1u);
        EXPECT_EQ(prompt.shown()[0].text, l.deleted);
        // The window reloads to the single remaining room, 102, which is still stored.
        EXPECT_EQ(w->RoomInfo_ado()->rowCount(), 1);
        EXPECT_EQ(field(w, "Room_DBEdit"), QStringLiteral("102"));
        EXPECT_EQ(count(QStringLiteral("select count(*) from roominfo where room = 102")), 1);
        delete w;
    }
    // Reset to 1033 so that tests run after this one see that language.
    LockSystemInfo.LanguageID = 1033;
}

TEST_P(MasterData, Pictures) {
    addRoom(101);
    // A second room with other values, and a group with every field filled, so the windows are
    // captured with content.
    addRoom(102, 2, 1, 2, 2, 0);
    exec(QStringLiteral("insert into group_info (group_id, group_name, contact, phone) values (?, ?, ?, ?)"),
         {1, QStringLiteral("Choir"), QStringLiteral("Mia Holm"), QStringLiteral("555 0101")});
    pictures<TRoomType_Form>(QStringLiteral("RoomType_Form"));
    pictures<TBuildingInfo_Form>(QStringLiteral("BuildingInfo_Form"));
    pictures<TGroupInfo_Form>(QStringLiteral("GroupInfo_Form"));
    pictures<TRoomInfo_Form>(QStringLiteral("RoomInfo_Form"));
}

// Every TEST_P of this suite runs once for SQLite and once for PostgreSQL, including the one
// defined below this line; backendName names the instances.
INSTANTIATE_TEST_SUITE_P(Backends, MasterData, ::testing::Values(DbKind::SQLite, DbKind::PostgreSQL), backendName);

// How refusals of both databases are read.
TEST_P(MasterData, RefusalsAreClassifiedOnBothDatabases) {
    // Room 101 gives a duplicate number to collide with. The delete of building 1 expects room 101
    // to use that building.
    addRoom(101);
    struct Case {
        const char *sql;
        QVariantList values;
        RefusalKind kind;
    };
    // An unknown building 99 counts as InUse, just like deleting a building still in use. A group
    // without its number is MissingValue.
    const Case cases[] = {
        {"insert into roominfo (room) values (?)", {101}, RefusalKind::Duplicate},
        {"delete from building where building_id = ?", {1}, RefusalKind::InUse},
        {"insert into roominfo (room, building) values (?, ?)", {150, 99}, RefusalKind::InUse},
        {"insert into group_info (group_name) values (?)", {QStringLiteral("x")}, RefusalKind::MissingValue},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sql);
        QSqlQuery q(dm->conn());
        ASSERT_TRUE(q.prepare(QString::fromLatin1(c.sql)));
        for (const QVariant &v : c.values)
            q.addBindValue(v);
        // Every case must be refused; the point is how each refusal is classified.
        ASSERT_FALSE(q.exec());
        EXPECT_EQ(ClassifyRefusal(q.lastError()), c.kind) << q.lastError().text().toStdString();
        EXPECT_FALSE(RefusalReason(q.lastError()).isEmpty());
        // The reason must fit on one line; the window sets it after a blank line, and the two-part
        // split in the refused-row test depends on that.
        EXPECT_FALSE(RefusalReason(q.lastError()).contains(u'\n'));
    }
}

// NextRoomAfter adds 1 to the room number and copies the other five values unchanged.
TEST(NextRoom, FollowsTheLastRoomUnlessNoNumberIsLeft) {
    const RoomValues last{105, 3, 4, 5, 2, 1};
    const auto next = NextRoomAfter(last);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->Room, 106);
    EXPECT_EQ(std::tie(next->Building, next->Floor, next->District, next->RoomType, next->RoomState),
              std::tie(last.Building, last.Floor, last.District, last.RoomType, last.RoomState));
    // A card carries room numbers up to 32767: there is no room after that one.
    EXPECT_EQ(NextRoomAfter({32766, 1, 1, 1, 1, 0})->Room, 32767);
    // 32767 has no successor within the card's range. For int max, the check keeps the result from
    // wrapping around into a valid number.
    EXPECT_FALSE(NextRoomAfter({32767, 1, 1, 1, 1, 0}));
    EXPECT_FALSE(NextRoomAfter({std::numeric_limits<int>::max(), 1, 1, 1, 1, 0}));
}

// The bounds are 1 and 32767. Values just beyond them, 65535 and 70000 fail too, and 1208 is an
// ordinary valid number.
TEST(RoomNumbers, ACardCarriesOneTo32767) {
    const std::pair<long long, bool> cases[] = {{0, false},     {-1, false},    {1, true},      {32767, true},
                                                {32768, false}, {65535, false}, {70000, false}, {1208, true}};
    for (const auto &[room, valid] : cases)
        EXPECT_EQ(IsValidRoomNumber(room), valid) << room;
}

}  // namespace
