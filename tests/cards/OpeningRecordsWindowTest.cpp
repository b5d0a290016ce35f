// The opening-records window offscreen, on both databases, with data cards on the simulated
// serial encoder: reading a card into the list, the day range, clearing, erasing the card.
#include <QCheckBox>
#include <QDateEdit>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QStandardItemModel>
#include <QTableView>

#include "app/cards/CardService.h"
#include "app/cards/OpeningRecords.h"
#include "gui/cards/OpenDoorRecordForm.h"
#include "tests/cards/OpeningRecordsFixture.h"
#include "tests/support/MasterDataFixture.h"
#include "tests/support/SimDataCards.h"

using namespace pardova;
using namespace pardova::test;

namespace {

// Shared set-up for the window tests. The encoder's message file is copied into the test folder
// before the simulated encoder starts, building 2 gets a name, and room 1203 is added to it. The
// prompt log is then cleared so set-up messages are not counted by the tests.
class OpeningRecordsWindow : public MasterDataWindows {
protected:
    void SetUp() override {
        MasterDataWindows::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // The encoder's messages as shipped.
        QFile::copy(QString::fromStdString(binDir() + "/db/EncodeMsg.ini"),
                    folder->path(QStringLiteral("db/EncodeMsg.ini")));
        // Started only after the message file is in place, so the encoder finds its messages.
        ASSERT_NO_FATAL_FAILURE(cards.start(folder->dir().file("Pardova.ini")));
        exec(QStringLiteral("update building set building_name = ? where building_id = ?"),
             {QStringLiteral("East wing"), 2});
        addRoom(1203, 2, 12);
        // Anything set-up showed is dropped, so every test sees only its own prompts.
        prompt.clear();
    }
    void TearDown() override {
        // The windows are deleted before the encoder stops and the database goes, so no window
        // outlives what it reads from.
        deleteTopLevelWindows();
        cards.stop();
        MasterDataWindows::TearDown();
    }

    static QTableView *grid(QWidget *w) { return child<QTableView>(w, "OpenDoorRecord_DBGrid"); }
    static int rows(QWidget *w) { return grid(w)->model()->rowCount(); }
    // Reads the model's display text, which is what the grid shows, not the stored value.
    static QString cell(QWidget *w, int row, int column) {
        return grid(w)->model()->index(row, column).data().toString();
    }
    static QList<int> roomsListed(QWidget *w) {
        QList<int> rooms;
        // Column 1 of the grid is the room number.
        for (int r = 0; r < rows(w); ++r)
            rooms << cell(w, r, 1).toInt();
        return rooms;
    }
    // Text of the position label, "current / total" padded on the left, for example "   1 / 3".
    static QString position(QWidget *w) { return child<QLabel>(w, "qt_position_panel")->text(); }
    static int storedCount() { return count(QStringLiteral("select count(*) from opendoorrecord")); }
    static QDateTime at(int y, int mo, int d, int h, int mi) { return QDateTime(QDate(y, mo, d), QTime(h, mi)); }

    SimDataCards cards;
};

// Three records of room 1203's lock, the middle one the time card's.
const std::vector<DataCardRecord> kThreeOpenings = {{{0x0A, 0x1B, 0x2C, 0x3D}, 2004, 12, 31, 23, 59, 4},
                                                    {{0x0A, 0x1B, 0x2C, 0x3D}, 2026, 3, 9, 14, 5, 2},
                                                    {{0x01, 0x02, 0x03, 0x04}, 2026, 3, 9, 14, 6, 4}};

}  // namespace

TEST_P(OpeningRecordsWindow, ReadingADataCardListsItsRecords) {
    exec(QStringLiteral("update keykindtable set keykind = ? where keyid = ?"), {QStringLiteral("Guest card"), 4});
    cards.place(1203, kThreeOpenings);
    std::unique_ptr<TOpenDoorRecord_Form> w(shown(new TOpenDoorRecord_Form));
    EXPECT_EQ(rows(w.get()), 0);
    // An empty list reports position 0 of 0.
    EXPECT_EQ(position(w.get()), QStringLiteral("   0 / 0"));

    click(w.get(), "ReadDataCard_Bt");
    EXPECT_TRUE(prompt.shown().empty());
    ASSERT_EQ(rows(w.get()), 3);
    const QLocale shown = w->locale();
    // Building (not shown, printed), room, card type, card number, opening time.
    EXPECT_EQ(cell(w.get(), 0, 0), QStringLiteral("East wing"));
    EXPECT_EQ(cell(w.get(), 0, 1), QStringLiteral("1203"));
    EXPECT_EQ(cell(w.get(), 0, 2), QStringLiteral("Guest card"));
    EXPECT_EQ(cell(w.get(), 0, 3), QStringLiteral("3D2C1B0A"));
    // The expected time is formatted with the window's own locale, so the check holds whatever
    // locale the test runs under. The next check makes sure the year appears in full.
    EXPECT_EQ(cell(w.get(), 0, 4), ShownDateTime(QDateTime(QDate(2004, 12, 31), QTime(23, 59)), shown));
    EXPECT_TRUE(cell(w.get(), 0, 4).contains(QStringLiteral("2004")));
    // The middle record is the time card's, stored with an all-zero card number.
    EXPECT_EQ(cell(w.get(), 1, 3), QStringLiteral("00000000"));
    EXPECT_EQ(cell(w.get(), 2, 3), QStringLiteral("04030201"));
    // After loading, the first row is current.
    EXPECT_EQ(position(w.get()), QStringLiteral("   1 / 3"));
    grid(w.get())->setCurrentIndex(grid(w.get())->model()->index(2, 1));
    // Positions count from 1, so row index 2 shows as 3.
    EXPECT_EQ(position(w.get()), QStringLiteral("   3 / 3"));

    // The report finds its fields in the header's user role; the building column stays hidden.
    const QStringList fields{"Buiding", "Room", "KeyKind", "Rom", "OpenTime"};
    // The user-role names are the keys the report looks its fields up by, one per column in grid
    // order.
    for (int c = 0; c < fields.size(); ++c)
        EXPECT_EQ(w->records()->headerData(c, Qt::Horizontal, Qt::UserRole).toString(), fields[c]);
    EXPECT_TRUE(grid(w.get())->isColumnHidden(0));
    EXPECT_EQ(w->records()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Card type"));

    // Read again: nothing marks the records taken, they are stored twice.
    click(w.get(), "ReadDataCard_Bt");
    // Three rows stored on the first read and three more on the second give six, both in the list
    // and in the table.
    EXPECT_EQ(rows(w.get()), 6);
    EXPECT_EQ(storedCount(), 6);
}

TEST_P(OpeningRecordsWindow, ACardWithoutValidRecordsAddsNoRowAndNoMessage) {
    // Record types 0 and 11 both lie outside the accepted range, so neither becomes a row.
    cards.place(1203, {{{1, 2, 3, 4}, 2026, 3, 9, 14, 5, 0}, {{1, 2, 3, 4}, 2026, 3, 9, 14, 5, 11}});
    std::unique_ptr<TOpenDoorRecord_Form> w(shown(new TOpenDoorRecord_Form));
    click(w.get(), "ReadDataCard_Bt");
    EXPECT_EQ(rows(w.get()), 0);
    EXPECT_TRUE(prompt.shown().empty());
}

TEST_P(OpeningRecordsWindow, WithoutACardTheEncodersMessageShows) {
    cards.removeCard();
    std::unique_ptr<TOpenDoorRecord_Form> w(shown(new TOpenDoorRecord_Form));
    click(w.get(), "ReadDataCard_Bt");
    ASSERT_EQ(prompt.shown().size(), 1u);
    // The encoder's message for the library's answer (the encoder stays silent without a card).
    const QString caption = prompt.shown()[0].caption;
    ASSERT_TRUE(caption.startsWith(QStringLiteral("Information-"))) << caption.toStdString();
    const int code = caption.mid(QStringLiteral("Information").size()).toInt();
    // The text equals the message for that code in language 1033, which the copied message file
    // supplies. It must also not be empty, so a lookup that found nothing fails here.
    EXPECT_EQ(prompt.shown()[0].text, EncodeResultMessage(code, 1033));
    EXPECT_FALSE(prompt.shown()[0].text.isEmpty());
    EXPECT_EQ(rows(w.get()), 0);
}

TEST_P(OpeningRecordsWindow, ARefusedStoreKeepsNoneOfTheCardAndSaysWhy) {
    // The trigger refuses the second record after the first went in.
    ASSERT_NO_FATAL_FAILURE(refuseOpeningsOf("FFFFFFFF"));
    cards.place(1203, {{{1, 2, 3, 4}, 2026, 3, 9, 14, 5, 4}, {{0xFF, 0xFF, 0xFF, 0xFF}, 2026, 3, 9, 14, 6, 4}});
    std::unique_ptr<TOpenDoorRecord_Form> w(shown(new TOpenDoorRecord_Form));
    click(w.get(), "ReadDataCard_Bt");
    ASSERT_EQ(prompt.shown().size(), 1u);
    // The message starts with the fixed explanation and goes on with the database's own error,
    // which carries the trigger's "opening refused".
    EXPECT_TRUE(prompt.shown()[0].text.startsWith(
        QStringLiteral("The opening records were not stored: none of the card's records was kept.")))
        << prompt.shown()[0].text.toStdString();
    EXPECT_TRUE(prompt.shown()[0].text.contains(QStringLiteral("opening refused")));
    EXPECT_EQ(storedCount(), 0);
    EXPECT_EQ(rows(w.get()), 0);
}

// The four records straddle the midnights around the 10th, so a one-day filter on the 10th keeps
// exactly 102 at 00:00 and 103 at 23:59.
TEST_P(OpeningRecordsWindow, TimeFromListsTheChosenDaysOnly) {
    StoreOpeningRecords({{101, "00000001", at(2026, 3, 9, 23, 59), 4},
                         {102, "00000002", at(2026, 3, 10, 0, 0), 4},
                         {103, "00000003", at(2026, 3, 10, 23, 59), 4},
                         {104, "00000004", at(2026, 3, 11, 0, 0), 4}});
    std::unique_ptr<TOpenDoorRecord_Form> w(shown(new TOpenDoorRecord_Form));
    auto *limited = child<QCheckBox>(w.get(), "CheckBox1");
    auto *begin = child<QDateEdit>(w.get(), "Begin_Dtp");
    auto *end = child<QDateEdit>(w.get(), "End_Dtp");
    EXPECT_EQ(begin->date(), QDate::currentDate());
    EXPECT_EQ(end->date(), QDate::currentDate());
    EXPECT_FALSE(begin->isEnabled());
    EXPECT_FALSE(end->isEnabled());
    // With the box unticked, the dates default to today but are ignored, so every stored record is
    // listed.
    EXPECT_EQ(roomsListed(w.get()), (QList<int>{101, 102, 103, 104}));

    // The click lands four pixels from the left edge, on the check box's indicator, so the box is
    // ticked through the mouse as a user would tick it.
    QTest::mouseClick(limited, Qt::LeftButton, {}, QPoint(4, limited->height() / 2));
    ASSERT_TRUE(limited->isChecked());
    EXPECT_TRUE(begin->isEnabled());
    EXPECT_TRUE(end->isEnabled());
    begin->setDate(QDate(2026, 3, 10));
    end->setDate(QDate(2026, 3, 10));
    click(w.get(), "ButSelect");
    EXPECT_EQ(roomsListed(w.get()), (QList<int>{102, 103}));
    // The filtered list of two starts at its first row.
    EXPECT_EQ(position(w.get()), QStringLiteral("   1 / 2"));

    // The dates count only while ticked.
    limited->setChecked(false);
    // Unticking disables the dates again, and the next select lists all four records.
    EXPECT_FALSE(begin->isEnabled());
    click(w.get(), "ButSelect");
    EXPECT_EQ(rows(w.get()), 4);
}

// Cancel runs first and must leave both rows; only then does OK delete them, so the order of the
// steps matters.
TEST_P(OpeningRecordsWindow, ClearAsksAndDeletesEveryRecordOnOkOnly) {
    StoreOpeningRecords({{101, "00000001", at(2026, 3, 9, 23, 59), 4}, {102, "00000002", at(2026, 3, 10, 0, 0), 4}});
    std::unique_ptr<TOpenDoorRecord_Form> w(shown(new TOpenDoorRecord_Form));
    struct Step {
        const char *what;
        bool ok;
        int left;
    };
    for (const Step &s : {Step{"Cancel", false, 2}, Step{"OK", true, 0}}) {
        SCOPED_TRACE(s.what);
        prompt.clear();
        // The answer is scripted before the click, since the question is asked while the click is
        // handled.
        prompt.answerOkCancel(s.ok);
        click(w.get(), "ClearRecord_Bt");
        ASSERT_EQ(prompt.shown().size(), 1u);
        EXPECT_EQ(prompt.shown()[0].kind, ScriptedPrompt::Shown::Kind::OkCancel);
        EXPECT_EQ(prompt.shown()[0].text, QStringLiteral("Confirm delete all opening record!"));
        EXPECT_EQ(storedCount(), s.left);
        EXPECT_EQ(rows(w.get()), s.left);
    }
}

TEST_P(OpeningRecordsWindow, EraseAsksAndErasesTheCardOnOkOnly) {
    // The card's memory is kept as it was after placing, so a cancelled erase can be checked byte
    // for byte.
    const std::string id = cards.place(1203, kThreeOpenings);
    const std::vector<uint8_t> filled = cards.memory(id);
    std::unique_ptr<TOpenDoorRecord_Form> w(shown(new TOpenDoorRecord_Form));
    click(w.get(), "ReadDataCard_Bt");
    // The three records are stored first, so they can be seen to survive the erase.
    ASSERT_EQ(rows(w.get()), 3);

    prompt.answerOkCancel(false);
    click(w.get(), "EraseMemory_Bt");
    ASSERT_EQ(prompt.shown().size(), 1u);  // the question alone
    EXPECT_EQ(prompt.shown()[0].kind, ScriptedPrompt::Shown::Kind::OkCancel);
    EXPECT_EQ(prompt.shown()[0].text, QStringLiteral("Erase every record on the data card? This cannot be undone."));
    EXPECT_EQ(cards.memory(id), filled);

    prompt.clear();
    prompt.answerOkCancel(true);
    click(w.get(), "EraseMemory_Bt");
    // After OK, two prompts appear: the question, then the encoder's answer to the erase.
    ASSERT_EQ(prompt.shown().size(), 2u);
    EXPECT_EQ(prompt.shown()[1].caption, QStringLiteral("Information1"));  // the encoder's answer
    const std::vector<uint8_t> erased = cards.memory(id);
    // An erased card holds only zero bytes.
    EXPECT_TRUE(std::all_of(erased.begin(), erased.end(), [](uint8_t b) { return b == 0; }));

    // The card gives nothing more; what was stored stays.
    prompt.clear();
    click(w.get(), "ReadDataCard_Bt");
    EXPECT_TRUE(prompt.shown().empty());
    // The rows come from the database, so the three records read before the erase are still
    // listed.
    EXPECT_EQ(rows(w.get()), 3);
}

TEST_P(OpeningRecordsWindow, PrintShowsTheReportOverTheWindow) {
    StoreOpeningRecords({{1203, "3D2C1B0A", at(2026, 3, 9, 14, 5), 4}});
    std::unique_ptr<TOpenDoorRecord_Form> w(shown(new TOpenDoorRecord_Form));
    QWidget *over = nullptr;
    // The handler is registered before the click, since the preview is modal. Closing it inside
    // the handler lets the click return.
    onModal("PrintPreview", [&](QWidget *preview) {
        over = preview->parentWidget();
        preview->close();
    });
    click(w.get(), "Print_Bt");
    // The preview's parent is the window, so it opens over it.
    EXPECT_EQ(over, w.get());
}

TEST_P(OpeningRecordsWindow, TheCaptureAsksWithTheWindowsOwnTexts) {
    // A QPointer is used, not a unique_ptr, because the window frees itself when Esc closes it;
    // the pointer then turns null.
    QPointer<TOpenDoorRecord_Form> w = shown(new TOpenDoorRecord_Form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    prompt.answerOkCancel(false);
    // Ctrl+Alt+F12 on the grid starts the capture. With Cancel scripted, it stops after the one
    // message.
    QTest::keyClick(grid(w), Qt::Key_F12, Qt::ControlModifier | Qt::AltModifier);
    ASSERT_EQ(prompt.shown().size(), 1u);
    EXPECT_EQ(prompt.shown()[0].text, QStringLiteral("File does not exist, please choose again!"));
    // Esc closes (and frees) the window.
    QTest::keyClick(grid(w), Qt::Key_Escape);
    // Waits up to 5000 ms for the window to delete itself.
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.isNull(); }, 5000));
}

TEST_P(OpeningRecordsWindow, Pictures) {
    // Runs only when PARDOVA_SCREENSHOTS is set.
    if (qEnvironmentVariableIsEmpty("PARDOVA_SCREENSHOTS")) GTEST_SKIP() << "PARDOVA_SCREENSHOTS is not set";
    cards.place(1203, kThreeOpenings);
    for (int language : {1033, 2052}) {
        LockSystemInfo.LanguageID = language;
        delete new TLogonForm;  // the card types' titles in the language, as at logon
        std::unique_ptr<TOpenDoorRecord_Form> w(shown(new TOpenDoorRecord_Form));
        // Only the first language reads the card. The second window lists the same three records
        // from the database, stored in the first pass.
        if (language == 1033) click(w.get(), "ReadDataCard_Bt");
        ASSERT_EQ(rows(w.get()), 3);
        saveScreenshot(w.get(), QStringLiteral("OpenDoorRecord_Form-records-%1").arg(language));
    }
    // The language is set back so later tests start with the same one the fixture uses.
    LockSystemInfo.LanguageID = 1033;
}

INSTANTIATE_TEST_SUITE_P(Backends, OpeningRecordsWindow, ::testing::Values(DbKind::SQLite, DbKind::PostgreSQL),
                         backendName);
