// The operators window: the list of operators on the left, the fields of the chosen one on the
// right. Adding, saving and deleting go through core/Operators, which hashes the passwords and
// protects the seed operator "SYSTEM". No password or hash is ever shown: the password field
// takes a new password (required for a new operator; empty keeps the current one; blanks only
// are refused).
#pragma once

#include <QSqlQueryModel>
#include <QStringList>
#include <memory>
#include <optional>

#include "app/operators/Operators.h"
#include "gui/base/BaseWindow.h"

namespace Ui {
class TOperator_Form;
}

namespace pardova {

// The grid's rows (branch, ID, staffer, registration time) with column titles that stay when the
// rows are read again.
class OperatorListModel : public QSqlQueryModel {
public:
    explicit OperatorListModel(QObject *parent);
    void refresh();
    // The registration time in the operator's locale.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value,
                       int role = Qt::EditRole) override;

    static constexpr int BranchColumn = 0, IdColumn = 1, StafferColumn = 2, TimeColumn = 3;

private:
    QStringList titles_;
};

class TOperator_Form : public BaseDialog {
    Q_OBJECT

public:
    // The states of the list as its buttons show them: browsing, editing the current row, or a
    // new row being filled in.
    enum class DsState { Browse, Edit, Insert };

    explicit TOperator_Form(QWidget *parent = nullptr);
    ~TOperator_Form() override;

    DsState state() const { return state_; }

    void FormCreate();
    void Operator_DsStateChange();
    void AddandPost_BTClick();
    void EditandCancel_BtClick();
    void Delete_BtClick();
    void Code_DBEditChange();

private:
    // The window's messages.
    enum Message {
        MsgSave = 0,
        MsgCancel = 1,
        MsgAdd = 2,
        MsgEdit = 3,
        MsgDeleteQuestion = 4,
        MsgDeleteCaption = 5,
        MsgSystemProtected = 6,
        MsgIdRequired = 7,
        MsgPasswordRequired = 8,
        MsgDuplicateId = 9,
        MsgNotFound = 10,  // another desk deleted the operator
        MsgNoRight = 11,
        MsgNotSaved = 12,  // the database's words follow on the next line
        MsgPasswordBlank = 13,
        MsgChangedElsewhere = 14,  // %s: the fields another desk changed
    };
    void setState(DsState state);
    void refresh(const QString &selectId, int fallbackRow = 0);
    void showCurrent();
    QString currentId() const;
    void fillGroups();
    void startEditing();
    bool post();
    void cancel();
    void showRefusal(const OperatorResult &result);
    // What the window calls a column of the operator table: its field's label or its grid title.
    QString columnTitle(const QString &column) const;
    QString buttonText(int n, const char *builtIn) const;

    std::unique_ptr<Ui::TOperator_Form> ui;
    OperatorListModel *model_;
    DsState state_ = DsState::Browse;
    // The current operator as read: what is saved or deleted is compared with it.
    std::optional<OperatorRecord> loaded_;
};

}  // namespace pardova
