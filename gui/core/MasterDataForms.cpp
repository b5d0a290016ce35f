/*
 * The master-data windows all follow one pattern. Each constructor builds its TableEditor over a
 * table model, binds the line edits and combo boxes to columns, then calls attach, which wires the
 * four buttons and the editor's stateChanged and refused signals to MasterDataForm. Add/save and
 * edit/cancel switch on the editor's editing state, and dsStateChange relabels them from the
 * window's messages 0 to 3. Saving passes through checkBeforePost first. Every way of closing runs
 * done, which cancels an open edit and then calls FormClose, where guest groups record the chosen
 * row and rooms set RoomsChanged.
 */
#include "core/MasterDataForms.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlTableModel>
#include <QTableView>

#include "UserPrompt.h"
#include "core/Database.h"
#include "stays/CardService.h"
#include "ui_BuildingInfoForm.h"
#include "ui_GroupInfoForm.h"
#include "ui_RoomInfoForm.h"
#include "ui_RoomTypeForm.h"

namespace pardova {

namespace {

// Number fields: the delegate stores them as numbers (see FieldDelegate).
void numberField(QLineEdit *edit, const char *kind = "int") {
    // The kind is kept as a dynamic property on the widget itself, so nothing else has to stay in
    // step with the edit; without a kind the field is a whole number.
    edit->setProperty("pardovaNumber", QString::fromLatin1(kind));
}

// The delete question's caption, as the windows always had it.
const QString DeleteCaption = QStringLiteral("MBWT");

}  // namespace

// ---- The shared pattern ----

MasterDataForm::MasterDataForm(QWidget *parent) : BaseDialog(parent) {}

// Must run before FormCreate, since every later handler reads editor_ and buttons_. Close goes to
// accept, so it too ends in done and drops a pending change.
void MasterDataForm::attach(TableEditor *editor, Buttons buttons, Captions captions) {
    editor_ = editor;
    buttons_ = buttons;
    captions_ = captions;
    connect(buttons_.addPost, &QPushButton::clicked, this, &MasterDataForm::AddandPost_BtClick);
    connect(buttons_.editCancel, &QPushButton::clicked, this, &MasterDataForm::EditandCancel_BtClick);
    connect(buttons_.remove, &QPushButton::clicked, this, &MasterDataForm::Delete_BtClick);
    connect(buttons_.close, &QPushButton::clicked, this, &QDialog::accept);
    connect(editor_, &TableEditor::stateChanged, this, &MasterDataForm::dsStateChange);
    connect(editor_, &TableEditor::refused, this, &MasterDataForm::showRefusal);
}

void MasterDataForm::dsStateChange() {
    // Each caption is the window's message n, or the built-in one when the language has none; for
    // example, while editing with message 0 empty, the first button reads captions_.save.
    auto text = [this](int n, const char *builtIn) {
        const QString t = message(n);
        return t.isEmpty() ? QString::fromUtf8(builtIn) : t;
    };
    if (editor_->editing()) {
        buttons_.addPost->setText(text(0, captions_.save));
        buttons_.editCancel->setText(text(1, captions_.cancel));
    } else {
        buttons_.addPost->setText(text(2, captions_.add));
        buttons_.editCancel->setText(text(3, captions_.edit));
    }
}

// Outside editing the button adds a row: beforeAppend runs first (rooms open insertAllowed_
// there), and afterAppend runs only when append succeeds. While editing it saves, unless
// checkBeforePost refuses, which leaves the row as typed.
void MasterDataForm::AddandPost_BtClick() {
    if (!editor_->editing()) {
        beforeAppend();
        if (editor_->append()) afterAppend();
        return;
    }
    if (!checkBeforePost()) return;
    editor_->post();
}

// The second button starts editing the current row, or, while editing, discards the change.
void MasterDataForm::EditandCancel_BtClick() {
    if (!editor_->editing())
        editor_->edit();
    else
        editor_->cancel();
}

// The message number follows the refusal's class, with the window's "other" message as the
// default. For room types a duplicate gives message 6; a non-empty reason is added after an empty
// line, through message 10 with its %s replaced by the reason, or as the bare reason when message
// 10 is empty.
void MasterDataForm::showRefusal(const QSqlError &error) {
    const RefusalMessages m = refusalMessages();
    int n = m.other;
    switch (ClassifyRefusal(error)) {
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
            break;
    }
    QString text = message(n);
    const QString reason = RefusalReason(error);
    if (!reason.isEmpty()) {
        QString line = message(m.reason);
        line = line.isEmpty() ? reason : line.replace(QStringLiteral("%s"), reason);
        text = text.isEmpty() ? line : text + QStringLiteral("\n\n") + line;
    }
    // The caption is the window's own title, not a fixed text.
    windowPrompt().message(windowTitle(), text, UserPrompt::Icon::Error);
}

bool MasterDataForm::askDelete(UserPrompt::Icon icon) {
    // True only when the operator confirms; each window chooses the icon.
    return windowPrompt().okCancel(DeleteCaption, message(4) + QStringLiteral("\n\n") + message(5), icon);
}

// The close button, a double click on the groups grid and the window frame all end here, so an
// open edit is cancelled before FormClose reads the current row.
void MasterDataForm::done(int result) {
    if (editor_ && editor_->editing()) editor_->cancel();
    FormClose();
    BaseDialog::done(result);
}

// ---- Room types ----

TRoomType_Form::TRoomType_Form(QWidget *parent) : MasterDataForm(parent), ui(std::make_unique<Ui::TRoomType_Form>()) {
    // The fixed size is taken after setupUi has laid the form out, and is never below its minimum
    // size hint.
    ui->setupUi(this);
    setFixedSize(size().expandedTo(minimumSizeHint()));
    // The editor edits the data module's room type table by its ID key and is parented to the
    // window, so it is destroyed with it.
    auto *editor = new TableEditor(dm->RoomType_ado(), ui->RoomType_DBGrid, QStringLiteral("ID"), true, this);
    numberField(ui->GuestCount_DBEdit);
    numberField(ui->Price_DBEdit, "money");
    editor->open();
    // Columns are named by field, with header text and width in pixels.
    editor->showColumns({{"title", QStringLiteral("客房类型"), 206},
                         {"guest_count", QStringLiteral("人数"), 41},
                         {"price", QStringLiteral("房价"), 103}});
    editor->addField(ui->Title_DBEdit, QStringLiteral("title"));
    editor->addField(ui->GuestCount_DBEdit, QStringLiteral("guest_count"));
    editor->addField(ui->Price_DBEdit, QStringLiteral("price"));
    // attach comes after every field is bound and before FormCreate, which needs editor_.
    attach(editor, {ui->AddandPost_Bt, ui->EditandCancel_Bt, ui->Delete_Bt, ui->Close_Bt},
           {"保存", "取消", "添加", "编辑"});
    FormCreate();
}

TRoomType_Form::~TRoomType_Form() = default;

// initLanguage runs before the captions are set, so dsStateChange finds the translated texts; row
// 0 is made current so the fields show the first entry.
void TRoomType_Form::FormCreate() {
    initLanguage();
    editor_->fitColumns();
    editor_->setCurrentRow(0);
    RoomType_DsStateChange();
}

bool TRoomType_Form::checkBeforePost() {
    // The data module refuses a room type without a title; say so in the operator's words.
    if (!ui->Title_DBEdit->text().isEmpty()) return true;
    // An empty title stops the save with message 8, the same number the window uses for a
    // missing-value refusal, and focus returns to the title.
    windowPrompt().message(QString(), message(8), UserPrompt::Icon::Error);
    ui->Title_DBEdit->setFocus();
    return false;
}

// Nothing happens without a current row or when the operator declines; room types ask with the
// error icon, buildings and groups with the question icon.
void TRoomType_Form::Delete_BtClick() {
    if (editor_->currentRow() < 0) return;
    if (!askDelete(UserPrompt::Icon::Error)) return;
    editor_->removeCurrent();
}

// ---- Buildings ----

TBuildingInfo_Form::TBuildingInfo_Form(QWidget *parent)
    : MasterDataForm(parent), ui(std::make_unique<Ui::TBuildingInfo_Form>()) {
    ui->setupUi(this);
    setFixedSize(size().expandedTo(minimumSizeHint()));
    // The description is kept but not shown.
    ui->BuildingDesc_DBEdit->hide();
    ui->Label3->hide();
    auto *editor =
        new TableEditor(dm->Building_Adot(), ui->BuildingInfo_DBGrid, QStringLiteral("building_id"), false, this);
    // Only the building number is a number field; the hidden description is still bound below.
    numberField(ui->BuildingId_DBEdit);
    editor->open();
    editor->showColumns(
        {{"building_id", QStringLiteral("Building ID"), 114}, {"building_name", QStringLiteral("Building name"), 169}});
    editor->addField(ui->BuildingId_DBEdit, QStringLiteral("building_id"));
    editor->addField(ui->BuildingName_DBEdit, QStringLiteral("building_name"));
    editor->addField(ui->BuildingDesc_DBEdit, QStringLiteral("building_desc"));
    attach(editor, {ui->AddandPost_Bt, ui->EditandCancel_Bt, ui->Delete_Bt, ui->Close_Bt},
           {"Save", "Cancel", "Add", "Edit"});
    FormCreate();
}

TBuildingInfo_Form::~TBuildingInfo_Form() = default;

// Same start as room types, including the RoomType_DsStateChange handler name.
void TBuildingInfo_Form::FormCreate() {
    initLanguage();
    editor_->fitColumns();
    editor_->setCurrentRow(0);
    RoomType_DsStateChange();
}

void TBuildingInfo_Form::Delete_BtClick() {
    if (editor_->currentRow() < 0) return;
    if (!askDelete(UserPrompt::Icon::Question)) return;
    editor_->removeCurrent();
}

// ---- Guest groups ----

TGroupInfo_Form::TGroupInfo_Form(QWidget *parent)
    : MasterDataForm(parent), ui(std::make_unique<Ui::TGroupInfo_Form>()) {
    ui->setupUi(this);
    setFixedSize(size().expandedTo(minimumSizeHint()));
    auto *editor = new TableEditor(dm->GroupInfo_Adot(), ui->GroupInfo_DBGrid, QStringLiteral("group_id"), false, this);
    numberField(ui->GroupId_DBEdit);
    editor->open();
    editor->showColumns({{"group_id", QStringLiteral("Group ID"), 88},
                         {"group_name", QStringLiteral("Group name"), 91},
                         {"contact", QStringLiteral("Contact"), 111},
                         {"phone", QStringLiteral("Phone"), 0}});
    editor->addField(ui->GroupId_DBEdit, QStringLiteral("group_id"));
    editor->addField(ui->GroupName_DBEdit, QStringLiteral("group_name"));
    editor->addField(ui->Contact_DBEdit, QStringLiteral("contact"));
    editor->addField(ui->Phone_DBEdit, QStringLiteral("phone"));
    attach(editor, {ui->AddandPost_Bt, ui->EditandCancel_Bt, ui->Delete_Bt, ui->Close_Bt},
           {"Save", "Cancel", "Add", "Edit"});
    // A double click on the grid ends the window with Accepted, so the opener gets the group under
    // the cursor.
    connect(ui->GroupInfo_DBGrid, &QTableView::doubleClicked, this, &TGroupInfo_Form::GroupInfo_DBGridDblClick);
    FormCreate();
}

TGroupInfo_Form::~TGroupInfo_Form() = default;

void TGroupInfo_Form::FormCreate() {
    initLanguage();
    editor_->fitColumns();
    editor_->setCurrentRow(0);
    RoomType_DsStateChange();
}

void TGroupInfo_Form::Delete_BtClick() {
    if (editor_->currentRow() < 0) return;
    if (!askDelete(UserPrompt::Icon::Question)) return;
    editor_->removeCurrent();
}

void TGroupInfo_Form::GroupInfo_DBGridDblClick() {
    accept();
}

void TGroupInfo_Form::FormClose() {
    // chosen_ is cleared first, so a window closed without a current row reports no group.
    // Otherwise id and name are read from the model at the current row by column name; done has
    // already cancelled any open edit.
    chosen_.reset();
    const int row = editor_->currentRow();
    if (row < 0) return;
    QSqlTableModel *m = editor_->model();
    chosen_ = Group{m->data(m->index(row, editor_->column(QStringLiteral("group_id")))).toInt(),
                    m->data(m->index(row, editor_->column(QStringLiteral("group_name")))).toString()};
}

// ---- Rooms ----

TRoomInfo_Form::TRoomInfo_Form(QWidget *parent)
    : MasterDataForm(parent), ui(std::make_unique<Ui::TRoomInfo_Form>()), model_(new QSqlTableModel(this, dm->conn())) {
    // Unlike the other windows, this one builds its own model on the data module's connection.
    // Changes wait for an explicit submit, and rows are sorted by room number, which Copy_BtClick
    // relies on.
    ui->setupUi(this);
    // This window can be maximised; the others keep a fixed size.
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowSystemMenuHint);
    model_->setObjectName(QStringLiteral("RoomInfo_ado"));
    model_->setTable(QStringLiteral("roominfo"));
    model_->setEditStrategy(QSqlTableModel::OnManualSubmit);
    model_->setSort(model_->fieldIndex(QStringLiteral("room")), Qt::AscendingOrder);
    auto *editor = new TableEditor(model_, ui->RoomInfo_DBGrid, QStringLiteral("room"), false, this);
    for (QLineEdit *e : {ui->Floor_DBEdit, ui->Room_DBEdit, ui->District_DBEdit})
        numberField(e);
    // The lookups are filled before the three combo boxes are bound to building, roomtype and
    // roomstate.
    fillLookups();
    // Fills each new row. A copy takes room, floor and district from copying_; every new row takes
    // building, room type and state from copying_, or from a default RoomValues when not copying.
    editor->primeInsert = [this](QSqlRecord &r) {
        const RoomValues v = copying_.value_or(RoomValues{});
        if (copying_) {
            r.setValue(QStringLiteral("room"), v.Room);
            r.setValue(QStringLiteral("floor"), v.Floor);
            r.setValue(QStringLiteral("district"), v.District);
        }
        r.setValue(QStringLiteral("building"), v.Building);
        r.setValue(QStringLiteral("roomtype"), v.RoomType);
        r.setValue(QStringLiteral("roomstate"), v.RoomState);
    };
    editor->open();
    editor->showColumns({{"room", QStringLiteral("房号"), 57},
                         {"building", QStringLiteral("楼号"), 39},
                         {"floor", QStringLiteral("楼层"), 52},
                         {"district", QStringLiteral("区域编号"), 0}});
    editor->addField(ui->Building_DBLookupComboBox, QStringLiteral("building"));
    editor->addField(ui->Floor_DBEdit, QStringLiteral("floor"));
    editor->addField(ui->Room_DBEdit, QStringLiteral("room"));
    editor->addField(ui->District_DBEdit, QStringLiteral("district"));
    editor->addField(ui->RoomType_DBLookupComboBox, QStringLiteral("roomtype"));
    editor->addField(ui->RoomState_DBLookupComboBox, QStringLiteral("roomstate"));
    // The grid's insert key is enabled, but RoomInfo_adoAfterInsert cancels rows it makes while
    // insertAllowed_ is false.
    editor->enableGridInsertKey();
    attach(editor, {ui->AddandPost_Bt, ui->EditandCancel_Bt, ui->Delete_Bt, ui->Close_Bt},
           {"保存(&S)", "取消(&C)", "添加(&A)", "编辑(&E)"});
    connect(editor, &TableEditor::rowInserted, this, &TRoomInfo_Form::RoomInfo_adoAfterInsert);
    connect(ui->Copy_Bt, &QPushButton::clicked, this, &TRoomInfo_Form::Copy_BtClick);
    FormCreate();
}

TRoomInfo_Form::~TRoomInfo_Form() = default;

void TRoomInfo_Form::FormCreate() {
    initLanguage();
    editor_->fitColumns();
    editor_->setCurrentRow(0);
    RoomInfo_DsStateChange();
}

// Each lookup table is selected and fetched to its end, because a model may deliver rows in
// batches and rowCount would otherwise stop short. Each combo item shows the name and carries the
// integer key as its data.
void TRoomInfo_Form::fillLookups() {
    struct Lookup {
        QComboBox *combo;
        QSqlTableModel *table;
        const char *key, *shown;
    };
    const Lookup lookups[] = {{ui->Building_DBLookupComboBox, dm->Building_Adot(), "building_id", "building_name"},
                              {ui->RoomType_DBLookupComboBox, dm->RoomType_ado(), "ID", "title"},
                              {ui->RoomState_DBLookupComboBox, dm->RoomState_ado(), "ID", "state_title"}};
    for (const Lookup &l : lookups) {
        l.table->select();
        while (l.table->canFetchMore())
            l.table->fetchMore();
        l.combo->clear();
        const int key = l.table->fieldIndex(QString::fromLatin1(l.key));
        const int shown = l.table->fieldIndex(QString::fromLatin1(l.shown));
        for (int r = 0; r < l.table->rowCount(); ++r)
            l.combo->addItem(l.table->index(r, shown).data().toString(), l.table->index(r, key).data().toInt());
    }
}

void TRoomInfo_Form::RoomInfo_adoAfterInsert() {
    // Until the add button was used, a row inserted by other means (the grid's insert key) is
    // dropped again at once.
    if (!insertAllowed_) editor_->cancel();
}

void TRoomInfo_Form::afterAppend() {
    // After an add, input starts at the floor.
    ui->Floor_DBEdit->setFocus();
}

void TRoomInfo_Form::Copy_BtClick() {
    // A row being edited is stored first, as moving to another row does.
    if (editor_->editing() && !editor_->post()) return;
    // With no rows there is no room to count on from, so message 9, or the built-in text, says so.
    if (model_->rowCount() == 0) {
        const QString empty = message(9);
        windowPrompt().message(QStringLiteral("info"), empty.isEmpty() ? QStringLiteral("Dataset is empty!") : empty,
                               UserPrompt::Icon::Error);
        return;
    }
    // The query is ordered by room number: the last row holds the highest.
    const QSqlRecord last = model_->record(model_->rowCount() - 1);
    RoomValues values;
    values.Room = last.value(QStringLiteral("room")).toInt();
    values.Building = last.value(QStringLiteral("building")).toInt();
    values.Floor = last.value(QStringLiteral("floor")).toInt();
    values.District = last.value(QStringLiteral("district")).toInt();
    values.RoomType = last.value(QStringLiteral("roomtype")).toInt();
    values.RoomState = last.value(QStringLiteral("roomstate")).toInt();
    // copying_ is set only for this append, so primeInsert fills the new row from it; when
    // NextRoomAfter yields no value the copy ends with nothing added.
    copying_ = NextRoomAfter(values);
    if (!copying_) return;
    // insertAllowed_ is opened for the append so RoomInfo_adoAfterInsert keeps the row, then set
    // back. The row is saved at once, and copying_ is cleared so later appends start from
    // defaults.
    const bool allowed = insertAllowed_;
    insertAllowed_ = true;
    if (editor_->append()) editor_->post();
    insertAllowed_ = allowed;
    copying_.reset();
}

void TRoomInfo_Form::Delete_BtClick() {
    // Rooms are removed without the delete question; only an empty table stops it.
    if (model_->rowCount() == 0) return;
    editor_->removeCurrent();
}

void TRoomInfo_Form::FormClose() {
    // The room board is drawn anew.
    RoomsChanged = true;
}

}  // namespace pardova
