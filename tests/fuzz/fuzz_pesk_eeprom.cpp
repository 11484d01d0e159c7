// Fuzzes module 4's reading of the cluster adapter's EEPROM: the section
// table that word 0 and the size words give, the station address, the PHY
// identification, and the image copies and writes that take the adapter's
// address words into the caller's image. The first input byte picks the
// port (bit 0); the rest are the EEPROM's words from word 0, low byte
// first, over an erased part. The EEPROM engine (registers 0x20 and 0x24)
// is a buffer of this process. The address copy never leaves the image; a
// PHY type is at most 10; an image write leaves section 2's checksum word
// the plain sum of the 63 words before it when the section stays where it
// was.
#include "access/src/device_i.h"
#include "adapters/module4/pesk_i.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#define FUZZ_CHECK(condition) \
    do {                      \
        if (!(condition)) {   \
            __builtin_trap(); \
        }                     \
    } while (0)

namespace {

constexpr u32 kWords = 1024;

std::vector<u16> Global_Eeprom;
u32 Global_Command = 0;
u32 Global_Data = 0;

// The controller's EEPROM engine, done at once.
OXA_STATUS ReadRegister(OXA_ADAPTER_HANDLE, u32 offset, u32* value) {
    *value = offset == OXA_PESK_EEPROM_COMMAND ? Global_Command & 0xFFFFu
             : offset == OXA_PESK_EEPROM_DATA  ? Global_Data
                                               : 0;
    return OXA_SUCCESS;
}

OXA_STATUS WriteRegister(OXA_ADAPTER_HANDLE, u32 offset, u32 value) {
    if (offset == OXA_PESK_EEPROM_DATA) {
        Global_Data = value;
    } else if (offset == OXA_PESK_EEPROM_COMMAND) {
        Global_Command = value;
        const u32 word = value & 0xFFFFu;
        if (value & OXA_PESK_EEPROM_READ) {
            Global_Data = word < kWords ? Global_Eeprom[word] : 0xFFFF;
        } else if ((value & OXA_PESK_EEPROM_WRITE) && word < kWords) {
            Global_Eeprom[word] = static_cast<u16>(Global_Data);
        }
    }
    return OXA_SUCCESS;
}

OXA_ADAPTER_HANDLE Global_Adapter = NULL;
OXA_PESK_ADAPTER_INTERFACE Global_Pesk;

OXA_ADAPTER_HANDLE Reset(u32 port) {
    _OxaClearAdapterTable();
    if (Global_Adapter == NULL) {
        Global_Adapter = static_cast<OXA_ADAPTER_HANDLE>(malloc(sizeof(OXA_ADAPTER_STRUCTURE)));
    }
    memset(Global_Adapter, 0, sizeof(OXA_ADAPTER_STRUCTURE));
    memset(&Global_Pesk, 0, sizeof(Global_Pesk));
    Global_Adapter->MacType = OXA_PESK_MAC_TYPE;
    Global_Adapter->VendorInfo = {0x1678, 0x0100, 0x1678, 0x0100, 0x01};
    Global_Adapter->Location.Bus = 2;
    Global_Adapter->Location.DeviceFunction = static_cast<u8>(port << 5);
    Global_Adapter->ModulePrivate = &Global_Pesk;
    Global_Pesk.Port = static_cast<u8>(port);
    _OxaPeskInitAdapterFunctions(Global_Adapter, 0);
    Global_Adapter->Functions.ReadMacRegister32 = ReadRegister;
    Global_Adapter->Functions.WriteMacRegister32 = WriteRegister;
    Global_OxaAdapters[0] = Global_Adapter;
    return Global_Adapter;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 1 + 2 * kWords) {
        return 0;
    }
    const u32 port = data[0] & 1u;
    Global_Eeprom.assign(kWords, 0xFFFF);
    const size_t bytes = size - 1;
    for (size_t w = 0; 2 * w + 1 < bytes; ++w) {
        Global_Eeprom[w] = static_cast<u16>(data[1 + 2 * w] | data[2 + 2 * w] << 8);
    }
    const std::vector<u16> original = Global_Eeprom;
    OXA_ADAPTER_HANDLE adapter = Reset(port);

    u8 address[6] = {0};
    (void)OxaReadAdapterMacAddress(adapter, address);
    (void)_OxaPeskIdentifyPhy(adapter);
    FUZZ_CHECK(Global_Pesk.PhyType <= 10);
    FUZZ_CHECK(Global_Eeprom == original);

    // The copy into a short image stays inside it.
    const u32 s2 = _OxaPeskGetEepromSectionStartOffset(adapter, 2);
    const u32 imageWords = 1 + (data[0] >> 1) * 8u;
    std::vector<u16> image(imageWords, 0x5A5A);
    std::vector<u16> buffer(imageWords, 0);
    FUZZ_CHECK(OxaWriteEepromImageToBuffer(adapter, image.data(), imageWords, 0, buffer.data(), imageWords) == 0);
    for (u32 i = 0; i < imageWords; ++i) {
        FUZZ_CHECK(buffer[i] == image[i]);
        FUZZ_CHECK(image[i] == 0x5A5A || (i >= s2 + 5 && i <= s2 + 7));
    }

    // The EEPROM's own words written back with the address kept.
    std::vector<u16> whole = original;
    (void)OxaWriteEepromImage(adapter, whole.data(), kWords, 0, NULL);
    const u32 after = _OxaPeskGetEepromSectionStartOffset(adapter, 2);
    if (after == s2 && s2 + 63 < kWords) {
        u16 sum = 0;
        for (u32 i = 0; i < 63; ++i) {
            sum = static_cast<u16>(sum + Global_Eeprom[s2 + i]);
        }
        FUZZ_CHECK(Global_Eeprom[s2 + 63] == sum);
    }
    _OxaClearAdapterTable();
    return 0;
}
