#include "IniFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <memory>
#include <mutex>
#include <sstream>
#include <unordered_map>

namespace pardova {

namespace {

std::string trim(const std::string &s) {
    const char *ws = " \t\r\n";
    const auto b = s.find_first_not_of(ws);
    if (b == std::string::npos) return {};
    const auto e = s.find_last_not_of(ws);
    return s.substr(b, e - b + 1);
}

bool equalsNoCase(const std::string &a, const std::string &b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// File systems keep time stamps in steps (a few milliseconds on ext4, two seconds on FAT): a file
// changed again within the step of its last change keeps its time stamp. A copy read before that
// step has surely passed is not trusted.
constexpr long long SettleNanoseconds = 2'000'000'000LL;

long long nanoseconds(const timespec &t) {
    return static_cast<long long>(t.tv_sec) * 1'000'000'000LL + t.tv_nsec;
}

// One state of a file: which file it is (a write puts a new file in place of the old one), its
// kind, its size, and when its contents and its attributes last changed.
struct Stamp {
    dev_t device = 0;
    ino_t inode = 0;
    mode_t kind = 0;
    off_t size = 0;
    long long modified = 0;
    long long changed = 0;
    bool operator==(const Stamp &) const = default;
};

Stamp stampOf(const struct stat &st) {
    return {st.st_dev,
            st.st_ino,
            static_cast<mode_t>(st.st_mode & S_IFMT),
            st.st_size,
            nanoseconds(st.st_mtim),
            nanoseconds(st.st_ctim)};
}

enum class Refusal { None, NotRegular, TooLarge };

Refusal refusalOf(const struct stat &st) {
    if (!S_ISREG(st.st_mode)) return Refusal::NotRegular;
    if (st.st_size > IniFile::MaxFileSize) return Refusal::TooLarge;
    return Refusal::None;
}

void tellRefusal(const std::string &path, Refusal refusal, long long size) {
    if (refusal == Refusal::NotRegular) {
        std::fprintf(stderr,
                     "Settings file %s is not a regular file: it is neither read nor written, and its settings "
                     "take their defaults\n",
                     path.c_str());
    } else if (refusal == Refusal::TooLarge) {
        std::fprintf(stderr,
                     "Settings file %s is larger than 1 MB (%lld bytes): it is neither read nor written, and its "
                     "settings take their defaults\n",
                     path.c_str(), size);
    }
}

// The lines of a file as it was read, or why it was not read.
struct Snapshot {
    Stamp stamp;
    bool settled = false;  // old enough that any later change shows in the stamp
    Refusal refusal = Refusal::None;
    std::vector<std::string> lines;
};

// Lines end at LF; a CR before it is dropped, and so is a UTF-8 byte-order mark written by a
// Windows editor at the start of the first line. A last line without LF counts.
std::vector<std::string> splitLines(const std::string &data) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < data.size()) {
        size_t end = data.find('\n', start);
        if (end == std::string::npos) end = data.size();
        std::string line = data.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    if (!lines.empty() && lines[0].rfind("\xEF\xBB\xBF", 0) == 0) lines[0].erase(0, 3);
    return lines;
}

// Reads the file at `path` afresh. Nothing when there is no file or it cannot be read; a
// snapshot with its refusal and no lines when it is not a regular file or is too large, which is
// seen before it is opened (opening a device or a pipe may itself do something, or wait).
std::optional<Snapshot> load(const std::string &path) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    Snapshot snap;
    snap.refusal = refusalOf(st);
    if (snap.refusal == Refusal::None) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd < 0) return std::nullopt;
        // The path may name another file by now: what counts is the one that was opened.
        if (::fstat(fd, &st) != 0) {
            ::close(fd);
            return std::nullopt;
        }
        snap.refusal = refusalOf(st);
        std::string data;
        bool failed = false;
        if (snap.refusal == Refusal::None) {
            char buffer[16384];
            for (;;) {
                const ssize_t n = ::read(fd, buffer, sizeof buffer);
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) {
                    failed = true;
                    break;
                }
                if (n == 0) break;
                data.append(buffer, static_cast<size_t>(n));
                if (static_cast<long long>(data.size()) > IniFile::MaxFileSize) {
                    snap.refusal = Refusal::TooLarge;  // it grew while it was read
                    break;
                }
            }
        }
        ::close(fd);
        if (failed) return std::nullopt;
        if (snap.refusal == Refusal::None) snap.lines = splitLines(data);
    }
    snap.stamp = stampOf(st);
    snap.settled = std::max(snap.stamp.modified, snap.stamp.changed) + SettleNanoseconds <= nanoseconds(now);
    return snap;
}

// The copies of the files read so far, by path. Never destroyed: a reader running while the
// process ends must not find it gone.
struct Cache {
    std::mutex mutex;
    std::unordered_map<std::string, std::shared_ptr<const Snapshot>> files;
};

Cache &cache() {
    static Cache *c = new Cache;
    return *c;
}

void forget(const std::string &path) {
    Cache &c = cache();
    std::lock_guard<std::mutex> lock(c.mutex);
    c.files.erase(path);
}

// The file's lines as they are now: the copy when the file has not changed since it was read,
// else the file read again. Nothing when there is no file, it cannot be read or it is refused.
std::shared_ptr<const Snapshot> current(const std::string &path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        forget(path);
        return nullptr;
    }
    Cache &c = cache();
    std::shared_ptr<const Snapshot> old;
    {
        std::lock_guard<std::mutex> lock(c.mutex);
        if (auto it = c.files.find(path); it != c.files.end()) old = it->second;
    }
    std::shared_ptr<const Snapshot> snap;
    if (old && old->settled && old->stamp == stampOf(st)) {
        snap = old;
    } else {
        std::optional<Snapshot> fresh = load(path);
        if (!fresh) {
            forget(path);
            return nullptr;
        }
        if (fresh->refusal != Refusal::None && !(old && old->refusal == fresh->refusal))
            tellRefusal(path, fresh->refusal, fresh->stamp.size);
        snap = std::make_shared<const Snapshot>(std::move(*fresh));
        std::lock_guard<std::mutex> lock(c.mutex);
        c.files[path] = snap;
    }
    return snap->refusal == Refusal::None ? snap : nullptr;
}

// One write at a time in the process: each reads the file, changes one line and puts the result
// in its place, so a second write running meanwhile would lose the first.
std::mutex &writeMutex() {
    static std::mutex *m = new std::mutex;
    return *m;
}

// "[Name]" -> "Name"; other lines give nothing.
std::optional<std::string> sectionName(const std::string &line) {
    const std::string t = trim(line);
    if (t.size() < 2 || t.front() != '[') return std::nullopt;
    const auto close = t.find(']');
    if (close == std::string::npos) return std::nullopt;
    return trim(t.substr(1, close - 1));
}

// "key=value" -> key; comments and lines without '=' give nothing.
std::optional<std::string> keyName(const std::string &line) {
    const std::string t = trim(line);
    if (t.empty() || t.front() == ';' || t.front() == '#') return std::nullopt;
    const auto eq = t.find('=');
    if (eq == std::string::npos) return std::nullopt;
    return trim(t.substr(0, eq));
}

std::string valueOf(const std::string &line) {
    std::string v = trim(line.substr(line.find('=') + 1));
    if (v.size() >= 2 && ((v.front() == '"' && v.back() == '"') || (v.front() == '\'' && v.back() == '\''))) {
        v = v.substr(1, v.size() - 2);
    }
    return v;
}

}  // namespace

IniFile::IniFile(std::string path) : path_(std::move(path)) {}

bool IniFile::exists() const {
    struct stat st {};
    return ::stat(path_.c_str(), &st) == 0 && refusalOf(st) == Refusal::None;
}

std::optional<std::string> IniFile::lookup(const std::string &section, const std::string &key) const {
    const auto snap = current(path_);
    if (!snap) return std::nullopt;
    bool inSection = false;
    for (const auto &line : snap->lines) {
        if (auto s = sectionName(line)) {
            inSection = equalsNoCase(*s, section);
            continue;
        }
        if (!inSection) continue;
        if (auto k = keyName(line); k && equalsNoCase(*k, key)) return valueOf(line);
    }
    return std::nullopt;
}

std::string IniFile::readString(const std::string &section, const std::string &key, const std::string &def) const {
    return lookup(section, key).value_or(def);
}

long long IniFile::readInteger(const std::string &section, const std::string &key, long long def) const {
    const auto v = lookup(section, key);
    if (!v) return def;
    return parseProfileInteger(*v).value_or(def);
}

bool IniFile::readBool(const std::string &section, const std::string &key, bool def) const {
    return readInteger(section, key, def ? 1 : 0) != 0;
}

int IniFile::readTimeOfDay(const std::string &section, const std::string &key, int defSeconds) const {
    const auto v = lookup(section, key);
    if (!v) return defSeconds;
    return parseTimeOfDay(*v).value_or(defSeconds);
}

bool IniFile::hasKey(const std::string &section, const std::string &key) const {
    return lookup(section, key).has_value();
}

std::vector<std::string> IniFile::keys(const std::string &section) const {
    std::vector<std::string> out;
    const auto snap = current(path_);
    if (!snap) return out;
    bool inSection = false;
    for (const auto &line : snap->lines) {
        if (auto s = sectionName(line)) {
            inSection = equalsNoCase(*s, section);
        } else if (inSection) {
            if (auto k = keyName(line)) out.push_back(*k);
        }
    }
    return out;
}

bool IniFile::writeString(const std::string &section, const std::string &key, const std::string &value) {
    // A value with a line break would split into a second line that is not part of the key.
    std::string clean = value;
    std::replace(clean.begin(), clean.end(), '\n', ' ');
    std::replace(clean.begin(), clean.end(), '\r', ' ');
    return rewrite(section, key, clean);
}

bool IniFile::writeInteger(const std::string &section, const std::string &key, long long value) {
    return rewrite(section, key, std::to_string(value));
}

bool IniFile::writeBool(const std::string &section, const std::string &key, bool value) {
    return rewrite(section, key, value ? "1" : "0");
}

bool IniFile::writeTimeOfDay(const std::string &section, const std::string &key, int seconds) {
    return rewrite(section, key, formatTimeOfDay(seconds));
}

bool IniFile::removeKey(const std::string &section, const std::string &key) {
    return rewrite(section, key, std::nullopt);
}

bool IniFile::rewrite(const std::string &section, const std::string &key, const std::optional<std::string> &value) {
    std::lock_guard<std::mutex> lock(writeMutex());
    // The file as it is now, never the copy: the write keeps every other line as it stands.
    std::optional<Snapshot> before = load(path_);
    if (before && before->refusal != Refusal::None) {
        tellRefusal(path_, before->refusal, before->stamp.size);
        return false;
    }
    const bool existed = before.has_value();
    std::vector<std::string> lines = existed ? std::move(before->lines) : std::vector<std::string>{};

    // Find the section that holds the key; the first matching section is the one readers use.
    long sectionLine = -1, keyLine = -1, lastInSection = -1;
    bool inSection = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (auto s = sectionName(lines[i])) {
            if (inSection) break;
            inSection = equalsNoCase(*s, section);
            if (inSection) sectionLine = lastInSection = static_cast<long>(i);
            continue;
        }
        if (!inSection) continue;
        if (!trim(lines[i]).empty()) lastInSection = static_cast<long>(i);
        if (auto k = keyName(lines[i]); k && equalsNoCase(*k, key) && keyLine < 0) keyLine = static_cast<long>(i);
    }

    if (!value) {
        if (keyLine < 0) return true;
        lines.erase(lines.begin() + keyLine);
    } else if (keyLine >= 0) {
        lines[keyLine] = key + "=" + *value;
    } else if (sectionLine >= 0) {
        lines.insert(lines.begin() + lastInSection + 1, key + "=" + *value);
    } else {
        if (!lines.empty() && !trim(lines.back()).empty()) lines.emplace_back();
        lines.push_back("[" + section + "]");
        lines.push_back(key + "=" + *value);
    }

    std::ostringstream text;
    for (const auto &l : lines)
        text << l << "\n";
    const std::string data = text.str();

    mode_t mode = createMode_;
    struct stat st {};
    if (existed && ::stat(path_.c_str(), &st) == 0) mode = st.st_mode & 07777;

    // The card library holds its own copy of this code, and with it its own write lock: the
    // thread's number keeps its temporary file apart.
    const std::string tmp = path_ + ".tmp" + std::to_string(::gettid());
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) return false;
    ::fchmod(fd, mode);  // the umask must not widen or narrow what the file had
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            ::unlink(tmp.c_str());
            return false;
        }
        done += static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0 || ::rename(tmp.c_str(), path_.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    forget(path_);  // the next read reads the new file
    return true;
}

std::optional<long long> parseProfileInteger(const std::string &text) {
    const std::string t = trim(text);
    size_t i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) negative = t[i++] == '-';
    int base = 10;
    if (i + 1 < t.size() && t[i] == '0' && (t[i + 1] == 'x' || t[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    long long value = 0;
    size_t digits = 0;
    for (; i < t.size(); ++i, ++digits) {
        const int c = std::tolower(static_cast<unsigned char>(t[i]));
        int d;
        if (c >= '0' && c <= '9') {
            d = c - '0';
        } else if (base == 16 && c >= 'a' && c <= 'f') {
            d = c - 'a' + 10;
        } else {
            break;
        }
        if (value > (0x7fffffffffffffffLL - d) / base) return std::nullopt;  // would overflow
        value = value * base + d;
    }
    if (digits == 0) return std::nullopt;
    return negative ? -value : value;
}

std::optional<int> parseTimeOfDay(const std::string &text) {
    const std::string t = trim(text);
    int parts[3] = {0, 0, 0};
    int count = 0;
    size_t i = 0;
    while (i < t.size() && count < 3) {
        size_t start = i;
        int v = 0;
        while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])) && i - start < 2)
            v = v * 10 + (t[i++] - '0');
        if (i == start) return std::nullopt;
        parts[count++] = v;
        if (i == t.size()) break;
        if (t[i] != ':') return std::nullopt;
        ++i;
        if (i == t.size()) return std::nullopt;
    }
    if (i != t.size() || count < 2) return std::nullopt;
    if (parts[0] > 23 || parts[1] > 59 || parts[2] > 59) return std::nullopt;
    return parts[0] * 3600 + parts[1] * 60 + parts[2];
}

std::string formatTimeOfDay(int seconds) {
    seconds = ((seconds % 86400) + 86400) % 86400;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return buf;
}

}  // namespace pardova
