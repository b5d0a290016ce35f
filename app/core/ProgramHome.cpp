/*
 * Keeps the program folder in file-level state: initialise takes it from the command line or the
 * default rule, set names it, and home falls back to the executable's folder when neither ran.
 * prepare makes the missing folders and, for a group-shared home, sets the umask; every path is
 * built from that one folder.
 */
#include "app/core/ProgramHome.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

#include "ProgramFolder.h"

namespace pardova {

namespace {
QString g_home;
bool g_homeChosen = false;

QString cleanAbsolute(const QString &path) {
    return QDir::cleanPath(QDir(path).absolutePath());
}

QString fromLocal(const std::string &path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}
}  // namespace

void ProgramHome::initialise(QStringList &args) {
    for (qsizetype i = 0; i < args.size(); ++i) {
        // A trailing "--home" with no value is left in args and the default rule applies.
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
    const QString chosen = fromLocal(DefaultProgramHome());
    g_home = chosen.isEmpty() ? QString() : cleanAbsolute(chosen);
    g_homeChosen = true;
}

void ProgramHome::set(const QString &home) {
    g_home = cleanAbsolute(home);
    g_homeChosen = true;
}

bool ProgramHome::prepare(QString *error) {
    const QString folder = home();
    auto fail = [error](const QString &reason) {
        if (error) *error = reason;
        return false;
    };
    if (folder.isEmpty())
        return fail(
            QStringLiteral("This user has no home folder to keep Pardova's data in; name a folder with "
                           "PARDOVA_HOME or --home."));
    // Each missing folder on the way is made for this user alone.
    QString path;
    // Rebuilds the absolute path folder by folder from the root; the umask can narrow mkdir's
    // 0700.
    for (const QString &part : folder.split(u'/', Qt::SkipEmptyParts)) {
        path += u'/' + part;
        const QByteArray local = QFile::encodeName(path);
        if (::mkdir(local.constData(), 0700) != 0 && errno != EEXIST)
            return fail(QStringLiteral("The folder %1 cannot be made: %2")
                            .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    }
    // A component that exists as a file passes the EEXIST test above, so the result is checked
    // here.
    if (!QFileInfo(folder).isDir()) return fail(QStringLiteral("%1 is not a folder.").arg(folder));
    // In a folder a group shares, what the program makes there is the group's as well.
    if (sharedWithGroup()) ::umask(007);
    return true;
}

QString ProgramHome::executableDir() {
    return fromLocal(ExecutableFolder());
}

QString ProgramHome::home() {
    if (!g_homeChosen) {
        g_home = cleanAbsolute(executableDir());
        g_homeChosen = true;
    }
    return g_home;
}

QString ProgramHome::writePath(const QString &relative) {
    return home() + u'/' + relative;
}

QString ProgramHome::readPath(const QString &relative) {
    const QString inHome = writePath(relative);
    if (QFileInfo::exists(inHome)) return inHome;
    const QString besideExe = executableDir() + u'/' + relative;
    // When neither exists the home path is returned, so a caller gets the place a written copy
    // would go.
    return QFileInfo::exists(besideExe) ? besideExe : inHome;
}

QString ProgramHome::settingsPath() {
    return writePath(QStringLiteral("Pardova.ini"));
}

bool ProgramHome::sharedWithGroup() {
    return IsGroupSharedFolder(QFile::encodeName(home()).toStdString());
}

unsigned ProgramHome::privateFileMode() {
    return PrivateFileMode(sharedWithGroup());
}

}  // namespace pardova
