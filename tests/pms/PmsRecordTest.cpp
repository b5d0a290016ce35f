/*
 * Checks the PMS record codec: parseRecord turns a body into a Frame (a record plus an error),
 * writeRecord frames a record between STX and ETX, logText masks card fields, and FrameReader cuts
 * frames out of a byte stream. The date, time and text helpers are checked as well. show() turns a
 * Frame into one string, so a single comparison checks both the error and the fields that survived
 * it. The kExamples bodies are parsed, written back and compared. They are also fed to a
 * FrameReader whole, split in two at every cut, and one byte at a time.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/pms/PmsRecord.h"

using namespace pardova::pms;

namespace {

// The key records of the interface's examples and their answers.
const char *const kExamples[] = {
    "KR|WS3|KC1|RN2781|KTN|KO1 2 1|GA991229|GD000102|DT12:00|G#11122|GNSmith|",
    "KA|WS3|KC1|ASOK|CTKey created|G#11122|",
    "KD|WS9|KC3|RN2781|G#12345|",
    "KA|WS9|KC3|ASOK|CTKey deleted|G#12345|",
    "KM|WS3|KC1|RN2781|GA991229|GD000104|DT11:00|G#11122|",
    "KA|WS3|KC1|ASOK|CTStay changed|G#11122|",
    "LS|DA240501|TI120000|",
    "LR|RIKR|FLKCKTRNWSDATIG#GAGDDTGNIDKOSI|",
    "KZ|ASOK|CT|RN2781|G#11122|GNSmith|GD000102|DT12:00|KO1 2 1|SI2782;2783|KC1|WS3|",
};

// Builds the form that writeRecord produces and that FrameReader looks for, so stream tests can be
// assembled from plain bodies.
std::string framed(const std::string &body) {
    return kStx + body + kEtx;
}

// A frame as text for comparisons: "error" or the record as written, without STX/ETX.
std::string show(const Frame &frame) {
    // A failed frame still carries the record as far as it could be read, so the error is written
    // first and the kept fields after it. When the type itself was refused, the type is empty and
    // the text starts with "|", as in "error \"bad record type\" |WS3|".
    std::string text = frame.ok() ? "" : "error \"" + frame.error + "\" ";
    // Every field is followed by '|', so a body that left out its last bar still shows one. That
    // is why "KA|ASOK|WS3|KC1" is expected to read as "KA|ASOK|WS3|KC1|".
    text += frame.record.type + "|";
    for (const Field &f : frame.record.fields)
        text += f.id + f.value + "|";
    return text;
}

// Turns a batch of frames into a list of texts, so a whole feed() result can be compared with its
// expected texts in one EXPECT_EQ.
std::vector<std::string> show(const std::vector<Frame> &frames) {
    std::vector<std::string> out;
    for (const Frame &f : frames)
        out.push_back(show(f));
    return out;
}

}  // namespace

// set() returns the record, so calls chain. Setting an ID that is already there replaces its value
// in place: AS stays first and the count is 2, not 3. field() tells an empty field from a missing
// one (a pointer to "" against nullptr), while value() gives "" for both.
TEST(PmsRecord, FieldsAreLookedUpSetAndReplaced) {
    Record r{"KA", {}};
    r.set("AS", "RY").set("CT", "").set("AS", "OK");
    ASSERT_EQ(r.fields.size(), 2u);
    EXPECT_EQ(r.fields[0].id, "AS");
    EXPECT_EQ(r.value("AS"), "OK");
    ASSERT_NE(r.field("CT"), nullptr);
    EXPECT_EQ(*r.field("CT"), "");
    EXPECT_EQ(r.field("KC"), nullptr);
    EXPECT_EQ(r.value("KC"), "");
}

// Each body must parse without error and read back as written. The last case is exactly
// kMaxRecordBytes long: "KR|RN" is 5 bytes, then kMaxRecordBytes - 6 digits, then 1 bar, which is
// the longest body accepted.
TEST(PmsRecord, ParsesWhatIsWellFormed) {
    struct Case {
        std::string body;
        std::string read;  // as show() gives it
    };
    const Case cases[] = {
        {"KA|ASOK|WS3|KC1|", "KA|ASOK|WS3|KC1|"},
        {"KA|ASOK|WS3|KC1", "KA|ASOK|WS3|KC1|"},  // the last '|' may be left out
        {"CT|", "CT|"},
        {"LA|", "LA|"},
        {"CT|CT|", "CT|CT|"},                                    // a field named like the record
        {"KR|GN|RN12|$2|", "KR|GN|RN12|$2|"},                    // empty values
        {"KR|ZZ1|A0x|Q9why not|", "KR|ZZ1|A0x|Q9why not|"},      // unknown fields are kept
        {"KR|GNO'Brien-Müller €😀|", "KR|GNO'Brien-Müller €😀|"},  // UTF-8, one to four bytes
        {"KR|KO1 2 1|DT12:00|SI2782;2783|", "KR|KO1 2 1|DT12:00|SI2782;2783|"},
        {"KR|G#11|#$~|", "KR|G#11|#$~|"},
        {"KR|RN" + std::string(kMaxRecordBytes - 6, '7') + "|", "KR|RN" + std::string(kMaxRecordBytes - 6, '7') + "|"},
    };
    for (const Case &c : cases) {
        const Frame f = parseRecord(c.body);
        EXPECT_TRUE(f.ok()) << c.body << ": " << f.error;
        EXPECT_EQ(show(f), c.read) << c.body;
    }
}

// Each case must fail with an error of at most 40 bytes and still keep the well-formed fields
// around the bad one.
TEST(PmsRecord, RefusesWhatIsMalformedAndKeepsWhatCouldBeRead) {
    struct Case {
        std::string body;
        std::string read;  // as show() gives it
    };
    // A type segment of the wrong length ("KRN", "K") stops the reading, so no field is kept. A
    // two-byte type with a bad byte is dropped, but the fields after it are still read. A repeated
    // ID keeps its first value. In the "too long" cases only fields complete within the first
    // kMaxRecordBytes count: "KR|RN" plus kMaxRecordBytes - 5 digits puts the closing bar at byte
    // kMaxRecordBytes + 1, so RN is lost and only "KR|" remains.
    const Case cases[] = {
        {"", "error \"empty record\" |"},
        {"KR", "error \"record type missing\" KR|"},
        {"KRN|WS3|", "error \"record type missing\" |"},
        {"K|", "error \"record type missing\" |"},
        {"kr|WS3|", "error \"bad record type\" |WS3|"},
        {"K1|WS3|", "error \"bad record type\" |WS3|"},
        {"\x01R|WS3|", "error \"bad record type\" |WS3|"},
        {"KR|WS3|R|KC1|", "error \"field shorter than its ID\" KR|WS3|KC1|"},
        {"KR|WS3||KC1|", "error \"field shorter than its ID\" KR|WS3|KC1|"},
        {"KR|WS3|rn12|KC1|", "error \"bad field ID\" KR|WS3|KC1|"},
        {"KR|WS3|R-12|KC1|", "error \"bad field ID\" KR|WS3|KC1|"},
        {"KR|WS3|\xC3\xA9N1|KC1|", "error \"bad field ID\" KR|WS3|KC1|"},
        {"KR|WS3|RN1|RN2|KC1|", "error \"field RN repeated\" KR|WS3|RN1|KC1|"},
        {"KR|WS3|RN1\x01|G#11|", "error \"control byte in record\" KR|WS3|G#11|"},
        {"KR|WS3|GNA\x7F|KC1|", "error \"control byte in record\" KR|WS3|KC1|"},
        {"KR|WS3|GN\t|KC1|", "error \"control byte in record\" KR|WS3|KC1|"},
        {"KR|WS3|GN\xC3\x28|KC1|", "error \"invalid UTF-8\" KR|WS3|KC1|"},          // a lone lead byte
        {"KR|WS3|GN\xC0\xAF|KC1|", "error \"invalid UTF-8\" KR|WS3|KC1|"},          // overlong '/'
        {"KR|WS3|GN\xE0\x80\xAF|KC1|", "error \"invalid UTF-8\" KR|WS3|KC1|"},      // overlong, three bytes
        {"KR|WS3|GN\xED\xA0\x80|KC1|", "error \"invalid UTF-8\" KR|WS3|KC1|"},      // a surrogate
        {"KR|WS3|GN\xF4\x90\x80\x80|KC1|", "error \"invalid UTF-8\" KR|WS3|KC1|"},  // above U+10FFFF
        {"KR|WS3|GN\xE2\x82|KC1|", "error \"invalid UTF-8\" KR|WS3|KC1|"},          // cut short
        {"KR|WS3|GN\x80|KC1|", "error \"invalid UTF-8\" KR|WS3|KC1|"},              // a lone continuation
        {"KR|WS3|GN\xFF|KC1|", "error \"invalid UTF-8\" KR|WS3|KC1|"},
        // The first error is the record's; the later ones only keep their fields out.
        {"KR|RN1|R|RN2|GN\x01|WS3|", "error \"field shorter than its ID\" KR|RN1|WS3|"},
        // Over the limit: only the complete fields of the first kMaxRecordBytes are read.
        {"KR|WS3|KC1|GN" + std::string(kMaxRecordBytes, 'x') + "|G#1|", "error \"record too long\" KR|WS3|KC1|"},
        {"KR|RN" + std::string(kMaxRecordBytes - 5, '7') + "|", "error \"record too long\" KR|"},
    };
    for (const Case &c : cases) {
        const Frame f = parseRecord(c.body);
        EXPECT_FALSE(f.ok()) << c.body;
        EXPECT_LE(f.error.size(), 40u) << c.body;
        EXPECT_EQ(show(f), c.read) << c.body;
    }
}

// Each example must be written back byte for byte as its framed body, and must parse to the same
// record when its last '|' is left out.
TEST(PmsRecord, ExamplesRoundTripThroughWriterAndParser) {
    for (const char *body : kExamples) {
        const Frame f = parseRecord(body);
        ASSERT_TRUE(f.ok()) << body << ": " << f.error;
        EXPECT_EQ(writeRecord(f.record), framed(body));
        // The (pointer, count) constructor takes all but the final byte, which in each example is
        // the trailing '|'.
        const std::string withoutLastBar(body, std::string_view(body).size() - 1);
        EXPECT_EQ(parseRecord(withoutLastBar).record, f.record) << withoutLastBar;
    }
    const Record kr = parseRecord(kExamples[0]).record;
    EXPECT_EQ(kr.type, "KR");
    EXPECT_EQ(kr.value("KO"), "1 2 1");
    EXPECT_EQ(kr.value("GN"), "Smith");
    // WS, KC, RN, KT, KO, GA, GD, DT, G# and GN make the 10 fields. KO keeps its inner spaces.
    EXPECT_EQ(kr.fields.size(), 10u);
}

// The writer replaces a '|' inside a value with a space, since it would split the field. It turns
// each of the six control bytes in "a\x01\x02\x03\r\n\x7F" + "b" into a space, giving "a", six
// spaces, then "b". It turns each byte of invalid UTF-8 into '?': the Latin-1 \xFC and the \xC3
// left without its continuation. Valid multibyte characters pass unchanged.
TEST(PmsRecord, WriterCleansWhatCannotBeSent) {
    struct Case {
        Record record;
        std::string written;  // without STX/ETX
    };
    const Case cases[] = {
        {{"KA", {{"AS", "OK"}, {"CT", ""}}}, "KA|ASOK|CT|"},
        {{"KA", {}}, "KA|"},
        {{"KZ", {{"GN", "Smith|Jones"}}}, "KZ|GNSmith Jones|"},
        {{"KZ",
          {{"GN",
            "a\x01\x02\x03\r\n\x7F"
            "b"}}},
         "KZ|GNa      b|"},
        {{"KZ", {{"GN", "M\xC3\xBCller \xE2\x82\xAC"}}}, "KZ|GNM\xC3\xBCller \xE2\x82\xAC|"},
        {{"KZ", {{"GN", "M\xFCller\xC3"}}}, "KZ|GNM?ller?|"},  // Latin-1 and a cut character
    };
    for (const Case &c : cases) {
        EXPECT_EQ(writeRecord(c.record), framed(c.written));
        // Whatever the writer produced must parse back without error.
        const Frame back = parseRecord(c.written);
        EXPECT_TRUE(back.ok()) << c.written << ": " << back.error;
    }
}

// For the $ fields here ($1, $2, $9), a value is shown as "***", while the empty $3 stays empty. A
// '|' in a value becomes a space, as the writer does. No STX or ETX is added.
TEST(PmsRecord, LogTextHidesCardData) {
    Record r{"KR", {{"RN", "2781"}, {"$1", ";1234=5678?"}, {"$2", "90AB"}, {"$9", "x"}, {"$3", ""}, {"GN", "A|B"}}};
    EXPECT_EQ(logText(r), "KR|RN2781|$1***|$2***|$9***|$3|GNA B|");
    // The examples have no $ field and each ends in '|', so their log text is exactly the body.
    for (const char *body : kExamples)
        EXPECT_EQ(logText(parseRecord(body).record), body);
}

// The stream is every example framed back to back. The reader must give the same frames whatever
// the chunking.
TEST(PmsFrameReader, ReadsTheSameFramesHoweverTheStreamIsCut) {
    std::string stream;
    std::vector<std::string> expected;
    for (const char *body : kExamples) {
        stream += framed(body);
        expected.push_back(body);
    }
    // Whole, in every pair of pieces, and one byte at a time.
    {
        FrameReader reader;
        EXPECT_EQ(show(reader.feed(stream)), expected);
    }
    // The cut runs from 0 through stream.size() inclusive, so a feed of an empty view, at the
    // start or the end, is covered as well.
    for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
        FrameReader reader;
        std::vector<Frame> frames = reader.feed(std::string_view(stream).substr(0, cut));
        for (Frame &f : reader.feed(std::string_view(stream).substr(cut)))
            frames.push_back(std::move(f));
        EXPECT_EQ(show(frames), expected) << "cut at " << cut;
        // The stream ends on an ETX, so no frame may be left open after the second piece.
        EXPECT_FALSE(reader.inFrame());
    }
    FrameReader reader;
    std::vector<Frame> frames;
    for (char c : stream) {
        for (Frame &f : reader.feed(std::string_view(&c, 1)))
            frames.push_back(std::move(f));
    }
    EXPECT_EQ(show(frames), expected);
    // Every byte of the stream belongs to a frame, so none is counted as skipped.
    EXPECT_EQ(reader.skippedBytes(), 0u);
}

// Each stream is fed whole and byte by byte, and must give the same frames both ways. Skipped
// bytes are compared only for the whole feed. Noise is "\r\nxy" (4), an ETX outside a frame plus
// "garbage" (8), and "zz" (2), giving 14. A new STX inside an open frame closes it as "frame
// without end", keeping only fields ended by '|' (RN27 is lost), and opens the next frame.
TEST(PmsFrameReader, DamagedStreams) {
    const std::string tooLong = std::string(kMaxRecordBytes, 'x');
    struct Case {
        const char *what;
        std::string stream;
        std::vector<std::string> frames;
        std::size_t skipped;
    };
    const Case cases[] = {
        {"two records in one read", framed("LA|") + framed("KA|ASOK"), {"LA|", "KA|ASOK|"}, 0},
        {"noise between and around frames",
         "\r\nxy" + framed("LA|") + "\x03garbage" + framed("LE|") + "zz",
         {"LA|", "LE|"},
         4 + 8 + 2},
        {"an empty frame", framed("") + framed("LA|"), {"error \"empty record\" |", "LA|"}, 0},
        {"a lost ETX",
         kStx + std::string("KR|WS3|KC1|RN27") + framed("LA|"),
         {"error \"frame without end\" KR|WS3|KC1|", "LA|"},
         0},
        {"two STX", "\x02\x02LA|\x03", {"error \"frame without end\" |", "LA|"}, 0},
        {"a control byte", framed("KR|WS3|GN\x01|KC1|"), {"error \"control byte in record\" KR|WS3|KC1|"}, 0},
        {"a repeated field", framed("KA|ASOK|ASNG|"), {"error \"field AS repeated\" KA|ASOK|"}, 0},
        {"invalid UTF-8", framed("KR|KC1|GN\xFF|"), {"error \"invalid UTF-8\" KR|KC1|"}, 0},
        {"as long as allowed",
         framed("KR|GN" + std::string(kMaxRecordBytes - 6, 'y') + "|"),
         {"KR|GN" + std::string(kMaxRecordBytes - 6, 'y') + "|"},
         0},
        {"too long, ended by ETX",
         framed("KR|WS3|KC1|GN" + tooLong) + framed("LA|"),
         {"error \"record too long\" KR|WS3|KC1|", "LA|"},
         0},
        {"too long, ended by STX",
         kStx + std::string("KR|WS3|GN") + tooLong + framed("LA|"),
         {"error \"record too long\" KR|WS3|", "LA|"},
         0},
        {"too long by one byte",
         framed("KR|GN" + std::string(kMaxRecordBytes - 4, 'y')),
         {"error \"record too long\" KR|"},
         0},
    };
    for (const Case &c : cases) {
        FrameReader whole;
        EXPECT_EQ(show(whole.feed(c.stream)), c.frames) << c.what;
        // Counts only bytes found outside a frame; bytes of an error frame are not skipped bytes.
        EXPECT_EQ(whole.skippedBytes(), c.skipped) << c.what;
        FrameReader bytewise;
        std::vector<Frame> frames;
        for (char ch : c.stream)
            for (Frame &f : bytewise.feed(std::string_view(&ch, 1)))
                frames.push_back(std::move(f));
        EXPECT_EQ(show(frames), c.frames) << c.what << ", one byte at a time";
    }
}

// 10,000 chunks of 1000 bytes give 10 MB with no ETX. The reader must still be inside the frame.
// The whole run yields one error frame, with the fields complete before the limit, and then the
// LA.
TEST(PmsFrameReader, EndlessRecordIsReportedOnceAndItsBytesAreNotKept) {
    FrameReader reader;
    std::vector<Frame> frames = reader.feed("\x02KR|WS3|KC1|GN");
    const std::string chunk(1000, 'z');
    for (int i = 0; i < 10000; ++i) {  // 10 MB without an end
        for (Frame &f : reader.feed(chunk))
            frames.push_back(std::move(f));
    }
    EXPECT_TRUE(reader.inFrame());
    for (Frame &f : reader.feed("\x03" + framed("LA|")))
        frames.push_back(std::move(f));
    EXPECT_EQ(show(frames), (std::vector<std::string>{"error \"record too long\" KR|WS3|KC1|", "LA|"}));
    EXPECT_EQ(reader.skippedBytes(), 0u);
}

TEST(PmsFrameReader, ResetForgetsTheFrameOfThePreviousConnection) {
    FrameReader reader;
    // "junk" gives 4 skipped bytes. The STX then opens a frame that has no end yet, so nothing is
    // returned.
    EXPECT_TRUE(reader.feed("junk\x02KR|WS3|KC1|RN2").empty());
    EXPECT_TRUE(reader.inFrame());
    EXPECT_EQ(reader.skippedBytes(), 4u);
    // Drops the open frame and sets the skip count back to 0.
    reader.reset();
    EXPECT_FALSE(reader.inFrame());
    EXPECT_EQ(reader.skippedBytes(), 0u);
    // The rest of the old record is noise now; the next frame is read whole.
    EXPECT_EQ(show(reader.feed("781|\x03" + framed("LS|DA240501|"))), (std::vector<std::string>{"LS|DA240501|"}));
    // With no frame open, "781|" and the stray ETX are noise: 4 + 1 = 5 skipped bytes.
    EXPECT_EQ(reader.skippedBytes(), 5u);
}

// A date is exactly six digits, YYMMDD, with years read as 2000 to 2099 ("991229" gives 2099,
// "000102" gives 2000). Leap days are checked: 2000 and 2024 have 29 February, 2001 does not, and
// 31 April is refused. Each valid date must format back to the same text.
TEST(PmsDates, DatesTimesAndDepartureTimes) {
    struct DateCase {
        const char *text;
        std::optional<Date> date;
    };
    const DateCase dates[] = {
        {"240501", Date{2024, 5, 1}},  {"991229", Date{2099, 12, 29}}, {"000102", Date{2000, 1, 2}},
        {"000229", Date{2000, 2, 29}}, {"240229", Date{2024, 2, 29}},  {"991231", Date{2099, 12, 31}},
        {"010229", std::nullopt},      {"991332", std::nullopt},       {"250431", std::nullopt},
        {"240001", std::nullopt},      {"240100", std::nullopt},       {"24051", std::nullopt},
        {"2405011", std::nullopt},     {"24-501", std::nullopt},       {"", std::nullopt},
        {" 40501", std::nullopt},
    };
    for (const DateCase &c : dates) {
        EXPECT_EQ(parseDate(c.text), c.date) << c.text;
        if (c.date) {
            EXPECT_EQ(formatDate(*c.date), c.text);
        }
    }
    struct TimeCase {
        const char *text;
        std::optional<Time> time;
    };
    // A time is exactly six digits, HHMMSS, with hours below 24 and minutes and seconds below 60.
    // Separators are refused.
    const TimeCase times[] = {
        {"000000", Time{0, 0, 0}}, {"235959", Time{23, 59, 59}}, {"120005", Time{12, 0, 5}},
        {"240000", std::nullopt},  {"126000", std::nullopt},     {"000060", std::nullopt},
        {"12000", std::nullopt},   {"12:00:00", std::nullopt},   {"", std::nullopt},
    };
    for (const TimeCase &c : times) {
        EXPECT_EQ(parseTime(c.text), c.time) << c.text;
        if (c.time) {
            EXPECT_EQ(formatTime(*c.time), c.text);
        }
    }
    // A departure time is HH:MM or HHMM, with two digits in each part and seconds set to 0. Six
    // digits, a single-digit hour, or any other separator is refused.
    const TimeCase departures[] = {
        {"12:00", Time{12, 0, 0}}, {"1200", Time{12, 0, 0}}, {"23:59", Time{23, 59, 0}}, {"00:00", Time{0, 0, 0}},
        {"24:00", std::nullopt},   {"12:60", std::nullopt},  {"1:00", std::nullopt},     {"12-00", std::nullopt},
        {"12:0", std::nullopt},    {"12:000", std::nullopt}, {"120000", std::nullopt},   {"", std::nullopt},
        {"ab:cd", std::nullopt},
    };
    for (const TimeCase &c : departures)
        EXPECT_EQ(parseDepartureTime(c.text), c.time) << c.text;
    EXPECT_EQ(formatDepartureTime({9, 5, 0}), "09:05");
    // Always two digits a part.
    EXPECT_EQ(formatDate({1999, 12, 29}), "991229");
    // Only the last two digits of the year are written: 2124 gives "24", and 1999 gives "99".
    EXPECT_EQ(formatDate({2124, 1, 2}), "240102");
}

// The limit counts characters, not bytes. Three "ü" (six bytes) cut to 2 keep four bytes, and
// "a😀z" cut to 2 keeps the whole four-byte emoji.
TEST(PmsText, CutTextKeepsWholeCharacters) {
    EXPECT_EQ(cutText("abcdef", 4), "abcd");
    EXPECT_EQ(cutText("abc", 40), "abc");
    EXPECT_EQ(cutText("\xC3\xBC\xC3\xBC\xC3\xBC", 2), "\xC3\xBC\xC3\xBC");
    EXPECT_EQ(cutText("a\xF0\x9F\x98\x80z", 2), "a\xF0\x9F\x98\x80");
    EXPECT_EQ(cutText("", 3), "");
}
