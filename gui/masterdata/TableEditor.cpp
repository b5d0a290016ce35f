/*
 * Carries out the shared master-data editing. TableEditor puts one CheckedTableModel behind a
 * read-only grid and behind a QDataWidgetMapper for the fields; FieldDelegate moves values between
 * the fields and the model, and MasterDataForm binds the buttons and turns refusals into messages.
 * A row moves through append or edit (or typing, via startEditing) into Insert or Edit. post then
 * checks the number fields, submits the mapper, stores through SubmitTable and finds the row again
 * by its key; cancel and refusals revert instead. The loading_ flag is set around every read,
 * revert and row move made by the code, so the grid's row signal and rowsInserted ignore them.
 * build must run before createForm, which uses editor_.
 */
#include "gui/masterdata/TableEditor.h"

#include <QComboBox>
#include <QDataWidgetMapper>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSqlRecord>
#include <QSqlTableModel>
#include <QTableView>

#include "app/core/Database.h"

namespace pardova {

namespace {

// Number fields carry their rule in these properties: "int" or "money", the least and the
// greatest value.
constexpr char NumberProperty[] = "pardovaNumber";
constexpr char NumberMinProperty[] = "pardovaNumberMin";
constexpr char NumberMaxProperty[] = "pardovaNumberMax";

// Reads back the rule that setNumberRule stored. A field without these properties reads as whole
// numbers from 0 to 0, so every caller first checks that NumberProperty is valid.
NumberRule numberRuleOf(const QWidget *field) {
    return {field->property(NumberProperty).toString() == QLatin1StringView("money"),
            field->property(NumberMinProperty).toDouble(), field->property(NumberMaxProperty).toDouble()};
}

// The rule lives on the widget as dynamic properties, so FieldDelegate and post can find it from
// the field alone.
void setNumberRule(QWidget *field, const NumberRule &rule) {
    field->setProperty(NumberProperty, rule.money ? QStringLiteral("money") : QStringLiteral("int"));
    field->setProperty(NumberMinProperty, rule.min);
    field->setProperty(NumberMaxProperty, rule.max);
}

}  // namespace

// Reads in the C locale, so the decimal mark is always '.', whatever the operator's locale.
// Example: rule {money, 0, 1000} with " 12.5 ": it trims to "12.5", matches the money pattern,
// reads as 12.5, lies within range and comes back as a double. "1e3" and "12.345" fail the pattern
// and come back as nullopt.
std::optional<QVariant> ParseNumber(const QString &typed, const NumberRule &rule) {
    const QString text = typed.trimmed();
    // An engaged but null QVariant means no value, which the delegate stores as NULL; an empty
    // optional means refused.
    if (text.isEmpty()) return QVariant();
    // Digits only (a sign for whole numbers, two decimals for money): nothing is read into what
    // was typed, no exponent, no thousands separator.
    static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]{1,18}$"));
    // Money carries no sign, so the pattern refuses a negative amount even when rule.min is below
    // zero.
    static const QRegularExpression money(QStringLiteral("^[0-9]{1,15}([.][0-9]{1,2})?$"));
    if (!(rule.money ? money : whole).match(text).hasMatch()) return std::nullopt;
    bool ok = false;
    const double value = QLocale::c().toDouble(text, &ok);
    // The range is checked on the double. A whole number is then read from the text itself by
    // toLongLong instead of being taken from the double.
    if (!ok || value < rule.min || value > rule.max) return std::nullopt;
    if (rule.money) return QVariant(value);
    return QVariant(text.toLongLong());
}

void FieldDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const {
    const QVariant value = index.data(Qt::EditRole);
    if (auto *combo = qobject_cast<QComboBox *>(editor)) {
        // Combo items are found by their data, not their text. A null value, or a value that no
        // item carries, gives index -1, which shows no choice.
        int at = value.isNull() ? -1 : combo->findData(value.toInt());
        combo->setCurrentIndex(at);
        return;
    }
    // Only line edits marked as number fields are handled here; other line edits go to the base
    // delegate.
    if (auto *edit = qobject_cast<QLineEdit *>(editor); edit && editor->property(NumberProperty).isValid()) {
        if (value.isNull() || value.toString().isEmpty()) {
            edit->clear();
        } else if (editor->property(NumberProperty).toString() == QLatin1StringView("money")) {
            // Money is shown with two decimals: 12.5 shows as "12.50". QString::number writes '.',
            // which ParseNumber reads back.
            edit->setText(QString::number(value.toDouble(), 'f', 2));
        } else {
            edit->setText(QString::number(value.toLongLong()));
        }
        return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
}

void FieldDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const {
    if (auto *combo = qobject_cast<QComboBox *>(editor)) {
        // When no item is chosen, NULL is stored rather than an empty or zero value.
        model->setData(index, combo->currentIndex() < 0 ? QVariant() : combo->currentData());
        return;
    }
    if (auto *edit = qobject_cast<QLineEdit *>(editor); edit && editor->property(NumberProperty).isValid()) {
        // The editor checked the field before the row is saved: what reaches here is a number.
        const std::optional<QVariant> value = ParseNumber(edit->text(), numberRuleOf(editor));
        // A refused text would become NULL here. That is why post runs ParseNumber over every
        // number field before it submits the mapper.
        model->setData(index, value.value_or(QVariant()));
        return;
    }
    if (auto *edit = qobject_cast<QLineEdit *>(editor)) {
        // An empty text field stores no value, as a data-bound field did.
        model->setData(index, edit->text().isEmpty() ? QVariant() : QVariant(edit->text()));
        return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
}

// The grid and the mapper share the model. The grid only chooses rows; the fields edit the
// mapper's current row, which reaches the model only when post submits.
TableEditor::TableEditor(CheckedTableModel *model, QTableView *grid, const QString &keyColumn, bool identityKey,
                         QObject *parent)
    : QObject(parent),
      model_(model),
      grid_(grid),
      mapper_(new QDataWidgetMapper(this)),
      keyColumn_(keyColumn),
      identityKey_(identityKey) {
    mapper_->setModel(model_);
    mapper_->setItemDelegate(new FieldDelegate(mapper_));
    // With manual submit, typed values stay in the fields until post, so cancel can drop them by
    // reverting the model.
    mapper_->setSubmitPolicy(QDataWidgetMapper::ManualSubmit);

    grid_->setModel(model_);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    // Cells are never edited in the grid; all editing goes through the mapped fields.
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->verticalHeader()->setDefaultSectionSize(grid_->fontMetrics().height() + 6);
    grid_->verticalHeader()->hide();
    grid_->installEventFilter(this);
    // Only a row change while browsing moves the fields. While editing, the grid is disabled;
    // during loading_, setCurrentRow moves the mapper itself.
    connect(grid_->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex &current) {
        if (state_ == DsState::Browse && !loading_) mapper_->setCurrentIndex(current.row());
    });
    // The window's primeInsert fills the new record first. Each column still null is then marked
    // as not generated, so the insert leaves it out.
    connect(model_, &QSqlTableModel::primeInsert, this, [this](int, QSqlRecord &record) {
        if (primeInsert) primeInsert(record);
        // Values given here are stored with the row.
        for (int i = 0; i < record.count(); ++i)
            record.setGenerated(i, !record.isNull(i));
    });
    // Rows read from the database arrive as inserted rows too; only new, unsaved rows count.
    connect(model_, &QSqlTableModel::rowsInserted, this, [this](const QModelIndex &, int first) {
        // Reading the table also inserts rows into the model. Checking loading_ and the new row's
        // dirty flag keeps those rows from emitting rowInserted.
        if (!loading_ && model_->isDirty(model_->index(first, 0))) Q_EMIT rowInserted();
    });
}

int TableEditor::column(const QString &name) const {
    return model_->fieldIndex(name);
}

int TableEditor::currentRow() const {
    const int row = mapper_->currentIndex();
    // The mapper can point past the end after rows were removed or reverted; such an index counts
    // as no row (-1).
    return row >= 0 && row < model_->rowCount() ? row : -1;
}

// Editing starts on textEdited or activated, which fire only on the user's input. Values that the
// mapper or setCurrentRow put into a field do not start it.
void TableEditor::addField(QWidget *field, const QString &columnName) {
    mapper_->addMapping(field, column(columnName));
    fields_.push_back(field);
    if (auto *edit = qobject_cast<QLineEdit *>(field)) {
        connect(edit, &QLineEdit::textEdited, this, &TableEditor::startEditing);
    } else if (auto *combo = qobject_cast<QComboBox *>(field)) {
        connect(combo, &QComboBox::activated, this, &TableEditor::startEditing);
    }
}

// Every column is hidden first, and then the listed ones are shown. A name the model lacks
// (fieldIndex -1) is skipped. moveSection puts each listed column at the next visual place, so the
// grid follows the list's order, not the table's.
void TableEditor::showColumns(const std::vector<GridColumn> &columns) {
    for (int c = 0; c < model_->columnCount(); ++c)
        grid_->setColumnHidden(c, true);
    int visual = 0;
    for (const GridColumn &g : columns) {
        const int c = column(QString::fromLatin1(g.name));
        if (c < 0) continue;
        model_->setHeaderData(c, Qt::Horizontal, g.title);
        grid_->setColumnHidden(c, false);
        grid_->horizontalHeader()->moveSection(grid_->horizontalHeader()->visualIndex(c), visual++);
        if (g.width > 0) grid_->setColumnWidth(c, g.width);
    }
    grid_->horizontalHeader()->setStretchLastSection(true);
}

// A width the column was already given is kept when it is larger, and needed_ keeps the smaller
// width that fitWidth may shrink to. Example: given 80, contents 60, a title of 50 plus two
// average characters (14) plus 8 makes 72; wanted is 72, so the column stays 80.
void TableEditor::fitColumns() {
    // A column is at least as wide as its title in the operator's language and its widest value
    // (the last one takes what room is left).
    QHeaderView *header = grid_->horizontalHeader();
    for (int c = 0; c < model_->columnCount(); ++c) {
        if (grid_->isColumnHidden(c)) continue;
        const QString title = model_->headerData(c, Qt::Horizontal).toString();
        const int given = header->sectionSize(c);
        grid_->resizeColumnToContents(c);
        const int wanted = qMax(header->sectionSize(c), header->fontMetrics().horizontalAdvance(title) +
                                                            2 * header->fontMetrics().averageCharWidth() + 8);
        needed_[c] = wanted;
        grid_->setColumnWidth(c, qMax(given, wanted));
    }
    fitWidth();
}

void TableEditor::readAgain() {
    // loading_ silences the row and insert handlers while the table is read. fetchMore runs until
    // the end, because select may read only the first batch, and reselect and tellRefusal search
    // every row.
    loading_ = true;
    model_->revertAll();
    model_->select();
    while (model_->canFetchMore())
        model_->fetchMore();
    loading_ = false;
}

void TableEditor::open() {
    // The table object may have been left open by an earlier window: show the rows as they are now.
    readAgain();
    // Browse is set before the first row is made current, so the fields follow the grid from then
    // on.
    setState(DsState::Browse);
    setCurrentRow(0);
}

void TableEditor::setCurrentRow(int row) {
    // A row past the end is clamped to the last row. On an empty table this gives -1, the no-row
    // case.
    if (row >= model_->rowCount()) row = model_->rowCount() - 1;
    loading_ = true;
    if (row < 0) {
        grid_->setCurrentIndex({});
        mapper_->setCurrentIndex(-1);
        // No row: the fields show nothing.
        for (QWidget *w : fields_) {
            if (auto *e = qobject_cast<QLineEdit *>(w)) e->clear();
            if (auto *c = qobject_cast<QComboBox *>(w)) c->setCurrentIndex(-1);
        }
    } else {
        // The current index goes into the first visible column, because showColumns may have
        // hidden column 0.
        int visible = 0;
        while (visible < model_->columnCount() && grid_->isColumnHidden(visible))
            ++visible;
        grid_->setCurrentIndex(model_->index(row, visible));
        grid_->selectRow(row);
        mapper_->setCurrentIndex(row);
    }
    loading_ = false;
}

void TableEditor::setState(DsState state) {
    state_ = state;
    // The grid is usable only while browsing, so the current row cannot change under a row being
    // edited.
    grid_->setEnabled(state == DsState::Browse);
    Q_EMIT stateChanged();
}

void TableEditor::startEditing() {
    // Typing while browsing an existing row starts Edit. In Insert, or with no row, typing changes
    // nothing.
    if (state_ == DsState::Browse && currentRow() >= 0) setState(DsState::Edit);
}

// Returns false while a row is being edited or inserted, or when the model refuses the insert.
// primeInsert runs inside insertRow.
bool TableEditor::append() {
    if (editing()) return false;
    const int row = model_->rowCount();
    if (!model_->insertRow(row)) return false;
    // Whoever watches inserted rows may have dropped it again.
    if (model_->rowCount() <= row) return false;
    // state_ becomes Insert before setCurrentRow, so the grid's row handler (Browse only) leaves
    // the mapper alone. setState then signals the buttons.
    state_ = DsState::Insert;
    setCurrentRow(row);
    setState(DsState::Insert);
    return true;
}

bool TableEditor::edit() {
    if (editing() || currentRow() < 0) return false;
    setState(DsState::Edit);
    return true;
}

QVariant TableEditor::keyOf(int row) const {
    return model_->data(model_->index(row, column(keyColumn_)), Qt::EditRole);
}

// Finds the saved row again by comparing keys as text. A key still null is found, when the
// database numbers rows, as the row with the highest key; otherwise the first row is made current.
// Example: keys 3, 9 and 5 with a null key give row 1.
void TableEditor::reselect(const QVariant &key) {
    loading_ = true;
    while (model_->canFetchMore())
        model_->fetchMore();
    loading_ = false;
    int found = -1;
    long long highest = 0;
    for (int r = 0; r < model_->rowCount(); ++r) {
        const QVariant k = keyOf(r);
        if (!key.isNull() && k.toString() == key.toString()) found = r;
        if (key.isNull() && identityKey_ && (found < 0 || k.toLongLong() > highest)) {
            found = r;
            highest = k.toLongLong();
        }
    }
    setCurrentRow(found >= 0 ? found : 0);
}

// The number fields are checked before the mapper is submitted, because setModelData would store a
// refused text as NULL.
bool TableEditor::post() {
    if (!editing()) return true;
    for (QWidget *field : fields_) {
        auto *edit = qobject_cast<QLineEdit *>(field);
        if (!edit || !field->property(NumberProperty).isValid()) continue;
        const NumberRule rule = numberRuleOf(field);
        if (!ParseNumber(edit->text(), rule)) {
            Q_EMIT numberRefused(field, edit->text(), rule);
            return false;
        }
    }
    const int row = currentRow();
    // Taken before submit, so the key it holds does not come from the submitted fields. If it is
    // empty, tellRefusal gets no key.
    const QSqlRecord asRead = model_->recordAsRead(row);
    mapper_->submit();
    // The key is read after submit, so a typed key is the one reselect looks for.
    const QVariant key = row >= 0 ? keyOf(row) : QVariant();
    loading_ = true;
    std::optional<DbError> refusal;
    try {
        // A refusal is kept and handled only after loading_ is cleared, so that tellRefusal reads
        // the table again with the flags as usual.
        SubmitTable(model_);
    } catch (const DbError &e) {
        refusal = e;
    }
    loading_ = false;
    if (refusal) {
        tellRefusal(*refusal, asRead.isEmpty() ? QVariant() : asRead.value(keyColumn_), row);
        return false;
    }
    // Browse is set before reselect so that its row change counts as browsing. setState then
    // enables the grid and signals once.
    state_ = DsState::Browse;
    reselect(key);
    setState(DsState::Browse);
    return true;
}

// revertAll drops every pending change, including an unsaved inserted row. The old row index is
// then clamped: cancelling a new row at index 5 in a five-row table makes row 4 current.
void TableEditor::cancel() {
    const int row = currentRow();
    loading_ = true;
    model_->revertAll();
    loading_ = false;
    state_ = DsState::Browse;
    setCurrentRow(row);
    setState(DsState::Browse);
}

bool TableEditor::removeCurrent() {
    // A new row that was never stored is only dropped; nothing is deleted in the database.
    if (state_ == DsState::Insert) {
        cancel();
        return true;
    }
    // A pending edit is dropped first, so SubmitTable stores the delete alone.
    if (state_ == DsState::Edit) cancel();
    const int row = currentRow();
    if (row < 0) return false;
    const QVariant key = keyOf(row);
    loading_ = true;
    std::optional<DbError> refusal;
    if (!model_->removeRow(row)) {
        refusal = DbError(model_->lastError());
    } else {
        try {
            SubmitTable(model_);
        } catch (const DbError &e) {
            refusal = e;
        }
    }
    // After a failed delete, the revert brings the row back. Either way, the model is read to its
    // end before the old index is made current (clamped when the last row went).
    if (refusal) model_->revertAll();
    while (model_->canFetchMore())
        model_->fetchMore();
    loading_ = false;
    setCurrentRow(row);
    if (refusal) tellRefusal(*refusal, key, row);
    return !refusal;
}

// The window is told first. The table is then read again only for a row changed elsewhere, or
// while editing with nothing left pending in the model. Any other refusal returns at once and
// keeps the row in editing as typed.
void TableEditor::tellRefusal(const DbError &error, const QVariant &key, int row) {
    Q_EMIT refused(error);
    // A row changed elsewhere, or a save whose unit failed after the table object let go of the
    // change: what the window holds is no longer what is stored.
    if (error.kind() != RefusalKind::ChangedElsewhere && (state_ == DsState::Browse || model_->isDirty())) return;
    readAgain();
    state_ = DsState::Browse;
    int found = -1;
    for (int r = 0; r < model_->rowCount() && !key.isNull(); ++r)
        if (keyOf(r).toString() == key.toString()) found = r;
    setCurrentRow(found >= 0 ? found : row);
    setState(DsState::Browse);
}

void TableEditor::enableGridInsertKey() {
    insertKey_ = true;
}

// Example: visible widths of 100, 300 and 80 (480 in total) in a viewport 400 wide: the 300 column
// gives up 80 and becomes 220, but never less than its needed_ width.
void TableEditor::fitWidth() {
    // Columns wider than the grid give up room from the widest one, down to what its title and
    // values need (then the grid scrolls: nothing is cut).
    QHeaderView *header = grid_->horizontalHeader();
    int total = 0, widest = -1;
    for (int c = 0; c < model_->columnCount(); ++c) {
        if (grid_->isColumnHidden(c)) continue;
        total += header->sectionSize(c);
        if (widest < 0 || header->sectionSize(c) > header->sectionSize(widest)) widest = c;
    }
    const int room = grid_->viewport()->width();
    if (widest < 0 || room <= 0 || total <= room) return;
    const QString title = model_->headerData(widest, Qt::Horizontal).toString();
    const int least = needed_.value(
        widest, header->fontMetrics().horizontalAdvance(title) + 2 * header->fontMetrics().averageCharWidth() + 8);
    grid_->setColumnWidth(widest, qMax(least, header->sectionSize(widest) - (total - room)));
}

bool TableEditor::eventFilter(QObject *watched, QEvent *event) {
    // Resizing the grid may change its room, so the widths are fitted again.
    if (watched == grid_ && event->type() == QEvent::Resize) fitWidth();
    // The rows' values can be measured once the grid shows them.
    if (watched == grid_ && event->type() == QEvent::Show && !shownOnce_) {
        shownOnce_ = true;
        fitColumns();
    }
    // The grid's own insert key adds a row, as a data grid does.
    if (watched == grid_ && insertKey_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Insert && !editing()) {
        // The key is used up even when append refuses, so the grid does nothing else with it.
        append();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

namespace {

// The delete question's caption, as the windows always had it.
const QString DeleteCaption = QStringLiteral("MBWT");

}  // namespace

// ---- The window around it ----

MasterDataForm::MasterDataForm(QWidget *parent) : BaseDialog(parent) {}

// The number rules are set before the fields are bound, so the delegate treats them as number
// fields from the first value shown. open and showColumns come before addField, which looks the
// column names up in the model.
void MasterDataForm::build(TableEditor *editor, const std::vector<TableEditor::GridColumn> &columns,
                           const std::vector<Field> &fields, Buttons buttons, Captions captions) {
    // Number fields: checked when the row is saved, stored as numbers (see FieldDelegate).
    for (const Field &f : fields) {
        if (f.number) setNumberRule(f.widget, *f.number);
    }
    editor->open();
    editor->showColumns(columns);
    for (const Field &f : fields)
        editor->addField(f.widget, QString::fromLatin1(f.column));
    editor_ = editor;
    buttons_ = buttons;
    captions_ = captions;
    connect(buttons_.addPost, &QPushButton::clicked, this, &MasterDataForm::AddandPost_BtClick);
    connect(buttons_.editCancel, &QPushButton::clicked, this, &MasterDataForm::EditandCancel_BtClick);
    connect(buttons_.remove, &QPushButton::clicked, this, &MasterDataForm::Delete_BtClick);
    // Close only accepts the dialog; done drops a row still being edited.
    connect(buttons_.close, &QPushButton::clicked, this, &QDialog::accept);
    connect(editor_, &TableEditor::stateChanged, this, &MasterDataForm::dsStateChange);
    connect(editor_, &TableEditor::refused, this, &MasterDataForm::showRefusal);
    connect(editor_, &TableEditor::numberRefused, this, &MasterDataForm::showNumberRefusal);
}

void MasterDataForm::createForm() {
    initLanguage();
    editor_->fitColumns();
    editor_->setCurrentRow(0);
    dsStateChange();
}

void MasterDataForm::dsStateChange() {
    // A message that the window's texts leave empty falls back to the built-in caption.
    auto text = [this](int n, const char *builtIn) {
        const QString t = message(n);
        return t.isEmpty() ? QString::fromUtf8(builtIn) : t;
    };
    if (editor_->editing()) {
        buttons_.addPost->setText(text(MsgSave, captions_.save));
        buttons_.editCancel->setText(text(MsgCancel, captions_.cancel));
    } else {
        buttons_.addPost->setText(text(MsgAdd, captions_.add));
        buttons_.editCancel->setText(text(MsgEdit, captions_.edit));
    }
}

void MasterDataForm::AddandPost_BtClick() {
    if (!editor_->editing()) {
        beforeAppend();
        if (editor_->append()) afterAppend();
        return;
    }
    if (!checkBeforePost()) return;
    editor_->post();
}

void MasterDataForm::EditandCancel_BtClick() {
    if (!editor_->editing())
        editor_->edit();
    else
        editor_->cancel();
}

// A row changed elsewhere gets its own message. Every other kind maps to the window's message
// numbers, with Other and ConnectionLost sharing m.other.
void MasterDataForm::showRefusal(const DbError &error) {
    const RefusalMessages m = refusalMessages();
    if (error.kind() == RefusalKind::ChangedElsewhere) {
        showChangedElsewhere(error);
        return;
    }
    int n = m.other;
    switch (error.kind()) {
        case RefusalKind::Duplicate:
            n = m.duplicate;
            break;
        case RefusalKind::InUse:
            n = m.inUse;
            break;
        case RefusalKind::MissingValue:
            n = m.missing;
            break;
        case RefusalKind::Other:
        case RefusalKind::ConnectionLost:
        case RefusalKind::ChangedElsewhere:
            break;
    }
    QString text = message(n);
    const QString reason = error.reason();
    // The database's reason becomes its own paragraph, put into each %s of the reason message when
    // that message exists, or shown alone otherwise.
    if (!reason.isEmpty()) {
        QString line = message(m.reason);
        line = line.isEmpty() ? reason : line.replace(QStringLiteral("%s"), reason);
        text = text.isEmpty() ? line : text + QStringLiteral("\n\n") + line;
    }
    windowPrompt().message(windowTitle(), text, UserPrompt::Icon::Error);
}

void MasterDataForm::showChangedElsewhere(const DbError &error) {
    const RefusalMessages m = refusalMessages();
    QString text;
    if (error.rowDeleted()) {
        text = message(m.deletedElsewhere);
        if (text.isEmpty())
            text = QStringLiteral("Another desk deleted this row since you opened it. Nothing was saved.");
    } else {
        QStringList titles;
        // Column names become the titles the operator sees, each title once: two columns with the
        // same title are named once.
        for (const QString &column : error.changedColumns()) {
            const QString title = columnTitle(column);
            if (!titles.contains(title)) titles << title;
        }
        text = message(m.changedElsewhere);
        if (text.isEmpty())
            text = QStringLiteral(
                "Another desk changed this row since you opened it: %s. Nothing was saved; the window now shows "
                "the row as stored.");
        // createSeparatedList joins the titles as the window's locale writes a list.
        text = FillMessage(text, {locale().createSeparatedList(titles)});
    }
    windowPrompt().message(windowTitle(), text, UserPrompt::Icon::Warning);
}

QString MasterDataForm::columnTitle(const QString &column) const {
    const QSqlTableModel *model = editor_->model();
    const int c = editor_->column(column);
    // A name the model does not have is shown as it is.
    if (c < 0) return column;
    const QString title = model->headerData(c, Qt::Horizontal).toString();
    if (!editor_->grid()->isColumnHidden(c)) return title;
    // For a hidden column, the title comes from the label whose buddy is the field bound to that
    // column.
    if (QWidget *field = editor_->mapper()->mappedWidgetAt(c)) {
        for (const QLabel *label : findChildren<QLabel *>())
            if (label->buddy() == field) return FieldTitle(label->text());
    }
    return title;
}

void MasterDataForm::showNumberRefusal(QWidget *field, const QString &text, const NumberRule &rule) {
    QString line = message(numberMessage());
    if (line.isEmpty()) line = QStringLiteral("%s is not a number from %s to %s.");
    const QLocale c = QLocale::c();
    // The range is written in the C locale, with two decimals for money and none for whole
    // numbers, for example "0.00" and "1000.00".
    line = FillMessage(line, {text.trimmed(), c.toString(rule.min, 'f', rule.money ? 2 : 0),
                              c.toString(rule.max, 'f', rule.money ? 2 : 0)});
    windowPrompt().message(windowTitle(), line, UserPrompt::Icon::Error);
    // Focus goes back to the refused field so it can be corrected.
    field->setFocus();
}

bool MasterDataForm::askDelete(UserPrompt::Icon icon) {
    return windowPrompt().okCancel(DeleteCaption,
                                   message(MsgDeleteQuestion) + QStringLiteral("\n\n") + message(MsgDeleteNote), icon);
}

// The pending change is dropped before FormClose, whichever way the window closes. editor_ stays
// null when build never ran.
void MasterDataForm::done(int result) {
    if (editor_ && editor_->editing()) editor_->cancel();
    FormClose();
    BaseDialog::done(result);
}

}  // namespace pardova
