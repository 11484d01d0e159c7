// Firmware tables in physical memory, found the way readers find them:
// through the driver's mappings and copies, by signature on 16-byte
// boundaries. Each table is there only when host.json asks for it, with a
// right checksum; raw placements go over them.
#include "tests/support/simdriver.h"

#include <cerrno>

namespace {

using oxatest::Driver;
using oxatest::SimHostTest;

struct Area {
    u64 base = 0;
    std::vector<u8> bytes;

    // Physical addresses of the 16-byte boundaries holding signature.
    std::vector<u64> Find(const char* signature) const {
        std::vector<u64> found;
        const size_t n = strlen(signature);
        for (size_t at = 0; at + n <= bytes.size(); at += 16) {
            if (memcmp(bytes.data() + at, signature, n) == 0) {
                found.push_back(base + at);
            }
        }
        return found;
    }
};

class FirmwareTest : public SimHostTest {
protected:
    // Physical memory read as a reader would: mapped, copied out, unmapped.
    Area Read(Driver& d, u64 base, u32 length) {
        Area area;
        area.base = base;
        area.bytes.assign(length, 0);
        u32 result = 1;
        const OXA_UPTR mapped = d.Map(base, length, &result);
        EXPECT_EQ(result, 0u) << std::hex << base;
        if (mapped != 0) {
            EXPECT_EQ(d.CopyOut(area.bytes.data(), mapped, length), 0);
            EXPECT_EQ(d.Unmap(mapped), 0);
        }
        return area;
    }
    static u32 U32(const std::vector<u8>& b, size_t at) {
        u32 v = 0;
        memcpy(&v, b.data() + at, 4);
        return v;
    }
    static u8 Sum(const std::vector<u8>& b, size_t from, size_t length) {
        u8 sum = 0;
        for (size_t i = from; i < from + length; i++) {
            sum = static_cast<u8>(sum + b[i]);
        }
        return sum;
    }
};

TEST_F(FirmwareTest, TablesArePresentOnlyWhenAskedFor) {
    struct Case {
        const char* what;
        simhost::FirmwareSpec firmware;
        bool mcfg, asf;
    };
    simhost::FirmwareSpec none, acpi, mcfg, asf, smbios, pir, ibft, all;
    acpi.acpi = true;
    mcfg.acpi = true;
    mcfg.mcfgBase = 0x00000001E0000000ull;
    asf.acpi = true;
    asf.asf = true;
    smbios.smbios = true;
    pir.pir = true;
    ibft.ibft = true;
    all = mcfg;
    all.asf = all.smbios = all.pir = all.ibft = true;
    const Case cases[] = {
        {"none", none, false, false}, {"ACPI alone", acpi, false, false}, {"MCFG", mcfg, true, false},
        {"ASF!", asf, false, true},   {"SMBIOS", smbios, false, false},   {"$PIR", pir, false, false},
        {"iBFT", ibft, false, false}, {"all", all, true, true},
    };
    for (const Case& c : cases) {
        simhost::HostSpec setup = oxatest::PresetHost("default");
        setup.firmware = c.firmware;
        setup.mcfgWindow = 0;
        Driver d = OpenDriver(setup);
        const Area legacy = Read(d, 0xF0000, 0x10000);
        const std::vector<u64> rsdp = legacy.Find("RSD PTR ");
        const std::vector<u64> sm = legacy.Find("_SM_");
        const std::vector<u64> pirs = legacy.Find("$PIR");
        const std::vector<u64> ibfts = Read(d, 0xA0000, 0x60000).Find("iBFT");
        EXPECT_EQ(rsdp.size(), c.firmware.acpi ? 1u : 0u) << c.what;
        EXPECT_EQ(sm.size(), c.firmware.smbios ? 1u : 0u) << c.what;
        EXPECT_EQ(pirs.size(), c.firmware.pir ? 1u : 0u) << c.what;
        EXPECT_EQ(ibfts.size(), c.firmware.ibft ? 1u : 0u) << c.what;
        if (!rsdp.empty()) {
            const Area pointer = Read(d, rsdp[0], 20);
            EXPECT_EQ(Sum(pointer.bytes, 0, 20), 0) << c.what;
            const u32 rsdtAddress = U32(pointer.bytes, 16);
            const Area header = Read(d, rsdtAddress, 36);
            ASSERT_EQ(memcmp(header.bytes.data(), "RSDT", 4), 0) << c.what;
            const u32 length = U32(header.bytes, 4);
            const Area rsdt = Read(d, rsdtAddress, length);
            EXPECT_EQ(Sum(rsdt.bytes, 0, length), 0) << c.what;
            bool sawMcfg = false, sawAsf = false;
            for (u32 at = 36; at < length; at += 4) {
                const Area table = Read(d, U32(rsdt.bytes, at), 52);
                if (memcmp(table.bytes.data(), "MCFG", 4) == 0) {
                    sawMcfg = true;
                    u64 base = 0;
                    memcpy(&base, table.bytes.data() + 44, 8);
                    EXPECT_EQ(base, c.firmware.mcfgBase) << c.what;
                } else if (memcmp(table.bytes.data(), "ASF!", 4) == 0) {
                    sawAsf = true;
                    EXPECT_EQ(U32(table.bytes, 4), 0x60u) << c.what;
                }
                const Area whole = Read(d, U32(rsdt.bytes, at), U32(table.bytes, 4));
                EXPECT_EQ(Sum(whole.bytes, 0, whole.bytes.size()), 0) << c.what;
            }
            EXPECT_EQ(sawMcfg, c.mcfg) << c.what;
            EXPECT_EQ(sawAsf, c.asf) << c.what;
        }
        if (!sm.empty()) {
            const Area entry = Read(d, sm[0], 31);
            EXPECT_EQ(Sum(entry.bytes, 0, 31), 0) << c.what;
            u16 length = 0;
            memcpy(&length, entry.bytes.data() + 0x16, 2);
            const Area table = Read(d, U32(entry.bytes, 0x18), length);
            EXPECT_EQ(table.bytes[0], 0) << "BIOS information first";
            EXPECT_EQ(table.bytes[length - 6], 127) << "the end-of-table structure last";
        }
        if (!pirs.empty()) {
            const Area header = Read(d, pirs[0], 32);
            u16 size = 0;
            memcpy(&size, header.bytes.data() + 6, 2);
            EXPECT_GT(size, 32) << c.what;
            EXPECT_EQ(size % 16, 0) << c.what;
            EXPECT_EQ(Sum(Read(d, pirs[0], size).bytes, 0, size), 0) << c.what;
        }
    }
}

TEST_F(FirmwareTest, IbftNamesItsMakerAndBootAdapters) {
    struct Case {
        const char* oem;
        const char* nic1;
        const char* nic2;
        u32 address;
        const char* oemBytes;
        u16 bdf1, bdf2;
    } cases[] = {
        {"KAVEX", "0000:02:03.1", "", 0xE9000, "KAVEX ", 0x0219, 0},
        {"OTHERS", "0000:01:00.0", "0000:81:1f.7", 0xFFE20, "OTHERS", 0x0100, 0x81FF},
    };
    for (const Case& c : cases) {
        simhost::HostSpec setup = oxatest::PresetHost("default");
        setup.firmware.ibft = true;
        setup.firmware.ibftOem = c.oem;
        setup.firmware.ibftNic1 = c.nic1;
        setup.firmware.ibftNic2 = c.nic2;
        setup.firmware.ibftAddress = c.address;
        Driver d = OpenDriver(setup);
        const Area table = Read(d, c.address, 470);
        EXPECT_EQ(memcmp(table.bytes.data(), "iBFT", 4), 0) << c.oem;
        EXPECT_EQ(std::string(table.bytes.begin() + 10, table.bytes.begin() + 16), c.oemBytes);
        u16 bdf = 0;
        memcpy(&bdf, table.bytes.data() + 248, 2);
        EXPECT_EQ(bdf, c.bdf1) << c.oem;
        memcpy(&bdf, table.bytes.data() + 408, 2);
        EXPECT_EQ(bdf, c.bdf2) << c.oem;
        EXPECT_EQ(Sum(table.bytes, 0, 470), 0) << c.oem;
    }
    // A table that would end above 1 MB is a mistake of the host.
    simhost::HostSpec setup = oxatest::PresetHost("default");
    setup.firmware.ibft = true;
    setup.firmware.ibftAddress = 0xFFE30;
    std::string error;
    EXPECT_FALSE(simhost::CreateHost(host_ + "/bad", setup, &error));
    EXPECT_EQ(error.find("host.json: firmware.ibft_address 0xFFE30 is not 16-aligned from 0xA0000"), 0u) << error;
}

TEST_F(FirmwareTest, PlacementsGoOverTheFirmwareAnywhereInMemory) {
    simhost::HostSpec setup = oxatest::PresetHost("default");
    setup.physicalMemory = {
        {0xF6A40, {'N', 'O', 'T', ' ', 'H', 'E', 'R', 'E'}},  // over the generated root pointer
        {0x9FFF0, {1, 2, 3, 4}},
        {0x80001000, std::vector<u8>(5000, 0x77)},
    };
    Driver d = OpenDriver(setup);
    EXPECT_TRUE(Read(d, 0xF0000, 0x10000).Find("RSD PTR ").empty());
    EXPECT_EQ(Read(d, 0x9FFF0, 4).bytes, (std::vector<u8>{1, 2, 3, 4}));
    const Area high = Read(d, 0x80001000, 5000);
    EXPECT_EQ(high.bytes, std::vector<u8>(5000, 0x77));
    std::vector<u8> bytes;
    ASSERT_TRUE(simhost::ReadPhysicalMemory(host_, 0x80002387, 1, &bytes));
    EXPECT_EQ(bytes[0], 0x77);
    // The rest of the pages a placement takes is memory too; past it is nothing.
    EXPECT_EQ(Read(d, 0x80001000 + 5000, 0x2000 - 5000).bytes, std::vector<u8>(0x2000 - 5000, 0));
    u32 result = 0;
    EXPECT_EQ(d.Map(0x80003000, 4, &result), 0u);
    EXPECT_NE(result, 0u);

    struct Refusal {
        u64 address;
        size_t size;
        const char* message;
    } refusals[] = {
        {0x10000100, 4, "host.json: physical_memory[0] at 0x10000100 overlaps the DMA arena (0x10000000, 64 MB)"},
        {0xFFFFE, 4, "host.json: physical_memory[0] at 0xffffe crosses the edge of the memory at 0x0"},
    };
    for (const Refusal& r : refusals) {
        simhost::HostSpec bad = oxatest::PresetHost("default");
        bad.physicalMemory = {{r.address, std::vector<u8>(r.size, 0)}};
        std::string error;
        EXPECT_FALSE(simhost::CreateHost(host_ + "/bad", bad, &error));
        EXPECT_EQ(error, r.message);
    }
}

}  // namespace
