// The virtual functions of a gigabit PF inside the host: the SR-IOV
// capability's writes make VF windows appear where the VF bases and the
// system page size put them, the driver maps them like BARs, each VF has a
// register file of its own (function-level reset, free-running
// statistics, the mailbox paired with the PF's), and a second process
// sees them.
#include "tests/support/simdriver.h"

#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <vector>

namespace {

using oxatest::Driver;
using oxatest::MakeBlock;

const char kPf[] = "0000:03:00.0";
constexpr u64 kVfBase0 = 0xD0000000ull;  // the VFs' register windows
constexpr u64 kVfBase3 = 0xD1000000ull;  // their MSI-X windows

// The SR-IOV capability at 0x160, by dword.
constexpr u32 kIovControl = 0x168 / 4;
constexpr u32 kIovNumVfs = 0x170 / 4;
constexpr u32 kIovPageSize = 0x180 / 4;
constexpr u32 kIovBase0 = 0x184 / 4;
constexpr u32 kIovBase3 = 0x190 / 4;
constexpr u32 kVfEnable = 0x1;
constexpr u32 kVfMemorySpace = 0x8;

// Registers.
constexpr u32 kCtrl = 0x0000;
constexpr u32 kStatus = 0x0008;
constexpr u32 kRxTail0 = 0x2818;
constexpr u32 kRxSrrctl1 = 0x290C;
constexpr u32 kTxQueueControl1 = 0x3928;
constexpr u32 kVfMailbox = 0x0800;
constexpr u32 kVfMbxControl = 0x0C40;
constexpr u32 kPfMbxControl = 0x0C00;
constexpr u32 kVficr = 0x0C80;
constexpr u32 kVflre = 0x0C88;

class GigabitVfTest : public oxatest::SimHostTest {
protected:
    // A zqp PF with an SR-IOV capability (total VFs 7) and the PF window mapped.
    void Start(bool pfStandIn = false, const std::string& knob = "") {
        simhost::HostSpec setup;
        simhost::DeviceSpec pf;
        pf.slot = kPf;
        pf.device = 0x10C9;
        simhost::ExtendedCapabilitySpec iov;
        iov.id = 0x10;
        iov.length = 0x40;
        iov.offset = 0x160;
        pf.extendedCapabilities = {iov};
        pf.pfDriverStandIn = pfStandIn;
        pf.gigabitFaults.mailboxRefuse = knob == "mailbox_refuse";
        pf.gigabitFaults.mailboxPeerSilent = knob == "mailbox_peer_silent";
        setup.devices = {pf};
        d_ = OpenDriver(setup);
        pfWindow_ = d_.Map(d_.Config(kPf, 4) & ~0xFull, 0x20000);
        ASSERT_NE(pfWindow_, 0u);
    }
    // NumVFs VFs with the given system page size (in 4 KB units), as the
    // PF's driver enables them: bases, page size, count, then the enables.
    void Enable(u32 count, u32 pageSize = 1) {
        ASSERT_EQ(d_.WriteConfig(kPf, kIovBase0, static_cast<u32>(kVfBase0)), 0);
        ASSERT_EQ(d_.WriteConfig(kPf, kIovBase3, static_cast<u32>(kVfBase3)), 0);
        ASSERT_EQ(d_.WriteConfig(kPf, kIovPageSize, pageSize), 0);
        ASSERT_EQ(d_.WriteConfig(kPf, kIovNumVfs, count), 0);
        // The control byte through the extended configuration request.
        ASSERT_EQ(d_.WriteConfigByte(kPf, 4 * kIovControl, kVfMemorySpace | 0x10), 0);
        ASSERT_EQ(d_.WriteConfigByte(kPf, 4 * kIovControl, kVfMemorySpace | 0x10 | kVfEnable), 0);
    }
    // VF n's register window, mapped; 0 when the driver refused.
    OXA_UPTR MapVf(u32 n, u64 stride = 0x4000) { return d_.Map(kVfBase0 + n * stride, 0x4000); }
    u32 Read(OXA_UPTR window, u32 offset) {
        u32 value = 0xDEADDEAD;
        EXPECT_EQ(d_.ReadRegister(window + offset, 4, &value), 0) << std::hex << offset;
        return value;
    }
    void Write(OXA_UPTR window, u32 offset, u32 value) {
        EXPECT_EQ(d_.WriteRegister(window + offset, 4, value), 0) << std::hex << offset;
    }
    void Delay(u32 us) {
        auto block = MakeBlock<_OXA_REQ_DELAY>(OXA_FN_DELAY_MICROSECONDS);
        block.Payload.Microseconds = us;
        ASSERT_EQ(OxaPlatIoctl(d_.fd, OXA_IOCTL_OS_SERVICES, &block), 0);
    }

    Driver d_;
    OXA_UPTR pfWindow_ = 0;
};

// Where the windows are for each system page size; each VF's registers and
// MSI-X table are its own; the VFs are not on the bus; clearing VF enable
// takes them away.
TEST_F(GigabitVfTest, WindowsFollowTheBasesAndPageSizeAndVanishWhenDisabled) {
    struct Case {
        u32 pageSize;  // in 4 KB units
        u64 stride;    // S
    } cases[] = {{1, 0x4000}, {2, 0x4000}, {4, 0x4000}, {8, 0x8000}, {16, 0x10000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pageSize);
        Start();
        Enable(3, c.pageSize);
        std::vector<OXA_UPTR> registers, msix;
        for (u32 n = 0; n < 3; ++n) {
            registers.push_back(MapVf(n, c.stride));
            msix.push_back(d_.Map(kVfBase3 + 2 * n * c.stride, 0x4000));
            ASSERT_NE(registers.back(), 0u) << n;
            ASSERT_NE(msix.back(), 0u) << n;
            Write(registers[n], kRxSrrctl1, 0x100 + n);
            Write(msix[n], 0x10, 0xFEE00000u + n);
        }
        for (u32 n = 0; n < 3; ++n) {
            EXPECT_EQ(Read(registers[n], kRxSrrctl1), 0x100 + n) << n;
            EXPECT_EQ(Read(msix[n], 0x10), 0xFEE00000u + n) << n;
            EXPECT_EQ(Read(msix[n], 12), 1u) << "vector 0 masked at power-on";
            u32 seen = 0;
            ASSERT_TRUE(simhost::ReadRegister(host_, kPf, simhost::VfBar(n), kRxSrrctl1, 4, &seen));
            EXPECT_EQ(seen, 0x100 + n);
        }
        EXPECT_NE(Read(pfWindow_, 0x290C), 0x100u) << "the PF's own register file is apart";
        // The process's /dev/mem view of a VF window: guarded, its MMIO
        // calls reach the VF.
        const int mem = OxaPlatOpen("/dev/mem", O_RDWR);
        void* view = OxaPlatMmap(0x4000, PROT_READ | PROT_WRITE, MAP_SHARED, mem, kVfBase0 + 2 * c.stride);
        ASSERT_NE(view, MAP_FAILED);
        EXPECT_EQ(OxaPlatMmioRead(reinterpret_cast<OXA_UPTR>(view) + kRxSrrctl1, 4), 0x102u);
        OxaPlatMunmap(view, 0x4000);
        OxaPlatClose(mem);
        // Beyond NumVFs, beyond a window, between windows: nothing to map.
        EXPECT_EQ(MapVf(3, c.stride), 0u);
        EXPECT_EQ(d_.Map(kVfBase0, 0x4001), 0u);
        if (c.stride > 0x4000) {
            EXPECT_EQ(d_.Map(kVfBase0 + 0x4000, 4), 0u);
        }
        // Offsets from 0x4000 are no VF's registers, not even the next one's.
        u32 value = 0;
        ASSERT_TRUE(simhost::WriteRegister(host_, kPf, simhost::VfBar(0), 0x4000 + kRxSrrctl1, 4, 0x5A5A));
        ASSERT_TRUE(simhost::ReadRegister(host_, kPf, simhost::VfBar(0), 0x4000 + kRxSrrctl1, 4, &value));
        EXPECT_EQ(value, 0xFFFFFFFFu);
        EXPECT_EQ(Read(registers[1], kRxSrrctl1), 0x101u);
        const std::string shown = simhost::Describe(host_);
        char line[128];
        snprintf(line, sizeof(line), "vf2 registers 0x%llX, msix 0x%llX, 16 KB each",
                 static_cast<unsigned long long>(kVfBase0 + 2 * c.stride),
                 static_cast<unsigned long long>(kVfBase3 + 4 * c.stride));
        EXPECT_NE(shown.find(line), std::string::npos) << shown;
        // Not on the bus: the first VF's routing ID (offset 128) is an
        // empty location.
        u32 id = 0, result = 0;
        EXPECT_EQ(d_.ReadConfig("0000:03:10.0", 0, &id, &result), 0);
        EXPECT_EQ(id, 0xFFFFFFFFu);
        EXPECT_NE(result, 0u);

        ASSERT_EQ(d_.WriteConfig(kPf, kIovControl, kVfMemorySpace), 0);
        EXPECT_EQ(Read(registers[1], kRxSrrctl1), 0xFFFFFFFFu) << "nothing decodes there now";
        EXPECT_EQ(MapVf(0, c.stride), 0u);
        EXPECT_EQ(simhost::Describe(host_).find("vf0 registers"), std::string::npos);
    }
}

// CTRL bit 26 resets the VF: it clears itself, tells the PF (VFLRE bit n),
// shows the reset in the VF's mailbox control and clears the queues; the
// statistics run on; the other VF is untouched. STATUS is the PF's link.
TEST_F(GigabitVfTest, FunctionLevelResetSignalsThePfAndClearsTheVf) {
    Start();
    Enable(2);
    const OXA_UPTR vf0 = MapVf(0), vf1 = MapVf(1);
    for (OXA_UPTR w : {vf0, vf1}) {
        Write(w, kRxTail0, 7);
        Write(w, kTxQueueControl1, 0x02000000);
    }
    ASSERT_TRUE(simhost::CountVfTraffic(host_, kPf, 1, 0x0F10, 5));
    Write(vf1, kCtrl, 0x04000041);
    EXPECT_EQ(Read(vf1, kCtrl), 0u) << "the reset clears itself and the register";
    EXPECT_EQ(Read(vf1, kRxTail0), 0u);
    EXPECT_EQ(Read(vf1, kTxQueueControl1), 0u);
    EXPECT_EQ(Read(vf1, 0x0F10), 5u);
    EXPECT_EQ(Read(vf0, kRxTail0), 7u);
    EXPECT_EQ(Read(vf0, kTxQueueControl1), 0x02000000u);
    EXPECT_EQ(Read(pfWindow_, kVflre), 0x2u);
    EXPECT_EQ(Read(vf1, kVfMbxControl) & 0xC0u, 0x40u) << "in progress";
    Delay(100);
    EXPECT_EQ(Read(vf1, kVfMbxControl) & 0xC0u, 0x80u) << "done";
    EXPECT_EQ(Read(vf1, kVfMbxControl) & 0xC0u, 0u) << "done clears when read";
    EXPECT_EQ(Read(vf0, kVfMbxControl) & 0xC0u, 0u);
    Write(pfWindow_, kVflre, 0x2);
    EXPECT_EQ(Read(pfWindow_, kVflre), 0u) << "write 1 to clear";

    const u32 pfStatus = Read(pfWindow_, kStatus);
    EXPECT_EQ(Read(vf0, kStatus), pfStatus & 0xC3u);
    Write(vf0, kStatus, 0xFFFFFFFF);
    EXPECT_EQ(Read(vf0, kStatus), pfStatus & 0xC3u) << "read-only";
}

// The five counters count traffic, wrap at 2^32, keep their value when
// read and take no writes; other registers are no counters.
TEST_F(GigabitVfTest, StatisticsRunFreeAndWrap) {
    Start();
    Enable(1);
    const OXA_UPTR vf = MapVf(0);
    for (u32 offset : {0x0F10u, 0x0F14u, 0x0F18u, 0x0F34u, 0x0F3Cu}) {
        SCOPED_TRACE(offset);
        ASSERT_TRUE(simhost::CountVfTraffic(host_, kPf, 0, offset, 0xFFFFFFF0u));
        EXPECT_EQ(Read(vf, offset), 0xFFFFFFF0u);
        EXPECT_EQ(Read(vf, offset), 0xFFFFFFF0u) << "not cleared by the read";
        Write(vf, offset, 0);
        EXPECT_EQ(Read(vf, offset), 0xFFFFFFF0u) << "not written";
        ASSERT_TRUE(simhost::CountVfTraffic(host_, kPf, 0, offset, 0x20));
        EXPECT_EQ(Read(vf, offset), 0x10u);
    }
    EXPECT_FALSE(simhost::CountVfTraffic(host_, kPf, 0, 0x0F20, 1));
    EXPECT_FALSE(simhost::CountVfTraffic(host_, kPf, 7, 0x0F10, 1)) << "beyond total VFs";
}

// A message each way between the PF's mailbox 2 and VF 2, with the owner
// bits, the indications and their read-to-clear and write-1-to-clear
// rules; the PF's stand-in for a VF that is not enabled still answers.
TEST_F(GigabitVfTest, PfAndVfMailboxesTalkToEachOther) {
    Start();
    Enable(3);
    const OXA_UPTR vf = MapVf(2);
    const u32 pfControl = kPfMbxControl + 4 * 2;
    const u32 pfBuffer = kVfMailbox + 64 * 2;
    // PF -> VF.
    Write(pfWindow_, pfControl, 0x8);
    EXPECT_EQ(Read(pfWindow_, pfControl) & 0x8u, 0x8u);
    Write(vf, kVfMbxControl, 0x4);
    EXPECT_EQ(Read(vf, kVfMbxControl) & 0x4u, 0u) << "the PF holds the buffer";
    Write(pfWindow_, pfBuffer, 0x00000003);
    Write(pfWindow_, pfBuffer + 4, 0xCAFEF00D);
    Write(pfWindow_, pfControl, 0x1);  // sent, ownership given back
    EXPECT_EQ(Read(pfWindow_, kVficr) & (0x10000u << 2), 0u) << "no stand-in acknowledges for a real VF";
    EXPECT_EQ(Read(vf, kVfMbxControl) & 0x10u, 0x10u);
    EXPECT_EQ(Read(vf, kVfMbxControl) & 0x10u, 0u) << "clears when read";
    EXPECT_EQ(Read(vf, kVfMailbox), 3u);
    EXPECT_EQ(Read(vf, kVfMailbox + 4), 0xCAFEF00Du);
    Write(vf, kVfMbxControl, 0x2);
    EXPECT_EQ(Read(pfWindow_, kVficr), 0x10000u << 2);
    Write(pfWindow_, kVficr, 0x10000u << 2);
    EXPECT_EQ(Read(pfWindow_, kVficr), 0u);
    // VF -> PF.
    Write(vf, kVfMbxControl, 0x4);
    EXPECT_EQ(Read(vf, kVfMbxControl) & 0x4u, 0x4u);
    Write(pfWindow_, pfControl, 0x8);
    EXPECT_EQ(Read(pfWindow_, pfControl) & 0x8u, 0u) << "the VF holds the buffer";
    Write(vf, kVfMailbox, 0x00000002);
    Write(vf, kVfMailbox + 4, 0x12345678);
    Write(vf, kVfMbxControl, 0x1);
    EXPECT_EQ(Read(pfWindow_, kVficr), 1u << 2);
    EXPECT_EQ(Read(pfWindow_, pfBuffer + 4), 0x12345678u);
    Write(pfWindow_, pfControl, 0x2);
    EXPECT_EQ(Read(vf, kVfMbxControl) & 0x20u, 0x20u);
    EXPECT_EQ(Read(vf, kVfMbxControl) & 0x30u, 0u);
    // Mailbox 5 has no VF behind it: the stand-in acknowledges.
    Write(pfWindow_, kPfMbxControl + 4 * 5, 0x1);
    EXPECT_NE(Read(pfWindow_, kVficr) & (0x10000u << 5), 0u);
}

// With pf_driver_stand_in the model answers as the PF's driver would, a
// moment after the VF's message: VF_RESET with ACK | 1 and receive-address
// entry n, then other requests with ACK and clear-to-send; the PF's
// mailbox knobs make it refuse the address and promiscuous requests, or
// stay silent.
TEST_F(GigabitVfTest, PfDriverStandInAnswersTheVf) {
    struct Case {
        const char* knob;  // of the PF's gigabit_faults
        u32 request;
        std::vector<u32> reply;  // empty: no answer
    } cases[] = {
        {"", 0x00000001, {0x80000001u, 0x44332211u, 0x6655u}},
        {"", 0x00000002, {0xA0000002u}},
        {"", 0x00000006, {0xA0000006u}},
        {"", 0x00000003, {0xA0000003u}},
        {"mailbox_refuse", 0x00000002, {0x60000002u}},
        {"mailbox_refuse", 0x00000006, {0x60000006u}},
        {"mailbox_refuse", 0x00000003, {0xA0000003u}},
        {"mailbox_peer_silent", 0x00000002, {}},
    };
    std::string knob = "none";
    OXA_UPTR vf = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.knob) + " " + std::to_string(c.request));
        if (knob != c.knob) {
            knob = c.knob;
            Start(true, knob);
            Enable(2);
            vf = MapVf(1);
            Write(pfWindow_, 0x5400 + 8, 0x44332211);
            Write(pfWindow_, 0x5404 + 8, 0x80006655);
            Write(vf, kVfMailbox, 0x00000001);  // a reset first: clear-to-send from then on
            Write(vf, kVfMbxControl, 0x1);
            Delay(100);
            Read(vf, kVfMbxControl);
        }
        Write(vf, kVfMailbox, c.request);
        Write(vf, kVfMbxControl, 0x1);
        EXPECT_EQ(Read(vf, kVfMbxControl) & 0x30u, 0u) << "not yet";
        Delay(100);
        EXPECT_EQ(Read(vf, kVfMbxControl) & 0x30u, c.reply.empty() ? 0u : 0x30u) << "acknowledged, a message waits";
        for (size_t i = 0; i < c.reply.size(); ++i) {
            EXPECT_EQ(Read(vf, kVfMailbox + 4 * static_cast<u32>(i)), c.reply[i]) << i;
        }
        EXPECT_EQ(Read(pfWindow_, kVficr) & 0x2u, c.reply.empty() ? 0x2u : 0u) << "the stand-in took the message";
    }
}

// A VF window over another window stays hidden behind it, and says so.
TEST_F(GigabitVfTest, AVfWindowOverAnotherWindowIsTraced) {
    Start();
    const u32 pfBar0 = d_.Config(kPf, 4) & ~0xFu;
    ASSERT_EQ(d_.WriteConfig(kPf, kIovBase0, pfBar0 + 0x4000), 0);
    ASSERT_EQ(d_.WriteConfig(kPf, kIovBase3, static_cast<u32>(kVfBase3)), 0);
    ASSERT_EQ(d_.WriteConfig(kPf, kIovNumVfs, 2), 0);
    ASSERT_EQ(d_.WriteConfig(kPf, kIovControl, kVfMemorySpace | kVfEnable), 0);
    const std::vector<std::string> lines = Trace("sriov ");
    ASSERT_EQ(lines.size(), 3u);
    char first[160];
    snprintf(first, sizeof(first), "sriov %s vfs=2 registers=0x%x msix=0x%llx stride=0x4000", kPf, pfBar0 + 0x4000,
             static_cast<unsigned long long>(kVfBase3));
    EXPECT_EQ(lines[0], first);
    snprintf(first, sizeof(first), "sriov %s vf1 registers window at 0x%x overlaps %s bar0", kPf, pfBar0 + 0x8000, kPf);
    EXPECT_EQ(lines[2], first);
    Write(pfWindow_, 0x4000 + 0x290C, 0x77);
    u32 seen = 0;
    ASSERT_TRUE(simhost::ReadRegister(host_, kPf, simhost::VfBar(0), 0x290C, 4, &seen));
    EXPECT_NE(seen, 0x77u) << "the PF's BAR answers there";
}

// The VF form on its own: BAR 0, its 16 KB register window, and nothing
// else unless the host gives BARs; nothing answers from 0x4000.
TEST_F(GigabitVfTest, TheVfFormOnItsOwnHasA16KbRegisterWindow) {
    simhost::HostSpec setup;
    simhost::DeviceSpec vf;
    vf.slot = kPf;
    vf.device = 0x10CA;
    setup.devices = {vf};
    d_ = OpenDriver(setup);
    const u32 bar0 = d_.Config(kPf, 4);
    ASSERT_EQ(d_.WriteConfig(kPf, 4, 0xFFFFFFFF), 0);
    EXPECT_EQ(d_.Config(kPf, 4), 0xFFFFC000u);
    ASSERT_EQ(d_.WriteConfig(kPf, 4, bar0), 0);
    for (u32 dword = 5; dword < 10; ++dword) {
        EXPECT_EQ(d_.Config(kPf, dword), 0u) << dword;
    }
    EXPECT_EQ(d_.Map(bar0 & ~0xFu, 0x4004), 0u);
    const OXA_UPTR window = d_.Map(bar0 & ~0xFu, 0x4000);
    ASSERT_NE(window, 0u);
    Write(window, 0x3FFC, 0x1234);
    EXPECT_EQ(Read(window, 0x3FFC), 0x1234u);
    u32 value = 0;
    EXPECT_NE(d_.ReadRegister(window + 0x4000, 4, &value), 0) << "a read at 0x4000 is refused";
    ASSERT_TRUE(simhost::ReadRegister(host_, kPf, 0, 0x4000, 4, &value));
    EXPECT_EQ(value, 0xFFFFFFFFu);
}

// The VFs stay off the bus: with seven VFs enabled on the zqp preset's
// first port (their windows carved from its flash window, as the PF's
// driver does it), tarvolin lists the same two ports, the first without
// its flash window now.
TEST_F(GigabitVfTest, TarvolinListsTheSamePortsWithVfsEnabled) {
    simhost::HostSpec setup = oxatest::PresetHost("zqp");
    setup.machine = oxatest::TreeMachine();
    setup.release = OXA_TEST_64BIT ? "2.6.32-5-amd64" : "2.6.32-5-686";
    d_ = OpenDriver(setup);
    auto ports = [this] {
        const oxatest::RunResult run = oxatest::RunProgram(oxatest::SimProgram(oxatest::TarvolinName()), {"-E"}, host_);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        return run.output;
    };
    const std::string before = ports();
    EXPECT_NE(before.find("NIC= 2 "), std::string::npos) << before;
    const char* const port = "0000:01:00.0";
    d_ = OpenDriver(setup);  // the same host afresh (tarvolin's run took the driver away)
    const u32 bar1 = d_.Config(port, 5) & ~0xFu;
    ASSERT_EQ(d_.WriteConfig(port, kIovBase0, bar1), 0);
    ASSERT_EQ(d_.WriteConfig(port, kIovBase3, bar1 + 7 * 0x4000), 0);
    ASSERT_EQ(d_.WriteConfig(port, 5, 0), 0);
    ASSERT_EQ(d_.WriteConfig(port, kIovNumVfs, 7), 0);
    ASSERT_EQ(d_.WriteConfig(port, kIovControl, kVfMemorySpace | 0x10 | kVfEnable), 0);
    EXPECT_NE(simhost::Describe(host_).find("vf6 registers"), std::string::npos);
    for (const std::string& line : Trace("sriov ")) {
        EXPECT_EQ(line.find("overlaps"), std::string::npos) << line;
    }
    // The port table's flash column says the flash window went to the VFs.
    const std::string after = ports();
    EXPECT_EQ(after.substr(0, after.find("\nPort ")), before.substr(0, before.find("\nPort ")));
    EXPECT_NE(after.find("  1   001122334456   Gigabit NO  FLASH Not Present\n"), std::string::npos) << after;
}

// The VFs live in the host's shared state: a fresh program maps VF 1 and
// sees the register written here.
TEST_F(GigabitVfTest, ASecondProcessSeesTheEnabledVfs) {
    Start();
    Enable(2);
    Write(MapVf(1), kRxSrrctl1, 0x02000004);
    const pid_t run = oxatest::StartChild([this] {
        simhost::DetachProcess();
        setenv("OXA_SIM_HOST", host_.c_str(), 1);
        Driver fresh;
        fresh.fd = OxaPlatOpen("/dev/oxa", O_RDONLY);
        const OXA_UPTR window = fresh.Map(kVfBase0 + 0x4000, 0x4000);
        u32 seen = 0;
        fresh.ReadRegister(window + kRxSrrctl1, 4, &seen);
        fresh.WriteRegister(window + kRxTail0, 4, 9);
        return window != 0 && seen == 0x02000004u ? 0 : 1;
    });
    ASSERT_GE(run, 0);
    const oxatest::ChildExit end = oxatest::WaitChild(run);
    ASSERT_TRUE(end.waited);
    EXPECT_TRUE(end.exited && end.code == 0);
    u32 tail = 0;
    ASSERT_TRUE(simhost::ReadRegister(host_, kPf, simhost::VfBar(1), kRxTail0, 4, &tail));
    EXPECT_EQ(tail, 9u);
}

}  // namespace
