// The tables the firmware leaves in physical memory, built from host.json's
// "firmware" key: the ACPI root pointer and root table with its "MCFG" and
// "ASF!" tables, the SMBIOS entry point and structure table, the PCI
// interrupt routing table and the iSCSI boot firmware table. Each is there
// only when asked for, at the place a firmware of the time would put it;
// checksums are right, so that a reader that checks them finds them too.
#include "hostimpl.h"

#include <cstring>

namespace simhost {

namespace {

constexpr u64 kRsdpAddress = 0xF6A40;
constexpr u64 kSmbiosEntryAddress = 0xF6A60;
constexpr u64 kSmbiosTableAddress = 0xF7000;
constexpr u64 kPirAddress = 0xFDF30;
constexpr u64 kRsdtAddress = kFirmwareHighBase;
constexpr u64 kMcfgAddress = kFirmwareHighBase + 0x100;
constexpr u64 kAsfAddress = kFirmwareHighBase + 0x200;
constexpr u32 kIbftLength = 470;  // what readers take of it

struct Table {
    std::vector<u8> bytes;
    explicit Table(size_t size) : bytes(size, 0) {}
    void Text(size_t at, const char* text, size_t width) {
        const size_t n = strlen(text);
        for (size_t i = 0; i < width; i++) {
            bytes[at + i] = static_cast<u8>(i < n ? text[i] : ' ');
        }
    }
    template <typename T>
    void Put(size_t at, T value) {
        for (size_t i = 0; i < sizeof(T); i++) {
            bytes[at + i] = static_cast<u8>(static_cast<u64>(value) >> (8 * i));
        }
    }
    // The byte at checksumAt makes bytes [from, to) sum to 0.
    void Checksum(size_t checksumAt, size_t from, size_t to) {
        bytes[checksumAt] = 0;
        u8 sum = 0;
        for (size_t i = from; i < to; i++) {
            sum = static_cast<u8>(sum + bytes[i]);
        }
        bytes[checksumAt] = static_cast<u8>(0x100 - sum);
    }
};

// The 36-byte header of an ACPI table.
Table AcpiTable(const char* signature, u32 length) {
    Table t(length);
    memcpy(t.bytes.data(), signature, 4);
    t.Put<u32>(4, length);
    t.bytes[8] = 1;  // revision
    t.Text(10, "KAVEX", 6);
    t.Text(16, "SIMHOST", 8);
    t.Put<u32>(24, 1);
    t.Text(28, "SIMH", 4);
    t.Put<u32>(32, 1);
    return t;
}

void AddAcpi(const FirmwareSpec& f, std::vector<ByteRun>* runs) {
    std::vector<u32> entries;
    if (f.mcfgBase != 0) {
        Table mcfg = AcpiTable("MCFG", 60);
        mcfg.Put<u64>(44, f.mcfgBase);  // the first allocation: segment 0, buses 0-255
        mcfg.Put<u16>(52, 0);
        mcfg.bytes[54] = 0;
        mcfg.bytes[55] = 0xFF;
        mcfg.Checksum(9, 0, mcfg.bytes.size());
        runs->push_back({kMcfgAddress, mcfg.bytes});
        entries.push_back(static_cast<u32>(kMcfgAddress));
    }
    if (f.asf) {
        Table asf = AcpiTable("ASF!", 0x60);
        asf.bytes[8] = 0x20;  // revision 2.0
        asf.Checksum(9, 0, asf.bytes.size());
        runs->push_back({kAsfAddress, asf.bytes});
        entries.push_back(static_cast<u32>(kAsfAddress));
    }
    Table rsdt = AcpiTable("RSDT", static_cast<u32>(36 + 4 * entries.size()));
    for (size_t i = 0; i < entries.size(); i++) {
        rsdt.Put<u32>(36 + 4 * i, entries[i]);
    }
    rsdt.Checksum(9, 0, rsdt.bytes.size());
    runs->push_back({kRsdtAddress, rsdt.bytes});

    Table rsdp(20);
    rsdp.Text(0, "RSD PTR ", 8);
    rsdp.Text(9, "KAVEX", 6);
    rsdp.bytes[15] = 0;  // ACPI 1.0: the 32-bit root table only
    rsdp.Put<u32>(16, static_cast<u32>(kRsdtAddress));
    rsdp.Checksum(8, 0, 20);
    runs->push_back({kRsdpAddress, rsdp.bytes});
}

void AddSmbios(std::vector<ByteRun>* runs) {
    std::vector<u8> table;
    auto structure = [&](std::vector<u8> formatted, const std::vector<const char*>& strings) {
        table.insert(table.end(), formatted.begin(), formatted.end());
        for (const char* s : strings) {
            table.insert(table.end(), s, s + strlen(s) + 1);
        }
        if (strings.empty()) {
            table.push_back(0);
        }
        table.push_back(0);
    };
    // BIOS information, system information, end of table.
    structure({0, 0x12, 0x00, 0x00, 1, 2, 0x00, 0xE8, 3, 0x0F, 0x08, 0, 0, 0, 0, 0, 0, 0},
              {"Simulated Firmware", "1.0", "01/01/2010"});
    std::vector<u8> system(0x1B, 0);
    system[0] = 1;
    system[1] = 0x1B;
    system[2] = 0x01;
    system[4] = 1;
    system[5] = 2;
    system[6] = 3;
    system[7] = 4;
    system[0x18] = 6;  // woken by the power switch
    structure(system, {"Simulated Maker", "Simulated Machine", "1.0", "0000"});
    structure({127, 4, 0x02, 0x00}, {});

    Table entry(31);
    entry.Text(0, "_SM_", 4);
    entry.bytes[5] = 0x1F;
    entry.bytes[6] = 2;
    entry.bytes[7] = 4;
    entry.Put<u16>(8, 0x30);
    entry.Text(0x10, "_DMI_", 5);
    entry.Put<u16>(0x16, static_cast<u16>(table.size()));
    entry.Put<u32>(0x18, static_cast<u32>(kSmbiosTableAddress));
    entry.Put<u16>(0x1C, 3);
    entry.bytes[0x1E] = 0x24;
    entry.Checksum(0x15, 0x10, 31);
    entry.Checksum(4, 0, 31);
    runs->push_back({kSmbiosEntryAddress, entry.bytes});
    runs->push_back({kSmbiosTableAddress, table});
}

void AddPir(const HostSpec& setup, std::vector<ByteRun>* runs) {
    // One slot entry per device of segment 0 (the host bridge's when none).
    std::vector<std::pair<u8, u8>> slots;
    for (const DeviceSpec& d : setup.devices) {
        u16 segment = 0;
        u8 bus = 0, device = 0, function = 0;
        if (ParseSlot(d.slot, &segment, &bus, &device, &function) && segment == 0) {
            const std::pair<u8, u8> s(bus, static_cast<u8>(device << 3));
            bool known = false;
            for (const auto& k : slots) {
                known = known || k == s;
            }
            if (!known && slots.size() < 64) {
                slots.push_back(s);
            }
        }
    }
    if (slots.empty()) {
        slots.push_back({0, 0});
    }
    Table pir(32 + 16 * slots.size());
    pir.Text(0, "$PIR", 4);
    pir.Put<u16>(4, 0x0100);
    pir.Put<u16>(6, static_cast<u16>(pir.bytes.size()));
    pir.bytes[9] = 0x1F << 3;  // the interrupt router: 00:1f.0
    pir.Put<u32>(12, 0x24108086u);
    for (size_t i = 0; i < slots.size(); i++) {
        const size_t at = 32 + 16 * i;
        pir.bytes[at] = slots[i].first;
        pir.bytes[at + 1] = slots[i].second;
        for (u32 pin = 0; pin < 4; pin++) {
            pir.bytes[at + 2 + 3 * pin] = static_cast<u8>(0x60 + pin);  // links A-D
            pir.Put<u16>(at + 3 + 3 * pin, 0x0E38);                     // IRQs 3-5, 9-11
        }
        pir.bytes[at + 14] = static_cast<u8>(i + 1);
    }
    pir.Checksum(31, 0, pir.bytes.size());
    runs->push_back({kPirAddress, pir.bytes});
}

u16 Bdf(const std::string& slot) {
    u16 segment = 0;
    u8 bus = 0, device = 0, function = 0;
    if (slot.empty() || !ParseSlot(slot, &segment, &bus, &device, &function)) {
        return 0;
    }
    return static_cast<u16>(bus << 8 | device << 3 | function);
}

void AddIbft(const FirmwareSpec& f, std::vector<ByteRun>* runs) {
    Table ibft(kIbftLength);
    ibft.Text(0, "iBFT", 4);
    ibft.Put<u32>(4, kIbftLength);
    ibft.bytes[8] = 1;
    ibft.Text(10, f.ibftOem.c_str(), 6);
    ibft.Text(16, "SIMIBFT", 8);
    ibft.Put<u16>(248, Bdf(f.ibftNic1));
    ibft.Put<u16>(408, Bdf(f.ibftNic2));
    ibft.Checksum(9, 0, kIbftLength);
    runs->push_back({f.ibftAddress, ibft.bytes});
}

}  // namespace

std::vector<ByteRun> FirmwareTables(const HostSpec& setup) {
    std::vector<ByteRun> runs;
    const FirmwareSpec& f = setup.firmware;
    if (f.acpi) {
        AddAcpi(f, &runs);
    }
    if (f.smbios) {
        AddSmbios(&runs);
    }
    if (f.pir) {
        AddPir(setup, &runs);
    }
    if (f.ibft) {
        AddIbft(f, &runs);
    }
    return runs;
}

}  // namespace simhost
