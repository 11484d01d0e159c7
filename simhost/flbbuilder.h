// Builds option-ROM images and FLB files for tests and simulated hosts, in
// the layout the boot configuration utility reads: expansion-ROM images
// with their PCI data structure, PnP header and checksums; "FLB!" records
// carrying a whole image chain for up to 16 device ids; "FLB+" records
// carrying one image type; the combo-rules record. Each part can be broken
// on purpose afterwards, since all of them are plain byte vectors.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace flbtest {

using Bytes = std::vector<uint8_t>;

constexpr uint16_t kVendor = 0x8086;

// Image types.
constexpr uint16_t kPxe = 0x0003;
constexpr uint16_t kEfiX64 = 0x0008;
constexpr uint16_t kIscsi = 0x0010;
constexpr uint16_t kFcoe = 0x0020;
constexpr uint16_t kComboHead = 0x0040;
constexpr uint16_t kComboRules = 0x0100;
constexpr uint16_t kEfiOther = 0x0200;
constexpr uint16_t kEfi64 = 0x0400;

// The text the PXE firmware's banner starts with.
constexpr const char* kPxeBanner = "Kavex(R) Norvane Boot Agent GE v";

inline void Put16(Bytes& b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
inline void Put32(Bytes& b, size_t at, uint32_t v) {
    Put16(b, at, static_cast<uint16_t>(v));
    Put16(b, at + 2, static_cast<uint16_t>(v >> 16));
}
inline uint16_t Get16(const Bytes& b, size_t at) {
    return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}
inline uint32_t Get32(const Bytes& b, size_t at) {
    return Get16(b, at) | (static_cast<uint32_t>(Get16(b, at + 2)) << 16);
}
inline void Append(Bytes& to, const Bytes& from) {
    to.insert(to.end(), from.begin(), from.end());
}
inline Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) {
        Append(all, part);
    }
    return all;
}

// Sum of the bytes [from, from + length) modulo 256.
inline uint8_t Sum8(const Bytes& b, size_t from, size_t length) {
    uint8_t sum = 0;
    for (size_t i = from; i < from + length && i < b.size(); i++) {
        sum = static_cast<uint8_t>(sum + b[i]);
    }
    return sum;
}

// ---- Option-ROM images ----
//
// Layout of the images made here (offsets from the image start):
//   0x00 0xAA55, 0x02 size in 512-byte units, 0x07 checksum,
//   0x08 kind text ("$CLP", "$iSCSI", "$iFCoE", NUL-ended) or, for EFI,
//        0x04 the signature 0x0EF1 and 0x0A the machine type,
//   0x16 offset of "UNDI" (PXE), 0x18 offset of the PCI data structure,
//   0x1A offset of the PnP header, 0x1E offset of the version bytes (PXE),
//   0x40 the PCI data structure, 0x60 "UNDI", 0x70 version bytes,
//   0x80 the PnP header (32 bytes), 0xA0 the banner text (PXE).
constexpr size_t kPcir = 0x40;
constexpr size_t kUndi = 0x60;
constexpr size_t kVersionBytes = 0x70;
constexpr size_t kPnp = 0x80;
constexpr size_t kBanner = 0xA0;

enum class Kind { Pxe, ComboHead, Iscsi, Fcoe, Efi, Other };

struct RomFields {
    Kind kind = Kind::Pxe;
    uint16_t deviceId = 0x105E;
    uint16_t vendorId = kVendor;
    // PXE: major, minor, build in its version bytes; others: the PCI code
    // revision (major << 12 | minor << 8 | build; EFI x64 builds in BCD).
    uint8_t major = 1, minor = 3, build = 2;
    uint16_t revision = 0x1302;
    uint16_t machine = 0x8664;  // EFI
    uint32_t blocks = 2;        // length in 512-byte units
    bool lastImage = true;      // PCI indicator bit 7
};

// Renews the PnP header's checksum and the ROM checksum (byte 7 over the
// image's size byte times 512), as the builders of a non-EFI image must.
inline void FixRomChecksums(Bytes& rom) {
    const size_t pnp = Get16(rom, 0x1A);
    if (pnp != 0 && pnp + 32 <= rom.size()) {
        rom[pnp + 9] = 0;
        rom[pnp + 9] = static_cast<uint8_t>(0x100 - Sum8(rom, pnp, rom[pnp + 5] * 16u));
    }
    rom[7] = 0;
    rom[7] = static_cast<uint8_t>(0x100 - Sum8(rom, 0, rom[2] * 512u));
}

inline Bytes Rom(const RomFields& fields) {
    Bytes rom(fields.blocks * 512u, 0);
    Put16(rom, 0, 0xAA55);
    rom[2] = static_cast<uint8_t>(fields.blocks);
    Put16(rom, 0x18, kPcir);
    // PCI data structure.
    memcpy(&rom[kPcir], "PCIR", 4);
    Put16(rom, kPcir + 4, fields.vendorId);
    Put16(rom, kPcir + 6, fields.deviceId);
    Put16(rom, kPcir + 0x0A, 0x18);
    rom[kPcir + 0x0D] = 0x02;  // network controller
    Put16(rom, kPcir + 0x10, static_cast<uint16_t>(fields.blocks));
    Put16(rom, kPcir + 0x12, fields.revision);
    rom[kPcir + 0x15] = fields.lastImage ? 0x80 : 0x00;
    switch (fields.kind) {
    case Kind::Pxe: {
        Put16(rom, 0x16, kUndi);
        Put16(rom, 0x1E, kVersionBytes);
        memcpy(&rom[kUndi], "UNDI", 4);
        rom[kVersionBytes] = fields.major;
        rom[kVersionBytes + 1] = fields.minor;
        rom[kVersionBytes + 2] = fields.build;
        Put16(rom, kPcir + 0x12, static_cast<uint16_t>((fields.major << 12) | (fields.minor << 8) | fields.build));
        const std::string banner = kPxeBanner + std::to_string(fields.major) + "." + std::to_string(fields.minor) +
                                   "." + (fields.build < 10 ? "0" : "") + std::to_string(fields.build);
        memcpy(&rom[kBanner], banner.c_str(), banner.size() + 1);
        break;
    }
    case Kind::ComboHead:
        memcpy(&rom[8], "$CLP", 5);
        break;
    case Kind::Iscsi:
        memcpy(&rom[8], "$iSCSI", 7);
        break;
    case Kind::Fcoe:
        memcpy(&rom[8], "$iFCoE", 7);
        break;
    case Kind::Efi:
        Put32(rom, 4, 0x0EF1);
        Put16(rom, 0x0A, fields.machine);
        break;
    case Kind::Other:
        break;
    }
    if (fields.kind != Kind::Efi) {
        // PnP expansion header, two 16-byte units, and the ROM checksum.
        Put16(rom, 0x1A, kPnp);
        memcpy(&rom[kPnp], "$PnP", 4);
        rom[kPnp + 5] = 2;
        FixRomChecksums(rom);
    }
    return rom;
}

inline Bytes PxeRom(uint8_t major, uint8_t minor, uint8_t build, uint16_t deviceId = 0x105E, uint32_t blocks = 2) {
    RomFields fields;
    fields.kind = Kind::Pxe;
    fields.major = major;
    fields.minor = minor;
    fields.build = build;
    fields.deviceId = deviceId;
    fields.blocks = blocks;
    return Rom(fields);
}

inline Bytes KindRom(Kind kind, uint16_t revision, uint16_t deviceId = 0x105E, uint32_t blocks = 2) {
    RomFields fields;
    fields.kind = kind;
    fields.revision = revision;
    fields.deviceId = deviceId;
    fields.blocks = blocks;
    return Rom(fields);
}

inline Bytes EfiRom(uint16_t machine, uint16_t revision, uint16_t deviceId = 0x105E, uint32_t blocks = 2) {
    RomFields fields;
    fields.kind = Kind::Efi;
    fields.machine = machine;
    fields.revision = revision;
    fields.deviceId = deviceId;
    fields.blocks = blocks;
    return Rom(fields);
}

// ---- FLB records ----

struct Version {
    uint8_t major = 1, minor = 0, build = 0;
};

// An "FLB+" record of one image type for the device ids.
inline Bytes FlbPlusRecord(uint16_t type, Version version, const std::vector<uint16_t>& deviceIds, const Bytes& payload,
                           const char* name = "test.flb") {
    const size_t headerLength = 31 + 2 * deviceIds.size();
    Bytes record(headerLength, 0);
    memcpy(&record[0], "FLB+", 4);
    record[4] = static_cast<uint8_t>(headerLength);
    Put32(record, 6, static_cast<uint32_t>(payload.size()));
    Put16(record, 10, kVendor);
    strncpy(reinterpret_cast<char*>(&record[12]), name, 14);
    record[26] = version.major;
    record[27] = version.minor;
    record[28] = version.build;
    Put16(record, 29, type);
    for (size_t i = 0; i < deviceIds.size(); i++) {
        Put16(record, 31 + 2 * i, deviceIds[i]);
    }
    Append(record, payload);
    return record;
}

// An "FLB!" record carrying a whole image chain for up to 16 device ids.
inline Bytes FlbRecord(const std::vector<uint16_t>& deviceIds, const Bytes& payload) {
    Bytes record(62, 0);
    memcpy(&record[0], "FLB!", 4);
    record[4] = 62;
    Put32(record, 6, static_cast<uint32_t>(payload.size()));
    Put16(record, 10, kVendor);
    for (size_t i = 0; i < deviceIds.size() && i < 16; i++) {
        Put16(record, 12 + 2 * i, deviceIds[i]);
    }
    Append(record, payload);
    return record;
}

struct Rule {
    uint16_t device = 0;
    uint16_t subsystemVendor = 0xFFFF;
    uint16_t subsystem = 0xFFFF;
    uint16_t types = 0;
    uint16_t flags = 2;
    uint16_t vendor = kVendor;
};

// The combo-rules record: 33-byte header with one device id slot of 0,
// the rows and the terminating row.
inline Bytes ComboRulesRecord(const std::vector<Rule>& rules) {
    Bytes rows;
    for (const Rule& rule : rules) {
        Bytes row(16, 0);
        Put16(row, 0, rule.vendor);
        Put16(row, 2, rule.device);
        Put16(row, 4, rule.subsystemVendor);
        Put16(row, 6, rule.subsystem);
        Put16(row, 8, rule.types);
        Put16(row, 10, rule.flags);
        Append(rows, row);
    }
    Append(rows, Bytes(16, 0));
    return FlbPlusRecord(kComboRules, {1, 1, 1}, {0}, rows, "combo_rules.tx");
}

}  // namespace flbtest
