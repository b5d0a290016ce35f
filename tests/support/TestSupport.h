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

// pardova-encoder-sim of the build, running on `store` with its pseudo-terminal linked at `link`;
// ready when constructed, stopped with SIGTERM when destroyed.
class EncoderSimProcess {
public:
    EncoderSimProcess(const std::string &store, const std::string &link);
    ~EncoderSimProcess();
    EncoderSimProcess(const EncoderSimProcess &) = delete;
    EncoderSimProcess &operator=(const EncoderSimProcess &) = delete;
    bool running() const { return pid_ > 0; }
    // Stops it; its exit status (0 for a clean end).
    int stop();

private:
    int pid_ = 0;
    int status_ = -1;
};

}  // namespace pardova::test
