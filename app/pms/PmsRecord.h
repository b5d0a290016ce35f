// The records of the PMS key interface and their framing on the byte stream.
//
// A record is a two-letter record type, '|', then fields, each a two-character field ID directly
// followed by its value and '|':  KA|ASOK|WS3|KC1|  . On the connection every record is framed by
// STX (0x02) and ETX (0x03); bytes outside a frame are skipped. Values are UTF-8 text without
// control bytes; a value may be empty; the order of the fields is free.
//
// Everything here is plain standard C++ (no Qt), so that the fuzzer builds it with clang on its own.
// Text from the PMS is hostile: nothing here throws on it, crashes on it or keeps more than
// kMaxRecordBytes of it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pardova::pms {

struct Field {
    std::string id;  // two characters
    std::string value;
    bool operator==(const Field &) const = default;
};

struct Record {
    std::string type;           // two letters: "KR", "KA", "LS", ...
    std::vector<Field> fields;  // in the order given

    // The value of the field, or null when the record has no such field.
    const std::string *field(std::string_view id) const;
    // The value of the field, "" when absent.
    std::string value(std::string_view id) const;
    // Replaces the value of the field, or appends the field when the record has none.
    Record &set(std::string id, std::string value);

    bool operator==(const Record &) const = default;
};

// The longest record taken from the PMS, counted between STX and ETX.
constexpr std::size_t kMaxRecordBytes = 4096;

constexpr char kStx = '\x02';
constexpr char kEtx = '\x03';

// One frame taken from the byte stream: the record, or why it cannot be processed. On an error
// `record` still holds what could be read (at least the type and any KC/WS/G# fields when they
// could be read), so that the answer can echo them.
struct Frame {
    Record record;
    std::string error;
    bool ok() const { return error.empty(); }
};

// Parses the text between STX and ETX. The error, a short English reason of at most 40
// characters (it goes into the CT field of the answer), is the first problem found in reading
// order (the length first):
//   "record too long"            more than kMaxRecordBytes (only the first kMaxRecordBytes are read)
//   "empty record"
//   "record type missing"        the text does not start with two characters and '|' (a bare
//                                "KR" still gives its type, so that the answer can be a KA)
//   "bad record type"            the record type is not two uppercase letters
//   "field shorter than its ID"  a field of fewer than two characters (also "KR||")
//   "bad field ID"               a field ID not made of two of A-Z 0-9 # $
//   "control byte in record"     a byte below 0x20 or 0x7F
//   "invalid UTF-8"
//   "field XX repeated"          the record keeps the first value
// Fields in error are left out of `record`; the others are kept. Text after the last '|' is a
// field too ("KA|ASOK" reads as "KA|ASOK|"); an empty value is allowed ("KR|GN|").
Frame parseRecord(std::string_view body);

// Reassembles frames from the byte stream. A record may arrive split over any number of feeds, or
// several in one feed. Bytes outside STX..ETX are skipped (and counted). An STX inside an open
// frame (its ETX was lost) ends the open frame as the error "frame without end" and starts a new
// one. A frame growing over kMaxRecordBytes is ended at once as the error "record too long"; its
// further bytes up to the next ETX or STX are skipped without being kept. The error frames hold
// the fields that were complete ('|'-terminated) when the frame ended. The reader itself never
// holds more than kMaxRecordBytes, whatever comes; the frames of one feed are returned together,
// so the caller feeds pieces of a bounded size (a socket read).
class FrameReader {
public:
    std::vector<Frame> feed(std::string_view bytes);
    // Forgets a frame begun on the previous connection; call it after a reconnect.
    void reset();

    // Bytes skipped outside any frame (stray ETX included) since construction or the last reset.
    std::size_t skippedBytes() const { return skipped_; }
    // Whether a frame is begun but not yet ended (the bytes of a connection that dropped there
    // are lost at the next reset).
    bool inFrame() const { return mode_ != Mode::Outside; }

private:
    enum class Mode { Outside, InFrame, Skipping };
    Frame endShort(const char *error);

    Mode mode_ = Mode::Outside;
    std::string buffer_;
    std::size_t skipped_ = 0;
};

// STX + type + '|' + each field as ID, value, '|' + ETX. A '|' or a control byte cannot be sent
// in a value: each is replaced by a blank (values come from our own data, such as guest names);
// a byte that is not part of valid UTF-8 is replaced by '?'. Lengths are the caller's business.
std::string writeRecord(const Record &record);

// The record as text for the log, without STX/ETX, cleaned like writeRecord, with the values of
// card data and key material (every field whose ID begins with '$': $1..$9) shown as "***".
std::string logText(const Record &record);

// Dates of the protocol are YYMMDD with the years 00-99 meaning 2000-2099, times HHMMSS, the
// departure time DT is HH:MM.
struct Date {
    int year, month, day;
    bool operator==(const Date &) const = default;
};
struct Time {
    int hour, minute, second;
    bool operator==(const Time &) const = default;
};

// Exactly six digits naming a day of the calendar ("000229" is valid, "010229" is not).
std::optional<Date> parseDate(std::string_view yymmdd);
// Exactly six digits, 00:00:00 to 23:59:59.
std::optional<Time> parseTime(std::string_view hhmmss);
// "HH:MM", also "HHMM"; the seconds are 0.
std::optional<Time> parseDepartureTime(std::string_view hhmm);
// Always two digits a part: each part is taken modulo 100 (the year 2024 is "24").
std::string formatDate(const Date &date);           // YYMMDD
std::string formatTime(const Time &time);           // HHMMSS
std::string formatDepartureTime(const Time &time);  // HH:MM

// The first `maxChars` characters (code points) of UTF-8 text; never cuts a character in two.
std::string cutText(std::string_view text, std::size_t maxChars);

}  // namespace pardova::pms
