// The special-card window, offscreen, on both databases: cards issued from its tabs onto the
// simulated encoder, the rights read again when "Encode" runs, the loss-report card's number, and
// the authorisation card installing the hotel code.
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTimeEdit>

#include "IniFile.h"
#include "Tarvik.h"
#include "gui/base/RadioGroup.h"
#include "gui/base/Screenshot.h"
#include "gui/cards/MakeCardForm.h"
#include "gui/operators/LogonForm.h"
#include "tests/support/StayWindowsFixture.h"

using namespace pardova;
using namespace pardova::test;

namespace {

const QString kNoRight = QStringLiteral("Your operator group has no right to do this.");

class MakeCardWindow : public StayWindows {
protected:
    TMakeCard_Form *open(int tab) {
        auto *w = shown(new TMakeCard_Form);
        w->setTab(tab);
        return w;
    }
    TCardInfo readCard() {
        DirectCardRunner runner;
        TCardInfo card = ClearedCardInfo();
        EXPECT_EQ(CallReadCard(runner, card), 1);
        return card;
    }
    static bool enabled(QWidget *w, const char *name) { return child<QWidget>(w, name)->isEnabled(); }
    static QWidget *page(QWidget *w) { return child<QTabWidget>(w, "PageControl1")->currentWidget(); }
    QStringList texts() const {
        QStringList out;
        for (const auto &s : prompt.shown())
            out << s.text;
        return out;
    }
    int records() { return count(QStringLiteral("select count(*) from makecardrecord")); }
};

// A time card at the moment the tab proposes, a check-out card with its own tab's loss-report
// box, and a floor card of the chosen building and floors, each read back from the card.
TEST_P(MakeCardWindow, CardsFromTheirTabs) {
    placeBlank();
    const QDateTime before = QDateTime::currentDateTime();
    auto *w = open(1);
    const QDateTime proposed(child<QDateEdit>(w, "TimeCardDt_DTP")->date(),
                             child<QTimeEdit>(w, "TimeCardTm_DTP")->time());
    EXPECT_GE(proposed, before.addSecs(5 * 60).addMSecs(-1000));
    EXPECT_LE(proposed, QDateTime::currentDateTime().addSecs(5 * 60));
    child<QCheckBox>(w, "CB_eO_Time")->setChecked(true);
    click(w, "Encode_Bt");
    TCardInfo card = readCard();
    EXPECT_EQ(card.Kind[0], CardKindTime);
    EXPECT_EQ(CardTimeToDateTime(card.StartTime),
              QDateTime(proposed.date(), QTime(proposed.time().hour(), proposed.time().minute())));
    EXPECT_EQ(card.StartTime[5], proposed.time().second());

    // The check-out tab reads its own box, not the time tab's.
    w->setTab(2);
    type(w, "E_H_GL", QStringLiteral("Night audit"));
    for (bool ticked : {false, true}) {
        SCOPED_TRACE(ticked);
        placeBlank();
        child<QCheckBox>(w, "CB_eO_GL")->setChecked(ticked);
        click(w, "Encode_Bt");
        card = readCard();
        EXPECT_EQ(card.Kind[0], CardKindCheckOut);
        EXPECT_EQ(card.Override, ticked ? 0 : 1);
        EXPECT_EQ(scalar(QStringLiteral("select holder from makecardrecord where rom = ? order by ID desc"),
                         {CardNumberText(card)})
                      .toString(),
                  QStringLiteral("Night audit"));
    }

    placeBlank();
    w->setTab(7);
    child<QComboBox>(w, "floor_Building_CB")->setCurrentText(QStringLiteral("2"));
    child<QSpinBox>(w, "se_Floor1")->setValue(3);
    click(w, "Encode_Bt");
    card = readCard();
    EXPECT_EQ(card.Kind[0], CardKindFloor);
    EXPECT_EQ(card.Number, 2);
    EXPECT_EQ(std::vector<int16_t>(card.List1, card.List1 + 4), (std::vector<int16_t>{3, 0, 0, 0}));
    EXPECT_EQ(records(), 4);
    for (const auto &s : prompt.shown())
        EXPECT_EQ(s.caption, QStringLiteral("Information1"));
}

TEST_P(MakeCardWindow, ATimeCardMoreThanAnHourAheadIsRefused) {
    placeBlank();
    auto *w = open(1);
    const QDateTime later = QDateTime::currentDateTime().addSecs(62 * 60);
    child<QDateEdit>(w, "TimeCardDt_DTP")->setDate(later.date());
    child<QTimeEdit>(w, "TimeCardTm_DTP")->setTime(later.time());
    click(w, "Encode_Bt");
    EXPECT_EQ(texts(), QStringList{QStringLiteral("The set time may not be more than one hour ahead!")});
    EXPECT_EQ(readCard().Kind[0], CardKindBlank);
    EXPECT_EQ(records(), 0);
}

// The tab and "Encode" follow the group's right when the tab is shown; a right taken away while
// the window is open is refused when "Encode" runs, and no card is written.
TEST_P(MakeCardWindow, RightsAreReadAgainWhenEncoding) {
    placeBlank();
    exec(QStringLiteral("update groups set timecard = ? where ID = ?"), {0, 0});
    auto *w = open(4);
    EXPECT_TRUE(enabled(w, "Encode_Bt"));
    EXPECT_TRUE(page(w)->isEnabled());
    w->setTab(1);
    EXPECT_FALSE(enabled(w, "Encode_Bt"));
    EXPECT_FALSE(page(w)->isEnabled());

    w->setTab(4);
    exec(QStringLiteral("update groups set mastercard = ? where ID = ?"), {0, 0});
    ASSERT_TRUE(enabled(w, "Encode_Bt"));
    click(w, "Encode_Bt");
    EXPECT_EQ(texts(), QStringList{kNoRight});
    EXPECT_EQ(prompt.shown()[0].icon, UserPrompt::Icon::Error);
    EXPECT_EQ(readCard().Kind[0], CardKindBlank);
    EXPECT_EQ(count(QStringLiteral("select count(*) from cardissue")), 0);
    EXPECT_FALSE(enabled(w, "Encode_Bt"));
    EXPECT_FALSE(page(w)->isEnabled());

    // The main window's way in opens the window at the tab asked for.
    int shownTab = -1;
    onModal("MakeCard_Form", [&](QWidget *m) {
        shownTab = child<QTabWidget>(m, "PageControl1")->currentIndex();
        m->close();
    });
    ShowStaffCardWindow(nullptr, 9);
    EXPECT_EQ(shownTab, 9);
}

// What each tab offers: the common doors on the district to long-open tabs, the authorisation
// card's button on its own tab, which encodes nothing.
TEST_P(MakeCardWindow, WhatEachTabOffers) {
    LockSystemInfo.DataExtension = 1;
    auto *w = open(0);
    for (int tab = 0; tab < StaffTabCount; ++tab) {
        SCOPED_TRACE(tab);
        w->setTab(tab);
        EXPECT_EQ(enabled(w, "DefaultCommondoors_CB"), tab >= 5 && tab <= 8);
        EXPECT_FALSE(enabled(w, "CommonDoor_Bt"));  // the default doors are ticked
        EXPECT_EQ(child<QWidget>(w, "ReadClientCard_Bt")->isVisible(), tab == 0);
        EXPECT_EQ(enabled(w, "Encode_Bt"), tab != 0);
    }
    w->setTab(6);
    child<QCheckBox>(w, "DefaultCommondoors_CB")->setChecked(false);
    EXPECT_TRUE(enabled(w, "CommonDoor_Bt"));
}

// The loss-report card's number: hexadecimal digits only, at most eight, or taken from the
// card-issue records; a number that is too short is refused with a message.
TEST_P(MakeCardWindow, TheLossReportCardNumber) {
    LockSystemInfo.DataExtension = 1;
    exec(QStringLiteral("insert into makecardrecord (rom, cardtype, makeuser, holder, inputtime) values "
                        "('0A1B2C3D', 4, 'SYSTEM', 'Ada Lin', ?)"),
         {QDateTime::currentDateTime()});
    placeBlank();
    auto *w = open(10);
    auto *kind = child<RadioGroup>(w, "LossReportType_RG");
    EXPECT_TRUE(kind->isEnabled());
    EXPECT_TRUE(child<QWidget>(w, "LossByCardType_GB")->isVisible());
    EXPECT_FALSE(child<QWidget>(w, "VoidList_GB")->isVisible());
    kind->setItemIndex(1);
    EXPECT_FALSE(child<QWidget>(w, "LossByCardType_GB")->isVisible());
    EXPECT_TRUE(child<QWidget>(w, "VoidList_GB")->isVisible());

    type(w, "LossReportRom_Edit", QStringLiteral("0a1g2 b3c4d5e"));
    EXPECT_EQ(field(w, "LossReportRom_Edit"), QStringLiteral("0a12b3c4"));

    type(w, "LossReportRom_Edit", QStringLiteral("0A1B"));
    click(w, "Encode_Bt");
    EXPECT_EQ(texts(), QStringList{QStringLiteral(
                           "The card number must have 8 hexadecimal digits (0 to 9, A to F). No card was written.")});
    EXPECT_EQ(readCard().Kind[0], CardKindBlank);

    onModal("MC_R_From", [](QWidget *records) {
        QTableView *grid = child<QTableView>(records, "DBGrid1");
        grid->setCurrentIndex(grid->model()->index(0, 0));
        click(records, "BitBtn2");
    });
    click(w, "LossReportSelectRom_Bt");
    EXPECT_EQ(field(w, "LossReportRom_Edit"), QStringLiteral("0A1B2C3D"));
    prompt.clear();
    click(w, "Encode_Bt");
    EXPECT_EQ(readCard().Kind[0], CardKindLossReport);
    EXPECT_EQ(count(QStringLiteral("select count(*) from makecardrecord where cardtype = ?"), {CardKindLossReport}), 1);
}

// The lift window starts at the first building in every box; whatever its answer, the lift ranges
// it showed replace the common data's validity and lifts, and the next card carries them.
TEST_P(MakeCardWindow, TheLiftRangesReplaceTheCommonDataExtras) {
    LockSystemInfo.Lift = 1;
    folder->setSetting("Config", "M1CommonDataSector", "2");
    placeBlank(kMifare);
    auto *w = open(4);
    click(w, "Encode_Bt");
    ASSERT_EQ(w->commonData().values[26], CardKindMaster);
    QStringList firstShown;
    onModal("Lift_Form", [&](QWidget *lift) {
        for (const char *box : {"Lift_Building1_CB", "Lift_Building2_CB", "Lift_Building3_CB", "Lift_Building4_CB"})
            firstShown << child<QComboBox>(lift, box)->currentText();
        child<QComboBox>(lift, "Lift_Building2_CB")->setCurrentText(QStringLiteral("3"));
        child<QSpinBox>(lift, "se_Floor2Start")->setValue(4);
        child<QSpinBox>(lift, "se_Floor2End")->setValue(9);
        click(lift, "Exit_Bt");
    });
    click(w, "Lift_Bt");
    EXPECT_EQ(firstShown, QStringList(4, QStringLiteral("1")));
    const auto &v = w->commonData().values;
    EXPECT_EQ(std::vector<int16_t>(v.begin() + 16, v.begin() + 32), std::vector<int16_t>(16, 0));
    EXPECT_EQ(std::vector<int16_t>(v.begin() + 32, v.begin() + 44),
              (std::vector<int16_t>{1, 0, 0, 3, 4, 9, 1, 0, 0, 1, 0, 0}));
    EXPECT_EQ(std::vector<int16_t>(v.begin() + 44, v.end()), std::vector<int16_t>(5, 0));
}

// The authorisation card: asked twice, its code shown and stored in the settings file with its
// sector, then the program ends; Cancel at the first question reads nothing.
TEST_P(MakeCardWindow, TheAuthorisationCardInstallsTheHotelCodeAndEndsTheProgram) {
    IniFile(ini).writeString("SystemInfo", "Pass", "7C4E2A91");
    placeBlank(kMifare);
    int16_t args[18] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2024, 3, 9, 14, 30, 1};
    ASSERT_EQ(M1EncodeClientCard(args), 1);
    IniFile(ini).writeString("SystemInfo", "Pass", "00000000");
    IniFile(ini).writeString("Config", "Sector", "9");

    QPointer<TMakeCard_Form> w = open(0);
    int ended = 0;
    w->endProgram = [&] { ++ended; };
    EXPECT_FALSE(enabled(w, "Encode_Bt"));
    click(w, "ReadClientCard_Bt");
    ASSERT_EQ(prompt.shown().size(), 1u);  // cancelled at the first question
    EXPECT_EQ(IniFile(ini).readString("SystemInfo", "Pass"), "00000000");

    prompt.clear();
    prompt.answerOkCancel(true);
    prompt.answerOkCancel(true);
    click(w, "ReadClientCard_Bt");
    EXPECT_EQ(
        texts(),
        (QStringList{QStringLiteral("Read the authorisation card? The hotel code of this desk will be replaced."),
                     QStringLiteral("Place the authorisation card on the encoder and click OK."),
                     QStringLiteral("Hotel code: 7C4E2A91"),
                     QStringLiteral("The hotel code has been installed. The program closes now; start it again.")}));
    EXPECT_EQ(prompt.shown()[0].caption, QStringLiteral("Message"));
    EXPECT_EQ(IniFile(ini).readString("SystemInfo", "Pass"), "7C4E2A91");
    EXPECT_EQ(IniFile(ini).readInteger("Config", "Sector", 0), 1);
    EXPECT_EQ(LockSystemInfo.Pass, QStringLiteral("7C4E2A91"));
    EXPECT_EQ(ended, 1);
    EXPECT_TRUE(!w || !w->isVisible());
}

TEST_P(MakeCardWindow, Pictures) {
    if (qEnvironmentVariableIsEmpty("PARDOVA_SCREENSHOTS")) GTEST_SKIP() << "PARDOVA_SCREENSHOTS is not set";
    if (GetParam() != DbKind::SQLite) GTEST_SKIP() << "pictures are taken once";
    // Every control the settings can show.
    LockSystemInfo.DataExtension = 1;
    LockSystemInfo.Lift = 1;
    folder->setSetting("SystemInfo", "enNormalOPen", "1");
    for (int language : {1033, 2052}) {
        LockSystemInfo.LanguageID = language;
        delete new TLogonForm;  // the titles of the card types in the language, as at logon
        for (int tab : {0, 1, 2, 5, 6, 7, 10, 11}) {
            std::unique_ptr<TMakeCard_Form> w(new TMakeCard_Form);
            // 11: the loss-report tab by card number.
            w->setTab(tab == 11 ? 10 : tab);
            if (tab == 11) child<RadioGroup>(w.get(), "LossReportType_RG")->setItemIndex(1);
            shown(w.get());
            saveScreenshot(w.get(), QStringLiteral("MakeCard_Form-%1-%2").arg(language).arg(tab));
        }
    }
    LockSystemInfo.LanguageID = 1033;
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Backends, MakeCardWindow, ::testing::Values(DbKind::SQLite, DbKind::PostgreSQL), backendName);
