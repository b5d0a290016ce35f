// Helpers every test folder shares.
#pragma once

#include <optional>
#include <string>

namespace pardova::test {

// A fresh, empty folder under the system's temporary folder, removed with everything in it
// when the object goes away.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::string &path() const { return path_; }
    std::string file(const std::string &relative) const { return path_ + "/" + relative; }

private:
    std::string path_;
};

void writeFile(const std::string &path, const std::string &text);
std::string readFile(const std::string &path);

// The PostgreSQL server of the test run as "host:port", from PARDOVA_TEST_PG. When it is not
// set the PostgreSQL variants skip themselves, unless PARDOVA_REQUIRE_PG is set (as the
// project's test script does), in which case they fail.
std::optional<std::string> postgresServer();
bool postgresRequired();

// The build's program folder (build/bin), from PARDOVA_BIN_DIR.
std::string binDir();

}  // namespace pardova::test
