// The library's exports: the print preview, the PDF file, the language database.
#include "Print.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScreen>
#include <QToolBar>
#include <algorithm>

#include "Language.h"
#include "PrintForm.h"
#include "ReportLayout.h"

namespace pardova::print {

namespace {

// Widgets, and so the report window and the preview, need a QApplication; with none, or with only
// a QGuiApplication or QCoreApplication, this is false.
bool haveWindows() {
    return qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr;
}
// Painting into a PDF needs only a QGuiApplication, which a QApplication also is, so a program
// without widgets can still write files.
bool canDraw() {
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr;
}

// The texts of the reports in the language: the report window's; the built-in ones where there
// can be no window.
QHash<QString, QString> reportTexts(int language) {
    if (!haveWindows()) return builtInTextMap();
    const TPrintForm form(language);
    return form.texts();
}

// The report as a PDF file at path: the number of pages, or -1 with the reason.
int writePdf(const ReportLayout &layout, const QHash<QString, QString> &texts, int language,
             const QAbstractItemModel &model, const QString &path, QString *reason) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        *reason = file.errorString();
        return -1;
    }
    int pages = 0;
    {
        // The writer exists only inside this block, so it is destroyed before the file is closed
        // below.
        QPdfWriter writer(&file);
        // drawReport converts millimetres using the device's resolution, so at 300 dpi one
        // millimetre is about 11.8 units.
        writer.setResolution(300);
        writer.setCreator(QStringLiteral("Pardova"));
        writer.setTitle(texts.value(QLatin1StringView(layout.title)));
        pages = drawReport(layout, texts, reportLocale(language), model, writer);
    }
    file.close();  // flushes; a failed write stays in error()
    // Success needs both drawn pages and a file with no error; zero pages means the painter could
    // not start on the writer.
    if (pages > 0 && file.error() == QFileDevice::NoError) return pages;
    *reason =
        file.error() != QFileDevice::NoError ? file.errorString() : QStringLiteral("the report could not be drawn");
    // A half-written file is no report; only a plain file is removed (never a device).
    if (QFileInfo(path).isFile()) file.remove();
    return -1;
}

// The preview's Export PDF: asks for the file and writes the report there.
void exportPdf(QWidget *preview, const TPrintForm &form, const ReportLayout &layout, int language,
               const QAbstractItemModel &model) {
    QFileDialog dialog(preview, form.text(kExportPdfLabel), QString(), form.text(kPdfFilesLabel));
    dialog.setObjectName(QStringLiteral("ExportPdf_Dialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    QString path = dialog.selectedFiles().constFirst();
    // A name such as report becomes report.pdf, while report.PDF is kept as it is.
    if (QFileInfo(path).suffix().compare(QStringLiteral("pdf"), Qt::CaseInsensitive) != 0)
        path += QStringLiteral(".pdf");

    QString reason;
    // The PDF is written with the preview form's texts; on success nothing more is shown.
    if (writePdf(layout, form.texts(), language, model, path, &reason) >= 0) return;
    QMessageBox box(QMessageBox::Warning, form.text(kExportPdfLabel),
                    form.text(kExportFailedLabel).arg(QDir::toNativeSeparators(path), reason), QMessageBox::Ok,
                    preview);
    box.setObjectName(QStringLiteral("ExportFailed_Box"));
    box.exec();
}

}  // namespace

int RenderReport(const QAbstractItemModel &model, int reportNumber, int language, QPagedPaintDevice &device) {
    const ReportLayout *layout = reportLayout(reportNumber);
    // An unknown report number, or a program without a QGuiApplication, draws nothing and returns
    // 0 pages.
    if (!layout || !canDraw()) return 0;
    return drawReport(*layout, reportTexts(language), reportLocale(language), model, device);
}

int WriteReportPdf(const QAbstractItemModel &model, int reportNumber, int language, const QString &path,
                   QString *error) {
    const ReportLayout *layout = reportLayout(reportNumber);
    QString reason;
    int pages = -1;
    if (!layout) {
        // For example report number 7 gives "there is no report number 7", and -1 is returned.
        reason = QStringLiteral("there is no report number %1").arg(reportNumber);
    } else if (!canDraw()) {
        reason = QStringLiteral("cannot write %1: drawing needs a QGuiApplication").arg(path);
    } else {
        pages = writePdf(*layout, reportTexts(language), language, model, path, &reason);
        if (pages < 0) reason = QStringLiteral("cannot write %1: %2").arg(path, reason);
    }
    // The error text is written only on failure, and only when the caller passed somewhere to put
    // it.
    if (pages < 0 && error) *error = reason;
    return pages;
}

QWidget *CreateReportWindow(int language, QWidget *parent) {
    // Without a QApplication no widget can be made, so the caller gets null.
    return haveWindows() ? new TPrintForm(language, parent) : nullptr;
}

}  // namespace pardova::print

void PrintForm_Show(TPrintFromDll request) {
    using namespace pardova;
    using namespace pardova::print;
    const ReportLayout *layout = reportLayout(request.reportNumber);
    // Nothing is shown and nothing is reported for an unknown report, a null model or a program
    // without widgets.
    if (!layout || !request.model || !haveWindows()) return;
    const QAbstractItemModel &model = *request.model;
    const int language = request.language;

    // The form, layout and model are captured by reference below; exec() blocks until the preview
    // closes, so they outlive every repaint and export.
    const TPrintForm form(language);
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(reportPageLayout());
    QPrintPreviewDialog preview(&printer, request.owner);
    preview.setObjectName(QStringLiteral("PrintPreview"));
    preview.setWindowTitle(form.text(layout->title));
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview, [&](QPrinter *device) {
        drawReport(*layout, form.texts(), reportLocale(language), model, *device);
    });

    auto *exportAction = new QAction(form.text(kExportPdfLabel), &preview);
    exportAction->setObjectName(QStringLiteral("ExportPdf_Action"));
    QObject::connect(exportAction, &QAction::triggered, &preview,
                     [&] { exportPdf(&preview, form, *layout, language, model); });
    // The preview is sized for the owner's screen, falling back to the primary screen and then to
    // 1024 by 768 when there is no screen.
    const QScreen *screen = request.owner ? request.owner->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    // For example an available area of 1920 by 1040 gives 1280 by 936, widened if the tool bar
    // needs more.
    int width = available.width() * 2 / 3;
    if (auto *bar = preview.findChild<QToolBar *>()) {
        bar->addSeparator();
        bar->addAction(exportAction);
        width = std::max(width, bar->sizeHint().width() + 20);  // the whole tool bar, Export PDF included
    } else {
        preview.addAction(exportAction);
    }
    preview.resize(width, available.height() * 9 / 10);
    preview.exec();
}

void PrintSetLanguageDatabase(const char *path) {
    // Only the database path changes; the rest of the environment is written back as it was read.
    pardova::LanguageEnvironment env = pardova::languageEnvironment();
    // A null path stores an empty database path; the path's bytes are decoded the way Qt decodes
    // local file names.
    env.databasePath = path ? QFile::decodeName(path) : QString();
    pardova::setLanguageEnvironment(env);
}
