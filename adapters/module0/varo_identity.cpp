// The EEPROM words that identify a gigabit port: the LAN port number that
// selects per-port words, the MAC address and the alternate MAC address,
// the EEPROM version text and the part number; and the manageability CRCs
// that the firmware checks, recomputed whenever the EEPROM changes.
#include "adapters/module0/varo_i.h"

#include "access/src/device_i.h"
#include "access/src/oxacodes.h"
#include "access/src/oxaeeprom.h"
#include "shared/lumo/lumo_api.h"

#include <cstdio>

#define OXA_VARO_PORT_SWAP_WORD 0x21u
#define OXA_VARO_PORT_SWAP 0x1000u  // word 0x21 bit 12: ports 0 and 1 trade places
#define OXA_VARO_MAC_SELECT_PORT 0u
#define OXA_VARO_MAC_SELECT_ALTERNATE 2u
#define OXA_VARO_VERSION_TEXT 10u  // characters of the version text with its terminator

// ---- LAN port ----

u32 _OxaVaroGetLanPort(OXA_ADAPTER_HANDLE adapter) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return 0;
    }
    const u32 type = OXA_VARO_TYPE(adapter);
    u32 port = type > 63 ? (_OxaVaroRead(adapter, LUMO_STATUS) >> 2) & 0x3u : OXA_LOCATION_FUNCTION(adapter->Location);
    if (type == OXA_VARO_MAC_ZQJ || (type >= 60 && type <= 63)) {
        u16 word = 0;
        if (OxaReadEeprom16(adapter, OXA_VARO_PORT_SWAP_WORD, &word) == OXA_SUCCESS && (word & OXA_VARO_PORT_SWAP)) {
            port = port == 0 ? 1u : 0u;
        }
    }
    return port;
}

// ---- MAC addresses ----

// The first of the three words of the address a selector names; code
// 0x2026 when the MAC type has no such address.
static OXA_STATUS _OxaVaroMacAddressWord(OXA_ADAPTER_HANDLE adapter, u32 selector, u32 port, u32* word) {
    const u32 type = OXA_VARO_TYPE(adapter);
    if (selector == OXA_VARO_MAC_SELECT_PORT) {
        *word = 0;
        return OXA_SUCCESS;
    }
    if (selector != OXA_VARO_MAC_SELECT_ALTERNATE) {
        return OXA_STATUS_FEATURE_UNSUPPORTED();
    }
    switch (type) {
    case OXA_VARO_MAC_ZQJ:
    case OXA_VARO_MAC_ZQWLAN:
        *word = port == 1 ? 0x52u : 0x42u;
        return OXA_SUCCESS;
    case OXA_VARO_MAC_ZQB:
        *word = 0x9Bu;
        return OXA_SUCCESS;
    case OXA_VARO_MAC_ZQL:
        *word = 0x80u;
        return OXA_SUCCESS;
    case OXA_VARO_MAC_ZQP: {
        // The port's block starts where its pointer word says.
        u16 block = 0;
        const OXA_STATUS status = OxaReadEeprom16(adapter, port == 1 ? 0x59u : 0x56u, &block);
        *word = static_cast<u32>(block) + 9u;
        return status;
    }
    default:
        return OXA_STATUS_FEATURE_UNSUPPORTED();
    }
}

static OXA_STATUS _OxaVaroReadAddressWords(OXA_ADAPTER_HANDLE adapter, u32 first, u8* address) {
    OXA_STATUS status = OXA_SUCCESS;
    for (u32 i = 0; i < 3; i++) {
        u16 value = 0;
        status = OxaReadEeprom16(adapter, first + i, &value);
        address[2 * i] = static_cast<u8>(value);
        address[2 * i + 1] = static_cast<u8>(value >> 8);
    }
    return status;
}

static OXA_STATUS _OxaVaroWriteAddressWords(OXA_ADAPTER_HANDLE adapter, u32 first, const u8* address) {
    OXA_STATUS status = OXA_SUCCESS;
    for (u32 i = 0; i < 3; i++) {
        status = OxaWriteEeprom16(adapter, first + i,
                                  static_cast<u16>(address[2 * i] | static_cast<u16>(address[2 * i + 1]) << 8));
    }
    return status;
}

// A station address request needs a valid handle and a buffer.
static OXA_STATUS _OxaVaroCheckAddressBuffer(OXA_ADAPTER_HANDLE adapter, const u8* address) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    if (address == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    return OXA_SUCCESS;
}

// The second port shares the first one's address words; its address is
// the first one's with bit 0 of the last byte inverted.
OXA_STATUS _OxaVaroReadMacAddressFromEeprom(OXA_ADAPTER_HANDLE adapter, u32 selector, u8* address) {
    OXA_STATUS status = _OxaVaroCheckAddressBuffer(adapter, address);
    if (status != OXA_SUCCESS) {
        return status;
    }
    const u32 port = _OxaVaroGetLanPort(adapter);
    u32 first = 0;
    status = _OxaVaroMacAddressWord(adapter, selector, port, &first);
    if (status != OXA_SUCCESS) {
        return status;
    }
    status = _OxaVaroReadAddressWords(adapter, first, address);
    if (selector == OXA_VARO_MAC_SELECT_PORT && port == 1) {
        address[5] ^= 0x01;
    }
    return status;
}

OXA_STATUS _OxaVaroWriteMacAddressToEeprom(OXA_ADAPTER_HANDLE adapter, u32 selector, const u8* address) {
    OXA_STATUS status = _OxaVaroCheckAddressBuffer(adapter, address);
    if (status != OXA_SUCCESS) {
        return status;
    }
    const u32 port = _OxaVaroGetLanPort(adapter);
    u32 first = 0;
    status = _OxaVaroMacAddressWord(adapter, selector, port, &first);
    if (status != OXA_SUCCESS) {
        return status;
    }
    u8 stored[6];
    for (u32 i = 0; i < 6; i++) {
        stored[i] = address[i];
    }
    if (selector == OXA_VARO_MAC_SELECT_PORT && port == 1) {
        stored[5] ^= 0x01;
    }
    return _OxaVaroWriteAddressWords(adapter, first, stored);
}

// Above MAC type 63 every port has its own section.
static u32 _OxaZquPortSection(u32 port) {
    static const u32 sections[4] = {0x000, 0x080, 0x0C0, 0x100};
    return sections[port & 0x3u];
}

// A station address request above MAC type 63: a valid handle, a buffer,
// and only the port's own address.
static OXA_STATUS _OxaZquCheckAddressRequest(OXA_ADAPTER_HANDLE adapter, u32 selector, const u8* address) {
    const OXA_STATUS status = _OxaVaroCheckAddressBuffer(adapter, address);
    if (status != OXA_SUCCESS) {
        return status;
    }
    if (selector != OXA_VARO_MAC_SELECT_PORT) {
        return OXA_STATUS_FEATURE_UNSUPPORTED();
    }
    return OXA_SUCCESS;
}

OXA_STATUS _OxaZquReadMacAddressFromEeprom(OXA_ADAPTER_HANDLE adapter, u32 selector, u8* address) {
    const OXA_STATUS status = _OxaZquCheckAddressRequest(adapter, selector, address);
    if (status != OXA_SUCCESS) {
        return status;
    }
    return _OxaVaroReadAddressWords(adapter, _OxaZquPortSection(_OxaVaroGetLanPort(adapter)), address);
}

OXA_STATUS _OxaZquWriteMacAddressToEeprom(OXA_ADAPTER_HANDLE adapter, u32 selector, const u8* address) {
    const OXA_STATUS status = _OxaZquCheckAddressRequest(adapter, selector, address);
    if (status != OXA_SUCCESS) {
        return status;
    }
    return _OxaVaroWriteAddressWords(adapter, _OxaZquPortSection(_OxaVaroGetLanPort(adapter)), address);
}

// ---- Version and part number ----

OXA_STATUS _OxaVaroGetEepromVersion(OXA_ADAPTER_HANDLE adapter, char* text) {
    if (adapter == NULL || text == NULL || !_OxaIsHandleValidFunc(adapter)) {
        return OXA_INVALID_PARAMETER;
    }
    static const u32 versionWords[4] = {3, 8, 9, 5};
    u16 word[4] = {0, 0, 0, 0};
    for (u32 i = 0; i < 4; i++) {
        const OXA_STATUS status = OxaReadEeprom16(adapter, versionWords[i], &word[i]);
        if (status != OXA_SUCCESS) {
            return status;
        }
    }
    const u16 w3 = word[0];
    const u16 w8 = word[1];
    const u16 w9 = word[2];
    const u16 w5 = word[3];
    const u32 type = OXA_VARO_TYPE(adapter);
    if (type >= 1 && type <= 10) {
        return OXA_STATUS_NOT_IMPLEMENTED();
    }
    if (type >= 11 && type <= 49) {
        if ((w3 & 0x0800u) == 0) {
            snprintf(text, OXA_VARO_VERSION_TEXT, "%04x%04x", w8, w9);
            return OXA_SUCCESS;
        }
        if (!(w8 == 0xFFFF && w9 == 0xFFFF)) {
            snprintf(text, OXA_VARO_VERSION_TEXT, "%d.%d.%d", w8 >> 12, (w8 >> 4) & 0xFF, w8 & 0xF);
            return OXA_SUCCESS;
        }
    }
    if (w5 != 0xFFFF) {
        snprintf(text, OXA_VARO_VERSION_TEXT, "%d.%d", (w5 >> 12) & 0x7, (w5 >> 4) & 0xFF);
        return OXA_SUCCESS;
    }
    return OXA_STATUS_NOT_IMPLEMENTED();
}

OXA_STATUS _OxaVaroReadPartNumberString(OXA_ADAPTER_HANDLE adapter, char* buffer, u32* size) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    if (size == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    const s32 result = lumo_read_pba_string(OXA_VARO_HW(adapter), reinterpret_cast<u8*>(buffer), *size);
    switch (result) {
    case LUMO_SUCCESS:
        return OXA_SUCCESS;
    case LUMO_NOT_IMPLEMENTED:
        return OXA_STATUS_NOT_IMPLEMENTED();
    case LUMO_ERR_BUFFER_TOO_SMALL:
        *size = 11;
        return OXA_STATUS_NOT_ENOUGH_SPACE();
    default:
        return OXA_STATUS_EEPROM_READ();
    }
}

// ---- Manageability CRCs ----

u32 _OxaVaroGetAsfEepromSupport(OXA_ADAPTER_HANDLE adapter) {
    switch (OXA_VARO_TYPE(adapter)) {
    case OXA_VARO_MAC_ZQA:
    case OXA_VARO_MAC_ZQFG:
    case OXA_VARO_MAC_ZQL:
    case OXA_VARO_MAC_ZQM:
        return 1;
    case OXA_VARO_MAC_ZQB:
    case OXA_VARO_MAC_ZQH:
    case OXA_VARO_MAC_ZQJ:
    case OXA_VARO_MAC_ZQWLAN:
    case OXA_VARO_MAC_ZQN:
    case OXA_VARO_MAC_ZQP:
        return 2;
    default:
        return 0;
    }
}

// One step of a CRC sequence. The pointer-based steps name a word; the
// ASF1 steps a CRC word and the byte the covered area starts at.
enum _OXA_VARO_CRC_KIND { OXA_VARO_CRC_ASF1, OXA_VARO_CRC_ASF2, OXA_VARO_CRC_ASF2_CHECKSUM, OXA_VARO_CRC_SIDEBAND };

struct _OXA_VARO_CRC_CONTEXT {
    OXA_ADAPTER_HANDLE Adapter;
    u16* Image;
    u32 ImageWords;
    u8 Update;
    OXA_STATUS Status;  // the first failure ends the sequence
};

static void _OxaVaroCrcStep(_OXA_VARO_CRC_CONTEXT* c, _OXA_VARO_CRC_KIND kind, u32 word, u32 start) {
    if (c->Status != OXA_SUCCESS) {
        return;
    }
    switch (kind) {
    case OXA_VARO_CRC_ASF1:
        c->Status =
            _OxaEvaluateEepromAsf1Crc(c->Adapter, c->Image, c->ImageWords, static_cast<u16>(word), start, c->Update);
        break;
    case OXA_VARO_CRC_ASF2:
        c->Status = _OxaEvaluateEepromAsf2Crc(c->Adapter, c->Image, c->ImageWords, static_cast<u16>(word), c->Update);
        break;
    case OXA_VARO_CRC_ASF2_CHECKSUM:
        c->Status = _OxaEvaluateEepromAsf2Checksum(c->Adapter, c->Image, c->ImageWords, 0, 0, c->Update);
        break;
    case OXA_VARO_CRC_SIDEBAND:
        c->Status =
            _OxaEvaluateEepromSidebandCrc(c->Adapter, c->Image, c->ImageWords, static_cast<u16>(word), c->Update);
        break;
    }
}

static u16 _OxaVaroCrcRead(_OXA_VARO_CRC_CONTEXT* c, u32 word) {
    u16 value = 0;
    if (c->Status == OXA_SUCCESS) {
        c->Status = _OxaReadEepromBuffer16(c->Adapter, word, c->Image, c->ImageWords, &value);
    }
    return value;
}

// Bits 10-8 of the mode word: 010 selects the larger set of areas.
static BOOLEAN _OxaVaroIsFullManageability(u16 mode) {
    return ((mode >> 8) & 0x7u) == 0x2u;
}

// The ASF1 area some layouts keep behind a pointer word: 367 bytes from
// word p, the CRC in the high byte of word p + 0xB7.
static void _OxaVaroPointedAsf1(_OXA_VARO_CRC_CONTEXT* c, u32 pointerWord) {
    const u16 p = _OxaVaroCrcRead(c, pointerWord);
    if (c->Status == OXA_SUCCESS && p != 0) {
        _OxaVaroCrcStep(c, OXA_VARO_CRC_ASF1, static_cast<u32>(p) + 0xB7u, 2u * p);
    }
}

OXA_STATUS _OxaVaroEvaluateManageabilityCrcs(OXA_ADAPTER_HANDLE adapter, u16* image, u32 imageWords, u8 update) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    _OXA_VARO_CRC_CONTEXT c = {adapter, image, imageWords, update, OXA_SUCCESS};
    const u32 type = OXA_VARO_TYPE(adapter);
    switch (type) {
    case OXA_VARO_MAC_ZQA:
    case OXA_VARO_MAC_ZQFG:
        _OxaVaroCrcStep(&c, OXA_VARO_CRC_ASF1, 0xF7, 0x80);
        break;
    case OXA_VARO_MAC_ZQB:
    case OXA_VARO_MAC_ZQH:
        _OxaVaroCrcStep(&c, OXA_VARO_CRC_ASF1, 0xF7, 0x80);
        _OxaVaroCrcStep(&c, OXA_VARO_CRC_ASF2_CHECKSUM, 0, 0);
        break;
    case OXA_VARO_MAC_ZQJ: {
        const u16 mode = _OxaVaroCrcRead(&c, 0x13);
        _OxaVaroCrcStep(&c, OXA_VARO_CRC_ASF1, 0xF7, 0x80);
        _OxaVaroCrcStep(&c, OXA_VARO_CRC_ASF2, 0xFA, 0);
        _OxaVaroCrcStep(&c, OXA_VARO_CRC_ASF2, 0xFB, 0);
        if (_OxaVaroIsFullManageability(mode)) {
            _OxaVaroCrcStep(&c, OXA_VARO_CRC_ASF2, 0xFC, 0);
            _OxaVaroCrcStep(&c, OXA_VARO_CRC_ASF2, 0xFD, 0);
        }
        break;
    }
    case OXA_VARO_MAC_ZQL: {
        const u16 layout = _OxaVaroCrcRead(&c, 0x10);
        if (layout & 0x1u) {
            _OxaVaroCrcStep(&c, OXA_VARO_CRC_ASF1, 0x137, 0x100);
        } else {
            _OxaVaroCrcStep(&c, OXA_VARO_CRC_ASF1, 0xF7, 0x80);
        }
        break;
    }
    case OXA_VARO_MAC_ZQWLAN: {
        const u16 mode = _OxaVaroCrcRead(&c, 0x13);
        const BOOLEAN full = _OxaVaroIsFullManageability(mode);
        if (c.Status == OXA_SUCCESS && !full) {
            _OxaVaroPointedAsf1(&c, 0x44);
        }
        _OxaVaroCrcStep(&c, OXA_VARO_CRC_ASF2, 0x45, 0);
        if (full) {
            static const u32 more[] = {0x48, 0x44, 0x40, 0x46, 0x47};
            for (u32 word : more) {
                _OxaVaroCrcStep(&c, OXA_VARO_CRC_ASF2, word, 0);
            }
        }
        break;
    }
    case OXA_VARO_MAC_ZQN:
    case 61:
    case OXA_VARO_MAC_ZQP:
    case OXA_VARO_MAC_ZQP_VF: {
        const u16 mode = _OxaVaroCrcRead(&c, 0x54);
        const BOOLEAN full = _OxaVaroIsFullManageability(mode);
        if (c.Status == OXA_SUCCESS && !full) {
            _OxaVaroPointedAsf1(&c, 0x56);
        }
        _OxaVaroCrcStep(&c, OXA_VARO_CRC_ASF2, 0x50, 0);
        _OxaVaroCrcStep(&c, OXA_VARO_CRC_ASF2, 0x57, 0);
        if (full) {
            static const u32 more[] = {0x56, 0x58, 0x59, 0x5B};
            for (u32 word : more) {
                _OxaVaroCrcStep(&c, OXA_VARO_CRC_ASF2, word, 0);
            }
        }
        break;
    }
    case OXA_VARO_MAC_ZQU: {
        const u16 mode = _OxaVaroCrcRead(&c, 0x54);
        if (c.Status == OXA_SUCCESS && _OxaVaroIsFullManageability(mode)) {
            // The common block, then each LAN port's block (pointer at offset 0x11 of its section).
            static const u32 blocks[] = {0x57, 0x11, 0x91, 0xD1, 0x111};
            for (u32 word : blocks) {
                _OxaVaroCrcStep(&c, OXA_VARO_CRC_SIDEBAND, word, 0);
            }
        }
        break;
    }
    case OXA_VARO_MAC_ZQX: {
        const u16 p = _OxaVaroCrcRead(&c, 0x51);
        if (c.Status != OXA_SUCCESS || p == 0xFFFF) {
            break;
        }
        _OxaVaroCrcStep(&c, OXA_VARO_CRC_ASF2, p + 3u, 0);
        _OxaVaroCrcStep(&c, OXA_VARO_CRC_ASF2, p + 7u, 0);
        _OxaVaroCrcStep(&c, OXA_VARO_CRC_ASF2, p + 11u, 0);
        const u16 q = _OxaVaroCrcRead(&c, p + 3u);
        const u16 mode = _OxaVaroCrcRead(&c, static_cast<u32>(q) + 1u);
        if (c.Status == OXA_SUCCESS && _OxaVaroIsFullManageability(mode)) {
            static const u32 more[] = {6, 5, 8, 13, 14};
            for (u32 offset : more) {
                _OxaVaroCrcStep(&c, OXA_VARO_CRC_ASF2, p + offset, 0);
            }
        }
        break;
    }
    default:
        break;
    }
    return c.Status;
}
