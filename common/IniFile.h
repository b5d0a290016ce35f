// Settings files in the classic profile format: "[Section]" lines followed by "key=value" lines.
//
// Semantics follow the profile API the settings file was designed for:
//  - sections and keys are matched without regard to ASCII letter case;
//  - a value written by another reader (or another process, such as the card library) is seen
//    at the next read: see "Reading" below;
//  - a missing file, section or key, or a value that cannot be read, gives the caller's default;
//  - a write changes one key in place and keeps every other line, comment and blank line;
//    a missing key is added at the end of its section, a missing section at the end of the file;
//  - values are UTF-8 text; surrounding blanks and one pair of surrounding quotes are dropped.
// Writes go to a temporary file that replaces the original, so a crash never leaves half a file.
//
// Reading: the lines of a file are kept in memory, one copy per path shared by every IniFile of
// the process and by every thread, and read again only when the file's modification time, size
// or identity (a write replaces the file) changes. A file changed less than two seconds before it
// was read may change again within the same time stamp, so its copy is read again at the next
// read until it has settled. A write drops the copy, so the next read reads the new file.
// A path that names something other than a regular file (a device, a pipe, a folder, a link to
// one of them) or a file larger than 1 MB is never read: it counts as missing, so every read gives
// the default, every write fails, and a line on standard error says why (once for each change).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace pardova {

class IniFile {
public:
    explicit IniFile(std::string path);

    const std::string &path() const { return path_; }
    // A regular file no larger than MaxFileSize.
    bool exists() const;

    static constexpr long long MaxFileSize = 1024 * 1024;

    std::string readString(const std::string &section, const std::string &key, const std::string &def = {}) const;
    // Decimal text with an optional sign, or hexadecimal with "0x"; text after the number is
    // ignored as the profile reader did. Text with no number gives the default.
    long long readInteger(const std::string &section, const std::string &key, long long def) const;
    // "1"/"0"; any integer other than 0 is true.
    bool readBool(const std::string &section, const std::string &key, bool def) const;
    // Time of day as "13:00:00" (also "13:00"); seconds since midnight. An unreadable value gives def.
    int readTimeOfDay(const std::string &section, const std::string &key, int defSeconds) const;
    // Key present in the section (even with an empty value)?
    bool hasKey(const std::string &section, const std::string &key) const;
    std::vector<std::string> keys(const std::string &section) const;

    // Each write returns false when the file cannot be written (folder missing, no permission,
    // a path that is refused as above).
    bool writeString(const std::string &section, const std::string &key, const std::string &value);
    bool writeInteger(const std::string &section, const std::string &key, long long value);
    bool writeBool(const std::string &section, const std::string &key, bool value);
    bool writeTimeOfDay(const std::string &section, const std::string &key, int seconds);
    bool removeKey(const std::string &section, const std::string &key);

    // Creates new files with this mode (default 0644; 0600 for files holding secrets).
    void setCreateMode(unsigned mode) { createMode_ = mode; }

private:
    std::optional<std::string> lookup(const std::string &section, const std::string &key) const;
    bool rewrite(const std::string &section, const std::string &key, const std::optional<std::string> &value);

    std::string path_;
    unsigned createMode_ = 0644;
};

// Pure helpers, shared with readers of other text formats.
std::optional<long long> parseProfileInteger(const std::string &text);
std::optional<int> parseTimeOfDay(const std::string &text);  // seconds since midnight
std::string formatTimeOfDay(int seconds);                    // "hh:mm:ss"

}  // namespace pardova
