/*
 * A group box that holds a QButtonGroup of radio buttons, whose ids are the item positions, laid
 * out column by column in a grid. itemIndex is the checked id, and a click emits both clicked and
 * itemIndexChanged.
 */
#include "gui/base/RadioGroup.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QGridLayout>
#include <QRadioButton>

namespace pardova {

RadioGroup::RadioGroup(QWidget *parent) : QGroupBox(parent), group_(new QButtonGroup(this)) {
    group_->setExclusive(true);
    new QGridLayout(this);
    connect(group_, &QButtonGroup::idClicked, this, [this](int id) {
        Q_EMIT clicked(id);
        Q_EMIT itemIndexChanged(id);
    });
}

void RadioGroup::setItems(const QStringList &items) {
    // With the same count, the buttons are relabelled in place and the checked one stays checked.
    if (items.size() == items_.size()) {
        items_ = items;
        for (int i = 0; i < items_.size(); ++i)
            group_->button(i)->setText(items_.at(i));
        return;
    }
    items_ = items;
    rebuild();
}

int RadioGroup::itemIndex() const {
    return group_->checkedId();
}

void RadioGroup::setItemIndex(int index) {
    if (index == itemIndex()) return;
    if (QAbstractButton *b = group_->button(index)) {
        b->setChecked(true);
    } else if (QAbstractButton *checked = group_->checkedButton()) {
        group_->setExclusive(false);
        checked->setChecked(false);
        group_->setExclusive(true);
    }
    Q_EMIT itemIndexChanged(itemIndex());
}

void RadioGroup::setColumns(int columns) {
    columns_ = qMax(1, columns);
    rebuild();
}

void RadioGroup::rebuild() {
    const int checked = itemIndex();
    for (QAbstractButton *b : group_->buttons()) {
        group_->removeButton(b);
        delete b;
    }
    auto *grid = static_cast<QGridLayout *>(layout());
    // rows is the item count divided by columns, rounded up. 5 items in 2 columns give 3 rows, and
    // item 3 goes to row 0, column 1.
    const int rows = (int(items_.size()) + columns_ - 1) / columns_;
    for (int i = 0; i < items_.size(); ++i) {
        auto *b = new QRadioButton(items_.at(i), this);
        group_->addButton(b, i);
        grid->addWidget(b, rows ? i % rows : 0, rows ? i / rows : 0);
    }
    // The earlier choice is checked again if its id still exists.
    if (QAbstractButton *b = group_->button(checked)) b->setChecked(true);
}

}  // namespace pardova
