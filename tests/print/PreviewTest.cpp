// The print preview as the program opens it: modal over the program's window, drawing the
// report, with Export PDF; gone, with the report window, when the call returns.
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QTimer>

#include "tests/print/ReportFixture.h"
#include "tests/support/TopLevelWindows.h"

using namespace pardova;
using namespace pardova::test;

namespace {

// With PARDOVA_SCREENSHOTS=DIR set, a picture of the window as DIR/<name>.png.
void saveScreenshot(QWidget *window, const QString &name) {
    const QString dir = qEnvironmentVariable("PARDOVA_SCREENSHOTS");
    if (dir.isEmpty()) return;
    QDir().mkpath(dir);
    EXPECT_TRUE(window->grab().save(QDir(dir).filePath(name + QStringLiteral(".png"))));
}

// Neither a preview nor the report window is left once the call returned.
void expectNothingLeft() {
    for (QWidget *w : QApplication::allWidgets()) {
        EXPECT_EQ(qobject_cast<QPrintPreviewDialog *>(w), nullptr);
        EXPECT_NE(w->objectName(), QStringLiteral("PrintForm"));
    }
}

// A list with the fields of the first three reports.
std::unique_ptr<QStandardItemModel> guests(int rows) {
    std::vector<QStringList> values;
    for (int r = 1; r <= rows; ++r) {
        values.push_back({QStringLiteral("Guest %1").arg(r), "1", "0512", "77AA88BB", "2024-03-01 14:00",
                          "2024-03-04 11:00", "clerk", "Guest card", "2024-03-01 13:55", "2024-03-01 14:00"});
    }
    return listOf({"GuestName", "Buiding", "Room", "Rom", "GuestInTime", "LeaveTime", "InputUser", "KeyKind",
                   "OpenTime", "InputTime"},
                  values);
}

class Preview : public ReportFixture {
protected:
    QWidget owner;  // the program's window
};

}  // namespace

TEST_F(Preview, ANumberThatIsNoReportShowsNothing) {
    auto list = guests(1);
    for (int report : {4, 200}) {
        SCOPED_TRACE(report);
        // Should a preview come up after all, it is noted and closed so that the call returns.
        bool shown = false;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (auto *w = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
                shown = true;
                w->reject();
            }
        });
        watch.start(5);
        PrintForm_Show({&owner, list.get(), quint8(report), 1033});
        watch.stop();
        EXPECT_FALSE(shown);
        expectNothingLeft();
    }
}

TEST_F(Preview, ThePreviewIsModalOverTheOwnerAndDrawsTheReport) {
    struct Case {
        int report, language, rows;
        QString title;
        int pages;
    };
    const Case cases[] = {
        {0, 1033, 3, QStringLiteral("Opening records"), 1}, {1, 1033, 3, QStringLiteral("Encode record"), 1},
        {2, 1033, 120, QStringLiteral("Guest inquiry"), 3}, {2, 2052, 120, QStringLiteral("客人查询"), 3},
        {0, 2052, 3, QStringLiteral("开门记录"), 1},        {3, 1033, 3, QStringLiteral("Operator log"), 1},
        {3, 2052, 120, QStringLiteral("操作日志"), 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        auto list = guests(c.rows);
        bool seen = false;
        onModal("PrintPreview", [&](QWidget *w) {
            seen = true;
            EXPECT_EQ(w->parentWidget(), &owner);
            EXPECT_TRUE(w->isModal());
            EXPECT_EQ(w->windowTitle(), c.title);
            auto *pages = w->findChild<QPrintPreviewWidget *>();
            EXPECT_NE(pages, nullptr);
            if (pages) {
                EXPECT_EQ(pages->pageCount(), c.pages);
            }
            auto *exportPdf = w->findChild<QAction *>(QStringLiteral("ExportPdf_Action"));
            EXPECT_NE(exportPdf, nullptr);
            if (exportPdf) {
                EXPECT_EQ(exportPdf->text(),
                          c.language == 2052 ? QStringLiteral("导出 PDF") : QStringLiteral("Export PDF"));
            }
            saveScreenshot(w, QStringLiteral("PrintPreview-%1-%2").arg(c.report).arg(c.language));
            static_cast<QDialog *>(w)->reject();
        });
        PrintForm_Show({&owner, list.get(), quint8(c.report), c.language});
        EXPECT_TRUE(seen);
        expectNothingLeft();
    }
}

TEST_F(Preview, ExportPdfWritesTheFileTheOperatorNames) {
    ASSERT_TRUE(QDir(home).mkdir(QStringLiteral("taken.pdf")));
    struct Case {
        QString typed;
        QString written;  // empty: the file cannot be written and the operator is told
    };
    const Case cases[] = {
        {QStringLiteral("guests"), QStringLiteral("guests.pdf")},
        {QStringLiteral("Guests.PDF"), QStringLiteral("Guests.PDF")},
        {QStringLiteral("taken"), QString()},  // taken.pdf is a folder
    };
    auto list = guests(2);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        QString told;
        onModal("PrintPreview", [&](QWidget *preview) {
            onModal("ExportPdf_Dialog", [&](QWidget *w) {
                auto *chooser = static_cast<QFileDialog *>(w);
                chooser->setDirectory(home);
                chooser->selectFile(c.typed);
                static_cast<QDialog *>(chooser)->accept();  // the file dialog's own accept, as its Save button
            });
            if (c.written.isEmpty()) {
                onModal("ExportFailed_Box", [&](QWidget *w) {
                    told = static_cast<QMessageBox *>(w)->text();
                    static_cast<QMessageBox *>(w)->accept();
                });
            }
            auto *exportPdf = preview->findChild<QAction *>(QStringLiteral("ExportPdf_Action"));
            if (exportPdf) {
                exportPdf->trigger();  // returns once the file is written or the box is closed
            } else {
                ADD_FAILURE() << "no Export PDF";
            }
            static_cast<QDialog *>(preview)->reject();
        });
        PrintForm_Show({&owner, list.get(), quint8(2), 1033});
        if (c.written.isEmpty()) {
            EXPECT_TRUE(told.contains(QDir::toNativeSeparators(file(QStringLiteral("taken.pdf"))))) << told;
        } else {
            const QStringList pages = pdfPages(file(c.written));
            ASSERT_EQ(pages.size(), 1);
            EXPECT_FALSE(lineWith(pages[0], {"Guest 2", "0512", "77AA88BB"}).isEmpty()) << pages[0];
        }
        expectNothingLeft();
    }
}
