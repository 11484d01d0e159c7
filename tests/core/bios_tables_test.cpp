// Firmware tables in physical memory: each found where the firmware puts
// it, and its absence reported.
#include "access/src/oxabios.h"
#include "pci_testhost.h"

#include <cstring>
#include <string>
#include <vector>

using oxatest::SlotLocation;
using pcitest::PciHostTest;
using pcitest::Placement;

namespace {

// Builds firmware tables as byte images, puts them at chosen physical addresses of a simulated
// machine and checks which ones the core finds. The builders return a Placement, an address with
// its bytes, and Start makes a host whose memory holds the placements. ACPI lookups go from the
// root pointer to the root table and then through its entries, while the SMBIOS, IRQ routing and
// iSCSI boot tables are found by their own signatures. The calls that copy a table out report the
// size needed when the buffer is too small. Two tests also follow the debug output line by line.
template <typename T>
void Put(std::vector<u8>& bytes, size_t offset, T value) {
    memcpy(bytes.data() + offset, &value, sizeof(value));
}

// The size must be at least the signature's length, or the copy runs past the vector. The
// terminating zero is not copied, and the remaining bytes are zero until a builder fills them.
std::vector<u8> Signed(const char* signature, size_t size) {
    std::vector<u8> bytes(size, 0);
    memcpy(bytes.data(), signature, strlen(signature));
    return bytes;
}

// Makes the 20-byte root pointer, with the 32-bit address of the root table at offset 16. The
// space at the end of the signature belongs to it.
Placement Rsdp(u64 at, u32 rsdt) {
    std::vector<u8> bytes = Signed("RSD PTR ", 20);
    Put<u32>(bytes, 16, rsdt);
    return {at, bytes};
}

// A root table listing entries; length is 36 + 4 per entry unless given.
Placement Rsdt(u64 at, const std::vector<u32>& entries, u32 length = 0) {
    std::vector<u8> bytes = Signed("RSDT", 36 + 4 * entries.size());
    // The length field can differ from the size of the image, so that a test can end the table
    // before its last entry.
    Put<u32>(bytes, 4, length != 0 ? length : static_cast<u32>(bytes.size()));
    for (size_t i = 0; i < entries.size(); i++) {
        Put<u32>(bytes, 36 + 4 * i, entries[i]);
    }
    return {at, bytes};
}

// The length is used both as the image size and as the table's own length field at offset 4. It
// must leave room for that field, so at least 8 bytes.
Placement AcpiTable(u64 at, const char* signature, u32 length) {
    std::vector<u8> bytes = Signed(signature, length);
    Put<u32>(bytes, 4, length);
    return {at, bytes};
}

// Room for the 36-byte header, 8 reserved bytes and one 16-byte allocation record, which begins at
// offset 44 with the base address.
Placement Mcfg(u64 at, u64 base) {
    Placement table = AcpiTable(at, "MCFG", 60);
    Put<u64>(table.bytes, 44, base);
    return table;
}

constexpr u32 kRsdt = 0xE1000;
constexpr u32 kMcfg = 0xE2000;
constexpr u32 kAsf = 0xE3000;
constexpr u32 kApic = 0xE4000;
constexpr u32 kEmpty = 0xE5000;  // a table address where nothing was put

// Error 0x1001 means that no root pointer was found, and 0x1002 that the pointer was found but the
// wanted table was not. In the case with length 44, (44 - 36) / 4 gives two entries, so MCFG in
// third place is not reached. The pointer at 0xF6A48 is missed because it lies 8 bytes off a
// 16-byte boundary.
TEST_F(PciHostTest, AcpiTablesFoundWhenPresentAndAbsenceReported) {
    struct Case {
        const char* name;
        std::vector<Placement> firmware;
        OXA_STATUS pciE;  // OxaTestBiosPciE
        OXA_STATUS acpi;  // OxaTestBiosAcpi
        u32 mcfgBase;
        u64 asf;
    } cases[] = {
        {"no root pointer", {}, OXA_ERROR_VALUE(0x1001), OXA_ERROR_VALUE(0x1001), 0, 0},
        {"MCFG only",
         {Rsdp(0xF6A40, kRsdt), Rsdt(kRsdt, {kMcfg}), Mcfg(kMcfg, 0xE0000000)},
         0,
         OXA_ERROR_VALUE(0x1002),
         0xE0000000,
         0},
        {"ASF! only",
         {Rsdp(0xF0000, kRsdt), Rsdt(kRsdt, {kAsf}), AcpiTable(kAsf, "ASF!", 0x60)},
         OXA_ERROR_VALUE(0x1002),
         0,
         0,
         kAsf},
        {"both behind an empty entry and another table",
         {Rsdp(0xFFFE0, kRsdt), Rsdt(kRsdt, {kEmpty, kApic, kAsf, kMcfg}), AcpiTable(kApic, "APIC", 0x40),
          AcpiTable(kAsf, "ASF!", 0x60), Mcfg(kMcfg, 0xD0000000)},
         0,
         0,
         0xD0000000,
         kAsf},
        {"root table of length 44 ends before the third entry",
         {Rsdp(0xF6A40, kRsdt), Rsdt(kRsdt, {kApic, kApic, kMcfg}, 44), AcpiTable(kApic, "APIC", 0x40),
          Mcfg(kMcfg, 0xE0000000)},
         OXA_ERROR_VALUE(0x1002),
         OXA_ERROR_VALUE(0x1002),
         0,
         0},
        {"root pointer to something that is not a root table",
         {Rsdp(0xF6A40, kMcfg), Mcfg(kMcfg, 0xE0000000)},
         OXA_ERROR_VALUE(0x1002),
         OXA_ERROR_VALUE(0x1002),
         0,
         0},
        {"root pointer off the 16-byte grid",
         {Rsdp(0xF6A48, kRsdt), Rsdt(kRsdt, {kMcfg}), Mcfg(kMcfg, 0xE0000000)},
         OXA_ERROR_VALUE(0x1001),
         OXA_ERROR_VALUE(0x1001),
         0,
         0},
    };
    for (const Case& c : cases) {
        // A new host for every case, so that tables from the case before cannot be found.
        Start({}, c.firmware);
        EXPECT_EQ(OxaTestBiosPciE(), c.pciE) << c.name;
        EXPECT_EQ(OxaTestBiosAcpi(), c.acpi) << c.name;
        EXPECT_EQ(_OxaGetAcpiMcfgBaseAddress(OXA_BIOS_AREA_START), c.mcfgBase) << c.name;
        u32 length = 0;
        EXPECT_EQ(_OxaGetAcpiAsfBaseAddress(&length, OXA_BIOS_AREA_START), c.asf) << c.name;
        // The length is the table's own field, 0x60 for the ASF! images, and stays 0 when there is
        // no such table.
        EXPECT_EQ(length, c.asf != 0 ? 0x60u : 0u) << c.name;
    }
}

TEST_F(PciHostTest, RootTableWalkTellsWhatItSees) {
    // The three entries are an address with no table, a table of another kind and the wanted one,
    // so the walk has to get past the first two.
    Start({}, {Rsdp(0xF6A40, kRsdt), Rsdt(kRsdt, {kEmpty, kApic, kMcfg}), AcpiTable(kApic, "APIC", 0x40),
               Mcfg(kMcfg, 0xE0000000)});
    const std::string log = DebugOutput(OXA_DEBUG_BUS_SCAN, [] { _OxaGetAcpiMcfgBaseAddress(OXA_BIOS_AREA_START); });
    const char* const lines[] = {
        "Rsdp entry found in SMBIOS table!!\n",
        "the physical addres for RSD table is 0xe1000\n",
        "max entries in hex 3\n",
        "The physical address of Entry no. 0 is 0x000e5000\n",
        "The physical address of Entry no. 1 is 0x000e4000\n",
        "Some signature found\n",
        "ASF signature does not match\n",
        "The physical address of Entry no. 2 is 0x000e2000\n",
    };
    size_t at = 0;
    for (const char* line : lines) {
        // Each search starts where the previous line was found, which checks the order and allows
        // other output in between. It does not step past the match, so listing the same line twice
        // would match one occurrence.
        at = log.find(line, at);
        ASSERT_NE(at, std::string::npos) << "missing, or out of order: " << line << "in:\n" << log;
    }
}

// An SMBIOS entry point naming a structure table of the given length.
std::vector<Placement> Smbios(u64 at, u32 tableAddress, u16 length) {
    std::vector<u8> entry = Signed("_SM_", 31);
    entry[4] = 0x1F;
    // The entry point holds the table's length as a 16-bit word at 0x16 and its address as a
    // 32-bit word at 0x18.
    Put<u16>(entry, 0x16, length);
    Put<u32>(entry, 0x18, tableAddress);
    std::vector<u8> table(length);
    for (u16 i = 0; i < length; i++) {
        // Byte i holds i + 1 cut to 8 bits, so the first byte is 1 and the byte at 0x17F is 0x80.
        table[i] = static_cast<u8>(i + 1);
    }
    return {{at, entry}, {tableAddress, table}};
}

TEST_F(PciHostTest, SmbiosTablesFollowTheSizeProtocol) {
    u8 entry[31];
    u8 table[0x200];
    u32 size = 0;
    Start({});
    EXPECT_EQ(OxaGetSmbiosTables(entry, table, &size), OXA_ERROR_VALUE(0x0003));

    Start({}, Smbios(0xFDA30, 0xE8000, 0x180));
    EXPECT_EQ(_OxaFindSmbiosStructureTable(), 0xFDA30u);
    // The entry point buffer is required, even when a table buffer and a size are given.
    EXPECT_EQ(OxaGetSmbiosTables(nullptr, table, &size), 1u);

    memset(entry, 0, sizeof(entry));
    // With neither table nor size the call copies just the entry point and succeeds.
    EXPECT_EQ(OxaGetSmbiosTables(entry, nullptr, nullptr), 0u);
    EXPECT_EQ(memcmp(entry, "_SM_", 4), 0);
    // The low byte of the length 0x180, which is stored little-endian.
    EXPECT_EQ(entry[0x16], 0x80);

    size = 0;
    EXPECT_EQ(OxaGetSmbiosTables(entry, nullptr, &size), OXA_ERROR_VALUE(0x0002));
    EXPECT_EQ(size, 0x180u);
    // One byte short: the call fails like the query with size 0 and again reports 0x180.
    size = 0x17F;
    EXPECT_EQ(OxaGetSmbiosTables(entry, table, &size), OXA_ERROR_VALUE(0x0002));
    EXPECT_EQ(size, 0x180u);
    // A table buffer without a size is refused, since the core could not tell how much fits.
    EXPECT_EQ(OxaGetSmbiosTables(entry, table, nullptr), 1u);

    memset(table, 0, sizeof(table));
    size = sizeof(table);
    EXPECT_EQ(OxaGetSmbiosTables(entry, table, &size), 0u);
    // The size goes from the buffer's 0x200 down to the number of bytes copied.
    EXPECT_EQ(size, 0x180u);
    EXPECT_EQ(table[0], 1);
    EXPECT_EQ(table[0x17F], static_cast<u8>(0x180));
    EXPECT_EQ(table[0x180], 0) << "nothing past the table";
}

// A size below 32 still gives a 32-byte image, so that the header is complete. From offset 32 on,
// each byte holds its own offset, which lets a test check the copy.
Placement Pir(u64 at, u16 size) {
    std::vector<u8> bytes = Signed("$PIR", size < 32 ? 32 : size);
    Put<u16>(bytes, 6, size);
    for (size_t i = 32; i < bytes.size(); i++) {
        bytes[i] = static_cast<u8>(i);
    }
    return {at, bytes};
}

TEST_F(PciHostTest, IrqRoutingTableSkipsInvalidHeaders) {
    u8 buffer[0x100];
    u32 size = sizeof(buffer);
    Start({});
    EXPECT_EQ(OxaGetPciIrqRoutingTable(buffer, &size), OXA_ERROR_VALUE(0x0003));

    // A table whose size runs past the end of the firmware area is not taken.
    Placement pastTheEnd = Pir(0xFFFE0, 32);
    // The image ends exactly at 0x100000. Only its size field is raised to 0x40, which would put
    // the end at 0x100020.
    Put<u16>(pastTheEnd.bytes, 6, 0x40);
    Start({}, {pastTheEnd});
    EXPECT_EQ(OxaGetPciIrqRoutingTable(buffer, &size), OXA_ERROR_VALUE(0x0003));

    // A header-only table and one that is not a whole number of slots come
    // first; the valid table after them is the one found.
    Start({}, {Pir(0xF1000, 32), Pir(0xF1800, 40), Pir(0xF2000, 0x60)});
    std::string log;
    size = 0;
    log = DebugOutput(OXA_DEBUG_BUS_SCAN,
                      [&] { EXPECT_EQ(OxaGetPciIrqRoutingTable(nullptr, &size), OXA_ERROR_VALUE(0x0002)); });
    // 0x60 is the 32-byte header and four 16-byte slots. The rejected size of 40 leaves only 8
    // bytes after the header.
    EXPECT_EQ(size, 0x60u);
    EXPECT_NE(log.find("IRQ table size of 32 bytes not valid.\n"), std::string::npos) << log;
    EXPECT_NE(log.find("IRQ table size of 40 bytes not valid.\n"), std::string::npos) << log;

    memset(buffer, 0, sizeof(buffer));
    size = sizeof(buffer);
    EXPECT_EQ(OxaGetPciIrqRoutingTable(buffer, &size), 0u);
    EXPECT_EQ(size, 0x60u);
    EXPECT_EQ(memcmp(buffer, "$PIR", 4), 0);
    EXPECT_EQ(buffer[0x5F], 0x5F);
    // The buffer was zeroed, so this shows that the copy stopped at 0x60 bytes.
    EXPECT_EQ(buffer[0x60], 0);
    EXPECT_EQ(OxaGetPciIrqRoutingTable(buffer, nullptr), 1u);
    size = sizeof(buffer);
    // The size is large enough this time, so the null buffer is an error; with size 0 the same
    // call was a size query.
    EXPECT_EQ(OxaGetPciIrqRoutingTable(nullptr, &size), 1u);
}

// An iSCSI Boot Firmware Table with its OEM identifier and the two network
// interfaces' bus/device/function words.
Placement Ibft(u64 at, const char* oem, u16 nic1, u16 nic2) {
    std::vector<u8> bytes = Signed("iBFT", OXA_IBFT_TABLE_SIZE);
    // The OEM identifier has six bytes at offset 10. A shorter name such as "KAVEX" leaves a zero
    // at the end, and a longer one is cut.
    memcpy(bytes.data() + 10, oem, strlen(oem) < 6 ? strlen(oem) : 6);
    Put<u16>(bytes, 248, nic1);
    Put<u16>(bytes, 408, nic2);
    return {at, bytes};
}

// Packs the bus into bits 15 to 8, the device into bits 7 to 3 and the function into bits 2 to 0.
// Bdf(2, 3, 1) is 0x0219 and Bdf(0x81, 0x1F, 7) is 0x81FF. Device and function must stay within 31
// and 7, or they spill into the next field.
constexpr u16 Bdf(u16 bus, u16 device, u16 function) {
    return static_cast<u16>(bus << 8 | device << 3 | function);
}

// Each case places boot tables, limits the size of a mapping and asks about several adapters. Slot
// 0001:02:00.0 matches as well, so the domain plays no part. In the chunk case the first 0x18000
// bytes end at 0xB8000: the table starts at 0xB7F00, its first interface word lies at 0xB7FF8 and
// its second at 0xB8098, so the search must not miss a table that crosses the end.
TEST_F(PciHostTest, IscsiBootTableNamesTheBootAdapters) {
    struct Case {
        const char* name;
        std::vector<Placement> firmware;
        u32 refuseMappingsAbove;  // 0: every mapping works
        u64 table;                // where the table is found, 0 for none
        std::vector<std::pair<const char*, bool>> adapters;
    } cases[] = {
        {"no table", {}, 0, 0, {{"0000:02:00.0", false}}},
        {"table at the start of low memory",
         {Ibft(0xA0000, "KAVEX ", Bdf(2, 0, 0), Bdf(2, 0, 1))},
         0,
         0xA0000,
         {{"0000:02:00.0", true}, {"0000:02:00.1", true}, {"0000:04:00.0", false}, {"0001:02:00.0", true}}},
        {"another maker's table first",
         {Ibft(0xB0000, "OTHERS", Bdf(4, 0, 0), 0), Ibft(0xC0010, "KAVEXC", Bdf(2, 3, 1), Bdf(0x81, 0x1F, 7))},
         0,
         0xC0010,
         {{"0000:04:00.0", false}, {"0000:02:03.1", true}, {"0000:81:1f.7", true}, {"0000:02:03.0", false}}},
        {"last position whose table ends below 1 MB",
         {Ibft(0xFFE20, "KAVEX", Bdf(5, 0, 0), 0)},
         0,
         0xFFE20,
         {{"0000:05:00.0", true}}},
        {"table across the first chunk's end when only small mappings work",
         {Ibft(0xA0000 + 0x18000 - 0x100, "KAVEX", Bdf(6, 1, 0), 0)},
         0x18000,
         0xA0000 + 0x18000 - 0x100,
         {{"0000:06:01.0", true}}},
        {"table in the last chunk with small mappings",
         {Ibft(0xFFE20, "KAVEX", Bdf(5, 0, 0), 0)},
         0x300,
         0xFFE20,
         {{"0000:05:00.0", true}}},
        {"no mapping works", {Ibft(0xA0000, "KAVEX", Bdf(2, 0, 0), 0)}, 0x100, 0, {{"0000:02:00.0", false}}},
    };
    for (const Case& c : cases) {
        pcitest::Machine machine(c.firmware);
        // Limits the size of one mapping and so forces the search into smaller chunks. A limit of
        // 0x100 is less than the table itself, whose second interface word is at offset 408, so
        // nothing can be found.
        machine.refuseMappingsAbove = c.refuseMappingsAbove;
        Start({}, machine);
        EXPECT_EQ(_OxaFindIscsiIbftTable(), c.table) << c.name;
        for (const auto& [slot, boots] : c.adapters) {
            const OXA_DEVICE_LOCATION location = SlotLocation(slot);
            EXPECT_EQ(OxaIsAdapterIscsiBoot(&location), boots ? TRUE : FALSE) << c.name << ": " << slot;
        }
    }
    // A null location is answered with false.
    EXPECT_FALSE(OxaIsAdapterIscsiBoot(nullptr));
}

TEST_F(PciHostTest, IscsiSearchTellsWhatItSees) {
    // The first table has the right signature but another OEM identifier, and in the second only
    // interface 2 is the adapter asked about. The search therefore has to pass both mismatches
    // before it succeeds.
    pcitest::Machine machine({Ibft(0xB0000, "OTHERS", 0, 0), Ibft(0xC0000, "KAVEX", Bdf(3, 0, 0), Bdf(2, 0, 0))});
    // 0x18000 is 98304, the chunk size named in the second expected line.
    machine.refuseMappingsAbove = 0x18000;
    Start({}, machine);
    const OXA_DEVICE_LOCATION location = SlotLocation("0000:02:00.0");
    const std::string log =
        DebugOutput(OXA_DEBUG_INITIALIZATION, [&] { EXPECT_TRUE(OxaIsAdapterIscsiBoot(&location)); });
    const char* const lines[] = {
        "Testing adapter for iSCSI boot\n",
        "Scanning low mem for iBFT table in 98304 byte chunks\n",
        "Found a match for the table's signature. Checking for KAVEX OEM ID\n",
        "OEM ID did not match (OTHERS)\n",
        "OEM ID Matched. Returning address of the table.\n",
        "Found iSCSI table at address 0x000c0000\n",
        "Table was found. Comparing bus/dev/funcs.\n",
        "Testing against nic 1 @ b/d/f = 3/0/0\n",
        "Testing against nic 2 @ b/d/f = 2/0/0\n",
        "iSCSI table was Found\n",
    };
    size_t at = 0;
    for (const char* line : lines) {
        at = log.find(line, at);
        ASSERT_NE(at, std::string::npos) << "missing, or out of order: " << line << "in:\n" << log;
    }

    // The tables are still in place, so the false answer comes from the failed mappings alone, and
    // the log has to say so.
    machine.refuseMappingsAbove = 0x100;
    Start({}, machine);
    const std::string failed =
        DebugOutput(OXA_DEBUG_INITIALIZATION, [&] { EXPECT_FALSE(OxaIsAdapterIscsiBoot(&location)); });
    EXPECT_NE(failed.find("OxaMmapFailed, cannot look for iSCSI table\n"), std::string::npos) << failed;
}

}  // namespace
