// The four banded layouts and the one renderer that draws them.
//
// A layout is a table: the title, the columns (which field of the list, which heading, where),
// the footer's two positions and whether rows are ruled. Positions are millimetres from the left
// margin of an A4 portrait page with 10 mm margins. Every text of a report is a label of the
// report window (TPrintForm), named in the table; the renderer gets them as a name → text map.
#pragma once

#include <QHash>
#include <QLocale>
#include <QString>
#include <span>

class QAbstractItemModel;
class QPageLayout;
class QPagedPaintDevice;

namespace pardova::print {

struct ReportColumn {
    const char *heading;    // label of the column's heading
    const char *fields[2];  // the list's field; a second name is tried when the first is missing
    double x;               // left edge
    double headingBox;      // > 0: the heading is centred in a box this wide from x
};

struct ReportLayout {
    const char *title;  // label of the title
    double titleX;      // < 0: centred over the full width
    double titlePoints;
    bool titleBold;
    std::span<const ReportColumn> columns;
    double dateX;  // footer: the time of printing
    double pageX;  // footer: the page number
    bool ruled;    // a line under the column headings and under every row
};

// The layout of a report number; null for a number that is not a report.
const ReportLayout *reportLayout(int reportNumber);

// Every text of the report window with its built-in (English) text, in the window's order.
struct BuiltInText {
    const char *label;
    const char *text;
};
std::span<const BuiltInText> builtInTexts();
QHash<QString, QString> builtInTextMap();

// Labels beside the layouts' titles and headings.
inline constexpr char kPageNumberLabel[] = "PageNumber_Label";  // "Page %1"
inline constexpr char kExportPdfLabel[] = "ExportPdf_Label";
inline constexpr char kPdfFilesLabel[] = "PdfFiles_Label";
inline constexpr char kExportFailedLabel[] = "ExportFailed_Label";  // %1 the file, %2 the reason

// The locale a language number prints dates and times in.
QLocale reportLocale(int language);

// A4 portrait, 10 mm on every side.
QPageLayout reportPageLayout();

// Draws the report on the device, page after page; the number of pages, 0 when painting
// could not start.
int drawReport(const ReportLayout &layout, const QHash<QString, QString> &texts, const QLocale &locale,
               const QAbstractItemModel &model, QPagedPaintDevice &device);

}  // namespace pardova::print
