// Legacy configuration access: dword, masked and 16-bit access, whole
// header reads and the capability list.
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

// PCI power management at 0x40, MSI at 0x50, PCI Express at 0x60, MSI-X at 0xA0.
Function AdapterWithCapabilities() {
    Function f;
    f.slot = kSlot;
    f.bytes = {
        {0x06, {0x10, 0x00}},  // status: capability list
        {0x34, {0x40}},       {0x40, {0x01, 0x50}}, {0x50, {0x05, 0x60}},
        {0x60, {0x10, 0xA0}}, {0xA0, {0x11, 0x00}}, {0xF0, {0x78, 0x56, 0x34, 0x12}},  // dword 60 = 0x12345678
    };
    return f;
}

TEST_F(PciHostTest, MaskedReadKeepsTheSelectedBytesInPlace) {
    Start({AdapterWithCapabilities()});
    const Words w = WordsOf(kSlot);
    struct Case {
        u8 mask;
        u32 value;
    } cases[] = {{0x6, 0x00345600}, {0xF, 0x12345678}, {0x3, 0x00005678}, {0xC, 0x12340000},
                 {0x1, 0x00000078}, {0x8, 0x12000000}, {0x0, 0x00000000}, {0x9, 0x12000078}};
    for (const Case& c : cases) {
        u32 value = 0xDEADBEEF;
        ASSERT_EQ(OxaReadPciConfigVariable(w.w0, w.w1, w.w2, w.w3, 60, c.mask, &value), 0u) << int(c.mask);
        EXPECT_EQ(value, c.value) << "mask " << int(c.mask);
    }
    u32 value = 0;
    ASSERT_EQ(OxaReadPciConfig32(w.w0, w.w1, w.w2, w.w3, 60, &value), 0u);
    EXPECT_EQ(value, 0x12345678u);
}

TEST_F(PciHostTest, RangeErrorsAnswerOneWithoutARequest) {
    Start({AdapterWithCapabilities()});
    const Words w = WordsOf(kSlot);
    u32 value = 0;
    PCI_DEVICE image;
    struct Case {
        const char* name;
        std::function<OXA_STATUS()> call;
    } cases[] = {
        {"read index 64", [&] { return OxaReadPciConfig32(w.w0, w.w1, w.w2, w.w3, 64, &value); }},
        {"read without output", [&] { return OxaReadPciConfig32(w.w0, w.w1, w.w2, w.w3, 0, nullptr); }},
        {"write index 64", [&] { return OxaWritePciConfig32(w.w0, w.w1, w.w2, w.w3, 64, 0); }},
        {"masked read index 64", [&] { return OxaReadPciConfigVariable(w.w0, w.w1, w.w2, w.w3, 64, 0xF, &value); }},
        {"masked read without output",
         [&] { return OxaReadPciConfigVariable(w.w0, w.w1, w.w2, w.w3, 0, 0xF, nullptr); }},
        {"masked write index 64", [&] { return OxaWritePciConfigVariable(w.w0, w.w1, w.w2, w.w3, 64, 0xF, 0); }},
        {"16-bit write at 256", [&] { return _OxaWritePciConfig16(w.w0, w.w1, w.w2, w.w3, 256, 0); }},
        {"header without output", [&] { return OxaGetPciDeviceInformation(w.w0, w.w1, w.w2, w.w3, nullptr, 16); }},
        {"header of 0 dwords", [&] { return OxaGetPciDeviceInformation(w.w0, w.w1, w.w2, w.w3, &image, 0); }},
        {"header of 65 dwords", [&] { return OxaGetPciDeviceInformation(w.w0, w.w1, w.w2, w.w3, &image, 65); }},
    };
    for (const Case& c : cases) {
        ForgetRequests();
        EXPECT_EQ(c.call(), 1u) << c.name;
        EXPECT_EQ(Requests("0x802/4") + Requests("0x802/5") + Requests("0x802/6"), 0u) << c.name;
    }
    EXPECT_EQ(_OxaOSReadPciConfigSpace(w.w0, w.w1, w.w2, w.w3, 0, &value), OXA_ERROR_VALUE(0x4002));
}

TEST_F(PciHostTest, NarrowWritesChangeOnlyTheirBytes) {
    Function f;
    f.slot = kSlot;
    f.bytes = {{0x40, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}}};
    struct Case {
        const char* name;
        std::function<OXA_STATUS(const Words&)> write;
        std::vector<u8> bytes;  // 0x40-0x47 afterwards
    } cases[] = {
        {"16 bits at 0x40 (low half)",
         [](const Words& w) { return _OxaWritePciConfig16(w.w0, w.w1, w.w2, w.w3, 0x40, 0xBEEF); },
         {0xEF, 0xBE, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}},
        {"16 bits at 0x42 (high half)",
         [](const Words& w) { return _OxaWritePciConfig16(w.w0, w.w1, w.w2, w.w3, 0x42, 0xBEEF); },
         {0x11, 0x22, 0xEF, 0xBE, 0x55, 0x66, 0x77, 0x88}},
        {"16 bits at 0x46",
         [](const Words& w) { return _OxaWritePciConfig16(w.w0, w.w1, w.w2, w.w3, 0x46, 0xBEEF); },
         {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0xEF, 0xBE}},
        {"bytes 0 and 2 of dword 16",
         [](const Words& w) { return OxaWritePciConfigVariable(w.w0, w.w1, w.w2, w.w3, 16, 0x5, 0xAABBCCDD); },
         {0xDD, 0x22, 0xBB, 0x44, 0x55, 0x66, 0x77, 0x88}},
        {"whole dword 17",
         [](const Words& w) { return OxaWritePciConfig32(w.w0, w.w1, w.w2, w.w3, 17, 0x01020304); },
         {0x11, 0x22, 0x33, 0x44, 0x04, 0x03, 0x02, 0x01}},
    };
    for (const Case& c : cases) {
        Start({f});
        const Words w = WordsOf(kSlot);
        ASSERT_EQ(c.write(w), 0u) << c.name;
        for (u32 i = 0; i < 8; i++) {
            EXPECT_EQ(ConfigByte(kSlot, 0x40 + i), c.bytes[i]) << c.name << " byte 0x" << std::hex << 0x40 + i;
        }
    }
}

TEST_F(PciHostTest, HeaderReadStopsAtTheFirstFailingDword) {
    Function f = AdapterWithCapabilities();
    f.failDword = 5;
    Start({f});
    const Words w = WordsOf(kSlot);
    PCI_DEVICE image;
    memset(&image, 0x5A, sizeof(image));
    const OXA_STATUS status = OxaGetPciDeviceInformation(w.w0, w.w1, w.w2, w.w3, &image, 16);
    EXPECT_NE(status, 0u);
    u32 dwords[64];
    memcpy(dwords, &image, sizeof(dwords));
    EXPECT_EQ(dwords[0], ConfigDword(kSlot, 0));
    EXPECT_EQ(dwords[4], ConfigDword(kSlot, 4));
    for (u32 i = 5; i < 16; i++) {
        EXPECT_EQ(dwords[i], 0u) << "dword " << i << " is zeroed, not the driver's filler";
    }
    EXPECT_EQ(dwords[16], 0x5A5A5A5Au) << "dwords past the count are not touched";
    EXPECT_FALSE(OxaHasPciCapability(&static_cast<const OXA_DEVICE_LOCATION&>(SlotLocation(kSlot)), 0x05, nullptr));
}

TEST_F(PciHostTest, CapabilityTestsReadTheDevice) {
    Function pcix;
    pcix.slot = "0000:05:01.0";
    pcix.bytes = {{0x06, {0x10}}, {0x34, {0xE0}}, {0xE0, {0x07, 0x00}}};
    Start({AdapterWithCapabilities(), pcix});

    const OXA_DEVICE_LOCATION adapter = SlotLocation(kSlot);
    u32 offset = 0;
    EXPECT_TRUE(OxaHasPciCapability(&adapter, OXA_PCI_CAP_ID_MSIX, &offset));
    EXPECT_EQ(offset, 0xA0u);
    EXPECT_FALSE(OxaHasPciCapability(&adapter, OXA_PCI_CAP_ID_PCIX, nullptr));
    EXPECT_FALSE(OxaIsPcixAdapter(&adapter));
    EXPECT_EQ(OxaIsPciExAdapter(&adapter), 0u);

    const OXA_DEVICE_LOCATION older = SlotLocation(pcix.slot);
    EXPECT_TRUE(OxaIsPcixAdapter(&older));
    EXPECT_EQ(OxaIsPciExAdapter(&older), OXA_ERROR_VALUE(0x4008));

    // A marked location is read at its first word alone.
    OXA_DEVICE_LOCATION marked = adapter;
    marked.Marker = OXA_DEVICE_MARKER;
    marked.ParentWord = 0xFFFFFFFF;
    marked.ModuleNumber = 3;
    EXPECT_TRUE(OxaHasPciCapability(&marked, OXA_PCI_CAP_ID_MSI, &offset));
    EXPECT_EQ(offset, 0x50u);
    EXPECT_EQ(OxaHasPciExCapability(&marked, OXA_PCI_CAP_ID_PCIEXPRESS, &offset), 0u);
    EXPECT_EQ(offset, 0x60u);

    const OXA_DEVICE_LOCATION absent = SlotLocation("0000:09:00.0");
    EXPECT_FALSE(OxaHasPciCapability(&absent, OXA_PCI_CAP_ID_MSI, nullptr));
    EXPECT_FALSE(OxaHasPciCapability(nullptr, OXA_PCI_CAP_ID_MSI, nullptr));
}

}  // namespace
