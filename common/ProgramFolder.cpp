/*
 * Works out where a program keeps its data when no folder is given, and whether a folder is
 * group-shared so that private files get the right mode. The argument-less DefaultProgramHome
 * collects the executable folder and the real environment, then hands them to the overload that
 * takes them explicitly, which tests call with their own values.
 */
#include "ProgramFolder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace pardova {

namespace {
std::string environment(const char *name) {
    const char *value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::string userHome() {
    std::string home = environment("HOME");
    if (!home.empty()) return home;
    // An unset or empty HOME falls back to the password entry of the real user ID; with neither,
    // the result is empty, and DefaultProgramHome then yields an empty data folder.
    if (const passwd *pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return {};
}
}  // namespace

std::string ExecutableFolder() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    // When /proc/self/exe cannot be read, the current directory "." is returned.
    return ec ? std::string(".") : exe.parent_path().string();
}

std::string DefaultProgramHome(const std::string &executableFolder, const HomeEnvironment &env) {
    if (!env.pardovaHome.empty()) return env.pardovaHome;
    std::error_code ec;
    // A failed check sets ec and gives false, so the folder is treated as a build folder and its
    // programs keep their data beside themselves.
    if (!std::filesystem::exists(std::filesystem::path(executableFolder) / InstalledMarker, ec))
        return executableFolder;
    // The XDG rule: a relative XDG_DATA_HOME is invalid and ignored.
    if (!env.xdgDataHome.empty() && env.xdgDataHome.front() == '/') return env.xdgDataHome + "/pardova";
    // A user without a home has no data folder: the caller says so rather than guess one.
    return env.home.empty() ? std::string() : env.home + "/.local/share/pardova";
}

std::string DefaultProgramHome() {
    return DefaultProgramHome(ExecutableFolder(),
                              {environment("PARDOVA_HOME"), environment("XDG_DATA_HOME"), userHome()});
}

bool IsGroupSharedFolder(const std::string &folder) {
    struct stat st {};
    // All three must hold: a directory, the set-group-ID bit and the group write bit. A folder
    // with mode 02775 passes, while one with 0775 does not.
    return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISGID) && (st.st_mode & S_IWGRP);
}

mode_t PrivateFileMode(bool groupShared) {
    return groupShared ? 0660 : 0600;
}

}  // namespace pardova
