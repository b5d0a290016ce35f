/*
 * Builds and checks the SQLite language database that the translation components read. Every
 * opened file gets its own named connection, either through LanguageConnection or, for the
 * read-only check in LanguageDbProblem, through a connection that is removed again before
 * returning. CheckLanguageDb is the start-up path. It asks LanguageDbProblem whether an existing
 * file is readable and moves an unreadable one aside with its journal files. It then creates both
 * tables and fills each one from its JSON seed file. Filling goes through readSeed, rowValues and
 * fillTable, so that one bad row leaves its table empty rather than half filled.
 */
#include "LanguageDb.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <atomic>
#include <utility>

#include "UserPrompt.h"

namespace pardova {

namespace {

// Connection names are one list for the whole process, but the program and the report library
// each carry their own copy of this code: the counter's address tells the copies apart.
QString nextConnectionName() {
    // The counter is shared by every connection this copy opens, so two live connections never get
    // the same name; the first name ends in "_1".
    static std::atomic<int> counter{0};
    // Qt keeps connections in one process-wide list keyed by name, so a repeated name would
    // replace a connection that is still in use.
    return QStringLiteral("pardova_language_%1_%2").arg(quintptr(&counter), 0, 16).arg(++counter);
}

QString joinLines(std::initializer_list<const char16_t *> lines) {
    QStringList parts;
    for (const char16_t *l : lines)
        parts << QString::fromUtf16(l);
    // SQLite treats the CR LF between the joined lines as plain whitespace, so the statement reads
    // as one line.
    return parts.join(u"\r\n");
}

bool exec(QSqlDatabase &db, const QString &sql, QString *error) {
    QSqlQuery q(db);
    if (q.exec(sql)) return true;
    // Only a failure writes the error, and callers may pass a null pointer when they do not need
    // the text.
    if (error) *error = q.lastError().text();
    return false;
}

// A small meta table with the schema version, so that a later version can migrate the file.
bool writeMeta(QSqlDatabase &db, QString *error) {
    if (!exec(db, QStringLiteral("CREATE TABLE IF NOT EXISTS pardova_meta (name varchar(50) PRIMARY KEY, value Text)"),
              error))
        return false;
    QSqlQuery q(db);
    // INSERT OR REPLACE on the primary key lets both table-creating functions call this on the
    // same file and still leave one schema_version row.
    q.prepare(QStringLiteral("INSERT OR REPLACE INTO pardova_meta (name, value) VALUES (?, ?)"));
    q.addBindValue(QStringLiteral("schema_version"));
    q.addBindValue(QStringLiteral("1"));
    if (q.exec()) return true;
    if (error) *error = q.lastError().text();
    return false;
}

bool createIndex(QSqlDatabase &db, const QString &table, QString *error) {
    // Table "Component_Table" gets the index "Component_Table_Lookup" on the columns the lookups
    // filter by.
    return exec(db,
                QStringLiteral("CREATE INDEX IF NOT EXISTS %1_Lookup ON %1 (AppName, FormName, LanguageID)").arg(table),
                error);
}

// The seed file as an array of rows. Errors name the file.
bool readSeed(const QString &path, QJsonArray *rows, QString *error) {
    QFile f(path);
    // An empty path is reported as "not found" rather than passed to QFile. The error pointer must
    // not be null here, unlike exec.
    if (path.isEmpty() || !f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("Cannot open the file %1: %2")
                     .arg(path, path.isEmpty() ? QStringLiteral("not found") : f.errorString());
        return false;
    }
    QJsonParseError pe;
    QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &pe);
    if (pe.error != QJsonParseError::NoError) {
        *error = QStringLiteral("The file %1 is damaged: %2 at offset %3").arg(path, pe.errorString()).arg(pe.offset);
        return false;
    }
    // Valid JSON whose top level is an object or a scalar is rejected, because each element must
    // be one row.
    if (!doc.isArray()) {
        *error = QStringLiteral("The file %1 is damaged: it does not hold an array of rows").arg(path);
        return false;
    }
    *rows = doc.array();
    return true;
}

enum class Col { Text, NullableText, Integer };

// Checks one row against the table's columns (the first, the file's ID, is not copied) and
// gives the values from the second column on.
bool rowValues(const QJsonValue &row, const std::vector<Col> &cols, int rowNo, const QString &path,
               QVariantList *values, QString *error) {
    auto fail = [&](const QString &what) {
        *error = QStringLiteral("The file %1 is damaged: row %2 %3").arg(path).arg(rowNo).arg(what);
        return false;
    };
    if (!row.isArray()) return fail(QStringLiteral("is not an array"));
    QJsonArray a = row.toArray();
    // A Component_Table row needs 7 entries, which are the ID plus its 6 columns; an array of 6 is
    // reported as "has 6 columns instead of 7".
    if (a.size() != qsizetype(cols.size()) + 1)
        return fail(QStringLiteral("has %1 columns instead of %2").arg(a.size()).arg(cols.size() + 1));
    values->clear();
    for (size_t i = 0; i < cols.size(); ++i) {
        QJsonValue v = a.at(qsizetype(i) + 1);
        switch (cols[i]) {
            case Col::Integer: {
                // The default 0.5 is not a whole number, so a value that is not a number could
                // never pass the integer test. For example, 1033 passes and is stored as int 1033,
                // while 1033.5, or 3000000000 (above the int range), fails.
                double d = v.toDouble(0.5);
                if (!v.isDouble() || d != double(qint64(d)) || d < -2147483648.0 || d > 2147483647.0)
                    return fail(QStringLiteral("column %1 is not an integer").arg(i + 2));
                values->append(int(d));
                break;
            }
            case Col::NullableText:
                if (v.isNull()) {
                    // A typed null QString variant binds as SQL NULL, which only the nullable
                    // columns allow.
                    values->append(QVariant(QMetaType::fromType<QString>()));
                    break;
                }
                [[fallthrough]];
            case Col::Text:
                if (!v.isString()) return fail(QStringLiteral("column %1 is not a text").arg(i + 2));
                // An empty text is a text, not a null (the columns that must hold one say so).
                values->append(v.toString().isNull() ? QStringLiteral("") : v.toString());
                break;
        }
    }
    return true;
}

bool fillTable(QSqlDatabase &db, const QString &insert, const std::vector<Col> &cols, const QString &seedPath,
               QString *error) {
    QJsonArray rows;
    if (!readSeed(seedPath, &rows, error)) return false;
    // All rows go in one transaction. The table itself was created before this call, so on any
    // failure it stays but holds no seed rows.
    if (!db.transaction()) {
        *error = db.lastError().text();
        return false;
    }
    QSqlQuery q(db);
    if (!q.prepare(insert)) {
        *error = q.lastError().text();
        db.rollback();
        return false;
    }
    QVariantList values;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // Row numbers in the error count from 1, matching how a person counts the rows of the
        // file.
        if (!rowValues(rows.at(i), cols, int(i) + 1, seedPath, &values, error)) {
            q.finish();
            db.rollback();
            return false;
        }
        // Binding is positional, so values must arrive in the order of the INSERT column list.
        for (qsizetype c = 0; c < values.size(); ++c)
            q.bindValue(int(c), values.at(c));
        if (!q.exec()) {
            *error = q.lastError().text();
            // finish releases the prepared statement before the rollback or commit, so no open
            // statement is left against the transaction.
            q.finish();
            db.rollback();
            return false;
        }
    }
    q.finish();
    if (!db.commit()) {
        *error = db.lastError().text();
        db.rollback();
        return false;
    }
    return true;
}

QString findSeed(const QString &home, const QString &relative, const QString &seedFolder) {
    QString inHome = QDir(home).filePath(relative);
    if (QFileInfo::exists(inHome)) return inHome;
    QString folder = seedFolder;
    // Without an explicit seed folder and without an application object, only the home folder is
    // searched.
    if (folder.isEmpty() && QCoreApplication::instance()) folder = QCoreApplication::applicationDirPath();
    if (!folder.isEmpty()) {
        QString beside = QDir(folder).filePath(relative);
        if (QFileInfo::exists(beside)) return beside;
    }
    return inHome;  // missing: the error names the file of the home folder
}

}  // namespace

LanguageConnection::LanguageConnection(const QString &path) : name_(nextConnectionName()) {
    db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
    db_.setDatabaseName(path);
    // Failure does not throw: the object stays usable, isOpen reports false and openError holds
    // the driver's text.
    if (!db_.open()) openError_ = db_.lastError().text();
}

LanguageConnection::~LanguageConnection() {
    db_.close();
    // The QSqlDatabase handle is dropped before removeDatabase, because Qt warns and keeps the
    // connection alive while any handle to it exists.
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(name_);
}

bool CreateComponentTable(QSqlDatabase &db, QString *error) {
    // The statement has no IF NOT EXISTS, so it fails on a file that already has the table. The &&
    // chain stops at the first failing step, leaving that step's text in error.
    return exec(db,
                joinLines({u"Create Table Component_Table", u"(ID INTEGER PRIMARY KEY AUTOINCREMENT,",
                           u"AppName varchar(50) not null,", u"FormName varchar(50) not null,",
                           u"ComponentName varchar(50) not null,", u"LanguageID int not null,",
                           u"ComponentClass varchar(50) null,", u"ComponentProperty Text null)"}),
                error) &&
           createIndex(db, QStringLiteral("Component_Table"), error) && writeMeta(db, error);
}

bool CreateDialogTable(QSqlDatabase &db, QString *error) {
    return exec(db,
                joinLines({u"Create Table Dialog_Table", u"(ID INTEGER PRIMARY KEY AUTOINCREMENT,",
                           u"AppName varchar(50) Not null,", u"FormName varchar(50) Not null,",
                           u"DialogID int Not null,", u"LanguageID int Not null,", u"Title varchar(255) Not null,",
                           u"MessageStr varchar(255) Not null)"}),
                error) &&
           createIndex(db, QStringLiteral("Dialog_Table"), error) && writeMeta(db, error);
}

bool BuildComponentTable(QSqlDatabase &db, const QString &seedPath, QString *error) {
    // SQLite table names ignore case, so this lowercase table is the same table the INSERT below
    // names as Component_Table.
    if (!exec(db,
              joinLines({u"Create Table component_table", u"(ID INTEGER PRIMARY KEY AUTOINCREMENT,",
                         u"appname varchar(50) not null,", u"formname varchar(50) not null,",
                         u"componentname varchar(50) not null,", u"languageid int not null,",
                         u"componentclass varchar(50) null,", u"componentproperty Text null)"}),
              error) ||
        !createIndex(db, QStringLiteral("component_table"), error) || !writeMeta(db, error))
        return false;
    return fillTable(db,
                     QStringLiteral("INSERT INTO Component_Table (AppName, FormName, ComponentName, LanguageID, "
                                    "ComponentClass, ComponentProperty) VALUES (?, ?, ?, ?, ?, ?)"),
                     {Col::Text, Col::Text, Col::Text, Col::Integer, Col::NullableText, Col::NullableText}, seedPath,
                     error);
}

bool BuildDialogTable(QSqlDatabase &db, const QString &seedPath, QString *error) {
    if (!exec(db,
              joinLines({u"Create Table dialog_table", u"(ID INTEGER PRIMARY KEY AUTOINCREMENT,",
                         u"appname varchar(50) Not null,", u"formname varchar(50) Not null,", u"dialogid int Not null,",
                         u"languageid int Not null,", u"title varchar(255) Not null,", u"messagestr Text not null)"}),
              error) ||
        !createIndex(db, QStringLiteral("dialog_table"), error))
        return false;
    return fillTable(db,
                     QStringLiteral("INSERT INTO Dialog_Table (AppName, FormName, DialogID, LanguageID, Title, "
                                    "MessageStr) VALUES (?, ?, ?, ?, ?, ?)"),
                     {Col::Text, Col::Text, Col::Integer, Col::Integer, Col::Text, Col::Text}, seedPath, error);
}

QString LanguageDbProblem(const QString &path) {
    const QFileInfo info(path);
    // A directory or a missing path is caught here, before SQLite could create an empty database
    // at that path.
    if (!info.isFile()) return QStringLiteral("it is not a file");
    if (info.size() == 0) return QStringLiteral("it is empty (0 bytes)");
    auto words = [](const QSqlError &e) {
        const QString t = e.databaseText().trimmed();
        // The driver's own message is preferred, and Qt's combined text is used when the driver
        // gives none.
        return t.isEmpty() ? e.text().trimmed() : t;
    };
    const QString name = nextConnectionName();
    QString problem;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        // Read only: looking must not change the file. A file another connection holds locked
        // (a window capture storing its texts) is an SQLite database in use: it is not waited for
        // and is taken as it is.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=0"));
        if (!db.open()) {
            problem = QStringLiteral("it cannot be opened (%1)").arg(words(db.lastError()));
        } else {
            // The file is small: every page of it is checked.
            QSqlQuery q(db);
            if (!q.exec(QStringLiteral("PRAGMA quick_check"))) {
                bool isCode = false;
                // The low byte of an extended SQLite result code is its primary code, so extended
                // busy or locked codes also match.
                const int code = q.lastError().nativeErrorCode().toInt(&isCode) & 0xff;
                const bool busy = isCode && (code == 5 || code == 6);  // SQLITE_BUSY, SQLITE_LOCKED
                // A busy or locked file leaves problem empty, so the caller takes it as readable
                // and leaves it in place.
                if (!busy) {
                    problem = QStringLiteral("it is not a readable SQLite database (%1)").arg(words(q.lastError()));
                }
            } else {
                QStringList answer;
                // A healthy file answers with exactly one row, "ok". At most three damage lines
                // are kept for the message.
                while (answer.size() < 3 && q.next())
                    answer << q.value(0).toString().simplified();
                if (answer != QStringList{QStringLiteral("ok")}) {
                    problem = QStringLiteral("it is damaged (%1)").arg(answer.join(QStringLiteral("; ")));
                }
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return problem;
}

namespace {

// "<path>.damaged-<date>-<time>", with a number added when that name is taken.
QString damagedName(const QString &path) {
    const QString base =
        path + QStringLiteral(".damaged-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    QString name = base;
    // A second rename within the same second gets "-2" appended, then "-3", and so on until the
    // name is free.
    for (int n = 2; QFileInfo::exists(name); ++n)
        name = base + QStringLiteral("-%1").arg(n);
    return name;
}

}  // namespace

bool CheckLanguageDb(const QString &home, UserPrompt &prompt, const QString &seedFolder) {
    const QString path = QDir(home).filePath(languageDbRelativePath());
    QString kept, problem;
    if (QFileInfo::exists(path)) {
        problem = LanguageDbProblem(path);
        // A readable file returns true at once, so no seed file is read and no table is touched.
        if (problem.isEmpty()) return true;
    }

    auto report = [&](const QString &error) {
        QString text = QStringLiteral("Create language database error!\n") + error;
        // After the old file has been moved aside, every later failure also says where it was
        // kept.
        if (!kept.isEmpty()) {
            text += QStringLiteral("\nThe old file %1 could not be read (%2); it is kept as %3.")
                        .arg(QDir::toNativeSeparators(path), problem, QDir::toNativeSeparators(kept));
        }
        prompt.message(QStringLiteral("Info"), text, UserPrompt::Icon::Error);
        return false;
    };

    if (!problem.isEmpty()) {
        // The file that cannot be read is kept beside the new one, with the journal files SQLite
        // may have left (they belong to it and must not be applied to the new file).
        const QString aside = damagedName(path);
        if (!QFile::rename(path, aside)) {
            prompt.message(QStringLiteral("Info"),
                           QStringLiteral("Create language database error!\nThe file %1 cannot be read (%2) and "
                                          "cannot be moved aside to build it again.")
                               .arg(QDir::toNativeSeparators(path), problem),
                           UserPrompt::Icon::Error);
            return false;
        }
        kept = aside;
        for (const char *suffix : {"-journal", "-wal", "-shm"}) {
            const QString side = path + QLatin1String(suffix);
            // A failed rename of a journal file is not reported, and only the main file's rename
            // decides the outcome.
            if (QFileInfo::exists(side)) QFile::rename(side, kept + QLatin1String(suffix));
        }
    }

    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return report(QStringLiteral("Cannot create the folder %1").arg(QFileInfo(path).absolutePath()));

    {
        // The scope closes the connection before the warning is shown, so the new file is complete
        // on disk while the operator reads it.
        LanguageConnection conn(path);
        if (!conn.isOpen()) return report(conn.openError());
        QString error;
        // The dialog table is only attempted after the component table was built and filled.
        if (!BuildComponentTable(conn.db(), findSeed(home, componentSeedRelativePath(), seedFolder), &error))
            return report(error);
        if (!BuildDialogTable(conn.db(), findSeed(home, dialogSeedRelativePath(), seedFolder), &error))
            return report(error);
    }
    // This point is reached only after both tables were built, so the warning comes after a
    // successful rebuild and never after a failure.
    if (!kept.isEmpty()) {
        prompt.message(QStringLiteral("Info"),
                       QStringLiteral("The language database %1 could not be read (%2). It was built again from the "
                                      "seed files; the old file is kept as %3.")
                           .arg(QDir::toNativeSeparators(path), problem, QDir::toNativeSeparators(kept)),
                       UserPrompt::Icon::Warning);
    }
    return true;
}

QStringList splitMessageLines(const QString &text) {
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        QChar c = text.at(i);
        if (c != u'\r' && c != u'\n') continue;
        lines << text.mid(start, i - start);
        // CR LF counts as one break, so "a\r\nb" gives two lines while "a\r\rb" gives "a", an
        // empty line and "b".
        if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n') ++i;
        start = i + 1;
    }
    // A final break adds no empty line, so "a\nb\n" gives "a" and "b", and an empty text gives an
    // empty list.
    if (start < n) lines << text.mid(start);
    return lines;
}

}  // namespace pardova
