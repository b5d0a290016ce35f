/*
 * Turns the block read from the card on the encoder into what the card window shows, and cancels a
 * card. ReadCardForView reads once through the runner. It then fills start, end, type title,
 * building, floor and rooms according to the card's kind, looking the names up in the master data.
 * CancelCard asks, reads, confirms closing stays, and clears the card and its common data. Only
 * after a successful clear does it close the stays, revoke the issue records and log the action,
 * all in one transaction.
 */
#include "app/cards/CardReading.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include "UserPrompt.h"
#include "app/core/Database.h"
#include "app/core/OperatorLog.h"
#include "app/masterdata/MasterData.h"
#include "app/masterdata/Rooms.h"

namespace pardova {

namespace {

// Each value followed by " ," with the last character of the whole removed: "2 ,5 ,7 ".
QString joined(const QStringList &values) {
    QString text;
    for (const QString &v : values)
        text += v + QStringLiteral(" ,");
    // Only the trailing comma goes, and the space before it stays; an empty list gives empty text.
    text.chop(1);
    return text;
}

}  // namespace

QString GetCardTypeTitle(int kind) {
    QSqlQuery q = RunQuery(QStringLiteral("select C_Title from cardtype where ID = ?"), {kind});
    return q.next() ? q.value(0).toString() : QString();
}

std::optional<CardReadout> ReadCardForView(UserPrompt &prompt, CardRunner &runner, const TLockSystemInfo &settings) {
    CardReadout out;
    out.info = ClearedCardInfo();
    TCardInfo &info = out.info;
    const int16_t r = CallReadCard(runner, info);
    if (r != rlOK) {
        ShowEncodeResult(prompt, r);
        return std::nullopt;
    }
    for (std::size_t w = 0; w < 5; ++w)
        out.commonDoors.words[w] = info.Targets[8 + w];
    out.rom = CardNumberText(info);
    out.holder = GetCardHolder(info);
    const int k = out.kind = info.Kind[0];
    // Start, type title and override are set only for kinds from system to check-out. A time
    // card's start keeps its seconds, while other kinds are read to the minute; a blank card
    // leaves these invalid, empty and none.
    if (k >= CardKindSystem && k <= CardKindCheckOut) {
        if (k == CardKindTime) {
            const QDate d(info.StartTime[0], info.StartTime[1], info.StartTime[2]);
            const QTime t(info.StartTime[3], info.StartTime[4], info.StartTime[5]);
            if (d.isValid() && t.isValid()) out.start = QDateTime(d, t);
        } else {
            out.start = CardTimeToDateTime(info.StartTime);
        }
        out.typeTitle = GetCardTypeTitle(k);
        out.override = info.Override;
    }
    // Only kinds from emergency to check-out carry an end.
    if (k >= CardKindEmergency && k <= CardKindCheckOut) out.end = CardTimeToDateTime(info.EndTime);

    auto positives = [](const int16_t *values, int count) {
        QStringList list;
        for (int i = 0; i < count; ++i) {
            if (values[i] >= 1) list << QString::number(values[i]);
        }
        return list;
    };
    if (k == CardKindFloor || k == CardKindSetting) {
        out.building = GetBuildingName(info.Number);
        out.buildingLabel = QStringLiteral("Building:");
    } else if (k == CardKindBuilding) {
        QStringList names;
        // A building card holds up to four building numbers in List1; entries below 1 are skipped.
        for (int i = 0; i < 4; ++i) {
            if (info.List1[i] >= 1) names << GetBuildingName(info.List1[i]);
        }
        out.building = joined(names);
        out.buildingLabel = QStringLiteral("Building:");
    } else if (k == CardKindDistrict) {
        out.building = joined(positives(info.List2, 4));
        out.buildingLabel = QStringLiteral("Group:");
    }
    if (k == CardKindFloor) out.floor = joined(positives(info.List1, 4));
    if (k == CardKindSetting) out.floor = QString::number(info.List1[0]);

    if (k == CardKindGuest || k == CardKindSetting) {
        int16_t rooms[17];
        std::copy(std::begin(info.Targets), std::end(info.Targets), rooms);
        if (settings.UseRoomID) RoomIDsToNumbers(rooms);
        // A setting card shows only its first room, even one below 1. A guest card shows four
        // rooms, or eight with the room extension on, skipping entries below 1. For a setting
        // card, the building and floor of its room then replace those taken from Number and List1
        // above.
        const int count = k == CardKindSetting ? 1 : (isOn(settings.RoomExtension) ? 8 : 4);
        for (int i = 0; i < count; ++i) {
            if (k == CardKindSetting || rooms[i] >= 1) out.rooms << rooms[i];
        }
        // Building and floor of the first room; a room the room table does not hold shows neither
        // (the card's next room numbers are no building and floor).
        int16_t location[4] = {rooms[0], -1, -1, 0};
        GetRoomLocation(location);
        out.building = location[1] >= 0 ? GetBuildingName(location[1]) : QString();
        out.floor = location[2] >= 0 ? QString::number(location[2]) : QString();
    }
    // Common doors are offered to every kind not listed here, blank cards included.
    out.commonDoorsEnabled =
        !(k == CardKindSystem || k == CardKindTime || k == CardKindEmergency || k == CardKindMaster ||
          k == CardKindLossReport || k == CardKindData || k == CardKindCheckOut);
    return out;
}

bool CancelCard(UserPrompt &prompt, CardRunner &runner, const QString &question, const QString &caption) {
    if (!prompt.okCancel(caption, question, UserPrompt::Icon::Question)) return false;
    TCardInfo info = ClearedCardInfo();
    const int16_t read = CallReadCard(runner, info);
    if (read != rlOK) {
        ShowEncodeResult(prompt, read);
        return false;
    }
    if (!ConfirmClosingStaysOfCard(prompt, info)) return false;
    // The card is cleared first; its stays and records change only once it opens nothing.
    const int16_t r = CallClearCardData(runner, info);
    // The common data is cleared whatever the card clear answered, and the clear's result is shown
    // even when it is rlOK.
    ClearM1CommonData(runner);
    ShowEncodeResult(prompt, r);
    if (r != rlOK) return false;
    RunInTransaction([&] {
        // With false, the stays close without a check-out entry in the operator log; the cancel
        // entry below records the action instead.
        const int closed = CloseActiveStaysOfCard(info, false);
        RevokeCardRecords(info);
        LogOperatorAction(LogAction::CardCancelled, 0, CardNumberText(info),
                          closed > 0 ? QStringLiteral("cancelled; its stays closed") : QStringLiteral("cancelled"));
    });
    return true;
}

}  // namespace pardova
