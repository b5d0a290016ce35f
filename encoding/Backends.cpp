/*
 * Maps a lock type to a new back-end for its card technology. Any other lock type yields nullptr,
 * which callers must check.
 */
#include "Backends.h"

#include "LibraryState.h"

namespace tarvik {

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
