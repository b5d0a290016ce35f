// The PMS link in the program's windows, offscreen, against a PMS played by the test: the link
// window (state, counters, the requests and their answers, kept up to date), the window without a
// configured link, the main window's status panel and menu item, a check-in of the PMS on the
// room board, and the link's end when the main window closes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTreeWidget>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "app/cards/CardService.h"
#include "app/core/ProgramHome.h"
#include "app/core/Settings.h"
#include "app/pms/PmsRunner.h"
#include "gui/MainWindow.h"
#include "gui/base/Screenshot.h"
#include "gui/pms/PmsHistory.h"
#include "gui/pms/PmsLinkForm.h"
#include "tests/pms/PmsDeskFixture.h"
#include "tests/support/MainFixture.h"
#include "tests/support/RoomChangeWatch.h"
#include "tests/support/SimEncoderCards.h"
#include "tests/support/TopLevelWindows.h"

using namespace pardova;
using namespace pardova::pms;
using pardova::test::child;
using pardova::test::waitUntil;

namespace {

const QRegularExpression &chinese() {
    static const QRegularExpression re(QStringLiteral("[\\x{4e00}-\\x{9fff}]"));
    return re;
}

Record stamped(const char *type) {
    const auto [date, time] = localDateTime();
    Record r{type, {}};
    r.set("DA", formatDate(date)).set("TI", formatTime(time));
    return r;
}

// The PMS's side of the link on 127.0.0.1. A PMS that starts sends its LS when the runner connects
// and answers the runner's LA and LE, so that the link comes up and ends; a silent one only takes
// the connection.
class FakePms : public QObject {
public:
    explicit FakePms(bool starts = true) : starts_(starts) {
        EXPECT_TRUE(server_.listen(QHostAddress::LocalHost, 0));
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = server_.nextPendingConnection()) {
                if (peer_) peer_->deleteLater();
                peer_ = socket;
                reader_.reset();
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
                if (starts_) send(stamped("LS"));
            }
        });
    }

    quint16 port() const { return server_.serverPort(); }
    void send(const Record &record) {
        if (peer_) peer_->write(QByteArray::fromStdString(writeRecord(record)));
    }
    void send(const std::string &text) { send(parseRecord(text).record); }
    // Closes the connection as a PMS going away does.
    void drop() {
        if (peer_) peer_->disconnectFromHost();
    }
    std::vector<Record> answers() const {
        std::vector<Record> out;
        for (const Record &r : received)
            if (r.type == "KA" || r.type == "KZ") out.push_back(r);
        return out;
    }
    bool got(const char *type) const {
        return std::any_of(received.begin(), received.end(), [type](const Record &r) { return r.type == type; });
    }

    std::vector<Record> received;

private:
    void read(QTcpSocket *socket) {
        if (socket != peer_) return;
        const QByteArray bytes = socket->readAll();
        for (const Frame &frame : reader_.feed(std::string_view(bytes.constData(), std::size_t(bytes.size())))) {
            received.push_back(frame.record);
            // Even a PMS that never starts the link answers the end of it.
            if ((starts_ && frame.record.type == "LA") || frame.record.type == "LE")
                send(stamped(frame.record.type.c_str()));
        }
    }

    bool starts_;
    QTcpServer server_;
    QPointer<QTcpSocket> peer_;
    FrameReader reader_;
};

// A port on which nothing listens.
quint16 closedPort() {
    QTcpServer s;
    EXPECT_TRUE(s.listen(QHostAddress::LocalHost, 0));
    const quint16 port = s.serverPort();
    s.close();
    return port;
}

// Runs the deletion a closed window asked for; whether it is gone.
bool deleted(QPointer<QWidget> window) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return window.isNull();
}

QString labelText(QWidget *window, const char *name) {
    auto *l = child<QLabel>(window, name);
    return l ? l->text() : QString();
}

class PmsWindows : public pardova::test::MainWindowDb {
protected:
    void SetUp() override {
        MainWindowDb::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        saved_ = LockSystemInfo;
        LockSystemInfo.TimeTolerance = 0;
        LockSystemInfo.LeaveTime = QTime(12, 0);
        LockSystemInfo.MoreGuestCards = 0;
        LockSystemInfo.DataExtension = 0;
        LockSystemInfo.RoomExtension = 0;
        LockSystemInfo.Lift = 0;
        addRoom(101, 1, 1);
        addRoom(102, 1, 1);
        ini = folder->dir().file("Pardova.ini");
    }
    void TearDown() override {
        QList<QPointer<QWidget>> left;
        for (QWidget *w : QApplication::topLevelWidgets())
            left << w;
        for (const QPointer<QWidget> &w : left)
            delete w.data();
        runner.reset();
        LockSystemInfo = saved_;
        MainWindowDb::TearDown();
    }

    // A runner of our own, its history kept from its start as the main window keeps it.
    void startRunner(quint16 port, std::chrono::milliseconds firstRetry = std::chrono::milliseconds(1000)) {
        PmsRunnerOptions options;
        options.logDir = folder->path(QStringLiteral("logs"));
        options.firstRetry = firstRetry;
        runner = std::make_unique<PmsRunner>(PmsSettings{QStringLiteral("127.0.0.1"), port, {}, {}}, options);
        PmsHistory::of(runner.get());
        runner->start();
    }
    TPmsLink_Form *openLinkWindow(PmsRunner *r) {
        auto *w = new TPmsLink_Form(r);
        w->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
        return w;
    }
    void configurePms(quint16 port) {
        folder->setSetting("PMS", "Host", "127.0.0.1");
        folder->setSetting("PMS", "Port", std::to_string(port));
    }
    TMainForm *openMain() {
        auto *form = new TMainForm;
        form->resize(1600, 720);
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form));
        return form;
    }

    TLockSystemInfo saved_;
    std::string ini;
    std::unique_ptr<PmsRunner> runner;
};

TEST_P(PmsWindows, TheLinkWindowShowsTheStateAndTheAnswersAsTheyCome) {
    FakePms pms;
    // After the drop below the link stays down while the window is looked at.
    startRunner(pms.port(), std::chrono::minutes(5));
    ASSERT_TRUE(waitUntil([&] { return runner->status().linkState == QLatin1String("alive"); }));
    // Answered before the window opens: the list shows it all the same.
    pms.send("KD|WS9|KC1|RN102|G#501|");
    ASSERT_TRUE(waitUntil([&] { return pms.answers().size() == 1; }));
    EXPECT_EQ(pms.answers()[0].value("AS"), "NG");

    TPmsLink_Form *w = openLinkWindow(runner.get());
    EXPECT_TRUE(child<QGroupBox>(w, "Link_GB")->isVisible());
    EXPECT_FALSE(child<QLabel>(w, "qt_not_configured")->isVisible());
    EXPECT_EQ(labelText(w, "qt_host_value"), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(labelText(w, "qt_port_value"), QString::number(pms.port()));
    EXPECT_EQ(labelText(w, "qt_connection_value"), QStringLiteral("connected"));
    EXPECT_EQ(labelText(w, "qt_link_state_value"), QStringLiteral("up"));
    EXPECT_EQ(labelText(w, "qt_queued_value"), QStringLiteral("0"));
    EXPECT_EQ(labelText(w, "qt_last_error_value"), QStringLiteral("none"));
    EXPECT_EQ(labelText(w, "qt_log_file_value"), runner->logPath());
    auto *list = child<QTreeWidget>(w, "Requests_List");
    ASSERT_EQ(list->topLevelItemCount(), 1);
    const QTreeWidgetItem *first = list->topLevelItem(0);
    EXPECT_EQ(first->text(1), QStringLiteral("KD"));
    EXPECT_EQ(first->text(2), QStringLiteral("102"));
    EXPECT_EQ(first->text(3), QStringLiteral("NG"));
    EXPECT_EQ(first->text(4), QString::fromStdString(pms.answers()[0].value("CT")));
    EXPECT_FALSE(first->text(4).isEmpty());

    // While the window is open: a check-out of a stay, with card data the list must not show.
    addStay(101, QStringLiteral("0000ABCD"));
    const QString recordsIn = labelText(w, "qt_records_in_value");
    pms.send("KD|WS9|KC1|RN101|$1TRACKDATA|$2CARDNO|");
    ASSERT_TRUE(waitUntil([&] { return list->topLevelItemCount() == 2; }));
    const QTreeWidgetItem *newest = list->topLevelItem(0);
    EXPECT_EQ(newest->text(2), QStringLiteral("101"));
    EXPECT_EQ(newest->text(3), QStringLiteral("OK"));
    for (int c = 0; c < list->columnCount(); ++c) {
        EXPECT_FALSE(newest->text(c).contains(QStringLiteral("TRACKDATA"))) << c;
        EXPECT_FALSE(newest->text(c).contains(QStringLiteral("CARDNO"))) << c;
    }
    EXPECT_NE(labelText(w, "qt_records_in_value"), recordsIn);
    EXPECT_EQ(labelText(w, "qt_records_in_value"), QString::number(runner->status().recordsIn));
    EXPECT_EQ(labelText(w, "qt_records_out_value"), QString::number(runner->status().recordsOut));
    if (GetParam() == DbKind::SQLite) saveScreenshot(w, QStringLiteral("PmsLink_Form-linked-1033"));

    // In Chinese, the same state in its words.
    LockSystemInfo.LanguageID = 2052;
    TPmsLink_Form *zh = openLinkWindow(runner.get());
    EXPECT_EQ(labelText(zh, "qt_connection_value"), QStringLiteral("已连接"));
    EXPECT_EQ(labelText(zh, "qt_link_state_value"), QStringLiteral("正常"));
    EXPECT_EQ(child<QTreeWidget>(zh, "Requests_List")->topLevelItemCount(), 2);
    if (GetParam() == DbKind::SQLite) saveScreenshot(zh, QStringLiteral("PmsLink_Form-linked-2052"));
    delete zh;
    // Back in English (Qt's own texts too, the socket's error among them).
    LockSystemInfo.LanguageID = 1033;
    delete w;
    w = openLinkWindow(runner.get());

    // The PMS goes away: the window shows it at once.
    pms.drop();
    ASSERT_TRUE(waitUntil([&] { return labelText(w, "qt_connection_value") == QStringLiteral("not connected"); }));
    EXPECT_EQ(labelText(w, "qt_link_state_value"), QStringLiteral("down"));
    EXPECT_FALSE(runner->status().lastError.isEmpty());
    EXPECT_EQ(labelText(w, "qt_last_error_value"), runner->status().lastError);
    if (GetParam() == DbKind::SQLite) saveScreenshot(w, QStringLiteral("PmsLink_Form-down-1033"));
}

TEST_P(PmsWindows, TheListKeepsTheLastHundredRequests) {
    FakePms pms;
    startRunner(pms.port());
    ASSERT_TRUE(waitUntil([&] { return runner->status().linkState == QLatin1String("alive"); }));
    TPmsLink_Form *w = openLinkWindow(runner.get());
    for (int i = 1; i <= 105; ++i)
        pms.send("KD|WS9|KC1|RN" + std::to_string(1000 + i) + "|");
    ASSERT_TRUE(waitUntil([&] { return pms.answers().size() == 105; }));
    auto *list = child<QTreeWidget>(w, "Requests_List");
    ASSERT_EQ(list->topLevelItemCount(), 100);
    EXPECT_EQ(list->topLevelItem(0)->text(2), QStringLiteral("1105"));
    EXPECT_EQ(list->topLevelItem(99)->text(2), QStringLiteral("1006"));
    // A window opened now shows the same hundred.
    EXPECT_EQ(PmsHistory::of(runner.get())->exchanges().size(), PmsHistory::kKept);
    TPmsLink_Form *again = openLinkWindow(runner.get());
    auto *kept = child<QTreeWidget>(again, "Requests_List");
    ASSERT_EQ(kept->topLevelItemCount(), 100);
    EXPECT_EQ(kept->topLevelItem(0)->text(2), QStringLiteral("1105"));
    EXPECT_EQ(kept->topLevelItem(99)->text(2), QStringLiteral("1006"));
}

TEST_P(PmsWindows, WithoutALinkTheWindowSaysHowToConfigureOne) {
    for (int language : {1033, 2052}) {
        SCOPED_TRACE(language);
        LockSystemInfo.LanguageID = language;
        QPointer<TPmsLink_Form> w = openLinkWindow(nullptr);
        auto *notice = child<QLabel>(w, "qt_not_configured");
        EXPECT_TRUE(notice->isVisible());
        for (const QString &part :
             {QStringLiteral("[PMS]"), QStringLiteral("Host"), QStringLiteral("Port"), ProgramHome::settingsPath()})
            EXPECT_TRUE(notice->text().contains(part)) << notice->text().toStdString();
        EXPECT_EQ(notice->text().contains(chinese()), language == 2052) << notice->text().toStdString();
        EXPECT_FALSE(child<QGroupBox>(w, "Link_GB")->isVisible());
        EXPECT_FALSE(child<QGroupBox>(w, "Requests_GB")->isVisible());
        if (GetParam() == DbKind::SQLite)
            saveScreenshot(w, QStringLiteral("PmsLink_Form-unconfigured-%1").arg(language));
        pardova::test::click(w, "Close_Bt");
        EXPECT_TRUE(deleted(w.data()));
    }
    LockSystemInfo.LanguageID = 1033;
}

// The status panel names the link's state in the operator's language; without a link it is hidden.
TEST_P(PmsWindows, TheStatusPanelShowsTheLinksState) {
    enum class Pms { Starts, Silent, Absent };
    const struct {
        Pms pms;
        int language;
        QString text;  // the last error follows
        bool withError;
    } cases[] = {
        {Pms::Starts, 1033, QStringLiteral("PMS: linked"), false},
        {Pms::Silent, 1033, QStringLiteral("PMS: connecting…"), false},
        {Pms::Absent, 1033, QStringLiteral("PMS: not connected – "), true},
        {Pms::Starts, 2052, QStringLiteral("PMS：已连接"), false},
        {Pms::Silent, 2052, QStringLiteral("PMS：正在连接…"), false},
        {Pms::Absent, 2052, QStringLiteral("PMS：未连接 – "), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        LockSystemInfo.LanguageID = c.language;
        std::unique_ptr<FakePms> pms;
        if (c.pms != Pms::Absent) pms = std::make_unique<FakePms>(c.pms == Pms::Starts);
        configurePms(pms ? pms->port() : closedPort());
        QPointer<TMainForm> form = openMain();
        ASSERT_NE(form->pmsRunner(), nullptr);
        auto *panel = child<QLabel>(form, "Pms_Panel");
        const auto expected = [&] { return c.withError ? c.text + form->pmsRunner()->status().lastError : c.text; };
        const bool shown = waitUntil([&] {
            return panel->text() == expected() && (!c.withError || !form->pmsRunner()->status().lastError.isEmpty());
        });
        EXPECT_TRUE(shown) << panel->text().toStdString();
        EXPECT_TRUE(panel->isVisible());
        EXPECT_EQ(panel->toolTip(), panel->text());
        if (c.pms == Pms::Silent) {
            // Connected, the link not yet started.
            EXPECT_TRUE(form->pmsRunner()->status().connected);
        }
        if (GetParam() == DbKind::SQLite && c.pms != Pms::Silent)
            saveScreenshot(form, QStringLiteral("MainForm-pms-%1-%2")
                                     .arg(c.pms == Pms::Starts ? QStringLiteral("linked") : QStringLiteral("down"))
                                     .arg(c.language));
        form->close();
        ASSERT_TRUE(deleted(form.data()));
    }
    LockSystemInfo.LanguageID = 1033;

    // No link configured: no runner, no panel; the menu item opens the window that says so.
    folder->setSetting("PMS", "Host", "");
    QPointer<TMainForm> form = openMain();
    EXPECT_EQ(form->pmsRunner(), nullptr);
    EXPECT_FALSE(child<QLabel>(form, "Pms_Panel")->isVisible());
    bool notice = false;
    pardova::test::onModal("PmsLink_Form", [&](QWidget *w) {
        notice = child<QLabel>(w, "qt_not_configured")->isVisible();
        pardova::test::click(w, "Close_Bt");
    });
    child<QAction>(form, "PmsLink_Menu")->trigger();
    EXPECT_TRUE(notice);
}

// A check-in by the PMS shows on the board at once; the menu item opens the window of the
// program's link; closing the main window ends the link with LE.
TEST_P(PmsWindows, APmsCheckInShowsOnTheBoardAndClosingTheMainWindowEndsTheLink) {
    auto store = std::make_unique<sim::CardStore>(folder->dir().file("sim"));
    ASSERT_TRUE(store->create());
    ASSERT_NO_FATAL_FAILURE(pardova::test::placeBlankCard(*store, ini, pardova::test::kMifare));
    FakePms pms;
    configurePms(pms.port());
    QPointer<TMainForm> form = openMain();
    PmsRunner *link = form->pmsRunner();
    ASSERT_NE(link, nullptr);
    ASSERT_TRUE(waitUntil([&] { return link->status().linkState == QLatin1String("alive"); }));
    RoomBoardModel *board = form->boardModel();
    const auto row101 = [&]() -> const BoardRow * {
        for (const BoardRow &r : board->rows())
            if (r.room == 101) return &r;
        return nullptr;
    };
    ASSERT_NE(row101(), nullptr);
    EXPECT_FALSE(row101()->occupied);

    const pardova::test::RoomChangeWatch watch;
    const QString today = QDate::currentDate().toString(QStringLiteral("yyMMdd"));
    const QString tomorrow = QDate::currentDate().addDays(1).toString(QStringLiteral("yyMMdd"));
    pms.send(
        QStringLiteral("KR|WS3|KC1|RN101|KTN|GA%1|GD%2|DT12:00|G#11122|GNSmith|").arg(today, tomorrow).toStdString());
    ASSERT_TRUE(waitUntil([&] { return pms.answers().size() == 1; }));
    ASSERT_EQ(pms.answers()[0].value("AS"), "OK") << pms.answers()[0].value("CT");
    EXPECT_TRUE(watch.seen());
    ASSERT_TRUE(waitUntil([&] { return row101() && row101()->occupied; }));
    EXPECT_EQ(row101()->guestName, QStringLiteral("Smith"));

    // The menu item shows the program's link and what it answered.
    QString state, room;
    pardova::test::onModal("PmsLink_Form", [&](QWidget *w) {
        state = labelText(w, "qt_link_state_value");
        if (auto *list = child<QTreeWidget>(w, "Requests_List"); list && list->topLevelItemCount() == 1)
            room = list->topLevelItem(0)->text(2);
        pardova::test::click(w, "Close_Bt");
    });
    child<QAction>(form, "PmsLink_Menu")->trigger();
    EXPECT_EQ(state, QStringLiteral("up"));
    EXPECT_EQ(room, QStringLiteral("101"));

    QSignalSpy stopped(link, &PmsRunner::stopped);
    form->close();
    // The link ended while the window closed: our LE went out and the PMS's LE came back.
    EXPECT_EQ(stopped.count(), 1);
    EXPECT_TRUE(pms.got("LE"));
    EXPECT_TRUE(deleted(form.data()));
}

// Closing the main window while the PMS's key is being made (its card call turns the event loop
// below the close): the window stays until the key is done and answered, then the link ends and
// the window closes.
TEST_P(PmsWindows, ClosingDuringAPmsCardCallWaitsForItsAnswer) {
    FakePms pms;
    configurePms(pms.port());
    QPointer<TMainForm> form = openMain();
    PmsRunner *link = form->pmsRunner();
    ASSERT_NE(link, nullptr);
    ASSERT_TRUE(waitUntil([&] { return link->status().linkState == QLatin1String("alive"); }));

    // Another call holds the card library, so that the PMS's card call waits for it.
    std::mutex mutex;
    std::condition_variable changed;
    bool holding = false, release = false;
    std::thread holder([&] {
        CallCardLibraryAlone([&] {
            std::unique_lock lock(mutex);
            holding = true;
            changed.notify_all();
            changed.wait(lock, [&] { return release; });
            return int16_t(0);
        });
    });
    const auto letGo = [&] {
        std::lock_guard lock(mutex);
        release = true;
        changed.notify_all();
    };
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return holding; });
    }
    // Inside the card call: the window is closed, then the library let go.
    bool closedDuringCall = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!CardCallInProgress() || closedDuringCall || !form) return;
        closedDuringCall = true;
        form->close();
        EXPECT_FALSE(form.isNull());
        EXPECT_TRUE(form->isVisible());
        letGo();
    });
    poll.start(10);
    pms.send("KZ|WS3|KC1|");
    const bool ended = waitUntil([&] { return deleted(form.data()); });
    letGo();
    holder.join();
    ASSERT_TRUE(ended);
    EXPECT_TRUE(closedDuringCall);
    // The key record was answered before the link's end.
    ASSERT_EQ(pms.answers().size(), 1u);
    EXPECT_EQ(pms.answers()[0].type, "KZ");
    EXPECT_TRUE(pms.got("LE"));
}

INSTANTIATE_TEST_SUITE_P(Db, PmsWindows, ::testing::Values(DbKind::SQLite, DbKind::PostgreSQL),
                         pardova::test::backendName);

}  // namespace
