// Two ports of one machine joined by a simulated cable (the "wired"
// preset), both opened as diagnostics nodes: what one sends the other
// receives, and each port's PHY negotiates with the other's.
#pragma once

#include "tests/diagnostics/diag_host.h"
#include "tests/support/diagnode.h"

#include <vector>

namespace diagtest {

inline simhost::HostSpec WiredHost() {
    return oxatest::HostBuilder("wired").Machine(oxatest::TreeMachine()).Driver().Setup();
}

class WiredPairTest : public oxatest::DiagNodeTest {
protected:
    // The host, port 0 as node_ (a) and port 1 as b_.
    void OpenPair(const simhost::HostSpec& setup) {
        Open(setup, 0);
        b_ = TevoGetNthAdapter(head_, 1);
        ASSERT_NE(b_, nullptr);
        ASSERT_EQ(TevoInitializeAdapter(0xFF000000u, b_), 0u);
        oxatest::FillEngineSlots(b_);
    }
    void TearDown() override {
        if (b_ != nullptr && b_->Handle != NULL) {
            TevoReleaseAdapter(b_);
        }
        b_ = nullptr;
        oxatest::DiagNodeTest::TearDown();
    }
    static OXA_LINK_SETTINGS Negotiating(ADAPTER_NODE* node, u32 advertised = 0) {
        OXA_LINK_SETTINGS settings;
        memset(&settings, 0, sizeof(settings));
        EXPECT_EQ(OxaGetLinkSettings(node->Handle, &settings), 0u);
        settings.LoopbackMode = OXA_LOOPBACK_NONE;
        if (advertised != 0) {
            settings.AutoNegEnabled = 1;
            settings.AutoNegAdvertisedSpeedDuplex = advertised;
        }
        return settings;
    }
    static OXA_LINK_SETTINGS Forced(ADAPTER_NODE* node, u32 speedDuplex) {
        OXA_LINK_SETTINGS settings = Negotiating(node);
        settings.AutoNegEnabled = 0;
        settings.ForcedSpeedDuplex = speedDuplex;
        return settings;
    }
    // Both ports started for a test with their settings, units on.
    void StartBoth(OXA_LINK_SETTINGS a, OXA_LINK_SETTINGS b) {
        ASSERT_EQ(_TevoStartAdapterForTest(node_, NULL, &a, 1), 0u);
        ASSERT_EQ(_TevoStartAdapterForTest(b_, NULL, &b, 1), 0u);
    }
    // The link as the port reports it: 0 without link, else its speed and
    // duplex bits.
    static u32 LinkOf(ADAPTER_NODE* node) {
        OXA_LINK_STATE state;
        memset(&state, 0, sizeof(state));
        state.Size = sizeof(state);
        if (OxaGetLinkState(node->Handle, &state) != 0 || state.LinkEstablished != 1) {
            return 0;
        }
        return state.LinkSpeedDuplex;
    }
    static std::vector<u8> Frame(const u8* destination, const u8* source, u32 length, u8 seed) {
        std::vector<u8> frame(length);
        for (u32 i = 0; i < length; i++) {
            frame[i] = static_cast<u8>(seed + i);
        }
        memcpy(frame.data(), destination, 6);
        memcpy(frame.data() + 6, source, 6);
        frame[12] = 0x88;
        frame[13] = 0x87;
        return frame;
    }
    // The frames waiting on queue 0 of a port, read.
    static std::vector<std::vector<u8>> Received(ADAPTER_NODE* node) {
        std::vector<std::vector<u8>> frames;
        u32 count = 0;
        OxaGetReceiveResourceCountOnQueue(node->Handle, 0, &count);
        for (u32 i = 0; i < count; i++) {
            std::vector<u8> buffer(TEVO_FRAME_BUFFER_BYTES);
            u32 length = TEVO_FRAME_BUFFER_BYTES;
            u32 status = 0;
            if (OxaReceiveDataOnQueue(node->Handle, 0, buffer.data(), &length, &status) == 0) {
                buffer.resize(length);
                frames.push_back(buffer);
            }
        }
        return frames;
    }
    ADAPTER_NODE* b_ = nullptr;
};

}  // namespace diagtest
