#include "TestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace pardova::test {

TempDir::TempDir() {
    std::string templ = (std::filesystem::temp_directory_path() / "pardova-test-XXXXXX").string();
    if (!::mkdtemp(templ.data()))
        throw std::runtime_error("cannot create a temporary folder");
    path_ = templ;
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

void writeFile(const std::string &path, const std::string &text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

std::string readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::optional<std::string> postgresServer() {
    const char *v = std::getenv("PARDOVA_TEST_PG");
    if (!v || !*v)
        return std::nullopt;
    return std::string(v);
}

bool postgresRequired() {
    const char *v = std::getenv("PARDOVA_REQUIRE_PG");
    return v && *v && std::string(v) != "0";
}

std::string binDir() {
    const char *v = std::getenv("PARDOVA_BIN_DIR");
    return v ? std::string(v) : std::string();
}

}  // namespace pardova::test
