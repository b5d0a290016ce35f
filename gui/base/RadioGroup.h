// A radio group: a titled box with one radio button per item, in columns, of which at most
// one is checked. Its items are a string list property, so the translation component stores
// and loads them like any list ("items:QStringList").
#pragma once

#include <QGroupBox>
#include <QStringList>

class QButtonGroup;

namespace pardova {

class RadioGroup : public QGroupBox {
    Q_OBJECT
    Q_PROPERTY(QStringList items READ items WRITE setItems)
    Q_PROPERTY(int itemIndex READ itemIndex WRITE setItemIndex NOTIFY itemIndexChanged)
    Q_PROPERTY(int columns READ columns WRITE setColumns)

public:
    explicit RadioGroup(QWidget *parent = nullptr);

    QStringList items() const { return items_; }
    // With as many items as before only the captions change; otherwise the buttons are made anew.
    void setItems(const QStringList &items);
    int itemIndex() const;  // -1: none checked
    void setItemIndex(int index);
    int columns() const { return columns_; }
    void setColumns(int columns);

Q_SIGNALS:
    void itemIndexChanged(int index);
    void clicked(int index);

private:
    void rebuild();

    QStringList items_;
    int columns_ = 1;
    QButtonGroup *group_;
};

}  // namespace pardova
