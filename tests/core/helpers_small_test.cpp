// The small generic helpers: MAC address arithmetic, the EEPROM image copy
// into a buffer, paged PHY registers folded for PHYs without pages, ring
// descriptors in DMA memory, configuration words of the adapter, and the
// trace of DMA allocations.
#include "access/src/hwbus_i.h"
#include "tests/core/api_fixture.h"

#include <string>
#include <vector>

using apitest::ApiTest;
using apitest::kInvalidHandle;

namespace {

TEST(MacAddress, IncrementGoesToTheThirdByte) {
    const u8 base[6] = {0x00, 0x1B, 0xFF, 0x10, 0x20, 0x30};
    struct Case {
        u32 increment;
        OXA_STATUS status;
        u8 third;
    } cases[] = {{0, 0, 0xFF}, {2, 0, 0x01}, {254, 0, 0xFD}, {255, 1, 0xEE}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.increment);
        u8 result[6];
        memset(result, 0xEE, sizeof(result));
        EXPECT_EQ(_OxaComputeMacAddress(base, c.increment, result), c.status);
        EXPECT_EQ(result[2], c.third);
        if (c.status == 0) {
            EXPECT_EQ(memcmp(result + 3, base + 3, 3), 0);
            EXPECT_EQ(memcmp(result, base, 2), 0);
        }
    }
    u8 result[6];
    EXPECT_EQ(_OxaComputeMacAddress(base, 1, NULL), 1u);
    EXPECT_EQ(_OxaComputeMacAddress(NULL, 1, result), 1u);
}

TEST(Text, UpperCase) {
    char text[] = "ab-Yz 09\xe4q";
    _OxaStrUpper(text);
    EXPECT_STREQ(text, "AB-YZ 09\xe4Q");
    _OxaStrUpper(NULL);
}

// ---- With an adapter ----

u32 Global_SizeWordLength = 0;
OXA_STATUS SizeWord(OXA_ADAPTER_HANDLE, u16* image, u32 words, u8*) {
    Global_SizeWordLength = words;
    image[0x12] = static_cast<u16>(words);  // where this family keeps it
    return 0;
}

std::vector<std::pair<u32, u16>> Global_PhyWrites;
OXA_STATUS PhyRead(OXA_ADAPTER_HANDLE, u32 reg, u16* value) {
    *value = static_cast<u16>(reg);
    return 0;
}
OXA_STATUS PhyWrite(OXA_ADAPTER_HANDLE, u32 reg, u16 value) {
    Global_PhyWrites.push_back({reg, value});
    return 0;
}

class HelperTest : public ApiTest {};

TEST_F(HelperTest, EepromImageIntoABuffer) {
    adapter_->Functions.UpdateEepromSizeWord = SizeWord;
    std::vector<u16> image(64);
    for (u32 i = 0; i < image.size(); i++) {
        image[i] = static_cast<u16>(0x100 + i);
    }
    struct Case {
        u8 withFirstWords;
        u32 bufferWords;
        u32 copied;  // words 0 .. copied - 1 of the buffer come from the image
    } cases[] = {{1, 32, 32}, {0, 32, 32}, {1, 100, 64}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.withFirstWords) + " " + std::to_string(c.bufferWords));
        std::vector<u16> buffer(100, 0xAAAA);
        EXPECT_EQ(_OxaGenericWriteEepromImageToBuffer(adapter_, image.data(), 64, c.withFirstWords, buffer.data(),
                                                      c.bufferWords),
                  0u);
        EXPECT_EQ(Global_SizeWordLength, c.copied);
        for (u32 i = 0; i < buffer.size(); i++) {
            const bool keeps = i >= c.copied || (c.withFirstWords == 0 && i < 3);
            EXPECT_EQ(buffer[i], keeps ? 0xAAAA : image[i]) << i;
        }
    }
    u16 buffer[4];
    EXPECT_EQ(_OxaGenericWriteEepromImageToBuffer(adapter_, NULL, 64, 1, buffer, 4), 0xC86A200Bu);
    EXPECT_EQ(_OxaGenericWriteEepromImageToBuffer(adapter_, image.data(), 64, 1, NULL, 4), 0xC86A200Bu);
    EXPECT_EQ(_OxaGenericWriteEepromImageToBuffer(NULL, image.data(), 64, 1, buffer, 4), 1u);
}

TEST_F(HelperTest, PagedPhyRegistersFoldIntoOneNumber) {
    adapter_->Functions.ReadPhyRegister16 = PhyRead;
    adapter_->Functions.WritePhyRegister16 = PhyWrite;
    Global_PhyWrites.clear();
    struct Case {
        u32 page, reg, folded;
    } cases[] = {{0, 0, 0}, {2, 0x11, 0x51}, {0x7FF, 0x1F, 0xFFFF}, {0x801, 0x25, 0x25}};
    for (const Case& c : cases) {
        u16 value = 0;
        EXPECT_EQ(_OxaGenericReadPhyRegister16Ex(adapter_, c.page, c.reg, &value), 0u);
        EXPECT_EQ(value, c.folded);
        EXPECT_EQ(_OxaGenericWritePhyRegister16Ex(adapter_, c.page, c.reg, 7), 0u);
        EXPECT_EQ(Global_PhyWrites.back().first, c.folded);
    }
    u16 value = 0;
    EXPECT_EQ(_OxaGenericReadPhyRegister16Ex(stranger_, 1, 1, &value), kInvalidHandle);
}

TEST_F(HelperTest, DescriptorsAreCopiedOutOfAndBackIntoDmaMemory) {
    Start(simhost::HostSpec(), true);
    u64 physical = 0;
    OxaEnableDebugPrint(OXA_DEBUG_MEMORY);
    const OXA_UPTR ring = _OxaAllocateDeviceDmaMemory(adapter_, 4096, 0, &physical, "ring.cpp", 10);
    ASSERT_NE(ring, 0u);
    EXPECT_EQ(_OxaAllocateDeviceDmaMemory(NULL, 4096, 0, &physical, "ring.cpp", 10), 0u);
    const std::vector<u8> entry = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    ASSERT_TRUE(simhost::WritePhysicalMemory(host_, physical + 32, entry));

    u8 buffer[16] = {};
    // Without user mapping the descriptor is always a copy.
    for (u8 useMapping : {0, 1}) {
        EXPECT_EQ(_OxaFetchGenericDescriptor(ring + 32, buffer, 1, useMapping), buffer);
        EXPECT_EQ(std::vector<u8>(buffer, buffer + 16), entry);
    }
    buffer[0] = 0xEE;
    _OxaReturnGenericDescriptor(ring + 32, buffer, 0, 0);
    std::vector<u8> back;
    ASSERT_TRUE(simhost::ReadPhysicalMemory(host_, physical + 32, 16, &back));
    EXPECT_EQ(back[0], 0xEE);
    EXPECT_EQ(std::vector<u8>(back.begin() + 1, back.end()), std::vector<u8>(entry.begin() + 1, entry.end()));
    _OxaFreeDeviceDmaMemory(adapter_, ring, "ring.cpp", 20);
    EXPECT_TRUE(State().dmaBlocks.empty());

    // A run of allocations from one line names the caller once.
    const OXA_UPTR a = _OxaAllocateDeviceDmaMemory(adapter_, 64, 0, NULL, "ring.cpp", 30);
    const OXA_UPTR b = _OxaAllocateDeviceDmaMemory(adapter_, 64, 0, NULL, "ring.cpp", 30);
    const std::string log = DriverLog();
    EXPECT_EQ(log.find("Device DMA memory allocation called from file ring.cpp line 10\n"), 0u);
    EXPECT_EQ(log.find("Device DMA memory allocation called from file ring.cpp line 30\n"),
              log.rfind("Device DMA memory allocation called from file"));
    EXPECT_NE(log.find("Physical: 0x00000000'1"), std::string::npos);
    EXPECT_NE(log.find(", bytes: 4096, Alignment: 0"), std::string::npos);
    _OxaFreeDeviceDmaMemory(adapter_, a, "ring.cpp", 40);
    _OxaFreeDeviceDmaMemory(adapter_, b, "ring.cpp", 41);
    EXPECT_NE(DriverLog().find("File ring.cpp, Line 41, Freeing virtual address "), std::string::npos);

    OxaEnableDebugPrint(OXA_DEBUG_TXRX_LOOPING);
    remove((host_ + "/var/log/vkrlinux.log").c_str());
    const u32 words[4] = {0x11111111, 0x22222222, 0x33333333, 0x44444444};
    _OxaDebugPrintDescriptor(words);
    EXPECT_EQ(DriverLog(),
              " LowPart.LowDword:\t11111111 LowPart.HighDword:\t22222222\n"
              " HighPart.LowDword:\t33333333 HighPart.HighDword:\t44444444\n");
}

TEST_F(HelperTest, ConfigurationWordsOfTheAdapter) {
    simhost::HostSpec setup;
    simhost::DeviceSpec device;
    device.slot = "0000:03:00.0";
    device.subsystem = 0x115E;
    setup.devices = {device};
    Start(setup, true);
    adapter_->Location = oxatest::SlotLocation("0000:03:00.0");
    EXPECT_EQ(_OxaReadPciExWord(adapter_, 0x2E), 0x115Eu);
    EXPECT_EQ(_OxaReadPciExWord(adapter_, 0x02), 0x105Eu);
    _OxaWritePciExWord(adapter_, 0x300, 0xBEEF);
    std::vector<u8> config;
    ASSERT_TRUE(simhost::ReadConfigSpace(host_, "0000:03:00.0", &config));
    EXPECT_EQ(config[0x300], 0xEF);
    EXPECT_EQ(config[0x301], 0xBE);
    EXPECT_EQ(_OxaReadPciExWord(adapter_, 0x300), 0xBEEFu);

    adapter_->PacketContext.MaximumSegmentSize = 1460;
    u32 record[8] = {};
    EXPECT_EQ(_OxaGetPacketContextInfo(adapter_, record), 0u);
    EXPECT_EQ(memcmp(record, &adapter_->PacketContext, sizeof(record)), 0);
    EXPECT_EQ(_OxaGetPacketContextInfo(stranger_, record), kInvalidHandle);
}

}  // namespace
