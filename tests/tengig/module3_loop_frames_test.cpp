// Frames through the loops module 3's link reset closes, as the family
// diagnostics send them: the PHY's, the transceiver's and a loopback plug's
// (each with the link up at 10 Gb/s), the statistics block those frames
// feed, and the stamps a looped PTP frame leaves.
#include "tests/tengig/module3_port.h"

namespace {

using tgtest::PortEdit;

constexpr u32 kRings = 0xFF000000u;  // opened for the queues, as the diagnostics open a port

class Module3LoopFrames : public tgtest::Module3Port {
protected:
    // The preset's port opened for the queues, started with both units on,
    // and its PHY identified by a first link-state query.
    OXA_ADAPTER_HANDLE Running(const char* preset, const PortEdit& e = PortEdit()) {
        OXA_ADAPTER_HANDLE handle = Start(preset, e, kRings);
        if (handle != NULL) {
            EXPECT_EQ(OxaStartAdapter(handle), 0u);
            EXPECT_EQ(OxaSetTransmitUnit(handle, 1), 0u);
            EXPECT_EQ(OxaSetReceiveUnit(handle, 1), 0u);
            (void)State(handle);
        }
        simhost::ClearTrace(host_);
        return handle;
    }
    // Sends a frame to the port's own address and reports whether it came
    // back byte for byte with flags 1 (end of packet, no error).
    static bool Loops(OXA_ADAPTER_HANDLE handle, u32 length, u8 seed) {
        const std::vector<u8> frame = oxatest::OwnAddressFrame(handle, length, seed);
        EXPECT_EQ(OxaTransmitDataOnQueueAndConfirm(handle, 0, frame.data(), length, 500, NULL), 0u);
        u32 flags = 0;
        OXA_STATUS status = 0;
        const std::vector<u8> back = oxatest::ReceivedFrame(handle, &flags, &status);
        if (status == OXA_STATUS_RESOURCE_UNAVAILABLE()) {
            return false;
        }
        EXPECT_EQ(status, 0u);
        EXPECT_EQ(back, frame);
        EXPECT_EQ(flags, 1u);
        return true;
    }
    // Where the transmit engine sent the last frame ("loopback", "wire").
    std::string LastRoute() {
        std::string route;
        for (const std::string& line : oxatest::UnfoldedTraceLines(host_)) {
            const size_t at = line.find(" to=");
            if (line.find(" tx queue=") != std::string::npos && at != std::string::npos) {
                route = line.substr(at + 4, line.find(' ', at + 4) - at - 4);
            }
        }
        return route;
    }
};

// Each loop a link reset closes carries frames back to the port with the
// link up at 10 Gb/s and the state reporting the mode; leaving it with
// mode 0 sends them out on the wire. A fiber port without a plug and
// without a partner keeps its link down and nothing comes back.
TEST_F(Module3LoopFrames, FramesRoundEachLoop) {
    PortEdit copper;
    copper.copper151C = true;
    PortEdit zrpTypeB;
    zrpTypeB.phyId = 0x03A1B440;
    PortEdit plug;
    plug.partner = false;
    plug.loopbackPlug = true;
    PortEdit alone;
    alone.partner = false;
    const struct {
        const char* what;
        const char* preset;
        PortEdit edit;
        u32 mode;
        bool looped;  // frames come back and the link is up at 10 Gb/s
        bool leaves;  // mode 0 opens the loop again
    } cases[] = {
        {"zrn copper PHY", "zrn", copper, 2, true, true},
        {"zrp PHY", "zrp", zrpTypeB, 2, true, true},
        {"zrm transceiver", "zrm", {}, 3, true, true},
        {"zrn transceiver", "zrn", {}, 3, true, true},
        {"zrn fiber with a loopback plug", "zrn", plug, 4, true, false},
        {"zrn fiber, no plug, no partner", "zrn", alone, 4, false, false},
        {"zrn fiber, no plug, no partner, no loop", "zrn", alone, 0, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OXA_ADAPTER_HANDLE handle = Running(c.preset, c.edit);
        ASSERT_NE(handle, nullptr);
        ASSERT_EQ(ResetLink(handle, c.mode), 0u);
        if (c.mode == 4) {
            // The plug's loop needs no link set-up: the link mode stays.
            for (const std::string& w : Requests(handle)) {
                EXPECT_NE(w.rfind("0x042A0=", 0), 0u) << w;
            }
        }
        // The fiber's link comes up once it has trained.
        OxaDelayMilliseconds(50);
        const OXA_LINK_STATE state = State(handle);
        EXPECT_EQ(state.LoopbackMode, c.mode);
        EXPECT_EQ(state.LinkEstablished, c.looped ? 1u : 0u);
        if (c.looped) {
            EXPECT_EQ(state.LinkSpeedDuplex, 0x80u);
        }
        simhost::ClearTrace(host_);
        for (u32 length : {60u, 1514u, 4096u}) {
            SCOPED_TRACE(length);
            EXPECT_EQ(Loops(handle, length, static_cast<u8>(length)), c.looped);
            EXPECT_EQ(LastRoute(), c.looped ? "loopback" : "wire");
        }
        if (c.leaves) {
            ASSERT_EQ(ResetLink(handle, 0), 0u);
            EXPECT_FALSE(Loops(handle, 64, 1));
            EXPECT_EQ(LastRoute(), "wire");
        }
        Again();
    }
}

// The counters N looped frames of L bytes feed, per layout: frames and
// octets both ways (the octets of the other zrm's layout are the high
// words alone), a second read without traffic the same, the clearing to
// zero; frames marked bad on arrival raise the hardware failures.
TEST_F(Module3LoopFrames, StatisticsOfLoopedFrames) {
    constexpr u32 kFrames = 5;
    constexpr u32 kLength = 300;
    constexpr u64 kOctets = u64(kFrames) * kLength;
    const struct {
        const char* what;
        const char* preset;
        u8 revision;
        bool bad;
        u64 octets;  // counters 62, 63 and 79
    } cases[] = {
        {"zrn", "zrn", 1, false, kOctets},
        {"zrp", "zrp", 1, false, kOctets},
        {"zrm revision 0", "zrm", 0, false, kOctets},
        {"zrm", "zrm", 1, false, 0},
        {"zrm, frames marked bad", "zrm", 1, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PortEdit e;
        e.revision = c.revision;
        e.rxErrors = c.bad;
        OXA_ADAPTER_HANDLE handle = Running(c.preset, e);
        ASSERT_NE(handle, nullptr);
        ASSERT_EQ(ResetLink(handle, 1), 0u);
        ASSERT_EQ(OxaClearAdapterStatistics(handle), 0u);
        for (u32 i = 0; i < kFrames; ++i) {
            const std::vector<u8> frame = oxatest::OwnAddressFrame(handle, kLength, static_cast<u8>(i));
            ASSERT_EQ(OxaTransmitDataOnQueueAndConfirm(handle, 0, frame.data(), kLength, 500, NULL), 0u);
            u32 flags = 0;
            EXPECT_EQ(oxatest::ReceivedFrame(handle, &flags), frame);
            EXPECT_EQ(flags, c.bad ? 3u : 1u);
        }
        std::vector<u64> block(192, 0xDEAD);
        ASSERT_EQ(OxaGetAdapterStatistics(handle, block.data(), 1536), 0u);
        EXPECT_EQ(block[OXA_MIKA_STAT_FRAMES_TRANSMITTED], kFrames);
        EXPECT_EQ(block[61], kFrames) << "frames transmitted, 0x4080";
        EXPECT_EQ(block[OXA_MIKA_STAT_OCTETS_TRANSMITTED], c.octets);
        EXPECT_EQ(block[85], kFrames) << "sent in the 256-511 bucket";
        EXPECT_EQ(block[107], kFrames) << "sent on queue 0";
        EXPECT_EQ(block[139], kOctets) << "octets sent on queue 0";
        EXPECT_EQ(block[0], c.bad ? kFrames : 0u) << "frames marked bad";
        EXPECT_EQ(OxaGetHwStatFailures(handle), c.bad ? kFrames : 0u);
        if (!c.bad) {
            EXPECT_EQ(block[80], kFrames) << "frames received";
            EXPECT_EQ(block[58], kFrames) << "frames received, 0x4074";
            EXPECT_EQ(block[62], c.octets) << "octets received, 0x4088";
            EXPECT_EQ(block[OXA_MIKA_STAT_OCTETS_RECEIVED], c.octets);
            EXPECT_EQ(block[55], kFrames) << "received in the 256-511 bucket";
            EXPECT_EQ(block[91], kFrames) << "received on queue 0";
            EXPECT_EQ(block[123], kOctets) << "octets received on queue 0";
            EXPECT_EQ(block[4], 0u) << "nothing missed";
        }
        std::vector<u64> again(192, 0xBEEF);
        ASSERT_EQ(OxaGetAdapterStatistics(handle, again.data(), 1536), 0u);
        EXPECT_EQ(again, block);
        ASSERT_EQ(OxaClearAdapterStatistics(handle), 0u);
        ASSERT_EQ(OxaGetAdapterStatistics(handle, again.data(), 1536), 0u);
        EXPECT_EQ(again, std::vector<u64>(192, 0));
        Again();
    }
}

// A PTP frame (EtherType 0x88F7, sequence identifier 0xABCD at bytes
// 44-45) sent round the MAC loop with a descriptor asking for a transmit
// stamp leaves both stamps, the receive one later than the transmit one,
// and the frame's sequence identifier; each stamp reads once. The validity
// check holds with both latched and fails with either empty.
TEST_F(Module3LoopFrames, StampsOfALoopedPtpFrame) {
    constexpr u32 kStampRequest = 1u << 19;
    constexpr u32 kAdvancedData = 0x2B300000u;  // advanced data, end of packet, FCS, report status
    for (const char* preset : {"zrn", "zrp"}) {
        SCOPED_TRACE(preset);
        PortEdit e;
        e.wireTime = true;
        OXA_ADAPTER_HANDLE handle = Running(preset, e);
        ASSERT_NE(handle, nullptr);
        ASSERT_EQ(ResetLink(handle, 1), 0u);
        ASSERT_EQ(OxaSetTxDescriptorType(handle, 1), 0u);
        ASSERT_EQ(_OxaMikaSetupTimeSyncOffload(handle, 1, 1), 0u);
        // The system time runs from the set-up on.
        OxaDelayMilliseconds(1);
        const auto send = [&](u16 etherType, u32 d2) {
            std::vector<u8> frame = oxatest::OwnAddressFrame(handle, 90, 4);
            frame[12] = static_cast<u8>(etherType >> 8);
            frame[13] = static_cast<u8>(etherType);
            frame[44] = 0xAB;
            frame[45] = 0xCD;
            OXA_MIKA_DESCRIPTOR descriptor;
            memset(&descriptor, 0, sizeof(descriptor));
            descriptor.d[2] = d2;
            ASSERT_EQ(OxaTransmitDataAndDescOnQueueAndConfirm(handle, 0, frame.data(), 90, 500, NULL, &descriptor), 0u);
            EXPECT_EQ(oxatest::ReceivedFrame(handle), frame);
        };
        send(0x88F7, kAdvancedData | kStampRequest);
        u64 sent = 0;
        u64 received = 0;
        ASSERT_EQ(OxaTimesyncGetTxPacketTimestamp(handle, &sent), 0u);
        ASSERT_EQ(OxaTimesyncGetRxPacketTimestamp(handle, &received), 0u);
        EXPECT_NE(sent, 0u);
        EXPECT_GT(received, sent) << "the frame crossed the loop after it left";
        u16 sequence = 0;
        EXPECT_EQ(OxaTimesyncGetRxSequenceId(handle, &sequence), 0u);
        EXPECT_EQ(sequence, 0xABCDu);
        u64 again = 0xFFFF;
        EXPECT_EQ(OxaTimesyncGetRxPacketTimestamp(handle, &again), OXA_STATUS_NO_TIMESTAMP());
        EXPECT_EQ(again, 0u);
        EXPECT_EQ(OxaTimesyncGetTxPacketTimestamp(handle, &again), OXA_STATUS_NO_TIMESTAMP());

        send(0x88F7, kAdvancedData | kStampRequest);
        EXPECT_EQ(OxaCheckValidTimeStamp(handle), 0u);
        // The check read both stamps: each latch is free again.
        EXPECT_EQ(OxaCheckValidTimeStamp(handle), OXA_STATUS_REGISTER_TEST());
        // One side latched only: a PTP frame sent without the request, and
        // another frame sent with it.
        send(0x88F7, kAdvancedData);
        EXPECT_EQ(OxaCheckValidTimeStamp(handle), OXA_STATUS_REGISTER_TEST());
        EXPECT_EQ(OxaTimesyncClearRxPacketTimestamp(handle), 0u) << "still latched: the check read no stamp";
        send(0x0800, kAdvancedData | kStampRequest);
        EXPECT_EQ(OxaCheckValidTimeStamp(handle), OXA_STATUS_REGISTER_TEST());
        EXPECT_EQ(OxaTimesyncClearTxPacketTimestamp(handle), 0u) << "still latched: the check read no stamp";
        Again();
    }
}

}  // namespace
