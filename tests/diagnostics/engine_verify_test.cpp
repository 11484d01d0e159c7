// The checks that decide whether a received frame is the one sent: the data
// CRC of the diagnostic frame, the sampled and full comparisons with their
// corrupted-frame record, and the verdict that counts. Hand-made frames on
// a bare node.
#include "diagnostics/src/tevoapi.h"
#include "diagnostics/src/tevodispatch.h"
#include "diagnostics/src/tevoengine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// The 64-byte diagnostic frame to broadcast from 00-11-22-33-44-56,
// sequence 1, pattern 0, with its data CRC.
std::vector<u8> DiagnosticFrame() {
    std::vector<u8> frame = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x00, 0x11, 0x22, 0x33, 0x44, 0x56,
                             0x88, 0x87, 0x00, 0x00, 0x00, 0x00, 0x41, 0x44, 0x41, 0x50, 0x54, 0x45,
                             0x52, 0x20, 0x44, 0x49, 0x41, 0x47, 0x4e, 0x4f, 0x53, 0x54, 0x49, 0x43,
                             0x00, 0x00, 0x00, 0x32, 0x00, 0x00, 0x00, 0x01, 0xf8, 0x4b, 0x17, 0x90};
    for (u8 b = 0; b < 16; b++) {
        frame.push_back(b);
    }
    return frame;
}

class Verify : public ::testing::Test {
protected:
    void SetUp() override {
        node_.reset(new ADAPTER_NODE);
        memset(node_.get(), 0, sizeof(ADAPTER_NODE));
    }
    ADAPTER_NODE* node() { return node_.get(); }
    std::unique_ptr<ADAPTER_NODE> node_;
};

TEST_F(Verify, DataCrcOfTheDiagnosticFrame) {
    std::vector<u8> frame = DiagnosticFrame();
    const std::vector<u8> before = frame;
    EXPECT_EQ(_TevoCheckPacketDataCrc(node(), 0xFF020000u, frame.data(), 64, frame.data()), 1);
    EXPECT_EQ(frame, before);  // the CRC field is counted as zero, not cleared
    EXPECT_EQ(node()->Stats.DataCrcMatches, 1u);
    EXPECT_EQ(node()->Stats.DataCrcErrors, 0u);
    // Any one flipped payload bit fails it.
    for (u32 bit : {48u * 8, 55u * 8 + 3, 63u * 8 + 7}) {
        std::vector<u8> flipped = frame;
        flipped[bit / 8] ^= static_cast<u8>(1u << (bit % 8));
        node()->Stats.DataCrcErrors = 0;
        EXPECT_EQ(_TevoCheckPacketDataCrc(node(), 0xFF020001u, flipped.data(), 64, flipped.data()), 0) << bit;
        EXPECT_EQ(node()->Stats.DataCrcErrors, 1u) << bit;
        // Header type 1 is never checked.
        EXPECT_EQ(_TevoCheckPacketDataCrc(node(), 0xFF01FFFFu, flipped.data(), 64, flipped.data()), 1) << bit;
    }
    EXPECT_EQ(node()->Stats.DataCrcMatches, 1u);
    EXPECT_EQ(_TevoPacketHasDiagnosticSignature(frame.data()), 1u);
    frame[20] = 'X';
    EXPECT_EQ(_TevoPacketHasDiagnosticSignature(frame.data()), 0u);
}

enum Form { kSampled, kWithHeader, kStartingAt };

TEST_F(Verify, ComparisonsAsOneTable) {
    struct Row {
        const char* name;
        Form form;
        u32 argument;  // percentage, or the start offset
        u32 receivedLength;
        u32 expectedLength;
        std::vector<u32> differences;
        u8 pass;
        u32 badOffset;  // when it fails
    } rows[] = {
        {"30% skips 45", kSampled, 30, 100, 100, {45}, 1, 0},
        {"30% sees 47", kSampled, 30, 100, 100, {47}, 0, 47},
        {"50% strides 2", kSampled, 50, 100, 100, {45}, 1, 0},
        {"50% sees 46", kSampled, 50, 100, 100, {46}, 0, 46},
        {"1% strides 100", kSampled, 1, 300, 300, {45, 143, 144}, 0, 144},
        {"0% every byte", kSampled, 0, 100, 100, {45}, 0, 45},
        {"101% every byte", kSampled, 101, 100, 100, {45}, 0, 45},
        {"44 bytes pass", kSampled, 100, 44, 44, {0, 43}, 1, 0},
        {"45 bytes, offset 44 only", kSampled, 100, 45, 100, {44}, 0, 44},
        {"45 bytes, header not compared", kSampled, 100, 45, 45, {10}, 1, 0},
        {"shorter received, same bytes", kSampled, 100, 60, 100, {60, 99}, 1, 0},
        {"first sampled byte", kSampled, 100, 100, 100, {44, 50}, 0, 44},
        {"with header from 0", kWithHeader, 100, 100, 100, {0}, 0, 0},
        {"with header, size 0", kWithHeader, 100, 0, 100, {}, 1, 0},
        {"with header, one byte", kWithHeader, 100, 1, 100, {0}, 0, 0},
        {"starting at 20", kStartingAt, 20, 100, 100, {19, 20}, 0, 20},
        {"starting at 20, before it", kStartingAt, 20, 100, 100, {19}, 1, 0},
        {"starting at 20, size 20", kStartingAt, 20, 20, 100, {}, 1, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<u8> expected(400);
        for (size_t i = 0; i < expected.size(); i++) {
            expected[i] = static_cast<u8>(i * 7);
        }
        std::vector<u8> received = expected;
        for (u32 at : row.differences) {
            received[at] ^= 0x5A;
        }
        memset(&node()->Stats, 0, sizeof(node()->Stats));
        node()->CorruptedPacket.Corrupted = 0;
        u8 pass = 0;
        switch (row.form) {
        case kSampled:
            pass = _TevoFastCheckPacketData(node(), received.data(), row.receivedLength, expected.data(),
                                            row.expectedLength, row.argument);
            break;
        case kWithHeader:
            pass = _TevoFastCheckPacketDataWithHeader(node(), received.data(), row.receivedLength, expected.data(),
                                                      row.expectedLength, row.argument);
            break;
        case kStartingAt:
            pass = _TevoFastCheckPacketDataStartingAt(node(), received.data(), row.receivedLength, expected.data(),
                                                      row.expectedLength, row.argument);
            break;
        }
        EXPECT_EQ(pass, row.pass);
        EXPECT_EQ(node()->Stats.VerificationSuccesses, row.pass == 1 ? 1u : 0u);
        EXPECT_EQ(node()->Stats.VerificationErrors, row.pass == 1 ? 0u : 1u);
        _TEVO_CORRUPTED_PACKET* record = TevoGetCorruptedPacketData(node());
        if (row.pass == 1) {
            EXPECT_EQ(record, nullptr);
            continue;
        }
        ASSERT_NE(record, nullptr);
        const u32 size = std::min(row.receivedLength, row.expectedLength);
        EXPECT_EQ(record->FirstBadOffset, row.badOffset);
        EXPECT_EQ(record->ComparedLength, size);
        EXPECT_EQ(memcmp(record->Received, received.data(), size), 0);
        EXPECT_EQ(memcmp(record->Expected, expected.data(), size), 0);
        EXPECT_EQ(record->Received[size], 0);  // cleared beyond the compare size
    }
}

TEST_F(Verify, RecordKeepsTheCopiesWithinItsAreasAndClearsOnAPass) {
    // A compare size above the record's 16384-byte areas: the copies stop at
    // the areas' end, the size is recorded as it was.
    const u32 size = TEVO_FRAME_COPY_BYTES + 4000;
    std::vector<u8> expected(size, 0x11);
    std::vector<u8> received = expected;
    received[size - 1] = 0x22;
    // A guard block right behind the node: writing past the areas shows there.
    struct Guarded {
        ADAPTER_NODE node;
        u8 guard[8192];
    };
    std::unique_ptr<Guarded> g(new Guarded);
    memset(g.get(), 0, sizeof(Guarded));
    EXPECT_EQ(_TevoCheckPacketData(&g->node, 0, received.data(), size, expected.data(), size), 0);
    _TEVO_CORRUPTED_PACKET* record = TevoGetCorruptedPacketData(&g->node);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->FirstBadOffset, size - 1);
    EXPECT_EQ(record->ComparedLength, size);
    EXPECT_EQ(record->Received[TEVO_FRAME_COPY_BYTES - 1], 0x11);
    EXPECT_EQ(record->Expected[0], 0x11);
    for (u8 b : g->guard) {
        ASSERT_EQ(b, 0);
    }
    // The next comparison that passes clears the flag.
    EXPECT_EQ(_TevoCheckPacketData(&g->node, 0, expected.data(), 100, expected.data(), 100), 1);
    EXPECT_EQ(TevoGetCorruptedPacketData(&g->node), nullptr);
}

TEST_F(Verify, ValidationCountsOneVerdict) {
    const std::vector<u8> good = DiagnosticFrame();
    std::vector<u8> bad = good;
    bad[50] ^= 1;
    struct Row {
        const char* name;
        u8 verifyData;
        u8 verifyCrc;
        const std::vector<u8>* received;
        bool withExpected;
        u8 verdict;
        u64 crcErrors;
        u64 verificationErrors;
    } rows[] = {
        {"compare fails, no CRC check", 1, 1, &bad, true, 0, 0, 1},
        {"both pass", 1, 1, &good, true, 1, 0, 0},
        {"CRC alone fails", 0, 1, &bad, true, 0, 1, 0},
        {"no expected frame, no compare", 1, 0, &bad, false, 1, 0, 0},
        {"nothing asked", 0, 0, &bad, true, 1, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        memset(&node()->Stats, 0, sizeof(node()->Stats));
        TxrxParameters p;
        memset(&p, 0, sizeof(p));
        p.PacketFormat = 0xFF020000u;
        p.VerifyReceiveData = row.verifyData;
        p.VerifyPacketDataCrc = row.verifyCrc;
        EXPECT_EQ(_TevoValidatePacketAndIncrementStats(node(), &p, row.received->data(), 64,
                                                       row.withExpected ? good.data() : nullptr, 64),
                  row.verdict);
        const TEVO_DIAGS_STATS& s = node()->Stats;
        EXPECT_EQ(s.PacketsReceived, 1u);
        EXPECT_EQ(s.PacketsReceivedGood, row.verdict == 1 ? 1u : 0u);
        EXPECT_EQ(s.PacketsFailedValidation, row.verdict == 1 ? 0u : 1u);
        EXPECT_EQ(s.DataCrcErrors, row.crcErrors);
        EXPECT_EQ(s.VerificationErrors, row.verificationErrors);
    }
}

}  // namespace
