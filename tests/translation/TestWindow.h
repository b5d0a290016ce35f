// A window with a control of every kind whose texts the translation component stores: its
// built-in captions are Chinese, as in the program's windows.
#pragma once

#include <QStringList>
#include <QTableWidget>
#include <QWidget>

#include "gui/base/BaseWindow.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTreeWidget;

namespace pardova {
class RadioGroup;
}

namespace pardova::test {

// A string list followed by a text property of the same class: a stored row has a line after
// the list's items.
class CaptionedList : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QStringList items READ items WRITE setItems)
    Q_PROPERTY(QString title READ title WRITE setTitle)
    Q_PROPERTY(QString fieldName READ fieldName WRITE setFieldName)

public:
    using QWidget::QWidget;
    QStringList items() const { return items_; }
    void setItems(const QStringList &items) { items_ = items; }
    QString title() const { return title_; }
    void setTitle(const QString &t) { title_ = t; }
    QString fieldName() const { return fieldName_; }
    void setFieldName(const QString &t) { fieldName_ = t; }

private:
    QStringList items_;
    QString title_;
    QString fieldName_;
};

// A table whose own text property comes after its column titles.
class TitledTable : public QTableWidget {
    Q_OBJECT
    Q_PROPERTY(QString title READ title WRITE setTitle)

public:
    using QTableWidget::QTableWidget;
    QString title() const { return title_; }
    void setTitle(const QString &t) { title_ = t; }

private:
    QString title_;
};

class TLanguageTest_Form : public BaseDialog {
    Q_OBJECT
public:
    explicit TLanguageTest_Form(QWidget *parent = nullptr, bool load = true);

    QLabel *Title_Label;
    QPushButton *Ok_Bt;
    QCheckBox *More_CB;
    QGroupBox *Room_GB;
    QLineEdit *Name_Edit;
    QComboBox *Filter_CB;
    QListWidget *Rooms_List;
    RadioGroup *Status_RG;
    TitledTable *Guests_Grid;
    QTreeWidget *Rooms_Tree;
    QTabWidget *Pages_Tab;
    QSpinBox *Days_SE;
    QMenu *System_Menu;
    QAction *Refresh_Menu;
    CaptionedList *Notes_List;
};

}  // namespace pardova::test
