/*
 * Checks the frame builders and the image finisher byte for byte, with no port involved. An S
 * frame is 0x53, the payload length, the payload and the payload's 8-bit sum. An M1 packet is
 * 0x00, the command, the parameter count, the parameters, a check byte and the end byte 0x03.
 * FinishImage checks an image's sum, then writes the image's size mark at byte 8192.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Frame.h"

using namespace velmor;

TEST(Frame, SFrameCarriesLengthPayloadAndItsSum) {
    struct Case {
        std::vector<uint8_t> payload, frame;
    };
    // The length byte is not in the sum: 0x28 + 0x01 = 0x29, and FF + FF + 03 = 0x201 keeps only
    // 0x01.
    const Case cases[] = {
        {{0x28, 0x01}, {0x53, 0x02, 0x28, 0x01, 0x29}},
        {{}, {0x53, 0x00, 0x00}},
        {{0xFF, 0xFF, 0x03}, {0x53, 0x03, 0xFF, 0xFF, 0x03, 0x01}},
    };
    for (const auto &c : cases) {
        uint8_t out[CommandBufferSize];
        const size_t n = BuildSFrame(c.payload.data(), c.payload.size(), out);
        EXPECT_EQ(std::vector<uint8_t>(out, out + n), c.frame);
    }
    // A 58-byte payload gives 0 and no frame, even though 61 bytes would fit in the 64-byte
    // buffer.
    std::vector<uint8_t> tooLong(58, 1);
    uint8_t out[64];
    EXPECT_EQ(BuildSFrame(tooLong.data(), tooLong.size(), out), 0u);
}

TEST(Frame, M1PacketEndsWithTheComplementedCheckAndTheEndByte) {
    uint8_t out[32];
    // 0x4A is the complement of 0xB5: the check byte is the complemented XOR of command, count and
    // parameters.
    size_t n = BuildM1Packet(0xB5, nullptr, 0, out);
    EXPECT_EQ(std::vector<uint8_t>(out, out + n), (std::vector<uint8_t>{0x00, 0xB5, 0x00, 0x4A, 0x03}));

    std::vector<uint8_t> params{0xA2, 0x10};
    params.resize(18, 0x00);
    // Worked: B4 ^ 12 ^ A2 ^ 10 = 14, and its complement is EB.
    n = BuildM1Packet(0xB4, params.data(), params.size(), out);
    std::vector<uint8_t> expected{0x00, 0xB4, 0x12, 0xA2, 0x10};
    expected.resize(21, 0x00);
    expected.push_back(0xEB);
    expected.push_back(0x03);
    EXPECT_EQ(std::vector<uint8_t>(out, out + n), expected);
}

TEST(Frame, ImageBlocksAreCheckedAndMarkedWithTheirSize) {
    std::vector<uint8_t> buf(ImageBufferSize, 0);
    // A 2048-byte image: its checksum stays at byte 2048, the size mark goes to byte 8192.
    for (size_t i = 0; i < 2048; ++i)
        buf[i] = static_cast<uint8_t>(i * 7);
    buf[2048] = Sum8(buf.data(), 2048);
    EXPECT_EQ(FinishImage(buf.data(), 2049), 1);
    EXPECT_EQ(buf[8192], 2);
    EXPECT_EQ(buf[2048], Sum8(buf.data(), 2048));

    buf[0] = 0x08;
    buf[1] = 0xF7;
    // A first pair of 08 F7 marks the 8 KB form, whose sum sits at byte 8192 until mark 8
    // overwrites it.
    EXPECT_TRUE(ImageIsLarge(buf.data(), 2049));
    buf[8192] = Sum8(buf.data(), 8192);
    EXPECT_EQ(FinishImage(buf.data(), 8193), 1);
    EXPECT_EQ(buf[8192], 8);

    buf[8192] = static_cast<uint8_t>(Sum8(buf.data(), 8192) + 1);
    // A sum off by one, or a length matching neither 2049 nor 8193, gives -12.
    EXPECT_EQ(FinishImage(buf.data(), 8193), -12);
    EXPECT_EQ(FinishImage(buf.data(), 2000), -12);
    EXPECT_EQ(FinishImage(buf.data(), 0), -12);
}
