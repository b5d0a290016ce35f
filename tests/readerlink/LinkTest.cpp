// The link and the family commands against a scripted encoder on a real pseudo-terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <sstream>

#include "Transport.h"
#include "Velmor.h"
#include "tests/support/PtyPeer.h"
#include "tests/support/TestSupport.h"

using namespace pardova::test;

namespace {

// Returns dataBytes of patterned data followed by one more byte, their 8-bit sum. A large image
// starts with 08 F7, the mark that ImageIsLarge looks for. A small image whose first byte is 0x08
// gets its second byte cleared, so it cannot carry that mark.
Bytes image(size_t dataBytes, bool large) {
    Bytes img(dataBytes, 0);
    for (size_t i = 0; i < dataBytes; ++i)
        img[i] = static_cast<uint8_t>(i * 31 + 5);
    if (large) {
        img[0] = 0x08;
        img[1] = 0xF7;
    } else if (img[0] == 0x08) {
        img[1] = 0x00;
    }
    unsigned sum = 0;
    for (uint8_t b : img)
        sum += b;
    img.push_back(static_cast<uint8_t>(sum));
    return img;
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The link's time-outs at `percent` of themselves while it lives.
class ShortTime {
public:
    explicit ShortTime(int percent) { velmor::SetTimeScaleForTesting(percent); }
    // Setting the scale back to 100 in the destructor keeps the cut out of later tests, even when
    // an ASSERT leaves the test early.
    ~ShortTime() { velmor::SetTimeScaleForTesting(100); }
};

// Gives two upper-case hex digits, the form the trace prints bytes in, so 0xA1 becomes A1 and can
// be counted among the trace's words.
std::string hex(uint8_t b) {
    char text[3];
    std::snprintf(text, sizeof text, "%02X", b);
    return text;
}

// The words of a trace: the byte columns of the wire trace are words of their own.
std::vector<std::string> words(const std::string &text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

}  // namespace

// Each test gets its own pseudo-terminal peer, and SetUp points port 1 at it. A case that makes
// its own PtyPeer must point port 1 at that peer before opening.
class Link : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(SetPortDevice(1, peer.device().c_str()), 1); }
    void TearDown() override { ClosePort(); }
    void open(int32_t baud = 2400) { ASSERT_EQ(OpenPort(1, baud), 1); }
    PtyPeer peer;
};

TEST_F(Link, OpeningChecksThePortNumberAndTheDevice) {
    struct Case {
        int16_t port;
        const char *device;  // null: the peer
        int16_t result;
    };
    TempDir dir;
    writeFile(dir.file("plain"), "not a serial port");
    const std::string plain = dir.file("plain");
    // Ports 0, 13 and -1 fail with -8 whatever device is set. Ports 2 and 3 pass that check but
    // fail with -11, because their device is missing or is a regular file. Only port 1, still on
    // the peer, opens.
    const Case cases[] = {{0, nullptr, -8},        {13, nullptr, -8}, {-1, nullptr, -8}, {2, "/dev/no-such-port", -11},
                          {3, plain.c_str(), -11}, {1, nullptr, 1}};
    // ClosePort runs after every case, failed opens included, so each case starts on a closed
    // link.
    for (const auto &c : cases) {
        if (c.device) SetPortDevice(c.port, c.device);
        EXPECT_EQ(OpenPort(c.port, 2400), c.result) << c.port;
        ClosePort();
    }
    EXPECT_EQ(SetPortDevice(0, "/dev/ttyS0"), -8);
    EXPECT_EQ(SetPortDevice(13, "/dev/ttyS0"), -8);
    EXPECT_EQ(SetPortDevice(1, nullptr), -8);
    EXPECT_EQ(OpenPort(1, 12345), -11);  // a speed the line cannot take
}

TEST_F(Link, AnOpenPortIsNotSharedAndIsClosedBeforeTheNextOpens) {
    open();
    const int other = ::open(peer.device().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(other, 0);
    // LOCK_NB makes this attempt fail at once instead of waiting for the link to let go.
    EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);  // the link holds it
    ASSERT_EQ(OpenPort(1, 9600), 1);                  // reopening closes the first handle
    ClosePort();
    // If the reopen at 9600 baud had left the first handle open, its lock would outlive ClosePort
    // and this attempt would fail.
    EXPECT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    ::close(other);
}

TEST_F(Link, NothingWorksOnAClosedLink) {
    uint8_t b = 0, buf[64];
    EXPECT_EQ(SendData(&b, 1), -6);
    EXPECT_EQ(WaitForCommRxd(), -6);
    EXPECT_EQ(ReceiveData(buf, 3, 1), -6);
    // ReceiveOneByte reports a closed link with -12 instead of the -6 the other calls give.
    EXPECT_EQ(ReceiveOneByte(&b), -12);
    uint8_t data[4] = {}, pw[4] = {};
    EXPECT_EQ(Command57(0, 0, pw, 0, 3, 1, data), -6);
    EXPECT_EQ(M1_GetRdVer(0), -6);
    EXPECT_EQ(InitCommDev(0), 0);  // opens port 1
    EXPECT_EQ(SendData(&b, 1), 1);
    // CloseCommDev gives 0 for any argument, here 77.
    EXPECT_EQ(CloseCommDev(77), 0);
    // With port 1 on a missing device, InitCommDev still returns 0; only the -6 from SendData
    // shows that no port opened.
    SetPortDevice(1, "/dev/no-such-port");
    EXPECT_EQ(InitCommDev(0), 0);  // whatever the opening gives
    EXPECT_EQ(SendData(&b, 1), -6);
}

TEST_F(Link, ReceiveDataSkipsNoiseAndChecksTheSum) {
    struct Case {
        const char *what;
        Bytes wire;
        int16_t result;
        Bytes payload;
    };
    // Noise before the 0x53 start byte is dropped. The wrong-sum frame carries 01 05, whose sum is
    // 06, not the 07 sent.
    const Case cases[] = {
        {"plain", sframe({0x01, 0x11, 0x22}), 1, {0x01, 0x11, 0x22}},
        {"noise first", concat({bytes({0x00, 0xFF, 0x12}), sframe({0x01, 0x05})}), 1, {0x01, 0x05}},
        {"empty payload", bytes({0x53, 0x00, 0x00}), 1, {}},
        {"wrong sum", bytes({0x53, 0x02, 0x01, 0x05, 0x07}), -12, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        PtyPeer p;
        SetPortDevice(1, p.device().c_str());
        ASSERT_EQ(OpenPort(1, 2400), 1);
        // The peer waits for the one request byte before it answers, so the reply cannot arrive
        // before SendData.
        p.run({{1, c.wire}});
        const uint8_t request = 0x0A;
        ASSERT_EQ(SendData(&request, 1), 1);
        uint8_t buf[64];
        // The 0xEE fill makes any payload byte that was never written show up as a mismatch.
        std::memset(buf, 0xEE, sizeof buf);
        EXPECT_EQ(ReceiveData(buf, 3, 1), c.result);
        if (c.result == 1) {
            EXPECT_EQ(Bytes(buf, buf + c.payload.size()), c.payload);
        }
        ClosePort();
    }
}

TEST_F(Link, ReceiveDataGivesUpAfterAboutOneSecondWhateverItsTimeOut) {
    open();
    uint8_t buf[32];
    const auto start = std::chrono::steady_clock::now();
    // The time-out argument is 9, yet the test allows only 5 s, so the call must end well before
    // nine seconds pass.
    EXPECT_EQ(ReceiveData(buf, 3, 9), -2);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 5.0);  // not the nine seconds asked for
}

TEST_F(Link, OverlongAndEndlessRepliesAreRefusedWithoutOverrun) {
    open();
    // A length byte announcing more than the command buffer holds.
    Bytes longFrame{0x53, 200};
    longFrame.resize(2 + 201, 0x01);
    // The peer waits for the five bytes of the read request frame, then sends all 203 bytes.
    peer.run({{5, longFrame}});
    uint8_t out[4] = {}, pw[4] = {};
    // The announced length is refused with -12 instead of being read into the buffer.
    EXPECT_EQ(Command57(0, 0, pw, 0, 3, 1, out), -12);
    ClosePort();

    // A peer that never stops sending noise.
    PtyPeer noisy;
    SetPortDevice(1, noisy.device().c_str());
    open();
    // This is 6000 bytes with no 0x53 start byte. Ending with -12 shows that the skip over noise
    // has a limit and that the call does not wait out its time-out.
    noisy.run({{1, Bytes(6000, 0x00)}});
    const uint8_t request = 0x0A;
    ASSERT_EQ(SendData(&request, 1), 1);
    uint8_t buf[32];
    EXPECT_EQ(ReceiveData(buf, 3, 1), -12);
}

TEST_F(Link, Command57) {
    const uint8_t pw[4] = {0xA1, 0xA2, 0xA3, 0xA4};
    struct Case {
        const char *what;
        uint8_t mode, operation, block;
        Bytes request;  // payload on the wire; empty: nothing may be sent
        Bytes reply;    // reply payload
        int16_t result;
        Bytes data;  // data bytes copied out
    };
    // Operation 3 reads, 2 writes, 4 sends only the password and 5 sends a bare command. Password
    // mode turns 0x28 into 0x27 and 0x24 into 0x25 and appends the password, with zero bytes where
    // a command has no data. Status 0x01 gives 0, 0x84 gives -4 and 0x05 gives -5. Argument errors
    // send nothing.
    const Case cases[] = {
        {"read block 1", 0, 3, 1, {0x28, 0x01}, {0x01, 0x11, 0x22, 0x33, 0x44}, 0, {0x11, 0x22, 0x33, 0x44}},
        {"read with password",
         1,
         3,
         2,
         {0x27, 0x02, 0, 0, 0, 0, 0xA1, 0xA2, 0xA3, 0xA4},
         {0x01, 9, 8, 7, 6},
         0,
         {9, 8, 7, 6}},
        {"write block 7", 0, 2, 7, {0x24, 0x07, 0xD0, 0xD1, 0xD2, 0xD3}, {0x01}, 0, {}},
        {"write with password", 1, 2, 3, {0x25, 0x03, 0xD0, 0xD1, 0xD2, 0xD3, 0xA1, 0xA2, 0xA3, 0xA4}, {0x01}, 0, {}},
        {"password only", 1, 4, 0, {0x26, 0, 0, 0, 0, 0, 0xA1, 0xA2, 0xA3, 0xA4}, {0x01}, 0, {}},
        {"bare command", 0, 5, 0, {0x2A}, {0x01}, 0, {}},
        {"status 0x84", 0, 3, 1, {0x28, 0x01}, {0x84}, -4, {}},
        {"status 0x05", 0, 2, 1, {0x24, 0x01, 0xD0, 0xD1, 0xD2, 0xD3}, {0x05}, -5, {}},
        {"password only without password mode", 0, 4, 0, {}, {}, -9, {}},
        {"unknown operation", 0, 9, 0, {}, {}, -9, {}},
        {"block 8", 0, 3, 8, {}, {}, -8, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        PtyPeer p;
        SetPortDevice(1, p.device().c_str());
        ASSERT_EQ(OpenPort(1, 2400), 1);
        // A case with an empty request gets no script, so finish must show that nothing was
        // written.
        if (!c.request.empty()) p.run({{sframe(c.request).size(), sframe(c.reply)}});
        // The first four bytes are the data a write sends, D0 to D3; a read overwrites them.
        uint8_t data[28] = {0xD0, 0xD1, 0xD2, 0xD3};
        // The first and fourth arguments are 0xEE here, and no expected request contains that
        // byte.
        EXPECT_EQ(Command57(0xEE, c.mode, pw, 0xEE, c.operation, c.block, data), c.result);
        ClosePort();
        EXPECT_EQ(p.finish(), c.request.empty() ? Bytes{} : sframe(c.request));
        if (!c.data.empty()) {
            EXPECT_EQ(Bytes(data, data + c.data.size()), c.data);
        }
    }
}

TEST_F(Link, Command57ReadsSeveralBlocks) {
    open();
    Bytes reply{0x01};
    for (int i = 0; i < 28; ++i)
        reply.push_back(static_cast<uint8_t>(0x40 + i));
    peer.run({{5, sframe(reply)}});
    uint8_t data[28] = {};
    // Operation 6 with block 7 sends 0x29 0x07, and all 28 bytes after the status byte land in
    // data. A null password is accepted in mode 0.
    EXPECT_EQ(Command57(0, 0, nullptr, 0, 6, 7, data), 0);
    EXPECT_EQ(Bytes(data, data + 28), Bytes(reply.begin() + 1, reply.end()));
    EXPECT_EQ(peer.finish(), sframe({0x29, 0x07}));
}

TEST_F(Link, EncoderIdentification) {
    {
        open();
        peer.run({{3, sframe({0xBB, 0x02, 0x10})}});
        uint8_t out[3] = {};
        // T57_GetRdVer copies all three reply bytes, the 0xBB status included.
        EXPECT_EQ(T57_GetRdVer(out), 1);
        EXPECT_EQ(Bytes(out, out + 3), bytes({0xBB, 0x02, 0x10}));
        ClosePort();
    }
    {
        PtyPeer p;
        SetPortDevice(1, p.device().c_str());
        open();
        p.run({{3, sframe({0x01, 0x02, 0x10})}});
        uint8_t out[3] = {};
        EXPECT_EQ(T57_GetRdVer(out), -2);  // the status must echo 0xBB
        ClosePort();
    }
    {
        PtyPeer p;
        SetPortDevice(1, p.device().c_str());
        open();
        p.run({{3, sframe({0x01, 'V', '2', '.', '1', '0'})}});
        char text[16] = {};
        // GetRfRwVersion_1 copies the text that follows the 0x01 status byte, here five
        // characters.
        EXPECT_EQ(GetRfRwVersion_1(text), 1);
        EXPECT_EQ(std::string(text, 5), "V2.10");
        ClosePort();
    }
    PtyPeer silent;
    SetPortDevice(1, silent.device().c_str());
    open();
    char text[32] = {};  // the library's version text needs 28 bytes
    // With no reply, the call still fills the buffer with a fixed text and returns -2.
    // GetRfDllVersion_0 then answers 1 from the library alone, without the silent peer.
    EXPECT_EQ(GetRfRwVersion_1(text), -2);
    EXPECT_STREQ(text, "未连接");
    EXPECT_EQ(GetRfDllVersion_0(text), 1);
    EXPECT_STREQ(text, "V1.01 5/5/2002 (Ravlin.dll)");
}

TEST_F(Link, M1WriteSendsTheDescribedBytesAndReadsTheAnswer) {
    struct Case {
        Bytes answer;
        int16_t result;
    };
    // The answer byte before the end byte decides the result: 0xFF gives 1 and 0x00 gives -15. An
    // end byte of 0x04 instead of 0x03 gives -12.
    const Case cases[] = {{bytes({0x00, 0xB4, 0x00, 0xFF, 0x03}), 1},
                          {bytes({0x00, 0xB4, 0x00, 0x00, 0x03}), -15},
                          {bytes({0x00, 0xB4, 0x00, 0xFF, 0x04}), -12}};
    // Sixteen zero data bytes after the address A2 10 make 18 parameters, count 0x12, and check
    // byte EB, as worked in the frame test.
    Bytes packet = bytes({0x00, 0xB4, 0x12, 0xA2, 0x10});
    packet.resize(packet.size() + 16, 0x00);
    packet.push_back(0xEB);
    packet.push_back(0x03);
    for (const auto &c : cases) {
        PtyPeer p;
        SetPortDevice(1, p.device().c_str());
        ASSERT_EQ(M1_OpenCommPort(1), 1);
        // The handshake runs in three steps. The link sends 0x20 and the peer acknowledges with
        // 0x06. The link sends the packet and the peer answers 0x20. The link sends 0x06 and the
        // peer sends the answer.
        p.run({{1, {0x06}}, {packet.size(), {0x20}}, {1, c.answer}});
        const uint8_t zeros[16] = {};
        EXPECT_EQ(M1_WrA1208EEP(0xA2, 0x10, 16, zeros), c.result);
        M1_CloseCommPort();
        EXPECT_EQ(p.finish(), concat({{0x20}, packet, {0x06}}));
    }
    // A count of 26 data bytes is refused with -8.
    EXPECT_EQ(M1_WrA1208EEP(0xA2, 0x10, 26, nullptr), -8);
}

TEST_F(Link, M1VersionWantsTheEndByteWithinSevenBytes) {
    // B0 is the complement of 0x4F, the check byte of a packet with no parameters.
    const Bytes ask = bytes({0x00, 0x4F, 0x00, 0xB0, 0x03});
    struct Case {
        Bytes answer;
        int16_t result;
    };
    // The first answer has 0x03 as its fifth byte and passes. The second has seven bytes before
    // its 0x03 and gives -2.
    const Case cases[] = {{bytes({0x31, 0x2E, 0x30, 0x30, 0x03}), 1},
                          {bytes({0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x03}), -2}};
    for (const auto &c : cases) {
        PtyPeer p;
        SetPortDevice(1, p.device().c_str());
        ASSERT_EQ(M1_OpenCommPort(1), 1);
        p.run({{1, {0x06}}, {ask.size(), {0x20}}, {1, c.answer}});
        EXPECT_EQ(M1_GetRdVer(0), c.result);
        M1_CloseCommPort();
        EXPECT_EQ(p.finish(), concat({{0x20}, ask, {0x06}}));
    }
}

TEST_F(Link, DataCardImages) {
    struct Case {
        const char *what;
        Bytes wire;
        int16_t result;
        uint8_t sizeMark;
    };
    const Bytes large = image(8192, true), small = image(2048, false);
    // The reply is the 0x53 start byte followed by the raw image and its sum, with no length byte.
    // A 2000-byte image fits neither the 2049- nor the 8193-byte form and gives -12.
    const Case cases[] = {
        {"8 KB image", concat({{0x53}, large}), 1, 8},
        {"2 KB image", concat({{0x53}, small}), 1, 2},
        {"image that stops early", concat({{0x53}, Bytes(small.begin(), small.begin() + 2000)}), -12, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        PtyPeer p;
        SetPortDevice(1, p.device().c_str());
        ASSERT_EQ(AT88RF256_12_OpenCommPort(1), 1);
        // The peer answers after three bytes of the request, yet finish still expects the whole
        // request frame to have arrived.
        p.run({{3, c.wire}});
        std::vector<uint8_t> buf(8193, 0);
        EXPECT_EQ(AT88RF256_12_ReadDataCard(buf.data()), c.result);
        if (c.result == 1) {
            EXPECT_EQ(buf[8192], c.sizeMark);
            const Bytes &img = c.sizeMark == 8 ? large : small;
            // For a 2 KB image, the compared range includes its sum at byte 2048, which stays in
            // place while the size mark goes to byte 8192.
            EXPECT_EQ(Bytes(buf.begin(), buf.begin() + (c.sizeMark == 8 ? 8192 : 2049)),
                      Bytes(img.begin(), img.begin() + (c.sizeMark == 8 ? 8192 : 2049)));
        }
        AT88RF256_12_CloseCommPort();
        EXPECT_EQ(p.finish(), sframe({0x09}));
    }
}

TEST_F(Link, M1DataCardImage) {
    ASSERT_EQ(M1_OpenCommPort(1), 1);
    const Bytes img = image(8192, true);
    const Bytes ask = bytes({0x00, 0xB5, 0x00, 0x4A, 0x03});
    // The peer acknowledges the first byte with 0x06. It then answers the five-byte ask, which is
    // the frame test's first M1 packet, with the lead-in 11 00 and the image.
    peer.run({{1, {0x06}}, {ask.size(), concat({{0x11, 0x00}, img})}});
    std::vector<uint8_t> buf(8193, 0);
    EXPECT_EQ(M1_ReadDataCard(buf.data()), 1);
    EXPECT_EQ(buf[8192], 8);
    EXPECT_EQ(Bytes(buf.begin(), buf.begin() + 8192), Bytes(img.begin(), img.begin() + 8192));
}

TEST_F(Link, HandHeldImageWithoutItsStartByteStillFailsItsChecks) {
    open();
    // These are eight 0x11 bytes with no start byte; they must still end in the image checks' -12.
    peer.run({{1, Bytes(8, 0x11)}});
    const uint8_t request = 0x55;  // the caller asks the hand-held first
    ASSERT_EQ(SendData(&request, 1), 1);
    std::vector<uint8_t> buf(8193, 0);
    EXPECT_EQ(PDA_RcvOpenDoorData(buf.data()), -12);
}

TEST_F(Link, ADeviceThatVanishesMidExchange) {
    open();
    PtyPeer::Step hangUp;
    hangUp.expect = 1;
    // The peer sends the start of a frame announcing five payload bytes, gives only one of them,
    // and hangs up.
    hangUp.reply = {0x53, 0x05, 0x01};
    hangUp.hangUp = true;
    peer.run({hangUp});
    std::vector<uint8_t> buf(8193, 0);
    const int16_t r = AT88RF256_12_ReadDataCard(buf.data());
    // Only a negative result is required, whichever failure code the lost line produces.
    EXPECT_LT(r, 0);
    uint8_t b = 0;
    EXPECT_LT(SendData(&b, 1), 1 + 0);  // the line is gone
}

TEST_F(Link, ArgumentChecksSendNothing) {
    open();
    uint8_t a = 0, c = 0;
    uint8_t data[17] = {};
    // Each call here is refused for its arguments. The cases are a CRC over 17 bytes, zero tries,
    // a null data pointer, a null buffer, and a 58-byte frame, a length BuildSFrame also refuses.
    // The finish at the end shows that nothing reached the wire.
    EXPECT_EQ(TI0036_CalCRC16(data, 17, &a, &c), -8);
    EXPECT_EQ(TI0034_ReadRom(data, 0), -3);
    EXPECT_EQ(Command57(0, 0, nullptr, 0, 3, 1, nullptr), -8);
    EXPECT_EQ(ReceiveData(nullptr, 3, 1), -8);
    EXPECT_EQ(SendFrame(data, 58), -8);
    EXPECT_EQ(peer.finish(), Bytes{});
}

TEST_F(Link, TransponderReadWithRetries) {
    open();
    const Bytes rom = bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    Bytes readReply{0x01, 0x52};
    readReply.insert(readReply.end(), rom.begin(), rom.end());
    // The CRC request is 0x20, the count 10, and the ten ROM bytes just read.
    Bytes crcAsk{0x20, 10};
    crcAsk.insert(crcAsk.end(), rom.begin(), rom.end());
    // The first CRC answer 12 34 makes the call read the ROM and ask for the CRC again. The answer
    // 00 00 then ends it with 1, after two of its three tries.
    peer.run({{3, sframe(readReply)},
              {sframe(crcAsk).size(), sframe({0x01, 0x12, 0x34})},  // CRC not zero: try again
              {3, sframe(readReply)},
              {sframe(crcAsk).size(), sframe({0x01, 0x00, 0x00})}});
    uint8_t data[10] = {};
    EXPECT_EQ(TI0034_ReadRom(data, 3), 1);
    EXPECT_EQ(Bytes(data, data + 10), rom);
}

TEST_F(Link, WaitForCommRxdGivesUpAfterItsThreeSeconds) {
    open();
    const uint8_t request = 0x0A;
    ASSERT_EQ(SendData(&request, 1), 1);
    // A wait that sees nothing gives -1, unlike the -6 of a closed link.
    EXPECT_EQ(WaitForCommRxd(), -1);  // nothing came
}

TEST_F(Link, ASlowEncoderIsWaitedForWithinTheReadTimeOut) {
    open();
    PtyPeer::Step late;
    late.reply = bytes({0x11, 0x22, 0x33, 0x44, 0xAB});
    late.delayMs = 300;  // the rest of the reply comes well after its start
    // The frame announces five payload bytes. The 0x01 status comes at once, and the four ID bytes
    // and the sum come 300 ms later: 01 + 11 + 22 + 33 + 44 = 0xAB.
    peer.run({{3, bytes({0x53, 0x05, 0x01})}, late});
    uint8_t out[4] = {};
    EXPECT_EQ(EM4100_ReadRom(out), 1);
    EXPECT_EQ(Bytes(out, out + 4), bytes({0x11, 0x22, 0x33, 0x44}));
}

// A peer that starts an exchange as the encoder does, then sends a useless byte each time 80 % of
// the link's read time-out has passed, for far longer than the call may last: every read gets a
// byte in time, so only the call's deadline ends the call. That deadline is the call's time-outs
// over its tries, plus half a second, plus the wire time of what it sends and receives; here the
// time-outs are cut to 3 % and the line runs at 230400 baud.
TEST_F(Link, CallsFedSlowNoiseEndByTheirDeadlineWithTheTimeOutCode) {
    constexpr int percent = 3;
    constexpr int32_t baud = 230400;
    struct Case {
        const char *what;
        std::vector<PtyPeer::Step> start;  // the peer's part before the noise
        int readTimeoutMs;                 // the read time-out the noise keeps within
        long long timeoutsMs;              // the call's time-outs and margin, before the cut
        size_t wireBytes;                  // what the call may send and receive
        std::function<int16_t()> call;
        int16_t result;
    };
    std::vector<uint8_t> buffer(8193);
    const Case cases[] = {
        {"T57_GetRdVer: first-byte wait, the reply frame",
         {{4, {}}},
         1000,
         1000 + 1000 + 500,
         4 + 62,
         [] {
             uint8_t out[3];
             return T57_GetRdVer(out);
         },
         -2},
        {"AT88RF256_12_ReadDataCard: eight tries for the start byte, the image",
         {{4, {0x53}}},
         3000,
         8 * 3000 + 3000 + 500,
         4 + 8 + 8193,
         [&buffer] { return AT88RF256_12_ReadDataCard(buffer.data()); },
         -12},
        {"M1_ReadDataCard: eight tries for the acknowledge, a wait, eight for the lead-in, the image",
         {{1, {0x06}}, {5, {0x11, 0x00}}},
         3000,
         8 * 3000 + 3000 + 8 * 3000 + 3000 + 500,
         1 + 8 + 5 + 8 + 8193,
         [&buffer] { return M1_ReadDataCard(buffer.data()); },
         -12},
    };
    // The cut holds for every case and is lifted when the test ends.
    const ShortTime shortTime(percent);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Worked for the first case: 2500 ms at 3 % is 75 ms. Sixty-six bytes at ten bit times
        // each, at 230400 baud, round up to 3 ms. That makes the bound 78 ms and the wait 1000 ms.
        const std::chrono::milliseconds bound(c.timeoutsMs * percent / 100 +
                                              (c.wireBytes * 10 * 1000 + baud - 1) / baud);
        const auto generous = std::max(3 * bound, std::chrono::milliseconds(1000));
        auto noisy = std::make_unique<PtyPeer>();
        SetPortDevice(1, noisy->device().c_str());
        ASSERT_EQ(OpenPort(1, baud), 1);
        std::vector<PtyPeer::Step> script = c.start;
        PtyPeer::Step noise;
        noise.reply = {0x00};
        // For the first case, 1000 ms cut to 3 % is 30 ms, and 80 % of that is 24 ms, so each read
        // sees a byte before its time-out.
        noise.delayMs = c.readTimeoutMs * percent / 100 * 8 / 10;
        // Enough noise to last twice the wait, 2000 / 24 = 83 bytes in the first case, so the peer
        // never falls silent while the call runs.
        script.insert(script.end(), 2 * generous.count() / noise.delayMs, noise);
        noisy->run(script);

        // Running the call on its own thread lets the test stop waiting once the generous bound
        // has passed.
        auto call = std::async(std::launch::async, c.call);
        const bool ended = call.wait_for(generous) == std::future_status::ready;
        EXPECT_TRUE(ended) << "still running after " << generous.count() << " ms";
        if (!ended) noisy.reset();  // the line hangs up, which ends the call
        const int16_t result = call.get();
        // A call ended by the hang-up returns whatever the broken line gives, so its result is not
        // checked.
        if (ended) {
            EXPECT_EQ(result, c.result);
        }
        ClosePort();
    }
}

// With VELMOR_TRACE=1 every byte on the wire is printed but the key material of the T5557
// commands: the password, and the data of block 7 on a card in password mode, where the
// password lives. The frame's check byte, a sum over them, goes with them.
TEST_F(Link, TheWireTraceShowsT5557PasswordsAsKey) {
    const uint8_t pw[4] = {0xA1, 0xA2, 0xA3, 0xA4};
    struct Case {
        const char *what;
        uint8_t mode, operation, block;
        Bytes data;                      // data bytes given for a write
        Bytes request;                   // payload on the wire
        Bytes reply;                     // reply payload
        std::vector<std::string> shown;  // parts of the trace
        Bytes secret;                    // bytes that must not show
    };
    const Bytes block7 = bytes({0xB1, 0xB2, 0xB3, 0xB4});
    // In the trace, outgoing frames follow > and incoming bytes follow <. Masked bytes print as
    // <key>, so the password and the check byte behind it appear as one <key>. Without password
    // mode, block 7 shows in full and nothing is secret.
    const Case cases[] = {
        {"write with password",
         1,
         2,
         3,
         bytes({0xD0, 0xD1, 0xD2, 0xD3}),
         bytes({0x25, 0x03, 0xD0, 0xD1, 0xD2, 0xD3, 0xA1, 0xA2, 0xA3, 0xA4}),
         {0x01},
         {"> 53 0A 25 03 D0 D1 D2 D3 <key>\n", "< 01\n"},
         {pw, pw + 4}},
        {"read with password",
         1,
         3,
         2,
         {},
         bytes({0x27, 0x02, 0, 0, 0, 0, 0xA1, 0xA2, 0xA3, 0xA4}),
         bytes({0x01, 0xC1, 0xC2, 0xC3, 0xC4}),
         {"> 53 0A 27 02 00 00 00 00 <key>\n", "< C1\n", "< C4\n"},
         {pw, pw + 4}},
        {"password only",
         1,
         4,
         0,
         {},
         bytes({0x26, 0, 0, 0, 0, 0, 0xA1, 0xA2, 0xA3, 0xA4}),
         {0x01},
         {"> 53 0A 26 00 00 00 00 00 <key>\n"},
         {pw, pw + 4}},
        {"write the password block",
         1,
         2,
         7,
         block7,
         bytes({0x25, 0x07, 0xB1, 0xB2, 0xB3, 0xB4, 0xA1, 0xA2, 0xA3, 0xA4}),
         {0x01},
         {"> 53 0A 25 07 <key>\n"},
         concat({{pw, pw + 4}, block7})},
        {"read the password block",
         1,
         3,
         7,
         {},
         bytes({0x27, 0x07, 0, 0, 0, 0, 0xA1, 0xA2, 0xA3, 0xA4}),
         concat({{0x01}, block7}),
         {"> 53 0A 27 07 00 00 00 00 <key>\n", "< 01\n", "< <key>\n"},
         concat({{pw, pw + 4}, block7})},
        {"block 7 of a card without password mode is data",
         0,
         2,
         7,
         block7,
         bytes({0x24, 0x07, 0xB1, 0xB2, 0xB3, 0xB4}),
         {0x01},
         {"> 53 06 24 07 B1 B2 B3 B4 ", "< 01\n"},
         {}},
    };
    ::setenv("VELMOR_TRACE", "1", 1);  // read when a port opens
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        PtyPeer p;
        SetPortDevice(1, p.device().c_str());
        ASSERT_EQ(OpenPort(1, 2400), 1);
        p.run({{sframe(c.request).size(), sframe(c.reply)}});
        uint8_t data[28] = {};
        // Writes send the case's data bytes; reads start from zeros.
        std::copy(c.data.begin(), c.data.end(), data);
        // Only Command57's output is captured, after OpenPort, so anything printed while opening
        // stays out of the trace.
        testing::internal::CaptureStderr();
        const int16_t result = Command57(0, c.mode, pw, 0, c.operation, c.block, data);
        const std::string trace = testing::internal::GetCapturedStderr();
        ClosePort();
        EXPECT_EQ(result, 0);
        EXPECT_EQ(p.finish(), sframe(c.request));  // masked in the trace only
        for (const auto &part : c.shown)
            EXPECT_NE(trace.find(part), std::string::npos) << part << " in\n" << trace;
        // Splitting on whitespace makes each printed byte its own word, so a secret byte counts
        // only as a whole column, never inside <key>.
        const auto w = words(trace);
        for (uint8_t b : c.secret)
            EXPECT_EQ(std::count(w.begin(), w.end(), hex(b)), 0) << hex(b) << " in\n" << trace;
    }
    ::unsetenv("VELMOR_TRACE");
}
