#include "sim/CardStore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "Json.h"

namespace fs = std::filesystem;

namespace pardova::sim {

namespace {

std::optional<std::string> readText(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Temporary file in the same folder, then rename over the target; durable: on the disk first.
bool replaceFile(const std::string &path, const std::string &text, bool durable) {
    const std::string tmp = path + ".tmp." + std::to_string(::getpid());
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const std::string data = text + "\n";
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    const bool written = done == data.size() && (!durable || ::fsync(fd) == 0);
    ::close(fd);
    if (!written || ::rename(tmp.c_str(), path.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

}  // namespace

bool validCardId(const std::string &id) {
    return !id.empty() && id.size() <= 32 &&
           std::all_of(id.begin(), id.end(), [](unsigned char c) { return std::isalnum(c) || c == '-' || c == '_'; });
}

bool CardStore::create() const {
    std::error_code ec;
    fs::create_directories(fs::path(dir_) / "cards", ec);
    return usable();
}

bool CardStore::usable() const {
    return !dir_.empty() && fs::is_directory(dir_) && ::access(dir_.c_str(), W_OK | X_OK) == 0;
}

StoreSession::StoreSession(const CardStore &store, bool exclusive) : dir_(store.dir_), durable_(store.durable_) {
    if (!store.usable()) return;
    fd_ = ::open((dir_ + "/.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) return;
    int rc;
    do {
        rc = ::flock(fd_, exclusive ? LOCK_EX : LOCK_SH);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

StoreSession::~StoreSession() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

std::string StoreSession::cardPath(const std::string &id) const {
    return dir_ + "/cards/" + id + ".json";
}

std::vector<std::string> StoreSession::cardIds() const {
    std::vector<std::string> ids;
    std::error_code ec;
    for (const auto &e : fs::directory_iterator(dir_ + "/cards", ec)) {
        const auto name = e.path().filename().string();
        if (e.path().extension() == ".json") ids.push_back(name.substr(0, name.size() - 5));
    }
    std::sort(ids.begin(), ids.end(), [](const std::string &a, const std::string &b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    return ids;
}

std::optional<Card> StoreSession::loadCard(const std::string &id) const {
    if (!ok() || !validCardId(id)) return std::nullopt;
    const auto text = readText(cardPath(id));
    if (!text) return std::nullopt;
    auto card = cardFromJson(*text);
    if (card) card->id = id;
    return card;
}

bool StoreSession::saveCard(const Card &card) const {
    if (!ok() || !validCardId(card.id) || !announceChange()) return false;
    std::error_code ec;
    fs::create_directories(dir_ + "/cards", ec);
    return replaceFile(cardPath(card.id), cardToJson(card), durable_);
}

bool StoreSession::deleteCard(const std::string &id) const {
    if (!ok() || !validCardId(id) || !announceChange()) return false;
    return ::unlink(cardPath(id).c_str()) == 0;
}

std::string StoreSession::nextId() const {
    long long highest = 0;
    for (const auto &id : cardIds()) {
        if (std::all_of(id.begin(), id.end(), [](unsigned char c) { return std::isdigit(c); }) && id.size() < 18)
            highest = std::max(highest, std::stoll(id));
    }
    return std::to_string(highest + 1);
}

EncoderState StoreSession::encoder() const {
    EncoderState s;
    if (!ok()) return s;
    const auto text = readText(dir_ + "/encoder.json");
    const auto o = text ? json::parseObject(*text) : std::nullopt;
    if (!o) return s;
    s.attached = json::get<bool>(*o, "attached").value_or(true);
    s.cardId = json::get<std::string>(*o, "card").value_or("");
    return s;
}

bool StoreSession::saveEncoder(const EncoderState &state) const {
    if (!ok() || !announceChange()) return false;
    return replaceFile(dir_ + "/encoder.json",
                       json::Writer().add("attached", state.attached).add("card", state.cardId).str(), durable_);
}

std::optional<Card> StoreSession::cardOnEncoder() const {
    const EncoderState s = encoder();
    if (!s.attached || s.cardId.empty()) return std::nullopt;
    return loadCard(s.cardId);
}

// The generation is the lock file's first 8 bytes. It is raised before the change: a process that
// ends half-way leaves at worst a raised generation over an unchanged store, which only costs a
// reader a fresh read, never a change it does not see.
uint64_t StoreSession::generation() const {
    uint64_t g = 0;
    if (!ok() || ::pread(fd_, &g, sizeof g, 0) != static_cast<ssize_t>(sizeof g)) return 0;
    return g;
}

// A lock file that holds no generation yet (a new store, or one made again after its folder was
// removed under a running reader) starts counting at a random value, so that its generations do
// not repeat those of the store that was there before.
bool StoreSession::announceChange() const {
    uint64_t g = 0;
    if (::pread(fd_, &g, sizeof g, 0) != static_cast<ssize_t>(sizeof g)) {
        std::random_device random;
        g = (uint64_t{random()} << 32 | random()) >> 1;
    }
    ++g;
    return ::pwrite(fd_, &g, sizeof g, 0) == static_cast<ssize_t>(sizeof g);
}

}  // namespace pardova::sim
