// The cards of the simulated encoder as pcscd sees them in its virtual reader, through plain
// PC/SC calls.
#include <gtest/gtest.h>
#include <winscard.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/PcscTestBed.h"

using namespace pardova::sim;
using Bytes = std::vector<uint8_t>;

namespace {

// Each test gets one system-scope PC/SC context and holds at most one card handle at a time in
// card_, with protocol_ set by the last successful connect.
class VirtualReader : public pardova::test::PcscFixture {
protected:
    // When the base fixture skipped or failed fatally, no context is made; context_ stays 0 and
    // TearDown then releases nothing.
    void SetUp() override {
        PcscFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_EQ(SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &context_), SCARD_S_SUCCESS);
    }
    void TearDown() override {
        // The handle is closed before its context is released, since it was opened through that
        // context.
        disconnect();
        if (context_) SCardReleaseContext(context_);
        PcscFixture::TearDown();
    }

    // Any earlier handle is closed first, so a test can connect again or switch readers without
    // leaking one. Both T0 and T1 are offered and the chosen one lands in protocol_. The raw PC/SC
    // code is returned, so tests can expect SCARD_E_NO_SMARTCARD from an empty reader.
    LONG connect(const std::string &reader) {
        disconnect();
        return SCardConnect(context_, reader.c_str(), SCARD_SHARE_SHARED, SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1, &card_,
                            &protocol_);
    }
    void disconnect() {
        // Closes with SCARD_LEAVE_CARD and zeroes card_, so calling it twice, or again from
        // TearDown, does nothing more.
        if (card_) SCardDisconnect(card_, SCARD_LEAVE_CARD);
        card_ = 0;
    }
    // The response APDU; nullopt when the call failed.
    std::optional<Bytes> transmit(const Bytes &apdu) {
        // 300 bytes bound the response; a longer one makes SCardTransmit fail, and the caller gets
        // nullopt.
        Bytes out(300);
        DWORD length = out.size();
        // The header must match the negotiated protocol; anything other than T1 is sent as T0.
        const SCARD_IO_REQUEST *pci = protocol_ == SCARD_PROTOCOL_T1 ? SCARD_PCI_T1 : SCARD_PCI_T0;
        if (SCardTransmit(card_, pci, apdu.data(), apdu.size(), nullptr, out.data(), &length) != SCARD_S_SUCCESS)
            return std::nullopt;
        // SCardTransmit replaced length with the byte count it wrote, so out shrinks to the real
        // response.
        out.resize(length);
        return out;
    }
    Bytes atr() {
        Bytes atr(MAX_ATR_SIZE);
        DWORD atrLength = atr.size(), state = 0, protocol = 0, nameLength = 0;
        // The reader name is not asked for (null buffer). A failed call gives an empty vector, so
        // an ATR comparison fails instead of reading garbage.
        if (SCardStatus(card_, nullptr, &nameLength, &state, &protocol, atr.data(), &atrLength) != SCARD_S_SUCCESS)
            return {};
        atr.resize(atrLength);
        return atr;
    }

    SCARDCONTEXT context_ = 0;
    SCARDHANDLE card_ = 0;
    DWORD protocol_ = 0;
};

}  // namespace

TEST_F(VirtualReader, MifareCardComesAndGoes) {
    putCard(Technology::Mifare1k, {0x11, 0x22, 0x33, 0x44});
    ASSERT_TRUE(bed->sync()) << bed->error();
    ASSERT_EQ(connect(bed->mifareReader()), SCARD_S_SUCCESS);
    EXPECT_EQ(atr(), (Bytes{0x3B, 0x8F, 0x80, 0x01, 0x80, 0x4F, 0x0C, 0xA0, 0x00, 0x00,
                            0x03, 0x06, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x6A}));
    // The answer is the four serial bytes given to putCard followed by 90 00.
    EXPECT_EQ(transmit({0xFF, 0xCA, 0x00, 0x00, 0x00}), (Bytes{0x11, 0x22, 0x33, 0x44, 0x90, 0x00}));
    // The Mifare card shows only in the Mifare reader; the contact reader stays empty.
    EXPECT_EQ(connect(bed->contactReader()), SCARD_E_NO_SMARTCARD);

    // A second putCard takes the first card's place: after reconnecting, the new serial answers.
    const std::string other = putCard(Technology::Mifare1k, {0x55, 0x66, 0x77, 0x88});
    ASSERT_TRUE(bed->sync()) << bed->error();
    ASSERT_EQ(connect(bed->mifareReader()), SCARD_S_SUCCESS);
    EXPECT_EQ(transmit({0xFF, 0xCA, 0x00, 0x00, 0x00}), (Bytes{0x55, 0x66, 0x77, 0x88, 0x90, 0x00}));

    placeCard("");
    ASSERT_TRUE(bed->sync()) << bed->error();
    // The handle from the last connect is still open; transmit returns nullopt, which EXPECT_FALSE
    // reads as false.
    EXPECT_FALSE(transmit({0xFF, 0xCA, 0x00, 0x00, 0x00}));  // the card under the handle is gone
    EXPECT_EQ(connect(bed->mifareReader()), SCARD_E_NO_SMARTCARD);
}

TEST_F(VirtualReader, Sle4442ThroughPcscd) {
    const std::string id = putCard(Technology::Sle4442, {0xA1, 0xB2, 0xC3});
    ASSERT_TRUE(bed->sync()) << bed->error();
    EXPECT_EQ(connect(bed->mifareReader()), SCARD_E_NO_SMARTCARD);
    ASSERT_EQ(connect(bed->contactReader()), SCARD_S_SUCCESS);
    EXPECT_EQ(atr(), (Bytes{0x3B, 0x04, 0xA2, 0x13, 0x10, 0x91}));
    EXPECT_EQ(transmit({0xFF, 0xA4, 0x00, 0x00, 0x01, 0x06}), (Bytes{0x90, 0x00}));
    // The card number with its CRC, then the protection bytes the reader adds to every read.
    const Card c = card(id);
    // The check byte is taken from the stored card memory at 63 rather than written out, so it
    // follows whatever the store computed for these three bytes.
    EXPECT_EQ(transmit({0xFF, 0xB0, 0x00, 60, 0x04}),
              (Bytes{0xA1, 0xB2, 0xC3, c.memory[63], 0xFF, 0xFF, 0xFF, 0xFF, 0x90, 0x00}));
    EXPECT_EQ(transmit({0xFF, 0x20, 0x00, 0x00, 0x03, 0xFF, 0xFF, 0xFF}), (Bytes{0x90, 0x07}));
    // Two bytes are written from 0x40; the store shows the second one, 0xCD, at 0x41.
    EXPECT_EQ(transmit({0xFF, 0xD0, 0x00, 0x40, 0x02, 0xAB, 0xCD}), (Bytes{0x90, 0x00}));
    EXPECT_EQ(card(id).memory[0x41], 0xCD);
}
