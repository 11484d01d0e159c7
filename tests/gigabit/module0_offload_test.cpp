// Offloads of module 0 end to end on a simulated host: the offload mode's
// register switches, the offload fields of the descriptors the transmit
// ring holds after a frame went round in MAC loopback, the receive
// results, the receive filters and RSS, the security engines' set-up and
// timesync on the controller model's clock.
//
// Most register paths of the later generations (zqp, zqu) are run on an
// open zqj port re-typed with AsType (the module's MAC type and its
// operation table), against the model's plain register storage; the PF
// mail and the receive SA table open the zqp itself, whose model has the
// VF mailboxes and the table.
#include "adapters/module0/varo_i.h"

#include "access/src/device_i.h"
#include "access/src/devicegen_i.h"
#include "access/src/hwbus_i.h"
#include "access/src/oxamain.h"
#include "access/src/oxamodules.h"
#include "access/src/oxaoffload.h"
#include "access/src/oxaos.h"
#include "access/src/pciexp_i.h"
#include "simhost/hostimpl.h"
#include "tests/support/core.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

const OXA_STATUS kUnsupported = 0xC86A2026u;
const OXA_STATUS kNotImplemented = 0xC86A0003u;
const OXA_STATUS kInitFailed = 0xC86A2002u;
const OXA_STATUS kNotEnabled = 0xC86A0005u;
const OXA_STATUS kNoTimestamp = 0xC86A2030u;
const OXA_STATUS kTimeout = 0xC86A0004u;
const OXA_STATUS kInvalidParameter = 1u;
const char* const kSlot = "0000:03:00.0";

class Module0Offload : public oxatest::CoreHostTest {
protected:
    void Start(u16 deviceId, const std::function<void(simhost::DeviceSpec&)>& edit = {}) {
        simhost::HostSpec setup = oxatest::DriverHost();
        simhost::DeviceSpec port;
        port.slot = kSlot;
        port.device = deviceId;
        if (edit) {
            edit(port);
        }
        setup.devices = {port};
        MakeHost(setup);
        ASSERT_EQ(oxatest::ReconnectCore(), 0u);
    }
    // Opened for the diagnostics, started, both units on, MAC loopback,
    // extended descriptors both ways.
    OXA_ADAPTER_HANDLE Running(BOOLEAN extended = TRUE) {
        OXA_ADAPTER_HANDLE handle = NULL;
        EXPECT_EQ(OxaInitializeAdapter(OxaMakeLocationWord(0, 3, 0, 0), 0, 0, 0, NULL, &handle, OXA_INIT_DIAGNOSTICS),
                  0u);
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
    // One segment (146 payload bytes, segment size 1460): the engine writes
    // the IP and TCP header fields, the addresses and the payload come back
    // as sent.
    ASSERT_EQ(back.size(), frame.size());
    EXPECT_TRUE(std::equal(frame.begin(), frame.begin() + 14, back.begin()));
    EXPECT_TRUE(std::equal(frame.begin() + 54, frame.end(), back.begin() + 54));
    EXPECT_EQ(back[16] << 8 | back[17], 186) << "IPv4 total length of the segment";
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
    } const rows[] = {{62, 0x00080000u, 0, 0},
                      {63, 0x00080000u, 0, 0},
                      {64, 0x00080000u, 0, 0},
                      {52, 0, 0x10u, 0},
                      {20, 0, 0, kNotImplemented}};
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

// ---- Receive filters ----

TEST_F(Module0Offload, ReceiveAddressEntriesPoolsAndTheAddressBound) {
    Start(0x105E);
    OXA_ADAPTER_HANDLE handle = Running(FALSE);
    u8 mac[6] = {0};
    ASSERT_EQ(OxaReadAdapterMacAddress(handle, mac), 0u);
    u8 address[6] = {0};
    u64 pool = 99;
    u8 valid = 0;
    // 1 with the outputs filled for a valid entry ...
    EXPECT_EQ(OxaGetRarEntry(handle, 0, address, &pool, &valid), kInvalidParameter);
    EXPECT_EQ(memcmp(address, mac, 6), 0);
    EXPECT_EQ(valid, 1u);
    EXPECT_EQ(pool, 0u);
    // ... and untouched beyond the entry count.
    const u32 count = OxaGetNumberOfRarEntries(handle);
    EXPECT_EQ(count, 15u);
    u8 untouched[6] = {1, 2, 3, 4, 5, 6};
    pool = 99;
    valid = 7;
    EXPECT_EQ(OxaGetRarEntry(handle, count, untouched, &pool, &valid), kInvalidParameter);
    EXPECT_EQ(untouched[0], 1u);
    EXPECT_EQ(pool, 99u);
    EXPECT_EQ(valid, 7u);
    // Pool bits 18 and 21: pool 3 on the zqp, the bits' value on others.
    SetModel(0x5404 + 8 * 2, 0x80000000u | 1u << 18 | 1u << 21 | 0x0605);
    SetModel(0x5400 + 8 * 2, 0x04030201);
    OxaGetRarEntry(handle, 2, address, &pool, &valid);
    EXPECT_EQ(pool, 9u);
    AsType(handle, OXA_VARO_MAC_ZQP);
    OxaGetRarEntry(handle, 2, address, &pool, &valid);
    EXPECT_EQ(pool, 3u);
    const u8 mine[6] = {1, 2, 3, 4, 5, 6};
    const u8 extra0[6] = {1, 2, 3, 4, 5, 7};
    EXPECT_EQ(memcmp(address, mine, 6), 0);
    EXPECT_TRUE(OxaCheckMacAdrForQueue(handle, mine, 3));
    EXPECT_FALSE(OxaCheckMacAdrForQueue(handle, mine, 5)) << "5 mod 2 queues per pool is not 3";
    EXPECT_FALSE(OxaCheckMacAdrForQueue(handle, extra0, 3));
    // Index 8: refused below the zqp's bound of 24, taken on the zqp.
    const u8 extra[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
    EXPECT_EQ(OxaSetMacAddress(handle, 8, extra), 0u);
    EXPECT_EQ(Model(0x5400 + 8 * 8), 0x33221102u);
    EXPECT_EQ(OxaSetMacAddress(handle, 24, extra), kInvalidParameter);
    AsType(handle, OXA_VARO_MAC_ZQN);
    EXPECT_EQ(OxaSetMacAddress(handle, 8, extra), kInvalidParameter);
    EXPECT_EQ(OxaSetMacAddress(handle, 7, extra), 0u);
    // Classification on the zqn: the pool number in bits 18-25 of every
    // entry, mode 011b; the zqp a bit per pool.
    ASSERT_EQ(OxaSetHwMacAddressPacketClassification(handle, 1), 0u);
    EXPECT_EQ(Model(0x5818) & 0x7u, 3u);
    EXPECT_EQ(Model(0x5404 + 8 * 6) & 0x83FC0000u, 0x80000000u | 2u << 18);
    AsType(handle, OXA_VARO_MAC_ZQP);
    ASSERT_EQ(OxaSetHwMacAddressPacketClassification(handle, 1), 0u);
    EXPECT_NE(Model(0x5404 + 8 * 6) & (1u << (18 + 6)), 0u);
    ASSERT_EQ(OxaSetHwMacAddressPacketClassification(handle, 0), 0u);
    EXPECT_EQ(Model(0x5818) & 0x7u, 0u);
}

TEST_F(Module0Offload, SwitchesAndVlanFilteringOnLoopedFrames) {
    Start(0x105E);
    OXA_ADAPTER_HANDLE handle = Running(FALSE);
    ASSERT_EQ(OxaSetPromiscuousMode(handle, 7), 0u);
    EXPECT_EQ(Model(0x0100) & 0x8018u, 0x8018u);
    ASSERT_EQ(OxaSetPromiscuousMode(handle, 2), 0u);
    EXPECT_EQ(Model(0x0100) & 0x8018u, 0x10u);
    ASSERT_EQ(OxaSetStoreBadPacket(handle, 1), 0u);
    EXPECT_NE(Model(0x0100) & 0x4u, 0u);
    ASSERT_EQ(OxaSetStoreBadPacket(handle, 0), 0u);
    EXPECT_EQ(Model(0x0100) & 0x4u, 0u);
    ASSERT_EQ(OxaSetupVlanFiltering(handle, 1), 0u);
    EXPECT_NE(Model(0x0100) & 0x40000u, 0u);
    EXPECT_NE(Model(0x0000) & 0x40000000u, 0u);
    EXPECT_TRUE(OxaIsVlanIdEnabled(handle, 100));
    EXPECT_FALSE(OxaIsVlanIdEnabled(handle, 40));
    EXPECT_FALSE(OxaIsVlanIdEnabled(handle, 4064));
    EXPECT_TRUE(OxaIsVlanIdEnabled(handle, 4065));
    // Tagged frames in MAC loopback: id 100 passes, id 40 is dropped.
    for (u32 id : {100u, 40u}) {
        std::vector<u8> frame = Frame(handle, 80, 0x8100);
        frame[14] = static_cast<u8>(id >> 8);
        frame[15] = static_cast<u8>(id);
        std::vector<u8> back;
        SendAndReceive(handle, frame, &back);
        EXPECT_EQ(back.empty(), id == 40) << id;
    }
    ASSERT_EQ(OxaSetupVlanFiltering(handle, 0), 0u);
    EXPECT_EQ(Model(0x0100) & 0x40000u, 0u);
    EXPECT_FALSE(OxaIsVlanIdEnabled(handle, 100)) << "the table cleared";
    AsType(handle, OXA_VARO_MAC_VRB3);
    EXPECT_TRUE(OxaIsVlanIdEnabled(handle, 40));
    const u32 rctl = Model(0x0100);
    ASSERT_EQ(OxaSetupVlanFiltering(handle, 1), 0u);
    EXPECT_EQ(Model(0x0100), rctl) << "the integrated LAN leaves RCTL";
}

// The Toeplitz hash over input with the key, as the controller computes it.
u32 Toeplitz(const u8* key, const u8* input, u32 length) {
    u32 result = 0;
    u32 window = static_cast<u32>(key[0]) << 24 | key[1] << 16 | key[2] << 8 | key[3];
    for (u32 i = 0; i < length; ++i) {
        for (int bit = 7; bit >= 0; --bit) {
            if (input[i] & (1u << bit)) {
                result ^= window;
            }
            window <<= 1;
            if (key[i + 4] & (1u << bit)) {
                window |= 1;
            }
        }
    }
    return result;
}

TEST_F(Module0Offload, RssTableKeyAndTheEtherTypeFilter) {
    // The key is the published sample key: its published hashes of the
    // first example flow (66.9.149.187:2794 to 161.142.100.80:1766).
    const u8 flow[12] = {66, 9, 149, 187, 161, 142, 100, 80, 0x0A, 0xEA, 0x06, 0xE6};
    EXPECT_EQ(Toeplitz(OxaRssRandomKey, flow, 8), 0x323E8FC2u);
    EXPECT_EQ(Toeplitz(OxaRssRandomKey, flow, 12), 0x51CCC178u);

    Start(0x105E);
    OXA_ADAPTER_HANDLE handle = Running(FALSE);
    AsType(handle, OXA_VARO_MAC_ZQU);
    u32 queues = 0;
    u32 size = 0;
    ASSERT_EQ(_OxaGetRssHwSpecs(handle, &queues, &size), 0u);
    EXPECT_EQ(queues, 8u);
    EXPECT_EQ(size, 128u);
    ASSERT_EQ(_OxaVaroSetupRss(handle, 1), 0u);
    EXPECT_EQ((Model(0x5C00 + 12) >> 8) & 0xFFu, 5u) << "entry 13 names queue 13 mod 8";
    EXPECT_EQ(_OxaGetQueueFromRDTable(handle, 13), 5u);
    for (u32 i = 0; i < 10; ++i) {
        u32 expected = 0;
        memcpy(&expected, OxaRssRandomKey + 4 * i, 4);
        EXPECT_EQ(Model(0x5C80 + 4 * i), expected) << i;
    }
    EXPECT_EQ(Model(0x5818) & 0x00330002u, 0x00330002u);
    EXPECT_NE(Model(0x5000) & 0x2000u, 0u);
    ASSERT_EQ(_OxaVaroSetupRss(handle, 0), 0u);
    EXPECT_EQ(Model(0x5818), 0u);
    EXPECT_EQ(Model(0x5000) & 0x2000u, 0u);
    // No RSS queues (the test parameters' first byte set): every entry
    // names queue 0.
    _OXA_RSS_PARAMS rss = {1, 0, 0};
    ASSERT_EQ(OxaSetRssParams(handle, &rss), 0u);
    SetModel(0x5C00 + 12, 0x05050505u);
    ASSERT_EQ(_OxaVaroSetupRss(handle, 1), 0u);
    EXPECT_EQ(Model(0x5C00 + 12), 0u);

    // The EtherType filter is the zqp's.
    EXPECT_EQ(OxaEnableEth2FilterRx(handle, 1, 2, 0x88F7, 1), kNotImplemented);
    AsType(handle, OXA_VARO_MAC_ZQP);
    const u32 receiveQueues = OxaGetRxQueueCount(handle);
    ASSERT_EQ(OxaEnableEth2FilterRx(handle, 3, 10, 0x88F7, 1), 0u);
    EXPECT_EQ(Model(0x5CB0 + 4 * 2), 0xA4000000u | (3 % receiveQueues) << 16 | 0x88F7u) << "filter 10 mod 8";
    ASSERT_EQ(OxaEnableEth2FilterRx(handle, 0, 1, 0x8886, 1), 0u);
    EXPECT_EQ(Model(0x5CB4), 0xB4008886u);
    EXPECT_EQ(Model(0xB200), 0x88860001u);
    EXPECT_EQ(Model(0x35A4), 3u);
    ASSERT_EQ(OxaEnableEth2FilterRx(handle, 0, 1, 0x8886, 0), 0u);
    EXPECT_EQ(Model(0x5CB4), 0u);
    EXPECT_EQ(Model(0xB200), 0u);
}

// On the zqp's model an EtherType filter steers a looped frame to its
// queue, and the write-back names the filter.
TEST_F(Module0Offload, AnEtherTypeFilterSteersALoopedFrameToItsQueue) {
    Start(0x10C9);
    OXA_ADAPTER_HANDLE handle = Running();
    ASSERT_EQ(handle->MacType, static_cast<u32>(OXA_VARO_MAC_ZQP));
    ASSERT_EQ(OxaSetCurrentRxQueue(handle, 1), 0u);
    ASSERT_EQ(OxaSetCurrentRxQueue(handle, 0), 0u);
    ASSERT_EQ(OxaEnableEth2FilterRx(handle, 1, 2, 0x88B5, 1), 0u);
    const std::vector<u8> frame = Frame(handle, 100, 0x88B5);
    ASSERT_EQ(OxaTransmitDataOnQueueAndConfirm(handle, 0, frame.data(), static_cast<u32>(frame.size()), 500, NULL), 0u);
    // The write-back as the model left it: D0 bit 15 and index 2.
    const auto& rxQueue = OXA_VARO_INTERFACE(handle)->RxQueues[1];
    u32 d0 = 0;
    OxaKtoUMemcpy(&d0, rxQueue.Ring + rxQueue.NextDescriptor * 16, 4);
    EXPECT_EQ(d0, 0x8000u | 2u << 4);
    std::vector<u8> buffer(2048);
    u32 length = static_cast<u32>(buffer.size());
    u32 flags = 0;
    EXPECT_NE(OxaReceiveDataOnQueue(handle, 0, buffer.data(), &length, &flags), 0u) << "not on queue 0";
    length = static_cast<u32>(buffer.size());
    flags = 0;
    ASSERT_EQ(OxaReceiveDataOnQueue(handle, 1, buffer.data(), &length, &flags), 0u);
    ASSERT_EQ(length, frame.size());
    EXPECT_EQ(memcmp(buffer.data(), frame.data(), frame.size()), 0);
    EXPECT_EQ(flags & 0x00700000u, 2u << 20) << "the filter's index";
    // Another EtherType stays on queue 0.
    const std::vector<u8> other = Frame(handle, 100, 0x0800);
    std::vector<u8> back;
    SendAndReceive(handle, other, &back);
    EXPECT_EQ(back, other);
    EXPECT_EQ(OxaReleaseAdapter(handle), 0u);
}

// The tuple defaults: remove first, entry 0 a removal.
void ExpectTupleDefaults(OXA_ADAPTER_HANDLE handle) {
    const u8* record = reinterpret_cast<const u8*>(&handle->TupleParams);
    EXPECT_EQ(record[OXA_TUPLE_PARAMS_REMOVE_FIRST], 1u);
    const u8* entries = static_cast<const u8*>(handle->TupleParams.Entries);
    ASSERT_NE(entries, nullptr);
    EXPECT_EQ(entries[10], 21u);
    EXPECT_EQ(entries[17], 1u);
}

// A full open of a zqu port (the diagnostics' flags) stores the tuple
// defaults: remove first, entry 0 a removal.
TEST_F(Module0Offload, AFullOpenOfAZquStoresTheTupleDefaults) {
    Start(0x1509);
    OXA_ADAPTER_HANDLE handle = NULL;
    ASSERT_EQ(OxaInitializeAdapter(OxaMakeLocationWord(0, 3, 0, 0), 0, 0, 0, NULL, &handle, OXA_INIT_DIAGNOSTICS), 0u);
    ASSERT_EQ(handle->MacType, OXA_VARO_MAC_ZQU);
    ExpectTupleDefaults(handle);
    EXPECT_EQ(OxaReleaseAdapter(handle), 0u);
}

TEST_F(Module0Offload, TupleFiltersFromTheTestParameters) {
    Start(0x105E);
    OXA_ADAPTER_HANDLE handle = Running(FALSE);
    AsType(handle, OXA_VARO_MAC_ZQU);
    ASSERT_EQ(OxaGetFilterCount(handle, OXA_FILTER_KIND_TUPLE), 8u);
    // The defaults: remove first, entry 0 a removal.
    ASSERT_EQ(_OxaVaroSetupTupleDefaults(handle), 0u);
    ExpectTupleDefaults(handle);
    // A UDP entry for port 0x1234 on queue 2, priority 5, both mask flags.
    u8 own[8 * OXA_TUPLE_FILTER_BYTES];
    memset(own, 0, sizeof(own));
    const u16 port = 0x1234;
    memcpy(own + 10, &port, 2);
    own[12] = 1;
    own[13] = 2;
    own[14] = 0x18;
    own[15] = 5;
    own[16] = 1;
    _OXA_TUPLE_PARAMS params;
    memset(&params, 0, sizeof(params));
    params.Entries = own;
    ASSERT_EQ(OxaSetTupleParams(handle, &params, 1), 0u);
    SetModel(0x5A80, 0x0FFC0000u | 0xFFFF);
    ASSERT_EQ(_OxaVaroSetupTupleFilters(handle, 1), 0u);
    EXPECT_EQ(Model(0x59E0), 17u | 0x100u | 2u << 16 | 0x10000000u);
    EXPECT_EQ(Model(0x5A80), 5u << 29 | 0x3412u | 0x0FFC0000u | 0x20000u);
    EXPECT_EQ(Model(0x5AA0), 0x00081FFFu);
    ASSERT_EQ(_OxaVaroSetupTupleFilters(handle, 0), 0u);
    EXPECT_EQ(Model(0x59E0), 0u);
    EXPECT_EQ(Model(0x5A80), 0x0FFE0000u);
    EXPECT_EQ(Model(0x5AA0), 0x00080000u);
    EXPECT_EQ(_OxaVaroSetupTupleFilters(handle, 2), 0xC86A8001u) << "Initialization Failed";
}

// The same FIFO paths on the zqn's, the zqp's and the zqu's own models:
// the page or the region a dword lands in is the controller's, so a
// neighbour in another page or region keeps its value.
TEST_F(Module0Offload, PacketBufferOfTheZqnZqpAndZquOnTheirModels) {
    struct Case {
        u16 device;
        u32 macType;
        u32 size;     // bytes
        u32 txFirst;  // dwords
        u32 a, b;     // two dwords at the same offset of their page or region
    };
    const Case cases[] = {
        {0x10A7, OXA_VARO_MAC_ZQN, 48 * 1024, 32 * 256, 5, 1024 + 5},
        {0x10C9, OXA_VARO_MAC_ZQP, 52 * 1024, 8192, 6, 8192 + 6},
        {0x1509, OXA_VARO_MAC_ZQU, 56 * 1024, 9216, 5, 9216 + 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        Start(c.device);
        OXA_ADAPTER_HANDLE handle = Running(FALSE);
        ASSERT_EQ(handle->MacType, c.macType);
        EXPECT_EQ(OxaGetFifoSize(handle), c.size);
        u32 first = 0;
        u32 end = 0;
        ASSERT_EQ(OxaGetFifoRange(handle, 1, &first, &end), 0u);
        EXPECT_EQ(first, c.txFirst);
        EXPECT_EQ(end, c.size / 4);
        // The block around a: its neighbours, then a itself, then b.
        const u32 block = c.a & ~3u;
        for (u32 i = 0; i < 4; ++i) {
            ASSERT_EQ(OxaWriteFifo32(handle, block + i, 0x1000 + i), 0u);
        }
        ASSERT_EQ(OxaWriteFifo32(handle, c.a, 0xA5A5F00Du), 0u);
        ASSERT_EQ(OxaWriteFifo32(handle, c.b, 0x0BEEF000u), 0u);
        for (u32 i = 0; i < 4; ++i) {
            u32 value = 0;
            ASSERT_EQ(OxaReadFifo32(handle, block + i, &value), 0u);
            EXPECT_EQ(value, block + i == c.a ? 0xA5A5F00Du : 0x1000 + i) << i;
        }
        u32 value = 0;
        ASSERT_EQ(OxaReadFifo32(handle, c.b, &value), 0u);
        EXPECT_EQ(value, 0x0BEEF000u);
        EXPECT_EQ(OxaReadFifo32(handle, c.size / 4, &value), kInvalidParameter);
        EXPECT_EQ(OxaWriteFifo32(handle, c.size / 4, 1), kInvalidParameter);
        if (c.macType == OXA_VARO_MAC_ZQU) {
            EXPECT_EQ(Model(0x5B30), 0x4u) << "port 0 alone";
            ASSERT_EQ(OxaGetFifoRange(handle, 4, &first, &end), 0u);
            EXPECT_EQ(end, 0x9200u);
        }
        EXPECT_EQ(OxaReleaseAdapter(handle), 0u);
    }
}

// The zqu's two ports share one buffer: port 1's dword 5 lies at 1 x R
// of the receive region, where port 0's window reaches it too; and one
// descriptor cache.
TEST_F(Module0Offload, TheZquPortsShareOnePacketBuffer) {
    simhost::HostSpec setup = oxatest::DriverHost();
    for (u32 function = 0; function < 2; ++function) {
        simhost::DeviceSpec port;
        port.slot = "0000:03:00." + std::to_string(function);
        port.device = 0x1509;
        port.eeprom = "eeprom-03-00.bin";
        setup.devices.push_back(port);
    }
    MakeHost(setup);
    ASSERT_EQ(oxatest::ReconnectCore(), 0u);
    EXPECT_EQ(Model(0x5B30), 0x4u | 0x100u);
    OXA_ADAPTER_HANDLE second = NULL;
    ASSERT_EQ(OxaInitializeAdapter(OxaMakeLocationWord(0, 3, 0, 1), 0, 0, 0, NULL, &second, OXA_INIT_DIAGNOSTICS), 0u);
    ASSERT_EQ(OxaWriteFifo32(second, 5, 0x5EC0D005u), 0u);
    SetModel(0x3100, 0x40000000u | (36 * 1024 + 0x10));
    EXPECT_EQ(Model(0x3114), 0x5EC0D005u);
    SetModel(0x3100, 0x40000000u | 0x10);
    EXPECT_EQ(Model(0x3114), 0u) << "port 0's own block";
    // One descriptor cache for both ports too.
    EXPECT_TRUE(simhost::WriteRegister(host_, "0000:03:00.1", 0, 0x6000 + 4 * 9, 4, 0xCAC4E009u));
    EXPECT_EQ(Model(0x6000 + 4 * 9), 0xCAC4E009u);
    EXPECT_EQ(OxaReleaseAdapter(second), 0u);
}

// The zqn's descriptor caches on its model: the page register picks one of
// four pages per direction, so the same window dword of another page or
// direction holds its own value.
TEST_F(Module0Offload, DescriptorCachePagesOfTheZqn) {
    Start(0x10A7);
    OXA_ADAPTER_HANDLE handle = Running(FALSE);
    OXA_VARO_ADAPTER_INTERFACE* varo = OXA_VARO_INTERFACE(handle);
    const u32 tx = varo->TxQueueCount;
    const u32 rx = varo->RxQueueCount;
    varo->TxQueueCount = 8;
    varo->RxQueueCount = 8;  // 2048 dwords each way: pages 0 and 1
    const struct {
        u32 pageRegister, window, page, value, index;
    } seeds[] = {
        {0x25FC, 0x6000, 0, 0xA0000007u, 7},
        {0x25FC, 0x6000, 1, 0xA1000007u, 1024 + 7},
        {0x35FC, 0x7000, 0, 0xB0000007u, 2048 + 7},
        {0x35FC, 0x7000, 1, 0xB1000007u, 2048 + 1024 + 7},
    };
    for (const auto& seed : seeds) {
        SetModel(seed.pageRegister, seed.page);
        SetModel(seed.window + 4 * 7, seed.value);
    }
    for (const auto& seed : seeds) {
        u32 value = 0;
        ASSERT_EQ(OxaReadDescriptorCache32(handle, seed.index, &value), 0u);
        EXPECT_EQ(value, seed.value) << seed.index;
        EXPECT_EQ(Model(seed.pageRegister) & 0x3u, seed.page);
    }
    varo->TxQueueCount = tx;
    varo->RxQueueCount = rx;
    EXPECT_EQ(OxaReleaseAdapter(handle), 0u);
}

// ---- IPsec and link security ----

TEST_F(Module0Offload, SecurityAssociationsAndLinkSecurityProgramming) {
    Start(0x105E);
    OXA_ADAPTER_HANDLE handle = Running(FALSE);
    AsType(handle, OXA_VARO_MAC_ZQN);
    EXPECT_EQ(_OxaVaroSetupIpSecOffload(handle, 0, 1), kUnsupported);
    EXPECT_EQ(_OxaVaroSetupIpSecOffload(handle, 0, 0), 0u);
    AsType(handle, OXA_VARO_MAC_ZQP);
    EXPECT_EQ(OxaGetIpSecMaxSecurityAssociations(handle), 256u);
    // A table whose first key is zero: only the security control bits.
    _OXA_IPSEC_PARAMS params;
    memset(&params, 0, sizeof(params));
    params.Enable[0] = 1;
    params.Enable[2] = 1;
    ASSERT_EQ(OxaSetIpSecParams(handle, &params), 0u);
    SetModel(0xB450, 0x77);
    ASSERT_EQ(_OxaVaroSetupIpSecOffload(handle, 0, 1), 0u);
    EXPECT_EQ(Model(0xB430), 0x5u);
    EXPECT_EQ(Model(0xB450), 0x77u) << "no association programmed";
    // Deleting an association the receive table does not hold: 1, the
    // receive table left.
    u8* table = static_cast<u8*>(handle->IpSecParams.SaTable);
    ASSERT_NE(table, nullptr);
    memset(table, 0x5A, 16);
    table[OXA_IPSEC_SA_DELETE] = 1;
    SetModel(0xB404, 0x1234);
    EXPECT_EQ(_OxaVaroSetupIpSecOffload(handle, 0, 1), kInvalidParameter);
    EXPECT_EQ(Model(0xB404), 0x1234u);
    EXPECT_EQ(Model(0xB408), 0u);
    // The link-security defaults: mode 2, always the SCI, the threshold's
    // upper bits; the same threshold on a second enable.
    ASSERT_EQ(_OxaVaroSetupMacSecOffload(handle, 1, 1), 0u);
    EXPECT_EQ(Model(0xB004), 0x00FFFF00u | 0x20u | 0x2u);
    ASSERT_EQ(_OxaVaroSetupMacSecOffload(handle, 0, 1), 0u);
    EXPECT_EQ(Model(0xB004), 0x00FFFF00u | 0x20u | 0x2u) << "the stored threshold is kept";
    u8 mac[6] = {0};
    ASSERT_EQ(OxaReadAdapterMacAddress(handle, mac), 0u);
    u32 low = 0;
    memcpy(&low, mac, 4);
    EXPECT_EQ(Model(0xB008), low);
    EXPECT_EQ(Model(0xB3D0), low);
    EXPECT_EQ(Model(0xB018), 0x01000000u) << "packet number 1 byte-swapped";
    EXPECT_EQ(Model(0xB310), 4u);
    EXPECT_EQ(Model(0xB330), 0x01000000u);
    EXPECT_EQ(Model(0xB304) & 0xFCu, 0x30u | 0x80u | 0x8u);
    ASSERT_EQ(_OxaVaroSetupMacSecOffload(handle, 0, 0), 0u);
    EXPECT_EQ(Model(0xB004) & 0x3u, 0u);
    EXPECT_EQ(Model(0xB304) & 0xCu, 0u);
    AsType(handle, OXA_VARO_MAC_VRB3);
    ASSERT_EQ(_OxaVaroSetupMacSecOffload(handle, 1, 1), 0u);
    EXPECT_EQ(Model(0xB004) & 0xFFu, 0xA2u) << "bit 7 on the integrated LAN";
    EXPECT_TRUE(_OxaVaroIsKrysealCapable(handle));
    AsType(handle, OXA_VARO_MAC_ZQN);
    EXPECT_FALSE(_OxaVaroIsKrysealCapable(handle));
}

// Every wait on the receive SA control's busy bit is bounded.
TEST_F(Module0Offload, AStuckSaEngineTimesOut) {
    Start(0x105E, [](simhost::DeviceSpec& port) { port.gigabitFaults.ipsecBusyStuck = true; });
    OXA_ADAPTER_HANDLE handle = Running(FALSE);
    AsType(handle, OXA_VARO_MAC_ZQP);
    ASSERT_EQ(_OxaSetupIpSecDefaults(handle), 0u);
    const u64 before = simhost::ClockNs();
    EXPECT_EQ(_OxaVaroSetupIpSecOffload(handle, 0, 1), kTimeout);
    const u64 waited = simhost::ClockNs() - before;
    EXPECT_GE(waited, 900000000ull);
    EXPECT_LE(waited, 2000000000ull);
    EXPECT_EQ(Model(0xB408) & 0x40000000u, 0u) << "nothing added while busy";
}

// ---- Timesync ----

TEST_F(Module0Offload, TimesyncClockStampsAndAdjustments) {
    Start(0x10D3);  // zqm
    OXA_ADAPTER_HANDLE handle = Running();
    ASSERT_EQ(OxaSetOffloadMode(handle, 0x10000), 0u);
    EXPECT_EQ(Model(0xB608), 0x01F42400u) << "16 ns in units of the resolution 1 at exponent 0";
    EXPECT_EQ(Model(0xB634), 0x010088F7u);
    EXPECT_EQ(Model(0xB614), 0x10u);
    // The time grows by the increment once per 16 ns.
    u64 t1 = 0;
    u64 t2 = 0;
    ASSERT_EQ(OxaTimesyncGetSystemTime(handle, &t1), 0u);
    OxaDelayMicroseconds(16);
    ASSERT_EQ(OxaTimesyncGetSystemTime(handle, &t2), 0u);
    EXPECT_EQ((t2 - t1) % 0xF42400u, 0u);
    EXPECT_GE(t2 - t1, 1000ull * 0xF42400u);
    // A PTP frame looped back: both stamps, the sequence identifier.
    u64 stamp = 0;
    EXPECT_EQ(OxaTimesyncGetRxPacketTimestamp(handle, &stamp), kNoTimestamp);
    std::vector<u8> ptp = Frame(handle, 90, 0x88F7);
    ptp[44] = 0x12;
    ptp[45] = 0x34;
    SendAndReceive(handle, ptp);
    ASSERT_EQ(OxaCheckValidTimeStamp(handle), 0u);  // reads both high words: frees them
    SendAndReceive(handle, ptp);
    ASSERT_EQ(OxaTimesyncGetRxPacketTimestamp(handle, &stamp), 0u);
    EXPECT_GE(stamp, t2);
    EXPECT_EQ(OxaTimesyncGetRxPacketTimestamp(handle, &stamp), kNoTimestamp);
    EXPECT_EQ(stamp, 0u);
    u16 sequence = 0;
    ASSERT_EQ(OxaTimesyncGetRxSequenceId(handle, &sequence), 0u);
    EXPECT_EQ(sequence, 0x1234u);
    u64 sent = 0;
    ASSERT_EQ(OxaTimesyncGetTxPacketTimestamp(handle, &sent), 0u);
    EXPECT_LE(sent, t2 + 1000000000000ull);
    EXPECT_EQ(OxaTimesyncClearTxPacketTimestamp(handle), kNoTimestamp);
    SendAndReceive(handle, Frame(handle, 90));
    EXPECT_EQ(OxaTimesyncClearRxPacketTimestamp(handle), kNoTimestamp) << "not a PTP frame";
    // Clock-rate error: 0 keeps the increment, a large negative one floors it.
    ASSERT_EQ(OxaTimesyncAdjustForClockRateError(handle, 1000, 0), 0u);
    EXPECT_EQ(Model(0xB608), 0x01F42400u);
    ASSERT_EQ(OxaTimesyncAdjustForClockRateError(handle, 1000, -2000), 0u);
    EXPECT_EQ(Model(0xB608), 0x01000001u);
    ASSERT_EQ(OxaTimesyncAdjustForClockRateError(handle, 1000, 1), 0u);
    EXPECT_EQ(Model(0xB608), 0x01000001u) << "1 + 1 x 1 / 1000";
    // A step of -5 on a stopped clock.
    OxaWriteMacRegister32(handle, 0xB608, 0);
    ASSERT_EQ(OxaTimesyncGetSystemTime(handle, &t1), 0u);
    ASSERT_EQ(OxaTimesyncWriteTimeAdjustment(handle, 0xFFFFFFFBu, 0xFFFFFFFFu), 0u);
    EXPECT_EQ(Model(0xB60C), 5u);
    EXPECT_EQ(Model(0xB610), 0x80000000u);
    ASSERT_EQ(OxaTimesyncGetSystemTime(handle, &t2), 0u);
    EXPECT_EQ(t2, t1 - 5);
}

TEST_F(Module0Offload, TargetTimeFollowsThePinLevel) {
    Start(0x10D3);
    OXA_ADAPTER_HANDLE handle = Running(FALSE);
    ASSERT_EQ(OxaSetOffloadMode(handle, 0x10000), 0u);
    handle->TimesyncParams.SdpDelay = 1000;
    OxaWriteMacRegister32(handle, 0xB608, 0);  // stopped at 2500
    OxaWriteMacRegister32(handle, 0xB600, 2500);
    OxaWriteMacRegister32(handle, 0xB604, 0);
    OxaWriteMacRegister32(handle, 0xB644, 0);
    OxaWriteMacRegister32(handle, 0xB648, 0);
    OxaWriteMacRegister32(handle, 0xB640, 0);
    OxaWriteMacRegister32(handle, 0x0000, Model(0x0000) & ~0x40000u);
    ASSERT_EQ(OxaTimesyncIncrementTargetTimeClock(handle), 0u);
    EXPECT_EQ(Model(0xB644), 0u) << "k = 3 wants the pin high";
    EXPECT_EQ(Model(0xB640) & 1u, 0u);
    OxaWriteMacRegister32(handle, 0x0000, Model(0x0000) | 0x40000u);
    ASSERT_EQ(OxaTimesyncIncrementTargetTimeClock(handle), 0u);
    EXPECT_EQ(Model(0xB644), 3000u);
    EXPECT_EQ(Model(0xB640) & 1u, 1u);
    // The model toggles the pin once when the running time reaches it.
    OxaWriteMacRegister32(handle, 0x003C, 0x100);
    OxaWriteMacRegister32(handle, 0xB608, 0x01000001u);  // 1 a 16 ns period
    OxaDelayMicroseconds(20);
    u32 ctrl = 0;
    OxaReadMacRegister32(handle, 0x0000, &ctrl);
    EXPECT_EQ(ctrl & 0x40000u, 0u) << "toggled low";
    EXPECT_EQ(Model(0xB640) & 1u, 0u);
    handle->TimesyncParams.SdpDelay = 0;
    EXPECT_EQ(OxaTimesyncIncrementTargetTimeClock(handle), kInvalidParameter);
}

// ---- Packet buffer and descriptor caches ----

TEST_F(Module0Offload, PacketBufferSizesRangesAndAccessByGeneration) {
    Start(0x105E);
    OXA_ADAPTER_HANDLE handle = Running(FALSE);
    // The mapped buffer: PBA's two shares, window round trips, the bound.
    const u32 size = OxaGetFifoSize(handle);
    EXPECT_EQ(size, 48u * 1024);
    u32 first = 0;
    u32 end = 0;
    ASSERT_EQ(OxaGetFifoRange(handle, 0, &first, &end), 0u);
    const u32 rxKb = Model(0x1000) & 0xFFFF;
    EXPECT_EQ(end, rxKb * 256);
    ASSERT_EQ(OxaGetFifoRange(handle, 1, &first, &end), 0u);
    EXPECT_EQ(first, rxKb * 256);
    EXPECT_EQ(end, size / 4);
    ASSERT_EQ(OxaWriteFifo32(handle, 100, 0xA5A5F00Du), 0u);
    EXPECT_EQ(Model(0x10000 + 400), 0xA5A5F00Du);
    u32 value = 0;
    ASSERT_EQ(OxaReadFifo32(handle, 100, &value), 0u);
    EXPECT_EQ(value, 0xA5A5F00Du);
    EXPECT_EQ(OxaReadFifo32(handle, size / 4, &value), kInvalidParameter);
    EXPECT_EQ(OxaWriteFifo32(handle, size / 4, 1), kInvalidParameter);
    // The partition now finds the size: receive all but 8 KB.
    ASSERT_EQ(_OxaVaroPartitionFifo(handle, 2), 0u);
    EXPECT_EQ(Model(0x1000), 8u << 16 | 40u);

    // The zqn's page: a write to dword 5 keeps dwords 4, 6 and 7 of its block.
    AsType(handle, OXA_VARO_MAC_ZQN);
    for (u32 i = 0; i < 4; ++i) {
        SetModel(0x10000 + 0x10 + 4 * i, 0x1000 + i);
    }
    ASSERT_EQ(OxaWriteFifo32(handle, 1024 + 5, 0xBEEF), 0u);
    EXPECT_EQ(Model(0x3400), 1u);
    EXPECT_EQ(Model(0x10010), 0x1000u);
    EXPECT_EQ(Model(0x10014), 0xBEEFu);
    EXPECT_EQ(Model(0x10018), 0x1002u);
    EXPECT_EQ(Model(0x1001C), 0x1003u);
    ASSERT_EQ(OxaReadFifo32(handle, 1024 + 5, &value), 0u);
    EXPECT_EQ(value, 0xBEEFu);

    // The zqp: 32 KB receive, 20 KB transmit, no third buffer.
    AsType(handle, OXA_VARO_MAC_ZQP);
    SetModel(0x2404, 0x20);
    SetModel(0x3404, 0x14);
    SetModel(0x3004, 0);
    EXPECT_EQ(OxaGetFifoSize(handle), 52u * 1024);
    ASSERT_EQ(OxaGetFifoRange(handle, 1, &first, &end), 0u);
    EXPECT_EQ(first, 8192u);
    EXPECT_EQ(end, 13312u);
    ASSERT_EQ(OxaGetFifoRange(handle, 2, &first, &end), 0u);
    EXPECT_EQ(first, end);
    ASSERT_EQ(OxaWriteFifo32(handle, 8192 + 6, 0x77), 0u);
    EXPECT_EQ(Model(0x3100), 0x80000000u | 0x80000u | 0x10u) << "transmit region, block 1";
    EXPECT_EQ(Model(0x3118), 0x77u);
    EXPECT_EQ(OxaWriteFifo32(handle, 13312, 1), kInvalidParameter);

    // The zqu: receive code 0 (36 KB), the transmit region from dword 9216.
    AsType(handle, OXA_VARO_MAC_ZQU);
    SetModel(0x2404, 0);
    SetModel(0x3404, 0);
    EXPECT_EQ(OxaGetFifoSize(handle), 56u * 1024);
    ASSERT_EQ(OxaReadFifo32(handle, 9215, &value), 0u);
    EXPECT_EQ(Model(0x3100) & 0x40180000u, 0x40000000u) << "receive region";
    ASSERT_EQ(OxaReadFifo32(handle, 9216, &value), 0u);
    EXPECT_EQ(Model(0x3100) & 0x40180000u, 0x40080000u) << "transmit region";
    EXPECT_EQ(OxaReadFifo32(handle, 56 * 256, &value), kInvalidParameter);
    SetModel(0x5B30, 0x4 | 0x100);
    ASSERT_EQ(OxaGetFifoRange(handle, 4, &first, &end), 0u);
    EXPECT_EQ(end, 0x9200u);

    // The descriptor cache: 2 receive and 4 transmit queues.
    OXA_VARO_ADAPTER_INTERFACE* varo = OXA_VARO_INTERFACE(handle);
    const u32 tx = varo->TxQueueCount;
    const u32 rx = varo->RxQueueCount;
    varo->TxQueueCount = 4;
    varo->RxQueueCount = 2;
    EXPECT_EQ(OxaGetDescriptorCacheSize(handle), 2048u);
    ASSERT_EQ(OxaGetDescriptorCacheRange(handle, 1, &first, &end), 0u);
    EXPECT_EQ(first, 128u);
    EXPECT_EQ(end, 512u);
    SetModel(0x7000 + 4 * 2, 0xCAC4E);
    ASSERT_EQ(OxaReadDescriptorCache32(handle, 130, &value), 0u);
    EXPECT_EQ(value, 0xCAC4Eu);
    EXPECT_EQ(Model(0x35FC) & 0x3u, 0u);
    EXPECT_EQ(OxaReadDescriptorCache32(handle, 512, &value), kInvalidParameter);
    varo->TxQueueCount = tx;
    varo->RxQueueCount = rx;
    AsType(handle, OXA_VARO_MAC_ZQJ);
}

// ---- SR-IOV on the physical function ----

class Module0Sriov : public Module0Offload {
protected:
    // The zqj port at 03:00.0 with an SR-IOV capability (run as a zqp),
    // and a zqp at 04:00.0 whose VF bases are set (a parent to describe).
    void StartHost(const std::function<void(simhost::DeviceSpec&)>& editZqp = {}) {
        simhost::HostSpec setup = oxatest::DriverHost();
        simhost::DeviceSpec port;
        port.slot = kSlot;
        port.device = 0x105E;
        simhost::ExtendedCapabilitySpec iov;
        iov.id = 0x10;
        iov.length = 0x40;
        iov.offset = 0x160;
        port.extendedCapabilities = {iov};
        simhost::DeviceSpec zqp;
        zqp.slot = "0000:04:00.0";
        zqp.device = 0x10C9;
        zqp.extendedCapabilities = {iov};
        zqp.configBytes = {{0x184, {0x00, 0x00, 0x00, 0xD0}}, {0x190, {0x00, 0x00, 0x00, 0xD1}}};
        if (editZqp) {
            editZqp(zqp);
        }
        setup.devices = {port, zqp};
        MakeHost(setup);
        ASSERT_EQ(oxatest::ReconnectCore(), 0u);
    }
    u32 Config(OXA_ADAPTER_HANDLE handle, u32 dword) {
        const _OXA_LOCATION_WORDS w = OxaLocationWords(&handle->Location);
        u32 value = 0;
        EXPECT_EQ(OxaReadPciExConfig32(w.Word[0], w.Word[1], w.Word[2], w.Word[3], dword, &value), 0u);
        return value;
    }
    void SetConfig(OXA_ADAPTER_HANDLE handle, u32 dword, u32 value) {
        const _OXA_LOCATION_WORDS w = OxaLocationWords(&handle->Location);
        EXPECT_EQ(OxaWritePciExConfig32(w.Word[0], w.Word[1], w.Word[2], w.Word[3], dword, value), 0u);
    }
};

// The zqp's own receive SA table: an association added, looked up and
// deleted, and one the table does not hold.
TEST_F(Module0Sriov, AZqpReceiveTableAddsAndDeletesAnAssociation) {
    StartHost();
    const char* const zqpSlot = "0000:04:00.0";
    auto reg = [&](u32 offset) {
        u32 value = 0;
        EXPECT_TRUE(simhost::ReadRegister(host_, zqpSlot, 0, offset, 4, &value));
        return value;
    };
    auto setReg = [&](u32 offset, u32 value) {
        EXPECT_TRUE(simhost::WriteRegister(host_, zqpSlot, 0, offset, 4, value));
    };
    OXA_ADAPTER_HANDLE handle = NULL;
    ASSERT_EQ(OxaInitializeAdapter(OxaMakeLocationWord(0, 4, 0, 0), 0, 0, 0, NULL, &handle, OXA_INIT_DIAGNOSTICS), 0u);
    ASSERT_EQ(handle->MacType, static_cast<u32>(OXA_VARO_MAC_ZQP));
    EXPECT_EQ(_OxaGetUsedIpSecSaCount(handle), 0u);
    _OXA_IPSEC_PARAMS params;
    memset(&params, 0, sizeof(params));
    params.Enable[0] = 1;
    ASSERT_EQ(OxaSetIpSecParams(handle, &params), 0u);
    u8* table = static_cast<u8*>(handle->IpSecParams.SaTable);
    ASSERT_NE(table, nullptr);
    memset(table, 0, 2 * OXA_IPSEC_SA_BYTES);
    const u32 key[4] = {0x11111111u, 0x22222222u, 0x33333333u, 0x44444444u};
    const u32 salt = 0x5A5A0001u;
    const u32 spi = 0x01020304u;
    const u32 address[4] = {0x0A000001u, 0, 0, 0};
    const u32 mode = 2;
    auto fillRow = [&]() {
        memcpy(table + OXA_IPSEC_SA_KEY, key, sizeof(key));
        memcpy(table + OXA_IPSEC_SA_SALT, &salt, 4);
        memcpy(table + OXA_IPSEC_SA_ADDRESS, address, sizeof(address));
        memcpy(table + OXA_IPSEC_SA_SPI, &spi, 4);
        memcpy(table + OXA_IPSEC_SA_MODE, &mode, 4);
        table[OXA_IPSEC_SA_ADDRESS_KIND] = 1;
    };
    fillRow();
    ASSERT_EQ(_OxaVaroSetupIpSecOffload(handle, 0, 1), 0u);
    EXPECT_EQ(_OxaGetUsedIpSecSaCount(handle), 1u);
    EXPECT_EQ((reg(0xB408) >> 8) & 0x1FFu, 1u);
    // Entry 0 loaded back holds the association.
    setReg(0xB400, 0x80000000u);
    EXPECT_EQ(reg(0xB404), salt);
    EXPECT_EQ(reg(0xB40C), 0x04030201u) << "the SPI byte-swapped";
    EXPECT_EQ(reg(0xB420), 0x0100000Au);
    EXPECT_EQ(reg(0xB410), key[0]);
    EXPECT_EQ(reg(0xB408) & 0x400000FFu, 0x40000000u | 0x10u | 0x8u | 0x4u);
    EXPECT_EQ(reg(0xB400), 0u) << "the read request does not stay";
    // What the transmit SA holds names the association to delete: another
    // salt there matches nothing, and the receive table is left.
    const u32 txSalt = reg(0xB454);
    u32 txKey[4];
    for (u32 i = 0; i < 4; ++i) {
        txKey[i] = reg(0xB460 + 4 * i);
    }
    setReg(0xB454, txSalt + 1);
    table[OXA_IPSEC_SA_DELETE] = 1;
    EXPECT_EQ(_OxaVaroSetupIpSecOffload(handle, 0, 1), kInvalidParameter);
    EXPECT_EQ(_OxaGetUsedIpSecSaCount(handle), 1u);
    // The transmit SA holding it again: found and freed.
    setReg(0xB454, txSalt);
    for (u32 i = 0; i < 4; ++i) {
        setReg(0xB460 + 4 * i, txKey[i]);
    }
    fillRow();
    ASSERT_EQ(_OxaVaroSetupIpSecOffload(handle, 0, 1), 0u);
    EXPECT_EQ(_OxaGetUsedIpSecSaCount(handle), 0u);
    EXPECT_EQ(reg(0xB408) & 0x40000000u, 0u);
    // Nothing left to delete: 1.
    setReg(0xB454, txSalt);
    for (u32 i = 0; i < 4; ++i) {
        setReg(0xB460 + 4 * i, txKey[i]);
    }
    fillRow();
    EXPECT_EQ(_OxaVaroSetupIpSecOffload(handle, 0, 1), kInvalidParameter);
    EXPECT_EQ(_OxaGetUsedIpSecSaCount(handle), 0u);
    EXPECT_EQ(OxaReleaseAdapter(handle), 0u);
}

// The zqp's busy bit held by the knob: every wait ends in "Timeout Error",
// and no entry is added.
TEST_F(Module0Sriov, AStuckZqpSaEngineTimesOut) {
    StartHost([](simhost::DeviceSpec& zqp) { zqp.gigabitFaults.ipsecBusyStuck = true; });
    OXA_ADAPTER_HANDLE handle = NULL;
    ASSERT_EQ(OxaInitializeAdapter(OxaMakeLocationWord(0, 4, 0, 0), 0, 0, 0, NULL, &handle, OXA_INIT_DIAGNOSTICS), 0u);
    ASSERT_EQ(_OxaSetupIpSecDefaults(handle), 0u);
    const u64 before = simhost::ClockNs();
    EXPECT_EQ(_OxaVaroSetupIpSecOffload(handle, 0, 1), kTimeout);
    const u64 waited = simhost::ClockNs() - before;
    EXPECT_GE(waited, 900000000ull);
    EXPECT_LE(waited, 2000000000ull);
    EXPECT_EQ(_OxaGetUsedIpSecSaCount(handle), 0u);
    EXPECT_EQ(OxaReleaseAdapter(handle), 0u);
}

TEST_F(Module0Sriov, EnableAgainMoreTooManyAndDisableTwice) {
    StartHost();
    OXA_ADAPTER_HANDLE handle = Running(FALSE);
    AsType(handle, OXA_VARO_MAC_ZQP);
    const u32 bar1 = Config(handle, 5);
    ASSERT_NE(bar1, 0u);
    u8 mac[6] = {0};
    ASSERT_EQ(OxaReadAdapterMacAddress(handle, mac), 0u);
    const u32 units = _OxaVaroGetEepromFlashSize(handle) / 0x10000;
    EXPECT_EQ(OxaGetNoOfVfsSupported(handle), units < 7 ? units : 7u);

    ASSERT_EQ(OxaEnableVirtualDevices(handle, 2, 1), 0u);
    EXPECT_EQ(Config(handle, 0x5A) & 0x19u, 0x19u);
    EXPECT_EQ(Config(handle, 0x5C), 2u);
    EXPECT_EQ(Config(handle, 0x61), bar1);
    EXPECT_EQ(Config(handle, 0x64), bar1 + 2 * 0x4000);
    EXPECT_EQ(Config(handle, 5), 0u) << "the PF's flash window is the VFs' now";
    EXPECT_EQ(Model(0x5818) & 0x7u, 3u);
    EXPECT_NE(Model(0x5B00) & 1u, 0u);
    EXPECT_NE(Model(0x0018) & 0x4000u, 0u);
    for (u32 i = 0; i < 8; ++i) {
        u8 derived[6];
        memcpy(derived, mac, 6);
        derived[2] = static_cast<u8>(derived[2] + i);
        u32 low = 0;
        memcpy(&low, derived, 4);
        EXPECT_EQ(Model(0x5400 + 8 * i), low) << i;
        EXPECT_EQ(Model(0x5440 + 8 * i), low) << i;
        EXPECT_NE(Model(0x5404 + 8 * i) & (1u << (18 + i)), 0u) << i;
        EXPECT_NE(Model(0x5444 + 8 * i) & (1u << (18 + i)), 0u) << i;
    }
    u32 count = 0;
    ASSERT_EQ(OxaGetVfDeviceCount(handle, &count), 0u);
    EXPECT_EQ(count, 2u);
    // The same count again: the addresses rewritten, the capability left.
    SetModel(0x5400 + 8, 0);
    SetConfig(handle, 0x64, 0x1234000);
    ASSERT_EQ(OxaEnableVirtualDevices(handle, 2, 1), 0u);
    EXPECT_NE(Model(0x5400 + 8), 0u);
    EXPECT_EQ(Config(handle, 0x64), 0x1234000u);
    // Four: the windows stay in the PF's range (VF base 0, not the PF's
    // second base address, which reads 0 now).
    ASSERT_EQ(OxaEnableVirtualDevices(handle, 4, 1), 0u);
    EXPECT_EQ(Config(handle, 0x5C), 4u);
    EXPECT_EQ(Config(handle, 0x61), bar1);
    EXPECT_EQ(Config(handle, 0x64), bar1 + 4 * 0x4000);
    // More than the controller offers: refused, nothing changed.
    EXPECT_EQ(OxaEnableVirtualDevices(handle, 8, 1), kInvalidParameter);
    EXPECT_EQ(Config(handle, 0x5C), 4u);

    // The scan: the count with "Not enough space" and no array; a short
    // array gets no more than it holds.
    count = 0;
    EXPECT_EQ(OxaScanForEnabledVirtualDevices(handle, NULL, &count), 0xC86A0002u);
    EXPECT_EQ(count, 4u);
    OXA_DEVICE_LOCATION list[4];
    memset(list, 0xEE, sizeof(list));
    count = 2;
    EXPECT_EQ(OxaScanForEnabledVirtualDevices(handle, list, &count), 0xC86A0002u);
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(list[2].Marker, 0xEEEEEEEEu) << "beyond the caller's room";
    count = 4;
    ASSERT_EQ(OxaScanForEnabledVirtualDevices(handle, list, &count), 0u);
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_EQ(list[i].Bus, 3u);
        EXPECT_EQ(list[i].DeviceFunction, 16u + 2 * i);
        EXPECT_EQ(list[i].Marker, OXA_DEVICE_MARKER);
        EXPECT_EQ(list[i].ParentWord, OxaLocationWords(&handle->Location).Word[0]);
        EXPECT_EQ(list[i].ModuleNumber, 0u);
        EXPECT_EQ(list[i].IsVirtual, 1u);
        EXPECT_EQ(_OxaVaroGetVfNumber(&list[i]), i);
        EXPECT_TRUE(OxaModuleIsSupportedDevice(&list[i], 0));
    }
    // A VF of this (non-zqp) parent: DeviceId 0, "Invalid PCI Slot".
    const _OXA_LOCATION_WORDS vf = OxaLocationWords(&list[3]);
    OXA_DEVICE record;
    memset(&record, 0x11, sizeof(record));
    EXPECT_EQ(OxaGetDeviceInformation(vf.Word[0], vf.Word[1], vf.Word[2], vf.Word[3], &record), 0xC86A4002u);
    const u32 deviceId = record.DeviceId;
    EXPECT_EQ(deviceId, 0u);
    // Marked by module 3, it is not module 0's.
    OXA_DEVICE_LOCATION other = list[3];
    other.ModuleNumber = 3;
    EXPECT_FALSE(OxaModuleIsSupportedDevice(&other, 0));

    // Disable: the PF's range back, NumVFs 0.
    ASSERT_EQ(OxaEnableVirtualDevices(handle, 0, 0), 0u);
    EXPECT_EQ(Config(handle, 0x5A) & 1u, 0u);
    EXPECT_EQ(Config(handle, 0x5C), 0u);
    EXPECT_EQ(Config(handle, 5), bar1);
    // Again, with VF base 0 no longer the PF's range: the BAR stays.
    SetConfig(handle, 0x61, 0);
    ASSERT_EQ(OxaEnableVirtualDevices(handle, 0, 0), 0u);
    EXPECT_EQ(Config(handle, 5), bar1);
    // Off the zqp the slots are empty.
    AsType(handle, OXA_VARO_MAC_ZQJ);
    EXPECT_EQ(OxaGetNoOfVfsSupported(handle), 0u);
}

TEST_F(Module0Sriov, AVirtualFunctionOfAZqpIsDescribedFromItsParent) {
    StartHost();
    OXA_DEVICE_LOCATION location;
    memset(&location, 0, sizeof(location));
    location.Bus = 4;
    location.DeviceFunction = 16 + 2 * 3;  // VF 3
    location.Marker = OXA_DEVICE_MARKER;
    location.ParentWord = 0x0004;  // bus 4, device 0, function 0
    location.IsVirtual = 1;
    const _OXA_LOCATION_WORDS w = OxaLocationWords(&location);
    OXA_DEVICE record;
    memset(&record, 0, sizeof(record));
    ASSERT_EQ(OxaGetDeviceInformation(w.Word[0], w.Word[1], w.Word[2], w.Word[3], &record), 0u);
    // The record is packed: its fields are copied out before comparing.
    const u32 deviceId = record.DeviceId;
    const u32 vendorId = record.VendorId;
    const u32 baseClass = record.BaseClass;
    const u32 resources = record.ResourceCount;
    const u32 type = record.Resources[0].Type;
    const u64 registers = record.Resources[0].Base;
    const u64 msix = record.Resources[1].Base;
    EXPECT_EQ(deviceId, 0x10CAu);
    EXPECT_EQ(vendorId, 0x8086u);
    EXPECT_EQ(baseClass, 2u);
    EXPECT_EQ(resources, 2u);
    EXPECT_EQ(type, 2u);
    EXPECT_EQ(registers, 0xD0000000ull + 0xC000);
    EXPECT_EQ(msix, 0xD1000000ull + 0x18000);
    EXPECT_EQ(memcmp(&record.Location, &location, sizeof(location)), 0);
    // Nothing decodes the VF's address (the bases were set by hand, VF
    // enable is clear): without a register window it cannot be opened.
    OXA_ADAPTER_HANDLE handle = NULL;
    EXPECT_EQ(OxaInitializeAdapter(w.Word[0], w.Word[1], w.Word[2], w.Word[3], NULL, &handle, 0), kInitFailed);
    EXPECT_EQ(handle, nullptr);
}

// The PF's mail to and from its VFs, against the zqp model's mailbox with
// its VF stand-in (which acknowledges what the PF sends and sends nothing).
TEST_F(Module0Sriov, PfMailGoesToTheVfBufferAndAReceiveTimesOut) {
    StartHost();
    const char* const zqpSlot = "0000:04:00.0";
    OXA_ADAPTER_HANDLE handle = NULL;
    ASSERT_EQ(OxaInitializeAdapter(OxaMakeLocationWord(0, 4, 0, 0), 0, 0, 0, NULL, &handle, OXA_INIT_DIAGNOSTICS), 0u);
    struct {
        u16 VfIndex;
        u16 Length;
        u32 Words[4];
    } mail = {1, 3, {0x11111111u, 0x22222222u, 0x33333333u, 0}};
    ASSERT_EQ(OxaSendVirtualMail(handle, &mail), 0u);
    auto pfRegister = [&](u32 offset) {
        u32 value = 0;
        EXPECT_TRUE(simhost::ReadRegister(host_, zqpSlot, 0, offset, 4, &value));
        return value;
    };
    for (u32 i = 0; i < 3; ++i) {
        EXPECT_EQ(pfRegister(0x0800 + 64 + 4 * i), mail.Words[i]) << i;
    }
    EXPECT_EQ(pfRegister(0x0800 + 4 * 0), 0u) << "VF 0's buffer is not touched";
    EXPECT_NE(pfRegister(0x0C80) & (0x10000u << 1), 0u) << "the VF acknowledged";
    // More words than a buffer holds: refused by the shared code.
    struct {
        u16 VfIndex;
        u16 Length;
        u32 Words[17];
    } big = {1, 17, {}};
    EXPECT_EQ(OxaSendVirtualMail(handle, &big), kTimeout);

    // Nothing from VF 3: "Timeout Error" after about a second.
    simhost::HostState before;
    ASSERT_TRUE(simhost::ReadState(host_, &before));
    mail.VfIndex = 3;
    memset(mail.Words, 0xAB, sizeof(mail.Words));
    EXPECT_EQ(OxaReceiveVirtualMail(handle, &mail), kTimeout);
    simhost::HostState after;
    ASSERT_TRUE(simhost::ReadState(host_, &after));
    const u64 waited = after.clockNs - before.clockNs;
    EXPECT_GE(waited, 1000000000ull);
    EXPECT_LT(waited, 1500000000ull);
    EXPECT_EQ(mail.Words[0], 0xABABABABu) << "no words taken";
    EXPECT_EQ(OxaReleaseAdapter(handle), 0u);
}

// A VF index past the PF's eight mailboxes names no mailbox: refused at
// once, with no register of the PF written.
TEST_F(Module0Sriov, PfMailToAVfWithoutAMailboxIsRefused) {
    StartHost();
    OXA_ADAPTER_HANDLE handle = NULL;
    ASSERT_EQ(OxaInitializeAdapter(OxaMakeLocationWord(0, 4, 0, 0), 0, 0, 0, NULL, &handle, OXA_INIT_DIAGNOSTICS), 0u);
    for (const u16 index : {8, 40, 0xFFFF}) {
        SCOPED_TRACE(index);
        struct {
            u16 VfIndex;
            u16 Length;
            u32 Words[2];
        } mail = {index, 2, {0x11111111u, 0x22222222u}};
        simhost::ClearTrace(host_);
        simhost::HostState before;
        ASSERT_TRUE(simhost::ReadState(host_, &before));
        EXPECT_EQ(OxaSendVirtualMail(handle, &mail), OXA_INVALID_PARAMETER);
        EXPECT_EQ(OxaReceiveVirtualMail(handle, &mail), OXA_INVALID_PARAMETER);
        simhost::HostState after;
        ASSERT_TRUE(simhost::ReadState(host_, &after));
        EXPECT_EQ(after.clockNs, before.clockNs);
        EXPECT_TRUE(oxatest::TraceLines(host_, "ioctl 0x801/21").empty());
        EXPECT_EQ(mail.Words[0], 0x11111111u);
    }
    EXPECT_EQ(OxaReleaseAdapter(handle), 0u);
}

}  // namespace
