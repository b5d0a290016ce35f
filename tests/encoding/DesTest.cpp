// DES and the two-key triple DES of the cipher export.
#include <gtest/gtest.h>

#include "CardKeys.h"
#include "Des.h"

using namespace tarvik;

// Single DES checked both ways on a well-known example key, plaintext and ciphertext.
TEST(Des, StandardVector) {
    const Des des(DesKey{0x13, 0x34, 0x57, 0x79, 0x9B, 0xBC, 0xDF, 0xF1});
    EXPECT_EQ(des.encrypt(0x0123456789ABCDEFull), 0x85E813540F0AB405ull);
    EXPECT_EQ(des.decrypt(0x85E813540F0AB405ull), 0x0123456789ABCDEFull);
}

TEST(Des2, SystemKeyKnownAnswerAndRoundTrip) {
    // Independent reference: two-key EDE in ECB under the default key, K2's last byte 0.
    const CardConstants k;
    uint8_t data[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77};
    const std::vector<uint8_t> plain(data, data + 16);
    // false encrypts and true decrypts, in place over the given length.
    des2Buffer(data, 16, false, k.des2Key);
    EXPECT_EQ(std::vector<uint8_t>(data, data + 16),
              (std::vector<uint8_t>{0xC3, 0x26, 0xE1, 0x27, 0xE4, 0xE1, 0xFE, 0x40, 0x96, 0xCA, 0x20, 0x00, 0xF2, 0xCF,
                                    0xC9, 0xB0}));
    des2Buffer(data, 16, true, k.des2Key);
    EXPECT_EQ(std::vector<uint8_t>(data, data + 16), plain);
}

// Ten bytes encrypt to the first ten of the same data zero-padded to 16. So a partial last block
// is padded with zeros and cut back to the input length.
TEST(Des2, PartialLastBlockIsZeroPaddedAndCut) {
    const CardConstants k;
    uint8_t ten[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    uint8_t padded[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    des2Buffer(ten, 10, false, k.des2Key);
    des2Buffer(padded, 16, false, k.des2Key);
    EXPECT_TRUE(std::equal(ten, ten + 10, padded));
}
