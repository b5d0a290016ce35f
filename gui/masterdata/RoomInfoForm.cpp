/*
 * Runs the rooms editor on a room table model of its own, with combo boxes filled from the
 * building, room type and room state tables, and it stops changes to a room a guest is in.
 * checkBeforePost and Delete_BtClick store in changing_ the stored number of the room being
 * renumbered or deleted, so showRefusal can name that room when the database refuses the change. A
 * row may be inserted only after the add button (beforeAppend) or the copy button has set
 * insertAllowed_; RoomInfo_adoAfterInsert cancels any other insert. Copy_BtClick fills copying_
 * from the highest room, and primeInsert reads it to fill the new row.
 */
#include "gui/masterdata/RoomInfoForm.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlRecord>
#include <QSqlTableModel>
#include <QTableView>

#include "UserPrompt.h"
#include "app/core/Database.h"
#include "app/core/RoomState.h"
#include "gui/base/ErrorMessage.h"
#include "ui_RoomInfoForm.h"

namespace pardova {

TRoomInfo_Form::TRoomInfo_Form(QWidget *parent)
    : MasterDataForm(parent), ui(std::make_unique<Ui::TRoomInfo_Form>()), model_(NewRoomTable(this)) {
    ui->setupUi(this);
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowSystemMenuHint);
    model_->setObjectName(QStringLiteral("RoomInfo_ado"));
    auto *editor = new TableEditor(model_, ui->RoomInfo_DBGrid, QStringLiteral("room"), false, this);
    fillLookups();
    // Without a copy, building, type and state take RoomValues' defaults, and room, floor and
    // district stay as the record has them. With a copy, all six values come from copying_.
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
    // The grid's insert key can add a row, but RoomInfo_adoAfterInsert drops that row unless
    // insertion was allowed.
    editor->enableGridInsertKey();
    build(editor,
          {{"room", QStringLiteral("房号"), 57},
           {"building", QStringLiteral("楼号"), 39},
           {"floor", QStringLiteral("楼层"), 52},
           {"district", QStringLiteral("区域编号"), 0}},
          {{ui->Building_DBLookupComboBox, "building"},
           {ui->Floor_DBEdit, "floor", CardByteRule},
           {ui->Room_DBEdit, "room", NumberRule{false, double(MinRoomNumber), double(MaxRoomNumber)}},
           {ui->District_DBEdit, "district", CardByteRule},
           {ui->RoomType_DBLookupComboBox, "roomtype"},
           {ui->RoomState_DBLookupComboBox, "roomstate"}},
          {ui->AddandPost_Bt, ui->EditandCancel_Bt, ui->Delete_Bt, ui->Close_Bt},
          {"保存(&S)", "取消(&C)", "添加(&A)", "编辑(&E)"});
    connect(editor, &TableEditor::rowInserted, this, &TRoomInfo_Form::RoomInfo_adoAfterInsert);
    connect(ui->Copy_Bt, &QPushButton::clicked, this, &TRoomInfo_Form::Copy_BtClick);
    FormCreate();
}

TRoomInfo_Form::~TRoomInfo_Form() = default;

void TRoomInfo_Form::FormCreate() {
    createForm();
}

void TRoomInfo_Form::fillLookups() {
    struct Lookup {
        QComboBox *combo;
        QSqlTableModel *table;
        const char *key, *shown;
    };
    // Each entry pairs a combo with its table, the field stored as each item's data (the key) and
    // the field shown as the item's text.
    const Lookup lookups[] = {{ui->Building_DBLookupComboBox, dm->Building_Adot(), "building_id", "building_name"},
                              {ui->RoomType_DBLookupComboBox, dm->RoomType_ado(), "ID", "title"},
                              {ui->RoomState_DBLookupComboBox, dm->RoomState_ado(), "ID", "state_title"}};
    for (const Lookup &l : lookups) {
        // fetchMore is repeated until every row is loaded, because a QSqlTableModel may hold only
        // its first batch after select. Without this, rows beyond the first batch would have no
        // combo entry.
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

bool TRoomInfo_Form::refuseRoomInUse(int room) {
    std::optional<QString> guest;
    try {
        // A database error counts as a refusal: the error is shown and the change is not made.
        guest = GuestInRoom(room);
    } catch (const DbError &e) {
        ShowDbError(this, e);
        return true;
    }
    if (!guest) return false;
    tellRoomInUse(room, *guest);
    return true;
}

void TRoomInfo_Form::tellRoomInUse(int room, const QString &guest) {
    QString text = message(MsgRoomInUse);
    // This built-in text is used when the message table has no entry; its two %s are filled with
    // the room and then the guest.
    if (text.isEmpty()) text = QStringLiteral("Room %s has a guest checked in (%s).");
    windowPrompt().message(windowTitle(), FillMessage(text, {QString::number(room), guest}), UserPrompt::Icon::Error);
}

int TRoomInfo_Form::storedRoom(int row) const {
    // The row as it was read, not as it is being edited.
    const QSqlRecord asRead = model_->recordAsRead(row);
    // When no record as read is returned, the stored room counts as 0.
    return asRead.isEmpty() ? 0 : asRead.value(QStringLiteral("room")).toInt();
}

void TRoomInfo_Form::showRefusal(const DbError &error) {
    // Any other refusal, or one with no changing_ room, gets the base class's text.
    if (!IsRoomInUseRefusal(error) || !changing_) {
        MasterDataForm::showRefusal(error);
        return;
    }
    // The guest may have left again by now; the refusal still stands for what was tried.
    std::optional<QString> guest;
    try {
        // A failing lookup is ignored: the operator is still told the room is in use, with an
        // empty guest name.
        guest = GuestInRoom(*changing_);
    } catch (const DbError &) {
    }
    tellRoomInUse(*changing_, guest.value_or(QString()));
}

bool TRoomInfo_Form::checkBeforePost() {
    // A card carries the room number as a signed 16-bit value: a room it cannot carry is refused
    // here, where it is typed, and not later at check-in.
    const QString text = ui->Room_DBEdit->text().trimmed();
    bool number = false;
    // For "abc", number is false, so the rule message is shown with "abc" in place of %s. A typed
    // room that IsValidRoomNumber refuses gets the same message.
    const long long room = text.toLongLong(&number);
    if (text.isEmpty() || (number && IsValidRoomNumber(room))) {  // an empty one: the database says so
        // A room with a guest keeps its number.
        const int row = editor_->currentRow();
        // Reset on each save, so a later refusal cannot name a room from an earlier save.
        changing_.reset();
        if (editor_->state() == TableEditor::DsState::Edit && row >= 0) {
            const int stored = storedRoom(row);
            // Only a changed number is checked. With 101 stored and 102 typed, room 101 is looked
            // up for a guest; typing 101 again skips the lookup.
            if (stored != room && refuseRoomInUse(stored)) return false;
            // Kept even when the number is unchanged, so showRefusal can name the room if the
            // database refuses the save.
            changing_ = stored;
        }
        return true;
    }
    QString rule = message(MsgRoomNumberRule);
    if (rule.isEmpty()) rule = QStringLiteral("Room %s cannot be stored: a card carries room numbers from 1 to 32767.");
    // The text as typed, not trimmed of nothing but spaces at its ends, fills every %s in the
    // rule.
    windowPrompt().message(windowTitle(), rule.replace(QStringLiteral("%s"), text), UserPrompt::Icon::Error);
    ui->Room_DBEdit->setFocus();
    return false;
}

void TRoomInfo_Form::afterAppend() {
    ui->Floor_DBEdit->setFocus();
}

void TRoomInfo_Form::Copy_BtClick() {
    // A row being edited is stored first, as moving to another row does.
    if (editor_->editing() && !editor_->post()) return;
    if (model_->rowCount() == 0) {
        const QString empty = message(MsgEmptyList);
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
    // When NextRoomAfter gives no values, nothing is added.
    copying_ = NextRoomAfter(values);
    if (!copying_) return;
    // insertAllowed_ is raised only for this append and restored afterwards. This way the copy
    // does not unlock the grid's insert key when the add button was not used.
    const bool allowed = insertAllowed_;
    insertAllowed_ = true;
    // copying_ is set before the append and cleared only after the post, so primeInsert can read
    // it while the new row is filled.
    if (editor_->append()) editor_->post();
    insertAllowed_ = allowed;
    copying_.reset();
}

void TRoomInfo_Form::Delete_BtClick() {
    // An empty list has nothing to delete.
    if (model_->rowCount() == 0) return;
    const int row = editor_->currentRow();
    changing_.reset();
    // A row being inserted has no stored room to check. Any other row is refused while a guest is
    // in its room.
    if (editor_->state() != TableEditor::DsState::Insert && row >= 0) {
        const int stored = storedRoom(row);
        if (refuseRoomInUse(stored)) return;
        // Kept so that showRefusal can name the room if the database refuses the delete.
        changing_ = stored;
    }
    editor_->removeCurrent();
}

void TRoomInfo_Form::FormClose() {
    // The room board is drawn anew.
    NotifyRoomsChanged();
}

}  // namespace pardova
