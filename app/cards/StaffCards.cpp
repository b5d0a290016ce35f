/*
 * Builds and issues the cards other than guest cards, one special-card tab at a time. One table
 * maps each StaffTab to the group right that unlocks it, the card kind it records and the library
 * export that writes it. IssueStaffCard runs the steps in order: BuildStaffCard makes the block or
 * refuses, BeginCardIssue stores a pending issue, CallMakeCard writes the card, WriteM1CommonData
 * writes the common data where the kind has any, and RecordWrittenCard records the card before the
 * result is shown. The file also clears a card before direct encoding, and reads an authorisation
 * card's hotel code and installs it into the settings file and LockSystemInfo.
 */
#include "app/cards/StaffCards.h"

#include "IniFile.h"
#include "Tarvik.h"
#include "UserPrompt.h"
#include "app/cards/CardIssue.h"
#include "app/core/Settings.h"
#include "app/masterdata/MasterData.h"

namespace pardova {

namespace {

// The card kind a loss-report card names when it ends one card by its number.
constexpr int16_t LossReportByNumber = 16;
// The card types a loss report can end are numbered from 1; there is no type 13.
constexpr int MissingCardType = 13;
// The option of Kind[1] that keeps the door open.
constexpr int16_t PassageOption = CardOptionLongOpen;

// One row of the tab table: the GroupRights member that grants the tab, the card kind and the
// export that writes it.
struct TabCard {
    bool GroupRights::*right;
    int kind;
    MakeCardExport make;
};

const TabCard &tabCard(StaffTab tab) {
    // Rows are indexed by the enum's value, so they must follow StaffTab's order; a tab added
    // without a row would be value-initialised to a null right, kind 0 and no export.
    static const TabCard cards[StaffTabCount] = {
        {&GroupRights::clientcard, 0, nullptr},
        {&GroupRights::timecard, CardKindTime, MakeTimeCard},
        {&GroupRights::checkoutcard, CardKindCheckOut, MakeGuestLeaveCard},
        {&GroupRights::datacard, CardKindData, MakeDataCard},
        {&GroupRights::mastercard, CardKindMaster, MakeChiefCard},
        {&GroupRights::districtcard, CardKindDistrict, MakeCleanDistrictCard},
        {&GroupRights::buildingcard, CardKindBuilding, MakeBuildingCard},
        {&GroupRights::floorcard, CardKindFloor, MakeFloorCard},
        {&GroupRights::longopencard, CardKindLongOpen, MakeLongOpenCard},
        {&GroupRights::emergentcard, CardKindEmergency, MakeEmergentCard},
        {&GroupRights::overridecard, CardKindLossReport, MakeLostCard},
    };
    // The tab must be one of the eleven values; StaffTabAt is the checked way to get one from an
    // index.
    return cards[static_cast<int>(tab)];
}

// The kinds whose block takes the common-door words, and whose common data carry a start, an end
// and the card kind.
bool carriesCommonDoors(StaffTab tab) {
    switch (tab) {
        case StaffTab::Master:
        case StaffTab::District:
        case StaffTab::Building:
        case StaffTab::Floor:
        case StaffTab::LongOpen:
        case StaffTab::Emergency:
            return true;
        default:
            return false;
    }
}

// The kinds with a daily time window and the passage option in Kind[1].
bool hasSchedule(StaffTab tab) {
    return tab == StaffTab::District || tab == StaffTab::Building || tab == StaffTab::Floor;
}

// The building of a name the building table holds; nothing for an empty or unknown name.
std::optional<int16_t> buildingOf(const QString &name) {
    // A blank name is refused without querying the building table.
    if (name.trimmed().isEmpty()) return std::nullopt;
    // A negative ID means the building table does not know the name.
    const int id = GetBuildingID(name);
    if (id < 0) return std::nullopt;
    return static_cast<int16_t>(id);
}

// The four bytes of a card number as the card-issue record shows it ("0A1B2C3D": byte 3 first).
std::optional<std::array<int16_t, 4>> cardNumberBytes(const QString &text) {
    if (text.size() != 8) return std::nullopt;
    std::array<int16_t, 4> bytes{};
    auto digit = [](QChar c) -> int {
        const char16_t u = c.unicode();
        if (u >= u'0' && u <= u'9') return u - u'0';
        if (u >= u'A' && u <= u'F') return u - u'A' + 10;
        if (u >= u'a' && u <= u'f') return u - u'a' + 10;
        return -1;
    };
    // For example, "0A1B2C3D" gives bytes[3] = 10, bytes[2] = 27, bytes[1] = 44 and bytes[0] = 61.
    for (int i = 0; i < 4; ++i) {
        const int high = digit(text[2 * i]), low = digit(text[2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        // The leftmost pair is the card's last byte.
        bytes[static_cast<std::size_t>(3 - i)] = static_cast<int16_t>(16 * high + low);
    }
    return bytes;
}

// A card time into the common-data record, its year as the card carries it (less 2000).
void putCardTime(CommonDataRecord &record, std::size_t at, const int16_t time[6], int count) {
    // Fills `count` elements from `at`: the year less 2000, then elements 1 onward of the card
    // time as they stand.
    record.values[at] = static_cast<int16_t>(time[0] - 2000);
    for (int k = 1; k < count; ++k)
        record.values[at + static_cast<std::size_t>(k)] = time[k];
}

// Counts the messages that reach the operator, so that a failure is shown once.
class CountingPrompt : public UserPrompt {
public:
    // All three calls are forwarded; only message() is counted.
    explicit CountingPrompt(UserPrompt &inner) : inner_(inner) {}
    void message(const QString &caption, const QString &text, Icon icon) override {
        ++messages;
        inner_.message(caption, text, icon);
    }
    bool okCancel(const QString &caption, const QString &text, Icon icon) override {
        return inner_.okCancel(caption, text, icon);
    }
    std::optional<QString> input(const QString &caption, const QString &prompt, const QString &text) override {
        return inner_.input(caption, prompt, text);
    }
    int messages = 0;

private:
    UserPrompt &inner_;
};

}  // namespace

std::optional<StaffTab> StaffTabAt(int index) {
    if (index < 0 || index >= StaffTabCount) return std::nullopt;
    return static_cast<StaffTab>(index);
}

bool GroupRights::*StaffTabRight(StaffTab tab) {
    return tabCard(tab).right;
}

int StaffTabCardKind(StaffTab tab) {
    return tabCard(tab).kind;
}

MakeCardExport StaffTabExport(StaffTab tab) {
    return tabCard(tab).make;
}

// Seconds and milliseconds are dropped before the shift: 10:15:42 with a tolerance of 30 gives
// 09:45:00, and StaffValidityEnd turns 12:00:59 into 12:30:00.
QDateTime StaffValidityStart(const QDateTime &start, int toleranceMinutes) {
    const QTime t = start.time();
    return QDateTime(start.date(), QTime(t.hour(), t.minute())).addSecs(-60LL * toleranceMinutes);
}

QDateTime StaffValidityEnd(const QDateTime &end, int toleranceMinutes) {
    const QTime t = end.time();
    return QDateTime(end.date(), QTime(t.hour(), t.minute())).addSecs(60LL * toleranceMinutes);
}

StaffCardBlock BuildStaffCard(const StaffCardInput &in) {
    StaffCardBlock out;
    // Starting from a cleared block keeps every field the tab does not set at 0.
    out.info = ClearedCardInfo();
    TCardInfo &info = out.info;
    const StaffTab tab = in.tab;
    if (tab == StaffTab::Authorisation) {
        out.refusal = StaffCardRefusal::NoCard;
        return out;
    }
    // Override is 0 when the loss report applies and 1 otherwise.
    info.Override = in.lossReport ? 0 : 1;

    if (tab == StaffTab::Time) {
        // No validity: the card carries the moment it sets, with its seconds.
        const QDateTime now = in.now.isValid() ? in.now : QDateTime::currentDateTime();
        // The integer division truncates, so a set time 3659 seconds ahead counts as 60 minutes
        // and passes, while 3660 seconds gives 61 and is refused; a time in the past gives a
        // negative value and always passes.
        if (now.secsTo(in.setTime) / 60 > 60) {
            out.refusal = StaffCardRefusal::TimeTooFarAhead;
            return out;
        }
        // A time card carries only StartTime with its seconds; it returns before any validity,
        // common doors or schedule are set.
        DateTimeToCardTime(in.setTime, info.StartTime);
        info.StartTime[5] = static_cast<int16_t>(in.setTime.time().second());
        return out;
    }

    DateTimeToCardTime(StaffValidityStart(in.start, in.tolerance), info.StartTime);
    DateTimeToCardTime(StaffValidityEnd(in.end, in.tolerance), info.EndTime);

    // The four common-door words go into Targets[8] to Targets[11] only when the data extension is
    // 1.
    if (carriesCommonDoors(tab) && isOn(in.dataExtension)) {
        for (std::size_t w = 0; w < 4; ++w)
            info.Targets[8 + w] = in.commonDoors.words[w];
    }
    if (hasSchedule(tab)) {
        info.TimeWindow[0] = static_cast<int16_t>(in.scheduleStart.hour());
        info.TimeWindow[1] = static_cast<int16_t>(in.scheduleStart.minute());
        info.TimeWindow[2] = static_cast<int16_t>(in.scheduleEnd.hour());
        info.TimeWindow[3] = static_cast<int16_t>(in.scheduleEnd.minute());
        info.Kind[1] = in.passage ? PassageOption : 0;
    }

    // A refusal inside this switch returns the block partly filled; callers look at `refusal`
    // first.
    switch (tab) {
        case StaffTab::District:
            for (std::size_t i = 0; i < 4; ++i)
                info.List2[i] = in.districts[i];
            break;
        case StaffTab::Building: {
            const std::optional<int16_t> building = buildingOf(in.buildingName);
            if (!building) {
                out.refusal = StaffCardRefusal::NoSuchBuilding;
                return out;
            }
            info.List1[0] = *building;
            break;
        }
        case StaffTab::Floor: {
            const std::optional<int16_t> building = buildingOf(in.buildingName);
            if (!building) {
                out.refusal = StaffCardRefusal::NoSuchBuilding;
                return out;
            }
            // A floor card keeps its building in Number and its four floors in List1, while a
            // building card puts the building in List1[0].
            info.Number = *building;
            for (std::size_t i = 0; i < 4; ++i)
                info.List1[i] = in.floors[i];
            break;
        }
        case StaffTab::LossReport:
            // By number: kind 16, the four card-number bytes in Targets[0] to Targets[3] and the
            // void choice in Targets[4].
            if (in.lossReportType == 1) {
                const auto bytes = cardNumberBytes(in.cardNumber);
                if (!bytes) {
                    out.refusal = StaffCardRefusal::BadCardNumber;
                    return out;
                }
                info.Kind[0] = LossReportByNumber;
                for (std::size_t i = 0; i < 4; ++i)
                    info.Targets[i] = (*bytes)[i];
                info.Targets[4] = static_cast<int16_t>(in.voidIndex);
            } else if (in.cardTypeIndex >= 0) {
                const int type = in.cardTypeIndex + 1;
                info.Kind[0] = static_cast<int16_t>(type >= MissingCardType ? type + 1 : type);
            }
            break;
        default:
            break;
    }
    return out;
}

// A time card takes elements 16 to 21, seconds included; the other kinds take the start in 16 to
// 20 and the end in 21 to 25. Element 26 always gets the kind.
bool FillStaffCommonData(StaffTab tab, const TCardInfo &card, CommonDataRecord &record) {
    if (tab == StaffTab::Time) {
        putCardTime(record, 16, card.StartTime, 6);
        record.values[26] = CardKindTime;
        return true;
    }
    if (!carriesCommonDoors(tab)) return false;
    // Only a master card sets the flags in elements 1 to 4.
    if (tab == StaffTab::Master) {
        record.values[1] = 0;
        record.values[2] = 1;
        record.values[3] = 1;
        record.values[4] = 1;
    }
    putCardTime(record, 16, card.StartTime, 5);
    putCardTime(record, 21, card.EndTime, 5);
    record.values[26] = static_cast<int16_t>(StaffTabCardKind(tab));
    return true;
}

StaffCardResult IssueStaffCard(UserPrompt &prompt, CardRunner &runner, const StaffCardInput &input,
                               CommonDataRecord &commonData) {
    StaffCardResult result;
    StaffCardBlock built = BuildStaffCard(input);
    if (built.refusal != StaffCardRefusal::None) {
        result.refusal = built.refusal;
        return result;
    }
    TCardInfo &info = built.info;

    // The time card's record has no validity: it carries a moment, not a period.
    IssuePlan plan;
    plan.operation = QStringLiteral("specialcard");
    plan.cardType = StaffTabCardKind(input.tab);
    plan.holder = input.holder;
    // The pending issue for a time card leaves start and end unset.
    if (input.tab != StaffTab::Time) {
        plan.start = StaffValidityStart(input.start, input.tolerance);
        plan.end = StaffValidityEnd(input.end, input.tolerance);
    }
    plan.override = info.Override;
    plan.makeUser = input.user;
    const std::optional<int> issueId = BeginCardIssue(plan, {});
    // With no pending issue stored, the default result is returned (Refused, refusal None) and no
    // card is written.
    if (!issueId) return result;

    result.code = CallMakeCard(runner, StaffTabExport(input.tab), info);
    if (result.code != rlOK) {
        // The failure is kept on the pending issue before the operator sees the code.
        FailCardIssueFor(*issueId, result.code);
        ShowEncodeResult(prompt, result.code);
        result.outcome = StaffCardOutcome::EncoderFailed;
        return result;
    }
    result.rom = CardNumberText(info);

    // A time card sets the lifts' clock only where lifts are in use, and then what the operator
    // is shown is whether that worked; the other kinds' common data are written as a bonus.
    const bool time = input.tab == StaffTab::Time;
    // Because of the short-circuit, a time card without lifts never fills `commonData`, so the
    // caller's record stays as it was.
    if ((!time || isOn(input.lift)) && FillStaffCommonData(input.tab, info, commonData)) {
        const int16_t written = WriteM1CommonData(runner, commonData);
        // Only a time card shows the common-data result; for other kinds it is discarded and the
        // card's own code is shown.
        if (time) result.code = written;
    }

    // The result is shown whether or not recording worked; a failed record leaves the database's
    // words in result.error.
    const bool recorded = RecordWrittenCard(*issueId, info, &result.error);
    ShowEncodeResult(prompt, result.code);
    result.outcome = recorded ? StaffCardOutcome::Issued : StaffCardOutcome::NotRecorded;
    return result;
}

bool ClearCardBeforeIssue(UserPrompt &prompt, CardRunner &runner) {
    CountingPrompt counting(prompt);
    const int16_t r = ReadAndClearCard(counting, runner);
    if (r == rlOK) return true;
    // A card that could not be read was shown by the reading; one that could not be cleared not yet.
    if (counting.messages == 0) ShowEncodeResult(prompt, r);
    return false;
}

HotelCodeCard HotelCodeOf(const int16_t words[5]) {
    HotelCodeCard card;
    // Words 3 down to 0, each as at least two uppercase hexadecimal digits; a word above 0xFF adds
    // more digits.
    for (int i = 3; i >= 0; --i)
        card.code += QStringLiteral("%1").arg(static_cast<uint16_t>(words[i]), 2, 16, QLatin1Char('0')).toUpper();
    card.sector = words[4];
    return card;
}

std::optional<HotelCodeCard> ReadAuthorisationCard(UserPrompt &prompt, CardRunner &runner) {
    int16_t words[5] = {};
    const int16_t r = CallReadSystemPas(runner, words);
    if (r != rlOK) {
        ShowEncodeResult(prompt, r);
        return std::nullopt;
    }
    return HotelCodeOf(words);
}

bool InstallHotelCode(const HotelCodeCard &card) {
    IniFile ini = settingsFile();
    // Sector is written only when Pass was written.
    if (!ini.writeString(ini::SystemInfo, "Pass", card.code.toStdString()) ||
        !ini.writeInteger(ini::Config, "Sector", card.sector))
        return false;
    // The in-memory Pass changes only after both writes to the file have succeeded.
    LockSystemInfo.Pass = card.code;
    return true;
}

}  // namespace pardova
