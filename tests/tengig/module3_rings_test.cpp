// Module 3's rings on simulated 10-gigabit ports, through the public
// adapter calls: what a start builds into the queue registers and DMA
// memory, what the release gives back, the queue operations' edge cases,
// the descriptors the send paths leave in the rings, preloaded and blast
// frames, and the refusals that keep the paths off a queue without a ring,
// off memory past a buffer and off records past the queue count.
#include "access/src/hwbus_i.h"
#include "adapters/module3/mika_i.h"

#include "tests/support/tracefold.h"
#include "tests/tengig/tengig_host.h"

#include <algorithm>

namespace {

using tgtest::Function;
using tgtest::Image;

constexpr u32 kBuffer = 4096;  // the largest contiguous DMA block here

class Module3Rings : public tgtest::OnePortTest {
protected:
    // A port opened for the queues and started.
    OXA_ADAPTER_HANDLE StartedPort(u16 deviceId, u8 revision = 1) {
        OXA_ADAPTER_HANDLE handle = OpenPort(deviceId, 0xFF000000u, revision);
        if (handle != NULL) {
            EXPECT_EQ(OxaStartAdapter(handle), 0u);
        }
        simhost::ClearTrace(host_);
        return handle;
    }
    static u32 Reg(OXA_ADAPTER_HANDLE handle, u32 offset) {
        u32 value = 0;
        EXPECT_EQ(OxaReadMacRegister32(handle, offset, &value), 0u) << std::hex << offset;
        return value;
    }
    static OXA_MIKA_TX_QUEUE Tx(OXA_ADAPTER_HANDLE handle, u32 queue) {
        OXA_MIKA_TX_QUEUE record;
        memset(&record, 0, sizeof(record));
        EXPECT_EQ(OxaGetTxControlStructureForQueue(handle, queue, &record), 0u);
        return record;
    }
    static OXA_MIKA_RX_QUEUE Rx(OXA_ADAPTER_HANDLE handle, u32 queue) {
        OXA_MIKA_RX_QUEUE record;
        memset(&record, 0, sizeof(record));
        EXPECT_EQ(OxaGetRxControlStructureForQueue(handle, queue, &record), 0u);
        return record;
    }
    // Descriptor `index` of a ring as it stands in DMA memory.
    static OXA_MIKA_DESCRIPTOR Ring(OXA_UPTR ring, u32 index) {
        OXA_MIKA_DESCRIPTOR d;
        OxaKtoUMemcpy(&d, ring + index * 16, sizeof(d));
        return d;
    }
    static u64 Physical(const OXA_MIKA_DESCRIPTOR& d, u32 word = 0) {
        return (static_cast<u64>(d.d[word + 1]) << 32) | d.d[word];
    }
    static std::vector<u8> Frame(u32 length, u8 seed = 1) {
        std::vector<u8> frame(length);
        for (u32 i = 0; i < length; ++i) {
            frame[i] = static_cast<u8>(seed + i * 7);
        }
        return frame;
    }
    // The pool buffer a transmit descriptor of `queue` carries.
    static std::vector<u8> PoolBytes(OXA_ADAPTER_HANDLE handle, const OXA_MIKA_TX_QUEUE& record, u32 index,
                                     u32 length) {
        std::vector<u8> bytes(length);
        const u32 entry = record.BufferIndexes[index];
        EXPECT_LT(entry, handle->TransmitPool.Count);
        if (entry < handle->TransmitPool.Count) {
            OxaKtoUMemcpy(bytes.data(), handle->TransmitPool.Entries[entry].KernelAddress, length);
        }
        return bytes;
    }
    size_t DmaBlocks() const { return State().dmaBlocks.size(); }

    // Opened for the queues, started, both units on, as the diagnostics
    // have a port before they send; `edit` changes the host first.
    OXA_ADAPTER_HANDLE Running(u16 deviceId, u8 revision = 1,
                               const std::function<void(simhost::HostSpec&)>& edit = nullptr) {
        OXA_ADAPTER_HANDLE handle = OpenPort(deviceId, 0xFF000000u, revision, edit);
        if (handle != NULL) {
            EXPECT_EQ(OxaStartAdapter(handle), 0u);
            EXPECT_EQ(OxaSetTransmitUnit(handle, 1), 0u);
            EXPECT_EQ(OxaSetReceiveUnit(handle, 1), 0u);
        }
        simhost::ClearTrace(host_);
        return handle;
    }
    // MAC loopback by its register (0x04240 bit 15).
    static void MacLoopback(OXA_ADAPTER_HANDLE handle, bool on) {
        const u32 hlreg0 = Reg(handle, 0x4240);
        ASSERT_EQ(OxaWriteMacRegister32(handle, 0x4240, on ? (hlreg0 | 0x8000u) : (hlreg0 & ~0x8000u)), 0u);
    }
    static std::vector<u8> OwnFrame(OXA_ADAPTER_HANDLE handle, u32 length, u8 seed) {
        return oxatest::OwnAddressFrame(handle, length, seed);
    }
    static std::vector<u8> Received(OXA_ADAPTER_HANDLE handle, u32* flags = NULL, OXA_STATUS* status = NULL) {
        return oxatest::ReceivedFrame(handle, flags, status);
    }
    // The transmit engine's lines of the trace ("tx queue=...").
    std::vector<std::string> Sent() {
        std::vector<std::string> lines;
        for (const std::string& line : oxatest::UnfoldedTraceLines(host_)) {
            const size_t at = line.find(" tx queue=");
            if (at != std::string::npos) {
                lines.push_back(line.substr(at + 1));
            }
        }
        return lines;
    }
};

// The rings a start builds on each generation, and a release (which on a
// port opened for the queues stops, resets and starts it again) that gives
// every DMA block back.
TEST_F(Module3Rings, StartBuildsEveryRingAndReleaseGivesThemBack) {
    const struct {
        u16 device;
        u32 txQueues;
        u32 rxQueues;
        u32 pool;
        bool vmolr;
    } cases[] = {{0x10FB, 128, 128, 128, true}, {0x10C6, 32, 64, 64, false}, {0x1512, 128, 128, 128, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.device);
        OXA_ADAPTER_HANDLE handle = OpenPort(c.device);
        ASSERT_NE(handle, nullptr);
        const size_t opened = DmaBlocks();  // the core's own
        ASSERT_EQ(OxaStartAdapter(handle), 0u);
        EXPECT_EQ(OxaGetTxQueueCount(handle), c.txQueues);
        EXPECT_EQ(OxaGetRxQueueCount(handle), c.rxQueues);
        EXPECT_EQ(handle->TransmitPool.Count, c.pool);
        EXPECT_EQ(handle->TransmitPool.BufferSize, kBuffer);
        for (u32 q = 0; q < c.txQueues; ++q) {
            const OXA_MIKA_TX_QUEUE tx = Tx(handle, q);
            ASSERT_EQ(Reg(handle, 0x6008 + 0x40 * q), q == 0 ? 512u : 128u) << q;
            ASSERT_EQ(Reg(handle, 0x6000 + 0x40 * q), tx.RingPhysicalLow) << q;
            ASSERT_EQ(tx.TailRegister, 0x6018 + 0x40 * q);
            ASSERT_NE(tx.WriteBack, 0u);
        }
        const OXA_MIKA_RX_QUEUE rx = Rx(handle, 0);
        EXPECT_EQ(rx.DescriptorCount, 64u);
        EXPECT_EQ(rx.BufferCount, 64u);
        EXPECT_EQ(Reg(handle, 0x1008), 1024u);
        EXPECT_EQ(Reg(handle, 0x1018), 63u);
        EXPECT_NE(Reg(handle, 0x1028) & 0x02000000u, 0u) << "receive queue 0 enabled";
        for (u32 i = 0; i < rx.DescriptorCount; ++i) {
            const OXA_MIKA_DESCRIPTOR d = Ring(rx.Ring, i);
            ASSERT_EQ(Physical(d), rx.BufferPhysical[i]) << i;
            ASSERT_EQ(d.d[2] | d.d[3], 0u) << "legacy image " << i;
        }
        EXPECT_EQ(Reg(handle, 0x2100) & 0x3Fu, 4u) << "SRRCTL: 4 KB buffers";
        EXPECT_EQ(Reg(handle, 0x5080) & 0x702u, 0x702u);
        EXPECT_EQ((Reg(handle, 0xF000) & 0x19000000u) == 0x19000000u, c.vmolr);
        EXPECT_EQ(Reg(handle, 0x4268) >> 16, kBuffer + 4);
        EXPECT_EQ(Reg(handle, 0x4240) & 0x404u, 0x404u);
        // Every transmit ring, write-back word and pool buffer, and the
        // receive ring with its buffers.
        EXPECT_EQ(DmaBlocks() - opened, 2 * c.txQueues + c.pool + 1 + 64);
        ASSERT_EQ(OxaReleaseAdapter(handle), 0u);
        EXPECT_EQ(DmaBlocks(), 0u) << "the release, with its reset and start, gives every block back";
        oxatest::ReleaseAdapters();
        CoreHostTest::TearDown();
        CoreHostTest::SetUp();
    }
}

// The boot utility's open allocates nothing; its reset (queue 0 selected
// on both sides) builds rings, which the release gives back.
TEST_F(Module3Rings, AResetOfABootUtilityPortBuildsRingsThatTheReleaseFrees) {
    OXA_ADAPTER_HANDLE handle = OpenPort(0x10F8, 0x68000000u);
    ASSERT_NE(handle, nullptr);
    const size_t opened = DmaBlocks();  // the core's own
    ASSERT_EQ(OxaResetAdapter(handle), 0u);
    EXPECT_EQ(Reg(handle, 0x6008), 512u) << "transmit queue 0 set up by its selection";
    EXPECT_EQ(Reg(handle, 0x1008), 1024u) << "receive queue 0 set up by its selection";
    EXPECT_GT(DmaBlocks(), opened);
    ASSERT_EQ(OxaReleaseAdapter(handle), 0u);
    EXPECT_EQ(DmaBlocks(), 0u);
}

// The queue operations' edge cases on one started zrn port, in order.
TEST_F(Module3Rings, QueueOperationsEdgeCases) {
    OXA_ADAPTER_HANDLE handle = StartedPort(0x10FB);
    ASSERT_NE(handle, nullptr);
    // A request of 20: 24 descriptors on every queue and a pool of 20.
    ASSERT_EQ(OxaFreeTransmitResources(handle), 0u);
    ASSERT_EQ(OxaAllocateTransmitResources(handle, 20, 0), 0u);
    EXPECT_EQ(handle->TransmitPool.Count, 20u);
    for (u32 q : {0u, 1u, 127u}) {
        EXPECT_EQ(Tx(handle, q).DescriptorCount, 24u) << q;
    }
    // Receive queue 3: 8 descriptors with their buffers on first use, then
    // left as it is.
    ASSERT_EQ(OxaSetCurrentRxQueue(handle, 3), 0u);
    const OXA_MIKA_RX_QUEUE three = Rx(handle, 3);
    EXPECT_EQ(three.DescriptorCount, 8u);
    EXPECT_EQ(three.BufferCount, 8u);
    EXPECT_EQ(Reg(handle, 0x10C8), 128u);
    EXPECT_EQ(Reg(handle, 0x10D8), 7u);
    simhost::ClearTrace(host_);
    ASSERT_EQ(OxaSetCurrentRxQueue(handle, 3), 0u);
    EXPECT_EQ(Rx(handle, 3).Ring, three.Ring);
    EXPECT_TRUE(oxatest::TraceLines(host_, "ioctl 0x801/21 ").empty()) << "no register written";
    EXPECT_EQ(OxaSetCurrentRxQueue(handle, 128), OXA_STATUS_INVALID_HANDLE());
    EXPECT_EQ(OxaSetCurrentTxQueue(handle, 128), 1u);
    // Advanced receive rings: every allocated ring rebuilt with the buffer
    // address in both halves, and SRRCTL's type field 1.
    ASSERT_EQ(OxaSetRxDescriptorType(handle, 1), 0u);
    EXPECT_EQ(OxaSetRxDescriptorType(handle, 2), 1u);
    for (u32 q : {0u, 3u}) {
        const OXA_MIKA_RX_QUEUE rx = Rx(handle, q);
        for (u32 i = 0; i < rx.DescriptorCount; ++i) {
            const OXA_MIKA_DESCRIPTOR d = Ring(rx.Ring, i);
            ASSERT_EQ(Physical(d), rx.BufferPhysical[i]);
            ASSERT_EQ(Physical(d, 2), rx.BufferPhysical[i]);
        }
        EXPECT_EQ((Reg(handle, q < 16 ? 0x2100 + 4 * q : 0x1014 + 0x40 * q) >> 25) & 3u, 1u) << q;
    }
    // Resource methods: 4 for transmit only; with it the set-up turns on
    // the head write-back.
    EXPECT_EQ(OxaSetResourceCalculationMethod(handle, 4, 0), 1u);
    EXPECT_EQ(OxaSetResourceCalculationMethod(handle, 3, 1), 1u);
    EXPECT_EQ(OxaGetSupportedResourceMethods(handle, 1), 7u);
    EXPECT_EQ(OxaGetSupportedResourceMethods(handle, 0), 3u);
    ASSERT_EQ(OxaSetResourceCalculationMethod(handle, 4, 1), 0u);
    ASSERT_EQ(OxaFreeTransmitResources(handle), 0u);
    ASSERT_EQ(OxaSetCurrentTxQueue(handle, 5), 0u);
    const OXA_MIKA_TX_QUEUE five = Tx(handle, 5);
    EXPECT_EQ(Reg(handle, 0x6038 + 0x40 * 5), five.WriteBackPhysicalLow | 1u);
    EXPECT_EQ(Reg(handle, 0x603C + 0x40 * 5), five.WriteBackPhysicalHigh);
    EXPECT_NE(Reg(handle, 0x6028 + 0x40 * 5) & 0x02000000u, 0u) << "the selected queue is enabled";
}

// The packet-buffer split: the eight registers of each side after each
// mode, with the debug line; numbers beyond the modes store or refuse.
TEST_F(Module3Rings, PacketBufferModes) {
    OXA_ADAPTER_HANDLE handle = StartedPort(0x10FB);
    ASSERT_NE(handle, nullptr);
    OXA_MIKA_ADAPTER_INTERFACE* mika = OXA_MIKA_INTERFACE(handle);
    mika->RxFifoSize = 0x80000;  // as a reset leaves it
    const struct {
        u32 number;
        u32 tx[8];
        u32 rx[8];
        const char* line;
    } cases[] = {
        {0, {0x28000, 0, 0, 0, 0, 0, 0, 0}, {0x80000, 0, 0, 0, 0, 0, 0, 0}, "Setting TX FIFO size to 160K\n"},
        {1,
         {0x5000, 0x5000, 0x5000, 0x5000, 0x5000, 0x5000, 0x5000, 0x5000},
         {0x10000, 0x10000, 0x10000, 0x10000, 0x10000, 0x10000, 0x10000, 0x10000},
         "Setting TX FIFO size to 8 buffers of 20K\n"},
        {2,
         {0xA000, 0xA000, 0xA000, 0xA000, 0, 0, 0, 0},
         {0x20000, 0x20000, 0x20000, 0x20000, 0, 0, 0, 0},
         "Setting TX FIFO size to 4 buffers of 40K\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        const std::string lines = oxatest::DebugOutput(host_, OXA_DEBUG_RESET, [&] {
            EXPECT_EQ(_OxaMikaSetNumberOfTxPB(handle, c.number), 0u);
            EXPECT_EQ(_OxaMikaSetNumberOfRxPB(handle, c.number), 0u);
        });
        EXPECT_NE(lines.find(c.line), std::string::npos) << lines;
        for (u32 n = 0; n < 8; ++n) {
            EXPECT_EQ(Reg(handle, 0xCC00 + 4 * n) & 0xFFC00u, c.tx[n]) << n;
            EXPECT_EQ(Reg(handle, 0x3C00 + 4 * n) & 0xFFC00u, c.rx[n]) << n;
        }
        u32 stored = 9;
        EXPECT_EQ(_OxaMikaGetNumberOfRxPB(handle, &stored), 0u);
        EXPECT_EQ(stored, c.number);
    }
    simhost::ClearTrace(host_);
    EXPECT_EQ(_OxaMikaSetNumberOfRxPB(handle, 3), 0u);
    EXPECT_EQ(_OxaMikaSetNumberOfTxPB(handle, 3), 1u);
    EXPECT_TRUE(oxatest::TraceLines(host_, "ioctl 0x801/21 ").empty());
    u32 rx = 0;
    u32 tx = 0;
    EXPECT_EQ(_OxaMikaGetNumberOfRxPB(handle, &rx), 0u);
    EXPECT_EQ(_OxaMikaGetNumberOfTxPB(handle, &tx), 0u);
    EXPECT_EQ(rx, 3u) << "stored";
    EXPECT_EQ(tx, 2u) << "left as it was";
}

// The descriptors the send paths write, as the ring holds them.
TEST_F(Module3Rings, SendPathsWriteTheirDescriptors) {
    OXA_ADAPTER_HANDLE handle = StartedPort(0x10FB);
    ASSERT_NE(handle, nullptr);
    const std::vector<u8> frame = Frame(100);
    // Legacy, with a VLAN tag to insert and without end of packet.
    u32 options = 0x00640004u;
    ASSERT_EQ(OxaTransmitDataOnQueue(handle, 0, frame.data(), 100, &options), 0u);
    OXA_MIKA_TX_QUEUE tx = Tx(handle, 0);
    OXA_MIKA_DESCRIPTOR d = Ring(tx.Ring, 0);
    EXPECT_EQ(d.d[2], 0x4A000000u | 100u);
    EXPECT_EQ(d.d[3], 0x00640000u);
    EXPECT_EQ(Physical(d), handle->TransmitPool.Entries[tx.BufferIndexes[0]].PhysicalAddress);
    EXPECT_EQ(PoolBytes(handle, tx, 0, 100), frame);
    EXPECT_EQ(Reg(handle, 0x6018), 1u) << "tail";
    // Advanced: the length and the payload length.
    ASSERT_EQ(OxaSetTxDescriptorType(handle, 1), 0u);
    ASSERT_EQ(OxaTransmitDataOnQueue(handle, 0, frame.data(), 60, NULL), 0u);
    d = Ring(tx.Ring, 1);
    EXPECT_EQ(d.d[2], 0x2B300000u | 60u);
    EXPECT_EQ(d.d[3], 60u << 14);
    EXPECT_EQ(Reg(handle, 0x6018), 2u);
    // A caller's descriptor goes in as given.
    OXA_MIKA_DESCRIPTOR context = {{0x11, 0x22, 0x20200000u, 0x33}};
    ASSERT_EQ(OxaTransmitDescriptorOnQueue(handle, 0, &context), 0u);
    d = Ring(tx.Ring, 2);
    EXPECT_EQ(memcmp(&d, &context, sizeof(d)), 0);
}

// Free-descriptor counts and what they let through, on queue 1 (8
// descriptors) of a port whose engine takes nothing.
TEST_F(Module3Rings, FreeDescriptorCountsGateTheSends) {
    OXA_ADAPTER_HANDLE handle = StartedPort(0x10FB);
    ASSERT_NE(handle, nullptr);
    OXA_MIKA_DESCRIPTOR withEnd = {{0, 0, 0x0B000000u, 0}};
    OXA_MIKA_DESCRIPTOR withoutEnd = {{0, 0, 0x0A000000u, 0}};
    // Head and tail: the head stays at 0, so four sends leave 3 free.
    ASSERT_EQ(OxaSetResourceCalculationMethod(handle, 2, 1), 0u);
    for (u32 i = 0; i < 4; ++i) {
        ASSERT_EQ(OxaTransmitDescriptorOnQueue(handle, 1, &withEnd), 0u) << i;
    }
    u32 free = 0;
    ASSERT_EQ(_OxaGetTransmitDescriptorCountOnQueue(handle, 1, &free), 0u);
    EXPECT_EQ(free, 3u);
    EXPECT_EQ(OxaTransmitDescriptorOnQueue(handle, 1, &withoutEnd), OXA_STATUS_RESOURCE_UNAVAILABLE());
    EXPECT_EQ(Reg(handle, 0x6058), 4u) << "nothing written";
    EXPECT_EQ(OxaTransmitDescriptorOnQueue(handle, 1, &withEnd), 0u) << "end of packet: 3 are enough";
    // Write-back walk: an empty ring counts all but one; a context
    // descriptor counts as free, a data descriptor not yet done does not.
    ASSERT_EQ(OxaSetResourceCalculationMethod(handle, 1, 1), 0u);
    ASSERT_EQ(OxaSetCurrentTxQueue(handle, 2), 0u);
    ASSERT_EQ(_OxaGetTransmitDescriptorCountOnQueue(handle, 2, &free), 0u);
    EXPECT_EQ(free, 7u);
    OXA_MIKA_DESCRIPTOR context = {{0, 0, 0x20200000u, 0}};
    ASSERT_EQ(OxaTransmitDescriptorOnQueue(handle, 2, &context), 0u);
    OXA_MIKA_TX_QUEUE* live = NULL;
    ASSERT_EQ(_OxaMikaGetTxControlPointer(handle, &live), 0u);
    ASSERT_EQ(live, &OXA_MIKA_INTERFACE(handle)->TxQueues[2]);
    live->NextDescriptor = 0;  // the walk starts at the context descriptor
    ASSERT_EQ(_OxaGetTransmitDescriptorCountOnQueue(handle, 2, &free), 0u);
    EXPECT_EQ(free, 7u) << "the context descriptor counted free";
    live->NextDescriptor = 1;
    ASSERT_EQ(OxaTransmitDescriptorOnQueue(handle, 2, &withEnd), 0u);
    live->NextDescriptor = 0;
    ASSERT_EQ(_OxaGetTransmitDescriptorCountOnQueue(handle, 2, &free), 0u);
    EXPECT_EQ(free, 0u) << "the walk ends at the data descriptor not done: 1 counted, minus one";
}

// Preloaded frames and their release, and blast mode's sizing, loading
// and send.
TEST_F(Module3Rings, PreloadAndBlast) {
    OXA_ADAPTER_HANDLE handle = StartedPort(0x10FB);
    ASSERT_NE(handle, nullptr);
    const std::vector<u8> data = Frame(128);
    // The whole ring asked for: the release hands over count - 1.
    u32 count = 0xFFFFFFFFu;
    ASSERT_EQ(OxaTransmitPackets(handle, 1, data.data(), 128, 64, &count), 0u);
    EXPECT_EQ(count, 7u);
    EXPECT_EQ(Reg(handle, 0x6058), 7u);
    OXA_MIKA_TX_QUEUE one = Tx(handle, 1);
    EXPECT_EQ(one.NextDescriptor, 7u);
    for (u32 i = 0; i < 8; ++i) {
        const OXA_MIKA_DESCRIPTOR d = Ring(one.Ring, i);
        EXPECT_EQ(d.d[2], 0x0B000000u | 64u) << i;
        EXPECT_EQ(d.d[3], i < 7 ? 0u : 1u) << "handed over: done clear " << i;
        EXPECT_EQ(Physical(d), handle->TransmitPool.Entries[one.BufferIndexes[0]].PhysicalAddress)
            << "one pool buffer for the batch";
    }
    EXPECT_EQ(handle->TransmitPool.Entries[one.BufferIndexes[0]].ReferenceCount, 8u);
    // All carry the frame copied last (the second 64 bytes).
    EXPECT_EQ(PoolBytes(handle, one, 0, 64), std::vector<u8>(data.begin() + 64, data.end()));

    // Blast sizing within 4096-byte blocks: 256 descriptors per queue at
    // most; beyond, "Not enough space" and the default rings back.
    const u32 queues = OxaGetTxQueueCount(handle);
    u32 total = 257 * queues;
    const std::string lines = oxatest::DebugOutput(host_, OXA_DEBUG_TXRX_LOOPING, [&] {
        EXPECT_EQ(OxaAllocateTxBlastResources(handle, 1518, &total), OXA_STATUS_NOT_ENOUGH_SPACE());
    });
    EXPECT_NE(
        lines.find("Error in _OxaMikaAllocateTxBlastResources: Cannot allocate so many desriptors (264) in a Q\n"),
        std::string::npos)
        << lines;
    EXPECT_EQ(Tx(handle, 0).DescriptorCount, 32u);
    EXPECT_EQ(Reg(handle, 0x6008), 512u);
    EXPECT_EQ(handle->TransmitPool.Count, 128u);
    // 1518 bytes: 1536-byte slots, two per buffer.
    ASSERT_EQ(OxaSetResourceCalculationMethod(handle, 4, 1), 0u);
    total = 16 * queues;
    ASSERT_EQ(OxaAllocateTxBlastResources(handle, 1518, &total), 0u);
    EXPECT_EQ(total, 16 * queues);
    const u32* layout = static_cast<const u32*>(handle->BlastLayout);
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout[1], 2u);
    EXPECT_EQ(layout[2], 1536u);
    EXPECT_EQ(handle->TransmitPool.Count, 8 * queues);
    EXPECT_EQ(Reg(handle, 0x6008), 256u) << "the blast ring programmed";
    const std::vector<u8> frame = Frame(1518);
    for (u32 i = 0; i < 3; ++i) {
        ASSERT_EQ(OxaLoadBlastPacket(handle, frame.data(), 1518), 0u);
    }
    const OXA_MIKA_TX_QUEUE zero = Tx(handle, 0);
    const u64 base = handle->TransmitPool.Entries[0].PhysicalAddress;
    EXPECT_EQ(Physical(Ring(zero.Ring, 0)), base);
    EXPECT_EQ(Physical(Ring(zero.Ring, 1)), base + 1536);
    EXPECT_EQ(Physical(Ring(zero.Ring, 2)), handle->TransmitPool.Entries[1].PhysicalAddress);
    EXPECT_EQ(Ring(zero.Ring, 2).d[2], 0x0B000000u | 1518u);
    // The send hands over all but one descriptor from the written-back head.
    ASSERT_EQ(OxaBlastTransmitPackets(handle, 0, &count), 0u);
    EXPECT_EQ(count, 15u);
    EXPECT_EQ(Reg(handle, 0x6018), 15u);
}

// Each way a queue can be left without a ring (a transmit side freed, a
// receive queue released) keeps every path off address 0.
TEST_F(Module3Rings, PathsRefuseAQueueWithoutARing) {
    OXA_ADAPTER_HANDLE handle = StartedPort(0x10FB);
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(OxaReleaseReceiveResourcesPerQueue(handle, 0), 0u);
    ASSERT_EQ(OxaFreeTransmitResources(handle), 0u);
    simhost::ClearTrace(host_);
    const u32 refused = State().refusedAddresses;
    const std::vector<u8> frame = Frame(64);
    OXA_MIKA_DESCRIPTOR descriptor = {{0, 0, 0x0B000000u, 0}};
    u8 buffer[64];
    u32 size = sizeof(buffer);
    u32 flags = 0;
    u32 count = 4;
    const OXA_STATUS unavailable = OXA_STATUS_RESOURCE_UNAVAILABLE();
    const struct {
        const char* call;
        std::function<OXA_STATUS()> run;
    } cases[] = {
        {"43", [&] { return OxaTransmitDataOnQueue(handle, 0, frame.data(), 64, NULL); }},
        {"44", [&] { return OxaTransmitDataOnQueueAndConfirm(handle, 0, frame.data(), 64, 5, NULL); }},
        {"45",
         [&] { return OxaTransmitDataAndDescOnQueueAndConfirm(handle, 0, frame.data(), 64, 5, NULL, &descriptor); }},
        {"46", [&] { return OxaTransmitDescriptorOnQueue(handle, 0, &descriptor); }},
        {"47", [&] { return OxaReceiveDataOnQueue(handle, 0, buffer, &size, &flags); }},
        {"48", [&] { return OxaReceiveDataAndDescriptorOnQueue(handle, 0, buffer, &size, &flags, &descriptor); }},
        {"49", [&] { return OxaGetTransmitResourceCountOnQueue(handle, 0, &count); }},
        {"50", [&] { return OxaGetReceiveResourceCountOnQueue(handle, 0, &count); }},
        {"51", [&] { return OxaTransmitDataAndDescriptorOnQueue(handle, 0, frame.data(), 64, NULL, &descriptor); }},
        {"137", [&] { return handle->Functions.LoadPackets(handle, 0, frame.data(), 64, 64, &count); }},
        {"139", [&] { return OxaTransmitPackets(handle, 0, NULL, 0, 0, &count); }},
        {"140", [&] { return OxaBlastTransmitPackets(handle, 0, &count); }},
        {"185", [&] { return _OxaGetTransmitDescriptorCountOnQueue(handle, 0, &count); }},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.run(), unavailable) << "slot " << c.call;
    }
    EXPECT_EQ(State().refusedAddresses, refused) << "no DMA request at a stray address";
    EXPECT_TRUE(oxatest::TraceLines(host_, "ioctl 0x801/21 ").empty()) << "no tail written";
}

// Queue numbers the core passes through unchecked are refused with 1
// before a record is touched.
TEST_F(Module3Rings, QueueNumbersPastTheRecordsAreRefused) {
    OXA_ADAPTER_HANDLE handle = StartedPort(0x10C6);
    ASSERT_NE(handle, nullptr);
    const u32 tx = OxaGetTxQueueCount(handle);
    const u32 rx = OxaGetRxQueueCount(handle);
    u32 count = 0;
    EXPECT_EQ(OxaReleaseReceiveResourcesPerQueue(handle, rx), 1u);
    EXPECT_EQ(_OxaGetTransmitDescriptorCountOnQueue(handle, tx, &count), 1u);
    EXPECT_EQ(OxaMoveAndSetupRxResourcesToQueue(handle, 5, rx), 1u);
    EXPECT_EQ(OxaBlastTransmitPackets(handle, tx, &count), 1u);
    EXPECT_EQ(OxaDisableRxQueue(handle, rx), 1u);
    EXPECT_EQ(OxaMoveAndSetupRxResourcesToQueue(handle, rx, 0), OXA_STATUS_INVALID_HANDLE());
    EXPECT_EQ(OxaMoveAndSetupRxResourcesToQueue(handle, 0, 5), OXA_STATUS_INVALID_HANDLE()) << "queue 0 has a ring";
    // A move to a queue without a ring takes the source's ring along.
    const OXA_MIKA_RX_QUEUE zero = Rx(handle, 0);
    ASSERT_EQ(OxaMoveAndSetupRxResourcesToQueue(handle, 5, 0), 0u);
    EXPECT_EQ(Rx(handle, 5).Ring, zero.Ring);
    EXPECT_EQ(Rx(handle, 0).Ring, 0u);
    EXPECT_EQ(OxaGetCurrentRxQueue(handle), 5u);
    EXPECT_EQ(Reg(handle, 0x1000 + 0x40 * 5), zero.RingPhysicalLow);
}

// Frames longer than the buffer they go to, and preloads whose data does
// not hold whole frames, are refused or wrapped before any memory past
// the buffer or the data is touched.
TEST_F(Module3Rings, CopiesStayInsideTheirBuffersAndData) {
    OXA_ADAPTER_HANDLE handle = StartedPort(0x10FB);
    ASSERT_NE(handle, nullptr);
    const std::vector<u8> big = Frame(kBuffer + 1);
    const u32 pool = _OxaGetTransmitBufferCount(handle);
    EXPECT_EQ(OxaTransmitDataOnQueue(handle, 0, big.data(), kBuffer + 1, NULL), OXA_STATUS_PACKET_TOO_LARGE());
    EXPECT_EQ(Reg(handle, 0x6018), 0u) << "no descriptor";
    EXPECT_EQ(_OxaGetTransmitBufferCount(handle), pool) << "no pool buffer taken";
    EXPECT_EQ(OxaTransmitDataOnQueue(handle, 0, big.data(), kBuffer, NULL), 0u) << "a full buffer is fine";

    // 100 bytes of data for 64-byte frames: the second frame starts over
    // at the data's start instead of reading past its end.
    const std::vector<u8> data = Frame(100, 9);
    u32 count = 2;
    ASSERT_EQ(handle->Functions.LoadPackets(handle, 1, data.data(), 100, 64, &count), 0u);
    EXPECT_EQ(PoolBytes(handle, Tx(handle, 1), 0, 64), std::vector<u8>(data.begin(), data.begin() + 64));
    const u32 before = _OxaGetTransmitBufferCount(handle);
    count = 2;
    EXPECT_EQ(handle->Functions.LoadPackets(handle, 2, data.data(), 40, 64, &count), 1u);
    EXPECT_EQ(_OxaGetTransmitBufferCount(handle), before) << "refused before a pool buffer is taken";

    // A blast frame longer than its slot, and loading past the last queue.
    u32 total = 8 * OxaGetTxQueueCount(handle);
    ASSERT_EQ(OxaAllocateTxBlastResources(handle, 64, &total), 0u);
    const std::vector<u8> frame = Frame(65);
    EXPECT_EQ(OxaLoadBlastPacket(handle, frame.data(), 65), OXA_STATUS_PACKET_TOO_LARGE());
    for (u32 i = 0; i < total; ++i) {
        ASSERT_EQ(OxaLoadBlastPacket(handle, frame.data(), 64), 0u) << i;
    }
    EXPECT_EQ(OxaGetCurrentTxQueue(handle), 0u) << "back to queue 0 after the last queue's last descriptor";
    EXPECT_EQ(OxaLoadBlastPacket(handle, frame.data(), 64), 0u);
    EXPECT_EQ(Tx(handle, 0).NextDescriptor, 1u);
}

// A queue whose allocation fails part way, in ordinary memory or in DMA
// blocks, is left with nothing, and everything it took is given back.
TEST_F(Module3Rings, AllocationFailuresFreeTheWholeQueue) {
    OXA_ADAPTER_HANDLE handle = StartedPort(0x10FB);
    ASSERT_NE(handle, nullptr);
    const size_t started = DmaBlocks();
    bool complete = false;
    for (u32 before = 0; before < 10 && !complete; ++before) {
        SCOPED_TRACE(before);
        const u32 live = Global_OxaLiveAllocations;
        Global_OxaAllocationsBeforeFailure = before;
        Global_OxaFailAllocations = 1;
        const OXA_STATUS status = OxaSetCurrentRxQueue(handle, 3);
        complete = Global_OxaFailAllocations != 0;
        Global_OxaFailAllocations = 0;
        Global_OxaAllocationsBeforeFailure = 0;
        if (complete) {
            EXPECT_EQ(status, 0u);
            break;
        }
        EXPECT_EQ(status, OXA_STATUS_RESOURCE_ALLOCATION());
        const OXA_MIKA_RX_QUEUE three = Rx(handle, 3);
        EXPECT_EQ(three.Ring, 0u);
        EXPECT_EQ(three.Buffers, nullptr);
        EXPECT_EQ(three.Shadow, nullptr);
        EXPECT_EQ(three.BufferCount, 0u);
        EXPECT_EQ(Global_OxaLiveAllocations, live);
        EXPECT_EQ(DmaBlocks(), started);
    }
    EXPECT_TRUE(complete);
    ASSERT_EQ(OxaReleaseAdapter(handle), 0u);
    oxatest::ReleaseAdapters();

    // DMA blocks run out at the third receive buffer of queue 3.
    handle = OpenPort(0x10FB, 0xFF000000u, 1,
                      [&](simhost::HostSpec& setup) { setup.dmaBlockLimit = static_cast<u32>(started) + 3; });
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(OxaStartAdapter(handle), 0u);
    EXPECT_EQ(OxaSetCurrentRxQueue(handle, 3), OXA_STATUS_RESOURCE_ALLOCATION());
    EXPECT_EQ(Rx(handle, 3).Ring, 0u);
    EXPECT_EQ(DmaBlocks(), started);
    u32 count = 0;
    EXPECT_EQ(OxaGetReceiveResourceCountOnQueue(handle, 3, &count), OXA_STATUS_RESOURCE_UNAVAILABLE());
    ASSERT_EQ(OxaReleaseAdapter(handle), 0u);
    EXPECT_EQ(DmaBlocks(), 0u);
    oxatest::ReleaseAdapters();

    // Too few blocks for the transmit rings: the start fails with the
    // allocation's status and the release gives back what it took.
    handle = OpenPort(0x10FB, 0xFF000000u, 1, [&](simhost::HostSpec& setup) { setup.dmaBlockLimit = 140; });
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(OxaStartAdapter(handle), OXA_STATUS_RESOURCE_ALLOCATION());
    ASSERT_EQ(OxaReleaseAdapter(handle), 0u);
    EXPECT_EQ(DmaBlocks(), 0u);
}

// The revision-0 zrm keeps its rings complemented: the receive images in
// stored form, and the descriptors its send paths write.
TEST_F(Module3Rings, RevisionZeroRingsAreComplemented) {
    OXA_ADAPTER_HANDLE handle = StartedPort(0x10C6, 0);
    ASSERT_NE(handle, nullptr);
    const OXA_MIKA_RX_QUEUE rx = Rx(handle, 0);
    for (u32 i = 0; i < rx.DescriptorCount; ++i) {
        const OXA_MIKA_DESCRIPTOR d = Ring(rx.Ring, i);
        ASSERT_EQ(Physical(d), ~rx.BufferPhysical[i]) << i;
        ASSERT_EQ(d.d[2], 0xFFFFFFFFu);
        ASSERT_EQ(d.d[3], 0xFFFFFFFFu);
    }
    const std::vector<u8> frame = Frame(80);
    ASSERT_EQ(OxaTransmitDataOnQueue(handle, 0, frame.data(), 80, NULL), 0u);
    const OXA_MIKA_TX_QUEUE tx = Tx(handle, 0);
    const OXA_MIKA_DESCRIPTOR d = Ring(tx.Ring, 0);
    EXPECT_EQ(~d.d[2], 0x0B000000u | 80u);
    EXPECT_EQ(~Physical(d), handle->TransmitPool.Entries[tx.BufferIndexes[0]].PhysicalAddress);
    // Nothing received: "Resource is unavailable" with the index unmoved.
    u8 buffer[128];
    u32 size = sizeof(buffer);
    EXPECT_EQ(OxaReceiveDataOnQueue(handle, 0, buffer, &size, NULL), OXA_STATUS_RESOURCE_UNAVAILABLE());
    EXPECT_EQ(Rx(handle, 0).NextDescriptor, 0u);
    // Preloaded descriptors in stored form have the done bit clear.
    const std::vector<u8> data = Frame(64);
    u32 count = 3;
    ASSERT_EQ(OxaLoadPackets(handle, 1, data.data(), 64, 64, &count), 0u);
    const OXA_MIKA_DESCRIPTOR preloaded = Ring(Tx(handle, 1).Ring, 0);
    EXPECT_EQ(~preloaded.d[2], 0x0B000000u | 64u);
    EXPECT_EQ(preloaded.d[3] & 1u, 0u);
    EXPECT_EQ(~preloaded.d[3], 1u);
}

// ---- Frames through the model ----

// MAC loopback on each generation, legacy and advanced rings, transmit
// queue 0 and another, with the head write-back on zrn: every frame comes
// back byte for byte with flags 1, and without the loopback none does.
TEST_F(Module3Rings, MacLoopbackReturnsTheFrames) {
    const struct {
        u16 device;
        u32 type;
        u32 method;
    } cases[] = {{0x10C6, 0, 0}, {0x10C6, 1, 0}, {0x10FB, 0, 0}, {0x10FB, 1, 4}, {0x1512, 0, 2}, {0x1512, 1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.device << " type " << c.type << " method " << c.method);
        OXA_ADAPTER_HANDLE handle = Running(c.device);
        ASSERT_NE(handle, nullptr);
        ASSERT_EQ(OxaSetResourceCalculationMethod(handle, c.method, 1), 0u);
        ASSERT_EQ(OxaSetTxDescriptorType(handle, c.type), 0u);
        ASSERT_EQ(OxaSetRxDescriptorType(handle, c.type), 0u);
        if (c.method == 4) {
            // The write-back addresses go in with the rings' set-up.
            ASSERT_EQ(OxaResetAdapter(handle), 0u);
            ASSERT_EQ(OxaSetTransmitUnit(handle, 1), 0u);
            ASSERT_EQ(OxaSetReceiveUnit(handle, 1), 0u);
        }
        MacLoopback(handle, true);
        u32 n = 0;
        for (u32 queue : {0u, 5u}) {
            ASSERT_EQ(OxaSetCurrentTxQueue(handle, queue), 0u);
            for (u32 length : {60u, 1514u, kBuffer}) {
                SCOPED_TRACE(testing::Message() << "queue " << queue << " length " << length);
                const std::vector<u8> frame = OwnFrame(handle, length, static_cast<u8>(n++));
                ASSERT_EQ(OxaTransmitDataOnQueueAndConfirm(handle, queue, frame.data(), length, 500, NULL), 0u);
                u32 flags = 0;
                EXPECT_EQ(Received(handle, &flags), frame);
                EXPECT_EQ(flags, 1u);
            }
            if (c.method == 4) {
                const OXA_MIKA_TX_QUEUE tx = Tx(handle, queue);
                u32 head = 0xFFFF;
                OxaKtoUMemcpy(&head, tx.WriteBack, sizeof(head));
                EXPECT_EQ(head, Reg(handle, 0x6010 + 0x40 * queue)) << "head written back";
                EXPECT_EQ(head, 3u);
            }
        }
        ASSERT_EQ(OxaUpdateTxRxStatistics(handle, 1, 1), 0u);
        EXPECT_EQ(OXA_MIKA_INTERFACE(handle)->Statistics[81], n) << "frames transmitted";
        EXPECT_EQ(OXA_MIKA_INTERFACE(handle)->Statistics[80], n) << "frames received";
        MacLoopback(handle, false);
        const std::vector<u8> frame = OwnFrame(handle, 64, 9);
        ASSERT_EQ(OxaTransmitDataOnQueueAndConfirm(handle, 0, frame.data(), 64, 500, NULL), 0u);
        OXA_STATUS status = 0;
        Received(handle, NULL, &status);
        EXPECT_EQ(status, OXA_STATUS_RESOURCE_UNAVAILABLE()) << "nothing comes back";
        const std::vector<std::string> sent = Sent();
        ASSERT_FALSE(sent.empty());
        EXPECT_NE(sent.back().find("to=wire"), std::string::npos) << sent.back();
        ASSERT_EQ(OxaReleaseAdapter(handle), 0u);
        oxatest::ReleaseAdapters();
        CoreHostTest::TearDown();
        CoreHostTest::SetUp();
    }
}

// The receive side's edge cases over a looped port: a full ring keeps 63
// frames and misses the rest, a receive with size 0 gives its descriptor
// back without copying, nothing pending leaves the index where it was;
// the VLAN insert the engine saw; bad frames raise the failure count.
TEST_F(Module3Rings, ReceiveEdgeCasesOverALoopedPort) {
    OXA_ADAPTER_HANDLE handle = Running(0x10FB);
    ASSERT_NE(handle, nullptr);
    MacLoopback(handle, true);
    for (u32 i = 0; i < 70; ++i) {
        const std::vector<u8> frame = OwnFrame(handle, 64 + i, static_cast<u8>(i));
        ASSERT_EQ(OxaTransmitDataOnQueueAndConfirm(handle, 0, frame.data(), 64 + i, 500, NULL), 0u) << i;
    }
    u32 count = 0;
    ASSERT_EQ(OxaGetReceiveResourceCountOnQueue(handle, 0, &count), 0u);
    EXPECT_EQ(count, 63u) << "the ring but one";
    EXPECT_EQ(Reg(handle, 0x3FA0), 7u) << "missed";
    // Size 0: nothing copied, the descriptor given back.
    u8 buffer[256];
    memset(buffer, 0xEE, sizeof(buffer));
    u32 size = 0;
    ASSERT_EQ(OxaReceiveDataOnQueue(handle, 0, buffer, &size, NULL), 0u);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(buffer[0], 0xEE);
    EXPECT_EQ(Rx(handle, 0).NextDescriptor, 1u);
    EXPECT_EQ(Reg(handle, 0x1018), 0u) << "descriptor 0 back to the hardware";
    for (u32 i = 1; i < 63; ++i) {
        ASSERT_EQ(Received(handle), OwnFrame(handle, 64 + i, static_cast<u8>(i))) << i;
    }
    OXA_STATUS status = 0;
    Received(handle, NULL, &status);
    EXPECT_EQ(status, OXA_STATUS_RESOURCE_UNAVAILABLE());
    EXPECT_EQ(Rx(handle, 0).NextDescriptor, 63u) << "the index stays";
    // A legacy VLAN insert as the engine took it.
    simhost::ClearTrace(host_);
    u32 options = 0x00640005u;
    const std::vector<u8> frame = OwnFrame(handle, 80, 3);
    ASSERT_EQ(OxaTransmitDataOnQueueAndConfirm(handle, 0, frame.data(), 80, 500, &options), 0u);
    const std::vector<std::string> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(sent[0].find("d2=0x4B000050 d3=0x00640000"), std::string::npos) << sent[0];
    ASSERT_EQ(OxaReleaseAdapter(handle), 0u);
    oxatest::ReleaseAdapters();

    // Frames marked bad are counted and, stored bad frames being on, come
    // back with the error flag.
    handle = Running(0x10FB, 1, [](simhost::HostSpec& setup) { setup.devices[0].tengigFaults.rxErrors = true; });
    ASSERT_NE(handle, nullptr);
    MacLoopback(handle, true);
    for (u32 i = 0; i < 3; ++i) {
        const std::vector<u8> bad = OwnFrame(handle, 64, static_cast<u8>(i));
        ASSERT_EQ(OxaTransmitDataOnQueueAndConfirm(handle, 0, bad.data(), 64, 500, NULL), 0u);
        u32 flags = 0;
        EXPECT_EQ(Received(handle, &flags), bad);
        EXPECT_EQ(flags, 3u) << "end of packet with an error";
    }
    EXPECT_EQ(OxaGetHwStatFailures(handle), 3u);
}

// A queue that takes nothing: the confirmation times out after its polls
// (at once for none), and on a revision-0 zrm it answers 0 all the same.
TEST_F(Module3Rings, ConfirmationsOfAStalledQueue) {
    const auto stalled = [](simhost::HostSpec& setup) { setup.devices[0].tengigFaults.txStalled = true; };
    for (u8 revision : {u8(1), u8(0)}) {
        SCOPED_TRACE(static_cast<int>(revision));
        OXA_ADAPTER_HANDLE handle = Running(0x10C6, revision, stalled);
        ASSERT_NE(handle, nullptr);
        const std::vector<u8> frame = OwnFrame(handle, 64, 1);
        const OXA_STATUS expected = revision == 0 ? 0u : OXA_STATUS_TRANSMIT_TIMEOUT();
        u64 before = simhost::ClockNs();
        EXPECT_EQ(OxaTransmitDataOnQueueAndConfirm(handle, 0, frame.data(), 64, 40, NULL), expected);
        EXPECT_GE(simhost::ClockNs() - before, 40u * 1000u) << "40 polls 1 microsecond apart";
        before = simhost::ClockNs();
        EXPECT_EQ(handle->Functions.TransmitDataOnQueueAndConfirm(handle, 0, frame.data(), 64, 0, NULL), expected);
        EXPECT_LT(simhost::ClockNs() - before, 1000u) << "no poll";
        ASSERT_EQ(OxaReleaseAdapter(handle), 0u);
        oxatest::ReleaseAdapters();
        CoreHostTest::TearDown();
        CoreHostTest::SetUp();
    }
}

// A revision-0 zrm's complemented rings carry looped frames through its
// own paths: receive, count, preload and release.
TEST_F(Module3Rings, RevisionZeroLoopsFramesThroughItsComplementedRings) {
    OXA_ADAPTER_HANDLE handle = Running(0x10C6, 0);
    ASSERT_NE(handle, nullptr);
    MacLoopback(handle, true);
    for (u32 type : {0u, 1u}) {
        SCOPED_TRACE(type);
        ASSERT_EQ(OxaSetTxDescriptorType(handle, type), 0u);
        ASSERT_EQ(OxaSetRxDescriptorType(handle, type), 0u);
        const std::vector<u8> frame = OwnFrame(handle, 300, static_cast<u8>(type));
        ASSERT_EQ(OxaTransmitDataOnQueueAndConfirm(handle, 0, frame.data(), 300, 500, NULL), 0u);
        u32 count = 0;
        ASSERT_EQ(OxaGetReceiveResourceCountOnQueue(handle, 0, &count), 0u);
        EXPECT_EQ(count, 1u);
        OXA_MIKA_DESCRIPTOR descriptor;
        u8 buffer[512];
        u32 size = sizeof(buffer);
        u32 flags = 0;
        ASSERT_EQ(OxaReceiveDataAndDescriptorOnQueue(handle, 0, buffer, &size, &flags, &descriptor), 0u);
        EXPECT_EQ(std::vector<u8>(buffer, buffer + size), frame);
        EXPECT_EQ(flags, 1u);
        EXPECT_EQ((type == 1 ? descriptor.d[3] : descriptor.d[2]) & 0xFFFFu, 300u) << "read back in plain form";
    }
    // Preloaded and released: every descriptor handed over is sent.
    simhost::ClearTrace(host_);
    const std::vector<u8> frame = OwnFrame(handle, 64, 5);
    u32 count = 4;
    ASSERT_EQ(OxaSetCurrentTxQueue(handle, 1), 0u);
    ASSERT_EQ(OxaTransmitPackets(handle, 1, frame.data(), 64, 64, &count), 0u);
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(Sent().size(), 4u);
    for (u32 i = 0; i < 4; ++i) {
        ASSERT_EQ(Received(handle), frame) << i;
    }
}

// A blast send over the head write-back hands the engine (count - head +
// tail) mod count descriptors, and the engine sends them all.
TEST_F(Module3Rings, BlastSendHandsTheEngineTheRing) {
    OXA_ADAPTER_HANDLE handle = Running(0x10FB);
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(OxaSetResourceCalculationMethod(handle, 4, 1), 0u);
    u32 total = 16 * OxaGetTxQueueCount(handle);
    ASSERT_EQ(OxaAllocateTxBlastResources(handle, 1518, &total), 0u);
    ASSERT_EQ(OxaSetCurrentTxQueue(handle, 0), 0u);
    const std::vector<u8> frame = OwnFrame(handle, 1518, 2);
    for (u32 i = 0; i < 16; ++i) {
        ASSERT_EQ(OxaLoadBlastPacket(handle, frame.data(), 1518), 0u);
    }
    simhost::ClearTrace(host_);
    u32 count = 0;
    ASSERT_EQ(OxaBlastTransmitPackets(handle, 0, &count), 0u);
    EXPECT_EQ(count, 15u);
    EXPECT_EQ(Sent().size(), 15u);
    // Again from the head the engine wrote back: the ring but one.
    simhost::ClearTrace(host_);
    ASSERT_EQ(OxaBlastTransmitPackets(handle, 0, &count), 0u);
    EXPECT_EQ(count, 15u);
    EXPECT_EQ(Sent().size(), 15u);
    EXPECT_EQ(Reg(handle, 0x6018), 14u);
}

}  // namespace
