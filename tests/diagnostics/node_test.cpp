// The adapter node on simulated hosts: the inventory tool's open and
// release under OXA_INIT_DIAGNOSTICS, describing without opening, reopening, the
// flag-dependent blocks, release and the accessors.
#include "tests/diagnostics/diag_host.h"

#include "diagnostics/src/tevoengine.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

using diagtest::DiagHostTest;

// The register accesses, in-use marks and interface changes of a trace
// from line `from` on. (The fillers' claim tests read configuration space,
// which is no access to the adapter's registers.)
std::vector<std::string> HardwareLines(const std::vector<std::string>& trace, size_t from) {
    // The lines keep their order, so comparing two results also compares the sequence of the
    // accesses.
    std::vector<std::string> lines;
    for (size_t i = from; i < trace.size(); i++) {
        const std::string& line = trace[i];
        if (oxatest::Contains(line, " registers ") || oxatest::Contains(line, "0x804/2") ||
            line.rfind("iface ", 0) == 0) {
            // Searching backwards from position 0 can match only at the start of the line, so a
            // line that merely mentions an interface further on is not taken for a change.
            lines.push_back(line);
        }
    }
    return lines;
}

class DiagNode : public DiagHostTest {};

TEST_F(DiagNode, InventoryOpenAndRelease) {
    Start();
    ListPorts();
    EXPECT_TRUE(Marks().empty());
    EXPECT_EQ(State().mappings, 0u) << "the list maps nothing";
    ADAPTER_NODE* node = TevoGetNthAdapter(head_, 0);

    ASSERT_EQ(TevoInitializeAdapter(OXA_INIT_DIAGNOSTICS, node), 0u);
    ASSERT_NE(node->Handle, nullptr);
    EXPECT_EQ(Marks(), (std::vector<std::string>{"0000:01:00.0"}));
    // Opening a port takes down its own network interface and leaves the neighbour's up. The
    // release below must bring it back.
    EXPECT_FALSE(InterfaceUp("eth0"));
    EXPECT_TRUE(InterfaceUp("eth1"));
    const u8 station[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x56};
    EXPECT_EQ(memcmp(TevoGetPermanentNetAddress(node), station, 6), 0);
    ASSERT_NE(node->PacketInfo, nullptr);
    const u32 sequence = node->PacketInfo->FrameSequenceNumber;  // a packed field: read, not bound
    EXPECT_EQ(sequence, 1u);
    ASSERT_NE(node->RxQueueStats, nullptr);
    EXPECT_EQ(node->InitFlags, OXA_INIT_DIAGNOSTICS);
    // The gigabit family's table, and its statistics block from slot 6.
    EXPECT_TRUE(_TevoIsSlotSet(&node->FuncPointers, 72));
    EXPECT_NE(node->HwStats, nullptr);
    EXPECT_EQ(TevoGetAdapterHandle(node), node->Handle);
    EXPECT_EQ(diagtest::SlotOf(TevoGetDeviceLocationStruct(node)), "0000:01:00.0");
    EXPECT_EQ(TevoGetDeviceInfoStruct(node)->DeviceId, 0x105Eu);
    EXPECT_EQ(TevoGetOxaInitFlags(node), OXA_INIT_DIAGNOSTICS);
    // The random table is a permutation of 0..255.
    std::vector<int> seen(256, 0);
    for (u8 b : node->RandomTable) {
        // 256 counters that each stand at 1 mean that no byte value is repeated and none is left
        // out.
        seen[b]++;
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), 256);

    EXPECT_EQ(TevoReleaseAdapter(node), 0u);
    // Release empties the node but does not free it, so its fields may still be read here. After
    // the list is freed below, the pointer must not be used.
    EXPECT_EQ(node->Handle, nullptr);
    EXPECT_EQ(node->PacketInfo, nullptr);
    EXPECT_EQ(node->RxQueueStats, nullptr);
    EXPECT_TRUE(InterfaceUp("eth0"));
    EXPECT_TRUE(Marks().empty());
    EXPECT_EQ(TevoReleaseAdapter(node), 1u) << "a second release finds no handle";
    TevoFreeAdapterList(&head_);
    EXPECT_EQ(head_, nullptr);
}

// The node's open and release reach the adapter only as the core's open,
// the station-address read, the queue count and the core's release do.
TEST_F(DiagNode, OpenAddsNoRegisterAccessOfItsOwn) {
    Start();
    const OXA_DEVICE_LOCATION location = oxatest::SlotLocation("0000:01:00.0");
    u32 words[4];
    // The core takes a location as four separate words, so the structure's first 16 bytes are
    // copied out in memory order.
    memcpy(words, &location, sizeof(words));
    PCI_DEVICE record;
    ASSERT_EQ(OxaGetPciDeviceInformation(words[0], words[1], words[2], words[3], &record, 64), 0u);
    // Taken after the PCI record has been read, so that only the open, the two reads and the
    // release fall into the compared part of the trace.
    const size_t before = Trace().size();
    OXA_ADAPTER_HANDLE handle = NULL;
    ASSERT_EQ(OxaInitializeAdapter(words[0], words[1], words[2], words[3], &record, &handle, OXA_INIT_DIAGNOSTICS), 0u);
    u8 mac[6];
    OxaReadAdapterMacAddress(handle, mac);
    OxaGetRxQueueCount(handle);
    ASSERT_EQ(OxaReleaseAdapter(handle), 0u);
    std::vector<std::string> all = Trace();
    const std::vector<std::string> core = HardwareLines(all, before);
    // Without this check two empty lists would compare equal and the test would prove nothing.
    ASSERT_FALSE(core.empty());

    // The second pass begins again from a newly started host, so that what the first pass did
    // cannot change the accesses being compared.
    oxatest::ForgetCore();
    Start();
    // This node belongs to no list, so the test allocates it and frees it itself.
    ADAPTER_NODE* node = static_cast<ADAPTER_NODE*>(calloc(1, sizeof(ADAPTER_NODE)));
    ASSERT_EQ(TevoGenerateAdapterNode(&location, node), 0u);
    // Describing the node comes before this mark, so whatever it adds to the trace is left out of
    // the comparison.
    const size_t start = Trace().size();
    ASSERT_EQ(TevoInitializeAdapter(OXA_INIT_DIAGNOSTICS, node), 0u);
    ASSERT_EQ(TevoReleaseAdapter(node), 0u);
    all = Trace();
    const std::vector<std::string> viaNode = HardwareLines(all, start);
    EXPECT_EQ(viaNode, core);
    free(node);
}

TEST_F(DiagNode, AnAdapterInUseStaysDescribedAndClosed) {
    Start(oxatest::HostBuilder(diagtest::TreePreset())
              .Driver()
              .EditDevice(0, [](simhost::DeviceSpec& device) { device.inUse = true; })
              .Setup());
    ListPorts();
    ADAPTER_NODE* node = TevoGetNthAdapter(head_, 0);
    // The refusal must leave the node as the listing made it: no handle and no blocks, but its
    // location and device id still readable, and the interface up.
    EXPECT_EQ(TevoInitializeAdapter(OXA_INIT_DIAGNOSTICS, node), diagtest::kInUse);
    EXPECT_EQ(node->Handle, nullptr);
    EXPECT_EQ(node->PacketInfo, nullptr);
    EXPECT_EQ(diagtest::SlotOf(node), "0000:01:00.0");
    EXPECT_EQ(node->OxaDevice.DeviceId, 0x105Eu);
    EXPECT_TRUE(InterfaceUp("eth0"));
}

TEST_F(DiagNode, DescribingTouchesNoDriverAndKeepsALocation) {
    Start();
    ListPorts();
    // A copy is used, so the flags and location written below do not reach the node in the list.
    ADAPTER_NODE node = *TevoGetNthAdapter(head_, 1);
    oxatest::TraceLines(host_);
    const size_t before = Trace().size();
    const u32 zero[4] = {0, 0, 0, 0};
    // The flags are stored in the node even though nothing is opened.
    EXPECT_EQ(TevoInitializeAdapterNode(zero, NULL, 0, 0x1234, &node), 0u);
    EXPECT_EQ(Trace().size(), before) << "no driver request";
    EXPECT_EQ(diagtest::SlotOf(&node), "0000:01:00.1") << "a location whose first words are 0 keeps the node's";
    EXPECT_EQ(node.InitFlags, 0x1234u);
    EXPECT_EQ(TevoInitializeAdapterNode(zero, NULL, 1, 0, NULL), 1u);
}

TEST_F(DiagNode, FlagsDecideTheMacAddressAndTheBlocks) {
    Start();
    ListPorts();
    ADAPTER_NODE* node = TevoGetNthAdapter(head_, 1);
    // A pattern no port here has as its address, so an address that was read can be told from one
    // left alone.
    memset(node->PermanentMacAddress, 0xAB, 6);
    ASSERT_EQ(TevoInitializeAdapter(0x08000000u, node), 0u);
    EXPECT_EQ(node->PermanentMacAddress[0], 0xABu) << "without bits 29 and 31 the field stays";
    EXPECT_EQ(node->PacketInfo, nullptr);
    EXPECT_EQ(node->RxQueueStats, nullptr);
    // The node is still open from the call above, so this is also a reopening with other flags.
    // Bit 29 alone brings the address but not the packet block.
    ASSERT_EQ(TevoInitializeAdapter(0x20000000u, node), 0u);
    EXPECT_EQ(node->PermanentMacAddress[5], 0x57u) << "bit 29 reads the second port's address";
    EXPECT_EQ(node->PacketInfo, nullptr);
}

TEST_F(DiagNode, ReopeningReleasesTheOldHandleAndBlocks) {
    Start();
    ListPorts();
    ADAPTER_NODE* node = TevoGetNthAdapter(head_, 0);
    ASSERT_EQ(TevoInitializeAdapter(OXA_INIT_DIAGNOSTICS, node), 0u);
    // The count after one opening is the baseline. If a reopening kept its old DMA blocks, the
    // count would grow over the 20 rounds.
    const u32 blocks = State().dmaBlocks.size();
    for (int i = 0; i < 20; i++) {
        ASSERT_EQ(TevoInitializeAdapter(OXA_INIT_DIAGNOSTICS, node), 0u) << i;
    }
    EXPECT_EQ(State().dmaBlocks.size(), blocks);
    // Entry 0 is the one in use. A handle left behind by a reopening would have pushed the next
    // one into entry 1.
    EXPECT_EQ(Global_OxaAdapters[1], nullptr) << "the old handle went back to the table";
    EXPECT_EQ(Marks(), (std::vector<std::string>{"0000:01:00.0"}));
    // The old blocks went with the old handle: a reopening leaves exactly
    // the blocks one opening makes (the sanitizer tree sees any other).
    void* info = node->PacketInfo;
    ASSERT_NE(info, nullptr);
    // These flags ask for no blocks, so a pointer that is still set afterwards could only be the
    // old one.
    ASSERT_EQ(TevoInitializeAdapter(0x08000000u, node), 0u);
    EXPECT_EQ(node->PacketInfo, nullptr) << "the old protocol-info block was freed, not kept";
    EXPECT_EQ(node->RxQueueStats, nullptr);
}

TEST_F(DiagNode, AccessorsOfANullNode) {
    // No host is started: the null check has to come before anything else. Getters answer a null
    // pointer or 0, while calls that return a status answer 1.
    EXPECT_EQ(TevoGetAdapterHandle(NULL), nullptr);
    EXPECT_EQ(TevoGetPermanentNetAddress(NULL), nullptr);
    EXPECT_EQ(TevoGetCurrentTestStatus(NULL), 0u);
    EXPECT_EQ(TevoGetDiagsStatsStruct(NULL), nullptr);
    EXPECT_EQ(TevoGetHardwareStatsStruct(NULL), nullptr);
    EXPECT_EQ(TevoGetDeviceLocationStruct(NULL), nullptr);
    EXPECT_EQ(TevoGetDeviceInfoStruct(NULL), nullptr);
    EXPECT_EQ(TevoGetOxaInitFlags(NULL), 0u);
    EXPECT_EQ(TevoGetCachedLinkState(NULL), nullptr);
    EXPECT_EQ(TevoReleaseAdapter(NULL), 1u);
    EXPECT_EQ(TevoInitializeAdapter(0, NULL), 1u);
    EXPECT_EQ(TevoGenerateAdapterNode(NULL, NULL), 1u);
}

TEST_F(DiagNode, GenerateNodeDescribesWithoutOpening) {
    Start();
    const OXA_DEVICE_LOCATION location = oxatest::SlotLocation("0000:01:00.1");
    ADAPTER_NODE* node = static_cast<ADAPTER_NODE*>(malloc(sizeof(ADAPTER_NODE)));
    // The memory is filled with a nonzero pattern, so the null fields below can come only from the
    // call clearing the node itself.
    memset(node, 0x5A, sizeof(*node));
    ASSERT_EQ(TevoGenerateAdapterNode(&location, node), 0u);
    EXPECT_EQ(node->Handle, nullptr);
    EXPECT_EQ(node->PciDevice.DeviceId, 0x105Eu);
    EXPECT_EQ(node->PacketInfo, nullptr) << "the node was zeroed first";
    EXPECT_TRUE(Marks().empty());
    free(node);
}

TEST_F(DiagNode, PeerTestOpensAndReleasesThePeer) {
    Start();
    ListPorts();
    ADAPTER_NODE* node = TevoGetNthAdapter(head_, 0);
    // Flags of 0 open the port without the diagnostics' blocks, so the peer test gets as far as
    // opening the peer and then ends with an error. That is the path on which the peer must still
    // be released.
    ASSERT_EQ(TevoInitializeAdapter(0, node), 0u);
    const OXA_DEVICE_LOCATION peer = oxatest::SlotLocation("0000:01:00.1");
    u32 stop = 0;
    EXPECT_EQ(TevoTestPeerSenderResponder(node, &peer, &stop), 0xC86A2014u)
        << "the port opened without the diagnostics' rings has nothing to send with";
    EXPECT_TRUE(InterfaceUp("eth1")) << "the peer was opened and released";
    // The first port keeps entry 0 of the handle table, so an empty entry 1 shows that the peer's
    // handle was given back.
    EXPECT_EQ(Global_OxaAdapters[1], nullptr);
    EXPECT_EQ(TevoTestPeerSenderResponder(node, &peer, NULL), 1u);
    EXPECT_EQ(TevoTestPeerSenderResponder(NULL, &peer, &stop), 1u);
}

}  // namespace
