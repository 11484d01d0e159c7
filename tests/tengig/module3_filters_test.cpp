// Module 3's receive filters and security tables on simulated 10-gigabit
// ports, through the public adapter calls: the registers RSS, the 5-tuple,
// EtherType, FCoE, VLAN and pool set-ups program, where the model then
// steers or drops looped frames, the receive-address entries, and the
// IPsec and MACsec tables as the hardware holds them afterwards.
#include "tests/tengig/module3_offload.h"

#include "access/src/hwbus_i.h"
#include "access/src/oxaoffload.h"

namespace {

using tgtest::kZrm;
using tgtest::kZrn;
using tgtest::kZrp;
using tgtest::Module3Offload;

std::vector<u8> Received(OXA_ADAPTER_HANDLE handle, u32 queue, u32* flags = NULL) {
    std::vector<u8> buffer(8192);
    u32 length = static_cast<u32>(buffer.size());
    u32 local = 0;
    const OXA_STATUS status = OxaReceiveDataOnQueue(handle, queue, buffer.data(), &length, flags ? flags : &local);
    buffer.resize(status == 0 ? length : 0);
    return buffer;
}

std::vector<u8> Typed(OXA_ADAPTER_HANDLE handle, u16 type, u32 length = 64) {
    std::vector<u8> frame = oxatest::OwnAddressFrame(handle, length, 9);
    frame[12] = static_cast<u8>(type >> 8);
    frame[13] = static_cast<u8>(type);
    return frame;
}

void Send(OXA_ADAPTER_HANDLE handle, const std::vector<u8>& frame) {
    ASSERT_EQ(OxaTransmitDataOnQueueAndConfirm(handle, 0, frame.data(), static_cast<u32>(frame.size()), 500, NULL), 0u);
}

// ---- RSS ----

TEST_F(Module3Offload, RssTableKeyAndSwitches) {
    OXA_ADAPTER_HANDLE handle = Running(kZrn);
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(OxaSetOffloadMode(handle, 0x01000000), 0u);
    EXPECT_EQ(Reg(handle, 0x5C00), 0x03020100u);
    EXPECT_EQ(Reg(handle, 0x5C10), Reg(handle, 0x5C00)) << "16 queues: register 4 repeats register 0";
    EXPECT_EQ(Reg(handle, 0x5818) & 0x338001u, 0x338001u);
    for (u32 n = 0; n < 10; ++n) {
        u32 word = 0;
        memcpy(&word, OxaRssRandomKey + 4 * n, 4);
        EXPECT_EQ(Reg(handle, 0x5C80 + 4 * n), word) << n;
    }
    EXPECT_NE(Reg(handle, 0x5000) & 0x2000u, 0u);
    EXPECT_EQ(_OxaGetQueueFromRDTable(handle, 6), 6u);
    EXPECT_EQ(_OxaGetQueueFromRDTable(handle, 127), 15u);
    ASSERT_EQ(OxaSetOffloadMode(handle, 0), 0u);
    EXPECT_EQ(Reg(handle, 0x5818), 0u);
    EXPECT_EQ(Reg(handle, 0x5000) & 0x2000u, 0u);
    // Pools with RSS keep bit 0 clear; no RSS queue count fills queue 0.
    for (u32 pools : {10u, 11u}) {
        SCOPED_TRACE(pools);
        SetReg(handle, 0x5818, pools);
        handle->RssParams.Enabled = 1;
        handle->RssParams.QueueMode = 3;
        ASSERT_EQ(_OxaConfigureRssForTest(handle, 1), 0u);
        EXPECT_EQ(Reg(handle, 0x5818), pools | 0x338000u);
        for (u32 n = 0; n < 32; ++n) {
            ASSERT_EQ(Reg(handle, 0x5C00 + 4 * n), 0u) << n;
        }
    }
}

// ---- 5-tuple filters ----

TEST_F(Module3Offload, TupleFiltersFromTheEntries) {
    OXA_ADAPTER_HANDLE handle = Running(kZrn);
    ASSERT_NE(handle, nullptr);
    std::vector<u8> entries(128 * OXA_TUPLE_FILTER_BYTES, 0);
    auto entry = [&](u32 i) { return entries.data() + i * OXA_TUPLE_FILTER_BYTES; };
    entry(0)[17] = 0;  // action 0 with source 0: skipped
    entry(0)[13] = 7;
    entry(1)[17] = 1;               // action 1: cleared
    const u32 source = 0x0100A8C0;  // 192.168.0.1
    const u16 sourcePort = 0x1234;
    const u16 destinationPort = 80;
    memcpy(entry(2), &source, 4);
    memcpy(entry(2) + 8, &sourcePort, 2);
    memcpy(entry(2) + 10, &destinationPort, 2);
    entry(2)[12] = 0;  // TCP
    entry(2)[13] = 5;
    entry(2)[15] = 1;
    entry(2)[16] = 1;
    for (u32 i = 3; i < 128; ++i) {
        entry(i)[17] = 2;  // skipped
    }
    _OXA_TUPLE_PARAMS params;
    memset(&params, 0, sizeof(params));
    params.Entries = entries.data();
    ASSERT_EQ(OxaSetTupleParams(handle, &params, 1), 0u);
    ASSERT_EQ(OxaSetOffloadMode(handle, 0x40000), 0u) << "programmed, reset, programmed again";
    EXPECT_EQ(Reg(handle, 0xE008), 0xC0A80001u);
    EXPECT_EQ(Reg(handle, 0xE408), 0x50003412u);
    EXPECT_EQ(Reg(handle, 0xE608), 0xC0000004u);
    EXPECT_EQ((Reg(handle, 0xE808) >> 21) & 0x7Fu, 5u);
    // Programmed again by hand: the skipped entry's filter keeps what it
    // holds, the removed one is cleared.
    SetReg(handle, 0xE000, 0x1111);
    SetReg(handle, 0xE604, 0x12345678);
    ASSERT_EQ(_OxaMikaSetupTupleFilters(handle, 1), 0u);
    EXPECT_EQ(Reg(handle, 0xE000), 0x1111u);
    EXPECT_EQ(Reg(handle, 0xE604), 0u);
    // Clearing writes the queue register first, the addresses and ports last.
    simhost::ClearTrace(host_);
    ASSERT_EQ(OxaSetOffloadMode(handle, 0), 0u);
    std::vector<std::string> filter2;
    for (const std::string& w : Writes(handle)) {
        const std::string offset = w.substr(0, 7);
        if (offset == "0x0E008" || offset == "0x0E208" || offset == "0x0E408" || offset == "0x0E608" ||
            offset == "0x0E808") {
            filter2.push_back(w.substr(0, 7));
        }
    }
    EXPECT_EQ(filter2, (std::vector<std::string>{"0x0E808", "0x0E608", "0x0E008", "0x0E208", "0x0E408"}));
    EXPECT_EQ(Reg(handle, 0xE608), 0u);
}

// ---- EtherType, FCoE, VLAN ----

// Filter 9 is filter 1; 0x8886 also sets the BCN registers, another type
// is programmed as given; a looped frame of the type arrives on the
// filter's queue with the filter in flag bits 20-22; enable 0 clears.
TEST_F(Module3Offload, EtherTypeFiltersSteerLoopedFrames) {
    OXA_ADAPTER_HANDLE handle = NULL;
    for (u16 device : {kZrn, kZrp}) {
        SCOPED_TRACE(device);
        handle = Running(device);
        ASSERT_NE(handle, nullptr);
        ASSERT_EQ(OxaSetRxDescriptorType(handle, 1), 0u);
        ASSERT_EQ(OxaSetCurrentRxQueue(handle, 3), 0u);
        ASSERT_EQ(OxaSetRxDescriptorType(handle, 1), 0u);
        MacLoopback(handle);
        ASSERT_EQ(OxaEnableEth2FilterRx(handle, 3, 9, 0x8886, 1), 0u);
        EXPECT_EQ(Reg(handle, 0x512C), 0x90008886u);
        EXPECT_EQ(Reg(handle, 0xEC04) & 0x807F0000u, 0x80030000u);
        EXPECT_EQ(Reg(handle, 0x8B00) >> 16, 0x8886u);
        EXPECT_EQ(Reg(handle, 0x4A90) & 0xFFu, 0xFFu);
        ASSERT_EQ(OxaEnableEth2FilterRx(handle, 3 + OxaGetRxQueueCount(handle), 2, 0x88B5, 1), 0u);
        EXPECT_EQ(Reg(handle, 0x5130), 0x800088B5u) << "the type asked for";
        EXPECT_EQ(Reg(handle, 0xEC08) & 0x807F0000u, 0x80030000u);
        const std::vector<u8> frame = Typed(handle, 0x88B5);
        Send(handle, frame);
        u32 flags = 0;
        EXPECT_EQ(Received(handle, 3, &flags), frame);
        EXPECT_EQ((flags >> 20) & 7u, 2u);
        EXPECT_TRUE(Received(handle, 0).empty());
        const std::vector<u8> other = Typed(handle, 0x0800);
        Send(handle, other);
        EXPECT_EQ(Received(handle, 0), other) << "no filter: queue 0";
        ASSERT_EQ(OxaEnableEth2FilterRx(handle, 3, 9, 0x8886, 0), 0u);
        EXPECT_EQ(Reg(handle, 0x512C), 0u);
        EXPECT_EQ(Reg(handle, 0x8B00), 0u);
        EXPECT_EQ(Reg(handle, 0x4A90), 0u);
        Again();
    }
    handle = Running(kZrm);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(OxaEnableEth2FilterRx(handle, 0, 0, 0x8886, 1), OXA_STATUS_NOT_IMPLEMENTED());
}

TEST_F(Module3Offload, FcoeFilteringOnAndOff) {
    OXA_ADAPTER_HANDLE handle = Running(kZrn);
    ASSERT_NE(handle, nullptr);
    SetReg(handle, 0xEC08, 0xFFFFFFFF);
    ASSERT_EQ(OxaEnableRxFcoeFiltering(handle, 1), 0u);
    for (u32 n = 0; n < 8; ++n) {
        EXPECT_EQ(Reg(handle, 0xED10 + 4 * n), n);
    }
    EXPECT_EQ(Reg(handle, 0x5130), 0x88008906u);
    EXPECT_EQ(Reg(handle, 0xEC08), 0x7BFFFFFFu);
    EXPECT_EQ(Reg(handle, 0xED00) & 1u, 1u);
    ASSERT_EQ(OxaEnableRxFcoeFiltering(handle, 0), 0u);
    EXPECT_EQ(Reg(handle, 0xED14), 0u);
    EXPECT_EQ(Reg(handle, 0x5130), 0u);
    EXPECT_EQ(Reg(handle, 0xED00) & 1u, 0u);
}

TEST_F(Module3Offload, VlanFilteringDropsRefusedIds) {
    for (u16 device : {kZrn, kZrp}) {
        SCOPED_TRACE(device);
        OXA_ADAPTER_HANDLE handle = Running(device);
        ASSERT_NE(handle, nullptr);
        MacLoopback(handle);
        ASSERT_EQ(OxaSetupVlanFiltering(handle, 1), 0u);
        EXPECT_FALSE(OxaIsVlanIdEnabled(handle, 40));
        EXPECT_TRUE(OxaIsVlanIdEnabled(handle, 4065));
        EXPECT_FALSE(OxaIsVlanIdEnabled(handle, 4064));
        EXPECT_TRUE(OxaIsVlanIdEnabled(handle, 100));
        EXPECT_EQ(Reg(handle, 0x5088) & 0x6000FFFFu, 0x40008100u);
        EXPECT_NE(Reg(handle, 0x1028) & 0x40000000u, 0u) << "queue 0 strips tags";
        for (u32 id : {40u, 100u}) {
            SCOPED_TRACE(id);
            std::vector<u8> frame = Typed(handle, 0x8100, 80);
            frame[14] = static_cast<u8>(id >> 8);
            frame[15] = static_cast<u8>(id);
            simhost::ClearTrace(host_);
            Send(handle, frame);
            bool dropped = false;
            for (const std::string& line : oxatest::UnfoldedTraceLines(host_)) {
                dropped = dropped || line.find("rx dropped: vlan filtered") != std::string::npos;
            }
            EXPECT_EQ(dropped, id == 40);
            EXPECT_EQ(Received(handle, 0).empty(), id == 40);
        }
        ASSERT_EQ(OxaSetupVlanFiltering(handle, 0), 0u);
        EXPECT_EQ(Reg(handle, 0x5088) & 0x60000000u, 0u);
        EXPECT_FALSE(OxaIsVlanIdEnabled(handle, 100)) << "the table cleared";
        Again();
    }
}

// ---- Pools and receive addresses ----

TEST_F(Module3Offload, PoolClassificationSteersToThePoolsFirstQueue) {
    for (u16 device : {kZrn, kZrp}) {
        SCOPED_TRACE(device);
        OXA_ADAPTER_HANDLE handle = Running(device);
        ASSERT_NE(handle, nullptr);
        const u8 station[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
        ASSERT_EQ(OxaSetRarEntry(handle, station, 1), 0u);
        ASSERT_EQ(OxaSetHwMacAddressPacketClassification(handle, 1), 0u);
        EXPECT_NE(Reg(handle, 0x5818) & 8u, 0u);
        EXPECT_EQ(Reg(handle, 0x51B0), 1u);
        EXPECT_EQ(Reg(handle, 0x51E0), 0xFFFFFFFFu);
        EXPECT_EQ(Reg(handle, 0xA600 + 8 * 33), 0u);
        EXPECT_EQ(Reg(handle, 0xA604 + 8 * 33), 2u) << "pool 33 in the high word";
        u8 address[6] = {0};
        u64 pool = 0;
        u8 valid = 0;
        ASSERT_EQ(OxaGetRarEntry(handle, 1, address, &pool, &valid), 0u);
        EXPECT_EQ(memcmp(address, station, 6), 0);
        EXPECT_EQ(pool, 2u);
        EXPECT_EQ(valid, 1u);
        const u32 count = OxaGetNumberOfRarEntries(handle);
        EXPECT_EQ(count, 128u);
        u8 untouched[6] = {7, 7, 7, 7, 7, 7};
        pool = 99;
        EXPECT_EQ(OxaGetRarEntry(handle, count, untouched, &pool, &valid), 1u);
        EXPECT_EQ(untouched[0], 7u);
        EXPECT_EQ(pool, 99u);
        // Pool 1's first queue is queue 2.
        ASSERT_EQ(OxaSetCurrentRxQueue(handle, 2), 0u);
        MacLoopback(handle);
        std::vector<u8> frame = Typed(handle, 0x0800);
        memcpy(frame.data(), station, 6);
        Send(handle, frame);
        EXPECT_EQ(Received(handle, 2), frame);
        EXPECT_TRUE(OxaCheckMacAdrForQueue(handle, station, 2));
        EXPECT_TRUE(OxaCheckMacAdrForQueue(handle, station, 3));
        EXPECT_FALSE(OxaCheckMacAdrForQueue(handle, station, 4));
        ASSERT_EQ(OxaSetHwMacAddressPacketClassification(handle, 0), 0u);
        EXPECT_EQ(Reg(handle, 0x5818) & 8u, 0u);
        EXPECT_EQ(Reg(handle, 0x51B0), 0u);
        Again();
    }
}

// A zrm switches its pools in 0x581C and 0x2F00 and gives entry i pool
// i mod 16 in its high register; a revision-0 zrm drops the promiscuous
// bits first and gives no pool.
TEST_F(Module3Offload, ZrmPoolClassification) {
    const struct {
        u8 revision;
        u32 promiscuous;  // 0x5080 bits 8-9 after the enable
        u32 pool;         // entry 1's bits 18-21
    } cases[] = {{1, 0x300, 1}, {0, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.revision));
        OXA_ADAPTER_HANDLE handle = Running(kZrm, c.revision);
        ASSERT_NE(handle, nullptr);
        const u8 station[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
        ASSERT_EQ(OxaSetRarEntry(handle, station, 1), 0u);
        SetReg(handle, 0x5080, Reg(handle, 0x5080) | 0x300u);
        SetReg(handle, 0x581C, 2);
        ASSERT_EQ(OxaSetHwMacAddressPacketClassification(handle, 1), 0u);
        EXPECT_EQ(Reg(handle, 0x581C) & 3u, 1u);
        EXPECT_NE(Reg(handle, 0x2F00) & 0x20u, 0u);
        EXPECT_EQ(Reg(handle, 0x5080) & 0x300u, c.promiscuous);
        EXPECT_EQ((Reg(handle, 0x5404 + 8) >> 18) & 0xFu, c.pool);
        EXPECT_NE(Reg(handle, 0x5404 + 8) & 0x80000000u, 0u) << "the entry stays valid";
        ASSERT_EQ(OxaSetHwMacAddressPacketClassification(handle, 0), 0u);
        EXPECT_EQ(Reg(handle, 0x581C) & 1u, 0u);
        EXPECT_EQ(Reg(handle, 0x2F00) & 0x20u, 0u);
        EXPECT_EQ((Reg(handle, 0x5404 + 8) >> 18) & 0xFu, c.pool) << "assignments stay";
        Again();
    }
}

TEST_F(Module3Offload, PoolCountsAndFilterControl) {
    const struct {
        u16 device;
        u32 pools, perPool;
        u8 division;
    } cases[] = {{kZrm, 16, 8, 0}, {kZrn, 64, 2, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device);
        OXA_ADAPTER_HANDLE handle = Running(c.device);
        ASSERT_NE(handle, nullptr);
        u32 pools = 0;
        u32 perPool = 0;
        u8 division = 9;
        ASSERT_EQ(OxaGetNoOfPoolqPoolsSupported(handle, &pools, &perPool, &division), 0u);
        EXPECT_EQ(pools, c.pools);
        EXPECT_EQ(perPool, c.perPool);
        EXPECT_EQ(division, c.division);
        ASSERT_EQ(OxaSetPromiscuousMode(handle, 7), 0u);
        EXPECT_EQ(Reg(handle, 0x5080) & 0x700u, 0x700u);
        ASSERT_EQ(OxaSetPromiscuousMode(handle, 2), 0u);
        EXPECT_EQ(Reg(handle, 0x5080) & 0x700u, 0x100u);
        ASSERT_EQ(OxaSetPromiscuousMode(handle, 0), 0u);
        EXPECT_EQ(Reg(handle, 0x5080) & 0x700u, 0u);
        ASSERT_EQ(OxaSetStoreBadPacket(handle, 1), 0u);
        EXPECT_EQ(Reg(handle, 0x5080) & 2u, 2u);
        EXPECT_EQ(OxaGetFilterCount(handle, 1), c.device == kZrm ? 0u : 128u);
        Again();
    }
}

// ---- IPsec ----

class Module3IpSec : public Module3Offload {
protected:
    // A row: key word, address (IPv4), SPI, protocol, operation.
    static void Row(OXA_ADAPTER_HANDLE handle, u32 i, u32 key, u32 address, u32 spi, u32 operation = 0) {
        u8* row = static_cast<u8*>(handle->IpSecParams.SaTable) + i * OXA_IPSEC_SA_BYTES;
        memset(row, 0, OXA_IPSEC_SA_BYTES);
        for (u32 n = 0; n < 4; ++n) {
            memcpy(row + 4 * n, &key, 4);
        }
        memcpy(row + OXA_IPSEC_SA_ADDRESS_LAST, &address, 4);
        memcpy(row + OXA_IPSEC_SA_SPI, &spi, 4);
        const u32 esp = 2;
        memcpy(row + OXA_IPSEC_SA_MODE, &esp, 4);
        row[OXA_IPSEC_SA_DELETE] = static_cast<u8>(operation);
    }
    static void EndRows(OXA_ADAPTER_HANDLE handle, u32 from) {
        u8* table = static_cast<u8*>(handle->IpSecParams.SaTable);
        memset(table + from * OXA_IPSEC_SA_BYTES, 0, (1024 - from) * OXA_IPSEC_SA_BYTES);
    }
    // Receive table entry `index` of `table` loaded back: its registers.
    static std::vector<u32> RxEntry(OXA_ADAPTER_HANDLE handle, u32 table, u32 index) {
        SetReg(handle, 0x8E00, (Reg(handle, 0x8E00) & 1u) | index << 3 | table | 0x40000000u);
        const u32 first = table == 2 ? 0x8E04 : table == 4 ? 0x8E14 : 0x8E1C;
        const u32 count = table == 2 ? 4 : table == 4 ? 2 : 6;
        std::vector<u32> words;
        for (u32 n = 0; n < count; ++n) {
            words.push_back(Reg(handle, first + 4 * n));
        }
        return words;
    }
    OXA_ADAPTER_HANDLE Ready(const std::function<void(simhost::HostSpec&)>& edit = nullptr) {
        OXA_ADAPTER_HANDLE handle = Running(kZrn, 1, edit);
        if (handle != NULL) {
            EXPECT_NE(handle->IpSecParams.SaTable, nullptr);
            handle->IpSecParams.Enable[0] = 1;
            handle->IpSecParams.Enable[1] = 1;
            handle->IpSecParams.Enable[2] = 0;
            handle->IpSecParams.NoProgramming = 0;
            EndRows(handle, 0);
        }
        return handle;
    }
};

constexpr u32 kAddressA = 0x0100A8C0;

TEST_F(Module3IpSec, ClearFirstEmptiesEveryEntry) {
    OXA_ADAPTER_HANDLE handle = Ready();
    ASSERT_NE(handle, nullptr);
    Row(handle, 0, 0x11111111, kAddressA, 0x100);
    ASSERT_EQ(_OxaMikaSetupIpSecOffload(handle, 0, 1), 0u);
    EXPECT_NE(RxEntry(handle, 4, 0)[0], 0u);
    handle->IpSecParams.Enable[2] = 1;
    EndRows(handle, 0);
    simhost::ClearTrace(host_);
    ASSERT_EQ(_OxaMikaSetupIpSecOffload(handle, 0, 1), 0u);
    u32 stores = 0;
    for (const std::string& w : Writes(handle)) {
        stores += (w.rfind("0x08900=0x8", 0) == 0 || w.rfind("0x08E00=0x8", 0) == 0) ? 1 : 0;
    }
    EXPECT_EQ(stores, 128u + 3 * 1024u);
    EXPECT_EQ(RxEntry(handle, 4, 0), (std::vector<u32>{0, 0}));
    EXPECT_EQ(RxEntry(handle, 2, 0), (std::vector<u32>{0, 0, 0, 0}));
    EXPECT_EQ(Reg(handle, 0x8900) & 1u, 1u) << "transmit enable";
    EXPECT_EQ(Reg(handle, 0x8E00) & 1u, 1u) << "receive enable";
    EXPECT_EQ(Reg(handle, 0x8800), 4u);
    EXPECT_EQ(Reg(handle, 0x8808), 0x15u);
}

// Two rows on one address share its IP entry; deleting one keeps the IP
// entry, deleting an SPI that is not there then changes nothing, and
// deleting the other frees it.
TEST_F(Module3IpSec, RowsOnOneAddress) {
    OXA_ADAPTER_HANDLE handle = Ready();
    ASSERT_NE(handle, nullptr);
    Row(handle, 0, 0x11111111, kAddressA, 0x100);
    Row(handle, 1, 0x22222222, kAddressA, 0x200);
    ASSERT_EQ(_OxaMikaSetupIpSecOffload(handle, 0, 1), 0u);
    EXPECT_EQ(RxEntry(handle, 2, 0), (std::vector<u32>{0, 0, 0, 0xC0A80001u}));
    EXPECT_EQ(RxEntry(handle, 2, 1), (std::vector<u32>{0, 0, 0, 0}));
    EXPECT_EQ(RxEntry(handle, 4, 0), (std::vector<u32>{0x00010000u, 0}));
    EXPECT_EQ(RxEntry(handle, 4, 1), (std::vector<u32>{0x00020000u, 0}));
    EXPECT_EQ(RxEntry(handle, 6, 1)[0], 0x22222222u);
    EXPECT_EQ(RxEntry(handle, 6, 1)[5], 0x0Du) << "valid, ESP, decrypt";
    // One of the two: the IP entry stays.
    Row(handle, 0, 0x11111111, kAddressA, 0x100, 1);
    EndRows(handle, 1);
    ASSERT_EQ(_OxaMikaSetupIpSecOffload(handle, 0, 1), 0u);
    EXPECT_EQ(RxEntry(handle, 4, 0)[0], 0u);
    EXPECT_EQ(RxEntry(handle, 6, 0), (std::vector<u32>(6, 0u)));
    EXPECT_EQ(RxEntry(handle, 2, 0)[3], 0xC0A80001u);
    // The right address, an SPI it does not have: the live association
    // and its IP entry stay.
    Row(handle, 0, 0x33333333, kAddressA, 0x300, 1);
    ASSERT_EQ(_OxaMikaSetupIpSecOffload(handle, 0, 1), 0u);
    EXPECT_EQ(RxEntry(handle, 2, 0)[3], 0xC0A80001u);
    EXPECT_EQ(RxEntry(handle, 4, 1)[0], 0x00020000u);
    EXPECT_EQ(RxEntry(handle, 6, 1)[0], 0x22222222u);
    // The other: the IP entry goes.
    Row(handle, 0, 0x22222222, kAddressA, 0x200, 1);
    ASSERT_EQ(_OxaMikaSetupIpSecOffload(handle, 0, 1), 0u);
    EXPECT_EQ(RxEntry(handle, 4, 1)[0], 0u);
    EXPECT_EQ(RxEntry(handle, 2, 0)[3], 0u);
}

// With the 128 IP entries taken, a new address is refused and no other
// association's SPI or key is touched; its transmit entry is loaded.
TEST_F(Module3IpSec, FullIpTableRefusesANewAddress) {
    OXA_ADAPTER_HANDLE handle = Ready();
    ASSERT_NE(handle, nullptr);
    for (u32 i = 0; i < 129; ++i) {
        Row(handle, i, 0x1000 + i, 0x0000000A | (i + 1) << 24, 0x100 + i);
    }
    EXPECT_EQ(_OxaMikaSetupIpSecOffload(handle, 0, 1), OXA_STATUS_NOT_ENOUGH_SPACE());
    EXPECT_EQ(RxEntry(handle, 4, 0)[0], 0x00010000u) << "IP entry 0's SPI kept";
    EXPECT_EQ(RxEntry(handle, 6, 0)[0], 0x1000u) << "and its key";
    EXPECT_EQ(RxEntry(handle, 4, 128)[0], 0u);
    SetReg(handle, 0x8900, (Reg(handle, 0x8900) & 1u) | 128u << 3 | 0x40000000u);
    EXPECT_EQ(Reg(handle, 0x8908), 0x1000u + 128u) << "the transmit entry loaded";
}

TEST_F(Module3IpSec, UsedCountAndMaximum) {
    OXA_ADAPTER_HANDLE handle = Ready();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(OxaGetIpSecMaxSecurityAssociations(handle), 1024u);
    EXPECT_EQ(_OxaGetUsedIpSecSaCount(handle), 1u);
    Row(handle, 0, 1, kAddressA, 1);
    Row(handle, 1, 2, kAddressA, 2);
    EXPECT_EQ(_OxaGetUsedIpSecSaCount(handle), 3u);
    for (u32 i = 0; i < 1024; ++i) {
        Row(handle, i, i + 1, kAddressA, i + 1);
    }
    EXPECT_EQ(_OxaGetUsedIpSecSaCount(handle), 1024u);
    Again();
    handle = Running(kZrm);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(OxaGetIpSecMaxSecurityAssociations(handle), 0u);
    EXPECT_EQ(_OxaMikaSetupIpSecOffload(handle, 0, 1), OXA_STATUS_FEATURE_UNSUPPORTED());
    EXPECT_EQ(_OxaMikaSetupMacSecOffload(handle, 0, 1), OXA_STATUS_FEATURE_UNSUPPORTED());
}

// A transmit store that never completes is logged and the set-up goes on;
// the hands-off byte leaves the tables alone.
TEST_F(Module3IpSec, StuckCommandAndHandsOff) {
    OXA_ADAPTER_HANDLE handle =
        Ready([](simhost::HostSpec& setup) { setup.devices[0].tengigFaults.ipsecBusyStuck = 0x8900; });
    ASSERT_NE(handle, nullptr);
    Row(handle, 0, 0x11111111, kAddressA, 0x100);
    OXA_STATUS status = 1;
    const std::string log =
        oxatest::DebugOutput(host_, OXA_DEBUG_FAILURES, [&] { status = _OxaMikaSetupIpSecOffload(handle, 0, 1); });
    EXPECT_EQ(status, 0u);
    EXPECT_NE(log.find("Write Incomplete in OxaIpSecStoreTxSaTableEntry function"), std::string::npos) << log;
    EXPECT_EQ(RxEntry(handle, 4, 0)[0], 0x00010000u) << "the receive side still programmed";
    Again();
    handle = Ready();
    ASSERT_NE(handle, nullptr);
    Row(handle, 0, 0x11111111, kAddressA, 0x100);
    handle->IpSecParams.NoProgramming = 1;
    simhost::ClearTrace(host_);
    ASSERT_EQ(_OxaMikaSetupIpSecOffload(handle, 0, 1), 0u);
    EXPECT_EQ(Writes(handle),
              (std::vector<std::string>{"0x08800=0x00000004", "0x08808=0x00000015", "0x08D00=0x00000000"}));
}

// ---- MACsec ----

TEST_F(Module3Offload, MacSecRegistersFromTheRecord) {
    OXA_ADAPTER_HANDLE handle = Running(kZrn);
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(_OxaMikaSetupMacSecOffload(handle, 1, 1), 0u);
    EXPECT_EQ(Reg(handle, 0x8A04), 0x00FFFF22u);
    EXPECT_EQ(Reg(handle, 0x8F14), 1u);
    EXPECT_EQ(Reg(handle, 0x8F18), 0x1000000u);
    EXPECT_EQ(Reg(handle, 0x8F10), 4u);
    EXPECT_EQ(Reg(handle, 0x8A10) & 0x18u, 0x8u);
    EXPECT_EQ(Reg(handle, 0x8A14), 0x01000000u) << "packet number byte-swapped";
    EXPECT_EQ(Reg(handle, 0x8F04) & 0xFCu, 0x88u) << "check mode 2, bit 7";
    EXPECT_EQ(Reg(handle, 0x8A1C), Reg(handle, 0x8F20)) << "one test key both ways";
    u8 mac[6] = {0};
    ASSERT_EQ(OxaReadAdapterMacAddress(handle, mac), 0u);
    EXPECT_EQ(Reg(handle, 0x8A0C), static_cast<u32>(mac[4] | mac[5] << 8));
    // A second enable programs the same threshold.
    ASSERT_EQ(_OxaMikaSetupMacSecOffload(handle, 0, 1), 0u);
    EXPECT_EQ(Reg(handle, 0x8A04), 0x00FFFF22u);
    // Hands off: only the security controls.
    handle->MacSecParams.Data[OXA_MACSEC_NO_PROGRAMMING] = 1;
    simhost::ClearTrace(host_);
    ASSERT_EQ(_OxaMikaSetupMacSecOffload(handle, 0, 1), 0u);
    EXPECT_EQ(Writes(handle), (std::vector<std::string>{"0x08800=0x00000000", "0x08D00=0x00000000"}));
}

}  // namespace
