// One Tarvolin port for the fuzz targets whose EEPROM words and flash bytes
// live in this process: an adapter in the core's handle table whose
// operation table reads and writes two buffers. The front end's readers and
// handlers then run on contents that come from the fuzz input at the cost of
// a memory access per word, where a simulated controller costs a driver
// request per register access. The port is a zqj gigabit function (device
// 0x105E) with the MAC type module 0 gives it, a 64 KB flash part and a
// 1024-word EEPROM whose checksum words 0x00-0x3F add up to 0xBABA.
#pragma once

#include "access/src/device_i.h"
#include "adapters/module0/varo_i.h"
#include "configtool/tarvolin.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace fuzzport {

#define FUZZ_CHECK(condition) \
    do {                      \
        if (!(condition)) {   \
            __builtin_trap(); \
        }                     \
    } while (0)

constexpr u32 kEepromWords = 1024;
constexpr u32 kFlashBytes = 0x10000;
constexpr u16 kChecksumSum = OXA_NVM_SUM;
constexpr u32 kChecksumWord = 0x3F;
constexpr u16 kFlashChip = 0x20FC;  // a 64 KB serial part the core knows

inline std::vector<u16>& Eeprom() {
    static std::vector<u16> words;
    return words;
}
inline std::vector<u8>& Flash() {
    static std::vector<u8> bytes;
    return bytes;
}

// ---- The operation table ----

inline OXA_STATUS ReadWord(OXA_ADAPTER_HANDLE, u32 word, u16* value) {
    if (word >= Eeprom().size()) {
        return OXA_STATUS_EEPROM_INDEX();
    }
    *value = Eeprom()[word];
    return OXA_SUCCESS;
}
inline OXA_STATUS WriteWord(OXA_ADAPTER_HANDLE, u32 word, u16 value) {
    if (word >= Eeprom().size()) {
        return OXA_STATUS_EEPROM_INDEX();
    }
    Eeprom()[word] = value;
    return OXA_SUCCESS;
}
inline u16 ChecksumSum() {
    u16 sum = 0;
    for (u32 i = 0; i <= kChecksumWord; i++) {
        sum = static_cast<u16>(sum + Eeprom()[i]);
    }
    return sum;
}
inline OXA_STATUS UpdateChecksum(OXA_ADAPTER_HANDLE) {
    Eeprom()[kChecksumWord] = static_cast<u16>(Eeprom()[kChecksumWord] + kChecksumSum - ChecksumSum());
    return OXA_SUCCESS;
}
inline OXA_STATUS EepromSize(OXA_ADAPTER_HANDLE adapter, u32* words) {
    *words = static_cast<u32>(Eeprom().size());
    adapter->EepromInfo.Size = *words;
    adapter->EepromInfo.Present = 1;
    adapter->EepromInfo.Detected = 1;
    return OXA_SUCCESS;
}
inline OXA_STATUS MacAddress(OXA_ADAPTER_HANDLE, u8* address) {
    for (u32 i = 0; i < 6; i++) {
        address[i] = static_cast<u8>(Eeprom()[i / 2] >> (8 * (i % 2)));
    }
    return OXA_SUCCESS;
}
template <typename T>
OXA_STATUS ReadFlash(OXA_ADAPTER_HANDLE, u32 offset, T* value) {
    if (offset >= Flash().size() || Flash().size() - offset < sizeof(T)) {
        return OXA_STATUS_FLASH_INDEX();
    }
    T result = 0;
    for (u32 i = 0; i < sizeof(T); i++) {
        result = static_cast<T>(result | static_cast<T>(Flash()[offset + i]) << (8 * i));
    }
    *value = result;
    return OXA_SUCCESS;
}
inline OXA_STATUS EraseFlash(OXA_ADAPTER_HANDLE) {
    std::fill(Flash().begin(), Flash().end(), 0xFF);
    return OXA_SUCCESS;
}
inline OXA_STATUS WriteFlash(OXA_ADAPTER_HANDLE, u8* image, u32 length, OXA_FLASH_PROGRESS_CALLBACK progress) {
    if (length > Flash().size()) {
        return OXA_STATUS_FLASH_INDEX();
    }
    for (u32 i = 0; i < length; i++) {
        // A serial part only clears bits; the writer erased it first.
        Flash()[i] &= image[i];
    }
    if (progress != nullptr) {
        progress(100);
    }
    return OXA_SUCCESS;
}

// ---- The port ----

inline OXA_ADAPTER_HANDLE& Adapter() {
    static OXA_ADAPTER_HANDLE adapter = nullptr;
    return adapter;
}

// The factory words of the EEPROM: station address 00-1B-21-00-00-01, the
// size word, Wake-on-LAN on, PXE recorded in the preboot capability word,
// the flash enabled; the rest erased; the checksum made right.
inline std::vector<u16> FactoryEeprom() {
    std::vector<u16> words(kEepromWords, 0xFFFF);
    for (u32 i = 0; i < 0x40; i++) {
        words[i] = 0;
    }
    words[0] = 0x1B00;
    words[1] = 0x0021;
    words[2] = 0x0100;
    words[0x12] = 0x5001;
    words[0x24] = 0x0400;
    words[0x30] = 0x0100;
    words[0x31] = 0x4001;
    words[0x33] = 0x4003;
    return words;
}

// Makes the port afresh with these contents (EEPROM padded with erased
// words, flash with erased bytes) as PCI function `function` of the
// adapter at bus 1, device 0, and the front end's table of one selected
// port, as the scan leaves it.
inline void Reset(const std::vector<u16>& eeprom, const std::vector<u8>& flash, u32 function = 0) {
    Eeprom() = eeprom;
    Eeprom().resize(kEepromWords, 0xFFFF);
    Flash() = flash;
    Flash().resize(kFlashBytes, 0xFF);

    _OxaClearAdapterTable();
    OXA_ADAPTER_HANDLE& adapter = Adapter();
    if (adapter == nullptr) {
        adapter = static_cast<OXA_ADAPTER_HANDLE>(malloc(sizeof(OXA_ADAPTER_STRUCTURE)));
    }
    memset(adapter, 0, sizeof(OXA_ADAPTER_STRUCTURE));
    adapter->VendorInfo = {0x8086, 0x105E, 0x8086, 0x115E, 0x06};
    adapter->Location.Bus = 1;
    adapter->Location.DeviceFunction = static_cast<u8>((function & 7u) << 5);
    PCI_DEVICE header;
    memset(&header, 0, sizeof(header));
    header.VendorId = adapter->VendorInfo.VendorId;
    header.DeviceId = adapter->VendorInfo.DeviceId;
    header.SubsystemVendorId = adapter->VendorInfo.SubsystemVendorId;
    header.SubsystemId = adapter->VendorInfo.SubsystemId;
    header.RevisionId = adapter->VendorInfo.RevisionId;
    adapter->MacType = _OxaVaroGetMacIdFromPci(&header, nullptr);
    adapter->FlashInfo.ChipId = kFlashChip;
    adapter->FlashInfo.Size = kFlashBytes;
    adapter->FlashInfo.PhysicalSize = kFlashBytes;
    OXA_ADAPTER_FUNCTIONS& f = adapter->Functions;
    f.ReadEeprom16 = ReadWord;
    f.WriteEeprom16 = WriteWord;
    f.UpdateEepromChecksum = UpdateChecksum;
    f.GetEepromSize = EepromSize;
    f.ReadAdapterMacAddress = MacAddress;
    f.ReadFlash8 = ReadFlash<u8>;
    f.ReadFlash16 = ReadFlash<u16>;
    f.ReadFlash32 = ReadFlash<u32>;
    f.EraseFlashImage = EraseFlash;
    f.WriteFlashImage = WriteFlash;
    Global_OxaAdapters[0] = adapter;

    memset(gNic, 0, sizeof(gNic));
    UTL_PORT_RECORD& record = gNic[0];
    record.Adapter = adapter;
    record.Config = header;
    record.Location = adapter->Location;
    record.VendorInfo = adapter->VendorInfo;
    record.MacType = adapter->MacType;
    record.Selected = 1;
    MacAddress(adapter, record.StationAddress);
    const u16 preboot = Eeprom()[0x33];
    record.PrebootCapability = (preboot & 0xC000u) == 0x4000u ? preboot : 0;
    static const u16 kSetupWord[] = {0x30, 0x34, 0x38, 0x3A};
    if (function < 2) {
        record.PortSetupOffset = kSetupWord[function];
        record.PortSetup = Eeprom()[record.PortSetupOffset];
    } else {
        record.PrebootCapability = 0;
    }
    snprintf(record.Series, sizeof(record.Series), "Gigabit");
    snprintf(record.WakeOnLan, sizeof(record.WakeOnLan), "NO");
    gNumOfNic = 1;
    gNicInitDone = 1;
    gParamNic = 0;
    gParamAllnics = 0;
    gParamQuiet = 1;
    gIscsiPrimary = UTL_NO_PORT;
    gIscsiSecondary = UTL_NO_PORT;
    gIscsiConfigOutput = 0;
    gErrorMsgDisplayed = 0;
    UtlSetError(OXA_SUCCESS);
}

// Parses "tarvolin ARGS..." into the option table, put back in its initial
// state first; FALSE when the parser refuses the line.
inline bool ParseCommandLine(const std::vector<std::string>& args) {
    static const std::vector<RUX_PARAM_ENTRY> pristine(gParams, gParams + gParamsRowCount);
    memcpy(gParams, pristine.data(), sizeof(RUX_PARAM_ENTRY) * gParamsRowCount);
    std::vector<const char*> argv = {"tarvolin"};
    for (const auto& arg : args) {
        argv.push_back(arg.c_str());
    }
    return RuxParseCommandLine(static_cast<int>(argv.size()), argv.data(), gParams) == OXA_SUCCESS;
}

// A file of this process's own for inputs that the front end reads from a
// file; it lives in a fresh directory that is removed at exit.
inline const std::string& ScratchDir() {
    static std::string dir;
    if (dir.empty()) {
        const char* base = getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") + "/oxafuzz.XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        FUZZ_CHECK(mkdtemp(name.data()) != nullptr);
        dir = name.data();
        atexit([] {
            for (const char* file : {"/input", "/output"}) {
                unlink((dir + file).c_str());
            }
            rmdir(dir.c_str());
        });
    }
    return dir;
}

inline std::string FilePath(const char* name) {
    return ScratchDir() + "/" + name;
}

inline std::string WriteFile(const char* name, const void* data, size_t size) {
    const std::string path = FilePath(name);
    FILE* file = fopen(path.c_str(), "wb");
    FUZZ_CHECK(file != nullptr);
    FUZZ_CHECK(size == 0 || fwrite(data, 1, size, file) == size);
    FUZZ_CHECK(fclose(file) == 0);
    return path;
}

inline std::vector<u8> ReadFile(const std::string& path) {
    std::vector<u8> bytes;
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return bytes;
    }
    u8 buffer[4096];
    size_t got = 0;
    while ((got = fread(buffer, 1, sizeof(buffer), file)) > 0) {
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    fclose(file);
    return bytes;
}

// The front end prints and may ask questions: its output goes nowhere and
// its questions find no one to answer them.
inline void QuietConsole() {
    FUZZ_CHECK(freopen("/dev/null", "w", stdout) != nullptr);
    FUZZ_CHECK(freopen("/dev/null", "r", stdin) != nullptr);
}

inline std::vector<u16> WordsOf(const u8* bytes, size_t size) {
    std::vector<u16> words(size / 2);
    for (size_t i = 0; i < words.size(); i++) {
        words[i] = static_cast<u16>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    }
    return words;
}

}  // namespace fuzzport
