#include "Json.h"

#include <cctype>
#include <charconv>

namespace pardova::sim::json {

namespace {

class Parser {
public:
    // t_ is a reference, so the text must outlive the Parser; parseObject uses it only within the
    // call.
    explicit Parser(const std::string &t) : t_(t) {}

    std::optional<Object> object() {
        Object o;
        if (!eat('{')) return std::nullopt;
        // "{}" is a valid, empty object.
        if (eat('}')) return end(o);
        do {
            auto k = string();
            if (!k || !eat(':')) return std::nullopt;
            auto v = value();
            if (!v) return std::nullopt;
            // A repeated key keeps its last value.
            o[*k] = *v;
        } while (eat(','));
        if (!eat('}')) return std::nullopt;
        return end(o);
    }

private:
    // Anything but whitespace after the closing brace makes the whole parse fail.
    std::optional<Object> end(const Object &o) {
        skip();
        return pos_ == t_.size() ? std::optional<Object>(o) : std::nullopt;
    }
    void skip() {
        while (pos_ < t_.size() && std::isspace(static_cast<unsigned char>(t_[pos_])))
            ++pos_;
    }
    bool eat(char c) {
        skip();
        if (pos_ < t_.size() && t_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    // Matches a prefix only; the following character is checked later by eat(',') or eat('}').
    bool word(const char *w) {
        const std::string s(w);
        if (t_.compare(pos_, s.size(), s) != 0) return false;
        pos_ += s.size();
        return true;
    }
    std::optional<std::string> string() {
        if (!eat('"')) return std::nullopt;
        std::string s;
        while (pos_ < t_.size() && t_[pos_] != '"') {
            // A backslash keeps the next character literally: \" gives a quote and \n gives the
            // letter n.
            if (t_[pos_] == '\\') {
                if (++pos_ >= t_.size()) return std::nullopt;
            }
            s += t_[pos_++];
        }
        // Running out of text before the closing quote fails.
        if (pos_ >= t_.size()) return std::nullopt;
        ++pos_;
        return s;
    }
    std::optional<Value> value() {
        skip();
        if (pos_ >= t_.size()) return std::nullopt;
        if (t_[pos_] == '"') {
            auto s = string();
            return s ? std::optional<Value>(*s) : std::nullopt;
        }
        if (word("true")) return Value(true);
        if (word("false")) return Value(false);
        const std::size_t start = pos_;
        if (t_[pos_] == '-') ++pos_;
        while (pos_ < t_.size() && std::isdigit(static_cast<unsigned char>(t_[pos_])))
            ++pos_;
        // A lone "-" or text with no digits, such as "null", is rejected.
        if (pos_ == start || (pos_ == start + 1 && t_[start] == '-')) return std::nullopt;
        long long number = 0;
        const auto [end, ec] = std::from_chars(t_.data() + start, t_.data() + pos_, number);
        // Values outside long long, such as 99999999999999999999, make from_chars report an error,
        // and the parse fails.
        if (ec != std::errc() || end != t_.data() + pos_) return std::nullopt;
        return Value(number);
    }

    const std::string &t_;
    std::size_t pos_ = 0;
};

}  // namespace

std::optional<Object> parseObject(const std::string &text) {
    return Parser(text).object();
}

// Control characters pass through unescaped.
std::string quote(const std::string &s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

void Writer::key(const std::string &k) {
    // A comma goes before every member except the first.
    if (!body_.empty()) body_ += ",";
    body_ += quote(k) + ":";
}

Writer &Writer::add(const std::string &k, const std::string &value) {
    key(k);
    body_ += quote(value);
    return *this;
}

Writer &Writer::add(const std::string &k, long long value) {
    key(k);
    body_ += std::to_string(value);
    return *this;
}

Writer &Writer::add(const std::string &k, bool value) {
    key(k);
    body_ += value ? "true" : "false";
    return *this;
}

}  // namespace pardova::sim::json
