/*
 * Runs the operators window over two pieces. OperatorListModel reads the list with
 * OperatorListQuery and keeps its own column titles. TOperator_Form moves between Browse, Edit and
 * Insert: in Browse each row change reads the stored operator into loaded_ and shows it. Save goes
 * to AddOperator or UpdateOperator, Delete goes to DeleteOperator, and the last two compare
 * against loaded_. A refusal is shown, and when the row changed or vanished elsewhere the list is
 * read again. After each successful change the list is read again and the affected row is
 * selected; showCurrent acts only in Browse, so every path back sets Browse first.
 */
#include "gui/operators/OperatorForm.h"

#include <QComboBox>
#include <QDateTime>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>

#include "UserPrompt.h"
#include "app/core/Database.h"
#include "app/operators/Operators.h"
#include "ui_OperatorForm.h"

namespace pardova {

// The built-in titles, one per column in column order; setHeaderData replaces them one by one.
OperatorListModel::OperatorListModel(QObject *parent)
    : QSqlQueryModel(parent),
      titles_{QStringLiteral("所属部门"), QStringLiteral("员工编号"), QStringLiteral("员工姓名"),
              QStringLiteral("登记时间")} {}

// Without dm the rows stay as they were. A DbError empties the model. titles_ live in this class,
// so the titles stay whatever clear() or a new query does to the base model's own headers.
void OperatorListModel::refresh() {
    if (!dm) return;
    try {
        setQuery(OperatorListQuery());
    } catch (const DbError &) {
        clear();  // no list: the window shows none, as an unreadable table always did
    }
}

QVariant OperatorListModel::data(const QModelIndex &index, int role) const {
    const QVariant value = QSqlQueryModel::data(index, role);
    // Only the displayed text of the time column is reformatted; other roles, other columns and
    // null values pass through as read.
    if (role != Qt::DisplayRole || index.column() != TimeColumn || value.isNull()) return value;
    const QDateTime time = value.toDateTime();
    // A valid date-time is shown in the short format of the default QLocale. A value that does not
    // convert to a valid QDateTime is shown as read.
    return time.isValid() ? QLocale().toString(time, QLocale::ShortFormat) : value;
}

QVariant OperatorListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Horizontal display titles for sections 0 to 3 come from titles_; the vertical header, other
    // roles and other sections go to QSqlQueryModel.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < titles_.size())
        return titles_.at(section);
    return QSqlQueryModel::headerData(section, orientation, role);
}

bool OperatorListModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role) {
    // Both DisplayRole and EditRole are accepted, since EditRole is the default role of a
    // setHeaderData call. headerDataChanged makes the view repaint the title.
    if (orientation == Qt::Horizontal && (role == Qt::DisplayRole || role == Qt::EditRole) && section >= 0 &&
        section < titles_.size()) {
        titles_[section] = value.toString();
        Q_EMIT headerDataChanged(orientation, section, section);
        return true;
    }
    return QSqlQueryModel::setHeaderData(section, orientation, value, role);
}

// model_ is created with the dialog as its parent, which deletes it with the dialog.
TOperator_Form::TOperator_Form(QWidget *parent)
    : BaseDialog(parent), ui(std::make_unique<Ui::TOperator_Form>()), model_(new OperatorListModel(this)) {
    ui->setupUi(this);
    model_->refresh();
    ui->Operator_DBGrid->setModel(model_);
    ui->Operator_DBGrid->setColumnWidth(OperatorListModel::BranchColumn, 80);
    ui->Operator_DBGrid->setColumnWidth(OperatorListModel::IdColumn, 59);
    ui->Operator_DBGrid->setColumnWidth(OperatorListModel::StafferColumn, 70);
    ui->Operator_DBGrid->resizeColumnToContents(OperatorListModel::TimeColumn);

    connect(ui->AddandPost_BT, &QPushButton::clicked, this, &TOperator_Form::AddandPost_BTClick);
    connect(ui->EditandCancel_Bt, &QPushButton::clicked, this, &TOperator_Form::EditandCancel_BtClick);
    connect(ui->Delete_Bt, &QPushButton::clicked, this, &TOperator_Form::Delete_BtClick);
    connect(ui->Exit_Bt, &QPushButton::clicked, this, &TOperator_Form::close);
    connect(ui->Code_DBEdit, &QLineEdit::textChanged, this, &TOperator_Form::Code_DBEditChange);
    // QAbstractItemView::setModel creates a new selection model, so this connect has to follow the
    // setModel call above.
    connect(ui->Operator_DBGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TOperator_Form::showCurrent);
    // Typing into a field starts editing the row, as in any data-bound form.
    for (QLineEdit *edit : {ui->Branch_DBEdit, ui->Staffer_DBEdit, ui->Code_DBEdit, ui->Pass_DBEdit})
        connect(edit, &QLineEdit::textEdited, this, &TOperator_Form::startEditing);
    // activated, like textEdited, fires only on the operator's own action. The setText and
    // setCurrentIndex calls in showCurrent therefore never switch the window to Edit.
    connect(ui->DBLookupComboBox1, &QComboBox::activated, this, &TOperator_Form::startEditing);
    // FormCreate runs after every connect, so the first selection made by refresh already reaches
    // showCurrent.
    FormCreate();
}

TOperator_Form::~TOperator_Form() = default;

void TOperator_Form::FormCreate() {
    initLanguage();
    // The group names come from the database, after any stored texts of the list.
    fillGroups();
    // An empty ID selects the fallback row 0 when the list has rows; with no rows nothing is
    // selected and the fields are cleared.
    refresh(QString());
    // Each column as wide as its title in the operator's language and its contents.
    ui->Operator_DBGrid->resizeColumnsToContents();
}

// The box is cleared first so that a repeated call does not list the groups twice. Each item
// carries the group's id as its data: showCurrent finds it with findData, and post reads it back
// with currentData.
void TOperator_Form::fillGroups() {
    ui->DBLookupComboBox1->clear();
    if (!dm) return;
    try {
        for (const OperatorGroup &g : OperatorGroups())
            ui->DBLookupComboBox1->addItem(g.name, g.id);
    } catch (const DbError &) {
        // no groups to choose from: the list stays empty
    }
}

// Picks the row to select after the list is read again. With selectId "B7" stored in row 2, row 2
// is chosen; the loop runs to the end, so the last exact (case-sensitive) match wins. With no
// match the fallback is clamped to the last row: a fallback of 5 with 3 rows gives row 2. An empty
// list gives -1, so nothing is selected.
void TOperator_Form::refresh(const QString &selectId, int fallbackRow) {
    model_->refresh();
    int row = -1;
    for (int r = 0; r < model_->rowCount() && !selectId.isEmpty(); ++r)
        if (model_->index(r, OperatorListModel::IdColumn).data().toString() == selectId) row = r;
    if (row < 0) row = qMin(fallbackRow, model_->rowCount() - 1);
    if (row >= 0) {
        // setCurrentIndex can fire currentRowChanged and so showCurrent. The direct call below
        // covers the cases where the current row did not change or no row exists.
        ui->Operator_DBGrid->setCurrentIndex(model_->index(row, OperatorListModel::IdColumn));
        ui->Operator_DBGrid->selectRow(row);
    }
    showCurrent();
}

// Empty when the grid has no current index, which the edit and start-editing paths treat as "no
// row to edit".
QString TOperator_Form::currentId() const {
    const QModelIndex current = ui->Operator_DBGrid->currentIndex();
    if (!current.isValid()) return {};
    return model_->index(current.row(), OperatorListModel::IdColumn).data().toString();
}

void TOperator_Form::showCurrent() {
    // Outside Browse a row change must not overwrite what the operator is typing, so cancel, post
    // and showRefusal set Browse before they reload.
    if (state_ != DsState::Browse) return;
    // Read again from the database each time, so loaded_ is the stored state that UpdateOperator
    // and DeleteOperator compare against.
    loaded_ = FindOperator(currentId());
    const auto &record = loaded_;
    ui->Branch_DBEdit->setText(record ? record->branch : QString());
    ui->Staffer_DBEdit->setText(record ? record->staffer : QString());
    // The password field is always emptied: a stored password is never shown, and an empty field
    // on save keeps the current one.
    ui->Pass_DBEdit->clear();
    // findData gives -1 when the record's group is not in the box, which leaves the box with no
    // group shown.
    ui->DBLookupComboBox1->setCurrentIndex(record ? ui->DBLookupComboBox1->findData(record->groupId) : -1);
    ui->Code_DBEdit->setText(record ? record->id : QString());
    // Runs after the ID is set, so the seed-operator lock matches the row just shown.
    Code_DBEditChange();
    // Comes after Code_DBEditChange, which may have enabled Delete; with no record there is
    // nothing to delete.
    if (!record) ui->Delete_Bt->setEnabled(false);
}

// A missing translation gives an empty message, and then the built-in text is used.
QString TOperator_Form::buttonText(int n, const char *builtIn) const {
    const QString text = message(n);
    return text.isEmpty() ? QString::fromUtf8(builtIn) : text;
}

void TOperator_Form::Operator_DsStateChange() {
    if (state_ == DsState::Browse) {
        ui->AddandPost_BT->setText(buttonText(MsgAdd, "添加"));
        ui->EditandCancel_Bt->setText(buttonText(MsgEdit, "编辑"));
    } else {
        ui->AddandPost_BT->setText(buttonText(MsgSave, "保存"));
        ui->EditandCancel_Bt->setText(buttonText(MsgCancel, "取消"));
    }
    // The list stays on the row being edited until it is saved or cancelled.
    ui->Operator_DBGrid->setEnabled(state_ == DsState::Browse);
}

void TOperator_Form::setState(DsState state) {
    // Setting the same state again neither relabels the buttons nor touches the grid.
    if (state_ == state) return;
    state_ = state;
    Operator_DsStateChange();
}

void TOperator_Form::startEditing() {
    // Only the first edit on an existing row switches to Edit. In Edit or Insert, or with no
    // current row, typing changes nothing here.
    if (state_ == DsState::Browse && !currentId().isEmpty()) setState(DsState::Edit);
}

void TOperator_Form::Code_DBEditChange() {
    // The stored seed operator is locked; an ID being typed for a new row never locks the field
    // under the operator's fingers (the logic refuses a second SYSTEM anyway).
    const bool open =
        state_ == DsState::Insert || !IsSystemOperator(ui->Code_DBEdit->text()) || !IsSystemOperator(currentId());
    // Examples: in Browse on the SYSTEM row with "SYSTEM" in the field, both checks are true, so
    // open is false and the ID, group and Delete are locked. In Insert everything stays open.
    // Editing another row stays open even when "SYSTEM" is typed, because currentId is not the
    // seed operator.
    ui->Code_DBEdit->setEnabled(open);
    ui->DBLookupComboBox1->setEnabled(open);
    ui->Delete_Bt->setEnabled(open);
}

void TOperator_Form::AddandPost_BTClick() {
    if (state_ == DsState::Browse) {
        setState(DsState::Insert);
        ui->Branch_DBEdit->clear();
        ui->Staffer_DBEdit->clear();
        ui->Pass_DBEdit->clear();
        ui->Code_DBEdit->clear();
        // A new operator starts in the group with the fewest rights, the last one.
        ui->DBLookupComboBox1->setCurrentIndex(ui->DBLookupComboBox1->count() - 1);
        Code_DBEditChange();
        ui->Branch_DBEdit->setFocus();
        return;
    }
    // On failure the state is kept, so the typed values remain for correction.
    post();
}

void TOperator_Form::EditandCancel_BtClick() {
    if (state_ == DsState::Browse) {
        // Edit needs a current row; with an empty list the button does nothing.
        if (currentId().isEmpty()) return;
        setState(DsState::Edit);
        ui->Branch_DBEdit->setFocus();
        return;
    }
    // In Edit or Insert this button is Cancel.
    cancel();
}

void TOperator_Form::cancel() {
    setState(DsState::Browse);
    // State goes to Browse first, because showCurrent reloads only in Browse; the typed values are
    // replaced by the stored record.
    showCurrent();
}

bool TOperator_Form::post() {
    OperatorRecord record;
    record.id = ui->Code_DBEdit->text();
    record.branch = ui->Branch_DBEdit->text();
    record.staffer = ui->Staffer_DBEdit->text();
    // -1 when no group is chosen, for example when the box is empty.
    record.groupId = ui->DBLookupComboBox1->currentData().isValid() ? ui->DBLookupComboBox1->currentData().toInt() : -1;
    const QString password = ui->Pass_DBEdit->text();
    // Insert adds a new operator. Edit updates against loaded_. Edit with no record loaded is
    // refused as NotFound here, without a database call.
    const OperatorResult result = state_ == DsState::Insert ? AddOperator(record, password)
                                  : loaded_                 ? UpdateOperator(*loaded_, record, password)
                                                            : OperatorResult{OperatorError::NotFound, {}, {}};
    if (!result.ok()) {
        showRefusal(result);
        return false;
    }
    // Browse is set before refresh so that showCurrent reloads the saved row, which is looked up
    // by its trimmed ID. If no row matches, the fallback row 0 is used.
    setState(DsState::Browse);
    refresh(record.id.trimmed());
    return true;
}

void TOperator_Form::Delete_BtClick() {
    // The confirmation is asked even for an unsaved new row.
    if (!windowPrompt().okCancel(message(MsgDeleteCaption), message(MsgDeleteQuestion), UserPrompt::Icon::Error))
        return;
    if (state_ == DsState::Insert) {
        // The new row was never stored: deleting it drops what was typed.
        cancel();
        return;
    }
    const QModelIndex current = ui->Operator_DBGrid->currentIndex();
    // The row number is kept so that the row taking the deleted one's place is selected. Deleting
    // row 4 of 6 selects the new row 4; deleting row 4 of 5 gives qMin(4, 3) = 3, the new last
    // row.
    const int row = current.isValid() ? current.row() : 0;
    // With no record loaded this is refused as NotFound without a database call.
    const OperatorResult result = loaded_ ? DeleteOperator(*loaded_) : OperatorResult{OperatorError::NotFound, {}, {}};
    if (!result.ok()) {
        showRefusal(result);
        return;
    }
    setState(DsState::Browse);
    refresh(QString(), row);
}

void TOperator_Form::showRefusal(const OperatorResult &result) {
    QString text;
    switch (result.error) {
        case OperatorError::None:
            return;
        case OperatorError::SystemProtected:
            text = message(MsgSystemProtected);
            break;
        case OperatorError::IdRequired:
            text = message(MsgIdRequired);
            break;
        case OperatorError::PasswordRequired:
            // A new operator needs one; an edit gave blanks where it could have left the field empty.
            text = message(state_ == DsState::Insert ? MsgPasswordRequired : MsgPasswordBlank);
            break;
        case OperatorError::DuplicateId:
            text = message(MsgDuplicateId);
            break;
        case OperatorError::NotFound:
            text = message(MsgNotFound);
            break;
        case OperatorError::ChangedElsewhere: {
            QStringList titles;
            for (const QString &column : result.changedColumns) {
                // Several column names can give the same title (every unlisted column maps to the
                // time title), so each title is kept once.
                const QString title = columnTitle(column);
                if (!titles.contains(title)) titles << title;
            }
            // The titles are joined in the window's locale, for example "Branch, Staffer and
            // Group" in English.
            text = FillMessage(message(MsgChangedElsewhere), {locale().createSeparatedList(titles)});
            break;
        }
        case OperatorError::NoRight:
            text = message(MsgNoRight);
            break;
        case OperatorError::HashFailed:
        case OperatorError::DatabaseError:
            text = message(MsgNotSaved);
            break;
    }
    const bool elsewhere = result.error == OperatorError::ChangedElsewhere || result.error == OperatorError::NotFound;
    // The database's detail is added only to refusals of this window's own input. For NotFound and
    // ChangedElsewhere the text stands alone, with a warning icon.
    if (!result.detail.isEmpty() && !elsewhere) text += QStringLiteral("\n") + result.detail;
    windowPrompt().message(windowTitle(), text, elsewhere ? UserPrompt::Icon::Warning : UserPrompt::Icon::Error);
    if (!elsewhere) return;
    // What the window holds is no longer what is stored: the list and the row as they are now
    // (what was typed is dropped, the operator having been told).
    const QModelIndex current = ui->Operator_DBGrid->currentIndex();
    // The same operator is selected again when it still exists. After a deletion elsewhere it is
    // not found, and the old row number, clamped, is used instead.
    const QString id = loaded_ ? loaded_->id : QString();
    // Browse first, so the refresh below reloads loaded_ and the fields.
    setState(DsState::Browse);
    refresh(id, current.isValid() ? current.row() : 0);
}

QString TOperator_Form::columnTitle(const QString &column) const {
    // Database column names are matched case-insensitively and named by their field's label
    // through FieldTitle; for example "GroupID" gives the group label. Any other name gets the
    // grid's time-column title.
    const std::pair<const char *, QLabel *> labels[] = {{"ID", ui->Code_Label},
                                                        {"branch", ui->Branch_Label},
                                                        {"staffer", ui->Staffer_Label},
                                                        {"groupid", ui->Group_Label}};
    for (const auto &[name, label] : labels)
        if (column.compare(QLatin1StringView(name), Qt::CaseInsensitive) == 0) return FieldTitle(label->text());
    return model_->headerData(OperatorListModel::TimeColumn, Qt::Horizontal).toString();
}

}  // namespace pardova
