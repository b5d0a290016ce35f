// The window base: language on creation, Esc, the hidden capture from the keyboard, freeing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "IniFile.h"
#include "TestWindow.h"
#include "TranslationFixture.h"
#include "gui/base/BaseWindow.h"
#include "gui/base/Languages.h"
#include "gui/base/Screenshot.h"

using namespace pardova;
using namespace pardova::test;

namespace {

// Adds helpers for the test form to TranslationFixture, whose dir, prompt, exec and count the
// tests use.
class BaseWindowTest : public TranslationFixture {
protected:
    // Shows, activates and waits for the window so that key clicks reach it; the caller deletes
    // it.
    TLanguageTest_Form *shown() {
        auto *w = new TLanguageTest_Form;
        w->show();
        w->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(w));
        return w;
    }
    // A successful capture stores this form's texts in Component_Table, so a count above 0 means
    // the capture was saved.
    int storedRows() {
        return count(QStringLiteral("SELECT count(*) FROM Component_Table WHERE FormName='LanguageTest_Form'"));
    }
    // The window sees the keys before its controls: the focus is in a control.
    static void pressCapture(TLanguageTest_Form *w) {
        w->Name_Edit->setFocus();
        QTest::keyClick(w->Name_Edit, Qt::Key_F12, Qt::ControlModifier | Qt::AltModifier);
    }
};

}  // namespace

// Each case sets or removes the capture code in the settings file, scripts the warning and input
// answers, presses the capture keys, and checks the prompts shown and whether texts were stored.
// The cases expect zarpy to pass only while no code is configured, and a configured code to match
// only in the same case.
TEST_F(BaseWindowTest, CaptureFromTheKeyboardNeedsTheAccessCode) {
    struct Case {
        const char *name;
        const char *configured;  // CaptureCode in the settings file; nullptr: no key
        bool warningOk;
        std::optional<QString> typed;
        bool saved;
    };
    const Case cases[] = {
        {"warning cancelled", nullptr, false, std::nullopt, false},
        {"input cancelled", nullptr, true, std::nullopt, false},
        {"wrong code", nullptr, true, QStringLiteral("zarp"), false},
        {"default code", nullptr, true, QStringLiteral("zarpy"), true},
        {"default code after a change", "k7-Desk", true, QStringLiteral("zarpy"), false},
        {"configured code", "k7-Desk", true, QStringLiteral("k7-Desk"), true},
        {"configured code in other case", "k7-Desk", true, QStringLiteral("K7-DESK"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        IniFile ini(dir.file("Pardova.ini"));
        if (c.configured)
            ini.writeString(kCaptureSection, kCaptureKey, c.configured);
        else
            ini.removeKey(kCaptureSection, kCaptureKey);
        // Empties the table and the prompt log so that each case counts only its own rows and
        // boxes.
        exec(QStringLiteral("DELETE FROM Component_Table"));
        prompt.clear();
        prompt.answerOkCancel(c.warningOk);
        // The input box only follows an accepted warning, so an answer is queued only then.
        if (c.warningOk) prompt.answerInput(c.typed);

        QPointer<TLanguageTest_Form> w = shown();
        pressCapture(w);
        ASSERT_FALSE(prompt.shown().empty());
        const auto &warning = prompt.shown()[0];
        EXPECT_EQ(warning.caption, QStringLiteral("提示"));
        EXPECT_EQ(warning.text, QStringLiteral("文件不存在，请重新选择！"));
        EXPECT_EQ(warning.icon, UserPrompt::Icon::Warning);
        if (c.warningOk) {
            ASSERT_EQ(prompt.shown().size(), 2u);
            EXPECT_EQ(prompt.shown()[1].kind, ScriptedPrompt::Shown::Kind::Input);
            EXPECT_EQ(prompt.shown()[1].caption, QStringLiteral("验证 "));
            EXPECT_EQ(prompt.shown()[1].text, QStringLiteral("请输入验证码:"));
        } else {
            EXPECT_EQ(prompt.shown().size(), 1u);
        }
        EXPECT_EQ(storedRows() > 0, c.saved);
        delete w;
    }
}

TEST_F(BaseWindowTest, TwoWindowsTakeTheCaptureTextsFromTheirMessages) {
    class Window : public TLanguageTest_Form {
    public:
        Window() {
            setCaptureTexts([this] { return CaptureTexts{message(13), message(13), message(14), message(14)}; });
        }
    };
    {
        // The form deletes itself when closed, as the Escape test shows, which this stack object
        // must not do.
        TLanguageTest_Form probe(nullptr, false);
        probe.setAttribute(Qt::WA_DeleteOnClose, false);
    }
    QStringList list(15);
    list[13] = QStringLiteral("Capture the texts?");
    list[14] = QStringLiteral("Access code:");
    addDialogRow(QStringLiteral("LanguageTest_Form"), 0, 1033, QString(), list.join(QStringLiteral("\r\n")));
    QPointer<Window> w = new Window;
    w->show();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    prompt.answerOkCancel(true);
    prompt.answerInput(QStringLiteral("zarpy"));
    pressCapture(w);
    ASSERT_EQ(prompt.shown().size(), 2u);
    // setCaptureTexts gives message(13) as both the warning's caption and its text, and
    // message(14) to the input box.
    EXPECT_EQ(prompt.shown()[0].caption, QStringLiteral("Capture the texts?"));
    EXPECT_EQ(prompt.shown()[0].text, QStringLiteral("Capture the texts?"));
    EXPECT_EQ(prompt.shown()[1].caption, QStringLiteral("Access code:"));
    EXPECT_GT(storedRows(), 0);
    delete w;
}

// Escape pressed in a control still reaches the window, which frees itself; the test polls for up
// to 5 s for the QPointer to go null.
TEST_F(BaseWindowTest, EscapeClosesAndFreesTheWindow) {
    QPointer<TLanguageTest_Form> w = shown();
    saveScreenshot(w, QStringLiteral("LanguageTest_Form-builtin"));
    QTest::keyClick(w->Name_Edit, Qt::Key_Escape);  // a control has the focus
    QTRY_VERIFY_WITH_TIMEOUT(w.isNull(), 5000);
}

TEST_F(BaseWindowTest, StoredTextsApplyOnlyOnceTheSettingsAreLoaded) {
    {
        QPointer<TLanguageTest_Form> w = new TLanguageTest_Form;
        w->Ok_Bt->setText(QStringLiteral("Confirm"));
        // Stores Confirm as the Ok button's text for this form.
        ASSERT_TRUE(w->Language1->SaveLanguage(prompt));
        delete w;
    }
    // While settingsLoaded is false, a new form keeps its built-in text; once it is true, the form
    // takes the stored text.
    settingsLoaded = false;
    QPointer<TLanguageTest_Form> before = new TLanguageTest_Form;
    EXPECT_EQ(before->Ok_Bt->text(), QStringLiteral("确定(&Y)"));
    delete before;

    settingsLoaded = true;
    QPointer<TLanguageTest_Form> after = new TLanguageTest_Form;
    EXPECT_EQ(after->Ok_Bt->text(), QStringLiteral("Confirm"));
    delete after;
}

// The same from the keyboard with the real message box and input box, answered by the
// "operator" below as they appear.
TEST_F(BaseWindowTest, CaptureWithTheRealBoxes) {
    LanguageEnvironment env = languageEnvironment();
    // A null prompt makes the windows show real QMessageBox and QInputDialog boxes, so a timer
    // answers them.
    env.prompt = nullptr;  // the windows' own boxes
    setLanguageEnvironment(env);

    QPointer<TLanguageTest_Form> w = shown();
    QStringList seen;
    QTimer operatorHand;
    QDeadlineTimer deadline(10000);
    QObject::connect(&operatorHand, &QTimer::timeout, [&] {
        // After 10 s any modal box is closed and the timer stops, so pressCapture() returns
        // instead of waiting forever.
        if (deadline.hasExpired()) {
            operatorHand.stop();
            if (QWidget *m = QApplication::activeModalWidget()) m->close();
            return;
        }
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            seen << box->windowTitle() + u'|' + box->text();
            saveScreenshot(box, QStringLiteral("capture-warning"));
            box->button(QMessageBox::Ok)->click();
        } else if (auto *input = qobject_cast<QInputDialog *>(QApplication::activeModalWidget())) {
            seen << input->windowTitle() + u'|' + input->labelText();
            input->setTextValue(QStringLiteral("zarpy"));
            saveScreenshot(input, QStringLiteral("capture-code"));
            input->accept();
            // The input box is the last one, so the timer stops after accepting it.
            operatorHand.stop();
        }
    });
    operatorHand.start(20);
    // The boxes run their own event loops, in which the 20 ms timer still fires.
    pressCapture(w);  // returns when both boxes are gone
    EXPECT_EQ(seen,
              QStringList({QStringLiteral("提示|文件不存在，请重新选择！"), QStringLiteral("验证 |请输入验证码:")}));
    EXPECT_GT(storedRows(), 0);
    delete w;
}

// Qt's own texts (the buttons of the message boxes, the file dialogs) follow the operator's
// language: a Chinese desk reads 取消, not Cancel.
TEST(QtTranslations, FollowTheOperatorsLanguage) {
    // The test fails here, rather than on the texts below, when Qt's translation files are absent.
    ASSERT_TRUE(pardova::UseQtTranslations(2052)) << "Qt's translation files are missing (qt6-translations-l10n)";
    QMessageBox box;
    box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), QStringLiteral("取消"));
    // Dates written anywhere (the board, the lists, the records) in the language's one format.
    const QDateTime when(QDate(2026, 12, 13), QTime(14, 5));
    // The same QLocale() gives a different short format after the switch, so UseQtTranslations
    // also sets the default locale.
    EXPECT_EQ(QLocale().toString(when, QLocale::ShortFormat), QStringLiteral("2026/12/13 14:05"));
    pardova::UseQtTranslations(1033);  // English is Qt's own: nothing to install
    QMessageBox english;
    english.setStandardButtons(QMessageBox::Cancel);
    EXPECT_EQ(english.button(QMessageBox::Cancel)->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(QLocale().toString(when, QLocale::ShortFormat), QStringLiteral("12/13/26 2:05 PM"));
}
