// The translation component on a window: capture, loading, property lines, message lists.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableWidget>

#include "Language.h"
#include "PropertyLines.h"
#include "TestWindow.h"
#include "TranslationFixture.h"
#include "gui/base/RadioGroup.h"

using namespace pardova;
using namespace pardova::test;

namespace {

// Every stored text of a window as "component.property[index]=text", in capture order.
QStringList allTexts(QWidget *window) {
    // Like a map keyed by name, but the list keeps capture order and duplicate keys, with entries
    // such as "Filter_CB.items[0]=所有空房".
    QStringList out;
    auto add = [&](const QObject *o) {
        for (const ShownText &t : shownTexts(o))
            out << QStringLiteral("%1.%2[%3]=%4").arg(o->objectName(), t.property).arg(t.index).arg(t.text);
    };
    add(window);
    for (QObject *o : window->findChildren<QObject *>())
        if (!o->objectName().isEmpty() && !o->objectName().startsWith(QStringLiteral("qt_"))) add(o);
    return out;
}

// One Component_Table row: the component name, its class, and its property lines.
struct Row {
    QString component;
    QString cls;
    QString lines;
};

// ORDER BY ID gives the rows in insertion order. A failing query gives an empty vector.
std::vector<Row> componentRows(const QString &dbPath, int language) {
    LanguageConnection conn(dbPath);
    QSqlQuery q(conn.db());
    q.prepare(
        QStringLiteral("SELECT ComponentName, ComponentClass, ComponentProperty FROM Component_Table "
                       "WHERE FormName='LanguageTest_Form' AND LanguageID=? ORDER BY ID"));
    q.addBindValue(language);
    std::vector<Row> rows;
    if (q.exec())
        while (q.next())
            rows.push_back({q.value(0).toString(), q.value(1).toString(), q.value(2).toString()});
    return rows;
}

QString rowOf(const std::vector<Row> &rows, const QString &component) {
    for (const Row &r : rows)
        if (r.component == component) return r.lines;
    return QStringLiteral("<none>");
}

class LanguageTest : public TranslationFixture {
protected:
    // Each call gives a fresh window, and the caller deletes it.
    TLanguageTest_Form *open() { return new TLanguageTest_Form; }
};

// A translator's version of a row: every text becomes "E<n>", the layout stays.
QString translated(const QString &lines, int *counter) {
    QStringList out;
    for (const QString &line : splitMessageLines(lines)) {
        qsizetype colon = line.indexOf(u':');
        QString value = line.mid(colon + 1);
        // A header is an unindented line whose value starts with 'Q'. Indented index lines never
        // count as headers, even when their text starts with Q.
        bool header = value.startsWith(u'Q') && !line.startsWith(u' ');
        out << (header ? line : line.left(colon + 1) + QStringLiteral("E%1").arg(++*counter));
    }
    return out.join(QStringLiteral("\r\n"));
}

}  // namespace

TEST_F(LanguageTest, CapturedTextsOfOneLanguageLoadIntoANewWindowOfThatLanguage) {
    // With no 2052 rows yet, the window shows its built-in Chinese texts.
    language = 2052;
    QPointer<TLanguageTest_Form> builtIn = open();
    const QStringList chinese = allTexts(builtIn);
    EXPECT_TRUE(builtIn->Language1->Variable().isEmpty());  // no rows: built-in texts, no messages
    // Saves the window's current texts as rows for the window's language, 2052 here.
    ASSERT_TRUE(builtIn->Language1->SaveLanguage(prompt));
    EXPECT_TRUE(prompt.shown().empty());  // nothing stored before: no question
    delete builtIn;

    // The stored lines, as the format says.
    auto rows = componentRows(dbPath(), 2052);
    // List items are indented ten spaces and collection or tab titles three spaces, as the stored
    // format lays them out.
    EXPECT_EQ(
        rowOf(rows, QStringLiteral("Filter_CB")),
        QStringLiteral("items:QStringList\r\n          0:所有空房\r\n          1:所有客房\r\n          2:已住客房"));
    EXPECT_EQ(rowOf(rows, QStringLiteral("Guests_Grid")),
              QStringLiteral("columns:QHeaderView\r\n   0:卡号\r\n   1:宾客姓名\r\n   2:房号\r\ntitle:在住客人"));
    EXPECT_EQ(rowOf(rows, QStringLiteral("Notes_List")),
              QStringLiteral("items:QStringList\r\n          0:甲\r\n          1:乙\r\ntitle:备注"));
    EXPECT_EQ(rowOf(rows, QStringLiteral("Name_Edit")), QStringLiteral("placeholderText:客人姓名"));  // not its text
    EXPECT_EQ(rowOf(rows, QStringLiteral("Pages_Tab")),
              QStringLiteral("tabs:QTabBar\r\n   0:制时间卡\r\n   1:制退房卡"));
    EXPECT_EQ(rowOf(rows, QStringLiteral("Refresh_Menu")), QStringLiteral("text:刷新"));  // derived tool tip not stored
    EXPECT_EQ(rowOf(rows, QStringLiteral("LanguageTest_Form")), QStringLiteral("windowTitle:翻译测试"));
    // The translation component itself stores no row.
    EXPECT_EQ(rowOf(rows, QStringLiteral("Language1")), QStringLiteral("<none>"));

    // A translator makes the English rows from them.
    int counter = 0;
    // Each 2052 row is copied as a 1033 row with every text numbered. The shared counter makes
    // each replacement unique across rows.
    for (const Row &r : rows)
        ASSERT_TRUE(exec(QStringLiteral("INSERT INTO Component_Table (AppName, FormName, ComponentName, LanguageID, "
                                        "ComponentClass, ComponentProperty) VALUES (?, ?, ?, ?, ?, ?)"),
                         {QStringLiteral("Pardova"), QStringLiteral("LanguageTest_Form"), r.component, 1033, r.cls,
                          translated(r.lines, &counter)}));

    language = 1033;
    QPointer<TLanguageTest_Form> english = open();
    const QStringList texts = allTexts(english);
    // Loading may neither add nor drop texts, so the two lists must have the same length and each
    // entry must be an "E" text.
    ASSERT_EQ(texts.size(), chinese.size());
    for (qsizetype i = 0; i < texts.size(); ++i) {
        // Everything after the first '=' is the text, so an '=' inside the text is kept.
        QString text = texts.at(i).section(u'=', 1);
        EXPECT_TRUE(text.startsWith(u'E')) << qPrintable(texts.at(i));
    }
    // Lines after a list and after a collection were applied too.
    EXPECT_TRUE(english->Notes_List->title().startsWith(u'E'));
    EXPECT_TRUE(english->Guests_Grid->title().startsWith(u'E'));
    // Replacing the items and the placeholder leaves the combo's current index and the edit's own
    // text as the window set them.
    EXPECT_EQ(english->Filter_CB->currentIndex(), 1);
    EXPECT_EQ(english->Name_Edit->text(), QStringLiteral("1"));

    // Captured again, the English rows come back exactly.
    const auto before = componentRows(dbPath(), 1033);
    // Rows for 1033 already exist, so SaveLanguage asks whether to rebuild, and this answer is OK.
    prompt.answerOkCancel(true);
    ASSERT_TRUE(english->Language1->SaveLanguage(prompt));
    const auto after = componentRows(dbPath(), 1033);
    // Saving again must reproduce the loaded rows in the same order, component by component.
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ(after[i].component, before[i].component);
        EXPECT_EQ(after[i].lines, before[i].lines);
    }
    delete english;

    language = 2052;
    QPointer<TLanguageTest_Form> again = open();
    // The 2052 rows were never touched, so a new Chinese window shows exactly the first capture.
    EXPECT_EQ(allTexts(again), chinese);
    delete again;
}

TEST_F(LanguageTest, NamesLinesWithoutColonAndOtherKindsAreNotApplied) {
    CaptionedList list;
    list.setObjectName(QStringLiteral("Notes_List"));
    list.setFieldName(QStringLiteral("kept"));
    // Only the first colon splits a line. objectName, accessibleName, fieldName, unknown names,
    // lines without a colon and non-text properties such as enabled are skipped, while toolTip and
    // title apply.
    TLanguage::ApplyProperties(&list, {QStringLiteral("objectName:Other"), QStringLiteral("accessibleName:x"),
                                       QStringLiteral("fieldName:changed"), QStringLiteral("a line without colon"),
                                       QStringLiteral("noSuchProperty:1"), QStringLiteral("enabled:false"),
                                       QStringLiteral("toolTip:tip: with a colon"), QStringLiteral("title:t")});
    EXPECT_EQ(list.objectName(), QStringLiteral("Notes_List"));
    EXPECT_TRUE(list.accessibleName().isEmpty());
    EXPECT_EQ(list.fieldName(), QStringLiteral("kept"));
    EXPECT_TRUE(list.isEnabled());
    EXPECT_EQ(list.toolTip(), QStringLiteral("tip: with a colon"));
    EXPECT_EQ(list.title(), QStringLiteral("t"));
}

TEST_F(LanguageTest, AStringListIsReplacedOnlyWhenTheStoredCountMatches) {
    const QStringList original = {QStringLiteral("所有空房"), QStringLiteral("所有客房"), QStringLiteral("已住客房")};
    struct Case {
        int stored;
        bool replaced;
    };
    // Only a stored count equal to the current item count replaces the items. 0, 2 and 4 keep the
    // originals, and 3 replaces them.
    for (Case c : {Case{0, false}, Case{2, false}, Case{3, true}, Case{4, false}}) {
        QComboBox combo;
        combo.addItems(original);
        // Index 2 is set so the test can show that replacing the items keeps the selection.
        combo.setCurrentIndex(2);
        QStringList lines = {QStringLiteral("items:QStringList")};
        for (int i = 0; i < c.stored; ++i)
            lines << QStringLiteral("          %1:n%1").arg(i);
        // This line must apply whether or not the list was replaced, which shows that the list's
        // index lines are consumed either way.
        lines << QStringLiteral("toolTip:after");
        TLanguage::ApplyProperties(&combo, lines);
        QStringList items;
        for (int i = 0; i < combo.count(); ++i)
            items << combo.itemText(i);
        EXPECT_EQ(items, c.replaced ? QStringList({QStringLiteral("n0"), QStringLiteral("n1"), QStringLiteral("n2")})
                                    : original)
            << c.stored << " stored";
        EXPECT_EQ(combo.currentIndex(), 2);
        EXPECT_EQ(combo.toolTip(), QStringLiteral("after")) << c.stored << " stored";
    }
    // A RadioGroup takes the same list format as a combo box.
    RadioGroup group;
    group.setItems({QStringLiteral("a"), QStringLiteral("b")});
    TLanguage::ApplyProperties(&group, {QStringLiteral("items:QStringList"), QStringLiteral("          0:x"),
                                        QStringLiteral("          1:y"), QStringLiteral("title:z")});
    EXPECT_EQ(group.items(), QStringList({QStringLiteral("x"), QStringLiteral("y")}));
    EXPECT_EQ(group.title(), QStringLiteral("z"));
}

TEST_F(LanguageTest, ACollectionTakesAsManyTitlesAsBothSidesHave) {
    struct Case {
        int stored;
        QStringList expected;
    };
    // The number of titles replaced is the smaller of the stored and existing counts. 2 stored
    // leaves "C" in place, and 4 stored sets all three and drops c3.
    for (const Case &c : {Case{2, {QStringLiteral("c0"), QStringLiteral("c1"), QStringLiteral("C")}},
                          Case{4, {QStringLiteral("c0"), QStringLiteral("c1"), QStringLiteral("c2")}}}) {
        TitledTable table(0, 3);
        table.setHorizontalHeaderLabels({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
        QStringList lines = {QStringLiteral("columns:QHeaderView")};
        for (int i = 0; i < c.stored; ++i)
            lines << QStringLiteral("   %1:c%1").arg(i);
        lines << QStringLiteral("title:after");
        TLanguage::ApplyProperties(&table, lines);
        QStringList titles;
        for (int i = 0; i < 3; ++i)
            titles << table.horizontalHeaderItem(i)->text();
        EXPECT_EQ(titles, c.expected);
        EXPECT_EQ(table.title(), QStringLiteral("after"));
    }
}

TEST_F(LanguageTest, CancelOnRebuildLeavesTheStoredRows) {
    QPointer<TLanguageTest_Form> w = open();
    // The first save stores the built-in texts; since there were no rows before, no question is
    // asked.
    ASSERT_TRUE(w->Language1->SaveLanguage(prompt));
    w->Ok_Bt->setText(QStringLiteral("OK"));

    // Cancel makes SaveLanguage return false and leaves every row as it was.
    prompt.answerOkCancel(false);
    EXPECT_FALSE(w->Language1->SaveLanguage(prompt));
    ASSERT_EQ(prompt.shown().size(), 1u);
    EXPECT_EQ(prompt.shown()[0].caption, QStringLiteral("Info"));
    EXPECT_EQ(prompt.shown()[0].text, QStringLiteral("Language exist,rebuild?"));
    EXPECT_EQ(prompt.shown()[0].icon, UserPrompt::Icon::Error);
    EXPECT_EQ(rowOf(componentRows(dbPath(), 1033), QStringLiteral("Ok_Bt")), QStringLiteral("text:确定(&Y)"));
    const size_t rows = componentRows(dbPath(), 1033).size();

    prompt.answerOkCancel(true);
    // After OK, the rows are replaced rather than added to, so the row count stays the same.
    EXPECT_TRUE(w->Language1->SaveLanguage(prompt));
    EXPECT_EQ(rowOf(componentRows(dbPath(), 1033), QStringLiteral("Ok_Bt")), QStringLiteral("text:OK"));
    EXPECT_EQ(componentRows(dbPath(), 1033).size(), rows);
    delete w;
}

TEST_F(LanguageTest, LineBreaksInATextSurviveTheOneLineFormat) {
    QPointer<TLanguageTest_Form> w = open();
    w->Title_Label->setText(QStringLiteral("first\nsecond"));
    ASSERT_TRUE(w->Language1->SaveLanguage(prompt));
    // The real newline is stored as backslash-n so the text fits one line of the CRLF-separated
    // format, and loading turns it back into a newline.
    EXPECT_EQ(rowOf(componentRows(dbPath(), 1033), QStringLiteral("Title_Label")),
              QStringLiteral("toolTip:系统名称\r\ntext:first\\nsecond"));
    delete w;
    QPointer<TLanguageTest_Form> again = open();
    EXPECT_EQ(again->Title_Label->text(), QStringLiteral("first\nsecond"));
    delete again;
}

TEST_F(LanguageTest, MessageLinesAndDialogTitles) {
    {
        // The window lives on the stack, so delete-on-close is turned off for it.
        TLanguageTest_Form probe(nullptr, false);  // creates the database
        probe.setAttribute(Qt::WA_DeleteOnClose, false);
    }
    QStringList many;
    // 300 lines go past 255, the highest number that can be read.
    for (int i = 0; i < 300; ++i)
        many << QStringLiteral("m%1").arg(i);
    addDialogRow(QStringLiteral("LanguageTest_Form"), 0, 1033, QString(), QStringLiteral("zero\r\none\r\n\r\nthree"));
    addDialogRow(QStringLiteral("LanguageTest_Form"), 2, 1033, QStringLiteral("Title two"),
                 QStringLiteral("a\r\nb\nc\r"));  // the last row read gives the list
    addDialogRow(QStringLiteral("LanguageTest_Form"), 5, 2052, QStringLiteral("标题五"), many.join(u'\n'));

    QPointer<TLanguageTest_Form> w = open();
    EXPECT_EQ(w->Language1->Variable(), QStringList({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    struct Case {
        int n;
        const char *text;
    };
    // Numbers past the end of the list, and negative numbers, give an empty string.
    for (Case c : {Case{0, "a"}, Case{2, "c"}, Case{3, ""}, Case{255, ""}, Case{256, ""}, Case{-1, ""}})
        EXPECT_EQ(w->Language1->GetMessageLine(c.n), QString::fromUtf8(c.text)) << c.n;
    EXPECT_EQ(w->Language1->GetDialogTitle(2), QStringLiteral("Title two"));
    // Row 0's empty title is returned as an empty string.
    EXPECT_EQ(w->Language1->GetDialogTitle(0), QString());
    EXPECT_EQ(w->Language1->GetDialogTitle(5), QString());  // another language's
    delete w;

    language = 2052;
    QPointer<TLanguageTest_Form> zh = open();
    EXPECT_EQ(zh->Language1->GetMessageLine(255), QStringLiteral("m255"));
    EXPECT_EQ(zh->Language1->GetMessageLine(256), QString());  // 8-bit numbers: no wrap to line 0
    EXPECT_EQ(zh->Language1->GetDialogTitle(5), QStringLiteral("标题五"));
    delete zh;

    language = 1031;  // no rows at all
    QPointer<TLanguageTest_Form> none = open();
    EXPECT_TRUE(none->Language1->Variable().isEmpty());
    EXPECT_EQ(none->Language1->GetMessageLine(0), QString());
    delete none;
}

TEST_F(LanguageTest, LanguageListHoldsEachStoredLanguageOnce) {
    for (int lang : {2052, 1033, 2052}) {
        language = lang;
        QPointer<TLanguageTest_Form> w = open();
        // Rows exist from the second save onward, so each rebuild question is answered OK; the
        // third save replaces the 2052 rows instead of adding a language.
        prompt.answerOkCancel(true);
        w->Language1->SaveLanguage(prompt);
        delete w;
    }
    QPointer<TLanguageTest_Form> w = open();
    // Sorted because the order of the returned languages is not checked.
    QStringList list = w->Language1->GetLanguageList();
    list.sort();
    EXPECT_EQ(list, QStringList({QStringLiteral("1033"), QStringLiteral("2052")}));
    delete w;
}

TEST_F(LanguageTest, AMissingDatabaseIsCreatedWithEmptyTables) {
    QPointer<TLanguageTest_Form> w = open();
    // Opening the window alone creates the missing database with both tables, both of them empty.
    EXPECT_TRUE(w->Language1->isOpen());
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type='table' AND name IN "
                                   "('Component_Table','Dialog_Table')")),
              2);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM Component_Table")), 0);
    EXPECT_EQ(w->Language1->AppName(), QStringLiteral("Pardova"));
    EXPECT_EQ(w->Language1->AppVersion().GetValue(QStringLiteral("ProductName")), QStringLiteral("Pardova"));
    // CompanyName is empty while ProductName is "Pardova".
    EXPECT_EQ(w->Language1->AppVersion().GetValue(QStringLiteral("CompanyName")), QString());
    delete w;
}

TEST_F(LanguageTest, AMissingTableIsMadeAgainAndTheOtherStillApplies) {
    {
        QPointer<TLanguageTest_Form> w = open();
        w->Ok_Bt->setText(QStringLiteral("OK"));
        ASSERT_TRUE(w->Language1->SaveLanguage(prompt));
        delete w;
    }
    ASSERT_TRUE(exec(QStringLiteral("DROP TABLE Dialog_Table")));  // the dialog seed failed at start-up
    QPointer<TLanguageTest_Form> w = open();
    // The component rows still apply without Dialog_Table, so the saved "OK" appears.
    EXPECT_EQ(w->Ok_Bt->text(), QStringLiteral("OK"));
    // With no dialog table, messages and titles come back empty.
    EXPECT_EQ(w->Language1->GetMessageLine(0), QString());
    EXPECT_EQ(w->Language1->GetDialogTitle(0), QString());
    delete w;
    // The component made the missing table again, empty.
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM Dialog_Table")), 0);

    // So does an empty file.
    QFile::resize(dbPath(), 0);
    QPointer<TLanguageTest_Form> again = open();
    // In an emptied file, both tables are made again with no rows, so the built-in text shows.
    EXPECT_EQ(again->Ok_Bt->text(), QStringLiteral("确定(&Y)"));
    delete again;
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM Component_Table")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM Dialog_Table")), 0);
}
