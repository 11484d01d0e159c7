// Offloads of module 0 end to end on a simulated host: the offload mode's
// register switches, the offload fields of the descriptors the transmit
// ring holds after a frame went round in MAC loopback, the receive
// results, the receive filters and RSS, the security engines' set-up and
// timesync on the controller model's clock.
//
// Controllers whose family code is not in the shared code yet (zqp, zqu)
// cannot be opened; their register paths are run on an open zqj port
// re-typed with AsType (the module's MAC type and its operation table),
// against the model's plain register storage.
#include "adapters/module0/varo_i.h"

#include "access/src/device_i.h"
#include "access/src/hwbus_i.h"
#include "access/src/oxamain.h"
#include "access/src/oxaoffload.h"
#include "access/src/oxaos.h"
#include "simhost/hostimpl.h"
#include "tests/support/core.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

const OXA_STATUS kUnsupported = 0xC86A2026u;
const OXA_STATUS kNotImplemented = 0xC86A0003u;
const OXA_STATUS kNotEnabled = 0xC86A0005u;
const OXA_STATUS kNoTimestamp = 0xC86A2030u;
const OXA_STATUS kTimeout = 0xC86A0004u;
const OXA_STATUS kInvalidParameter = 1u;
const char* const kSlot = "0000:03:00.0";

class Module0Offload : public oxatest::CoreHostTest {
protected:
    void Start(u16 deviceId) {
        simhost::HostSpec setup = oxatest::DriverHost();
        simhost::DeviceSpec port;
        port.slot = kSlot;
        port.device = deviceId;
        setup.devices = {port};
        MakeHost(setup);
        ASSERT_EQ(oxatest::ReconnectCore(), 0u);
    }
    // Opened for the diagnostics, started, both units on, MAC loopback,
    // extended descriptors both ways.
    OXA_ADAPTER_HANDLE Running(BOOLEAN extended = TRUE) {
        OXA_ADAPTER_HANDLE handle = NULL;
        EXPECT_EQ(OxaInitializeAdapter(OxaMakeLocationWord(0, 3, 0, 0), 0, 0, 0, NULL, &handle, 0xFF000000), 0u);
        EXPECT_EQ(OxaStartAdapter(handle), 0u);
        EXPECT_EQ(OxaSetTransmitUnit(handle, 1), 0u);
        EXPECT_EQ(OxaSetReceiveUnit(handle, 1), 0u);
        OXA_LINK_SETTINGS settings;
        EXPECT_EQ(OxaGetLinkSettings(handle, &settings), 0u);
        settings.LoopbackMode = 1;
        settings.ForcedSpeedDuplex = 0xFFFF;
        OXA_LINK_STATE state;
        memset(&state, 0, sizeof(state));
        state.Size = sizeof(state);
        OxaResetLink(handle, &settings, &state);  // the link-up wait's answer does not matter here
        if (extended) {
            EXPECT_EQ(OxaSetTxDescriptorType(handle, 1), 0u);
            EXPECT_EQ(OxaSetRxDescriptorType(handle, 1), 0u);
        }
        return handle;
    }
    // The register as the model holds it.
    u32 Model(u32 offset) {
        u32 value = 0;
        EXPECT_TRUE(simhost::ReadRegister(host_, kSlot, 0, offset, 4, &value));
        return value;
    }
    void SetModel(u32 offset, u32 value) { EXPECT_TRUE(simhost::WriteRegister(host_, kSlot, 0, offset, 4, value)); }
    // The port as another generation of the module: its MAC type and the
    // operation table the filler gives that type.
    static void AsType(OXA_ADAPTER_HANDLE handle, u32 type) {
        handle->MacType = type;
        _OxaVaroInitAdapterFunctions(handle, 0);
    }
    static std::vector<u8> Frame(OXA_ADAPTER_HANDLE handle, u32 length, u16 etherType = 0x0800) {
        std::vector<u8> frame(length);
        u8 mac[6] = {0};
        EXPECT_EQ(OxaReadAdapterMacAddress(handle, mac), 0u);
        for (u32 i = 0; i < length; ++i) {
            frame[i] = static_cast<u8>(i * 5 + 1);
        }
        memcpy(frame.data(), mac, 6);
        memcpy(frame.data() + 6, mac, 6);
        frame[12] = static_cast<u8>(etherType >> 8);
        frame[13] = static_cast<u8>(etherType);
        return frame;
    }
    // Transmit descriptor index of queue 0.
    static std::vector<u32> TxDescriptor(OXA_ADAPTER_HANDLE handle, u32 index) {
        std::vector<u32> d(4);
        OxaKtoUMemcpy(d.data(), OXA_VARO_INTERFACE(handle)->TxQueues[0].Ring + index * 16, 16);
        return d;
    }
    static u32 TxNext(OXA_ADAPTER_HANDLE handle) { return OXA_VARO_INTERFACE(handle)->TxQueues[0].NextDescriptor; }
    // Sends a frame on queue 0 and takes it back; the number of descriptors
    // it used.
    static u32 SendAndReceive(OXA_ADAPTER_HANDLE handle, const std::vector<u8>& frame, std::vector<u8>* back = NULL) {
        const u32 before = TxNext(handle);
        EXPECT_EQ(OxaTransmitDataOnQueueAndConfirm(handle, 0, frame.data(), static_cast<u32>(frame.size()), 500, NULL),
                  0u);
        std::vector<u8> buffer(8192);
        u32 length = static_cast<u32>(buffer.size());
        u32 flags = 0;
        const OXA_STATUS status = OxaReceiveDataOnQueue(handle, 0, buffer.data(), &length, &flags);
        buffer.resize(status == 0 ? length : 0);
        if (back != NULL) {
            *back = buffer;
        }
        const u32 count = OXA_VARO_INTERFACE(handle)->TxQueues[0].DescriptorCount;
        return (TxNext(handle) + count - before) % count;
    }
};

OXA_PACKET_CONTEXT TcpIpv4Context(u32 frameLength) {
    OXA_PACKET_CONTEXT context;
    memset(&context, 0, sizeof(context));
    context.HeaderFlags = 0x12;  // IPv4 and TCP headers
    context.MacHeaderLength = 14;
    context.IpHeaderLength = 20;
    context.IsIpv4 = 1;
    context.L4HeaderLength = 20;
    context.L4Type = 1;
    context.TcpChecksumOffset = 50;
    context.L4HeaderOffset = 34;
    context.MaximumSegmentSize = 1460;
    context.PayloadLength = static_cast<u16>(frameLength - 54);
    context.ContextWord = 10;
    return context;
}

// ---- The offload mode ----

TEST_F(Module0Offload, ModeChangesSwitchTheReceiveChecksumBitsAndSegmentationStaysOn) {
    Start(0x105E);
    OXA_ADAPTER_HANDLE handle = Running(FALSE);
    EXPECT_EQ(OxaGetOffloadCapabilities(handle), 0x2055u);
    ASSERT_EQ(OxaSetOffloadMode(handle, 0x10), 0u);
    EXPECT_EQ(Model(0x5000) & 0xF00u, 0x100u);
    // IPv6 receive checksums are not among the zqj's capabilities; the
    // module's switch still turns bit 8 off and bit 10 on.
    EXPECT_EQ(_OxaVaroSetOffloadMode(handle, 0x20), 0u);
    EXPECT_EQ(Model(0x5000) & 0xF00u, 0x400u);
    handle->OffloadMode = 0x20;
    EXPECT_EQ(_OxaVaroSetOffloadMode(handle, 0xC0), 0u);
    EXPECT_EQ(Model(0x5000) & 0xF00u, 0x200u);
    handle->OffloadMode = 0;
    SetModel(0x0400, Model(0x0400) & ~0x8u);
    ASSERT_EQ(OxaSetOffloadMode(handle, 0x2000), 0u);
    EXPECT_EQ(Model(0x0400) & 0x8u, 0x8u);
    ASSERT_EQ(OxaSetOffloadMode(handle, 0), 0u);
    EXPECT_EQ(Model(0x0400) & 0x8u, 0x8u) << "segmentation has no off step";
    // Below type 20 the mode is refused.
    handle->MacType = 13;
    EXPECT_EQ(_OxaVaroSetOffloadMode(handle, 0x10), kUnsupported);
    handle->MacType = 20;
}

// A failed step is the answer even when a later one succeeds: the core
// would otherwise store a mode whose feature never came on.
TEST_F(Module0Offload, TheFirstFailedStepIsTheAnswer) {
    Start(0x105E);
    OXA_ADAPTER_HANDLE handle = Running(FALSE);
    handle->OffloadCapabilities |= 0x01008000u;
    // IPsec refused on a zqj, RSS (switched after it) comes on.
    EXPECT_EQ(OxaSetOffloadMode(handle, 0x01008000u), kUnsupported);
    EXPECT_EQ(OxaGetOffloadMode(handle), 0u);
    EXPECT_NE(Model(0x5000) & 0x2000u, 0u) << "the later RSS step ran";
}

TEST_F(Module0Offload, SecurityEnginesTogetherAndTheZqpArbiterAndTag) {
    Start(0x105E);
    OXA_ADAPTER_HANDLE handle = Running(FALSE);
    AsType(handle, OXA_VARO_MAC_ZQP);
    ASSERT_EQ(_OxaVaroSetupMacSecDefaults(handle), 0u);
    // Both security engines: link security comes on, IPsec is refused.
    EXPECT_EQ(_OxaVaroSetOffloadMode(handle, 0xC000), kUnsupported);
    EXPECT_EQ(Model(0xB004) & 0x3u, 2u) << "link-security transmit mode";
    EXPECT_EQ(Model(0xB430), 0u) << "IPsec left alone";
    // The arbiter: 2 queue pairs and the buffer sizes; its answer is that
    // of selecting receive queue 8, which the re-typed port (two queues)
    // does not have.
    u32 pairs = 0;
    EXPECT_EQ(OxaSetHwDceArbiterConfiguration(handle, 1, &pairs), kInvalidParameter);
    EXPECT_EQ(pairs, 2u);
    EXPECT_EQ(Model(0x3404), 0x00140014u);
    EXPECT_EQ(Model(0x2404), 0x00200020u);
    EXPECT_NE(Model(0x0018) & 0x20000000u, 0u);
    EXPECT_NE(Model(0x5818) & 0x1u, 0u);
    EXPECT_EQ(OxaGetTxDescriptorType(handle), 1u);
    // Disabled: queues 0 again.
    ASSERT_EQ(OxaSetHwDceArbiterConfiguration(handle, 0, &pairs), 0u);
    EXPECT_EQ(OxaGetCurrentTxQueue(handle), 0u);
    EXPECT_EQ(OxaGetCurrentRxQueue(handle), 0u);
    // The congestion-management tag on and off; refused off the zqp.
    SetModel(0x35A4, 0x80000000u);
    ASSERT_EQ(_OxaVaroSetupCmTagOffload(handle, 1), 0u);
    EXPECT_EQ(Model(0x35A4), 0x3u);
    EXPECT_EQ(Model(0xB200) & 0xFFFF0000u, 0x88860000u);
    ASSERT_EQ(_OxaVaroSetupCmTagOffload(handle, 0), 0u);
    EXPECT_EQ(Model(0x35A4), 0u);
    EXPECT_EQ(Model(0x0018) & 0x20000000u, 0u);
    AsType(handle, OXA_VARO_MAC_ZQJ);
    EXPECT_EQ(_OxaVaroSetupCmTagOffload(handle, 1), kUnsupported);
    EXPECT_EQ(_OxaVaroSetupCmTagOffload(handle, 0), 0u);
}

// ---- Descriptor fields ----

TEST_F(Module0Offload, SegmentationQueuesAnExtendedContextAheadOfTheData) {
    Start(0x105E);
    OXA_ADAPTER_HANDLE handle = Running();
    ASSERT_EQ(OxaSetOffloadMode(handle, 0x2000), 0u);
    const std::vector<u8> frame = Frame(handle, 200);
    OXA_PACKET_CONTEXT context = TcpIpv4Context(200);
    ASSERT_EQ(OxaUpdatePacketContextInfo(handle, &context), 0u);
    const u32 first = TxNext(handle);
    std::vector<u8> back;
    EXPECT_EQ(SendAndReceive(handle, frame, &back), 2u) << "context and data";
    EXPECT_EQ(back, frame);
    const std::vector<u32> ctx = TxDescriptor(handle, first);
    EXPECT_EQ(ctx[0], 14u | 24u << 8 | 33u << 16) << "IP checksum start, offset, end";
    EXPECT_EQ(ctx[1], 34u | 50u << 8) << "layer-4 checksum start and offset";
    EXPECT_EQ(ctx[2], 0x27000000u | 146u) << "TCP, IPv4, segmentation, extended; payload length";
    EXPECT_EQ(ctx[3], 1460u << 16 | 54u << 8);
    const std::vector<u32> data = TxDescriptor(handle, first + 1);
    EXPECT_EQ(data[2] & 0xFFF00000u, 0x2F100000u) << "extended data, segmentation, FCS, status, end";
    EXPECT_EQ(data[3] & 0xFF00u, 0x300u) << "insert IP and layer-4 checksums";
}

TEST_F(Module0Offload, ChecksumModeWithoutHeadersWritesNoFields) {
    Start(0x105E);
    OXA_ADAPTER_HANDLE handle = Running();
    ASSERT_EQ(OxaSetOffloadMode(handle, 0x1), 0u);
    OXA_PACKET_CONTEXT context = TcpIpv4Context(100);
    context.HeaderFlags = 0;
    ASSERT_EQ(OxaUpdatePacketContextInfo(handle, &context), 0u);
    const u32 first = TxNext(handle);
    EXPECT_EQ(SendAndReceive(handle, Frame(handle, 100)), 1u) << "no context descriptor";
    const std::vector<u32> data = TxDescriptor(handle, first);
    EXPECT_EQ(data[2] & 0xFFFF0000u, 0x2B100000u);
    EXPECT_EQ(data[3] & 0xFF00u, 0u);
    // With an IPv4 header the IP checksum option comes with a context.
    context.HeaderFlags = 0x02;
    ASSERT_EQ(OxaUpdatePacketContextInfo(handle, &context), 0u);
    const u32 second = TxNext(handle);
    EXPECT_EQ(SendAndReceive(handle, Frame(handle, 100)), 2u);
    EXPECT_EQ(TxDescriptor(handle, second)[2] & 0xFFF00000u, 0x23000000u) << "extended context, IPv4, TCP";
    EXPECT_EQ(TxDescriptor(handle, second + 1)[3] & 0xFF00u, 0x100u);
}

TEST_F(Module0Offload, TheTimestampRequestPerType) {
    Start(0x10D3);  // zqm, type 31
    OXA_ADAPTER_HANDLE handle = Running();
    ASSERT_EQ(OXA_VARO_TYPE(handle), 31u);
    ASSERT_EQ(OxaSetOffloadMode(handle, 0x10000), 0u);
    const u32 first = TxNext(handle);
    EXPECT_EQ(SendAndReceive(handle, Frame(handle, 80)), 1u);
    EXPECT_EQ(TxDescriptor(handle, first)[3] & 0x10u, 0x10u) << "legacy-layout timestamp bit kept";
    // The advanced layout's bit on the types above 61, none on a zqj.
    struct {
        u32 type;
        u32 d2;
        u32 d3;
        OXA_STATUS status;
    } const rows[] = {{62, 0x00080000u, 0, 0}, {63, 0x00080000u, 0, 0}, {64, 0x00080000u, 0, 0},
                      {52, 0, 0x10u, 0},        {20, 0, 0, kNotImplemented}};
    for (const auto& row : rows) {
        handle->MacType = row.type;
        u32 d[4] = {0, 0, 0, 0};
        EXPECT_EQ(_OxaVaroSetupTimeSyncInDesc(handle, 0, d), row.status) << row.type;
        EXPECT_EQ(d[2], row.d2) << row.type;
        EXPECT_EQ(d[3], row.d3) << row.type;
    }
    handle->MacType = 31;
}

TEST_F(Module0Offload, AdvancedLayoutSecurityFieldsAndTheChangedFlag) {
    Start(0x105E);
    OXA_ADAPTER_HANDLE handle = Running();
    AsType(handle, OXA_VARO_MAC_ZQP);
    // IPsec and link security with a transmit mode: only the link-security
    // bit, no context descriptor.
    ASSERT_EQ(_OxaVaroSetupMacSecDefaults(handle), 0u);
    handle->OffloadMode = 0xC000;
    u32 data[4] = {0, 0, 0x20300000u, 0};
    u32 ctx[4] = {0, 0, 0, 0};
    u8 needed = 7;
    EXPECT_EQ(_OxaVaroSetupHwOffloadInDesc(handle, 0, data, ctx, &needed), 0u);
    EXPECT_EQ(needed, 0u);
    EXPECT_EQ(data[2], 0x20340000u);
    EXPECT_EQ(data[3], 0u);
    // IPsec alone: the data option, the context with the current SA's
    // index, the trailer and ESP with encryption.
    ASSERT_EQ(_OxaSetupIpSecDefaults(handle), 0u);
    u8* row = static_cast<u8*>(handle->IpSecParams.SaTable);
    ASSERT_NE(row, nullptr);
    const u32 esp = 2;
    memcpy(row + 3 * OXA_IPSEC_SA_BYTES + OXA_IPSEC_SA_MODE, &esp, 4);
    ASSERT_EQ(_OxaSetCurrentIpSecSa(handle, 3), 0u);
    OXA_PACKET_CONTEXT context = TcpIpv4Context(100);
    context.HeaderFlags = 0;
    context.TrailerLength = 18;
    ASSERT_EQ(OxaUpdatePacketContextInfo(handle, &context), 0u);
    handle->OffloadMode = 0x8000;
    memset(ctx, 0, sizeof(ctx));
    u32 plain[4] = {0, 0, 0x20300000u, 0};
    EXPECT_EQ(_OxaVaroSetupHwOffloadInDesc(handle, 0, plain, ctx, &needed), 0u);
    EXPECT_EQ(needed, 1u);
    EXPECT_EQ(plain[3], 0x400u);
    EXPECT_EQ(ctx[0], 14u << 9 | 20u);
    EXPECT_EQ(ctx[1], 3u);
    EXPECT_EQ(ctx[2], 0x20200000u | 0x400u | 0x800u | 0x6000u | 18u);
    // A new context that differs only in its header flags keeps the
    // changed flag it brings; one that differs elsewhere is marked.
    context.Changed = 0;
    context.HeaderFlags = 0x22;
    ASSERT_EQ(OxaUpdatePacketContextInfo(handle, &context), 0u);
    OXA_PACKET_CONTEXT stored;
    ASSERT_EQ(_OxaGetPacketContextInfo(handle, reinterpret_cast<u32*>(&stored)), 0u);
    EXPECT_EQ(stored.Changed, 0u);
    EXPECT_EQ(stored.HeaderFlags, 0x22u);
    context.PayloadLength = 10;  // the advanced layout carries it per frame
    ASSERT_EQ(OxaUpdatePacketContextInfo(handle, &context), 0u);
    EXPECT_EQ(handle->PacketContext.Changed, 0u);
    context.MaximumSegmentSize = 536;
    ASSERT_EQ(OxaUpdatePacketContextInfo(handle, &context), 0u);
    EXPECT_EQ(handle->PacketContext.Changed, 1u);
}

// Hand-made receive descriptors through the receive checks.
TEST_F(Module0Offload, ReceiveResultsFromTheDescriptor) {
    Start(0x105E);
    OXA_ADAPTER_HANDLE handle = Running();
    struct {
        const char* name;
        u32 type;
        u32 d0, d1, d2;
        u32 flags;
        u32 lastHash;
    } const rows[] = {
        {"IPsec processed", 62, 0x1000, 0, 0x20002, 0x10000, 0},
        {"IPsec error 27", 62, 0x2000, 0, 0x08020002, 0x20000, 0},
        {"IPsec error 28", 62, 0x3000, 0, 0x10020002, 0x40000, 0},
        {"no IPsec packet: link security", 62, 0, 0, 0x20002, 0x1000, 0},
        {"link security error", 62, 0, 0, 0x08020002, 0x2000, 0},
        {"integrated LAN link security", 52, 0x01000000, 0, 0x2, 0, 0},
        {"EtherType filter 5", 62, 0x8000 | 0x50, 0, 0x2, 0x500000, 0},
        {"RSS type 3", 64, 0x3, 0xCAFEF00D, 0x2, 3u << 23, 0xCAFEF00D},
        {"no RSS type", 64, 0, 0x1234, 0x2, 0, 0},
        {"below the advanced layout", 20, 0x8003, 0x1234, 0x08020002, 0, 0},
    };
    for (const auto& row : rows) {
        handle->MacType = row.type;
        handle->RssParams.LastHash = 0;
        const u32 d[4] = {row.d0, row.d1, row.d2, 0};
        u32 flags = 0;
        _OxaVaroAddRxOffloadResults(handle, 0, d, &flags);
        EXPECT_EQ(flags, row.flags) << row.name;
        EXPECT_EQ(handle->RssParams.LastHash, row.lastHash) << row.name;
    }
    // The integrated LAN's own result bits reach only its check.
    handle->MacType = 52;
    const u32 lan[4] = {0x21000000, 0, 0, 0};
    u32 flags = 0;
    EXPECT_EQ(_OxaVaroCheckKrysealInRxDesc(handle, 0, lan, &flags), 0u);
    EXPECT_EQ(flags, 0x2000u);
    EXPECT_EQ(_OxaVaroCheckIpSecInRxDesc(handle, 0, lan, &flags), kNotEnabled);
    handle->MacType = 20;
    EXPECT_EQ(_OxaVaroCheckRssInRxDesc(handle, 0, lan, &flags), kNotEnabled);
    // A looped frame on the zqj reports end of packet only.
    handle->MacType = 20;
    std::vector<u8> back;
    EXPECT_EQ(SendAndReceive(handle, Frame(handle, 64), &back), 1u);
    EXPECT_EQ(back.size(), 64u);
}

}  // namespace
