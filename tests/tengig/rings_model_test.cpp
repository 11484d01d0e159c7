// The 10-gigabit controller's rings as the hardware runs them, driven by
// register writes and descriptors in DMA memory alone: the transmit walk
// and its write-backs, the routes back to the port's receive side, the
// receive filter and buffers, the counters, and the fault knobs.
#include "simhost/devmodel.h"
#include "simhost/models/tengig.h"
#include "tests/tengig/tengig_host.h"

#include <array>

namespace {

using namespace simhost::models;

constexpr u16 kZrm = 0x10C6;
constexpr u16 kZrn = 0x10FB;
constexpr u16 kZrp = 0x1512;
constexpr u32 kEop = 1u << 24;
constexpr u32 kReportStatus = 1u << 27;
constexpr u32 kExtended = 1u << 29;
constexpr u32 kAdvancedData = kExtended | (3u << 20);
constexpr u32 kAdvancedContext = kExtended | (2u << 20);
constexpr u32 kRxCount = 8;
constexpr u32 kTxCount = 8;

class RingsModelTest : public tgtest::TengigTest {
protected:
    struct Ports {
        u16 device = kZrn;
        u8 revision = 1;
        u16 command = 0x0006;
        std::function<void(simhost::DeviceSpec&)> edit;
    };
    static Ports Of(u16 device, u8 revision = 1) {
        Ports p;
        p.device = device;
        p.revision = revision;
        return p;
    }
    // One function of `device` with its rings laid out: receive queue 0
    // with kRxCount buffers of 4 KB (all but one free), transmit queue
    // `txQueue` with kTxCount descriptors and head write-back; the receive
    // unit, both queues and MAC loopback on unless the test says otherwise.
    void Bring(const Ports& p, u32 txQueue = 0, bool advanced = false, u32 bufferKb = 2, bool macLoopback = true) {
        StartAdapter(p.device, 512, 1, [&p](simhost::DeviceSpec& d) {
            d.revision = p.revision;
            d.command = p.command;
            if (p.edit) {
                p.edit(d);
            }
        });
        complemented_ = p.device == kZrm && p.revision == 0;
        txQueue_ = txQueue;
        txTail_ = 0;
        rxRing_ = Dma(16 * kRxCount);
        rxBuffers_ = Dma(4096 * kRxCount);
        txRing_ = Dma(16 * kTxCount);
        txBuffers_ = Dma(4096 * kTxCount);
        writeBack_ = Dma(16);
        for (u32 i = 0; i < kRxCount; ++i) {
            PutDescriptor(rxRing_, i, {Low(rxBuffers_ + 4096 * i), High(rxBuffers_ + 4096 * i), 0, 0});
        }
        const u32 rx = TengigRxBlock(0);
        SetReg(rx + kTgQueueBaseLow, Low(rxRing_));
        SetReg(rx + kTgQueueBaseHigh, High(rxRing_));
        SetReg(rx + kTgQueueLength, 16 * kRxCount);
        SetReg(rx + kTgQueueHead, 0);
        SetReg(rx + kTgQueueTail, kRxCount - 1);
        SetReg(kTgSrrctl0, bufferKb | (advanced ? 1u << 25 : 0u));
        SetReg(rx + kTgQueueControl, kTgRxQueueEnable);
        SetReg(kTgRxctrl, 1);
        const u32 tx = TengigTxBlock(txQueue);
        SetReg(tx + kTgQueueBaseLow, Low(txRing_));
        SetReg(tx + kTgQueueBaseHigh, High(txRing_));
        SetReg(tx + kTgQueueLength, 16 * kTxCount);
        SetReg(tx + kTgQueueHead, 0);
        SetReg(tx + kTgQueueTail, 0);
        SetReg(tx + kTgQueueWriteBackLow, Low(writeBack_) | 1);
        SetReg(tx + kTgQueueWriteBackHigh, High(writeBack_));
        SetReg(tx + kTgQueueControl, kTgRxQueueEnable);
        if (p.device != kZrm) {
            SetReg(kTgDmatxctl, 1);
        }
        // The port's own address in receive-address entry 0.
        SetReg(kTgRal0, 0x3A211B00);
        SetReg(kTgRah0, 0x504C | kTgRahValid);
        if (macLoopback) {
            SetReg(kTgHlreg0, kTgHlreg0MacLoopback);
        }
        simhost::ClearTrace(host_);
    }

    static u32 Low(u64 a) { return static_cast<u32>(a); }
    static u32 High(u64 a) { return static_cast<u32>(a >> 32); }
    u64 Dma(u32 bytes) {
        u64 physical = 0;
        EXPECT_NE(_OxaAllocateMemoryNonPaged(bytes, 4096, &physical, __FILE__, __LINE__), 0u);
        return physical;
    }
    void Put(u64 at, const void* bytes, u32 length) {
        const u8* b = static_cast<const u8*>(bytes);
        ASSERT_TRUE(simhost::WritePhysicalMemory(host_, at, std::vector<u8>(b, b + length)));
    }
    std::vector<u8> Get(u64 at, u32 length) {
        std::vector<u8> bytes;
        EXPECT_TRUE(simhost::ReadPhysicalMemory(host_, at, length, &bytes));
        return bytes;
    }
    // A descriptor as the ring stores it (complemented on revision 0).
    void PutDescriptor(u64 ring, u32 index, std::array<u32, 4> d, bool plain = false) {
        for (u32& w : d) {
            w = complemented_ && !plain ? ~w : w;
        }
        Put(ring + 16 * index, d.data(), 16);
    }
    std::array<u32, 4> Descriptor(u64 ring, u32 index) {
        const std::vector<u8> bytes = Get(ring + 16 * index, 16);
        std::array<u32, 4> d = {};
        memcpy(d.data(), bytes.data(), 16);
        for (u32& w : d) {
            w = complemented_ ? ~w : w;
        }
        return d;
    }
    // A frame to the port's own address of `length` bytes.
    static std::vector<u8> Frame(u32 length, const u8* to = tgtest::kPort0Mac) {
        std::vector<u8> f(length);
        for (u32 i = 0; i < length; ++i) {
            f[i] = static_cast<u8>(i * 7 + 3);
        }
        memcpy(f.data(), to, 6);
        f[12] = 0x08;
        f[13] = 0x00;
        return f;
    }
    // Queues the frame in one descriptor at the tail (legacy, or advanced
    // with the payload length) and writes the tail past it.
    void Send(const std::vector<u8>& frame, bool advanced = false, u32 extra = 0, bool plain = false) {
        const u32 slot = txTail_ % kTxCount;
        const u64 buffer = txBuffers_ + 4096 * slot;
        Put(buffer, frame.data(), static_cast<u32>(frame.size()));
        const u32 length = static_cast<u32>(frame.size());
        const u32 d2 = (advanced ? kAdvancedData : 0) | kEop | kReportStatus | extra | length;
        PutDescriptor(txRing_, slot, {Low(buffer), High(buffer), d2, advanced ? length << 14 : 0}, plain);
        txTail_ = (txTail_ + 1) % kTxCount;
        SetReg(TengigTxBlock(txQueue_) + kTgQueueTail, txTail_);
    }
    // A clause-45 write to the PHY at address 1 through MDIO.
    void PhyWrite(u32 mmd, u32 reg, u16 value) {
        SetReg(kTgMdioData, value);
        SetReg(kTgMdioCommand, reg | mmd << 16 | 1u << 21 | kTgMdioBusy);
        SetReg(kTgMdioCommand, mmd << 16 | 1u << 21 | 1u << 26 | kTgMdioBusy);
    }
    u32 WriteBackWord() {
        u32 head = 0;
        memcpy(&head, Get(writeBack_, 4).data(), 4);
        return head;
    }

    bool complemented_ = false;
    u32 txQueue_ = 0;
    u32 txTail_ = 0;
    u64 rxRing_ = 0, rxBuffers_ = 0, txRing_ = 0, txBuffers_ = 0, writeBack_ = 0;
};

// MAC loopback on every generation, legacy and advanced, queue 0 and
// another one: the frame comes back byte for byte, written back in the
// ring's format, the head and its write-back word move, the counters count.
TEST_F(RingsModelTest, MacLoopbackBringsTheFrameBackWithItsWriteBack) {
    struct Case {
        u16 device;
        u32 txQueue;
        bool advanced;
    } cases[] = {
        {kZrm, 0, false}, {kZrm, 31, true}, {kZrn, 0, true}, {kZrn, 100, false}, {kZrp, 0, false}, {kZrp, 5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.device << " queue " << std::dec << c.txQueue
                                        << (c.advanced ? " advanced" : " legacy"));
        Bring(Of(c.device), c.txQueue, c.advanced);
        const std::vector<u8> frame = Frame(100);
        Send(frame, c.advanced);
        const u32 tx = TengigTxBlock(c.txQueue);
        EXPECT_EQ(Reg(tx + kTgQueueHead), 1u);
        EXPECT_EQ(WriteBackWord(), 1u);
        EXPECT_EQ(Descriptor(txRing_, 0)[3] & 1u, 1u) << "done";
        EXPECT_EQ(Get(rxBuffers_, 100), frame);
        const std::array<u32, 4> d = Descriptor(rxRing_, 0);
        if (c.advanced) {
            EXPECT_EQ(d[2], 0x3u) << "status: done, end of packet";
            EXPECT_EQ(d[3], 100u) << "length";
            EXPECT_EQ(d[0], 0u);
        } else {
            EXPECT_EQ(d[2] & 0xFFFFu, 100u) << "length";
            EXPECT_EQ(d[3], 0x3u) << "status: done, end of packet; no errors";
        }
        EXPECT_EQ(Reg(TengigRxBlock(0) + kTgQueueHead), 1u);
        EXPECT_EQ(Reg(kTgStatTxTotal), 1u);
        EXPECT_EQ(Reg(kTgStatTxGoodOctets), 100u);
        EXPECT_EQ(Reg(kTgStatRxTotal), 1u);
        EXPECT_EQ(Reg(kTgStatRxGoodOctets), 100u);
        EXPECT_EQ(Reg(kTgStatRxBuckets + 4), 1u) << "65-127";
        if (c.txQueue < 16) {
            EXPECT_EQ(Reg(kTgStatTxQueuePackets + 0x40 * c.txQueue), 1u);
            EXPECT_EQ(Reg(c.device == kZrm ? kTgStatTxQueueOctetsFirst + 0x40 * c.txQueue
                                           : kTgStatTxQueueOctets + 8 * c.txQueue),
                      100u);
        }
        EXPECT_EQ(Reg(kTgStatRxQueuePackets), 1u);
        EXPECT_EQ(Reg(kTgStatRxQueueOctets), 100u);
        TearDown();
        SetUp();
    }
}

// The transmit side: a context descriptor is taken without data, a frame
// spread over two descriptors is one frame, the trace shows the command
// words the engine saw.
TEST_F(RingsModelTest, ContextDescriptorsAndMultiDescriptorFrames) {
    Bring(Of(kZrn), 0, true);
    const std::vector<u8> frame = Frame(200);
    Put(txBuffers_, frame.data(), 120);
    Put(txBuffers_ + 4096, frame.data() + 120, 80);
    PutDescriptor(txRing_, 0, {0, 0, kAdvancedContext, 0});
    PutDescriptor(txRing_, 1,
                  {Low(txBuffers_), High(txBuffers_), kAdvancedData | (1u << 30) | 120, 200u << 14 | 0x5 << 16});
    PutDescriptor(txRing_, 2,
                  {Low(txBuffers_ + 4096), High(txBuffers_ + 4096), kAdvancedData | kEop | kReportStatus | 80, 0});
    SetReg(TengigTxBlock(0) + kTgQueueTail, 3);
    EXPECT_EQ(Reg(TengigTxBlock(0) + kTgQueueHead), 3u);
    EXPECT_EQ(WriteBackWord(), 3u);
    EXPECT_EQ(Get(rxBuffers_, 200), frame);
    EXPECT_EQ(Descriptor(txRing_, 2)[3] & 1u, 1u);
    EXPECT_EQ(Descriptor(txRing_, 1)[3] & 1u, 0u) << "no report status asked";
    const std::vector<std::string> lines = ModelTrace("tx ");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("descriptors=3 length=200 d2=0x6030"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("vlan=insert to=loopback"), std::string::npos) << lines[0];
}

// A frame longer than one buffer continues in the next descriptors; the
// last one carries end of packet.
TEST_F(RingsModelTest, AFrameLongerThanABufferSpansDescriptors) {
    for (bool advanced : {false, true}) {
        Bring(Of(kZrn), 0, advanced, 1);
        const std::vector<u8> frame = Frame(1500);
        Send(frame, advanced);
        std::vector<u8> got = Get(rxBuffers_, 1024);
        const std::vector<u8> rest = Get(rxBuffers_ + 4096, 476);
        got.insert(got.end(), rest.begin(), rest.end());
        EXPECT_EQ(got, frame);
        const std::array<u32, 4> first = Descriptor(rxRing_, 0);
        const std::array<u32, 4> second = Descriptor(rxRing_, 1);
        EXPECT_EQ(advanced ? first[2] : first[3], 0x1u) << "done, no end of packet";
        EXPECT_EQ(advanced ? second[2] : second[3], 0x3u);
        EXPECT_EQ(advanced ? first[3] : first[2] & 0xFFFF, 1024u);
        EXPECT_EQ(advanced ? second[3] : second[2] & 0xFFFF, 476u);
        EXPECT_EQ(Reg(TengigRxBlock(0) + kTgQueueHead), 2u);
        TearDown();
        SetUp();
    }
}

// With no free descriptor the frame is missed (0x3FA0); the first
// generation other than revision 0 also counts it among the good frames,
// and its broadcasts among the multicasts.
TEST_F(RingsModelTest, AFullRingCountsTheFrameMissed) {
    struct Case {
        u16 device;
        u8 revision;
        u32 goodAfterMiss;
        u32 multicastAfterBroadcast;
    } cases[] = {{kZrm, 1, 1, 2}, {kZrm, 0, 0, 0}, {kZrn, 1, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.device << " revision " << int(c.revision));
        Bring(Of(c.device, c.revision));
        SetReg(TengigRxBlock(0) + kTgQueueTail, 0);  // head == tail: nothing free
        Send(Frame(64));
        EXPECT_EQ(Reg(kTgStatMissed), 1u);
        EXPECT_EQ(Reg(kTgStatRxGood), c.goodAfterMiss);
        EXPECT_EQ(Reg(kTgStatRxTotal), 0u);
        EXPECT_EQ(Descriptor(rxRing_, 0)[3], 0u) << "nothing written";
        // Two broadcasts once there is room.
        SetReg(TengigRxBlock(0) + kTgQueueTail, kRxCount - 1);
        SetReg(kTgFctrl, 1u << 10);
        const u8 all[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
        Send(Frame(64, all));
        Send(Frame(64, all));
        EXPECT_EQ(Reg(kTgStatRxBroadcast), 2u);
        EXPECT_EQ(Reg(kTgStatRxMulticast), c.multicastAfterBroadcast);
        TearDown();
        SetUp();
    }
}

// The receive filter: promiscuous bits, broadcast accept, the address
// entries (entry 20 lives at 0xA200 + 8n on the later generations).
TEST_F(RingsModelTest, TheReceiveFilterTakesOnlyWhatItIsSetFor) {
    const u8 other[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x09};
    const u8 group[6] = {0x01, 0x00, 0x5E, 0x00, 0x00, 0x01};
    const u8 all[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    struct Case {
        const char* name;
        const u8* to;
        u32 fctrl;
        bool entry20;
        bool delivered;
    } cases[] = {
        {"own address", tgtest::kPort0Mac, 0, false, true},
        {"other unicast", other, 0, false, false},
        {"other unicast, promiscuous", other, 1u << 9, false, true},
        {"other unicast in entry 20", other, 0, true, true},
        {"multicast", group, 1u << 9, false, false},
        {"multicast, promiscuous", group, 1u << 8, false, true},
        {"broadcast", all, 0, false, false},
        {"broadcast accepted", all, 1u << 10, false, true},
    };
    Bring(Of(kZrn));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetReg(kTgFctrl, c.fctrl);
        SetReg(0x0A200 + 8 * 20, 0x00000002);
        SetReg(0x0A200 + 8 * 20 + 4, c.entry20 ? 0x0900 | kTgRahValid : 0);
        const u32 before = Reg(kTgStatRxTotal);
        Send(Frame(64, c.to));
        EXPECT_EQ(Reg(kTgStatRxTotal) - before, c.delivered ? 1u : 0u);
    }
}

// Bus mastering off: the engine's cycles are refused, counted with the
// driver's refused addresses and traced, and nothing moves.
TEST_F(RingsModelTest, BusMasteringOffIsRefused) {
    Ports p;
    p.command = 0x0002;
    Bring(p);
    Send(Frame(64));
    EXPECT_EQ(Reg(TengigTxBlock(0) + kTgQueueHead), 0u);
    EXPECT_EQ(WriteBackWord(), 0u);
    EXPECT_EQ(Reg(kTgStatTxTotal), 0u);
    EXPECT_GE(State().refusedAddresses, 1u);
    EXPECT_EQ(ModelTrace("bus master read").size(), 1u);
    EXPECT_EQ(ModelTrace("dma tx queue=0 descriptor=0 refused").size(), 1u);
}

// The first generation's revision 0 reads and writes its descriptors
// complemented: a complemented ring works, a plain one sends nothing.
TEST_F(RingsModelTest, RevisionZeroRunsComplementedRings) {
    Bring(Of(kZrm, 0));
    const std::vector<u8> frame = Frame(80);
    Send(frame);
    EXPECT_EQ(Get(rxBuffers_, 80), frame);
    const std::vector<u8> stored = Get(rxRing_ + 8, 8);
    u32 words[2];
    memcpy(words, stored.data(), 8);
    EXPECT_EQ(words[0], ~80u) << "legacy length, complemented in memory";
    EXPECT_EQ(words[1], ~0x3u);
    EXPECT_EQ(Descriptor(txRing_, 0)[3] & 1u, 1u);

    Send(frame, false, 0, true);
    EXPECT_EQ(Reg(TengigTxBlock(0) + kTgQueueHead), 1u) << "a plain descriptor has no end of packet";
    EXPECT_EQ(Reg(kTgStatTxTotal), 1u);
}

// The routes back: PHY loopback on a copper port and on the zrp's PHY,
// transceiver loopback on zrm and zrn, a loopback plug on a fiber port;
// without any of them the frame leaves on the wire. Each loopback shows
// the link up at 10 Gb/s.
TEST_F(RingsModelTest, LoopbackRoutesAndTheWire) {
    auto copper = [](u32 phyId) {
        return [phyId](simhost::DeviceSpec& d) {
            d.tengigPort.phyId = phyId;
            d.tengigPort.phyAddress = 1;
            d.tengigPort.phyPartner = false;
            d.tengigPort.linkModel = true;
        };
    };
    auto fiber = [](bool plug) {
        return [plug](simhost::DeviceSpec& d) {
            d.tengigPort.sfpPresent = true;
            d.tengigPort.linkModel = true;
            d.tengigPort.partner = false;
            d.tengigPort.autoc = 0x6000;
            d.tengigFaults.loopbackPlug = plug;
        };
    };
    auto linked = [](simhost::DeviceSpec& d) {
        d.tengigPort.linkModel = true;
        d.tengigPort.partner = false;
    };
    struct Case {
        const char* name;
        u16 device;
        std::function<void(simhost::DeviceSpec&)> edit;
        std::function<void()> enter;
        bool back;
    } cases[] = {
        {"zrn copper, PHY loopback", 0x151C, copper(0x00A19410), [this] { PhyWrite(3, 0, 0x4000); }, true},
        {"zrn copper, nothing", 0x151C, copper(0x00A19410), [] {}, false},
        {"zrp, PHY loopback", kZrp, copper(0x03A1B440), [this] { PhyWrite(3, 0xD801, 0x4000); }, true},
        {"zrm, transceiver loopback", kZrm, linked, [this] { SetReg(kTgAnalogCtl, 0x2401); }, true},
        {"zrn, transceiver loopback", kZrn, linked,
         [this] {
             SetReg(kTgAnalogCtlBanked, 0x0104);
             SetReg(kTgAnalogCtlBanked, 0x8602);
         },
         true},
        {"zrn fiber, plug", kZrn, fiber(true), [] {}, true},
        {"zrn fiber, no plug", kZrn, fiber(false), [] {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ports p;
        p.device = c.device;
        p.edit = c.edit;
        Bring(p, 0, false, 2, false);
        c.enter();
        OxaDelayMilliseconds(20);  // the link's training
        EXPECT_EQ((Reg(kTgLinks) & kTgLinksUp) != 0, c.back);
        if (c.back) {
            EXPECT_EQ(Reg(kTgLinks) & 0x30000000u, c.device == kZrm ? 0x20000000u : 0x30000000u) << "10 Gb/s";
        }
        Send(Frame(64));
        EXPECT_EQ(Reg(kTgStatTxTotal), 1u) << "counted as sent either way";
        EXPECT_EQ(Reg(kTgStatRxTotal), c.back ? 1u : 0u);
        EXPECT_EQ(
            ModelTrace(c.back ? "tx queue=0 descriptors=1 length=64 d2=0x09000040 d3=0x00000000 vlan=no to=loopback"
                              : "tx queue=0 descriptors=1 length=64 d2=0x09000040 d3=0x00000000 vlan=no to=wire")
                .size(),
            1u);
        TearDown();
        SetUp();
    }
}

// The knobs: a stalled queue takes nothing; a delayed completion comes
// once its virtual time has passed; receive errors are marked and kept
// only while the port stores bad frames.
TEST_F(RingsModelTest, FaultKnobsStallDelayAndMarkFrames) {
    Ports stalled;
    stalled.edit = [](simhost::DeviceSpec& d) { d.tengigFaults.txStalled = true; };
    Bring(stalled);
    Send(Frame(64));
    EXPECT_EQ(Reg(TengigTxBlock(0) + kTgQueueHead), 0u);
    EXPECT_EQ(Descriptor(txRing_, 0)[3], 0u);
    TearDown();
    SetUp();

    Ports delayed;
    delayed.edit = [](simhost::DeviceSpec& d) { d.tengigFaults.txDoneDelayUs = 1000; };
    Bring(delayed);
    Send(Frame(64));
    EXPECT_EQ(Reg(TengigTxBlock(0) + kTgQueueHead), 0u);
    OxaDelayMicroseconds(500);
    EXPECT_EQ(Descriptor(txRing_, 0)[3] & 1u, 0u);
    OxaDelayMicroseconds(600);
    EXPECT_EQ(Reg(TengigTxBlock(0) + kTgQueueHead), 1u);
    EXPECT_EQ(Descriptor(txRing_, 0)[3] & 1u, 1u);
    EXPECT_EQ(Reg(kTgStatRxTotal), 1u);
    TearDown();
    SetUp();

    for (bool advanced : {false, true}) {
        Ports bad;
        bad.edit = [](simhost::DeviceSpec& d) { d.tengigFaults.rxErrors = true; };
        Bring(bad, 0, advanced);
        Send(Frame(64));
        EXPECT_EQ(Reg(kTgStatCrcErrors), 1u);
        EXPECT_EQ(Reg(kTgStatRxTotal), 0u) << "dropped while 0x05080 bit 1 is clear";
        SetReg(kTgFctrl, 0x2);
        Send(Frame(64));
        EXPECT_EQ(Reg(kTgStatRxTotal), 1u);
        const std::array<u32, 4> d = Descriptor(rxRing_, 0);
        EXPECT_EQ(advanced ? d[2] : d[3], advanced ? 0x01000003u : 0x0103u);
        TearDown();
        SetUp();
    }
}

// SRRCTL of queues 0-15 is one register at two addresses; 0x04120 counts
// and clears when the driver reads it, like the other counters.
TEST_F(RingsModelTest, SrrctlAliasAndTheMissingCounter) {
    Bring(Of(kZrn));
    SetReg(0x01014 + 0x40 * 3, 0x02000004);
    EXPECT_EQ(Reg(kTgSrrctl0 + 4 * 3), 0x02000004u);
    SetReg(kTgSrrctl0 + 4 * 15, 7);
    EXPECT_EQ(Reg(0x01014 + 0x40 * 15), 7u);
    SetReg(0x01014 + 0x40 * 16, 9);
    EXPECT_EQ(Reg(kTgSrrctl0 + 4 * 16), 0u) << "queue 16 has its own";
    SetReg(0x04120, 5);
    ASSERT_NE(Open(), nullptr);
    EXPECT_EQ(OxaReadRegister32(window_ + 0x04120), 5u);
    EXPECT_EQ(OxaReadRegister32(window_ + 0x04120), 0u);
}

}  // namespace

// The system time on zrn and zrp: it grows by the increment once per
// period of 16 ns ticks, a low-word read latches the high word, an
// adjustment steps it once; a PTP frame sent with word 2 bit 19 and taken
// by the stamping EtherType filter latches both stamps and the sequence
// identifier, and reading a stamp's high word frees its latch. The first
// generation has no clock there.
TEST_F(RingsModelTest, SystemTimeAndFrameStamps) {
    for (u16 device : {kZrn, kZrp, kZrm}) {
        SCOPED_TRACE(testing::Message() << std::hex << device);
        Bring(Of(device), 0, true);
        ASSERT_NE(Open(), nullptr);
        auto read = [this](u32 offset) { return OxaReadRegister32(window_ + offset); };
        auto time = [&read]() {
            const u64 low = read(kTgSysTimeLow);
            return low | static_cast<u64>(read(kTgSysTimeHigh)) << 32;
        };
        SetReg(kTgTimeIncrement, 0x01F42400);  // 16,000,000 every 16 ns
        const u64 start = time();
        OxaDelayMilliseconds(1);
        const u64 later = time();
        if (device == kZrm) {
            EXPECT_EQ(later, start) << "plain storage";
            TearDown();
            SetUp();
            continue;
        }
        EXPECT_EQ(later - start, 1000000000000ull);
        SetReg(kTgTimeIncrement, 0);  // stopped, so that the steps show alone
        const u64 stopped = time();
        SetReg(kTgTimeAdjustLow, 1);
        SetReg(kTgTimeAdjustHigh, 0x80000000u);
        EXPECT_EQ(time(), stopped - 1);
        SetReg(kTgTimeAdjustHigh, 0);
        EXPECT_EQ(time(), stopped);

        SetReg(kTgTsyncTxCtl, kTgTsEnable);
        SetReg(kTgTsyncRxCtl, kTgTsEnable);
        SetReg(kTgEtqf0, 0xC00088F7);
        SetReg(kTgFctrl, 1u << 9);
        std::vector<u8> ptp = Frame(90);
        ptp[12] = 0x88;
        ptp[13] = 0xF7;
        ptp[44] = 0xAB;
        ptp[45] = 0xCD;
        Send(ptp, true, 1u << 19);
        EXPECT_EQ(Reg(kTgTsyncTxCtl), kTgTsEnable | kTgTsLatched);
        EXPECT_EQ(Reg(kTgTsyncRxCtl), kTgTsEnable | kTgTsLatched);
        EXPECT_EQ(Reg(kTgRxSequence) >> 16, 0xABCDu);
        EXPECT_EQ(Reg(kTgTxStampLow), static_cast<u32>(stopped));
        EXPECT_EQ(Reg(kTgRxStampLow), static_cast<u32>(stopped));
        EXPECT_EQ(read(kTgRxStampHigh), static_cast<u32>(stopped >> 32));
        EXPECT_EQ(Reg(kTgTsyncRxCtl), kTgTsEnable) << "the high word's read frees the latch";
        EXPECT_EQ(Reg(kTgRxStampLow), static_cast<u32>(stopped)) << "the stamp stays";
        // Without the request no transmit stamp; another EtherType no receive stamp.
        read(kTgTxStampHigh);
        Send(ptp, true);
        EXPECT_EQ(Reg(kTgTsyncTxCtl) & kTgTsLatched, 0u);
        EXPECT_EQ(Reg(kTgTsyncRxCtl) & kTgTsLatched, kTgTsLatched);
        read(kTgRxStampHigh);
        Send(Frame(90), true, 1u << 19);
        EXPECT_EQ(Reg(kTgTsyncTxCtl) & kTgTsLatched, kTgTsLatched);
        EXPECT_EQ(Reg(kTgTsyncRxCtl) & kTgTsLatched, 0u) << "EtherType 0x0800";
        TearDown();
        SetUp();
    }
}

// A frame from outside the port (the other end of a cable, a test) enters
// the receive path as one from the wire: filtered, counted, missed when
// the ring is full.
TEST_F(RingsModelTest, AFrameFromOutsideEntersTheReceivePath) {
    Bring(Of(kZrn), 0, true, 2, false);
    const std::vector<u8> frame = Frame(70);
    auto deliver = [](const std::vector<u8>& f) {
        simhost::HostLock lock;
        return simhost::DeliverFrame(lock.Proc().machine, 0, f);
    };
    EXPECT_TRUE(deliver(frame));
    EXPECT_EQ(Get(rxBuffers_, 70), frame);
    EXPECT_EQ(Descriptor(rxRing_, 0)[3], 70u);
    const u8 other[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x09};
    EXPECT_FALSE(deliver(Frame(70, other)));
    SetReg(TengigRxBlock(0) + kTgQueueTail, 1);  // nothing free past the first
    EXPECT_FALSE(deliver(frame));
    EXPECT_EQ(Reg(kTgStatRxTotal), 1u);
    EXPECT_EQ(Reg(kTgStatMissed), 1u);
    EXPECT_EQ(Reg(kTgStatTxTotal), 0u) << "nothing was sent";
}
