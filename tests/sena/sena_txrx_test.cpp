// Module 1's command unit and rings on an adapter opened with the inventory
// tool's flags: start, the free-block rule, transmit with and without
// confirmation, frames through MAC and PHY loopback into the receive ring,
// the receive unit's restart, statistics and a stuck command byte.
#include "tests/sena/sena_host.h"

namespace {

using senatest::kInventoryFlags;

class SenaTxRx : public senatest::SenaHostTest {
protected:
    void OpenStarted(const std::function<void(simhost::DeviceSpec&)>& edit = nullptr) {
        Start(edit);
        ASSERT_EQ(Open(kInventoryFlags), 0u);
        ASSERT_EQ(OxaStartAdapter(adapter_), 0u);
    }
    // A ring of this many command blocks, started again.
    void SmallCommandRing(u32 blocks) {
        ASSERT_EQ(OxaStopAdapter(adapter_), 0u);
        ASSERT_EQ(OxaFreeTransmitResources(adapter_), 0u);
        ASSERT_EQ(OxaAllocateTransmitResources(adapter_, blocks, 0), 0u);
    }
    void Loopback(u32 mode) {
        OXA_LINK_SETTINGS settings = adapter_->LinkSettings;
        settings.LoopbackMode = mode;
        OxaResetLink(adapter_, &settings, NULL);
        ASSERT_EQ(OxaSetReceiveUnit(adapter_, 1), 0u);
    }
    static std::vector<u8> Frame(u32 length, u8 seed) {
        std::vector<u8> frame(length);
        for (u32 i = 0; i < length; i++) {
            frame[i] = static_cast<u8>(seed + i);
        }
        return frame;
    }
};

TEST_F(SenaTxRx, StartSendsTheAddressAndTheConfigureMapAndASecondStartNothing) {
    Start();
    ASSERT_EQ(Open(kInventoryFlags), 0u);
    simhost::ClearTrace(host_);
    ASSERT_EQ(OxaStartAdapter(adapter_), 0u);
    EXPECT_EQ(ModelLines("scb command=0x10").size(), 1u) << "the first block";
    EXPECT_EQ(ModelLines("cu block code=1").size(), 1u);
    const std::vector<std::string> configure = ModelLines("configure bytes=");
    ASSERT_EQ(configure.size(), 1u);
    u32 map[8];
    u32 size = sizeof(map);
    ASSERT_EQ(OxaGetConfigurationByteMap(adapter_, map, &size), 0u);
    char bytes[65];
    for (u32 i = 0; i < 32; i++) {
        snprintf(bytes + 2 * i, 3, "%02X", reinterpret_cast<u8*>(map)[i]);
    }
    EXPECT_NE(configure[0].find(std::string("configure bytes=") + bytes), std::string::npos) << configure[0];
    EXPECT_EQ(std::string(bytes).substr(0, 2), "18");
    simhost::ClearTrace(host_);
    ASSERT_EQ(OxaStartAdapter(adapter_), 0u);
    EXPECT_TRUE(ModelLines("").empty());
    size = 31;
    EXPECT_EQ(OxaGetConfigurationByteMap(adapter_, map, &size), OXA_STATUS_NOT_ENOUGH_SPACE());
    EXPECT_EQ(size, 32u);
}

TEST_F(SenaTxRx, TheFreeBlockRule) {
    OpenStarted();
    SmallCommandRing(4);
    u32 free = 0;
    ASSERT_EQ(OxaGetTransmitResourceCount(adapter_, &free), 0u);
    EXPECT_EQ(free, 3u);
    ASSERT_EQ(OxaStartAdapter(adapter_), 0u);
    ASSERT_EQ(OxaGetTransmitResourceCount(adapter_, &free), 0u);
    EXPECT_EQ(free, 2u);
    const std::vector<u8> frame = Frame(64, 1);
    EXPECT_EQ(OxaTransmitData(adapter_, frame.data(), 64, NULL), OXA_STATUS_RESOURCE_UNAVAILABLE());
    u32 map[8];
    u32 size = sizeof(map);
    ASSERT_EQ(OxaGetConfigurationByteMap(adapter_, map, &size), 0u);
    EXPECT_EQ(OxaSetConfigurationByteMap(adapter_, map, &size), 0u) << "a configure block needs only 2";
}

TEST_F(SenaTxRx, TransmitWithAndWithoutConfirmation) {
    OpenStarted();
    const std::vector<u8> frame = Frame(1600, 9);
    simhost::ClearTrace(host_);
    EXPECT_EQ(OxaTransmitData(adapter_, frame.data(), 100, NULL), 0u);
    EXPECT_EQ(OxaTransmitDataAndConfirm(adapter_, frame.data(), 200, 0, NULL), 0u);
    EXPECT_EQ(ModelLines("cu block code=4").size(), 2u);
    EXPECT_EQ(ModelLines("frame sent length=200").size(), 1u);
    // Too long a frame is cut to 1518 bytes and said so.
    EXPECT_EQ(OxaTransmitData(adapter_, frame.data(), 1600, NULL), OXA_STATUS_PACKET_TOO_LARGE());
    EXPECT_EQ(ModelLines("frame sent length=1518").size(), 1u);
    // Without a running command unit nothing is sent.
    ASSERT_EQ(OxaStopAdapter(adapter_), 0u);
    EXPECT_EQ(OxaTransmitData(adapter_, frame.data(), 100, NULL), OXA_STATUS_START_REQUIRED());
    EXPECT_EQ(OxaSetTransmitUnit(adapter_, 0), OXA_STATUS_START_REQUIRED()) << "already off";
}

TEST_F(SenaTxRx, FramesComeBackThroughMacAndPhyLoopback) {
    for (u32 mode : {1u, 2u}) {
        SCOPED_TRACE(mode);
        OpenStarted();
        Loopback(mode);
        OXA_LINK_STATE state;
        state.Size = sizeof(state);
        EXPECT_EQ(OxaGetLinkState(adapter_, &state), OXA_STATUS_NO_LINK());
        const std::vector<u8> long_frame = Frame(300, 3);
        const std::vector<u8> short_frame = Frame(60, 5);
        ASSERT_EQ(OxaTransmitDataAndConfirm(adapter_, long_frame.data(), 300, 0, NULL), 0u);
        ASSERT_EQ(OxaTransmitDataAndConfirm(adapter_, short_frame.data(), 60, 0, NULL), 0u);
        ASSERT_EQ(OxaTransmitDataAndConfirm(adapter_, short_frame.data(), 60, 0, NULL), 0u);
        u32 ready = 0;
        ASSERT_EQ(OxaGetReceiveResourceCount(adapter_, &ready), 0u);
        EXPECT_EQ(ready, 3u);
        std::vector<u8> buffer(100, 0xEE);
        u32 length = 100;
        u32 status = 0;
        ASSERT_EQ(OxaReceiveData(adapter_, buffer.data(), &length, &status), 0u);
        EXPECT_EQ(length, 100u);
        EXPECT_EQ(status, 1u);
        EXPECT_EQ(buffer, std::vector<u8>(long_frame.begin(), long_frame.begin() + 100));
        ASSERT_EQ(OxaReceiveData(adapter_, buffer.data(), &length, &status), 0u);
        EXPECT_EQ(length, 60u);
        EXPECT_EQ(std::vector<u8>(buffer.begin(), buffer.begin() + 60), short_frame);
        // A length of 0 takes the frame without copying it.
        std::fill(buffer.begin(), buffer.end(), 0xEE);
        length = 0;
        ASSERT_EQ(OxaReceiveData(adapter_, buffer.data(), &length, &status), 0u);
        EXPECT_EQ(buffer, std::vector<u8>(100, 0xEE));
        EXPECT_EQ(OxaReceiveData(adapter_, buffer.data(), &length, &status), OXA_STATUS_NO_RECEIVE_PENDING());
        Release();
        oxatest::ForgetCore();
    }
}

// The count is the hardware's: a descriptor claiming more than its 2048
// data bytes gives those and no more.
TEST_F(SenaTxRx, ADescriptorClaimingMoreThanItHoldsGivesWhatItHolds) {
    OpenStarted();
    std::vector<u8> rfd(OXA_SENA_RFD_BYTES);
    OxaKtoUMemcpy(rfd.data(), Sena()->RxCurrent->KernelAddress, OXA_SENA_RFD_BYTES);
    _OxaSenaPut16(rfd.data(), 0xA000);
    _OxaSenaPut16(rfd.data() + 12, 0xFFFF);
    for (u32 i = 0; i < OXA_SENA_RFD_DATA; i++) {
        rfd[16 + i] = static_cast<u8>(i);
    }
    OxaUtoKMemcpy(Sena()->RxCurrent->KernelAddress, rfd.data(), OXA_SENA_RFD_BYTES);
    std::vector<u8> buffer(8192, 0xEE);
    u32 length = 8192;
    ASSERT_EQ(OxaReceiveData(adapter_, buffer.data(), &length, NULL), 0u);
    EXPECT_EQ(length, OXA_SENA_RFD_DATA);
    EXPECT_EQ(std::vector<u8>(buffer.begin(), buffer.begin() + 2048), std::vector<u8>(rfd.begin() + 16, rfd.end()));
    EXPECT_EQ(buffer[2048], 0xEE);
}

TEST_F(SenaTxRx, TheReceiveUnitIsRestartedWhenItRanOutOfDescriptors) {
    OpenStarted();
    ASSERT_EQ(OxaStopAdapter(adapter_), 0u);
    ASSERT_EQ(OxaFreeReceiveResources(adapter_), 0u);
    ASSERT_EQ(OxaAllocateReceiveResources(adapter_, 2, 0), 0u);
    ASSERT_EQ(OxaStartAdapter(adapter_), 0u);
    Loopback(1);
    const std::vector<u8> frame = Frame(64, 7);
    for (int i = 0; i < 3; i++) {
        ASSERT_EQ(OxaTransmitDataAndConfirm(adapter_, frame.data(), 64, 0, NULL), 0u);
    }
    EXPECT_EQ(ModelLines("rfd filled").size(), 2u);
    EXPECT_EQ(ModelLines("frame lost").size(), 1u) << "the unit had no resources";
    simhost::ClearTrace(host_);
    std::vector<u8> buffer(64);
    u32 length = 64;
    ASSERT_EQ(OxaReceiveData(adapter_, buffer.data(), &length, NULL), 0u);
    EXPECT_EQ(ModelLines("scb command=0x01").size(), 1u) << "restarted on the recycled descriptor";
    ASSERT_EQ(OxaTransmitDataAndConfirm(adapter_, frame.data(), 64, 0, NULL), 0u);
    EXPECT_EQ(ModelLines("rfd filled").size(), 1u);
    ASSERT_EQ(OxaReceiveData(adapter_, buffer.data(), &length, NULL), 0u);
    ASSERT_EQ(OxaReceiveData(adapter_, buffer.data(), &length, NULL), 0u);
    EXPECT_EQ(buffer, frame);
}

TEST_F(SenaTxRx, Statistics) {
    OpenStarted([](simhost::DeviceSpec& d) {
        d.senaFaults.rxCrcErrors = 3;
        d.senaFaults.rxAlignmentErrors = 2;
    });
    const std::vector<u8> frame = Frame(64, 7);
    ASSERT_EQ(OxaTransmitDataAndConfirm(adapter_, frame.data(), 64, 0, NULL), 0u);
    ASSERT_EQ(OxaTransmitDataAndConfirm(adapter_, frame.data(), 64, 0, NULL), 0u);
    u64 counters[23];
    EXPECT_EQ(OxaGetAdapterStatistics(adapter_, counters, 183), OXA_STATUS_NOT_ENOUGH_SPACE());
    ASSERT_EQ(OxaGetAdapterStatistics(adapter_, counters, sizeof(counters)), 0u);
    EXPECT_EQ(counters[0], 2u) << "frames sent";
    EXPECT_EQ(counters[10], 6u);
    EXPECT_EQ(counters[11], 4u);
    EXPECT_EQ(OxaGetHwStatFailures(adapter_), 15u);
    ASSERT_EQ(OxaClearAdapterStatistics(adapter_), 0u);
    ASSERT_EQ(OxaGetAdapterStatistics(adapter_, counters, sizeof(counters)), 0u);
    EXPECT_EQ(counters[10], 3u) << "one dump since the clear";
}

TEST_F(SenaTxRx, ADumpWithoutItsCompletionWordLeavesTheCounters) {
    OpenStarted([](simhost::DeviceSpec& d) {
        d.senaFaults.dumpNoCompletion = true;
        d.senaFaults.rxCrcErrors = 3;
    });
    const std::vector<u8> frame = Frame(64, 7);
    ASSERT_EQ(OxaTransmitDataAndConfirm(adapter_, frame.data(), 64, 0, NULL), 0u);
    u64 counters[23];
    ASSERT_EQ(OxaGetAdapterStatistics(adapter_, counters, sizeof(counters)), 0u);
    EXPECT_EQ(counters[0], 0u);
    EXPECT_EQ(counters[10], 0u);
}

TEST_F(SenaTxRx, AStuckCommandByteTimesOut) {
    Start([](simhost::DeviceSpec& d) { d.senaFaults.scbCommandStuck = true; });
    ASSERT_EQ(Open(kInventoryFlags), 0u);
    EXPECT_EQ(_OxaSenaCsrIssueCommand(adapter_, OXA_SENA_CU_RESUME, 0), OXA_STATUS_TIMEOUT());
    EXPECT_NE(OxaStartAdapter(adapter_), 0u);
}

TEST_F(SenaTxRx, AReceiveUnitThatDoesNotStart) {
    OpenStarted([](simhost::DeviceSpec& d) { d.senaFaults.ruNeverStarts = true; });
    EXPECT_EQ(OxaSetReceiveUnit(adapter_, 1), OXA_STATUS_START_REQUIRED());
}

}  // namespace
