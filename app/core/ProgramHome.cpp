#include "app/core/ProgramHome.h"

#include <QDir>
#include <QFileInfo>

namespace pardova {

namespace {
QString g_home;

QString cleanAbsolute(const QString &path) {
    return QDir::cleanPath(QDir(path).absolutePath());
}
}  // namespace

void ProgramHome::initialise(QStringList &args) {
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--home") && i + 1 < args.size()) {
            set(args[i + 1]);
            args.remove(i, 2);
            return;
        }
        if (args[i].startsWith(QLatin1String("--home="))) {
            set(args[i].mid(7));
            args.remove(i);
            return;
        }
    }
    const QString env = qEnvironmentVariable("PARDOVA_HOME");
    if (!env.isEmpty()) set(env);
}

void ProgramHome::set(const QString &home) {
    g_home = cleanAbsolute(home);
}

QString ProgramHome::executableDir() {
    const QFileInfo exe(QStringLiteral("/proc/self/exe"));
    return QFileInfo(exe.symLinkTarget()).absolutePath();
}

QString ProgramHome::home() {
    if (g_home.isEmpty()) g_home = executableDir();
    return g_home;
}

QString ProgramHome::writePath(const QString &relative) {
    return home() + u'/' + relative;
}

QString ProgramHome::readPath(const QString &relative) {
    const QString inHome = writePath(relative);
    if (QFileInfo::exists(inHome)) return inHome;
    const QString besideExe = executableDir() + u'/' + relative;
    return QFileInfo::exists(besideExe) ? besideExe : inHome;
}

QString ProgramHome::settingsPath() {
    return writePath(QStringLiteral("Pardova.ini"));
}

}  // namespace pardova
