// EEPROM word access on the adapter or an image, manageability CRCs and
// checksums, and the size probe.
#include "oxaeeprom.h"

#include "device_i.h"
#include "oxacodes.h"
#include "oxadebug.h"

namespace {

constexpr u8 CrcByte(u32 value) {
    for (int bit = 0; bit < 8; bit++) {
        value = (value & 0x80) != 0 ? ((value << 1) ^ 0x07) : (value << 1);
    }
    return static_cast<u8>(value);
}

struct CrcTable {
    u8 bytes[256];
};

constexpr CrcTable MakeCrcTable() {
    CrcTable t = {};
    for (u32 i = 0; i < 256; i++) {
        t.bytes[i] = CrcByte(i);
    }
    return t;
}

constexpr CrcTable Global_CrcTableData = MakeCrcTable();
static_assert(Global_CrcTableData.bytes[1] == 0x07 && Global_CrcTableData.bytes[0x80] == 0x89,
              "CRC-8 table of x^8 + x^2 + x + 1");

u16 Swap16(u16 value) {
    return static_cast<u16>(value << 8 | value >> 8);
}

// The words a routine may use: the image's length, else the EEPROM's size.
u32 _OxaEepromLength(OXA_ADAPTER_HANDLE adapter, const u16* image, u32 imageWords) {
    if (image != NULL) {
        return imageWords;
    }
    u32 words = 0;
    OxaGetEepromSize(adapter, &words);
    return words;
}

// A word whose read result is not looked at: a failed read counts as 0.
u16 _OxaReadWordOrZero(OXA_ADAPTER_HANDLE adapter, u32 index, u16* image, u32 imageWords) {
    u16 value = 0;
    _OxaReadEepromBuffer16(adapter, index, image, imageWords, &value);
    return value;
}

}  // namespace

const u8 Global_CrcTable[256] = {
#define OXA_CRC_ROW(i)                                                                                        \
    Global_CrcTableData.bytes[i], Global_CrcTableData.bytes[i + 1], Global_CrcTableData.bytes[i + 2],         \
        Global_CrcTableData.bytes[i + 3], Global_CrcTableData.bytes[i + 4], Global_CrcTableData.bytes[i + 5], \
        Global_CrcTableData.bytes[i + 6], Global_CrcTableData.bytes[i + 7]
#define OXA_CRC_ROWS8(i) OXA_CRC_ROW(i), OXA_CRC_ROW(i + 8), OXA_CRC_ROW(i + 16), OXA_CRC_ROW(i + 24)
    OXA_CRC_ROWS8(0),   OXA_CRC_ROWS8(32),  OXA_CRC_ROWS8(64),  OXA_CRC_ROWS8(96),
    OXA_CRC_ROWS8(128), OXA_CRC_ROWS8(160), OXA_CRC_ROWS8(192), OXA_CRC_ROWS8(224),
#undef OXA_CRC_ROWS8
#undef OXA_CRC_ROW
};

// ---- Word access ----

OXA_STATUS _OxaReadEepromBuffer16(OXA_ADAPTER_HANDLE adapter, u32 index, u16* image, u32 imageWords, u16* value) {
    if (image == NULL) {
        return OxaReadEeprom16(adapter, index, value);
    }
    if (value == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    if (index >= imageWords) {
        return OXA_STATUS_EEPROM_INDEX();
    }
    *value = image[index];
    return OXA_SUCCESS;
}

OXA_STATUS _OxaWriteEepromBuffer16(OXA_ADAPTER_HANDLE adapter, u32 index, u16* image, u32 imageWords, u16 value) {
    if (image == NULL) {
        return OxaWriteEeprom16(adapter, index, value);
    }
    if (index >= imageWords) {
        return OXA_STATUS_EEPROM_INDEX();
    }
    image[index] = value;
    return OXA_SUCCESS;
}

// ---- ASF1 ----

#define OXA_ASF1_BYTES 367
#define OXA_ASF1_MINIMUM_WORDS 256

OXA_STATUS _OxaCalculateEepromAsf1Crc(OXA_ADAPTER_HANDLE adapter, u16* image, u32 imageWords, u32 start, u8* crc) {
    if (crc == NULL || _OxaEepromLength(adapter, image, imageWords) < OXA_ASF1_MINIMUM_WORDS) {
        return OXA_INVALID_PARAMETER;
    }
    u8 value = 0;
    for (u32 offset = start; offset < start + OXA_ASF1_BYTES; offset += 2) {
        const u16 word = _OxaReadWordOrZero(adapter, offset / 2, image, imageWords);
        value = Global_CrcTable[value ^ (word & 0xFF)];
        // The high byte of the last word is the CRC itself.
        if (offset != start + OXA_ASF1_BYTES - 1) {
            value = Global_CrcTable[value ^ (word >> 8)];
        }
    }
    *crc = value;
    return OXA_SUCCESS;
}

OXA_STATUS _OxaEvaluateEepromAsf1Crc(OXA_ADAPTER_HANDLE adapter, u16* image, u32 imageWords, u16 crcWord, u32 start,
                                     u8 update) {
    u16 word = 0;
    OXA_STATUS status = _OxaReadEepromBuffer16(adapter, crcWord, image, imageWords, &word);
    if (status != OXA_SUCCESS) {
        return status;
    }
    u8 crc = 0;
    status = _OxaCalculateEepromAsf1Crc(adapter, image, imageWords, start, &crc);
    if (status != OXA_SUCCESS) {
        return status;
    }
    if (update == 1) {
        return _OxaWriteEepromBuffer16(adapter, crcWord, image, imageWords, static_cast<u16>((word & 0xFF) | crc << 8));
    }
    return (word >> 8) == crc ? OXA_SUCCESS : OXA_STATUS_ASF2_CHECKSUM();
}

// ---- ASF2 CRC and sideband CRC ----

#define OXA_ASF2_MINIMUM_WORDS 511

// The block start held by a pointer word: read from the EEPROM (or image)
// when the pointer lies in it, else from the flash behind it.
static OXA_STATUS _OxaReadBlockPointer(OXA_ADAPTER_HANDLE adapter, u16* image, u32 imageWords, u16 pointerWord,
                                       u32 length, u16* blockStart) {
    u32 eepromWords = 0;
    OxaGetEepromSize(adapter, &eepromWords);
    if (pointerWord < eepromWords) {
        return _OxaReadEepromBuffer16(adapter, pointerWord, image, imageWords, blockStart) == OXA_SUCCESS
                   ? OXA_SUCCESS
                   : OXA_STATUS_MANAGEABILITY_CRC();
    }
    u32 flashBytes = 0;
    OxaGetFlashSize(adapter, &flashBytes);
    if (pointerWord >= flashBytes) {
        return OXA_INVALID_PARAMETER;
    }
    if (OxaReadFlash16(adapter, 2u * pointerWord, blockStart) != OXA_SUCCESS) {
        return OXA_STATUS_MANAGEABILITY_CRC();
    }
    if (*blockStart >= length) {
        *blockStart = 0;  // a pointer out of the NVM names no block
    }
    return OXA_SUCCESS;
}

static BOOLEAN _OxaIsBlockStart(u16 p) {
    return p != 0 && p != 0xFFFF;
}

OXA_STATUS _OxaCalculateEepromAsf2Crc(OXA_ADAPTER_HANDLE adapter, u16* image, u32 imageWords, u16 pointerWord, u8* crc,
                                      u16* blockStart) {
    const u32 length = _OxaEepromLength(adapter, image, imageWords);
    if (crc == NULL || blockStart == NULL || length < OXA_ASF2_MINIMUM_WORDS) {
        return OXA_INVALID_PARAMETER;
    }
    u16 p = 0;
    const OXA_STATUS status = _OxaReadBlockPointer(adapter, image, imageWords, pointerWord, length, &p);
    if (status != OXA_SUCCESS) {
        return status;
    }
    *blockStart = p;
    *crc = 0;
    if (!_OxaIsBlockStart(p)) {
        return OXA_SUCCESS;
    }
    u16 head = 0;
    if (_OxaReadEepromBuffer16(adapter, p, image, imageWords, &head) != OXA_SUCCESS) {
        return OXA_STATUS_MANAGEABILITY_CRC();
    }
    u8 value = 0;
    const u32 words = head & 0xFF;
    for (u32 i = 0; i < words; i++) {
        const u16 word = i == 0 ? head : _OxaReadWordOrZero(adapter, p + i, image, imageWords);
        value = Global_CrcTable[value ^ (word & 0xFF)];
        // The first word's high byte is the CRC: it counts as 0.
        value = Global_CrcTable[value ^ (i == 0 ? 0 : word >> 8)];
    }
    *crc = value;
    return OXA_SUCCESS;
}

OXA_STATUS _OxaCalculateEepromSidebandCrc(OXA_ADAPTER_HANDLE adapter, u16* image, u32 imageWords, u16 pointerWord,
                                          u8* crc, u16* blockStart) {
    const u32 length = _OxaEepromLength(adapter, image, imageWords);
    if (crc == NULL || blockStart == NULL || length < OXA_ASF2_MINIMUM_WORDS) {
        return OXA_INVALID_PARAMETER;
    }
    u16 p = 0;
    if (_OxaReadEepromBuffer16(adapter, pointerWord, image, imageWords, &p) != OXA_SUCCESS) {
        return OXA_STATUS_MANAGEABILITY_CRC();
    }
    *blockStart = p;
    *crc = 0;
    if (!_OxaIsBlockStart(p)) {
        return OXA_SUCCESS;
    }
    u16 words = 0;
    if (_OxaReadEepromBuffer16(adapter, p, image, imageWords, &words) != OXA_SUCCESS) {
        return OXA_STATUS_MANAGEABILITY_CRC();
    }
    u8 value = 0;
    for (u32 i = 0; i < words; i++) {
        const u16 word = _OxaReadWordOrZero(adapter, p + 2u + i, image, imageWords);
        value = Global_CrcTable[value ^ (word & 0xFF)];
        value = Global_CrcTable[value ^ (word >> 8)];
    }
    *crc = value;
    return OXA_SUCCESS;
}

// The evaluation both CRC blocks share: crcOffset is the word after p that
// holds the CRC (0: the high byte of word p; 1: all of word p + 1).
static OXA_STATUS _OxaEvaluateBlockCrc(OXA_ADAPTER_HANDLE adapter, u16* image, u32 imageWords, u8 crc, u16 p,
                                       u32 crcOffset, u8 update) {
    if (p == 0) {
        return OXA_SUCCESS;
    }
    if (p == 0xFFFF) {
        return OXA_STATUS_EEPROM_READ();
    }
    const u32 index = p + crcOffset;
    u16 word = 0;
    if (_OxaReadEepromBuffer16(adapter, index, image, imageWords, &word) != OXA_SUCCESS) {
        return OXA_STATUS_EEPROM_READ();
    }
    const u16 expected = crcOffset == 0 ? static_cast<u16>((word & 0xFF) | crc << 8) : crc;
    if (update == 1) {
        return _OxaWriteEepromBuffer16(adapter, index, image, imageWords, expected) == OXA_SUCCESS
                   ? OXA_SUCCESS
                   : OXA_STATUS_EEPROM_WRITE_FAILURE();
    }
    return word == expected ? OXA_SUCCESS : OXA_STATUS_MANAGEABILITY_CRC2();
}

OXA_STATUS _OxaEvaluateEepromAsf2Crc(OXA_ADAPTER_HANDLE adapter, u16* image, u32 imageWords, u16 pointerWord,
                                     u8 update) {
    u8 crc = 0;
    u16 p = 0;
    if (_OxaCalculateEepromAsf2Crc(adapter, image, imageWords, pointerWord, &crc, &p) != OXA_SUCCESS) {
        return OXA_STATUS_MANAGEABILITY_CRC();
    }
    return _OxaEvaluateBlockCrc(adapter, image, imageWords, crc, p, 0, update);
}

OXA_STATUS _OxaEvaluateEepromSidebandCrc(OXA_ADAPTER_HANDLE adapter, u16* image, u32 imageWords, u16 pointerWord,
                                         u8 update) {
    u8 crc = 0;
    u16 p = 0;
    if (_OxaCalculateEepromSidebandCrc(adapter, image, imageWords, pointerWord, &crc, &p) != OXA_SUCCESS) {
        return OXA_STATUS_MANAGEABILITY_CRC();
    }
    return _OxaEvaluateBlockCrc(adapter, image, imageWords, crc, p, 1, update);
}

// ---- ASF2 checksum ----

#define OXA_ASF2_CHECKSUM_MINIMUM_WORDS 496
#define OXA_ASF2_POINTER_WORD 0xF8
#define OXA_ASF2_FIXED_FIRST 0x100
#define OXA_ASF2_FIXED_LAST 0x190
#define OXA_ASF2_AREA_WORDS 92

OXA_STATUS _OxaCalculateEepromAsf2Checksum(OXA_ADAPTER_HANDLE adapter, u16* image, u32 imageWords, u16 areaStart,
                                           u16* checksum) {
    if (checksum == NULL || _OxaEepromLength(adapter, image, imageWords) < OXA_ASF2_CHECKSUM_MINIMUM_WORDS) {
        return OXA_INVALID_PARAMETER;
    }
    u16 sum = 0;
    for (u32 i = OXA_ASF2_FIXED_FIRST; i <= OXA_ASF2_FIXED_LAST; i++) {
        sum = static_cast<u16>(sum + Swap16(_OxaReadWordOrZero(adapter, i, image, imageWords)));
    }
    for (u32 i = areaStart; i < static_cast<u32>(areaStart) + OXA_ASF2_AREA_WORDS; i++) {
        sum = static_cast<u16>(sum + Swap16(_OxaReadWordOrZero(adapter, i, image, imageWords)));
    }
    *checksum = static_cast<u16>(0x10000u - sum);
    return OXA_SUCCESS;
}

OXA_STATUS _OxaEvaluateEepromAsf2Checksum(OXA_ADAPTER_HANDLE adapter, u16* image, u32 imageWords, u32, u32, u8 update) {
    u16 pointer = 0;
    if (_OxaReadEepromBuffer16(adapter, OXA_ASF2_POINTER_WORD, image, imageWords, &pointer) != OXA_SUCCESS ||
        pointer == 0xFFFF) {
        return OXA_STATUS_EEPROM_READ();
    }
    if (pointer == 0) {
        return OXA_SUCCESS;
    }
    const u16 p = Swap16(pointer);
    if (_OxaEepromLength(adapter, image, imageWords) < static_cast<u32>(p) + OXA_ASF2_AREA_WORDS) {
        return OXA_STATUS_EEPROM_INDEX();
    }
    u16 checksum = 0;
    if (_OxaCalculateEepromAsf2Checksum(adapter, image, imageWords, p, &checksum) != OXA_SUCCESS) {
        return OXA_STATUS_MANAGEABILITY_CRC();
    }
    const u32 index = static_cast<u32>(p) + OXA_ASF2_AREA_WORDS;
    if (update == 1) {
        return _OxaWriteEepromBuffer16(adapter, index, image, imageWords, Swap16(checksum));
    }
    u16 stored = 0;
    const OXA_STATUS status = _OxaReadEepromBuffer16(adapter, index, image, imageWords, &stored);
    if (status != OXA_SUCCESS) {
        return status;
    }
    return stored == Swap16(checksum) ? OXA_SUCCESS : OXA_STATUS_ASF2_CRC();
}

// ---- Size probe ----

#define OXA_EEPROM_PROBE_FIRST 16384
#define OXA_EEPROM_PROBE_CANDIDATES 8
#define OXA_EEPROM_PROBE_SMALLEST 32
#define OXA_EEPROM_PROBE_MARKER 0xA5A5
#define OXA_EEPROM_PROBE_SECOND_MARKER 0x5A5A

void _OxaGenericDetectEepromSize(OXA_ADAPTER_STRUCTURE* adapter, u32* words) {
    OxaMaskedDebugPrint(OXA_DEBUG_SDK_FUNCTION | OXA_DEBUG_EEPROM | OXA_DEBUG_INITIALIZATION,
                        "Entering _OxaGenericDetectEepromSize\n");
    if (adapter == NULL) {
        return;
    }
    u32 candidate = OXA_EEPROM_PROBE_FIRST;
    for (u32 n = 0; n < OXA_EEPROM_PROBE_CANDIDATES; n++) {
        OxaMaskedDebugPrint(OXA_DEBUG_EEPROM, "Testing for a %d word EEPROM\n", static_cast<int>(candidate));
        // The module's bound check must let the last word of the candidate through.
        adapter->EepromInfo.Size = candidate;
        // What the probed words held before the marker: a word that already
        // held it proves no aliasing by reading it.
        BOOLEAN heldMarker[OXA_EEPROM_PROBE_CANDIDATES + 2] = {};
        u32 slot = 0;
        for (u32 s = candidate; s >= OXA_EEPROM_PROBE_SMALLEST; s /= 2, slot++) {
            u16 value = 0;
            OxaReadEeprom16(adapter, s - 1, &value);
            heldMarker[slot] = value == OXA_EEPROM_PROBE_MARKER;
        }
        u16 kept = 0;
        OxaReadEeprom16(adapter, candidate - 1, &kept);
        OxaWriteEeprom16(adapter, candidate - 1, OXA_EEPROM_PROBE_MARKER);
        slot = 0;
        for (u32 s = candidate; s >= OXA_EEPROM_PROBE_SMALLEST; s /= 2, slot++) {
            u16 value = 0;
            OxaReadEeprom16(adapter, s - 1, &value);
            BOOLEAN follows = value == OXA_EEPROM_PROBE_MARKER;
            if (follows && s != candidate && heldMarker[slot]) {
                // Ambiguous: a second, different value tells an alias of
                // the probed word from a word that holds the pattern.
                OxaWriteEeprom16(adapter, candidate - 1, OXA_EEPROM_PROBE_SECOND_MARKER);
                OxaReadEeprom16(adapter, s - 1, &value);
                follows = value == OXA_EEPROM_PROBE_SECOND_MARKER;
                OxaWriteEeprom16(adapter, candidate - 1, OXA_EEPROM_PROBE_MARKER);
            }
            if (!follows) {
                // The marker no longer shows below s: the part has 2 s words.
                adapter->EepromInfo.Size = 2 * s;
                OxaMaskedDebugPrint(OXA_DEBUG_EEPROM, "Size is %d word\n", static_cast<int>(2 * s));
                break;
            }
        }
        // The probed word is the part's last word (its alias when the part
        // is smaller): it gets back what it held.
        OxaWriteEeprom16(adapter, adapter->EepromInfo.Size - 1, kept);
        if (candidate >= adapter->EepromInfo.Size) {
            break;
        }
        candidate /= 2;
    }
    if (words != NULL) {
        *words = adapter->EepromInfo.Size;
    }
}
