#include "Backends.h"

#include "LibraryState.h"

namespace tarvik {

namespace {

class T5557Backend final : public CardBackend {
public:
    int16_t writeRecord(Record &, uint8_t, int16_t *) override { return kMachineConn; }
    int16_t readRecord(Record &, int16_t *) override { return kMachineConn; }
    int16_t clear(int16_t *) override { return kMachineConn; }
};

}  // namespace

std::unique_ptr<CardBackend> makeT5557Backend() {
    return std::make_unique<T5557Backend>();
}

std::unique_ptr<CardBackend> backendFor(int16_t lockType) {
    switch (lockType) {
        case kLockTypeContact:
            return makeContactBackend();
        case kLockTypeT5557:
            return makeT5557Backend();
        case kLockTypeMifare:
            return makeMifareBackend();
        default:
            return nullptr;
    }
}

}  // namespace tarvik
