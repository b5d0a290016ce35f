// Tests through the PC/SC service: pcscd with the virtual reader (vpcd) of the test run, whose two
// slots get the card lying on the simulated encoder of a test's card store.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "VirtualCard.h"
#include "sim/CardStore.h"
#include "tests/support/TestSupport.h"

namespace pardova::test {

struct PcscService {
    std::string reader;  // slot "<reader> 00 00" listens on port, "<reader> 00 01" on port + 1
    int port = 0;
};

// The PC/SC service of the test run from PARDOVA_TEST_PCSC ("READER-NAME|PORT", what
// scripts/pcsc-test-server.sh prints). When it is not set the PC/SC tests skip themselves, unless
// PARDOVA_REQUIRE_PCSC is set (as the project's test script does), in which case they fail.
std::optional<PcscService> pcscService();
bool pcscRequired();

// The card store's encoder in both slots of the virtual reader: a MIFARE card goes into slot 00 00,
// an SLE4442 or 24C64 card into slot 00 01. Tests that use it share one pcscd: give them the
// resource lock "pcsc" (pardova_add_test ... RESOURCE_LOCK pcsc).
class PcscTestBed {
public:
    PcscTestBed(const PcscService &service, const std::string &storeDir);
    ~PcscTestBed();
    PcscTestBed(const PcscTestBed &) = delete;
    PcscTestBed &operator=(const PcscTestBed &) = delete;

    // Both cards run and pcscd answers; error() says otherwise.
    bool ok() const { return error_.empty(); }
    const std::string &error() const { return error_; }

    std::string mifareReader() const { return reader_ + " 00 00"; }
    std::string contactReader() const { return reader_ + " 00 01"; }
    std::string reader(sim::Slot slot) const { return slot == sim::Slot::Mifare ? mifareReader() : contactReader(); }

    // After the test changed what lies on the encoder: puts the card in or takes it out of each
    // slot, and waits until pcscd itself reports each slot so (a new card as a new insertion).
    // False, with error() saying why, when that does not happen within the limit.
    bool sync(std::chrono::milliseconds limit = std::chrono::seconds(10));

    void fault(sim::Slot slot, sim::Fault fault);
    sim::VirtualCard &card(sim::Slot slot) { return slot == sim::Slot::Mifare ? *mifare_ : *contact_; }

private:
    std::string reader_;
    std::unique_ptr<sim::VirtualCard> mifare_, contact_;
    long context_ = 0;
    bool haveContext_ = false;
    unsigned long seen_[2] = {0, 0};  // each slot's state as pcscd reported it at the last sync
    std::string error_;
};

// A fixture for tests through pcscd: a fresh card store with an attached, empty encoder, and the
// test bed on it. Skips the test without a PC/SC service (fails it when one is required).
class PcscFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override { bed.reset(); }

    // Puts a factory-fresh card into the store, on the encoder when `place`; its id.
    std::string putCard(sim::Technology t, const std::vector<uint8_t> &uid, bool place = true);
    void placeCard(const std::string &id);  // empty: take the card off
    sim::Card card(const std::string &id) const;

    TempDir dir;
    sim::CardStore store{dir.file("sim")};
    std::unique_ptr<PcscTestBed> bed;
};

}  // namespace pardova::test
