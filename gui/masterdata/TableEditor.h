// The editing pattern the master-data windows share: a read-only grid and data-bound fields on
// one table model, and the buttons add/save, edit/cancel and delete that follow the state of
// the row (browsing it, editing it, or filling in a new one). MasterDataForm is the window
// around it that the room types, buildings, guest groups and rooms windows are built on.
//
// Changes are held in the model until they are saved; a refused save leaves the row as it was
// typed, still in editing, so that it can be corrected or cancelled. Nothing reaches the
// database half-done: a row is stored by one statement with its log row, or not at all. A row
// that another desk changed or deleted since it was read is not overwritten: the operator is told
// what changed, and the window then shows the table as stored (what was typed is dropped).
#pragma once

#include <QHash>
#include <QObject>
#include <QSqlError>
#include <QStyledItemDelegate>
#include <QVariant>
#include <functional>
#include <optional>
#include <vector>

#include "UserPrompt.h"
#include "app/core/DbError.h"
#include "gui/base/BaseWindow.h"

class QAbstractItemModel;
class QPushButton;
class QDataWidgetMapper;
class QSqlRecord;
class QTableView;
class QWidget;

namespace pardova {

// What a number field holds: whole numbers, or money with at most two decimals, within a range
// (its column's, or the card's where a card carries the value). What was typed is never altered:
// a text that is not such a number is refused when the row is saved, with the reason.
struct NumberRule {
    bool money = false;
    double min = 0;
    double max = 0;
};
// The value of `text` under the rule, or nothing when it is not such a number. Empty text is no
// value (the column's own rule applies).
std::optional<QVariant> ParseNumber(const QString &text, const NumberRule &rule);
// Floors, districts and buildings reach the cards of their kind as one byte each.
inline constexpr NumberRule CardByteRule{false, 0, 255};
inline constexpr NumberRule BuildingNumberRule{false, 1, 255};

// Moves values between the model and its fields: combo boxes by the value each item stands
// for, number fields as numbers (an empty one as no value), and everything else as Qt does.
class FieldDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
};

class CheckedTableModel;

class TableEditor : public QObject {
    Q_OBJECT
public:
    enum class DsState { Browse, Edit, Insert };

    // keyColumn identifies a row again after the table was read anew; identityKey says that the
    // database numbers it, so a new row is the one with the highest number.
    TableEditor(CheckedTableModel *model, QTableView *grid, const QString &keyColumn, bool identityKey,
                QObject *parent);

    CheckedTableModel *model() const { return model_; }
    QDataWidgetMapper *mapper() const { return mapper_; }
    QTableView *grid() const { return grid_; }
    DsState state() const { return state_; }
    bool editing() const { return state_ != DsState::Browse; }
    int column(const QString &name) const;
    int currentRow() const;

    // Binds a field to a column; typing into it starts editing the current row.
    void addField(QWidget *field, const QString &columnName);
    // Shows only these columns, in this order, with these titles and widths (0: the rest).
    struct GridColumn {
        const char *name;
        QString title;
        int width;
    };
    void showColumns(const std::vector<GridColumn> &columns);
    // Widens the columns whose titles or values do not fit (after the titles were translated).
    void fitColumns();

    // Values a new row starts with.
    std::function<void(QSqlRecord &)> primeInsert;

    // Reads the table (a table object left open by an earlier window too, so that the rows are
    // shown as they are now), drops any change left pending, and makes the first row current.
    void open();
    // Appends a row and makes it current, in the Insert state.
    bool append();
    // Starts editing the current row.
    bool edit();
    // Stores the row being edited. A refusal is reported through `refused` and keeps the row, unless
    // another desk changed or deleted it: then the table is read again once `refused` was handled.
    bool post();
    // Drops what was typed.
    void cancel();
    // Deletes the current row (a new row not stored yet is only dropped).
    bool removeCurrent();
    void setCurrentRow(int row);
    // The grid's own insert key appends a row (which a window may refuse when it sees it).
    void enableGridInsertKey();

Q_SIGNALS:
    void stateChanged();
    void refused(const pardova::DbError &error);
    // A number field holds what its rule refuses; the row stays in editing.
    void numberRefused(QWidget *field, const QString &text, const pardova::NumberRule &rule);
    // A row was added to the model by any means (append, the grid's insert key).
    void rowInserted();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setState(DsState state);
    // Drops pending changes and reads the whole table anew.
    void readAgain();
    void startEditing();
    void reselect(const QVariant &key);
    // Tells the refusal; a row changed elsewhere is then shown as stored (the table read again, the
    // row of `key` current, else the row at `row`).
    void tellRefusal(const DbError &error, const QVariant &key, int row);
    void fitWidth();
    QVariant keyOf(int row) const;

    CheckedTableModel *model_;
    QTableView *grid_;
    QDataWidgetMapper *mapper_;
    QString keyColumn_;
    bool identityKey_;
    DsState state_ = DsState::Browse;
    bool loading_ = false;
    std::vector<QWidget *> fields_;
    bool insertKey_ = false;
    bool shownOnce_ = false;
    // The width each column's title and values need, by column.
    QHash<int, int> needed_;
};

// ---- The window around it ----

class MasterDataForm : public BaseDialog {
    Q_OBJECT
public:
    TableEditor *editor() const { return editor_; }

    void AddandPost_BtClick();
    void EditandCancel_BtClick();
    virtual void Delete_BtClick() = 0;

protected:
    struct Buttons {
        QPushButton *addPost, *editCancel, *remove, *close;
    };
    // Built-in captions of the two buttons: save, cancel, add, edit.
    struct Captions {
        const char *save, *cancel, *add, *edit;
    };
    explicit MasterDataForm(QWidget *parent);
    // A field bound to a column; `number` marks a number field and what it may hold.
    struct Field {
        QWidget *widget;
        const char *column;
        std::optional<NumberRule> number = std::nullopt;
    };
    // What every window's constructor does once its table editor exists: marks the number
    // fields, reads the table, shows the grid's columns, binds the fields and the buttons.
    void build(TableEditor *editor, const std::vector<TableEditor::GridColumn> &columns,
               const std::vector<Field> &fields, Buttons buttons, Captions captions);
    // What every window does once its texts can be loaded: the translated texts, the columns
    // widened to their titles, the first row current, the buttons' captions.
    void createForm();
    // The state-change handler: the two buttons read save/cancel while a row is edited.
    void dsStateChange();
    // Saving: the window's own checks first; false keeps the row in editing.
    virtual bool checkBeforePost() { return true; }
    virtual void beforeAppend() {}
    virtual void afterAppend() {}
    // Tells the operator why the database refused a change; the texts are the window's messages.
    virtual void showRefusal(const DbError &error);
    // Another desk changed the row since it was read (the message names the changed fields by
    // columnTitle), or deleted it; the editor then shows the table as stored.
    void showChangedElsewhere(const DbError &error);
    // Tells the operator that a number field holds no number of its range (the window's message
    // numberMessage(), with the text, the least and the greatest value for its three %s).
    void showNumberRefusal(QWidget *field, const QString &text, const NumberRule &rule);
    virtual int numberMessage() const { return MsgNumber; }
    // changedElsewhere names the changed fields in its %s; deletedElsewhere has none.
    struct RefusalMessages {
        int duplicate, inUse, missing, other, reason, changedElsewhere, deletedElsewhere;
    };
    // The refusal messages of the room types, buildings and guest groups windows: the same numbers
    // in each (the rooms window has its own).
    enum PlainMessage {
        MsgDuplicate = 6,
        MsgInUse = 7,
        MsgMissing = 8,
        MsgRefused = 9,
        MsgReason = 10,
        MsgNumber = 11,
        MsgChangedElsewhere = 12,
        MsgDeletedElsewhere = 13
    };
    virtual RefusalMessages refusalMessages() const {
        return {MsgDuplicate, MsgInUse, MsgMissing, MsgRefused, MsgReason, MsgChangedElsewhere, MsgDeletedElsewhere};
    }
    // What the window calls a column: the title of its grid column, else the text of its field's
    // label (without the colon), else the column's title in the table object.
    QString columnTitle(const QString &column) const;
    // Message numbers every master-data window shares: the two buttons' captions while a row is
    // edited (save, cancel) and otherwise (add, edit), and the delete question's two lines.
    enum SharedMessage {
        MsgSave = 0,
        MsgCancel = 1,
        MsgAdd = 2,
        MsgEdit = 3,
        MsgDeleteQuestion = 4,
        MsgDeleteNote = 5
    };
    // The delete question (MsgDeleteQuestion, an empty line, MsgDeleteNote, caption "MBWT").
    bool askDelete(UserPrompt::Icon icon);
    // Closing by any way drops a pending change.
    void done(int result) override;
    virtual void FormClose() {}

    TableEditor *editor_ = nullptr;
    Buttons buttons_{};
    Captions captions_{};
};

}  // namespace pardova
