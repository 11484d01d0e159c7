// The diagnostics adapter list on simulated hosts: what each scan mode
// selects, the list calls, appending by location, and the multi-adapter
// list.
#include "tests/diagnostics/diag_host.h"

#include "access/src/pci_i.h"

#include <algorithm>
#include <cstring>

namespace {

using diagtest::DiagHostTest;
using diagtest::Slots;

class DiagList : public DiagHostTest {};

TEST_F(DiagList, ModesSelectWhatTheyNameOnAMixedHost) {
    Start(diagtest::MixedHost());
    struct Case {
        u32 mode;
        std::vector<std::string> slots;
    };
    const Case cases[] = {
        {1, {"0000:00:1e.0", "0000:01:00.0", "0000:01:00.1", "0000:03:00.0", "0000:04:00.0"}},
        {2, {"0000:01:00.0", "0000:01:00.1", "0000:04:00.0"}},
        {3, {"0000:01:00.0", "0000:01:00.1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        ASSERT_EQ(TevoGenerateAdapterList(c.mode, 0, &head_), 0u);
        std::vector<std::string> got = Slots(head_);
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, c.slots);
        for (u32 i = 0; i < TevoGetNumberOfAdaptersInList(head_); i++) {
            EXPECT_EQ(TevoGetAdapterHandle(TevoGetNthAdapter(head_, i)), nullptr) << "a scan with 0 opens nothing";
        }
    }
    // A mode that selects nothing frees the list the head named.
    EXPECT_EQ(TevoGenerateAdapterList(4, 0, &head_), diagtest::kListNotGenerated);
    EXPECT_EQ(head_, nullptr);
    EXPECT_TRUE(Marks().empty());
}

TEST_F(DiagList, NothingSelectedIsNotGenerated) {
    Start(oxatest::HostBuilder(diagtest::TreePreset())
              .Driver()
              .Edit([](simhost::HostSpec& setup) { setup.devices.clear(); })
              .Add(diagtest::Function("0000:04:00.0", 0x1234, 0x5678, 0x020000))
              .Setup());
    EXPECT_EQ(TevoGenerateAdapterList(3, 0, &head_), diagtest::kListNotGenerated);
    EXPECT_EQ(head_, nullptr);
}

TEST_F(DiagList, ListCallsWalkTheElements) {
    Start();
    ListPorts();
    ADAPTER_NODE* first = TevoGetNthAdapter(head_, 0);
    EXPECT_EQ(first, head_);
    EXPECT_EQ(diagtest::SlotOf(TevoGetNthAdapter(head_, 1)), "0000:01:00.1");
    EXPECT_EQ(TevoGetNthAdapter(head_, 2), nullptr);
    EXPECT_EQ(TevoGetNthAdapter(NULL, 0), nullptr);
    EXPECT_EQ(TevoGetNumberOfAdaptersInList(NULL), 0u);
    EXPECT_EQ(TevoGetAdapterNodeFromHandle(NULL, NULL), nullptr);

    ADAPTER_NODE* second = TevoGetNthAdapter(head_, 1);
    ASSERT_EQ(TevoInitializeAdapter(0, second), 0u);
    EXPECT_EQ(TevoGetAdapterNodeFromHandle(second->Handle, head_), second);
    EXPECT_EQ(TevoGetAdapterNodeFromHandle(reinterpret_cast<OXA_ADAPTER_HANDLE>(first), head_), nullptr);
    // Freeing releases the open element.
    TevoFreeAdapterList(&head_);
    EXPECT_EQ(head_, nullptr);
    EXPECT_EQ(State().mappings, 0u);
}

TEST_F(DiagList, InitializeOneOpensEveryNodeWithFlagsZero) {
    Start();
    ASSERT_EQ(TevoGenerateAdapterList(3, 1, &head_), 0u);
    ASSERT_EQ(TevoGetNumberOfAdaptersInList(head_), 2u);
    for (u32 i = 0; i < 2; i++) {
        ADAPTER_NODE* node = TevoGetNthAdapter(head_, i);
        ASSERT_NE(node->Handle, nullptr);
        EXPECT_EQ(node->InitFlags, 0u);
        EXPECT_EQ(node->Handle->InitFlags, 0u);
        EXPECT_EQ(node->PacketInfo, nullptr);
    }
    EXPECT_TRUE(Marks().empty()) << "flags 0 set no in-use mark";
    TevoFreeAdapterList(&head_);
    EXPECT_EQ(Global_OxaAdapters[0], nullptr);
}

TEST_F(DiagList, AddByLocationWithAndWithoutARecord) {
    Start();
    const OXA_DEVICE_LOCATION location = oxatest::SlotLocation("0000:01:00.1");
    u32 words[4];
    memcpy(words, &location, sizeof(words));

    ADAPTER_NODE* read = TevoAddDeviceLocationToList(&head_, words, NULL, 0, 0);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read, head_);
    EXPECT_EQ(read->OxaDevice.Marker, OXA_DEVICE_MARKER);
    EXPECT_EQ(read->OxaDevice.DeviceId, 0x105Eu);
    EXPECT_EQ(read->PciDevice.DeviceId, 0x105Eu) << "the PCI record is rebuilt from the Oxa record";

    OXA_DEVICE given = read->OxaDevice;
    given.SubsystemId = 0x4242;
    ADAPTER_NODE* kept = TevoAddDeviceLocationToList(&head_, words, &given, 0, 0);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->OxaDevice.SubsystemId, 0x4242u) << "a given record is kept as given";

    ADAPTER_NODE* pci = TevoAddPciLocationToList(&head_, words, NULL, 0, 0);
    ASSERT_NE(pci, nullptr);
    EXPECT_EQ(pci->PciDevice.VendorId, 0x8086u);
    EXPECT_EQ(pci->PciDevice.SubsystemId, 0x115Eu);
    EXPECT_EQ(pci->PciDevice.DeviceSpecific[0xC8 - 0x40], 0x01u) << "all 64 dwords: the power capability at 0xC8";
    PCI_DEVICE header = pci->PciDevice;
    header.SubsystemId = 0x1111;
    ADAPTER_NODE* pciKept = TevoAddPciLocationToList(&head_, words, &header, 1, 0);
    ASSERT_NE(pciKept, nullptr);
    EXPECT_EQ(pciKept->PciDevice.SubsystemId, 0x1111u);
    EXPECT_NE(pciKept->Handle, nullptr) << "initialize 1 opens the appended node";
    EXPECT_EQ(Slots(head_), (std::vector<std::string>{"0000:01:00.1", "0000:01:00.1", "0000:01:00.1", "0000:01:00.1"}));
}

// A 140-byte record without the marker is taken as a configuration image:
// its bytes and zeros behind them, never the bytes past the caller's record
// (the sanitizer tree sees a read past it).
TEST_F(DiagList, AnUnmarkedRecordIsNotReadPastItsEnd) {
    Start();
    const OXA_DEVICE_LOCATION location = oxatest::SlotLocation("0000:01:00.0");
    u32 words[4];
    memcpy(words, &location, sizeof(words));
    OXA_DEVICE* record = new OXA_DEVICE;
    memset(record, 0x11, sizeof(*record));
    record->Marker = 0x105E8086u;
    ADAPTER_NODE* node = TevoAddDeviceLocationToList(&head_, words, record, 0, 0);
    delete record;
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->PciDevice.VendorId, 0x8086u);
    const u8* bytes = reinterpret_cast<const u8*>(&node->PciDevice);
    EXPECT_EQ(bytes[139], 0x11u);
    EXPECT_EQ(bytes[140], 0u);
    EXPECT_EQ(bytes[255], 0u);
}

TEST_F(DiagList, MultiAdapterListHoldsSixteen) {
    Start();
    ADAPTER_NODE node;
    memset(&node, 0, sizeof(node));
    const u8 mac[6] = {0, 0x11, 0x22, 0x33, 0x44, 0x56};
    EXPECT_EQ(TevoClearTxRxList(), 0u);
    EXPECT_EQ(TevoAddAdapterToTxRxList(NULL, mac, 1), 1u);
    EXPECT_EQ(TevoAddAdapterToTxRxList(&node, NULL, 1), 1u);
    for (u32 i = 0; i < 16; i++) {
        ASSERT_EQ(TevoAddAdapterToTxRxList(&node, mac, i % 4), 0u);
    }
    EXPECT_EQ(TevoAddAdapterToTxRxList(&node, mac, 1), diagtest::kTxRxListFull);
    EXPECT_EQ(TevoGetAdapterMultiTxrxListSize(), 16u);
    _TEVO_TXRX_LIST_ENTRY* list = TevoGetAdapterMultiTxrxList();
    EXPECT_EQ(list[15].Node, &node);
    EXPECT_EQ(list[15].Parameter, 3u);
    EXPECT_EQ(list[15].MacAddress[5], 0x56u);
    EXPECT_EQ(list[15].NoLink, 0u);
    EXPECT_EQ(TevoClearTxRxList(), 0u);
    EXPECT_EQ(TevoGetAdapterMultiTxrxListSize(), 0u);
    EXPECT_EQ(list[0].Node, nullptr);
}

}  // namespace
