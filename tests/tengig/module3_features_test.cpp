// Module 3's further features on simulated 10-gigabit ports, through the
// public adapter calls: link modes, the link-change cause, pause times,
// the DCB arbiter, interrupt masking and throttling, the descriptor-cache
// range and the wake-up registers.
#include "tests/tengig/module3_offload.h"

namespace {

using tgtest::kZrm;
using tgtest::kZrn;
using tgtest::kZrp;
using tgtest::Module3Offload;

TEST_F(Module3Offload, LinkModeSetAndReadBack) {
    OXA_ADAPTER_HANDLE handle = Running(kZrn);
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(OxaSetLinkMode(handle, 16), 0u);
    EXPECT_EQ((Reg(handle, 0x42A8) >> 16) & 3u, 2u);
    EXPECT_EQ((Reg(handle, 0x42A0) >> 13) & 7u, 3u);
    EXPECT_NE(Reg(handle, 0x42A0) & 0x1000u, 0u) << "negotiation restarted";
    EXPECT_EQ(OxaGetLinkMode(handle), 16u);
    ASSERT_EQ(OxaSetLinkMode(handle, 19), 0u);
    EXPECT_EQ(OxaGetLinkMode(handle), 19u);
    // A code outside the table: refused, nothing written.
    simhost::ClearTrace(host_);
    EXPECT_EQ(handle->Functions.SetLinkMode(handle, 30), OXA_STATUS_FEATURE_UNSUPPORTED());
    EXPECT_EQ(handle->Functions.SetLinkMode(handle, 3), OXA_STATUS_FEATURE_UNSUPPORTED());
    EXPECT_TRUE(Writes(handle).empty());
    EXPECT_EQ(OxaGetLinkMode(handle), 19u);
}

TEST_F(Module3Offload, LinkModeListsOfEachGeneration) {
    const struct {
        u16 device;
        OXA_STATUS status;
        std::vector<u32> codes;
    } cases[] = {
        {kZrm, 0, {6, 7, 8, 9, 10, 11, 12, 13}},
        {kZrn, 0, {6, 7, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 12}},
        {kZrp, OXA_STATUS_FEATURE_UNSUPPORTED(), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device);
        OXA_ADAPTER_HANDLE handle = Running(c.device);
        ASSERT_NE(handle, nullptr);
        u32 codes[OXA_LINK_MODE_ROWS] = {0};
        u32 count = 0;
        (void)OxaGetSupportedLinkModes(handle, NULL, &count);
        EXPECT_EQ(OxaGetSupportedLinkModes(handle, codes, &count), c.status);
        EXPECT_EQ(std::vector<u32>(codes, codes + count), c.codes);
        Again();
    }
    bool named = false;
    for (const _OXA_LINK_MODE_ENTRY& row : Global_LinkModeStruct) {
        if (row.InUse == 1 && row.Code == 9) {
            named = std::string(row.Name) == "KX/KX4 1g/10g with Clause 37 1gb AN ";
        }
    }
    EXPECT_TRUE(named) << "code 9 registered with its trailing blank";
}

// A link that comes up or goes down latches the cause once (the port's
// link register as the test sets it).
TEST_F(Module3Offload, LinkChangeLatchesTheCause) {
    OXA_ADAPTER_HANDLE handle = Running(kZrn);
    ASSERT_NE(handle, nullptr);
    SetReg(handle, 0x42A4, 0);
    (void)OxaHasLinkChanged(handle);
    EXPECT_FALSE(OxaHasLinkChanged(handle));
    SetReg(handle, 0x42A4, 0x40000000u);
    EXPECT_TRUE(OxaHasLinkChanged(handle));
    EXPECT_FALSE(OxaHasLinkChanged(handle));
    SetReg(handle, 0x42A4, 0);
    EXPECT_NE(Reg(handle, 0x800) & 0x100000u, 0u) << "the cause latched";
    EXPECT_FALSE(OxaHasLinkChanged(handle)) << "and cleared by that read";
    EXPECT_FALSE(OxaHasLinkChanged(handle)) << "no link is no change without multispeed optics";
}

// A port with dual-speed optics whose rate select (0x20 bit 0) and link
// are both down counts as changed on every ask, with no cause latched.
TEST_F(Module3Offload, LinkChangeOfMultispeedFiber) {
    OXA_ADAPTER_HANDLE handle = Running(kZrn, 1, [](simhost::HostSpec& setup) {
        simhost::ByteRun module;
        module.bytes.assign(64, 0);
        module.bytes[0] = 3;     // SFP+
        module.bytes[3] = 0x10;  // 10GBASE-SR
        module.bytes[6] = 0x01;  // 1000BASE-SX
        module.bytes[37] = 0x00;
        module.bytes[38] = 0x1B;
        module.bytes[39] = 0x21;
        setup.devices[0].tengigPort.sfpPresent = true;
        setup.devices[0].sfpBytes.push_back(module);
    });
    ASSERT_NE(handle, nullptr);
    u32 id = 0;
    ASSERT_EQ(OxaGetPhyId(handle, &id), 0u) << "the module identified";
    ASSERT_TRUE(OXA_MIKA_HW(handle)->phy.multispeed_fiber);
    SetReg(handle, 0x42A4, 0x40000000u);
    SetReg(handle, 0x20, Reg(handle, 0x20) | 1u);
    (void)OxaHasLinkChanged(handle);
    const struct {
        u32 rateSelect;
        u32 links;
        bool changed;
    } cases[] = {{1, 0x40000000u, false}, {0, 0x40000000u, false}, {1, 0, false}, {0, 0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rateSelect << " " << std::hex << c.links);
        SetReg(handle, 0x42A4, c.links);
        SetReg(handle, 0x20, (Reg(handle, 0x20) & ~1u) | c.rateSelect);
        (void)Reg(handle, 0x800);
        EXPECT_EQ(OxaHasLinkChanged(handle), c.changed ? TRUE : FALSE);
        EXPECT_EQ(OxaHasLinkChanged(handle), c.changed ? TRUE : FALSE) << "the same on a second ask";
    }
}

TEST_F(Module3Offload, PauseTimeHalvesOfTheQueuePair) {
    OXA_ADAPTER_HANDLE handle = Running(kZrn);
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(OxaSetCurrentTxQueue(handle, 3), 0u);
    SetReg(handle, 0x3204, 0x11112222);
    ASSERT_EQ(OxaSetFlowControlPauseTime(handle, 0x100), 0u);
    EXPECT_EQ(Reg(handle, 0x3204), 0x01002222u);
    u32 time = 0;
    ASSERT_EQ(OxaGetFlowControlPauseTime(handle, &time), 0u);
    EXPECT_EQ(time, 0x100u);
    ASSERT_EQ(OxaSetCurrentTxQueue(handle, 2), 0u);
    ASSERT_EQ(OxaGetFlowControlPauseTime(handle, &time), 0u);
    EXPECT_EQ(time, 0x2222u);
}

TEST_F(Module3Offload, DcbArbiterOnAndOff) {
    OXA_ADAPTER_HANDLE handle = Running(kZrn);
    ASSERT_NE(handle, nullptr);
    u32 classes = 0;
    ASSERT_EQ(OxaSetHwDceArbiterConfiguration(handle, 1, &classes), 0u);
    EXPECT_EQ(classes, 8u);
    EXPECT_EQ(OxaGetCurrentTxQueue(handle), 120u);
    EXPECT_EQ(OxaGetCurrentRxQueue(handle), 112u);
    EXPECT_EQ(Reg(handle, 0x3020), 0xFAC688u);
    EXPECT_EQ(Reg(handle, 0xC800), 0xFAC688u);
    EXPECT_EQ(OxaGetOffloadMode(handle), 0x100000u);
    for (u32 queue : {0u, 32u, 64u, 80u, 96u, 104u, 112u, 120u}) {
        OXA_MIKA_TX_QUEUE record;
        memset(&record, 0, sizeof(record));
        ASSERT_EQ(OxaGetTxControlStructureForQueue(handle, queue, &record), 0u);
        EXPECT_NE(record.Ring, 0u) << queue;
    }
    OXA_MIKA_RX_QUEUE rx;
    memset(&rx, 0, sizeof(rx));
    ASSERT_EQ(OxaGetRxControlStructureForQueue(handle, 112, &rx), 0u);
    EXPECT_NE(rx.Ring, 0u);
    ASSERT_EQ(OxaSetHwDceArbiterConfiguration(handle, 0, &classes), 0u);
    EXPECT_EQ(Reg(handle, 0x3020), 0u);
    EXPECT_EQ(OxaGetOffloadMode(handle), 0u);
    memset(&rx, 0, sizeof(rx));
    ASSERT_EQ(OxaGetRxControlStructureForQueue(handle, 112, &rx), 0u);
    EXPECT_EQ(rx.Ring, 0u) << "receive resources freed";
}

// Interrupts masked in the hardware's order, unmasked in one write; the
// throttle interval in the vector's register; the descriptor-cache range;
// the wake-up registers.
TEST_F(Module3Offload, InterruptsThrottleCachesAndWakeUp) {
    OXA_ADAPTER_HANDLE handle = Running(kZrn);
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(OxaSetInterrupts(handle, 0), 0u);
    EXPECT_EQ(Writes(handle),
              (std::vector<std::string>{"0x00810=0x00000000", "0x00888=0xFFFFFFFF", "0x11068=0x000FFFFF"}));
    std::vector<std::string> accesses;
    for (const std::string& line : oxatest::UnfoldedTraceLines(host_)) {
        oxatest::TracedRegister access;
        if (oxatest::RegisterLine(line, &access)) {
            char text[16];
            snprintf(text, sizeof(text), "%c%05X", access.write ? 'w' : 'r',
                     static_cast<u32>(access.address - handle->RegisterWindow));
            accesses.push_back(text);
        }
    }
    EXPECT_EQ(accesses, (std::vector<std::string>{"w00810", "w00888", "r00800", "w11068"}))
        << "the cause read away between the mask and the queue mask";
    simhost::ClearTrace(host_);
    ASSERT_EQ(OxaSetInterrupts(handle, 1), 0u);
    EXPECT_EQ(Writes(handle), (std::vector<std::string>{"0x00880=0xFFFFFFFF"}));
    ASSERT_EQ(OxaStartInterruptThrottleTimer(handle, 3, 200), 0u);
    EXPECT_EQ(Reg(handle, 0x82C), 1600u & ~0xF007u);
    ASSERT_EQ(OxaStartInterruptThrottleTimer(handle, 30, 200), 0u);
    EXPECT_EQ(Reg(handle, 0x122A0 + 120), (200u * 8) & ~0xF007u);
    u32 first = 0;
    u32 end = 0;
    ASSERT_EQ(OxaGetDescriptorCacheRange(handle, 1, &first, &end), 0u);
    EXPECT_EQ(first, 540u);
    EXPECT_EQ(end, (2160u + 81920u) / 4);
    ASSERT_EQ(OxaGetDescriptorCacheRange(handle, 0, &first, &end), 0u);
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(end, 540u);
    ASSERT_EQ(OxaSetWakeUpFilters(handle, 0x2F), 0u);
    EXPECT_EQ(Reg(handle, 0x5808), 0x2Fu);
    SetReg(handle, 0x5810, 0x5);
    u32 status = 0;
    ASSERT_EQ(OxaGetWakeUpStatus(handle, &status), 0u);
    EXPECT_EQ(status, 0x5u);
    simhost::ClearTrace(host_);
    ASSERT_EQ(OxaClearWakeUpStatus(handle), 0u);
    EXPECT_EQ(Writes(handle), (std::vector<std::string>{"0x05810=0xFFFFFFFF"}));
    Again();
    // The restricted part's timer: three times the interval, at most 511.
    handle = Running(0xF0C2);
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(OxaStartInterruptThrottleTimer(handle, 30, 200), 0u);
    EXPECT_EQ(Reg(handle, 0x122A0 + 120), (511u * 8) & ~0xF007u);
}

}  // namespace

namespace {

using tgtest::kZrm;
using tgtest::kZrn;
using tgtest::Module3Offload;

// Descriptor-cache reads: zrn's receive cache from receive DMA memory 1,
// its transmit cache a line at a time, an index past both refused without
// a register access; zrm's two caches by their own line registers.
TEST_F(Module3Offload, DescriptorCacheReads) {
    OXA_ADAPTER_HANDLE handle = Running(kZrn);
    ASSERT_NE(handle, nullptr);
    SetReg(handle, 0x82B0, 0xABCD0123);
    SetReg(handle, 0x2F34, 0x77);
    simhost::ClearTrace(host_);
    u32 value = 0;
    ASSERT_EQ(OxaReadDescriptorCache32(handle, 540, &value), 0u);
    EXPECT_EQ(value, 0xABCD0123u) << "transmit line 0, word 0";
    EXPECT_EQ(Writes(handle), (std::vector<std::string>{"0x082CC=0x00000000"}));
    simhost::ClearTrace(host_);
    ASSERT_EQ(OxaReadDescriptorCache32(handle, 5, &value), 0u);
    EXPECT_EQ(value, 0x77u);
    EXPECT_EQ(Writes(handle), (std::vector<std::string>{"0x02F30=0x00000201"}));
    simhost::ClearTrace(host_);
    EXPECT_EQ(OxaReadDescriptorCache32(handle, (2160 + 81920) / 4, &value), 1u);
    EXPECT_TRUE(oxatest::UnfoldedTraceLines(host_).empty());
    EXPECT_EQ(_OxaZrnReadReceiveDmaMemory(handle, 540, 1), 0u);
    EXPECT_EQ(_OxaZrnGetReceiveDmaMemorySize(9), 0u);
    Again();
    handle = Running(kZrm);
    ASSERT_NE(handle, nullptr);
    u32 first = 0;
    u32 end = 0;
    ASSERT_EQ(OxaGetDescriptorCacheRange(handle, 1, &first, &end), 0u);
    SetReg(handle, 0x2F14, 0x11);
    SetReg(handle, 0x7F18, 0x22);
    simhost::ClearTrace(host_);
    ASSERT_EQ(OxaReadDescriptorCache32(handle, 5, &value), 0u);
    EXPECT_EQ(value, 0x11u);
    ASSERT_EQ(OxaReadDescriptorCache32(handle, first + 6, &value), 0u);
    EXPECT_EQ(value, 0x22u);
    EXPECT_EQ(Writes(handle), (std::vector<std::string>{"0x02F08=0x00800800", "0x07F08=0x00800800"}));
    EXPECT_EQ(OxaReadDescriptorCache32(handle, end, &value), 1u);
}

}  // namespace
