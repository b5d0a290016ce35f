/*
 * Reads the translators' text files into TextSource's per-language, per-window maps, writes them
 * out as JSON seed rows for the component and dialog tables, and reads such rows back from a
 * database to print them in the text-file form. parse works line by line as a state machine: a
 * language line picks the target language, a [section] picks a window or the unit section, and a
 * control line opens a run of "| " property lines. quoted is built so that parse's unquote
 * restores the original value.
 */
#include "TextSource.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include "LanguageDb.h"

namespace pardova {

namespace {

// The value after '=' is trimmed before the quotes come off, so "  x  " written in quotes keeps
// its inner blanks, while a lone '"' is kept as it is.
QString unquote(const QString &v) {
    QString t = v.trimmed();
    if (t.size() >= 2 && t.startsWith(u'"') && t.endsWith(u'"')) return t.mid(1, t.size() - 2);
    return t;
}

}  // namespace

bool TextSource::parse(const QString &text, const QString &fileName, QString *error) {
    // Numbers are digit runs only, so a negative number makes the line unreadable instead of
    // reaching the range checks.
    static const QRegularExpression numbered(QStringLiteral("^(message|title|unit)\\s+(\\d+)\\s*=(.*)$"));
    static const QRegularExpression control(QStringLiteral("^control\\s+(\\S+)\\s+(\\S+)\\s*$"));
    static const QRegularExpression language(QStringLiteral("^language\\s+(\\d+)\\s*$"));
    static const QRegularExpression section(QStringLiteral("^\\[([^\\]]+)\\]\\s*$"));

    const QStringList lines = splitMessageLines(text);
    SourceLanguage *lang = nullptr;
    QString window;
    bool mestral = false;
    SourceControl *ctl = nullptr;
    auto fail = [&](int lineNo, const QString &what) {
        *error = QStringLiteral("%1:%2: %3").arg(fileName).arg(lineNo).arg(what);
        return false;
    };
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const int lineNo = int(i) + 1;
        const QString raw = lines.at(i);
        // Property lines are recognized before trimming because their content after "| " is kept
        // exactly; a bare "|" gives an empty property line.
        if (raw.startsWith(QStringLiteral("| ")) || raw == QStringLiteral("|")) {
            if (!ctl) return fail(lineNo, QStringLiteral("a property line outside a control"));
            ctl->lines << raw.mid(2);
            continue;
        }
        const QString line = raw.trimmed();
        // Blank and comment lines continue before ctl is cleared, so they may sit inside a
        // control's property lines without ending them.
        if (line.isEmpty() || line.startsWith(u'#')) continue;
        // Any other line ends the current control; ctl points into the window's vector and is
        // dropped before the next push_back can move it.
        ctl = nullptr;
        QRegularExpressionMatch m;
        if ((m = language.match(line)).hasMatch()) {
            // A language number seen again, in the same file or another, continues the same
            // SourceLanguage, and the window must then be named anew.
            lang = &languages[m.captured(1).toInt()];
            lang->languageId = m.captured(1).toInt();
            window.clear();
            mestral = false;
            continue;
        }
        if (!lang) return fail(lineNo, QStringLiteral("no \"language\" line before the texts"));
        if ((m = section.match(line)).hasMatch()) {
            window = m.captured(1).trimmed();
            mestral = window == QStringLiteral("Mestral");
            // Indexing creates the window, so a section with no lines still exists as an empty
            // window.
            if (!mestral) lang->windows[window];
            continue;
        }
        if (window.isEmpty()) return fail(lineNo, QStringLiteral("no [window] before the texts"));
        if ((m = numbered.match(line)).hasMatch()) {
            const QString kind = m.captured(1);
            bool ok = false;
            const int n = m.captured(2).toInt(&ok);
            const QString value = unquote(m.captured(3));
            if (mestral != (kind == QStringLiteral("unit")))
                return fail(lineNo,
                            QStringLiteral("\"unit\" lines belong to [Mestral], messages and titles to windows"));
            if (kind == QStringLiteral("message")) {
                if (!ok || n > 255) return fail(lineNo, QStringLiteral("message numbers run from 0 to 255"));
                if (lang->windows[window].messages.contains(n))
                    return fail(lineNo, QStringLiteral("message %1 given twice").arg(n));
                lang->windows[window].messages[n] = value;
            } else if (kind == QStringLiteral("title")) {
                if (lang->windows[window].titles.contains(n))
                    return fail(lineNo, QStringLiteral("title %1 given twice").arg(n));
                lang->windows[window].titles[n] = value;
            } else {
                // The limit counts UTF-8 bytes because GetUnitStr hands out a text behind a single
                // length byte.
                if (value.toUtf8().size() > 255)
                    return fail(lineNo, QStringLiteral("a unit text holds at most 255 bytes"));
                lang->units[n] = value;
            }
            continue;
        }
        // Under [Mestral] a control line is refused and falls through to the error below.
        if ((m = control.match(line)).hasMatch() && !mestral) {
            auto &controls = lang->windows[window].controls;
            for (const auto &c : controls)
                if (c.name == m.captured(1)) return fail(lineNo, QStringLiteral("control %1 given twice").arg(c.name));
            controls.push_back({m.captured(1), m.captured(2), {}});
            ctl = &controls.back();
            continue;
        }
        return fail(lineNo, QStringLiteral("cannot read this line"));
    }
    return true;
}

bool TextSource::parseFile(const QString &path, QString *error) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1: %2").arg(path, f.errorString());
        return false;
    }
    return parse(QString::fromUtf8(f.readAll()), path, error);
}

QString messageListText(const QMap<int, QString> &messages) {
    if (messages.isEmpty()) return {};
    QStringList lines(messages.lastKey() + 1);
    for (auto it = messages.begin(); it != messages.end(); ++it)
        lines[it.key()] = it.value();
    return lines.join(QStringLiteral("\r\n"));
}

// Rows are numbered from 1 across all languages in language-number order, then window-name order,
// then the order the controls were given. Each row holds id, product name, window, control,
// language, class, and the property lines joined with CR LF.
QByteArray TextSource::componentSeed() const {
    QJsonArray rows;
    int id = 0;
    const QString app = QString::fromUtf16(kProductName);
    for (const SourceLanguage &lang : languages)
        for (auto w = lang.windows.begin(); w != lang.windows.end(); ++w)
            for (const SourceControl &c : w->controls)
                rows.append(QJsonArray{++id, app, w.key(), c.name, lang.languageId, c.className,
                                       c.lines.join(QStringLiteral("\r\n"))});
    return QJsonDocument(rows).toJson(QJsonDocument::Indented);
}

QByteArray TextSource::dialogSeed() const {
    QJsonArray rows;
    int id = 0;
    const QString app = QString::fromUtf16(kProductName);
    for (const SourceLanguage &lang : languages)
        for (auto w = lang.windows.begin(); w != lang.windows.end(); ++w) {
            const QString list = messageListText(w->messages);
            // A window with messages but no titles gets one row with dialog id 0 and an empty
            // title, and a window with neither gets no row.
            if (w->titles.isEmpty()) {
                if (!w->messages.isEmpty())
                    rows.append(QJsonArray{++id, app, w.key(), 0, lang.languageId, QString(), list});
                continue;
            }
            // Every row carries the whole message list, so the list is the same whichever row
            // is read last.
            for (auto t = w->titles.begin(); t != w->titles.end(); ++t)
                rows.append(QJsonArray{++id, app, w.key(), t.key(), lang.languageId, t.value(), list});
        }
    return QJsonDocument(rows).toJson(QJsonDocument::Indented);
}

// Adds the product's Component_Table and Dialog_Table rows for one language to out, ordered by ID
// so controls keep their stored order. On a query failure it stops with the driver's error text,
// and rows read before that stay in out.
bool readLanguageRows(QSqlDatabase &db, int languageId, SourceLanguage *out, QString *error) {
    out->languageId = languageId;
    QSqlQuery q(db);
    q.prepare(
        QStringLiteral("SELECT FormName, ComponentName, ComponentClass, ComponentProperty FROM Component_Table "
                       "WHERE AppName=? COLLATE NOCASE AND LanguageID=? ORDER BY ID"));
    q.addBindValue(QString::fromUtf16(kProductName));
    q.addBindValue(languageId);
    if (!q.exec()) {
        *error = q.lastError().text();
        return false;
    }
    while (q.next()) {
        auto &controls = out->windows[q.value(0).toString()].controls;
        QString cls = q.value(2).toString();
        // An empty class becomes "-" so that the printed control line still has the two fields
        // parse requires.
        controls.push_back({q.value(1).toString(), cls.isEmpty() ? QStringLiteral("-") : cls,
                            splitMessageLines(q.value(3).toString())});
    }
    QSqlQuery d(db);
    d.prepare(
        QStringLiteral("SELECT FormName, DialogID, Title, MessageStr FROM Dialog_Table "
                       "WHERE AppName=? COLLATE NOCASE AND LanguageID=? ORDER BY ID"));
    d.addBindValue(QString::fromUtf16(kProductName));
    d.addBindValue(languageId);
    if (!d.exec()) {
        *error = d.lastError().text();
        return false;
    }
    while (d.next()) {
        SourceWindow &w = out->windows[d.value(0).toString()];
        const QString title = d.value(2).toString();
        // A row with id 0 and an empty title, as dialogSeed writes for a window without titles,
        // adds no title.
        if (!title.isEmpty() || d.value(1).toInt() != 0) w.titles[d.value(1).toInt()] = title;
        w.messages.clear();  // the last row read gives the list
        const QStringList lines = splitMessageLines(d.value(3).toString());
        for (qsizetype i = 0; i < lines.size() && i <= 255; ++i)
            if (!lines.at(i).isEmpty()) w.messages[int(i)] = lines.at(i);
    }
    return true;
}

namespace {

// Quotes are added when the value has outer blanks or is itself wrapped in quotes, so "x" with its
// quotes is written with a second pair and unquote returns it with one pair. Any other value, the
// empty one included, is written bare.
QString quoted(const QString &v) {
    if (v != v.trimmed() || (v.size() >= 2 && v.startsWith(u'"') && v.endsWith(u'"'))) return u'"' + v + u'"';
    return v;
}

}  // namespace

// Output follows parse's grammar: the language line, the [Mestral] units if there are any, then
// each window in name order with its messages, titles and controls. Sections are set apart by
// empty lines, and the whole text ends with a newline.
QString formatLanguage(const SourceLanguage &language) {
    QStringList out;
    out << QStringLiteral("language %1").arg(language.languageId);
    if (!language.units.isEmpty()) {
        out << QString() << QStringLiteral("[Mestral]");
        for (auto it = language.units.begin(); it != language.units.end(); ++it)
            out << QStringLiteral("unit %1 = %2").arg(it.key()).arg(quoted(it.value()));
    }
    for (auto w = language.windows.begin(); w != language.windows.end(); ++w) {
        out << QString() << u'[' + w.key() + u']';
        for (auto it = w->messages.begin(); it != w->messages.end(); ++it)
            out << QStringLiteral("message %1 = %2").arg(it.key()).arg(quoted(it.value()));
        for (auto it = w->titles.begin(); it != w->titles.end(); ++it)
            out << QStringLiteral("title %1 = %2").arg(it.key()).arg(quoted(it.value()));
        for (const SourceControl &c : w->controls) {
            out << QStringLiteral("control %1 %2").arg(c.name, c.className);
            for (const QString &line : c.lines)
                out << QStringLiteral("| ") + line;
        }
    }
    return out.join(u'\n') + u'\n';
}

}  // namespace pardova
