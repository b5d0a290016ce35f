#include "IniFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace pardova {

namespace {

std::string trim(const std::string &s) {
    const char *ws = " \t\r\n";
    const auto b = s.find_first_not_of(ws);
    if (b == std::string::npos)
        return {};
    const auto e = s.find_last_not_of(ws);
    return s.substr(b, e - b + 1);
}

bool equalsNoCase(const std::string &a, const std::string &b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

bool readLines(const std::string &path, std::vector<std::string> &lines) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    // A UTF-8 byte-order mark written by a Windows editor is not part of the first line.
    if (!lines.empty() && lines[0].rfind("\xEF\xBB\xBF", 0) == 0)
        lines[0].erase(0, 3);
    return true;
}

// "[Name]" -> "Name"; other lines give nothing.
std::optional<std::string> sectionName(const std::string &line) {
    const std::string t = trim(line);
    if (t.size() < 2 || t.front() != '[')
        return std::nullopt;
    const auto close = t.find(']');
    if (close == std::string::npos)
        return std::nullopt;
    return trim(t.substr(1, close - 1));
}

// "key=value" -> key; comments and lines without '=' give nothing.
std::optional<std::string> keyName(const std::string &line) {
    const std::string t = trim(line);
    if (t.empty() || t.front() == ';' || t.front() == '#')
        return std::nullopt;
    const auto eq = t.find('=');
    if (eq == std::string::npos)
        return std::nullopt;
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
    return ::stat(path_.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<std::string> IniFile::lookup(const std::string &section, const std::string &key) const {
    std::vector<std::string> lines;
    if (!readLines(path_, lines))
        return std::nullopt;
    bool inSection = false;
    for (const auto &line : lines) {
        if (auto s = sectionName(line)) {
            inSection = equalsNoCase(*s, section);
            continue;
        }
        if (!inSection)
            continue;
        if (auto k = keyName(line); k && equalsNoCase(*k, key))
            return valueOf(line);
    }
    return std::nullopt;
}

std::string IniFile::readString(const std::string &section, const std::string &key, const std::string &def) const {
    return lookup(section, key).value_or(def);
}

long long IniFile::readInteger(const std::string &section, const std::string &key, long long def) const {
    const auto v = lookup(section, key);
    if (!v)
        return def;
    return parseProfileInteger(*v).value_or(def);
}

bool IniFile::readBool(const std::string &section, const std::string &key, bool def) const {
    return readInteger(section, key, def ? 1 : 0) != 0;
}

int IniFile::readTimeOfDay(const std::string &section, const std::string &key, int defSeconds) const {
    const auto v = lookup(section, key);
    if (!v)
        return defSeconds;
    return parseTimeOfDay(*v).value_or(defSeconds);
}

bool IniFile::hasKey(const std::string &section, const std::string &key) const {
    return lookup(section, key).has_value();
}

std::vector<std::string> IniFile::keys(const std::string &section) const {
    std::vector<std::string> lines, out;
    if (!readLines(path_, lines))
        return out;
    bool inSection = false;
    for (const auto &line : lines) {
        if (auto s = sectionName(line)) {
            inSection = equalsNoCase(*s, section);
        } else if (inSection) {
            if (auto k = keyName(line))
                out.push_back(*k);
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
    std::vector<std::string> lines;
    const bool existed = readLines(path_, lines);

    // Find the section that holds the key; the first matching section is the one readers use.
    long sectionLine = -1, keyLine = -1, lastInSection = -1;
    bool inSection = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (auto s = sectionName(lines[i])) {
            if (inSection)
                break;
            inSection = equalsNoCase(*s, section);
            if (inSection)
                sectionLine = lastInSection = static_cast<long>(i);
            continue;
        }
        if (!inSection)
            continue;
        if (!trim(lines[i]).empty())
            lastInSection = static_cast<long>(i);
        if (auto k = keyName(lines[i]); k && equalsNoCase(*k, key) && keyLine < 0)
            keyLine = static_cast<long>(i);
    }

    if (!value) {
        if (keyLine < 0)
            return true;
        lines.erase(lines.begin() + keyLine);
    } else if (keyLine >= 0) {
        lines[keyLine] = key + "=" + *value;
    } else if (sectionLine >= 0) {
        lines.insert(lines.begin() + lastInSection + 1, key + "=" + *value);
    } else {
        if (!lines.empty() && !trim(lines.back()).empty())
            lines.emplace_back();
        lines.push_back("[" + section + "]");
        lines.push_back(key + "=" + *value);
    }

    std::ostringstream text;
    for (const auto &l : lines)
        text << l << "\n";
    const std::string data = text.str();

    mode_t mode = createMode_;
    struct stat st {};
    if (existed && ::stat(path_.c_str(), &st) == 0)
        mode = st.st_mode & 07777;

    const std::string tmp = path_ + ".tmp" + std::to_string(::getpid());
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0)
        return false;
    ::fchmod(fd, mode);  // the umask must not widen or narrow what the file had
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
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
    return true;
}

std::optional<long long> parseProfileInteger(const std::string &text) {
    const std::string t = trim(text);
    size_t i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == '-' || t[i] == '+'))
        negative = t[i++] == '-';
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
        if (value > (0x7fffffffffffffffLL - d) / base)
            return std::nullopt;  // would overflow
        value = value * base + d;
    }
    if (digits == 0)
        return std::nullopt;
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
        if (i == start)
            return std::nullopt;
        parts[count++] = v;
        if (i == t.size())
            break;
        if (t[i] != ':')
            return std::nullopt;
        ++i;
        if (i == t.size())
            return std::nullopt;
    }
    if (i != t.size() || count < 2)
        return std::nullopt;
    if (parts[0] > 23 || parts[1] > 59 || parts[2] > 59)
        return std::nullopt;
    return parts[0] * 3600 + parts[1] * 60 + parts[2];
}

std::string formatTimeOfDay(int seconds) {
    seconds = ((seconds % 86400) + 86400) % 86400;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return buf;
}

}  // namespace pardova
