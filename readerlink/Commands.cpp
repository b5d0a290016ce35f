// The encoder commands of each card family, built on the link.
#include <cstring>
#include <initializer_list>

#include "Link.h"
#include "Velmor.h"

using namespace velmor;

namespace {

// Fills the command buffer with a code and its parameters; returns the payload length.
size_t command(uint8_t code, std::initializer_list<uint8_t> params = {}) {
    // Writes into the link's one shared command buffer of CommandBufferSize bytes, replacing the
    // previous payload or reply, so code plus parameters must fit in it; command(0x15, {first,
    // second}) leaves three bytes and returns 3.
    uint8_t *buf = CommandBuffer();
    buf[0] = code;
    size_t n = 1;
    for (uint8_t p : params)
        buf[n++] = p;
    return n;
}

// Chains with command: append(command(0x24, {block}), data, 4) copies the four bytes after the
// first two and returns 6.
size_t append(size_t n, const uint8_t *bytes, size_t count) {
    std::memcpy(CommandBuffer() + n, bytes, count);
    return n + count;
}

// The budgets of an M1 exchange's phases (m1Handshake, m1Answer) and of an image block.
constexpr CallBudget M1Handshake(size_t l) {
    // Matches m1Handshake: the request byte, up to eight acknowledge waits, then the packet, which
    // BuildM1Packet makes l + 5 bytes long.
    return Sending(1) + Tries(8) + Sending(l + 5);
}
constexpr CallBudget M1Answer(int tries, size_t limit) {
    // Matches m1Answer: the ready-byte tries, the one acknowledge byte, one wait, then a run of up
    // to limit bytes.
    return Tries(tries) + Sending(1) + Tries(1) + ReadRun(limit);
}
// Room to read a whole large block, 8192 data bytes and the checksum.
constexpr CallBudget ImageBlock = ReadRun(ImageBufferSize);

// Up to `tries` × (wait, read) until `wanted` arrives. A failed read counts as another byte.
// Returns 1 when found; the wait's code when a wait fails and waitFailure is 0 (else
// waitFailure); notFound when no try brought it.
int16_t hunt(uint8_t wanted, int tries, int16_t waitFailure, int16_t notFound, bool waitFailureUsesTry = false) {
    // If the wanted byte comes on the third of eight tries, rlOK returns after three waits. With
    // waitFailureUsesTry set, a failed wait only spends a try, so eight failed waits end in
    // notFound.
    for (int i = 0; i < tries; ++i) {
        const int16_t w = WaitForCommRxd();
        if (w != rlOK) {
            if (waitFailureUsesTry) continue;
            return waitFailure ? waitFailure : w;
        }
        uint8_t b = 0;
        // A failed read or any other byte is dropped, and the next try waits again.
        if (ReceiveOneByte(&b) == rlOK && b == wanted) return rlOK;
    }
    return notFound;
}

// The M1 exchange up to the packet: request byte, then the encoder's acknowledge.
int16_t m1Handshake(uint8_t *scratch, uint8_t code, const uint8_t *params, size_t l, int16_t waitFailure,
                    int16_t noAck) {
    // The port is checked first so that a closed port gives rlComProtOpenError rather than a wait
    // failure; M1_GetRdVer passes that code through unchanged.
    if (!LinkIsOpen()) return rlComProtOpenError;
    // The request byte is written through the caller's scratch, which must hold at least one byte;
    // M1_ReadDataCard lends its image buffer here.
    scratch[0] = 0x20;
    SendData(scratch, 1);
    const int16_t h = hunt(0x06, 8, waitFailure, noAck);
    if (h != rlOK) return h;
    uint8_t packet[32];
    // The packet array holds l + 5 bytes only for l up to 27; M1_WrA1208EEP's 25 data bytes plus
    // device and address reach exactly 27.
    const size_t len = BuildM1Packet(code, params, l, packet);
    return SendData(packet, static_cast<int16_t>(len));
}

// The answer phase: the encoder's ready byte, our acknowledge, then up to `limit` bytes ending
// with 0x03 into answer. Returns 1 and the count read, or a failure.
int16_t m1Answer(int tries, bool waitUsesTry, uint8_t *answer, size_t limit, size_t &count) {
    // A failed wait and a missing ready byte both give rlMakeCardMachineConn.
    const int16_t ready = hunt(0x20, tries, rlMakeCardMachineConn, rlMakeCardMachineConn, waitUsesTry);
    if (ready != rlOK) return ready;
    SendByte(0x06);
    if (WaitForCommRxd() != rlOK) return rlMakeCardMachineConn;
    count = 0;
    // Stops at 0x03, a failed read or limit bytes; a short answer still returns rlOK, so each
    // caller checks count and the end mark itself.
    while (count < limit) {
        uint8_t b = 0;
        if (ReceiveOneByte(&b) != rlOK) break;
        answer[count++] = b;
        if (b == 0x03) break;
    }
    return rlOK;
}

// The answer of a write or an erase: byte 4 the end mark, byte 3 0xFF for done.
int16_t m1WriteAnswer(int tries, bool waitUsesTry) {
    uint8_t answer[5] = {};
    size_t count = 0;
    const int16_t r = m1Answer(tries, waitUsesTry, answer, 5, count);
    if (r != rlOK) return r;
    // Five answer bytes ending 0xFF, 0x03 give rlOK; 0x00 in place of 0xFF gives
    // rlOperationFailure; four bytes, or a fifth byte other than 0x03, give rlCorrespondenceError.
    if (count < 5 || answer[4] != 0x03) return rlCorrespondenceError;
    return answer[3] == 0xFF ? rlOK : rlOperationFailure;
}

// Hunts for the image block's start byte after a wait, then receives the block.
int16_t imageAfterSync(uint8_t *buffer, uint8_t sync, bool waitEachByte) {
    // At most eight bytes are scanned for sync. With waitEachByte each read follows its own wait
    // and no match gives rlCardPlace; without it the block is read anyway from the next byte.
    for (int i = 0; i < 8; ++i) {
        if (waitEachByte) {
            const int16_t w = WaitForCommRxd();
            if (w != rlOK) return w;
        }
        uint8_t b = 0;
        if (ReceiveOneByte(&b) == rlOK && b == sync) return ReceiveImage(buffer);
    }
    return waitEachByte ? int16_t(rlCardPlace) : ReceiveImage(buffer);
}

}  // namespace

extern "C" {

// On success the five bytes after the status byte are copied with no terminator added; on failure
// the fixed text is copied with its terminator, since sizeof counts it, so text must hold both.
int16_t GetRfRwVersion_1(char *text) {
    if (!text) return rlParameterInvalid;
    const CallDeadline call(FrameExchange(1, 1));
    int16_t r = FramedCommand(command(0x0A), 1);
    if (r == rlOK) {
        std::memcpy(text, CommandBuffer() + 1, 5);
        return rlOK;
    }
    static const char notConnected[] = "未连接";
    std::memcpy(text, notConnected, sizeof notConnected);
    return r;
}

// Bypasses FramedCommand, which accepts only status 1 and would turn the echoed 0xBB into -(0xBB &
// 0x7F) = -59. Every failure here becomes rlMakeCardMachineConn.
int16_t T57_GetRdVer(uint8_t *out) {
    if (!out) return rlParameterInvalid;
    const CallDeadline call(FrameExchange(1, 1));
    const int16_t sent = SendFrame(CommandBuffer(), static_cast<int16_t>(command(0xBB)));
    if (sent != rlOK) return rlMakeCardMachineConn;
    if (ReceiveFrame(CommandBuffer(), CommandBufferSize, 1) != rlOK) return rlMakeCardMachineConn;
    // The T5557 encoder echoes its command code as the status.
    if (CommandBuffer()[0] != 0xBB) return rlMakeCardMachineConn;
    // The echoed code and the two bytes after it.
    std::memcpy(out, CommandBuffer(), 3);
    return rlOK;
}

int16_t M1_GetRdVer(int16_t) {
    const CallDeadline call(M1Handshake(0) + M1Answer(8, 16));
    uint8_t scratch[1];
    const int16_t h = m1Handshake(scratch, 0x4F, nullptr, 0, rlMakeCardMachineConn, rlMakeCardMachineConn);
    // Only a closed port keeps its own code; every other handshake failure becomes
    // rlMakeCardMachineConn.
    if (h != rlOK) return h == rlComProtOpenError ? h : int16_t(rlMakeCardMachineConn);
    uint8_t answer[16] = {};
    size_t count = 0;
    const int16_t r = m1Answer(8, false, answer, 16, count);
    if (r != rlOK) return r;
    // Five bytes with 0x03 last give rlOK; an answer filling all 16 bytes, or none at all, gives
    // rlMakeCardMachineConn.
    return count > 0 && count <= 7 && answer[count - 1] == 0x03 ? rlOK : rlMakeCardMachineConn;
}

int16_t Command57(uint8_t, uint8_t mode, const uint8_t *password, uint8_t, uint8_t operation, uint8_t block,
                  uint8_t *data) {
    const bool withPassword = mode == 1;
    // Block 7 is the highest for operations 2, 3 and 6; operation 6 at block 7 copies 28 bytes, so
    // data must hold 4 × block bytes.
    if ((operation == 2 || operation == 3 || operation == 6) && block > 7) return rlParameterInvalid;
    if (withPassword && !password) return rlParameterInvalid;
    size_t n = 0, expected = 1;
    // The password follows the other parameters. A card in password mode keeps its password in
    // block 7, so that block's data is key material as well.
    const KeySpan passwordBytes{6, 4};
    const bool passwordBlock = withPassword && block == 7;
    KeySpan sentKeys, replyKeys;
    switch (operation) {
        case 2:
            if (!data) return rlParameterInvalid;
            n = append(command(withPassword ? 0x25 : 0x24, {block}), data, 4);
            if (withPassword) {
                n = append(n, password, 4);
                // A write to block 7 in password mode marks bytes 2 to 9, the four data bytes and
                // the password.
                sentKeys = passwordBlock ? KeySpan{2, 8} : passwordBytes;
            }
            break;
        case 3:
            if (!data) return rlParameterInvalid;
            n = withPassword ? append(command(0x27, {block, 0, 0, 0, 0}), password, 4) : command(0x28, {block});
            if (withPassword) sentKeys = passwordBytes;
            // The four data bytes after the reply's status byte.
            if (passwordBlock) replyKeys = {1, 4};
            expected = 5;
            break;
        case 4:
            if (!withPassword) return rlNonSupportDoing;
            n = append(command(0x26, {0, 0, 0, 0, 0}), password, 4);
            sentKeys = passwordBytes;
            break;
        case 5:
            n = command(0x2A);
            break;
        case 6:
            if (!data) return rlParameterInvalid;
            n = command(0x29, {block});
            // Block 3 gives 13: twelve data bytes and the status byte.
            expected = 4u * block + 1;
            break;
        default:
            return rlNonSupportDoing;
    }
    (void)expected;  // the frame's own length governs
    // The deadline covers a payload of n bytes and a three-second reply. KeyBytes marks the key
    // positions for this call's frames and clears them when the function returns.
    const CallDeadline call(FrameExchange(n, 3));
    const KeyBytes keys(sentKeys, replyKeys);
    const int16_t r = FramedCommand(n, 3);
    if (r != rlOK) return r;
    // The reply stays in the command buffer, status first, so the data starts at byte 1.
    if (operation == 3) std::memcpy(data, CommandBuffer() + 1, 4);
    if (operation == 6) std::memcpy(data, CommandBuffer() + 1, 4u * block);
    return 0;
}

int16_t EM4100_ReadRom(uint8_t *id) {
    if (!id) return rlParameterInvalid;
    const CallDeadline call(FrameExchange(1, 3));
    const int16_t r = FramedCommand(command(0x23), 3);
    if (r == rlOK) std::memcpy(id, CommandBuffer() + 1, 4);
    return r;
}

// The reply holds the status, the flag byte, then ten data bytes.
int16_t TI0036_Read(uint8_t *data, uint8_t *flag) {
    if (!data || !flag) return rlParameterInvalid;
    const CallDeadline call(FrameExchange(1, 2));
    const int16_t r = FramedCommand(command(0x1F), 2);
    if (r != rlOK) return r;
    *flag = CommandBuffer()[1];
    std::memcpy(data, CommandBuffer() + 2, 10);
    return rlOK;
}

int16_t TI0036_Write(uint8_t *data, uint8_t *flag) {
    if (!data || !flag) return rlParameterInvalid;
    // Sixteen bytes: the code, two fixed bytes, the ten data bytes and three fixed bytes.
    size_t n = append(command(0x1E, {0xBB, 0xEB}), data, 10);
    CommandBuffer()[n++] = 0x00;
    CommandBuffer()[n++] = 0x03;
    CommandBuffer()[n++] = 0x00;
    const CallDeadline call(FrameExchange(n, 3));
    const int16_t r = FramedCommand(n, 3);
    if (r != rlOK) return r;
    *flag = CommandBuffer()[1];
    // Succeeds only when the reply echoes the ten bytes sent.
    return std::memcmp(CommandBuffer() + 2, data, 10) == 0 ? rlOK : rlReadWriteError;
}

int16_t TI0036_CalCRC16(const uint8_t *data, uint8_t length, uint8_t *crcFirst, uint8_t *crcSecond) {
    if (length > 16) return rlParameterInvalid;
    // A null data pointer is accepted only with length 0.
    if ((!data && length) || !crcFirst || !crcSecond) return rlParameterInvalid;
    const size_t n = append(command(0x20, {length}), data, length);
    const CallDeadline call(FrameExchange(n, 1));
    const int16_t r = FramedCommand(n, 1);
    if (r != rlOK) return r;
    *crcFirst = CommandBuffer()[1];
    *crcSecond = CommandBuffer()[2];
    return rlOK;
}

// Each try reads, then has the encoder compute the CRC of the ten bytes; two zero bytes accept.
// With tries 0 no exchange happens and rlCardUseForSys returns.
int16_t TI0034_ReadRom(uint8_t *data, uint8_t tries) {
    if (!data) return rlParameterInvalid;
    // The budget grows with tries because a nested CallDeadline can only shorten the enclosing
    // deadline, never extend it.
    const CallDeadline call(tries * (FrameExchange(1, 2) + FrameExchange(12, 1)));
    for (unsigned i = 0; i < tries; ++i) {
        uint8_t flag = 0;
        const int16_t r = TI0036_Read(data, &flag);
        if (r == rlComProtOpenError) return r;
        // Only a closed port ends the loop at once; other read failures spend a try.
        if (r != rlOK) continue;
        // A flag other than 0x52 ends the loop at once with rlCardTypeError.
        if (flag != 0x52) return rlCardTypeError;
        uint8_t first = 0, second = 0;
        const int16_t c = TI0036_CalCRC16(data, 10, &first, &second);
        if (c != rlOK) return c;
        if (first == 0 && second == 0) return rlOK;
    }
    return rlCardUseForSys;
}

int16_t AT88RF256_12_Beep(uint8_t code) {
    const CallDeadline call(FrameExchange(2, 1));
    return FramedCommand(command(0x0B, {code}), 1);
}
int16_t AT88RF256_12_PowerOn(void) {
    const CallDeadline call(FrameExchange(1, 1));
    return FramedCommand(command(0x0C), 1);
}
int16_t AT88RF256_12_PowerOff(void) {
    const CallDeadline call(FrameExchange(1, 1));
    return FramedCommand(command(0x0D), 1);
}

int16_t eeWriteByte(uint8_t first, uint8_t second, const uint8_t *value) {
    if (!value) return rlParameterInvalid;
    const CallDeadline call(FrameExchange(4, 1));
    // Only *value is sent: a four-byte payload of code, two address bytes and the value.
    return FramedCommand(command(0x14, {first, second, *value}), 1);
}

int16_t eeReadByte(uint8_t first, uint8_t second, uint8_t *out) {
    if (!out) return rlParameterInvalid;
    const CallDeadline call(FrameExchange(3, 1));
    const int16_t r = FramedCommand(command(0x15, {first, second}), 1);
    // The byte after the status byte.
    if (r == rlOK) *out = CommandBuffer()[1];
    return r;
}

// No reply frame is read: after the command frame, the code hunts for a FrameStart byte, waiting
// before each read, and then receives an image block.
int16_t AT88RF256_12_ReadDataCard(uint8_t *buffer) {
    if (!buffer) return rlParameterInvalid;
    if (!LinkIsOpen()) return rlComProtOpenError;
    const CallDeadline call(FrameSent(1) + Tries(8) + ImageBlock);
    const int16_t sent = SendFrame(CommandBuffer(), static_cast<int16_t>(command(0x09)));
    if (sent != rlOK) return sent;
    return imageAfterSync(buffer, FrameStart, true);
}

// Nothing is sent: one wait, then up to eight bytes scanned for FrameStart with no further waits.
int16_t PDA_RcvOpenDoorData(uint8_t *buffer) {
    if (!buffer) return rlParameterInvalid;
    if (!LinkIsOpen()) return rlComProtOpenError;
    const CallDeadline call(Tries(1) + Tries(8) + ImageBlock);
    if (WaitForCommRxd() != rlOK) return rlMakeCardMachineConn;
    return imageAfterSync(buffer, FrameStart, false);
}

int16_t M1_ReadDataCard(uint8_t *buffer) {
    if (!buffer) return rlParameterInvalid;
    const CallDeadline call(M1Handshake(0) + Tries(1) + Tries(8) + ImageBlock);
    // The request byte goes through buffer, and the image later fills it. Wait failures keep their
    // own codes, and a missing acknowledge gives rlCardPlace.
    const int16_t h = m1Handshake(buffer, 0xB5, nullptr, 0, 0, rlCardPlace);
    if (h != rlOK) return h;
    if (WaitForCommRxd() != rlOK) return rlMakeCardMachineConn;
    for (int i = 0; i < 8; ++i) {
        // Starting at 0xFF means a failed read never ends the skip; the image starts after the
        // first 0x00, or after eight bytes.
        uint8_t b = 0xFF;
        ReceiveOneByte(&b);
        if (b == 0x00) break;
    }
    return ReceiveImage(buffer);
}

int16_t M1_WrA1208EEP(uint8_t device, uint8_t address, uint8_t count, const uint8_t *data) {
    if (count > 25 || (!data && count)) return rlParameterInvalid;
    // Device and address come first, then up to 25 data bytes, 27 parameters in all.
    uint8_t params[27] = {device, address};
    if (count) std::memcpy(params + 2, data, count);
    uint8_t scratch[1];
    const CallDeadline call(M1Handshake(count + 2u) + M1Answer(8, 5));
    const int16_t h = m1Handshake(scratch, 0xB4, params, count + 2u, rlMakeCardMachineConn, rlMakeCardMachineConn);
    if (h != rlOK) return h;
    return m1WriteAnswer(8, false);
}

int16_t EraseDataCard(uint8_t *scratch) {
    if (!scratch) return rlParameterInvalid;
    const CallDeadline call(M1Handshake(0) + M1Answer(20, 5));
    // A missing acknowledge gives rlCardPlace; in the answer phase, twenty tries where a failed
    // wait only spends a try.
    const int16_t h = m1Handshake(scratch, 0xB7, nullptr, 0, 0, rlCardPlace);
    if (h != rlOK) return h;
    return m1WriteAnswer(20, true);
}

int16_t QueryDataCardType(uint8_t *scratch) {
    if (!scratch) return rlParameterInvalid;
    const CallDeadline call(M1Handshake(0) + M1Answer(8, 7));
    const int16_t h = m1Handshake(scratch, 0xB6, nullptr, 0, 0, rlCardPlace);
    if (h != rlOK) return h;
    uint8_t answer[7] = {};
    size_t count = 0;
    const int16_t r = m1Answer(8, false, answer, 7, count);
    if (r != rlOK) return r;
    // Only the result code reaches the caller; the answer must hold at least six bytes with 0x03
    // at byte 5.
    return count >= 6 && answer[5] == 0x03 ? rlOK : rlCorrespondenceError;
}

int16_t MG_CLE(void) {
    static const uint8_t clear[] = {0x1B, 0x25, 0x42, 0x1B, 0x30, 0x1B, 0x25, 0x41};
    // The fixed sequence is sent with no answer read.
    const CallDeadline call(Sending(sizeof clear));
    return SendData(clear, sizeof clear);
}

int16_t MG_CardRead(uint8_t *buffer, uint8_t *length) {
    if (!buffer || !length) return rlParameterInvalid;
    const CallDeadline call(Sending(8) + Sending(8) + Tries(1) + ReadRun(2 + 60 + 5));
    // The result of the clear and of the read command below is not checked; only the answer
    // decides.
    MG_CLE();
    static const uint8_t read[] = {0x1B, 0x25, 0x42, 0x1B, 0x54, 0x5D, 0x1B, 0x6A};
    SendData(read, sizeof read);
    const int16_t w = WaitForCommRxd();
    if (w != rlOK) return w;
    // Two header bytes go into buffer[0] and buffer[1], and the data below overwrites them.
    for (int i = 0; i < 2; ++i) {
        if (ReceiveOneByte(&buffer[i]) != rlOK || buffer[i] != (i == 0 ? 0x1B : 0x73)) return rlCorrespondenceError;
    }
    for (uint8_t i = 0; i < 60; ++i) {
        if (ReceiveOneByte(&buffer[i]) != rlOK) return rlCorrespondenceError;
        if (buffer[i] != 0x3F) continue;
        *length = i;
        static const uint8_t tail[] = {0x1C, 0x1B, 0x54, 0x72};
        for (uint8_t t : tail) {
            if (ReceiveOneByte(&buffer[i]) != rlOK || buffer[i] != t) return rlCorrespondenceError;
        }
        if (ReceiveOneByte(&buffer[i]) != rlOK) return rlCorrespondenceError;
        return buffer[i] == 0x70 ? rlOK : rlReadWriteError;
    }
    // No end mark within 60 bytes, so buffer must hold 60.
    return rlCardUseForSys;
}

int16_t MG_CardWrite(uint8_t *data, uint8_t length) {
    if (!data) return rlParameterInvalid;
    const CallDeadline call(Sending(8) + Sending(10u + length) + Tries(1) + ReadRun(4));
    MG_CLE();
    // Five prefix bytes, up to 255 data bytes and five suffix bytes: at most 265, the array's
    // size.
    uint8_t out[5 + 255 + 5];
    size_t n = 0;
    for (uint8_t b : {0x1B, 0x25, 0x42, 0x1B, 0x74})
        out[n++] = b;
    std::memcpy(out + n, data, length);
    n += length;
    for (uint8_t b : {0x1D, 0x1B, 0x5C, 0x1B, 0x6A})
        out[n++] = b;
    SendData(out, static_cast<int16_t>(n));
    const int16_t w = WaitForCommRxd();
    if (w != rlOK) return w;
    for (uint8_t t : {0x1B, 0x54, 0x72}) {
        // The answer is read into data[0], replacing the caller's first byte; three echoed bytes
        // must come before the final one, and only 0x70 gives rlOK.
        if (ReceiveOneByte(&data[0]) != rlOK || data[0] != t) return rlCorrespondenceError;
    }
    if (ReceiveOneByte(&data[0]) != rlOK) return rlCorrespondenceError;
    return data[0] == 0x70 ? rlOK : rlReadWriteError;
}

}  // extern "C"
