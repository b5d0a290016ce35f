#include "app/pms/PmsRecord.h"

#include <algorithm>
#include <bitset>

namespace pardova::pms {

namespace {

constexpr const char *kTooLong = "record too long";
constexpr const char *kNoEnd = "frame without end";

bool isControl(char c) {
    const auto b = static_cast<unsigned char>(c);
    return b < 0x20 || b == 0x7F;
}

bool isUpper(char c) {
    return c >= 'A' && c <= 'Z';
}

// The place of a field ID's character among A-Z 0-9 # $, or -1 for any other.
constexpr int kIdChars = 38;
int idIndex(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= '0' && c <= '9') return 26 + (c - '0');
    if (c == '#') return 36;
    if (c == '$') return 37;
    return -1;
}

// The length of the well-formed UTF-8 sequence at the start of `s` (not empty), 0 when there is
// none: no overlong forms, no surrogates, nothing above U+10FFFF.
std::size_t utf8Length(std::string_view s) {
    const auto byte = [&s](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return 1;
    std::size_t n = 0;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        n = 2;
    } else if (lead == 0xE0) {
        n = 3, low = 0xA0;
    } else if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF) {
        n = 3;
    } else if (lead == 0xED) {
        n = 3, high = 0x9F;
    } else if (lead == 0xF0) {
        n = 4, low = 0x90;
    } else if (lead >= 0xF1 && lead <= 0xF3) {
        n = 4;
    } else if (lead == 0xF4) {
        n = 4, high = 0x8F;
    } else {
        return 0;
    }
    if (s.size() < n || byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i < n; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
    return n;
}

// Why a field's value cannot be taken: a control byte or invalid UTF-8, whichever comes first;
// null when it can.
const char *valueProblem(std::string_view value) {
    while (!value.empty()) {
        const char c = value.front();
        if (isControl(c)) return "control byte in record";
        const std::size_t n = static_cast<unsigned char>(c) < 0x80 ? 1 : utf8Length(value);
        if (n == 0) return "invalid UTF-8";
        value.remove_prefix(n);
    }
    return nullptr;
}

// Text as it can go into a record: '|' and control bytes become blanks, bytes outside valid
// UTF-8 become '?'.
void appendClean(std::string &out, std::string_view text) {
    while (!text.empty()) {
        // Printable ASCII other than '|' goes as it is, a run at a time.
        std::size_t plain = 0;
        while (plain < text.size() && text[plain] >= 0x20 && text[plain] < 0x7F && text[plain] != '|')
            ++plain;
        out.append(text.substr(0, plain));
        text.remove_prefix(plain);
        if (text.empty()) break;
        const char c = text.front();
        if (c == '|' || isControl(c)) {
            out += ' ';
            text.remove_prefix(1);
            continue;
        }
        const std::size_t n = utf8Length(text);
        if (n == 0) {
            out += '?';
            text.remove_prefix(1);
        } else {
            out.append(text.substr(0, n));
            text.remove_prefix(n);
        }
    }
}

// Reads what it can of a record's text; the first error found is the frame's error. When the
// text was cut off (`complete` false), the text after its last '|' is not read as a field.
Frame readBody(std::string_view body, bool complete) {
    Frame frame;
    Record &record = frame.record;
    const auto fail = [&frame](std::string_view reason) {
        if (frame.error.empty()) frame.error = reason;
    };
    if (body.size() > kMaxRecordBytes) {
        fail(kTooLong);
        body = body.substr(0, kMaxRecordBytes);
        complete = false;
    }
    if (body.empty()) {
        fail("empty record");
        return frame;
    }
    const bool letters = body.size() >= 2 && isUpper(body[0]) && isUpper(body[1]);
    const bool separated = body.size() >= 3 && body[2] == '|';
    if (letters && (separated || body.size() == 2)) record.type.assign(body.substr(0, 2));
    if (!separated) {
        fail("record type missing");
        return frame;
    }
    if (!letters) fail("bad record type");

    std::bitset<kIdChars * kIdChars> seen;
    std::string_view rest = body.substr(3);
    // A field takes three bytes at least; a record of the interface has some twenty at most.
    if (!rest.empty()) record.fields.reserve(std::min<std::size_t>(rest.size() / 3 + 1, 24));
    while (!rest.empty()) {
        const std::size_t bar = rest.find('|');
        if (bar == std::string_view::npos && !complete) break;
        const std::string_view text = rest.substr(0, bar);
        rest = bar == std::string_view::npos ? std::string_view{} : rest.substr(bar + 1);
        if (text.size() < 2) {
            fail("field shorter than its ID");
            continue;
        }
        const int first = idIndex(text[0]), second = idIndex(text[1]);
        if (first < 0 || second < 0) {
            fail("bad field ID");
            continue;
        }
        const std::string_view id = text.substr(0, 2), value = text.substr(2);
        if (const char *problem = valueProblem(value)) {
            fail(problem);
            continue;
        }
        const std::size_t slot = static_cast<std::size_t>(first * kIdChars + second);
        if (seen.test(slot)) {
            if (frame.error.empty()) frame.error = "field " + std::string(id) + " repeated";
            continue;
        }
        seen.set(slot);
        record.fields.push_back({std::string(id), std::string(value)});
    }
    return frame;
}

std::string twoDigits(int v) {
    v = ((v % 100) + 100) % 100;
    return {static_cast<char>('0' + v / 10), static_cast<char>('0' + v % 10)};
}

bool allDigits(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int number(std::string_view s, std::size_t at) {
    return (s[at] - '0') * 10 + (s[at + 1] - '0');
}

bool leapYear(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int daysInMonth(int year, int month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && leapYear(year) ? 29 : days[month - 1];
}

// Room for a record's text as it is: the type, the fields, their separators, STX and ETX.
std::size_t textSize(const Record &record) {
    std::size_t size = record.type.size() + 3;
    for (const Field &f : record.fields)
        size += f.id.size() + f.value.size() + 1;
    return size;
}

}  // namespace

const std::string *Record::field(std::string_view id) const {
    for (const Field &f : fields)
        if (f.id == id) return &f.value;
    return nullptr;
}

std::string Record::value(std::string_view id) const {
    const std::string *v = field(id);
    return v ? *v : std::string();
}

Record &Record::set(std::string id, std::string value) {
    for (Field &f : fields) {
        if (f.id == id) {
            f.value = std::move(value);
            return *this;
        }
    }
    fields.push_back({std::move(id), std::move(value)});
    return *this;
}

Frame parseRecord(std::string_view body) {
    return readBody(body, true);
}

Frame FrameReader::endShort(const char *error) {
    Frame frame = readBody(buffer_, false);
    frame.error = error;
    return frame;
}

std::vector<Frame> FrameReader::feed(std::string_view bytes) {
    std::vector<Frame> frames;
    std::size_t at = 0;
    // The next STX and the next ETX at or after `at` (npos: none), each looked for again only once
    // passed, so that the stream is scanned once whatever it holds.
    std::size_t stx = bytes.find(kStx), etx = bytes.find(kEtx);
    while (at < bytes.size()) {
        if (stx < at) stx = bytes.find(kStx, at);  // (npos is never below)
        if (etx < at) etx = bytes.find(kEtx, at);
        const std::size_t mark = std::min(stx, etx);  // npos is the largest value

        // The bytes up to the mark.
        const std::string_view run = bytes.substr(at, mark == std::string_view::npos ? bytes.size() - at : mark - at);
        switch (mode_) {
            case Mode::Outside:
                skipped_ += run.size();
                break;
            case Mode::Skipping:  // the rest of a record that was too long
                break;
            case Mode::InFrame:
                if (buffer_.size() + run.size() <= kMaxRecordBytes) {
                    buffer_.append(run);
                } else {
                    buffer_.append(run.substr(0, kMaxRecordBytes - buffer_.size()));
                    frames.push_back(endShort(kTooLong));
                    buffer_.clear();
                    mode_ = Mode::Skipping;
                }
                break;
        }
        if (mark == std::string_view::npos) break;

        // The mark itself.
        if (bytes[mark] == kStx) {
            if (mode_ == Mode::InFrame) frames.push_back(endShort(kNoEnd));
            mode_ = Mode::InFrame;
        } else {
            if (mode_ == Mode::InFrame) frames.push_back(parseRecord(buffer_));
            if (mode_ == Mode::Outside) ++skipped_;
            mode_ = Mode::Outside;
        }
        buffer_.clear();
        at = mark + 1;
    }
    return frames;
}

void FrameReader::reset() {
    mode_ = Mode::Outside;
    buffer_.clear();
    skipped_ = 0;
}

std::string writeRecord(const Record &record) {
    std::string out;
    out.reserve(textSize(record));
    out += kStx;
    appendClean(out, record.type);
    out += '|';
    for (const Field &f : record.fields) {
        appendClean(out, f.id);
        appendClean(out, f.value);
        out += '|';
    }
    out += kEtx;
    return out;
}

std::string logText(const Record &record) {
    std::string out;
    out.reserve(textSize(record));
    appendClean(out, record.type);
    out += '|';
    for (const Field &f : record.fields) {
        appendClean(out, f.id);
        if (!f.id.empty() && f.id.front() == '$' && !f.value.empty())
            out += "***";
        else
            appendClean(out, f.value);
        out += '|';
    }
    return out;
}

std::optional<Date> parseDate(std::string_view yymmdd) {
    if (yymmdd.size() != 6 || !allDigits(yymmdd)) return std::nullopt;
    const Date date{2000 + number(yymmdd, 0), number(yymmdd, 2), number(yymmdd, 4)};
    if (date.month < 1 || date.month > 12 || date.day < 1 || date.day > daysInMonth(date.year, date.month))
        return std::nullopt;
    return date;
}

std::optional<Time> parseTime(std::string_view hhmmss) {
    if (hhmmss.size() != 6 || !allDigits(hhmmss)) return std::nullopt;
    const Time time{number(hhmmss, 0), number(hhmmss, 2), number(hhmmss, 4)};
    if (time.hour > 23 || time.minute > 59 || time.second > 59) return std::nullopt;
    return time;
}

std::optional<Time> parseDepartureTime(std::string_view hhmm) {
    std::string digits;
    if (hhmm.size() == 5 && hhmm[2] == ':')
        digits = std::string(hhmm.substr(0, 2)) + std::string(hhmm.substr(3));
    else if (hhmm.size() == 4)
        digits = std::string(hhmm);
    else
        return std::nullopt;
    if (!allDigits(digits)) return std::nullopt;
    const Time time{number(digits, 0), number(digits, 2), 0};
    if (time.hour > 23 || time.minute > 59) return std::nullopt;
    return time;
}

std::string formatDate(const Date &date) {
    return twoDigits(date.year) + twoDigits(date.month) + twoDigits(date.day);
}

std::string formatTime(const Time &time) {
    return twoDigits(time.hour) + twoDigits(time.minute) + twoDigits(time.second);
}

std::string formatDepartureTime(const Time &time) {
    return twoDigits(time.hour) + ":" + twoDigits(time.minute);
}

std::string cutText(std::string_view text, std::size_t maxChars) {
    std::size_t at = 0;
    for (std::size_t chars = 0; chars < maxChars && at < text.size(); ++chars) {
        const std::size_t n = utf8Length(text.substr(at));
        at += n == 0 ? 1 : n;
    }
    return std::string(text.substr(0, at));
}

}  // namespace pardova::pms
