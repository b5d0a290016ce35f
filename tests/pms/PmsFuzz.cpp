// libFuzzer target over the PMS key interface's core: the input is read as a script of steps that
// feed bytes to the frame reader in pieces of any size, pass every frame to the link, advance a
// fake clock, reconnect, give answers and shut down. Beside crashes and the sanitizers it checks:
//   - the frames do not depend on how the stream was cut into pieces;
//   - a record read without error is written back and read again unchanged;
//   - every refusal, and every answer whatever bytes its text holds, is read back without error;
//   - each frame received ends up in one place at most, and a key record in exactly one;
//   - the pending answers stay within their limit, and the link always says when to wake it.
// The seeds in corpus/: the key records of the interface's examples as bare text (*.txt), and
// sessions written as such scripts (*.bin), one with records over the length limit.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/pms/PmsLink.h"
#include "app/pms/PmsRecord.h"

using namespace pardova::pms;

namespace {

[[noreturn]] void broken(const char *what, int line) {
    std::fprintf(stderr, "PMS fuzzer: line %d: %s\n", line, what);
    std::abort();
}

#define CHECK(condition)                                \
    do {                                                \
        if (!(condition)) broken(#condition, __LINE__); \
    } while (false)

constexpr std::size_t kMaxPending = 5;

const std::pair<Date, Time> kStamp{Date{2024, 5, 1}, Time{12, 0, 0}};

bool isRequest(const std::string &type) {
    return type == "KR" || type == "KM" || type == "KD" || type == "KZ";
}

bool sameFrames(const std::vector<Frame> &a, const std::vector<Frame> &b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].error != b[i].error || a[i].record != b[i].record) return false;
    return true;
}

// A record of ours must read back as it was. (Only one longer than the limit cannot: a trailing
// field without '|' gains one when written, and a refusal echoes fields of any length.)
void checkWritten(const Record &record) {
    const std::string written = writeRecord(record);
    CHECK(written.size() >= 2 && written.front() == kStx && written.back() == kEtx);
    const Frame again = parseRecord(std::string_view(written).substr(1, written.size() - 2));
    if (written.size() - 2 > kMaxRecordBytes) {
        CHECK(again.error == "record too long");
        return;
    }
    CHECK(again.ok());
    CHECK(again.record == record);
}

void checkFrame(const Frame &frame) {
    CHECK(frame.error.size() <= 40);
    CHECK(frame.record.type.empty() || frame.record.type.size() == 2);
    for (const Field &f : frame.record.fields)
        CHECK(f.id.size() == 2);
    CHECK(!logText(frame.record).empty());
    if (frame.ok()) checkWritten(frame.record);
}

struct Harness {
    Link link{LinkConfig{.maxPendingAnswers = kMaxPending, .now = [] { return kStamp; }}};
    FrameReader reader;
    std::chrono::steady_clock::time_point now{};
    std::vector<Frame> frames;  // read from the stream since the last reconnect, piece by piece
    std::string stream;         // the bytes of that stream

    // (What the link sends is its own fixed records, and the answers, checked where they are made.)
    void check(const LinkActions &actions) {
        for (const Record &r : actions.send)
            CHECK(r.type.size() == 2);
        CHECK(link.pendingAnswers() <= kMaxPending);
        CHECK(actions.wakeAt.has_value() == (link.state() != LinkState::Down));
        if (actions.disconnect) CHECK(link.state() == LinkState::Down);
    }

    void feed(std::string_view bytes) {
        stream.append(bytes);
        for (Frame &frame : reader.feed(bytes)) {
            checkFrame(frame);
            const LinkState before = link.state();
            const LinkActions actions = link.received(frame, now);
            check(actions);
            const std::size_t places = actions.requests.size() + actions.refused.size() + actions.ignored.size();
            CHECK(places <= 1);
            if (isRequest(frame.record.type)) CHECK(places == 1);
            if (!actions.requests.empty()) CHECK(before == LinkState::Alive || before == LinkState::Probing);
            for (const Frame &refused : actions.refused) {
                CHECK(!refused.ok());
                Record answer = refusalFor(refused, kStamp);
                checkWritten(answer);
                check(link.answer(std::move(answer), now));
            }
            frames.push_back(std::move(frame));
        }
    }

    // The same stream read in one piece gives the same frames.
    void compareWhole() {
        FrameReader whole;
        CHECK(sameFrames(whole.feed(stream), frames));
        CHECK(whole.skippedBytes() == reader.skippedBytes());
        frames.clear();
        stream.clear();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char *>(data), size);
    const Frame whole = parseRecord(input);
    checkFrame(whole);
    if (!whole.ok()) checkWritten(refusalFor(whole, kStamp));

    Harness h;
    h.check(h.link.connected(h.now));
    std::size_t at = 0;
    const auto next = [&]() -> unsigned { return at < input.size() ? static_cast<unsigned char>(input[at++]) : 0; };
    while (at < input.size()) {
        const unsigned step = next();
        if (step == 3) {
            // One byte many times, up to 4336: records over the limit from short inputs. (Not STX or
            // ETX: thousands of empty frames would only slow the run down.)
            const std::size_t count = next() * 17 + 1;
            char byte = static_cast<char>(next());
            if (byte == kStx || byte == kEtx) byte = 'x';
            h.feed(std::string(count, byte));
            continue;
        }
        switch (step % 8) {
            case 0:
            case 1:
            case 2:
            case 3: {  // a piece of the stream, 1 to 256 bytes
                const std::size_t length = next() + 1;
                const std::string_view piece = input.substr(at, length);
                at += piece.size();
                h.now += std::chrono::milliseconds(step);
                h.feed(piece);
                break;
            }
            case 4:  // a long pause, up to 510 s
                h.now += std::chrono::seconds(2 * next());
                h.check(h.link.tick(h.now));
                break;
            case 5: {  // an answer of the key service, with text of any bytes (from our own data)
                const std::string_view text = input.substr(at, next() % 32);
                at += text.size();
                Record answer{"KA", {{"AS", "OK"}, {"GN", std::string(text)}, {"KC", std::to_string(step)}}};
                const std::string written = writeRecord(answer);
                const Frame sent = parseRecord(std::string_view(written).substr(1, written.size() - 2));
                CHECK(sent.ok());
                CHECK(sent.record.fields.size() == 3 && sent.record.value("KC") == answer.value("KC"));
                h.check(h.link.answer(std::move(answer), h.now));
                break;
            }
            case 6:  // the connection drops or is closed, and comes back
                switch (next() % 3) {
                    case 0:
                        h.check(h.link.disconnected(h.now));
                        h.compareWhole();
                        h.reader.reset();
                        h.check(h.link.connected(h.now));
                        break;
                    case 1:
                        h.check(h.link.shutdown(h.now));
                        break;
                    default:
                        h.check(h.link.connected(h.now));
                        break;
                }
                break;
            default:  // a short pause, up to 25.5 s
                h.now += std::chrono::milliseconds(100 * next());
                h.check(h.link.tick(h.now));
                break;
        }
    }
    h.compareWhole();
    return 0;
}
