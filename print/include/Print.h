// Print: the report library. It turns a list that a window shows into one of four printed
// reports (the opening records, the card-issue records, the guest query, the operator log), shown
// in a modal print preview from which the operator prints or saves a PDF. The report texts come
// from the language database through the library's own copy of the translation component.
//
// A list reaches the library as the Qt item model the window shows: each column names its field
// in its horizontal header data under PrintFieldRole (Qt::UserRole), or else by its display
// header; fields are matched without regard to case. A cell prints as the model displays it. A
// field the model does not have prints as empty.
#pragma once

#include <QtGlobal>

#if defined(__GNUC__)
#define PRINT_API __attribute__((visibility("default")))
#else
#define PRINT_API
#endif

class QAbstractItemModel;
class QPagedPaintDevice;
class QString;
class QWidget;

extern "C" {

// The request, passed by value.
struct TPrintFromDll {
    QWidget *owner;                   // the program's window; the preview is modal over it
    const QAbstractItemModel *model;  // the rows to print, as shown; the caller keeps it
    quint8 reportNumber;              // see PrintReport; any other value shows nothing
    qint32 language;                  // the program's language number (1033, 2052, ...)
};

// Shows the report's modal print preview (print, or export as PDF); returns when it closes.
PRINT_API void PrintForm_Show(TPrintFromDll request);

// Where the library's translation component finds the language database (the program calls it
// once at start-up; without it: db/Language.db beside the executable).
PRINT_API void PrintSetLanguageDatabase(const char *path);
}

namespace pardova::print {

enum PrintReport : quint8 {
    OpeningRecordsReport = 0,
    CardIssueReport = 1,
    GuestQueryReport = 2,
    OperatorLogReport = 3,
};
inline constexpr int PrintFieldRole = 0x0100;  // Qt::UserRole

// Draws the report on the device: A4 portrait, its pages one after the other, every page with
// the page header, the column headings and the footer (the time of printing, the page number).
// Returns the number of pages, 0 for a report number that is not one of the four. Needs a
// QGuiApplication (QApplication for the translated texts).
PRINT_API int RenderReport(const QAbstractItemModel &model, int reportNumber, int language, QPagedPaintDevice &device);

// The report as a PDF file. Returns the number of pages; -1 with the reason in `error` when the
// file cannot be written or the report number is unknown.
PRINT_API int WriteReportPdf(const QAbstractItemModel &model, int reportNumber, int language, const QString &path,
                             QString *error);

// The hidden report window (objectName "PrintForm") that holds every text of the reports as a
// label, with the stored texts of the language, for the checks of the shipped texts. The caller
// owns it. Null without a QApplication.
PRINT_API QWidget *CreateReportWindow(int language, QWidget *parent = nullptr);

}  // namespace pardova::print
