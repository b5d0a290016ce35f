/*
 * Holds the four report layouts and their built-in English texts, and draws a report from any item
 * model onto a paged device. drawReport first finds each layout column's model column by field
 * name. It then fills page after page with the title, the headings, as many rows as fit and a
 * footer with the printing time and page number. All measures are millimetres on an A4 portrait
 * page with 10 mm margins, turned into device units by BandPainter. Texts come in by label name,
 * so the same drawing works with the built-in texts or a translated set.
 */
#include "ReportLayout.h"

#include <QAbstractItemModel>
#include <QDateTime>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPen>
#include <algorithm>
#include <vector>

#include "Print.h"

namespace pardova::print {

namespace {

// Only the building heading has a box of its own, so it alone is centred; the other headings start
// at their column's left edge.
constexpr ReportColumn kOpeningColumns[] = {
    {"Heading0_Building", {"Buiding"}, 0.5, 20.9}, {"Heading0_Room", {"Room"}, 28.0, 0},
    {"Heading0_OpenTime", {"OpenTime"}, 55.6, 0},  {"Heading0_CardType", {"KeyKind"}, 110.6, 0},
    {"Heading0_CardNo", {"Rom"}, 148.2, 0},
};
// The room column was once bound to YXFH, which no list has; a list that has it still prints it.
constexpr ReportColumn kCardIssueColumns[] = {
    {"Heading1_CardType", {"C_Title"}, 6.4, 0},    {"Heading1_CardNo", {"Rom"}, 38.1, 0},
    {"Heading1_Holder", {"Holder"}, 59.3, 0},      {"Heading1_Operator", {"MakeUser"}, 86.8, 0},
    {"Heading1_Room", {"YXFH", "Room"}, 110.1, 0}, {"Heading1_EncodeTime", {"InputTime"}, 135.5, 0},
};
constexpr ReportColumn kGuestColumns[] = {
    {"Heading2_GuestName", {"GuestName"}, 4.2, 0}, {"Heading2_Room", {"Room"}, 33.9, 0},
    {"Heading2_CardNo", {"Rom"}, 55.0, 0},         {"Heading2_InTime", {"GuestInTime"}, 84.7, 0},
    {"Heading2_OutTime", {"LeaveTime"}, 124.9, 0}, {"Heading2_Operator", {"InputUser"}, 163.0, 0},
};
// Seven columns on a portrait page: the time holds "12/31/2026 11:59 PM" whole, the operator and
// room columns their columns' usual values, a desk's long host name and a long detail end in "…".
constexpr ReportColumn kOperatorLogColumns[] = {
    {"Heading3_Time", {"LogTime"}, 0, 0},      {"Heading3_Operator", {"OperatorID"}, 36.0, 0},
    {"Heading3_Desk", {"Host"}, 56.0, 0},      {"Heading3_Action", {"Action"}, 78.0, 0},
    {"Heading3_Room", {"Room"}, 104.0, 0},     {"Heading3_CardNo", {"CardNo"}, 117.0, 0},
    {"Heading3_Detail", {"Detail"}, 138.0, 0},
};

// By report number (PrintReport).
const ReportLayout kLayouts[] = {
    {"Title0_Label", -1, 20, false, kOpeningColumns, 2.1, 148.2, true},
    {"Title1_Label", 84.7, 15, true, kCardIssueColumns, 4.2, 173.6, false},
    {"Title2_Label", 86.8, 15, true, kGuestColumns, 4.2, 173.6, false},
    {"Title3_Label", -1, 15, true, kOperatorLogColumns, 0, 170.0, true},
};

// clang-format off
constexpr BuiltInText kTexts[] = {
    {"Title0_Label", "Opening records"},
    {"Heading0_Building", "Building"},
    {"Heading0_Room", "Room number"},
    {"Heading0_OpenTime", "Opening time"},
    {"Heading0_CardType", "Card type"},
    {"Heading0_CardNo", "Card number"},
    {"Title1_Label", "Encode record"},
    {"Heading1_CardType", "Card type"},
    {"Heading1_CardNo", "Card no."},
    {"Heading1_Holder", "Holder"},
    {"Heading1_Operator", "Operator"},
    {"Heading1_Room", "Room"},
    {"Heading1_EncodeTime", "Encode time"},
    {"Title2_Label", "Guest inquiry"},
    {"Heading2_GuestName", "Guest name"},
    {"Heading2_Room", "Room no."},
    {"Heading2_CardNo", "Card no."},
    {"Heading2_InTime", "Check-in time"},
    {"Heading2_OutTime", "Check-out time"},
    {"Heading2_Operator", "Operator"},
    {"Title3_Label", "Operator log"},
    {"Heading3_Time", "Time"},
    {"Heading3_Operator", "Operator"},
    {"Heading3_Desk", "Desk"},
    {"Heading3_Action", "Action"},
    {"Heading3_Room", "Room"},
    {"Heading3_CardNo", "Card no."},
    {"Heading3_Detail", "Detail"},
    {kPageNumberLabel, "Page %1"},
    {kExportPdfLabel, "Export PDF"},
    {kPdfFilesLabel, "PDF files (*.pdf)"},
    {kExportFailedLabel, "The file %1 could not be written: %2"},
};
// clang-format on

constexpr double kMarginMm = 10;
constexpr double kColumnGapMm = 1;  // kept free before the next column

// Arial when it is installed, else the metric-compatible sans; Chinese text falls back to a
// CJK font through Qt's font fallback.
QString fontFamily() {
    // The family is chosen once, on the first call, and kept for the life of the program.
    static const QString family = [] {
        const QStringList installed = QFontDatabase::families();
        for (const QString &name : {QStringLiteral("Arial"), QStringLiteral("Liberation Sans")})
            if (installed.contains(name, Qt::CaseInsensitive)) return name;
        // When neither family is installed, the system's general font family is used.
        return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    }();
    return family;
}

QFont reportFont(double points, bool bold) {
    QFont font(fontFamily());
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

// The list's column of each report column, -1 where the list lacks the field.
std::vector<int> sourceColumns(std::span<const ReportColumn> columns, const QAbstractItemModel &model) {
    // Each model column is known by the name under PrintFieldRole in its header, or by its shown
    // heading when that name is empty.
    auto fieldOf = [&](int c) {
        const QString field = model.headerData(c, Qt::Horizontal, PrintFieldRole).toString();
        return field.isEmpty() ? model.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString() : field;
    };
    std::vector<QString> fields;
    for (int c = 0; c < model.columnCount(); ++c)
        fields.push_back(fieldOf(c));
    std::vector<int> out;
    for (const ReportColumn &column : columns) {
        int found = -1;
        for (const char *wanted : column.fields) {
            // Names are tried in order and the first one the model has wins; null entries are
            // passed over.
            if (!wanted || found >= 0) continue;
            // Matching ignores case, and of two model columns with the same name the first is
            // used.
            const auto it = std::find_if(fields.begin(), fields.end(), [&](const QString &f) {
                return f.compare(QLatin1StringView(wanted), Qt::CaseInsensitive) == 0;
            });
            if (it != fields.end()) found = int(it - fields.begin());
        }
        // A column the model lacks gets -1, and drawReport then prints its heading over an empty
        // column.
        out.push_back(found);
    }
    return out;
}

// A cell as a list view shows it: dates and times in the report's language.
QString shownText(const QVariant &value, const QLocale &locale) {
    switch (value.typeId()) {
        case QMetaType::QDateTime:
            return locale.toString(value.toDateTime(), QLocale::ShortFormat);
        case QMetaType::QDate:
            return locale.toString(value.toDate(), QLocale::ShortFormat);
        case QMetaType::QTime:
            return locale.toString(value.toTime(), QLocale::ShortFormat);
        default:
            return value.toString();
    }
}

// Draws in millimetres on a device that counts in its own units.
class BandPainter {
public:
    // unitsPerMm is the number of device units in one millimetre, taken from the device's logical
    // resolution.
    BandPainter(QPainter &painter, double unitsPerMm) : p_(painter), mm_(unitsPerMm) {}

    double units(double mm) const { return mm * mm_; }
    double lineHeightMm(const QFont &font) const { return QFontMetricsF(font, p_.device()).height() / mm_; }

    // One line of text from x to right (mm), vertically centred in the band; what does not fit
    // ends in an ellipsis.
    void text(const QString &text, double x, double right, double top, double height, const QFont &font,
              Qt::Alignment align = Qt::AlignLeft) {
        const double width = units(right - x);
        // A column that starts at or past its right edge prints nothing.
        if (width <= 0) return;
        p_.setFont(font);
        // Text too long for its column is cut to what fits in width, ellipsis included.
        const QString shown = QFontMetricsF(font, p_.device()).elidedText(text, Qt::ElideRight, width);
        p_.drawText(QRectF(units(x), units(top), width, units(height)), int(align | Qt::AlignVCenter), shown);
    }
    void rule(double y, double widthMm) { p_.drawLine(QPointF(0, units(y)), QPointF(units(widthMm), units(y))); }

private:
    QPainter &p_;
    double mm_;
};

}  // namespace

const ReportLayout *reportLayout(int reportNumber) {
    // A layout's position in kLayouts is its report number; negative numbers and numbers past the
    // last layout give null.
    return reportNumber >= 0 && reportNumber < int(std::size(kLayouts)) ? &kLayouts[reportNumber] : nullptr;
}

std::span<const BuiltInText> builtInTexts() {
    return kTexts;
}

QHash<QString, QString> builtInTextMap() {
    QHash<QString, QString> map;
    for (const BuiltInText &t : kTexts)
        map.insert(QLatin1StringView(t.label), QLatin1StringView(t.text));
    return map;
}

QLocale reportLocale(int language) {
    switch (language) {
        // 1033 and 2052 select fixed English and Chinese locales for dates and times; any other
        // number uses the default locale.
        case 1033:
            return QLocale(QLocale::English, QLocale::UnitedStates);
        case 2052:
            return QLocale(QLocale::Chinese, QLocale::China);
        default:
            return QLocale();  // the program makes the operator's language the default
    }
}

QPageLayout reportPageLayout() {
    // On A4 (210 by 297 mm) the 10 mm margins leave 190 by 277 mm to draw in.
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                       QMarginsF(kMarginMm, kMarginMm, kMarginMm, kMarginMm), QPageLayout::Millimeter);
}

int drawReport(const ReportLayout &layout, const QHash<QString, QString> &texts, const QLocale &locale,
               const QAbstractItemModel &model, QPagedPaintDevice &device) {
    // The page layout is set first, so the device's width and height below give the area inside
    // the margins.
    device.setPageLayout(reportPageLayout());
    QPainter painter;
    // A device that cannot be painted on yields 0 pages.
    if (!painter.begin(&device)) return 0;
    // At 300 dpi this is 300 / 25.4, about 11.8 units per millimetre.
    BandPainter band(painter, device.logicalDpiX() / 25.4);
    const double width = device.width() / band.units(1), height = device.height() / band.units(1);
    painter.setPen(QPen(Qt::black, band.units(0.2)));

    const QFont titleFont = reportFont(layout.titlePoints, layout.titleBold);
    const QFont headingFont = reportFont(10, true), valueFont = reportFont(10, false);
    const double titleHeight = band.lineHeightMm(titleFont) * 1.2;
    // A row is 1.4 lines of the value font, but never less than 5 mm.
    const double row = std::max(5.0, band.lineHeightMm(valueFont) * 1.4);
    const double headingTop = titleHeight + 3, firstRowTop = headingTop + row, footerTop = height - row;
    // Example: a 277 mm page, a 10 mm title and 5 mm rows put the headings at 13 mm, the rows from
    // 18 mm and the footer at 272 mm; (272 - 2 - 18) / 5 = 50.4, so each page holds 50 rows with 2
    // mm left above the footer, and at least one row however large the fonts.
    const int rowsPerPage = std::max(1, int((footerTop - 2 - firstRowTop) / row));
    const int rows = model.rowCount();
    // Rounding up, 120 rows make 3 pages of 50; an empty list still prints one page with its title
    // and headings.
    const int pages = std::max(1, (rows + rowsPerPage - 1) / rowsPerPage);

    const std::span<const ReportColumn> columns = layout.columns;
    const std::vector<int> sources = sourceColumns(columns, model);
    auto text = [&](const char *label) { return texts.value(QLatin1StringView(label)); };
    // A column's text runs up to the next column.
    auto rightOf = [&](size_t i) { return i + 1 < columns.size() ? columns[i + 1].x - kColumnGapMm : width; };
    // The time is read once, so every page shows the same printing time.
    const QString printed = locale.toString(QDateTime::currentDateTime(), QLocale::ShortFormat);

    for (int page = 0; page < pages; ++page) {
        if (page > 0) device.newPage();
        // A negative title position centres the title across the page; otherwise the title starts
        // at that position.
        if (layout.titleX < 0) {
            band.text(text(layout.title), 0, width, 0, titleHeight, titleFont, Qt::AlignHCenter);
        } else {
            band.text(text(layout.title), layout.titleX, width, 0, titleHeight, titleFont);
        }
        for (size_t i = 0; i < columns.size(); ++i) {
            const ReportColumn &c = columns[i];
            // A heading with a box of its own is centred in that box; the others run left-aligned
            // up to the next column.
            if (c.headingBox > 0) {
                band.text(text(c.heading), c.x, c.x + c.headingBox, headingTop, row, headingFont, Qt::AlignHCenter);
            } else {
                band.text(text(c.heading), c.x, rightOf(i), headingTop, row, headingFont);
            }
        }
        // Ruled layouts draw a line under the headings and under each row.
        if (layout.ruled) band.rule(firstRowTop, width);

        // With 50-row pages, page index 1 holds rows 50 to 99; the last page stops at the list's
        // last row.
        const int first = page * rowsPerPage, last = std::min(rows, first + rowsPerPage);
        for (int r = first; r < last; ++r) {
            const double top = firstRowTop + (r - first) * row;
            for (size_t i = 0; i < columns.size(); ++i) {
                if (sources[i] < 0) continue;
                const QString value = shownText(model.data(model.index(r, sources[i])), locale);
                band.text(value, columns[i].x, rightOf(i), top, row, valueFont);
            }
            if (layout.ruled) band.rule(top + row, width);
        }

        // The printing time fills the footer from dateX up to 1 mm before the page number, which
        // runs to the right edge.
        band.text(printed, layout.dateX, layout.pageX - kColumnGapMm, footerTop, row, valueFont);
        // The label's text takes the page number as %1, counted from 1.
        band.text(text(kPageNumberLabel).arg(page + 1), layout.pageX, width, footerTop, row, valueFont);
    }
    painter.end();
    return pages;
}

}  // namespace pardova::print
