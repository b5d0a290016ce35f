// The card-issue record window, offscreen, on both databases: today's cards of every type at
// start, a card type chosen, a day range, and the card number handed to an opener in select mode.
#include <QComboBox>
#include <QDateEdit>
#include <QStatusBar>
#include <QTableView>

#include "gui/cards/CardIssueRecordForm.h"
#include "tests/support/StayWindowsFixture.h"

using namespace pardova;
using namespace pardova::test;

namespace {

// Adds four card-issue records for room 101 on top of the StayWindows setup, and keeps the title
// of card type 4 for choosing it in the combo box.
class CardIssueRecordWindow : public StayWindows {
protected:
    void SetUp() override {
        StayWindows::SetUp();
        // Nothing is inserted once the base setup has skipped this backend or failed.
        if (IsSkipped() || HasFatalFailure()) return;
        const QDateTime now = QDateTime::currentDateTime();
        const QDate today = now.date();
        struct Record {
            int type;
            const char *rom;
            QDateTime issued;
        };
        // Guest cards (type 4) and a floor card (type 5), today, yesterday and three days ago.
        const Record records[] = {
            {4, "0000000A", QDateTime(today, QTime(0, 0))},
            {5, "0000000B", QDateTime(today, QTime(23, 59, 59))},
            {4, "0000000C", QDateTime(today.addDays(-1), QTime(23, 59, 59))},
            {4, "0000000D", QDateTime(today.addDays(-3), QTime(9, 0))},
        };
        // The boundary times test the day range: a range for today alone must take 00:00:00 and
        // 23:59:59 of today and leave out 23:59:59 of yesterday.
        for (const Record &r : records)
            exec(QStringLiteral("insert into makecardrecord (room, rom, cardtype, makeuser, holder, inputtime) values "
                                "(101, ?, ?, 'SYSTEM', 'Ada Lin', ?)"),
                 {QString::fromLatin1(r.rom), r.type, r.issued});
        // The combo box lists types by this title, so the test picks guest cards by their text
        // rather than by an index.
        guestTitle = scalar(QStringLiteral("select c_title from cardtype where ID = 4")).toString();
    }
    // Card numbers in the order the window lists its rows.
    static QStringList roms(const TMC_R_From *w) {
        QStringList out;
        for (const CardIssueRow &r : w->rows())
            out << r.rom;
        return out;
    }
    QString guestTitle;
};

TEST_P(CardIssueRecordWindow, TheListFollowsTheTypeAndTheDays) {
    auto *w = shown(new TMC_R_From);
    auto *types = child<QComboBox>(w, "CardType_CB");
    // At start the last entry is chosen and only today's cards A and B are listed, so the position
    // panel reads Record 1/2.
    EXPECT_EQ(types->currentText(), QStringLiteral("All card types"));
    EXPECT_EQ(types->currentIndex(), types->count() - 1);
    EXPECT_EQ(roms(w), (QStringList{QStringLiteral("0000000A"), QStringLiteral("0000000B")}));
    EXPECT_EQ(w->findChild<QLabel *>(QStringLiteral("qt_position_panel"))->text(), QStringLiteral("Record 1/2"));

    // A type: its cards only (the change refreshes the list); the last entry lists all again.
    types->setCurrentIndex(types->findText(guestTitle));
    EXPECT_EQ(roms(w), QStringList{QStringLiteral("0000000A")});
    types->setCurrentIndex(types->count() - 1);
    EXPECT_EQ(roms(w).size(), 2);

    const QDate today = QDate::currentDate();
    struct Case {
        const char *what;
        QDate first, last;
        QStringList found;
    };
    // Rows come by issue time, so yesterday's C comes before today's A and B; a start after the
    // end lists nothing.
    const Case cases[] = {
        {"yesterday and today", today.addDays(-1), today, {"0000000C", "0000000A", "0000000B"}},
        {"three days ago alone", today.addDays(-3), today.addDays(-3), {"0000000D"}},
        {"a start after the end", today, today.addDays(-1), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        child<QDateEdit>(w, "DateStart_Dtp")->setDate(c.first);
        child<QDateEdit>(w, "DateEnd_Dtp")->setDate(c.last);
        click(w, "Check_Bt");
        EXPECT_EQ(roms(w), c.found);
    }
    // None of the searches, not even the reversed range, raised a prompt.
    EXPECT_TRUE(prompt.shown().empty());
}

// Select mode: the close button or a double click hands the current row's card number over;
// Esc hands nothing; in browse mode a double click does nothing.
TEST_P(CardIssueRecordWindow, SelectModeHandsTheCardNumberOver) {
    enum class How { CloseButton, DoubleClick, Escape };
    struct Case {
        const char *what;
        How how;
        std::optional<QString> chosen;
    };
    const Case cases[] = {
        {"close button", How::CloseButton, QStringLiteral("0000000B")},
        {"double click", How::DoubleClick, QStringLiteral("0000000B")},
        {"Esc", How::Escape, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // onModal handles the MC_R_From window that ChooseIssuedCard opens modally. The second row
        // is today's B, so both ways of handing over return 0000000B, while Esc returns no value.
        onModal("MC_R_From", [&](QWidget *w) {
            QTableView *grid = child<QTableView>(w, "DBGrid1");
            const QModelIndex second = grid->model()->index(1, 0);
            grid->setCurrentIndex(second);
            switch (c.how) {
                case How::CloseButton:
                    click(w, "BitBtn2");
                    break;
                case How::DoubleClick: {
                    const QPoint cell = grid->visualRect(second).center();
                    // A single click first, as a user's double click begins, then the double click
                    // on the same cell.
                    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell);
                    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell);
                    break;
                }
                case How::Escape:
                    QTest::keyClick(w, Qt::Key_Escape);
                    break;
            }
        });
        EXPECT_EQ(ChooseIssuedCard(nullptr), c.chosen);
    }
    // Opened directly rather than through ChooseIssuedCard, the window is in browse mode.
    auto *browse = shown(new TMC_R_From);
    QTableView *grid = child<QTableView>(browse, "DBGrid1");
    const QPoint cell = grid->visualRect(grid->model()->index(0, 0)).center();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell);
    EXPECT_TRUE(browse->isVisible());
}

// Print previews the card-issue report of the list as it stands.
TEST_P(CardIssueRecordWindow, PrintPreviewsTheCardIssueReport) {
    auto *w = shown(new TMC_R_From);
    QString title;
    // The preview is closed from inside its handler so that the click below returns; its title
    // shows which report was previewed.
    onModal("PrintPreview", [&](QWidget *preview) {
        title = preview->windowTitle();
        preview->close();
    });
    click(w, "Button1");
    EXPECT_EQ(title, QStringLiteral("Encode record"));
}

TEST_P(CardIssueRecordWindow, Pictures) {
    // Screenshots are taken only on request, and only once, on the SQLite run.
    if (qEnvironmentVariableIsEmpty("PARDOVA_SCREENSHOTS")) GTEST_SKIP() << "PARDOVA_SCREENSHOTS is not set";
    if (GetParam() != DbKind::SQLite) GTEST_SKIP() << "pictures are taken once";
    pictures<TMC_R_From>(QStringLiteral("MC_R_From"));
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Backends, CardIssueRecordWindow, ::testing::Values(DbKind::SQLite, DbKind::PostgreSQL),
                         backendName);
