// The welcome, logon, operators and change-password windows, offscreen, driven by the names of
// their controls, in a program folder with its own lock and language databases; the seed password
// replaced at the first logon.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include "Language.h"
#include "LanguageDb.h"
#include "UserPrompt.h"
#include "app/core/Database.h"
#include "app/core/LockDb.h"
#include "app/core/Password.h"
#include "app/core/Settings.h"
#include "app/operators/Operators.h"
#include "gui/base/Screenshot.h"
#include "gui/operators/ChangePasswordForm.h"
#include "gui/operators/LogonForm.h"
#include "gui/operators/OperatorForm.h"
#include "gui/operators/StartupWindows.h"
#include "gui/operators/WelcomeForm.h"
#include "tests/support/DbFixture.h"
#include "tests/support/LanguageFolder.h"
#include "tests/support/TopLevelWindows.h"

// Readable texts in failure messages.
inline void PrintTo(const QString &text, std::ostream *os) {
    *os << '"' << text.toStdString() << '"';
}

using namespace pardova;
using namespace pardova::test;

namespace {

// Fixture shared by every test here: each test gets a fresh SQLite program folder whose lock
// database is created and connected, with its language database taken from that folder. It also
// resets the global LockSystemInfo, LockDbCreated and dm that the windows read, so no test sees
// what an earlier one logged on or changed.
class Windows : public ::testing::Test {
protected:
    // The order matters: LockSystemInfo is cleared before the lock database is created,
    // ReadLockSystemInfo then fills it from that database, and only afterwards are LanguageID and
    // SettingsLoaded overridden. So every test starts in English (1033) whatever was read. dm
    // exists before ConnectLockDb is called.
    void SetUp() override {
        folder = std::make_unique<ProgramFolder>(DbKind::SQLite);
        // chopped(1) drops the last character of the folder's path for an empty name, leaving the
        // bare folder path that is handed to the language database.
        home = folder->path(QString()).chopped(1);
        LockSystemInfo = TLockSystemInfo{};
        // False by default, so the logon behaves as on an existing database; only
        // FirstStartLogsOnAsSystem sets it to true.
        LockDbCreated = false;
        // Language messages go through the scripted prompt so tests can read them, while
        // lock-database setup reports only to stderr through a local prompt.
        ASSERT_TRUE(useFolderLanguageDb(home, prompt));
        StderrUserPrompt quiet;
        ASSERT_TRUE(CreateLockDb(quiet));
        ReadLockSystemInfo(LockSystemInfo);
        LockSystemInfo.LanguageID = 1033;
        LockSystemInfo.SettingsLoaded = true;
        dm = new Tdm;
        ASSERT_TRUE(ConnectLockDb(quiet));
    }
    // Windows left open are deleted before the program folder is removed, and the language
    // environment is cleared so the next test starts from its own folder.
    void TearDown() override {
        deleteTopLevelWindows();
        setLanguageEnvironment({});
        folder.reset();
    }

    // Shows and activates the window, then waits until it is active, failing the test without
    // aborting if it never becomes active. A non-empty picture name also saves a screenshot under
    // that name. The same pointer is returned, so callers can wrap it in a QPointer or unique_ptr.
    template <class W>
    W *shown(W *window, const QString &picture = {}) {
        window->show();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        if (!picture.isEmpty()) saveScreenshot(window, picture);
        return window;
    }
    // The result the window ends with, once it has ended.
    static std::shared_ptr<std::optional<int>> watch(QDialog *dialog) {
        // The optional stays empty until finished fires, which tells an open dialog apart from one
        // that ended with Rejected (0). The lambda holds its own share of the result, so it
        // outlives a dialog that deletes itself on close.
        auto result = std::make_shared<std::optional<int>>();
        QObject::connect(dialog, &QDialog::finished, [result](int r) { *result = r; });
        return result;
    }
    // Text of the most recent prompt message, or an empty string when none has been shown since
    // the last clear.
    QString lastMessage() const { return prompt.shown().empty() ? QString() : prompt.shown().back().text; }

    // Reset in TearDown, after all windows are gone.
    std::unique_ptr<ProgramFolder> folder;
    QString home;
    // Records every message the windows show, with text, caption and icon, and supplies scripted
    // OK/Cancel answers.
    ScriptedPrompt prompt;
};

// ---- Welcome ----

class Welcome : public Windows {
protected:
    // Creates pic/ if needed and overwrites pic/welcome.bmp with the given bytes. The file is
    // closed when f goes out of scope, before the next window reads it.
    void putPicture(const QByteArray &bytes) {
        QDir().mkpath(folder->path(QStringLiteral("pic")));
        QFile f(folder->path(QStringLiteral("pic/welcome.bmp")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // EXPECT rather than ASSERT because the function returns a value. If the shipped file cannot
    // be opened, readAll yields an empty array and the test goes on with that.
    static QByteArray shippedPicture() {
        QFile f(QString::fromStdString(binDir()) + QStringLiteral("/pic/welcome.bmp"));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }
};

// The shipped picture is 600×360, and the frameless window takes exactly that size without the
// not-a-bitmap text.
TEST_F(Welcome, TheShippedPictureIsTheBackground) {
    putPicture(shippedPicture());
    auto *w = shown(new TWelcomeForm, QStringLiteral("WelcomeForm"));
    EXPECT_EQ(w->objectName(), QStringLiteral("WelcomeForm"));
    EXPECT_TRUE(w->windowFlags() & Qt::FramelessWindowHint);
    ASSERT_FALSE(w->background().isNull());
    EXPECT_EQ(w->background().size(), QSize(600, 360));
    EXPECT_EQ(w->size(), QSize(600, 360));
    EXPECT_FALSE(w->showsNotBitmapText());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Welcome"));
}

// None of the four byte arrays loads as a bitmap, so each one gives a null background and the
// not-a-bitmap text. Once the file is removed, the text disappears but the window keeps its
// 600×360 size.
TEST_F(Welcome, OnlyABitmapMarkInTheFirstBytesCounts) {
    QByteArray late(200, 'x');
    // Here the "BM" mark sits at offset 150, beyond the first 101 bytes.
    late.replace(150, 2, "BM");
    QByteArray early(200, 'x');
    early.replace(99, 2, "BM");  // still within the first 101 bytes, but no bitmap behind it
    struct Case {
        const char *name;
        QByteArray bytes;
        bool notBitmap;
    };
    const Case cases[] = {
        {"mark after the first 101 bytes", late, true},
        {"mark but no bitmap", early, true},
        {"short file without the mark", QByteArray("GIF89a"), true},
        {"empty file", QByteArray(), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        putPicture(c.bytes);
        // A fresh window for each case; the QPointer only guards access, and the window is deleted
        // explicitly at the end of each round.
        QPointer<TWelcomeForm> w = shown(new TWelcomeForm);
        EXPECT_EQ(w->showsNotBitmapText(), c.notBitmap);
        EXPECT_TRUE(w->background().isNull());
        // Each case overwrites the same picture, so the last case's screenshot (empty file) is the
        // one kept.
        if (c.notBitmap) saveScreenshot(w, QStringLiteral("WelcomeForm-not-bitmap"));
        delete w;
    }
    // With no file at all, nothing is reported as not-a-bitmap.
    QFile::remove(folder->path(QStringLiteral("pic/welcome.bmp")));
    std::unique_ptr<TWelcomeForm> plain(new TWelcomeForm);
    EXPECT_FALSE(plain->showsNotBitmapText());
    EXPECT_TRUE(plain->background().isNull());
    EXPECT_EQ(plain->size(), QSize(600, 360));
}

// In every round the window must delete itself: the QPointer only turns null on deletion. The 10 s
// limit leaves room for the 2000 ms timer in the Timer round, which simply waits.
TEST_F(Welcome, ClosesOnItsTimerOnAClickAndOnEsc) {
    putPicture(shippedPicture());
    enum class How { Timer, Click, Esc };
    for (How how : {How::Timer, How::Click, How::Esc}) {
        // The trace shows 0 for Timer, 1 for Click and 2 for Esc.
        SCOPED_TRACE(static_cast<int>(how));
        QPointer<TWelcomeForm> w = shown(new TWelcomeForm);
        EXPECT_EQ(w->Timer1->interval(), 2000);
        EXPECT_TRUE(w->Timer1->isActive());
        // (300, 180) is the centre of the 600×360 window.
        if (how == How::Click) QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(300, 180));
        if (how == How::Esc) QTest::keyClick(w, Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(w.isNull(), 10000);
    }
}

// ---- Logon ----

TEST_F(Windows, FirstStartLogsOnAsSystem) {
    // First start: the operator box comes preset to SYSTEM with focus, and the seed password "1"
    // logs on at once, showing no message.
    LockDbCreated = true;
    auto *w = shown(new TLogonForm, QStringLiteral("LogonForm"));
    const auto result = watch(w);
    auto *code = child<QComboBox>(w, "SystemLogin_Code");
    EXPECT_EQ(QApplication::focusWidget(), code);
    EXPECT_EQ(code->currentText(), QStringLiteral("SYSTEM"));
    type(w, "SystemLogin_Pas", QStringLiteral("1"));
    click(w, "Ok_Bt");
    // ASSERT here because dereferencing an empty optional below would be undefined.
    ASSERT_TRUE(result->has_value());
    EXPECT_EQ(**result, QDialog::Accepted);
    EXPECT_EQ(LockSystemInfo.OperatorID, QStringLiteral("SYSTEM"));
    EXPECT_EQ(LockSystemInfo.OperatorGroupID, 0);
    EXPECT_TRUE(prompt.shown().empty());
}

// Merely constructing TLogonForm writes the titles of the current language into cardtype, groups
// and roomtype. Each case checks them straight through SQL, then destroys the window before
// switching language.
TEST_F(Windows, LogonWritesTheTitlesOfItsLanguage) {
    struct Case {
        int language;
        const char *cardType1, *group0, *roomType1;
    };
    const Case cases[] = {{1033, "Authorisation card", "Administrators", "Standard room"},
                          {2052, "授权卡", "管理员", "标准间"}};
    LockDbCreated = true;
    for (const Case &c : cases) {
        LockSystemInfo.LanguageID = c.language;
        std::unique_ptr<TLogonForm> w(new TLogonForm);
        // Runs the statement and returns the first column of the first row, or an empty string
        // when there are no rows.
        auto text = [](const char *sql) {
            QSqlQuery q(dm->conn());
            EXPECT_TRUE(q.exec(QString::fromLatin1(sql)));
            return q.next() ? q.value(0).toString() : QString();
        };
        EXPECT_EQ(text("select c_title from cardtype where ID = 1"), QString::fromUtf8(c.cardType1));
        EXPECT_EQ(text("select groupname from groups where ID = 0"), QString::fromUtf8(c.group0));
        // Only the first room type by ID is compared, because text reads just the first row.
        EXPECT_EQ(text("select title from roomtype order by ID"), QString::fromUtf8(c.roomType1));
    }
}

// "2" is wrong, "" is empty, and "1 " is the seed password with a trailing blank, which is not
// trimmed. Each one gives the same error, keeps the dialog open and returns focus to the password
// field.
TEST_F(Windows, AWrongPasswordKeepsTheWindowOpen) {
    auto *w = shown(new TLogonForm);
    const auto result = watch(w);
    for (const char *typed : {"2", "", "1 "}) {
        SCOPED_TRACE(typed);
        // Cleared on each round so exactly one message is expected per attempt.
        prompt.clear();
        type(w, "SystemLogin_Pas", QString::fromLatin1(typed));
        click(w, "Ok_Bt");
        EXPECT_FALSE(result->has_value());
        EXPECT_TRUE(w->isVisible());
        ASSERT_EQ(prompt.shown().size(), 1u);
        EXPECT_EQ(prompt.shown()[0].text, QStringLiteral("Wrong operator ID or password."));
        EXPECT_EQ(prompt.shown()[0].caption, QStringLiteral("Log on"));
        EXPECT_EQ(prompt.shown()[0].icon, UserPrompt::Icon::Error);
        EXPECT_EQ(w->focusWidget(), child<QLineEdit>(w, "SystemLogin_Pas"));
    }
    // A refused logon leaves the global operator unset.
    EXPECT_TRUE(LockSystemInfo.OperatorID.isEmpty());
}

// Both the Close button and Esc end the dialog with Rejected, and the window then deletes itself.
TEST_F(Windows, ExitAndEscEndTheLogonWithCancel) {
    for (bool esc : {false, true}) {
        SCOPED_TRACE(esc);
        QPointer<TLogonForm> w = shown(new TLogonForm);
        const auto result = watch(w);
        if (esc)
            QTest::keyClick(w, Qt::Key_Escape);
        else
            click(w, "Close_Bt");
        ASSERT_TRUE(result->has_value());
        EXPECT_EQ(**result, QDialog::Rejected);
        QTRY_VERIFY(w.isNull());  // freed on close
    }
    EXPECT_TRUE(LockSystemInfo.OperatorID.isEmpty());
}

// ---- Operators ----

class OperatorWindow : public Windows {
protected:
    // Returns early if the base SetUp hit a fatal failure, since the lock database may not be
    // usable. The test then logs on as SYSTEM and adds Anna (group 2, password "Secret"), so the
    // grid starts with two rows: SYSTEM and Anna.
    void SetUp() override {
        Windows::SetUp();
        if (HasFatalFailure()) return;
        LockSystemInfo.OperatorID = QStringLiteral("SYSTEM");
        // Constructing and deleting a logon form writes the group names of the current language,
        // as in LogonWritesTheTitlesOfItsLanguage.
        delete new TLogonForm;  // the group names of the language, as at every start
        ASSERT_TRUE(AddOperator({QStringLiteral("Anna"), QStringLiteral("Desk"), QStringLiteral("Anna Berg"), 2, {}},
                                QStringLiteral("Secret"))
                        .ok());
        w = shown(new TOperator_Form);
    }
    // Looked up by name on each call rather than stored.
    QTableView *grid() { return child<QTableView>(w, "Operator_DBGrid"); }
    // Finds the row whose ID column equals id and makes column 0 of that row current. A missing ID
    // records a non-fatal failure and leaves the selection unchanged.
    void selectRow(const QString &id) {
        auto *m = grid()->model();
        for (int r = 0; r < m->rowCount(); ++r) {
            if (m->index(r, OperatorListModel::IdColumn).data().toString() == id) {
                grid()->setCurrentIndex(m->index(r, 0));
                return;
            }
        }
        ADD_FAILURE() << "no row " << id.toStdString();
    }
    QString field(const char *name) { return child<QLineEdit>(w, name)->text(); }
    bool enabled(const char *name) { return child<QWidget>(w, name)->isEnabled(); }
    // Returns the raw pass column for VerifyPassword to check, or an empty string when there is no
    // such operator.
    QString storedPass(const QString &id) {
        QSqlQuery q(dm->conn());
        q.prepare(QStringLiteral("select pass from operator where ID = ?"));
        q.addBindValue(id);
        EXPECT_TRUE(q.exec());
        return q.next() ? q.value(0).toString() : QString();
    }

    TOperator_Form *w = nullptr;
};

// The model has four columns and no cell holds an argon2 hash. Going SYSTEM, Anna, SYSTEM checks
// that the lock on the seed operator's ID, group and Delete button comes back after Anna's row
// unlocked them. The password field is empty on every row.
TEST_F(OperatorWindow, TheSeedOperatorIsLockedAndNoPasswordIsShown) {
    saveScreenshot(w, QStringLiteral("Operator_Form"));
    // Nothing the window holds is a password or a hash.
    auto *m = grid()->model();
    EXPECT_EQ(m->columnCount(), 4);
    for (int r = 0; r < m->rowCount(); ++r)
        for (int c = 0; c < m->columnCount(); ++c)
            EXPECT_FALSE(m->index(r, c).data().toString().contains(QStringLiteral("argon2")));
    EXPECT_EQ(m->headerData(1, Qt::Horizontal).toString(), QStringLiteral("ID"));

    struct Case {
        const char *id;
        bool open;
    };
    for (const Case c : {Case{"SYSTEM", false}, Case{"Anna", true}, Case{"SYSTEM", false}}) {
        SCOPED_TRACE(c.id);
        selectRow(QString::fromLatin1(c.id));
        EXPECT_EQ(field("Code_DBEdit"), QString::fromLatin1(c.id));
        EXPECT_TRUE(field("Pass_DBEdit").isEmpty());
        EXPECT_EQ(enabled("Code_DBEdit"), c.open);
        EXPECT_EQ(enabled("DBLookupComboBox1"), c.open);
        EXPECT_EQ(enabled("Delete_Bt"), c.open);
    }
    // SYSTEM may still change its name and password here.
    click(w, "EditandCancel_Bt");
    type(w, "Staffer_DBEdit", QStringLiteral("Chief"));
    type(w, "Pass_DBEdit", QStringLiteral("Zz9"));
    // Saving SYSTEM keeps group 0 and stores the new password hashed, so only VerifyPassword can
    // confirm it.
    click(w, "AddandPost_BT");
    EXPECT_EQ(w->state(), TOperator_Form::DsState::Browse);
    const auto system = FindOperator(QStringLiteral("SYSTEM"));
    ASSERT_TRUE(system);
    EXPECT_EQ(system->staffer, QStringLiteral("Chief"));
    EXPECT_EQ(system->groupId, 0);
    EXPECT_TRUE(VerifyPassword(QStringLiteral("Zz9"), storedPass(QStringLiteral("SYSTEM"))));
}

// One operator goes through add, refused save, save, edit, cancel and delete in sequence; each
// step relies on the state the one before left.
TEST_F(OperatorWindow, AddEditCancelAndDelete) {
    // Add: the buttons turn into Save and Cancel; a password is required.
    click(w, "AddandPost_BT");
    EXPECT_EQ(w->state(), TOperator_Form::DsState::Insert);
    EXPECT_EQ(child<QPushButton>(w, "AddandPost_BT")->text(), QStringLiteral("Save"));
    EXPECT_EQ(child<QPushButton>(w, "EditandCancel_Bt")->text(), QStringLiteral("Cancel"));
    EXPECT_TRUE(enabled("Code_DBEdit"));
    type(w, "Code_DBEdit", QStringLiteral("Bert"));
    type(w, "Staffer_DBEdit", QStringLiteral("Bert Lund"));
    click(w, "AddandPost_BT");
    // A new row without a password stays in Insert, shows the message and writes nothing.
    EXPECT_EQ(w->state(), TOperator_Form::DsState::Insert);
    EXPECT_EQ(lastMessage(), QStringLiteral("Enter a password for the new operator."));
    EXPECT_FALSE(FindOperator(QStringLiteral("Bert")));
    type(w, "Pass_DBEdit", QStringLiteral("pw1"));
    // Combo index 1 becomes group 1, as checked below.
    child<QComboBox>(w, "DBLookupComboBox1")->setCurrentIndex(1);
    click(w, "AddandPost_BT");
    EXPECT_EQ(w->state(), TOperator_Form::DsState::Browse);
    EXPECT_EQ(child<QPushButton>(w, "AddandPost_BT")->text(), QStringLiteral("Add"));
    auto bert = FindOperator(QStringLiteral("Bert"));
    ASSERT_TRUE(bert);
    EXPECT_EQ(bert->staffer, QStringLiteral("Bert Lund"));
    EXPECT_EQ(bert->groupId, 1);
    EXPECT_TRUE(VerifyPassword(QStringLiteral("pw1"), storedPass(QStringLiteral("Bert"))));
    EXPECT_EQ(field("Code_DBEdit"), QStringLiteral("Bert"));  // the new row is the current one
    EXPECT_TRUE(field("Pass_DBEdit").isEmpty());

    // Typing starts editing; saving without a password keeps it.
    type(w, "Branch_DBEdit", QStringLiteral("Night"));
    // Typing into a field in Browse moves the form to Edit without pressing Edit.
    EXPECT_EQ(w->state(), TOperator_Form::DsState::Edit);
    click(w, "AddandPost_BT");
    EXPECT_EQ(FindOperator(QStringLiteral("Bert"))->branch, QStringLiteral("Night"));
    // An empty password field on an edit leaves the stored hash as it was.
    EXPECT_TRUE(VerifyPassword(QStringLiteral("pw1"), storedPass(QStringLiteral("Bert"))));

    // Cancel brings the stored values back.
    click(w, "EditandCancel_Bt");
    type(w, "Staffer_DBEdit", QStringLiteral("Someone else"));
    click(w, "EditandCancel_Bt");
    EXPECT_EQ(w->state(), TOperator_Form::DsState::Browse);
    EXPECT_EQ(field("Staffer_DBEdit"), QStringLiteral("Bert Lund"));
    EXPECT_EQ(FindOperator(QStringLiteral("Bert"))->staffer, QStringLiteral("Bert Lund"));

    // Delete asks first; Cancel keeps the row.
    prompt.clear();
    // The next OK/Cancel question is answered with Cancel, so the row must survive.
    prompt.answerOkCancel(false);
    click(w, "Delete_Bt");
    ASSERT_EQ(prompt.shown().size(), 1u);
    EXPECT_EQ(prompt.shown()[0].text, QStringLiteral("Delete the selected operator?"));
    EXPECT_EQ(prompt.shown()[0].caption, QStringLiteral("Delete operator"));
    EXPECT_TRUE(FindOperator(QStringLiteral("Bert")));
    prompt.answerOkCancel(true);
    click(w, "Delete_Bt");
    EXPECT_FALSE(FindOperator(QStringLiteral("Bert")));
    EXPECT_TRUE(FindOperator(QStringLiteral("Anna")));
    // Only SYSTEM and Anna remain.
    EXPECT_EQ(grid()->model()->rowCount(), 2);
}

// Another desk changes or deletes the operator being edited: the save or the deletion is refused,
// naming the changed field by its label, and the window shows the operator as stored.
TEST_F(OperatorWindow, AnOperatorChangedAtAnotherDeskIsNotOverwritten) {
    // Typing starts an edit that holds Anna as loaded. The other desk then changes only the
    // branch, so the refused save names Branch. The window reloads: Night from the other desk, and
    // the typed staffer name discarded.
    selectRow(QStringLiteral("Anna"));
    type(w, "Staffer_DBEdit", QStringLiteral("Someone"));
    runAtOtherDesk(QStringLiteral("update operator set branch = ? where ID = 'Anna'"), {QStringLiteral("Night")});
    prompt.clear();
    click(w, "AddandPost_BT");
    EXPECT_EQ(lastMessage(), QStringLiteral("Another desk changed this operator since you opened it: Branch. Nothing "
                                            "was saved; the window now shows the operator as stored."));
    EXPECT_EQ(w->state(), TOperator_Form::DsState::Browse);
    EXPECT_EQ(field("Code_DBEdit"), QStringLiteral("Anna"));
    EXPECT_EQ(field("Branch_DBEdit"), QStringLiteral("Night"));
    EXPECT_EQ(field("Staffer_DBEdit"), QStringLiteral("Anna Berg"));
    EXPECT_EQ(FindOperator(QStringLiteral("Anna"))->staffer, QStringLiteral("Anna Berg"));

    // Anna is now gone from the database while the window still shows her. The confirmed deletion
    // is refused, the grid reloads to SYSTEM alone, and SYSTEM becomes current.
    runAtOtherDesk(QStringLiteral("delete from operator where ID = 'Anna'"));
    prompt.clear();
    prompt.answerOkCancel(true);
    click(w, "Delete_Bt");
    EXPECT_EQ(lastMessage(),
              QStringLiteral("Another desk deleted this operator since you opened it. Nothing was saved."));
    EXPECT_EQ(grid()->model()->rowCount(), 1);
    EXPECT_EQ(field("Code_DBEdit"), QStringLiteral("SYSTEM"));
}

// Three blanks count as no password and are refused. The form stays in Edit and "Secret" is still
// the stored password.
TEST_F(OperatorWindow, ANewPasswordOfBlanksIsRefused) {
    selectRow(QStringLiteral("Anna"));
    click(w, "EditandCancel_Bt");
    type(w, "Pass_DBEdit", QStringLiteral("   "));
    click(w, "AddandPost_BT");
    EXPECT_EQ(lastMessage(), QStringLiteral("A password cannot be blanks only. Type a new password, or leave the "
                                            "field empty to keep the current one."));
    EXPECT_EQ(w->state(), TOperator_Form::DsState::Edit);
    EXPECT_TRUE(VerifyPassword(QStringLiteral("Secret"), storedPass(QStringLiteral("Anna"))));
}

TEST_F(OperatorWindow, ADuplicateIdIsRefused) {
    // Typing the seed operator's ID into a new row does not lock the field: the save is refused.
    for (const char *id : {"anna", "SYSTEM"}) {
        SCOPED_TRACE(id);
        click(w, "AddandPost_BT");
        type(w, "Code_DBEdit", QString::fromLatin1(id));
        type(w, "Pass_DBEdit", QStringLiteral("x"));
        EXPECT_TRUE(enabled("Code_DBEdit"));
        click(w, "AddandPost_BT");
        EXPECT_EQ(lastMessage(), QStringLiteral("An operator with this ID exists already."));
        EXPECT_EQ(w->state(), TOperator_Form::DsState::Insert);
        EXPECT_EQ(grid()->model()->rowCount(), 2);
        click(w, "EditandCancel_Bt");
        EXPECT_EQ(w->state(), TOperator_Form::DsState::Browse);
    }
}

// ---- Change password ----

TEST_F(Windows, ChangePasswordWindow) {
    // Cases run in order against SYSTEM with the seed password "1"; only the last one changes it,
    // so every earlier case can still use "1". Each refused case leaves its window open, to be
    // closed with BitBtn2.
    LockSystemInfo.OperatorID = QStringLiteral("SYSTEM");
    struct Case {
        const char *name;
        const char *oldPassword, *newPassword, *repeated;
        const char *message;
        bool closes;
    };
    const Case cases[] = {
        {"repetition differs", "1", "abc", "abd", "The new password and its repetition differ.", false},
        {"wrong current password", "2", "abc", "abc", "The current password is wrong.", false},
        {"empty new password", "1", "", "", "The new password must not be empty.", false},
        {"the initial password again", "1", "1", "1", "Choose a password other than the initial password.", false},
        {"changed", "1", "abc", "abc", "The password has been changed.", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        prompt.clear();
        QPointer<TChangePassword_Form> w = shown(new TChangePassword_Form, QStringLiteral("ChangePassword_Form"));
        const auto result = watch(w);
        type(w, "OldPassword_Edit", QString::fromLatin1(c.oldPassword));
        type(w, "NewPassword_Edit", QString::fromLatin1(c.newPassword));
        type(w, "RepeatNewPassword_Edit", QString::fromLatin1(c.repeated));
        click(w, "Ok_Bt");
        ASSERT_EQ(prompt.shown().size(), 1u);
        EXPECT_EQ(prompt.shown()[0].text, QString::fromLatin1(c.message));
        EXPECT_EQ(prompt.shown()[0].caption, QStringLiteral("Message"));
        EXPECT_EQ(result->has_value(), c.closes);
        if (!c.closes) click(w, "BitBtn2");
        // Each window must be deleted before the next case opens a new one.
        QTRY_VERIFY(w.isNull());
    }
    // After the loop only "abc" logs SYSTEM on; the seed password is refused.
    EXPECT_EQ(CheckLogon(QStringLiteral("SYSTEM"), QStringLiteral("abc")).result, LogonResult::LoggedOn);
    EXPECT_EQ(CheckLogon(QStringLiteral("SYSTEM"), QStringLiteral("1")).result, LogonResult::Refused);
}

// ---- The seed password at logon ----

// SYSTEM logs on with the seed password: the change-password window follows, and the logon counts
// only once the password is changed.
TEST_F(Windows, TheSeedPasswordMustBeChangedAtLogon) {
    // The cases depend on their order: the second sets "Gate7", and the third logs on with it
    // without the change window. Handlers are registered before the modal they act on opens. The
    // inner one fires from within the logon's Ok click, because the change window opens from
    // there.
    struct Case {
        const char *name;
        const char *password;     // typed into the logon window
        const char *newPassword;  // typed into the change-password window; nullptr: it is closed
        bool changeWindow;        // the change-password window comes up
        bool loggedOn;
    };
    const Case cases[] = {
        {"closing the change-password window cancels the logon", "1", nullptr, true, false},
        {"the password is changed", "1", "Gate7", true, true},
        {"the next logon goes straight on", "Gate7", nullptr, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        prompt.clear();
        bool changeWindowSeen = false;
        bool noticeShown = false;
        // Runs once the modal window named LogonForm is open, and drives it from inside that modal
        // loop.
        onModal("LogonForm", [&](QWidget *logon) {
            type(logon, "SystemLogin_Pas", QString::fromLatin1(c.password));
            if (c.changeWindow) {
                onModal("ChangePassword_Form", [&](QWidget *change) {
                    changeWindowSeen = true;
                    noticeShown = child<QLabel>(change, "Notice_Label")->isVisible();
                    if (!c.newPassword) {
                        click(change, "BitBtn2");
                        return;
                    }
                    type(change, "OldPassword_Edit", QString::fromLatin1(c.password));
                    type(change, "NewPassword_Edit", QString::fromLatin1(c.newPassword));
                    type(change, "RepeatNewPassword_Edit", QString::fromLatin1(c.newPassword));
                    click(change, "Ok_Bt");
                });
            }
            click(logon, "Ok_Bt");
        });
        // ShowLogonWindow reports whether the logon counted; closing the change window in the
        // first case makes it false.
        EXPECT_EQ(ShowLogonWindow(), c.loggedOn);
        EXPECT_EQ(changeWindowSeen, c.changeWindow);
        EXPECT_EQ(noticeShown, c.changeWindow);
        // The seed password survives only in the first case, where the change window was closed
        // without a new password.
        EXPECT_EQ(HasSeedPassword(QStringLiteral("SYSTEM")), !c.newPassword && c.changeWindow);
    }
    // The change-password window from the menu has no such notice.
    QPointer<TChangePassword_Form> w = shown(new TChangePassword_Form);
    EXPECT_FALSE(child<QLabel>(w, "Notice_Label")->isVisible());
}

// Pictures of the logon, the operators window and the change-password window as the seed
// password's logon shows it, in English and in Chinese.
TEST_F(Windows, Pictures) {
    // Runs only when PARDOVA_SCREENSHOTS is set; otherwise the test is skipped.
    if (qEnvironmentVariableIsEmpty("PARDOVA_SCREENSHOTS")) GTEST_SKIP() << "PARDOVA_SCREENSHOTS is not set";
    LockSystemInfo.OperatorID = QStringLiteral("SYSTEM");
    ASSERT_TRUE(AddOperator({QStringLiteral("Anna"), QStringLiteral("Desk"), QStringLiteral("Anna Berg"), 2, {}},
                            QStringLiteral("Secret"))
                    .ok());
    for (int language : {1033, 2052}) {
        LockSystemInfo.LanguageID = language;
        // Shown for its picture in the given language; the reset right after deletes it.
        std::unique_ptr<TLogonForm> logon(shown(new TLogonForm, QStringLiteral("LogonForm-%1").arg(language)));
        logon.reset();  // the group names of the language are written
        std::unique_ptr<TOperator_Form> operators(
            shown(new TOperator_Form, QStringLiteral("Operator_Form-%1").arg(language)));
        std::unique_ptr<TChangePassword_Form> w(
            shown(new TChangePassword_Form(nullptr, TChangePassword_Form::Mode::ReplaceSeedPassword)));
        saveScreenshot(w.get(), QStringLiteral("ChangePassword_Form-seed-%1").arg(language));
    }
    // Puts the fixture's default English back after the Chinese round.
    LockSystemInfo.LanguageID = 1033;
}

}  // namespace
