/*
 * Connects two simulated cards, one Mifare and one contact, to the virtual readers pcscd watches,
 * and waits until pcscd reports what the store prescribes. pcscService reads the reader name and
 * port from the environment. PcscFixture::SetUp creates the store, starts the test bed and syncs
 * once. Tests then change cards through putCard or placeCard and call sync. seen_ holds, per
 * reader, the state pcscd last reported, against which a later insertion is judged new.
 */
#include "tests/support/PcscTestBed.h"

#include <winscard.h>

#include <cstdlib>
#include <type_traits>

namespace pardova::test {

namespace {

// Compilation stops unless these PC/SC headers define SCARDCONTEXT as long.
static_assert(std::is_same_v<SCARDCONTEXT, long>);

using Clock = std::chrono::steady_clock;

// The event counter sits in the upper 16 bits; for example, state 0x00030022 gives 3.
unsigned eventCounter(DWORD state) {
    return static_cast<unsigned>(state >> 16);
}

std::string pcscError(LONG rv) {
    return pcsc_stringify_error(rv);
}

}  // namespace

// The format is READER|PORT. rfind lets the reader name itself contain '|', so "Virtual
// Reader|35963" gives that reader and port 35963. The value is rejected if the bar is missing or
// first, or if the port is empty, not all digits, longer than five digits, zero, or 65535 or more,
// which keeps the contact card's port + 1 within range.
std::optional<PcscService> pcscService() {
    const char *v = std::getenv("PARDOVA_TEST_PCSC");
    if (!v || !*v) return std::nullopt;
    const std::string text(v);
    const auto bar = text.rfind('|');
    if (bar == std::string::npos || bar == 0) return std::nullopt;
    const std::string port = text.substr(bar + 1);
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    PcscService s{text.substr(0, bar), std::atoi(port.c_str())};
    if (s.port <= 0 || s.port >= 65535) return std::nullopt;
    return s;
}

// Any non-empty value except "0" requires the tests.
bool pcscRequired() {
    const char *v = std::getenv("PARDOVA_REQUIRE_PCSC");
    return v && *v && std::string(v) != "0";
}

PcscTestBed::PcscTestBed(const PcscService &service, const std::string &storeDir) : reader_(service.reader) {
    // The Mifare card uses the given port and the contact card the next one.
    mifare_ = std::make_unique<sim::VirtualCard>(storeDir, sim::Slot::Mifare, "127.0.0.1", service.port);
    contact_ = std::make_unique<sim::VirtualCard>(storeDir, sim::Slot::Contact, "127.0.0.1", service.port + 1);
    SCARDCONTEXT context = 0;
    const LONG rv = SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &context);
    if (rv != SCARD_S_SUCCESS) {
        error_ = "no PC/SC context: " + pcscError(rv);
        return;
    }
    context_ = context;
    haveContext_ = true;
    // What pcscd reports before these cards take part: a card that goes in from now on is a new
    // insertion against this.
    const std::string names[2] = {mifareReader(), contactReader()};
    SCARD_READERSTATE states[2] = {};
    for (int i = 0; i < 2; ++i) {
        states[i].szReader = names[i].c_str();
        states[i].dwCurrentState = SCARD_STATE_UNAWARE;
    }
    // With a timeout of 0 and UNAWARE states, pcscd answers at once with the current states.
    const LONG st = SCardGetStatusChange(context_, 0, states, 2);
    if (st != SCARD_S_SUCCESS && st != SCARD_E_TIMEOUT) {
        error_ = "pcscd does not report the readers: " + pcscError(st);
        return;
    }
    for (int i = 0; i < 2; ++i) {
        if (states[i].dwEventState & SCARD_STATE_UNKNOWN) {
            error_ = "pcscd knows no reader \"" + names[i] + "\"";
            return;
        }
        // The CHANGED flag is masked off so only the reader's state and counter are kept.
        seen_[i] = states[i].dwEventState & ~static_cast<DWORD>(SCARD_STATE_CHANGED);
    }
    // The cards start only after the baseline is taken. If both fail, the contact error replaces
    // the Mifare one.
    if (!mifare_->start()) error_ = "the Mifare card does not start: " + mifare_->error();
    if (!contact_->start()) error_ = "the contact card does not start: " + contact_->error();
}

PcscTestBed::~PcscTestBed() {
    // The cards exist even when the constructor stopped early, so both are stopped before any
    // context is released.
    mifare_->stop();
    contact_->stop();
    if (haveContext_) SCardReleaseContext(context_);
}

void PcscTestBed::fault(sim::Slot slot, sim::Fault fault) {
    card(slot).setFault(fault);
}

bool PcscTestBed::sync(std::chrono::milliseconds limit) {
    if (!ok()) return false;
    const auto deadline = Clock::now() + limit;
    // Both cards share one deadline, so the whole sync stays within limit.
    sim::SyncResult result[2] = {mifare_->sync(deadline), contact_->sync(deadline)};
    const char *what[2] = {"Mifare", "contact"};
    for (int i = 0; i < 2; ++i) {
        if (result[i].timedOut) {
            error_ = std::string("the ") + what[i] + " card did not settle in time";
            return false;
        }
        if (result[i].unreachable) {
            error_ = std::string("the ") + what[i] + " card cannot reach the virtual reader";
            return false;
        }
    }
    // pcscd notices a card at its next look at the reader: wait for what it reports. A new
    // connection counts only as an insertion after the state of the last sync (the event counter
    // in the high 16 bits moved on), so a card replaced by another is not taken for the old one.
    const auto satisfied = [&](int i, DWORD state) {
        // With no card, the slot must be reported empty.
        if (!result[i].connected) return (state & SCARD_STATE_EMPTY) != 0;
        if (!(state & SCARD_STATE_PRESENT)) return false;
        // For example, with seen counter 3, a newly placed card still reported present at counter
        // 3 is the old card, so this waits; at counter 4 it is done.
        return !result[i].changed || eventCounter(state) != eventCounter(seen_[i]);
    };
    const std::string names[2] = {mifareReader(), contactReader()};
    SCARD_READERSTATE states[2] = {};
    for (int i = 0; i < 2; ++i) {
        states[i].szReader = names[i].c_str();
        states[i].dwCurrentState = SCARD_STATE_UNAWARE;
    }
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        // The time left is clamped at zero, so a passed deadline makes one immediate poll.
        const LONG rv = SCardGetStatusChange(context_, static_cast<DWORD>(std::max<long long>(left, 0)), states, 2);
        if (rv != SCARD_S_SUCCESS && rv != SCARD_E_TIMEOUT) {
            error_ = "pcscd: " + pcscError(rv);
            return false;
        }
        if (satisfied(0, states[0].dwEventState) && satisfied(1, states[1].dwEventState)) break;
        if (rv == SCARD_E_TIMEOUT || Clock::now() >= deadline) {
            error_ = "pcscd did not report the slots as expected in time (" + names[0] +
                     (result[0].connected ? ": card" : ": empty") + ", " + names[1] +
                     (result[1].connected ? ": card" : ": empty") + ")";
            return false;
        }
        // Feeding the reported state back as current makes the next call block until pcscd reports
        // a change.
        for (auto &s : states)
            s.dwCurrentState = s.dwEventState & ~static_cast<DWORD>(SCARD_STATE_CHANGED);
    }
    // seen_ moves on only after a successful sync.
    for (int i = 0; i < 2; ++i)
        seen_[i] = states[i].dwEventState & ~static_cast<DWORD>(SCARD_STATE_CHANGED);
    return true;
}

void PcscFixture::SetUp() {
    const auto service = pcscService();
    if (!service) {
        // FAIL and GTEST_SKIP both return from SetUp, so nothing below runs.
        if (pcscRequired()) FAIL() << "PARDOVA_TEST_PCSC is not set but the PC/SC tests are required";
        GTEST_SKIP() << "no PC/SC service (set PARDOVA_TEST_PCSC=READER-NAME|PORT, see scripts/pcsc-test-server.sh)";
    }
    ASSERT_TRUE(store.create());
    // The encoder record is written before the test bed starts the cards.
    sim::StoreSession(store, true).saveEncoder({true, ""});
    bed = std::make_unique<PcscTestBed>(*service, store.dir());
    ASSERT_TRUE(bed->ok()) << bed->error();
    // pcscd may still hold the card of the test before: start once it reports both slots empty.
    ASSERT_TRUE(bed->sync()) << bed->error();
}

// The card gets the store's next id. With place set, the encoder holds it; pcscd sees it only
// after the test's next sync.
std::string PcscFixture::putCard(sim::Technology t, const std::vector<uint8_t> &uid, bool place) {
    sim::StoreSession s(store, true);
    sim::Card c = sim::factoryCard(t, uid);
    c.id = s.nextId();
    s.saveCard(c);
    if (place) s.saveEncoder({true, c.id});
    return c.id;
}

void PcscFixture::placeCard(const std::string &id) {
    sim::StoreSession(store, true).saveEncoder({true, id});
}

sim::Card PcscFixture::card(const std::string &id) const {
    return sim::StoreSession(store, false).loadCard(id).value();
}

}  // namespace pardova::test
