/*
 * Builds a dialog with one named control of each kind the translation component stores. Captions,
 * tooltips, placeholder, items, headers, tab labels and suffix all get built-in Chinese texts, so
 * tests can capture them and load others over them. Every control is named through the make
 * helper, because stored rows find controls by object name. Name_Edit and Filter_CB sit inside
 * Room_GB and the pages inside Pages_Tab, so they are reached only as descendants. initLanguage is
 * called at the end, and only when load is true.
 */
#include "TestWindow.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "gui/base/RadioGroup.h"

namespace pardova::test {

TLanguageTest_Form::TLanguageTest_Form(QWidget *parent, bool load) : BaseDialog(parent) {
    setObjectName(QStringLiteral("LanguageTest_Form"));
    setWindowTitle(QStringLiteral("翻译测试"));
    auto *layout = new QVBoxLayout(this);
    // Sets the object name and returns the same pointer with its type kept, so each control is
    // created and named in one assignment.
    auto make = [&](auto *w, const char *name) {
        w->setObjectName(QString::fromLatin1(name));
        return w;
    };
    // The bar is given to the layout as its menu bar rather than added as a widget. Its menu and
    // action are named like the other controls.
    auto *bar = new QMenuBar(this);
    layout->setMenuBar(bar);
    System_Menu = make(bar->addMenu(QStringLiteral("系统管理")), "System_Menu");
    Refresh_Menu = make(System_Menu->addAction(QStringLiteral("刷新")), "Refresh_Menu");

    Title_Label = make(new QLabel(QStringLiteral("酒店智能门锁管理系统"), this), "Title_Label");
    Title_Label->setToolTip(QStringLiteral("系统名称"));
    Ok_Bt = make(new QPushButton(QStringLiteral("确定(&Y)"), this), "Ok_Bt");
    More_CB = make(new QCheckBox(QStringLiteral("更多客房"), this), "More_CB");
    Room_GB = make(new QGroupBox(QStringLiteral("客房资料"), this), "Room_GB");
    Name_Edit = make(new QLineEdit(QStringLiteral("1"), Room_GB), "Name_Edit");
    Name_Edit->setPlaceholderText(QStringLiteral("客人姓名"));
    Filter_CB = make(new QComboBox(Room_GB), "Filter_CB");
    Filter_CB->addItems({QStringLiteral("所有空房"), QStringLiteral("所有客房"), QStringLiteral("已住客房")});
    Filter_CB->setCurrentIndex(1);
    auto *roomLayout = new QVBoxLayout(Room_GB);
    roomLayout->addWidget(Name_Edit);
    roomLayout->addWidget(Filter_CB);

    Rooms_List = make(new QListWidget(this), "Rooms_List");
    Rooms_List->addItems({QStringLiteral("大图标"), QStringLiteral("小图标")});
    Status_RG = make(new RadioGroup(this), "Status_RG");
    Status_RG->setTitle(QStringLiteral("客人状态"));
    Status_RG->setColumns(3);
    Status_RG->setItems({QStringLiteral("在住客人"), QStringLiteral("所有客人"), QStringLiteral("退房客人")});
    Status_RG->setItemIndex(0);

    // A table with 0 rows and 3 columns. The header labels are set before the title, the order in
    // which TitledTable's own property follows its column titles.
    Guests_Grid = make(new TitledTable(0, 3, this), "Guests_Grid");
    Guests_Grid->setHorizontalHeaderLabels(
        {QStringLiteral("卡号"), QStringLiteral("宾客姓名"), QStringLiteral("房号")});
    Guests_Grid->setTitle(QStringLiteral("在住客人"));
    Rooms_Tree = make(new QTreeWidget(this), "Rooms_Tree");
    Rooms_Tree->setHeaderLabels({QStringLiteral("楼号"), QStringLiteral("楼层")});

    Pages_Tab = make(new QTabWidget(this), "Pages_Tab");
    // The pages are created without a parent. addTab reparents them into the tab widget, so they
    // become named descendants of the window.
    Pages_Tab->addTab(make(new QWidget, "Time_Page"), QStringLiteral("制时间卡"));
    Pages_Tab->addTab(make(new QWidget, "CheckOut_Page"), QStringLiteral("制退房卡"));
    Days_SE = make(new QSpinBox(this), "Days_SE");
    Days_SE->setSuffix(QStringLiteral(" 天"));
    // Parented to the window but never put in a layout. It still counts as a named descendant.
    Notes_List = make(new CaptionedList(this), "Notes_List");
    Notes_List->setItems({QStringLiteral("甲"), QStringLiteral("乙")});
    Notes_List->setTitle(QStringLiteral("备注"));

    // Name_Edit and Filter_CB are laid out by Room_GB's own layout. Notes_List and the menu are
    // left out of this list.
    for (QWidget *w : std::initializer_list<QWidget *>{Title_Label, Ok_Bt, More_CB, Room_GB, Rooms_List, Status_RG,
                                                       Guests_Grid, Rooms_Tree, Pages_Tab, Days_SE})
        layout->addWidget(w);
    // Runs last, after every control has its name and its built-in texts.
    if (load) initLanguage();
}

}  // namespace pardova::test
