// Extended configuration access through the driver and through the
// memory-mapped window, the capability test and the PCI Express scan.
#include "pci_testhost.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using oxatest::SlotLocation;
using pcitest::Function;
using pcitest::PciHostTest;
using pcitest::Words;
using pcitest::WordsOf;

namespace {

const char kSlot[] = "0000:03:00.0";

// Every byte of the extended space holds a pattern, so that a byte read
// or written at the wrong place shows.
Function PatternedFunction(const char* slot = kSlot) {
    Function f;
    f.slot = slot;
    std::vector<u8> pattern;
    for (u32 offset = 0x40; offset < 4096; offset++) {
        pattern.push_back(static_cast<u8>(offset * 7 + (offset >> 8)));
    }
    f.bytes = {{0x40, pattern}, {0x06, {0x10}}, {0x34, {0x40}}, {0x40, {0x01, 0x60}}, {0x60, {0x10, 0x00}}};
    return f;
}

TEST_F(PciHostTest, ExtendedWritesLandOnTheirBytesOnly) {
    struct Case {
        const char* name;
        std::function<OXA_STATUS(const Words&)> write;
        OXA_STATUS status;
        std::vector<std::pair<u32, u8>> changed;  // every other byte keeps its pattern
    } cases[] = {
        {"byte at 4095",
         [](const Words& w) { return OxaWritePciExConfig8(w.w0, w.w1, w.w2, w.w3, 4095, 0xA1); },
         0,
         {{4095, 0xA1}}},
        {"byte at 4096",
         [](const Words& w) { return OxaWritePciExConfig8(w.w0, w.w1, w.w2, w.w3, 4096, 0xA1); },
         1,
         {}},
        {"word at 4094",
         [](const Words& w) { return OxaWritePciExConfig16(w.w0, w.w1, w.w2, w.w3, 4094, 0xB2C3); },
         0,
         {{4094, 0xC3}, {4095, 0xB2}}},
        {"word at 4095",
         [](const Words& w) { return OxaWritePciExConfig16(w.w0, w.w1, w.w2, w.w3, 4095, 0xB2C3); },
         1,
         {}},
        {"word at an odd offset",
         [](const Words& w) { return OxaWritePciExConfig16(w.w0, w.w1, w.w2, w.w3, 0x301, 0xB2C3); },
         0,
         {{0x301, 0xC3}, {0x302, 0xB2}}},
        {"dword 1023",
         [](const Words& w) { return OxaWritePciExConfig32(w.w0, w.w1, w.w2, w.w3, 1023, 0x11223344); },
         0,
         {{4092, 0x44}, {4093, 0x33}, {4094, 0x22}, {4095, 0x11}}},
        {"dword 1024", [](const Words& w) { return OxaWritePciExConfig32(w.w0, w.w1, w.w2, w.w3, 1024, 0); }, 1, {}},
        {"masked 0xF",
         [](const Words& w) { return OxaWritePciExConfigVariable(w.w0, w.w1, w.w2, w.w3, 0x80, 0xF, 0x11223344); },
         0,
         {{0x200, 0x44}, {0x201, 0x33}, {0x202, 0x22}, {0x203, 0x11}}},
        {"masked 0x3",
         [](const Words& w) { return OxaWritePciExConfigVariable(w.w0, w.w1, w.w2, w.w3, 0x80, 0x3, 0x11223344); },
         0,
         {{0x200, 0x44}, {0x201, 0x33}}},
        {"masked 0xC",
         [](const Words& w) { return OxaWritePciExConfigVariable(w.w0, w.w1, w.w2, w.w3, 0x80, 0xC, 0x11223344); },
         0,
         {{0x202, 0x22}, {0x203, 0x11}}},
        {"masked 0x5",
         [](const Words& w) { return OxaWritePciExConfigVariable(w.w0, w.w1, w.w2, w.w3, 0x80, 0x5, 0x11223344); },
         0,
         {{0x200, 0x44}, {0x202, 0x22}}},
        {"masked 0xA",
         [](const Words& w) { return OxaWritePciExConfigVariable(w.w0, w.w1, w.w2, w.w3, 0x80, 0xA, 0x11223344); },
         0,
         {{0x201, 0x33}, {0x203, 0x11}}},
        {"masked 0x0",
         [](const Words& w) { return OxaWritePciExConfigVariable(w.w0, w.w1, w.w2, w.w3, 0x80, 0x0, 0x11223344); },
         0,
         {}},
        {"masked, index 1024",
         [](const Words& w) { return OxaWritePciExConfigVariable(w.w0, w.w1, w.w2, w.w3, 1024, 0xF, 0); },
         1,
         {}},
        {"run of 7 bytes at 0x204",
         [](const Words& w) {
             const u8 bytes[7] = {1, 2, 3, 4, 5, 6, 7};
             return OxaWritePciExConfigSpace(w.w0, w.w1, w.w2, w.w3, 0x204, 7, bytes);
         },
         0,
         {{0x204, 1}, {0x205, 2}, {0x206, 3}, {0x207, 4}, {0x208, 5}, {0x209, 6}, {0x20A, 7}}},
        {"run past the end",
         [](const Words& w) {
             const u8 bytes[8] = {};
             return OxaWritePciExConfigSpace(w.w0, w.w1, w.w2, w.w3, 4092, 5, bytes);
         },
         1,
         {}},
    };
    for (const Case& c : cases) {
        Start({PatternedFunction()});
        std::vector<u8> before(4096);
        for (u32 offset = 0; offset < 4096; offset++) {
            before[offset] = ConfigByte(kSlot, offset);
        }
        EXPECT_EQ(c.write(WordsOf(kSlot)), c.status) << c.name;
        for (u32 offset = 0; offset < 4096; offset++) {
            u8 expected = before[offset];
            for (const auto& [at, value] : c.changed) {
                if (at == offset) {
                    expected = value;
                }
            }
            ASSERT_EQ(ConfigByte(kSlot, offset), expected) << c.name << " at 0x" << std::hex << offset;
        }
    }
}

TEST_F(PciHostTest, RunsAreDwordRequestsThenByteRequests) {
    Start({PatternedFunction()});
    const Words w = WordsOf(kSlot);
    struct Case {
        u32 offset;
        u32 length;
        u64 dwordRequests;
        u64 byteRequests;
    } cases[] = {{0x40, 28, 7, 0}, {0x100, 6, 1, 2}, {0xFFC, 4, 1, 0}, {0x3, 2, 0, 2}, {0x800, 0, 0, 0}};
    for (const Case& c : cases) {
        ForgetRequests();
        std::vector<u8> buffer(c.length + 1, 0xEE);
        ASSERT_EQ(OxaReadPciExConfigspace(w.w0, w.w1, w.w2, w.w3, c.offset, c.length, buffer.data()), 0u) << c.offset;
        for (u32 i = 0; i < c.length; i++) {
            EXPECT_EQ(buffer[i], ConfigByte(kSlot, c.offset + i)) << std::hex << c.offset << "+" << i;
        }
        EXPECT_EQ(buffer[c.length], 0xEE) << "nothing past the run";
        EXPECT_EQ(Requests("0x802/4"), c.dwordRequests) << std::hex << c.offset;
        EXPECT_EQ(Requests("0x804/12"), c.byteRequests) << std::hex << c.offset;
    }
    // A 16-bit write is two byte requests.
    ForgetRequests();
    EXPECT_EQ(OxaWritePciExConfig16(w.w0, w.w1, w.w2, w.w3, 0x100, 0x1234), 0u);
    EXPECT_EQ(Requests("0x804/13"), 2u);
    EXPECT_EQ(Requests("0x802/5"), 0u);

    u8 buffer[8];
    EXPECT_EQ(OxaReadPciExConfigspace(w.w0, w.w1, w.w2, w.w3, 4090, 7, buffer), 1u);
    EXPECT_EQ(OxaReadPciExConfigspace(w.w0, w.w1, w.w2, w.w3, 0xFFFFFFF0u, 0x20, buffer), 1u);
    u32 value = 0;
    EXPECT_EQ(OxaReadPciExConfigVariable(w.w0, w.w1, w.w2, w.w3, 1023, 0x6, &value), 0u);
    EXPECT_EQ(value, ConfigDword(kSlot, 1023) & 0x00FFFF00u);
    EXPECT_EQ(OxaReadPciExConfigVariable(w.w0, w.w1, w.w2, w.w3, 1024, 0xF, &value), 1u);
    EXPECT_EQ(OxaReadPciExConfig32(w.w0, w.w1, w.w2, w.w3, 1024, &value), 1u);
}

TEST_F(PciHostTest, TransfersReportTheFirstFailingRequest) {
    struct Case {
        const char* name;
        int failDword;
        int failByte;
        std::function<OXA_STATUS(const Words&)> transfer;
    } cases[] = {
        {"dword of a read run", 66, -1,
         [](const Words& w) {
             u8 buffer[16];
             return OxaReadPciExConfigspace(w.w0, w.w1, w.w2, w.w3, 0x100, 16, buffer);
         }},
        {"byte of a read run", -1, 0x105,
         [](const Words& w) {
             u8 buffer[6];
             return OxaReadPciExConfigspace(w.w0, w.w1, w.w2, w.w3, 0x100, 6, buffer);
         }},
        {"dword of a write run", 64, -1,
         [](const Words& w) {
             const u8 buffer[8] = {};
             return OxaWritePciExConfigSpace(w.w0, w.w1, w.w2, w.w3, 0x100, 8, buffer);
         }},
        {"first byte of a 16-bit write", -1, 0x104,
         [](const Words& w) { return OxaWritePciExConfig16(w.w0, w.w1, w.w2, w.w3, 0x104, 0xFFFF); }},
        {"first byte of a scattered masked write", -1, 0x100,
         [](const Words& w) { return OxaWritePciExConfigVariable(w.w0, w.w1, w.w2, w.w3, 0x40, 0x5, 0xFFFFFFFF); }},
        {"dword of the whole-space image", 700, -1,
         [](const Words& w) {
             static u32 space[1024];
             return OxaGetPciExDeviceInformation(w.w0, w.w1, w.w2, w.w3, space, 1024);
         }},
    };
    for (const Case& c : cases) {
        Function f = PatternedFunction();
        f.failDword = c.failDword;
        f.failByte = c.failByte;
        Start({f});
        EXPECT_NE(c.transfer(WordsOf(kSlot)), 0u) << c.name;
    }
}

TEST_F(PciHostTest, WholeSpaceImageAndCapabilityTest) {
    Start({PatternedFunction()});
    const Words w = WordsOf(kSlot);
    std::vector<u32> space(1024, 0x5A5A5A5A);
    ASSERT_EQ(OxaGetPciExDeviceInformation(w.w0, w.w1, w.w2, w.w3, space.data(), 1024), 0u);
    for (u32 i = 0; i < 1024; i++) {
        ASSERT_EQ(space[i], ConfigDword(kSlot, i)) << i;
    }
    EXPECT_EQ(OxaGetPciExDeviceInformation(w.w0, w.w1, w.w2, w.w3, space.data(), 1025), 1u);
    EXPECT_EQ(OxaGetPciExDeviceInformation(w.w0, w.w1, w.w2, w.w3, space.data(), 0), 1u);

    const OXA_DEVICE_LOCATION location = SlotLocation(kSlot);
    u32 offset = 0;
    EXPECT_EQ(OxaHasPciExCapability(&location, OXA_PCI_CAP_ID_PCIEXPRESS, &offset), 0u);
    EXPECT_EQ(offset, 0x60u);
    EXPECT_EQ(OxaHasPciExCapability(&location, OXA_PCI_CAP_ID_PCIX, &offset), OXA_ERROR_VALUE(0x4008));
    EXPECT_FALSE(_OxaIsMultiFunctionDevice(w.w0, w.w1, w.w2, w.w3));

    // A read that fails part way leaves zeros from there on and is reported.
    Function failing = PatternedFunction();
    failing.failDword = 700;
    Start({failing});
    std::fill(space.begin(), space.end(), 0x5A5A5A5A);
    const OXA_STATUS failed = OxaGetPciExDeviceInformation(w.w0, w.w1, w.w2, w.w3, space.data(), 1024);
    EXPECT_NE(failed, 0u);
    EXPECT_EQ(space[699], ConfigDword(kSlot, 699));
    EXPECT_EQ(space[700], 0u);
    EXPECT_EQ(space[1023], 0u);
    EXPECT_EQ(OxaHasPciExCapability(&location, OXA_PCI_CAP_ID_PCIEXPRESS, &offset), failed);
}

TEST_F(PciHostTest, PciExpressScanCoversSegmentZeroOnly) {
    Function port0 = PatternedFunction("0000:02:00.0");
    port0.multiFunction = true;
    Function port1 = PatternedFunction("0000:02:00.1");
    Function port3 = PatternedFunction("0000:02:00.3");
    Function bridge = PatternedFunction("0000:00:01.0");
    Function other = PatternedFunction("0001:04:00.0");
    Start({port0, port1, port3, bridge, other});

    const Words w = WordsOf("0000:02:00.0");
    EXPECT_TRUE(_OxaIsMultiFunctionDevice(w.w0, w.w1, w.w2, w.w3));
    u32 count = 0;
    EXPECT_EQ(OxaScanPciExBus(nullptr, &count), OXA_ERROR_VALUE(0x0002));
    ASSERT_EQ(count, 4u);
    std::vector<OXA_DEVICE_LOCATION> list(6);
    memset(list.data(), 0xA5, list.size() * sizeof(list[0]));
    count = 6;
    EXPECT_EQ(OxaScanPciExBus(list.data(), &count), 0u);
    ASSERT_EQ(count, 4u);
    const char* const order[] = {"0000:00:01.0", "0000:02:00.0", "0000:02:00.1", "0000:02:00.3"};
    for (u32 i = 0; i < 4; i++) {
        const OXA_DEVICE_LOCATION expected = SlotLocation(order[i]);
        EXPECT_EQ(memcmp(&list[i], &expected, sizeof(expected)), 0) << order[i];
    }
    EXPECT_EQ(reinterpret_cast<const u8*>(&list[4])[0], 0xA5);
    EXPECT_EQ(OxaScanPciExBus(list.data(), nullptr), 1u);
}

// An ACPI root pointer and root table naming an "MCFG" table whose first
// allocation entry has the given base.
std::vector<pcitest::Placement> McfgFirmware(u64 base) {
    std::vector<u8> rsdp(20, 0);
    memcpy(rsdp.data(), "RSD PTR ", 8);
    const u32 rsdt = 0xE1000;
    memcpy(rsdp.data() + 16, &rsdt, 4);
    std::vector<u8> root(40, 0);
    memcpy(root.data(), "RSDT", 4);
    const u32 length = 40;
    memcpy(root.data() + 4, &length, 4);
    const u32 mcfg = 0xE2000;
    memcpy(root.data() + 36, &mcfg, 4);
    std::vector<u8> table(60, 0);
    memcpy(table.data(), "MCFG", 4);
    const u32 mcfgLength = 60;
    memcpy(table.data() + 4, &mcfgLength, 4);
    memcpy(table.data() + 44, &base, 8);
    return {{0xF6A40, rsdp}, {rsdt, root}, {mcfg, table}};
}

TEST_F(PciHostTest, WindowAddressComesFromTheMcfgBase) {
    pcitest::Machine machine(McfgFirmware(0x00000001E0000000ull));
    machine.mcfgWindow = 0xE0000000;
    Start({PatternedFunction("0000:03:02.1")}, machine);
    const Words w = WordsOf("0000:03:02.1");
    u32 address = 0;
    ASSERT_EQ(_OxaGetPciExpressBaseAddress(w.w0, w.w1, w.w2, w.w3, &address), 0u);
    EXPECT_EQ(address, 0xE0311000u);  // base | bus << 20 | device << 15 | function << 12; high half unused
    EXPECT_EQ(Global_AcpiMcfgBaseAddrValid, 1);
    ASSERT_EQ(OxaGetPciExpressBaseAddress(&address), 0u);
    EXPECT_EQ(address, 0xE0000000u);

    // The window is the function's configuration space.
    u32 value = 0;
    ASSERT_EQ(_OxaGenericReadPciExConfig32(w.w0, w.w1, w.w2, w.w3, 0x41, &value), 0u);
    EXPECT_EQ(value, ConfigDword("0000:03:02.1", 0x41));
    ASSERT_EQ(_OxaGenericWritePciExConfig32(w.w0, w.w1, w.w2, w.w3, 1023, 0xCAFEF00D), 0u);
    EXPECT_EQ(ConfigDword("0000:03:02.1", 1023), 0xCAFEF00Du);
    const u8 run[3] = {9, 8, 7};
    ASSERT_EQ(_OxaGenericWritePciExConfigSpace(w.w0, w.w1, w.w2, w.w3, 0x7FD, 3, run), 0u);
    u8 back[3] = {};
    ASSERT_EQ(_OxaGenericReadPciExConfigSpace(w.w0, w.w1, w.w2, w.w3, 0x7FD, 3, back), 0u);
    EXPECT_EQ(memcmp(back, run, 3), 0);
    EXPECT_EQ(ConfigByte("0000:03:02.1", 0x7FF), 7);
    EXPECT_EQ(_OxaGenericReadPciExConfigSpace(w.w0, w.w1, w.w2, w.w3, 4095, 2, back), 1u);
    EXPECT_EQ(_OxaGenericWritePciExConfigSpace(w.w0, w.w1, w.w2, w.w3, 4096, 0, run), 1u);
    EXPECT_EQ(_OxaGenericReadPciExConfig32(w.w0, w.w1, w.w2, w.w3, 1024, &value), 1u);
}

TEST_F(PciHostTest, WithoutMcfgTheWindowPathReportsTheMissingTable) {
    Start({PatternedFunction()});
    const Words w = WordsOf(kSlot);
    u32 address = 0x1234;
    std::string log = DebugOutput(OXA_DEBUG_BUS_SCAN, [&] {
        EXPECT_EQ(_OxaGetPciExpressBaseAddress(w.w0, w.w1, w.w2, w.w3, &address), OXA_ERROR_VALUE(0x1002));
    });
    EXPECT_NE(log.find("Mcfg ACPI table not found\n"), std::string::npos) << log;
    EXPECT_EQ(address, 0x1234u);
    EXPECT_EQ(Global_AcpiMcfgBaseAddrValid, 0) << "a failed lookup is not cached";
    u32 value = 0;
    EXPECT_EQ(_OxaGenericReadPciExConfig32(w.w0, w.w1, w.w2, w.w3, 0, &value), OXA_ERROR_VALUE(0x1002));
    EXPECT_EQ(_OxaGenericWritePciExConfig32(w.w0, w.w1, w.w2, w.w3, 0, 0), OXA_ERROR_VALUE(0x1002));
}

}  // namespace
