// A zrn port's virtual function opened through the public calls: its
// open and release with the parent, its registers through the parent's,
// the reset handshake with the PF-driver stand-in, link, statistics and
// mail.
#include "tests/tengig/module3_port.h"

#include "access/src/oxaos.h"
#include "shared/mika/mika_mbx.h"
#include "shared/mika/mika_vf.h"

#include <cstring>

namespace {

using tgtest::Module3Port;

struct Mail {
    u16 VfNumber;
    u16 Size;
    u32 Words[16];
};

class Module3Vf : public Module3Port {
protected:
    // The port with `vfs` VFs enabled and their locations listed.
    OXA_ADAPTER_HANDLE Pf(u32 vfs, const tgtest::PortEdit& e = tgtest::PortEdit()) {
        Global_MikaVfCount = 0;
        pf_ = Start("zrn", e, 0xFF000000u);
        if (pf_ == NULL) {
            return NULL;
        }
        EXPECT_EQ(OxaEnableVirtualDevices(pf_, vfs, 1), 0u);
        u32 count = 64;
        EXPECT_EQ(OxaScanForEnabledVirtualDevices(pf_, list_, &count), 0u);
        return pf_;
    }
    OXA_STATUS OpenVf(u32 index, OXA_ADAPTER_HANDLE* vf, u32 flags = 0) {
        const _OXA_LOCATION_WORDS w = OxaLocationWords(&list_[index]);
        return OxaInitializeAdapter(w.Word[0], w.Word[1], w.Word[2], w.Word[3], NULL, vf, flags);
    }
    OXA_ADAPTER_HANDLE Vf(u32 index, u32 flags = 0) {
        OXA_ADAPTER_HANDLE vf = NULL;
        EXPECT_EQ(OpenVf(index, &vf, flags), 0u);
        return vf;
    }
    OXA_ADAPTER_HANDLE pf_ = NULL;
    OXA_DEVICE_LOCATION list_[64] = {};
};

TEST_F(Module3Vf, OpensWithItsParentAndItsOwnTable) {
    ASSERT_NE(Pf(4), nullptr);
    const u32 live = Global_OxaLiveAllocations;
    OXA_ADAPTER_HANDLE vf = Vf(3);
    ASSERT_NE(vf, nullptr);
    EXPECT_EQ(vf->MacType, 0x30064u);
    EXPECT_EQ(vf->VirtualFunction, 1u);
    EXPECT_EQ(vf->Module3VfWord, 19u);
    ASSERT_NE(vf->ParentHandle, nullptr);
    EXPECT_NE(vf->ParentHandle, pf_);
    EXPECT_EQ(vf->ParentHandle->InitFlags, 0u);
    EXPECT_EQ(vf->RegisterWindow, vf->ParentHandle->RegisterWindow);
    const OXA_ADAPTER_FUNCTIONS& f = vf->Functions;
    EXPECT_NE(f.ReadMacRegister32, pf_->Functions.ReadMacRegister32);
    EXPECT_NE(f.GetLinkState, nullptr);
    EXPECT_NE(f.SendVirtualMail, nullptr);
    EXPECT_EQ(f.ClearAdapterStatistics, nullptr);
    EXPECT_EQ(f.GetHwStatFailures, nullptr);
    EXPECT_EQ(f.GetFifoSize, nullptr);
    EXPECT_EQ(f.SetOffloadMode, nullptr);
    EXPECT_EQ(f.EnableVirtualDevices, nullptr);
    const OXA_MIKA_ADAPTER_INTERFACE* mika = OXA_MIKA_INTERFACE(vf);
    EXPECT_EQ(mika->TxQueueCount, 1u);
    EXPECT_EQ(mika->RxQueueCount, 1u);
    EXPECT_TRUE(mika->Hw.mac.restricted_device);
    // The VF's mailbox table is set up at open.
    EXPECT_EQ(mika->Hw.mbx.ops.write, &mika_write_mbx_vf);
    EXPECT_EQ(OxaGetAdapterFamily(vf), 3);
    ASSERT_EQ(OxaInitializeOffloadCapabilities(vf), 0u);
    EXPECT_EQ(vf->OffloadCapabilities, 0x2055u);
    // Releasing the VF gives back its parent as well.
    EXPECT_EQ(OxaReleaseAdapter(vf), 0u);
    EXPECT_EQ(Global_OxaLiveAllocations, live);
}

// The VF's registers are the parent's, mapped once with the VF's index.
TEST_F(Module3Vf, RegistersMapOntoTheParents) {
    ASSERT_NE(Pf(18), nullptr);
    const struct {
        u32 vf;
        u32 offset;
        u32 parent;
    } rows[] = {
        {3, 0x1008 + 0x80, 0x1388},          // queue 2 of VF 3
        {16, 0x1008 + 0x40, 0xD048},         // PF queue 65
        {3, 0x023C, 0x1303C + 64 * 3},       // the buffer's last word
        {5, 0x0200 + 4 * 7, 0x1301C + 320},  // and its eighth
        {3, 0x0050, 0x0050},                 // not mapped
    };
    for (const auto& row : rows) {
        OXA_ADAPTER_HANDLE vf = Vf(row.vf);
        ASSERT_NE(vf, nullptr);
        const u32 value = 0x5A000000u | row.parent;
        ASSERT_EQ(OxaWriteMacRegister32(vf, row.offset, value), 0u);
        EXPECT_EQ(Reg(row.parent), value) << std::hex << row.offset;
        u32 back = 0;
        ASSERT_EQ(OxaReadMacRegister32(vf, row.offset, &back), 0u);
        EXPECT_EQ(back, value);
        EXPECT_EQ(OxaReleaseAdapter(vf), 0u);
    }
    // The mailbox control of VF i (VF 0x2FC) is 0x04C00 + 4i.
    OXA_ADAPTER_HANDLE vf = Vf(9);
    ASSERT_EQ(OxaWriteMacRegister32(vf, 0x02FC, MIKA_VFMAILBOX_VFU), 0u);
    EXPECT_EQ(Reg(0x04C00 + 4 * 9) & MIKA_VFMAILBOX_VFU, MIKA_VFMAILBOX_VFU);
    // The VF's configuration space through 0x11088/0x1108C, closed after.
    u32 ids = 0;
    ASSERT_EQ(_OxaMikaVirtReadPciConfig32(vf, 0, &ids), 0u);
    EXPECT_EQ(ids, 0x10ED8086u);
    ASSERT_EQ(_OxaMikaVirtWritePciConfig32(vf, 15, 0x1234), 0u);
    u32 back = 0;
    ASSERT_EQ(_OxaMikaVirtReadPciConfig32(vf, 15, &back), 0u);
    EXPECT_EQ(back, 0x1234u);
    EXPECT_EQ(Reg(0x11088), 0u);
}

// Locations whose routing byte wrapped are refused before the parent is
// opened or a register of it touched.
TEST_F(Module3Vf, WrappedLocationsAreRefused) {
    ASSERT_NE(Pf(64), nullptr);
    OXA_ADAPTER_HANDLE vf = Vf(39);
    ASSERT_NE(vf, nullptr);
    EXPECT_EQ(OxaReleaseAdapter(vf), 0u);
    for (u32 index : {40u, 48u}) {
        const u32 live = Global_OxaLiveAllocations;
        simhost::ClearTrace(host_);
        OXA_ADAPTER_HANDLE refused = NULL;
        EXPECT_EQ(OpenVf(index, &refused), OXA_STATUS_INVALID_PCI_SLOT()) << index;
        EXPECT_EQ(refused, nullptr);
        EXPECT_EQ(Global_OxaLiveAllocations, live);
        for (const std::string& line : simhost::ReadTrace(host_)) {
            oxatest::TracedRegister access;
            EXPECT_FALSE(oxatest::RegisterLine(line, &access)) << line;
        }
    }
}

// An open that fails after taking the private block gives everything
// back, the parent included.
TEST_F(Module3Vf, AFailedOpenGivesBackWhatItTook) {
    ASSERT_NE(Pf(2), nullptr);
    bool opened = false;
    for (u32 before = 0; before < 40 && !opened; ++before) {
        const u32 live = Global_OxaLiveAllocations;
        Global_OxaFailAllocations = 1;
        Global_OxaAllocationsBeforeFailure = before;
        OXA_ADAPTER_HANDLE vf = NULL;
        const OXA_STATUS status = OpenVf(1, &vf);
        Global_OxaFailAllocations = 0;
        Global_OxaAllocationsBeforeFailure = 0;
        if (status == 0) {
            opened = true;
            EXPECT_EQ(OxaReleaseAdapter(vf), 0u);
        }
        EXPECT_EQ(Global_OxaLiveAllocations, live) << before;
    }
    EXPECT_TRUE(opened);
}

// The start's reset handshake with the stand-in: the function-level reset
// of VF i's own control register, then the reset message and its answer.
TEST_F(Module3Vf, ResetHandshakeWithTheStandIn) {
    tgtest::PortEdit e;
    e.pfDriverStandIn = true;
    ASSERT_NE(Pf(4, e), nullptr);
    SetReg(0x05090, 0x2);  // the PF's multicast filter type
    // PF queue 0 and VF 2's queue 0 (PF queue 8) are on.
    SetReg(0x01028, Reg(0x01028) | (1u << 25));
    SetReg(0x01028 + 0x40 * 8, 1u << 25);
    OXA_ADAPTER_HANDLE vf = Vf(2, 0xFF000000u);
    ASSERT_NE(vf, nullptr);
    ASSERT_EQ(OxaStartAdapter(vf), 0u);
    // The reset event of VF 2, which the stand-in leaves alone.
    EXPECT_EQ(Reg(0x00600), 1u << 2);
    EXPECT_EQ(Reg(0x0300 + 4 * 2) & (1u << 26), 0u);
    const mika_hw* hw = &OXA_MIKA_INTERFACE(vf)->Hw;
    u8 entry[6] = {};
    u64 pool = 0;
    u8 valid = 0;
    ASSERT_EQ(OxaGetRarEntry(pf_, 3, entry, &pool, &valid), 0u);
    EXPECT_EQ(memcmp(hw->mac.perm_addr, entry, 6), 0);
    EXPECT_EQ(hw->mac.mc_filter_type, 2);
    u8 mac[6] = {};
    ASSERT_EQ(OxaReadAdapterMacAddress(vf, mac), 0u);
    EXPECT_EQ(memcmp(mac, entry, 6), 0);
    // The VF's stop touched its own queue only (the start set its ring up
    // and enabled it again).
    ASSERT_EQ(OxaStopAdapter(vf), 0u);
    EXPECT_EQ(Reg(0x01028 + 0x40 * 8) & (1u << 25), 0u);
    EXPECT_EQ(Reg(0x01028) & (1u << 25), 1u << 25);
    // The parent's 0x51E0, 0x51E4, 0x8110, 0x8114.
    for (u32 offset : {0x051E0u, 0x051E4u, 0x08110u, 0x08114u}) {
        EXPECT_EQ(Reg(offset), 0xFFFFFFFFu) << std::hex << offset;
    }
    EXPECT_EQ(OxaReleaseAdapter(vf), 0u);
}

TEST_F(Module3Vf, ResetHandshakeRefusedOrUnanswered) {
    const struct {
        bool nack;
        bool silent;
    } rows[] = {{true, false}, {false, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.nack ? "refused" : "unanswered");
        tgtest::PortEdit e;
        e.pfDriverStandIn = true;
        e.mailboxNackReset = row.nack;
        e.mailboxPeerSilent = row.silent;
        ASSERT_NE(Pf(4, e), nullptr);
        OXA_ADAPTER_HANDLE vf = Vf(1);
        ASSERT_NE(vf, nullptr);
        mika_hw* hw = &OXA_MIKA_INTERFACE(vf)->Hw;
        memset(hw->mac.perm_addr, 0xAB, 6);
        const uint64_t before = simhost::VirtualClockNs();
        EXPECT_EQ(_OxaMikaVirtResetHardware(vf), OXA_STATUS_INVALID_MAC_REGISTER());
        const uint64_t waited = simhost::VirtualClockNs() - before;
        if (row.silent) {
            // The posted read waits 2000 polls 500 us apart.
            EXPECT_GE(waited, 1000000000ull);
        }
        EXPECT_EQ(hw->mac.perm_addr[0], 0xAB);
        if (row.nack) {
            EXPECT_EQ(mika_reset_hw_vf(hw), MIKA_ERR_INVALID_MAC_ADDR);
            EXPECT_EQ(hw->mac.perm_addr[5], 0xAB);
        }
        EXPECT_EQ(OxaReleaseAdapter(vf), 0u);
        Again();
    }
}

TEST_F(Module3Vf, LinkOfTheParent) {
    ASSERT_NE(Pf(2), nullptr);
    OXA_ADAPTER_HANDLE vf = Vf(1);
    OXA_ADAPTER_HANDLE other = Vf(0);
    ASSERT_NE(vf, nullptr);
    ASSERT_NE(other, nullptr);
    OXA_LINK_STATE state = {};
    state.Size = sizeof(state);
    ASSERT_EQ(OxaGetLinkState(vf, &state), 0u);
    const u32 links = Reg(0x042A4);
    EXPECT_EQ(state.LinkEstablished, (links >> 30) & 1u);
    EXPECT_EQ(state.LinkSpeedDuplex, (links & (1u << 29)) ? 0x80u : 0x20u);
    EXPECT_EQ(state.MediaType, 4u);
    EXPECT_EQ(OxaGetMediaType(vf), OxaGetMediaType(pf_));
    u32 mine = 0;
    u32 parents = 0;
    EXPECT_EQ(OxaGetLinkCapabilities(vf, &mine), OxaGetLinkCapabilities(pf_, &parents));
    EXPECT_EQ(mine, parents);
    EXPECT_TRUE(OxaHasLinkChanged(vf));
    EXPECT_FALSE(OxaHasLinkChanged(vf));
    EXPECT_FALSE(OxaHasLinkChanged(other));
}

// The statistics: a 32-bit counter that wraps grows the 64-bit total.
TEST_F(Module3Vf, StatisticsAcrossAWrap) {
    ASSERT_NE(Pf(2), nullptr);
    OXA_ADAPTER_HANDLE vf = Vf(1);
    ASSERT_NE(vf, nullptr);
    // VF 1's counters at the parent: received frames 0x101C + 64i, octets
    // 0x1020 + 64i, multicast 0xD01C + 64i; sent frames 0x8300 + 4i,
    // octets 0x8400 + 8i.
    SetReg(0x101C + 64, 0xFFFFFFF0u);
    std::vector<u64> block(192);
    ASSERT_EQ(OxaGetAdapterStatistics(vf, block.data(), 1536), 0u);
    SetReg(0x101C + 64, 0x10);
    SetReg(0x1020 + 64, 1500);
    SetReg(0xD01C + 64, 7);
    SetReg(0x8300 + 4, 3);
    SetReg(0x8400 + 8, 180);
    ASSERT_EQ(OxaGetAdapterStatistics(vf, block.data(), 1536), 0u);
    EXPECT_EQ(block[80], 0x100000010ull);
    EXPECT_EQ(block[58], 0x100000010ull);
    EXPECT_EQ(block[81], 3u);
    EXPECT_EQ(block[61], 3u);
    EXPECT_EQ(block[79], 1500u);
    EXPECT_EQ(block[62], 1500u);
    EXPECT_EQ(block[63], 180u);
    EXPECT_EQ(block[60], 7u);
    SetReg(0xD01C + 64, 9);
    EXPECT_EQ(OxaGetAdapterStatistics(vf, block.data(), 1535), OXA_STATUS_NOT_ENOUGH_SPACE());
    EXPECT_EQ(OXA_MIKA_INTERFACE(vf)->Statistics[60], 9u);
}

// Mail both ways between the PF's handle and the VF's.
TEST_F(Module3Vf, MailWithThePhysicalFunction) {
    tgtest::PortEdit e;
    e.pfDriverStandIn = true;
    ASSERT_NE(Pf(4, e), nullptr);
    OXA_ADAPTER_HANDLE vf = Vf(2);
    ASSERT_NE(vf, nullptr);
    // The stand-in acknowledges a VLAN request.
    Mail out = {0, 2, {MIKA_VF_SET_VLAN, 5}};
    EXPECT_EQ(OxaSendVirtualMail(vf, &out), 0u);
    EXPECT_EQ(Reg(0x13000 + 64 * 2 + 4), 5u);
    // The PF's message reaches the VF's receive.
    Mail down = {2, 3, {0x0100u, 0x0200u, 0x0300u}};
    ASSERT_EQ(OxaSendVirtualMail(pf_, &down), 0u);
    Mail in = {0, 3, {}};
    ASSERT_EQ(OxaReceiveVirtualMail(vf, &in), 0u);
    EXPECT_EQ(in.Words[2], 0x0300u);
    // Nothing more: a timeout after about 5 s.
    const uint64_t before = simhost::VirtualClockNs();
    EXPECT_EQ(OxaReceiveVirtualMail(vf, &in), OXA_STATUS_TIMEOUT());
    EXPECT_GE(simhost::VirtualClockNs() - before, 5000000000ull);
    // A message whose read fails (the PF holds the buffer) is no message.
    ASSERT_EQ(OxaSendVirtualMail(pf_, &down), 0u);
    SetReg(0x04B00 + 4 * 2, 0x8);
    Mail stale = {0, 3, {}};
    EXPECT_EQ(OxaReceiveVirtualMail(vf, &stale), OXA_STATUS_TIMEOUT());
    EXPECT_EQ(stale.Words[0], 0u);
}

// The free-running counters of a VF count the frames of its queues (PF
// queue 0 is VF 0's) once the port is in its virtualisation mode; they
// keep their value when read and wrap at 2^32.
TEST_F(Module3Vf, FreeRunningCountersOfTheVfsQueues) {
    tgtest::PortEdit e;
    e.loopbackPlug = true;
    OXA_ADAPTER_HANDLE pf = Start("zrn", e, 0xFF000000u);
    ASSERT_NE(pf, nullptr);
    ASSERT_EQ(OxaStartAdapter(pf), 0u);
    ASSERT_EQ(OxaSetTransmitUnit(pf, 1), 0u);
    ASSERT_EQ(OxaSetReceiveUnit(pf, 1), 0u);
    // The link comes up against the plug once trained.
    for (int i = 0; i < 100 && State(pf).LinkEstablished == 0; ++i) {
        OxaDelayMilliseconds(10);
    }
    auto loop = [pf](u32 length) {
        const std::vector<u8> frame = oxatest::OwnAddressFrame(pf, length, 7);
        EXPECT_EQ(OxaTransmitDataOnQueueAndConfirm(pf, 0, frame.data(), length, 500, NULL), 0u);
        u32 flags = 0;
        OXA_STATUS status = 0;
        EXPECT_EQ(oxatest::ReceivedFrame(pf, &flags, &status), frame);
        EXPECT_EQ(status, 0u);
    };
    auto counter = [pf](u32 offset) {
        u32 value = 0;
        EXPECT_EQ(OxaReadMacRegister32(pf, offset, &value), 0u);
        return value;
    };
    loop(100);
    EXPECT_EQ(Reg(0x08300), 0u);  // not yet in the virtualisation mode
    Global_MikaVfCount = 0;
    ASSERT_EQ(OxaEnableVirtualDevices(pf, 2, 1), 0u);
    // The pools' receive and transmit enables, as a VF's start sets them.
    for (u32 offset : {0x051E0u, 0x051E4u, 0x08110u, 0x08114u}) {
        SetReg(offset, 0xFFFFFFFFu);
    }
    SetReg(0x0101C, 0xFFFFFFFFu);
    loop(100);
    for (int read = 0; read < 2; ++read) {
        EXPECT_EQ(counter(0x08300), 1u);
        EXPECT_EQ(counter(0x08400), 100u);
        EXPECT_EQ(counter(0x0101C), 0u);  // wrapped
        EXPECT_EQ(counter(0x01020), 100u);
        EXPECT_EQ(counter(0x0D01C), 0u);
    }
    EXPECT_EQ(Reg(0x08300 + 4), 0u);  // VF 1's
}

// VF 1's queue pair (PF queue 4) with the parent in MAC loopback: a frame
// to the VF's own address comes back on its receive queue 0, and the
// VF's counters, free-running and in software, count it each way.
class Module3VfQueues : public Module3Vf {
protected:
    OXA_ADAPTER_HANDLE Started(u32 index) {
        tgtest::PortEdit e;
        e.pfDriverStandIn = true;
        if (Pf(4, e) == NULL) {
            return NULL;
        }
        const u32 hlreg0 = Reg(0x04240);
        SetReg(0x04240, hlreg0 | 0x8000u);  // MAC loopback
        OXA_ADAPTER_HANDLE vf = Vf(index, 0xFF000000u);
        if (vf == NULL) {
            return NULL;
        }
        EXPECT_EQ(OxaStartAdapter(vf), 0u);
        EXPECT_EQ(OxaSetTransmitUnit(vf, 1), 0u);
        EXPECT_EQ(OxaSetReceiveUnit(vf, 1), 0u);
        return vf;
    }
    static u64 Stat(OXA_ADAPTER_HANDLE vf, u32 counter) { return OXA_MIKA_INTERFACE(vf)->Statistics[counter]; }
};

TEST_F(Module3VfQueues, AFrameLoopsBackOntoTheVfsOwnQueue) {
    OXA_ADAPTER_HANDLE vf = Started(1);
    ASSERT_NE(vf, nullptr);
    const OXA_MIKA_ADAPTER_INTERFACE* mika = OXA_MIKA_INTERFACE(vf);
    const OXA_MIKA_TX_QUEUE& tx = mika->TxQueues[0];
    const OXA_MIKA_RX_QUEUE& rx = mika->RxQueues[0];
    // The rings are PF queue 4's, both advanced, and the records hold the
    // VF's own offsets.
    EXPECT_EQ(Reg(0x06000 + 0x40 * 4), tx.RingPhysicalLow);
    EXPECT_EQ(Reg(0x06008 + 0x40 * 4), tx.DescriptorCount * 16);
    EXPECT_EQ(Reg(0x06028 + 0x40 * 4) & (1u << 25), 1u << 25);
    EXPECT_EQ(tx.TailRegister, 0x2018u);
    EXPECT_EQ(Reg(0x01000 + 0x40 * 4), rx.RingPhysicalLow);
    EXPECT_EQ(Reg(0x01008 + 0x40 * 4), rx.DescriptorCount * 16);
    EXPECT_EQ(Reg(0x01018 + 0x40 * 4), rx.DescriptorCount - 1);
    EXPECT_EQ(Reg(0x01028 + 0x40 * 4) & (1u << 25), 1u << 25);
    EXPECT_EQ(rx.TailRegister, 0x1018u);
    EXPECT_EQ(tx.DescriptorType, 1u);
    EXPECT_EQ(rx.DescriptorType, 1u);
    // The receive defaults of queue 0: the buffer size in KB, advanced
    // write-back, and the VF's pool options in the parent's VMOLR (VF
    // number 17).
    EXPECT_EQ(Reg(0x02100 + 4 * 4) & 0x0E00003Fu, (1u << 25) | (_OxaMikaBufferSize() / 1024u));
    EXPECT_EQ(Reg(0x0EFC0 + 4 * 17) & 0x19000000u, 0x19000000u);

    const u32 length = 120;
    const std::vector<u8> frame = oxatest::OwnAddressFrame(vf, length, 3);
    ASSERT_EQ(OxaTransmitDataOnQueueAndConfirm(vf, 0, frame.data(), length, 500, NULL), 0u);
    u32 flags = 0;
    OXA_STATUS status = 1;
    EXPECT_EQ(oxatest::ReceivedFrame(vf, &flags, &status), frame);
    EXPECT_EQ(status, 0u);
    // Nothing reached the PF's own queue 0.
    EXPECT_EQ(oxatest::ReceivedFrame(pf_, NULL, &status).size(), 0u);
    // The free-running counters of VF 1.
    EXPECT_EQ(Reg(0x08300 + 4), 1u);
    EXPECT_EQ(Reg(0x08400 + 8), length);
    EXPECT_EQ(Reg(0x0101C + 64), 1u);
    // The software counters: sent 61/63, received 58/62 and 79.
    EXPECT_EQ(Stat(vf, 61), 1u);
    EXPECT_EQ(Stat(vf, 63), length);
    EXPECT_EQ(Stat(vf, 58), 1u);
    EXPECT_GE(Stat(vf, 62), length);
    EXPECT_EQ(Stat(vf, 79), Stat(vf, 62));
    EXPECT_EQ(OxaReleaseAdapter(vf), 0u);
}

// Without its bus-mastering bit the VF's queue does not reach memory: the
// frame stays on the ring until the bit is back.
TEST_F(Module3VfQueues, BusMasteringGatesTheVfsQueues) {
    OXA_ADAPTER_HANDLE vf = Started(1);
    ASSERT_NE(vf, nullptr);
    u32 command = 0;
    ASSERT_EQ(_OxaMikaVirtReadPciConfig32(vf, 1, &command), 0u);
    ASSERT_EQ(command & 0x4u, 0x4u);  // the enable set it
    ASSERT_EQ(_OxaMikaVirtWritePciConfig32(vf, 1, command & ~0x4u), 0u);
    const std::vector<u8> frame = oxatest::OwnAddressFrame(vf, 80, 9);
    EXPECT_NE(OxaTransmitDataOnQueueAndConfirm(vf, 0, frame.data(), 80, 50, NULL), 0u);
    EXPECT_EQ(Reg(0x06010 + 0x40 * 4), 0u);  // the head did not move
    EXPECT_EQ(Reg(0x08300 + 4), 0u);
    OXA_STATUS status = 0;
    EXPECT_EQ(oxatest::ReceivedFrame(vf, NULL, &status).size(), 0u);
    EXPECT_NE(status, 0u);
    // With the bit back the next frame goes, the waiting one with it.
    ASSERT_EQ(_OxaMikaVirtWritePciConfig32(vf, 1, command), 0u);
    EXPECT_EQ(OxaTransmitDataOnQueueAndConfirm(vf, 0, frame.data(), 80, 500, NULL), 0u);
    EXPECT_EQ(Reg(0x08300 + 4), 2u);
    EXPECT_EQ(oxatest::ReceivedFrame(vf), frame);
    EXPECT_EQ(OxaReleaseAdapter(vf), 0u);
}

// The VF's release gives back its rings and buffers; its stop leaves its
// queues disabled, and with four receive queues the receive unit's
// disable clears every one of them.
TEST_F(Module3VfQueues, StopAndReleaseGiveTheQueuesBack) {
    tgtest::PortEdit e;
    e.pfDriverStandIn = true;
    ASSERT_NE(Pf(4, e), nullptr);
    const u32 live = Global_OxaLiveAllocations;
    OXA_ADAPTER_HANDLE vf = Vf(1, 0xFF000000u);
    ASSERT_NE(vf, nullptr);
    ASSERT_EQ(OxaStartAdapter(vf), 0u);
    ASSERT_EQ(OxaSetTransmitUnit(vf, 1), 0u);
    ASSERT_EQ(OxaSetReceiveUnit(vf, 1), 0u);
    OXA_MIKA_ADAPTER_INTERFACE* mika = OXA_MIKA_INTERFACE(vf);
    EXPECT_NE(mika->TxQueues[0].Ring, 0u);
    EXPECT_NE(mika->RxQueues[0].Ring, 0u);
    EXPECT_TRUE(OxaIsQueueEnabled(vf, 0, 1));
    EXPECT_TRUE(OxaIsQueueEnabled(vf, 0, 0));
    ASSERT_EQ(OxaStopAdapter(vf), 0u);
    EXPECT_EQ(Reg(0x06028 + 0x40 * 4) & (1u << 25), 0u);
    EXPECT_EQ(Reg(0x01028 + 0x40 * 4) & (1u << 25), 0u);
    EXPECT_FALSE(OxaIsQueueEnabled(vf, 0, 1));
    // Four receive queues (PF queues 4-7), all on; the disable clears all.
    OXA_MIKA_RX_QUEUE* records = mika->RxQueues;
    OXA_MIKA_RX_QUEUE four[4] = {records[0]};
    mika->RxQueues = four;
    mika->RxQueueCount = 4;
    for (u32 q = 4; q < 8; ++q) {
        SetReg(0x01028 + 0x40 * q, 1u << 25);
    }
    ASSERT_EQ(OxaSetReceiveUnit(vf, 0), 0u);
    for (u32 q = 4; q < 8; ++q) {
        EXPECT_EQ(Reg(0x01028 + 0x40 * q) & (1u << 25), 0u) << q;
    }
    records[0] = four[0];
    mika->RxQueues = records;
    mika->RxQueueCount = 1;
    EXPECT_EQ(OxaReleaseAdapter(vf), 0u);
    EXPECT_EQ(Global_OxaLiveAllocations, live);
}

// The queue slots' own rules: only the advanced type, a queue selection
// that keeps an existing ring, a transmit enable that never reads back.
TEST_F(Module3VfQueues, QueueSlotsOfTheVf) {
    OXA_ADAPTER_HANDLE vf = Started(1);
    ASSERT_NE(vf, nullptr);
    OXA_MIKA_ADAPTER_INTERFACE* mika = OXA_MIKA_INTERFACE(vf);
    EXPECT_EQ(OxaSetRxDescriptorType(vf, 0), 0u);
    EXPECT_EQ(OxaSetTxDescriptorType(vf, 0), 0u);
    EXPECT_EQ(mika->RxQueues[0].DescriptorType, 1u);
    EXPECT_EQ(mika->TxQueues[0].DescriptorType, 1u);
    const OXA_UPTR ring = mika->RxQueues[0].Ring;
    EXPECT_EQ(OxaSetCurrentRxQueue(vf, 0), 0u);
    EXPECT_EQ(mika->RxQueues[0].Ring, ring);
    EXPECT_NE(OxaSetCurrentRxQueue(vf, 1), 0u);  // beyond the one queue
    // A transmit queue whose enable was lost is enabled again on selection.
    SetReg(0x06028 + 0x40 * 4, 0);
    EXPECT_EQ(OxaSetCurrentTxQueue(vf, 0), 0u);
    EXPECT_EQ(Reg(0x06028 + 0x40 * 4) & (1u << 25), 1u << 25);
    EXPECT_EQ(OxaSetCurrentTxQueue(vf, 1), 1u);
    EXPECT_EQ(Reg(0x04A80) & 1u, 1u);
    EXPECT_EQ(OxaReleaseAdapter(vf), 0u);
}

}  // namespace
