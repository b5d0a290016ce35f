/*
 * Unit tests for the PMS link's state machine. Each test drives a Link with bodies parsed as
 * frames and explicit time points, then checks what each call hands back: records to send,
 * requests passed on, frames refused or ignored, undelivered answers, whether to disconnect and
 * when to wake. The fixture reaches each state by the same calls in the same order: connected, the
 * PMS's LS, its LA, then a probe tick or a shutdown. testConfig fixes the link's clock, so stamped
 * records compare as exact text. A last test checks the refusal built for a frame in error.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/pms/PmsLink.h"
#include "app/pms/PmsRecord.h"

using namespace pardova::pms;
using namespace std::chrono_literals;
using time_point = Link::time_point;

namespace {

// Written as DA240501 and TI120000. testConfig and refusalFor both stamp with it, so every
// expected LD, LA and refusal carries those two fields.
const std::pair<Date, Time> kStamp{Date{2024, 5, 1}, Time{12, 0, 0}};

// Our part of the start, as the link sends it after the PMS's LS.
const std::vector<std::string> kHandshake = {
    "LD|DA240501|TI120000|V#1.0|IFDL|",
    "LR|RIKR|FLKCKTRNWSDATIG#GAGDDTGNIDKOSI|",
    "LR|RIKD|FLKCRNWSDATIG#ID|",
    "LR|RIKM|FLKCRNWSDATIG#GAGDDTGNIDRO|",
    "LR|RIKZ|FLKCWSDATI|",
    "LR|RIKA|FLASCTKCWSG#DATI$2|",
    "LA|DA240501|TI120000|",
};
// The link's own start record has the same text: it is sent first when the link starts unprompted,
// and alone as the probe.
const std::string kLs = "LS|DA240501|TI120000|";
const std::string kLe = "LE|DA240501|TI120000|";
// Passed on unchanged, so tests compare requests with it as text.
const std::string kKr = "KR|WS3|KC1|RN2781|KTN|KO1 2 1|GA991229|GD000102|DT12:00|G#11122|GNSmith|";

// Only the clock is replaced. Every other setting, including the pending-answer limit, stays at
// its default.
LinkConfig testConfig() {
    LinkConfig config;
    config.now = [] { return kStamp; };
    return config;
}

// A body in error still gives a Frame, with its error set and whatever record could be kept. The
// error tests hand such frames to the link on purpose.
Frame frame(const std::string &body) {
    return parseRecord(body);
}

// Records as written, without STX/ETX.
std::string plain(const Record &record) {
    // writeRecord wraps the record in STX and ETX. Dropping the first and last byte lets
    // expectations be written as bare text.
    const std::string written = writeRecord(record);
    return written.substr(1, written.size() - 2);
}

// Keeps the order of the records, so every comparison also checks the order in which they go out.
std::vector<std::string> plain(const std::vector<Record> &records) {
    std::vector<std::string> out;
    for (const Record &r : records)
        out.push_back(plain(r));
    return out;
}

// `a` is taken by value and extended. For example, plus({kLs}, kHandshake) gives the eight records
// of a start the link begins itself: its LS, then the seven of the handshake.
std::vector<std::string> plus(std::vector<std::string> a, const std::vector<std::string> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// answerNo(2) writes as "KA|ASOK|G#2|", so the order in which answers come out can be read from
// their numbers.
Record answerNo(int n) {
    return Record{"KA", {{"AS", "OK"}, {"G#", std::to_string(n)}}};
}

std::vector<std::string> answersNo(std::initializer_list<int> numbers) {
    std::vector<std::string> out;
    for (int n : numbers)
        out.push_back(plain(answerNo(n)));
    return out;
}

class PmsLink : public ::testing::Test {
protected:
    // Every time in the tests is an offset from t0, so expected wake times read as t0 + 3s or
    // alive + 9min.
    const time_point t0 = time_point{} + 1h;

    // Connected at `at`, the PMS's LS a second later and its LA another second later.
    void bringUp(Link &link, time_point at) {
        // The LA comes at at + 2s, so the five-minute silence timer runs from there; the probe
        // tests name that moment `alive`.
        link.connected(at);
        link.received(frame(kLs), at + 1s);
        link.received(frame("LA|"), at + 2s);
        // A failed ASSERT here only returns from the helper, and the calling test goes on.
        ASSERT_EQ(link.state(), LinkState::Alive);
    }

    // A link in the given state; `now` is left at the moment it got there.
    void bringTo(Link &link, LinkState state, time_point &now) {
        // The states are passed in the order a link goes through them, and each return leaves
        // `now` at the last call. Probing, for example, is reached by LS at t0 + 1s, LA at t0 + 2s
        // and a tick at t0 + 2s + 5min. Down makes no call at all.
        now = t0;
        if (state == LinkState::Down) return;
        link.connected(now);
        if (state == LinkState::WaitingForStart) return;
        link.received(frame(kLs), now += 1s);
        if (state == LinkState::Starting) return;
        link.received(frame("LA|"), now += 1s);
        if (state == LinkState::Alive) return;
        if (state == LinkState::Probing) {
            // Five minutes without traffic after the LA is exactly the alive interval, so this
            // tick sends the probe LS.
            link.tick(now += 5min);
        } else {
            // Shutdown from Alive sends the LE and enters Ending.
            link.shutdown(now);
        }
        ASSERT_EQ(link.state(), state);
    }
};

}  // namespace

TEST_F(PmsLink, StartsWhenThePmsSendsItsLs) {
    Link link(testConfig());
    EXPECT_EQ(link.state(), LinkState::Down);
    LinkActions a = link.connected(t0);
    EXPECT_EQ(link.state(), LinkState::WaitingForStart);
    EXPECT_TRUE(a.send.empty());
    // Connecting arms a three-second wait for the PMS's LS: connected at t0 means wake at t0 + 3s.
    EXPECT_EQ(a.wakeAt, t0 + 3s);

    // An early tick sends nothing and keeps the same wake time.
    a = link.tick(t0 + 1s);
    EXPECT_TRUE(a.send.empty());
    EXPECT_EQ(a.wakeAt, t0 + 3s);

    a = link.received(frame(kLs), t0 + 1s);
    EXPECT_EQ(plain(a.send), kHandshake);
    EXPECT_EQ(link.state(), LinkState::Starting);
    // The 30 s for the PMS's LA count from its LS, not from the connection.
    EXPECT_EQ(a.wakeAt, t0 + 1s + 30s);

    // An LA with its own date and time is accepted like a bare "LA|".
    a = link.received(frame("LA|DA240501|TI120001|"), t0 + 2s);
    EXPECT_EQ(link.state(), LinkState::Alive);
    EXPECT_TRUE(a.send.empty());
    EXPECT_TRUE(a.ignored.empty());
    EXPECT_FALSE(a.disconnect);
    EXPECT_EQ(a.wakeAt, t0 + 2s + 5min);
}

TEST_F(PmsLink, StartsByItselfWhenThePmsStaysSilent) {
    Link link(testConfig());
    link.connected(t0);
    // An LA before the start is out of place: it neither starts the link nor makes it alive.
    LinkActions early = link.received(frame("LA|"), t0 + 1s);
    ASSERT_EQ(early.ignored.size(), 1u);
    EXPECT_EQ(early.ignored[0].error, "LA out of place");
    EXPECT_TRUE(early.send.empty());
    // One millisecond short of the three seconds, the link still waits.
    EXPECT_TRUE(link.tick(t0 + 2999ms).send.empty());
    EXPECT_EQ(link.state(), LinkState::WaitingForStart);

    // At exactly three seconds the link sends its own LS ahead of the handshake.
    LinkActions a = link.tick(t0 + 3s);
    EXPECT_EQ(plain(a.send), plus({kLs}, kHandshake));
    EXPECT_EQ(link.state(), LinkState::Starting);

    link.received(frame("LA|"), t0 + 4s);
    EXPECT_EQ(link.state(), LinkState::Alive);
}

TEST_F(PmsLink, GivesUpWhenThePmsNeverAnswersTheStart) {
    Link link(testConfig());
    link.connected(t0);
    link.received(frame(kLs), t0);
    // Only an LA ends the 30 s wait; other frames do not extend it.
    link.received(frame("XY|"), t0 + 10s);  // traffic, but no LA
    EXPECT_FALSE(link.tick(t0 + 30s - 1ms).disconnect);
    const LinkActions a = link.tick(t0 + 30s);
    EXPECT_TRUE(a.disconnect);
    EXPECT_EQ(link.state(), LinkState::Down);
    EXPECT_FALSE(a.wakeAt);
}

TEST_F(PmsLink, LdNamesTheVersionAndTheTime) {
    LinkConfig config = testConfig();
    config.version = "2.7.11-build-345";
    Link link(config);
    link.connected(t0);
    // The version is cut to ten characters: "2.7.11-build-345" becomes "2.7.11-bui".
    EXPECT_EQ(plain(link.received(frame(kLs), t0).send.front()), "LD|DA240501|TI120000|V#2.7.11-bui|IFDL|");

    // Without a clock of its own the link stamps the local time.
    Link local{LinkConfig{}};
    // Default config: the version is "1.0", and the stamp is only checked to parse, since it
    // depends on when the test runs.
    local.connected(t0);
    const Record ld = local.received(frame(kLs), t0).send.front();
    EXPECT_TRUE(parseDate(ld.value("DA"))) << ld.value("DA");
    EXPECT_TRUE(parseTime(ld.value("TI"))) << ld.value("TI");
    EXPECT_EQ(ld.value("V#"), "1.0");
}

TEST_F(PmsLink, PmsRestartRepeatsTheStart) {
    Link link(testConfig());
    bringUp(link, t0);
    // An LS while alive counts as a PMS restart. The handshake goes out again, and the link falls
    // back to Starting.
    LinkActions a = link.received(frame(kLs), t0 + 1min);
    EXPECT_EQ(plain(a.send), kHandshake);
    EXPECT_EQ(link.state(), LinkState::Starting);

    a = link.received(frame(kKr), t0 + 1min + 1s);
    ASSERT_EQ(a.refused.size(), 1u);
    // Until the new LA comes, key requests are refused as they were before the first start.
    EXPECT_EQ(a.refused[0].error, "link not started");
    EXPECT_TRUE(a.requests.empty());

    link.received(frame("LA|"), t0 + 1min + 2s);
    EXPECT_EQ(link.state(), LinkState::Alive);
    a = link.received(frame(kKr), t0 + 1min + 3s);
    EXPECT_EQ(plain(a.requests), std::vector<std::string>{kKr});
}

TEST_F(PmsLink, KeyRecordsArePassedOnOnlyWhileTheLinkIsUp) {
    struct Case {
        LinkState state;
        const char *refusal;  // null: passed on
    };
    const Case cases[] = {
        {LinkState::Down, "link not started"},
        {LinkState::WaitingForStart, "link not started"},
        {LinkState::Starting, "link not started"},
        {LinkState::Alive, nullptr},
        {LinkState::Probing, nullptr},
        {LinkState::Ending, "link ending"},
    };
    // One record of each type the link passes on: KR, KD, KM and KZ.
    const std::vector<std::string> requests = {kKr, "KD|WS9|KC3|RN2781|G#12345|",
                                               "KM|WS3|KC1|RN2781|GA991229|GD000104|DT11:00|G#11122|", "KZ|WS3|KC1|"};
    for (const Case &c : cases) {
        SCOPED_TRACE(linkStateName(c.state));
        Link link(testConfig());
        time_point now;
        bringTo(link, c.state, now);
        std::vector<std::string> passed;
        for (const std::string &body : requests) {
            const LinkActions a = link.received(frame(body), now);
            // A refused request keeps its record exactly as the PMS sent it, so the refusal can
            // echo its fields.
            if (c.refusal) {
                ASSERT_EQ(a.refused.size(), 1u);
                EXPECT_EQ(a.refused[0].error, c.refusal);
                EXPECT_EQ(plain(a.refused[0].record), body);
                EXPECT_TRUE(a.requests.empty());
            } else {
                EXPECT_TRUE(a.refused.empty());
                for (const Record &r : a.requests)
                    passed.push_back(plain(r));
            }
            EXPECT_TRUE(a.send.empty());
            // No request, passed on or refused, changes the link's state or makes it send
            // anything.
            EXPECT_EQ(link.state(), c.state);
        }
        if (!c.refusal) {
            EXPECT_EQ(passed, requests);
        }
    }
}

// Key records in error are refused, because the PMS waits for an answer; every other frame in
// error or of a type not used is ignored. `kept` shows what the parser keeps: a field with a
// control byte or a bad ID is dropped, a repeated field keeps its first value, and a bad type is
// cleared to empty.
TEST_F(PmsLink, FramesInErrorAndRecordsNotUsed) {
    struct Case {
        std::string body;
        bool refused;       // else ignored
        std::string error;  // the reason given
        std::string kept;   // the record as it is handed on
    };
    const Case cases[] = {
        {"KR|WS3|KC1|GN\x01|G#11|", true, "control byte in record", "KR|WS3|KC1|G#11|"},
        {"KZ|WS3|KC1|KC2|", true, "field KC repeated", "KZ|WS3|KC1|"},
        {"KD|WS3|\xFF\xFF|", true, "bad field ID", "KD|WS3|"},
        {"KR", true, "record type missing", "KR|"},
        {"LA|TI\x01|", false, "control byte in record", "LA|"},
        {"LS|DA1|DA2|", false, "field DA repeated", "LS|DA1|"},
        {"", false, "empty record", "|"},
        {"kr|WS3|", false, "bad record type", "|WS3|"},
        {"XY|AB1|", false, "record type not used", "XY|AB1|"},
        {"KA|ASOK|", false, "record type not used", "KA|ASOK|"},
        {"LD|V#1|", false, "record type not used", "LD|V#1|"},
        {"LA|", false, "LA out of place", "LA|"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body);
        Link link(testConfig());
        bringUp(link, t0);
        const LinkActions a = link.received(frame(c.body), t0 + 10s);
        EXPECT_TRUE(a.send.empty());
        EXPECT_TRUE(a.requests.empty());
        EXPECT_EQ(link.state(), LinkState::Alive);
        // The other list must stay empty, so each frame lands in exactly one place.
        const std::vector<Frame> &place = c.refused ? a.refused : a.ignored;
        EXPECT_EQ((c.refused ? a.ignored : a.refused).size(), 0u);
        ASSERT_EQ(place.size(), 1u);
        EXPECT_EQ(place[0].error, c.error);
        EXPECT_EQ(plain(place[0].record), c.kept);
    }

    // An LA in error does not complete the start.
    Link link(testConfig());
    link.connected(t0);
    link.received(frame(kLs), t0);
    // Because this LA is in error, it is ignored and the link stays in Starting.
    EXPECT_EQ(link.received(frame("LA|TI\x01|"), t0 + 1s).ignored.size(), 1u);
    EXPECT_EQ(link.state(), LinkState::Starting);
}

TEST_F(PmsLink, AnsweredProbeKeepsTheLinkAlive) {
    Link link(testConfig());
    bringUp(link, t0);
    const time_point alive = t0 + 2s;
    // One millisecond short of five minutes after the LA, no probe goes out.
    EXPECT_TRUE(link.tick(alive + 5min - 1ms).send.empty());

    // Any frame is traffic, even one of a type not used.
    LinkActions a = link.received(frame("XY|"), alive + 4min);
    // Any received frame restarts the five minutes from that moment: alive + 4min + 5min.
    EXPECT_EQ(a.wakeAt, alive + 9min);
    EXPECT_TRUE(link.tick(alive + 9min - 1ms).send.empty());
    EXPECT_EQ(link.state(), LinkState::Alive);

    a = link.tick(alive + 9min);
    EXPECT_EQ(plain(a.send), std::vector<std::string>{kLs});
    EXPECT_EQ(link.state(), LinkState::Probing);
    // The probe has 30 s to be answered.
    EXPECT_EQ(a.wakeAt, alive + 9min + 30s);

    // While probing, requests still come through; answers wait for the LA.
    a = link.received(frame(kKr), alive + 9min + 5s);
    EXPECT_EQ(a.requests.size(), 1u);
    // The answer is held while probing and goes out with the LA, which also restarts the silence
    // timer.
    a = link.answer(answerNo(1), alive + 9min + 6s);
    EXPECT_TRUE(a.send.empty());
    EXPECT_EQ(link.pendingAnswers(), 1u);

    a = link.received(frame("LA|"), alive + 9min + 29s);
    EXPECT_EQ(link.state(), LinkState::Alive);
    EXPECT_EQ(plain(a.send), answersNo({1}));
    EXPECT_EQ(a.wakeAt, alive + 9min + 29s + 5min);
}

TEST_F(PmsLink, UnansweredProbeTakesTheLinkDown) {
    Link link(testConfig());
    bringUp(link, t0);
    const time_point probe = t0 + 2s + 5min;
    link.tick(probe);
    ASSERT_EQ(link.state(), LinkState::Probing);
    // Only an LA answers the probe; this request does not stop the 30 s.
    link.received(frame(kKr), probe + 10s);  // traffic, but not the answer
    EXPECT_FALSE(link.tick(probe + 30s - 1ms).disconnect);
    EXPECT_EQ(link.state(), LinkState::Probing);

    const LinkActions a = link.tick(probe + 30s);
    EXPECT_TRUE(a.disconnect);
    EXPECT_TRUE(a.send.empty());
    EXPECT_EQ(link.state(), LinkState::Down);
    EXPECT_FALSE(a.wakeAt);
    // Once down, ticks do nothing.
    EXPECT_FALSE(link.tick(probe + 1h).disconnect);
}

TEST_F(PmsLink, PmsLeKeepsTheConnectionAndWaitsForItsLs) {
    for (const bool pmsStarts : {true, false}) {
        SCOPED_TRACE(pmsStarts ? "the PMS sends LS" : "the PMS stays silent");
        Link link(testConfig());
        bringUp(link, t0);
        const time_point le = t0 + 1min;
        // An LE from the PMS does not close the connection. The link waits three seconds for a new
        // LS and refuses key records meanwhile.
        LinkActions a = link.received(frame("LE|"), le);
        EXPECT_FALSE(a.disconnect);
        EXPECT_TRUE(a.send.empty());
        EXPECT_EQ(link.state(), LinkState::WaitingForStart);
        EXPECT_EQ(a.wakeAt, le + 3s);
        EXPECT_EQ(link.received(frame(kKr), le + 1s).refused.size(), 1u);

        // Either the PMS restarts with its LS, which gets the handshake alone, or after three
        // seconds the link sends its own LS first.
        a = pmsStarts ? link.received(frame(kLs), le + 2s) : link.tick(le + 3s);
        EXPECT_EQ(plain(a.send), pmsStarts ? kHandshake : plus({kLs}, kHandshake));
        link.received(frame("LA|"), le + 4s);
        EXPECT_EQ(link.state(), LinkState::Alive);
    }
}

TEST_F(PmsLink, ShutdownSendsLeAndWaitsForThePmsLe) {
    for (const bool pmsAnswers : {true, false}) {
        SCOPED_TRACE(pmsAnswers ? "the PMS answers LE" : "the PMS stays silent");
        Link link(testConfig());
        bringUp(link, t0);
        const time_point end = t0 + 1min;
        // Shutdown sends one LE and allows two seconds for the PMS's LE.
        LinkActions a = link.shutdown(end);
        EXPECT_EQ(plain(a.send), std::vector<std::string>{kLe});
        EXPECT_FALSE(a.disconnect);
        EXPECT_EQ(link.state(), LinkState::Ending);
        EXPECT_EQ(a.wakeAt, end + 2s);
        EXPECT_TRUE(link.shutdown(end + 1s).send.empty());  // one LE only
        // While ending, an LS or LA is ignored rather than restarting the link.
        EXPECT_EQ(link.received(frame(kLs), end + 1s).ignored.size(), 1u);
        EXPECT_EQ(link.received(frame("LA|"), end + 1s).ignored.size(), 1u);
        EXPECT_EQ(link.state(), LinkState::Ending);

        if (pmsAnswers) {
            // The PMS's LE, or the two seconds running out, ends the connection.
            a = link.received(frame("LE|"), end + 1s);
        } else {
            EXPECT_FALSE(link.tick(end + 2s - 1ms).disconnect);
            a = link.tick(end + 2s);
        }
        EXPECT_TRUE(a.disconnect);
        EXPECT_EQ(link.state(), LinkState::Down);
        EXPECT_FALSE(a.wakeAt);
    }

    // Not connected: nothing to say, nothing to close.
    Link down(testConfig());
    // On a link that is already down, shutdown sends nothing and asks for no disconnect.
    const LinkActions a = down.shutdown(t0);
    EXPECT_TRUE(a.send.empty());
    EXPECT_FALSE(a.disconnect);
    EXPECT_EQ(down.state(), LinkState::Down);
}

TEST_F(PmsLink, AnswersWaitForTheLinkAndGoOutInOrder) {
    Link link(testConfig());
    bringUp(link, t0);
    LinkActions a = link.answer(answerNo(1), t0 + 10s);
    EXPECT_EQ(plain(a.send), answersNo({1}));
    // Sending an answer does not count as traffic: the probe time stays at t0 + 2s + 5min.
    EXPECT_EQ(a.wakeAt, t0 + 2s + 5min);

    time_point now = t0 + 20s;
    // disconnected only reports a drop, so there is nothing left for the link to close.
    a = link.disconnected(now);
    EXPECT_EQ(link.state(), LinkState::Down);
    EXPECT_FALSE(a.disconnect);
    EXPECT_FALSE(a.wakeAt);
    for (int n : {2, 3})
        EXPECT_TRUE(link.answer(answerNo(n), now).send.empty());
    link.connected(now += 1s);
    EXPECT_TRUE(link.answer(answerNo(4), now).send.empty());
    a = link.received(frame(kLs), now += 1s);
    // Answers held across the drop stay back through the new handshake.
    EXPECT_EQ(plain(a.send), kHandshake);  // no answer before the PMS's LA
    EXPECT_TRUE(link.answer(answerNo(5), now).send.empty());
    EXPECT_EQ(link.pendingAnswers(), 4u);

    a = link.received(frame("LA|"), now += 1s);
    // The LA releases all four held answers in the order they were given.
    EXPECT_EQ(plain(a.send), answersNo({2, 3, 4, 5}));
    EXPECT_TRUE(a.undelivered.empty());
    EXPECT_EQ(link.pendingAnswers(), 0u);
    EXPECT_EQ(plain(link.answer(answerNo(6), now).send), answersNo({6}));
}

TEST_F(PmsLink, PendingAnswersAreLimited) {
    LinkConfig config = testConfig();
    config.maxPendingAnswers = 3;
    Link link(config);
    std::vector<std::string> undelivered;
    for (int n = 1; n <= 5; ++n) {
        // Given while down and over a limit of three, each new answer pushes out the oldest, so 1
        // and 2 come back undelivered and 3 to 5 wait.
        const LinkActions a = link.answer(answerNo(n), t0);
        EXPECT_TRUE(a.send.empty());
        for (const std::string &text : plain(a.undelivered))
            undelivered.push_back(text);
    }
    EXPECT_EQ(undelivered, answersNo({1, 2}));
    EXPECT_EQ(link.pendingAnswers(), 3u);
    link.connected(t0);
    link.received(frame(kLs), t0);
    EXPECT_EQ(plain(link.received(frame("LA|"), t0).send), answersNo({3, 4, 5}));

    config.maxPendingAnswers = 0;
    Link none(config);
    // A limit of zero returns every answer undelivered at once.
    EXPECT_EQ(plain(none.answer(answerNo(7), t0).undelivered), answersNo({7}));
    EXPECT_EQ(none.pendingAnswers(), 0u);
}

TEST_F(PmsLink, ShutdownDropsTheAnswersThatCanNoLongerBeSent) {
    Link link(testConfig());
    link.connected(t0);
    link.received(frame(kLs), t0);
    link.answer(answerNo(1), t0);
    link.answer(answerNo(2), t0);
    LinkActions a = link.shutdown(t0 + 1s);
    EXPECT_EQ(plain(a.send), std::vector<std::string>{kLe});
    // Unlike a drop, a shutdown returns the held answers undelivered.
    EXPECT_EQ(plain(a.undelivered), answersNo({1, 2}));
    // Both while ending and after the PMS's LE, answers are refused at once.
    EXPECT_EQ(plain(link.answer(answerNo(3), t0 + 1s).undelivered), answersNo({3}));
    EXPECT_TRUE(link.received(frame("LE|"), t0 + 2s).disconnect);
    EXPECT_EQ(plain(link.answer(answerNo(4), t0 + 3s).undelivered), answersNo({4}));

    // A new connection takes answers again.
    link.connected(t0 + 1min);
    // connected takes answers again before any handshake.
    a = link.answer(answerNo(5), t0 + 1min);
    EXPECT_TRUE(a.undelivered.empty());
    EXPECT_EQ(link.pendingAnswers(), 1u);
}

// A refusal is a record with AS set to UR and CT set to the error. The KC, WS and G# fields are
// echoed, when the request has them, in that fixed order, followed by the stamp. Other fields,
// such as RN, are not echoed.
TEST(PmsRefusal, EchoesWhatThePmsNeedsToMatchTheAnswer) {
    struct Case {
        std::string body;
        std::string error;  // when the frame has none of its own
        std::string answer;
    };
    const Case cases[] = {
        {"KR|WS3|KC1|RN2781|GN\x01|G#11122|", "",
         "KA|ASUR|CTcontrol byte in record|KC1|WS3|G#11122|DA240501|TI120000|"},
        {"KZ|WS3|KC1|KC2|", "", "KZ|ASUR|CTfield KC repeated|KC1|WS3|DA240501|TI120000|"},
        {"KD|RN12|", "link not started", "KA|ASUR|CTlink not started|DA240501|TI120000|"},
        // Cut to 40 characters, not bytes.
        {"KM|G#7|WS|", std::string(37, 'x') + "\xC3\xBC\xC3\xBC\xE2\x82\xAC\xC3\xBC",
         "KA|ASUR|CT" + std::string(37, 'x') + "\xC3\xBC\xC3\xBC\xE2\x82\xAC|WS|G#7|DA240501|TI120000|"},
        {"", "", "KA|ASUR|CTempty record|DA240501|TI120000|"},
    };
    for (const Case &c : cases) {
        Frame f = frame(c.body);
        if (!c.error.empty()) f.error = c.error;
        const Record answer = refusalFor(f, kStamp);
        EXPECT_EQ(plain(answer), c.answer) << c.body;
        // Every refusal must read back without error.
        EXPECT_TRUE(parseRecord(plain(answer)).ok());
    }
}
