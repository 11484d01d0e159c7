// Rings, packets and loopback of module 0 end to end on a simulated host:
// the rings a full start allocates and programs, frames sent in MAC, PHY
// and external loopback coming back through the controller model's DMA
// engines byte for byte, the counters, the descriptor fields the engine
// saw, the resource counts, and the failures: no memory, no ring, a frame
// too large, a stalled engine.
#include "adapters/module0/varo_i.h"

#include "access/src/device_i.h"
#include "access/src/hwbus_i.h"
#include "access/src/oxadebug.h"
#include "access/src/oxamain.h"
#include "access/src/oxaos.h"
#include "access/src/pci_i.h"
#include "shared/lumo/lumo_api.h"
#include "shared/lumo/lumo_vrblan.h"
#include "simhost/hostimpl.h"
#include "tests/support/core.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

const OXA_STATUS kAllocationFailed = 0xC86A2013u;
const OXA_STATUS kUnavailable = 0xC86A2014u;
const OXA_STATUS kHardwareFailure = 0xC86A2019u;
const OXA_STATUS kTooLarge = 0xC86A2022u;
const OXA_STATUS kTimedOut = 0xC86A2024u;
const OXA_STATUS kNotImplemented = 0xC86A0003u;
const OXA_STATUS kNoLink = 0xC86A2008u;
const OXA_STATUS kInvalidParameter = 1u;

class Module0Rings : public oxatest::CoreHostTest {
protected:
    // A host with one port at 03:00.0; edit changes the port and the host.
    void Start(u16 deviceId, const std::function<void(simhost::HostSpec&)>& edit = {}) {
        simhost::HostSpec setup = oxatest::DriverHost();
        simhost::DeviceSpec port;
        port.slot = "0000:03:00.0";
        port.device = deviceId;
        setup.devices = {port};
        if (edit) {
            edit(setup);
        }
        MakeHost(setup);
        ASSERT_EQ(oxatest::ReconnectCore(), 0u);
        simhost::ClearTrace(host_);
    }
    OXA_STATUS Open(u32 flags, OXA_ADAPTER_HANDLE* handle) {
        return OxaInitializeAdapter(OxaMakeLocationWord(0, 3, 0, 0), 0, 0, 0, NULL, handle, flags);
    }
    // Opened for the diagnostics, started, both units on, as the
    // diagnostics engine has it before it sends.
    OXA_ADAPTER_HANDLE Running() {
        OXA_ADAPTER_HANDLE handle = NULL;
        EXPECT_EQ(Open(OXA_INIT_DIAGNOSTICS, &handle), 0u);
        EXPECT_EQ(OxaStartAdapter(handle), 0u);
        EXPECT_EQ(OxaSetTransmitUnit(handle, 1), 0u);
        EXPECT_EQ(OxaSetReceiveUnit(handle, 1), 0u);
        return handle;
    }
    OXA_STATUS Loopback(OXA_ADAPTER_HANDLE handle, u32 mode, u32 forced = 0xFFFF, OXA_LINK_SETTINGS* out = NULL) {
        OXA_LINK_SETTINGS settings;
        EXPECT_EQ(OxaGetLinkSettings(handle, &settings), 0u);
        settings.LoopbackMode = mode;
        settings.ForcedSpeedDuplex = forced;
        OXA_LINK_STATE state;
        memset(&state, 0, sizeof(state));
        state.Size = sizeof(state);
        const OXA_STATUS status = OxaResetLink(handle, &settings, &state);
        if (out != NULL) {
            *out = settings;
        }
        return status;
    }
    OXA_LINK_STATE LinkState(OXA_ADAPTER_HANDLE handle) {
        OXA_LINK_STATE state;
        memset(&state, 0, sizeof(state));
        state.Size = sizeof(state);
        EXPECT_EQ(OxaGetLinkState(handle, &state), 0u);
        return state;
    }
    // A frame to the port's own address, its payload numbered from seed.
    static std::vector<u8> Frame(OXA_ADAPTER_HANDLE handle, u32 length, u8 seed) {
        return oxatest::OwnAddressFrame(handle, length, seed);
    }
    static std::vector<u8> Received(OXA_ADAPTER_HANDLE handle, u32* flags = NULL, OXA_STATUS* status = NULL) {
        return oxatest::ReceivedFrame(handle, flags, status);
    }
    // Trace lines of the model's transmit engine.
    std::vector<std::string> Sent() {
        std::vector<std::string> lines;
        for (const std::string& line : simhost::ReadTrace(host_)) {
            const size_t at = line.find(" tx queue=");
            if (at != std::string::npos) {
                lines.push_back(line.substr(at + 1));
            }
        }
        return lines;
    }
    // The values written to a register since the trace was cleared, in order.
    std::vector<u32> RegisterWrites(OXA_ADAPTER_HANDLE handle, u32 offset) {
        std::vector<u32> writes;
        const std::string prefix = "ioctl 0x801/21 address=";
        for (const std::string& line : oxatest::TraceLines(host_, prefix)) {
            const size_t value = line.find("value=");
            if (value != std::string::npos &&
                strtoull(line.c_str() + prefix.size(), NULL, 16) == handle->RegisterWindow + offset) {
                writes.push_back(static_cast<u32>(strtoul(line.c_str() + value + 6, NULL, 16)));
            }
        }
        return writes;
    }
    // The values written to a PHY register through MDIC, in order.
    std::vector<u16> PhyWrites(OXA_ADAPTER_HANDLE handle, u32 reg) {
        std::vector<u16> writes;
        for (u32 command : RegisterWrites(handle, 0x0020)) {
            if ((command & 0x04000000u) && ((command >> 16) & 0x1Fu) == reg) {
                writes.push_back(static_cast<u16>(command));
            }
        }
        return writes;
    }
    // The advertisement registers were written: the link was set up.
    bool Advertised(OXA_ADAPTER_HANDLE handle) {
        return !PhyWrites(handle, 4).empty() || !PhyWrites(handle, 9).empty();
    }
    // CTRL was written with the PHY's reset pin (bit 31) up.
    bool PhyResetPulsed(OXA_ADAPTER_HANDLE handle) {
        for (u32 ctrl : RegisterWrites(handle, 0x0000)) {
            if (ctrl & 0x80000000u) {
                return true;
            }
        }
        return false;
    }
    // The module's link-reset debug lines go to a file of the host.
    void StartDebugLog() {
        debugFile_ = host_ + "/loopback.log";
        OxaEnableDebugPrint(OXA_DEBUG_LINK_RESET);
        ASSERT_EQ(OxaDebugPrintOpenFile(debugFile_.c_str()), 0u);
    }
    std::string DebugLog() { return debugFile_.empty() ? std::string() : oxatest::ReadFile(debugFile_); }
    void TearDown() override {
        OxaDebugPrintCloseFile();
        OxaEnableDebugPrint(0);
        oxatest::CoreHostTest::TearDown();
    }
    size_t DmaBlocks() { return State().dmaBlocks.size(); }
    u32 Reg(OXA_ADAPTER_HANDLE handle, u32 offset) {
        u32 value = 0;
        EXPECT_EQ(OxaReadMacRegister32(handle, offset, &value), 0u);
        return value;
    }

private:
    std::string debugFile_;
};

// ---- Rings ----

TEST_F(Module0Rings, FullStartAllocatesAndProgramsTheRingsAndReleaseFreesThem) {
    Start(0x105E);
    OXA_ADAPTER_HANDLE handle = NULL;
    ASSERT_EQ(Open(OXA_INIT_DIAGNOSTICS, &handle), 0u);
    const size_t opened = DmaBlocks();
    ASSERT_EQ(OxaStartAdapter(handle), 0u);
    OXA_VARO_ADAPTER_INTERFACE* varo = OXA_VARO_INTERFACE(handle);
    ASSERT_EQ(varo->TxQueueCount, 2u);
    EXPECT_EQ(varo->TxQueues[0].DescriptorCount, 32u);
    EXPECT_EQ(varo->TxQueues[1].DescriptorCount, 8u);
    EXPECT_EQ(handle->TransmitPool.Count, 64u);
    EXPECT_EQ(handle->TransmitPool.BufferSize, 4096u);
    ASSERT_EQ(varo->RxQueueCount, 1u);
    EXPECT_EQ(varo->RxQueues[0].DescriptorCount, 64u);
    EXPECT_EQ(varo->RxQueues[0].BufferCount, 64u);
    // 64 pool buffers, 2 transmit rings, a receive ring and 64 receive buffers.
    EXPECT_EQ(DmaBlocks() - opened, 64u + 2u + 1u + 64u);
    // The queue registers: base, length, head 0, receive tail count - 1.
    EXPECT_EQ(Reg(handle, 0x3800), static_cast<u32>(varo->TxQueues[0].RingPhysical));
    EXPECT_EQ(Reg(handle, 0x3808), 32u * 16u);
    EXPECT_EQ(Reg(handle, 0x3908), 8u * 16u);
    EXPECT_EQ(Reg(handle, 0x2800), static_cast<u32>(varo->RxQueues[0].RingPhysical));
    EXPECT_EQ(Reg(handle, 0x2808), 64u * 16u);
    EXPECT_EQ(Reg(handle, 0x2818), 63u);
    EXPECT_EQ(Reg(handle, 0x0100) & 0x02030000u, 0x02030000u) << "4096-byte buffers";
    u32 amount = 0;
    EXPECT_EQ(OxaGetTxResourceAllocationAmount(handle, &amount), 0u);
    EXPECT_EQ(amount, 32u);
    EXPECT_EQ(OxaGetRxResourceAllocationAmount(handle, &amount), 0u);
    EXPECT_EQ(amount, 64u);
    // Every receive descriptor holds its buffer's address.
    u32 descriptor[4];
    OxaKtoUMemcpy(descriptor, varo->RxQueues[0].Ring + 5 * 16, sizeof(descriptor));
    EXPECT_EQ(descriptor[0], static_cast<u32>(varo->RxQueues[0].BufferPhysical[5]));
    ASSERT_EQ(OxaReleaseAdapter(handle), 0u);
    EXPECT_TRUE(State().dmaBlocks.empty()) << "release frees what start allocated";
}

TEST_F(Module0Rings, BootUtilityOpenAndStartAllocateNothing) {
    Start(0x105E);
    OXA_ADAPTER_HANDLE handle = NULL;
    ASSERT_EQ(Open(OXA_INIT_BOOT_UTILITY, &handle), 0u);
    const size_t before = DmaBlocks();
    ASSERT_EQ(OxaStartAdapter(handle), 0u);
    EXPECT_EQ(DmaBlocks(), before);
    EXPECT_EQ(OXA_VARO_INTERFACE(handle)->TxQueues[0].Ring, 0u);
    // Without a ring nothing is queued, counted or received.
    const std::vector<u8> frame(64, 0x11);
    EXPECT_EQ(OxaTransmitDataOnQueue(handle, 0, frame.data(), 64, NULL), kUnavailable);
    u32 count = 7;
    EXPECT_EQ(OxaGetReceiveResourceCountOnQueue(handle, 0, &count), kUnavailable);
    EXPECT_EQ(count, 0u);
    OXA_STATUS status = 0;
    Received(handle, NULL, &status);
    EXPECT_EQ(status, kUnavailable);
    ASSERT_EQ(OxaReleaseAdapter(handle), 0u);
    EXPECT_TRUE(State().dmaBlocks.empty());
}

TEST_F(Module0Rings, AnAllocationFailureFailsTheStartAndLeavesNoHalfBuiltQueue) {
    // Room for the open's own block, the pool and the first ring only.
    Start(0x105E, [](simhost::HostSpec& setup) { setup.dmaBlockLimit = 66; });
    OXA_ADAPTER_HANDLE handle = NULL;
    ASSERT_EQ(Open(OXA_INIT_DIAGNOSTICS, &handle), 0u);
    EXPECT_EQ(OxaStartAdapter(handle), kAllocationFailed);
    const OXA_VARO_TX_CONTROL& second = OXA_VARO_INTERFACE(handle)->TxQueues[1];
    EXPECT_EQ(second.Ring, 0u);
    EXPECT_EQ(second.BufferIndexes, nullptr);
    EXPECT_EQ(second.DescriptorCount, 0u);
    ASSERT_EQ(OxaReleaseAdapter(handle), 0u);
    EXPECT_TRUE(State().dmaBlocks.empty());
}

TEST_F(Module0Rings, QueueSelectionAllocationAmountsAndReleaseOfOneQueue) {
    Start(0x105E);
    OXA_ADAPTER_HANDLE handle = Running();
    OXA_VARO_ADAPTER_INTERFACE* varo = OXA_VARO_INTERFACE(handle);
    // A count of 10 is raised to 16, with arrays to match.
    _OxaVaroFreeTransmitResourcesPerQueue(handle, &varo->TxQueues[1]);
    ASSERT_EQ(_OxaVaroAllocateTransmitResourcesPerQueue(handle, 10, 0, &varo->TxQueues[1]), 0u);
    EXPECT_EQ(varo->TxQueues[1].DescriptorCount, 16u);
    EXPECT_EQ(varo->TxQueues[1].BufferIndexes[15], 0xFFFFFFFFu);
    EXPECT_EQ(_OxaVaroAllocateTransmitResourcesPerQueue(handle, 0xFFFFFFFAu, 0, &varo->TxQueues[1]), 0u)
        << "a queue with a ring keeps it";
    _OxaVaroFreeTransmitResourcesPerQueue(handle, &varo->TxQueues[1]);
    EXPECT_EQ(_OxaVaroAllocateTransmitResourcesPerQueue(handle, 0xFFFFFFFAu, 0, &varo->TxQueues[1]), kAllocationFailed)
        << "a count that wraps to 0";
    // Selecting the queue again allocates and programs its ring.
    EXPECT_EQ(OxaSetCurrentTxQueue(handle, 1), 0u);
    EXPECT_EQ(varo->TxQueues[1].DescriptorCount, 8u);
    EXPECT_EQ(Reg(handle, 0x3908), 8u * 16u);
    EXPECT_NE(Reg(handle, 0x3940) & 0x400u, 0u) << "enabled";
    EXPECT_EQ(OxaSetCurrentTxQueue(handle, 2), kInvalidParameter);
    EXPECT_EQ(OxaReleaseReceiveResourcesPerQueue(handle, 1), kInvalidParameter) << "no such receive queue";
    EXPECT_EQ(OxaReleaseReceiveResourcesPerQueue(handle, 0), 0u);
    EXPECT_EQ(varo->RxQueues[0].Ring, 0u);
    ASSERT_EQ(OxaReleaseAdapter(handle), 0u);
    EXPECT_TRUE(State().dmaBlocks.empty());
}

// ---- MAC loopback ----

TEST_F(Module0Rings, MacLoopbackReturnsEveryFrameByteForByteOnEveryTransmitQueue) {
    Start(0x105E);
    OXA_ADAPTER_HANDLE handle = Running();
    Loopback(handle, 1);
    EXPECT_EQ(Reg(handle, 0x0100) & 0xC0u, 0x40u);
    EXPECT_EQ(LinkState(handle).LoopbackMode, 1u);
    // Frames of several sizes, round robin over both queues, then after the
    // family loop's RCTL rewrite (no multicast promiscuous or broadcast,
    // store bad frames): the frame passes by its own address.
    const u32 sizes[] = {64, 65, 1024, 1514, 4096};
    u32 n = 0;
    for (int rewrite = 0; rewrite < 2; ++rewrite) {
        if (rewrite) {
            OxaWriteMacRegister32(handle, 0x0100, (Reg(handle, 0x0100) & 0xFFFF7FEFu) | 0x4u);
        }
        for (u32 size : sizes) {
            SCOPED_TRACE(testing::Message() << "size " << size << " rewrite " << rewrite);
            const std::vector<u8> frame = Frame(handle, size, static_cast<u8>(n));
            ASSERT_EQ(OxaSetCurrentTxQueue(handle, n % 2), 0u);
            ASSERT_EQ(OxaTransmitDataOnQueueAndConfirm(handle, n % 2, frame.data(), size, 500, NULL), 0u);
            u32 flags = 0;
            EXPECT_EQ(Received(handle, &flags), frame);
            EXPECT_EQ(flags, 1u) << "end of packet, no errors";
            EXPECT_EQ(Reg(handle, 0x00C0) & 0xC1u, 0x81u) << "causes: descriptor written back, frame received";
            ++n;
        }
    }
    // Ring wrap: more frames than either ring has descriptors.
    for (u32 i = 0; i < 80; ++i) {
        const std::vector<u8> frame = Frame(handle, 60 + i, static_cast<u8>(i));
        ASSERT_EQ(OxaSetCurrentTxQueue(handle, i % 2), 0u);
        ASSERT_EQ(OxaTransmitDataOnQueueAndConfirm(handle, i % 2, frame.data(), 60 + i, 500, NULL), 0u) << i;
        ASSERT_EQ(Received(handle), frame) << i;
    }
    // Mode 0 switches the loopback off: nothing comes back.
    Loopback(handle, 0);
    EXPECT_EQ(Reg(handle, 0x0100) & 0xC0u, 0u);
    EXPECT_EQ(LinkState(handle).LoopbackMode, 0u);
    const std::vector<u8> frame = Frame(handle, 64, 9);
    ASSERT_EQ(OxaTransmitDataOnQueueAndConfirm(handle, 0, frame.data(), 64, 500, NULL), 0u);
    OXA_STATUS status = 0;
    Received(handle, NULL, &status);
    EXPECT_EQ(status, kUnavailable);
    const std::vector<std::string> sent = Sent();
    ASSERT_FALSE(sent.empty());
    EXPECT_NE(sent.back().find("to=wire"), std::string::npos) << sent.back();
}

TEST_F(Module0Rings, LoopedFramesAreCountedAndBadFramesRaiseTheFailureCount) {
    Start(0x105E, [](simhost::HostSpec& setup) { setup.devices[0].gigabitFaults.rxCrcErrors = true; });
    OXA_ADAPTER_HANDLE handle = Running();
    Loopback(handle, 1);
    std::vector<u64> before(OXA_VARO_STATISTICS_COUNT);
    ASSERT_EQ(OxaGetAdapterStatistics(handle, before.data(), OXA_VARO_STATISTICS_BYTES), 0u);
    const u32 failures = OxaGetHwStatFailures(handle);
    const u32 frames = 5;
    const u32 length = 300;
    for (u32 i = 0; i < frames; ++i) {
        const std::vector<u8> frame = Frame(handle, length, static_cast<u8>(i));
        ASSERT_EQ(OxaTransmitDataOnQueueAndConfirm(handle, 0, frame.data(), length, 500, NULL), 0u);
        u32 flags = 0;
        EXPECT_EQ(Received(handle, &flags), frame) << "stored: the receive unit keeps bad frames";
        EXPECT_EQ(flags, 0x3u) << "end of packet and the CRC error";
    }
    EXPECT_EQ(OxaGetHwStatFailures(handle) - failures, frames);
    std::vector<u64> after(OXA_VARO_STATISTICS_COUNT);
    ASSERT_EQ(OxaGetAdapterStatistics(handle, after.data(), OXA_VARO_STATISTICS_BYTES), 0u);
    for (u32 counter : {43u, 42u, 29u, 26u}) {
        EXPECT_EQ(after[counter] - before[counter], frames) << "counter " << counter;
    }
    for (u32 counter : {41u, 40u, 31u, 30u}) {
        EXPECT_EQ(after[counter] - before[counter], u64{frames} * length) << "counter " << counter;
    }
    std::vector<u64> again(OXA_VARO_STATISTICS_COUNT);
    ASSERT_EQ(OxaGetAdapterStatistics(handle, again.data(), OXA_VARO_STATISTICS_BYTES), 0u);
    EXPECT_EQ(again, after) << "no traffic, no change";
    ASSERT_EQ(OxaClearAdapterStatistics(handle), 0u);
    ASSERT_EQ(OxaGetAdapterStatistics(handle, again.data(), OXA_VARO_STATISTICS_BYTES), 0u);
    EXPECT_EQ(again[43], 0u);
    EXPECT_EQ(again[41], 0u);
}

// ---- PHY, transceiver, external and line loopback ----

TEST_F(Module0Rings, PhyLoopbackAtEachSpeedWithoutTheSharedLinkSetUp) {
    const struct {
        u32 forced;
        u16 control;  // the PHY control the script leaves
        u32 ctrl;     // the MAC's forced speed and duplex (CTRL bits 0, 8-9, 11-12)
        u32 speed;    // the link state's bits
    } cases[] = {{0x02, 0x4100, 0x1801, 0x02},
                 {0x08, 0x6100, 0x1901, 0x08},
                 {0x20, 0x4140, 0x1A01, 0x20},
                 {0xFFFF, 0x4140, 0x1A01, 0x20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.forced);
        Start(0x105E);
        OXA_ADAPTER_HANDLE handle = Running();
        simhost::ClearTrace(host_);
        EXPECT_EQ(Loopback(handle, 2, c.forced), 0u);
        // The script's writes in the trace: the PHY control, then CTRL with
        // the forced speed; no advertisement, so no shared link set-up ran.
        EXPECT_EQ(PhyWrites(handle, 0), std::vector<u16>{c.control});
        EXPECT_FALSE(Advertised(handle));
        const std::vector<u32> ctrlWrites = RegisterWrites(handle, 0x0000);
        ASSERT_FALSE(ctrlWrites.empty());
        EXPECT_EQ(ctrlWrites.front() & 0x1B01u, c.ctrl);
        u16 control = 0;
        ASSERT_EQ(OxaReadPhyRegister16(handle, 0, &control), 0u);
        EXPECT_EQ(control, c.control);
        EXPECT_EQ(Reg(handle, 0x0000) & 0x1B01u, c.ctrl);
        EXPECT_EQ(OXA_VARO_HW(handle)->mac.autoneg, 0u) << "the script forces the speed";
        const OXA_LINK_STATE state = LinkState(handle);
        EXPECT_EQ(state.LoopbackMode, 2u);
        EXPECT_EQ(state.LinkSpeedDuplex, c.speed);
        EXPECT_EQ(state.LinkEstablished, 1u);
        EXPECT_EQ(Reg(handle, 0x0100) & 0xC0u, 0u) << "the PHY loops, not the MAC";
        const std::vector<u8> frame = Frame(handle, 128, 3);
        ASSERT_EQ(OxaTransmitDataOnQueueAndConfirm(handle, 0, frame.data(), 128, 500, NULL), 0u);
        EXPECT_EQ(Received(handle), frame);
        // Switching off clears the PHY's loopback bit and resets the PHY,
        // and the link is set up again (its advertisement written).
        simhost::ClearTrace(host_);
        Loopback(handle, 0);
        ASSERT_EQ(OxaReadPhyRegister16(handle, 0, &control), 0u);
        EXPECT_EQ(control & 0x4000u, 0u);
        EXPECT_TRUE(Advertised(handle));
        EXPECT_TRUE(PhyResetPulsed(handle));
        ASSERT_EQ(OxaReleaseAdapter(handle), 0u);
        oxatest::ForgetCore();
    }
}

TEST_F(Module0Rings, ModesThatTheAdapterCannotSetFailWithTheirStatus) {
    Start(0x105E);
    OXA_ADAPTER_HANDLE handle = Running();
    OXA_LINK_SETTINGS settings;
    // An undefined mode: stored and caller's mode 0, a failure.
    EXPECT_EQ(Loopback(handle, 5, 0xFFFF, &settings), kHardwareFailure);
    EXPECT_EQ(settings.LoopbackMode, 0u);
    EXPECT_EQ(OXA_VARO_INTERFACE(handle)->LoopbackMode, 0u);
    // Transceiver loopback of a copper zqj port.
    EXPECT_EQ(Loopback(handle, 3), kHardwareFailure);
    // Line loopback is for the M88-family PHYs only.
    EXPECT_EQ(OxaSetLineLoopback(handle, 1), kNotImplemented);
}

TEST_F(Module0Rings, TransceiverLoopbackOfAFiberPortAndItsLineLoopback) {
    Start(0x105F);  // the zqj fiber port
    OXA_ADAPTER_HANDLE handle = Running();
    EXPECT_EQ(OxaSetLineLoopback(handle, 1), kNotImplemented) << "fiber";
    Loopback(handle, 3);
    EXPECT_EQ(OXA_VARO_INTERFACE(handle)->LoopbackMode, 3u);
    EXPECT_EQ(LinkState(handle).LoopbackMode, 3u);
    const std::vector<u8> frame = Frame(handle, 200, 1);
    ASSERT_EQ(OxaTransmitDataOnQueueAndConfirm(handle, 0, frame.data(), 200, 500, NULL), 0u);
    EXPECT_EQ(Received(handle), frame);
    // Off again: the SerDes control back to normal.
    Loopback(handle, 0);
    EXPECT_EQ(Reg(handle, 0x0024), 0x400u);
}

TEST_F(Module0Rings, ExternalLoopbackNeedsThePlug) {
    for (bool plug : {true, false}) {
        for (u32 forced : {0x02u, 0x08u, 0x20u, 0x8000u}) {
            SCOPED_TRACE(testing::Message() << "plug " << plug << " forced " << forced);
            Start(0x105E, [plug](simhost::HostSpec& setup) { setup.devices[0].gigabitFaults.loopbackPlug = plug; });
            OXA_ADAPTER_HANDLE handle = Running();
            Loopback(handle, 4, forced);
            EXPECT_EQ(LinkState(handle).LoopbackMode, 4u) << "from the stored mode";
            // The forced link settles a moment later.
            OxaDelayMilliseconds(1500);
            const std::vector<u8> frame = Frame(handle, 100, 5);
            ASSERT_EQ(OxaTransmitDataOnQueueAndConfirm(handle, 0, frame.data(), 100, 500, NULL), 0u);
            OXA_STATUS status = 0;
            const std::vector<u8> back = Received(handle, NULL, &status);
            if (plug) {
                EXPECT_EQ(back, frame);
            } else {
                EXPECT_EQ(status, kUnavailable);
            }
            ASSERT_EQ(OxaReleaseAdapter(handle), 0u);
            oxatest::ForgetCore();
        }
    }
}

// ---- Descriptors and counts ----

TEST_F(Module0Rings, DescriptorFieldsAndReceiveEdges) {
    Start(0x105E);
    OXA_ADAPTER_HANDLE handle = Running();
    Loopback(handle, 1);
    simhost::ClearTrace(host_);
    // A legacy VLAN request: D2 bit 30, the tag in D3 bits 16-31.
    const std::vector<u8> frame = Frame(handle, 64, 2);
    u32 flags = 0x00AB0005u;
    ASSERT_EQ(OxaTransmitDataOnQueueAndConfirm(handle, 0, frame.data(), 64, 500, &flags), 0u);
    const std::vector<std::string> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(sent[0].find("d2=0x4B000040 d3=0x00AB0000 vlan=insert"), std::string::npos) << sent[0];
    // The tag (VET's type 0x8100, then D3's 0x00AB) comes back after the
    // source address, and a 60-byte room takes 60 bytes of the 68-byte frame.
    std::vector<u8> tagged(frame);
    const u8 tag[4] = {0x81, 0x00, 0x00, 0xAB};
    tagged.insert(tagged.begin() + 12, tag, tag + 4);
    std::vector<u8> room(60);
    u32 length = 60;
    ASSERT_EQ(OxaReceiveDataOnQueue(handle, 0, room.data(), &length, &flags), 0u);
    EXPECT_EQ(length, 60u);
    EXPECT_EQ(room, std::vector<u8>(tagged.begin(), tagged.begin() + 60));
    // A 40-byte frame sets the length to 40.
    const std::vector<u8> shorter = Frame(handle, 40, 4);
    ASSERT_EQ(OxaTransmitDataOnQueueAndConfirm(handle, 0, shorter.data(), 40, 500, NULL), 0u);
    EXPECT_EQ(Received(handle), shorter);
    // No frame: unavailable, the index unmoved.
    const u32 next = OXA_VARO_INTERFACE(handle)->RxQueues[0].NextDescriptor;
    OXA_STATUS status = 0;
    Received(handle, NULL, &status);
    EXPECT_EQ(status, kUnavailable);
    EXPECT_EQ(OXA_VARO_INTERFACE(handle)->RxQueues[0].NextDescriptor, next);
    // A descriptor without end of packet gives flags 0.
    u32 descriptor[4] = {0, 0, 0, 0x1u};
    OxaUtoKMemcpy(OXA_VARO_INTERFACE(handle)->RxQueues[0].Ring + next * 16, descriptor, sizeof(descriptor));
    length = 60;
    flags = 7;
    ASSERT_EQ(OxaReceiveDataOnQueue(handle, 0, room.data(), &length, &flags), 0u);
    EXPECT_EQ(flags, 0u);
    // A frame larger than a pool buffer is refused before anything is queued.
    const u32 tail = Reg(handle, 0x3818);
    std::vector<u8> large(4097, 0x5A);
    EXPECT_EQ(OxaTransmitDataOnQueue(handle, 0, large.data(), 4097, NULL), kTooLarge);
    EXPECT_EQ(Reg(handle, 0x3818), tail);
}

TEST_F(Module0Rings, FreeDescriptorCountsAndTheEndOfPacketRule) {
    Start(0x105E, [](simhost::HostSpec& setup) { setup.devices[0].gigabitFaults.txStalled = true; });
    OXA_ADAPTER_HANDLE handle = Running();
    Loopback(handle, 1);
    const std::vector<u8> frame = Frame(handle, 64, 6);
    // A stalled engine: the confirmation times out after its wait.
    const u64 before = State().clockNs;
    EXPECT_EQ(OxaTransmitDataOnQueueAndConfirm(handle, 0, frame.data(), 64, 100, NULL), kTimedOut);
    EXPECT_GE(State().clockNs - before, 100u * 1000u);
    // Fill the ring to 3 free descriptors: end of packet goes, without it
    // not; at 2 nothing goes.
    u32 free = 0;
    ASSERT_EQ(OxaGetTransmitResourceCountOnQueue(handle, 0, &free), 0u);
    EXPECT_EQ(free, 30u);
    while (free > 3) {
        ASSERT_EQ(OxaTransmitDataOnQueue(handle, 0, frame.data(), 64, NULL), 0u);
        ASSERT_EQ(OxaGetTransmitResourceCountOnQueue(handle, 0, &free), 0u);
    }
    u32 noEnd = 0;
    EXPECT_EQ(OxaTransmitDataOnQueue(handle, 0, frame.data(), 64, &noEnd), kUnavailable);
    EXPECT_EQ(OxaTransmitDataOnQueue(handle, 0, frame.data(), 64, NULL), 0u);
    EXPECT_EQ(OxaTransmitDataOnQueue(handle, 0, frame.data(), 64, NULL), kUnavailable);
    // Write-back counting: the first descriptor after the tail is one of an
    // earlier pass that is not done.
    const OXA_VARO_TX_CONTROL& ring = OXA_VARO_INTERFACE(handle)->TxQueues[0];
    const u32 pending[4] = {0, 0, 0x0B000040u, 0};
    OxaUtoKMemcpy(ring.Ring + ring.NextDescriptor * 16, pending, sizeof(pending));
    ASSERT_EQ(OxaSetResourceCalculationMethod(handle, 1, 1), 0u);
    u32 count = 9;
    ASSERT_EQ(_OxaGetTransmitDescriptorCountOnQueue(handle, 0, &count), 0u);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(OxaSetResourceCalculationMethod(handle, 4, 1), kInvalidParameter)
        << "head write-back is for 60 and above";
    EXPECT_EQ(OxaGetSupportedResourceMethods(handle, 1), 3u);
}

TEST_F(Module0Rings, BatchesLoadTheWholeRingAndFireOneLess) {
    Start(0x105E);
    OXA_ADAPTER_HANDLE handle = Running();
    Loopback(handle, 1);
    const std::vector<u8> frame = Frame(handle, 128, 8);
    simhost::ClearTrace(host_);
    u32 count = 0xFFFFFFFFu;
    ASSERT_EQ(OxaLoadPackets(handle, 0, frame.data(), 128, 128, &count), 0u);
    EXPECT_EQ(count, 32u);
    EXPECT_TRUE(Sent().empty()) << "loaded, not fired";
    count = 32;
    ASSERT_EQ(OxaTransmitPackets(handle, 0, NULL, 0, 128, &count), 0u);
    EXPECT_EQ(count, 31u);
    EXPECT_EQ(Sent().size(), 31u);
    u32 frames = 0;
    while (Received(handle) == frame) {
        ++frames;
    }
    EXPECT_EQ(frames, 31u);
}

}  // namespace

namespace {

// The PCI Express generation's queues: advanced descriptors, head
// write-back, SRRCTL's buffer size.
TEST_F(Module0Rings, HeadWriteBackOnTheNewerQueues) {
    // The controller model serves the port (the host's table leaves this
    // device to plain storage).
    Start(0x10A7, [](simhost::HostSpec& setup) { setup.devices[0].model = "gigabit"; });
    OXA_ADAPTER_HANDLE handle = NULL;
    ASSERT_EQ(Open(OXA_INIT_DIAGNOSTICS, &handle), 0u);
    ASSERT_EQ(OxaSetResourceCalculationMethod(handle, 4, 1), 0u);
    EXPECT_EQ(OxaSetResourceCalculationMethod(handle, 4, 0), kInvalidParameter) << "transmit only";
    EXPECT_EQ(OxaGetSupportedResourceMethods(handle, 1), 7u);
    ASSERT_EQ(OxaStartAdapter(handle), 0u);
    ASSERT_EQ(OxaSetTransmitUnit(handle, 1), 0u);
    ASSERT_EQ(OxaSetReceiveUnit(handle, 1), 0u);
    OXA_VARO_ADAPTER_INTERFACE* varo = OXA_VARO_INTERFACE(handle);
    ASSERT_EQ(varo->TxQueueCount, 4u);
    EXPECT_EQ(Reg(handle, 0x280C) & 0x7Fu, 4u) << "SRRCTL: 4 KB buffers";
    const OXA_VARO_TX_CONTROL& ring = varo->TxQueues[0];
    ASSERT_NE(ring.WriteBack, 0u);
    EXPECT_EQ(Reg(handle, 0x3838), static_cast<u32>(ring.WriteBackPhysical) | 1u);
    ASSERT_EQ(OxaSetTxDescriptorType(handle, 1), 0u);
    Loopback(handle, 1);
    const std::vector<u8> frame = Frame(handle, 256, 0x40);
    ASSERT_EQ(OxaTransmitDataOnQueueAndConfirm(handle, 0, frame.data(), 256, 500, NULL), 0u);
    EXPECT_EQ(Received(handle), frame);
    u32 head = 0;
    OxaKtoUMemcpy(&head, ring.WriteBack, sizeof(head));
    EXPECT_EQ(head, 1u);
    const std::vector<std::string> sent = Sent();
    ASSERT_FALSE(sent.empty());
    EXPECT_NE(sent.back().find("d2=0x2B300100"), std::string::npos) << "advanced data: " << sent.back();
    // A write-back head beyond the ring counts nothing.
    const u32 beyond = ring.DescriptorCount;
    OxaUtoKMemcpy(ring.WriteBack, &beyond, sizeof(beyond));
    u32 count = 7;
    EXPECT_EQ(_OxaGetTransmitDescriptorCountOnQueue(handle, 0, &count), 0u);
    EXPECT_EQ(count, 0u);
    ASSERT_EQ(OxaReleaseAdapter(handle), 0u);
    EXPECT_TRUE(State().dmaBlocks.empty());
}

}  // namespace

namespace {

// Extended descriptors on a zqj port: the receive filter control and the
// reprogrammed ring take the type-1 write-back; frames still come back whole.
TEST_F(Module0Rings, ExtendedDescriptorsBothWays) {
    Start(0x105E);
    OXA_ADAPTER_HANDLE handle = Running();
    Loopback(handle, 1);
    ASSERT_EQ(OxaSetRxDescriptorType(handle, 1), 0u);
    ASSERT_EQ(OxaSetTxDescriptorType(handle, 1), 0u);
    EXPECT_EQ(OxaGetRxDescriptorType(handle), 1u);
    EXPECT_EQ(OxaSetRxDescriptorType(handle, 2), kInvalidParameter);
    EXPECT_NE(Reg(handle, 0x5008) & 0x8000u, 0u);
    simhost::ClearTrace(host_);
    for (u32 i = 0; i < 70; ++i) {
        const std::vector<u8> frame = Frame(handle, 100 + i, static_cast<u8>(i));
        ASSERT_EQ(OxaTransmitDataOnQueueAndConfirm(handle, 0, frame.data(), 100 + i, 500, NULL), 0u) << i;
        u32 flags = 0;
        u8 descriptor[16];
        std::vector<u8> back(4096);
        u32 length = 4096;
        ASSERT_EQ(OxaReceiveDataAndDescriptorOnQueue(handle, 0, back.data(), &length, &flags, descriptor), 0u) << i;
        back.resize(length);
        ASSERT_EQ(back, frame) << i;
        EXPECT_EQ(flags, 1u);
        u32 d3 = 0;
        memcpy(&d3, descriptor + 12, 4);
        EXPECT_EQ(d3 & 0xFFFFu, 100 + i) << "type-1 length in D3";
    }
    const std::vector<std::string> sent = Sent();
    ASSERT_FALSE(sent.empty());
    EXPECT_NE(sent[0].find("d2=0x2B100064"), std::string::npos) << "extended data: " << sent[0];
    ASSERT_EQ(OxaSetRxDescriptorType(handle, 0), 0u);
    EXPECT_EQ(Reg(handle, 0x5008) & 0x8000u, 0u);
}

}  // namespace

namespace {

// A full receive ring drops what it has no room for and counts it; a
// function whose bus mastering is off moves nothing and the host says so.
TEST_F(Module0Rings, MissedFramesAndRefusedBusCycles) {
    Start(0x105E);
    OXA_ADAPTER_HANDLE handle = Running();
    Loopback(handle, 1);
    (void)Reg(handle, 0x4010);  // the missed counter clears when read
    for (u32 i = 0; i < 70; ++i) {
        const std::vector<u8> frame = Frame(handle, 64, static_cast<u8>(i));
        ASSERT_EQ(OxaTransmitDataOnQueueAndConfirm(handle, 0, frame.data(), 64, 500, NULL), 0u) << i;
    }
    EXPECT_EQ(Reg(handle, 0x4010), 70u - 63u) << "63 of the 64 descriptors take frames";
    EXPECT_NE(Reg(handle, 0x00C0) & 0x40u, 0u) << "missed cause";
    for (u32 i = 0; i < 63; ++i) {
        ASSERT_EQ(Received(handle), Frame(handle, 64, static_cast<u8>(i))) << i;
    }
    // Bus mastering off (command register bit 2).
    u32 command = 0;
    ASSERT_EQ(OxaReadPciConfig32(OxaMakeLocationWord(0, 3, 0, 0), 0, 0, 0, 1, &command), 0u);
    ASSERT_EQ(OxaWritePciConfig32(OxaMakeLocationWord(0, 3, 0, 0), 0, 0, 0, 1, command & 0xFFFFu & ~0x4u), 0u);
    simhost::ClearTrace(host_);
    const u32 refusedBefore = State().refusedAddresses;
    const std::vector<u8> frame = Frame(handle, 64, 1);
    EXPECT_EQ(OxaTransmitDataOnQueueAndConfirm(handle, 0, frame.data(), 64, 50, NULL), kTimedOut);
    EXPECT_GT(State().refusedAddresses, refusedBefore) << "counted with the driver's refused addresses";
    bool refused = false;
    for (const std::string& line : simhost::ReadTrace(host_)) {
        refused = refused || line.find("dma tx queue=0 descriptor=") != std::string::npos;
    }
    EXPECT_TRUE(refused);
}

}  // namespace

namespace {

// An adapter reset forgets the loopback and reprograms the rings the reset
// cleared from the registers: frames flow again once a loopback is set.
TEST_F(Module0Rings, ResetReprogramsTheRings) {
    Start(0x105E);
    OXA_ADAPTER_HANDLE handle = Running();
    Loopback(handle, 1);
    const std::vector<u8> first = Frame(handle, 90, 1);
    ASSERT_EQ(OxaTransmitDataOnQueueAndConfirm(handle, 0, first.data(), 90, 500, NULL), 0u);
    const size_t blocks = DmaBlocks();
    ASSERT_EQ(OxaResetAdapter(handle), 0u);
    EXPECT_EQ(OXA_VARO_INTERFACE(handle)->LoopbackMode, 0u);
    EXPECT_EQ(DmaBlocks(), blocks) << "the rings are kept";
    EXPECT_EQ(Reg(handle, 0x3808), 32u * 16u);
    EXPECT_EQ(Reg(handle, 0x2818), 63u);
    EXPECT_EQ(_OxaGetTransmitBufferCount(handle), 64u) << "the pool is free again";
    ASSERT_EQ(OxaSetTransmitUnit(handle, 1), 0u);
    ASSERT_EQ(OxaSetReceiveUnit(handle, 1), 0u);
    Loopback(handle, 1);
    const std::vector<u8> second = Frame(handle, 70, 2);
    ASSERT_EQ(OxaTransmitDataOnQueueAndConfirm(handle, 0, second.data(), 70, 500, NULL), 0u);
    EXPECT_EQ(Received(handle), second) << "the frame before the reset is gone with the ring's contents";
}

}  // namespace

namespace {

u16 Dastrel(OXA_ADAPTER_HANDLE handle, u32 reg) {
    u16 value = 0;
    EXPECT_EQ(lumo_read_pqd_reg(OXA_VARO_HW(handle), reg, &value), 0) << reg;
    return value;
}

// The integrated LAN loops frames in its MAC-PHY interconnect: the Dastrel
// script of MAC loopback, frames back byte for byte with the receive
// control's loopback bits clear, the mode read back from the interconnect;
// on the type-54 part the receive set-up's jumbo workaround entry.
TEST_F(Module0Rings, IntegratedLanLoopsBackInItsInterconnect) {
    const struct {
        const char* preset;
        u32 type;
    } cases[] = {{"vrb", 50}, {"qsh", 54}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.preset);
        MakeHost(oxatest::HostBuilder(c.preset).Driver().Setup());
        ASSERT_EQ(oxatest::ReconnectCore(), 0u);
        OXA_ADAPTER_HANDLE handle = NULL;
        ASSERT_EQ(
            OxaInitializeAdapter(OxaMakeLocationWord(0, 0, 0x19, 0), 0, 0, 0, NULL, &handle, OXA_INIT_DIAGNOSTICS), 0u);
        ASSERT_EQ(OXA_VARO_TYPE(handle), c.type);
        ASSERT_EQ(OxaStartAdapter(handle), 0u);
        ASSERT_EQ(OxaSetTransmitUnit(handle, 1), 0u);
        ASSERT_EQ(OxaSetReceiveUnit(handle, 1), 0u);
        if (c.type == 54) {
            const u32 n = OxaGetNumberOfRarEntries(handle);
            ASSERT_LT(n, 16u);
            EXPECT_EQ(Reg(handle, 0x5400 + 8 * n), 0xFFFFFFFFu) << "the jumbo workaround's entry";
            EXPECT_EQ(Reg(handle, 0x5404 + 8 * n), 0x8000FFFFu);
        }
        simhost::ClearTrace(host_);
        Loopback(handle, 1);  // no cable: the link is down, the loop works all the same
        EXPECT_EQ(Dastrel(handle, 2), 0x05CCu);
        EXPECT_EQ(Dastrel(handle, 3), 0x1000u);
        EXPECT_EQ(Dastrel(handle, 0x1F), 0x2590u);
        EXPECT_EQ(Reg(handle, 0x0100) & 0xC0u, 0u) << "the interconnect loops, not the MAC";
        EXPECT_EQ(Reg(handle, 0x0000) & 0x1A41u, 0x1A41u);
        EXPECT_EQ(LinkState(handle).LoopbackMode, 1u);
        if (c.type == 50) {
            EXPECT_TRUE(lumo_get_pqd_lock_loss_workaround_vrblan(OXA_VARO_HW(handle)))
                << "the lock-loss workaround is back on after the looped speed read";
        }
        const u32 sizes[] = {64, 1024};
        const u32 queues = OxaGetTxQueueCount(handle);
        ASSERT_GE(queues, 1u);
        u32 n = 0;
        for (u32 size : sizes) {
            for (u32 queue = 0; queue < queues; ++queue, ++n) {
                SCOPED_TRACE(testing::Message() << "size " << size << " queue " << queue);
                const std::vector<u8> frame = Frame(handle, size, static_cast<u8>(n));
                ASSERT_EQ(OxaSetCurrentTxQueue(handle, queue), 0u);
                ASSERT_EQ(OxaTransmitDataOnQueueAndConfirm(handle, queue, frame.data(), size, 500, NULL), 0u);
                u32 flags = 0;
                EXPECT_EQ(Received(handle, &flags), frame);
                EXPECT_EQ(flags, 1u);
            }
        }
        const std::vector<std::string> sent = Sent();
        ASSERT_EQ(sent.size(), n);
        EXPECT_NE(sent.back().find("to=loopback"), std::string::npos) << sent.back();
        if (c.type == 50) {
            // PHY loopback through the Jeret script: the interconnect's MAC
            // loop bit cleared, the PHY looping at 1000 Mb/s.
            ASSERT_EQ(Loopback(handle, 2), 0u);
            EXPECT_EQ(Dastrel(handle, 0x1F), 0x2590u);
            EXPECT_EQ(Dastrel(handle, 3) & 0x3000u, 0u);
            EXPECT_EQ(Dastrel(handle, 2) & 0x2u, 0u);
            const u32 ext = Reg(handle, 0x0018);
            EXPECT_EQ(ext & 0x00088000u, 0x00008000u) << "extended control: bit 15 set, bit 19 clear";
            u16 control = 0;
            ASSERT_EQ(OxaReadPhyRegister16(handle, 0, &control), 0u);
            EXPECT_EQ(control & 0x4140u, 0x4140u);
            const OXA_LINK_STATE state = LinkState(handle);
            EXPECT_EQ(state.LoopbackMode, 2u);
            EXPECT_EQ(state.LinkSpeedDuplex, 0x20u);
            const std::vector<u8> frame = Frame(handle, 512, 0x33);
            ASSERT_EQ(OxaTransmitDataOnQueueAndConfirm(handle, 0, frame.data(), 512, 500, NULL), 0u);
            EXPECT_EQ(Received(handle), frame);
        }
        ASSERT_EQ(OxaReleaseAdapter(handle), 0u);
        EXPECT_TRUE(State().dmaBlocks.empty());
    }
}

}  // namespace

namespace {

// The integrated LAN's PHY loopback below 1000 Mb/s and on the 10/100 PHY,
// and the way back out of every loop: the Vrb port's own PHY gets the
// interconnect set to the speed with its MAC loop bit cleared, then the
// PHY script and the status poll that ends on the speed; the 10/100 PHY
// its own script (100 Mb/s at most) with the mode known only from what was
// stored. Mode 0 then leaves the port with nothing looping: the PHY bit
// cleared and the PHY reset, the interconnect's loop opened, frames out
// on the wire.
TEST_F(Module0Rings, IntegratedLanPhyLoopbackBelowGigabitAndOnThe10100Phy) {
    const u32 kPkf = 0x02A80310;
    const struct {
        const char* preset;
        u32 phyId;  // 0: the preset's own PHY
        u32 mode;
        u32 forced;
        u16 interconnect;       // Dastrel register 0x1F afterwards (0: not written)
        std::vector<u16> phy0;  // the script's PHY control writes
        u32 ctrl;               // CTRL & 0x1B41
        u32 speed;              // the link state's speed bits (0: not checked)
        const char* line;       // a debug line of the script
    } cases[] = {
        {"vrb", 0, 2, 0x02, 0x2190, {0x4100}, 0x1841, 0x02, "Asmor 10mbit loopback link detected after"},
        {"vrb", 0, 2, 0x08, 0x2390, {0x6100, 0x6100}, 0x1941, 0x08, "Asmor 100mbit loopback link detected after"},
        {"vrb", kPkf, 2, 0x02, 0, {0x4100}, 0x1841, 0x02, "Setting PKF PHY into loopback at 10 Mbps"},
        {"vrb", kPkf, 2, 0x20, 0, {0x6100}, 0x1941, 0x08, "Setting PKF PHY into loopback at 100 Mbps"},
        {"vrb", kPkf, 1, 0xFFFF, 0x2590, {}, 0x1941, 0, "MAC Loop Back Set"},
        {"qsh", 0, 1, 0xFFFF, 0x2590, {}, 0x1A41, 0, "MAC Loop Back Set"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.preset << " phy 0x" << std::hex << c.phyId << " mode " << c.mode
                                        << " forced 0x" << c.forced);
        const u32 phyId = c.phyId;
        MakeHost(oxatest::HostBuilder(c.preset).Driver().EditDevice(
            0, [phyId](simhost::DeviceSpec& d) { d.phyId = phyId; }));
        ASSERT_EQ(oxatest::ReconnectCore(), 0u);
        OXA_ADAPTER_HANDLE handle = NULL;
        ASSERT_EQ(
            OxaInitializeAdapter(OxaMakeLocationWord(0, 0, 0x19, 0), 0, 0, 0, NULL, &handle, OXA_INIT_DIAGNOSTICS), 0u);
        ASSERT_EQ(OxaStartAdapter(handle), 0u);
        ASSERT_EQ(OxaSetTransmitUnit(handle, 1), 0u);
        ASSERT_EQ(OxaSetReceiveUnit(handle, 1), 0u);
        ASSERT_EQ(OXA_VARO_HW(handle)->phy.type == lumo_phy_pkf, c.phyId == kPkf);
        const u16 before = Dastrel(handle, 0x1F);
        StartDebugLog();
        simhost::ClearTrace(host_);
        const OXA_STATUS status = Loopback(handle, c.mode, c.forced);
        EXPECT_NE(DebugLog().find(c.line), std::string::npos) << DebugLog();
        EXPECT_EQ(Dastrel(handle, 0x1F), c.interconnect != 0 ? c.interconnect : before);
        EXPECT_EQ(PhyWrites(handle, 0), c.phy0);
        EXPECT_FALSE(Advertised(handle)) << "the shared link set-up did not run";
        EXPECT_EQ(Reg(handle, 0x0000) & 0x1B41u, c.ctrl);
        const OXA_LINK_STATE state = LinkState(handle);
        EXPECT_EQ(state.LoopbackMode, c.mode);
        if (c.mode == 2) {
            EXPECT_EQ(status, 0u);
            EXPECT_EQ(Dastrel(handle, 3) & 0x3000u, 0u) << "the PHY loops, not the interconnect";
            EXPECT_EQ(Reg(handle, 0x0018) & 0x00088000u, 0x00008000u) << "extended control: bit 15 set, bit 19 clear";
            EXPECT_EQ(state.LinkSpeedDuplex, c.speed);
            if (c.phyId == 0) {
                u16 value = 0;
                ASSERT_EQ(OxaReadPhyRegister16(handle, 16, &value), 0u);
                EXPECT_NE(value & 0x4000u, 0u) << "below 1000 Mb/s";
            }
        } else {
            EXPECT_EQ(Dastrel(handle, 3) & 0x3000u, 0x1000u);
        }
        const std::vector<u8> frame = Frame(handle, 256, static_cast<u8>(c.forced));
        ASSERT_EQ(OxaTransmitDataOnQueueAndConfirm(handle, 0, frame.data(), 256, 500, NULL), 0u);
        EXPECT_EQ(Received(handle), frame);

        // Out of loopback: nothing loops any more.
        simhost::ClearTrace(host_);
        Loopback(handle, 0);
        EXPECT_EQ(Dastrel(handle, 3) & 0x3000u, 0u);
        u16 control = 0;
        ASSERT_EQ(OxaReadPhyRegister16(handle, 0, &control), 0u);
        EXPECT_EQ(control & 0x4000u, 0u);
        if (c.mode == 2) {
            EXPECT_NE(DebugLog().find("Resetting PHY via shared code"), std::string::npos);
            EXPECT_TRUE(PhyResetPulsed(handle));
        }
        EXPECT_EQ(LinkState(handle).LoopbackMode, 0u);
        simhost::ClearTrace(host_);
        ASSERT_EQ(OxaTransmitDataOnQueueAndConfirm(handle, 0, frame.data(), 256, 500, NULL), 0u);
        OXA_STATUS received = 0;
        Received(handle, NULL, &received);
        EXPECT_EQ(received, kUnavailable);
        const std::vector<std::string> sent = Sent();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_NE(sent[0].find("to=wire"), std::string::npos) << sent[0];
        OxaDebugPrintCloseFile();
        ASSERT_EQ(OxaReleaseAdapter(handle), 0u);
        oxatest::ForgetCore();
    }
}

}  // namespace

namespace {

// The zqp's sixteen queues: a full start builds every transmit ring and
// only receive queue 0's, a receive queue gets its ring when selected; the
// head write-back at the ring's size counts nothing; with the pools on
// (0x5818 bits 0-1) the receive enable leaves the promiscuous modes and
// broadcast off.
TEST_F(Module0Rings, TheZqpsQueuesPoolsAndHeadWriteBack) {
    Start(0x10C9);
    OXA_ADAPTER_HANDLE handle = NULL;
    ASSERT_EQ(Open(OXA_INIT_DIAGNOSTICS, &handle), 0u);
    ASSERT_EQ(OXA_VARO_TYPE(handle), 62u);
    ASSERT_EQ(OxaSetResourceCalculationMethod(handle, 4, 1), 0u);
    ASSERT_EQ(OxaStartAdapter(handle), 0u);
    OXA_VARO_ADAPTER_INTERFACE* varo = OXA_VARO_INTERFACE(handle);
    ASSERT_EQ(varo->TxQueueCount, 16u);
    for (u32 q = 0; q < 16; ++q) {
        EXPECT_NE(varo->TxQueues[q].Ring, 0u) << q;
        EXPECT_EQ(varo->TxQueues[q].DescriptorCount, q == 0 ? 32u : 8u) << q;
    }
    EXPECT_EQ(Reg(handle, 0xE000 + 0x40 * 15 + 0x08), 8u * 16u) << "transmit queue 15's ring length";
    ASSERT_GT(varo->RxQueueCount, 5u);
    EXPECT_EQ(varo->RxQueues[0].DescriptorCount, 64u);
    for (u32 q = 1; q < varo->RxQueueCount; ++q) {
        EXPECT_EQ(varo->RxQueues[q].Ring, 0u) << q;
    }
    EXPECT_EQ(Reg(handle, 0x280C) & 0x7Fu, 4u) << "SRRCTL: 4 KB buffers";

    // Receive queue 5 is built when selected: 16 descriptors, its block
    // above the first four programmed with tail = count - 1.
    const size_t blocks = DmaBlocks();
    ASSERT_EQ(OxaSetCurrentRxQueue(handle, 5), 0u);
    EXPECT_EQ(varo->RxQueues[5].DescriptorCount, 16u);
    EXPECT_EQ(DmaBlocks() - blocks, 1u + 16u) << "a ring and a buffer per descriptor";
    EXPECT_EQ(Reg(handle, 0xC000 + 0x40 * 5), static_cast<u32>(varo->RxQueues[5].RingPhysical));
    EXPECT_EQ(Reg(handle, 0xC000 + 0x40 * 5 + 0x08), 16u * 16u);
    EXPECT_EQ(Reg(handle, 0xC000 + 0x40 * 5 + 0x18), 15u);
    EXPECT_NE(Reg(handle, 0xC000 + 0x40 * 5 + 0x28) & 0x02000000u, 0u) << "enabled";
    ASSERT_EQ(OxaSetCurrentRxQueue(handle, 0), 0u);

    // With the pools on, the receive enable turns the filter modes off again.
    ASSERT_EQ(OxaWriteMacRegister32(handle, 0x5818, 0x3), 0u);
    ASSERT_EQ(OxaSetTransmitUnit(handle, 1), 0u);
    ASSERT_EQ(OxaSetReceiveUnit(handle, 1), 0u);
    const u32 rctl = Reg(handle, 0x0100);
    EXPECT_EQ(rctl & 0x8018u, 0u) << "unicast and multicast promiscuous, broadcast accept";
    EXPECT_EQ(rctl & 0x0006u, 0x0006u) << "receiving, bad frames stored";

    // One frame through the head write-back, then a write-back at the
    // ring's size: nothing free, and no failure.
    Loopback(handle, 1);
    const std::vector<u8> frame = Frame(handle, 128, 0x62);
    ASSERT_EQ(OxaTransmitDataOnQueueAndConfirm(handle, 0, frame.data(), 128, 500, NULL), 0u);
    EXPECT_EQ(Received(handle), frame) << "to the port's own address, entry 0";
    const OXA_VARO_TX_CONTROL& ring = varo->TxQueues[0];
    ASSERT_NE(ring.WriteBack, 0u);
    const u32 size = ring.DescriptorCount;
    OxaUtoKMemcpy(ring.WriteBack, &size, sizeof(size));
    u32 count = 7;
    EXPECT_EQ(_OxaGetTransmitDescriptorCountOnQueue(handle, 0, &count), 0u);
    EXPECT_EQ(count, 0u);
    ASSERT_EQ(OxaReleaseAdapter(handle), 0u);
    EXPECT_TRUE(State().dmaBlocks.empty());
}

// A single-queue integrated-LAN part (type 52): transmit queue 0 selected
// and enabled, queue 1 refused; the extended receive descriptors set the
// receive filter control's bit and reprogram the allocated ring's receive
// defaults, and the ring then hands back frames in the type-1 layout.
TEST_F(Module0Rings, SingleQueuePartSelectsQueue0AndReprogramsItsRingForExtendedDescriptors) {
    MakeHost(oxatest::HostBuilder("vrb").Driver().EditDevice(0, [](simhost::DeviceSpec& d) {
        d.device = 0x10DF;
        d.subsystem = 0x10DF;
    }));
    ASSERT_EQ(oxatest::ReconnectCore(), 0u);
    OXA_ADAPTER_HANDLE handle = NULL;
    ASSERT_EQ(OxaInitializeAdapter(OxaMakeLocationWord(0, 0, 0x19, 0), 0, 0, 0, NULL, &handle, OXA_INIT_DIAGNOSTICS),
              0u);
    ASSERT_EQ(OXA_VARO_TYPE(handle), 52u);
    ASSERT_EQ(OxaStartAdapter(handle), 0u);
    ASSERT_EQ(OxaGetTxQueueCount(handle), 1u);
    ASSERT_EQ(OxaWriteMacRegister32(handle, 0x3840, Reg(handle, 0x3840) & ~0x400u), 0u);
    EXPECT_EQ(OxaSetCurrentTxQueue(handle, 0), 0u);
    EXPECT_TRUE(OxaIsQueueEnabled(handle, 0, 1));
    EXPECT_EQ(OxaSetCurrentTxQueue(handle, 1), kInvalidParameter);
    EXPECT_EQ(OxaGetCurrentTxQueue(handle), 0u);

    ASSERT_EQ(OxaSetTransmitUnit(handle, 1), 0u);
    ASSERT_EQ(OxaSetReceiveUnit(handle, 1), 0u);
    Loopback(handle, 1);
    // The receive defaults undone by hand (2048-byte buffers) come back
    // when the ring is reprogrammed for the new descriptor type.
    const u32 rctl = Reg(handle, 0x0100);
    ASSERT_EQ(rctl & 0x02030000u, 0x02030000u);
    ASSERT_EQ(OxaWriteMacRegister32(handle, 0x0100, rctl & ~0x02030000u), 0u);
    ASSERT_EQ(OxaSetRxDescriptorType(handle, 1), 0u);
    EXPECT_NE(Reg(handle, 0x5008) & 0x8000u, 0u);
    EXPECT_EQ(Reg(handle, 0x0100) & 0x02030000u, 0x02030000u) << "4096-byte buffers again";
    EXPECT_EQ(OxaGetRxDescriptorType(handle), 1u);
    const std::vector<u8> second = Frame(handle, 90, 2);
    ASSERT_EQ(OxaTransmitDataOnQueueAndConfirm(handle, 0, second.data(), 90, 500, NULL), 0u);
    u8 descriptor[16];
    std::vector<u8> back(4096);
    u32 length = 4096;
    u32 flags = 0;
    ASSERT_EQ(OxaReceiveDataAndDescriptorOnQueue(handle, 0, back.data(), &length, &flags, descriptor), 0u);
    back.resize(length);
    EXPECT_EQ(back, second);
    u32 d3 = 0;
    memcpy(&d3, descriptor + 12, 4);
    EXPECT_EQ(d3 & 0xFFFFu, 90u) << "type-1 length in D3";
    ASSERT_EQ(OxaReleaseAdapter(handle), 0u);
    EXPECT_TRUE(State().dmaBlocks.empty());
}

}  // namespace

namespace {

// Transceiver loopback on the types 6 to 8 is their PHY loopback: the
// caller's record says mode 2 afterwards, the M88 script loops the frames
// in the PHY; the type-6 fiber port has no PHY to loop and fails.
TEST_F(Module0Rings, TransceiverLoopbackOfTheOlderPortsIsTheirPhyLoopback) {
    const struct {
        u16 device;
        u32 type;
        bool loops;
    } cases[] = {{0x100E, 7, true}, {0x1079, 8, true}, {0x1008, 6, true}, {0x1009, 6, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.device);
        Start(c.device);
        OXA_ADAPTER_HANDLE handle = Running();
        ASSERT_EQ(OXA_VARO_TYPE(handle), c.type);
        StartDebugLog();
        OXA_LINK_SETTINGS settings;
        const OXA_STATUS status = Loopback(handle, 3, 0xFFFF, &settings);
        EXPECT_EQ(settings.LoopbackMode, 2u) << "the caller's mode";
        if (!c.loops) {
            EXPECT_EQ(status, kHardwareFailure);
            EXPECT_NE(DebugLog().find("lumo_set_phy_loopback called on non-supported adapter.  No action."),
                      std::string::npos);
            EXPECT_EQ(OXA_VARO_INTERFACE(handle)->LoopbackMode, 0u);
        } else {
            EXPECT_EQ(status, 0u);
            EXPECT_NE(DebugLog().find("Enabling M88E1000 loopback mode."), std::string::npos);
            u16 control = 0;
            ASSERT_EQ(OxaReadPhyRegister16(handle, 0, &control), 0u);
            EXPECT_EQ(control & 0x4000u, 0x4000u);
            EXPECT_EQ(Reg(handle, 0x0100) & 0xC0u, 0u) << "not the MAC's transceiver loop";
            EXPECT_EQ(LinkState(handle).LoopbackMode, 2u);
            const std::vector<u8> frame = Frame(handle, 150, 7);
            ASSERT_EQ(OxaTransmitDataOnQueueAndConfirm(handle, 0, frame.data(), 150, 500, NULL), 0u);
            EXPECT_EQ(Received(handle), frame);
        }
        OxaDebugPrintCloseFile();
        ASSERT_EQ(OxaReleaseAdapter(handle), 0u);
        oxatest::ForgetCore();
    }
}

}  // namespace

namespace {

// A length the device wrote beyond the receive buffer: the copy stops at
// the buffer's 4096 bytes whatever room the caller offers.
TEST_F(Module0Rings, AReceivedLengthBeyondTheBufferIsCutToIt) {
    Start(0x105E);
    OXA_ADAPTER_HANDLE handle = Running();
    const OXA_VARO_RX_CONTROL& ring = OXA_VARO_INTERFACE(handle)->RxQueues[0];
    const u32 next = ring.NextDescriptor;
    u32 descriptor[4];
    OxaKtoUMemcpy(descriptor, ring.Ring + next * 16, sizeof(descriptor));
    descriptor[2] = 0xFFFF;  // length
    descriptor[3] = 0x3;     // done, end of packet
    OxaUtoKMemcpy(ring.Ring + next * 16, descriptor, sizeof(descriptor));
    std::vector<u8> room(0x10000);
    u32 length = static_cast<u32>(room.size());
    u32 flags = 0;
    ASSERT_EQ(OxaReceiveDataOnQueue(handle, 0, room.data(), &length, &flags), 0u);
    EXPECT_EQ(length, 4096u);
    EXPECT_EQ(flags, 1u);
}

}  // namespace

namespace {

// PHY loopback through the other families' scripts: the zqd's workaround,
// which tries up to 10 times until its PHY reads back as it expects (an
// early PHY revision keeps the downshift bits the link set-up put in
// register 20, so every try fails); the Asmor script of the PCI Express
// generation, whose status poll ends when the MAC shows the speed.
TEST_F(Module0Rings, PhyLoopbackThroughTheOtherFamiliesScripts) {
    const struct {
        u16 device;
        u32 phyId;  // 0: the device's own
        u32 forced;
        const char* line;
        OXA_STATUS status;
        u32 tries;  // the zqd workaround's PHY resets (0x8100 to register 0)
        u32 speed;
    } cases[] = {
        {0x1004, 0x01410C54, 0x20, "Enabling zqd-{GC,PC} PHYloopback workaround", 0, 1, 0x02},
        {0x1004, 0, 0x20, "Enabling zqd-{GC,PC} PHYloopback workaround", kHardwareFailure, 10, 0},
        {0x10A7, 0, 0x20, "Asmor 1gb loopback link detected after", 0, 0, 0x20},
        {0x10A7, 0, 0x08, "Asmor 100mbit loopback link detected after", 0, 0, 0x08},
        {0x10C9, 0, 0x02, "Asmor 10mbit loopback link detected after 0 iterations", 0, 0, 0x02},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.device << " phy " << c.phyId << " forced " << c.forced);
        const u32 phyId = c.phyId;
        Start(c.device, [phyId](simhost::HostSpec& setup) {
            setup.devices[0].model = "gigabit";
            setup.devices[0].phyId = phyId;
        });
        OXA_ADAPTER_HANDLE handle = Running();
        StartDebugLog();
        simhost::ClearTrace(host_);
        const u64 before = State().clockNs;
        EXPECT_EQ(Loopback(handle, 2, c.forced), c.status);
        EXPECT_NE(DebugLog().find(c.line), std::string::npos) << DebugLog();
        // The zqd drives its PHY's management pins itself.
        const size_t tries = oxatest::TraceLines(host_, "model 0000:03:00.0 mdio phy=1 reg=0 write 0x8100").size();
        EXPECT_EQ(tries, c.tries);
        if (c.status == 0) {
            EXPECT_LT(State().clockNs - before, 5000ull * 1000 * 1000) << "no poll ran to its end";
            const OXA_LINK_STATE state = LinkState(handle);
            EXPECT_EQ(state.LoopbackMode, 2u);
            EXPECT_EQ(state.LinkSpeedDuplex, c.speed);
            const std::vector<u8> frame = Frame(handle, 333, 3);
            ASSERT_EQ(OxaTransmitDataOnQueueAndConfirm(handle, 0, frame.data(), 333, 500, NULL), 0u);
            EXPECT_EQ(Received(handle), frame);
        } else {
            EXPECT_EQ(OXA_VARO_INTERFACE(handle)->LoopbackMode, 0u) << "nothing stored";
        }
        OxaDebugPrintCloseFile();
        ASSERT_EQ(OxaReleaseAdapter(handle), 0u);
        oxatest::ForgetCore();
    }
}

// A zqn port (type 60) strapped to the serdes link mode loops frames in its
// transceiver: the script writes SCTL's loopback byte (index 4, 0x10) and
// frames come back byte for byte. With the SerDes partner the PCS link is
// up and the loss-of-signal override stays off; without it the script
// forces the PCS link and sets the override. Loopback off clears the byte
// and frames go to the wire again.
TEST_F(Module0Rings, ZqnSerdesLoopsBackInItsTransceiver) {
    for (const bool partner : {true, false}) {
        SCOPED_TRACE(partner ? "partner" : "no partner");
        MakeHost(oxatest::HostBuilder("zqn")
                     .Driver()
                     .EditDevice(0,
                                 [partner](simhost::DeviceSpec& port) {
                                     port.linkMode = "serdes";
                                     port.gigabitFaults.pcsNoPartner = !partner;
                                 })
                     .Setup());
        ASSERT_EQ(oxatest::ReconnectCore(), 0u);
        OXA_ADAPTER_HANDLE handle = NULL;
        ASSERT_EQ(OxaInitializeAdapter(OxaMakeLocationWord(0, 1, 0, 0), 0, 0, 0, NULL, &handle, OXA_INIT_DIAGNOSTICS),
                  0u);
        ASSERT_EQ(OXA_VARO_TYPE(handle), 60u);
        ASSERT_EQ(OxaStartAdapter(handle), 0u);
        ASSERT_EQ(OxaSetTransmitUnit(handle, 1), 0u);
        ASSERT_EQ(OxaSetReceiveUnit(handle, 1), 0u);
        simhost::ClearTrace(host_);
        // Without the partner the link reset answers "Adapter has no link";
        // the transceiver loops all the same.
        EXPECT_EQ(Loopback(handle, 3), partner ? 0u : kNoLink);
        EXPECT_EQ(oxatest::TraceLines(host_, "model 0000:01:00.0 control8 reg=0x0024 index=0x04 data=0x10").size(), 1u);
        EXPECT_EQ(Reg(handle, 0x0024), 0x80000410u) << "read back ready";
        EXPECT_EQ(Reg(handle, 0x0000) & 0x80u, partner ? 0u : 0x80u) << "loss-of-signal override";
        if (!partner) {
            EXPECT_EQ(Reg(handle, 0x4208) & 0x3Du, 0x3Du) << "the PCS link forced";
        }
        EXPECT_EQ(Reg(handle, 0x0100) & 0xC0u, 0u) << "the transceiver loops, not the MAC";
        EXPECT_EQ(LinkState(handle).LoopbackMode, 3u);
        u32 n = 0;
        for (u32 size : {64u, 1024u}) {
            SCOPED_TRACE(size);
            const std::vector<u8> frame = Frame(handle, size, static_cast<u8>(n++));
            ASSERT_EQ(OxaTransmitDataOnQueueAndConfirm(handle, 0, frame.data(), size, 500, NULL), 0u);
            EXPECT_EQ(Received(handle), frame);
        }
        ASSERT_EQ(Sent().size(), n);
        EXPECT_NE(Sent().back().find("to=loopback"), std::string::npos) << Sent().back();

        Loopback(handle, 0);
        EXPECT_EQ(Reg(handle, 0x0024), 0x80000400u);
        simhost::ClearTrace(host_);
        const std::vector<u8> frame = Frame(handle, 64, 0x44);
        (void)OxaTransmitDataOnQueueAndConfirm(handle, 0, frame.data(), 64, 500, NULL);
        ASSERT_EQ(Sent().size(), 1u);
        EXPECT_NE(Sent().back().find("to=wire"), std::string::npos) << Sent().back();
        EXPECT_TRUE(Received(handle).empty());
        ASSERT_EQ(OxaReleaseAdapter(handle), 0u);
        EXPECT_TRUE(State().dmaBlocks.empty());
    }
}

}  // namespace
