// Command frames, the responder and the responder search on the "wired"
// host: port 0 runs the diagnostics, port 1 is the far end whose receive
// ring shows what crossed the cable. The far end's script reaches port 0
// as frames arriving from the cable while the responder runs (clock hooks
// with a request cost, since the responder polls without sleeping).
#include "diagnostics/src/tevopacket.h"
#include "tests/diagnostics/peer_host.h"

#include <string>
#include <vector>

namespace {

const OXA_STATUS kNotFound = 0x486B7001u;
const u64 kIeeeCount = 1234;
// The script starts once the responder's port, reset, has its link again.
const u64 kScriptStartNs = 4000000000ull;

OXA_STATUS IeeeStandIn(ADAPTER_NODE*, void* buffer) {
    u64 record[4] = {kIeeeCount, 2, 3, 4};
    memcpy(buffer, record, sizeof(record));
    return 0;
}

// The far end's script: frames that arrive at port 0 one millisecond apart.
struct Script {
    std::string host;
    std::string slot;
    std::vector<std::vector<u8>> frames;
    size_t next = 0;
};
Script g_script;
void ArriveNext(void*) {
    if (g_script.next < g_script.frames.size()) {
        simhost::InjectFrame(g_script.host, g_script.slot, g_script.frames[g_script.next++]);
    }
}

// Transmit calls counted, and resets.
u32 g_sends = 0;
u32 g_resets = 0;
decltype(OXA_ADAPTER_FUNCTIONS::TransmitDataOnQueueAndConfirm) g_transmit = nullptr;
decltype(OXA_ADAPTER_FUNCTIONS::ResetAdapter) g_reset = nullptr;
OXA_STATUS CountSend(OXA_ADAPTER_HANDLE handle, u32 queue, const void* data, u32 length, u32 timeout, u32* flags) {
    ++g_sends;
    return g_transmit(handle, queue, data, length, timeout, flags);
}
OXA_STATUS CountReset(OXA_ADAPTER_HANDLE handle) {
    ++g_resets;
    return g_reset(handle);
}

class Responder : public diagtest::WiredPairTest {
protected:
    void OpenWired() {
        simhost::HostSpec setup = diagtest::WiredHost();
        setup.requestCostNs = 1000;
        OpenPair(setup);
        StartBoth(Negotiating(node_), Negotiating(b_));
        u32 stop = 0;
        ASSERT_EQ(TevoPollForValidLinkState(node_, &stop, 5000), 1);
        ASSERT_EQ(TevoPollForValidLinkState(b_, &stop, 5000), 1);
    }
    // A diagnostic frame from port 1 to the destination.
    std::vector<u8> Diagnostic(const u8* destination) {
        TxrxParameters p = Record(200);
        std::vector<u8> frame(TEVO_FRAME_BUFFER_BYTES + TEVO_FRAME_BUFFER_SLACK);
        const u16 length = _TevoBuildPacket(b_, &p, destination, 0, NULL, frame.data());
        frame.resize(length);
        return frame;
    }
    std::vector<u8> Command(u32 command) {
        std::vector<u8> frame(TEVO_COMMAND_FRAME_BYTES, 0);
        memcpy(frame.data(), node_->PermanentMacAddress, 6);
        memcpy(frame.data() + 6, b_->PermanentMacAddress, 6);
        frame[12] = 100;
        memcpy(frame.data() + 14, "TEVO COMMAND", 12);
        frame[26] = static_cast<u8>(command);
        return frame;
    }
    // The script arrives at port 0 one frame a millisecond.
    void Play(std::vector<std::vector<u8>> frames) {
        g_script = Script{host_, diagtest::SlotOf(node_), std::move(frames), 0};
        const u64 now = simhost::VirtualClockNs();
        for (size_t i = 0; i < g_script.frames.size(); i++) {
            simhost::AddClockHook(now + kScriptStartNs + i * 1000000ull, ArriveNext, nullptr);
        }
    }
};

TEST_F(Responder, CommandFrameOnTheCable) {
    OpenWired();
    const u8 broadcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const u8 count[8] = {0xE8, 0x03, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(TevoSendCommandPacket(node_, broadcast, 5, count, 8), 0u);
    u8 data[71] = {0};
    EXPECT_EQ(TevoSendCommandPacket(node_, broadcast, 5, data, 71), 1u);
    const std::vector<std::vector<u8>> frames = Received(b_);
    ASSERT_EQ(frames.size(), 1u) << "the refused one never went out";
    std::vector<u8> expected = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x00, 0x11, 0x22, 0x33, 0x44, 0x56, 0x64,
                                0x00, 0x54, 0x45, 0x56, 0x4f, 0x20, 0x43, 0x4f, 0x4d, 0x4d, 0x41, 0x4e, 0x44,
                                0x05, 0x00, 0x00, 0x00, 0xe8, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    memcpy(expected.data() + 6, node_->PermanentMacAddress, 6);
    expected.resize(100, 0);
    ASSERT_GE(frames[0].size(), 100u);
    EXPECT_EQ(std::vector<u8>(frames[0].begin(), frames[0].begin() + 100), expected);
}

TEST_F(Responder, EchoesTheScriptAndObeysItsCommands) {
    for (const bool smartEchoDisabled : {false, true}) {
        SCOPED_TRACE(smartEchoDisabled ? "echo unchanged" : "echo swapped");
        OpenWired();
        node_->FuncPointers.TevoFuncGetIeeeStats = IeeeStandIn;
        // Unchanged echoes keep their destination: broadcast ones reach port 1.
        const u8 broadcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
        const u8* to = smartEchoDisabled ? broadcast : node_->PermanentMacAddress;
        std::vector<std::vector<u8>> script;
        for (int i = 0; i < 10; i++) {
            script.push_back(Diagnostic(to));
        }
        script.push_back(Command(6));
        script.push_back(Command(4));
        for (int i = 0; i < 5; i++) {
            script.push_back(Diagnostic(to));
        }
        std::vector<u8> unhandled = Command(9);
        memcpy(unhandled.data(), to, 6);
        script.push_back(unhandled);
        script.push_back(Command(3));
        const std::vector<u8> first = script[0];
        Play(script);

        TxrxParameters params = Record(200);
        params.SmartEchoDisabled = smartEchoDisabled ? 1 : 0;
        u32 stop = 0;
        EXPECT_EQ(TevoTestResponder(node_, params, 0, &stop), 0u);
        EXPECT_EQ(g_script.next, script.size());

        const std::vector<std::vector<u8>> back = Received(b_);
        u32 echoes = 0;
        u32 replies = 0;
        for (const std::vector<u8>& frame : back) {
            if (_TevoIdentifyCommandPacket(frame.data()) == 6) {
                ++replies;
                // The 32-byte record, its first u64 one lower; nothing after it.
                ASSERT_GE(frame.size(), 100u);
                u64 record[5] = {0};
                memcpy(record, frame.data() + 30, sizeof(record));
                EXPECT_EQ(record[0], kIeeeCount - 1);
                EXPECT_EQ(record[1], 2u);
                EXPECT_EQ(record[2], 3u);
                EXPECT_EQ(record[3], 4u);
                EXPECT_EQ(record[4], 0u);
                EXPECT_EQ(memcmp(frame.data(), b_->PermanentMacAddress, 6), 0) << "to the request's source";
                continue;
            }
            ++echoes;
        }
        EXPECT_EQ(echoes, 16u);
        EXPECT_EQ(replies, 1u);
        ASSERT_FALSE(back.empty());
        std::vector<u8> echo(back[0].begin(), back[0].begin() + first.size());
        if (smartEchoDisabled) {
            EXPECT_EQ(echo, first);
        } else {
            EXPECT_EQ(memcmp(echo.data(), b_->PermanentMacAddress, 6), 0);
            EXPECT_EQ(memcmp(echo.data() + 6, node_->PermanentMacAddress, 6), 0);
            EXPECT_EQ(memcmp(echo.data() + 12, first.data() + 12, first.size() - 12), 0);
        }
        u32 status = 0;
        ASSERT_TRUE(simhost::ReadRegister(host_, diagtest::SlotOf(node_), 0, 0x0100, 4, &status));
        EXPECT_EQ(status & 0x6u, 0u) << "the adapter is left stopped: receive unit off";
        TearDown();
    }
}

// The receive control as it is while the responder runs.
struct Rctl {
    std::string host;
    std::string slot;
    u32 value = 0;
    bool read = false;
};
Rctl g_rctl;
void ReadRctl(void*) {
    g_rctl.read = simhost::ReadRegister(g_rctl.host, g_rctl.slot, 0, 0x0100, 4, &g_rctl.value);
}

// Asked not to keep bad frames, the responder's port runs with RCTL bit 2
// (store bad packets) clear.
TEST_F(Responder, DisableStoreBadPacketsClearsTheBitForTheRun) {
    for (const u32 disable : {0u, 1u}) {
        SCOPED_TRACE(disable ? "bad frames not stored" : "as the adapter has it");
        OpenWired();
        Play({Diagnostic(node_->PermanentMacAddress), Diagnostic(node_->PermanentMacAddress), Command(3)});
        g_rctl = Rctl{host_, diagtest::SlotOf(node_), 0, false};
        simhost::AddClockHook(simhost::VirtualClockNs() + kScriptStartNs + 1500000ull, ReadRctl, nullptr);
        TxrxParameters params = Record(200);
        params.DisableStoreBadPackets = disable;
        u32 stop = 0;
        EXPECT_EQ(TevoTestResponder(node_, params, 0, &stop), 0u);
        ASSERT_TRUE(g_rctl.read);
        EXPECT_EQ(g_rctl.value & 0x4u, disable ? 0u : 0x4u);
        TearDown();
    }
}

TEST_F(Responder, SearchWithNoAnswerSendsNineRoundsAndResetsOnceMore) {
    OpenWired();
    g_sends = 0;
    g_resets = 0;
    g_transmit = node_->Handle->Functions.TransmitDataOnQueueAndConfirm;
    g_reset = node_->Handle->Functions.ResetAdapter;
    node_->Handle->Functions.TransmitDataOnQueueAndConfirm = CountSend;
    node_->Handle->Functions.ResetAdapter = CountReset;
    u8 found[6] = {0};
    u32 stop = 0;
    EXPECT_EQ(_TevoFindResponder(node_, found, NULL, &stop), kNotFound);
    EXPECT_EQ(g_sends, 360u) << "8 + 16 + ... + 72";
    EXPECT_EQ(g_resets, 1u) << "after the fourth attempt";
}

TEST_F(Responder, LockStepSenderWithoutResponderSendsOnlyTheSearch) {
    OpenWired();
    g_sends = 0;
    g_transmit = node_->Handle->Functions.TransmitDataOnQueueAndConfirm;
    node_->Handle->Functions.TransmitDataOnQueueAndConfirm = CountSend;
    u32 stop = 0;
    EXPECT_EQ(_TevoGenericTestSenderLockStep(node_, 100, NULL, 0, NULL, 0xFF020001u, &stop), kNotFound);
    EXPECT_EQ(g_sends, 360u);
}

}  // namespace
