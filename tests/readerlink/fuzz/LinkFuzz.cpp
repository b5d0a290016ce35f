// Fuzzes what the link reads from the wire: S-frames, M1 answers, image blocks and the
// magnetic-stripe answers, fed by a transport that replays the fuzzer's bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "Transport.h"
#include "Velmor.h"

namespace {

// Every byte the link reads comes from the fuzzer's input, in order. Writes succeed and are
// dropped, so the paths taken depend only on what is read back.
class ReplayTransport : public velmor::Transport {
public:
    ReplayTransport(const uint8_t *data, size_t size) : data_(data, data + size) {}
    Open open(const std::string &, int32_t) override { return Open::Ok; }
    void close() override {}
    bool isOpen() const override { return true; }
    bool write(const uint8_t *, size_t, int) override { return true; }
    // Once the bytes run out, every wait times out and readByte fails, so the code under test is
    // driven into its timeout and short-read branches instead of blocking.
    Wait waitReadable(int) override { return pos_ < data_.size() ? Wait::Ready : Wait::TimedOut; }
    bool readByte(uint8_t &out, int) override {
        if (pos_ >= data_.size())
            return false;
        out = data_[pos_++];
        return true;
    }
    void discardInput() override {}
    void pause(int) override {}

private:
    std::vector<uint8_t> data_;
    size_t pos_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1)
        return 0;
    // The first byte picks one of eight entry points and the rest becomes the wire bytes. For
    // example, data[0] = 13 gives 13 % 8 = 5, the magnetic-stripe read.
    const uint8_t which = data[0] % 8;
    // Installed before OpenPort, so the port is opened on the replayed bytes.
    velmor::SetTransportForTesting(std::make_unique<ReplayTransport>(data + 1, size - 1));
    SetPortDevice(1, "/replay");
    OpenPort(1, 2400);
    // The buffers are fresh and zeroed for each input, so nothing read in one run stays in the
    // next.
    std::vector<uint8_t> image(8193, 0);
    uint8_t small[64] = {}, out[28] = {}, pw[4] = {};
    char text[32] = {};
    switch (which) {
        case 0:
            ReceiveData(small, 3, 1);
            break;
        case 1:
            AT88RF256_12_ReadDataCard(image.data());
            break;
        case 2:
            M1_ReadDataCard(image.data());
            break;
        case 3:
            PDA_RcvOpenDoorData(image.data());
            break;
        case 4:
            Command57(0, 0, pw, 0, 6, 7, out);
            break;
        case 5: {
            uint8_t length = 0;
            MG_CardRead(small, &length);
            break;
        }
        case 6:
            GetRfRwVersion_1(text);
            break;
        case 7:
            QueryDataCardType(small);
            M1_GetRdVer(0);
            break;
    }
    // Each run closes the port it opened, so the next input starts from OpenPort again.
    ClosePort();
    return 0;
}
