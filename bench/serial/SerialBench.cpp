// Figures for the serial link: a T5557 guest card issued through the card library, and an 8 KB
// data-card image read through the M1 data-card encoder, against the encoder simulator pacing its
// line at the real speeds. Each is exchanged seven times and printed as its wire time (bytes × 10
// bits ÷ baud) and the exchange's time ÷ the wire time, median and minimum over the runs: what the
// library and the simulator add on top of the line itself (1.000: nothing).
//
//   pardova-bench-serial [--at88rf256]   (--at88rf256 also reads the 8 KB image at 2400 baud: 7 × 35 s)
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "EncoderSim.h"
#include "Tarvik.h"
#include "Velmor.h"
#include "sim/BlankCards.h"
#include "sim/CardStore.h"

extern char **environ;
namespace fs = std::filesystem;
using namespace pardova::sim;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRuns = 7;

std::string exeDir() {
    return fs::read_symlink("/proc/self/exe").parent_path().string();
}

pid_t startSimulator(const std::string &store, const std::string &link) {
    std::string exe = exeDir() + "/../bin/pardova-encoder-sim";
    if (!fs::exists(exe)) exe = exeDir() + "/pardova-encoder-sim";
    std::vector<std::string> args{exe, "--store", store, "--link", link, "--pace"};
    std::vector<char *> argv;
    for (auto &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // Its standard output only names its pseudo-terminal.
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, exe.c_str(), &quiet, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0) return 0;
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (!fs::exists(link) && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return pid;
}

void place(const CardStore &store, Card card) {
    StoreSession s(store, true);
    card.id = s.nextId();
    s.saveCard(card);
    s.saveEncoder({true, card.id});
}

void report(const char *what, std::vector<double> seconds, double bytes, int baud) {
    const double wire = bytes * 10.0 / baud;
    std::sort(seconds.begin(), seconds.end());
    const size_t n = seconds.size();
    const double median = n % 2 ? seconds[n / 2] : (seconds[n / 2 - 1] + seconds[n / 2]) / 2;
    std::printf("%-46s wire %7.3f s (%5.0f bytes at %5d baud)   exchange / wire over %zu runs: median %.3f  min %.3f\n",
                what, wire, bytes, baud, n, median / wire, seconds.front() / wire);
}

double seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

}  // namespace

int main(int argc, char **argv) {
    const bool at88 = argc > 1 && std::string(argv[1]) == "--at88rf256";
    const fs::path dir = fs::temp_directory_path() / ("pardova-bench-serial-" + std::to_string(::getpid()));
    fs::create_directories(dir / "sys");
    setenv("PARDOVA_SYSFS_ROOT", (dir / "sys").c_str(), 1);  // no USB bridges
    const std::string ini = (dir / "Pardova.ini").string(), link = (dir / "encoder").string();
    CardStore store((dir / "sim").string());
    store.create();
    const pid_t sim = startSimulator(store.dir(), link);
    if (!sim) {
        std::fprintf(stderr, "pardova-bench-serial: pardova-encoder-sim did not start\n");
        return 1;
    }

    // A T5557 guest card, each run on a fresh blank: version, 7 block reads, 7 writes, 7 read-backs
    // and the beep, at 2400 baud.
    std::ofstream(ini) << "[SystemInfo]\nPass=7C4E2A91\n[Config]\nLockType=2\n[Ports]\nPort1=" << link << "\n";
    EncodeInit(const_cast<char *>(ini.c_str()));
    Card t5557 = factoryCard(Technology::T5557, {0x12, 0x34});
    prepareBlank(t5557, blankSettingsFrom(ini));
    std::vector<double> times;
    for (int run = 0; run < kRuns; ++run) {
        place(store, t5557);
        int16_t sn[8] = {}, list1[4] = {}, list2[4] = {}, targets[12] = {1208}, kind[3] = {}, window[4] = {};
        int16_t start[6] = {2026, 12, 12, 14, 0, 0}, end[6] = {2026, 12, 13, 12, 0, 0};
        const auto t0 = Clock::now();
        const int16_t issued = MakeGuestCard(sn, nullptr, 0, list1, list2, targets, 1, kind, window, start, end);
        times.push_back(seconds(t0));
        if (issued != 1) std::fprintf(stderr, "T5557 issue answered %d\n", issued);
    }
    const double issueBytes = (4 + 6) + 7 * (5 + 8) + 7 * (9 + 4) + 7 * (5 + 8) + (5 + 4);
    report("T5557 guest card (library, 2400 baud)", times, issueBytes, 2400);

    // An 8 KB data-card image through the M1 encoder at 19200 baud.
    Card data = factoryCard(Technology::Eeprom24c64, {1, 2, 3, 4});
    data.memory = DataCardImage(1208, 7, {});
    place(store, data);
    SetPortDevice(1, link.c_str());
    std::vector<uint8_t> image(8193);
    times.clear();
    for (int run = 0; run < kRuns; ++run) {
        M1_OpenCommPort(1);
        const auto t0 = Clock::now();
        const int16_t read = M1_ReadDataCard(image.data());
        times.push_back(seconds(t0));
        M1_CloseCommPort();
        if (read != 1) std::fprintf(stderr, "M1 image answered %d\n", read);
    }
    report("8 KB data-card image (M1 encoder, 19200 baud)", times, 1 + 1 + 5 + 2 + 8193, 19200);

    if (at88) {
        times.clear();
        for (int run = 0; run < kRuns; ++run) {
            AT88RF256_12_OpenCommPort(1);
            const auto t0 = Clock::now();
            const int16_t r = AT88RF256_12_ReadDataCard(image.data());
            times.push_back(seconds(t0));
            AT88RF256_12_CloseCommPort();
            if (r != 1) std::fprintf(stderr, "AT88RF256 image answered %d\n", r);
        }
        report("8 KB data-card image (AT88RF256, 2400 baud)", times, 4 + 1 + 8193, 2400);
    }

    ::kill(sim, SIGTERM);
    ::waitpid(sim, nullptr, 0);
    fs::remove_all(dir);
    return 0;
}
