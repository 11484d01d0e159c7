// The FLB and image-chain readers of the flash image library on data made
// by the tests: what they find, and what they refuse.
#include "flashimage/src/fimflafw.h"
#include "flashimage/src/fimflb.h"
#include "simhost/flbbuilder.h"

#include <gtest/gtest.h>

namespace {

using namespace flbtest;

TEST(FlbReader, StripFlbHeader) {
    const Bytes first = PxeRom(1, 1, 1, 0x10D3);
    const Bytes second = PxeRom(1, 3, 2);
    const Bytes good = Concat({FlbRecord({0x10D3}, first), FlbRecord({0x1049, 0, 0x105E}, second)});
    Bytes oversized = FlbRecord({0x105E}, second);
    Put32(oversized, 6, 0x80001);
    oversized.resize(62 + 0x80001, 0);
    Bytes otherVendor = good;
    Put16(otherVendor, 62 + first.size() + 10, 0x1234);
    Bytes truncated = good;
    truncated.pop_back();
    const struct {
        const char* what;
        Bytes data;
        uint16_t device;
        uint32_t capacity;
        OXA_STATUS status;
        Bytes payload;
    } cases[] = {
        {"second record", good, 0x105E, 0x80000, OXA_SUCCESS, second},
        {"first record", good, 0x10D3, 0x80000, OXA_SUCCESS, first},
        {"not listed", good, 0x1502, 0x80000, FIM_STATUS_ADAPTER_NOT_SUPPORTED(), {}},
        {"payload above the limit", oversized, 0x105E, 0x100000, FIM_STATUS_INVALID_IMAGE(), {}},
        {"another vendor", otherVendor, 0x105E, 0x80000, FIM_STATUS_INVALID_IMAGE(), {}},
        {"payload past the end", truncated, 0x105E, 0x80000, FIM_STATUS_INVALID_IMAGE(), {}},
        {"FLB+ data", FlbPlusRecord(kPxe, {}, {0x105E}, second), 0x105E, 0x80000, FIM_STATUS_INVALID_IMAGE(), {}},
        {"header cut short", Bytes(good.begin(), good.begin() + 40), 0x105E, 0x80000, FIM_STATUS_INVALID_IMAGE(), {}},
        {"no room for the payload", good, 0x105E, 100, FIM_STATUS_BAD_PARAMETER(), {}},
        {"device id 0", good, 0, 0x80000, FIM_STATUS_BAD_PARAMETER(), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes out(c.capacity, 0xEE);
        u32 length = c.capacity;
        EXPECT_EQ(FimStripFlbHeader(c.data.data(), static_cast<u32>(c.data.size()), out.data(), &length, c.device),
                  c.status);
        if (c.status == OXA_SUCCESS) {
            EXPECT_EQ(Bytes(out.begin(), out.begin() + length), c.payload);
        }
    }
}

TEST(FlbReader, ImageTypeCombo) {
    const struct {
        uint16_t types;
        bool combo;
    } cases[] = {{0x03, false}, {0x08, false}, {0x13, true}, {0x0B, true}, {0x43, false},
                 {0x01, false}, {0x50, false}, {0x5B, true}, {0x30, true}, {0x400, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(FimIsImageTypeCombo(c.types) != FALSE, c.combo) << std::hex << c.types;
    }
}

// The rules built into the program, against identities read at scan time.
TEST(FlbReader, BuiltInRules) {
    ASSERT_EQ(sizeof(comborules), 161u);
    const struct {
        FIM_DEVICE_IDENTITY identity;
        uint16_t combo;  // types asked for
        bool comboAccepted;
        bool discrete;
        bool flashOperations;
    } cases[] = {
        {{0x8086, 0x10F8, 0x8086, 0x000C}, 0x7B, true, false, false},
        {{0x8086, 0x10F8, 0x8086, 0x000C}, 0x5B, false, false, false},
        {{0x8086, 0x10FB, 0x8086, 0x7A11}, 0x7B, true, false, true},
        {{0x8086, 0x10FB, 0x8086, 0x0001}, 0x7B, false, true, true},  // another subsystem
        {{0x8086, 0x105E, 0x8086, 0x115E}, 0x43, false, true, true},  // no rule at all
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.identity.DeviceId);
        EXPECT_EQ(FimRulesAcceptCombo(&c.identity, c.combo) != FALSE, c.comboAccepted);
        EXPECT_EQ(FimRulesAcceptDiscrete(&c.identity) != FALSE, c.discrete);
        EXPECT_EQ(FimRulesAllowFlashOperations(&c.identity) != FALSE, c.flashOperations);
    }
}

Bytes ComboFlb(bool withFcoe) {
    Bytes flb =
        Concat({ComboRulesRecord({}), FlbPlusRecord(kComboHead, {1, 4, 5}, {}, KindRom(Kind::ComboHead, 0x1405, 0, 1)),
                FlbPlusRecord(kPxe, {1, 3, 2}, {0x105E}, PxeRom(1, 3, 2)),
                FlbPlusRecord(kPxe, {1, 3, 9}, {0x105E}, PxeRom(1, 3, 9, 0x105E, 4)),
                FlbPlusRecord(kIscsi, {2, 1, 1}, {0x105E}, KindRom(Kind::Iscsi, 0x2101, 0x105E, 3)),
                FlbPlusRecord(kEfiX64, {2, 0, 0x15}, {0x105E}, EfiRom(0x8664, 0x2015))});
    if (withFcoe) {
        Append(flb, FlbPlusRecord(kFcoe, {1, 0, 3}, {0x10D3}, KindRom(Kind::Fcoe, 0x1003)));
    }
    return flb;
}

// Combo assembly: head first, then PXE and iSCSI with their directory
// entries; the later PXE record wins; the EFI driver last.
TEST(FlbReader, BuildComboImage) {
    const Bytes flb = ComboFlb(true);
    Bytes out(0x80000, 0);
    u32 length = static_cast<u32>(out.size());
    ASSERT_EQ(_FimBuildComboImage(0x105E, flb.data(), static_cast<u32>(flb.size()), out.data(), &length, 0x5B),
              OXA_SUCCESS);
    EXPECT_EQ(length, 512u + 2048 + 1536 + 1024);
    EXPECT_EQ(Get32(out, 0x0E), 512u);         // PXE at the head's length
    EXPECT_EQ(out[0x12], 4);                   // ... with its size byte
    EXPECT_EQ(Get32(out, 0x13), 512u + 2048);  // iSCSI after it
    EXPECT_EQ(out[0x17], 3);
    EXPECT_EQ(Get16(out, kPcir + 0x10), 1 + 4 + 3);               // head length grows by both parts
    EXPECT_EQ(out[2], 4);                                         // the largest size byte
    EXPECT_EQ(Get16(out, kPcir + 0x16), 4);                       // run-time length = size byte
    EXPECT_EQ(Get32(out, 512 + 4 * 512 + 3 * 512 + 4), 0x0EF1u);  // the EFI driver last

    // Read back: types 0x5B, the iSCSI entry takes the head's version.
    _FIM_FLASH_FIRMWARE_VERSIONS versions = {};
    u16 types = 0;
    u16 device = 0;
    ASSERT_EQ(FimGetFlashFirmwareVersions(out.data(), length, versions, &types, &device), OXA_SUCCESS);
    EXPECT_EQ(types, 0x5B);
    EXPECT_EQ(versions[FIM_VERSION_COMBO], 0x1405);
    EXPECT_EQ(versions[FIM_VERSION_ISCSI], 0x1405);
    EXPECT_EQ(versions[FIM_VERSION_PXE], 0x1309);
    EXPECT_EQ(versions[FIM_VERSION_EFI_X64], 0x200F);

    // A requested part without a record for the device, or too little room.
    length = static_cast<u32>(out.size());
    EXPECT_EQ(_FimBuildComboImage(0x105E, flb.data(), static_cast<u32>(flb.size()), out.data(), &length, 0x73),
              FIM_STATUS_INVALID_IMAGE());
    length = 4096;
    EXPECT_EQ(_FimBuildComboImage(0x105E, flb.data(), static_cast<u32>(flb.size()), out.data(), &length, 0x5B),
              FIM_STATUS_INVALID_IMAGE());
}

// Chains in memory that end early: erased bytes, a missing PCI data
// structure; and chains whose image is inconsistent, a zero length or a
// length past the end, refused whole.
TEST(FlbReader, ChainVersions) {
    Bytes zero = PxeRom(1, 3, 2);
    Put16(zero, kPcir + 0x10, 0);
    Append(zero, PxeRom(1, 5, 5));
    Bytes longer = PxeRom(1, 3, 2);
    Put16(longer, kPcir + 0x10, 0xFFFF);
    Bytes cut = PxeRom(1, 3, 2);
    cut.resize(0x19);
    Bytes noPcir = PxeRom(1, 3, 2);
    Put16(noPcir, 0x18, 0xFFF0);
    const struct {
        const char* what;
        Bytes chain;
        uint16_t types;
        uint16_t pxe;
        OXA_STATUS status = OXA_SUCCESS;
    } cases[] = {
        {"erased", Bytes(4096, 0xFF), 0, 0},
        {"zero length", zero, 0, 0x1302, FIM_STATUS_INVALID_IMAGE()},
        {"length past the end", longer, 0, 0x1302, FIM_STATUS_INVALID_IMAGE()},
        {"PCI data outside", noPcir, 0, 0},
        {"cut inside the header", cut, 0, 0},
        {"EFI 64-bit in entry 3", EfiRom(0x200, 0x1215), 0x400, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        _FIM_FLASH_FIRMWARE_VERSIONS versions = {};
        u16 types = 0xFFFF;
        u16 device = 0;
        EXPECT_EQ(
            FimGetFlashFirmwareVersions(c.chain.data(), static_cast<u32>(c.chain.size()), versions, &types, &device),
            c.status);
        EXPECT_EQ(types, c.types);
        EXPECT_EQ(versions[FIM_VERSION_PXE], c.pxe);
    }
}

// The filtered copy of a saved chain: combo head with PXE out of a head,
// PXE, iSCSI and EFI chain; the refusals.
TEST(FlbReader, FilteredCopyOfAChain) {
    const Bytes flb = ComboFlb(false);
    Bytes chain(0x80000, 0);
    u32 length = static_cast<u32>(chain.size());
    ASSERT_EQ(_FimBuildComboImage(0x105E, flb.data(), static_cast<u32>(flb.size()), chain.data(), &length, 0x5B),
              OXA_SUCCESS);
    chain.resize(length);
    const OXA_ADAPTER_VENDOR_INFO adapter = {0x8086, 0x10D3, 0x8086, 0x0001, 0};

    Bytes out(0x80000, 0);
    u32 outLength = static_cast<u32>(out.size());
    u16 types = 0x43;
    ASSERT_EQ(FimCreateFlashImageToBuffer(chain.data(), length, out.data(), &outLength, 0x100000, &types, &adapter),
              OXA_SUCCESS);
    EXPECT_EQ(types, 0x43);
    EXPECT_EQ(outLength, 512u + 2048);
    EXPECT_EQ(Get32(out, 0x0E), 512u);  // PXE entry
    EXPECT_EQ(Get32(out, 0x13), 0u);    // iSCSI entry cleared
    EXPECT_EQ(Get16(out, kPcir + 6), 0x10D3);
    EXPECT_EQ(Get16(out, 512 + kPcir + 6), 0x10D3);
    EXPECT_EQ(Get16(out, kPcir + 0x10), 1 + 4);
    EXPECT_EQ(Sum8(out, 512, out[512 + 2] * 512u), 0);

    const struct {
        const char* what;
        Bytes chain;
        uint32_t flashSize;
        uint16_t types;
        OXA_STATUS status;
    } cases[] = {
        {"full combo on a small flash", chain, 0x5D000, 0x5B, FIM_STATUS_IMAGE_TOO_BIG()},
        {"larger than the flash", chain, 0x1000, 0x4B, FIM_STATUS_IMAGE_TOO_BIG()},
        {"nothing requested", chain, 0x100000, 0x100, FIM_STATUS_BAD_PARAMETER()},
        {"no ROM signature", Bytes(1024, 0x11), 0x100000, 0x03, FIM_STATUS_INVALID_IMAGE()},
        {"erased", Bytes(1024, 0xFF), 0x100000, 0x03, FIM_STATUS_INVALID_IMAGE()},
        {"two PXE images", Concat({PxeRom(1, 3, 2), PxeRom(1, 3, 2)}), 0x100000, 0x03, FIM_STATUS_INVALID_IMAGE()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        u32 capacity = static_cast<u32>(out.size());
        u16 asked = c.types;
        EXPECT_EQ(FimCreateFlashImageToBuffer(c.chain.data(), static_cast<u32>(c.chain.size()), out.data(), &capacity,
                                              c.flashSize, &asked, &adapter),
                  c.status);
    }
    // A PXE image whose device list does not name the adapter.
    Bytes listed = PxeRom(1, 3, 2);
    Put16(listed, kPcir + 8, 0x30);
    Put16(listed, kPcir + 0x30, 0x1049);
    Put16(listed, kPcir + 0x32, 0);
    u32 capacity = static_cast<u32>(out.size());
    types = 0x03;
    EXPECT_EQ(FimCreateFlashImageToBuffer(listed.data(), static_cast<u32>(listed.size()), out.data(), &capacity,
                                          0x100000, &types, &adapter),
              FIM_STATUS_ADAPTER_NOT_SUPPORTED());
}

TEST(FlbReader, Checksums) {
    Bytes rom = PxeRom(1, 3, 2);
    rom[0x100] = 0x77;
    FimUpdateFlashFwChecksumRom(rom.data(), 1024, 7);
    EXPECT_EQ(Sum8(rom, 0, 1024), 0);
    rom[kPnp + 0x10] = 0x42;
    FimUpdateFlashFwChecksumPnP(rom.data(), static_cast<u32>(rom.size()));
    EXPECT_EQ(Sum8(rom, kPnp, 32), 0);
    // A PnP header reaching past the image is left alone.
    Bytes shortRom(kPnp + 16, 0);
    Put16(shortRom, 0x1A, kPnp);
    shortRom[kPnp + 5] = 2;
    const Bytes before = shortRom;
    FimUpdateFlashFwChecksumPnP(shortRom.data(), static_cast<u32>(shortRom.size()));
    EXPECT_EQ(shortRom, before);
}

}  // namespace
