#include "cards/CommonDoors.h"

#include "IniFile.h"
#include "Tarvik.h"
#include "core/Settings.h"
#include "stays/CardService.h"

namespace pardova {

void CommonDataRecord::clearExtras() {
    for (std::size_t i = 16; i < values.size(); ++i)
        values[i] = 0;
}

void CommonDataRecord::setLiftRange(int k, int16_t building, int16_t firstFloor, int16_t lastFloor) {
    if (k < 0 || k > 3) return;
    const std::size_t at = 32 + 3 * static_cast<std::size_t>(k);
    values[at] = building;
    values[at + 1] = firstFloor;
    values[at + 2] = lastFloor;
}

QList<int> CommonDoorNumbers(const CommonDoorWords &doors) {
    QList<int> numbers;
    for (int w = 0; w < 4; ++w) {
        for (int b = 0; b < 8; ++b) {
            if (doors.words[static_cast<std::size_t>(w)] & (1 << b)) numbers << 8 * w + b + 1;
        }
    }
    return numbers;
}

CommonDoorWords CommonDoorWordsOf(const QList<int> &doors) {
    CommonDoorWords words;
    for (int door : doors) {
        if (door < 1 || door > 32) continue;
        const int bit = door - 1;
        words.words[static_cast<std::size_t>(bit / 8)] |= static_cast<int16_t>(1 << (bit % 8));
    }
    return words;
}

void LoadDefaultCommonDoors(CommonDoorWords &doors) {
    uint16_t defaults[4] = {};
    ReadDefaultCommonDoors(defaults);
    for (int w = 0; w < 4; ++w)
        doors.words[static_cast<std::size_t>(w)] = static_cast<int16_t>(defaults[w]);
}

int M1CommonDataSector() {
    return static_cast<int>(settingsFile().readInteger(ini::Config, "M1CommonDataSector", 0));
}

int16_t WriteM1CommonData(CardRunner &runner, CommonDataRecord &record) {
    const int sector = M1CommonDataSector();
    record.values[0] = static_cast<int16_t>(sector);
    if (sector == 0) return 1;
    return runner.run([&record] { return ::M1WriteCommonData(record.values.data()); });
}

int16_t ClearM1CommonData(CardRunner &runner) {
    CommonDataRecord empty;
    return WriteM1CommonData(runner, empty);
}

}  // namespace pardova
