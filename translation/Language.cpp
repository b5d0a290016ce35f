/*
 * Implements the translation component attached to a window. It opens or creates the language
 * database and loads, for one language, the window's message list and the stored property texts of
 * its named controls. It answers message-line and dialog-title requests and, outside the reduced
 * build, saves the window's current texts back into Component_Table. A process-wide
 * LanguageEnvironment supplies the database path, language id, settings flag and prompt; when a
 * field is empty, the code falls back to the application folder, 1033, false and a stderr prompt.
 * Window queries filter by AppName, FormName and LanguageID, where AppName is TFileVersion's
 * product name.
 */
#include "Language.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <QWidget>
#include <vector>

#include "LanguageDb.h"
#include "PropertyLines.h"
#include "UserPrompt.h"

#ifndef PARDOVA_VERSION
// The version TFileVersion reports when the build defines none.
#define PARDOVA_VERSION "0"
#endif

namespace pardova {

namespace {

// A function-local static, built on first use and shared by every component in the process.
LanguageEnvironment &environment() {
    static LanguageEnvironment env;
    return env;
}

#ifndef PARDOVA_TRANSLATION_REDUCED
// One observer for the whole process. While it is empty, requests are not reported.
TLanguage::TextRequestObserver &observer() {
    static TLanguage::TextRequestObserver o;
    return o;
}
#endif

// The filter of every statement on a window's rows.
const QString kRowFilter =
    QStringLiteral("where AppName=? COLLATE NOCASE and FormName=? COLLATE NOCASE and LanguageID=?");

// Binds in the order of kRowFilter's placeholders. Statements that add a placeholder after the
// filter bind it after this call, as GetDialogTitle does with DialogID.
void bindFilter(QSqlQuery &q, const QString &app, const QString &form, int language) {
    q.addBindValue(app);
    q.addBindValue(form);
    q.addBindValue(language);
}

void warn(const QString &what, const QSqlQuery &q) {
    qWarning("Language database: %s: %s", qPrintable(what), qPrintable(q.lastError().text()));
}

#ifndef PARDOVA_TRANSLATION_REDUCED
// The objects of a window whose texts are stored, in the window's order: every named
// descendant, except those of another window with its own component.
void collectComponents(QObject *parent, std::vector<QObject *> *out) {
    // Unnamed objects and Qt's internal "qt_" objects are not stored, but their children are still
    // searched. Named controls inside them are therefore found.
    for (QObject *child : parent->children()) {
        if (child->objectName().isEmpty() || child->objectName().startsWith(QStringLiteral("qt_"))) {
            collectComponents(child, out);
            continue;
        }
        // A widget with its own TLanguage as a direct child is another window. It is skipped
        // together with everything below it, because the recursion is not entered.
        if (child->isWidgetType() && child->findChild<TLanguage *>(QString(), Qt::FindDirectChildrenOnly)) continue;
        out->push_back(child);
        collectComponents(child, out);
    }
}
#endif

}  // namespace

// Replaces the whole environment; passing {} clears every field.
void setLanguageEnvironment(const LanguageEnvironment &env) {
    environment() = env;
}
const LanguageEnvironment &languageEnvironment() {
    return environment();
}

QString currentLanguageDbPath() {
    // A configured path wins. Otherwise the path is the application folder when a QCoreApplication
    // exists, else the current folder, joined with languageDbRelativePath.
    if (!environment().databasePath.isEmpty()) return environment().databasePath;
    QString dir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    return QDir(dir).filePath(languageDbRelativePath());
}

int currentLanguageId() {
    // 1033 when no language function is set.
    return environment().languageId ? environment().languageId() : 1033;
}
bool currentSettingsLoaded() {
    // False when no settings function is set.
    return environment().settingsLoaded ? environment().settingsLoaded() : false;
}

QString TFileVersion::GetValue(const QString &entry) const {
    // Entries are trimmed and compared case-insensitively, so " productname " matches.
    // ProductVersion and FileVersion both give PARDOVA_VERSION; any other entry gives an empty
    // string.
    if (entry.trimmed().compare(QStringLiteral("ProductName"), Qt::CaseInsensitive) == 0)
        return QString::fromUtf16(kProductName);
    if (entry.trimmed().compare(QStringLiteral("ProductVersion"), Qt::CaseInsensitive) == 0 ||
        entry.trimmed().compare(QStringLiteral("FileVersion"), Qt::CaseInsensitive) == 0)
        return QStringLiteral(PARDOVA_VERSION);
    return {};
}

QString TFileVersion::GetTranslation() const {
    // US English, Unicode: the language and code page of the product texts.
    return QStringLiteral("040904b0");
}

// As a QObject child of the owner, the component is deleted with the window. The language is read
// once here, so later environment changes do not reach it. The folder is created first so a new
// database file can be made. If an existing file fails to open, isOpen stays false and the query
// methods return early.
TLanguage::TLanguage(QWidget *owner, const QString &databasePath) : QObject(owner) {
    setObjectName(QStringLiteral("Language1"));
    languageId_ = currentLanguageId();
    QDir().mkpath(QFileInfo(databasePath).absolutePath());
    if (QFileInfo::exists(databasePath)) {
        conn_ = std::make_unique<LanguageConnection>(databasePath);
        if (!conn_->isOpen()) {
            qWarning("Language database %s: %s", qPrintable(databasePath), qPrintable(conn_->openError()));
            return;
        }
        // A file left without a table (an empty file, or a start-up whose seed files failed)
        // gets the missing table, empty: the windows then keep their built-in texts.
        const QStringList tables = conn_->db().tables();
        auto has = [&](const QString &name) { return tables.contains(name, Qt::CaseInsensitive); };
        if (!has(QStringLiteral("Component_Table"))) CreateComponentTable();
        if (!has(QStringLiteral("Dialog_Table"))) CreateDialogTable();
    } else {
        // No file yet: it is created with both tables.
        CreateLanguageDb(databasePath);
    }
}

TLanguage::~TLanguage() = default;

QWidget *TLanguage::owner() const {
    // Null when the parent is not a QWidget. LoadLanguage and SaveLanguage then do nothing.
    return qobject_cast<QWidget *>(parent());
}
QString TLanguage::formName() const {
    return owner() ? owner()->objectName() : QString();
}
QString TLanguage::AppName() const {
    return appVersion_.GetValue(QStringLiteral("ProductName"));
}
bool TLanguage::isOpen() const {
    return conn_ && conn_->isOpen();
}

bool TLanguage::CreateLanguageDb(const QString &path) {
    conn_.reset();
    // Any earlier connection is dropped before the new one is opened on path.
    conn_ = std::make_unique<LanguageConnection>(path);
    if (!conn_->isOpen()) {
        qWarning("Cannot create the language database %s: %s", qPrintable(path), qPrintable(conn_->openError()));
        return false;
    }
    // With &&, Dialog_Table is not attempted if Component_Table fails.
    return CreateComponentTable() && CreateDialogTable();
}

bool TLanguage::CreateComponentTable() {
    QString error;
    // Qualified so the free function in the pardova namespace is called, not this member of the
    // same name. When the database is closed, the warning carries an empty error.
    if (isOpen() && pardova::CreateComponentTable(conn_->db(), &error)) return true;
    qWarning("Cannot create Component_Table: %s", qPrintable(error));
    return false;
}

bool TLanguage::CreateDialogTable() {
    QString error;
    if (isOpen() && pardova::CreateDialogTable(conn_->db(), &error)) return true;
    qWarning("Cannot create Dialog_Table: %s", qPrintable(error));
    return false;
}

void TLanguage::ApplyProperties(QObject *target, const QStringList &lines) {
    applyPropertyLines(target, lines);
}

void TLanguage::LoadLanguage() {
    QWidget *window = owner();
    if (!window || !isOpen()) return;
    const QString form = formName();

    // 1. The message list: the last row read wins; no row leaves it empty.
    variable_.clear();
    QSqlQuery q(conn_->db());
    const bool prepared = q.prepare(QStringLiteral("Select MessageStr From Dialog_Table\n") + kRowFilter +
                                    QStringLiteral("\norder by ID"));
    bindFilter(q, AppName(), form, languageId_);
    if (prepared && q.exec()) {
        while (q.next())
            variable_ = splitMessageLines(q.value(0).toString());
    } else {
        warn(QStringLiteral("message list of %1").arg(form), q);
    }

    // 2. The texts of the controls and of the window itself.
    QSqlQuery c(conn_->db());
    const bool cPrepared = c.prepare(QStringLiteral("Select ComponentName, ComponentProperty From Component_Table\n") +
                                     kRowFilter + QStringLiteral("\norder by ID"));
    bindFilter(c, AppName(), form, languageId_);
    if (!cPrepared || !c.exec()) {
        warn(QStringLiteral("texts of %1").arg(form), c);
        return;
    }
    while (c.next()) {
        const QString name = c.value(0).toString();
        // findChild searches all descendants by name. A row named after the form itself applies to
        // the window when no descendant has that name.
        QObject *target = window->findChild<QObject *>(name);
        if (!target && name == form) target = window;
        // Rows for controls the window no longer has are skipped.
        if (!target) continue;
        ApplyProperties(target, splitMessageLines(c.value(1).toString()));
    }
}

#ifndef PARDOVA_TRANSLATION_REDUCED

void TLanguage::setTextRequestObserver(TextRequestObserver o) {
    observer() = std::move(o);
}

QString TLanguage::GetMessageLine(int n) const {
    // The observer is told before the range check, so out-of-range requests are reported too. Only
    // 0 to 255 and indexes inside the loaded list give text.
    if (observer()) observer()(formName(), TextKind::Message, n);
    if (n < 0 || n > 255 || n >= variable_.size()) return {};
    return variable_.at(n);
}

QString TLanguage::GetDialogTitle(int id) const {
    if (observer()) observer()(formName(), TextKind::DialogTitle, id);
    if (!isOpen()) return {};
    QSqlQuery q(conn_->db());
    // Read from the database on every call. The first matching row by ID wins, and an empty string
    // comes back when none matches.
    q.prepare(QStringLiteral("Select Title From Dialog_Table\n") + kRowFilter +
              QStringLiteral("\nand DialogID=?\norder by ID"));
    bindFilter(q, AppName(), formName(), languageId_);
    q.addBindValue(id);
    if (!q.exec()) {
        warn(QStringLiteral("dialog title %1 of %2").arg(id).arg(formName()), q);
        return {};
    }
    return q.next() ? q.value(0).toString() : QString();
}

QStringList TLanguage::GetLanguageList() const {
    QStringList list;
    if (!isOpen()) return list;
    QSqlQuery q(conn_->db());
    // Only Component_Table is read, so a language with dialog rows alone is not listed. Ids are
    // decimal strings; no order is requested.
    if (!q.exec(QStringLiteral("Select DISTINCT LanguageID From Component_Table"))) {
        warn(QStringLiteral("language list"), q);
        return list;
    }
    while (q.next())
        list << QString::number(q.value(0).toInt());
    return list;
}

bool TLanguage::SaveLanguage() {
    StderrUserPrompt fallback;
    // Uses the environment's prompt when one is set, otherwise a stderr prompt that lives only for
    // this call.
    return SaveLanguage(languageEnvironment().prompt ? *languageEnvironment().prompt : fallback);
}

bool TLanguage::SaveLanguage(UserPrompt &prompt) {
    QWidget *window = owner();
    if (!window || !isOpen()) return false;
    const QString form = formName();
    QSqlDatabase &db = conn_->db();

    QSqlQuery q(db);
    q.prepare(QStringLiteral("Select count(*) From Component_Table\n") + kRowFilter);
    bindFilter(q, AppName(), form, languageId_);
    if (!q.exec() || !q.next()) {
        warn(QStringLiteral("stored texts of %1").arg(form), q);
        return false;
    }
    const bool exists = q.value(0).toInt() > 0;
    // Releases the count query's result before the transaction begins.
    q.finish();
    // When rows already exist, the user must confirm the rebuild. Cancelling returns false with
    // nothing changed.
    if (exists &&
        !prompt.okCancel(QStringLiteral("Info"), QStringLiteral("Language exist,rebuild?"), UserPrompt::Icon::Error))
        return false;

    // All or nothing: the old rows go only when the new ones are in.
    if (!db.transaction()) return false;
    // Logs, rolls back and returns false, so a failed delete or insert leaves the earlier rows in
    // place.
    auto fail = [&](const QSqlQuery &failed) {
        warn(QStringLiteral("capture of %1").arg(form), failed);
        db.rollback();
        return false;
    };
    QSqlQuery del(db);
    del.prepare(QStringLiteral("Delete From Component_Table\n") + kRowFilter);
    bindFilter(del, AppName(), form, languageId_);
    if (!del.exec()) return fail(del);

    QSqlQuery ins(db);
    ins.prepare(
        QStringLiteral("INSERT INTO Component_Table (AppName, FormName, ComponentName, LanguageID, "
                       "ComponentClass, ComponentProperty) VALUES (?, ?, ?, ?, ?, ?)"));
    auto append = [&](const QObject *o, const QString &name, bool headersOnly) {
        const QStringList lines = capturePropertyLines(o, headersOnly);
        // An object with no captured lines gets no row. Otherwise its class name and its lines,
        // joined by CRLF, are stored.
        if (lines.isEmpty()) return true;  // nothing to translate
        ins.addBindValue(AppName());
        ins.addBindValue(form);
        ins.addBindValue(name);
        ins.addBindValue(languageId_);
        ins.addBindValue(QString::fromLatin1(o->metaObject()->className()));
        ins.addBindValue(lines.join(QStringLiteral("\r\n")));
        return ins.exec();
    };
    std::vector<QObject *> components;
    collectComponents(window, &components);
    // Components are stored in window order under their own names, then the window under its form
    // name with headersOnly set.
    for (QObject *o : components)
        if (!append(o, o->objectName(), false)) return fail(ins);
    if (!append(window, form, true)) return fail(ins);
    // A failed commit is rolled back and reported as false.
    if (!db.commit()) {
        qWarning("Language database: %s", qPrintable(db.lastError().text()));
        db.rollback();
        return false;
    }
    return true;
}

#endif

}  // namespace pardova
