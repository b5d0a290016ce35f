// Which PC/SC reader the drivers take, by the name the settings give.
#include <gtest/gtest.h>

#include "pcsc/PcscLink.h"

using pardova::drivers::pcsc::chooseReader;
using pardova::drivers::pcsc::ReaderEntry;

TEST(PcscReaderChoice, ByNamePartAndCard) {
    const std::vector<ReaderEntry> readers{
        {"Desk Contactless 00 00", false},
        {"Desk Contact Card 00 00", true},
        {"Back Office Contactless 01 00", true},
    };
    const struct {
        const char *wanted;
        const char *chosen;
    } cases[] = {
        {"", "Desk Contact Card 00 00"},                   // the first reader with a card
        {"contactless", "Back Office Contactless 01 00"},  // letter case aside; a card wins
        {"Desk Contactless", "Desk Contactless 00 00"},    // the only match, card or not
        {"DESK", "Desk Contact Card 00 00"},
        {"Front", ""},  // nothing fits
    };
    for (const auto &c : cases)
        EXPECT_EQ(chooseReader(readers, c.wanted), c.chosen) << '"' << c.wanted << '"';
}

TEST(PcscReaderChoice, WithoutCardsTheFirstMatchingReader) {
    const std::vector<ReaderEntry> readers{{"A 00 00", false}, {"B 00 00", false}};
    EXPECT_EQ(chooseReader(readers, ""), "A 00 00");
    EXPECT_EQ(chooseReader(readers, "b"), "B 00 00");
    EXPECT_EQ(chooseReader({}, ""), "");
}
