// The presets: ready-made hosts by name (`simhost preset NAME`), each a
// machine with its adapters and their chips as they leave the factory.
// A new preset is a function building its HostSpec and one row of
// Global_Presets at the end.
#include "devmodel.h"
#include "simhost/flbbuilder.h"
#include "simhost/peskimage.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace simhost {
namespace {

// The 16-bit sum of an EEPROM's checksummed words, its checksum word with
// them, in every family (gigabit words 0x00-0x3F).
constexpr u16 kNvmSum = 0xBABA;

// Words of the gigabit factory image and the values they leave the factory
// with.
constexpr u32 kWordStationAddress = 0x00;  // three words, low byte first
constexpr u32 kWordSubsystem = 0x0B;
constexpr u32 kWordSubsystemVendor = 0x0C;
constexpr u32 kWordDevice = 0x0D;
constexpr u32 kWordVendor = 0x0E;
constexpr u32 kWordDeviceAgain = 0x11;  // the device identifier the boot firmware's files are matched against
constexpr u32 kWordSize = 0x12;
constexpr u32 kWordPortSetup = 0x30;  // port 0
constexpr u32 kWordSecondPortSetup = 0x34;
constexpr u32 kWordPrebootCapability = 0x33;
constexpr u32 kWordChecksum = 0x3F;
constexpr u16 kFactoryStationAddress[3] = {0x1100, 0x3322, 0x5644};  // 00-11-22-33-44-56
constexpr u16 kFactorySubsystem = 0x115E;
constexpr u16 kFactoryVendor = 0x8086;
constexpr u16 kFactoryDevice = 0x105E;
constexpr u16 kFactorySize = 0x5001;
constexpr u16 kFactoryPortSetup = 0x0100;          // PXE, the Ctrl-S message shown
constexpr u16 kFactoryPrebootCapability = 0x4000;  // valid, nothing flashed yet

// The adapter's EEPROM as it leaves the factory, words 0x00-0x3F (the
// rest of the chip is erased): the station address, the identifiers the
// boot firmware's files are matched against, the size word, each port's
// setup word, the preboot capability word, and word 0x3F making words
// 0x00-0x3F add up to kNvmSum. The other words are 0x0000.
std::vector<u16> FactoryEepromWords() {
    std::vector<u16> words(0x40, 0);
    for (u32 i = 0; i < 3; i++) {
        words[kWordStationAddress + i] = kFactoryStationAddress[i];
    }
    words[kWordSubsystem] = kFactorySubsystem;
    words[kWordSubsystemVendor] = kFactoryVendor;
    words[kWordDevice] = kFactoryDevice;
    words[kWordVendor] = kFactoryVendor;
    words[kWordDeviceAgain] = kFactoryDevice;
    words[kWordSize] = kFactorySize;
    words[kWordPortSetup] = kFactoryPortSetup;
    words[kWordSecondPortSetup] = kFactoryPortSetup;
    words[kWordPrebootCapability] = kFactoryPrebootCapability;
    return words;
}

// Words as a byte run at word 0, the checksum word 0x3F made anew.
ByteRun EepromRun(std::vector<u16> words) {
    u16 sum = 0;
    for (u32 i = 0; i < kWordChecksum; i++) {
        sum = static_cast<u16>(sum + words[i]);
    }
    words[kWordChecksum] = static_cast<u16>(kNvmSum - sum);
    ByteRun run;
    run.address = 0;
    for (u16 w : words) {
        run.bytes.push_back(static_cast<u8>(w));
        run.bytes.push_back(static_cast<u8>(w >> 8));
    }
    return run;
}

// One two-port gigabit adapter on bus 1: both functions share the EEPROM
// image. Each function has its register window (BAR 0, 128 KB), the flash
// window (BAR 1) and the I/O window (BAR 2, 32 bytes), power management,
// MSI and PCI Express capabilities where the chip has them, and advanced
// error reporting and a serial number in the extended space. The firmware
// has ACPI with "MCFG" and its configuration window, SMBIOS and "$PIR".
HostSpec TwoPortGigabitHost(const char* machine, const char* release) {
    HostSpec setup;
    setup.machine = machine;
    setup.release = release;
    setup.uid = 0;
    setup.firmware.acpi = true;
    setup.firmware.mcfgBase = 0xE0000000ull;
    setup.firmware.smbios = true;
    setup.firmware.pir = true;
    setup.mcfgWindow = 0xE0000000ull;
    for (u32 function = 0; function < 2; function++) {
        DeviceSpec device;
        device.slot = "0000:01:00." + std::to_string(function);
        device.vendor = 0x8086;
        device.device = 0x105E;
        device.subsystemVendor = 0x8086;
        device.subsystem = 0x115E;
        device.revision = 0x06;
        // One SPI chip of 1,024 words and one flash serve both ports.
        device.eeprom = "eeprom-01-00.bin";
        device.eepromKind = "spi";
        device.eepromWords = 1024;
        device.eepromBytes = {EepromRun(FactoryEepromWords())};
        device.flash = "flash-01-00.bin";
        // The controller's registers through configuration dwords 38/39.
        device.configWindow = true;
        device.interface = "eth" + std::to_string(function);
        device.interruptLine = static_cast<u8>(16 + function);
        device.interruptPin = static_cast<u8>(1 + function);
        device.bars = {{{0xFEBE0000u - 0x40000u * function, 0x20000},
                        {0xFEBC0000u - 0x40000u * function, 0x20000},
                        {0x0000EC01u + 0x20u * function, 32},
                        {},
                        {},
                        {}}};
        CapabilitySpec pm, msi, pcie;
        pm.kind = CapabilityKind::PowerManagement;
        pm.offset = 0xC8;
        msi.kind = CapabilityKind::Msi;
        msi.offset = 0xD0;
        pcie.kind = CapabilityKind::PciExpress;
        pcie.offset = 0xE0;
        pcie.version = 1;
        device.capabilities = {pm, msi, pcie};
        ExtendedCapabilitySpec aer, serial;
        aer.id = 0x0001;
        aer.length = 0x40;
        serial.id = 0x0003;
        serial.length = 12;
        device.extendedCapabilities = {aer, serial};
        setup.devices.push_back(device);
    }
    return setup;
}

// The adapter behind a PCI Express root port with a hot-plug slot (slot 1,
// power controller and indicator), listed after the adapter's functions.
HostSpec HotPlugHost() {
    HostSpec setup = TwoPortGigabitHost("x86_64", "2.6.32-5-amd64");
    DeviceSpec port;
    port.slot = "0000:00:1c.0";
    port.vendor = 0x8086;
    port.device = 0x3A40;
    port.subsystem = 0x0000;
    port.classCode = 0x060400;
    port.bars = {};
    port.secondaryBus = 1;
    port.subordinateBus = 1;
    port.hotPlugSlot.present = true;
    port.hotPlugSlot.number = 1;
    CapabilitySpec pcie;
    pcie.kind = CapabilityKind::PciExpress;
    pcie.port = PciePort::RootPort;
    pcie.offset = 0x40;
    port.capabilities = {pcie};
    setup.devices.push_back(port);
    return setup;
}

// One two-port Pesk cluster adapter on bus 2: both functions (its ports)
// share the controller, a 1,024-word EEPROM with a valid section 2 (PHY
// type 1, SerDes, on both ports) and a 1 MB flash that holds the start of
// a boot image. Each function has its 4 KB register window and a PCI
// Express capability.
HostSpec PeskHost() {
    HostSpec setup;
    setup.machine = "x86_64";
    setup.release = "2.6.32-5-amd64";
    const std::vector<u16> words = pesktest::Image(pesktest::ImageSpec());
    ByteRun image;
    image.address = 0;
    for (u16 w : words) {
        image.bytes.push_back(static_cast<u8>(w));
        image.bytes.push_back(static_cast<u8>(w >> 8));
    }
    ByteRun rom;
    rom.address = 0;
    rom.bytes = {0x55, 0xAA, 0x40, 0xE9, 0x1C, 0x01, 0x00, 0x00};
    for (u32 function = 0; function < 2; function++) {
        DeviceSpec device;
        device.slot = "0000:02:00." + std::to_string(function);
        device.vendor = 0x1678;
        device.device = 0x0100;
        device.subsystemVendor = 0x1678;
        device.subsystem = 0x0100;
        device.revision = 0x01;
        device.eeprom = "eeprom-02-00.bin";
        device.eepromWords = 1024;
        device.eepromBytes = {image};
        device.flash = "flash-02-00.bin";
        device.flashBytes = 0x100000;
        device.flashContent = {rom};
        device.interface = "eth" + std::to_string(function);
        device.interruptLine = static_cast<u8>(18 + function);
        device.bars = {{{0xFEA00000u + 0x1000u * function, 0x1000}, {}, {}, {}, {}, {}}};
        CapabilitySpec pcie;
        pcie.kind = CapabilityKind::PciExpress;
        pcie.offset = 0x60;
        device.capabilities = {pcie};
        setup.devices.push_back(device);
    }
    return setup;
}

// A two-port zqn adapter (8086:10A7) as the two-port host has it, with the
// MSI-X window on BAR 3 and the PXE option-ROM image flashed.
HostSpec ZqnHost() {
    HostSpec setup = TwoPortGigabitHost("x86_64", "2.6.32-5-amd64");
    std::vector<u16> words = FactoryEepromWords();
    words[0x0D] = 0x10A7;
    words[0x11] = 0x10A7;
    words[0x33] = 0x4003;
    const flbtest::Bytes rom = flbtest::PxeRom(1, 3, 2, 0x10A7);
    for (u32 function = 0; function < 2; function++) {
        DeviceSpec& device = setup.devices[function];
        device.device = 0x10A7;
        device.subsystem = 0x0000;
        device.eepromBytes = {EepromRun(words)};
        ByteRun flashed;
        flashed.address = 0;
        flashed.bytes = rom;
        device.flashContent = {flashed};
        device.bars[3] = {0xFEB00000u - 0x40000u * function, 0x4000};
    }
    return setup;
}

// The zqn host's adapter as a zqp chip (device 0x10C9) with its virtual
// functions: the SR-IOV capability at 0x160 (7 VFs, first-VF offset 128,
// stride 2), 512 KB of flash in EEPROM word 0x0F (bits 8-10: 8 units of
// 64 KB, room for every VF) and each port's flash window (BAR 1, 128 KB) at
// 0xFE000000 + 1 MB x function, with the rest of that megabyte free for the
// VF windows an enable carves from there (16 KB registers and 32 KB MSI-X
// per VF at the 4 KB page size). Each port has an MSI-X capability at
// 0x70 with its table at the start of the BAR 3 window and the pending bits
// at 0x2000 of it: 25 entries, the vectors module 0 uses on the zqp (a
// capability's table_size key sets another count).
HostSpec ZqpHost() {
    HostSpec setup = ZqnHost();
    std::vector<u16> words = FactoryEepromWords();
    words[0x0D] = 0x10C9;
    words[0x11] = 0x10C9;
    words[0x33] = 0x4003;
    words[0x0F] = 0x0300;
    ExtendedCapabilitySpec iov;
    iov.id = kSriovId;
    iov.length = 0x40;
    iov.offset = 0x160;
    for (u32 function = 0; function < 2; function++) {
        DeviceSpec& device = setup.devices[function];
        device.device = 0x10C9;
        device.eepromBytes = {EepromRun(words)};
        device.flashContent[0].bytes = flbtest::PxeRom(1, 3, 2, 0x10C9);
        device.bars[1] = {0xFE000000u + 0x100000u * function, 0x20000};
        device.extendedCapabilities.push_back(iov);
        CapabilitySpec msix;
        msix.kind = CapabilityKind::MsiX;
        msix.offset = 0x70;
        msix.tableSize = 25;
        msix.tableBar = 3;
        msix.pbaBar = 3;
        msix.pbaOffset = 0x2000;
        device.capabilities.push_back(msix);
    }
    return setup;
}

// An integrated-LAN machine: the port at 00:19.0 with the controller hub's
// flash window on BAR 1 over a 64 KB platform flash holding the
// descriptor and an 8 KB NVM region (sectors 1 and 2): bank 0 valid with a
// checksummed image (station address 00:1B:21:00:00:19, word 0x19 bit 6,
// the signature word 0x13, no alternate address, Wake-on-LAN off), bank 1
// erased.
HostSpec IntegratedLanHost(u16 deviceId) {
    HostSpec setup;
    setup.machine = "x86_64";
    setup.release = "2.6.32-5-amd64";
    std::vector<u16> words(0x40, 0xFFFF);
    words[0] = 0x1B00;
    words[1] = 0x0021;
    words[2] = 0x1900;
    words[0x0A] = 0x0000;
    words[0x13] = 0x8000 | 0x0020;
    words[0x19] = 0x0040;
    words[0x1A] = 0x0000;
    words[0x37] = 0xFFFF;
    ByteRun bank = EepromRun(words);
    bank.address = 0x1000;
    ByteRun descriptor;
    descriptor.address = 0;
    descriptor.bytes = {0x5A, 0xA5, 0xF0, 0x0F};
    DeviceSpec device;
    device.slot = "0000:00:19.0";
    device.device = deviceId;
    device.subsystem = deviceId;
    device.flash = "platform.bin";
    device.flashBytes = 0x10000;
    device.flashContent = {descriptor, bank};
    device.interface = "eth0";
    device.bars = {{{0xFEA00000u, 0x20000}, {0xFEA25000u, 0x1000}, {0x0000D001u, 32}, {}, {}, {}}};
    setup.devices.push_back(device);
    return setup;
}

struct PresetRow {
    const char* name;
    HostSpec (*make)();
};

// The two-port host as a PXE update leaves it: the PXE option-ROM image
// (version 1.3.02, made in the FLB builder's image layout) at the start of
// the flash both ports share, and the preboot capability word 0x33 saying
// that PXE is flashed.
HostSpec FlashedGigabitHost(const char* machine, const char* release) {
    HostSpec setup = TwoPortGigabitHost(machine, release);
    const flbtest::Bytes rom = flbtest::PxeRom(1, 3, 2, 0x105E);
    std::vector<u16> words = FactoryEepromWords();
    words[0x33] = 0x4003;
    for (DeviceSpec& device : setup.devices) {
        ByteRun flashed;
        flashed.address = 0;
        flashed.bytes = rom;
        device.flashContent = {flashed};
        device.eepromBytes = {EepromRun(words)};
    }
    return setup;
}

// The iSCSI boot block behind word 0x3D: signature, length of two port
// parts (functions 0 and 1), no initiator name yet, each port part with
// its addresses from DHCP, the connection wait time unset and the target
// port 3260.
ByteRun IscsiBlockRun(u32 word) {
    std::vector<u8> block(1504, 0);
    block[0] = 0x69;
    block[1] = 0x53;
    block[2] = static_cast<u8>(1504 & 0xFF);
    block[3] = static_cast<u8>(1504 >> 8);
    for (u32 f = 0; f < 2; f++) {
        u8* part = &block[296 + 604 * f];
        part[0] = 0x03;
        part[20] = static_cast<u8>(3260 & 0xFF);
        part[21] = static_cast<u8>(3260 >> 8);
    }
    ByteRun run;
    run.address = 2ull * word;
    run.bytes = block;
    return run;
}

// The two-port host with the iSCSI boot firmware beside PXE: the flash
// holds the PXE image followed by the iSCSI image, word 0x33 records both,
// port 1 boots iSCSI as the primary port, and its EEPROM (2,048 words)
// carries the iSCSI boot block at word 0x400, named by word 0x3D.
HostSpec IscsiGigabitHost() {
    HostSpec setup = TwoPortGigabitHost("x86_64", "2.6.32-5-amd64");
    flbtest::RomFields pxe;
    pxe.lastImage = false;
    flbtest::Bytes chain = flbtest::Rom(pxe);
    flbtest::Append(chain, flbtest::KindRom(flbtest::Kind::Iscsi, 0x2101, 0x105E, 2));
    std::vector<u16> words = FactoryEepromWords();
    words[0x33] = 0x4013;
    words[0x30] = 0x0102;
    words[0x3D] = 0x0400;
    for (DeviceSpec& device : setup.devices) {
        device.eepromWords = 2048;
        ByteRun flashed;
        flashed.address = 0;
        flashed.bytes = chain;
        device.flashContent = {flashed};
        device.eepromBytes = {EepromRun(words), IscsiBlockRun(0x400)};
    }
    return setup;
}

// One 10/100 port on bus 2: a discrete controller of revision 0x0C with a
// 256-word Microwire EEPROM and a 128 KB parallel flash on BAR 2. The
// EEPROM holds station address 00-11-22-33-44-66 (words 0-2, low byte
// first), the PXE setup words 0x30 and 0x34, the preboot word 0x33 with
// nothing flashed, and its checksum in the last word (all words add up to
// 0xBABA); the flash is erased.
HostSpec SenaHost() {
    HostSpec setup;
    setup.machine = "x86_64";
    setup.release = "2.6.32-5-amd64";
    setup.uid = 0;
    DeviceSpec device;
    device.slot = "0000:02:00.0";
    device.vendor = 0x8086;
    device.device = 0x1229;
    device.subsystemVendor = 0x8086;
    device.subsystem = 0x000C;
    device.revision = 0x0C;
    device.eeprom = "eeprom-02-00.bin";
    device.eepromKind = "microwire";
    device.eepromWords = 256;
    std::vector<u16> words(256, 0);
    words[0] = 0x1100;
    words[1] = 0x3322;
    words[2] = 0x6644;
    words[0x30] = 0x0100;
    words[0x34] = 0x0100;
    words[0x33] = 0x4000;
    u16 sum = 0;
    for (u32 i = 0; i < 255; i++) {
        sum = static_cast<u16>(sum + words[i]);
    }
    words[255] = static_cast<u16>(kNvmSum - sum);
    ByteRun run;
    for (u16 w : words) {
        run.bytes.push_back(static_cast<u8>(w));
        run.bytes.push_back(static_cast<u8>(w >> 8));
    }
    device.eepromBytes = {run};
    device.flash = "flash-02-00.bin";
    device.flashChip = "0xBFD5";
    device.flashBytes = 0x20000;
    device.interface = "eth0";
    device.bars = {{{0xFEAFF000u, 0x1000}, {0x0000D001u, 32}, {0xFEA00000u, 0x100000}, {}, {}, {}}};
    setup.devices.push_back(device);
    return setup;
}

// One first-generation 10-gigabit port on bus 3: device 0x1A48 with the
// maker's optics on a 64-bit PCI-X 133 bus, a 64-word Microwire EEPROM and
// a 512 KB parallel flash on BAR 1. The EEPROM holds station address
// 00-11-22-33-44-77 (words 0-2, low byte first), the image signature in
// word 10, the device in word 13, 256 KB of flash in word 15 (bits 10-9),
// the PXE setup words 0x30 and 0x34 and its checksum in word 63 (all words
// add up to 0xBABA); the flash is erased.
HostSpec DoroHost() {
    HostSpec setup;
    setup.machine = "x86_64";
    setup.release = "2.6.32-5-amd64";
    setup.uid = 0;
    DeviceSpec device;
    device.slot = "0000:03:00.0";
    device.vendor = 0x8086;
    device.device = 0x1A48;
    device.subsystemVendor = 0x8086;
    device.subsystem = 0xA01F;
    device.eeprom = "eeprom-03-00.bin";
    device.eepromKind = "microwire";
    device.eepromWords = 64;
    std::vector<u16> words(64, 0);
    words[0] = 0x1100;
    words[1] = 0x3322;
    words[2] = 0x7744;
    words[10] = 0x4000;
    words[11] = 0xA01F;
    words[12] = 0x8086;
    words[13] = 0x1A48;
    words[14] = 0x8086;
    words[15] = 0x0400;
    words[0x30] = 0x0100;
    words[0x34] = 0x0100;
    device.eepromBytes = {EepromRun(words)};
    device.flash = "flash-03-00.bin";
    device.flashChip = "0xBFD7";
    device.flashBytes = 0x80000;
    device.doroStatusBus = 0x7000;
    device.interface = "eth0";
    device.bars = {{{0xFEA00000u, 0x20000}, {0xFE900000u, 0x80000}, {0x0000D001u, 8}, {}, {}, {}}};
    setup.devices.push_back(device);
    return setup;
}

// One port of the PCI and PCI-X gigabit families: its EEPROM image (kind,
// words), its flash image where the port has one, the register window
// (BAR 0, 128 KB), the flash window (BAR 1) and the I/O window (BAR 2).
// The EEPROM holds station address 00-11-22-33-44-56, the identifiers,
// the PXE setup words, word 0x33 recording the PXE image the flash holds
// (or nothing flashed) and the checksum; `sizeWord` is word 0x12.
DeviceSpec OlderGigabitPort(const std::string& slot, u16 deviceId, const char* kind, u32 words, u32 index,
                            bool withFlash, u16 sizeWord = 0) {
    DeviceSpec device;
    device.slot = slot;
    device.vendor = 0x8086;
    device.device = deviceId;
    device.subsystemVendor = 0x8086;
    device.subsystem = 0x1000 + index;
    device.eeprom = "eeprom-" + std::to_string(index) + ".bin";
    device.eepromKind = kind;
    device.eepromWords = words;
    std::vector<u16> image = FactoryEepromWords();
    image[0x0B] = static_cast<u16>(0x1000 + index);
    image[0x0D] = deviceId;
    image[0x11] = deviceId;
    image[0x12] = sizeWord;
    // Initialization control word 1 carries the image's signature (bits
    // 15:14 = 01) on these generations.
    image[0x0A] = 0x4000;
    if (withFlash) {
        image[0x33] = 0x4003;
        device.flash = "flash-" + std::to_string(index) + ".bin";
        ByteRun flashed;
        flashed.address = 0;
        flashed.bytes = flbtest::PxeRom(1, 3, 2, deviceId);
        device.flashContent = {flashed};
    }
    device.eepromBytes = {EepromRun(image)};
    device.interface = "eth" + std::to_string(index);
    const u32 base = 0xFE000000u - 0x100000u * index;
    device.bars = {{{base, 0x20000}, {base + 0x40000u, 0x20000}, {0x0000C001u + 0x40u * index, 32}, {}, {}, {}}};
    CapabilitySpec pm;
    pm.kind = CapabilityKind::PowerManagement;
    pm.offset = 0xDC;
    device.capabilities = {pm};
    return device;
}

HostSpec OlderGigabitHost(std::vector<DeviceSpec> devices) {
    HostSpec setup;
    setup.machine = "i686";
    setup.release = "2.6.32-5-686";
    setup.uid = 0;
    setup.devices = std::move(devices);
    return setup;
}

// zqa: a 0x100E copper port, 64-word Microwire chip, serial flash on the
// CTRL_EXT lines.
HostSpec ZqaHost() {
    return OlderGigabitHost({OlderGigabitPort("0000:02:01.0", 0x100E, "microwire", 64, 0, true)});
}

// zqf/zqg: a two-port 0x1079 sharing its EEPROM and its one 64 KB parallel
// flash, and a 0x1027 fiber port.
HostSpec ZqfHost() {
    DeviceSpec first = OlderGigabitPort("0000:02:01.0", 0x1079, "microwire", 64, 0, true);
    DeviceSpec second = OlderGigabitPort("0000:02:01.1", 0x1079, "microwire", 64, 1, false);
    second.eeprom = first.eeprom;
    second.eepromBytes = first.eepromBytes;
    second.flash = first.flash;
    second.flashContent = first.flashContent;
    return OlderGigabitHost({first, second, OlderGigabitPort("0000:02:02.0", 0x1027, "microwire", 64, 2, false)});
}

// zqb/zqh: a 0x1076 with a 1,024-word SPI chip (word 0x12 bits 10-12 = 3)
// and serial flash behind FLA, and a 0x1019 with a 256-word Microwire chip.
HostSpec ZqbHost() {
    return OlderGigabitHost({OlderGigabitPort("0000:02:01.0", 0x1076, "spi", 1024, 0, true, 0x0C00),
                             OlderGigabitPort("0000:02:02.0", 0x1019, "microwire", 256, 1, false)});
}

// zqwlan: the two ports of a 0x1096 sharing a 1,024-word SPI EEPROM, and a
// 0x1098 serdes port.
HostSpec ZqwlanHost() {
    DeviceSpec first = OlderGigabitPort("0000:05:00.0", 0x1096, "spi", 1024, 0, false);
    DeviceSpec second = OlderGigabitPort("0000:05:00.1", 0x1096, "spi", 1024, 1, false);
    second.eeprom = first.eeprom;
    second.eepromBytes = first.eepromBytes;
    for (DeviceSpec* d : {&first, &second}) {
        CapabilitySpec pcie;
        pcie.kind = CapabilityKind::PciExpress;
        pcie.offset = 0xE4;
        pcie.version = 1;
        d->capabilities.push_back(pcie);
    }
    return OlderGigabitHost({first, second, OlderGigabitPort("0000:06:00.0", 0x1098, "spi", 1024, 2, false)});
}

// ---- 10-gigabit presets ----

// A two-port 10-gigabit adapter's EEPROM image of `words` words (erased
// beyond what it names): the size word; the LAN section of word 0x06 at
// 0x40 (19 words: LAN flags at +5, the first generation's flash size code
// in bits 10:8 of +7, subsystem and subsystem vendor at +8/+9, a copy of
// port 0's address at +17..+19); the device sections of words 0x07/0x08
// (flash enabled, the device id at +2); the MAC sections of words
// 0x09/0x0A (port 1's address one above port 0's); part number
// 0x1234/0x5678; the world-wide-name block of word 0x27 and the SAN
// address block of word 0x28; version 0x0001.0x0002; both ports' setup
// words 0x30/0x34 (PXE, the Ctrl-S message shown); the preboot word 0x33;
// the combo version word 0x36; Wake-on-LAN word 0x38 off; every other
// pointer 0xFFFF; the checksum by the section rule (0xBABA over words
// 0x00-0x3F and the sections of the valid pointers 0x03-0x0E).
std::vector<u16> TengigEepromWords(u32 words, u16 deviceId, u16 subsystem, u16 flashCode, u16 preboot,
                                   const u8 (&mac)[6]) {
    std::vector<u16> w(words, 0xFFFF);
    for (u32 i = 0; i < 0x40; ++i) {
        w[i] = 0;
    }
    u32 code = 0;
    while ((64u << code) < words) {
        ++code;
    }
    w[0x00] = static_cast<u16>(code << 8);
    for (u32 p = 0x03; p <= 0x0F; ++p) {
        w[p] = 0xFFFF;
    }
    auto put = [&w](u32 at, const u8* address) {
        for (u32 i = 0; i < 3; ++i) {
            w[at + i] = static_cast<u16>(address[2 * i] | (address[2 * i + 1] << 8));
        }
    };
    u8 mac1[6];
    memcpy(mac1, mac, 6);
    mac1[5] = static_cast<u8>(mac1[5] + 1);
    w[0x06] = 0x40;
    w[0x40] = 19;
    for (u32 i = 1; i <= 19; ++i) {
        w[0x40 + i] = 0;
    }
    w[0x40 + 7] = static_cast<u16>(flashCode << 8);
    w[0x40 + 8] = subsystem;
    w[0x40 + 9] = 0x8086;
    put(0x40 + 17, mac);
    for (u32 s = 0; s < 2; ++s) {
        const u32 at = 0x58 + 4 * s;
        w[0x07 + s] = static_cast<u16>(at);
        w[at] = 2;
        w[at + 1] = 0;
        w[at + 2] = deviceId;
    }
    w[0x09] = 0x60;
    w[0x60] = 3;
    put(0x61, mac);
    w[0x0A] = 0x64;
    w[0x64] = 3;
    put(0x65, mac1);
    w[0x15] = 0x1234;
    w[0x16] = 0x5678;
    w[0x27] = 0x68;
    w[0x68] = 0x0001;
    for (u32 i = 1; i < 9; ++i) {
        w[0x68 + i] = 0;
    }
    w[0x68 + 7] = 0x1000;
    w[0x68 + 8] = 0x2000;
    w[0x28] = 0x72;
    u8 san0[6];
    u8 san1[6];
    memcpy(san0, mac, 6);
    memcpy(san1, mac1, 6);
    san0[3] = static_cast<u8>(san0[3] ^ 0x80);
    san1[3] = static_cast<u8>(san1[3] ^ 0x80);
    put(0x72, san0);
    put(0x75, san1);
    w[0x29] = 0x0001;
    w[0x2A] = 0x0002;
    w[0x30] = 0x0100;
    w[0x34] = 0x0100;
    w[0x33] = preboot;
    w[0x36] = 0x0103;
    w[0x38] = 0x0000;
    auto valid = [](u16 v) { return v != 0 && v != 0xFFFF; };
    u16 sum = 0;
    for (u32 i = 0; i < 0x3F; ++i) {
        sum = static_cast<u16>(sum + w[i]);
    }
    for (u32 p = 0x03; p <= 0x0E; ++p) {
        if (!valid(w[p]) || !valid(w[w[p]])) {
            continue;
        }
        for (u32 j = 1; j <= w[w[p]]; ++j) {
            sum = static_cast<u16>(sum + w[w[p] + j]);
        }
    }
    w[0x3F] = static_cast<u16>(kNvmSum - sum);
    return w;
}

ByteRun WordsRun(const std::vector<u16>& words) {
    ByteRun run;
    run.address = 0;
    for (u16 v : words) {
        run.bytes.push_back(static_cast<u8>(v));
        run.bytes.push_back(static_cast<u8>(v >> 8));
    }
    return run;
}

// One two-port 10-gigabit adapter on bus 1 of an i686 machine with the
// default host's firmware tables: both functions share a 2,048-word SPI
// EEPROM with 16-bit addresses and the flash, which holds the PXE option
// ROM (version 1.3.02) that word 0x33 records. Each function has power
// management, MSI, MSI-X and a PCI Express capability (version 2, eight
// lanes at 5 GT/s) at 0xA0. The first generation (0x10C6) has its flash
// window on BAR 1 (128 KB, size code 1 in the LAN section), an I/O BAR
// and the MSI-X table on BAR 3, message control at word 0x62; the second
// (0x10FB) has the flash window in BAR 0 from 0x20000 (a 1 MB chip,
// 0x110F4 size code 3 with bit 13 clear: 384 KB usable), the I/O BAR and
// the MSI-X table on BAR 2, message control at word 0x72, and in each cage
// an SR module whose fiber reaches a 10 Gb/s partner.
//
// The third generation (0x1512) has no SPI EEPROM: its NVM words are bank 0
// (0x800 words, word 0 bits 7:6 = 01) at the start of a 1 MB flash with
// 4 KB sectors (0x110F4 size code 4 with bit 13 set); its ports are copper, each with a
// 10GBASE-T PHY at MDIO address 1 cabled to a 10GBASE-T partner, and its
// registers are also reached through configuration dwords 38/39.
HostSpec TengigHost(u16 deviceId) {
    const bool first = deviceId == 0x10C6;
    const bool third = deviceId == 0x1512;
    HostSpec setup;
    setup.machine = "i686";
    setup.release = "2.6.32-5-686";
    setup.uid = 0;
    setup.firmware.acpi = true;
    setup.firmware.mcfgBase = 0xE0000000ull;
    setup.firmware.smbios = true;
    setup.firmware.pir = true;
    setup.mcfgWindow = 0xE0000000ull;
    const u16 subsystem = first ? 0xA05F : third ? 0x0001 : 0x7A13;
    const u8 mac[6] = {0x00, 0x1B, 0x21, static_cast<u8>(first ? 0xC6 : third ? 0x12 : 0xFB), 0x10, 0x00};
    std::vector<u16> words = TengigEepromWords(2048, deviceId, subsystem, first ? 1 : 0, third ? 0x4000 : 0x4003, mac);
    ByteRun rom;
    rom.address = 0;
    rom.bytes = flbtest::PxeRom(1, 3, 2, deviceId);
    if (third) {
        // The bank's signature in word 0, the checksum made again.
        words[0] |= 0x0040;
        words[0x3F] = static_cast<u16>(words[0x3F] - 0x0040);
        rom = WordsRun(words);
    }
    for (u32 function = 0; function < 2; function++) {
        DeviceSpec device;
        device.slot = "0000:01:00." + std::to_string(function);
        device.vendor = 0x8086;
        device.device = deviceId;
        device.subsystemVendor = 0x8086;
        device.subsystem = subsystem;
        device.revision = 0x01;
        if (!third) {
            device.eeprom = "eeprom-01-00.bin";
            device.eepromKind = "spi";
            device.eepromWords = 2048;
            device.eepromAddressBits = 16;
            device.eepromBytes = {WordsRun(words)};
        }
        device.flash = "flash-01-00.bin";
        device.flashBytes = first ? 0x20000 : 0x100000;
        device.flashContent = {rom};
        device.interface = "eth" + std::to_string(function);
        device.interruptLine = static_cast<u8>(16 + function);
        device.interruptPin = static_cast<u8>(1 + function);
        device.command = 0x0006;
        const u32 step = 0x400000u * function;
        CapabilitySpec pm, msi, msix, pcie;
        pm.kind = CapabilityKind::PowerManagement;
        pm.offset = 0x40;
        msi.kind = CapabilityKind::Msi;
        msi.offset = 0x50;
        msix.kind = CapabilityKind::MsiX;
        msix.offset = first ? 0x60 : 0x70;
        msix.tableSize = 64;
        pcie.kind = CapabilityKind::PciExpress;
        pcie.offset = 0xA0;
        pcie.version = 2;
        if (first) {
            device.bars = {{{0xFE800000u - step, 0x20000},
                            {0xFE700000u - step, 0x20000},
                            {0x0000E001u + 0x20u * function, 32},
                            {0xFE6F0000u - step, 0x4000},
                            {},
                            {}}};
            msix.tableBar = 3;
        } else {
            device.bars = {{{0xFE800000u - step, 0x200000},
                            {0x0000E001u + 0x20u * function, 32},
                            {0xFE7F0000u - step, 0x4000},
                            {},
                            {},
                            {}}};
            msix.tableBar = 2;
            if (third) {
                // A chip with 4 KB sectors, the zrp's erase unit.
                device.flashChip = "0xC220";
                device.tengigFaults.flashControl = 0x2400;
                device.tengigPort.phyId = 0x00A19411;
                device.tengigPort.phyAddress = 1;
                device.tengigPort.linkModel = true;
                device.configWindow = true;
            } else {
                device.tengigFaults.flashControl = 0x0300;
                // The maker's own 10GBASE-SR module in the cage, cabled to
                // a 10 Gb/s partner; the port at power-on in the 10 Gb/s
                // serial link mode with the SFI interface.
                device.tengigPort.sfpPresent = true;
                ByteRun module;
                module.address = 0;
                module.bytes.assign(40, 0);
                module.bytes[0] = 0x03;  // SFP
                module.bytes[1] = 0x04;
                module.bytes[2] = 0x07;   // LC connector
                module.bytes[3] = 0x10;   // 10GBASE-SR
                module.bytes[12] = 0x67;  // 10.3 Gb/s
                module.bytes[37] = 0x00;
                module.bytes[38] = 0x1B;
                module.bytes[39] = 0x21;
                device.sfpBytes = {module};
                device.tengigPort.linkModel = true;
                device.tengigPort.partnerSpeeds = 0x1;
                device.tengigPort.autoc = 0x6000;
                device.tengigPort.autoc2 = 0x20000;
            }
        }
        device.capabilities = {pm, msi, msix, pcie};
        if (!first) {
            // SR-IOV: 64 VFs from routing offset 0x180, stride 2. The
            // model maps no VF windows: a VF's registers are reached
            // through its parent's register file.
            ExtendedCapabilitySpec sriov;
            sriov.id = 0x10;
            sriov.length = 0x40;
            sriov.offset = 0x160;
            sriov.totalVfs = 64;
            sriov.vfOffset = 0x180;
            sriov.vfStride = 2;
            device.extendedCapabilities = {sriov};
        }
        // Link status: eight lanes at 5 GT/s.
        device.configBytes.push_back(ByteRun{0xB2, {0x82, 0x00}});
        setup.devices.push_back(device);
    }
    return setup;
}

// A port of the oldest gigabit families on bus `bus`: its own 64-word
// Microwire EEPROM (`eeprom-BB-00.bin`) and 64 KB parallel flash
// (`flash-BB-00.bin`) with the default BAR layout. The EEPROM holds the
// station address 00-11-22-33-44-<last> in words 0-2, the identifiers in
// words 0x0B-0x0E, word 0x0F 0x3000 (full flow control, flash size code 0
// for 64 KB, the flash enabled, the software pins inputs: on the zqd the
// PHY's reset pin stays an input), the setup words 0x30 and 0x34 (PXE), the
// preboot word 0x33 saying that PXE is flashed and its checksum; the flash
// holds the PXE option-ROM image (1.3.02), so that it starts with the ROM
// signature.
DeviceSpec OldGigabitPort(u32 bus, u16 deviceId, u8 last) {
    char name[32];
    DeviceSpec device;
    snprintf(name, sizeof(name), "0000:%02X:00.0", bus);
    device.slot = name;
    device.vendor = 0x8086;
    device.device = deviceId;
    device.subsystemVendor = 0x8086;
    device.subsystem = 0x1000;
    device.revision = 0x02;
    snprintf(name, sizeof(name), "eeprom-%02X-00.bin", bus);
    device.eeprom = name;
    device.eepromKind = "microwire";
    device.eepromWords = 64;
    std::vector<u16> words = FactoryEepromWords();
    words[2] = static_cast<u16>(last << 8 | 0x44);
    words[0x0B] = 0x1000;
    words[0x0D] = deviceId;
    words[0x0F] = 0x3000;
    words[0x11] = 0;
    words[0x12] = 0;
    words[0x33] = 0x4003;
    device.eepromBytes = {EepromRun(words)};
    snprintf(name, sizeof(name), "flash-%02X-00.bin", bus);
    device.flash = name;
    device.flashBytes = 0x10000;
    ByteRun flashed;
    flashed.bytes = flbtest::PxeRom(1, 3, 2, deviceId);
    device.flashContent = {flashed};
    device.interface = "eth" + std::to_string(bus - 1);
    device.interruptLine = static_cast<u8>(15 + bus);
    return device;
}

// The oldest families' hosts: one port at 0000:01:00.0 and, given a
// second device, one at 0000:02:00.0.
HostSpec OldGigabitHost(u16 first, u16 second) {
    HostSpec setup;
    setup.machine = "i686";
    setup.release = "2.6.32-5-686";
    setup.uid = 0;
    setup.devices.push_back(OldGigabitPort(1, first, 0x56));
    if (second != 0) {
        setup.devices.push_back(OldGigabitPort(2, second, 0x58));
    }
    return setup;
}

// The default host with its two ports cabled to each other.
HostSpec WiredHost() {
    HostSpec setup = FlashedGigabitHost("i686", "2.6.32-5-686");
    setup.cable.push_back({setup.devices[0].slot, setup.devices[1].slot});
    return setup;
}

// The default host with a responder at the other end of port 0's cable.
HostSpec PeerHost() {
    HostSpec setup = FlashedGigabitHost("i686", "2.6.32-5-686");
    setup.devices[0].peer.mode = "responder";
    return setup;
}

const PresetRow Global_Presets[] = {
    {"default", [] { return FlashedGigabitHost("i686", "2.6.32-5-686"); }},
    {"x86_64", [] { return FlashedGigabitHost("x86_64", "2.6.32-5-amd64"); }},
    {"hotplug", HotPlugHost},
    {"iscsi", IscsiGigabitHost},
    {"sena", SenaHost},
    {"pesk", PeskHost},
    {"doro", DoroHost},
    {"zqc", [] { return OldGigabitHost(0x1000, 0); }},
    {"zqd", [] { return OldGigabitHost(0x1004, 0x1001); }},
    {"zqe", [] { return OldGigabitHost(0x1008, 0x1009); }},
    {"zqa", ZqaHost},
    {"zqf", ZqfHost},
    {"zqb", ZqbHost},
    {"zqwlan", ZqwlanHost},
    {"zrm", [] { return TengigHost(0x10C6); }},
    {"zrn", [] { return TengigHost(0x10FB); }},
    {"zrp", [] { return TengigHost(0x1512); }},
    {"vrb", [] { return IntegratedLanHost(0x1049); }},
    {"qsh", [] { return IntegratedLanHost(0x1502); }},
    {"zqn", ZqnHost},
    {"zqp", ZqpHost},
    {"wired", WiredHost},
    {"peer", PeerHost},
};

}  // namespace

bool PresetSpec(const std::string& name, HostSpec* setup) {
    for (const PresetRow& row : Global_Presets) {
        if (name == row.name) {
            *setup = row.make();
            return true;
        }
    }
    return false;
}

std::vector<std::string> PresetNames() {
    std::vector<std::string> names;
    for (const PresetRow& row : Global_Presets) {
        names.push_back(row.name);
    }
    return names;
}

}  // namespace simhost
