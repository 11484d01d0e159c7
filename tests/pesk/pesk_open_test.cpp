// The cluster adapter's module end to end on a simulated host: which
// devices it claims, the two register spaces, opening and releasing under
// the boot utility's flags (OXA_INIT_BOOT_UTILITY) and the inventory tool's
// (OXA_INIT_DIAGNOSTICS), the blank-NVM rule, the hardware reset and the MAC script
// before the queues.
#include "adapters/module4/pesk_i.h"

#include "access/src/device_i.h"
#include "access/src/oxamodules.h"
#include "tests/support/pesk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using oxatest::PeskAccess;

// Gives the suite its name and adds nothing to the base fixture. Its tests build a host with
// MakePesk, open ports with chosen flags, and judge the adapter by three things: the port's
// fields, the mappings and DMA blocks the host still counts, and the ordered register writes in
// the trace. The trace grows with every access, so a test clears it just before the call it wants
// to look at.
class PeskOpen : public oxatest::PeskHostTest {};

// A plain TEST is enough, since the decision reads nothing but the PCI header passed in and needs
// no simulated host.
TEST(PeskClaim, VendorAndDeviceDecide) {
    // The claimed rows vary the subsystem and the revision freely, even down to zeros. The refused
    // rows carry a subsystem vendor of 0x1678, so a check that looked there instead of at the
    // vendor would wrongly claim the last two.
    struct Case {
        u16 vendor, device, subsystemVendor, subsystem;
        u8 revision;
        bool claimed;
    } cases[] = {
        {0x1678, 0x0100, 0x1678, 0x0100, 0x01, true},  {0x1678, 0x0110, 0x1028, 0x1F00, 0x7F, true},
        {0x1678, 0x0100, 0x0000, 0x0000, 0x00, true},  {0x1678, 0x0101, 0x1678, 0x0100, 0x01, false},
        {0x8086, 0x0100, 0x1678, 0x0100, 0x01, false}, {0x8086, 0x0110, 0x1678, 0x0110, 0x01, false},
    };
    for (const Case& c : cases) {
        PCI_DEVICE header;
        memset(&header, 0, sizeof(header));
        header.VendorId = c.vendor;
        header.DeviceId = c.device;
        header.SubsystemVendorId = c.subsystemVendor;
        header.SubsystemId = c.subsystem;
        header.RevisionId = c.revision;
        EXPECT_EQ(_OxaIsVyrPeskDevice(&header) != 0, c.claimed) << std::hex << c.vendor << ":" << c.device;
    }
}

TEST_F(PeskOpen, HostDevicesAreClaimedAndNamed) {
    MakePesk();
    const OXA_DEVICE_LOCATION location = oxatest::SlotLocation("0000:02:00.1");
    // The start value of 99 is no expected module number, so the 4 below must have been written by
    // the call.
    u32 module = 99;
    ASSERT_TRUE(OxaDoesAnyModuleSupportDevice(&location, &module));
    EXPECT_EQ(module, 4u);
    char name[64];
    u32 size = sizeof(name);
    ASSERT_EQ(OxaGetDeviceBrandingStringModule4(&location, name, &size), 0u);
    EXPECT_STREQ(name, "Pesk Dual Port Cluster Adapter");
    u32 rows = 0;
    const OXA_BRANDING_ENTRY* table = _OxaPeskAdapterLookupTable(&rows);
    // This has to stop the test on a mismatch, because the next line reads row 5, which lies past
    // the end of a shorter table.
    ASSERT_EQ(rows, 6u);
    EXPECT_STREQ(table[5].Name, "Unknown Device");
}

TEST_F(PeskOpen, DirectWindowAndIndexPairs) {
    MakePesk();
    // Port 1 is opened first on purpose of the check below: the port number must come from the
    // device and not from the order of the opens.
    OXA_ADAPTER_HANDLE port1 = OpenPort(1, OXA_INIT_BOOT_UTILITY);
    ASSERT_NE(port1, nullptr);
    OXA_ADAPTER_HANDLE port0 = OpenPort(0, OXA_INIT_BOOT_UTILITY);
    ASSERT_NE(port0, nullptr);
    EXPECT_EQ(OXA_PESK_INTERFACE(port0)->Port, 0u);
    EXPECT_EQ(OXA_PESK_INTERFACE(port1)->Port, 1u);
    // A port's first NIC queue is 16 plus twice its number, so 16 for port 0 and 18 for port 1.
    EXPECT_EQ(_OxaPeskNicBase(port0), 16u);
    EXPECT_EQ(_OxaPeskNicBase(port1), 18u);
    // On port 1 the control completion queue has the port's number, 1, and index 0; the NIC
    // completion queue has number 18 and index 1.
    EXPECT_EQ(_OxaPeskGetIndexfromQueue(port1, 1), 0u);
    EXPECT_EQ(_OxaPeskGetIndexfromQueue(port1, 18), 1u);
    EXPECT_EQ(OxaGetAdapterFamily(port1), 4);
    EXPECT_EQ(port1->MacType, 0x40001u);

    // The last whole register of the 4 KB window is the last one reached:
    // an access whose last byte lies past the window is refused.
    u32 value = 0;
    EXPECT_EQ(OxaReadMacRegister32(port1, 0xFFC, &value), 0u);
    EXPECT_EQ(OxaWriteMacRegister32(port1, 0xFFC, 1), 0u);
    // A register is 4 bytes wide. At 0xFFC the last byte is 0xFFF and still inside; at 0xFFD it is
    // 0x1000, the first one outside.
    for (u32 offset : {0xFFDu, 0xFFFu, 0x1000u}) {
        EXPECT_EQ(OxaReadMacRegister32(port1, offset, &value), OXA_STATUS_INVALID_MAC_REGISTER()) << offset;
        EXPECT_EQ(OxaWriteMacRegister32(port1, offset, 1), OXA_STATUS_INVALID_MAC_REGISTER()) << offset;
    }

    // The management-frame register through pair 0, anything else through
    // the port's own pair.
    simhost::ClearTrace(host_);
    EXPECT_EQ(OxaReadIndexedMacRegister32(port1, 0x2084, &value), 0u);
    EXPECT_EQ(OxaWriteIndexedMacRegister32(port1, 0x6010, 0x12345678), 0u);
    EXPECT_EQ(OxaReadIndexedMacRegister32(port0, 0x6010, &value), 0u);
    EXPECT_EQ(value, 0x12345678u);  // one indexed space behind both ports
    // This takes only the accesses made through port 1's window. The read through port 0 has a
    // window of its own, so two operations of two accesses each leave four.
    const std::vector<PeskAccess> seen = Registers(port1->RegisterWindow);
    ASSERT_EQ(seen.size(), 4u);
    // The register number is written first and the data word accessed second; the other way round,
    // the data would belong to whatever register was selected before. Pair 0 is 0x50 and 0x54, and
    // port 1's own pair is 0x58 and 0x5C.
    EXPECT_TRUE(seen[0].write && seen[0].offset == 0x50 && seen[0].value == 0x2084);
    EXPECT_TRUE(!seen[1].write && seen[1].offset == 0x54);
    EXPECT_TRUE(seen[2].write && seen[2].offset == 0x58 && seen[2].value == 0x6010);
    EXPECT_TRUE(seen[3].write && seen[3].offset == 0x5C && seen[3].value == 0x12345678);
}

TEST_F(PeskOpen, FlagsDecideFlashPhyAndRelease) {
    // Both named flag sets identify the flash and the PHY, while 0x08000000 alone does neither.
    // The open succeeds in each row, so a valid handle does not mean that these fields are filled.
    struct Case {
        u32 flags;
        bool flashKnown;
        bool phyIdentified;
    } cases[] = {{OXA_INIT_BOOT_UTILITY, true, true}, {OXA_INIT_DIAGNOSTICS, true, true}, {0x08000000u, false, false}};
    for (const Case& c : cases) {
        MakePesk();
        OXA_ADAPTER_HANDLE port = OpenPort(0, c.flags);
        ASSERT_NE(port, nullptr);
        EXPECT_EQ(port->FlashInfo.ChipId, c.flashKnown ? 0x2020u : 0u) << std::hex << c.flags;
        // A PhyType of 0 means not identified yet; the default image gives port 0 type 1.
        EXPECT_EQ(OXA_PESK_INTERFACE(port)->PhyType, c.phyIdentified ? 1u : 0u);
        EXPECT_EQ(port->MaxPacketSize, 2048u);
        EXPECT_EQ(port->InitFlags & OXA_INIT_FULL, c.flags & OXA_INIT_FULL);
        if (!c.flashKnown) {
            // The size is 0 without the identification: only an empty image
            // passes the size check, and then the part is not known.
            u8 image[16] = {0};
            EXPECT_EQ(OxaWriteFlashImage(port, image, sizeof(image), NULL), OXA_STATUS_FLASH_IMAGE_BAD());
            EXPECT_EQ(OxaWriteFlashImage(port, image, 0, NULL), OXA_STATUS_FLASH_ID_UNKNOWN());
        }
        // The open holds one mapping. The release has to give it back together with the DMA
        // blocks, whatever the flags were.
        EXPECT_EQ(State().mappings, 1u);
        EXPECT_EQ(OxaReleaseAdapter(port), 0u);
        EXPECT_EQ(State().mappings, 0u);
        EXPECT_TRUE(State().dmaBlocks.empty());
    }
}

TEST_F(PeskOpen, BlankNvmKeepsThePortFromTheHardware) {
    struct Case {
        const char* what;
        bool blankEeprom;
        bool blankFlash;
    } cases[] = {{"blank EEPROM word 0", true, false}, {"blank flash word at byte 5", false, true}};
    for (const Case& c : cases) {
        MakePesk(pesktest::ImageSpec(), [&](simhost::DeviceSpec& d) {
            if (c.blankEeprom) {
                std::vector<u16> words = pesktest::Image(pesktest::ImageSpec());
                // Only word 0 is blanked and the rest of the image stays valid, so this word alone
                // decides.
                words[0] = 0xFFFF;
                d.eepromBytes = {oxatest::WordRun(words)};
            }
            if (c.blankFlash) {
                d.flashContent.clear();
            }
        });
        OXA_ADAPTER_HANDLE port = OpenPort(0, OXA_INIT_DIAGNOSTICS);
        ASSERT_NE(port, nullptr) << c.what;
        // The open still succeeds on a blank part but takes OXA_INIT_FULL out of the port's flags.
        // The later calls go by the port's flags, not by those the caller passed.
        EXPECT_EQ(port->InitFlags & OXA_INIT_FULL, 0u) << c.what;
        simhost::ClearTrace(host_);
        EXPECT_EQ(OxaResetAdapter(port), 0u) << c.what;
        // Only the stop: transmit and receive enable of the port cleared.
        EXPECT_EQ(ModelLines("indexed"),
                  (std::vector<std::string>{"indexed 0x2000 := 0x00000000", "indexed 0x200C := 0x00000000"}))
            << c.what;
        simhost::ClearTrace(host_);
        EXPECT_EQ(OxaReleaseAdapter(port), 0u);
        // The pattern matches direct and indexed writes alike, so the release must not write any
        // register at all.
        EXPECT_TRUE(ModelLines(":=").empty()) << c.what;
    }
}

TEST_F(PeskOpen, ResetRunsTheHardwareResetAndTheScriptWhenReady) {
    for (bool ready : {true, false}) {
        // A queue that is not ready leaves out the script only: the stop, the pulse and both
        // writes of 0x030 are expected in either case, and the reset returns 0.
        MakePesk(pesktest::ImageSpec(), [&](simhost::DeviceSpec& d) { d.peskFaults.queueNotReady = !ready; });
        OXA_ADAPTER_HANDLE port = OpenPort(1, OXA_INIT_DIAGNOSTICS);
        ASSERT_NE(port, nullptr);
        // Puts a known value in the register before the reset. Its bit 8 is clear in the first
        // expected write, 0xB0EE2840, so the reset must not simply OR its bits into what it finds.
        ASSERT_EQ(OxaWriteMacRegister32(port, 0x30, 0x00330100u), 0u);
        simhost::ClearTrace(host_);
        // The reset ends with a start, which begins by registering the
        // control queue (indexed 8p + 4 for port 1): the reset's own writes
        // come before it.
        EXPECT_EQ(OxaResetAdapter(port), 0u);
        std::vector<std::string> writes = ModelLines(":=");
        // Cuts the list at the first write of the start, 8 * 1 + 4 = 0xC. If there is no such
        // write, find_if returns the end and nothing is cut.
        writes.erase(std::find_if(writes.begin(), writes.end(),
                                  [](const std::string& w) { return w.rfind("indexed 0x000C :=", 0) == 0; }),
                     writes.end());
        // Port 1's registers lie 0x200 above port 0's, hence 0x2200 and 0x2A08. The second value
        // of 0x030 is the first with 0x2D added to its low bits: 0x40 | 0x2D = 0x6D.
        std::vector<std::string> expected = {
            "indexed 0x2200 := 0x00000000", "indexed 0x220C := 0x00000000",  // stop
            "reg 0x030 := 0xB0EE2840",                                       // PHY type 1
            "indexed 0x2A08 := 0x00000001", "indexed 0x2A08 := 0x00000000",  // the pulse
            "reg 0x030 := 0xB0EE286D",                                       // 0x2D for port 1
        };
        if (ready) {
            // The writes of 1 to 0x2200 and 0x220C turn transmit and receive on again after the
            // stop cleared them.
            const std::vector<std::string> script = {
                "indexed 0x5004 := 0x00010001", "indexed 0x2834 := 0x000000FF", "indexed 0x2A34 := 0x000000FF",
                "indexed 0x2A38 := 0x11110000", "indexed 0x2200 := 0x00000001", "indexed 0x2204 := 0x00000015",
                "indexed 0x2208 := 0x0000FFFF", "indexed 0x220C := 0x00000001", "indexed 0x2210 := 0x000003C1",
                "indexed 0x08E8 := 0x81800000", "indexed 0x5008 := 0x1F1F1F1F", "indexed 0x5010 := 0x1F1F1F1F",
                "indexed 0x5018 := 0x1F1F1F1F", "indexed 0x5020 := 0x1F1F1F1F", "indexed 0x10C8 := 0x00000003",
                "indexed 0x60C0 := 0x0000028E", "indexed 0x60B8 := 0x00000003", "indexed 0x60C8 := 0x00000020",
            };
            expected.insert(expected.end(), script.begin(), script.end());
        }
        // Whole lists are compared, so a missing, extra or reordered write fails as well as a
        // wrong value.
        EXPECT_EQ(writes, expected) << (ready ? "ready" : "not ready");
    }
}

}  // namespace
