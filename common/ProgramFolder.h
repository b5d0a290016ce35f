// Where a program of this system keeps its data when no --home is given on its command line.
//
// A build folder is a complete program folder: its programs keep their data beside themselves.
// An installed program lies in a folder it must never write to; the package marks that folder
// with the file INSTALLED, and each user's data then lives in $XDG_DATA_HOME/pardova
// (~/.local/share/pardova). PARDOVA_HOME names another folder for either (a desk shared by
// several users, the PMS service). Shared by the Qt program and the plain command-line tools.
#pragma once

#include <sys/types.h>
#include <string>

namespace pardova {

// The file an installed program folder holds.
inline constexpr const char *InstalledMarker = "INSTALLED";

// The folder of the running executable (symbolic links resolved).
std::string ExecutableFolder();

// The data folder when the command line names none: PARDOVA_HOME when set; for a program
// folder marked as installed, $XDG_DATA_HOME/pardova (an absolute XDG_DATA_HOME only) or
// $HOME/.local/share/pardova (empty text for a user without a home); else the executable's folder.
std::string DefaultProgramHome();
// The same for a given executable folder and environment (tests).
struct HomeEnvironment {
    std::string pardovaHome;  // PARDOVA_HOME
    std::string xdgDataHome;  // XDG_DATA_HOME
    std::string home;         // HOME, else the user's home from the password database
};
std::string DefaultProgramHome(const std::string &executableFolder, const HomeEnvironment &env);

// A folder shared by a group: group-writable with the set-group-ID bit, so that what is made in
// it belongs to the folder's group (the package's /var/lib/pardova). Files the program keeps to
// itself are then readable and writable by that group too, and by nobody else.
bool IsGroupSharedFolder(const std::string &folder);
// Mode of a file only its owner (in a group-shared folder: its group) may read: 0600 or 0660.
mode_t PrivateFileMode(bool groupShared);

}  // namespace pardova
