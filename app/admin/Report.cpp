/*
 * Runs the admin tool's report command: it reads the option pairs that follow the report kind and
 * checks each value. It then fills a RecordTableModel from the opening-record, card-issue or guest
 * query over a day range and writes that model as a PDF through print::WriteReportPdf. Every
 * failure goes through fail, which prints the reason on standard error and gives exit status 1.
 * Success prints the row and page counts and gives 0.
 */
#include "app/admin/Report.h"

#include <QDate>
#include <QLocale>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>

#include "Print.h"
#include "app/cards/CardIssueRecords.h"
#include "app/cards/OpeningRecords.h"
#include "app/core/DbError.h"
#include "app/core/RecordTable.h"
#include "app/masterdata/Rooms.h"
#include "app/stays/GuestQuery.h"

namespace pardova {

namespace {

// Returns 1 so that every caller can end with `return fail(...)`.
int fail(const QString &reason) {
    std::fprintf(stderr, "pardova-admin report: %s\n", qPrintable(reason));
    return 1;
}

// A valid ISO date alone is not enough: the text must also be exactly ten characters, so only the
// YYYY-MM-DD form passes.
std::optional<QDate> dateArgument(const QString &text) {
    const QDate d = QDate::fromString(text, Qt::ISODate);
    if (!d.isValid() || text.size() != 10) return std::nullopt;
    return d;
}

// 2052 gives Chinese (China); any other value, 1033 included, gives English (United States). This
// locale only formats the row texts, while the number itself is what WriteReportPdf receives.
QLocale localeOf(int language) {
    return language == 2052 ? QLocale(QLocale::Chinese, QLocale::China)
                            : QLocale(QLocale::English, QLocale::UnitedStates);
}

}  // namespace

// main's usage text ends with these lines.
const char *ReportUsage() {
    return "  report KIND --pdf FILE [--lang 1033|2052] [--from YYYY-MM-DD] [--to YYYY-MM-DD]\n"
           "         [--name TEXT] [--room N]\n"
           "             write a report as PDF: KIND openings (opening records), cards (card-issue\n"
           "             records of every type) or guests (stays by check-in, name part and room);\n"
           "             the days default to today\n";
}

int RunReportCommand(const QStringList &args) {
    if (args.isEmpty()) return fail(QStringLiteral("which report? openings, cards or guests"));
    const QString kind = args[0];
    std::map<QString, QString> options;
    const QStringList known{QStringLiteral("--pdf"), QStringLiteral("--lang"), QStringLiteral("--from"),
                            QStringLiteral("--to"),  QStringLiteral("--name"), QStringLiteral("--room")};
    // Options are read in pairs starting after the kind, and a repeated option keeps its last
    // value. A value is taken as it stands, so "--name --room" makes "--room" the name.
    for (int i = 1; i < args.size(); i += 2) {
        if (!known.contains(args[i])) return fail(QStringLiteral("unknown option %1").arg(args[i]));
        if (i + 1 >= args.size()) return fail(QStringLiteral("%1 needs a value").arg(args[i]));
        options[args[i]] = args[i + 1];
    }
    // Gives nothing when the option was not given, otherwise its value, which may be empty.
    auto option = [&](const char *name) {
        const auto it = options.find(QString::fromLatin1(name));
        return it == options.end() ? std::optional<QString>() : std::optional<QString>(it->second);
    };
    const std::optional<QString> pdf = option("--pdf");
    if (!pdf || pdf->isEmpty()) return fail(QStringLiteral("--pdf FILE is needed"));
    // Only the two exact strings pass the check below, so toInt always yields 1033 or 2052.
    int language = 1033;
    if (const auto lang = option("--lang")) {
        if (*lang != QLatin1String("1033") && *lang != QLatin1String("2052"))
            return fail(QStringLiteral("--lang is 1033 (English) or 2052 (Chinese), not %1").arg(*lang));
        language = lang->toInt();
    }
    // Both ends default to today; --from replaces the first and --to the last, through one loop
    // over the pairs.
    DayRange days{QDate::currentDate(), QDate::currentDate()};
    for (const auto &[name, day] : {std::pair{"--from", &days.first}, std::pair{"--to", &days.last}}) {
        if (const auto text = option(name)) {
            const std::optional<QDate> d = dateArgument(*text);
            if (!d)
                return fail(QStringLiteral("%1 %2 is no date of the form YYYY-MM-DD").arg(QLatin1String(name), *text));
            *day = *d;
        }
    }
    std::optional<int> room;
    if (const auto text = option("--room")) {
        bool ok = false;
        const int n = text->toInt(&ok);
        if (!ok || !IsValidRoomNumber(n))
            return fail(QStringLiteral("--room %1 is no room number (1 to 32767)").arg(*text));
        room = n;
    }
    const std::optional<QString> name = option("--name");
    // This runs before the kind is checked, so an unknown kind given with --name or --room fails
    // here with this message.
    if ((name || room) && kind != QLatin1String("guests"))
        return fail(QStringLiteral("--name and --room belong to the guests report"));

    const QLocale shown = localeOf(language);
    std::unique_ptr<RecordTableModel> model;
    int report = 0;
    // Each known kind sets both the print report number and the model; an unknown kind returns
    // before the model is used. A DbError from any of the queries ends the command with its
    // message.
    try {
        if (kind == QLatin1String("openings")) {
            report = print::OpeningRecordsReport;
            model = std::make_unique<RecordTableModel>(OpeningRecordColumns());
            model->setRows(OpeningRecordTexts(FindOpeningRecords({days.first, days.last}), shown));
        } else if (kind == QLatin1String("cards")) {
            report = print::CardIssueReport;
            model = std::make_unique<RecordTableModel>(CardIssueColumns());
            model->setRows(CardIssueTexts(FindCardIssues({days.first, days.last, std::nullopt}), shown));
        } else if (kind == QLatin1String("guests")) {
            report = print::GuestQueryReport;
            GuestQueryFilter f;
            f.guests = GuestQueryFilter::Guests::All;
            f.checkIn = days;
            f.name = name.value_or(QString());
            f.room = room;
            model = std::make_unique<RecordTableModel>(GuestQueryColumns());
            model->setRows(GuestQueryTexts(FindGuests(f), shown));
        } else {
            return fail(QStringLiteral("unknown report %1: openings, cards or guests").arg(kind));
        }
    } catch (const DbError &e) {
        return fail(e.message());
    }
    QString error;
    // A negative page count means the PDF was not written, and `error` then holds the reason.
    const int pages = print::WriteReportPdf(*model, report, language, *pdf, &error);
    if (pages < 0) return fail(error);
    std::printf("%d rows, %d pages: %s\n", model->rowCount(), pages, qPrintable(*pdf));
    return 0;
}

}  // namespace pardova
