// The property lines of a control: how its texts are stored in Component_Table.
//
// One line per stored property, in the order of the object's Qt properties (base classes
// first), each "name:value":
//   text property     "text:Log on"                      (windowTitle, title, text, toolTip,
//                                                         statusTip, whatsThis, placeholderText,
//                                                         prefix, suffix, specialValueText)
//   string list       "items:QStringList", then one line per string: ten spaces, the index
//                      from 0, a colon and the string     (combo box and list-widget items,
//                                                         QStringList properties such as a
//                                                         radio group's items)
//   collection        "columns:QHeaderView" / "tabs:QTabBar", then one line per item: three
//                      spaces, the index, a colon and the caption (column titles of table and
//                      tree views, tab captions)
// Only texts that are not empty are stored. A line break inside a text is stored as "\n".
//
// Loading walks the lines: a line without a colon, a name the object lacks, or a name that
// contains "NAME" in upper case (objectName, accessibleName, ...) is skipped. A string list
// is replaced only when exactly as many item lines are stored as it has strings; a collection
// takes as many captions as both sides have. Item lines always belong to the line above
// them, so the lines after a list or collection are applied too.
#pragma once

#include <QString>
#include <QStringList>

class QObject;

namespace pardova {

// headersOnly: the row of the window itself, whose lists and collections are stored without
// their item lines.
QStringList capturePropertyLines(const QObject *object, bool headersOnly = false);
void applyPropertyLines(QObject *object, const QStringList &lines);

// Every text a control shows, as captured (item lines included): for checks over whole windows.
struct ShownText {
    QString property;  // "text", "items", "columns", ...
    int index;         // item index, -1 for a text property
    QString text;
};
QList<ShownText> shownTexts(const QObject *object);

}  // namespace pardova
