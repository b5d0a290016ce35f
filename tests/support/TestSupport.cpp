/*
 * Test helpers over the file system, the environment and a child process. They provide a temporary
 * folder removed with its contents, whole-file writes and reads, the test run's settings from
 * environment variables, and a spawned encoder simulator that stop() ends and reaps.
 */
#include "tests/support/TestSupport.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

extern char **environ;

namespace pardova::test {

TempDir::TempDir() {
    std::string templ = (std::filesystem::temp_directory_path() / "pardova-test-XXXXXX").string();
    // mkdtemp replaces the six X in templ with a unique suffix and creates the folder.
    if (!::mkdtemp(templ.data())) throw std::runtime_error("cannot create a temporary folder");
    path_ = templ;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error-code form keeps a failed removal from throwing out of the destructor.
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
    if (!v || !*v) return std::nullopt;
    return std::string(v);
}

bool postgresRequired() {
    const char *v = std::getenv("PARDOVA_REQUIRE_PG");
    // The variable must be set, non-empty and not "0"; PARDOVA_REQUIRE_PG=0 counts as not
    // required.
    return v && *v && std::string(v) != "0";
}

std::string binDir() {
    const char *v = std::getenv("PARDOVA_BIN_DIR");
    return v ? std::string(v) : std::string();
}

EncoderSimProcess::EncoderSimProcess(const std::string &store, const std::string &link) {
    std::string exe = binDir() + "/pardova-encoder-sim";
    std::vector<std::string> args{exe, "--store", store, "--link", link, "--with-parent"};
    std::vector<char *> argv;
    for (auto &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // On failure pid_ stays 0, so running() is false and stop() does nothing.
    if (::posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return;
    pid_ = pid;
    // Ready once the link to its pseudo-terminal exists.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // If the link never appears within 20 s, the process still counts as running.
    while (!std::filesystem::exists(link) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
}

EncoderSimProcess::~EncoderSimProcess() {
    stop();
}

int EncoderSimProcess::stop() {
    if (pid_ <= 0) return status_;
    ::kill(pid_, SIGTERM);
    int st = 0;
    ::waitpid(pid_, &st, 0);
    pid_ = 0;
    // Holds the exit code on a normal exit, or -1 when a signal ended the process; a second stop()
    // returns this saved value.
    status_ = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return status_;
}

}  // namespace pardova::test
