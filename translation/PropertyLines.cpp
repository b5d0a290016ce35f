/*
 * Turns a Qt object's visible texts into "name:value" lines and writes such lines back onto an
 * object. captureEntries walks the object's class chain from QObject down and collects three kinds
 * of entry: writable string properties with caption names, writable QStringList "items"
 * properties, and the lists and collections from pseudos() that Qt keeps outside its properties.
 * capturePropertyLines and shownTexts format those same entries in two ways. applyPropertyLines
 * reads lines back by grouping each header with the indented item lines under it, then matching
 * its name first against pseudos() and then against the object's meta-properties.
 */
#include "PropertyLines.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMetaProperty>
#include <QTabWidget>
#include <QTableView>
#include <QTreeView>
#include <array>
#include <functional>
#include <vector>

namespace pardova {

namespace {

// Text entries carry one value. List and Collection entries carry items and differ only in indent
// width and in how strictly applyPropertyLines matches their count.
enum class Kind { None, Text, List, Collection };

// Only writable QString properties with one of these exact names are captured as texts, and the
// name comparison is case-sensitive.
const std::array<QLatin1StringView, 10> kTextProperties = {
    QLatin1StringView("windowTitle"),     QLatin1StringView("title"),     QLatin1StringView("text"),
    QLatin1StringView("toolTip"),         QLatin1StringView("statusTip"), QLatin1StringView("whatsThis"),
    QLatin1StringView("placeholderText"), QLatin1StringView("prefix"),    QLatin1StringView("suffix"),
    QLatin1StringView("specialValueText")};

// Lists and collections that Qt keeps outside its properties, named like properties.
struct Pseudo {
    // Capture matches this exactly against each class of the chain, while applying matches it by
    // inheritance, so a subclass still gets the entry once.
    const QMetaObject *level;  // the class that has them
    const char *name;
    const char *className;  // written after the colon of the header line
    Kind kind;
    // count, get and set cast their object without a check, so callers must first have matched
    // level against the object's class.
    std::function<int(const QObject *)> count;
    std::function<QString(const QObject *, int)> get;
    std::function<void(QObject *, int, const QString &)> set;
};

// Only called for objects of the table and tree view classes below, so the cast to their common
// base QAbstractItemView holds.
QAbstractItemModel *viewModel(const QObject *o) {
    return static_cast<const QAbstractItemView *>(o)->model();
}

const std::vector<Pseudo> &pseudos() {
    static const std::vector<Pseudo> list = [] {
        std::vector<Pseudo> v;
        v.push_back({&QComboBox::staticMetaObject, "items", "QStringList", Kind::List,
                     [](const QObject *o) { return static_cast<const QComboBox *>(o)->count(); },
                     [](const QObject *o, int i) { return static_cast<const QComboBox *>(o)->itemText(i); },
                     [](QObject *o, int i, const QString &t) { static_cast<QComboBox *>(o)->setItemText(i, t); }});
        v.push_back({&QListWidget::staticMetaObject, "items", "QStringList", Kind::List,
                     [](const QObject *o) { return static_cast<const QListWidget *>(o)->count(); },
                     [](const QObject *o, int i) { return static_cast<const QListWidget *>(o)->item(i)->text(); },
                     [](QObject *o, int i, const QString &t) { static_cast<QListWidget *>(o)->item(i)->setText(t); }});
        v.push_back({&QTabWidget::staticMetaObject, "tabs", "QTabBar", Kind::Collection,
                     [](const QObject *o) { return static_cast<const QTabWidget *>(o)->count(); },
                     [](const QObject *o, int i) { return static_cast<const QTabWidget *>(o)->tabText(i); },
                     [](QObject *o, int i, const QString &t) { static_cast<QTabWidget *>(o)->setTabText(i, t); }});
        // Column headers are read and written through the view's model, so one entry serves both
        // view classes; without a model the count is 0 and no header is touched.
        auto columns = [](const QMetaObject *level) {
            return Pseudo{level,
                          "columns",
                          "QHeaderView",
                          Kind::Collection,
                          [](const QObject *o) {
                              auto *m = viewModel(o);
                              return m ? m->columnCount() : 0;
                          },
                          [](const QObject *o, int i) {
                              return viewModel(o)->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString();
                          },
                          [](QObject *o, int i, const QString &t) {
                              viewModel(o)->setHeaderData(i, Qt::Horizontal, t, Qt::DisplayRole);
                          }};
        };
        v.push_back(columns(&QTableView::staticMetaObject));
        v.push_back(columns(&QTreeView::staticMetaObject));
        return v;
    }();
    return list;
}

// The first entry whose name matches and whose class the object inherits wins, so on a QComboBox
// or QListWidget "items" resolves here and not to a real property.
const Pseudo *findPseudo(const QObject *o, const QString &name) {
    for (const Pseudo &p : pseudos())
        if (name == QLatin1StringView(p.name) && o->metaObject()->inherits(p.level)) return &p;
    return nullptr;
}

bool isTextPropertyName(const char *name) {
    QLatin1StringView n(name);
    for (auto t : kTextProperties)
        if (n == t) return true;
    return false;
}

// Qt's own derivation of an action's tool tip from its text.
QString strippedActionText(QString s) {
    // "&Open..." becomes "&Open" here and "Open" after the loop below.
    s.remove(QStringLiteral("..."));
    // Each '&' is dropped, but "&&" skips its second '&' before the removal and so keeps one:
    // "A&&B" gives "A&B".
    for (qsizetype i = 0; i < s.size();) {
        ++i;
        if (s.at(i - 1) != u'&') continue;
        if (i < s.size() && s.at(i) == u'&') ++i;
        s.remove(i - 1, 1);
    }
    return s.trimmed();
}

// True, with *value set, when p is a caption worth storing: a writable QString named in
// kTextProperties, not empty, and not a value Qt derives by itself.
bool storedText(const QObject *o, const QMetaProperty &p, QString *value) {
    if (p.metaType().id() != QMetaType::QString || !p.isWritable() || !isTextPropertyName(p.name())) return false;
    QLatin1StringView name(p.name());
    if (name == QLatin1StringView("text") && qobject_cast<const QLineEdit *>(o)) return false;  // data, not a caption
    *value = p.read(o).toString();
    if (value->isEmpty()) return false;
    // An action with text "&Save..." and tool tip "Save" has the derived tip, which is therefore
    // not stored.
    if (name == QLatin1StringView("toolTip")) {
        if (auto *a = qobject_cast<const QAction *>(o); a && *value == strippedActionText(a->text())) return false;
    }
    return true;
}

// CR LF and lone CR first become LF, then each LF becomes a backslash and an n, so a multi-line
// text is stored as one line.
QString escapeText(QString s) {
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(u'\r', u'\n');
    s.replace(QStringLiteral("\n"), QStringLiteral("\\n"));
    return s;
}

// Reverses escapeText; line breaks come back as LF only.
QString unescapeText(QString s) {
    return s.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
}

struct Entry {
    QString name;
    Kind kind;
    QString className;
    QString value;      // text property
    QStringList items;  // list or collection
};

// Entries follow the class chain from the root class down. Within each class, its own properties
// from propertyOffset on come before its pseudo lists, so a QComboBox's items follow all of its
// QWidget texts.
std::vector<Entry> captureEntries(const QObject *o) {
    std::vector<const QMetaObject *> chain;
    for (const QMetaObject *mo = o->metaObject(); mo; mo = mo->superClass())
        chain.insert(chain.begin(), mo);
    std::vector<Entry> entries;
    for (const QMetaObject *mo : chain) {
        for (int i = mo->propertyOffset(); i < mo->propertyCount(); ++i) {
            QMetaProperty p = mo->property(i);
            QString value;
            if (storedText(o, p, &value)) {
                entries.push_back({QLatin1StringView(p.name()), Kind::Text, {}, value, {}});
            } else if (p.metaType().id() == QMetaType::QStringList && p.isWritable() &&
                       QLatin1StringView(p.name()) == QLatin1StringView("items")) {
                // An empty list yields no entry, just as an empty text yields none.
                QStringList items = p.read(o).toStringList();
                if (!items.isEmpty())
                    entries.push_back({QStringLiteral("items"), Kind::List, QStringLiteral("QStringList"), {}, items});
            }
        }
        for (const Pseudo &ps : pseudos()) {
            if (ps.level != mo) continue;
            int n = ps.count(o);
            // Empty lists and collections, and views without a model, produce no entry.
            if (n <= 0) continue;
            QStringList items;
            for (int i = 0; i < n; ++i)
                items << ps.get(o, i);
            entries.push_back({QLatin1StringView(ps.name), ps.kind, QLatin1StringView(ps.className), {}, items});
        }
    }
    return entries;
}

// Item lines differ from headers only by a leading space; capture writes every header starting
// with its name.
bool isItemLine(const QString &line) {
    return !line.isEmpty() && line.at(0) == u' ';
}

// The index before the colon is ignored and items are applied by position. A line without a colon
// gives an empty text instead of being dropped.
QString itemText(const QString &line) {
    qsizetype c = line.indexOf(u':');
    return c < 0 ? QString() : unescapeText(line.mid(c + 1));
}

}  // namespace

// headersOnly still writes each list's "name:className" line and only leaves out its item lines. A
// combo holding Red and Green gives "items:QStringList", then "          0:Red" and "
// 1:Green".
QStringList capturePropertyLines(const QObject *object, bool headersOnly) {
    QStringList lines;
    for (const Entry &e : captureEntries(object)) {
        if (e.kind == Kind::Text) {
            lines << e.name + u':' + escapeText(e.value);
            continue;
        }
        lines << e.name + u':' + e.className;
        if (headersOnly) continue;
        const QString indent = e.kind == Kind::List ? QString(10, u' ') : QString(3, u' ');
        for (qsizetype i = 0; i < e.items.size(); ++i)
            lines << indent + QString::number(i) + u':' + escapeText(e.items.at(i));
    }
    return lines;
}

// Lines for properties the object lacks, for read-only ones and for other types are skipped
// silently, and nothing reports which lines took effect.
void applyPropertyLines(QObject *object, const QStringList &lines) {
    const QMetaObject *mo = object->metaObject();
    qsizetype i = 0;
    while (i < lines.size()) {
        const QString line = lines.at(i++);
        // The item lines that follow belong to this line, whatever becomes of it.
        qsizetype end = i;
        while (end < lines.size() && isItemLine(lines.at(end)))
            ++end;
        QStringList items;
        for (qsizetype k = i; k < end; ++k)
            items << itemText(lines.at(k));
        i = end;

        qsizetype colon = line.indexOf(u':');
        // colon <= 0 rejects lines without a colon or beginning with one; an item line can only
        // reach this point when it is the very first line.
        if (colon <= 0 || isItemLine(line)) continue;
        const QString name = line.left(colon);
        // Upper-casing first means "objectName", "accessibleName" or any name holding "name" in
        // any case is skipped.
        if (name.toUpper().contains(QStringLiteral("NAME"))) continue;

        if (const Pseudo *ps = findPseudo(object, name)) {
            int n = ps->count(object);
            if (ps->kind == Kind::List) {
                // A combo with 3 items and 2 stored item lines keeps all 3 texts unchanged.
                if (items.size() != n) continue;  // the list keeps its items
                for (int k = 0; k < n; ++k)
                    ps->set(object, k, items.at(k));
            } else {
                // A tab widget with 4 tabs and 2 stored captions renames tabs 0 and 1; any extra
                // captions are ignored.
                for (int k = 0; k < n && k < items.size(); ++k)
                    ps->set(object, k, items.at(k));
            }
            continue;
        }
        // Pseudo names have already been tried, so only real Qt properties are looked up here.
        int idx = mo->indexOfProperty(name.toLatin1().constData());
        if (idx < 0) continue;
        QMetaProperty p = mo->property(idx);
        if (!p.isWritable()) continue;
        if (p.metaType().id() == QMetaType::QString) {
            // The value is everything after the first colon, so further colons stay part of the
            // text.
            p.write(object, unescapeText(line.mid(colon + 1)));
        } else if (p.metaType().id() == QMetaType::QStringList) {
            // As with pseudo lists, the property is replaced only when the counts match; item
            // lines under a QString property are ignored.
            if (items.size() == p.read(object).toStringList().size()) p.write(object, items);
        }
    }
}

// Uses the same entries as capture, so each text listed here is one capturePropertyLines would
// store, but unescaped, with real line breaks.
QList<ShownText> shownTexts(const QObject *object) {
    QList<ShownText> out;
    for (const Entry &e : captureEntries(object)) {
        if (e.kind == Kind::Text) {
            out.append({e.name, -1, e.value});
            continue;
        }
        for (qsizetype i = 0; i < e.items.size(); ++i)
            out.append({e.name, int(i), e.items.at(i)});
    }
    return out;
}

}  // namespace pardova
