// The per-frame steps of the loops: the security association of each
// frame, the VLAN identifier and its flags word, and the VLAN verdict on a
// received frame, on an opened port whose adapter answers are set per case.
#include "tests/diagnostics/diag_host.h"

#include "access/src/device_i.h"
#include "access/src/hwbus_i.h"
#include "diagnostics/src/tevoengine.h"

#include <vector>

namespace {

const OXA_STATUS kVlanValidation = 0x486B7020u;
const OXA_STATUS kMissing = 0xC86B7014u;

u32 g_saCount = 0;
std::vector<u32> g_enabledIds;
u32 g_vlanQueries = 0;

u32 SaCount(OXA_ADAPTER_HANDLE) {
    return g_saCount;
}
BOOLEAN VlanEnabled(OXA_ADAPTER_HANDLE, u32 id) {
    g_vlanQueries++;
    for (u32 enabled : g_enabledIds) {
        if (enabled == id) {
            return TRUE;
        }
    }
    return FALSE;
}

class FrameSteps : public diagtest::DiagHostTest {
protected:
    void SetUp() override {
        diagtest::DiagHostTest::SetUp();
        g_saCount = 0;
        g_enabledIds.clear();
        g_vlanQueries = 0;
        Start();
        ListPorts();
        node_ = TevoGetNthAdapter(head_, 0);
        ASSERT_EQ(TevoInitializeAdapter(0xFF000000u, node_), 0u);
        memset(&p_, 0, sizeof(p_));
    }
    void TearDown() override {
        if (node_ != nullptr) {
            EXPECT_EQ(TevoReleaseAdapter(node_), 0u);
        }
        diagtest::DiagHostTest::TearDown();
    }
    void StandIns() {
        node_->Handle->Functions.GetUsedIpSecSaCount = SaCount;
        node_->Handle->Functions.IsVlanIdEnabled = VlanEnabled;
    }
    ADAPTER_NODE* node_ = nullptr;
    TxrxParameters p_;
};

// Frames 0-5 over the associations in use; the frame format follows the
// record's IPsec bit; nothing happens without the adapter's IPsec bit, and
// with no association stored there is none to choose.
TEST_F(FrameSteps, SecurityAssociationOfEachFrame) {
    StandIns();
    struct Case {
        const char* what;
        u32 adapterMode;
        u32 recordMode;
        u32 associations;
        OXA_STATUS result;
        std::vector<u32> current;  // frames 0-5
        u32 format;
    };
    const Case cases[] = {
        {"adapter without IPsec", 0, 0x8000u, 4, 0, {9, 9, 9, 9, 9, 9}, 0xFF020001u},
        {"four associations", 0x8000u, 0x8000u, 4, 0, {0, 1, 2, 3, 0, 1}, 0xFF1B0001u},
        {"record without IPsec", 0x8000u, 0, 3, 0, {0, 1, 2, 0, 1, 2}, 0xFF020001u},
        {"no association stored", 0x8000u, 0x8000u, 0, 1, {9, 9, 9, 9, 9, 9}, 0xFF020001u},
    };
    for (const Case& c : cases) {
        node_->Handle->OffloadMode = c.adapterMode;
        g_saCount = c.associations;
        p_.OffloadMode = c.recordMode;
        p_.PacketFormat = 0xFF020001u;
        _OxaSetCurrentIpSecSa(node_->Handle, 9);
        for (u32 frame = 0; frame < 6; frame++) {
            EXPECT_EQ(_TevoSetIpSec(node_, &p_, frame), c.result) << c.what;
            EXPECT_EQ(node_->Handle->IpSecParams.CurrentSa, c.current[frame]) << c.what << " frame " << frame;
        }
        EXPECT_EQ(p_.PacketFormat, c.format) << c.what;
    }
}

// The identifier steps to the next enabled one (or once with stripping
// alone) and goes into the flags word with the insert bit.
TEST_F(FrameSteps, VlanIdentifierAndFlagsWord) {
    StandIns();
    struct Case {
        const char* what;
        u8 filtering;
        u8 stripping;
        std::vector<u32> enabled;
        u32 id;
        u32 nextId;
        u32 flags;
        u32 queries;
    };
    const Case cases[] = {
        {"filtering, none enabled", 1, 0, {}, 7, 0, (0u << 16) | 0x0003u | 4u, 4096},
        {"filtering, next enabled", 1, 0, {10, 64}, 7, 10, (10u << 16) | 0x0003u | 4u, 3},
        {"filtering wraps", 1, 1, {2}, 4095, 2, (2u << 16) | 0x0003u | 4u, 3},
        {"stripping wraps", 0, 1, {}, 4095, 0, 0x0003u | 4u, 0},
        {"stripping steps", 0, 1, {}, 31, 32, (32u << 16) | 0x0003u | 4u, 0},
        {"neither", 0, 0, {}, 31, 31, 0xABCD0003u, 0},
    };
    for (const Case& c : cases) {
        g_enabledIds = c.enabled;
        g_vlanQueries = 0;
        p_.VlanFilterintEnabled = c.filtering;
        p_.VlanStrippingEnabled = c.stripping;
        u32 flags = 0xABCD0003u;
        u32 id = c.id;
        EXPECT_EQ(_TevoSetVlanTxFlag(node_, &p_, &flags, &id), 0u) << c.what;
        EXPECT_EQ(id, c.nextId) << c.what;
        EXPECT_EQ(flags, c.flags) << c.what;
        EXPECT_EQ(g_vlanQueries, c.queries) << c.what;
    }
}

// On the port itself with VLAN filtering on: ids 32-63 are refused, so 31
// steps to 64.
TEST_F(FrameSteps, VlanFilterOfThePortItself) {
    ASSERT_EQ(OxaSetupVlanFiltering(node_->Handle, 1), 0u);
    p_.VlanFilterintEnabled = 1;
    u32 flags = 1;
    u32 id = 31;
    EXPECT_EQ(_TevoSetVlanTxFlag(node_, &p_, &flags, &id), 0u);
    EXPECT_EQ(id, 64u);
    EXPECT_EQ(flags, (64u << 16) | 1u | 4u);
}

TEST_F(FrameSteps, VlanVerdictOnAReceivedOrMissedFrame) {
    StandIns();
    g_enabledIds = {5};
    struct Case {
        const char* what;
        u8 filtering;
        u8 stripping;
        u32 idSent;
        u32 rxVlan;
        OXA_STATUS rxStatus;
        OXA_STATUS verdict;
    };
    const u32 sent = (5u << 16) | 5u;
    const Case cases[] = {
        {"missed, disabled id: rightly filtered", 1, 0, 6, 0, kMissing, 0},
        {"missed, enabled id", 1, 0, 5, 0, kMissing, kMissing},
        {"received, disabled id", 1, 0, 6, 0, 0, kVlanValidation},
        {"received, no VLAN step", 0, 0, 5, 0, 0, 0},
        {"stripped tag as sent", 0, 1, 5, 5u << 16, 0, 0},
        {"stripped tag differs", 0, 1, 5, 6u << 16, 0, kVlanValidation},
        {"stripped, filter passes", 1, 1, 5, 7u << 16, 0, kVlanValidation},
        {"stripping, disabled id missed", 1, 1, 6, 0, kMissing, 0},
    };
    for (const Case& c : cases) {
        p_.VlanFilterintEnabled = c.filtering;
        p_.VlanStrippingEnabled = c.stripping;
        EXPECT_EQ(_TevoGetVlanResult(node_, &p_, sent, c.rxVlan, c.idSent, c.rxStatus), c.verdict) << c.what;
    }
}

}  // namespace
