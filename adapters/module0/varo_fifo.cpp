// Module 0's access to the controller's packet buffer (the receive and
// transmit FIFOs) and descriptor caches, dword by dword, in the three ways
// the generations offer it: mapped into the register space (through a
// page register on the zqn), or through the indirect window of the zqp and
// of the zqu family; with the sizes and the ranges of the receive and
// transmit parts. Sizes are in bytes, ranges and indexes in dwords.
#include "adapters/module0/varo_i.h"

#include "access/src/device_i.h"
#include "access/src/hwbus_i.h"
#include "access/src/oxadebug.h"
#include "access/src/oxaos.h"

#define OXA_VARO_FIFO_WINDOW 0x10000u
#define OXA_VARO_FIFO_READ 0x40000000u
#define OXA_VARO_FIFO_WRITE 0x80000000u
#define OXA_VARO_FIFO_TX_REGION 0x80000u
#define OXA_VARO_FIFO_THIRD_REGION 0x100000u
#define OXA_VARO_RX_CACHE_WINDOW 0x6000u
#define OXA_VARO_TX_CACHE_WINDOW 0x7000u

// ---- Mapped packet buffer (types below 64 except 62) ----

u32 OxaVaroGetFifoSize(OXA_ADAPTER_HANDLE adapter) {
    const u32 pba = _OxaVaroRead(adapter, LUMO_PBA);
    u32 size = ((pba & 0x3FFu) + (pba >> 16)) * 1024;
    // The integrated LAN of shared MAC type 20 reports at most 22 KB.
    if (OXA_VARO_HW(adapter)->mac.type == lumo_vrb2lan && size > 22528) {
        size = 22528;
    }
    return size;
}

OXA_STATUS _OxaVaroGetFifoRange(OXA_ADAPTER_HANDLE adapter, u32 kind, u32* first, u32* end) {
    const u32 pba = _OxaVaroRead(adapter, LUMO_PBA);
    const u32 rx = (pba & 0x3FFu) * 1024;
    if (kind == 0) {
        *first = 0;
        *end = rx / 4;
    } else {
        *first = rx / 4;
        *end = (rx + (pba >> 16) * 1024) / 4;
    }
    return OXA_SUCCESS;
}

OXA_STATUS _OxaVaroWriteFifo32(OXA_ADAPTER_HANDLE adapter, u32 index, u32 value) {
    if (!_OxaIsHandleValidFunc(adapter) || index >= OxaGetFifoSize(adapter) / 4) {
        return OXA_INVALID_PARAMETER;
    }
    const u32 b = index * 4;
    if (OXA_VARO_TYPE(adapter) != OXA_VARO_MAC_ZQN) {
        return OxaWriteMacRegister32(adapter, OXA_VARO_FIFO_WINDOW + b, value);
    }
    // The page's 16-byte block is written whole: the other three dwords
    // go back as they were.
    _OxaVaroWrite(adapter, LUMO_FIFO_PAGE, b >> 12);
    const u32 block = b & 0xFF0u;
    u32 words[4];
    for (u32 i = 0; i < 4; i++) {
        words[i] = _OxaVaroRead(adapter, OXA_VARO_FIFO_WINDOW + block + 4 * i);
    }
    words[(b & 0xFu) / 4] = value;
    OXA_STATUS status = OXA_SUCCESS;
    for (u32 i = 0; i < 4; i++) {
        status = OxaWriteMacRegister32(adapter, OXA_VARO_FIFO_WINDOW + block + 4 * i, words[i]);
    }
    return status;
}

OXA_STATUS _OxaVaroReadFifo32(OXA_ADAPTER_HANDLE adapter, u32 index, u32* value) {
    if (!_OxaIsHandleValidFunc(adapter) || value == NULL || index >= OxaGetFifoSize(adapter) / 4) {
        return OXA_INVALID_PARAMETER;
    }
    const u32 b = index * 4;
    if (OXA_VARO_TYPE(adapter) == OXA_VARO_MAC_ZQN) {
        _OxaVaroWrite(adapter, LUMO_FIFO_PAGE, b >> 12);
        return OxaReadMacRegister32(adapter, OXA_VARO_FIFO_WINDOW + (b & 0xFFFu), value);
    }
    return OxaReadMacRegister32(adapter, OXA_VARO_FIFO_WINDOW + b, value);
}

// ---- The zqp's indirect window ----

// A size register's two fields, in bytes.
static u32 _OxaVelmarPair(OXA_ADAPTER_HANDLE adapter, u32 offset, u32 mask) {
    const u32 value = _OxaVaroRead(adapter, offset);
    return ((value & mask) + ((value >> 16) & mask)) * 1024;
}

static void _OxaVelmarSizes(OXA_ADAPTER_HANDLE adapter, u32* rx, u32* tx, u32* third) {
    *rx = _OxaVelmarPair(adapter, LUMO_RXPBS, 0x7Fu);
    *tx = _OxaVelmarPair(adapter, LUMO_TXPBS, 0x3Fu);
    *third = _OxaVelmarPair(adapter, LUMO_THIRD_PBS, 0x1Fu);
}

u32 _OxaVelmarGetFifoSize(OXA_ADAPTER_HANDLE adapter) {
    u32 rx = 0;
    u32 tx = 0;
    u32 third = 0;
    _OxaVelmarSizes(adapter, &rx, &tx, &third);
    return rx + tx + third;
}

OXA_STATUS _OxaVelmarGetFifoRange(OXA_ADAPTER_HANDLE adapter, u32 kind, u32* first, u32* end) {
    u32 rx = 0;
    u32 tx = 0;
    u32 third = 0;
    _OxaVelmarSizes(adapter, &rx, &tx, &third);
    if (kind == 0) {
        *first = 0;
        *end = rx / 4;
    } else if (kind == 2) {
        *first = (rx + tx) / 4;
        *end = (rx + tx + third) / 4;
    } else {
        *first = rx / 4;
        *end = (rx + tx) / 4;
    }
    return OXA_SUCCESS;
}

// The region and address of a byte offset of the zqp's buffer.
static void _OxaVelmarLocate(OXA_ADAPTER_HANDLE adapter, u32 b, u32* region, u32* address) {
    u32 rx = 0;
    u32 tx = 0;
    u32 third = 0;
    _OxaVelmarSizes(adapter, &rx, &tx, &third);
    if (b < rx) {
        *region = 0;
        *address = b & ~0xFu;
    } else if (b < rx + tx) {
        *region = OXA_VARO_FIFO_TX_REGION;
        *address = (b - rx) & ~0xFu;
    } else {
        *region = OXA_VARO_FIFO_THIRD_REGION;
        *address = b - rx - tx;
    }
}

OXA_STATUS _OxaVelmarWriteFifo32(OXA_ADAPTER_HANDLE adapter, u32 index, u32 value) {
    const u32 b = index * 4;
    if (index >= 0x40000000u || b >= _OxaVelmarGetFifoSize(adapter)) {
        return OXA_INVALID_PARAMETER;
    }
    u32 region = 0;
    u32 address = 0;
    _OxaVelmarLocate(adapter, b, &region, &address);
    _OxaVaroWrite(adapter, LUMO_FIFO_CONTROL, region | OXA_VARO_FIFO_READ | (address & 0xFFFFu));
    _OxaVaroWrite(adapter, LUMO_FIFO_DATA + 4 * (index & 3), value);
    return OxaWriteMacRegister32(adapter, LUMO_FIFO_CONTROL, region | address | OXA_VARO_FIFO_WRITE);
}

OXA_STATUS _OxaVelmarReadFifo32(OXA_ADAPTER_HANDLE adapter, u32 index, u32* value) {
    const u32 b = index * 4;
    if (value == NULL || index >= 0x40000000u || b >= _OxaVelmarGetFifoSize(adapter)) {
        return OXA_INVALID_PARAMETER;
    }
    u32 region = 0;
    u32 address = 0;
    _OxaVelmarLocate(adapter, b, &region, &address);
    _OxaVaroWrite(adapter, LUMO_FIFO_CONTROL, region | OXA_VARO_FIFO_READ | (address & 0xFFFFu));
    return OxaReadMacRegister32(adapter, LUMO_FIFO_DATA + 4 * (index & 3), value);
}

// ---- The zqu family's indirect window ----

static u32 _OxaZquDecode(u32 code, BOOLEAN receive) {
    static const u32 kTransmitKb[] = {20, 40, 80, 1, 2, 4, 8, 16, 19, 38, 76};
    static const u32 kReceiveKb[] = {36, 72, 144, 1, 2, 4, 8, 16, 35, 70, 140};
    if (code >= sizeof(kTransmitKb) / sizeof(kTransmitKb[0])) {
        return 0;
    }
    return (receive ? kReceiveKb[code] : kTransmitKb[code]) * 1024;
}

u32 _OxaZquGetRxFifoSize(OXA_ADAPTER_HANDLE adapter) {
    return _OxaZquDecode(_OxaVaroRead(adapter, LUMO_RXPBS), TRUE);
}

u32 _OxaZquGetTxFifoSize(OXA_ADAPTER_HANDLE adapter) {
    return _OxaZquDecode(_OxaVaroRead(adapter, LUMO_TXPBS), FALSE);
}

u32 _OxaZquGetFifoSize(OXA_ADAPTER_HANDLE adapter) {
    return _OxaZquGetRxFifoSize(adapter) + _OxaZquGetTxFifoSize(adapter);
}

u32 _OxaZquDecodeRxFifoSizeFromEeprom(OXA_ADAPTER_HANDLE adapter, u32 port) {
    static const u32 kWords[] = {0x13, 0x93, 0xD3, 0x113};
    const u32 word = port < 4 ? kWords[port] : 0;
    u16 value = 0;
    OxaReadEeprom16(adapter, word, &value);
    return _OxaZquDecode((value >> 8) & 0xFu, TRUE);
}

u32 _OxaZquGetCombinedRxFifoSize(OXA_ADAPTER_HANDLE adapter) {
    static const u32 kPortBits[] = {0x4u, 0x100u, 0x1000u, 0x10000u};
    const u32 ports = _OxaVaroRead(adapter, LUMO_FACTPS);
    u32 size = 0;
    for (u32 p = 0; p < 4; p++) {
        if (ports & kPortBits[p]) {
            size += _OxaZquDecodeRxFifoSizeFromEeprom(adapter, p);
        }
    }
    return size;
}

OXA_STATUS _OxaZquGetFifoRange(OXA_ADAPTER_HANDLE adapter, u32 kind, u32* first, u32* end) {
    const u32 rx = _OxaZquGetRxFifoSize(adapter);
    if (kind == 0) {
        *first = 0;
        *end = rx / 4;
    } else if (kind == 4) {
        *first = _OxaZquGetCombinedRxFifoSize(adapter) / 4;
        *end = 0x9200;
    } else {
        *first = rx / 4;
        *end = (rx + _OxaZquGetTxFifoSize(adapter)) / 4;
    }
    return OXA_SUCCESS;
}

OXA_STATUS _OxaZquWriteFifo32(OXA_ADAPTER_HANDLE adapter, u32 index, u32 value) {
    const u32 rx = _OxaZquGetRxFifoSize(adapter);
    const u32 tx = _OxaZquGetTxFifoSize(adapter);
    const u32 b = index * 4;
    if (index >= 0x40000000u || b >= rx + tx) {
        return OXA_INVALID_PARAMETER;
    }
    // The adapter's ports share one buffer: each has its own part.
    const u32 f = OXA_VARO_HW(adapter)->bus.func;
    u32 region = 0;
    u32 address = 0;
    if (b < rx) {
        address = f * rx + (b & ~0xFu);
    } else {
        region = OXA_VARO_FIFO_TX_REGION;
        address = f * tx + ((b - rx) & ~0xFu);
    }
    address &= 0x3FFFFu;
    _OxaVaroWrite(adapter, LUMO_FIFO_CONTROL, OXA_VARO_FIFO_READ | region | address);
    _OxaVaroWrite(adapter, LUMO_FIFO_DATA + 4 * (index & 3), value);
    return OxaWriteMacRegister32(adapter, LUMO_FIFO_CONTROL, OXA_VARO_FIFO_WRITE | region | address);
}

OXA_STATUS _OxaZquReadSelectedFifo32(OXA_ADAPTER_HANDLE adapter, u32 index, u32 selector, u32* value) {
    const u32 rx = _OxaZquGetRxFifoSize(adapter);
    const u32 tx = _OxaZquGetTxFifoSize(adapter);
    const u32 b = index * 4;
    if (value == NULL || index >= 0x40000000u || b >= rx + tx) {
        return OXA_INVALID_PARAMETER;
    }
    const u32 p = _OxaVaroGetLanPort(adapter);
    u32 region = 0;
    u32 address = 0;
    if (selector == 0) {
        address = p * rx + (b & ~0xFu);
    } else if (selector == 4) {
        address = b & ~0xFu;
    } else {
        region = selector << 19;
        address = p * tx + ((b - rx) & ~0xFu);
    }
    _OxaVaroWrite(adapter, LUMO_FIFO_CONTROL, region | OXA_VARO_FIFO_READ | (address & 0xFFFFu));
    return OxaReadMacRegister32(adapter, LUMO_FIFO_DATA + 4 * (index & 3), value);
}

OXA_STATUS _OxaZquReadFifo32(OXA_ADAPTER_HANDLE adapter, u32 index, u32* value) {
    const u32 selector = index * 4 >= _OxaZquGetRxFifoSize(adapter) ? 1u : 0u;
    return _OxaZquReadSelectedFifo32(adapter, index, selector, value);
}

// ---- Descriptor caches (types 60 and above) ----

static void _OxaVaroCacheParts(OXA_ADAPTER_HANDLE adapter, u32* size, u32* receive) {
    const u32 type = OXA_VARO_TYPE(adapter);
    const u32 t = _OxaVaroGetTxQueueCount(adapter);
    const u32 r = _OxaVaroGetRxQueueCount(adapter);
    *size = 0;
    *receive = 0;
    if (type == OXA_VARO_MAC_ZQN) {
        *size = (t + r) * 1024;
        *receive = r * 1024;
    } else if (type == OXA_VARO_MAC_ZQP) {
        *size = (t + r) * 512;
        *receive = r * 512;
    } else if (type >= 64) {
        *size = r * 256 + t * 384;
        *receive = r * 256;
    }
}

u32 _OxaVaroGetDescriptorCacheSize(OXA_ADAPTER_HANDLE adapter) {
    u32 size = 0;
    u32 receive = 0;
    _OxaVaroCacheParts(adapter, &size, &receive);
    return size;
}

OXA_STATUS _OxaVaroGetDescriptorCacheRange(OXA_ADAPTER_HANDLE adapter, u32 kind, u32* first, u32* end) {
    if (first == NULL || end == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    u32 size = 0;
    u32 receive = 0;
    _OxaVaroCacheParts(adapter, &size, &receive);
    if (size == 0) {
        return OXA_STATUS_NOT_IMPLEMENTED();
    }
    if (kind == 0) {
        *first = 0;
        *end = receive / 4;
    } else {
        *first = receive / 4;
        *end = OxaGetDescriptorCacheSize(adapter) / 4;
    }
    return OXA_SUCCESS;
}

OXA_STATUS _OxaVaroReadDescriptorCache32(OXA_ADAPTER_HANDLE adapter, u32 index, u32* value) {
    u32 first = 0;
    u32 receiveEnd = 0;
    OxaGetDescriptorCacheRange(adapter, 0, &first, &receiveEnd);
    if (value == NULL || index >= OxaGetDescriptorCacheSize(adapter) / 4) {
        return OXA_INVALID_PARAMETER;
    }
    u32 page = LUMO_RX_CACHE_PAGE;
    u32 window = OXA_VARO_RX_CACHE_WINDOW;
    u32 at = index;
    if (index >= receiveEnd) {
        page = LUMO_TX_CACHE_PAGE;
        window = OXA_VARO_TX_CACHE_WINDOW;
        at = index - receiveEnd;
    }
    // One cache serves all ports of the zqu family: each port has its part.
    if (OXA_VARO_TYPE(adapter) >= 64) {
        at += _OxaVaroGetLanPort(adapter) * 768;
    }
    _OxaVaroWrite(adapter, page, (_OxaVaroRead(adapter, page) & ~0x3u) | ((at / 1024) & 0x3u));
    *value = _OxaVaroRead(adapter, window + (at % 1024) * 4);
    return OXA_VARO_TYPE(adapter) < 60 ? OXA_STATUS_NOT_IMPLEMENTED() : OXA_SUCCESS;
}
