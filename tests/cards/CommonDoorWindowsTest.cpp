// The common-door and lift windows, offscreen, on both databases, driven by the names of their
// controls: the door flags shown and chosen, names saved, lift ranges given back, a card's lift
// ranges verified, and the two main-window items and the check-in window that open them.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTableView>

#include "IniFile.h"
#include "Tarvik.h"
#include "app/cards/CardService.h"
#include "app/cards/CommonDoors.h"
#include "gui/MainWindow.h"
#include "gui/cards/CommonDoorForm.h"
#include "gui/cards/CommonDoorWindows.h"
#include "gui/cards/LiftForm.h"
#include "gui/stays/GuestQuickInForm.h"
#include "tests/support/MainFixture.h"
#include "tests/support/MasterDataFixture.h"
#include "tests/support/SimEncoderCards.h"

using namespace pardova;
using namespace pardova::test;

namespace {

CommonDoorWords wordsOf(std::array<int16_t, 5> values) {
    CommonDoorWords w;
    w.words = values;
    return w;
}

// The control of lift range k (1 to 4): "Lift_Building" k "_CB", "se_Floor" k "Start", ...
template <class T>
T *rangeControl(QWidget *w, const char *prefix, int k, const char *suffix) {
    // Builds the name from its three parts: prefix "Lift_Building", k 2 and suffix "_CB" give
    // "Lift_Building2_CB", which the window's four range rows are found by.
    const QByteArray name = QByteArray(prefix) + QByteArray::number(k) + QByteArray(suffix);
    return child<T>(w, name.constData());
}

QTableView *grid(QWidget *w) {
    return child<QTableView>(w, "CommonDoor_DBGrid");
}

// Clicks the row of a door (1 to 32), as the operator does.
void clickDoor(QWidget *w, int door) {
    QTableView *view = grid(w);
    // Row door - 1 holds the door, so door 1 is row 0; column 1 is the column that shows the
    // door's name. scrollTo brings the cell into the viewport first, because visualRect of a row
    // scrolled out of view does not give a point the click can land on.
    const QModelIndex index = view->model()->index(door - 1, 1);
    view->scrollTo(index);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
}

// The colour the grid paints a door's row with, away from its text and the current-row frame.
QColor rowColour(QWidget *w, int door) {
    QTableView *view = grid(w);
    // Column 3 is sampled 8 pixels in from the cell's right edge at mid height, so neither
    // left-aligned text nor the focus frame drawn at the cell's border is picked up. The viewport
    // is grabbed as an image, so the colour is the one actually painted.
    const QModelIndex index = view->model()->index(door - 1, 3);
    view->scrollTo(index);
    const QRect cell = view->visualRect(index);
    return view->viewport()->grab().toImage().pixelColor(cell.right() - 8, cell.center().y());
}
bool isGreen(const QColor &c) {
    // Green must be bright and beat red and blue by more than 50 each, so white (255, 255, 255)
    // and grey are never taken for green.
    return c.green() > 150 && c.green() > c.red() + 50 && c.green() > c.blue() + 50;
}

// Shows a window modally through its opener; `act` runs on it once it is up.
void whileOpen(const char *name, std::function<void(QWidget *)> act, std::function<void()> open) {
    // The opener blocks in the window's modal loop, so the action is registered with onModal
    // before open() is called and runs inside that loop; acted turns a window that never appeared
    // into a failure instead of a silent pass.
    bool acted = false;
    onModal(name, [&](QWidget *w) {
        acted = true;
        act(w);
    });
    open();
    EXPECT_TRUE(acted) << name;
}

class CommonDoorWindows : public MasterDataWindows {
protected:
    void SetUp() override {
        // Returns before touching the folder when the base fixture skipped (for example when a
        // database backend is not available) or failed fatally.
        MasterDataWindows::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // LockSystemInfo is global and several tests set its fields, so a copy is kept here and
        // put back in TearDown.
        saved_ = LockSystemInfo;
        ini = folder->path(QStringLiteral("Pardova.ini")).toStdString();
        // The simulated card encoder keeps its cards in a "sim" folder under the test folder;
        // create() must succeed before any card is placed.
        store = std::make_unique<sim::CardStore>(folder->dir().file("sim"));
        ASSERT_TRUE(store->create());
    }
    void TearDown() override {
        // Windows left open by a test are deleted before the global settings are restored and the
        // base fixture tears down.
        deleteTopLevelWindows();
        LockSystemInfo = saved_;
        MasterDataWindows::TearDown();
    }

    // A blank Mifare card on the encoder with the common-data sector 2, the card library set up.
    void placeMifare() {
        folder->setSetting("Config", "M1CommonDataSector", "2");
        placeBlankCard(*store, ini, kMifare);
    }
    void removeCard() { test::removeCard(*store); }
    // Reads the four range rows back as twelve values, three per range: building, first floor and
    // last floor. An empty building box gives 0, as does a name that is not a number, because
    // toInt returns 0 then.
    static LiftRanges shownRanges(QWidget *w) {
        LiftRanges r{};
        for (int k = 0; k < 4; ++k) {
            const QString name = rangeControl<QComboBox>(w, "Lift_Building", k + 1, "_CB")->currentText();
            r[3 * k] = static_cast<int16_t>(name.isEmpty() ? 0 : name.toInt());
            r[3 * k + 1] = static_cast<int16_t>(rangeControl<QSpinBox>(w, "se_Floor", k + 1, "Start")->value());
            r[3 * k + 2] = static_cast<int16_t>(rangeControl<QSpinBox>(w, "se_Floor", k + 1, "End")->value());
        }
        return r;
    }
    // k counts from 1. findText gives -1 for a name the box does not list, and setCurrentIndex(-1)
    // leaves the box with no building chosen.
    static void setRange(QWidget *w, int k, const QString &building, int first, int last) {
        auto *box = rangeControl<QComboBox>(w, "Lift_Building", k, "_CB");
        box->setCurrentIndex(box->findText(building));
        rangeControl<QSpinBox>(w, "se_Floor", k, "Start")->setValue(first);
        rangeControl<QSpinBox>(w, "se_Floor", k, "End")->setValue(last);
    }

    TLockSystemInfo saved_;
    std::string ini;
    std::unique_ptr<sim::CardStore> store;
};

TEST_P(CommonDoorWindows, TheWordsShowAsGreenRowsAndOkGivesThemBack) {
    // Each of the first four words holds eight doors in its low byte: door d is bit (d - 1) % 8 of
    // word (d - 1) / 8. Here 0x05 sets bits 0 and 2, which are doors 1 and 3, and 0x80 in word 1
    // is door 16. Word 4 holds no doors.
    CommonDoorWords words = wordsOf({0x05, 0x80, 0, 0, 0x33});
    QString id = QStringLiteral("old"), title = QStringLiteral("old");
    whileOpen(
        "CommonDoor_Form",
        [&](QWidget *w) {
            for (int door : {1, 2, 3, 4, 15, 16, 17, 32})
                EXPECT_EQ(isGreen(rowColour(w, door)), door == 1 || door == 3 || door == 16)
                    << "door " << door << " " << rowColour(w, door).name().toStdString();
            // A row whose flag is off is painted plain white.
            EXPECT_EQ(rowColour(w, 2), QColor(Qt::white));
            // The current row is the first; its flag is shown in the box.
            EXPECT_EQ(field(w, "ID_DBEdit"), QStringLiteral("1"));
            EXPECT_TRUE(child<QCheckBox>(w, "Enabled_DBCheckBox")->isChecked());
            // Row index 2 is door 3, so Ok must report ID "3" and its default name.
            grid(w)->setCurrentIndex(grid(w)->model()->index(2, 0));
            click(w, "Ok_Bt");
        },
        [&] { EXPECT_TRUE(ShowCommonDoorWindow(nullptr, CommonDoorViewMode, words, &id, &title)); });
    // The viewing mode gives the words back untouched, word 4 included.
    EXPECT_EQ(words.words, (std::array<int16_t, 5>{0x05, 0x80, 0, 0, 0x33}));
    EXPECT_EQ(id, QStringLiteral("3"));
    EXPECT_EQ(title, QStringLiteral("Common door 3"));
}

TEST_P(CommonDoorWindows, OnlyTheChoosingModeTogglesARowAndOkRebuildsTheLowBytes) {
    struct Case {
        const char *name;
        int mode;
        std::array<int16_t, 5> words;
        QList<int> clicks;
        std::array<int16_t, 5> after;
    };
    // Door 9 is bit 0 of word 1, so one click turns 0x80 into 0x81 and a second click undoes it.
    // Door 1 clears bit 0 of 0x05, giving 0x04, and door 32 sets bit 7 of word 3, giving 0x80.
    // With no clicks, Ok still rebuilds the door words from the low bytes: 0x105 becomes 0x05,
    // 0x7f00 becomes 0, and -1 becomes 0xff, while word 4 (7) is kept. Viewing and editing names
    // toggle nothing.
    const Case cases[] = {
        {"door 9 twice", CommonDoorChooseMode, {0x05, 0x80, 0, 0, 0}, {9, 9}, {0x05, 0x80, 0, 0, 0}},
        {"door 9 once", CommonDoorChooseMode, {0x05, 0x80, 0, 0, 0}, {9}, {0x05, 0x81, 0, 0, 0}},
        {"first and last door", CommonDoorChooseMode, {0x05, 0x80, 0, 0, 0}, {1, 32}, {0x04, 0x80, 0, 0x80, 0}},
        {"bits above bit 7", CommonDoorChooseMode, {0x105, 0x7f00, 0, -1, 7}, {}, {0x05, 0, 0, 0xff, 7}},
        {"viewing", CommonDoorViewMode, {0x05, 0x80, 0, 0, 0}, {9, 1}, {0x05, 0x80, 0, 0, 0}},
        {"editing names", CommonDoorEditMode, {0x05, 0x80, 0, 0, 0}, {9, 1}, {0x05, 0x80, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CommonDoorWords words = wordsOf(c.words);
        whileOpen(
            "CommonDoor_Form",
            [&](QWidget *w) {
                for (int door : c.clicks)
                    clickDoor(w, door);
                // The row clicked last is current; the box shows its flag.
                if (!c.clicks.isEmpty()) {
                    const int last = c.clicks.last();
                    EXPECT_EQ(field(w, "ID_DBEdit"), QString::number(last));
                    EXPECT_EQ(child<QCheckBox>(w, "Enabled_DBCheckBox")->isChecked(),
                              bool(c.after[size_t((last - 1) / 8)] & (1 << ((last - 1) % 8))));
                }
                click(w, "Ok_Bt");
            },
            [&] { EXPECT_TRUE(ShowCommonDoorWindow(nullptr, c.mode, words)); });
        EXPECT_EQ(words.words, c.after);
    }
}

TEST_P(CommonDoorWindows, ExitLeavesTheWordsAndReportsNoRow) {
    CommonDoorWords words = wordsOf({0x05, 0x80, 0, 0, 0});
    QString id = QStringLiteral("old"), title = QStringLiteral("old");
    whileOpen(
        "CommonDoor_Form",
        [&](QWidget *w) {
            clickDoor(w, 2);
            click(w, "Exit_Bt");
        },
        [&] { EXPECT_FALSE(ShowCommonDoorWindow(nullptr, CommonDoorChooseMode, words, &id, &title)); });
    // Exit gives the words back unchanged even though door 2 was clicked in the choosing mode.
    EXPECT_EQ(words.words, (std::array<int16_t, 5>{0x05, 0x80, 0, 0, 0}));
    // Both out-strings start as "old", so empty values prove that Exit clears them rather than
    // leaving them alone.
    EXPECT_TRUE(id.isEmpty());
    EXPECT_TRUE(title.isEmpty());
}

TEST_P(CommonDoorWindows, NamesAreEditedAndSavedOnlyInTheEditingMode) {
    // In every mode the ID box is read-only; the name and description boxes and the save button
    // are usable only in the editing mode.
    for (int mode : {CommonDoorViewMode, CommonDoorChooseMode, CommonDoorEditMode}) {
        std::unique_ptr<TCommonDoor_Form> w(new TCommonDoor_Form(CommonDoorWords{}));
        w->setMode(mode);
        shown(w.get());
        const bool editing = mode == CommonDoorEditMode;
        EXPECT_EQ(child<QLineEdit>(w.get(), "CommonDoor_DBEdit")->isReadOnly(), !editing) << mode;
        EXPECT_EQ(child<QLineEdit>(w.get(), "Describe_DBEdit")->isReadOnly(), !editing) << mode;
        EXPECT_TRUE(child<QLineEdit>(w.get(), "ID_DBEdit")->isReadOnly()) << mode;
        EXPECT_EQ(child<QPushButton>(w.get(), "Post_Bt")->isEnabled(), editing) << mode;
    }

    auto titleOf = [](int id) {
        return scalar(QStringLiteral("select cd_title from commondoor where ID = ?"), {id}).toString();
    };
    CommonDoorWords words;
    QString id, title;
    whileOpen(
        "CommonDoor_Form",
        [&](QWidget *w) {
            // Saved with the button; the grid shows the new name.
            clickDoor(w, 4);
            type(w, "CommonDoor_DBEdit", QStringLiteral("Gym"));
            type(w, "Describe_DBEdit", QStringLiteral("Level -1"));
            click(w, "Post_Bt");
            EXPECT_EQ(titleOf(4), QStringLiteral("Gym"));
            EXPECT_EQ(scalar(QStringLiteral("select cd_describe from commondoor where ID = 4")).toString(),
                      QStringLiteral("Level -1"));
            // Row 3 of the grid is door 4, so the grid's model already shows the saved name.
            EXPECT_EQ(grid(w)->model()->index(3, 1).data().toString(), QStringLiteral("Gym"));
            // Saved by moving to another row, as an edited record always was.
            clickDoor(w, 5);
            type(w, "CommonDoor_DBEdit", QStringLiteral("Pool"));
            clickDoor(w, 6);
            EXPECT_EQ(titleOf(5), QStringLiteral("Pool"));
            // Moving to row 6 both saved door 5 and loaded door 6's default name into the edit
            // box.
            EXPECT_EQ(field(w, "CommonDoor_DBEdit"), QStringLiteral("Common door 6"));
            // Saved by Ok, which reports the row.
            type(w, "CommonDoor_DBEdit", QStringLiteral("Spa"));
            click(w, "Ok_Bt");
        },
        [&] { EXPECT_TRUE(ShowCommonDoorWindow(nullptr, CommonDoorEditMode, words, &id, &title)); });
    // Ok saved the name typed for door 6, and reported that row's ID and its new name.
    EXPECT_EQ(titleOf(6), QStringLiteral("Spa"));
    EXPECT_EQ(id, QStringLiteral("6"));
    EXPECT_EQ(title, QStringLiteral("Spa"));

    // A name typed and left with Exit is dropped.
    whileOpen(
        "CommonDoor_Form",
        [&](QWidget *w) {
            clickDoor(w, 7);
            type(w, "CommonDoor_DBEdit", QStringLiteral("Bar"));
            click(w, "Exit_Bt");
        },
        [&] { ShowCommonDoorWindow(nullptr, CommonDoorEditMode, words); });
    // Door 7 keeps its default name because Exit dropped the edit.
    EXPECT_EQ(titleOf(7), QStringLiteral("Common door 7"));
}

TEST_P(CommonDoorWindows, TheLiftWindowGivesBackTheRangesShownWhateverTheButton) {
    struct Case {
        const char *button;
        bool ok;
    };
    for (const Case &c : {Case{"Ok_Bt", true}, Case{"Exit_Bt", false}}) {
        SCOPED_TRACE(c.button);
        // Building 3 is named "3" again at the start of each pass, because the pass before renamed
        // it "Annex".
        exec(QStringLiteral("update building set building_name = ? where building_id = ?"), {QStringLiteral("3"), 3});
        // Range 3 names building 99, which has no row, so the window shows it as 0.
        LiftRanges ranges{2, 12, 12, 0, 0, 0, 99, 1, 1, 0, 0, 0};
        whileOpen(
            "Lift_Form",
            [&](QWidget *w) {
                // Building 99 does not exist: its box shows none.
                EXPECT_EQ(shownRanges(w), (LiftRanges{2, 12, 12, 0, 0, 0, 0, 1, 1, 0, 0, 0}));
                setRange(w, 2, QStringLiteral("5"), 2, 7);
                setRange(w, 3, QStringLiteral("3"), 4, 4);
                // Another desk renames building 3 while the window is open: its name is no
                // building any more.
                exec(QStringLiteral("update building set building_name = ? where building_id = ?"),
                     {QStringLiteral("Annex"), 3});
                click(w, c.button);
            },
            [&] { EXPECT_EQ(ShowLiftWindow(nullptr, ranges), c.ok); });
        // Range 2 comes back as building 5 with floors 2 to 7. Range 3, whose building was renamed
        // while the window was open, comes back with the building value -15 and its floors 4 and
        // 4.
        EXPECT_EQ(ranges, (LiftRanges{2, 12, 12, 5, 2, 7, -15, 4, 4, 0, 0, 0}));
    }
}

TEST_P(CommonDoorWindows, VerifyShowsTheLiftRangesOfTheCardOnTheEncoder) {
    placeMifare();
    CommonDataRecord record;
    // The record written to the card holds ranges (2, 3, 4) and (5, 6, 7); WriteM1CommonData
    // returns 1 on success.
    record.setLiftRange(0, 2, 3, 4);
    record.setLiftRange(1, 5, 6, 7);
    record.values[26] = 4;
    DirectCardRunner runner;
    ASSERT_EQ(WriteM1CommonData(runner, record), 1);

    std::unique_ptr<TLift_Form> w(shown(new TLift_Form));
    // The boxes are filled with other values first, so the values read from the card can be told
    // apart from what was there before.
    w->setRanges({1, 9, 9, 0, 0, 0, 0, 0, 0, 8, 1, 2});
    click(w.get(), "Verify_Bt");
    EXPECT_TRUE(prompt.shown().empty());
    // A successful read shows no prompt and replaces all four ranges, so range 4's (8, 1, 2) is
    // cleared to zeros.
    EXPECT_EQ(shownRanges(w.get()), (LiftRanges{2, 3, 4, 5, 6, 7, 0, 0, 0, 0, 0, 0}));

    // No card: the failure is shown and the boxes keep their values.
    removeCard();
    w->setRanges({1, 9, 9, 0, 0, 0, 0, 0, 0, 8, 1, 2});
    click(w.get(), "Verify_Bt");
    ASSERT_EQ(prompt.shown().size(), 1u);
    EXPECT_TRUE(prompt.shown()[0].caption.startsWith(QStringLiteral("Information-")))
        << prompt.shown()[0].caption.toStdString();
    // The failed read reports through a prompt whose caption starts with "Information-" and leaves
    // every box as it was set.
    EXPECT_EQ(shownRanges(w.get()), (LiftRanges{1, 9, 9, 0, 0, 0, 0, 0, 0, 8, 1, 2}));
}

TEST_P(CommonDoorWindows, TheCheckInCardCarriesTheDoorsAndLiftRangesOfItsDialogs) {
    // The global settings a check-in needs, with the lift switched on; TearDown restores them
    // afterwards.
    LockSystemInfo.OperatorID = QStringLiteral("SYSTEM");
    LockSystemInfo.DayCount = 1;
    LockSystemInfo.LeaveTime = QTime(12, 0);
    LockSystemInfo.TimeTolerance = 0;
    LockSystemInfo.DataExtension = 1;
    LockSystemInfo.Lift = 1;
    // D0 = 5 makes doors 1 and 3 the default common doors.
    folder->setSetting("Default Common doors", "D0", "5");
    // Room 1208 is in building 2 on floor 12, and room 101 is in building 1 on floor 1; the first
    // lift range is taken from these.
    addRoom(1208, 2, 12);
    addRoom(101, 1, 1);
    placeMifare();

    auto *in = shown(new TGuestQuickIn_Form);
    in->setRooms({1208});
    // Ticking the default common doors box is followed by the check that the door button is
    // enabled.
    QTest::mouseClick(child<QCheckBox>(in, "DefaultCommondoors_CB"), Qt::LeftButton);
    ASSERT_TRUE(child<QPushButton>(in, "CommonDoor_Bt")->isEnabled());
    whileOpen(
        "CommonDoor_Form",
        [&](QWidget *w) {
            EXPECT_TRUE(isGreen(rowColour(w, 3)));  // the default doors
            // Door 2 is added to the default doors 1 and 3, which gives a first word of 0x07.
            clickDoor(w, 2);
            click(w, "Ok_Bt");
        },
        [&] { click(in, "CommonDoor_Bt"); });
    // The first range is room 1's building and floor; the dialog's ranges are kept after Exit.
    whileOpen(
        "Lift_Form",
        [&](QWidget *w) {
            EXPECT_EQ(shownRanges(w), (LiftRanges{2, 12, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
            setRange(w, 2, QStringLiteral("3"), 2, 5);
            // The ranges set in the lift dialog are kept even though it is closed with Exit.
            click(w, "Exit_Bt");
        },
        [&] { click(in, "Lift_Bt"); });
    // The first range follows room 1.
    in->setRooms({101});
    // Switching the room to 101 before Confirm moves the first range to building 1, floor 1.
    click(in, "Confirm_Bt");
    ASSERT_EQ(prompt.shown().size(), 1u);
    EXPECT_EQ(prompt.shown()[0].caption, QStringLiteral("Information1"));

    DirectCardRunner runner;
    TCardInfo card = ClearedCardInfo();
    ASSERT_EQ(CallReadCard(runner, card), 1);
    // Targets 8 to 11 hold the four door words written to the card: doors 1, 2 and 3 in the first
    // word.
    EXPECT_EQ(std::vector<int16_t>(card.Targets + 8, card.Targets + 12), (std::vector<int16_t>{0x07, 0, 0, 0}));
    int16_t back[49] = {2};
    ASSERT_EQ(M1ReadCommonData(back), 1);
    // Values 32 to 43 of the common data are the four lift ranges: room 101's building and floor,
    // then the range from the dialog.
    EXPECT_EQ(std::vector<int16_t>(back + 32, back + 44), (std::vector<int16_t>{1, 1, 1, 3, 2, 5, 0, 0, 0, 0, 0, 0}));

    // The dialog shows the ranges it gave.
    whileOpen(
        "Lift_Form",
        [&](QWidget *w) {
            EXPECT_EQ(shownRanges(w), (LiftRanges{1, 1, 1, 3, 2, 5, 0, 0, 0, 0, 0, 0}));
            click(w, "Ok_Bt");
        },
        [&] { click(in, "Lift_Bt"); });
}

TEST_P(CommonDoorWindows, Pictures) {
    // Runs only when PARDOVA_SCREENSHOTS is set, and only on SQLite, so that each picture is saved
    // once.
    if (qEnvironmentVariableIsEmpty("PARDOVA_SCREENSHOTS")) GTEST_SKIP() << "PARDOVA_SCREENSHOTS is not set";
    if (GetParam() != DbKind::SQLite) GTEST_SKIP() << "pictures are taken once";
    exec(QStringLiteral("update commondoor set cd_title = ?, cd_describe = ? where ID = ?"),
         {QStringLiteral("Main entrance"), QStringLiteral("Lobby, ground floor"), 1});
    // For each of two LanguageID values, both windows are pictured with fixed content: doors 1, 3
    // and 16 on in the editing mode, and two lift ranges.
    for (int language : {1033, 2052}) {
        LockSystemInfo.LanguageID = language;
        std::unique_ptr<TCommonDoor_Form> doors(new TCommonDoor_Form(wordsOf({0x05, 0x80, 0, 0, 0})));
        doors->setMode(CommonDoorEditMode);
        saveScreenshot(shown(doors.get()), QStringLiteral("CommonDoor_Form-%1").arg(language));
        std::unique_ptr<TLift_Form> lift(new TLift_Form);
        lift->setRanges({2, 12, 12, 3, 1, 5, 0, 0, 0, 0, 0, 0});
        saveScreenshot(shown(lift.get()), QStringLiteral("Lift_Form-%1").arg(language));
    }
}

// The two items of the main window's room menu.
class CommonDoorMenus : public MainWindowDb {
protected:
    void TearDown() override {
        // form is a QPointer, so it is null if the window was already deleted, and delete then
        // does nothing.
        delete form;
        deleteTopLevelWindows();
        MainWindowDb::TearDown();
    }
    // The main window is made and shown on first use only, and the test waits until it is exposed;
    // every later call reuses it.
    QAction *item(const char *name) {
        if (!form) {
            form = new TMainForm;
            form->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(form));
        }
        auto *a = form->findChild<QAction *>(QString::fromLatin1(name));
        EXPECT_NE(a, nullptr) << name;
        return a;
    }
    std::string defaults(const char *key) {
        // Reads a key of the default doors section straight from the ini file, so the test sees
        // what was written to disk.
        return IniFile(folder->dir().file("Pardova.ini")).readString("Default Common doors", key);
    }
    QPointer<TMainForm> form;
};

TEST_P(CommonDoorMenus, DefaultCommonDoorsAreChosenAndWrittenBackWhateverTheButton) {
    // D0 = 5 and D1 = 128 make doors 1, 3 and 16 the defaults.
    folder->setSetting("Default Common doors", "D0", "5");
    folder->setSetting("Default Common doors", "D1", "128");
    struct Case {
        const char *button;
        int door;  // clicked
        const char *d0, *d1;
    };
    // The second case starts from what the first left behind. Ok after a click on door 9 (bit 0 of
    // word 1) turns D1 into 129; Exit after a click on door 1 still leaves D0 at 5.
    for (const Case &c : {Case{"Ok_Bt", 9, "5", "129"}, Case{"Exit_Bt", 1, "5", "129"}}) {
        SCOPED_TRACE(c.button);
        whileOpen(
            "CommonDoor_Form",
            [&](QWidget *w) {
                EXPECT_TRUE(isGreen(rowColour(w, 16)));
                // The name box is read-only in the dialog for default doors.
                EXPECT_TRUE(child<QLineEdit>(w, "CommonDoor_DBEdit")->isReadOnly());
                clickDoor(w, c.door);
                click(w, c.button);
            },
            [&] { item("DefaultCommonDoors_Menu")->trigger(); });
        EXPECT_EQ(defaults("D0"), c.d0);
        EXPECT_EQ(defaults("D1"), c.d1);
        // D2 and D3 must read "0" after either button.
        EXPECT_EQ(defaults("D2"), "0");
        EXPECT_EQ(defaults("D3"), "0");
    }
}

TEST_P(CommonDoorMenus, CommonDoorOpensTheEditingModeWithNoDoorOn) {
    LockSystemInfo.DataExtension = 1;
    // With doors 1 and 3 stored as on, door 1's row still shows white, because this menu item
    // opens the editing mode with no door on.
    StoreCommonDoorFlags(wordsOf({0x05, 0, 0, 0, 0}));
    whileOpen(
        "CommonDoor_Form",
        [&](QWidget *w) {
            EXPECT_TRUE(child<QPushButton>(w, "Post_Bt")->isEnabled());
            EXPECT_FALSE(child<QLineEdit>(w, "CommonDoor_DBEdit")->isReadOnly());
            EXPECT_EQ(rowColour(w, 1), QColor(Qt::white));
            click(w, "Exit_Bt");
        },
        [&] { item("CommondoorSetting_Menu")->trigger(); });
    // Opening and leaving the window raises no prompt.
    EXPECT_TRUE(prompt.shown().empty());
}

}  // namespace

// Every test of both suites runs once on SQLite and once on PostgreSQL, and backendName gives each
// run its name.
INSTANTIATE_TEST_SUITE_P(Backends, CommonDoorWindows, ::testing::Values(DbKind::SQLite, DbKind::PostgreSQL),
                         backendName);
INSTANTIATE_TEST_SUITE_P(Backends, CommonDoorMenus, ::testing::Values(DbKind::SQLite, DbKind::PostgreSQL), backendName);
