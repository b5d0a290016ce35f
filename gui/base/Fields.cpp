#include "gui/base/Fields.h"

#include <QDateEdit>
#include <QHeaderView>
#include <QLocale>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <algorithm>

namespace pardova {

void ShowLongDates(QDateEdit *edit) {
    ShowDates(edit, edit->locale().dateFormat(QLocale::LongFormat));
}

void ShowDates(QDateEdit *edit, const QString &format) {
    const QLocale shown = edit->locale();
    edit->setDisplayFormat(format);
    int width = 0;
    for (const QDate &d : {QDate(2026, 9, 30), QDate(2026, 12, 31), QDate(2026, 2, 28)})
        width = std::max(width, edit->fontMetrics().horizontalAdvance(shown.toString(d, edit->displayFormat())));
    // The frame, the arrows and the calendar button beside the text.
    edit->setMinimumWidth(width + 48);
}

void WidenToTheList(QWidget *window, QTableView *grid) {
    int columns = grid->verticalHeader()->isVisible() ? grid->verticalHeader()->width() : 0;
    for (int c = 0; c < grid->model()->columnCount(); ++c)
        columns += grid->columnWidth(c);
    const int scrollBar = grid->verticalScrollBar()->isVisible() ? grid->verticalScrollBar()->width() : 0;
    const int missing = columns + 2 * grid->frameWidth() + scrollBar - grid->width();
    if (missing <= 0) return;
    int wanted = window->width() + missing;
    if (const QScreen *s = window->screen()) wanted = std::min(wanted, s->availableGeometry().width());
    if (wanted > window->width()) window->resize(wanted, window->height());
}

}  // namespace pardova
