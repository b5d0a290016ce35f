// The program folder: where the settings file, the databases and the program's data live.
//
// It is the folder named by "--home DIR" on the command line, else the one of the rule in
// common/ProgramFolder.h: PARDOVA_HOME, the user's data folder for an installed program, the
// folder of the executable for a build. Files the program only reads are looked up in the home
// folder first and then beside the executable; files it writes always live in the home folder.
#pragma once

#include <QString>
#include <QStringList>

namespace pardova {

class ProgramHome {
public:
    // Takes "--home DIR" (or "--home=DIR") out of args when present.
    static void initialise(QStringList &args);
    static void set(const QString &home);

    // Makes the home folder when it is missing (readable by its owner only) and, for a folder a
    // group shares, lets what the program makes there be the group's too. False with the reason
    // when there is no folder to work in.
    static bool prepare(QString *error = nullptr);

    static QString home();                              // absolute, without a trailing slash
    static QString executableDir();                     // folder of the running executable
    static QString writePath(const QString &relative);  // home + relative
    static QString readPath(const QString &relative);   // home first, then beside the executable
    static QString settingsPath();                      // home + "/Pardova.ini"
    // Whether a group shares the home (common/ProgramFolder.h), and so the mode of the files only
    // this user (in a group-shared home: its group) may read.
    static bool sharedWithGroup();
    static unsigned privateFileMode();
};

}  // namespace pardova
