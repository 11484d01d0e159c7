// The gigabit controller's offload engines as the hardware runs them,
// driven by register writes and descriptors in DMA memory alone: checksum
// insertion after an extended or advanced context, TCP segmentation, VLAN
// tag insertion, stripping and filtering, the receive checksum checks, and
// the knobs that make each of them fail.
#include "access/src/oxaos.h"
#include "simhost/hostimpl.h"
#include "simhost/models/gigabit.h"
#include "simhost/models/ringengine.h"
#include "tests/support/core.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <vector>

namespace {

constexpr u16 kZqj = 0x105E;  // MAC type 20: extended descriptors
constexpr u16 kZqu = 0x150E;  // MAC type 64: advanced descriptors
constexpr u32 kRing = 16;
constexpr u32 kBuffer = 4096;

// Transmit descriptor words (data D2/D3, context D2).
constexpr u32 kEop = 1u << 24;
constexpr u32 kReportStatus = 1u << 27;
constexpr u32 kExtended = 1u << 29;
constexpr u32 kLegacyVlan = 1u << 30;
constexpr u32 kExtendedContext = kExtended;
constexpr u32 kExtendedData = kExtended | (1u << 20);
constexpr u32 kAdvancedContext = kExtended | (2u << 20);
constexpr u32 kAdvancedData = kExtended | (3u << 20);
constexpr u32 kExtendedSegment = 1u << 26;
constexpr u32 kAdvancedSegment = 1u << 31;
constexpr u32 kInsertIp = 1u << 8;
constexpr u32 kInsertL4 = 1u << 9;
// Receive write-back bits.
constexpr u32 kVlanPresent = 1u << 3;
constexpr u32 kL4Checked = 1u << 5;
constexpr u32 kIpChecked = 1u << 6;

const u8 kStation[6] = {0x00, 0x1B, 0x21, 0x3A, 0x4C, 0x50};

// ---- Frames, built and checked here independently of the model ----

u32 Sum(const u8* b, size_t n, u32 sum = 0) {
    for (size_t i = 0; i + 1 < n; i += 2) {
        sum += static_cast<u32>(b[i]) << 8 | b[i + 1];
    }
    if (n & 1) {
        sum += static_cast<u32>(b[n - 1]) << 8;
    }
    while (sum >> 16) {
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    return sum;
}

u32 Crc32c(const u8* b, size_t n) {
    u32 crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        crc ^= b[i];
        for (int k = 0; k < 8; ++k) {
            crc = (crc >> 1) ^ ((crc & 1) ? 0x82F63B78u : 0u);
        }
    }
    return ~crc;
}

// An IPv4 frame of protocol `protocol` (6 TCP, 17 UDP, 132 SCTP) with
// `payload` bytes after its 20-byte (TCP), 8-byte (UDP) or 12-byte (SCTP)
// header; every checksum field holds what the sender leaves for an
// offload: 0 for the IPv4 header and SCTP, the pseudo-header sum for TCP
// and UDP.
std::vector<u8> IpFrame(u8 protocol, u32 payload, u8 tcpFlags = 0x18) {
    const u32 l4 = protocol == 6 ? 20 : protocol == 17 ? 8 : 12;
    std::vector<u8> f(14 + 20 + l4 + payload);
    memcpy(f.data(), kStation, 6);
    const u8 source[6] = {0x02, 0, 0, 0, 0, 0x09};
    memcpy(f.data() + 6, source, 6);
    f[12] = 0x08;
    f[13] = 0x00;
    u8* ip = f.data() + 14;
    ip[0] = 0x45;
    const u32 total = 20 + l4 + payload;
    ip[2] = static_cast<u8>(total >> 8);
    ip[3] = static_cast<u8>(total);
    ip[4] = 0x12;
    ip[5] = 0x34;
    ip[8] = 64;
    ip[9] = protocol;
    const u8 addresses[8] = {10, 0, 0, 1, 10, 0, 0, 2};
    memcpy(ip + 12, addresses, 8);
    u8* h = ip + 20;
    h[0] = 0x04;
    h[1] = 0x00;
    h[2] = 0x05;
    h[3] = 0x00;
    for (u32 i = 0; i < payload; ++i) {
        h[l4 + i] = static_cast<u8>(i * 13 + 1);
    }
    if (protocol == 6) {
        h[4] = 0x01;  // sequence 0x01020304
        h[5] = 0x02;
        h[6] = 0x03;
        h[7] = 0x04;
        h[12] = 0x50;
        h[13] = tcpFlags;
    }
    if (protocol == 17) {
        h[4] = static_cast<u8>((8 + payload) >> 8);
        h[5] = static_cast<u8>(8 + payload);
    }
    if (protocol != 132) {
        const u32 pseudo = Sum(addresses, 8, protocol + l4 + payload);
        const u32 at = protocol == 6 ? 16 : 6;
        h[at] = static_cast<u8>(pseudo >> 8);
        h[at + 1] = static_cast<u8>(pseudo);
    }
    return f;
}

bool IpHeaderGood(const std::vector<u8>& f, size_t ip = 14) {
    return Sum(&f[ip], 20) == 0xFFFF;
}

// The layer-4 checksum verifies with the pseudo-header.
bool L4Good(const std::vector<u8>& f, size_t ip = 14) {
    const size_t l4 = ip + 20;
    const u32 length = static_cast<u32>(f.size() - l4);
    return Sum(&f[l4], length, Sum(&f[ip + 12], 8, f[ip + 9] + length)) == 0xFFFF;
}

u32 SctpCarried(const std::vector<u8>& f) {
    return f[42] | f[43] << 8 | f[44] << 16 | static_cast<u32>(f[45]) << 24;
}

u32 SctpComputed(std::vector<u8> f) {
    memset(&f[42], 0, 4);
    return Crc32c(&f[34], f.size() - 34);
}

class OffloadModel : public oxatest::CoreHostTest {
protected:
    // One port in MAC loopback with transmit queue 0 and receive queue 0
    // laid out (kRing descriptors, kBuffer-byte receive buffers), both
    // units on, unicast promiscuous; the receive write-back advanced when
    // asked.
    void Bring(u16 device, bool advancedReceive, const std::function<void(simhost::GigabitFaultSpec&)>& knobs = {}) {
        simhost::HostSpec setup = oxatest::DriverHost();
        simhost::DeviceSpec port;
        port.slot = kSlot;
        port.device = device;
        port.command = 0x0006;  // memory space and bus mastering
        if (knobs) {
            knobs(port.gigabitFaults);
        }
        setup.devices = {port};
        MakeHost(setup);
        ASSERT_EQ(oxatest::ReconnectCore(), 0u);
        rx_ = Dma(16 * kRing);
        rxBuffers_ = Dma(kBuffer * kRing);
        tx_ = Dma(16 * kRing);
        txBuffers_ = Dma(kBuffer * kRing);
        for (u32 i = 0; i < kRing; ++i) {
            PutDescriptor(rx_, i, {Low(rxBuffers_ + kBuffer * i), 0, 0, 0});
        }
        SetReg(0x2800, Low(rx_));
        SetReg(0x2804, 0);
        SetReg(0x2808, 16 * kRing);
        SetReg(0x2810, 0);
        SetReg(0x2818, kRing - 1);
        SetReg(0x280C, 4 | (advancedReceive ? 1u << 25 : 0u));  // SRRCTL: 4 KB buffers
        SetReg(0x2828, 1u << 25);
        SetReg(0x3800, Low(tx_));
        SetReg(0x3804, 0);
        SetReg(0x3808, 16 * kRing);
        SetReg(0x3810, 0);
        SetReg(0x3818, 0);
        SetReg(0x3828, 1u << 25);
        SetReg(0x5008, advancedReceive ? 0x8000u : 0u);  // RFCTL: type-1 write-back where SRRCTL is not used
        // RCTL: enable, unicast promiscuous, MAC loopback, 4 KB buffers (size extension).
        SetReg(0x0100, 0x2 | 0x8 | 0x40 | (3u << 16) | (1u << 25));
        SetReg(0x0400, 0x2);
        tail_ = 0;
        received_ = 0;
        simhost::ClearTrace(host_);
    }

    u32 Reg(u32 offset) {
        u32 value = 0;
        EXPECT_TRUE(simhost::ReadRegister(host_, kSlot, 0, offset, 4, &value));
        return value;
    }
    void SetReg(u32 offset, u32 value) { EXPECT_TRUE(simhost::WriteRegister(host_, kSlot, 0, offset, 4, value)); }
    static u32 Low(u64 a) { return static_cast<u32>(a); }
    u64 Dma(u32 bytes) {
        u64 physical = 0;
        EXPECT_NE(_OxaAllocateMemoryNonPaged(bytes, 4096, &physical, __FILE__, __LINE__), 0u);
        EXPECT_EQ(physical >> 32, 0u);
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
    void PutDescriptor(u64 ring, u32 index, std::array<u32, 4> d) { Put(ring + 16 * index, d.data(), 16); }
    std::array<u32, 4> Descriptor(u64 ring, u32 index) {
        const std::vector<u8> bytes = Get(ring + 16 * index, 16);
        std::array<u32, 4> d = {};
        memcpy(d.data(), bytes.data(), 16);
        return d;
    }

    // Queues an optional context descriptor and the frame in one data
    // descriptor (d2 and d3 the command words beside the length), then
    // moves the tail past them.
    void Send(const std::vector<u8>& frame, u32 d2, u32 d3, const std::array<u32, 4>* context = nullptr) {
        if (context != nullptr) {
            PutDescriptor(tx_, tail_++ % kRing, *context);
        }
        const u32 slot = tail_++ % kRing;
        Put(txBuffers_ + kBuffer * slot, frame.data(), static_cast<u32>(frame.size()));
        PutDescriptor(
            tx_, slot,
            {Low(txBuffers_ + kBuffer * slot), 0, d2 | kEop | kReportStatus | static_cast<u32>(frame.size()), d3});
        SetReg(0x3818, tail_ % kRing);
    }

    // The frames received since the last call, with their write-backs.
    struct Received {
        std::vector<u8> frame;
        std::array<u32, 4> d;
    };
    std::vector<Received> Take(bool advanced) {
        std::vector<Received> out;
        const u32 head = Reg(0x2810);
        for (; received_ != head; received_ = (received_ + 1) % kRing) {
            Received r;
            r.d = Descriptor(rx_, received_);
            const u32 length = advanced ? r.d[3] & 0xFFFF : r.d[2] & 0xFFFF;
            r.frame = Get(rxBuffers_ + kBuffer * received_, length);
            out.push_back(r);
        }
        return out;
    }

    static constexpr const char* kSlot = "0000:03:00.0";
    u64 rx_ = 0;
    u64 rxBuffers_ = 0;
    u64 tx_ = 0;
    u64 txBuffers_ = 0;
    u32 tail_ = 0;
    u32 received_ = 0;
};

// The extended context of MAC types 20-59 for an IPv4 frame at 14: IP
// checksum start, field and end in D0, layer-4 start and field in D1 (end
// 0, the end of the frame), TCP and IPv4 in D2; segmentation's header
// length and segment size in D3.
std::array<u32, 4> ExtendedContext(bool tcp, u32 mss = 0, u32 header = 0) {
    const u32 l4 = 34;
    const u32 field = l4 + (tcp ? 16 : 6);
    return {14u | 24u << 8 | 33u << 16, l4 | field << 8, kExtendedContext | (tcp ? 1u << 24 : 0u) | 1u << 25,
            header << 8 | mss << 16};
}

// The advanced context of MAC types 60 and up: IP header length D0 bits
// 0-8, MAC header length bits 9-15; IPv4, TCP, SCTP in D2 bits 10-12.
std::array<u32, 4> AdvancedContext(u8 protocol, u32 mss = 0, u32 l4Length = 0) {
    const u32 kinds = 1u << 10 | (protocol == 6 ? 1u << 11 : 0u) | (protocol == 132 ? 1u << 12 : 0u);
    return {20u | 14u << 9, 0, kAdvancedContext | kinds, l4Length << 8 | mss << 16};
}

TEST_F(OffloadModel, ChecksumsInsertedAfterExtendedAndAdvancedContexts) {
    struct Case {
        const char* name;
        u16 device;
        u8 protocol;
        bool ignored;  // tx_checksum_ignored
    };
    const Case cases[] = {
        {"extended TCP", kZqj, 6, false},  {"extended UDP", kZqj, 17, false},   {"advanced TCP", kZqu, 6, false},
        {"advanced UDP", kZqu, 17, false}, {"advanced SCTP", kZqu, 132, false}, {"ignored TCP", kZqj, 6, true},
        {"ignored SCTP", kZqu, 132, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bring(c.device, false, [&c](simhost::GigabitFaultSpec& f) { f.txChecksumIgnored = c.ignored; });
        const std::vector<u8> sent = IpFrame(c.protocol, 101);
        const bool advanced = c.device == kZqu;
        const std::array<u32, 4> context = advanced ? AdvancedContext(c.protocol) : ExtendedContext(c.protocol == 6);
        Send(sent, advanced ? kAdvancedData : kExtendedData, kInsertIp | kInsertL4, &context);
        const std::vector<Received> got = Take(false);
        ASSERT_EQ(got.size(), 1u);
        const std::vector<u8>& f = got[0].frame;
        ASSERT_EQ(f.size(), sent.size());
        if (c.ignored) {
            EXPECT_EQ(f, sent);
            continue;
        }
        EXPECT_TRUE(IpHeaderGood(f));
        if (c.protocol == 132) {
            EXPECT_EQ(SctpCarried(f), SctpComputed(f));
            EXPECT_NE(SctpCarried(f), 0u);
        } else {
            EXPECT_TRUE(L4Good(f));
        }
        // Only the checksum fields changed.
        std::vector<u8> masked = f;
        const size_t l4Field = c.protocol == 6 ? 50 : c.protocol == 17 ? 40 : 42;
        for (size_t i : {size_t(24), size_t(25), l4Field, l4Field + 1}) {
            masked[i] = sent[i];
        }
        if (c.protocol == 132) {
            masked[44] = sent[44];
            masked[45] = sent[45];
        }
        EXPECT_EQ(masked, sent);
    }
}

TEST_F(OffloadModel, AUdpChecksumOfZeroGoesOutAsAllOnes) {
    Bring(kZqj, false);
    std::vector<u8> sent = IpFrame(17, 2);
    // Two payload bytes that make the sum the engine takes (the header with
    // the pseudo-header sum in its field, and the payload) 0xFFFF: its
    // complement, the checksum, is 0.
    sent[42] = sent[43] = 0;
    const u16 need = static_cast<u16>(0xFFFF - Sum(&sent[34], 10));
    sent[42] = static_cast<u8>(need >> 8);
    sent[43] = static_cast<u8>(need);
    const std::array<u32, 4> context = ExtendedContext(false);
    Send(sent, kExtendedData, kInsertL4, &context);
    const std::vector<Received> got = Take(false);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].frame[40], 0xFF);
    EXPECT_EQ(got[0].frame[41], 0xFF);
}

TEST_F(OffloadModel, SegmentationCutsAtTheSegmentSizeWithHeadersPerSegment) {
    struct Case {
        const char* name;
        u16 device;
        bool ignored;  // tso_ignored
    };
    const Case cases[] = {{"extended", kZqj, false}, {"advanced", kZqu, false}, {"ignored", kZqj, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bring(c.device, false, [&c](simhost::GigabitFaultSpec& f) { f.tsoIgnored = c.ignored; });
        const std::vector<u8> sent = IpFrame(6, 2500, 0x19);  // FIN and PSH
        const bool advanced = c.device == kZqu;
        const std::array<u32, 4> context = advanced ? AdvancedContext(6, 1000, 20) : ExtendedContext(true, 1000, 54);
        Send(sent, advanced ? kAdvancedData | kAdvancedSegment : kExtendedData | kExtendedSegment,
             kInsertIp | kInsertL4, &context);
        const std::vector<Received> got = Take(false);
        if (c.ignored) {
            ASSERT_EQ(got.size(), 1u);
            EXPECT_EQ(got[0].frame.size(), sent.size());
            continue;
        }
        ASSERT_EQ(got.size(), 3u);
        const u32 sizes[] = {1000, 1000, 500};
        for (u32 i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            const std::vector<u8>& f = got[i].frame;
            ASSERT_EQ(f.size(), 54u + sizes[i]);
            EXPECT_TRUE(std::equal(f.begin() + 54, f.end(), sent.begin() + 54 + 1000 * i));
            EXPECT_EQ(f[16] << 8 | f[17], 40 + static_cast<int>(sizes[i]));  // total length
            EXPECT_EQ(f[18] << 8 | f[19], 0x1234 + static_cast<int>(i));     // identification
            EXPECT_TRUE(IpHeaderGood(f));
            const u32 sequence = static_cast<u32>(f[38]) << 24 | f[39] << 16 | f[40] << 8 | f[41];
            EXPECT_EQ(sequence, 0x01020304u + 1000 * i);
            EXPECT_EQ(f[47], i == 2 ? 0x19 : 0x10);  // FIN and PSH on the last only
            EXPECT_TRUE(L4Good(f));
        }
        EXPECT_EQ(Reg(0x40D4), 3u);  // each segment counts as a frame
    }
}

TEST_F(OffloadModel, VlanTagsInsertedStrippedAndFiltered) {
    struct Case {
        const char* name;
        bool strip;   // CTRL bit 30
        bool filter;  // RCTL bit 18 with id 5's bit clear
        bool stripIgnored;
        bool filterOpen;
        bool advanced;
        // What arrives: nothing, the tagged frame, or the frame untagged.
        enum { None, Tagged, Stripped } outcome;
    };
    const Case cases[] = {
        {"inserted", false, false, false, false, false, Case::Tagged},
        {"stripped", true, false, false, false, false, Case::Stripped},
        {"stripped advanced", true, false, false, false, true, Case::Stripped},
        {"strip ignored", true, false, true, false, false, Case::Tagged},
        {"filtered", false, true, false, false, false, Case::None},
        {"filter open", true, true, false, true, false, Case::Stripped},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bring(kZqj, c.advanced, [&c](simhost::GigabitFaultSpec& f) {
            f.vlanStripIgnored = c.stripIgnored;
            f.vlanFilterOpen = c.filterOpen;
        });
        EXPECT_EQ(Reg(0x0038), 0x8100u);  // VET powers up with the 802.1Q type
        if (c.strip) {
            SetReg(0x0000, Reg(0x0000) | 1u << 30);
        }
        if (c.filter) {
            SetReg(0x5600, ~(1u << 5));
            SetReg(0x0100, Reg(0x0100) | 1u << 18);
        }
        const std::vector<u8> sent = IpFrame(17, 40);
        Send(sent, kLegacyVlan, 0xA005u << 16);  // priority 5, id 5
        const std::vector<Received> got = Take(c.advanced);
        if (c.outcome == Case::None) {
            EXPECT_TRUE(got.empty());
            continue;
        }
        ASSERT_EQ(got.size(), 1u);
        const std::array<u32, 4>& d = got[0].d;
        if (c.outcome == Case::Stripped) {
            EXPECT_EQ(got[0].frame, sent);
            EXPECT_EQ(d[3] >> 16, 0xA005u);
            EXPECT_NE((c.advanced ? d[2] : d[3]) & kVlanPresent, 0u);
        } else {
            std::vector<u8> tagged = sent;
            const u8 tag[4] = {0x81, 0x00, 0xA0, 0x05};
            tagged.insert(tagged.begin() + 12, tag, tag + 4);
            EXPECT_EQ(got[0].frame, tagged);
            EXPECT_EQ(d[3] & kVlanPresent, 0u);
            EXPECT_EQ(d[3] >> 16, 0u);
        }
    }
}

TEST_F(OffloadModel, ReceiveChecksumChecksInTheWriteBack) {
    struct Case {
        const char* name;
        u16 device;
        bool advanced;
        u8 protocol;
        bool corrupt;
        bool lies;  // rx_checksum_lies
        u32 rxcsum;
        std::array<u32, 4> expect;  // write-back bits of the checks (mask below)
    };
    constexpr u32 kLegacyIpe = 1u << 14;
    constexpr u32 kAdvIpe = 1u << 30;
    constexpr u32 kAdvL4e = 1u << 29;
    constexpr u32 kSctp = 1u << 10;
    const Case cases[] = {
        {"ipv4 good", kZqj, false, 17, false, false, 0x100, {0, 0, 0, kIpChecked}},
        {"ipv4 bad", kZqj, false, 17, true, false, 0x100, {0, 0, 0, kIpChecked | kLegacyIpe}},
        {"ipv4 bad, lies", kZqj, false, 17, true, true, 0x100, {0, 0, 0, kIpChecked}},
        {"ipv4 unchecked", kZqj, false, 17, true, false, 0, {0, 0, 0, 0}},
        {"advanced ipv4 bad", kZqu, true, 17, true, false, 0x100, {0, 0, kIpChecked | kAdvIpe, 0}},
        {"sctp good", kZqu, true, 132, false, false, 0x900, {kSctp, 0, kIpChecked | kL4Checked, 0}},
        {"sctp bad", kZqu, true, 132, true, false, 0x900, {kSctp, 0, kIpChecked | kL4Checked | kAdvL4e, 0}},
        {"sctp bad, lies", kZqu, true, 132, true, true, 0x800, {kSctp, 0, kL4Checked, 0}},
        {"sctp unchecked", kZqu, true, 132, true, false, 0, {kSctp, 0, 0, 0}},
        {"sctp on zqj", kZqj, true, 132, true, false, 0x800, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bring(c.device, c.advanced, [&c](simhost::GigabitFaultSpec& f) { f.rxChecksumLies = c.lies; });
        SetReg(0x5000, c.rxcsum);
        std::vector<u8> frame = IpFrame(c.protocol, 64);
        const u16 ip = static_cast<u16>(~Sum(&frame[14], 20));
        frame[24] = static_cast<u8>(ip >> 8);
        frame[25] = static_cast<u8>(ip);
        if (c.protocol == 132) {
            const u32 crc = SctpComputed(frame);
            for (u32 i = 0; i < 4; ++i) {
                frame[42 + i] = static_cast<u8>(crc >> (8 * i));
            }
        }
        if (c.corrupt) {
            frame[c.protocol == 132 ? 42 : 25] ^= 1;
        }
        Send(frame, 0, 0);
        const std::vector<Received> got = Take(c.advanced);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].frame, frame);  // delivered either way
        const std::array<u32, 4>& d = got[0].d;
        // Legacy D2 holds the length; type-1 D3 the length and tag.
        const std::array<u32, 4> mask = {kSctp, 0, c.advanced ? kIpChecked | kL4Checked | kAdvIpe | kAdvL4e : 0u,
                                         c.advanced ? 0u : kIpChecked | kLegacyIpe};
        for (u32 w = 0; w < 4; ++w) {
            EXPECT_EQ(d[w] & mask[w], c.expect[w]) << "D" << w;
        }
    }
}

}  // namespace
