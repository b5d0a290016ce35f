// The program folder: where the settings file, the databases and the program's data live.
//
// It is the folder of the executable, unless "--home DIR" on the command line or the
// environment variable PARDOVA_HOME names another one (tests, and installs where the program
// lies in a read-only place). Files the program only reads are looked up in the home folder
// first and then beside the executable; files it writes always live in the home folder.
#pragma once

#include <QString>
#include <QStringList>

namespace pardova {

class ProgramHome {
public:
    // Takes "--home DIR" (or "--home=DIR") out of args when present.
    static void initialise(QStringList &args);
    static void set(const QString &home);

    static QString home();                              // absolute, without a trailing slash
    static QString executableDir();                     // folder of the running executable
    static QString writePath(const QString &relative);  // home + relative
    static QString readPath(const QString &relative);   // home first, then beside the executable
    static QString settingsPath();                      // home + "/Pardova.ini"
};

}  // namespace pardova
