// A minimal reader and writer for the flat JSON objects of the card store: string, integer and
// boolean members only.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <variant>

namespace pardova::sim::json {

using Value = std::variant<std::string, long long, bool>;
using Object = std::map<std::string, Value>;

std::optional<Object> parseObject(const std::string &text);

// Writes members in the order given.
class Writer {
public:
    Writer &add(const std::string &key, const std::string &value);
    Writer &add(const std::string &key, const char *value) { return add(key, std::string(value)); }
    Writer &add(const std::string &key, long long value);
    Writer &add(const std::string &key, int value) { return add(key, static_cast<long long>(value)); }
    Writer &add(const std::string &key, bool value);
    std::string str() const { return "{" + body_ + "}"; }

private:
    void key(const std::string &k);
    std::string body_;
};

std::string quote(const std::string &s);

template <typename T>
std::optional<T> get(const Object &o, const std::string &key) {
    const auto it = o.find(key);
    if (it == o.end() || !std::holds_alternative<T>(it->second)) return std::nullopt;
    return std::get<T>(it->second);
}

}  // namespace pardova::sim::json
