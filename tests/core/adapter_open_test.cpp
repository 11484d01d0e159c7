// Opening and releasing adapters on a simulated host through the test
// module: what the open sets up, the requests, in-use marks and interface
// changes under the boot utility's flags (OXA_INIT_BOOT_UTILITY) and the inventory
// tool's (OXA_INIT_DIAGNOSTICS), the 128-entry handle table and released handles.
#include "tests/core/adapter_host.h"

#include "access/src/oxacodes.h"

#include <chrono>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using adaptertest::AdapterHostTest;
using adaptertest::Join;
using adaptertest::OsEvents;
using adaptertest::Slot;
using adaptertest::Words;

// Adapters are opened through the fixture's Open and checked from three sides: the calls the test
// module recorded, the driver and interface requests in the host's trace, and the in-use mark and
// interface flags left behind. Start has to come before an open, since it sets up the host the
// trace belongs to. The trace keeps growing from then on, so tests that look at the release alone
// clear it after the open. A release is expected to undo what its own open took, in the order the
// tables below spell out, and a refused open has to leave the handle NULL.
const OXA_STATUS kInvalidHandle = 0xC86A2001u;
const OXA_STATUS kInitFailed = 0xC86A2002u;
const OXA_STATUS kInUse = 0xC86A201Au;
const OXA_STATUS kNotImplemented = 0xC86A0003u;

class AdapterOpen : public AdapterHostTest {};

// The open is followed from the flags and location given to the module, through the defaults
// stored in the adapter, to calls made through the module's function table. The release comes last
// because it makes the handle invalid for the checks before it.
TEST_F(AdapterOpen, OpenSetsTheDefaultsAndHandsTheModuleItsFlags) {
    Start();
    ADAPTER_REQUIRE_DRIVER_MODELS();
    OXA_ADAPTER_HANDLE handle = NULL;
    ASSERT_EQ(Open(Slot(5, 0, 0), OXA_INIT_BOOT_UTILITY, &handle), 0u);
    ASSERT_NE(handle, nullptr);
    EXPECT_TRUE(_OxaIsHandleValidFunc(handle));
    EXPECT_EQ(testmodule::record.initCalls, 1u);
    EXPECT_EQ(testmodule::record.initAdapter, handle) << "the module finds its adapter through the handle";
    EXPECT_EQ(testmodule::record.initFlags, OXA_INIT_BOOT_UTILITY);
    EXPECT_EQ(testmodule::record.initLocation.Bus, 5u);
    EXPECT_EQ(handle->InitFlags, OXA_INIT_BOOT_UTILITY);
    // The value is 0x50001: 5 in the upper sixteen bits and 1 in the lower.
    EXPECT_EQ(handle->MacType, (5u << 16) | 1u);
    EXPECT_EQ(handle->Location.Bus, 5u);
    const OXA_LINK_SETTINGS& link = handle->LinkSettings;
    // 28 is seven times four bytes, and seven fields are checked here, this one included.
    EXPECT_EQ(link.Size, 28u);
    EXPECT_EQ(link.AutoNegEnabled, 0u);
    EXPECT_EQ(link.AutoNegAdvertisedSpeedDuplex, 0xFFFFu);
    EXPECT_EQ(link.AutoNegAdvertisedFlowControl, 0u);
    EXPECT_EQ(link.ForcedSpeedDuplex, 0xFFFFu);
    EXPECT_EQ(link.LoopbackMode, 0xFFFFu);
    EXPECT_EQ(link.WaitForAutoNeg, 0u);
    EXPECT_NE(handle->OsContext, nullptr);

    // Only what the module filled answers; the rest of the table is empty.
    EXPECT_EQ(OxaGetAdapterFamily(handle), 7);
    EXPECT_EQ(OxaGetTxQueueCount(handle), 2u);
    // A function the module left out is answered with a status instead of being called.
    EXPECT_EQ(OxaStartAdapter(handle), kNotImplemented);
    EXPECT_EQ(OxaGetRxQueueCount(handle), 1u);

    EXPECT_EQ(OxaReleaseAdapter(handle), 0u);
    EXPECT_EQ(testmodule::record.releaseCalls, 1u);
    EXPECT_FALSE(_OxaIsHandleValidFunc(handle));
}

// The handle stays in use as a plain value after its adapter has gone, so each call has to check
// it against the table before touching the adapter.
TEST_F(AdapterOpen, AReleasedHandleIsRefused) {
    Start();
    ADAPTER_REQUIRE_DRIVER_MODELS();
    testmodule::settings.releaseResult = 0xC86A2019u;  // the module's own release failing
    OXA_ADAPTER_HANDLE handle = NULL;
    ASSERT_EQ(Open(Slot(5, 0, 0), OXA_INIT_BOOT_UTILITY, &handle), 0u);
    // A nonzero context is stored so that the 0 read after the release cannot be mistaken for the
    // stored value.
    EXPECT_EQ(OxaSetAdapterAppContext(handle, 9), 0u);
    EXPECT_EQ(OxaReleaseAdapter(handle), 0u) << "the core gives back what it holds whatever the module says";
    EXPECT_EQ(testmodule::record.releaseCalls, 1u);

    // The second release is refused before the module is reached, which is why its call count
    // stays at 1.
    EXPECT_EQ(OxaReleaseAdapter(handle), kInvalidHandle);
    EXPECT_EQ(testmodule::record.releaseCalls, 1u);
    EXPECT_EQ(OxaStopAdapter(handle), kInvalidHandle);
    // Calls that return a value rather than a status have their own answer for a dead handle: 0
    // for the queue count and the context, -1 for the family, FALSE for the register question.
    EXPECT_EQ(OxaGetTxQueueCount(handle), 0u);
    // These three used to read the slot straight from the handle.
    EXPECT_EQ(OxaGetAdapterFamily(handle), -1);
    EXPECT_EQ(OxaIsPciCsrSupported(handle), FALSE);
    char text[32];
    EXPECT_EQ(OxaGetEepromVersion(handle, text), kInvalidHandle);
    EXPECT_EQ(OxaSetAdapterAppContext(handle, 1), kInvalidHandle);
    EXPECT_EQ(OxaGetAdapterAppContext(handle), 0u);
    EXPECT_EQ(OxaReleaseAdapter(NULL), kInvalidHandle);
}

// Virtual functions open without a bus scan, which keeps 129 opens quick.
TEST_F(AdapterOpen, TheHandleTableHolds128Adapters) {
    Start();
    ADAPTER_REQUIRE_DRIVER_MODELS();
    std::vector<OXA_ADAPTER_HANDLE> handles;
    // 128 opens spread over 64 functions give each function two adapters: i = 0 and i = 64 both
    // open function 0. That works because the boot utility's flags neither set nor look at the
    // in-use mark.
    for (u32 i = 0; i < OXA_MAX_ADAPTERS; i++) {
        OXA_ADAPTER_HANDLE handle = NULL;
        ASSERT_EQ(Open(adaptertest::VirtualFunction(i % 64), OXA_INIT_BOOT_UTILITY, &handle), 0u) << "open " << i;
        handles.push_back(handle);
    }
    // A set drops duplicates, so a size of 128 means that no two opens shared a handle.
    EXPECT_EQ(std::set<OXA_ADAPTER_HANDLE>(handles.begin(), handles.end()).size(), 128u);

    // The output starts as a non-null pointer, so the NULL found afterwards must have been written
    // by the refused open.
    static u8 garbage;
    OXA_ADAPTER_HANDLE refused = reinterpret_cast<OXA_ADAPTER_HANDLE>(&garbage);
    EXPECT_EQ(Open(adaptertest::VirtualFunction(0), OXA_INIT_BOOT_UTILITY, &refused), kInitFailed);
    EXPECT_EQ(refused, nullptr);
    // The count stops at 128: the 129th open is turned away before the module is called.
    EXPECT_EQ(testmodule::record.initCalls, 128u);
    for (OXA_ADAPTER_HANDLE handle : handles) {
        EXPECT_TRUE(_OxaIsHandleValidFunc(handle));
    }

    // One released makes room for one more.
    EXPECT_EQ(OxaReleaseAdapter(handles[17]), 0u);
    // The new adapter must land in entry 17, the one just freed, because the other 127 are still
    // taken.
    OXA_ADAPTER_HANDLE again = NULL;
    EXPECT_EQ(Open(Slot(5, 0, 0), OXA_INIT_BOOT_UTILITY, &again), 0u);
    EXPECT_EQ(Global_OxaAdapters[17], again);
    // The old value at this index is a released handle; without the replacement the loop below
    // would release it a second time and miss the new adapter.
    handles[17] = again;
    EXPECT_EQ(Open(adaptertest::VirtualFunction(1), OXA_INIT_BOOT_UTILITY, &refused), kInitFailed);
    for (OXA_ADAPTER_HANDLE handle : handles) {
        EXPECT_EQ(OxaReleaseAdapter(handle), 0u);
    }
    for (OXA_ADAPTER_HANDLE entry : Global_OxaAdapters) {
        EXPECT_EQ(entry, nullptr);
    }
}

// The module's own status has to reach the caller unchanged, and the table entry taken for the
// adapter must be free again when the open returns.
TEST_F(AdapterOpen, AFailingModuleLeavesTheTableAsItWas) {
    Start();
    ADAPTER_REQUIRE_DRIVER_MODELS();
    testmodule::settings.initResult = 0xC86A2019u;
    OXA_ADAPTER_HANDLE handle = NULL;
    EXPECT_EQ(Open(Slot(5, 0, 0), OXA_INIT_BOOT_UTILITY, &handle), 0xC86A2019u);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(testmodule::record.initCalls, 1u);
    for (OXA_ADAPTER_HANDLE entry : Global_OxaAdapters) {
        EXPECT_EQ(entry, nullptr);
    }
    // The same port is opened again on the same host. Landing in entry 0 shows that the failed
    // attempt did not keep that entry.
    testmodule::settings.initResult = 0;
    EXPECT_EQ(Open(Slot(5, 0, 0), OXA_INIT_BOOT_UTILITY, &handle), 0u);
    EXPECT_EQ(Global_OxaAdapters[0], handle);
}

// ---- Requests, marks and interfaces ----

struct SequenceCase {
    const char* what;
    Words port;
    u32 flags;
    // Expected trace lines in exact order. They are compared as one joined text, so a missing,
    // extra or swapped request fails the row.
    std::vector<std::string> open;
    std::vector<std::string> release;
    // Whether the port carries the in-use mark between open and release; after the release the
    // mark must be gone in every row.
    bool markedWhileOpen;
    const char* interface;  // the port's interface, or ""
    u32 flagsWhileOpen;     // its flags while the adapter is open
    u32 flagsAfter;         // and after the release
};

// The first list is taken by value and the additions go into that copy, so the shared constants
// below can be joined repeatedly without changing.
std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The flags are read twice: once to learn whether the interface is up, and once to get the value
// to change. Clearing IFF_UP turns 0x1043 into 0x1042, and the system then drops IFF_RUNNING
// (0x40) as well, which leaves the 0x1002 seen while the adapter is open.
const std::vector<std::string> kDown0 = {"SIOCGIFFLAGS eth0", "SIOCGIFFLAGS eth0", "SIOCSIFFLAGS eth0 flags=0x1042",
                                         "iface eth0 down"};
// Bringing the interface up sets IFF_UP and IFF_RUNNING together: 0x1002 with 0x41 added is
// 0x1043.
const std::vector<std::string> kUp0 = {"SIOCGIFFLAGS eth0", "SIOCSIFFLAGS eth0 flags=0x1043", "iface eth0 up"};
// This differs from kDown0 by one read: within a release the interface has just been brought up,
// so its state is not asked first.
const std::vector<std::string> kDownAgain0 = {"SIOCGIFFLAGS eth0", "SIOCSIFFLAGS eth0 flags=0x1042", "iface eth0 down"};

std::vector<SequenceCase> SequenceCases() {
    // Nine trace lines in all, three for each switch of the interface.
    const std::vector<std::string> upDownUp = Concat(Concat(kUp0, kDownAgain0), kUp0);
    // The rows show which flag bit causes what. 0x10000000 alone gives the same requests as the
    // inventory tool's full set, while 0x80000000 alone sets the mark without touching the
    // interface. Requests also pair up across the two lists: 0x804/3 appears for the port without
    // an interface and is answered by 0x804/4 at release, and each 0x801/38 is answered by a
    // closing 0x801/39.
    return {
        {"boot utility, port with its interface",
         Slot(5, 0, 0),
         OXA_INIT_BOOT_UTILITY,
         {"0x801/38", "0x801/51"},
         {"0x801/39"},
         false,
         "eth0",
         0x1043,
         0x1043},
        {"boot utility, port without interface: the driver claims the regions",
         Slot(5, 0, 1),
         OXA_INIT_BOOT_UTILITY,
         {"0x801/38", "0x804/3", "0x801/51"},
         {"0x804/4", "0x801/39"},
         false,
         "",
         0,
         0},
        {"inventory tool, interface up: down while open, up, down and up at release", Slot(5, 0, 0),
         OXA_INIT_DIAGNOSTICS, Concat(Concat({"0x804/1", "0x801/38", "0x804/2"}, kDown0), {"0x801/51"}),
         Concat(Concat({"0x804/2"}, upDownUp), {"0x801/39"}), true, "eth0", 0x1002, 0x1043},
        {"inventory tool, interface already down: left down",
         Slot(5, 1, 0),
         OXA_INIT_DIAGNOSTICS,
         {"0x804/1", "0x801/38", "0x804/2", "SIOCGIFFLAGS eth2", "0x801/51"},
         {"0x804/2", "0x801/39"},
         true,
         "eth2",
         0x1002,
         0x1002},
        {"inventory tool, port without interface",
         Slot(5, 0, 1),
         OXA_INIT_DIAGNOSTICS,
         {"0x804/1", "0x801/38", "0x804/2", "0x804/3", "0x801/51"},
         {"0x804/4", "0x804/2", "0x801/39"},
         true,
         "",
         0,
         0},
        {"interface-down flag alone also marks", Slot(5, 0, 0), 0x10000000,
         Concat(Concat({"0x804/1", "0x801/38", "0x804/2"}, kDown0), {"0x801/51"}),
         Concat(Concat({"0x804/2"}, upDownUp), {"0x801/39"}), true, "eth0", 0x1002, 0x1043},
        {"full-initialisation flag alone marks but leaves the interface",
         Slot(5, 0, 0),
         0x80000000,
         {"0x804/1", "0x801/38", "0x804/2", "0x801/51"},
         {"0x804/2", "0x801/39"},
         true,
         "eth0",
         0x1043,
         0x1043},
    };
}

TEST_F(AdapterOpen, RequestsMarksAndInterfacesOfOpenAndRelease) {
    for (const SequenceCase& c : SequenceCases()) {
        SCOPED_TRACE(c.what);
        // Each row starts its own host, so interface flags, marks and trace lines of the row
        // before cannot leak into this one.
        Start();
        ADAPTER_REQUIRE_DRIVER_MODELS();
        OXA_ADAPTER_HANDLE handle = NULL;
        ASSERT_EQ(Open(c.port, c.flags, &handle), 0u);
        EXPECT_EQ(testmodule::record.initFlags, c.flags);
        EXPECT_EQ(Join(OsEvents(host_)), Join(c.open));
        // An empty name means the port has no interface, so there are no flags to read.
        if (c.interface[0] != '\0') {
            EXPECT_EQ(InterfaceFlags(c.interface), c.flagsWhileOpen);
        }
        EXPECT_EQ(InUse(c.port), c.markedWhileOpen ? TRUE : FALSE);

        // Without this the open's requests would still stand in front of the release's in the
        // comparison below.
        simhost::ClearTrace(host_);
        EXPECT_EQ(OxaReleaseAdapter(handle), 0u);
        EXPECT_EQ(Join(OsEvents(host_)), Join(c.release));
        if (c.interface[0] != '\0') {
            EXPECT_EQ(InterfaceFlags(c.interface), c.flagsAfter);
        }
        EXPECT_FALSE(InUse(c.port));
    }
}

// The inventory tool's flags would normally take an interface down or claim regions. Here neither
// the interface requests nor 0x804/3 may show up, and the release has correspondingly little to
// undo.
TEST_F(AdapterOpen, AVirtualFunctionNeitherScansNorClaimsRegions) {
    Start();
    ADAPTER_REQUIRE_DRIVER_MODELS();
    const Words vf = adaptertest::VirtualFunction(0);
    OXA_ADAPTER_HANDLE handle = NULL;
    ASSERT_EQ(Open(vf, OXA_INIT_DIAGNOSTICS, &handle), 0u);
    // Bit 28 is dropped for a virtual function, but the module sees it gone
    // while the adapter keeps the caller's flags.
    EXPECT_EQ(testmodule::record.initFlags, 0xEF000000u);
    EXPECT_EQ(handle->InitFlags, OXA_INIT_DIAGNOSTICS);
    EXPECT_EQ(Join(OsEvents(host_)), Join({"0x804/1", "0x801/38", "0x804/2", "0x801/51"}));
    EXPECT_EQ(adaptertest::ScanCount(host_), 0u);
    simhost::ClearTrace(host_);
    EXPECT_EQ(OxaReleaseAdapter(handle), 0u);
    EXPECT_EQ(Join(OsEvents(host_)), Join({"0x804/2", "0x801/39"}));
    EXPECT_EQ(adaptertest::ScanCount(host_), 0u);
    EXPECT_EQ(InterfaceFlags("eth0"), 0x1043u);
}

TEST_F(AdapterOpen, AMarkHeldByAnotherProgramRefusesTheInUseFlags) {
    Start();
    ADAPTER_REQUIRE_DRIVER_MODELS();
    const Words port = Slot(5, 0, 0);
    // Setting the mark directly stands in for the other program, since no adapter in this process
    // owns it.
    ASSERT_TRUE(_OxaMarkAdapterInUse(port.w[0], port.w[1], port.w[2], port.w[3], 1));
    simhost::ClearTrace(host_);

    OXA_ADAPTER_HANDLE handle = NULL;
    EXPECT_EQ(Open(port, OXA_INIT_DIAGNOSTICS, &handle), kInUse);
    EXPECT_EQ(handle, nullptr);
    // The refusal comes right after the first request, before 0x801/38, so there is nothing to
    // give back.
    EXPECT_EQ(Join(OsEvents(host_)), Join({"0x804/1"}));
    EXPECT_EQ(testmodule::record.initCalls, 0u);
    EXPECT_TRUE(InUse(port)) << "the other program keeps its mark";
    EXPECT_EQ(InterfaceFlags("eth0"), 0x1043u);

    // Without the in-use flags the mark is not looked at.
    EXPECT_EQ(Open(port, OXA_INIT_BOOT_UTILITY, &handle), 0u);
    EXPECT_EQ(OxaReleaseAdapter(handle), 0u);
    // An adapter that did not set the mark must not clear it when it is released.
    EXPECT_TRUE(InUse(port));
}

// Two opens of one port go together under the boot utility's flags and exclude each other under
// the inventory tool's, even within a single process.
TEST_F(AdapterOpen, OpeningOnePortTwice) {
    Start();
    ADAPTER_REQUIRE_DRIVER_MODELS();
    const Words port = Slot(5, 0, 0);
    OXA_ADAPTER_HANDLE first = NULL, second = NULL;
    ASSERT_EQ(Open(port, OXA_INIT_BOOT_UTILITY, &first), 0u);
    ASSERT_EQ(Open(port, OXA_INIT_BOOT_UTILITY, &second), 0u);
    EXPECT_NE(first, second);
    EXPECT_EQ(OxaReleaseAdapter(first), 0u);
    EXPECT_EQ(OxaReleaseAdapter(second), 0u);

    ASSERT_EQ(Open(port, OXA_INIT_DIAGNOSTICS, &first), 0u);
    EXPECT_EQ(Open(port, OXA_INIT_DIAGNOSTICS, &second), kInUse);
    EXPECT_EQ(second, nullptr);
    EXPECT_TRUE(InUse(port));
    EXPECT_EQ(InterfaceFlags("eth0"), 0x1002u) << "the refused open leaves the first one's interface down";
    EXPECT_EQ(OxaReleaseAdapter(first), 0u);
    // The mark went with the first adapter's release, so the open that was just refused now
    // succeeds.
    ASSERT_EQ(Open(port, OXA_INIT_DIAGNOSTICS, &second), 0u);
    EXPECT_EQ(OxaReleaseAdapter(second), 0u);
}

TEST_F(AdapterOpen, AFailingModuleGivesTheOperatingSystemSideBack) {
    Start();
    ADAPTER_REQUIRE_DRIVER_MODELS();
    testmodule::settings.initResult = 0xC86A2019u;
    const Words port = Slot(5, 0, 0);
    OXA_ADAPTER_HANDLE handle = NULL;
    EXPECT_EQ(Open(port, OXA_INIT_DIAGNOSTICS, &handle), 0xC86A2019u);
    EXPECT_EQ(handle, nullptr);
    const std::vector<std::string> upDownUp = Concat(Concat(kUp0, kDownAgain0), kUp0);
    // This is a successful open without its closing 0x801/51, followed directly by the full
    // release sequence. The failure therefore has to run through the same undo steps as a release,
    // or the port would stay marked and its interface down.
    EXPECT_EQ(Join(OsEvents(host_)),
              Join(Concat(Concat(Concat({"0x804/1", "0x801/38", "0x804/2"}, kDown0), {"0x804/2"}),
                          Concat(upDownUp, {"0x801/39"}))));
    EXPECT_FALSE(InUse(port));
    EXPECT_EQ(InterfaceFlags("eth0"), 0x1043u);
}

// Another process that has a function of a device open holds the whole
// device: an open of any of its functions here waits the host's bounded
// time and is refused before anything is taken, while another device and
// a virtual function open at once. Within one process the opens count,
// and the device is free for others only after the last release, or as
// soon as the holder dies without releasing.
TEST_F(AdapterOpen, AnAdapterIsHeldByOneProcessAtATime) {
    simhost::HostSpec setup = adaptertest::PortHost();
    setup.adapterLockWaitMs = 300;
    Start(setup);
    ADAPTER_REQUIRE_DRIVER_MODELS();
    // The two files are the handshake between the processes: the child writes ready after its open
    // attempt, and the parent writes go when the child may end.
    const std::string ready = HostFile("ready"), go = HostFile("go");
    // A second process of the core that opens the port and reports on it
    // (0 opened, 1 in use, 2 any other result); with hold it stays until
    // the go file exists and ends without releasing.
    const auto other = [&](const Words& port, bool hold) {
        return oxatest::StartChild([&, port, hold] {
            simhost::AttachProcess(host_);
            oxatest::ForgetCore();
            // Exit code 3 keeps a failed reconnect apart from the three results of the open
            // itself.
            if (oxatest::ReconnectCore() != 0) {
                return 3;
            }
            OXA_ADAPTER_HANDLE handle = NULL;
            const OXA_STATUS status = Open(port, OXA_INIT_BOOT_UTILITY, &handle);
            if (hold) {
                // The file is written whatever the open returned, so the parent does not wait in
                // vain; a failed open shows up later in the exit code.
                oxatest::WriteFile(ready, "");
                while (!oxatest::FileExists(go)) {
                    usleep(1000);
                }
            }
            return status == 0 ? 0 : status == kInUse ? 1 : 2;
        });
    };
    // A child that did not end by a normal exit gives -1, which matches none of the expected
    // codes.
    const auto result = [](pid_t child) {
        const oxatest::ChildExit end = oxatest::WaitChild(child);
        return end.waited && end.exited ? end.code : -1;
    };

    // The child takes function 1 while the parent asks for function 0, so a refusal shows that the
    // lock covers the device and not the single function.
    const pid_t holder = other(Slot(5, 0, 1), true);
    ASSERT_GE(holder, 0);
    while (!oxatest::FileExists(ready)) {
        usleep(1000);
    }
    simhost::ClearTrace(host_);
    OXA_ADAPTER_HANDLE handle = NULL;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Open(Slot(5, 0, 0), OXA_INIT_BOOT_UTILITY, &handle), kInUse);
    // The bound is a lower one, so a slow machine cannot fail it; an open that gave up without
    // waiting would.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(testmodule::record.initCalls, 0u);
    EXPECT_EQ(Join(OsEvents(host_)), "") << "nothing asked of the driver";
    EXPECT_EQ(Join(oxatest::TraceLines(host_, "lock ")),
              "lock /run/lock/oxa-0000:05:00.lock after a wait errno=EAGAIN\n");

    simhost::ClearTrace(host_);
    OXA_ADAPTER_HANDLE another = NULL, vf = NULL;
    EXPECT_EQ(Open(Slot(5, 1, 0), OXA_INIT_BOOT_UTILITY, &another), 0u);
    EXPECT_EQ(Open(adaptertest::VirtualFunction(0), OXA_INIT_BOOT_UTILITY, &vf), 0u);
    // Two opens leave one lock line: the other device has a lock file of its own, named without a
    // function number, and the virtual function takes none.
    EXPECT_EQ(Join(oxatest::TraceLines(host_, "lock ")), "lock /run/lock/oxa-0000:05:01.lock rc=0\n");
    EXPECT_EQ(OxaReleaseAdapter(another), 0u);
    EXPECT_EQ(OxaReleaseAdapter(vf), 0u);

    oxatest::WriteFile(go, "");
    EXPECT_EQ(result(holder), 0);
    OXA_ADAPTER_HANDLE first = NULL, second = NULL;
    ASSERT_EQ(Open(Slot(5, 0, 0), OXA_INIT_BOOT_UTILITY, &first), 0u) << "free once its holder has gone";
    // This process now holds the device twice, through both functions. Releasing the first leaves
    // one hold, so the child below is still refused, and releasing the second lets the next child
    // in.
    ASSERT_EQ(Open(Slot(5, 0, 1), OXA_INIT_BOOT_UTILITY, &second), 0u);
    EXPECT_EQ(OxaReleaseAdapter(first), 0u);
    EXPECT_EQ(result(other(Slot(5, 0, 0), false)), 1) << "still held through the other function";
    EXPECT_EQ(OxaReleaseAdapter(second), 0u);
    EXPECT_EQ(result(other(Slot(5, 0, 0), false)), 0);
}

}  // namespace
