// A diagnostics node on a simulated host, as the test engine's tests use
// it: the list made, one port's node opened with the gigabit family's
// table, and the engine's generic functions in the slots the test engine's
// tests reach. Only the test programs that link the diagnostics library
// include this.
#pragma once

#include "access/src/device_i.h"
#include "access/src/oxaos.h"
#include "diagnostics/src/tevoapi.h"
#include "diagnostics/src/tevodispatch.h"
#include "diagnostics/src/tevoengine.h"
#include "tests/support/core.h"

#include <cstring>

namespace oxatest {

// The engine's functions in the slots the family tables give them.
inline void FillEngineSlots(ADAPTER_NODE* node) {
    TEVO_FUNC_POINTERS& f = node->FuncPointers;
    f.TevoFuncTestForLink = _TevoGenericTestForLink;
    f.TevoFuncTestReceive = _TevoGenericTestReceive;
    f.TevoFuncTestTransmitAndReceive = _TevoGenericTestTransmitAndReceive;
    f.TevoFuncTestSender = _TevoGenericTestSender;
    f.TevoFuncTestResponder = _TevoGenericTestResponder;
    f.TevoFuncTestPerformBerTransmit = _TevoGenericPerformBerTransmit;
    f.TevoFuncTestPerformBerReceive = _TevoGenericPerformBerReceive;
    f.TevoFuncCalculateCurrentWireSpeed = _TevoCalculateCurrentWireSpeed;
    f.TevoFuncTransmit = _TevoGenericTransmitSamePacket;
    f.TevoFuncBlastTransmit = _TevoCustomBlastTransmit;
    f.TevoFuncTestTransmit = _TevoGenericTestTransmit;
    f.TevoFuncTestBlastTransmit = _TevoGenericTestBlastTransmit;
}

class DiagNodeTest : public CoreHostTest {
protected:
    // The host, the list in mode 3 and its index-th node opened.
    void Open(const simhost::HostSpec& setup, u32 index = 0) {
        MakeHost(setup);
        ASSERT_EQ(ReconnectCore(), 0u);
        ASSERT_EQ(TevoGenerateAdapterList(3, 0, &head_), 0u);
        node_ = TevoGetNthAdapter(head_, index);
        ASSERT_NE(node_, nullptr);
        ASSERT_EQ(TevoInitializeAdapter(0xFF000000u, node_), 0u);
        FillEngineSlots(node_);
    }
    void TearDown() override {
        if (node_ != nullptr && node_->Handle != NULL) {
            TevoReleaseAdapter(node_);
        }
        TevoFreeAdapterList(&head_);
        node_ = nullptr;
        CoreHostTest::TearDown();
    }
    // Releases the port and its host's adapters; the next Open makes the
    // host anew, its chip images included.
    void Close() {
        TevoReleaseAdapter(node_);
        TevoFreeAdapterList(&head_);
        node_ = nullptr;
        ReleaseAdapters();
        RemoveTree(host_);
    }
    // A MAC register read through the library, which must succeed.
    u32 Csr(u32 offset) {
        u32 value = 0;
        EXPECT_EQ(OxaReadMacRegister32(node_->Handle, offset, &value), 0u);
        return value;
    }
    // The port started for a test in the given loopback mode (1 MAC, 2 PHY)
    // at its own speed, both units on.
    void Loopback(u32 mode) {
        OXA_LINK_SETTINGS settings;
        memset(&settings, 0, sizeof(settings));
        ASSERT_EQ(OxaGetLinkSettings(node_->Handle, &settings), 0u);
        settings.LoopbackMode = mode;
        ASSERT_EQ(_TevoStartAdapterForTest(node_, NULL, &settings, 1), 0u);
    }
    // A record for diagnostic frames of size bytes to the node's own address.
    static TxrxParameters Record(u32 size = 100) {
        TxrxParameters p;
        memset(&p, 0, sizeof(p));
        p.PacketSize = size;
        p.PacketFormat = 0xFF020000u;
        p.PacketVerifyPercentage = 100;
        return p;
    }
    static u64 NowMs() { return OxaGetTimeStamp() / OxaGetTimeStampsPerMillisecond(); }
    ADAPTER_NODE* head_ = nullptr;
    ADAPTER_NODE* node_ = nullptr;
};

}  // namespace oxatest
